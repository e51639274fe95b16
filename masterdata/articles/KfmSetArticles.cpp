/*
 * Links articles sold as sets to their members, one fixed-size record for a pair of set key and
 * member key. The entry class answers questions about a record it holds by value. The file class
 * finds a set's first record with the keyed search of its base class, while the look-ups by member
 * and the list of a set's members read the file from end to end through ScanByKey. Those look-ups
 * differ only in the key field they pick and in what their visitor does with a match.
 */
#include "masterdata/articles/KfmSetArticles.h"

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "storage/files/OpenArray.h"

namespace {
const QString kSetArticleText = QStringLiteral("Kfm-Referenz für Set-Artikel ");

bool SameKeyText(const tStKey& a, const tStKey& b) {
    return DosHashShortStringToText(a).compare(DosHashShortStringToText(b), Qt::CaseInsensitive) ==
           0;
}
bool IsValid(const tStKey& k) { return IsValidArticleNumber(k.Bytes()); }
}  // namespace

// The copy gets its own record, so later changes to either entry stay apart. If the parent is
// already gone, lock() gives null and the copy has no parent either.
ISubEntryPtr TKfmSetArticle::clone() const {
    auto e = std::make_shared<TKfmSetArticle>(fParent.lock());
    e->fRecord = fRecord;
    return e;
}

// An entry of another class fails the cast and counts as different. Amount, weight and the other
// fields play no part, so two entries with the same key pair are equal even if their amounts
// differ.
bool TKfmSetArticle::equals(const ISubEntryPtr& other) const {
    const auto o = std::dynamic_pointer_cast<TKfmSetArticle>(other);
    return o && SameKeyText(fRecord.KfmSetKey, o->fRecord.KfmSetKey) &&
           SameKeyText(fRecord.KfmSetArticleKey, o->fRecord.KfmSetArticleKey);
}

bool TKfmSetArticle::GetIsInSet() const { return IsValid(fRecord.KfmSetKey); }

// Good keys alone are not enough: a record whose set information is neither of the two values
// below is invalid too.
bool TKfmSetArticle::GetIsValid() const {
    const tSetArticleInformation i = fRecord.SetArticleInformation;
    return IsValid(fRecord.KfmSetKey) && IsValid(fRecord.KfmSetArticleKey) &&
           (i == tSetArticleInformation::CanBeInSet || i == tSetArticleInformation::OnlyInSet);
}

// Both keys must be valid article numbers before they are compared, so two empty or malformed keys
// do not count as the same set.
bool TKfmSetArticle::GetIsInSetWithKfmKey(const tStKey& setKey) const {
    return IsValid(setKey) && IsValid(fRecord.KfmSetKey) && SameKeyText(setKey, fRecord.KfmSetKey);
}

TFileKfmSetArticle::TFileKfmSetArticle(const QString& path, const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMSETS.DAT") : fileName,
                       int32_t(sizeof(TKfmSetArticleRec))) {}

void* TFileKfmSetArticle::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    // The "*" makes every record of the set a match: no find-first mode needed.
    TKfmSetArticleRec search{};
    search.KfmSetKey = ArticleKey(mainKey);
    search.KfmSetArticleKey = "*";
    // The search is told not to raise an error, so that the message below can name the set's
    // number instead of the "*" pattern.
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kSetArticleText, mainKey);
    return p;
}

tStKey TFileKfmSetArticle::GetKfmKey(const void* record) {
    return static_cast<const TKfmSetArticleRec*>(record)->KfmSetKey;
}

QString TFileKfmSetArticle::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmSetArticleRec*>(record);
    return DosHashShortStringToText(r->KfmSetKey) + QStringLiteral(", ") +
           DosHashShortStringToText(r->KfmSetArticleKey);
}

void TFileKfmSetArticle::GetPrimary(const void* record, TShortString& key) {
    key = GetEntStr(record).toUtf8().left(255);
}

void TFileKfmSetArticle::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmSetArticleRec*>(record);
    FillEntInfo(info, r->KfmSetKey.View(), r->KfmSetKey.Length(), GetEntStr(record), 0x5100);
}

QString TFileKfmSetArticle::GetItemName() { return TranslateText(kSetArticleText, 99, 209664); }

template <typename Pick, typename Visit>
void TFileKfmSetArticle::ScanByKey(const tStKey& key, Pick pick, Visit visit) {
    if (!Exist()) return;
    // Decoded once here, as the loop compares it with the picked field of each record.
    const QString wanted = DosHashShortStringToText(key);
    TKfmSetArticleRec r;
    const int32_t n = GetSize();
    // Record numbers start at 1 and run up to and including the size. The scan does not use the
    // sort order, so it serves both key fields alike.
    for (int32_t i = 1; i <= n; ++i) {
        ReadEnt(i, &r);
        if (DosHashShortStringToText(pick(r)).compare(wanted, Qt::CaseInsensitive) == 0 &&
            !visit(r))
            return;
    }
}

IKfmSetArticlePtr TFileKfmSetArticle::FindFirstSetArticle(const tStKey& memberKey, bool fatal) {
    IKfmSetArticlePtr found;
    ScanByKey(
        memberKey, [](const TKfmSetArticleRec& r) { return r.KfmSetArticleKey; },
        [&found](const TKfmSetArticleRec& r) {
            found = std::make_shared<TKfmSetArticle>(r);
            return false;
        });
    // Reached with nothing found also when the file does not exist, so with fatal set a missing
    // file raises the same error.
    if (!found && fatal) RaiseNotFound(kSetArticleText, TShortString(memberKey.View()));
    return found;
}

void TFileKfmSetArticle::FillListWithAllSetKeysForSetArticle(const IKfmSetArticlePtr& setArticle,
                                                             QList<tStKey>* keyList) {
    if (setArticle && keyList)
        FillListWithAllSetKeysForSetArticleKey(setArticle->GetKfmSetArticleKey(), keyList);
}

void TFileKfmSetArticle::FillListWithAllSetKeysForSetArticleKey(const tStKey& memberKey,
                                                                QList<tStKey>* keyList) {
    if (!keyList) return;
    ScanByKey(
        memberKey, [](const TKfmSetArticleRec& r) { return r.KfmSetArticleKey; },
        [keyList](const TKfmSetArticleRec& r) {
            // Appends without clearing the list or dropping duplicates: a set that names the
            // member in two records adds its key twice.
            keyList->append(r.KfmSetKey);
            return true;
        });
}

void TFileKfmSetArticle::FillListWithAllSetArticlesForSetKey(const tStKey& setKey,
                                                             QList<IKfmSetArticlePtr>* list) {
    // An empty key would otherwise match records whose set key is empty.
    if (!list || setKey.IsEmpty()) return;
    ScanByKey(
        setKey, [](const TKfmSetArticleRec& r) { return r.KfmSetKey; },
        [list](const TKfmSetArticleRec& r) {
            // Made from the bare record, so these elements have no parent.
            list->append(std::make_shared<TKfmSetArticle>(r));
            return true;
        });
}
