// Foil pictures of lamination surfaces and the decor behind a supplier colour's sub-colour.
#include "ui/combos/LaminationTextures.h"

#include <gtest/gtest.h>

#include "storage/language/quorresources.h"
#include "ui/combos/SurfaceColorItems.h"
#include "ui/combos/test_SurfaceFixture.h"

namespace {

TEST(LaminationTextures, ProviderGivesTheFoilPictureOfItsDecor) {
    // The provider reaches its suppliers and colours through program-wide files and not through
    // arguments, so the fixture has to live for the whole test.
    SurfaceFixture fixture;
    TLaminationTextureProvider provider(fixture.kDecorOak, tStHerstKey("ABC"));
    EXPECT_EQ(provider.GetTextureName(), QStringLiteral("Foil.SF0007.png"));
    EXPECT_EQ(provider.GetTextureDpi(), 150);
    const std::unique_ptr<TLaminationTexture> texture = provider.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Id(), fixture.kDecorOak);
    EXPECT_EQ(texture->Dpi(), 150);
    EXPECT_EQ(texture->Name(), QStringLiteral("Foil.SF0007.png"));
    ASSERT_NE(texture->Graphic(), nullptr);
    // One pixel of the picture shows that the image was really decoded, not merely that a graphic
    // object exists.
    EXPECT_EQ(texture->Graphic()->Image().pixelColor(3, 3), QColor(139, 90, 43));
    std::unique_ptr<TMemoryStream> stream = provider.GetTextureMemStream();
    ASSERT_NE(stream, nullptr);
    // Rewound so that decoding starts at the first byte; the stream the provider handed out must
    // be readable by the same provider.
    stream->SetPosition(0);
    EXPECT_NE(provider.GetTextureFromStream(stream.get()), nullptr);

    // A GUID no decor carries, or another supplier: nothing.
    for (const auto& [guid, key] :
         {std::pair{SurfaceFixture::Guid(0x99), "ABC"}, std::pair{fixture.kDecorOak, "DEF"},
          std::pair{fixture.kDecorOak, "ZZZ"}}) {
        // ZZZ already stops at the supplier lookup, the unknown GUID only at the decor rule; both
        // must look the same to the caller.
        TLaminationTextureProvider none(guid, tStHerstKey(key));
        EXPECT_EQ(none.GetTexture(), nullptr);
        EXPECT_EQ(none.GetTextureMemStream(), nullptr);
        EXPECT_TRUE(none.GetTextureName().isEmpty());
        EXPECT_EQ(none.GetTextureDpi(), 0);
    }
}

TEST(LaminationTextures, ColourCombinationsResolveOnTheSideWithADecor) {
    SurfaceFixture fixture;
    struct Case {
        int16_t kind;
        const char* text;
        const char* supplier;
        int side;
        bool resolves;
    };
    // The first row resolves and each later row changes one of its inputs, so a failing row points
    // at a single check.
    const Case cases[] = {
        {1001, "E1", "ABC", 1, true},   // the inside decor 7
        {1001, "E1", "ABC", 2, false},  // no outside decor
        {1001, "E1", "ABC", 3, false},  // no such side
        {1001, "XX", "ABC", 1, false},  // no such sub-colour
        {1001, "E1", "DEF", 1, false},  // the other supplier has no such colour
        {1001, "E1", "ZZZ", 1, false},  // no such supplier
        {999, "E1", "ABC", 1, false},   // kinds 1000 to 9999 only
        {10000, "E1", "ABC", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.text << c.supplier << c.side);
        // Starts out non-null on purpose: a refused combination must also clear the pointer, which
        // a null start could not show.
        std::unique_ptr<TLaminationTextureProvider> provider =
            std::make_unique<TLaminationTextureProvider>(TGUID{}, tStHerstKey("ABC"));
        EXPECT_EQ(TLaminationTextureProvider::TryToResolveColorCombination(
                      tStHerstKey(c.supplier), MakeOberfl(c.kind, QString::fromLatin1(c.text)),
                      c.side, provider),
                  c.resolves);
        EXPECT_EQ(provider != nullptr, c.resolves);
        if (provider) {
            // The inside decor number must lead to the same GUID that the provider test reads its
            // picture with.
            EXPECT_EQ(provider->SurfaceId(), fixture.kDecorOak);
        }
    }
}

}  // namespace
