/*
 * Reorders text that mixes right-to-left and left-to-right characters into the order in which it
 * is shown from left to right. GetSortedText cuts the text into lines; for each it classifies the
 * characters, resolves weak and neutral classes to 0 (left-to-right), 1 (right-to-left) or N
 * (number), and lays the line out for the base direction. The steps share the line, its classes
 * and the base direction through members, so their order matters and an object serves one call at
 * a time.
 */
#include "foundation/text/dirFkt.h"

#include <vector>

namespace {
bool IsOpening(QChar c) { return c == u'(' || c == u'[' || c == u'{'; }
bool IsClosing(QChar c) { return c == u')' || c == u']' || c == u'}'; }
QChar ClosingOf(QChar c) {
    return c == u'(' ? QChar(u')') : (c == u'[' ? QChar(u']') : QChar(u'}'));
}

// 1-based access that answers NUL outside the string, so no step reads past a line.
struct Str1 {
    const QString& s;
    QChar operator()(qsizetype i) const { return i >= 1 && i <= s.size() ? s[i - 1] : QChar(); }
};
}  // namespace

// Reduces the Unicode direction to six classes: 0 and 1 are strong, N is a European digit, P a
// sign used with numbers, W blank or without direction, U neutral.
QChar TdirFkt::CharacterClass(char32_t c) {
    if (c == 0x20AA) return QLatin1Char('1');  // the new sheqel sign, whatever its category
    switch (QChar::direction(c)) {
        case QChar::DirL:
            return QLatin1Char('0');
        case QChar::DirR:
        case QChar::DirAL:
            return QLatin1Char('1');
        case QChar::DirEN:
            return QLatin1Char('N');
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
            return QLatin1Char('P');
        case QChar::DirAN:
            return QLatin1Char('0');
        case QChar::DirWS:
            return QLatin1Char('W');
        case QChar::DirB:
        case QChar::DirS:
        case QChar::DirON:
            return QLatin1Char('U');
        // Marks, boundary neutrals and the explicit embedding controls have no direction of
        // their own: "not applicable".
        case QChar::DirNSM:
        case QChar::DirBN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return QLatin1Char('W');
    }
    return QLatin1Char('0');
}

QString TdirFkt::GetDirectionString() {
    const QString& z = Zeichenkette;
    QString d(z.size(), QLatin1Char('0'));
    for (qsizetype i = 0; i < z.size(); ++i) {
        // A surrogate pair is one character: both halves get its class.
        if (z[i].isHighSurrogate() && i + 1 < z.size() && z[i + 1].isLowSurrogate()) {
            d[i] = d[i + 1] = CharacterClass(QChar::surrogateToUcs4(z[i], z[i + 1]));
            ++i;
            continue;
        }
        d[i] = CharacterClass(z[i].unicode());
    }
    return ResolveDirections(d);
}

// Walks the line once. D holds the classes as found and R the result so far, so r(i - 1) is
// already resolved; L is the last strong direction and starts as the base direction.
QString TdirFkt::ResolveDirections(const QString& directions) {
    const Str1 D{directions};
    const Str1 Z{Zeichenkette};
    const qsizetype n = directions.size();
    QString R = directions;
    auto set = [&](qsizetype i, QChar c) { R[i - 1] = c; };
    auto r = [&](qsizetype i) { return R[i - 1]; };
    QChar L = QLatin1Char(BiDiRTL ? '1' : '0');
    for (qsizetype i = 1; i <= n; ++i) {
        const char16_t d = D(i).unicode();
        const QChar ch = Z(i);
        switch (d) {
            case u'0':
            case u'1':
                L = D(i);
                break;
            case u'N':
                // With a left-to-right base, digits simply join the left-to-right text.
                if (!BiDiRTL) set(i, QLatin1Char('0'));
                break;
            case u'W':
                set(i, i > 1 && r(i - 1) == u'N' ? QChar(u'N') : L);
                break;
            case u'P':
                if (i == 1) {
                    set(i, L);
                } else if (ch == u':' && r(i - 1) == u'N') {
                    // A colon after a number looks ahead: in 12:30 the next class is N and the
                    // time stays one run, while before a right-to-left letter the colon becomes 1.
                    QChar next = L;
                    for (qsizetype k = i + 1; k <= n; ++k) {
                        if (D(k) == u'0' || D(k) == u'1' || D(k) == u'N') {
                            next = D(k);
                            break;
                        }
                    }
                    set(i, next);
                } else if (ch == u':') {
                    set(i, L);
                } else {
                    set(i, r(i - 1) == u'N' || (i < n && D(i + 1) == u'N') ? QChar(u'N') : L);
                }
                break;
            case u'U':
                if (i == 1 || i == n) {
                    set(i, L);
                } else if (IsOpening(ch)) {
                    set(i, L);
                    // An opening bracket takes the direction of the first strong character after
                    // it, and L changes with it, so the bracket goes with its content.
                    for (qsizetype k = i + 1; k <= n; ++k) {
                        if (D(k) == u'0' || D(k) == u'1') {
                            L = D(k);
                            set(i, L);
                            break;
                        }
                    }
                } else if (IsClosing(ch)) {
                    set(i, r(i - 1));
                } else {
                    set(i, L);
                }
                break;
            default:
                break;
        }
    }
    if (R.contains(QLatin1Char('1'))) MirrorBrackets(R);
    return R;
}

