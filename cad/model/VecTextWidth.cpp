/*
 * Measures stroke texts by walking them character by character and adding up advances taken from a
 * font's width table, scaled by caret markup. Fonts that yield no table fall back to a plain
 * character count. Dimension texts go through SplitTextFields first; each field is then measured
 * on its own and the tolerance part is scaled before it is added. U+0001 is the shared boundary:
 * both the measuring loop and the splitter stop a main text there.
 */
#include "cad/model/VecTextWidth.h"

#include <algorithm>
#include <cmath>

#include "cad/model/VecText.h"
#include "foundation/SBasics.h"

namespace {

constexpr char16_t kFieldMark = 0x0001;

// Relative advances of Arial: a value v stands for the width of "A" / 4.7 x v; 0 = none.
double ArialMetric(char16_t c) {
    // Indexed by letter minus "A" (the lower table by letter minus "a"), so each needs exactly 26
    // entries in alphabetical order.
    static constexpr double kUpper[26] = {4.45, 4.67, 4.95, 4.8,  4.2,  3.78, 5.2, 4.95, 1.5,
                                          3.5,  4.55, 3.8,  5.85, 4.95, 5.2,  4.4, 5.2,  4.67,
                                          4.43, 3.95, 4.8,  4.2,  6.4,  4.07, 4.3, 4.08};
    static constexpr double kLower[26] = {3.65, 4.05, 3.65, 4.05, 3.65, 1.8, 3.9,  3.75, 1.2,
                                          1.2,  3.55, 1.2,  5.85, 3.75, 3.9, 4.05, 4.05, 2.25,
                                          3.4,  2.1,  3.75, 3.25, 5.2,  3.4, 3.3,  3.3};
    if (c == u' ' || c == u',' || c == u'.') return 1.95;
    if (c >= u'0' && c <= u'9') return 3.9;
    if (c >= u'A' && c <= u'Z') return kUpper[c - u'A'];
    if (c >= u'a' && c <= u'z') return kLower[c - u'a'];
    return 0.0;
}

double CountWidth(const QString& text) {
    // The count includes carets and carriage returns, because no markup is read here: "^2" counts
    // 2, and "Hal", U+0001, "lo" counts 3.
    const qsizetype mark = text.indexOf(QChar(kFieldMark));
    return static_cast<double>(mark < 0 ? text.size() : mark);
}

}  // namespace

// The Arial branch calls this function again for a single character with style 0. Bit 8 is then
// clear, so the recursion ends after one level.
double GetStrokeTextWidth(const QString& text, uint8_t style, char fontLetter, bool lines) {
    // Nothing to measure and no bad letter to report.
    if (text.isEmpty() && IsVecFontLetter(fontLetter)) return 0.0;
    tVecFontRegistry& registry = VecFontRegistry();
    const tVecFontWidths* widths = nullptr;
    // The font has to be requested before its table: the pointer is looked up only once GetVecFont
    // has succeeded.
    if (!GetVecFont(registry, fontLetter) ||
        (widths = registry.VecFontWidths(fontLetter)) == nullptr)
        return CountWidth(text);
    const uint8_t variant = style & 3;
    const qsizetype len = text.size();
    const QChar* chars = text.constData();
    double total = 0.0, widest = 0.0, scale = 1.0;
    // 1-based positions, as the markup rules count them; "à" measures as "a".
    auto at = [&](qsizetype i) {
        const char16_t c = chars[i - 1].unicode();
        return c == 0x00E0 ? u'a' : c;
    };
    for (qsizetype i = 1; i <= len; ++i) {
        if (at(i) == kFieldMark) break;
        // A caret in last place raises nothing and is measured as a character, so "1^" is "1" plus
        // "^".
        if (at(i) == u'^' && i < len) {
            scale = 0.8;
            ++i;
            // A second caret is skipped only if something follows it. In "^^" the index stays on
            // the last caret, and the check below sets its scale back to 1.0.
            if (at(i) == u'^' && i < len) ++i;
            // The "R" is only looked at, not consumed: "^xR" gives 0.45 times "x", and "R" is then
            // measured at full size in the next round.
            if (i < len && at(i + 1) == u'R') scale = 0.45;
            if (at(i) == u'^') scale = 1.0;
        }
        const char16_t c = at(i);
        // The finished line competes for the widest. The last line has no return after it, so the
        // final max picks it up.
        if (lines && c == 13) {
            widest = std::max(widest, total);
            total = 0.0;
            scale = 1.0;
            continue;
        }
        double advance;
        // Bold and italic do not count here, since both measurements below use style 0. With value
        // 3.9, a digit takes 3.9 / 4.7 = 0.83 of the font's "A".
        if (style & 8) {
            const double value = ArialMetric(c);
            if (std::fabs(value) < 1e-5)
                advance = GetStrokeTextWidth(QString(QChar(c)), 0, fontLetter, true) / 1.025;
            else
                advance =
                    GetStrokeTextWidth(QStringLiteral("A"), 0, fontLetter, true) / 4.7 * value;
        } else {
            // The variant is 0 to 3, and codes above 255 take the width of "a", which keeps both
            // indexes inside the table.
            advance = (*widths)[variant][c > 255 ? u'a' : c];
        }
        total += advance * scale;
        scale = 1.0;
    }
    return std::max(widest, total);
}

