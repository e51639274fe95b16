/*
 * Checks the drawing, image and colour classes by painting on small bitmaps and comparing single
 * pixels, rows of characters or channel sums with values worked out by hand. Most drawing tests
 * start from a white bitmap, so a pixel that is still white shows where nothing was painted. The
 * loading tests build their own PNG, BMP, icon and DIB bytes in helpers, change a size or length
 * in them, and expect a named exception or a null image while the target keeps its old content.
 * Where a result depends on the installed fonts, the expected value is measured with the same font
 * rather than written down.
 */
#include "platform/gfx/Graphics.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QtEndian>
#include <thread>

#include "platform/gfx/GraphicTools.h"
#include "testsupport/TestPaths.h"

namespace {

// A white bitmap of the size, drawn on through its canvas.
struct TPixels {
    TBitmap bitmap;
    explicit TPixels(int w, int h) : bitmap(w, h) {}
    TCanvas& c() { return bitmap.Canvas(); }
    // The picture as rows of '#' (not white) and '.' (white).
    std::string Rows() {
        // Any colour other than pure white gives '#', so the pattern shows the shape painted and
        // not its colour. Each row ends with a newline, the last one too, and expected strings
        // must do the same.
        const QImage& img = bitmap.Image();
        std::string s;
        for (int y = 0; y < img.height(); ++y) {
            // The mask drops the alpha byte, so white counts as white whatever its opacity.
            for (int x = 0; x < img.width(); ++x)
                s += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

}  // namespace

// Lines run in several directions because the left-out pixel is the one at the destination, not
// the rightmost or lowest: from (4,2) to (0,2) it is column 0 that stays white. A line from a
// point to itself therefore paints nothing.
TEST(Canvas, LineToLeavesOutItsEndPixel) {
    struct Case {
        QPoint from, to;
        const char* rows;
    } cases[] = {
        {{0, 0}, {4, 0}, "####.\n.....\n.....\n"}, {{4, 2}, {0, 2}, ".....\n.....\n.####\n"},
        {{0, 0}, {0, 3}, "#....\n#....\n#....\n"}, {{0, 0}, {3, 3}, "#....\n.#...\n..#..\n"},
        {{2, 1}, {2, 1}, ".....\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        TPixels px(5, 3);
        px.c().MoveTo(c.from.x(), c.from.y());
        px.c().LineTo(c.to.x(), c.to.y());
        EXPECT_EQ(px.Rows(), c.rows) << c.from.x() << "," << c.from.y();
        // The pen still moves onto the unpainted end point, so a following LineTo starts there and
        // paints it. Joined lines thus have neither a gap nor a pixel drawn twice.
        EXPECT_EQ(px.c().PenPos(), c.to);
    }
}

TEST(Canvas, RectangleAndFillLeaveOutRightAndBottom) {
    TPixels px(6, 5);
    // With a clear brush the inside stays white, so only the outline shows: Rectangle(1, 1, 5, 4)
    // touches columns 1 to 4 and rows 1 to 3.
    px.c().Brush.Style = bsClear;
    px.c().Rectangle(1, 1, 5, 4);
    EXPECT_EQ(px.Rows(), "......\n.####.\n.#..#.\n.####.\n......\n");

    TPixels fill(6, 5);
    fill.c().Brush.Color = clBlack;
    // A QRect made from two points includes both of them, unlike the four edges given to
    // Rectangle. This one is 3 wide and 2 high, and FillRect paints just those 3 x 2 pixels.
    fill.c().FillRect(QRect(QPoint(1, 1), QPoint(3, 2)));
    EXPECT_EQ(fill.Rows(), "......\n.###..\n.###..\n......\n......\n");

    // Without a pen the filled area shrinks by one pixel on the right and the bottom.
    TPixels noPen(6, 5);
    noPen.c().Pen.Style = psClear;
    noPen.c().Brush.Color = clBlack;
    noPen.c().Rectangle(1, 1, 5, 4);
    EXPECT_EQ(noPen.Rows(), "......\n.###..\n.###..\n......\n......\n");
}

// The outline takes the outermost pixels of the rectangle, (0,0) and (4,4) here, and the brush
// gets only what lies within them.
TEST(Canvas, RectangleFillsInsideItsPen) {
    TPixels px(5, 5);
    px.c().Pen.Color = clRed;
    px.c().Brush.Color = clBlue;
    px.c().Rectangle(0, 0, 5, 5);
    EXPECT_EQ(px.c().Pixel(0, 0), clRed);
    EXPECT_EQ(px.c().Pixel(4, 4), clRed);
    EXPECT_EQ(px.c().Pixel(2, 2), clBlue);
}

TEST(Canvas, DrawTextTakesAmpersandAsPrefixTextOutDoesNot) {
    TPixels px(10, 10);
    px.c().Font.Name = QStringLiteral("Arial");
    // With DT_CALCRECT the rectangle is an output: its width of 200 is replaced by the measured
    // one. That is why a 10 x 10 bitmap is enough for text wider than itself.
    QRect r(0, 0, 200, 40);
    px.c().DrawText(QStringLiteral("A&&B"), r, DT_CALCRECT | DT_SINGLELINE);
    // The same font measures the expected text, so the test holds whichever font the system puts
    // in for the name. "A&&B" has to measure like "A&B", as the doubled ampersand stands for one.
    const QFontMetrics fm(px.c().Font.ToQFont());
    EXPECT_EQ(r.width(), fm.horizontalAdvance(QStringLiteral("A&B")));
    QRect plain(0, 0, 200, 40);
    px.c().DrawText(QStringLiteral("A&&B"), plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(plain.width(), fm.horizontalAdvance(QStringLiteral("A&&B")));
    // The plain measuring functions must agree with DT_NOPREFIX, counting both ampersands. Code
    // that mixes them with prefixed DrawText would get a different width.
    EXPECT_EQ(px.c().TextWidth(QStringLiteral("A&&B")), plain.width());
    EXPECT_EQ(TGraphicTools::GetTextWidth(px.c(), QStringLiteral("A&&B")), plain.width());
}

TEST(Canvas, DrawTextWrapsWithinTheWidth) {
    TPixels px(10, 10);
    // The width of 60 is the limit to wrap at, while the height of 0 is to be replaced by that of
    // the wrapped lines. A result higher than one line proves that a break took place.
    QRect r(0, 0, 60, 0);
    const int h = px.c().DrawText(QStringLiteral("one two three four five six"), r,
                                  DT_CALCRECT | DT_WORDBREAK);
    const QFontMetrics fm(px.c().Font.ToQFont());
    EXPECT_LE(r.width(), 60);
    EXPECT_GT(h, fm.height());
    EXPECT_EQ(r.height(), h);
    // Empty text must shrink the rectangle to nothing in both directions, not leave the 60 x 10 it
    // came with, and the returned height is 0.
    QRect empty(0, 0, 60, 10);
    EXPECT_EQ(px.c().DrawText(QString(), empty, DT_CALCRECT), 0);
    EXPECT_EQ(empty.size(), QSize(0, 0));
}

// A canvas made on its own has nothing to draw on. Drawing then raises an exception that handlers
// for EInvalidOperation also catch, while reading a pixel answers clNone without raising.
TEST(Canvas, WithoutDeviceEveryDrawingRaises) {
    TCanvas canvas;
    try {
        canvas.LineTo(1, 1);
        // Reached only if LineTo did not throw. FAIL leaves the test function at once.
        FAIL();
    } catch (const ECanvasNoDrawing& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Canvas erlaubt kein Zeichnen"));
    }
    EXPECT_THROW(canvas.FillRect(QRect(0, 0, 2, 2)), EInvalidOperation);
    EXPECT_EQ(canvas.Pixel(0, 0), clNone);
}

TEST(Canvas, FontSizeAndHeightFollowThePixelsPerInch) {
    TFont f;
    // Height is the size in pixels, negative, and size is in points of 1/72 inch. The expected -11
    // fits 96 pixels per inch: 8 * 96 / 72 = 10.67, rounded to 11. Size must come back as 8
    // although the height was rounded.
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.PixelsPerInch = 144;
    // The size is set after the new resolution, and the height follows it: 10 * 144 / 72 = 20.
    f.SetSize(10);
    EXPECT_EQ(f.Height(), -20);
    // Only the QFont gets the replacement name. Carlito has the same character widths as Calibri,
    // so text laid out for one fits the other.
    f.Name = QStringLiteral("Calibri");
    EXPECT_EQ(f.ToQFont().family(), QStringLiteral("Carlito"));
}

TEST(Colors, SystemColoursResolve) {
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    // Three different components make a swap of red and blue visible, which a grey would hide.
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), RGB(1, 2, 3));
}

TEST(Bitmap, CopiesSharePixelsUntilOneChanges) {
    TBitmap a(4, 4);
    a.Canvas().Brush.Color = clRed;
    a.Canvas().FillRect(QRect(0, 0, 4, 4));
    TBitmap b;
    b.Assign(a);
    // constBits does not detach a shared QImage, so equal addresses prove that Assign copied no
    // pixels. The comparison has to come before the first write to either bitmap.
    EXPECT_EQ(b.Image().constBits(), a.Image().constBits());
    b.Canvas().SetPixel(0, 0, clBlue);
    EXPECT_EQ(b.Canvas().Pixel(0, 0), clBlue);
    EXPECT_EQ(a.Canvas().Pixel(0, 0), clRed);
    // Wider and lower than before: the size of b changes without touching a, and (1,1) lies in the
    // part that the old and the new size have in common.
    b.SetSize(8, 2);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(b.Canvas().Pixel(1, 1), clRed);  // kept where the old pixels reach
}

TEST(Bitmap, StreamRoundTripAndBadBytes) {
    TBitmap a(3, 2);
    // The marked pixel is in the last column and the last row, with three different components, so
    // flipped rows, a shifted column or swapped channels would show up after loading.
    a.Canvas().SetPixel(2, 1, RGB(10, 20, 30));
    TMemoryStream s;
    a.SaveToStream(s);
    EXPECT_EQ(s.Bytes().left(2), QByteArray("BM"));
    s.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(s);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Canvas().Pixel(2, 1), RGB(10, 20, 30));
    // The bytes start with the right "BM" signature, so the signature alone must not be enough to
    // accept them. The load into b, which already holds a picture, also shows that a failure does
    // not clear it.
    TMemoryStream junk(QByteArray("BMnot a bitmap"));
    EXPECT_THROW(b.LoadFromStream(junk), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 3);  // unchanged
}

TEST(Bitmap, TransparentColourIsLeftOutWhenDrawn) {
    TBitmap src(2, 2);
    src.Canvas().Brush.Color = clLime;
    src.Canvas().FillRect(QRect(0, 0, 2, 2));
    // The red pixel is at the top right, away from the corner that sets the transparent colour.
    // Drawn onto white, the lime pixel at (0,0) leaves the white standing while the red one is
    // copied.
    src.Canvas().SetPixel(1, 0, clRed);
    src.SetTransparent(true);
    EXPECT_EQ(src.TransparentColor(), clLime);  // the bottom-left pixel
    TBitmap dst(2, 2);
    dst.Canvas().Draw(0, 0, src);
    EXPECT_EQ(dst.Canvas().Pixel(0, 0), clWhite);
    EXPECT_EQ(dst.Canvas().Pixel(1, 0), clRed);
}

TEST(Bitmap, DrawsOnAnotherThread) {
    TBitmap bitmap(20, 10);
    std::thread worker([&] {
        bitmap.Canvas().Brush.Color = clNavy;
        bitmap.Canvas().FillRect(QRect(0, 0, 20, 10));
        bitmap.Canvas().TextOut(0, 0, QStringLiteral("x"));
        // The worker gives up the canvas itself, before it ends. The main thread touches the
        // bitmap again only after join, which orders the two threads, so there is no lock.
        bitmap.Canvas().Release();
    });
    worker.join();
    EXPECT_EQ(bitmap.Canvas().Pixel(19, 9), clNavy);
}

TEST(Picture, FormatRegistryByExtensionAndStream) {
    EXPECT_TRUE(TPicture::RegisteredExtensions().contains(QStringLiteral("png")));
    // The lookup ignores case and accepts the extension with or without its leading dot. An
    // unknown extension gives a null pointer, not an exception.
    EXPECT_NE(dynamic_cast<TPngImage*>(TPicture::CreateGraphicForExtension(".PNG").get()), nullptr);
    EXPECT_EQ(TPicture::CreateGraphicForExtension("xyz"), nullptr);

    TPngImage png;
    QImage img(3, 3, QImage::Format_ARGB32);
    img.fill(Qt::red);
    png.SetImage(img);
    TMemoryStream s;
    png.SaveToStream(s);
    s.SetPosition(0);
    TPicture picture;
    // A stream has no file name, so the class must be chosen from the content. The dynamic_cast
    // below checks that choice.
    picture.LoadFromStream(s);
    EXPECT_NE(dynamic_cast<TPngImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 3);

    // After the refused load the picture must still hold the PNG, 3 pixels wide.
    TMemoryStream junk(QByteArray("no picture at all"));
    EXPECT_THROW(picture.LoadFromStream(junk), EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_THROW(picture.LoadFromFile(QStringLiteral("/nowhere/a.xyz")), EInvalidGraphic);

    // A picture asked for its bitmap while holding another format becomes an empty bitmap.
    EXPECT_EQ(picture.Bitmap().Width(), 0);

    // The factory's 5 x 5 bitmap makes its product recognisable by the width.
    TPicture::RegisterFileFormat(QStringLiteral("tst"), QStringLiteral("Test"),
                                 [] { return std::make_unique<TBitmap>(5, 5); });
    EXPECT_EQ(TPicture::CreateGraphicForExtension("TST")->Width(), 5);
    EXPECT_EQ(TPicture::FileFormatDescription("tst"), QStringLiteral("Test"));
    // The registry is reached through static functions and so outlives this test. Without this
    // call the format would stay registered for whatever runs later in the same process.
    TPicture::UnregisterFileFormat(QStringLiteral("tst"));
    EXPECT_EQ(TPicture::CreateGraphicForExtension("tst"), nullptr);
}

namespace {

// PNG stores its numbers with the highest byte first. Shifting gives that order on every machine:
// 0x70000000 becomes the bytes 70 00 00 00.
QByteArray BigEndian(uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// A small PNG, with a chunk spliced in before its end and its header's size replaced.
QByteArray Png(const QByteArray& beforeEnd = {}, uint32_t width = 0, uint32_t height = 0) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray b;
    QBuffer out(&b);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "PNG");
    // The width starts at byte 16, after the 8 bytes of signature and the length and type of the
    // first chunk, 4 bytes each; the height follows it. A width of 0 keeps the real header. The
    // chunk's checksum is not renewed, so a replaced size has to be refused for the size itself.
    if (width) b.replace(16, 8, BigEndian(width) + BigEndian(height));
    // The closing chunk has no data and takes 12 bytes: length, type and checksum. Inserting there
    // puts the new chunk after the pixel data, and empty bytes change nothing.
    return b.insert(b.size() - 12, beforeEnd);
}

// A small bitmap whose header claims the rows given.
QByteArray Bmp(int32_t rows) {
    QImage img(4, 3, QImage::Format_Mono);
    img.fill(1);
    QByteArray b;
    QBuffer out(&b);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "BMP");
    // The height is at byte 22, after the 14 bytes of file header, the header size and the width.
    // A row of 4 one-bit pixels is padded to 4 bytes, so the file holds 12 bytes of rows, while
    // 5000000 rows would need 20000000.
    return b.replace(22, 4, QByteArray(reinterpret_cast<const char*>(&rows), 4));
}

// A 2 x 2 bitmap of 24 bits with the header of the given size: the old one of 16-bit sizes
// (12 bytes, and every size Qt does not know) or Windows' (40 bytes).
QByteArray SmallBmp(uint32_t headerSize) {
    const bool old = headerSize != 40;
    // Writes the low bytes of a number, lowest first: le(24, 2) gives 18 00 in hexadecimal.
    auto le = [](uint32_t v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i) b += char(v >> (8 * i));
        return b;
    };
    QByteArray header = le(headerSize, 4);
    // The old layout comes to 4 + 4 * 2 = 12 bytes, the other to 4 + 4 + 4 + 2 + 2 + 24 = 40. A
    // size of 56 takes the old fields, and the next statement fills the remaining 44 bytes with
    // zeros.
    header += old ? le(2, 2) + le(2, 2) + le(1, 2) + le(24, 2)
                  : le(2, 4) + le(2, 4) + le(1, 2) + le(24, 2) + QByteArray(24, '\0');
    header += QByteArray(int(headerSize) - header.size(), '\0');
    // Two pixels of 3 bytes make 6, padded to 8 per row. With the 12-byte header the rows begin at
    // 14 + 12 = 26 and the file is 42 bytes long.
    const QByteArray rows(2 * 8, '\x40');
    const uint32_t offBits = 14 + headerSize;
    return "BM" + le(offBits + rows.size(), 4) + le(0, 4) + le(offBits, 4) + header + rows;
}

}  // namespace