// Swaps a right-to-left opening bracket with the next closing one of its kind, as the reversed
// layout would show both the wrong way round. The swapped marks keep the bracket now standing at k
// from being swapped again.
void TdirFkt::MirrorBrackets(const QString& resolved) {
    QString& z = Zeichenkette;
    std::vector<bool> swapped(size_t(z.size()), false);
    for (qsizetype i = 0; i < z.size(); ++i) {
        if (!IsOpening(z[i]) || swapped[size_t(i)]) continue;
        if (i >= resolved.size() || resolved[i] != u'1') continue;
        const QChar open = z[i], close = ClosingOf(open);
        const qsizetype k = z.indexOf(close, i + 1);
        if (k < 0) continue;
        z[k] = open;
        z[i] = close;
        swapped[size_t(k)] = true;
    }
}

// Fills the result from the right. Right-to-left characters are set one by one, while a
// left-to-right run or a number keeps its inner order: with A and B right-to-left, AB12 becomes
// 12BA.
QString TdirFkt::LayoutRightToLeft() {
    const QString& S = Zeichenkette;
    const QString& R = fResolved;
    const qsizetype n = S.size();
    QString T(n, QChar());
    auto cls = [&](qsizetype p) { return R[p - 1]; };
    // Puts the run S[p .. p+m-1] in order at positions n-p-m+2 .. n-p+1.
    auto place = [&](qsizetype p, qsizetype m) {
        for (qsizetype k = 0; k < m; ++k) T[n - p - m + 1 + k] = S[p - 1 + k];
    };
    bool seenLeftToRight = false;
    qsizetype p = 1;
    while (p <= n) {
        if (cls(p) == u'1') {
            T[n - p] = S[p - 1];
            ++p;
        } else if (cls(p) == u'N' && !seenLeftToRight) {
            qsizetype m = 0;
            while (p + m <= n && cls(p + m) == u'N') ++m;
            place(p, m);
            p += m;
        } else {
            // From the first left-to-right character on, numbers belong to the left-to-right runs.
            seenLeftToRight = true;
            qsizetype m = 0;
            while (p + m <= n && (cls(p + m) == u'0' || cls(p + m) == u'N')) ++m;
            // Without this p would not advance and the loop would not end.
            if (m == 0) m = 1;  // a class no resolution leaves: taken as left-to-right
            place(p, m);
            p += m;
        }
    }
    return T;
}

// Works inwards from both ends. Left-to-right characters at the edges stay put; after that p and q
// bound the free part of the result, and p + a to q + a the part of the source still to place.
// With capitals right-to-left, AbCD becomes DCbA: D and A swap, b goes next to A, and C is read at
// p = 2 with a = 1.
QString TdirFkt::LayoutLeftToRight() {
    const QString& src = Zeichenkette;
    const qsizetype n = src.size();
    const Str1 R{fResolved};
    const Str1 S{src};
    QString T(n, QChar());
    auto put = [&](qsizetype i, QChar c) {
        if (i >= 1 && i <= n) T[i - 1] = c;
    };
    qsizetype p = 1, q = n, a = 0;
    bool inner = false;
    while (p <= q && !inner) {
        if (p == q) {
            put(p, S(p + a));
            return T;
        }
        if (R(p) != u'1') {
            put(p, S(p));
            ++p;
        } else if (R(q) != u'1') {
            put(q, S(q));
            --q;
        } else {
            inner = true;
        }
    }
    while (inner && p <= q) {
        if (p == q) {
            put(p, S(p + a));
            break;
        }
        put(p, S(q + a));
        put(q, S(p + a));
        auto rightRun = [&](qsizetype& t) {
            t = 1;
            while (R(q - 1 - t + a) != u'1' && q - 1 - t > p) ++t;
            for (qsizetype k = 0; k < t; ++k) put(p + 1 + k, S(q - t + a + k));
        };
        if (R(p + 1 + a) == u'0') {
            qsizetype s = 1;
            while (R(p + 1 + s + a) != u'1' && p + 1 + s < q) ++s;
            for (qsizetype k = 0; k < s; ++k) put(q - s + k, S(p + 1 + a + k));
            if (R(q - 1 + a) == u'0') {
                qsizetype t;
                rightRun(t);
                p = p + t + 1;
                q = q - s - 1;
                // The source gave up s characters on the left while the result filled t there, so
                // the offset shifts by the difference.
                a = a + s - t;
            } else {
                p = p + 1;
                q = q - s - 1;
                a = a + s;
            }
        } else if (R(q - 1 + a) == u'0') {
            qsizetype t;
            rightRun(t);
            p = p + t + 1;
            q = q - 1;
            a = a - t;
        } else {
            p = p + 1;
            q = q - 1;
        }
    }
    return T;
}

QString TdirFkt::GetSortedText(const QString& Text, bool BiDiRightToLeft) {
    QString result;
    BiDiRTL = BiDiRightToLeft;
    // Lines are parted by a vertical tab, which is dropped along with empty lines.
    const QChar separator(char16_t(11));
    qsizetype from = 0;
    while (from < Text.size()) {
        qsizetype end = Text.indexOf(separator, from);
        if (end < 0) end = Text.size();
        if (end > from) {
            Zeichenkette = Text.mid(from, end - from);
            // This may also mirror brackets in Zeichenkette, so the layout has to come after it.
            fResolved = GetDirectionString();
            const QString line = BiDiRTL ? LayoutRightToLeft() : LayoutLeftToRight();
            // With a right-to-left base later lines go in front, so the first ends up at the far
            // right.
            result = BiDiRTL ? line + result : result + line;
        }
        from = end + 1;
    }
    return result;
}
