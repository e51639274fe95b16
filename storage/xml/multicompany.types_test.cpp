/*
 * Checks the supplier rule, the numbering of new companies, the XML form of a company and the role
 * questions. The first three tests work on their own objects. The last one uses the process-wide
 * state, so it begins with ClassCreate and puts the switch and the type back at its end, which
 * ClassDestroy does not do.
 */
#include <gtest/gtest.h>

#include "storage/xml/multicompany.types.h"
#include "storage/xml/quorxmlneu.h"

namespace {

TEST(Company, SupplierKeysCompareByTheirFirstThreeCharacters) {
    TCompany c;
    EXPECT_TRUE(c.isSupplierAllowed("ABC"));  // no list yet
    c.ForbiddenSuppliers().Add(QStringLiteral("abc"));
    // An entry shorter than three characters blocks just the key equal to it, since the cut key
    // "XYZ" differs from "XY".
    c.ForbiddenSuppliers().Add(QStringLiteral("XY"));
    EXPECT_FALSE(c.isSupplierAllowed("ABCDE"));
    EXPECT_FALSE(c.isSupplierAllowed("XY"));
    EXPECT_TRUE(c.isSupplierAllowed("XYZ"));
    EXPECT_TRUE(c.isSupplierAllowed("AB"));
    // The admin flag wins although the list still holds "abc".
    c.SetIsAdminCompany(true);
    EXPECT_TRUE(c.isSupplierAllowed("ABC"));
}

TEST(Company, NewNumbersFollowTheHighest) {
    const struct {
        std::vector<int32_t> numbers;
        int32_t expected;
    } cases[] = {{{3, 7}, 8}, {{}, 1}, {{-1}, 1}, {{7, 3}, 8}};
    for (const auto& c : cases) {
        TCompanyList list;
        // AddNew gives a number of its own, which SetNumber then overwrites: for {3, 7} the first
        // company goes from 1 to 3, the second from 4 to 7, and the next one gets 8.
        for (int32_t n : c.numbers) list.AddNew(QStringLiteral("x"))->SetNumber(n);
        EXPECT_EQ(list.AddNew(QStringLiteral("new"))->number(), c.expected);
    }
    // In this fresh list "a" gets number 1 and "b" number 2, so user "HUBER" and number 2 both
    // lead to index 1.
    TCompanyList list;
    list.AddNew(QStringLiteral("a"))->Users().Add(QStringLiteral("Meier"));
    list.AddNew(QStringLiteral("b"))->Users().Add(QStringLiteral("Huber"));
    EXPECT_EQ(list.IndexOfUser(QStringLiteral("HUBER")), 1);
    EXPECT_EQ(list.IndexOfUser(QStringLiteral("none")), -1);
    EXPECT_EQ(list.IndexByNumber(2), 1);
}

TEST(Company, XmlRoundTripAndDefaults) {
    auto x = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("companies"),
                                    QStringLiteral("UTF-16"), false);
    TQuorXMLNode* e = x->DocumentNode()->AddChild(QStringLiteral("company"));
    TCompany c;
    c.SetNumber(4);
    c.SetName(QStringLiteral("Händler & Co"));
    c.SetIsDealer(true);
    c.SetOwnLabourHours(false);
    c.SaveToXml(e);
    auto text = x->XMLText()->Text();
    // Pins the attribute order and the optional parts: users appears although no user was added,
    // while admin and forbiddensuppliers are absent. The ampersand is escaped and "ä" stays a
    // plain character.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<company number=\"4\" name=\"Händler &amp; Co\" profile=\"0\" dealer=\"1\" ownglass=\"0\" "
        "ownlabourhours=\"0\" ownsystempreferences=\"1\" owncalculation=\"1\" "
        "ownpositionlibrary=\"1\"><users/></company>")))
        << text.toStdString();

    c.SetIsAdminCompany(true);
    c.Users().Add(QStringLiteral("anna"));
    c.Users().Add(QStringLiteral("bert"));
    c.ForbiddenSuppliers().Add(QStringLiteral("ABC"));
    // The element already carries the first save, so from here on saving must replace content and
    // not add to it.
    c.SaveToXml(e);
    c.SaveToXml(e);  // a second save replaces the lists
    TCompany back;
    back.LoadFromXml(e);
    EXPECT_EQ(back.number(), 4);
    EXPECT_EQ(back.name(), QStringLiteral("Händler & Co"));
    EXPECT_TRUE(back.isAdminCompany());
    EXPECT_FALSE(back.OwnLabourHours());
    // Two saves with these lists went into the same element; appending would have given four users
    // and two suppliers.
    EXPECT_EQ(back.Users().Count(), 2);
    EXPECT_TRUE(back.hasUser(QStringLiteral("BERT")));
    EXPECT_EQ(back.ForbiddenSuppliers().Count(), 1);

    // An emptied list must take its element away, or a later load would bring the old suppliers
    // back.
    c.ForbiddenSuppliers().Clear();
    c.SaveToXml(e);
    EXPECT_EQ(e->GetElementByTagName(QStringLiteral("forbiddensuppliers")), nullptr);

    TQuorXMLNode* bare = x->DocumentNode()->AddChild(QStringLiteral("company"));
    // An empty attribute value must read as false, just like a missing attribute.
    bare->SetAttribute(QStringLiteral("dealer"), QString());
    TCompany d;
    d.SetNumber(9);
    d.Users().Add(QStringLiteral("keep"));
    d.LoadFromXml(bare);
    // The 9 set before is overwritten, because the missing number attribute reads as 0.
    EXPECT_EQ(d.number(), 0);
    EXPECT_FALSE(d.IsDealer());
    EXPECT_TRUE(d.OwnLabourHours());
    EXPECT_TRUE(d.OwnPositionLibrary());
    EXPECT_EQ(d.Users().Count(), 1);  // no users element: the list stays
}

