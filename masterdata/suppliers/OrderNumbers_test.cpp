/*
 * Checks how order numbers are built from patterns with placeholders such as %FL or %GA, using a
 * supplier's body, gasket, surface and decor rules and a sub-colour that points to them. Rules and
 * Sub give a matching set for the pattern tests; SupplierWithRules puts rules into a supplier for
 * the tests of sub-colours and complete resolution. Two process-wide hooks supply surface types
 * and variant names; a test that sets one clears it at its end.
 */
#include <gtest/gtest.h>

#include <map>

#include "masterdata/suppliers/placeholders.lamination.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Rules registers its body and gasket under these GUIDs and Sub refers to them, so the two fit
// together without further set-up.
const TGUID kBody = StringToGUID(QStringLiteral("{00000000-0000-0000-0000-0000000000B0}"));
const TGUID kGasket = StringToGUID(QStringLiteral("{00000000-0000-0000-0000-0000000000C0}"));

// Looks replacements up by the GUID of a rule. If there is none, r stays untouched and false tells
// the caller to keep the stored number.
class TReplacements : public IKfmPlaceholderReplacements {
public:
    std::map<TGUID, QString> Map;
    bool TryGetReplacement(const TGUID& g, QString& r) const override {
        auto it = Map.find(g);
        if (it == Map.end()) return false;
        r = it->second;
        return true;
    }
};

// Surface rules 3 and 5, a body and a gasket rule; rule 5 has a replacement "R5".
struct Rules {
    TSupplierOrderNumberGeneration Set;
    TReplacements Repl;
    Rules() {
        auto body = std::make_shared<TBodyOrderNumber>();
        body->SetGuid(kBody);
        body->SetOrderNumber(QStringLiteral("BO1"));
        Set.BodyOrderNumbers().push_back(body);
        auto gasket = std::make_shared<TGasketOrderNumber>();
        gasket->SetGuid(kGasket);
        gasket->SetOrderNumber(QStringLiteral("GA1"));
        Set.GasketOrderNumbers().push_back(gasket);
        // Each surface rule gets a fresh GUID; that of rule 5 is entered as a key in the
        // replacements, so the two rules show both outcomes.
        for (int id : {3, 5}) {
            auto s = std::make_shared<TSurfaceOrderNumber>();
            s->SetSurfaceID(id);
            s->SetGuid(CreateGUID());
            s->SetOrderNumber(QStringLiteral("S%1").arg(id));
            Set.SurfaceOrderNumbers().push_back(s);
            if (id == 5) Repl.Map[s->GetGuid()] = QStringLiteral("R5");
        }
    }
};

// The decors are surface IDs, with 0 for a side that has none.
ISupplierSubColorPtr Sub(int32_t inside, int32_t outside) {
    auto s = std::make_shared<TSupplierSubColor>();
    s->SetDecorInside(inside);
    s->SetDecorOutside(outside);
    s->SetBody(kBody);
    s->SetGasket(kGasket);
    s->SetOrderNumber(QStringLiteral("ON"));
    return s;
}

TEST(OrderNumbers, SurfacePlaceholderFollowsTheDecorSides) {
    Rules r;
    // The table covers the same decor on both sides, one side only, and two decors that no single
    // surface number can describe.
    struct Case {
        int32_t in, out;
        QString expected;
    } cases[] = {
        {5, 5, QStringLiteral("S5")},                  // the stored number, not the replacement
        {0, 5, QStringLiteral("R5")},                  // outside rule, resolved
        {5, 0, QStringLiteral("S5")},                  // inside rule as stored
        {3, 5, QStringLiteral("_Sonderanfertigung")},  // two different decors
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.Set.ResolveOrderNumber(Sub(c.in, c.out), QStringLiteral("%FL"), &r.Repl, {}),
                  c.expected)
            << c.in << "/" << c.out;
    // Asked for side by side, the decors 3 and 5 that %FL refused both resolve: %FI gives the
    // stored S3, %FO the replacement R5. %SL takes the text of the last argument as it is, hyphen
    // included.
    EXPECT_EQ(r.Set.ResolveOrderNumber(Sub(3, 5), QStringLiteral("%BO-%FI-%FO-%GA-%ON%SL"), &r.Repl,
                                       QStringLiteral("-65")),
              QStringLiteral("BO1-S3-R5-GA1-ON-65"));
    // Without a sub-colour only the stock length is replaced; the end marker goes.
    EXPECT_EQ(r.Set.ResolveOrderNumber(nullptr, QStringLiteral("A%BO\\B%SL"), nullptr,
                                       QStringLiteral("x")),
              QStringLiteral("A%BOBx"));
}

