/*
 * Reads and names the records that hang off an article: its discount groups, its sub-articles and
 * the systems a sub-article is limited to. The three file classes each build a search record from
 * keys, look it up with FindEnt and turn records into key text. TKfmSubArticle joins two of these
 * files: its own record supplies the key pair, and the records found for that pair through the
 * global AuxiliarySystemsFile fill a cached list. Changing the pair only marks that list stale;
 * the next GetAuxiliarySystemList reads it again, and IsForSystem decides from it.
 */
#include "masterdata/articles/KfmDiscountGroups.h"

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"

namespace {
const QString kDiscountGroupText = QStringLiteral("Kfm-Referenz für Preisklasse ");
const QString kSubArticleText = QStringLiteral("Kfm-Referenz für Hilfsartikel ");

QString PairText(const tStKey& a, const tStKey& b) {
    return DosHashShortStringToText(a) + QStringLiteral(", ") + DosHashShortStringToText(b);
}
}  // namespace

// ---- Discount groups -----------------------------------------------------------------------

tFileKfmDiscountGroup::tFileKfmDiscountGroup(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMDGRP.DAT") : fileName,
                       int32_t(sizeof(TKfmDiscountGroupRec))) {}

// The record returned comes from the second search, with "*" in place of a discount group key; the
// base call's result is dropped. FindEnt is asked not to fail itself, so that the error raised
// here can carry the discount group text and the article key.
void* tFileKfmDiscountGroup::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TKfmDiscountGroupRec search{};
    search.kfmKey = ArticleKey(mainKey);
    search.discountGroupKey = "*";
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kDiscountGroupText, mainKey, &search);
    return p;
}

tStKey tFileKfmDiscountGroup::GetKfmKey(const void* record) {
    return static_cast<const TKfmDiscountGroupRec*>(record)->kfmKey;
}

QString tFileKfmDiscountGroup::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmDiscountGroupRec*>(record);
    return PairText(r->kfmKey, r->discountGroupKey);
}

// Joins the two keys with a semicolon: article "ABC 1" with group "DG9" gives "ABC 1;DG9".
void tFileKfmDiscountGroup::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TKfmDiscountGroupRec*>(record);
    key = r->kfmKey.Bytes() + ';' + r->discountGroupKey.Bytes();
}

void tFileKfmDiscountGroup::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmDiscountGroupRec*>(record);
    FillEntInfo(info, r->discountGroupKey.View(), r->discountGroupKey.Length(), GetEntStr(record),
                0x5100);
}

QString tFileKfmDiscountGroup::GetItemName() { return TranslateText(kDiscountGroupText, 5, 49358); }

// ---- Auxiliary systems ---------------------------------------------------------------------

tFileAuxiliarySystems* AuxiliarySystemsFile = nullptr;

void TStAuxiliarySystemList::ChangeArticleKey(const tStKey& newKfmKey,
                                              const tStKey& newKfmArticleKey) {
    fkfmKey = newKfmKey;
    fkfmArticleKey = newKfmArticleKey;
    // Each item carries its own copy of the pair, so changing the list's two fields alone would
    // leave items that still name the old article.
    for (tStAuxiliarySystem& s : *this) {
        s.kfmKey = newKfmKey;
        s.kfmArticleKey = newKfmArticleKey;
    }
}

tFileAuxiliarySystems::tFileAuxiliarySystems(const QString& path, const QString& fileName)
    : tStammFile(path, fileName.isEmpty() ? QStringLiteral("KFMAUXSY.DAT") : fileName,
                 int32_t(sizeof(tStAuxiliarySystem))) {}

void tFileAuxiliarySystems::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const tStAuxiliarySystem*>(record);
    key = r->kfmKey.Bytes() + ';' + r->kfmArticleKey.Bytes() + ';' + r->system.Bytes();
}

// The search record starts zeroed and its system stays empty, which SearchKey takes as a match for
// whatever system the pair has.
void* tFileAuxiliarySystems::FindFirstForPair(const tStKey& kfmKey, const tStKey& kfmArticleKey,
                                              bool fatal) {
    tStAuxiliarySystem search{};
    search.kfmKey = kfmKey;
    search.kfmArticleKey = kfmArticleKey;
    // Several records can share one pair. The search has to land on the first of them, because
    // GetAuxiliarySystemList walks on from there with FindNextEnt.
    SearchFirst = true;
    void* p = FindEnt(&search, false);
    if (!p && fatal) {
        const QString q(QLatin1Char('"'));
        RaiseFindEntFatal(
            QStringLiteral("Hilfsartikel Serien für Artikel nicht gefunden: Kfm Eintrag: ") + q +
                FormatNumberForFatalError(TShortString(kfmKey.View())) + q +
                QStringLiteral(" Kfm Artikel: ") + q +
                FormatNumberForFatalError(TShortString(kfmArticleKey.View())) + q +
                QLatin1Char(' '),
            &search);
    }
    return p;
}

