// Translations of master texts through the three files with their cache, and whether a
// supplier's data may be used.
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>

#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/win/test_TempDir.h"

namespace {

// Answers from a fixed map of key bytes to text and keeps a copy of each search record, so a test
// can see which files were asked, how often and with which kind and numbers.
class TFakeTranslations : public IMasterTranslationFile {
public:
    TFakeTranslations(uint8_t language, QHash<QByteArray, QByteArray> texts)
        : fLanguage(language), fTexts(std::move(texts)) {}
    bool Exist() override { return true; }
    uint8_t Language() override { return fLanguage; }
    bool TextCacheOff() override { return cacheOff; }
    std::optional<tStMasterTranslation> Find(const tStMasterTranslation& s) override {
        // Recorded before the lookup, so a miss counts as a question too. The first file knows no
        // text, yet its count must go to 1.
        asked.append(s);
        auto it = fTexts.constFind(s.key.Bytes());
        if (it == fTexts.constEnd()) return std::nullopt;
        // The answer starts as the search record, so the key, kind and numbers stay those asked
        // for and only the text is new.
        tStMasterTranslation r = s;
        r.text = ShortString<201>(*it);
        return r;
    }
    QString GetPrimary(const tStMasterTranslation& r) override {
        // As a translation file's key: the key, the kind and its numbers.
        return QString::fromLatin1(r.key.Bytes()) + QLatin1Char('/') + QString::number(r.kind) +
               QLatin1Char('/') +
               QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(r.data), 5).toHex());
    }
    QString GetHersteller(const tStMasterTranslation& r) override {
        return QString::fromLatin1(r.key.Bytes().left(3));
    }
    bool cacheOff = false;
    QList<tStMasterTranslation> asked;

private:
    uint8_t fLanguage;
    QHash<QByteArray, QByteArray> fTexts;
};

// Installs three fakes for its lifetime and removes them in the destructor, so no block leaves a
// file behind for the next. The second and third files give different texts for ABC 1, so the text
// returned tells which one answered.
struct Files {
    std::shared_ptr<TFakeTranslations> f[3];
    Files(uint8_t l0, uint8_t l1, uint8_t l2) {
        f[0] = std::make_shared<TFakeTranslations>(l0, QHash<QByteArray, QByteArray>{});
        f[1] = std::make_shared<TFakeTranslations>(
            l1, QHash<QByteArray, QByteArray>{{"ABC 1", "Second"}});
        f[2] = std::make_shared<TFakeTranslations>(
            l2, QHash<QByteArray, QByteArray>{{"ABC 1", "Third"}, {"ABC 2", "Third 2"}});
        for (int i = 0; i < 3; ++i) SetMasterTranslationFile(i, f[i]);
    }
    ~Files() {
        for (int i = 0; i < 3; ++i) SetMasterTranslationFile(i, nullptr);
    }
};

TEST(SupplierTools, TranslationsSearchTheFilesInOrderOnceEach) {
    {
        Files files(1, 2, 3);
        EXPECT_EQ(TranslateArticleText(TShortString("ABC 1"), "Standard", false),
                  QStringLiteral("Second"));
        EXPECT_EQ(files.f[0]->asked.size(), 1);
        EXPECT_EQ(files.f[2]->asked.size(), 0);  // found in the second
        EXPECT_EQ(files.f[0]->asked[0].kind, kTranslationArticle);
        // The same again comes from the cache.
        EXPECT_EQ(TranslateArticleText(TShortString("ABC 1"), "Standard", false),
                  QStringLiteral("Second"));
        EXPECT_EQ(files.f[0]->asked.size(), 1);
        // With the text cache off in the first file, the same question must reach the files again,
        // although its answer was cached a moment ago.
        files.f[0]->cacheOff = true;
        TranslateArticleText(TShortString("ABC 1"), "Standard", false);
        EXPECT_EQ(files.f[0]->asked.size(), 2);
        // Not in any file: the default text.
        EXPECT_EQ(TranslateArticleText(TShortString("XYZ 9"), "Stand\xe1rd", false),
                  QString::fromUtf8("Standßrd"));
    }
    {
        // The second file speaks the first's language: only the first and third are asked.
        Files files(1, 1, 3);
        // The block before got Second for this same key, so this holds only if that cached text is
        // not returned once the files have changed.
        EXPECT_EQ(TranslateArticleText(TShortString("ABC 1"), "Standard", false),
                  QStringLiteral("Third"));
        EXPECT_EQ(files.f[1]->asked.size(), 0);
    }
    {
        Files files(1, 2, 3);
        TranslateColorTextKind0("ABC", QStringLiteral("Weiss"), 105);
        // This refers into the list of questions, which the next translation extends, so it is
        // read only up to that call.
        const tStMasterTranslation& s = files.f[0]->asked.last();
        EXPECT_EQ(s.kind, kTranslationSupplierColor);
        EXPECT_EQ(s.data[0], 0);
        int32_t colour = 0;
        // For kind 6 the flag takes the first data byte and the number the four after it. The
        // number is unaligned there and is copied out; 105 - 100 must have been stored as 5.
        std::memcpy(&colour, s.data + 1, 4);
        EXPECT_EQ(colour, 5);
        TranslateColorTextKind1("ABC", QStringLiteral("Weiss"), 105);
        std::memcpy(&colour, files.f[0]->asked.last().data + 1, 4);
        EXPECT_EQ(files.f[0]->asked.last().data[0], 1);
        EXPECT_EQ(colour, 105);
        TranslateNumberedText("ABC", "n", 42, 1);
        int32_t number = 0;
        // Kind 22 has the opposite order: the number comes first and the flag follows at data
        // offset 4.
        std::memcpy(&number, files.f[0]->asked.last().data, 4);
        EXPECT_EQ(number, 42);
        EXPECT_EQ(files.f[0]->asked.last().data[4], 1);
    }
    EXPECT_EQ(TranslateArticleText(TShortString("ABC 1"), "Standard", false),
              QStringLiteral("Standard"));  // no files
}