TEST(OrderNumbers, PseudoRulesAndColourGroups) {
    Rules r;
    // -1 is no surface of its own but marks a pseudo rule, which is then told by its GUID.
    auto s = Sub(-1, 0);
    s->SetDecorInsideGUID(ordernumberguids::AllDecors);
    EXPECT_EQ(r.Set.ResolveOrderNumber(s, QStringLiteral("%FI"), nullptr, {}),
              QStringLiteral("Alle"));
    // Naming a group in a surface rule is enough for a pseudo rule to appear for it; the next call
    // builds the entry.
    r.Set.SurfaceOrderNumbers()[0]->SetColorGroup(QStringLiteral("Holz"));
    const auto& groups = r.Set.ColorGroupToDecorDict();
    ASSERT_EQ(groups.size(), 1u);
    // Held by value, not by reference: the dictionary drops the entry further down, and its GUID
    // is still needed after that.
    const ISurfaceOrderNumberPtr group = groups.begin()->second;
    EXPECT_EQ(group->GetAlias(), QStringLiteral("Alle Dekore aus Farbgruppe Holz"));
    ISurfaceOrderNumberPtr found;
    EXPECT_TRUE(r.Set.FindSurfaceOrderNumber(-1, group->GetGuid(), found));
    EXPECT_EQ(found, group);
    // A group no surface rule uses any more goes at the next refresh.
    r.Set.SurfaceOrderNumbers()[0]->SetColorGroup(QString());
    EXPECT_TRUE(r.Set.ColorGroupToDecorDict().empty());
    // The lookup by GUID must forget the group too, not just the dictionary.
    EXPECT_FALSE(r.Set.FindSurfaceOrderNumber(-1, group->GetGuid(), found));
}

TEST(OrderNumbers, DecorSideTakesTheSurfaceTypeOfTheColour) {
    Rules r;
    // Colour 3 is painted and colour 5 has foil. Asking for another colour would make at() throw.
    std::map<int32_t, uint8_t> types{{3, 2}, {5, 1}};
    int asked5 = 0;
    // The hook refers to locals of this test, so it has to be cleared before they go out of scope.
    FindSurfaceColorHook = [&](int32_t id, bool, TSurfaceColorInfo& info) {
        if (id == 5) ++asked5;
        info.SurfaceType = types.at(id);
        return true;
    };
    // One rule wants paint and covers both sides, the other wants foil and the outside only.
    for (auto [side, type, nr] : {std::tuple{TDecorSide::Both, TSurfaceType::Paint, "BP"},
                                  std::tuple{TDecorSide::Outside, TSurfaceType::Foil, "OF"}}) {
        auto d = std::make_shared<TDecorOrderNumber>();
        d->SetDecorSide(side);
        d->SetSurfaceType(type);
        d->SetOrderNumber(QLatin1String(nr));
        r.Set.DecorOrderNumbers().push_back(d);
    }
    // Both sides with a painted inside colour: the outside colour is not asked.
    EXPECT_EQ(r.Set.GetDecorSideOrderNumber(Sub(3, 5), nullptr), QStringLiteral("BP"));
    EXPECT_EQ(asked5, 0);
    // With foil outside and nothing inside the second rule applies. The brackets are ordinary text
    // and pass through.
    EXPECT_EQ(r.Set.ResolveOrderNumber(Sub(0, 5), QStringLiteral("[%FS]"), nullptr, {}),
              QStringLiteral("[OF]"));
    // The same foil colour on the inside matches neither rule, which gives an empty number rather
    // than an error.
    EXPECT_EQ(r.Set.GetDecorSideOrderNumber(Sub(5, 0), nullptr), QString());
    FindSurfaceColorHook = nullptr;
}

