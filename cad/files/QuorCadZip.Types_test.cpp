/*
 * Checks that the search info keeps exactly what its setters are given, field by field. The first
 * test runs the setters named after a kind, one as a sequence on a shared object and the others
 * from a table, each on a fresh object. The second fills one object, clones it, changes the clone
 * and clears the first one, so that lost, leaked or shared fields show up.
 */
#include <gtest/gtest.h>

#include "cad/files/QuorCadZip.Types.h"

namespace {

TEST(CadSearchInfo, NewInfoIsEmptyAndKindSettersTouchOnlyTheirFields) {
    auto info = NewCadSearchInfo();
    EXPECT_EQ(info->GetSearchType(), csrst_undefined);
    EXPECT_TRUE(info->GetNummer().isEmpty());
    EXPECT_TRUE(info->GetSystem().isEmpty());
    EXPECT_EQ(info->GetSubIndex(), 0);
    EXPECT_EQ(info->GetSubIndexMaterialPaket(), 0);
    EXPECT_FALSE(info->GetResolveDrawingCallback());

    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow: written in one piece, the 1 would become part of the escape.
    info->SetTuerbesch(TShortString("T\xFC"
                                    "1"),
                       7, 3);
    // No Clear in between, so the values 7 and 3 from the call above must survive this one.
    info->SetKfm(TShortString("4711"));
    EXPECT_EQ(info->GetSearchType(), csrst_Kfm);
    EXPECT_EQ(info->GetNummer(), QByteArray("4711"));
    EXPECT_EQ(info->GetArt(), 7);  // kept from the door fitting
    EXPECT_EQ(info->GetSubIndex(), 3);

    // One row for each setter: the call, the kind it must leave, and the getter for its second
    // text, which is null for SetSerie because that takes only a number.
    struct Case {
        std::function<void(ICadSearchInfo&)> set;
        tCadSearchRecType kind;
        std::function<QByteArray(const ICadSearchInfo&)> second;
    };
    // Two different texts, so that a setter storing its arguments the wrong way round is caught.
    const TShortString n("N"), s("S");
    const Case cases[] = {
        {[&](ICadSearchInfo& i) { i.SetKfmWithTechData(s, n, 2); }, csrst_KfmWithTechData,
         [](const ICadSearchInfo& i) { return i.GetSystem(); }},
        {[&](ICadSearchInfo& i) { i.SetSerie(n); }, csrst_Serie, nullptr},
        {[&](ICadSearchInfo& i) { i.SetMaterialPaket(n, s, 9); }, csrst_MaterialPaket,
         [](const ICadSearchInfo& i) { return i.GetSerieMaterialPaket(); }},
        {[&](ICadSearchInfo& i) { i.SetTechUnterK(s, n); }, csrst_TechUnterK,
         [](const ICadSearchInfo& i) { return i.GetTechUnterkSystem(); }},
        {[&](ICadSearchInfo& i) { i.SetGlasLuefter(s, n); }, csrst_GlasLuefter,
         [](const ICadSearchInfo& i) { return i.GetLueftHerst(); }},
        {[&](ICadSearchInfo& i) { i.SetRegelPaket(s, n); }, csrst_RegelPaket,
         [](const ICadSearchInfo& i) { return i.GetRegelpaketSerie(); }},
    };
    for (const Case& c : cases) {
        // A fresh object for each row; a reused one could pass on a value left by the row before.
        TCadSearchInfo i;
        c.set(i);
        EXPECT_EQ(i.GetSearchType(), c.kind);
        EXPECT_EQ(i.GetNummer(), QByteArray("N"));
        if (c.second) {
            EXPECT_EQ(c.second(i), QByteArray("S")) << int(c.kind);
        }
    }
}

TEST(CadSearchInfo, ClearKeepsTheKeysAndCloneIsIndependent) {
    auto info = NewCadSearchInfo();
    info->SetKfmWithTechData(TShortString("SYS"), TShortString("A1"), 4);
    info->SetSubIndex(5);
    // Replaces the kind and the number but leaves the system "SYS", art 4 and sub-index 5 from the
    // calls above, which the clone must then show.
    info->SetMaterialPaket(TShortString("A1"), TShortString("SER"), 6);
    info->SetUseEntryGuidForAdd(true);
    info->SetEntryGuidForAdd("0123456789ABCDEF0123456789ABCDEF");
    info->SetDontBanPreviewLayer(true);
    int calls = 0;
    info->SetResolveDrawingCallback([&](const ICadSearchInfoPtr&, TObject*) {
        ++calls;
        return std::unique_ptr<TStream>();
    });

    auto clone = info->Clone();
    EXPECT_EQ(clone->GetSearchType(), info->GetSearchType());
    EXPECT_EQ(clone->GetNummer(), info->GetNummer());
    EXPECT_EQ(clone->GetSystem(), QByteArray("SYS"));
    EXPECT_EQ(clone->GetArt(), 4);
    EXPECT_EQ(clone->GetSubIndex(), 5);
    EXPECT_EQ(clone->GetSerieMaterialPaket(), QByteArray("SER"));
    EXPECT_EQ(clone->GetSubIndexMaterialPaket(), 6);
    EXPECT_TRUE(clone->GetUseEntryGuidForAdd());
    EXPECT_EQ(clone->GetEntryGuidForAdd(), info->GetEntryGuidForAdd());
    EXPECT_TRUE(clone->GetDontBanPreviewLayer());
    clone->GetResolveDrawingCallback()(clone, nullptr);
    EXPECT_EQ(calls, 1);  // the callback is shared
    clone->SetNummer("OTHER");
    EXPECT_EQ(info->GetNummer(), QByteArray("A1"));

    // From here on the cleared fields are checked first, then the keys that have to survive.
    info->Clear();
    EXPECT_EQ(info->GetSearchType(), csrst_undefined);
    EXPECT_TRUE(info->GetNummer().isEmpty());
    EXPECT_TRUE(info->GetEntryGuidForAdd().isEmpty());
    EXPECT_FALSE(info->GetUseEntryGuidForAdd());
    EXPECT_FALSE(info->GetDontBanPreviewLayer());
    EXPECT_FALSE(info->GetResolveDrawingCallback());
    EXPECT_EQ(info->GetSystem(), QByteArray("SYS"));
    EXPECT_EQ(info->GetArt(), 4);
    EXPECT_EQ(info->GetSubIndex(), 5);
    EXPECT_EQ(info->GetSubIndexMaterialPaket(), 6);
}

}  // namespace