// Sizes and chunk lengths that claim more than the bytes hold are refused before a decoder
// allocates what they claim.
TEST(Picture, ClaimsBeyondTheBytesEndInAClearError) {
    QFile found(SharedTestData() + QStringLiteral("/fuzz-found/pictures/png-chunk-length-1.8GB"));
    // Stops here if a sample is missing. Its empty content would be refused as well, but would say
    // nothing about the sample.
    ASSERT_TRUE(found.open(QIODevice::ReadOnly));
    QFile foundBmp(SharedTestData() +
                   QStringLiteral("/fuzz-found/pictures/bmp-27-bytes-huge-image.bmp"));
    ASSERT_TRUE(foundBmp.open(QIODevice::ReadOnly));
    // The lengths are given because the literals contain zero bytes, at which a plain C string
    // would end. The 6 bytes here and the 16 of the entry make 22, so the PNG begins exactly where
    // the entry points, but is much shorter than the 4096 bytes claimed.
    QByteArray icon("\0\0\1\0\1\0", 6);
    icon += QByteArray("\x10\x10\0\0\1\0\x20\0", 8) + QByteArray("\x00\x10\0\0", 4) +
            QByteArray("\x16\0\0\0", 4);  // 4096 bytes at 22
    icon += Png();
    // Each case names the part of the message that must appear. 0x80000001 is 2147483649 only when
    // read unsigned, as a signed 32-bit number it is negative. 0xFFFFFFFF times 0xFFFFFFC3 leaves
    // just 61 in 32 bits, so a check on a narrow product would let it pass. The cut bitmaps end at
    // different places: 30 bytes keep 4 of the 16 bytes of rows, 33 keep only 19 of the 40 header
    // bytes.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"found by fuzzing", found.readAll().mid(1), "\"tEXt\" claims 1879048229 bytes"},
        {"text chunk of 1.8 GB", Png(BigEndian(0x70000000) + "tEXtabc"), "claims 1879048192"},
        {"chunk of more than 2 GB", Png(BigEndian(0x80000001) + "zTXt"), "claims 2147483649"},
        {"100000 x 100000 pixels", Png({}, 100000, 100000), "100000 x 100000 pixels"},
        {"sizes whose product overflows", Png({}, 0xFFFFFFFF, 0xFFFFFFC3),
         "4294967295 x 4294967235 pixels"},
        {"icon image beyond the end", icon, "image 1 lies beyond the end"},
        {"bitmap rows beyond the end", Bmp(5000000), "5000000 rows claim"},
        // 27 bytes whose header Qt reads as the old one: 20048 x 1607 pixels.
        {"bitmap found by fuzzing", foundBmp.readAll().mid(1), "1607 rows claim"},
        {"old bitmap header, rows beyond the end", SmallBmp(12).left(30), "2 rows claim"},
        {"bitmap header of a size Qt does not know", SmallBmp(56).left(40), "2 rows claim"},
        {"bitmap header beyond the end", SmallBmp(40).left(33),
         "the header of 40 bytes lies beyond the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s(c.bytes);
        // A new picture for each case, so that a null graphic afterwards means the refused load
        // left nothing half-built behind.
        TPicture picture;
        try {
            picture.LoadFromStream(s);
            ADD_FAILURE() << "loaded " << picture.Width() << " x " << picture.Height();
        } catch (const EInvalidGraphic& e) {
            // The type of the exception alone would also fit a decoder that failed later; the text
            // shows that the intended check refused the bytes.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << e.Message().toStdString();
        }
        EXPECT_EQ(picture.Graphic(), nullptr);
    }
    // Whole pictures still load, through the picture and through their own class.
    TMemoryStream whole(Png());
    TPicture picture;
    picture.LoadFromStream(whole);
    EXPECT_EQ(picture.Width(), 4);
    TMemoryStream again(Png());
    TPngImage png;
    png.LoadFromStream(again);
    EXPECT_EQ(png.Height(), 3);
    // A negative row count only reverses the order of the rows, so the height must come out as 3
    // both times. A size check has to use the absolute value.
    for (const int32_t rows : {3, -3}) {  // bottom-up and top-down
        TMemoryStream bmp(Bmp(rows));
        TBitmap bitmap;
        bitmap.LoadFromStream(bmp);
        EXPECT_EQ(bitmap.Height(), 3);
    }
    for (const uint32_t header : {12u, 40u, 56u}) {
        TMemoryStream bmp(SmallBmp(header));
        TBitmap bitmap;
        bitmap.LoadFromStream(bmp);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(2, 2)) << header;
    }
}