void SplitTextFields(const QString& text, QString& mainText, QString& field2, QString& field3) {
    const qsizetype first = text.indexOf(QChar(kFieldMark));
    field2.clear();
    field3.clear();
    if (first < 0) {
        mainText = text.left(255);
        return;
    }
    // The cut at 255 shortens only the copy. The next field still starts right after the mark,
    // even when the mark lies beyond position 255.
    mainText = text.left(std::min<qsizetype>(first, 255));
    const qsizetype second = text.indexOf(QChar(kFieldMark), first + 1);
    if (second < 0) {
        field2 = text.mid(first + 1, 255);
        return;
    }
    field2 = text.mid(first + 1, std::min<qsizetype>(second - first - 1, 255));
    // Marks after the second stay in this field as ordinary characters: three marks in a row leave
    // one in field3.
    field3 = text.mid(second + 1, 255);
}

double GetDimTextWidth(const QString& text, uint8_t style, char fontLetter,
                       double toleranceFactor) {
    return GetDimTextWidth(tDimTextFields(text), style, fontLetter, toleranceFactor);
}

double GetDimTextWidth(const tDimTextFields& fields, uint8_t style, char fontLetter,
                       double toleranceFactor) {
    const QString &mainText = fields.main, &field2 = fields.upper, &field3 = fields.lower;
    // Only the wider field counts: with "+0.1" and "-0.25" in a counting font and a factor of 0.5,
    // this is 5 x 0.5 = 2.5.
    const double tolerance = std::max(GetStrokeTextWidth(field2, style, fontLetter, true),
                                      GetStrokeTextWidth(field3, style, fontLetter, true)) *
                             toleranceFactor;
    int32_t whole = 0, numerator = 0, denominator = 0;
    QString prefix, suffix;
    double width;
    // A parsed fraction is measured from its parts, with one blank before the numerator. In a
    // counting font, 3 5/16 with an inch sign gives 5 for " 5/16", 1 for "3" and 1 for the suffix,
    // 7 in all.
    if (ParseFractionText(mainText, whole, denominator, suffix, prefix, numerator)) {
        width = GetStrokeTextWidth(QStringLiteral(" ") + IntToText(numerator) +
                                       QStringLiteral("/") + IntToText(denominator),
                                   style, fontLetter, true);
        // A whole part of 0 is left out of the width, so a bare fraction gets no leading "0".
        if (whole != 0) width += GetStrokeTextWidth(IntToText(whole), style, fontLetter, true);
        width += GetStrokeTextWidth(prefix, style, fontLetter, true) +
                 GetStrokeTextWidth(suffix, style, fontLetter, true);
    } else {
        width = GetStrokeTextWidth(mainText, style, fontLetter, true);
    }
    return tolerance + width;
}
