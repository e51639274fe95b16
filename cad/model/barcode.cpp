/*
 * Turns a text of type, number and option into a CAD array with one polygon per bar and a text
 * line. An encoder for the type first writes the symbol as a string of module characters: "0" to
 * "3" are gaps and "5" to "8" bars of width class 0 to 3, and "A" to "D" are short bars. The
 * geometry step then turns the classes into widths and scales the whole to the wanted size. The
 * steps share the object's fields: encoders rewrite FText and set FCheckSumStr, which the geometry
 * reads later, so encoding must come first.
 */
#include "cad/model/barcode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"

namespace {

// Guards gRatioHook, which is read each time a barcode object is constructed.
std::mutex gRatioLock;
TBarcodeRatio gRatioHook;

const QString kClassName = QStringLiteral("TBarcode");

struct tTypeInfo {
    const char* name;
    bool numeric;
};
// Indexed by TBarcodeType, so the rows must keep the order of that enumeration. The names are also
// what GetBCTyp matches, after removing their blanks. The flag makes BuildModuleString insist on
// digits.
const tTypeInfo kTypes[23] = {{"2_5_interleaved", true},
                              {"2_5_industrial", true},
                              {"2_5_matrix", true},
                              {"Code39", false},
                              {"Code39 Extended", false},
                              {"Code128A", false},
                              {"Code128B", false},
                              {"Code128C", true},
                              {"Code93", false},
                              {"Code93 Extended", false},
                              {"MSI", true},
                              {"PostNet", true},
                              {"Codebar", false},
                              {"EAN8", true},
                              {"EAN13", true},
                              {"UPC_A", true},
                              {"UPC_E0", true},
                              {"UPC_E1", true},
                              {"UPC Supp2", true},
                              {"UPC Supp5", true},
                              {"EAN128A", false},
                              {"EAN128B", false},
                              {"EAN128C", true}};

// Marked noreturn so that a function returning a value may end with this call.
[[noreturn]] void InternalError() {
    throw EBarcodeError(QStringLiteral("%1: internal Error").arg(kClassName));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Trim as the runtime does: every character up to the blank.
QByteArray TrimBlanks(const QByteArray& s) {
    // The uint8_t casts keep characters from 128 up from counting as negative and being trimmed. A
    // text of blanks only gives an empty result.
    qsizetype a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) <= ' ') ++a;
    while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
    return s.mid(a, b - a);
}

// Digits 1..4 counting modules, starting with a bar: bars become "5".."8", gaps "0".."3".
QByteArray WidthsToModules(const char* widths) {
    QByteArray r;
    // "212222" becomes "606161": the bar "2" plus 4 is "6", the gap "1" minus 1 is "0", and so on.
    for (int i = 0; widths[i]; ++i) r += char(i % 2 == 0 ? widths[i] + 4 : widths[i] - 1);
    return r;
}

// Weights 3, 1, 3, ... from the rightmost digit; (10 - sum mod 10) mod 10.
int Modulo10(const QByteArray& digits) {
    // For "123" the sum is 3 x 3 + 2 x 1 + 1 x 3 = 14, so the result is 6. An empty text gives 0.
    int sum = 0, w = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const char c = digits[i];
        if (!IsDigit(c))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                    .arg(QString::fromLatin1(digits)));
        sum += (c - '0') * w;
        // Switches the weight between 3 and 1.
        w = 4 - w;
    }
    return (10 - sum % 10) % 10;
}

// A text that reads as an integer is written back as that integer first; then "0" is put in
// front up to n characters, a longer text is cut to n.
QByteArray PadTo(QByteArray s, int n) {
    // At most 10 digits are tried, which toLongLong can hold. A number above the 32-bit limit
    // stays as typed.
    bool ok = !s.isEmpty() && s.size() <= 10;
    for (char c : s) ok = ok && IsDigit(c);
    if (ok) {
        const qint64 v = s.toLongLong();
        // Dropping leading zeros before the cut matters: "0000001234" with n = 7 becomes "1234"
        // and then "0001234", whereas cutting at once would leave "0000001".
        if (v <= std::numeric_limits<int32_t>::max()) s = QByteArray::number(v);
    }
    while (s.size() < n) s.prepend('0');
    return s.left(n);
}

// ---- 2 of 5 --------------------------------------------------------------------------------

// Five elements per digit, "1" wide.
const char* const k25[10] = {"00110", "10001", "01001", "11000", "00101",
                             "10100", "01100", "00011", "10010", "01010"};

// ---- Code 39 -------------------------------------------------------------------------------

const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Nine elements (bar, gap, ... bar), "1" wide.
const char* const kCode39[44] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

