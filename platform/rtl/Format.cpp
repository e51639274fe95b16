/*
 * Builds text from a format string and a list of typed arguments, and writes floating values as
 * text. Format walks the string once, copies plain characters and reads a specifier in the order
 * index, minus sign, width, precision, type; the type letter picks the conversion, and padding to
 * the width comes last. The position of the next argument is shared by the whole walk. FloatToStr
 * stands apart and lays out its digits itself.
 */
#include "platform/rtl/Format.h"

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

[[noreturn]] void FormatError(const QString& format) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

QString FixedText(double v, int decimals, const TFormatSettings& fs, bool thousands) {
    QString s = QString::number(v, 'f', decimals);
    // The sign comes off first so that grouping counts digits only: "-123456" would otherwise
    // become "-,123,456". The digits 1234567 are split at 4 and then at 1 into 1,234,567.
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative) s.remove(0, 1);
    int dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (thousands)
        for (int i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, fs.ThousandSeparator);
    QString out = intPart;
    if (!frac.isEmpty()) out += fs.DecimalSeparator + frac;
    // "-0.00" reads as zero.
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(QLatin1Char('-'));
    return out;
}

QString GeneralText(double v, int precision, const TFormatSettings& fs) {
    if (precision <= 0 || precision > 15) precision = 15;
    QString s = QString::number(v, 'g', precision).toUpper();
    // The run-time library writes the exponent without a plus sign and without leading zeros.
    if (const int e = s.indexOf(QLatin1Char('E')); e >= 0) {
        QString exp = s.mid(e + 1);
        const bool negative = exp.startsWith(QLatin1Char('-'));
        if (negative || exp.startsWith(QLatin1Char('+'))) exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
        s = s.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), fs.DecimalSeparator);
    return s;
}

QString ExpText(double v, int precision, const TFormatSettings& fs) {
    // Precision counts significant digits, while the 'E' conversion counts those after the point,
    // hence the 1 subtracted below: 1234.5 with precision 5 gives 1.2345E+003.
    if (precision <= 0 || precision > 18) precision = 15;
    // The run-time library writes a sign and at least three exponent digits.
    QString s = QString::number(v, 'E', precision - 1);
    const int e = s.indexOf(QLatin1Char('E'));
    QString mant = s.left(e), exp = s.mid(e + 1);
    const QChar sign = exp.at(0);
    exp = exp.mid(1);
    while (exp.size() < 3) exp.prepend(QLatin1Char('0'));
    mant.replace(QLatin1Char('.'), fs.DecimalSeparator);
    return mant + QLatin1Char('E') + sign + exp;
}

}  // namespace

