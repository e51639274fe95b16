#include "cad/model/barcode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/SystemHooks.h"
#include "testsupport/RequireTool.h"

namespace {

// The module string as bars ("1") and gaps ("0") of whole modules, trailing gaps dropped.
std::string Bits(const TBarcode& bc, const QByteArray& ms) {
    std::string r;
    for (char c : ms) {
        int cls;
        bool bar = true;
        if (c >= '0' && c <= '3') {
            cls = c - '0';
            bar = false;
        } else if (c >= '5' && c <= '8') {
            cls = c - '5';
        } else {
            cls = c - 'A';
        }
        r.append(size_t(bc.modules[cls]), bar ? '1' : '0');
    }
    while (!r.empty() && r.back() == '0') r.pop_back();
    return r;
}

// The rows of zint --dump, trailing gaps dropped; empty when zint is missing or refuses.
std::vector<std::string> Zint(int type, const QString& data, const QStringList& extra = {}) {
    QProcess p;
    p.start(QStringLiteral("zint"),
            QStringList{QStringLiteral("-b"), QString::number(type), QStringLiteral("--dump"),
                        QStringLiteral("-d"), data} +
                extra);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    std::vector<std::string> rows;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        std::string r;
        for (char c : line) {
            if (c == ' ') continue;
            const int v = QByteArray(1, c).toInt(nullptr, 16);
            for (int b = 3; b >= 0; --b) r += (v >> b) & 1 ? '1' : '0';
        }
        while (!r.empty() && r.back() == '0') r.pop_back();
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}

QByteArray Encode(TBarcodeType type, const QByteArray& code, bool check, double ratio,
                  TBarcode& bc) {
    bc.FTyp = type;
    bc.FText = code;
    bc.FCheckSum = check;
    bc.FRatio = ratio;
    return bc.BuildModuleString();
}

struct tBar {
    double x0, y0, x1, y1;
};

// Text line and bar rectangles (bounds of each polygon) of a composite.
void Parts(tCompCad& cc, QByteArray& line, std::vector<tBar>& bars) {
    bars.clear();
    for (int i = 1; i <= cc.GetSize(); ++i) {
        tCadRealEnt e;
        tCadExtraEnt x;
        cc.GetEnt(i, e, x);
        if (x.typ == EXTRA_TEXT) {
            line = x.txtstr.Bytes();
            continue;
        }
        tKoord s = x.startp;
        tBar b{s.X, s.Y, s.X, s.Y};
        const tOpenArray* l = CadHandles::Get<tOpenArray>(x.poly);
        for (int k = 1; l && k <= l->GetSize(); ++k) {
            tPolyPoint p;
            l->GetEnt(k, &p);
            const double px = p.X, py = p.Y;
            b.x0 = std::min(b.x0, px);
            b.x1 = std::max(b.x1, px);
            b.y0 = std::min(b.y0, py);
            b.y1 = std::max(b.y1, py);
        }
        bars.push_back(b);
    }
}

}  // namespace

