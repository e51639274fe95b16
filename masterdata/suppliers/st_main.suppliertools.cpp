/*
 * Translates master data texts through up to three translation files and decides which suppliers'
 * data may be used. The public translation functions build a search record and pass it to
 * TranslateMasterText, which asks the files in slot order and caches the outcome. The usability
 * functions read the supplier file and keep their results in gUsability. Both halves guard their
 * shared state with the one recursive lock from ToolsLock. SupplierToolsStart installs the hook
 * that has the standalone set rebuilt, and SupplierToolsEnd removes it.
 */
#include "masterdata/suppliers/st_main.suppliertools.h"

#include <QSet>
#include <cstring>
#include <mutex>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

namespace {
// Access needs ToolsLock, which the helpers below do not take themselves; they rely on
// TranslateMasterText holding it.
struct TTranslationSlots {
    std::array<std::shared_ptr<IMasterTranslationFile>, 3> files;
    // Per file: supplier key to "its main language is the file's".
    std::array<QHash<QString, bool>, 3> supplierInLanguage;
    TTranslatedTextCache cache;
};
// The verdicts in cache are keyed by both supplier keys and the flag. The standalone set is filled
// on demand, and standaloneFilled tells an empty set from one not yet read.
struct TUsability {
    QHash<QString, bool> cache;
    QSet<QByteArray> standalone;
    bool standaloneFilled = false;
};

// The mutex must be recursive: IsSupplierDataUsable holds it while calling IsStandaloneSupplier,
// which locks it again.
std::recursive_mutex& ToolsLock() {
    static std::recursive_mutex m;
    return m;
}
using TToolsGuard = std::lock_guard<std::recursive_mutex>;

TTranslationSlots& TranslationSlots() {
    static TTranslationSlots s;
    return s;
}
std::unique_ptr<TUsability> gUsability;

QByteArray Key3(const QString& key) { return TextToDosBytes(key.left(3), false); }

// Requires a file in the slot, since its language is read without a null check; LookupTranslation
// makes sure of that. A supplier that is not found counts as not in the language, and that answer
// is remembered too.
bool IsSupplierInLanguage(int slot, const QString& supplierKey) {
    TTranslationSlots& s = TranslationSlots();
    auto it = s.supplierInLanguage[size_t(slot)].constFind(supplierKey);
    if (it != s.supplierInLanguage[size_t(slot)].constEnd()) return *it;
    bool in = false;
    TSupplierXMLFile* f = GetSupplierXMLFile();
    if (f && f->FileExists())
        if (ISupplierPtr sup = f->GetSupplier(tStHerstKey(Key3(supplierKey)), false))
            in = sup->GetMainLanguage() == s.files[size_t(slot)]->Language();
    s.supplierInLanguage[size_t(slot)].insert(supplierKey, in);
    return in;
}

// An empty result tells the caller to try the next slot. A record with an empty text ends the
// search in this file at once. Without a record, the default text is used if the supplier's main
// language is the file's, because it then needs no translation.
QString LookupTranslation(int slot, const tStMasterTranslation& search,
                          const QByteArray& defaultText) {
    IMasterTranslationFile* f = TranslationSlots().files[size_t(slot)].get();
    if (!f || !f->Exist()) return QString();
    if (auto r = f->Find(search)) {
        if (r->text.Length() > 0) return ShortStringToText(r->text, true, false);
        return QString();
    }
    if (IsSupplierInLanguage(slot, f->GetHersteller(search)))
        return ShortStringToText(QByteArrayView(defaultText), true, false);
    return QString();
}

QString TranslateMasterText(const QByteArray& defaultText, const tStMasterTranslation& search) {
    TToolsGuard g(ToolsLock());
    TTranslationSlots& s = TranslationSlots();
    const QString fallback = ShortStringToText(QByteArrayView(defaultText), true, false);
    IMasterTranslationFile* first = s.files[0].get();
    if (!first && !s.files[1] && !s.files[2]) return fallback;
    // The default text is part of the key because it can itself become the result, so two defaults
    // for one record need separate entries.
    const QByteArray cacheKey =
        ((first ? first->GetPrimary(search) : DosBytesToText(search.key.View())) +
         QLatin1Char(',') + QString::fromUtf8(defaultText))
            .toUtf8();
    QString text;
    // TextCacheOff of the first file skips the read only; the result is still stored below.
    if (!(first && first->TextCacheOff()) && s.cache.TryGetText(cacheKey, text)) return text;
    // An empty slot reports -1. A language already tried is skipped: with languages 1, 1 and 2,
    // slot 1 is passed over and slot 2 is searched.
    const auto language = [&](int i) {
        return s.files[size_t(i)] ? int(s.files[size_t(i)]->Language()) : -1;
    };
    text = LookupTranslation(0, search, defaultText);
    if (text.isEmpty() && language(1) != language(0))
        text = LookupTranslation(1, search, defaultText);
    if (text.isEmpty() && language(2) != language(0) && language(2) != language(1))
        text = LookupTranslation(2, search, defaultText);
    if (text.isEmpty()) text = fallback;
    // The fallback is stored as well, so a text without a translation is not searched for again on
    // each call.
    s.cache.StoreText(cacheKey, text);
    return text;
}

tStMasterTranslation Search(const QByteArray& key, uint8_t kind) {
    tStMasterTranslation r;
    // Zeroing must come before the fields are set. It leaves the data bytes that a caller does not
    // fill at zero.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.key = ShortString<38>(key.left(38));
    r.kind = kind;
    return r;
}
}  // namespace

