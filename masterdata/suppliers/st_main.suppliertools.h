#pragma once
// Supplier tools: the translation of master-data texts (article texts, supplier colour names,
// numbered texts) through the three master-data translation files with a text cache, whether
// a supplier's data may be used, and the category of a built-in system. The caches are locked:
// any thread may ask.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "masterdata/core/SystemAttributes.h"
#include "masterdata/core/st_base.types.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"

// The translation search record (359 bytes).
#pragma pack(push, 1)
struct tStMasterTranslation {
    ShortString<38> key;  // the article number, or the caller's key
    uint8_t res39[17];
    ShortString<201> text;  // the translated text of a found record
    uint8_t kind;           // 12 article text, 6 supplier colour text, 22 numbered text
    // From offset 259. Kind 6: flag (259), colour number (260, 32-bit); kind 22: number
    // (259, 32-bit), flag (263).
    uint8_t data[100];
};
#pragma pack(pop)
static_assert(sizeof(tStMasterTranslation) == 359);
static_assert(offsetof(tStMasterTranslation, text) == 56);
static_assert(offsetof(tStMasterTranslation, kind) == 258);

enum : uint8_t {
    kTranslationSupplierColor = 6,
    kTranslationArticle = 12,
    kTranslationNumbered = 22,
};

// One master-data translation file, as the tools use it.
class IMasterTranslationFile {
public:
    virtual ~IMasterTranslationFile() = default;
    virtual bool Exist() = 0;
    virtual uint8_t Language() = 0;
    virtual bool TextCacheOff() = 0;
    // The record of the search record's key, or none (no fatal report).
    virtual std::optional<tStMasterTranslation> Find(const tStMasterTranslation& search) = 0;
    // The key text of a record, as the file's primary key.
    virtual QString GetPrimary(const tStMasterTranslation& record) = 0;
    // The supplier key of a record.
    virtual QString GetHersteller(const tStMasterTranslation& record) = 0;
};

// The three translation files, searched first to third; set by the program (none: texts stay
// as given). The first slot's cache serves every translation.
void SetMasterTranslationFile(int slot, std::shared_ptr<IMasterTranslationFile> file);
void ClearMasterTranslationCache();

QString TranslateArticleText(const TShortString& articleNumber, const QByteArray& defaultText,
                             bool flag);
QString TranslateSupplierColorText(const QByteArray& key, const QByteArray& defaultText,
                                   uint8_t flag, int32_t colorNumber);
QString TranslateNumberedText(const QByteArray& key, const QByteArray& defaultText, int32_t number,
                              uint8_t flag);
// Flag 0 and the colour number - 100.
QString TranslateColorTextKind0(const QByteArray& key, const QString& defaultText,
                                int32_t colorNumber);
// Flag 1 and the colour number.
QString TranslateColorTextKind1(const QByteArray& key, const QString& defaultText,
                                int32_t colorNumber);

// The displayable number of an article key (16 bytes); installed by the article module. Unset: the
// key decoded.
extern std::function<QString(const ShortString<16>&)> KfmRecordNumberHook;
QString GetKfmRecordNumber(const ShortString<16>& key);
// GetKfmRecordNumber without its supplier key, with both number rules of the supplier.
QString GetKfmRecordDisplayNumber(const ShortString<16>& key);

// Whether data of supplier key1 may be used where key2's are: empty key1, the same key or a
// standalone key1, else flag (or true without key2); never for a hidden key1. False without a
// supplier file.
bool IsSupplierDataUsable(bool flag, const QString& key1, const QString& key2);
// The independent supplier, or a supplier marked standalone.
bool IsStandaloneSupplier(const QString& key);
// The category of the built-in system with that number; none (0) for another number.
TSystemAttributeCategory GetDefaultSystemCategory(int16_t systemNumber);

// Creates the caches and follows the supplier file's additions of standalone suppliers; the
// end frees them.
void SupplierToolsStart();
void SupplierToolsEnd();