// zint as the oracle of every symbology: our module string expanded to modules against the
// row zint dumps (zint's quiet zones are not in the dump).
TEST(BarcodeTest, SymbologiesMatchZint) {
    REQUIRE_TOOL(zint, "zint");
    struct tCase {
        TBarcodeType type;
        const char* code;
        bool check;
        double ratio;
        int zintType;
        const char* zintData;
        QStringList zintArgs;
    } cases[] = {
        {bcCodeEAN13, "123456789012", true, 2, 13, "123456789012", {}},
        {bcCodeEAN13, "4006381333931", false, 2, 13, "4006381333931", {}},
        {bcCodeEAN8, "1234567", true, 2, 13, "1234567", {}},
        {bcCodeUPC_A, "036000291455", true, 2, 34, "03600029145", {}},
        {bcCodeUPC_E0, "4250000", true, 2, 37, "0425000", {}},
        {bcCodeUPC_E0, "1234500", true, 2, 37, "0123450", {}},
        {bcCodeUPC_E0, "6543210", true, 2, 37, "0654321", {}},
        {bcCodeUPC_E0, "1234530", true, 2, 37, "0123453", {}},
        {bcCodeUPC_E0, "1234540", true, 2, 37, "0123454", {}},
        {bcCodeUPC_E1, "1234500", true, 2, 37, "1123450", {}},
        {bcCodeUPC_Supp2, "12", false, 2, 13, "12", {}},
        {bcCodeUPC_Supp2, "47", false, 2, 13, "47", {}},
        {bcCodeUPC_Supp5, "52495", false, 2, 13, "52495", {}},
        {bcCode128B, "Hello, World~", false, 2, 60, "Hello, World~", {}},
        {bcCode128C, "12345678", false, 2, 20, "12345678", {}},
        {bcCodeEAN128C, "0112345678901231", false, 2, 16, "[01]12345678901231", {}},
        {bcCode39, "CODE-39 $/+%.", true, 2, 8, "CODE-39 $/+%.", {QStringLiteral("--vers=1")}},
        {bcCode39, "AB12", false, 2, 8, "AB12", {}},
        {bcCode39Extended, "ab+1!~", false, 2, 9, "ab+1!~", {}},
        {bcCode93, "ABCDEFGHIJKLMNOP", false, 2, 25, "ABCDEFGHIJKLMNOP", {}},
        {bcCode93, "TEST93 $%", false, 2, 25, "TEST93 $%", {}},
        {bcCode93Extended, "ab$c!", false, 2, 25, "ab$c!", {}},
        {bcCode_2_5_interleaved, "12345670", false, 3, 3, "12345670", {}},
        {bcCode_2_5_industrial, "1234509", false, 3, 7, "1234509", {}},
        {bcCode_2_5_matrix, "1234509", false, 3, 2, "1234509", {}},
        {bcCodeCodabar, "40156-$:/.+", false, 2, 18, "A40156-$:/.+B", {}},
        {bcCodeMSI, "1234", false, 2, 47, "1234", {QStringLiteral("--vers=1")}},
        {bcCodeMSI, "80523", false, 2, 47, "80523", {QStringLiteral("--vers=1")}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " type " + std::to_string(c.type));
        TBarcode bc;
        const QByteArray ms = Encode(c.type, c.code, c.check, c.ratio, bc);
        const auto rows = Zint(c.zintType, QString::fromLatin1(c.zintData), c.zintArgs);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(Bits(bc, ms), rows[0]);
    }
}

// POSTNET has full and short bars: zint dumps the tall parts as the first row and all bars as
// the second; its check digit is appended to the code here, ours encodes none.
TEST(BarcodeTest, PostNetBarsMatchZint) {
    REQUIRE_TOOL(zint, "zint");
    TBarcode bc;
    const QByteArray ms = Encode(bcCodePostNet, "123455", false, 2, bc);
    const auto rows = Zint(40, QStringLiteral("12345"));
    ASSERT_EQ(rows.size(), 2u);
    std::string tall, all;
    for (char c : ms) {
        if (c >= '0' && c <= '3') continue;
        tall += c >= '5' && c <= '8' ? '1' : '0';
        all += '1';
    }
    auto barsOf = [](const std::string& row, const std::string& mask) {
        // zint draws one-module bars two modules apart.
        std::string r;
        for (size_t i = 0; i < mask.size(); ++i) r += 2 * i < row.size() ? row[2 * i] : '0';
        return r;
    };
    EXPECT_EQ(barsOf(rows[1], all), all);
    EXPECT_EQ(barsOf(rows[0], tall), tall);
    EXPECT_EQ(rows[1].size(), 2 * all.size() - 1);
}