TEST(MultiCompanyData, RolesFollowTheCurrentAndActingCompany) {
    TMultiCompanyData::ClassCreate();
    TCompanyList& list = TMultiCompanyData::Companies();
    TCompany* admin = list.AddNew(QStringLiteral("Producer"));
    admin->SetIsAdminCompany(true);
    TCompany* dealer = list.AddNew(QStringLiteral("Dealer"));
    // An admin and a dealer are in the list, but without the switch and a current company there
    // are no roles yet.
    EXPECT_FALSE(TMultiCompanyData::isMultiCompany());
    EXPECT_FALSE(TMultiCompanyData::IsDealer());

    TMultiCompanyData::SetMultiCompany(true);
    // No acting company is set, so the dealer's own flag decides the answers below.
    TMultiCompanyData::SetCurrentCompany(dealer);
    TMultiCompanyData::SetCompanyType(TMultiCompanyType::EPL_Only);
    EXPECT_TRUE(TMultiCompanyData::IsDealer());
    EXPECT_TRUE(TMultiCompanyData::IsDealerCompany());
    EXPECT_TRUE(TMultiCompanyData::IsEPLOnly());
    EXPECT_TRUE(TMultiCompanyData::IsDealerTypeNoAdmin({TMultiCompanyType::EPL_Only}));
    EXPECT_FALSE(TMultiCompanyData::IsProducerAtDealer());

    TMultiCompanyData::SetActingCompany(admin);  // the producer works in the dealer's data
    // The current company is still the dealer; the acting one alone turns these four answers
    // round.
    EXPECT_TRUE(TMultiCompanyData::isMultiCompanyAdmin());
    EXPECT_TRUE(TMultiCompanyData::IsProducerAtDealer());
    EXPECT_FALSE(TMultiCompanyData::IsDealer());
    EXPECT_FALSE(TMultiCompanyData::IsEPLOnly());

    TMultiCompanyData::SetCompanyType(TMultiCompanyType::Full);
    EXPECT_TRUE(
        TMultiCompanyData::IsCompanyType({TMultiCompanyType::Full, TMultiCompanyType::EPL_Only}));
    EXPECT_FALSE(TMultiCompanyData::IsCompanyType({TMultiCompanyType::Simple_Calc}));
    // Bit 9 does not fit the 8-bit set: 1 << 9 is 512, which the cast cuts to 0, and Contains also
    // refuses values above 7.
    TMultiCompanyData::SetCompanyType(TMultiCompanyType(9));
    EXPECT_FALSE(TMultiCompanyData::IsCompanyType({TMultiCompanyType(9)}));

    EXPECT_EQ(TMultiCompanyData::GetCompanyByName(QStringLiteral("dealer")), dealer);
    EXPECT_EQ(TMultiCompanyData::GetCompanyByNumber(1), admin);
    EXPECT_EQ(TMultiCompanyData::GetAdminCompany(), admin);
    // The lookup goes by the flag and not by position or number, so clearing it leaves no admin
    // company.
    admin->SetIsAdminCompany(false);
    EXPECT_EQ(TMultiCompanyData::GetAdminCompany(), nullptr);

    // Frees the list, so admin, dealer and the reference list must not be used after this.
    TMultiCompanyData::ClassDestroy();
    TMultiCompanyData::SetMultiCompany(false);
    TMultiCompanyData::SetCompanyType(TMultiCompanyType::None);
    EXPECT_FALSE(TMultiCompanyData::isMultiCompany());
}

}  // namespace