// Full ASCII: the Code 39 sequence of each character below 128.
const char* const kCode39Ext[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "-",  ".",  "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

QByteArray Elements(const char* pattern, char narrowBar, char wideBar, char narrowGap,
                    char wideGap) {
    QByteArray r;
    // Even places are bars and odd places gaps. With "5", "6", "0", "1" the pattern "00110"
    // becomes "50615".
    for (int i = 0; pattern[i]; ++i) {
        const bool wide = pattern[i] == '1';
        r += i % 2 == 0 ? (wide ? wideBar : narrowBar) : (wide ? wideGap : narrowGap);
    }
    return r;
}

// ---- Code 128 ------------------------------------------------------------------------------

const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// ---- Code 93 -------------------------------------------------------------------------------

// The 43 characters, then the shifts ($) (%) (/) (+) written "[", "]", "{", "}".
const char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
// Same order as kCode93Chars, so a position found there selects the row here. Six widths per
// character, starting with a bar.
const char* const kCode93[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114",
    "131211", "141111", "211113", "211212", "211311", "221112", "221211", "231111",
    "112113", "112212", "112311", "122112", "132111", "111123", "111222", "111321",
    "121122", "131121", "212112", "212211", "211122", "211221", "221121", "222111",
    "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211"};
const char* const kCode93Ext[128] = {
    "]U", "[A", "[B", "[C", "[D", "[E", "[F", "[G", "[H", "[I", "[J", "[K", "[L", "[M", "[N", "[O",
    "[P", "[Q", "[R", "[S", "[T", "[U", "[V", "[W", "[X", "[Y", "[Z", "]A", "]B", "]C", "]D", "]E",
    " ",  "{A", "{B", "{C", "$",  "%",  "{F", "{G", "{H", "{I", "{J", "+",  "{L", "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "{Z", "]F", "]G", "]H", "]I", "]J",
    "]V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "]K", "]L", "]M", "]N", "]O",
    "]W", "}A", "}B", "}C", "}D", "}E", "}F", "}G", "}H", "}I", "}J", "}K", "}L", "}M", "}N", "}O",
    "}P", "}Q", "}R", "}S", "}T", "}U", "}V", "}W", "}X", "}Y", "}Z", "]P", "]Q", "]R", "]S", "]T"};

// ---- Codabar -------------------------------------------------------------------------------

const char kCodabarChars[] = "0123456789-$:/.+ABCD";
const char* const kCodabar[20] = {"0000011", "0000110", "0001001", "1100000", "0010010",
                                  "1000010", "0100001", "0100100", "0110000", "1001000",
                                  "0001100", "0011000", "1000101", "1010001", "1010100",
                                  "0010101", "0011010", "0101001", "0001011", "0001110"};

// ---- EAN / UPC -----------------------------------------------------------------------------

// Widths of set A (left, odd parity), gap first.
const char* const kEanA[10] = {"3211", "2221", "2122", "1411", "1132",
                               "1231", "1114", "1312", "1213", "3112"};
// The parity of digits 2..7 of an EAN-13 by its first digit.
const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E number system 0 by the check digit (system 1: the inverse).
const char* const kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
const char* const kSupp5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                      "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// A digit of an EAN set: 'A' left odd, 'B' left even (set C backwards), 'C' right.
QByteArray EanDigit(char digit, char set) {
    // Needs a character from "0" to "9", since it is used as an index unchecked. Sets A and B
    // start with a gap, C with a bar. Digit 0 with widths "3211" gives "2605" in A, "0517" in B
    // and "7150" in C.
    const char* w = kEanA[digit - '0'];
    char widths[4];
    for (int i = 0; i < 4; ++i) widths[i] = set == 'B' ? w[3 - i] : w[i];
    QByteArray r;
    for (int i = 0; i < 4; ++i) {
        const bool bar = (set == 'C') == (i % 2 == 0);
        r += char((bar ? '5' : '0') + widths[i] - '1');
    }
    return r;
}

// Used where the caller passes no report set of its own, and shared by all such calls.
tDrawingReports gReported;

// Each fault once per drawing: the UI thread shows the dialog, other threads log.
void ReportBarcodeFault(const QString& text, tBarcodeReports* reports) {
    // Without a drawing the set would grow with every bad code painted.
    if (!reports && gReported.Count() > 1000) gReported.Clear();
    (reports ? *reports : gReported).Report(text);
}

}  // namespace

void SetBarcodeRatioHook(TBarcodeRatio hook) {
    std::lock_guard<std::mutex> lock(gRatioLock);
    gRatioHook = std::move(hook);
}

TBarcodeRatio GetBarcodeRatioHook() {
    // Returns a copy, so the caller runs the hook after the lock is released. A hook that reads or
    // sets the hook itself therefore cannot block on this mutex.
    std::lock_guard<std::mutex> lock(gRatioLock);
    return gRatioHook;
}

TBarcode::TBarcode() {
    // Without a hook FRatio keeps its initial value.
    if (auto hook = GetBarcodeRatioHook()) FRatio = hook();
}

QString TBarcode::GetBCTyp(TBarcodeType typ) {
    // The comparison with bcNone keeps the index inside the table; such a type has an empty name.
    return typ < bcNone ? QString::fromLatin1(kTypes[typ].name) : QString();
}