// ---- Sub-articles --------------------------------------------------------------------------

void TKfmSubArticle::SetRecord(const void* record) {
    // The new record may name another pair, so a list loaded earlier no longer belongs to it.
    TRecordSubEntry::SetRecord(record);
    MarkAuxiliarySystemListForReload();
}

void TKfmSubArticle::clear() {
    TRecordSubEntry::clear();
    MarkAuxiliarySystemListForReload();
}

// Copies the record through the interface, so the source need not be a TKfmSubArticle. The
// source's system list is not taken over; it is read again for the copied keys.
void TKfmSubArticle::assign(const ISubEntryPtr& other) {
    SubEntryCast<IKfmSubArticle>(other)->GetKfmSubArticleRecord(fRecord);
    MarkAuxiliarySystemListForReload();
}

void TKfmSubArticle::SetKfmKey(const tStKey& key) {
    TRecordSubEntry::SetKfmKey(key);
    MarkAuxiliarySystemListForReload();
}

void TKfmSubArticle::SetKfmSubArticleKey(const tStKey& key) {
    fRecord.kfmSubArticleKey = key;
    MarkAuxiliarySystemListForReload();
}

// Loads on demand and refills the same list object in place. A reference kept by a caller
// therefore sees its contents replaced after a reload, and changes made to the list are lost with
// it.
TStAuxiliarySystemList& TKfmSubArticle::GetAuxiliarySystemList() {
    if (!fAuxiliarySystemListCache) {
        fAuxiliarySystemListCache =
            std::make_unique<TStAuxiliarySystemList>(fRecord.kfmKey, fRecord.kfmSubArticleKey);
        fAuxiliarySystemListCacheReloadNeeded = true;
    }
    if (fAuxiliarySystemListCacheReloadNeeded) {
        TStAuxiliarySystemList& l = *fAuxiliarySystemListCache;
        l.clear();
        // The list may have been created for an earlier pair, so its keys are set again along with
        // its items.
        l.fkfmKey = fRecord.kfmKey;
        l.fkfmArticleKey = fRecord.kfmSubArticleKey;
        tFileAuxiliarySystems* f = AuxiliarySystemsFile;
        if (f && f->Exist()) {
            for (void* p = f->FindFirstForPair(fRecord.kfmKey, fRecord.kfmSubArticleKey, false); p;
                 p = f->FindNextEnt())
                l.append(*static_cast<const tStAuxiliarySystem*>(p));
        }
        // Cleared even when there was no file to read. The empty list then stands until something
        // marks it for reload, also if AuxiliarySystemsFile is assigned in the meantime.
        fAuxiliarySystemListCacheReloadNeeded = false;
    }
    return *fAuxiliarySystemListCache;
}

bool TKfmSubArticle::IsForSystem(const tStKey& systemKey) {
    const TStAuxiliarySystemList& l = GetAuxiliarySystemList();
    // No records means no restriction, which is also the answer when the auxiliary-systems file is
    // absent.
    if (l.isEmpty()) return true;
    // An entry may name a supplier alone and then covers that supplier's systems: an entry "ABC"
    // matches a system key whose supplier part is "ABC".
    const TShortString supplier = SupplierKeyOfNumber(TShortString(systemKey.View()));
    for (const tStAuxiliarySystem& s : l) {
        if (s.system == systemKey && s.system.len == systemKey.len) return true;
        if (s.system.View() == supplier.View()) return true;
    }
    // Reached when the list has entries and none fits, so a single entry is enough to shut out the
    // other systems.
    return false;
}

tFileSubArticle::tFileSubArticle(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMSUBAR.DAT") : fileName,
                       int32_t(sizeof(TKfmSubArticleRec))) {}

// Works like the discount group search: "*" stands in the sub-article key, and a miss is reported
// here with the sub-article text if fatal is set.
void* tFileSubArticle::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    TSubEntryFile::FindFirstEnt(mainKey, fatal);
    TKfmSubArticleRec search{};
    search.kfmKey = ArticleKey(mainKey);
    search.kfmSubArticleKey = "*";
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kSubArticleText, mainKey, &search);
    return p;
}

tStKey tFileSubArticle::GetKfmKey(const void* record) {
    return static_cast<const TKfmSubArticleRec*>(record)->kfmKey;
}

QString tFileSubArticle::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmSubArticleRec*>(record);
    return PairText(r->kfmKey, r->kfmSubArticleKey);
}

void tFileSubArticle::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TKfmSubArticleRec*>(record);
    key = r->kfmKey.Bytes() + ';' + r->kfmSubArticleKey.Bytes();
}

void tFileSubArticle::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmSubArticleRec*>(record);
    FillEntInfo(info, r->kfmKey.View(), r->kfmSubArticleKey.Length(), GetEntStr(record), 0x5100);
}

QString tFileSubArticle::GetItemName() { return TranslateText(kSubArticleText, 99, 204177); }
