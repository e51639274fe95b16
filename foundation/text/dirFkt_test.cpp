#include "foundation/text/dirFkt.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <algorithm>

namespace {
// Hebrew letters alef, bet, gimel, dalet.
const QString A = QString(QChar(0x05D0));
const QString B = QString(QChar(0x05D1));
const QString G = QString(QChar(0x05D2));
const QString D = QString(QChar(0x05D3));

QString Sorted(const QString& text, bool rtl) {
    TdirFkt f;
    return f.GetSortedText(text, rtl);
}

// The six classes from ICU's bidirectional categories, with the same category mapping.
QChar ClassFromIcu(UCharDirection d) {
    switch (d) {
        case U_LEFT_TO_RIGHT:
        case U_ARABIC_NUMBER:
            return QLatin1Char('0');
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            return QLatin1Char('1');
        case U_EUROPEAN_NUMBER:
            return QLatin1Char('N');
        case U_EUROPEAN_NUMBER_SEPARATOR:
        case U_EUROPEAN_NUMBER_TERMINATOR:
        case U_COMMON_NUMBER_SEPARATOR:
            return QLatin1Char('P');
        case U_WHITE_SPACE_NEUTRAL:
            return QLatin1Char('W');
        case U_BLOCK_SEPARATOR:
        case U_SEGMENT_SEPARATOR:
        case U_OTHER_NEUTRAL:
            return QLatin1Char('U');
        default:
            return QLatin1Char('W');
    }
}
}  // namespace

TEST(RightToLeft, ClassesAgreeWithIcuOverTheBasicMultilingualPlane) {
    void* icu = dlopen("libicuuc.so", RTLD_NOW);
    if (!icu) GTEST_SKIP() << "ICU not loadable";
    using Fn = UCharDirection (*)(UChar32);
    auto direction = reinterpret_cast<Fn>(dlsym(icu, "u_charDirection_" U_ICU_VERSION_SHORT));
    using TypeFn = int8_t (*)(UChar32);
    auto type = reinterpret_cast<TypeFn>(dlsym(icu, "u_charType_" U_ICU_VERSION_SHORT));
    ASSERT_NE(direction, nullptr);
    ASSERT_NE(type, nullptr);
    auto u_charType_fn = [&](char32_t c) { return type(UChar32(c)); };
    int mismatches = 0;
    QString first;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // Characters newer than Qt's Unicode tables carry no category there.
        if (QChar::unicodeVersion(c) == QChar::Unicode_Unassigned &&
            u_charType_fn(c) != U_UNASSIGNED)
            continue;
        const QChar expected = c == 0x20AA ? QChar(u'1') : ClassFromIcu(direction(UChar32(c)));
        if (TdirFkt::CharacterClass(c) != expected) {
            if (mismatches++ == 0) first = QString::number(uint(c), 16);
        }
    }
    dlclose(icu);
    EXPECT_EQ(mismatches, 0) << "first at U+" << first.toStdString();
}

TEST(RightToLeft, RightToLeftParagraph) {
    const struct {
        QString in, out;
    } cases[] = {
        {A + B + G, G + B + A},
        // A Latin word keeps its order and moves to the mirrored place; the blank after it
        // takes its direction.
        {A + B + QStringLiteral(" cd ") + G + D, D + G + QStringLiteral("cd  ") + B + A},
        // Leading digits stay in order and go to the right end.
        {QStringLiteral("12 ") + A + B, B + A + QStringLiteral("12 ")},
        // Brackets swap before mirroring, so they still enclose the text.
        {QLatin1Char('(') + A + B + QLatin1Char(')'), QLatin1Char('(') + B + A + QLatin1Char(')')},
        // Lines: the second comes first, without separator.
        {A + B + QChar(11) + G + D, D + G + B + A},
        {QString(QChar(11)) + QChar(11), QString()},
        // The new sheqel sign counts as right-to-left.
        {QStringLiteral("5") + QChar(0x20AA), QString(QChar(0x20AA)) + QStringLiteral("5")},
    };
    for (const auto& c : cases) EXPECT_EQ(Sorted(c.in, true), c.out) << c.in.toStdString();
}

TEST(RightToLeft, LeftToRightParagraph) {
    const struct {
        QString in, out;
    } cases[] = {
        // The Hebrew word reverses with the blank after it.
        {QStringLiteral("ab ") + A + B + QStringLiteral(" cd"),
         QStringLiteral("ab  ") + B + A + QStringLiteral("cd")},
        {QStringLiteral("plain (text) 1: 2") + QChar(11) + QStringLiteral("x"),
         QStringLiteral("plain (text) 1: 2x")},
        {A + QStringLiteral("xy") + B, B + QStringLiteral("xy") + A},
        {A + B + G, G + B + A},
    };
    for (const auto& c : cases) EXPECT_EQ(Sorted(c.in, false), c.out) << c.in.toStdString();
}

TEST(RightToLeft, ResolvesWeakAndNeutralClasses) {
    TdirFkt f;
    f.BiDiRTL = false;
    f.Zeichenkette = QStringLiteral("a 1.5:x");
    // LTR: numbers become "0"; "." before a digit is a number; ":" after it takes the class
    // of what follows.
    EXPECT_EQ(f.ResolveDirections(QStringLiteral("0WNPNP0")), QStringLiteral("000N000"));
    f.BiDiRTL = true;
    f.Zeichenkette = QStringLiteral("1 2:") + A;
    EXPECT_EQ(f.ResolveDirections(QStringLiteral("NWNP1")), QStringLiteral("NNN11"));
    f.Zeichenkette = A + QStringLiteral("(x)") + B;
    EXPECT_EQ(f.ResolveDirections(QStringLiteral("1U0U1")), QStringLiteral("10001"));
}

// Every line is laid out as a permutation of itself after bracket mirroring. Exhaustive over
// short lines of characters of every class.
TEST(RightToLeft, LayoutIsAPermutationOfTheMirroredLine) {
    const QString alphabet = QStringLiteral("a1. :(") + A + QLatin1Char(')');
    const int k = int(alphabet.size());
    for (bool rtl : {false, true}) {
        for (int len = 1; len <= 5; ++len) {
            int total = 1;
            for (int i = 0; i < len; ++i) total *= k;
            for (int code = 0; code < total; ++code) {
                QString line;
                for (int i = 0, c = code; i < len; ++i, c /= k) line += alphabet[c % k];
                TdirFkt f;
                f.BiDiRTL = rtl;
                f.Zeichenkette = line;
                f.GetDirectionString();  // mirrors the brackets
                QString mirrored = f.Zeichenkette;
                QString out = f.GetSortedText(line, rtl);
                std::sort(mirrored.begin(), mirrored.end());
                std::sort(out.begin(), out.end());
                ASSERT_EQ(out, mirrored) << "rtl=" << rtl << " " << line.toStdString();
            }
        }
    }
}