bool TBarcode::IsNumericType(TBarcodeType typ) { return typ < bcNone && kTypes[typ].numeric; }

// Upper and lower case do not matter, but blanks are removed only from the table names, so the
// caller has to remove them from typ. An unknown name is reported and then treated as interleaved
// 2 of 5.
TBarcodeType TBarcode::GetBCTyp(const QString& typ, tBarcodeReports* reports) {
    const QString t = typ.toUpper();
    for (int i = 0; i < 23; ++i)
        if (QString::fromLatin1(kTypes[i].name).remove(QLatin1Char(' ')).toUpper() == t)
            return TBarcodeType(i);
    ReportBarcodeFault(TranslateText(QStringLiteral("Barcodetyp wurde nicht erkannt!"), 5, 48340),
                       reports);
    return bcCode_2_5_interleaved;
}

// Fills the four widths that the module characters refer to by class. It works on a copy of the
// ratio, so FRatio keeps its value when a type limits it.
void TBarcode::SetModules() {
    double r = FRatio;
    switch (FTyp) {
        case bcCode_2_5_interleaved:
        case bcCode_2_5_industrial:
        case bcCode39:
        case bcCode39Extended:
        case bcCodeCodabar:
        case bcCodeEAN8:
        case bcCodeEAN13:
        case bcCodeUPC_A:
        case bcCodeUPC_E0:
        case bcCodeUPC_E1:
        case bcCodeUPC_Supp2:
        case bcCodeUPC_Supp5:
            r = std::clamp(r, 1.8, 3.0);
            break;
        case bcCode_2_5_matrix:
            r = std::clamp(r, 2.25, 3.0);
            break;
        default:
            break;
    }
    const double w1 = std::nearbyint(FModul * r);  // ties to even
    // With FModul 2 and a ratio of 2.25, the product 4.5 rounds to 4 and the widths are 2, 4, 6
    // and 8. A ratio of 2 gives the proportions 1 : 2 : 3 : 4.
    const double w[4] = {double(FModul), w1, std::trunc(w1 * 3 / 2), w1 * 2};
    for (int i = 0; i < 4; ++i) {
        // The widths are stored in 8 bits. Written as a negated condition, the test also catches a
        // value that is not a number.
        if (!(w[i] >= -128 && w[i] <= 127)) throw ERangeError(QStringLiteral("Range check error"));
        modules[i] = int8_t(w[i]);
    }
}

void TBarcode::AppendModulo10() {
    // With another method FText and FCheckSumStr stay as they are; the fixed-length encoders that
    // call this pad once more afterwards and so still get their length.
    if (FCheckSumMethod != csmModulo10) return;
    FCheckSumStr = QByteArray::number(Modulo10(FText));
    FText += FCheckSumStr;
}

QByteArray TBarcode::Code_2_5_interleaved() {
    QByteArray r = "5050";
    // The first digit of a pair goes into the bars and the second into the gaps between them: "12"
    // becomes "6051505061". The table index relies on the digit check in BuildModuleString.
    for (qsizetype i = 0; i + 1 < FText.size(); i += 2) {
        const char* a = k25[FText[i] - '0'];
        const char* b = k25[FText[i + 1] - '0'];
        for (int j = 0; j < 5; ++j) {
            r += a[j] == '1' ? '6' : '5';
            r += b[j] == '1' ? '1' : '0';
        }
    }
    return r + "605";
}

QByteArray TBarcode::Code_2_5_industrial() {
    QByteArray r = "606050";
    for (char c : FText)
        for (int j = 0; j < 5; ++j) r += k25[c - '0'][j] == '1' ? "60" : "50";
    // Only the bars carry information here, and the gaps stay narrow: digit 1, "10001", becomes
    // "6050505060".
    return r + "605060";
}

QByteArray TBarcode::Code_2_5_matrix() {
    QByteArray r = "705050";
    // Bars and gaps both carry information. A pattern of five elements ends with a bar, so a
    // narrow gap must separate it from the next digit.
    for (char c : FText) r += Elements(k25[c - '0'], '5', '6', '0', '1') + '0';
    return r + "70505";
}

QByteArray TBarcode::Code_39() {
    const QByteArray star = Elements(kCode39[43], '5', '6', '0', '1');
    QByteArray r = star + '0';
    int sum = 0;
    for (char c : FText) {
        // strchr also finds the terminating zero, so a zero character has to be excluded first.
        // Characters outside the table are left out of the symbol.
        const char* p = c ? std::strchr(kCode39Chars, c) : nullptr;
        if (!p) continue;
        const int v = int(p - kCode39Chars);
        // A "*" in the text is drawn but does not count, because 43 is not a check value.
        if (v < 43) sum += v;
        r += Elements(kCode39[v], '5', '6', '0', '1') + '0';
    }
    if (FCheckSum) {
        // "ABC" gives 10 + 11 + 12 = 33. The symbol gets the character with value 33, and the text
        // gets the digits "33". FCheckSumStr has to match what was appended, since BuildGeometry
        // cuts off that many characters.
        sum %= 43;
        r += Elements(kCode39[sum], '5', '6', '0', '1') + '0';
        FCheckSumStr = QByteArray::number(sum);
        FText += FCheckSumStr;
    }
    return r + star;
}