// The check values and texts the line shows.
TEST(BarcodeTest, CheckDigitsAndTexts) {
    struct tCase {
        TBarcodeType type;
        const char* code;
        bool check;
        const char* text;
        const char* checkStr;
    } cases[] = {
        {bcCodeEAN13, "123456789012", true, "1234567890128", "8"},
        {bcCodeEAN13, "123", true, "0000000001236", "6"},
        {bcCodeEAN13, "1234567890128", false, "1234567890128", ""},
        {bcCodeEAN8, "1234567", true, "12345670", "0"},
        {bcCodeUPC_A, "036000291452", true, "036000291452", "2"},
        {bcCodeUPC_E0, "1234567", true, "1234565", "5"},
        {bcCodeUPC_E0, "1234567", false, "1234567", ""},
        {bcCodeUPC_E1, "1234567", true, "1234562", "2"},
        {bcCodeUPC_E0, "1234500", true, "1234505", "5"},
        {bcCodeUPC_Supp5, "52495", true, "524951", "1"},
        {bcCodeUPC_Supp2, "12", true, "125", "5"},
        {bcCode39, "AB", true, "AB21", "21"},
        {bcCode39Extended, "ab", true, "ab17", "17"},
        {bcCodeEAN128A, "123", true, "1236", "6"},
        {bcCode_2_5_interleaved, " 123 ", false, "123", ""},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.code);
        TBarcode bc;
        Encode(c.type, c.code, c.check, 2, bc);
        EXPECT_EQ(bc.FText, QByteArray(c.text));
        EXPECT_EQ(bc.FCheckSumStr, QByteArray(c.checkStr));
    }
    // MSI: the even-place digits 24 make 48, 4 + 8 + 1 + 3 = 16, check 4; encoded only.
    TBarcode msi;
    const QByteArray ms = Encode(bcCodeMSI, "1234", true, 2, msi);
    EXPECT_TRUE(ms.endsWith("51605151515"));  // digit 4 (0100), then the stop
    EXPECT_EQ(msi.FText, QByteArray("1234"));
    // Code 128 sets: A takes the start 103, a last odd digit of set C goes through set B.
    TBarcode a;
    EXPECT_TRUE(Encode(bcCode128A, "AB", false, 2, a).startsWith("605351"));
    TBarcode c;
    const QByteArray odd = Encode(bcCode128C, "123", false, 2, c);
    EXPECT_EQ(odd.mid(6 * 2, 6), QByteArray("508070"));  // value 100: switch to set B
}