namespace {

struct TSums {
    long long r = 0, g = 0, b = 0;
};

TSums SumOf(TBitmap& bitmap, const QRect& area) {
    TSums s;
    const QImage& img = bitmap.Image();
    // QRect's bottom and right are the last row and column inside it, hence the <=. The area must
    // lie within the image, since pixel() has no valid answer outside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            s.r += qRed(p);
            s.g += qGreen(p);
            s.b += qBlue(p);
        }
    return s;
}

}  // namespace

TEST(Gradient, KindsByPixelSums) {
    // Black to red over a 40x20 rectangle: where the red lies tells each kind apart.
    const QRect rect(0, 0, 40, 20);
    const QRect leftHalf(0, 0, 20, 20), rightHalf(20, 0, 20, 20);
    const QRect topHalf(0, 0, 40, 10), bottomHalf(0, 10, 40, 10);
    for (int kind = 0; kind <= 9; ++kind) {
        TBitmap bmp(40, 20);
        GradientFillRect(bmp.Canvas(), rect, clBlack, true, kind, clRed);
        const TSums all = SumOf(bmp, rect);
        const TSums l = SumOf(bmp, leftHalf), r = SumOf(bmp, rightHalf);
        const TSums t = SumOf(bmp, topHalf), b = SumOf(bmp, bottomHalf);
        SCOPED_TRACE(kind);
        if (kind == 9) {
            EXPECT_EQ(all.g, 40LL * 20 * 255);  // nothing drawn: still white
            continue;
        }
        // White left anywhere would add 255 to green and blue, so zero sums prove that the whole
        // rectangle was covered.
        EXPECT_EQ(all.g, 0);
        EXPECT_EQ(all.b, 0);
        if (kind < 5) {
            EXPECT_NEAR(double(all.r) / (40 * 20), 127, 12);  // half red on average
        }
        switch (kind) {
            case 0:
            case 2:
                // In an even left-to-right run the halves average about 64 and 191, a ratio of 3,
                // so a factor of 2 leaves room for coarse steps. The top and bottom halves must
                // agree within 5 percent.
                EXPECT_GT(r.r, 2 * l.r);
                EXPECT_NEAR(t.r, b.r, t.r / 20);
                break;
            case 1:
                EXPECT_GT(b.r, 2 * t.r);
                EXPECT_NEAR(l.r, r.r, l.r / 20);
                break;
            case 3: {
                // Red at half height, black at top and bottom.
                const TSums middle = SumOf(bmp, QRect(0, 8, 40, 4));
                // Dividing by the 4 and the 2 rows compares the red per row, as the strips differ
                // in height.
                EXPECT_GT(middle.r / 4, 3 * (SumOf(bmp, QRect(0, 0, 40, 2)).r / 2));
                break;
            }
            case 4: {
                const TSums middle = SumOf(bmp, QRect(18, 0, 4, 20));
                EXPECT_GT(middle.r / 4, 3 * (SumOf(bmp, QRect(0, 0, 2, 20)).r / 2));
                break;
            }
            case 5:  // from the top-left corner
                // Green and blue are known to be 0 here, so comparing the whole colour values
                // compares their red.
                EXPECT_LT(bmp.Canvas().Pixel(0, 0), bmp.Canvas().Pixel(39, 19));
                EXPECT_GT(r.r, l.r);
                break;
            case 7:  // from the top-right corner
                EXPECT_LT(bmp.Canvas().Pixel(39, 0), bmp.Canvas().Pixel(0, 19));
                EXPECT_GT(l.r, r.r);
                break;
            // The centre must be nearly full red between the two dark corners, which a plain run
            // from one corner to the other would not give.
            case 6:  // black corners top-left and bottom-right
                EXPECT_LT(GetRValue(bmp.Canvas().Pixel(0, 0)), 40);
                EXPECT_LT(GetRValue(bmp.Canvas().Pixel(39, 19)), 40);
                EXPECT_GT(GetRValue(bmp.Canvas().Pixel(20, 10)), 200);
                break;
            case 8:
                EXPECT_LT(GetRValue(bmp.Canvas().Pixel(39, 0)), 40);
                EXPECT_LT(GetRValue(bmp.Canvas().Pixel(0, 19)), 40);
                EXPECT_GT(GetRValue(bmp.Canvas().Pixel(20, 10)), 200);
                break;
        }
    }
}