QByteArray TBarcode::Code_39Extended() {
    const QByteArray keep = FText;
    QByteArray t;
    for (char c : FText)
        if (uint8_t(c) < 128) t += kCode39Ext[uint8_t(c)];
    FText = t;
    const QByteArray r = Code_39();
    // The line shows the code as given, with the check value where one was encoded.
    FText = keep;
    if (FCheckSum) FText += FCheckSumStr;
    return r;
}

QByteArray TBarcode::Code_128() {
    // The set number comes from subtraction, so A, B and C must follow one another in the
    // enumeration for both families.
    const bool gs1 = FTyp >= bcCodeEAN128A && FTyp <= bcCodeEAN128C;
    const int set = gs1 ? FTyp - bcCodeEAN128A : FTyp - bcCode128A;  // 0 A, 1 B, 2 C
    // Must run before the values are collected, because the Modulo 10 digit is encoded as part of
    // the data.
    if (gs1 && FCheckSum) AppendModulo10();
    std::vector<int> values{103 + set};
    // 102 is the function sign FNC1, which marks a GS1 symbol right after the start code.
    if (gs1) values.push_back(102);
    auto inSet = [](char c, int last) {
        const int v = uint8_t(c) - 32;
        // A character outside the set is encoded as value 0, the blank.
        return v >= 0 && v <= last ? v : 0;
    };
    if (set == 2) {
        qsizetype i = 0;
        // Set C packs two digits into one value: "1234" becomes 12 and 34.
        for (; i + 1 < FText.size(); i += 2) {
            const char a = FText[i], b = FText[i + 1];
            values.push_back(IsDigit(a) && IsDigit(b) ? (a - '0') * 10 + (b - '0') : 0);
        }
        if (i < FText.size()) {
            // A single digit left over cannot be written in set C. Value 100 switches to set B,
            // where "5" has the value 53 - 32 = 21.
            values.push_back(100);
            values.push_back(inSet(FText[i], 94));
        }
    } else {
        for (char c : FText) values.push_back(inSet(c, set == 0 ? 63 : 94));
    }
    int sum = values[0];
    // The start code counts once and each later value by its position. "1234" in Code 128 C gives
    // 105 + 12 x 1 + 34 x 2 = 185, and 185 mod 103 is 82. Taking the remainder in each round keeps
    // the sum small for long texts.
    for (size_t i = 1; i < values.size(); ++i) sum = (sum + values[i] * int(i)) % 103;
    values.push_back(sum);
    QByteArray r;
    for (int v : values) r += WidthsToModules(kCode128[v]);
    return r + WidthsToModules(kCode128[106]);
}

QByteArray TBarcode::Code_93() {
    std::vector<int> values;
    for (char c : FText) {
        const char* p = c ? std::strchr(kCode93Chars, c) : nullptr;
        if (!p)
            throw EBarcodeError(QStringLiteral("%1:Code93 bad Data <%2>")
                                    .arg(kClassName, QString::fromLatin1(FText)));
        values.push_back(int(p - kCode93Chars));
    }
    // Weights run 1, 2, 3 and so on from the right and start again after maxWeight. It reads
    // values by reference, so the second call includes the first check character and the order of
    // the two calls matters. For "A" with value 10 the first is 10 and the second is 10 x 1 + 10 x
    // 2 = 30.
    auto check = [&](int maxWeight) {
        int sum = 0, w = 1;
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            sum += *it * w;
            w = w == maxWeight ? 1 : w + 1;
        }
        return sum % 47;
    };
    values.push_back(check(20));
    values.push_back(check(15));
    QByteArray r = WidthsToModules("111141");
    for (int v : values) r += WidthsToModules(kCode93[v]);
    // The stop pattern is the start pattern with one more bar, which closes the symbol.
    return r + WidthsToModules("1111411");
}

QByteArray TBarcode::Code_93Extended() {
    const QByteArray keep = FText;
    QByteArray t;
    for (char c : FText)
        if (uint8_t(c) < 128) t += kCode93Ext[uint8_t(c)];
    FText = t;
    QByteArray r;
    // Code_93 reads its input from FText, so the expanded text has to be put there for the call.
    // The given text must come back on failure as well as on success.
    try {
        r = Code_93();
    } catch (...) {
        FText = keep;
        throw;
    }
    FText = keep;
    return r;
}

