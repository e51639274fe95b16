#pragma once
// TVector3D: the three-component vector of the CAD model's elevations (x, y, z). Equality
// is per component within the program's epsilon (TDoubleTools) or a given one.

#include <QString>

class TVector3D {
public:
    static constexpr int X = 0;
    static constexpr int Y = 1;
    static constexpr int Z = 2;

    double fComponents[3] = {0, 0, 0};

    TVector3D() = default;
    static TVector3D Create(double x, double y, double z) { return TVector3D(x, y, z); }
    static TVector3D Create(double x, double y) { return TVector3D(x, y, 0); }
    static TVector3D Create(double x) { return TVector3D(x, 0, 0); }
    static TVector3D Create(const double (&components)[3]) {
        return TVector3D(components[0], components[1], components[2]);
    }
    static TVector3D ZeroVector() { return TVector3D(); }

    double x() const { return fComponents[X]; }
    double y() const { return fComponents[Y]; }
    double z() const { return fComponents[Z]; }
    double operator[](int index) const { return fComponents[index]; }
    double& operator[](int index) { return fComponents[index]; }

    void Clear() { *this = TVector3D(); }
    double GetLength() const;
    // The zero vector when the length is 0 within the epsilon.
    TVector3D Normalized() const;
    void Normalize() { *this = Normalized(); }
    void SetLength(double length) { *this = Normalized() * length; }
    TVector3D Negated() const { return TVector3D(-x(), -y(), -z()); }
    void Negate() { *this = Negated(); }

    TVector3D operator+(const TVector3D& v) const {
        return {x() + v.x(), y() + v.y(), z() + v.z()};
    }
    TVector3D operator-(const TVector3D& v) const {
        return {x() - v.x(), y() - v.y(), z() - v.z()};
    }
    TVector3D operator*(double d) const { return {x() * d, y() * d, z() * d}; }
    TVector3D operator/(double d) const { return {x() / d, y() / d, z() / d}; }
    TVector3D operator-() const { return Negated(); }

    double DotProduct(const TVector3D& v) const { return x() * v.x() + y() * v.y() + z() * v.z(); }
    TVector3D CrossProduct(const TVector3D& v) const {
        return {y() * v.z() - z() * v.y(), z() * v.x() - x() * v.z(), x() * v.y() - y() * v.x()};
    }

    bool IsEqual(const TVector3D& v) const;
    bool IsEqual(const TVector3D& v, double eps) const;
    bool operator==(const TVector3D& v) const { return IsEqual(v); }
    bool IsZero() const;
    bool IsNormalized() const;
    bool IsOrthogonal(const TVector3D& v) const;
    bool IsOrthogonal(const TVector3D& v, double eps) const;

    // Each component rounded to the vector rounding digits (five decimals).
    TVector3D Rounded() const;
    void Round() { *this = Rounded(); }
    TVector3D Rounded(double eps) const;
    void Round(double eps) { *this = Rounded(eps); }

    // "x, y, z", each with at most 8 significant digits and the user's decimal separator.
    QString ToString() const;

    // EMathException unless normalized.
    void RaiseIfNotNormalized() const;
    // Radians; EMathException for a zero vector.
    double GetAngleBetween(const TVector3D& v) const;
    // Radians, negative when self x v points against aAxis; EMathException when self x v is
    // not collinear to aAxis.
    double GetSignedAngleBetween(const TVector3D& v, const TVector3D& aAxis) const;
    // EMathException for a zero vector; an eps of 0 means the program's epsilon.
    bool GetIsCollinearTo(const TVector3D& v, double eps) const;

    // The class start: the rounding digits.
    static void ClassCreate();
    static int RoundingDigits();

private:
    TVector3D(double x, double y, double z) : fComponents{x, y, z} {}
};
static_assert(sizeof(TVector3D) == 24);
