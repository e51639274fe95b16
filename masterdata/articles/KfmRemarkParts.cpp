/*
 * Implements lookup, ordering and textual identity for two kinds of article data kept as
 * fixed-size records: numbered remark parts and PT/PA build-up data. A lookup turns the article
 * key into an otherwise zeroed search record, hands it to FindEnt and, on a miss, returns null or
 * raises. The remaining file methods cast a raw record pointer to the record type and derive keys
 * or display text from it, so they must be given records of their own file. The PT/PA entry also
 * compares its record byte by byte, for equality and for emptiness.
 */
#include "masterdata/articles/KfmRemarkParts.h"

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "storage/files/OpenArray.h"

namespace {
const QString kRemarkText = QStringLiteral("Kfm-Referenz für Hinweis ");
const QString kPtPaText = QStringLiteral("Kfm-Referenz für PT-PA-Stege ");
}  // namespace

void TKfmRemarkPartsList::SortEntries() {
    // Both indexes are widened to 32 bits before the subtraction, so it cannot overflow: 32767
    // against -32768 gives 65535, still positive.
    SortBy([](const IKfmRemarkPartPtr& a, const IKfmRemarkPartPtr& b) {
        return int32_t(a->GetPartIndex()) - int32_t(b->GetPartIndex());
    });
}

tFileKfmRemarkPart::tFileKfmRemarkPart(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMREM.DAT") : fileName,
                       int32_t(sizeof(TKfmRemarkPartRec))) {}

void* tFileKfmRemarkPart::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TKfmRemarkPartRec search{};
    search.kfmKey = ArticleKey(mainKey);
    // SearchKey lets 0 match every index, so the lookup finds a part of the article whatever its
    // number.
    search.partIndex = 0;
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kRemarkText, mainKey, &search);
    return p;
}

tStKey tFileKfmRemarkPart::GetKfmKey(const void* record) {
    return static_cast<const TKfmRemarkPartRec*>(record)->kfmKey;
}

QString tFileKfmRemarkPart::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmRemarkPartRec*>(record);
    // The packed record puts partIndex at the odd offset 17, so it is copied to an aligned local
    // before use.
    const int16_t partIndex = r->partIndex;
    return DosHashShortStringToText(r->kfmKey) + QStringLiteral(", ") + QString::number(partIndex);
}

void tFileKfmRemarkPart::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TKfmRemarkPartRec*>(record);
    const int16_t partIndex = r->partIndex;
    // Uses the raw key bytes, not the converted text of GetEntStr: key ABC with index 3 gives
    // ABC;3.
    key = r->kfmKey.Bytes() + ';' + QByteArray::number(partIndex);
}

void tFileKfmRemarkPart::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmRemarkPartRec*>(record);
    const int16_t partIndex = r->partIndex;
    const QByteArray nummer = QByteArray::number(partIndex);
    FillEntInfo(info, nummer, int32_t(nummer.size()), GetEntStr(record), 0x1100);
}

QString tFileKfmRemarkPart::GetItemName() { return TranslateText(kRemarkText, 99, 201585); }

// ---- PT/PA info ----------------------------------------------------------------------------

bool TKfmPtPaInfo::equals(const ISubEntryPtr& other) const {
    const auto o = SubEntryCast<TKfmPtPaInfo>(other);
    // The reserved bytes count as well, so two entries with equal visible fields can still differ.
    return std::memcmp(&fRecord, &o->fRecord, sizeof fRecord) == 0;
}

bool TKfmPtPaInfo::IsEmpty() const {
    TKfmPtPaRec cleared{};
    // The key is copied over so that it cannot count as content; a set split flag or one nonzero
    // reserved byte already makes the entry non-empty.
    cleared.KfmKey = fRecord.KfmKey;
    return std::memcmp(&cleared, &fRecord, sizeof fRecord) == 0;
}

void TKfmPtPaInfoList::SortEntries() {
    SortBy([](const IKfmPtPaInfoPtr& a, const IKfmPtPaInfoPtr& b) {
        return int32_t(CompareSearchKey(a->GetPtPaKfmKey().Bytes(), b->GetPtPaKfmKey().Bytes()));
    });
}

TFileKfmPtPaInfo::TFileKfmPtPaInfo(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMPTPA.DAT") : fileName,
                       int32_t(sizeof(TKfmPtPaRec))) {}

void* TFileKfmPtPaInfo::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TKfmPtPaRec search{};
    search.KfmKey = ArticleKey(mainKey);
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kPtPaText, mainKey, &search);
    return p;
}

tStKey TFileKfmPtPaInfo::GetKfmKey(const void* record) {
    return static_cast<const TKfmPtPaRec*>(record)->KfmKey;
}

QString TFileKfmPtPaInfo::GetEntStr(const void* record) {
    return DosHashShortStringToText(static_cast<const TKfmPtPaRec*>(record)->KfmKey);
}

void TFileKfmPtPaInfo::GetPrimary(const void* record, TShortString& key) {
    // No index or counter is added, so records of the same article share one primary key.
    key = static_cast<const TKfmPtPaRec*>(record)->KfmKey.Bytes();
}

void TFileKfmPtPaInfo::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmPtPaRec*>(record);
    FillEntInfo(info, r->KfmKey.View(), 0, GetEntStr(record), 0x0140);
}

QString TFileKfmPtPaInfo::GetItemName() {
    return TranslateText(QStringLiteral("PA-, PT-Stege und Schalen"), 99, 206536);
}