QByteArray TBarcode::Code_MSI() {
    auto digit = [](int d) {
        QByteArray r;
        // Four bits per digit, highest first. A set bit is a wide bar with a narrow gap, a clear
        // bit the reverse: 5 is 0101 and becomes "51605160".
        for (int bit = 3; bit >= 0; --bit) r += (d >> bit) & 1 ? "60" : "51";
        return r;
    };
    QByteArray r = "60";
    for (char c : FText) r += digit(c - '0');
    // Every second digit from the right (the rightmost among them) makes one number, which
    // must fit 32 bits; counted from the left an odd count of digits got a check digit no
    // reader accepts.
    qint64 n = 0;
    int odd = 0;
    const qsizetype len = FText.size();
    for (qsizetype i = 0; i < len; ++i) {
        const int d = FText[i] - '0';
        if ((len - i) % 2 == 1) {
            n = n * 10 + d;
            // The doubled number is what has to fit. Up to nine collected digits always pass; from
            // 1073741824 on the function throws.
            if (n * 2 > std::numeric_limits<int32_t>::max())
                throw EIntOverflow(QStringLiteral("Integer overflow"));
        } else {
            odd += d;
        }
    }
    // For "1234567" the collected number is 1357; doubled it is 2714 with digit sum 14. The other
    // digits 2, 4 and 6 add 12, so the total is 26 and the check digit 4. It is drawn but not
    // added to FText.
    int s = odd;
    for (qint64 m = n * 2; m > 0; m /= 10) s += int(m % 10);
    return r + digit((10 - s % 10) % 10) + "515";
}

QByteArray TBarcode::Code_PostNet() {
    static const char* const kPost[10] = {"11000", "00011", "00101", "00110", "01001",
                                          "01010", "01100", "10001", "10010", "10100"};
    QByteArray r = "51";
    for (char c : FText)
        for (int j = 0; j < 5; ++j) {
            // The height carries the information, not the width: "1" is a full bar and "0" a short
            // one. A single full bar stands at each end as a frame.
            r += kPost[c - '0'][j] == '1' ? '5' : 'A';
            r += '1';
        }
    return r + '5';
}

QByteArray TBarcode::Code_Codabar() {
    auto pattern = [](int v) { return Elements(kCodabar[v], '5', '6', '0', '1'); };
    QByteArray r = pattern(16) + '0';
    for (char c : FText) {
        // Characters outside the table are left out of the symbol; the test for zero keeps strchr
        // from matching the end of the string.
        const char* p = c ? std::strchr(kCodabarChars, c) : nullptr;
        if (p) r += pattern(int(p - kCodabarChars)) + '0';
    }
    return r + pattern(17);
}

QByteArray TBarcode::Code_EAN8() {
    // With a check digit, the number is first brought to 7 places, so "1234567" has the sum 60 and
    // becomes "12345670". Without one, the eighth digit is drawn as given.
    if (FCheckSum) {
        FText = PadTo(FText, 7);
        AppendModulo10();
    }
    FText = PadTo(FText, 8);
    QByteArray r = "505";
    for (int i = 0; i < 4; ++i) r += EanDigit(FText[i], 'A');
    r += "05050";
    for (int i = 4; i < 8; ++i) r += EanDigit(FText[i], 'C');
    return r + "505";
}

QByteArray TBarcode::Code_EAN13() {
    // "123456789012" has the sum 92 and gets the check digit 8.
    if (FCheckSum) {
        FText = PadTo(FText, 12);
        AppendModulo10();
    }
    FText = PadTo(FText, 13);
    // For a first digit of 1 the row is "AABABB". The loop below therefore starts at digit 1, and
    // parity[i - 1] lines up with it.
    const char* parity = kEan13Parity[FText[0] - '0'];
    QByteArray r = "505";
    for (int i = 1; i < 7; ++i) r += EanDigit(FText[i], parity[i - 1]);
    r += "05050";
    for (int i = 7; i < 13; ++i) r += EanDigit(FText[i], 'C');
    return r + "505";
}

QByteArray TBarcode::Code_UPC_A() {
    FText = PadTo(FText, 12);
    // The last of the twelve places is given up and computed again: "01234567890" has the sum 85
    // and gets the check digit 5.
    if (FCheckSum) {
        FText = FText.left(11);
        AppendModulo10();
        // Brings the number back to 12 places when AppendModulo10 added nothing, since the loops
        // below read 12.
        FText = PadTo(FText, 12);
    }
    QByteArray r = "505";
    for (int i = 0; i < 6; ++i) r += EanDigit(FText[i], 'A');
    r += "05050";
    for (int i = 6; i < 12; ++i) r += EanDigit(FText[i], 'C');
    return r + "505";
}