TEST(BarcodeTest, Failures) {
    struct tCase {
        TBarcodeType type;
        const char* code;
        bool check;
        const char* message;
    } cases[] = {
        {bcCodeEAN13, "12a4", true, "Barcode must be numeric"},
        {bcCode93, "abc", false, "TBarcode:Code93 bad Data <abc>"},
        {bcCodeEAN128B, "AB1", true, "'AB1' is not a valid integer value"},
        {bcCodeMSI, "12345678901234567890", false, "Integer overflow"},
        {bcNone, "1", false, "TBarcode: wrong BarcodeType"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.code);
        TBarcode bc;
        try {
            Encode(c.type, c.code, c.check, 2, bc);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
    TBarcode big;
    big.FModul = 49;
    big.FRatio = 3;  // w3 = 294 modules: beyond a signed byte
    EXPECT_THROW(Encode(bcCode39, "A", false, 3, big), ERangeError);
    big.SetModul(50);
    EXPECT_EQ(big.FModul, 49);
}

// The geometry: 95 modules of EAN-13 over the width, the line below the data bars, the guards
// at full height.
TEST(BarcodeTest, Ean13Geometry) {
    auto cc = TBarcode::GetBarcode("EAN13:123456789012", 10, 20, 95, 30, 0);
    QByteArray line;
    std::vector<tBar> bars;
    Parts(*cc, line, bars);
    EXPECT_EQ(line, QByteArray("123456789012-8"));
    ASSERT_EQ(bars.size(), 30u);  // 2 + 2 + 2 guard bars and 2 bars per digit
    EXPECT_NEAR(bars.front().x0, 10, 1e-9);
    EXPECT_NEAR(bars.front().x1, 11, 1e-9);
    EXPECT_NEAR(bars.back().x1, 105, 1e-9);
    EXPECT_NEAR(bars.front().y1 - bars.front().y0, 30, 1e-9);  // guard: full height
    EXPECT_NEAR(bars.front().y0, 20, 1e-9);
    const tBar& data = bars[8];  // a bar of digit 4, over the line
    EXPECT_GT(data.y0, 20.5);
    EXPECT_NEAR(data.y1, 50, 1e-9);

    tCadExtraEnt text;
    tCadRealEnt e;
    cc->GetEnt(1, e, text);
    EXPECT_EQ(text.typ, EXTRA_TEXT);
    EXPECT_EQ(text.txtcharset, 'P');
    const float h = text.txtf_h, cw = text.txtf_b;
    EXPECT_FLOAT_EQ(cw, float(0.834 * h));
    EXPECT_LE(14 * cw, 95 - 9.5 + 1e-6);
    EXPECT_LE(h, 10.0f);
    EXPECT_NEAR(data.y0, 20 + h + h / 6.0, 1e-5);

    // Without the check flag the 13 digits stand as given, without a dash.
    cc = TBarcode::GetBarcode("C-EAN13:4006381333931", 0, 0, 95, 30, 0);
    Parts(*cc, line, bars);
    EXPECT_EQ(line, QByteArray("4006381333931"));
    // TK: "0013", five zeros and the code.
    cc = TBarcode::GetBarcode(" ean 13 :123:tk ", 0, 0, 95, 30, 0);
    Parts(*cc, line, bars);
    EXPECT_EQ(line, QByteArray("001300000123-6"));
    // Blanks in front of the code are dropped, also where it is the last field.
    for (const char* text : {"C-Code128B: Ab1", "C-Code128B:   Ab1:"}) {
        cc = TBarcode::GetBarcode(text, 0, 0, 95, 30, 0);
        Parts(*cc, line, bars);
        EXPECT_EQ(line, QByteArray("Ab1")) << text;
    }
    // No digit 1..9: nothing.
    EXPECT_EQ(TBarcode::GetBarcode("Code39:0000", 0, 0, 95, 30, 0)->GetSize(), 0);
    EXPECT_EQ(TBarcode::GetBarcode("Code39:", 0, 0, 95, 30, 0)->GetSize(), 0);
    // Sizes that are not numbers give nothing either.
    EXPECT_EQ(TBarcode::GetBarcode("EAN13:1", NAN, 0, 95, 30, 0)->GetSize(), 0);
}

TEST(BarcodeTest, MirrorsAndRotation) {
    // Width -50: extends to the left of px, the first (start) bars at the right.
    auto cc = TBarcode::GetBarcode("C-Code128B:Ab1", 100, 0, -50, 20, 0);
    QByteArray line;
    std::vector<tBar> bars;
    Parts(*cc, line, bars);
    ASSERT_FALSE(bars.empty());
    double minX = 1e9, maxX = -1e9;
    for (const tBar& b : bars) {
        minX = std::min(minX, b.x0);
        maxX = std::max(maxX, b.x1);
    }
    EXPECT_NEAR(minX, 50, 1e-9);
    EXPECT_NEAR(maxX, 100, 1e-9);
    auto plain = TBarcode::GetBarcode("C-Code128B:Ab1", 50, 0, 50, 20, 0);
    std::vector<tBar> plainBars;
    Parts(*plain, line, plainBars);
    ASSERT_EQ(plainBars.size(), bars.size());
    EXPECT_NEAR(bars.front().x1 - bars.front().x0, plainBars.front().x1 - plainBars.front().x0,
                1e-9);
    EXPECT_NEAR(bars.front().x1, 150 - plainBars.front().x0, 1e-6);  // mirrored about x = 75

    // Height -20 extends downwards.
    cc = TBarcode::GetBarcode("C-Code128B:Ab1", 0, 0, 50, -20, 0);
    Parts(*cc, line, bars);
    for (const tBar& b : bars) {
        EXPECT_NEAR(b.y0, -20, 1e-9);  // the bars stand on the top edge now
        EXPECT_LE(b.y1, 1e-9);
    }
    EXPECT_NEAR(bars.front().y1, 0, 1e-9);

    // A quarter turn about (px, py): (x, y) -> (px + dy, py - dx).
    cc = TBarcode::GetBarcode("C-Code128B:Ab1", 10, 10, 50, 20, M_PI / 2);
    Parts(*cc, line, bars);
    for (const tBar& b : bars) {
        EXPECT_GE(b.x0, 10 - 1e-9);
        EXPECT_LE(b.x1, 30 + 1e-9);
        EXPECT_GE(b.y0, -40 - 1e-9);
        EXPECT_LE(b.y1, 10 + 1e-9);
    }
}

// An unknown type is reported once per drawing and encodes interleaved 2 of 5 (pair 12, the 3
// dropped); a bad code gives no geometry and is reported once; the UI thread gets a dialog.
TEST(BarcodeTest, FaultsReportedOncePerDrawing) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList shown;
    auto previous = SetShowMessageDlgHook([&](const QString& text, int type, const QString&, bool) {
        shown << QString::number(type) + QLatin1Char(' ') + text;
        return 1;
    });
    tBarcodeReports reports;
    auto cc = TBarcode::GetBarcode("Nonsense:123", 0, 0, 100, 20, 0, &reports);
    QByteArray line;
    std::vector<tBar> bars;
    Parts(*cc, line, bars);
    EXPECT_EQ(bars.size(), 2u + 5 + 2);  // start, five bars of the pair, stop
    EXPECT_EQ(line, QByteArray("123"));
    TBarcode::GetBarcode("Nonsense:123", 0, 0, 100, 20, 0, &reports);
    EXPECT_EQ(TBarcode::GetBarcode("EAN13:12x", 0, 0, 100, 20, 0, &reports)->GetSize(), 0);
    EXPECT_EQ(TBarcode::GetBarcode("EAN13:12x", 0, 0, 100, 20, 0, &reports)->GetSize(), 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1 Barcodetyp wurde nicht erkannt!"),
                                  QStringLiteral("1 Barcode must be numeric")}));
    tBarcodeReports next;  // the next drawing reports again
    TBarcode::GetBarcode("EAN13:12x", 0, 0, 100, 20, 0, &next);
    EXPECT_EQ(shown.size(), 3);
    SetShowMessageDlgHook(previous);
    EXPECT_EQ(TBarcode::GetBCTyp(bcCodeUPC_Supp5), QStringLiteral("UPC Supp5"));
    EXPECT_EQ(TBarcode::GetBCTyp(QStringLiteral("CODE93EXTENDED")), bcCode93Extended);
}

