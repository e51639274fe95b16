/*
 * Checks the picture classes from outside, mostly by loading or assigning small pictures made in
 * memory and comparing what is saved, drawn or reported. The first tests follow a WIC picture
 * through streams, format changes, bitmaps and the platform clipboard. The later ones cover the
 * registry of file extensions, the metafile holder and the VESA8 drawing surface. Clipboard,
 * registry, error hook and VESA8 state are shared by the whole process, so tests that alter them
 * put them back or clear them at the end.
 */
#include "cad/paint/quorwicimage.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QtEndian>

#include "cad/paint/GraphicFileFormats.h"
#include "cad/paint/Metafile.h"
#include "cad/paint/VESA8.h"
#include "cad/paint/test_PaintFixtures.h"
#include "foundation/SystemHooks.h"

namespace {

// Unequal sides reveal swapped dimensions, and the single red pixel at 1,1 reveals flipped or
// shifted rows. The fill is partly transparent, with alpha 200.
QImage Sample() {
    QImage img(7, 5, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30, 200));
    img.setPixel(1, 1, qRgba(250, 0, 0, 255));
    return img;
}

QByteArray Saved(const TGraphic& g) {
    TMemoryStream out;
    g.SaveToStream(out);
    return out.Bytes();
}

}  // namespace

TEST(WicImage, UnchangedPngIsSavedByteForByteFromTheStreamPosition) {
    const QByteArray png = EncodeImage(Sample(), "PNG");
    TMemoryStream in(QByteArray("JUNK") + png);
    // Position 4 is just behind "JUNK", so the saved bytes equal the PNG only if loading starts at
    // the position and not at the start of the stream.
    in.SetPosition(4);
    TQuorWICImage img(pf24bit);
    EXPECT_TRUE(img.Empty());
    img.LoadFromStream(in);
    EXPECT_EQ(img.ImageFormat(), wifPng);
    EXPECT_FALSE(img.FormatChanged());
    EXPECT_EQ(img.Width(), 7);
    EXPECT_EQ(Saved(img), png);

    // Changing the format only marks the picture. The first save encodes it, clears the mark and
    // keeps the bytes, which is why the second save must match exactly. FF D8 is the start marker
    // of a JPEG file.
    img.SetImageFormat(wifJpeg);
    EXPECT_TRUE(img.FormatChanged());
    const QByteArray jpeg = Saved(img);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_FALSE(img.FormatChanged());
    EXPECT_EQ(Saved(img), jpeg);
    // The bitmap it draws through has the pixel format of its creation.
    EXPECT_EQ(img.Bitmap()->PixelFormat(), pf24bit);
}

TEST(WicImage, SizeIsFixedAndBadBytesRaise) {
    TQuorWICImage img;
    try {
        // SetWidth passes on to SetSize(3, 0), which throws whatever the values; FAIL is reached
        // only if nothing is thrown.
        img.SetWidth(3);
        FAIL();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Die Größe einer WIC-Grafik kann nicht verändert werden"));
    }
    // No reader recognises this text, so the load stops at the empty format name.
    TMemoryStream junk(QByteArray("no picture at all"));
    try {
        img.LoadFromStream(junk);
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültiges Bild"));
    }
}

TEST(WicImage, AssignedBitmapIsSavedAsBmp) {
    TBitmap bmp(3, 2);
    TQuorWICImage img;
    img.Assign(bmp);
    EXPECT_EQ(img.ImageFormat(), wifBmp);
    EXPECT_TRUE(img.FormatChanged());
    // "BM" is the signature of a BMP file; this save also encodes the pixels for the first time.
    EXPECT_TRUE(Saved(img).startsWith("BM"));
    // The copy is made after the save, and its 3 by 2 size must survive both Assign and AssignTo.
    TQuorWICImage copy;
    copy.Assign(img);
    EXPECT_EQ(copy.Width(), 3);
    TBitmap back;
    copy.AssignTo(back);
    EXPECT_EQ(back.Height(), 2);
}

// ---- File formats ----------------------------------------------------------------------------

