/*
 * Implements the labour-time entry, its list order and the file that stores the entries. An entry
 * keeps its values in one packed record, fRecord, and turns it into text or the short export
 * layout. The file methods receive untyped record pointers and build keys and display texts from
 * two fields, the article key and the time index. Searching depends on the search key in the
 * header, where a time index of 0 matches any index.
 */
#include "masterdata/articles/KfmLabourHours.h"

#include <cmath>
#include <limits>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

// The tolerance is strict and applies to each minute value on its own: 1.25 and 1.2501 differ by
// 0.0001 and count as different.
bool TKfmLabourHour::equals(const ISubEntryPtr& other) const {
    const IKfmLabourHourPtr o = SubEntryCast<IKfmLabourHour>(other);
    return GetTimeIndex() == o->GetTimeIndex() &&
           std::fabs(GetMinutesPerPiece() - o->GetMinutesPerPiece()) < 0.00001 &&
           std::fabs(GetMinutesPerMeter() - o->GetMinutesPerMeter()) < 0.00001;
}

QString TKfmLabourHour::ToString() const {
    return QString::number(GetTimeIndex()) + QLatin1Char('/') +
           FloatToText(0, 3, false, 0, GetMinutesPerPiece()) + QLatin1Char('/') +
           FloatToText(0, 3, false, 0, GetMinutesPerMeter());
}

void TKfmLabourHour::ExportToShortLabourTime(void* buffer) const {
    const int32_t timeIndex = fRecord.timeIndex;
    // Checked before the buffer is touched, so an index such as 40000 throws and leaves the buffer
    // as it was.
    if (timeIndex < std::numeric_limits<int16_t>::min() ||
        timeIndex > std::numeric_limits<int16_t>::max())
        throw ERangeError(QStringLiteral("Range check error"));
    auto* b = static_cast<uint8_t*>(buffer);
    std::memset(b, 0, kShortLabourTimeRecSize);
    const int16_t t = int16_t(timeIndex);
    const float perPiece = fRecord.minutesPerPiece, perMeter = fRecord.minutesPerMeter;
    // memcpy writes the values unaligned; bytes 0, 1 and 12 to 98 keep the zeros set above.
    std::memcpy(b + 2, &t, 2);
    std::memcpy(b + 4, &perPiece, 4);
    std::memcpy(b + 8, &perMeter, 4);
}

QString TKfmLabourHour::GetComment() const { return AnsiBytesToText(fRecord.comment.View()); }

void TKfmLabourHour::SetComment(const QString& value) { fRecord.comment = TextToAnsiBytes(value); }

void TKfmLabourHourList::SortEntries() {
    SortBy([](const IKfmLabourHourPtr& a, const IKfmLabourHourPtr& b) {
        // Widened to 64 bits because 2000000000 minus -2000000000 gives 4000000000, which would
        // overflow an int32_t before it could be checked.
        const int64_t d = int64_t(a->GetTimeIndex()) - int64_t(b->GetTimeIndex());
        if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            throw EIntOverflow(QStringLiteral("Integer overflow"));
        return int32_t(d);
    });
}

namespace {
const QString kLabourHourText = QStringLiteral("Kfm-Referenz für Arbeitszeit ");
}

TFileKfmLabourHour::TFileKfmLabourHour(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMLH110.DAT") : fileName,
                       int32_t(sizeof(TKfmLabourHourRec))) {
    AddOldFormat(QStringLiteral("KFMLH.DAT"), kKfmLabourHourRec110Size,
                 QStringLiteral("TkfmLabourHourRec110"), 11, 0, 0, 240);
}

void* TFileKfmLabourHour::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TKfmLabourHourRec search{};
    search.kfmKey = ArticleKey(mainKey);
    // Index 0 is the wildcard, so an entry of the article matches whatever its index; not found
    // gives null unless fatal is set.
    search.timeIndex = 0;
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kLabourHourText, mainKey, &search);
    return p;
}

tStKey TFileKfmLabourHour::GetKfmKey(const void* record) {
    return static_cast<const TKfmLabourHourRec*>(record)->kfmKey;
}

QString TFileKfmLabourHour::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmLabourHourRec*>(record);
    const int32_t timeIndex = r->timeIndex;
    return DosHashShortStringToText(r->kfmKey) + QStringLiteral(", ") + QString::number(timeIndex);
}

void TFileKfmLabourHour::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TKfmLabourHourRec*>(record);
    const int32_t timeIndex = r->timeIndex;
    // The key bytes go in undecoded: article A100 with index 3 gives "A100;3".
    key = r->kfmKey.Bytes() + ';' + QByteArray::number(timeIndex);
}

void TFileKfmLabourHour::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmLabourHourRec*>(record);
    const int32_t timeIndex = r->timeIndex;
    const QByteArray nummer = QByteArray::number(timeIndex);
    FillEntInfo(
        info, nummer, int32_t(nummer.size()),
        DosHashShortStringToText(r->kfmKey) + QStringLiteral(", ") + QString::fromLatin1(nummer),
        0x1140);
}

QString TFileKfmLabourHour::GetItemName() { return TranslateText(kLabourHourText, 99, 20497); }

void TFileKfmLabourHour::ConvertOldRecord(const void* oldRecord, TKfmLabourHourRec& record) {
    // oldRecord must supply 79 bytes and must not overlap record, which is cleared first. The copy
    // ends 16 bytes into comment, at offset 78.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::memcpy(static_cast<void*>(&record), oldRecord, kKfmLabourHourRec110Size);
}