// The bars painted as a scanner sees them decode to the code (zbarimg as the reader).
TEST(BarcodeTest, RasterisedBarsDecode) {
    REQUIRE_TOOL(zbarimg, "zbarimg");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct tCase {
        TBarcodeType type;
        const char* code;
        const char* decoded;
    } cases[] = {
        {bcCodeEAN13, "400638133393", "4006381333931"},
        {bcCode128B, "Karvell 2026", "Karvell 2026"},
        {bcCode128A, "WINDOW-42", "WINDOW-42"},
        {bcCode128C, "12345678", "12345678"},
        {bcCodeUPC_E0, "1234500", "0012000003455"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.code);
        TBarcode bc;
        double modules = 0;
        for (char m : Encode(c.type, c.code, true, 2, bc))
            modules += bc.modules[m >= 'A' ? m - 'A' : m >= '5' ? m - '5' : m - '0'];
        const double px = 3;  // pixels per module
        const QByteArray text = TBarcode::GetBCTyp(c.type).toLatin1() + ':' + c.code;
        auto cc = TBarcode::GetBarcode(text, 0, 0, modules * px, 60, 0);
        QByteArray line;
        std::vector<tBar> bars;
        Parts(*cc, line, bars);
        ASSERT_FALSE(bars.empty());
        QImage img(int(modules * px) + 80, 100, QImage::Format_Grayscale8);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (const tBar& b : bars)  // y up in the drawing, down in the image
                p.drawRect(QRectF(40 + b.x0, 80 - b.y1, b.x1 - b.x0, b.y1 - b.y0));
        }
        const QString file = dir.filePath(QStringLiteral("bc.png"));
        ASSERT_TRUE(img.save(file));
        QProcess z;
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        ASSERT_TRUE(z.waitForFinished(20000));
        EXPECT_EQ(z.readAllStandardOutput().trimmed(), QByteArray(c.decoded));
    }
}