// For the kinds with their peak in the middle, a half placed from the rectangle's size alone would
// land near the origin, where (10,10) must stay white. (39,50) is the column just left of the
// rectangle, (50,50) its middle.
TEST(Gradient, HalvesStayInsideARectangleAwayFromTheOrigin) {
    for (int kind : {3, 4}) {
        TBitmap bmp(60, 60);
        GradientFillRect(bmp.Canvas(), QRect(40, 40, 20, 20), clBlack, true, kind, clRed);
        EXPECT_EQ(bmp.Canvas().Pixel(10, 10), clWhite) << kind;
        EXPECT_EQ(bmp.Canvas().Pixel(39, 50), clWhite) << kind;
        EXPECT_NE(bmp.Canvas().Pixel(50, 50), clWhite) << kind;
    }
}

TEST(Gradient, NothingWithoutTheDrawFlagAndLinesReachTheSecondColour) {
    TBitmap bmp(10, 4);
    GradientFillRect(bmp.Canvas(), QRect(0, 0, 10, 4), clBlack, false, 0, clBlack);
    EXPECT_EQ(bmp.Canvas().Pixel(0, 0), clWhite);
    // The step is 90 / 9 = 10 of red, and it is added before each line is drawn: column 0 gets 10,
    // column 8 gets 90 and column 9 gets 100.
    DrawGradientLines(bmp.Canvas(), QRect(0, 0, 10, 4), clBlack, 1.0, true, RGB(90, 0, 0));
    EXPECT_EQ(bmp.Canvas().Pixel(0, 0), RGB(10, 0, 0));  // moved before the first line
    EXPECT_EQ(bmp.Canvas().Pixel(8, 3), RGB(90, 0, 0));
    EXPECT_EQ(bmp.Canvas().Pixel(9, 3), RGB(100, 0, 0));  // past the fraction it goes on
}

