/*
 * Implements the file side of two per-article replacement tables, one for base bodies and one for
 * lamination placeholders. Both work alike: FindFirstEnt searches with nothing but the article key
 * filled in, and the other methods cast a raw record to read its key or build its texts. GetEntStr
 * is the root of the identity, because GetPrimary derives the primary key from its result.
 */
#include "masterdata/articles/KfmReplacements.h"

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "storage/files/OpenArray.h"

namespace {
const QString kBaseBodyText = QStringLiteral("Kfm-Referenz für nicht passende Grundkörper ");
const QString kPlaceholderText = QStringLiteral("Kfm-Referenz für Platzhalter Ersetzungen ");
}  // namespace

// ---- Base-body replacements ----------------------------------------------------------------

TFileKfmBaseBodyReplacement::TFileKfmBaseBodyReplacement(const QString& path,
                                                         const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMBBREP.DAT") : fileName,
                       int32_t(sizeof(TKfmBaseBodyReplacementRec))) {}

void* TFileKfmBaseBodyReplacement::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    // The zeroed IgnoredBaseBody counts as not given in SearchKey, so the article key alone
    // decides the match.
    TKfmBaseBodyReplacementRec search{};
    search.KfmKey = ArticleKey(mainKey);
    // FindEnt has no parameter for this, so the member must be set before the call.
    SearchFirst = true;
    void* p = FindEnt(&search, false);
    // The message gets just the article key, as nothing else was searched for.
    if (!p && fatal) RaiseNotFound(kBaseBodyText, mainKey);
    return p;
}

tStKey TFileKfmBaseBodyReplacement::GetKfmKey(const void* record) {
    return static_cast<const TKfmBaseBodyReplacementRec*>(record)->KfmKey;
}

QString TFileKfmBaseBodyReplacement::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmBaseBodyReplacementRec*>(record);
    return DosHashShortStringToText(r->KfmKey) + QStringLiteral(", ") +
           GUIDToString(r->IgnoredBaseBody);
}

void TFileKfmBaseBodyReplacement::GetPrimary(const void* record, TShortString& key) {
    // Changing the format of GetEntStr also changes the primary key. The limit of 255 counts UTF-8
    // bytes, not characters. BaseBodyReplacement is not included, so two records with the same
    // article and ignored base body get the same key.
    key = GetEntStr(record).toUtf8().left(255);
}

void TFileKfmBaseBodyReplacement::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmBaseBodyReplacementRec*>(record);
    FillEntInfo(info, r->KfmKey.View(), r->KfmKey.Length(), QString(), 0x1100);
}

QString TFileKfmBaseBodyReplacement::GetItemName() {
    return TranslateText(kBaseBodyText, 99, 210417);
}

// ---- Placeholder replacements --------------------------------------------------------------

TFileKfmPlaceholderReplacement::TFileKfmPlaceholderReplacement(const QString& path,
                                                               const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMPHREP.DAT") : fileName,
                       int32_t(sizeof(TKfmPlaceholderReplacementRec))) {}

void* TFileKfmPlaceholderReplacement::FindFirstEnt(const TShortString& mainKey, bool fatal) {
    // Kind and GUID stay zero, so a record of the article matches whichever placeholder it
    // replaces.
    TKfmPlaceholderReplacementRec search{};
    search.KfmKey = ArticleKey(mainKey);
    SearchFirst = true;
    void* p = FindEnt(&search, false);
    if (!p && fatal) RaiseNotFound(kPlaceholderText, mainKey);
    return p;
}

tStKey TFileKfmPlaceholderReplacement::GetKfmKey(const void* record) {
    return static_cast<const TKfmPlaceholderReplacementRec*>(record)->KfmKey;
}

QString TFileKfmPlaceholderReplacement::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmPlaceholderReplacementRec*>(record);
    // Three digits cover the whole byte range: 5 becomes 005 and 255 stays as it is.
    return DosHashShortStringToText(r->KfmKey) + QStringLiteral(", ") +
           IntToTextZeroPadded(r->IgnoredPlaceholder, 3) + QStringLiteral(", ") +
           GUIDToString(r->IgnoredPlaceholderGUID);
}

void TFileKfmPlaceholderReplacement::GetPrimary(const void* record, TShortString& key) {
    // Article, kind and GUID form the key; the replacement text is left out, so editing it does
    // not change the record's identity.
    key = GetEntStr(record).toUtf8().left(255);
}

void TFileKfmPlaceholderReplacement::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmPlaceholderReplacementRec*>(record);
    FillEntInfo(info, r->KfmKey.View(), r->KfmKey.Length(), QString(), 0x1100);
}

QString TFileKfmPlaceholderReplacement::GetItemName() {
    return TranslateText(kPlaceholderText, 99, 2112002);
}