namespace {

// The UPC-A number that six UPC-E digits stand for, with its number system in front.
QByteArray ExpandUpcE(const QByteArray& d, bool system1) {
    QByteArray a(1, system1 ? '1' : '0');
    // The last of the six digits says where the zeros go, and each branch gives 11 digits. In
    // system 0, "123450" becomes "01200000345", "123453" becomes "01230000045", "123454" becomes
    // "01234000005" and "123457" becomes "01234500007".
    switch (d[5]) {
        case '0':
        case '1':
        case '2':
            a += d.left(2) + d[5] + "0000" + d.mid(2, 3);
            break;
        case '3':
            a += d.left(3) + "00000" + d.mid(3, 2);
            break;
        case '4':
            a += d.left(4) + "00000" + d[4];
            break;
        default:
            a += d.left(5) + "0000" + d[5];
            break;
    }
    return a;
}

}  // namespace

QByteArray TBarcode::Code_UPC_E(bool system1) {
    FText = PadTo(FText, 7);
    // The check digit is that of the UPC-A number the six digits stand for: scanners expand
    // the symbol and reject any other.
    const int c = Modulo10(ExpandUpcE(FText.left(6), system1));
    if (FCheckSum) {
        FCheckSumStr = QByteArray::number(c);
        // The digit replaces the seventh place, so the length stays 7 and FCheckSumStr still
        // matches the end of FText.
        FText[6] = char('0' + c);
    }
    // The check digit is not drawn as a digit; a reader gets it from the order of sets. For
    // "123457" in system 0 it is 2, which selects "BBAABA".
    const char* parity = kUpcEParity[c];
    QByteArray r = "505";
    for (int i = 0; i < 6; ++i) {
        char p = parity[i];
        if (system1) p = p == 'A' ? 'B' : 'A';
        r += EanDigit(FText[i], p);
    }
    return r + "050505";
}

QByteArray TBarcode::Code_Supp5() {
    FText = PadTo(FText, 5);
    int sum = 0, w = 3;
    // Weights 3 and 9 alternate from the right: "12345" gives 15 + 36 + 9 + 18 + 3 = 81, so c is 1
    // and the parity is "BABAA".
    for (int i = 4; i >= 0; --i) {
        sum += (FText[i] - '0') * w;
        w = w == 3 ? 9 : 3;
    }
    const int c = sum % 10;
    const char* parity = kSupp5Parity[c];
    QByteArray r = "506";
    for (int i = 0; i < 5; ++i) {
        // A narrow gap and a narrow bar separate the digits, so none is written before the first.
        if (i > 0) r += "05";
        r += EanDigit(FText[i], parity[i]);
    }
    // The parity uses c in either case. The flag only decides whether it also appears in the text
    // line, and it is appended after the digits are drawn.
    if (FCheckSum) {
        FCheckSumStr = QByteArray::number(c);
        FText += FCheckSumStr;
    }
    return r;
}

QByteArray TBarcode::Code_Supp2() {
    FText = PadTo(FText, 2);
    const int v = (FText[0] - '0') * 10 + (FText[1] - '0');
    static const char* const kParity[4] = {"AA", "AB", "BA", "BB"};
    // The remainder of the number divided by 4 selects the sets: 53 leaves 1, so "AB".
    const char* parity = kParity[v % 4];
    QByteArray r = "506" + EanDigit(FText[0], parity[0]) + "05" + EanDigit(FText[1], parity[1]);
    if (FCheckSum) {
        // For "53" this is 3 x 3 + 5 x 9 = 54, so 4. It goes into the text line only.
        const int c = ((FText[1] - '0') * 3 + (FText[0] - '0') * 9) % 10;
        FCheckSumStr = QByteArray::number(c);
        FText += FCheckSumStr;
    }
    return r;
}

QByteArray TBarcode::BuildModuleString() {
    // Cleared first because several encoders do not set it. A value left from an earlier symbol
    // would make BuildGeometry cut characters off the text.
    FCheckSumStr.clear();
    SetModules();
    // The encoders of numeric types use digits as table indexes without checking them, so this
    // loop has to run before the switch. An empty text passes it.
    if (IsNumericType(FTyp)) {
        FText = TrimBlanks(FText);
        for (char c : FText)
            if (!IsDigit(c)) throw EBarcodeError(QStringLiteral("Barcode must be numeric"));
    }
    switch (FTyp) {
        case bcCode_2_5_interleaved:
            return Code_2_5_interleaved();
        case bcCode_2_5_industrial:
            return Code_2_5_industrial();
        case bcCode_2_5_matrix:
            return Code_2_5_matrix();
        case bcCode39:
            return Code_39();
        case bcCode39Extended:
            return Code_39Extended();
        case bcCode128A:
        case bcCode128B:
        case bcCode128C:
        case bcCodeEAN128A:
        case bcCodeEAN128B:
        case bcCodeEAN128C:
            return Code_128();
        case bcCode93:
            return Code_93();
        case bcCode93Extended:
            return Code_93Extended();
        case bcCodeMSI:
            return Code_MSI();
        case bcCodePostNet:
            return Code_PostNet();
        case bcCodeCodabar:
            return Code_Codabar();
        case bcCodeEAN8:
            return Code_EAN8();
        case bcCodeEAN13:
            return Code_EAN13();
        case bcCodeUPC_A:
            return Code_UPC_A();
        case bcCodeUPC_E0:
            return Code_UPC_E(false);
        case bcCodeUPC_E1:
            return Code_UPC_E(true);
        case bcCodeUPC_Supp2:
            return Code_Supp2();
        case bcCodeUPC_Supp5:
            return Code_Supp5();
        default:
            throw EBarcodeError(QStringLiteral("%1: wrong BarcodeType").arg(kClassName));
    }
}