QString Format(const QString& format, std::initializer_list<TVarRec> args,
               const TFormatSettings& fs) {
    const std::vector<TVarRec> list(args);
    QString out;
    // Position of the next argument. An explicit index moves it for the specifiers that follow as
    // well: after "%1:s" a plain "%s" takes argument 2.
    size_t next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= n) FormatError(format);
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Reads a number at i and steps past it; false when there is none, in which case value has
        // been set to 0. In "%.*f" with the arguments 2 and 3.14159 the star takes 2 as the
        // precision.
        auto readNumber = [&](int& value) {
            if (i < n && format.at(i) == QLatin1Char('*')) {
                if (next >= list.size() || !std::holds_alternative<int64_t>(list[next]))
                    FormatError(format);
                value = int(std::get<int64_t>(list[next++]));
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format.at(i).isDigit()) {
                value = value * 10 + format.at(i).digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        int number = 0;
        bool left = false;
        int width = -1, precision = -1;
        // Digits here may be an index or a width, and only a colon after them tells. In "%8d" the
        // 8 is read, no colon follows, and i goes back so that the width reads it again.
        const int save = i;
        if (readNumber(number) && i < n && format.at(i) == QLatin1Char(':')) {
            next = size_t(number);
            ++i;
        } else {
            i = save;
        }
        if (i < n && format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        if (!readNumber(width)) width = -1;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            // A point without digits means precision 0, so "%.f" of 2.6 gives 3, while leaving out
            // the point keeps -1 and with it the default of the type.
            if (!readNumber(precision)) precision = 0;
        }
        // Also catches an index past the end of the list, before list[next] is read.
        if (i >= n || next >= list.size()) FormatError(format);
        const QChar type = format.at(i).toLower();
        const TVarRec& arg = list[next++];
        QString piece;
        switch (type.unicode()) {
            case 'd':
            case 'u':
            case 'x': {
                if (!std::holds_alternative<int64_t>(arg)) FormatError(format);
                // The conversions differ for negative values: for -1, x gives sixteen F digits
                // from all 64 bits and u gives 4294967295 from the low 32, while d writes the
                // magnitude here and gets its sign later.
                int64_t v = std::get<int64_t>(arg);
                if (type == QLatin1Char('x'))
                    piece = QString::number(quint64(v), 16).toUpper();
                else if (type == QLatin1Char('u'))
                    piece = QString::number(quint32(v));
                else
                    piece = QString::number(std::llabs(v));
                // The precision is a minimum digit count for integers.
                while (precision > 0 && piece.size() < precision) piece.prepend(QLatin1Char('0'));
                // The sign goes on after the zero fill, so "%.5d" of -42 gives -00042.
                if (type == QLatin1Char('d') && v < 0) piece.prepend(QLatin1Char('-'));
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                if (!std::holds_alternative<double>(arg)) FormatError(format);
                const double v = std::get<double>(arg);
                if (type == QLatin1Char('f'))
                    piece = FixedText(v, precision < 0 ? 2 : precision, fs, false);
                else if (type == QLatin1Char('n') || type == QLatin1Char('m'))
                    piece = FixedText(v, precision < 0 ? 2 : precision, fs, true);
                else if (type == QLatin1Char('g'))
                    piece = GeneralText(v, precision, fs);
                else
                    piece = ExpText(v, precision, fs);
                break;
            }
            case 's': {
                if (!std::holds_alternative<QString>(arg)) FormatError(format);
                piece = std::get<QString>(arg);
                if (precision >= 0 && piece.size() > precision) piece.truncate(precision);
                break;
            }
            case 'p': {
                if (!std::holds_alternative<int64_t>(arg)) FormatError(format);
                piece = QString::number(quint64(std::get<int64_t>(arg)), 16)
                            .toUpper()
                            .rightJustified(16, QLatin1Char('0'));
                break;
            }
            default:
                FormatError(format);
        }
        // The width is a minimum; a longer piece is kept whole. The -1 for no width is below any
        // size.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

QString Format(const QString& format, std::initializer_list<TVarRec> args) {
    return Format(format, args, FormatSettings());
}

QString FloatToStr(double v, const TFormatSettings& settings) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also true for negative zero, which so loses its sign.
    if (v == 0) return QStringLiteral("0");
    char buf[64];
    // Fourteen decimals make 15 significant digits, rounded once here, so 0.1 + 0.2 comes out as
    // 0.3.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr);  // [-]d.dddddddddddddde[+-]XX
    const bool negative = s[0] == '-';
    const size_t start = negative ? 1 : 0;
    const size_t ePos = s.find('e');
    std::string digits = s.substr(start, 1) + s.substr(start + 2, ePos - start - 2);
    int exponent = std::stoi(s.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const QChar sep = settings.DecimalSeparator;
    QString out = negative ? QStringLiteral("-") : QString();
    if (exponent >= 15 || std::fabs(v) < 0.00001) {
        out += QLatin1Char(digits[0]);
        if (digits.size() > 1) out += sep + QString::fromLatin1(digits.substr(1));
        out += QLatin1Char('E') + QString::number(exponent);
        return out;
    }
    if (exponent < 0) {
        // 0.00123 has exponent -3 and digits 123, so two zeros go between the separator and the
        // digits.
        out += QLatin1Char('0') + sep + QString(-exponent - 1, QLatin1Char('0')) +
               QString::fromLatin1(digits);
        return out;
    }
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // 1200 has digits 12 and four integer places, so two zeros are put back; 1234.5 has more
    // digits than places and is split after the fourth.
    if (digits.size() <= intDigits) {
        out += QString::fromLatin1(digits) + QString(intDigits - digits.size(), QLatin1Char('0'));
    } else {
        out += QString::fromLatin1(digits.substr(0, intDigits)) + sep +
               QString::fromLatin1(digits.substr(intDigits));
    }
    return out;
}