TEST(GraphicTools, Brightness) {
    EXPECT_EQ(TGraphicTools::GetColorBrightness(clBlack), 0);
    // Red counts for 30 percent: 100 gives 30. White comes to 254, so a comparison with 255 would
    // not find it.
    EXPECT_EQ(TGraphicTools::GetColorBrightness(RGB(100, 0, 0)), 30);
    EXPECT_EQ(TGraphicTools::GetColorBrightness(clWhite), 254);
}

namespace {

// A packed DIB from the format's description: BITMAPINFOHEADER, colour table, rows.
QByteArray Dib(int32_t width, int32_t height, uint16_t bits, const QByteArray& table,
               const QByteArray& rows) {
    // Fields not set below stay zero, which includes the compression field: 0 means plain
    // uncompressed rows. Writing the header here, not through ImageToPackedDib, keeps a mistake
    // shared by reader and writer from passing unseen.
    QByteArray h(40, '\0');
    uchar* p = reinterpret_cast<uchar*>(h.data());
    qToLittleEndian<uint32_t>(40, p);
    qToLittleEndian<int32_t>(width, p + 4);
    qToLittleEndian<int32_t>(height, p + 8);
    qToLittleEndian<uint16_t>(1, p + 12);
    qToLittleEndian<uint16_t>(bits, p + 14);
    // A table entry takes 4 bytes, so 8 bytes of table count as 2 colours.
    qToLittleEndian<uint32_t>(uint32_t(table.size() / 4), p + 32);
    return h + table + rows;
}

}  // namespace

