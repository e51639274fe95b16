/*
 * Looks up, labels and numbers the stored references from an article to its auxiliary profiles. A
 * lookup fills a blank search record with the article key and index 0, which SearchKey lets match
 * every index. SetallSortIndexes walks the records in file order, relies on those of one article
 * being adjacent, and sorts the file once it has written a number.
 */
#include "masterdata/articles/KfmAuxProfileReferences.h"

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/StammWrite.h"
#include "platform/rtl/SysUtils.h"

float TAuxProfileReference::RotationAngle(uint8_t rotation) {
    // The position in the table is the stored rotation code, so entries must not be reordered:
    // code 5 is 135 degrees, code 13 is 337.5.
    static const float kDegrees[16] = {0,   90,  180, 270,  45,   135,   120,   150,
                                       225, 315, 4.5, 7.0f, 22.5, 337.5, 157.5, 202.5};
    return rotation < 16 ? kDegrees[rotation] : 0.0f;
}

void TAuxProfileRefList::SortEntries() {
    SortBy([](const IAuxProfileReferencePtr& a, const IAuxProfileReferencePtr& b) {
        // Widened to 32 bits before subtracting, so that even -32768 against 32767 gives a
        // difference of the right sign.
        return int32_t(a->GetSortIndex()) - int32_t(b->GetSortIndex());
    });
}

tFileAuxProfileReference::tFileAuxProfileReference(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMAUREF.DAT") : fileName,
                       int32_t(sizeof(TAuxProfileReferenceRec))) {}

void* tFileAuxProfileReference::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TAuxProfileReferenceRec search{};
    search.kfmKey = ArticleKey(mainKey);
    search.sortIndex = 0;
    // Searches without raising, so that the error below can name the article.
    void* p = FindEnt(&search, false);
    if (!p && fatal)
        RaiseNotFound(QStringLiteral("Kfm-Referenz für Hilfsprofil "), mainKey, &search);
    return p;
}

tStKey tFileAuxProfileReference::GetKfmKey(const void* record) {
    return static_cast<const TAuxProfileReferenceRec*>(record)->kfmKey;
}

QString tFileAuxProfileReference::GetEntStr(const void* record) {
    const auto* r = static_cast<const TAuxProfileReferenceRec*>(record);
    return DosHashShortStringToText(r->kfmKey) + QStringLiteral(", ") +
           DosHashShortStringToText(r->kfmReferenceKey);
}

void tFileAuxProfileReference::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TAuxProfileReferenceRec*>(record);
    const int16_t sortIndex = r->sortIndex;
    key = r->kfmKey.Bytes() + ';' + QByteArray::number(sortIndex);
}

void tFileAuxProfileReference::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TAuxProfileReferenceRec*>(record);
    FillEntInfo(info, r->kfmKey.View(), r->kfmReferenceKey.Length(), GetEntStr(record), 0x5100);
}

QString tFileAuxProfileReference::GetItemName() {
    return TranslateText(QStringLiteral("Kfm-Referenz für Hilfsprofil "), 5, 49319);
}

bool tFileAuxProfileReference::SetallSortIndexes() {
    OpenRW();
    bool changed = false;
    try {
        int32_t counter = 1;
        tStKey previous;
        TAuxProfileReferenceRec r;
        const int32_t n = GetSize();
        for (int32_t i = 1; i <= n; ++i) {
            ReadEnt(i, &r);
            // Key and length must both match the previous record; otherwise a new article begins
            // and counting restarts at 1.
            if (!(r.kfmKey == previous) || r.kfmKey.len != previous.len) counter = 1;
            if (r.sortIndex == 0) {
                // Checked before narrowing: 32767 still fits, 32768 raises instead of wrapping to
                // a negative index.
                if (counter > INT16_MAX) throw ERangeError(QStringLiteral("Range check error"));
                r.sortIndex = int16_t(counter);
                kfmwrite::WriteEnt(*this, i, &r);
                changed = true;
            }
            // Records that already have a number count too: behind one numbered record, an
            // unnumbered one of the same article gets 2.
            ++counter;
            previous = r.kfmKey;
        }
        if (changed) kfmwrite::SortFile(*this);
    } catch (...) {
        Close();
        throw;
    }
    Close();
    return changed;
}
