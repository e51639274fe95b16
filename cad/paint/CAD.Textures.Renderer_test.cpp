/*
 * Runs the renderer against a recording canvas and compares the logged DrawImage lines, which hold
 * the target box and the source size but no pixels. The cache count tells whether an image was
 * decoded and kept, even where nothing was painted. Together the tests cover tile size, cache
 * keys, stretching, oblique tiling, and the cases that paint nothing or raise.
 */
#include <gtest/gtest.h>

#include "cad/paint/CAD.Textures.Renderer.h"
#include "cad/paint/test_PaintFixtures.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The stream holds PNG bytes whatever the kind says, so a test can pass an unknown kind with
// intact data. The colour is of no account, as the log does not show it.
ICADTexturePtr PngTexture(int w, int h, int dpi, uint8_t kind = kTexturePng) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return std::make_shared<TCADTexture>(ShortString<255>("wood"), kind, int16_t(dpi),
                                         std::make_unique<TMemoryStream>(EncodeImage(img, "PNG")));
}

// Built from two corners, both included, so it is 401 x 301 pixels, matching the renderer's rule
// for screen boxes.
const QRect kScreen(QPoint(0, 0), QPoint(400, 300));

}  // namespace

TEST(TextureRenderer, TilesAtThePhysicalSize) {
    TCADTextureRenderer r;
    TCADTextureReference ref(ShortString<255>("wood"), kTextureTiled, 0, tKoord{0, 0});
    TRecordingCanvas c;
    r.Draw(c, QRect(0, 0, 200, 100), kScreen,
           TCADTextureRenderInfo::Init(&ref, PngTexture(100, 50, 100), 0.5));
    // The calls come row by row, and with four tiles a row index 5 is the second tile of the
    // second row.
    const QStringList tiles = c.CallsOf(QStringLiteral("DrawImage"));
    // Round(1 in * 25.39999999 / 0.5) = 51, Round(0.5 in * 25.39999999 / 0.5) = 25.
    ASSERT_EQ(tiles.size(), 4 * 4);
    EXPECT_EQ(tiles[0], QStringLiteral("DrawImage 0,0,51,25 from 51x25"));
    EXPECT_EQ(tiles[5], QStringLiteral("DrawImage 51,25,51,25 from 51x25"));
    EXPECT_EQ(TCADTextureRenderer::TileSize(100, 100, 0.5), 51);
    // One pixel at 1000 dpi and 10 mm per pixel would be about 0.0025 device pixels; it is raised
    // to 1, which also keeps the divisions by the tile size valid.
    EXPECT_EQ(TCADTextureRenderer::TileSize(1, 1000, 10), 1);
}

TEST(TextureRenderer, CacheKeysByRightAngle) {
    // The decimal separator is part of the key, so it is fixed for these checks and put back
    // afterwards.
    const TFormatSettings old = SetFormatSettings(TFormatSettings::Invariant());
    EXPECT_EQ(TCADTextureRenderer::CacheKey("w", 1, 30), QStringLiteral("w_1_0.000"));
    EXPECT_EQ(TCADTextureRenderer::CacheKey("w", 1, 45), QStringLiteral("w_1_0.000"));
    EXPECT_EQ(TCADTextureRenderer::CacheKey("w", 1, 90), QStringLiteral("w_1_90.000"));
    EXPECT_EQ(TCADTextureRenderer::CacheKey("w", 2, -90), QStringLiteral("w_2_270.000"));
    TFormatSettings comma = TFormatSettings::Invariant();
    comma.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(comma);
    EXPECT_EQ(TCADTextureRenderer::CacheKey("w", 1, 90), QStringLiteral("w_1_90,000"));
    SetFormatSettings(old);

    TCADTextureRenderer r;
    const ICADTexturePtr tex = PngTexture(10, 20, 96);
    // Four angles make three entries, since 30 and 45 are both keyed as 0 and share the unturned
    // image.
    for (double a : {30.0, 45.0, 90.0, 270.0}) {
        TCADTextureReference ref(ShortString<255>("wood"), kTextureTiled, a, tKoord{0, 0});
        TRecordingCanvas c;
        r.Draw(c, QRect(0, 0, 50, 50), kScreen, TCADTextureRenderInfo::Init(&ref, tex, 1));
    }
    EXPECT_EQ(r.CacheCount(), 3);
    // A right-angle entry is turned: 10 x 20 becomes 20 x 10.
    TCADTextureReference turned(ShortString<255>("wood"), kTextureSingle, 90, tKoord{0, 0});
    TRecordingCanvas c;
    // The mode is part of the key, so this draw does not reuse the tiled 90 degree entry but
    // decodes and turns the image again.
    r.Draw(c, QRect(0, 0, 50, 50), kScreen, TCADTextureRenderInfo::Init(&turned, tex, 1));
    EXPECT_EQ(c.Calls, QStringList{QStringLiteral("DrawImage 0,0,50,50 from 20x10")});
}

