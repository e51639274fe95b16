/*
 * Checks the texture classes at their edges: angles near 0 and 360, turns in each mode, the byte
 * layout of the records and the id rules of the container. The reference test also passes an
 * object through the handle table, which must be able to clone it. Expected values are worked out
 * by hand, so a change to the tolerance or the record layout shows up here.
 */
#include <gtest/gtest.h>

#include "cad/model/CAD.Textures.h"
#include "cad/model/CadHandleTable.h"

TEST(CadTextures, AngleNormalisationAtTheToleranceEdges) {
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {{-90, 270},  {720, 0},         {359.99999999999, 0}, {45, 45},
                          {-360, 0},   {-1e-12, -1e-12}, {1e-12, 1e-12},       {370, 10},
                          {-725, 355}, {359.9, 359.9}};
    // The angles go through the constructor, which shows that no reference can be built with an
    // angle that was not normalised.
    for (const auto& c : cases) {
        TCADTextureReference r(ShortString<255>("T"), kTextureTiled, c.in, tKoord{});
        EXPECT_NEAR(r.AngleDeg(), c.out, 1e-9) << c.in;
    }
    // The loop's 1e-9 margin cannot tell -1e-12 from 0, so the exact value is tested here.
    EXPECT_EQ(NormalizeTextureAngle(-1e-12), -1e-12);  // equal to 0: unchanged
}

TEST(CadTextures, RotateByMode) {
    TCADTextureReference tiled(ShortString<255>("T"), kTextureTiled, 0, tKoord{10, 0});
    tiled.Rotate(90);
    EXPECT_NEAR(tiled.AngleDeg(), 90, 1e-12);
    EXPECT_NEAR(tiled.Translation().X, 0, 1e-9);
    EXPECT_NEAR(tiled.Translation().Y, -10, 1e-9);
    // Mode 0 is neither tiled nor single, so the turned offset keeps its sign: (0, 10) instead of
    // (0, -10).
    TCADTextureReference none(ShortString<255>("T"), 0, 0, tKoord{10, 0});
    none.Rotate(90);
    EXPECT_NEAR(none.Translation().X, 0, 1e-9);
    EXPECT_NEAR(none.Translation().Y, 10, 1e-9);
    // 300 + 90 = 390 wraps to 30.
    TCADTextureReference single(ShortString<255>("T"), kTextureSingle, 300, tKoord{3, 4});
    single.Rotate(90);
    EXPECT_NEAR(single.AngleDeg(), 30, 1e-9);
    EXPECT_NEAR(single.Translation().X, -4, 1e-9);
    EXPECT_NEAR(single.Translation().Y, -3, 1e-9);
}

TEST(CadTextures, ReferenceEqualsCloneAndRecord) {
    TCADTextureReference a(ShortString<255>("Holz"), kTextureTiled, 12.5, tKoord{1, 2});
    TCADTextureReference b(ShortString<255>("holz"), kTextureTiled, 12.5, tKoord{1, 2});
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_TRUE(a.Equals(&a));
    EXPECT_FALSE(a.Equals(&b));
    auto c = a.Clone();
    EXPECT_TRUE(a.Equals(c.get()));
    const TCADTextureReferenceRec rec = a.ToRecord();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
    // Byte 0 is the length of "Holz" and bytes 1 to 4 its characters, so the zero tail starts at
    // 5.
    EXPECT_EQ(bytes[0], 4);
    for (int i = 5; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
    for (int i = 281; i < 381; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[256], kTextureTiled);
    // A stored angle outside the range is normalised on reading: -90 comes back as 270.
    TCADTextureReferenceRec odd = rec;
    odd.fAngleDeg = -90;
    auto back = TCADTextureReference::FromRecord(odd);
    EXPECT_EQ(back->AngleDeg(), 270);
    EXPECT_EQ(back->TextureId().Bytes(), QByteArray("Holz"));
    // The handle table copies a reference through Clone.
    const uint32_t h = CadHandles::Add(std::move(back));
    const uint32_t h2 = CadHandles::Clone(h);
    EXPECT_TRUE(CadHandles::Get<TCADTextureReference>(h2)->Equals(
        CadHandles::Get<TCADTextureReference>(h)));
    // The original and the clone have separate handles, and each must be released.
    CadHandles::Release(h);
    CadHandles::Release(h2);
}

TEST(CadTextures, TextureRecordAndContainer) {
    auto t = std::make_shared<TCADTexture>(ShortString<255>("A"), kTexturePng, 96,
                                           std::make_unique<TMemoryStream>());
    TCADTextureRec rec = t->ToRecord();
    // The unary plus makes a copy of the packed field, because the macro takes its arguments by
    // reference and the field may be unaligned.
    EXPECT_EQ(+rec.fTextureSize, 0);
    EXPECT_EQ(+rec.fDpi, 96);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
    for (int i = 267; i < 367; ++i) ASSERT_EQ(bytes[i], 0) << i;
    rec.fTextureSize = 999;  // not checked
    auto t2 = TCADTexture::FromRecord(std::make_unique<TMemoryStream>(QByteArray("png")), rec);
    EXPECT_EQ(t2->GetTextureStream()->Size(), 3);
    EXPECT_EQ(+t2->ToRecord().fTextureSize, 3);

    TCADTextureContainer c;
    EXPECT_FALSE(c.ContainsTextures());
    c.AddTexture(t);
    // t2 got its id from the record of t, so the two clash although their image bytes differ.
    EXPECT_THROW(c.AddTexture(t2), EListError);  // same id "A"
    EXPECT_EQ(c.TextureCount(), 1);
    EXPECT_EQ(c.GetTexture(ShortString<255>("A")), t);
    EXPECT_EQ(c.GetTexture(ShortString<255>("a")), nullptr);
    EXPECT_EQ(c.TextureCount(), 1);
    EXPECT_EQ(c.Textures().size(), 1u);
    c.Clear();
    EXPECT_FALSE(c.ContainsTexture(ShortString<255>("A")));
}
