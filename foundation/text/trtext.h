#pragma once
// trtext: language files and the translator.
//
// A language file "lang<n>.dat" (n = the tLanguageEnum value) holds the translations of the
// German texts into one language. Little-endian, signed 32-bit unless said otherwise:
//   0  1  format version (kept, not interpreted)
//   1  4  number of entries (at most 100000 are read)
//   5  4  text area offset, absolute (0 or less: no entries)
//   9  .. entries: typ (1), vId (4), idx1 (4), idx2 (4), key length L (4), L key bytes (ANSI),
//         subtyp (1), text position relative to the text area (4)
// A text: a count n (4) and n UTF-16LE code units; n <= 0 is the empty text. The entries are
// sorted by CompareTrIndex and searched by halving. The file may instead be a zip archive
// (framework password) with one entry named like the file itself.
// A file that ends early keeps the entries read completely before its end; a text that would
// reach past the end is not found.
//
// Reading a file, plain or zipped, and the local copy a language translator reads are hooks
// that storage/language installs at start-up. Without the reader no language file loads and
// every text stays German; without the local copy a translator reads the file itself.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/text/st_translator.types.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

class TLatestTranslationRegistry;

#pragma pack(push, 1)
struct TTrIndex {
    TTextType typ;
    int32_t vId;
    int32_t idx1;
    int32_t idx2;
    ShortString<100> idx3;
    TTextSubType subtyp;
    int32_t seekPos;  // absolute position of the entry's text
};
#pragma pack(pop)
static_assert(sizeof(TTrIndex) == 119);
static_assert(offsetof(TTrIndex, idx3) == 13 && offsetof(TTrIndex, subtyp) == 114);

constexpr int kMaxTrEntries = 100000;
constexpr int kMaxTrKeyBytes = 100;

// The order of the index: typ, vId, idx1, idx2, the normalised keys, subtyp.
int CompareTrIndex(const TTrIndex& a, const TTrIndex& b);

// Fills content with the whole named file, which exists; may raise the file's errors.
using TLanguageFileReader = std::function<void(const QString& fileName, TMemoryStream& content)>;
void SetLanguageFileReader(TLanguageFileReader reader);
TLanguageFileReader LanguageFileReader();
// The name of the up-to-date local copy of a language file.
using TLanguageFileLocalCopy = std::function<QString(const QString& fileName)>;
void SetLanguageFileLocalCopy(TLanguageFileLocalCopy localCopy);
TLanguageFileLocalCopy LanguageFileLocalCopy();

// One language file in memory with its index.
class TTrTextfile : public TObject {
public:
    explicit TTrTextfile(const QString& aFileName);
    ~TTrTextfile() override;
    TTrTextfile(const TTrTextfile&) = delete;
    TTrTextfile& operator=(const TTrTextfile&) = delete;

    const QString& fileName() const { return fFileName; }
    // Loads the named file; the empty name empties the index.
    void SetfileName(const QString& value);

    // The stored text of the key; false (text unchanged) when the key is absent.
    bool findText(TTextType typ, int32_t vId, int32_t idx1, int32_t idx2, const QString& idx3,
                  TTextSubType subTyp, QString& text);
    // The first entry of (typ, vId, idx1) whose text equals aText ignoring the case of A to Z;
    // an all-zero record when none does.
    TTrIndex findText(TTextType typ, int32_t vId, int32_t idx1, const QString& aText);

    int Count() const;
    uint8_t FileVersion() const { return fFileVersion; }
    // The entries in index order.
    const std::vector<TTrIndex>& IndexArray() const { return fIndexArray; }

private:
    void LoadTextFile();
    void ReadTextIndex();
    bool ReadText(int32_t seekPos, QString& text) const;

    std::vector<TTrIndex> fIndexArray;
    uint8_t fFileVersion = 0;
    QString fFileName;
    int32_t fTxtOffset = 0;
    std::unique_ptr<TMemoryStream> fTextStream;
};

// Looks texts up in a primary and a fallback language file, else answers the German text.
class TTranslator : public TObject {
public:
    TTranslator(const QString& aPath, tLanguageEnum aLanguage1, tLanguageEnum aLanguage2);
    ~TTranslator() override;
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    virtual void SetLanguageFile(TTrTextfile& file, tLanguageEnum language);

    tLanguageEnum language1() const { return fLanguage1; }
    tLanguageEnum language2() const { return fLanguage2; }
    // Reloads that language's file only when the value changes.
    void Setlanguage1(tLanguageEnum value);
    void Setlanguage2(tLanguageEnum value);
    const QString& Path() const { return fPath; }
    TLatestTranslationRegistry& LatestTranslationRegistry() { return *fLatestTranslationRegistry; }

    QString GetLanguageFileName(tLanguageEnum language) const;
    QString GetTrText(TTextType typ, int32_t vId, int32_t idx1, int32_t idx2, const QString& idx3,
                      TTextSubType subTyp, const QString& text);
    QString GetText(int32_t vId, int32_t idx1, int32_t idx2, const QString& text);
    QString GetFormText(int32_t vId, int32_t idx1, const QString& idx3, const QString& text);
    QString GetIconText(int32_t vId, int32_t idx1, int32_t idx2, TTextSubType subTyp,
                        const QString& text);
    // The translation of a German text found by its text in the German language file.
    QString FindTrText(TTextType typ, int32_t vId, int32_t idx1, const QString& aText,
                       bool& afound);
    bool LanguageExists(tLanguageEnum aLang) const;

    TTrTextfile& TrFile1() { return *fTrFile1; }
    TTrTextfile& TrFile2() { return *fTrFile2; }

private:
    tLanguageEnum fLanguage1;
    tLanguageEnum fLanguage2;
    std::unique_ptr<TTrTextfile> fTrFile1;
    std::unique_ptr<TTrTextfile> fTrFile2;
    QString fPath;
    std::unique_ptr<TLatestTranslationRegistry> fLatestTranslationRegistry;
};
