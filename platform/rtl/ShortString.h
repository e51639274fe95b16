#pragma once
// ShortString<N>: the run-time library's string[N] as it lies in a stored record: one length
// byte and N bytes, N + 1 bytes in all, no alignment. The bytes past the length are kept as
// they were read so that a record written back is byte for byte the record read.
// Keys compare as unsigned bytes (shorter string first on a common prefix).

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>

template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 bytes");
    static constexpr int kCapacity = N;

    uint8_t len = 0;
    char data[N] = {};

    ShortString() = default;
    // Keeps the first N bytes.
    ShortString(QByteArrayView bytes) { Assign(bytes); }  // NOLINT: implicit like string[N]
    ShortString(const char* bytes) { Assign(QByteArrayView(bytes)); }
    ShortString(const QByteArray& bytes) { Assign(QByteArrayView(bytes)); }

    // The length actually usable: a corrupt length byte above N is read as N.
    int Length() const { return std::min<int>(len, N); }
    bool IsEmpty() const { return Length() == 0; }
    const char* Data() const { return data; }
    // The first Length() bytes.
    QByteArray Bytes() const { return QByteArray(data, Length()); }
    QByteArrayView View() const { return QByteArrayView(data, Length()); }
    uint8_t operator[](int i) const { return static_cast<uint8_t>(data[i]); }

    // Stores the first N bytes; the rest of the buffer is zero-filled so fresh records are
    // deterministic.
    void Assign(QByteArrayView bytes) {
        const int n = std::min<qsizetype>(bytes.size(), N);
        std::memset(data, 0, N);
        if (n > 0) std::memcpy(data, bytes.data(), n);
        len = static_cast<uint8_t>(n);
    }
    void Clear() { Assign(QByteArrayView()); }
    ShortString& operator=(QByteArrayView bytes) {
        Assign(bytes);
        return *this;
    }
    ShortString& operator=(const QByteArray& bytes) {
        Assign(QByteArrayView(bytes));
        return *this;
    }
    ShortString& operator=(const char* bytes) {
        Assign(QByteArrayView(bytes));
        return *this;
    }

    // Unsigned byte order, then length; independent of the locale.
    template <int M>
    int Compare(const ShortString<M>& other) const {
        return CompareBytes(View(), other.View());
    }
    template <int M>
    bool operator==(const ShortString<M>& other) const {
        return Compare(other) == 0;
    }
    template <int M>
    std::strong_ordering operator<=>(const ShortString<M>& other) const {
        return Compare(other) <=> 0;
    }
    bool operator==(QByteArrayView other) const { return CompareBytes(View(), other) == 0; }

    static int CompareBytes(QByteArrayView a, QByteArrayView b) {
        const qsizetype n = std::min(a.size(), b.size());
        const int c = n > 0 ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp is unsigned
        if (c != 0) return c < 0 ? -1 : 1;
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
};

// The run-time library's plain ShortString (string[255]).
using TShortString = ShortString<255>;

static_assert(sizeof(ShortString<1>) == 2);
static_assert(sizeof(ShortString<20>) == 21);
static_assert(sizeof(TShortString) == 256);
static_assert(alignof(TShortString) == 1);