TEST(OrderNumbers, XmlRoundTripAndEquality) {
    // Feeds the elements in the order they would follow each other in the XML. ActiveInVariant and
    // GasketOnlyAtBody name no rule, so they go to the body or gasket read just before; another
    // order would attach them wrongly. Element and attribute names are matched without regard to
    // case, hence "bodyordernumber" and "guid".
    auto read = [](TSupplierOrderNumberGeneration& set) {
        TStringDictionary body;
        body.Set(QStringLiteral("guid"), GUIDToString(kBody));
        body.Set(QStringLiteral("OrderNumber"), QStringLiteral("B"));
        set.ReadOrderNumberElement(QStringLiteral("bodyordernumber"), body);
        TStringDictionary var;
        var.Set(QStringLiteral("VarNumber"), QStringLiteral("4"));
        set.ReadOrderNumberElement(QStringLiteral("ActiveInVariant"), var);
        TStringDictionary gasket;
        gasket.Set(QStringLiteral("GUID"), GUIDToString(kGasket));
        set.ReadOrderNumberElement(QStringLiteral("GasketOrderNumber"), gasket);
        TStringDictionary only;
        only.Set(QStringLiteral("OnlyAtBodyGUID"), GUIDToString(kBody));
        set.ReadOrderNumberElement(QStringLiteral("GasketOnlyAtBody"), only);
        TStringDictionary surface;
        surface.Set(QStringLiteral("SurfaceID"), QStringLiteral("7"));
        surface.Set(QStringLiteral("GUID"),
                    QStringLiteral("{00000000-0000-0000-0000-000000000007}"));
        surface.Set(QStringLiteral("ColorGroup"), QStringLiteral("G"));
        set.ReadOrderNumberElement(QStringLiteral("SurfaceOrderNumber"), surface);
        TStringDictionary group;
        group.Set(QStringLiteral("ColorGroup"), QStringLiteral("G"));
        group.Set(QStringLiteral("GUID"), QStringLiteral("{00000000-0000-0000-0000-0000000000AA}"));
        set.ReadOrderNumberElement(QStringLiteral("ColorGroupToGUID"), group);
    };
    TSupplierOrderNumberGeneration a, b;
    read(a);
    read(b);
    EXPECT_TRUE(a.Equals(&b));
    ASSERT_EQ(a.BodyOrderNumbers().size(), 1u);
    EXPECT_EQ(a.BodyOrderNumbers()[0]->GetActiveInVariantList(), std::vector<int32_t>{4});
    EXPECT_EQ(a.GasketOrderNumbers()[0]->GetOnlyAtBody(), std::vector<TGUID>{kBody});
    // The stored group GUID is kept.
    EXPECT_EQ(a.ColorGroupToDecorDict().at(QStringLiteral("G"))->GetGuid(),
              StringToGUID(QStringLiteral("{00000000-0000-0000-0000-0000000000AA}")));
    // The alias does not count in the comparison, while the order number does.
    b.SurfaceOrderNumbers()[0]->SetAlias(QStringLiteral("other"));
    EXPECT_TRUE(a.Equals(&b));
    b.SurfaceOrderNumbers()[0]->SetOrderNumber(QStringLiteral("other"));
    EXPECT_FALSE(a.Equals(&b));
    // A surface rule without GUID gets a new one each reading.
    TStringDictionary bare;
    bare.Set(QStringLiteral("SurfaceID"), QStringLiteral("1"));
    TSupplierOrderNumberGeneration c, d;
    c.ReadOrderNumberElement(QStringLiteral("SurfaceOrderNumber"), bare);
    d.ReadOrderNumberElement(QStringLiteral("SurfaceOrderNumber"), bare);
    // Both sets read the same attributes and still differ, through their new GUIDs alone.
    EXPECT_FALSE(c.Equals(&d));
}