// A null file empties the slot, and a slot outside 0 to 2 is ignored. Cached texts may come from
// any slot, so the whole text cache goes, but only this slot's language answers.
void SetMasterTranslationFile(int slot, std::shared_ptr<IMasterTranslationFile> file) {
    if (slot < 0 || slot > 2) return;
    TToolsGuard g(ToolsLock());
    TranslationSlots().files[size_t(slot)] = std::move(file);
    TranslationSlots().supplierInLanguage[size_t(slot)].clear();
    TranslationSlots().cache.Clear();
}

void ClearMasterTranslationCache() {
    TToolsGuard g(ToolsLock());
    TranslationSlots().cache.Clear();
}

QString TranslateArticleText(const TShortString& articleNumber, const QByteArray& defaultText,
                             bool flag) {
    (void)flag;
    return TranslateMasterText(defaultText, Search(articleNumber.Bytes(), kTranslationArticle));
}

// The flag takes data byte 0 and the colour number bytes 1 to 4. memcpy is used because that
// offset need not be aligned for an int32_t.
QString TranslateSupplierColorText(const QByteArray& key, const QByteArray& defaultText,
                                   uint8_t flag, int32_t colorNumber) {
    tStMasterTranslation r = Search(key, kTranslationSupplierColor);
    r.data[0] = flag;
    std::memcpy(r.data + 1, &colorNumber, 4);
    return TranslateMasterText(defaultText, r);
}

// The order is the reverse of TranslateSupplierColorText: the number fills bytes 0 to 3 and the
// flag byte 4.
QString TranslateNumberedText(const QByteArray& key, const QByteArray& defaultText, int32_t number,
                              uint8_t flag) {
    tStMasterTranslation r = Search(key, kTranslationNumbered);
    std::memcpy(r.data, &number, 4);
    r.data[4] = flag;
    return TranslateMasterText(defaultText, r);
}

// Searches with flag 0 and the number lowered by 100, so colour 107 is looked up as 7.
// TranslateColorTextKind1 passes the number unchanged.
QString TranslateColorTextKind0(const QByteArray& key, const QString& defaultText,
                                int32_t colorNumber) {
    return TranslateSupplierColorText(key, defaultText.toUtf8(), 0, colorNumber - 100);
}

QString TranslateColorTextKind1(const QByteArray& key, const QString& defaultText,
                                int32_t colorNumber) {
    return TranslateSupplierColorText(key, defaultText.toUtf8(), 1, colorNumber);
}

// ---- article numbers -----------------------------------------------------------------------

std::function<QString(const ShortString<16>&)> KfmRecordNumberHook;

