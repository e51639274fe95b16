/*
 * Checks splitting, joining and normalising of article numbers in the short-string and the text
 * form. The supplier rules sit in global hooks, so the rule test first runs without them and then
 * installs them through WithRules, whose destructor clears them again for the tests that follow.
 */
#include "foundation/ArticleNumber.h"

#include <gtest/gtest.h>

namespace {

// Installs both supplier rules for the key "ABC" for one test.
class WithRules {
public:
    WithRules() {
        // Compares exactly, so a key that reached the hook as "abc" would get no rule.
        ArticleNumberDropZerosHook = [](const QString& k) { return k == QLatin1String("ABC"); };
        ArticleNumberSuffixHook = [](const QString& k) { return k == QLatin1String("ABC"); };
    }
    ~WithRules() {
        ArticleNumberDropZerosHook = nullptr;
        ArticleNumberSuffixHook = nullptr;
    }
};

}  // namespace

TEST(ArticleNumber, KeysAndComposition) {
    EXPECT_EQ(SupplierKeyOfNumber(TShortString("ab")).Bytes(), QByteArray("AB"));
    EXPECT_TRUE(SupplierKeyOfNumber(TShortString()).IsEmpty());
    // The cut counts DOS bytes: 0x84, x and y are kept, and 0x84 upper-cases to 0x8E.
    EXPECT_EQ(SupplierKeyOfNumber(TShortString("\x84xyz 1")).Bytes(), QByteArray("\x8EXY"));
    EXPECT_EQ(SupplierKeyOfNumberStr(QStringLiteral(" ab12")), QStringLiteral("AB"));
    EXPECT_EQ(ComposeArticleNumberStr(QStringLiteral("ab"), QStringLiteral("12")),
              QStringLiteral("AB  12"));
    EXPECT_EQ(ComposeArticleNumberStr(QStringLiteral("abcd"), QStringLiteral("12")),
              QStringLiteral("ABC 12"));
    EXPECT_EQ(ComposeArticleNumberAnsi(TShortString("abc"), TShortString("x1")).Bytes(),
              QByteArray("ABC x1"));
    EXPECT_EQ(ComposeArticleNumber(TShortString("abc"), TShortString("x1")).Bytes(),
              QByteArray("ABC X1"));
}

TEST(ArticleNumber, SupplierRules) {
    const QString key = QStringLiteral("ABC");
    {
        // Without hooks no rule applies.
        EXPECT_EQ(StripSupplierKeyStr(QStringLiteral("ABC 0123456-000"), true, true),
                  QStringLiteral("0123456-000"));
    }
    // Stays in force to the end of the test, so the check without hooks has to come before it.
    WithRules rules;
    struct Case {
        const char* in;
        const char* dropped;
    } cases[] = {{"0123456", "123456"}, {"012345", "012345"}, {"0123456-000", "123456-00"}};
    // Each case goes through both forms: seven characters lose the zero, six keep it, and a "-000"
    // at the end is shortened as well.
    for (const Case& c : cases) {
        QString s = QString::fromLatin1(c.in);
        DropNumberZerosStr(key, s, false);
        EXPECT_EQ(s, QString::fromLatin1(c.dropped)) << c.in;
        TShortString b(c.in);
        DropNumberZeros(TShortString("ABC"), b, false);
        EXPECT_EQ(b.Bytes(), QByteArray(c.dropped)) << c.in;
    }
    TShortString withKey("ABC 0123456");
    // Key and blank take the first four characters, so the zero is looked for at the fifth.
    DropNumberZeros(TShortString("ABC"), withKey, true);
    EXPECT_EQ(withKey.Bytes(), QByteArray("ABC 123456"));
    QString suffix = QStringLiteral("47-000-000");
    ShortenNumberSuffixStr(key, suffix);
    EXPECT_EQ(suffix, QStringLiteral("47-10-10"));
    TShortString cut("47-000-000");
    // The replacement gives "47-10-10", 8 bytes, and the cut to 6 comes after it.
    ShortenNumberSuffix(TShortString("ABC"), cut, 6);
    EXPECT_EQ(cut.Bytes(), QByteArray("47-10-"));
    QString other = QStringLiteral("0123456-000");
    DropNumberZerosStr(QStringLiteral("XYZ"), other, false);
    EXPECT_EQ(other, QStringLiteral("0123456-000"));
    // Both rules are on, but the first leaves "-00", where the second has nothing to replace.
    EXPECT_EQ(StripSupplierKeyStr(QStringLiteral("ABC 0123456-000"), true, true),
              QStringLiteral("123456-00"));
    EXPECT_EQ(StripSupplierKey(TShortString("abc 0x-000 "), false, true).Bytes(),
              QByteArray("0X-10"));  // the rules see the key upper-cased
}

TEST(ArticleNumber, SpecialNumbersDisplayAndValidity) {
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, 4711
    // would become part of the marker byte.
    const TShortString special(
        QByteArray("ABC \xFD"
                   "4711"));
    EXPECT_TRUE(IsSpecialArticleNumber(special));
    EXPECT_FALSE(IsSpecialArticleNumber(TShortString("ABC 4711")));
    EXPECT_EQ(StripSpecialArticleMarker(special).Bytes(), QByteArray("ABC 4711"));
    // Without a marker the number comes back untouched.
    EXPECT_EQ(StripSpecialArticleMarker(TShortString("ABC 1")).Bytes(), QByteArray("ABC 1"));
    // Only the backspace itself goes; the character before it is kept.
    EXPECT_EQ(NumberToDisplayString(TShortString("AB\bC 1\b2")), QStringLiteral("ABC 12"));
    EXPECT_EQ(NumberToDisplayString(TShortString("A\xFC"
                                                 "1")),
              QStringLiteral("A#1"));
    struct Case {
        const char* number;
        bool valid;
    } cases[] = {{"ABC1", false}, {"ABC 1", true}, {"AB", true}, {"AB*", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(IsValidArticleNumber(c.number), c.valid) << c.number;
    QString message;
    EXPECT_FALSE(IsKeyWithoutWildcard(QStringLiteral("A*"), message));
    EXPECT_EQ(message, QStringLiteral("\"*\""));
}