// Packed DIBs as the clipboard carries them: rows bottom-up (or top-down for a negative
// height), colour tables, and our own written and read back.
TEST(ClipboardFormats, PackedDibsReadAsTheFormatSays) {
    // 2 x 2, 24 bits: blue, green in the bottom row; red, white on top. Rows padded to 8.
    const QByteArray rows24("\xFF\x00\x00\x00\xFF\x00\x00\x00"
                            "\x00\x00\xFF\xFF\xFF\xFF\x00\x00",
                            16);
    const QImage up = PackedDibToImage(Dib(2, 2, 24, QByteArray(), rows24));
    ASSERT_FALSE(up.isNull());
    EXPECT_EQ(up.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(up.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(up.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(up.pixel(1, 0), qRgb(255, 255, 255));
    const QImage down = PackedDibToImage(Dib(2, -2, 24, QByteArray(), rows24));
    ASSERT_FALSE(down.isNull());
    EXPECT_EQ(down.pixel(0, 0), qRgb(0, 0, 255));

    // 8 bits through a table of two colours.
    const QByteArray table("\x00\x00\x00\x00\x00\x80\xFF\x00", 8);
    const QImage indexed =
        PackedDibToImage(Dib(3, 1, 8, table, QByteArray("\x01\x00\x01\x00", 4)));
    ASSERT_FALSE(indexed.isNull());
    EXPECT_EQ(indexed.pixel(0, 0), qRgb(255, 128, 0));
    EXPECT_EQ(indexed.pixel(1, 0), qRgb(0, 0, 0));

    QImage ours(5, 3, QImage::Format_RGB32);
    ours.fill(qRgb(1, 2, 3));
    // One odd pixel in the far corner gives away rows or columns written in the wrong order.
    ours.setPixel(4, 2, qRgb(200, 100, 50));
    const QByteArray dib = ImageToPackedDib(ours);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(dib.constData())), 40u);
    // Comparing QImages takes the format into account too, so the result is converted to that of
    // the source first.
    EXPECT_EQ(PackedDibToImage(dib).convertToFormat(QImage::Format_RGB32), ours);

    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(CF_DIB, dib, 0);
    EXPECT_EQ(bitmap.Width(), 5);
    TClipboardFormat format = 0;
    QByteArray back;
    HPALETTE palette = 7;
    bitmap.SaveToClipboardFormat(format, back, palette);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(PackedDibToImage(back).convertToFormat(QImage::Format_RGB32), ours);

    // In turn: 12 of the 16 bytes of rows, a width of 0, a depth of 7 bits that the format lacks,
    // a missing colour table, and fewer bytes than a header. In the fourth, 20000 one-bit pixels
    // do fit 2500 bytes, but a colour count of 0 means the full 2 entries at this depth, and their
    // 8 bytes come first.
    for (const QByteArray& bad :
         {Dib(2, 2, 24, QByteArray(), rows24.left(12)), Dib(0, 2, 24, QByteArray(), rows24),
          Dib(2, 2, 7, QByteArray(), rows24), Dib(20000, 1, 1, QByteArray(), QByteArray(2500, 0)),
          QByteArray(8, '\0')})
        EXPECT_TRUE(PackedDibToImage(bad).isNull()) << bad.toHex().left(40).toStdString();
    EXPECT_THROW(bitmap.LoadFromClipboardFormat(CF_DIB, rows24, 0), EInvalidGraphic);
    // The bytes are a valid DIB here, so it is the format identifier that must lead to the
    // refusal.
    EXPECT_THROW(bitmap.LoadFromClipboardFormat(CF_PALETTE, dib, 0), EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), 5) << "a failed load keeps the bitmap";
}