TEST(SupplierTools, SupplierDataUsability) {
    SupplierToolsStart();
    // The flag is true and there is no second key, so only the absent supplier file can make this
    // false.
    EXPECT_FALSE(IsSupplierDataUsable(true, QStringLiteral("ABC"), QString()));  // no file
    TTestFolder dir;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.Path());
    QDir().mkpath(QStringLiteral("stamm"));
    {
        // The writing instance is closed and destroyed at the end of this block, before the
        // default instance is created over the same folder.
        TSupplierXMLFile f(dir.File(QStringLiteral("stamm")));
        f.CreateFile();
        f.OpenRw();
        for (auto [key, standalone, hidden] : {std::tuple{"AB", false, false},
                                               {"CD", false, false},
                                               {"HI", false, true},
                                               {"ST", true, false}}) {
            auto s = std::make_shared<TSupplier>();
            s->SetKey(key);
            s->SetIsStandalone(standalone);
            s->SetIsHidden(hidden);
            f.SortInEnt(s);
        }
        f.Close();
    }
    TSupplierXMLFile::CreateDefaultInstance();
    struct Case {
        bool flag;
        const char* key1;
        const char* key2;
        bool usable;
    };
    // Each rule has its row: AB for CD follows the flag, HI is refused even for itself, ST passes
    // with the flag off, and an empty key on either side passes. ZZ was never written and is
    // refused with the flag off.
    const Case cases[] = {
        {false, "AB", "CD", false}, {true, "AB", "CD", true},  {false, "AB", "AB", true},
        {false, "HI", "HI", false}, {true, "HI", "CD", false}, {false, "ST", "CD", true},
        {false, "", "CD", true},    {false, "AB", "", true},   {false, "ZZ", "CD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            IsSupplierDataUsable(c.flag, QString::fromLatin1(c.key1), QString::fromLatin1(c.key2)),
            c.usable)
            << c.flag << c.key1 << c.key2;
    // The key was written as ST, so the lookup must ignore case.
    EXPECT_TRUE(IsStandaloneSupplier(QStringLiteral("st")));
    EXPECT_TRUE(IsStandaloneSupplier(QStringLiteral("HUD")));
    EXPECT_FALSE(IsStandaloneSupplier(QStringLiteral("AB")));
    // An independent supplier added later is seen at once.
    GetSupplierXMLFile()->AddIndependentSupplierIfNotExists(QStringLiteral("frei"));
    EXPECT_TRUE(IsStandaloneSupplier(QStringLiteral("HUD")));
    TSupplierXMLFile::DestroyDefaultInstance();
    SupplierToolsEnd();
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(oldCwd);

    // This runs after SupplierToolsEnd, so the lookup must work without the caches and the
    // supplier file.
    EXPECT_EQ(GetDefaultSystemCategory(-12345), TSystemAttributeCategory::none);
}

}  // namespace