QString GetKfmRecordNumber(const ShortString<16>& key) {
    return KfmRecordNumberHook ? KfmRecordNumberHook(key) : DosHashShortStringToText(key);
}

QString GetKfmRecordDisplayNumber(const ShortString<16>& key) {
    return StripSupplierKeyStr(GetKfmRecordNumber(key), true, true);
}

// ---- usability -----------------------------------------------------------------------------

bool IsStandaloneSupplier(const QString& key) {
    const QByteArray k = Key3(key);
    // The independent key is answered here in both its stored and its displayed form, without the
    // lock or the supplier file.
    if (k == QByteArray("\xFF\xFF\xFF") || key.left(3) == QLatin1String("HUD")) return true;
    TToolsGuard g(ToolsLock());
    if (!gUsability) gUsability = std::make_unique<TUsability>();
    TUsability& u = *gUsability;
    if (!u.standaloneFilled) {
        u.standalone.clear();
        u.standaloneFilled = true;
        TSupplierXMLFile* f = GetSupplierXMLFile();
        if (f && f->FileExists())
            for (int32_t i = 1; i <= f->GetSize(); ++i) {
                auto s = std::dynamic_pointer_cast<ISupplier>(f->ReadEnt(i));
                if (!s) continue;
                const QByteArray sk = s->GetKey().Bytes();
                if (s->GetIsStandalone() || sk == QByteArray("\xFF\xFF\xFF"))
                    u.standalone.insert(sk.trimmed().toUpper().left(3));
            }
    }
    // The query is trimmed and put in upper case just as the stored keys were, so "tsb" finds
    // "TSB".
    return u.standalone.contains(k.trimmed().toUpper().left(3));
}

// An empty key1, equal keys or a standalone key1 make the data usable, and so does an empty key2.
// Otherwise the flag decides: "ABC" with "XYZ" is usable only if it is true.
bool IsSupplierDataUsable(bool flag, const QString& key1In, const QString& key2In) {
    const QString key1 = key1In.left(3), key2 = key2In.left(3);
    const QString cacheKey = key1 + key2 + (flag ? QStringLiteral("JA") : QStringLiteral("NEIN"));
    TToolsGuard g(ToolsLock());
    if (!gUsability) gUsability = std::make_unique<TUsability>();
    auto it = gUsability->cache.constFind(cacheKey);
    if (it != gUsability->cache.constEnd()) return *it;
    TSupplierXMLFile* f = GetSupplierXMLFile();
    // This answer is not cached, so a later call can decide anew once the file exists.
    if (!f || !f->FileExists()) return false;
    bool usable;
    if (key1.isEmpty() || key1 == key2 || IsStandaloneSupplier(key1))
        usable = true;
    else
        usable = key2.isEmpty() ? true : flag;
    // A hidden supplier overrides every reason above, even equal keys.
    if (usable && !key1.isEmpty())
        if (ISupplierPtr s = f->GetSupplier(tStHerstKey(Key3(key1)), false))
            if (s->GetIsHidden()) usable = false;
    gUsability->cache.insert(cacheKey, usable);
    return usable;
}

// The list is built once, on the first call. The first entry with the number wins, and an unknown
// number gives none.
TSystemAttributeCategory GetDefaultSystemCategory(int16_t systemNumber) {
    static const TDefaultGlobalSystems systems;
    for (const auto& s : systems.List())
        if (s->Key == systemNumber) return s->Category;
    return TSystemAttributeCategory::none;
}

void SupplierToolsStart() {
    TToolsGuard g(ToolsLock());
    gUsability = std::make_unique<TUsability>();
    // The hook only marks the set as stale, and the next IsStandaloneSupplier call that needs it
    // reads the file again. It takes the lock itself because it runs after this function has
    // returned.
    StandaloneSuppliersChangedHook = [] {
        TToolsGuard g(ToolsLock());
        if (gUsability) gUsability->standaloneFilled = false;
    };
}

// Later usability calls still work, because they create gUsability again when it is null.
void SupplierToolsEnd() {
    TToolsGuard g(ToolsLock());
    StandaloneSuppliersChangedHook = nullptr;
    gUsability.reset();
}