// Pictures through the platform's clipboard: ours as a DIB that other programs read as a
// picture, a picture another program put there read back, and damaged clipboard data.
TEST(WicImage, PicturesGoThroughTheClipboard) {
    // The alpha is dropped first because the picture travels through a 24-bit bitmap; without this
    // the comparisons below could not be exact.
    const QImage sample = Sample().convertToFormat(QImage::Format_RGB32);
    TQuorWICImage source(pf24bit);
    TMemoryStream png(EncodeImage(sample, "PNG"));
    source.LoadFromStream(png);
    // Format and palette start with values other than the expected ones, so the checks show that
    // the call really wrote them.
    TClipboardFormat format = 0;
    QByteArray data;
    HPALETTE palette = 1;
    source.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(palette, 0u);
    SetClipboardData(format, data);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), sample)
        << "other programs paste the picture";

    TQuorWICImage pasted(pf24bit);
    pasted.LoadFromClipboardFormat(CF_DIB, GetClipboardData(CF_DIB), 0);
    EXPECT_EQ(pasted.Handle().convertToFormat(QImage::Format_RGB32), sample);
    EXPECT_EQ(pasted.Width(), 7);
    EXPECT_TRUE(pasted.FormatChanged());
    // The new picture's encoder name was still the default "bmp", and pasting does not change it.
    EXPECT_TRUE(Saved(pasted).startsWith("BM")) << "saved as the bitmap it now is";

    QImage theirs(3, 2, QImage::Format_RGB32);
    theirs.fill(qRgb(0, 90, 200));
    QGuiApplication::clipboard()->setImage(theirs);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    // This time the picture is fetched as CF_BITMAP, so both bitmap formats are read back in this
    // test.
    pasted.LoadFromClipboardFormat(CF_BITMAP, GetClipboardData(CF_BITMAP), 0);
    EXPECT_EQ(pasted.Handle().convertToFormat(QImage::Format_RGB32), theirs);

    // Damaged data: the error is told and the picture stays as it was.
    QByteArray huge = data;
    // A DIB starts with its header: four bytes of header size, then the width at offset 4. The
    // width becomes 100000 while the pixel data stays that of a picture 7 pixels wide. Writing
    // through data() detaches the copy, so the good bytes in data are untouched.
    qToLittleEndian<int32_t>(100000, reinterpret_cast<uchar*>(huge.data()) + 4);
    struct Case {
        const char* what;
        TClipboardFormat format;
        QByteArray bytes;
    };
    // Each entry breaks one thing. 20 bytes is half of the 40-byte info header, and the second
    // case loses the last 10 bytes of pixels. The CF_PALETTE case has good bytes under a format
    // that is no bitmap.
    const Case damaged[] = {
        {"cut in the header", CF_DIB, data.left(20)},
        {"rows missing", CF_DIB, data.left(data.size() - 10)},
        {"a width beyond any picture", CF_DIB, huge},
        {"no bitmap format", CF_PALETTE, data},
        {"nothing", CF_DIB, QByteArray()},
    };
    // Saved once before the loop, so the encoded bytes are cached. A failed paste that touched the
    // pixels or the bytes would show as a difference, and width 3 is that of the last good paste.
    const QByteArray before = Saved(pasted);
    for (const Case& c : damaged) {
        SetClipboardData(c.format, c.bytes);
        EXPECT_THROW(pasted.LoadFromClipboardFormat(c.format, GetClipboardData(c.format), 0),
                     EInvalidGraphic)
            << c.what;
        EXPECT_EQ(pasted.Width(), 3) << c.what;
        EXPECT_EQ(Saved(pasted), before) << c.what;
    }
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(GetClipboardData(CF_DIB).isEmpty());
}

TEST(GraphicFileFormats, StartRegistrations) {
    TFileFormatList& l = FileFormatList();
    QStringList exts;
    l.GetExtensionList(exts);
    EXPECT_EQ(exts, (QStringList{"bmp", "ico", "wmf", "emf", "jfif", "jpg", "jpe", "jpeg", "rle",
                                 "dib", "png"}));
    // Lookup ignores case and takes a file name, a dotted extension or a bare one. A name with two
    // dots finds nothing, although "png" is registered.
    EXPECT_EQ(l.GraphicFromExtension("photo.JPG"), JPEGGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension(".jpg"), JPEGGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension("jpg"), JPEGGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension("archive.tar.png"), nullptr);
    EXPECT_EQ(l.GetDescription(JPEGGraphicClass()), QStringLiteral("JPG images"));
    EXPECT_EQ(l.GetDescription(IconGraphicClass()), QStringLiteral("Windows icons"));
    EXPECT_EQ(TPicture::FileFormatDescription("dib"),
              QStringLiteral("Device independant Windows bitmaps"));
    EXPECT_EQ(TPicture::FileFormatDescription("jpg"), QStringLiteral("JPG images"));
}

TEST(GraphicFileFormats, ReplaceMovesAnExtension) {
    TFileFormatList l;
    l.RegisterFileFormat("png", "Portable network graphic images", "", FormatTypesOf(ftRaster),
                         false, true, PNGGraphicClass());
    // The fifth argument decides a clash over an extension. With false the first class keeps
    // "png"; with true, below, it moves to the new class, and the PNG class, left without an
    // extension, has no description either.
    l.RegisterFileFormat("png", "Other", "", FormatTypesOf(ftRaster), false, false,
                         BitmapGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension("png"), PNGGraphicClass());
    l.RegisterFileFormat("png", "Other", "", FormatTypesOf(ftRaster), true, false,
                         BitmapGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension("png"), BitmapGraphicClass());
    EXPECT_EQ(l.GetDescription(PNGGraphicClass()), QString());
    l.RegisterFileFormat("qq1", "", "", 0, false, false, IconGraphicClass());
    l.RegisterFileFormat("qq2", "", "", 0, false, false, IconGraphicClass());
    // An empty extension together with a class removes the class's entries without naming them.
    l.UnregisterFileFormat("", IconGraphicClass());
    EXPECT_EQ(l.GraphicFromExtension("qq1"), nullptr);
    EXPECT_EQ(TPicture::CreateGraphicForExtension("qq2"), nullptr);
    l.Clear();
    // The program's registrations come back for the picture registry.
    ShutdownFileFormatList();
    EXPECT_EQ(FileFormatList().GraphicFromExtension("png"), PNGGraphicClass());
}