namespace {

// Adds one filled bar as a closed polygon; x and y are its lower left corner.
void AddBar(tCompCad& cc, double x, double y, double w, double h) {
    tCadRealEnt ent;
    InitCadRealEnt(ent, CAD_EXTRA, 3, 14);
    tCadExtraEnt extra;
    InitCadExtraEnt(extra);
    extra.typ = EXTRA_POLY;
    extra.pat = 3;
    extra.startp = tKoord{x, y};
    auto list =
        std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("BarcodeToPoly"));
    // The start point is the lower left corner, and the four points lead around the bar back to
    // it, so the outline closes.
    for (tPolyPoint p : {tPolyPoint{0, x + w, y, 0}, tPolyPoint{0, x + w, y + h, 0},
                         tPolyPoint{0, x, y + h, 0}, tPolyPoint{0, x, y, 0}})
        list->AddEnt(&p);
    // The list moves into the handle table, and the entity keeps only the handle. anzp must equal
    // the number of points added above.
    extra.poly = CadHandles::Add(std::move(list));
    extra.anzp = 4;
    cc.AddEnt(ent, extra);
}

}  // namespace

void TBarcode::BuildGeometry(const QByteArray& ms, tCadArray& ca) {
    tCompCad cc(QStringLiteral("CC"));
    // Keeps the position as given, because the rotation turns about it even when a negative size
    // moves FPos below.
    const tKoord p0 = FPos;
    bool mirrorX = false, mirrorY = false;
    // A negative size is turned into a positive one with the mirroring noted: position 100 and
    // width -40 become 60 and 40, mirrored about 80 at the end.
    if (FWidth < 0) {
        FPos.X += FWidth;
        FWidth = -FWidth;
        mirrorX = true;
    }
    if (FHeight < 0) {
        FPos.Y += FHeight;
        FHeight = -FHeight;
        mirrorY = true;
    }
    // Maps a module character to its width class, so "7" and "C" both give 2. A character outside
    // the three ranges ends in an exception.
    auto classOf = [](char c) -> int {
        if (c >= '0' && c <= '3') return c - '0';
        if (c >= '5' && c <= '8') return c - '5';
        if (c >= 'A' && c <= 'D') return c - 'A';
        InternalError();
    };
    double total = 0;
    for (char c : ms) total += modules[classOf(c)];
    // Widths that add up to nothing cannot be scaled; the target array is emptied and the function
    // ends before the division.
    if (total <= 0) {
        ca.Clear();
        return;
    }
    // Fits the symbol to the given width. With a total of 95 and a width of 190 each unit becomes
    // 2, so only the proportions of the module widths matter.
    const double scale = FWidth / total;

    // Sets the check value apart for reading: "12345670" with "0" becomes "1234567-0". The max
    // keeps the length from going negative.
    if (FCheckSum && !FCheckSumStr.isEmpty())
        FText = FText.left(std::max<qsizetype>(0, FText.size() - FCheckSumStr.size())) + '-' +
                FCheckSumStr;
    const QByteArray line = FText.left(130);
    const double n = double(line.size());

    // The smallest size of the 0.5 steps from 3 that fits nine tenths of the width and a
    // third of the height; a first step far out skips a loop of many rounds.
    double d = 3;
    if (FWidth > 0 && n > 0) {
        const double need = n * 0.834 * FHeight / (FWidth - FWidth / 10);
        // The start stays on the 0.5 grid and about 1000 below the needed divisor, so the loop
        // still finds the same step as it would from 3.
        if (need > 1003) d = 3 + std::floor((need - 1003) / 0.5) * 0.5;
    }
    float h = 0, cw = 0;
    double left = 0, right = 0;
    for (int guard = 0;; ++guard) {
        h = float(FHeight / d);
        cw = float(0.834 * h);
        left = FWidth / 2 + FPos.X - n * cw / 2;
        right = left + n * cw;
        d += 0.5;
        // d has already moved on at this point, so the code below must use h and cw and not work
        // them out from d again. The guard ends the loop for sizes that do not come to fit, such
        // as a width of 0.
        if ((right - left <= FWidth - FWidth / 10 && h <= FHeight / 3) || guard > 100000) break;
    }

    tCadRealEnt ent;
    InitCadRealEnt(ent, CAD_EXTRA, 3, 14);
    tCadExtraEnt text;
    InitCadExtraEnt(text);
    text.typ = EXTRA_TEXT;
    text.col = 14;
    text.pat = 3;
    text.txtcharset = 'P';
    text.txtf_b = cw;
    text.txtf_h = h;
    // The line starts at left, which centres it on the symbol if each character takes cw.
    text.txtp = tKoord{left, FPos.Y};
    text.txtstr = line;
    cc.AddEnt(ent, text);

    double x = FPos.X;
    for (char c : ms) {
        const double ww = modules[classOf(c)] * scale;
        // The order of the character codes does the work: gaps are "0" to "3", and both full and
        // short bars lie from "5" upwards.
        const bool bar = c >= '5';
        if (bar) {
            double hh = c >= 'A' ? FHeight * 2 / 5 : FHeight;
            double y = FPos.Y;
            // Bars that overlap the text line start above it, raised by the text height plus a
            // sixth. When the text fits, h is at most a third of the height, so the raise is at
            // most 7/18 of it. A short bar, 2/5 high, therefore keeps a positive height.
            if (x + ww > left && right > x) {
                hh -= h + h / 6.0;
                y += h + h / 6.0;
            }
            AddBar(cc, x, y, ww, hh);
        }
        // Gaps move the position too, so this step stands outside the test for bars.
        x += ww;
    }

    if (mirrorX || mirrorY || std::fabs(FWin) >= 1e-5) {
        cc.ClearFuncs();
        // About the centre of the symbol: the text line's frame, wider or narrower than the
        // bars, would move a mirrored barcode off the place it was given.
        const double cx = FPos.X + FWidth / 2, cy = FPos.Y + FHeight / 2;
        if (mirrorY) cc.AddMirror(true, 0, cx, cy, 0);
        if (mirrorX) cc.AddMirror(true, 1, cx, cy, 0);
        // Comes after the mirrors, so the symbol is mirrored in its upright position and then
        // turned about the given point.
        if (std::fabs(FWin) >= 1e-5) cc.AddRotation(true, p0.X, p0.Y, FWin, 0.05);
        cc.ApplyFuncs();
    }
    // What the caller's array held before is replaced, not extended.
    ca.Clear();
    ca.AddCadArray(cc);
}