TEST(LaminationPlaceholders, KeepsPlaceholdersAndKnowsItsSet) {
    EXPECT_EQ(ReplaceLaminationPlaceholders(QStringLiteral("%BO / %FI")),
              QStringLiteral("%BO / %FI"));
    // The backslash marks the end of a placeholder and is removed, even though the placeholder
    // itself stays.
    EXPECT_EQ(ReplaceLaminationPlaceholders(QStringLiteral("%GA\\x")), QStringLiteral("%GAx"));
    EXPECT_EQ(TLaminationPlaceholderTools::PlaceholderToA(TLaminationPlaceholder::Surface),
              QStringLiteral("%FL"));
    EXPECT_EQ(
        TLaminationPlaceholderTools::GetPlaceholderValueByEnum(TLaminationPlaceholder::Gasket),
        QStringLiteral("Dichtungsfarbe"));
    TLaminationPlaceholderTools plain;
    EXPECT_EQ(plain.Placeholders().Count(), 5);
    TLaminationPlaceholderTools full;
    // The item data placeholders are shown on request and add two to the five.
    full.SetShowItemDataPlaceholder(true);
    EXPECT_EQ(full.getPlaceholders()->Count(), 7);
}

// ---- sub-colours ------------------------------------------------------------------------------

struct SupplierWithRules {
    // Set hands out a reference into this supplier, so rules added later are seen by sub-colours
    // that already point to it.
    TSupplierPtr Supplier = std::make_shared<TSupplier>();
    TSupplierOrderNumberGeneration& Set() { return Supplier->GetOrderNumberGeneration(); }
    ISurfaceOrderNumberPtr Surface(int32_t id, std::vector<int32_t> variants) {
        auto s = std::make_shared<TSurfaceOrderNumber>();
        s->SetSurfaceID(id);
        s->SetAlias(QStringLiteral("D%1").arg(id));
        s->SetOrderNumber(QStringLiteral("S%1").arg(id));
        // An empty list leaves the rule without variants, which means no restriction.
        for (int32_t v : variants) s->SetActiveInVariant(v, true);
        Set().SurfaceOrderNumbers().push_back(s);
        return s;
    }
};