// ---- Metafile holder -----------------------------------------------------------------

TEST(Metafile, KeepsItsBytesAndSize) {
    QByteArray emf(108, '\0');
    // Writes a 32-bit value at a byte offset; memcpy avoids any alignment demand on the buffer.
    const auto put = [&](int o, int32_t v) { std::memcpy(emf.data() + o, &v, 4); };
    put(0, 1);
    put(4, 108);
    // The frame counts hundredths of a millimetre: 2540 is 25.4 mm or one inch, which gives 96
    // pixels at 96 per inch, and 1270 gives 48. Left and top stay 0 from the fill, so right and
    // bottom are the full size.
    put(32, 2540);  // frame right: 25.4 mm
    put(36, 1270);
    put(40, 0x464D4520);
    TMemoryStream in(emf);
    TMetafile m;
    m.LoadFromStream(in);
    EXPECT_EQ(m.Width(), 96);
    EXPECT_EQ(m.Height(), 48);
    EXPECT_EQ(m.ToImage().size(), QSize(96, 48));
    EXPECT_EQ(Saved(m), emf);
    // Two bytes cannot hold the header, so the load must raise.
    TMemoryStream junk(QByteArray("xx"));
    EXPECT_THROW(m.LoadFromStream(junk), EInvalidGraphic);
}

// ---- Legacy surface
// ------------------------------------------------------------------------------

namespace {
// A control of fixed size, so the limits can be checked without a window.
struct TFixedControl : IVesaSurfaceControl {
    int w, h;
    TFixedControl(int w, int h) : w(w), h(h) {}
    int ClientWidth() const override { return w; }
    int ClientHeight() const override { return h; }
};
}  // namespace

TEST(Vesa8, SurfaceSizeAndFills) {
    ResetVesa8();
    Vesa8().ScreenWidth = 1024;
    Vesa8().ScreenHeight = 768;
    EXPECT_EQ(GetMaxX(), 1023);
    EXPECT_EQ(GetMaxY(), 767);
    // The maximum is the last index, size less one, but a small screen is raised to 800 by 600:
    // 640 gives 799 and 480 gives 599.
    Vesa8().ScreenWidth = 640;
    Vesa8().ScreenHeight = 480;
    EXPECT_EQ(GetMaxX(), 799);
    EXPECT_EQ(GetMaxY(), 599);
    // Once controls are set they replace the screen size, with a lower bound of 50 each way:
    // neither 30 by 20 nor 10 by 10 reaches it, so both maxima are 49.
    TFixedControl surface(30, 20), form(10, 10);
    Vesa8().SurfaceControl = &surface;
    Vesa8().FormControl = &form;
    EXPECT_EQ(GetMaxX(), 49);
    EXPECT_EQ(GetMaxY(), 49);

    int reports = 0;
    auto old =
        SetErrorReportHook([&](const QString& proc, const QString& text, const std::exception*) {
            EXPECT_EQ(proc, QStringLiteral("VESA8:CheckCanvas"));
            EXPECT_EQ(text, QStringLiteral("Kein Canvas zugewiesen."));
            ++reports;
        });
    CheckCanvas();
    // One call gives two reports while neither Canvas1 nor Canvas2 is set.
    EXPECT_EQ(reports, 2);
    TRecordingCanvas c1, c2;
    Vesa8().Canvas1 = &c1;
    Vesa8().Canvas2 = &c2;
    Vesa8().WhiteClear = true;
    // The fill runs to the maxima found above, 49,49, and WhiteClear makes it white.
    ClearDevice();
    EXPECT_EQ(c1.Calls, QStringList{QStringLiteral("FillRect 0,0,49,49 brush=FFFFFF/0")});
    FillRectAll(QRect(1, 2, 3, 4), clRed);
    // c2 lists this call alone, so ClearDevice did not draw on it. Red appears as 0000FF because
    // the colour value holds red in its lowest byte.
    EXPECT_EQ(c2.Calls, QStringList{QStringLiteral("FillRect 1,2,3,4 brush=0000FF/0")});
    // The hook refers to the local counter, and the VESA8 state points to local controls and
    // canvases, so both must be undone before the test returns.
    SetErrorReportHook(old);
    ResetVesa8();
}