void TBarcode::CodeToArray(tCadArray& ca, bool) {
    // Has to come first: it fills the width table and the check value that BuildGeometry reads. If
    // it throws, the target array has not been touched.
    const QByteArray ms = BuildModuleString();
    BuildGeometry(ms, ca);
}

// Reads texts such as "EAN13:123456789012" with an optional third part. The result is not null,
// but it is empty when the code has no digit from 1 to 9, when a size is not finite, or when
// encoding fails with an Exception.
std::unique_ptr<tCompCad> TBarcode::GetBarcode(const QByteArray& nr, double px, double py,
                                               double br, double ho, double w,
                                               tBarcodeReports* reports) {
    auto result = std::make_unique<tCompCad>(QStringLiteral("BARCODE"));
    const QString s = QString::fromLatin1(nr);
    QString typ = GetToken(QLatin1Char(':'), 1, s).remove(QLatin1Char(' ')).toUpper();
    bool check = true;
    // The prefix "C-" turns the check value off and is removed before the type is looked up.
    if (typ.startsWith(QLatin1String("C-"))) {
        check = false;
        typ = typ.mid(2);
    }
    TBarcode bc;
    bc.FCheckSum = check;
    // Runs before the code is examined, so an unknown type is reported even when the array then
    // stays empty.
    const TBarcodeType type = GetBCTyp(typ, reports);
    // The token helper keeps the blanks in front of a last token; the code never has them.
    QByteArray code = GetToken(QLatin1Char(':'), 2, s).toLatin1();
    while (code.startsWith(' ')) code.remove(0, 1);
    const QString option = GetToken(QLatin1Char(':'), 3, s).trimmed().toUpper();
    if (option == QLatin1String("TK")) {
        while (code.size() < 12) code.prepend('0');
        // The code is brought to at least 12 places first, so there are four to replace: "12345"
        // becomes "000000012345" and then "001300012345".
        code.replace(0, 4, "0013");
    }
    bc.FText = code;
    bool digit = false;
    // An empty code, zeros only or letters only count as nothing to draw and are not reported.
    for (char c : code) digit = digit || (c >= '1' && c <= '9');
    // Sizes that are not numbers give no sensible geometry.
    if (!digit || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(br) ||
        !std::isfinite(ho) || !std::isfinite(w))
        return result;
    bc.FTyp = type;
    bc.FPos = tKoord{px, py};
    bc.FHeight = ho;
    bc.FWin = w;
    bc.FWidth = br;
    try {
        bc.CodeToArray(*result, true);
    } catch (const Exception& e) {
        // Removes anything already added before the fault is reported, so the caller does not get
        // half a symbol.
        result->Clear();
        ReportBarcodeFault(e.Message(), reports);
    }
    return result;
}
