/*
 * Checks the mapping of composite codes to layers, the distilling of small drawings built in
 * memory, and the article functions that get their drawing through a hook. Drawing builds the
 * input from kind, layer and extra type; Layers and Bits turn what is left and what is answered
 * into plain lists to compare. The hook refers to locals of the last test, which therefore removes
 * it before it ends.
 */
#include <gtest/gtest.h>

#include "cad/files/CAD.LayerCompositeAssignment.h"
#include "cad/files/QuorCadZip.Hooks.h"

namespace {

// One entity of a test drawing. The extra type is used only for kind 7, and its default lets the
// entity take part in the distilling.
struct E {
    uint8_t typ;  // entity kind
    uint8_t layer;
    uint8_t extra = EXTRA_AREA;
};

// Adds the entities in the order of the list, on which the expected layers rely. Kind 7 gets an
// extra record, the others go in without one.
std::unique_ptr<tCompCad> Drawing(std::initializer_list<E> ents) {
    auto d = std::make_unique<tCompCad>(QStringLiteral("T"));
    for (const E& e : ents) {
        tCadRealEnt ent{};
        ent.typ = e.typ;
        ent.layer = e.layer;
        ent.p1 = tKoordRec{1, 1};
        if (e.typ == 7) {
            tCadExtraEnt extra{};
            extra.typ = e.extra;
            d->AddEnt(ent, extra);
        } else {
            d->AddSimpleEnt(ent);
        }
    }
    return d;
}

// One number per entity, in drawing order and with duplicates; entities count from 1.
std::vector<int> Layers(const tCadArray& d) {
    std::vector<int> layers;
    for (int i = 1; i <= d.GetSize(); ++i) {
        tCadRealEnt ent;
        d.GetSimpleEnt(i, ent);
        layers.push_back(ent.layer);
    }
    return layers;
}

// The members in ascending order, over the 256 values that a uint8_t layer can have.
std::vector<int> Bits(const tLayerSet& s) {
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        if (s.test(size_t(i))) v.push_back(i);
    return v;
}

TEST(LayerCompositeAssignment, CompositeCodesMapToLayers) {
    struct Case {
        uint8_t pos, prof, layer;
        bool foam;
    };
    // The ends of the code ranges are covered: 12 and 20 give layer 4, 23 and 27 give 3, and 28
    // gives none. {9, 3} shows the profile's code winning over the position's.
    const Case cases[] = {{0, 1, 1, false},   {0, 4, 1, false},  {9, 3, 2, false},
                          {2, 0, 2, false},   {0, 5, 2, false},  {0, 23, 3, false},
                          {0, 27, 3, false},  {0, 12, 4, false}, {0, 20, 4, false},
                          {0, 21, 5, false},  {0, 22, 5, false}, {0, '\'', 1, false},
                          {0, '(', 2, false}, {0, ')', 1, true}, {0, '*', 2, true},
                          {0, 7, 0, false},   {0, 28, 0, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails.
        bool foam = !c.foam;
        EXPECT_EQ(TLayerCompositeAssignment::GetLayerForComposite(c.pos, c.prof, foam), c.layer)
            << int(c.prof);
        EXPECT_EQ(foam, c.foam) << int(c.prof);
    }
    EXPECT_EQ(TLayerCompositeAssignment::GetCompositeLayerName('*'),
              QStringLiteral("PA-Steg mit Schaum"));
    EXPECT_EQ(TLayerCompositeAssignment::GetCompositeLayerName(25), QStringLiteral("Stahl"));
    EXPECT_EQ(TLayerCompositeAssignment::GetCompositeLayerName(7), QString());
}

TEST(LayerCompositeAssignment, DistillKeepsTheVariantOfTheComposite) {
    using L = TSimplificationLevel;
    // kept lists the layers of the entities left in the drawing, result the set that is answered.
    // They differ where entities outside the distilling stay: one of kind 0 on layer 1 appears in
    // kept only.
    struct Case {
        const char* what;
        std::initializer_list<E> ents;
        uint8_t pos, prof;
        L level;
        bool fallBack;
        std::vector<int> kept, result;
    };
    const Case cases[] = {
        {"position code 2",
         {{7, 0}, {7, 1}, {7, 2}, {7, 6}},
         2,
         0,
         L::Original,
         false,
         {0, 2},
         {0, 2}},
        {"no layer-0 entities", {{7, 1}, {7, 2}, {7, 6}}, 2, 0, L::Original, false, {2}, {2}},
        {"profile code wins", {{7, 1}, {7, 2}}, 2, 1, L::Original, false, {1}, {1}},
        {"with foam",
         {{7, 0}, {7, 1}, {7, 2}, {7, 6}},
         0,
         ')',
         L::Original,
         false,
         {0, 1, 6},
         {0, 1, 6}},
        {"code 7: the first present layer",
         {{7, 0}, {7, 3}, {7, 2}},
         7,
         0,
         L::Original,
         false,
         {0, 2},
         {0, 2}},
        {"missing variant falls to the base layer and its first layer",
         {{7, 0}, {7, 3}, {7, 4}},
         1,
         0,
         L::Original,
         false,
         {0, 3},
         {0, 3}},
        {"other entities stay",
         {{0, 1}, {7, 7}, {7, 199}, {7, 1, EXTRA_SIMPLIFICATION}, {7, 2}},
         2,
         0,
         L::Original,
         false,
         {1, 7, 199, 1, 2},
         {2}},
        {"level two without its layers",
         {{7, 0}, {7, 1}, {7, 2}},
         2,
         0,
         L::Two,
         false,
         {0, 1, 2},
         {}},
        {"level two falls back", {{7, 0}, {7, 1}, {7, 2}}, 2, 0, L::Two, true, {0, 2}, {0, 2}},
        {"level two",
         {{7, 0}, {7, 1}, {7, 210}, {7, 211}, {7, 212}, {7, 202}},
         2,
         0,
         L::Two,
         false,
         {210, 212},
         {210, 212}},
    };
    for (const Case& c : cases) {
        // Each case gets a new drawing, since distilling deletes from it.
        auto d = Drawing(c.ents);
        const tLayerSet r =
            TLayerCompositeAssignment::DistillArray(d.get(), c.pos, c.prof, c.level, c.fallBack);
        EXPECT_EQ(Layers(*d), c.kept) << c.what;
        EXPECT_EQ(Bits(r), c.result) << c.what;
    }
    EXPECT_TRUE(TLayerCompositeAssignment::DistillArray(nullptr, 1, 1, L::Original, true).none());
}

// Has both bases, because the function receives a TObject and casts across to the tag interface.
// Tag 2 asks for layer 2.
class TTaggedItem : public TObject, public ICadListItemTag {
public:
    int32_t GetTag() const override { return 2; }
};

TEST(LayerCompositeAssignment, ArticleDrawingsThroughTheHook) {
    auto source = Drawing({{7, 0}, {7, 1}, {7, 2}, {7, 201}, {7, 202}});
    TMemoryStream stored;
    source->SaveToStream(stored, true);
    QByteArray asked;
    // Every request gets a new stream over the same saved bytes; the number is noted to check that
    // it reaches the hook.
    SetFindArticleCadStreamHook([&](const TShortString& n) -> std::unique_ptr<TStream> {
        asked = n.Bytes();
        if (n == TShortString("NONE")) return nullptr;
        return std::make_unique<TMemoryStream>(stored.Bytes());
    });
    auto info = NewCadSearchInfo();
    info->SetKfm(TShortString("4711"));

    TTaggedItem item;
    auto s = TLayerCompositeAssignment::GetDistilledDrawingStream(info, &item);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(asked, QByteArray("4711"));
    tCadArray back(QStringLiteral("B"));
    s->SetPosition(0);
    back.LoadFromStream(*s);
    EXPECT_EQ(Layers(back), (std::vector<int>{0, 2}));  // other levels' layers go too
    TObject plain;
    // Without the tag interface the answer is an empty stream, not null.
    EXPECT_EQ(TLayerCompositeAssignment::GetDistilledDrawingStream(info, &plain)->Size(), 0);

    // Code 1 finds 0 and 1 at the original level and 201 at level one, where layer 200 has no
    // entity. Level three has neither 221 nor 220, so it is left out and two drawings remain.
    const TDistilledDrawings levels = TLayerCompositeAssignment::GetDistilledDrawing(
        info, 1,
        {TSimplificationLevel::Original, TSimplificationLevel::One, TSimplificationLevel::Three});
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(Layers(*levels.at(TSimplificationLevel::Original)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Layers(*levels.at(TSimplificationLevel::One)), (std::vector<int>{201}));
    EXPECT_EQ(
        TLayerCompositeAssignment::GetDistilledOrDefaultDrawingStream(TShortString("NONE"), 1),
        nullptr);
    // With the hook gone no article has a drawing, and the map stays empty.
    SetFindArticleCadStreamHook(nullptr);
    EXPECT_TRUE(TLayerCompositeAssignment::GetDistilledDrawing(TShortString("4711"), 1,
                                                               {TSimplificationLevel::Original})
                    .empty());
}

}  // namespace