TEST(SubColors, AvailableVariantsAreTheIntersectionOfTheRules) {
    SupplierWithRules w;
    // Sub-colours of 1 and 2 share variants 2 and 3, those of 3 and 4 share none.
    w.Surface(1, {1, 2, 3});
    w.Surface(2, {2, 3, 4});
    w.Surface(3, {1});
    w.Surface(4, {2});
    // The gasket rule names no variant and therefore must not narrow the result.
    auto gasket = std::make_shared<TGasketOrderNumber>();
    gasket->SetGuid(kGasket);
    w.Set().GasketOrderNumbers().push_back(gasket);
    // Variant 3 comes before 2 on purpose: the text below follows the order of the hook, while the
    // list of numbers is ascending.
    PriceVariantNamesHook = [] {
        return std::vector<std::pair<int32_t, QString>>{{3, QStringLiteral("Drei")},
                                                        {2, QStringLiteral("Zwei")}};
    };

    auto sub = Sub(1, 2);
    // Without a body the description has no part for it.
    sub->SetBody(GUID_NULL);
    sub->SetSubColorSupplier(w.Supplier);
    EXPECT_EQ(sub->GetAvailableVariantList(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(sub->GetAvailableVariants(), QStringLiteral("Drei, Zwei"));
    EXPECT_FALSE(sub->IsAvailableInVariant(1));
    EXPECT_EQ(sub->GetDescriptionText(),
              QStringLiteral("Innen: D1 / Außen: D2 / Dichtungsfarbe: Ohne"));

    auto none = Sub(3, 4);
    none->SetSubColorSupplier(w.Supplier);
    // {1} and {2} have nothing in common. This empty result means available nowhere and must not
    // be taken for a rule without variants.
    EXPECT_EQ(none->GetAvailableVariants(), QStringLiteral("Keine"));
    EXPECT_FALSE(none->IsAvailableInVariant(1));
    EXPECT_FALSE(none->IsAvailableInVariant(2));

    // Without its supplier a sub-colour answers from what was stored.
    auto stored = Sub(3, 4);
    stored->SetAvailableInVariant(7, true);
    EXPECT_TRUE(stored->IsAvailableInVariant(7));
    EXPECT_FALSE(stored->IsAvailableInVariant(1));
    // The decors are named through the rules of the supplier, so without one there is no text.
    EXPECT_EQ(stored->GetDescriptionText(), QString());
    // Cleared so that later tests do not get these two names.
    PriceVariantNamesHook = nullptr;
}

TEST(SubColors, ListFindsByNameAndForgetsRemoved) {
    TSupplierSubColorList list;
    auto a = std::make_shared<TSupplierSubColor>();
    a->SetColorName(QStringLiteral("Eiche"));
    auto b = std::make_shared<TSupplierSubColor>();
    // The same name twice: the search returns the one added first.
    b->SetColorName(QStringLiteral("Eiche"));
    b->SetRgbValue(5);
    list.Add(a);
    list.Add(b);
    t1Oberfl ref{};
    // No sub-colour here was given this number; the match is by name.
    ref.art = 77;
    ref.SetBez(ShortString<16>("Eiche"));
    EXPECT_EQ(list.FindColor(ref), a);
    list.Remove(a);
    // Removing a takes the name out of the search as well. b has the same name and stays in the
    // list, as toString shows, but is not found by it.
    EXPECT_EQ(list.FindColor(ref), nullptr);
    EXPECT_EQ(list.toString(), QStringLiteral("Eiche"));
    // A description entered by hand is not written once the sub-colour names rules.
    b->SetDescription(QStringLiteral("hand"));
    b->SetDecorInside(4);
    EXPECT_EQ(b->GetDescriptionText(), QString());
}

TEST(Supplier, ResolvesOrderNumbersOfItsColoursAndStockLengths) {
    SupplierWithRules w;
    w.Surface(5, {});
    auto color = std::make_shared<TSupplierColor>();
    auto sub = Sub(5, 5);
    sub->SetColorName(QStringLiteral("Nuss"));
    color->GetSubColorList().Add(sub);
    // The colour is filed under its surface number, the same 105 that ref carries; the sub-colour
    // is then found by the name Nuss.
    w.Supplier->GetColors().SetColor(105, color);
    auto ext = std::make_shared<TSupplierStockLengthExtension>();
    ext->SetExtension(QStringLiteral("L65"));
    // The extension belongs to exactly this length, so 6000 further down has none and %SL becomes
    // empty.
    w.Supplier->SetStockLengthExtension(6500, ext);
    t1Oberfl ref{};
    ref.art = 105;
    ref.SetBez(ShortString<16>("Nuss"));
    // Not laminated: no sub-colour reaches the rules.
    EXPECT_EQ(w.Supplier->ResolveOrderNumberFully(ref, QStringLiteral(" X%FL%SL "), 6500, nullptr),
              QStringLiteral("X%FLL65"));
    w.Supplier->SetIsLaminatedSupplier(true);
    // Now the sub-colour is found, and its decor 5 on both sides gives S5.
    EXPECT_EQ(w.Supplier->ResolveOrderNumberFully(ref, QStringLiteral("X%FL%SL"), 6000, nullptr),
              QStringLiteral("XS5"));
    EXPECT_EQ(w.Supplier->GetSupplierColor(ref), color);
    // A group that does not exist gives null, whereas setting a null list is refused with an
    // exception.
    EXPECT_EQ(w.Supplier->GetMSGroup(0, true), nullptr);
    EXPECT_THROW(w.Supplier->SetMSGroupList(nullptr), EArgumentNilException);
}

}  // namespace
