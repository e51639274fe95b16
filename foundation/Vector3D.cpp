/*
 * Compares, measures, rounds and formats three-component vectors and finds the angles between
 * them. Where the caller gives no eps, most tolerance tests use kEpsilon, while the zero-length
 * and side tests of the angle methods use the default comparison of TDoubleTools. Rounding without
 * an eps relies on a digit count shared by the whole module, which ClassCreate sets. The signed
 * angle builds on the unsigned one and on the collinearity test, so errors raised by either reach
 * its caller.
 */
#include "foundation/Vector3D.h"

#include <algorithm>
#include <cmath>

#include "foundation/DoubleTools.h"
#include "foundation/ErrorHandler.h"
#include "platform/rtl/FormatSettings.h"

namespace {
// The negative count means decimals: -5 rounds to five. The initial value serves calls to Rounded
// made before ClassCreate derives the count from kEpsilon.
int gRoundingDigits = -5;

const double kEpsilon = 0.00001;

// The general number format with 8 significant digits: "1.5", "1E20", "1.2345679E-05".
QString GeneralNumber(double value) {
    // Qt writes a lower-case e and a signed exponent, so "1e+20" becomes "1E20"; "1.2345679e-05"
    // keeps its minus and its two digits and becomes "1.2345679E-05".
    QString text = QString::number(value, 'g', 8);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        if (exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')))
            exponent.remove(0, 1);
        while (exponent.size() > 2 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) +
               exponent.rightJustified(2, QLatin1Char('0'));
    }
    // QString::number ignores the locale and writes a point, so the user's separator is put in
    // last.
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}
}  // namespace

void TVector3D::ClassCreate() { gRoundingDigits = DigitsOfEpsilon(kEpsilon); }
int TVector3D::RoundingDigits() { return gRoundingDigits; }

double TVector3D::GetLength() const { return std::sqrt(x() * x() + y() * y() + z() * z()); }

TVector3D TVector3D::Normalized() const {
    const double length = GetLength();
    // Dividing by a zero length would give NaN components. A vector as short as (0.000001, 0, 0)
    // counts as zero too, so SetLength leaves it zero.
    if (TDoubleTools::EqualsEPS(length, 0, kEpsilon)) return TVector3D();
    return *this / length;
}

bool TVector3D::IsEqual(const TVector3D& v) const { return IsEqual(v, kEpsilon); }
bool TVector3D::IsEqual(const TVector3D& v, double eps) const {
    return TDoubleTools::EqualsEPS(x(), v.x(), eps) && TDoubleTools::EqualsEPS(y(), v.y(), eps) &&
           TDoubleTools::EqualsEPS(z(), v.z(), eps);
}
bool TVector3D::IsZero() const { return IsEqual(TVector3D(), kEpsilon); }
bool TVector3D::IsNormalized() const { return TDoubleTools::EqualsEPS(GetLength(), 1, kEpsilon); }
bool TVector3D::IsOrthogonal(const TVector3D& v) const { return IsOrthogonal(v, kEpsilon); }
bool TVector3D::IsOrthogonal(const TVector3D& v, double eps) const {
    // The product is not divided by the lengths, so eps bounds the cosine times both lengths, not
    // the angle itself.
    return TDoubleTools::EqualsEPS(DotProduct(v), 0, eps);
}

TVector3D TVector3D::Rounded() const {
    return {RoundToDigits(x(), gRoundingDigits), RoundToDigits(y(), gRoundingDigits),
            RoundToDigits(z(), gRoundingDigits)};
}
TVector3D TVector3D::Rounded(double eps) const {
    const int digits = DigitsOfEpsilon(eps);
    return {RoundToDigits(x(), digits), RoundToDigits(y(), digits), RoundToDigits(z(), digits)};
}

QString TVector3D::ToString() const {
    return GeneralNumber(x()) + QStringLiteral(", ") + GeneralNumber(y()) + QStringLiteral(", ") +
           GeneralNumber(z());
}

void TVector3D::RaiseIfNotNormalized() const {
    if (!IsNormalized())
        throw EMathException(
            QStringLiteral("TVector3D"),
            QStringLiteral("Vector (") + ToString() + QStringLiteral(") should be normalized."),
            QStringLiteral("RaiseIfNotNormalized"));
}

double TVector3D::GetAngleBetween(const TVector3D& v) const {
    const double selfLength = GetLength();
    const double otherLength = v.GetLength();
    if (TDoubleTools::Equals(selfLength, 0) || TDoubleTools::Equals(otherLength, 0))
        throw EMathException(QStringLiteral("TVector3D"),
                             QStringLiteral("Unable to calculate angle between zero vectors."),
                             QStringLiteral("GetAngleBetween"));
    // Rounding can carry the cosine just past 1 for (anti)parallel vectors.
    const double cosine = std::clamp(DotProduct(v) / (otherLength * selfLength), -1.0, 1.0);
    // The result lies between 0 and pi: (1, 0, 0) and (0, 2, 0) give 0 / 2 and so pi / 2.
    return std::acos(cosine);
}

double TVector3D::GetSignedAngleBetween(const TVector3D& v, const TVector3D& aAxis) const {
    // Runs first, so that a zero vector is reported by GetAngleBetween.
    const double angle = GetAngleBetween(v);
    const TVector3D normal = CrossProduct(v);
    const double side = normal.DotProduct(aAxis);
    // For parallel vectors the normal is zero, and GetIsCollinearTo raises its own zero-vector
    // error.
    if (!normal.GetIsCollinearTo(aAxis, kEpsilon))
        throw EMathException(QStringLiteral("TVector3D"),
                             QStringLiteral("aAxis (") + aAxis.ToString() +
                                 QStringLiteral(") is not a normal vector here."),
                             QStringLiteral("GetSignedAngleBetween"));
    // With self (1, 0, 0) and v (0, 1, 0) the normal is (0, 0, 1); an axis of (0, 0, -1) makes
    // side -1 and the angle -pi / 2.
    return TDoubleTools::LessThan(side, 0) ? -angle : angle;
}

bool TVector3D::GetIsCollinearTo(const TVector3D& v, double eps) const {
    CheckFpuState();
    // An eps well below kEpsilon, such as 0.000001, is replaced as well, so the test cannot be
    // made that strict.
    if (TDoubleTools::EqualsEPS(eps, 0, kEpsilon)) eps = kEpsilon;
    if (IsEqual(TVector3D(), eps) || v.IsEqual(TVector3D(), eps))
        throw EMathException(QStringLiteral("TVector3D"),
                             QStringLiteral("ZeroVectors are not allowed as input."),
                             QStringLiteral("GetIsCollinearTo"));
    const bool result = CrossProduct(v).IsEqual(TVector3D(), eps);
    CheckFpuState();
    return result;
}
