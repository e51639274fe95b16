/*
 * Parses NCS notations and computes their colours. ParseNcsNotation matches the trimmed,
 * upper-cased text, checks blackness and hue pair and passes the numbers to NcsToColor; the other
 * two text functions go through it, so they accept exactly the same texts. NcsToColor takes red,
 * green and blue from curves for the hue, draws them towards their mean as chromaticness falls,
 * and scales them so that the brightest channel matches the lightness left by the blackness.
 */
#include "ui/combos/NcsColor.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Every quantified piece is followed by something it cannot match itself (blanks before
// digits, fixed two-digit-and-letter groups), so nothing ever backtracks and matching is
// linear. The quantifiers are possessive for the same reason: the greedy match is the only
// one, and without saved backtracking state a long run of hue groups cannot exhaust the
// matcher's stack (which answers "no match").
const QRegularExpression& NcsExpression() {
    // There is no end anchor, so text after the match is ignored. Groups 4 to 6 hold the last
    // repetition of the hue group and are empty when there is none.
    static const QRegularExpression re(
        QStringLiteral("^S\\s*+(\\d{2})(\\d{2})-?([RGBY])((\\d{2})([RGBY]))*+"));
    return re;
}

// The order counts, as the pairs run one way round the hue circle: Y20R passes, R20Y does not.
bool NextHueIsNeighbour(QChar first, QChar second) {
    switch (first.unicode()) {
        case 'Y':
            return second == u'R';
        case 'R':
            return second == u'B';
        case 'B':
            return second == u'G';
        case 'G':
            return second == u'Y';
        default:
            return false;
    }
}

double Sq(double v) { return v * v; }

}  // namespace

std::optional<TColor> NcsToColor(uint8_t blackness, uint8_t chromaticness, char hue,
                                 uint8_t percentage) {
    const double s = blackness, c = chromaticness, p = percentage;
    double red = 0, green = 0, blue = 0;
    // Each case runs from its hue at p = 0 towards the next one. Y with p = 20 gives red 1, green
    // (85 - 17) / 100 = 0.68 and blue 0.
    switch (hue) {
        case 'Y':
            red = p <= 60 ? 1 : (std::sqrt(14884 - Sq(p - 60)) - 22) / 100;
            blue = p <= 80 ? 0 : (104 - std::sqrt(11236 - Sq(p - 80 + 20.5))) / 100;
            green = double((85 - 0.85L * p) / 100);
            break;
        case 'R':
            red = p <= 80 ? (std::sqrt(14884 - Sq(p + 40)) - 22) / 100 : 0;
            blue = p <= 60 ? (104 - std::sqrt(11236 - Sq(p + 20 + 20.5))) / 100
                           : (std::sqrt(10000 - Sq(p - 120)) - 10) / 100;
            green = p <= 60 ? 0 : (67.5 - std::sqrt(5776 - Sq(p - 25))) / 100;
            break;
        case 'B':
            red = 0;
            blue = p <= 80 ? (std::sqrt(10000 - Sq(p - 20)) - 10) / 100
                           : (122 - std::sqrt(19881 - Sq(p - 211))) / 100;
            green = p <= 60 ? (std::sqrt(7044.5 - Sq(p - 68.5)) + 6.5) / 100 : 0.9;
            break;
        case 'G':
            red = (std::sqrt(33800 - Sq(p - 170)) - 70) / 100;
            blue = p <= 40 ? (122 - std::sqrt(19881 - Sq(p - 111))) / 100 : 0;
            green = p <= 60 ? 0.9 : (90 - 0.125 * (p - 60)) / 100;
            break;
        default:
            return std::nullopt;
    }
    // Chromaticness 100 leaves the channels alone and 0 makes them all the mean, a grey. In the
    // Y20R example at 50 the mean 0.56 turns 1, 0.68, 0 into 0.78, 0.62, 0.28.
    const double mean = (red + green + blue) / 3;
    red += (mean - red) * (100 - c) / 100;
    green += (mean - green) * (100 - c) / 100;
    blue += (mean - blue) * (100 - c) / 100;
    double largest;
    if (red > green && red > blue)
        largest = red;
    else if (green > red && green > blue)
        largest = green;
    else if (blue > red && blue > green)
        largest = blue;
    else
        largest = (red + green + blue) / 3;
    // A colour without light (mean 0) has nothing to scale by.
    if (!(largest > 0) || !std::isfinite(largest)) return std::nullopt;
    const double k = 1 / largest;
    // Blackness 5 gives 100 and 10 gives 94.75. Blackness 4 gives 101.05, which lifts the
    // brightest channel above 255 and gets the colour refused below.
    const double lightness = double(100 - (1.05L * s - 5.25));
    uint32_t bytes[3];
    const double channels[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        const double v = std::trunc(channels[i] * k * lightness / 100 * 255);
        // Written as a negation so that NaN, which fails every comparison, is refused too. The
        // example's red, 0.9475 * 255 = 241.6, is cut to 241.
        if (!(v >= 0 && v <= 255)) return std::nullopt;
        bytes[i] = uint32_t(v);
    }
    return TColor(bytes[0] | bytes[1] << 8 | bytes[2] << 16);
}

// On false, rgb is left untouched.
bool ParseNcsNotation(const QString& text, TNcsRgb& rgb) {
    const QRegularExpressionMatch m = NcsExpression().match(text.trimmed().toUpper());
    if (!m.hasMatch()) return false;
    const int blackness = m.capturedView(1).toInt();
    if (blackness == 0) return false;
    const int chromaticness = m.capturedView(2).toInt();
    const QChar first = m.capturedView(3).at(0);
    const QStringView hueGroup = m.capturedView(4);
    const int percentage = hueGroup.isEmpty() ? 0 : hueGroup.left(2).toInt();
    const QStringView second = m.capturedView(6);
    // "S 1050-Y" matches the expression but has no second hue, so it ends here.
    if (second.isEmpty() || !NextHueIsNeighbour(first, second.at(0))) return false;
    const auto color = NcsToColor(uint8_t(blackness), uint8_t(chromaticness), char(first.unicode()),
                                  uint8_t(percentage));
    if (!color) return false;
    rgb.Red = uint8_t(*color & 0xFF);
    rgb.Green = uint8_t(*color >> 8 & 0xFF);
    rgb.Blue = uint8_t(*color >> 16 & 0xFF);
    return true;
}

bool IsNcsNotation(const QString& text) {
    TNcsRgb rgb;
    return ParseNcsNotation(text, rgb);
}

bool NcsNotationToColor(const QString& text, TColor& color) {
    TNcsRgb rgb;
    const bool ok = ParseNcsNotation(text, rgb);
    color = ok ? TColor(rgb.Red | rgb.Green << 8 | rgb.Blue << 16) : 0;
    return ok;
}