TEST(TextureRenderer, WhatDrawsNothing) {
    TCADTextureRenderer r;
    TCADTextureReference tiled(ShortString<255>("wood"), kTextureTiled, 0, tKoord{0, 0});
    // Mode 0 is neither tiled nor single.
    TCADTextureReference none(ShortString<255>("wood"), 0, 0, tKoord{0, 0});
    TRecordingCanvas c;
    // Outside the screen: no paint, no cache entry.
    r.Draw(c, QRect(500, 500, 50, 50), kScreen,
           TCADTextureRenderInfo::Init(&tiled, PngTexture(8, 8, 96), 1));
    EXPECT_EQ(r.CacheCount(), 0);
    // Kind 5 is none of the four known ones, so the renderer leaves before it reads the stream.
    r.Draw(c, QRect(0, 0, 50, 50), kScreen,
           TCADTextureRenderInfo::Init(&tiled, PngTexture(8, 8, 96, 5), 1));
    EXPECT_EQ(r.CacheCount(), 0);
    r.Draw(c, QRect(0, 0, 50, 50), kScreen,
           TCADTextureRenderInfo::Init(&none, PngTexture(8, 8, 96), 1));
    // Checked after all three draws, so it covers each of them.
    EXPECT_TRUE(c.Calls.isEmpty());
    // The mode is looked at only when painting, so the image of the last draw was cached all the
    // same.
    EXPECT_EQ(r.CacheCount(), 1);
}

TEST(TextureRenderer, StretchedImageStartsAtTheTranslation) {
    TCADTextureRenderer r;
    TCADTextureReference ref(ShortString<255>("wood"), kTextureSingle, 0, tKoord{-2, 0});
    TRecordingCanvas c;
    r.Draw(c, QRect(10, 10, 40, 30), kScreen,
           TCADTextureRenderInfo::Init(&ref, PngTexture(8, 8, 96), 1));
    // -2 mm at 1 mm per pixel moves the left edge from 10 to 8. The right edge stays at 50, which
    // makes the width 42.
    EXPECT_EQ(c.Calls, QStringList{QStringLiteral("DrawImage 8,10,42,30 from 8x8")});
}

TEST(TextureRenderer, UnreadableAndHugeImagesRaise) {
    TCADTextureRenderer r;
    TCADTextureReference ref(ShortString<255>("wood"), kTextureTiled, 0, tKoord{0, 0});
    auto bad =
        std::make_shared<TCADTexture>(ShortString<255>("wood"), kTexturePng, int16_t(96),
                                      std::make_unique<TMemoryStream>(QByteArray("not a png")));
    TRecordingCanvas c;
    // The exception must pass through Draw to the caller; the count at the end shows that neither
    // failure left an entry.
    EXPECT_THROW(r.Draw(c, QRect(0, 0, 9, 9), kScreen, TCADTextureRenderInfo::Init(&ref, bad, 1)),
                 EInvalidGraphic);
    // A PNG header that claims 20000 x 10 pixels is refused before decoding.
    QByteArray png = EncodeImage(QImage(4, 4, QImage::Format_RGB32), "PNG");
    // Bytes 16 to 19 of a PNG hold the width, highest byte first: 0x00004E20 is 20000.
    png[16] = 0;
    png[17] = 0;
    png[18] = char(0x4E);
    png[19] = char(0x20);
    auto huge = std::make_shared<TCADTexture>(ShortString<255>("wood"), kTexturePng, int16_t(96),
                                              std::make_unique<TMemoryStream>(png));
    EXPECT_THROW(r.Draw(c, QRect(0, 0, 9, 9), kScreen, TCADTextureRenderInfo::Init(&ref, huge, 1)),
                 EInvalidGraphic);
    EXPECT_EQ(r.CacheCount(), 0);
}

TEST(TextureRenderer, RotatedTilingPaintsTheVisiblePartOnce) {
    TCADTextureRenderer r;
    TCADTextureReference ref(ShortString<255>("wood"), kTextureTiled, 30, tKoord{0, 0});
    TRecordingCanvas c;
    // The box runs from -100 to 200 and the screen starts at 0, so 200 x 50 pixels are visible.
    // They arrive as a single finished image, not as one call per tile.
    r.Draw(c, QRect(-100, 20, 300, 50), kScreen,
           TCADTextureRenderInfo::Init(&ref, PngTexture(8, 8, 96), 1));
    EXPECT_EQ(c.Calls, QStringList{QStringLiteral("DrawImage 0,20,200,50 from 200x50")});
}
