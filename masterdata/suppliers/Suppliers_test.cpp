/*
 * Tests the supplier file mostly from the outside: a test writes suppliers through
 * TSupplierXMLFile or puts hand-written XML into a temporary folder, then checks the text on disk
 * and what a reader gets from it. Writing follows one order: OpenRw, the change, Close, after
 * which the file's text is examined. Further tests cover a share that loses its link, input that
 * must stop reading and block writing, the list types by themselves, and the creation and removal
 * of the default instances. The global hooks and the registration list are shared state, so the
 * tests that use them put them back at their end.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "foundation/Basics.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/XmlFileIO.h"

namespace {

// Decodes the stored bytes first, so the checks compare characters and do not depend on the file's
// encoding.
QString TextOf(const QString& path) { return xmlfileio::DecodeTextFile(ReadTestFile(path)); }

const QString kHeader = QStringLiteral("<Suppliers>\r\n");
const QString kFooter = QStringLiteral("</Suppliers>\r\n");

// The names of the attributes of the first element named `element`, in order.
QStringList AttributeNames(const QString& text, const QString& element) {
    // The blank after the name keeps "<Supplier " from matching the root "<Suppliers>". It also
    // means that an element without attributes is not found and gives an empty list.
    const int at = text.indexOf(QLatin1Char('<') + element + QLatin1Char(' '));
    if (at < 0) return {};
    // The tag is taken to end at the first ">", so this works only while no attribute value before
    // it holds a bare one.
    const int end = text.indexOf(QLatin1Char('>'), at);
    QStringList names;
    static const QRegularExpression re(QStringLiteral("\\s([A-Za-z0-9]+)=\""));
    auto it = re.globalMatch(text.mid(at, end - at));
    while (it.hasNext()) names << it.next().captured(1);
    return names;
}

// Builds a supplier with scalar values and an entry in most of its lists, so that a value lost on
// the way to disk and back shows up in Equals. The MS groups stay empty. The round trip checks
// exact texts made from these values, so a change here usually needs one there.
TSupplierPtr FullSupplier() {
    auto s = std::make_shared<TSupplier>();
    s->SetKey("TSB");
    // One letter outside ASCII and one character beyond 16 bits, which QString holds as a
    // surrogate pair; both halves have to survive the file.
    s->SetShortName(QString::fromUcs4(U"Tür\U0001F600"));
    s->SetDescription(QStringLiteral("Größe"));
    s->SetVersion(7);
    // Day 45000 at 06:00. The quarter day makes the date's decimals part of the round trip.
    s->SetExpirationDate(45000.25);
    s->SetCurrency("EUR");
    s->SetIsCustomSupplier(true);
    s->SetIsStandalone(true);
    // Set explicitly because this state has three values: isFalse is written as an attribute,
    // while notFound leaves the attribute out.
    s->SetIsIndependent(TIsIndependentState::isFalse);
    s->SetCadPath("C:\\cad");
    s->SetHasAlternativeArticles(true);
    s->SetNameInKKP(QStringLiteral("KKP"));
    s->SetDistributorId(-4);
    s->SetMainLanguage(-2);
    s->SetProductId(99);
    s->SetColorKey("CK");
    s->SetIsHidden(true);
    s->SetCurrentPriceVariant(3);
    s->SetCurrentPriceVariantName(QStringLiteral("PV3"));
    s->SetDualColorDisplayOrder(zfr_ai);
    s->SetArticleNumberDisplayOption(TArticleNumberDisplayOption::EverythingWithColorNumber);
    s->SetTotalDeduction(1.5);
    s->SetTotalDeductionAnodised(2);
    s->SetIsLaminatedSupplier(true);
    s->SetMaterialGroupsDescription(TMaterialGroupsDescription::Ohne);
    s->SetUseOrderNumberReplacement(TUseOrderNumberReplacement::em_OnlyOvu);
    s->SetLengthReferenceForReinforcementProfiles(TReinforcementProfileLengthReference::Rebate);

    auto color = std::make_shared<TSupplierColor>();
    color->SetDescription(QStringLiteral("Weiß"));
    color->SetValidPriceVariants(5);
    TStHerstColPreis prices{};
    prices.MinBestellpreis = 12.5f;
    prices.Ruestkosten[2].Preis = 3.25f;
    prices.Ruestkosten[2].MinStangen = 4;
    color->SetPrices(prices);
    auto sub = std::make_shared<TSupplierSubColor>();
    sub->SetColorName(QStringLiteral("Eiche"));
    sub->SetColorType(105);
    sub->SetAvailableInVariant(2, true);
    color->GetSubColorList().Add(sub);
    s->GetColors().SetColor(105, color);
    s->GetVariables().SetVariable(3, QStringLiteral("var"));
    auto vd = std::make_unique<TSupplierVariantData>();
    vd->fVersion = 2;
    // Whole seconds on purpose: the text form "2024-03-01 10:20:30" has no milliseconds, so any
    // given here would be gone after reading.
    vd->fPriceLevel = EncodeDateTime(2024, 3, 1, 10, 20, 30, 0);
    // The supplier takes ownership and vd is empty afterwards, so its fields have to be filled
    // before this call.
    s->SetVariantData(1, std::move(vd));
    s->GetConnections().SetCornerConnection(2, "Eck");
    s->GetConnections().SetCornerConnectionType(2, 7);
    auto comb = std::make_shared<TDualColorCombination>();
    comb->SetColorTypeInside(5);
    comb->SetColorTypeOutside(7);
    comb->SetTargetColorType(9);
    s->GetDualColorCombinations().Add(comb);
    auto compound = std::make_shared<TProfileCompoundInfo>();
    compound->SetProfileCompound(aluminium);
    // The getter hands out the list itself, so the assignment changes the compound in place.
    compound->GetExcludedVariants() = {4};
    compound->SetEModul(70000.5);
    s->GetProfileCompoundData().push_back(compound);
    auto attr = std::make_shared<TSupplierSystemAttribute>();
    attr->SetSystemID(3);
    attr->SetSystemAttributeID(4);
    attr->GetPreselectedAt().Add(TStSystemAttributeSelection::Create(5, 0));
    attr->SetAvailableInVariant(6, true);
    s->GetSupplierSystemAttributeList().Add(attr);
    // The system ID stands twice, as the key and inside the value, and the two have to agree.
    s->GetSupplierSystemDict().Add(3,
                                   TSupplierSystem{3, TNumberOfSelections::ns_MultiSelection, 2});
    auto body = std::make_shared<TBodyOrderNumber>();
    body->SetGuid(StringToGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    body->SetOrderNumber(QStringLiteral("B1"));
    body->SetActiveInVariant(2, true);
    s->GetOrderNumberGeneration().BodyOrderNumbers().push_back(body);
    auto area = std::make_shared<TSupplierDiagramArea>();
    area->SetName(QStringLiteral("A"));
    s->GetDiagramAreaList().Add(area);
    auto ext = std::make_shared<TSupplierStockLengthExtension>();
    // 6000.5 has an exact float form, so it is written as "6000.5" without stray decimals and
    // equals the key passed to SetStockLengthExtension below.
    ext->SetStockLength(6000.5f);
    ext->SetExtension(QStringLiteral("-65"));
    s->SetStockLengthExtension(6000.5f, ext);
    return s;
}

TEST(SupplierFile, RoundTripOfEverySupplierValue) {
    TTestFolder dir;
    const TSupplierPtr original = FullSupplier();
    {
        // The writer lives in its own block and is closed and gone before the text is examined;
        // the reader further down is a new object, so its values come from the disk.
        TSupplierXMLFile f(dir.Path());
        f.CreateFile();
        f.OpenRw();
        f.AddEnt(original);
        f.Close();
    }
    const QString text = TextOf(dir.File(QStringLiteral("supplier.xml")));
    const QStringList names = AttributeNames(text, QStringLiteral("Supplier"));
    // Pins the number of attributes written for this supplier, so an attribute added to or dropped
    // from the writer has to be matched here. It is an ASSERT because at(10) and last() below need
    // a list that is long enough.
    ASSERT_EQ(names.size(), 48) << names.join(u',').toStdString();
    EXPECT_EQ(names.first(), QStringLiteral("Key"));
    EXPECT_EQ(names.at(10), QStringLiteral("IsIndependent"));
    EXPECT_EQ(names.last(), QStringLiteral("ReinforcementLengthReference"));
    // The base64 twin of the key TSB.
    EXPECT_TRUE(text.contains(QStringLiteral("KeyMime=\"VFNC\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("TotalDeduction=\"1.5\"")));
    // Trailing zeros and the point are trimmed, so a whole 2 is written as "2", not "2.0".
    EXPECT_TRUE(text.contains(QStringLiteral("TotalDeductionAnodised=\"2\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("StockLength=\"6000.5\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("PriceLevel=\"2024-03-01 10:20:30\"")));
    const QStringList order = {QStringLiteral("<Colors>"),
                               QStringLiteral("<Variables>"),
                               QStringLiteral("<Variants>"),
                               QStringLiteral("<Connections>"),
                               QStringLiteral("<DualColorCombinations>"),
                               QStringLiteral("<ProfileCompoundData>"),
                               QStringLiteral("<SupplierSystemAttributes>"),
                               QStringLiteral("<NumberOfSelectionsForGroups>"),
                               QStringLiteral("<OrderNumberGeneration>"),
                               QStringLiteral("<MSGroups"),
                               QStringLiteral("<DiagramAreas>"),
                               QStringLiteral("<StockLengthExtensions>"),
                               QStringLiteral("<VCS ")};
    // Starting at -1 makes a missing element fail too: indexOf then gives -1, which is never
    // greater than the last position. Each element has to begin after the one before it, so this
    // checks presence and order together.
    int last = -1;
    for (const QString& e : order) {
        const int at = text.indexOf(e);
        EXPECT_GT(at, last) << e.toStdString();
        last = at;
    }
    TSupplierXMLFile f(dir.Path());
    // Lower case and a fourth character: the lookup still has to arrive at TSB.
    const ISupplierPtr back = f.GetSupplier("tsbx", false);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(original.get()));
    EXPECT_EQ(back->GetIsIndependent(), TIsIndependentState::isFalse);
    EXPECT_EQ(back->GetShortName(), original->GetShortName());
    // Stops the test before the cast result is dereferenced if colour 105 did not come back.
    ASSERT_TRUE(back->GetColor(105));
    auto color = std::dynamic_pointer_cast<TSupplierColor>(back->GetColor(105));
    EXPECT_TRUE(color->IsPriceValid(3));
    EXPECT_EQ(color->GetSubColorList()[0]->GetAvailableVariantList(), std::vector<int32_t>{2});
}

// A save while the share's link is down or reconnecting waits for it with the wait dialog; a
// link that stays down ends in a time-out naming supplier.xml and the share.
TEST(SupplierFile, ASaveWaitsForALostShareAndNamesFileAndShareWhenItStaysLost) {
    TTestFolder dir;
    const QString name = dir.File(QStringLiteral("supplier.xml"));
    {
        TSupplierXMLFile f(dir.Path());
        f.CreateFile();
        f.OpenRw();
        f.AddEnt(FullSupplier());
        f.Close();
    }
    // Put in place only after the file has been prepared, so the setup above runs with the
    // ordinary clock and an undisturbed folder.
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(dir.Path());
    // Only the link fails here: locks reach other handles, held files may be replaced.
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    int shown = 0;
    OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode, const QString&) {
        ++shown;
    };
    for (const int err : {ENOTCONN, EIO, ESTALE}) {
        SCOPED_TRACE(err);
        // Differs in each round, since all three write the same key NEW; finding this text proves
        // that this round's save arrived and not an earlier one.
        const QString description = QStringLiteral("after %1").arg(err);
        {
            TSupplierXMLFile f(dir.Path());
            f.OpenRw();
            auto s = std::make_shared<TSupplier>();
            s->SetKey("NEW");
            s->SetDescription(description);
            f.WriteSupplier(s);
            // Reset after opening and writing, so that only dialogs shown during Close are
            // counted.
            shown = 0;
            // The link goes down between the edit and Close, so it is the save itself that meets
            // the lost share.
            share.DropLink(err, 5);
            f.Close();
            // One dialog for the whole wait, however many attempts the save makes meanwhile.
            EXPECT_EQ(shown, 1);
        }
        TSupplierXMLFile back(dir.Path());
        const ISupplierPtr s = back.GetSupplier("NEW", false);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetDescription(), description);
    }

    QString message;
    {
        TSupplierXMLFile f(dir.Path());
        f.OpenRw();
        auto s = std::make_shared<TSupplier>();
        s->SetKey("LOST");
        f.WriteSupplier(s);
        // Without the second argument the link does not come back by itself; it stays down until
        // Reconnect below.
        share.DropLink(ENOTCONN);
        // If Close does not throw, message stays empty and both checks at the end fail, so no
        // separate failure is needed here.
        try {
            f.Close();
        } catch (const Exception& e) {
            message = e.Message();
        }
        // Runs before the block ends, so the share is back when f is destroyed.
        share.Reconnect();
    }
    // The hook holds a reference to the local counter, so it has to be cleared while that counter
    // still lives.
    OnShowNetWaitDialog = nullptr;
    EXPECT_TRUE(message.contains("\"" + name + "\"")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(SysErrorMessageOnPath(WinErrorFromErrno(ENOTCONN), name)))
        << message.toStdString();
}

// Reads a hand-written supplier, saves it without a change and looks at the resulting text.
// Whatever differs from the input is therefore the doing of reading and writing alone.
TEST(SupplierFile, UnknownContentSurvivesAndEmptyContainersAreWritten) {
    TTestFolder dir;
    const QString path = dir.Put(
        QStringLiteral("supplier.xml"),
        StoredForm(
            kHeader +
            QStringLiteral("<Supplier Key=\"HUD\" KeyMime=\"////\" Future=\"x\">\r\n"
                           "<Later Id=\"1\"><Deeper K=\"v\"/></Later>\r\n"
                           "<OrderNumberGeneration><GasketOrderNumbers>"
                           "<GasketOrderNumber GUID=\"{11111111-2222-3333-4444-555555555555}\"/>"
                           "</GasketOrderNumbers></OrderNumberGeneration>\r\n"
                           "<Variants><SupplierVariantData Index=\"2\"/></Variants>\r\n"
                           "</Supplier>\r\n") +
            kFooter));
    {
        TSupplierXMLFile f(dir.Path());
        const ISupplierPtr s = f.GetSupplier(IndependentSupplierKey(), false);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetKeyForDisplay(), QStringLiteral("HUD"));
        // The input has no IsIndependent attribute. That must stay distinct from a stored false,
        // and the save below must not add the attribute.
        EXPECT_EQ(s->GetIsIndependent(), TIsIndependentState::notFound);
        f.OpenRw();
        // The object for editing goes straight back unaltered, which still makes the supplier's
        // element be written anew.
        f.WriteSupplier(f.GetSupplierForEditing(IndependentSupplierKey()));
        f.Close();
    }
    const QString text = TextOf(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Future=\"x\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Deeper K=\"v\"/>")));
    EXPECT_FALSE(text.contains(QStringLiteral("IsIndependent")));
    // Gasket rules alone are not written; an empty variant leaves an empty container.
    EXPECT_FALSE(text.contains(QStringLiteral("OrderNumberGeneration")));
    // Both spellings of an empty element mean the same in XML, so either one passes.
    EXPECT_TRUE(text.contains(QStringLiteral("<Variants/>")) ||
                text.contains(QStringLiteral("<Variants></Variants>")))
        << text.toStdString();
    // The input has none of these three containers, yet they are written. The search leaves out
    // the closing bracket so that it matches an empty element in either spelling.
    for (const char* c : {"MSGroups", "DiagramAreas", "StockLengthExtensions"})
        EXPECT_TRUE(text.contains(QStringLiteral("<%1").arg(QLatin1String(c)))) << c;
}

}  // namespace

namespace {

QString SupplierDoc(const QString& inner) {
    return kHeader + QStringLiteral("<Supplier Key=\"AAA\" KeyMime=\"QUFB\"/>\r\n") + inner +
           QStringLiteral("\r\n<Supplier Key=\"CCC\" KeyMime=\"Q0ND\"/>\r\n") + kFooter;
}

TEST(SupplierLists, CombinationsCompoundsAndSystemAttributesThroughTheirAccessors) {
    TDualColorCombinationList combinations;
    // The first two entries share the pair 5 and 7 with different targets, so the lookup below has
    // to choose between 9 and 11. The third differs only in its inside colour.
    for (auto [in, out, target] : {std::tuple{5, 7, 9}, {5, 7, 11}, {6, 7, 12}}) {
        auto c = std::make_shared<TDualColorCombination>();
        c->SetColorTypeInside(in);
        c->SetColorTypeOutside(out);
        c->SetTargetColorType(target);
        combinations.Add(c);
    }
    t1Oberfl inside{}, outside{};
    // The surfaces carry 105 and 107 while the list stores 5 and 7, so FindByColor has to match
    // across this difference of 100.
    inside.art = 105;
    outside.art = 107;
    ASSERT_TRUE(combinations.FindByColor(inside, outside));
    EXPECT_EQ(combinations.FindByColor(inside, outside)->GetTargetColorType(), 11);  // the last

    TProfileCompoundInfo compound;
    compound.SetProfileCompound(aluminium);
    compound.GetExcludedVariants() = {4};
    compound.SetEModul(70000.5);
    compound.SetDisplayableName(QStringLiteral("Alu"));
    const auto copy = compound.Clone();
    EXPECT_EQ(copy->GetProfileCompound(), aluminium);
    EXPECT_TRUE(copy->IsExcludedInVariant(4));
    EXPECT_DOUBLE_EQ(copy->GetEModul(), 70000.5);
    EXPECT_EQ(copy->GetDisplayableName(), QStringLiteral("Alu"));

    TSupplierSystemAttribute attribute;
    attribute.SetSystemID(3);
    attribute.SetSystemAttributeID(4);
    attribute.SetDrawingGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_TRUE(attribute.Equals(attribute.Clone().get()));  // both selection lists empty
    attribute.GetPreselectedAt().Add(TStSystemAttributeSelection::Create(5, 0));
    attribute.SetAvailableInVariant(2, true);
    const auto twin = attribute.Clone();
    EXPECT_TRUE(attribute.Equals(twin.get()));
    EXPECT_EQ(twin->GetVariantsList(), std::vector<int32_t>{2});
    EXPECT_FALSE(twin->IsAvailableInVariant(3));
    // Only the twin's list grows. If the clone shared its lists with the original, the two would
    // still be equal and the next check would fail.
    twin->GetOnlyAt().Add(TStSystemAttributeSelection::Create(6, 1));
    EXPECT_FALSE(attribute.Equals(twin.get()));
}

// Of the five areas only Oben and Unten stay: the others have no name, an empty one, or "name" in
// lower case. Of the two groups G1 stays but its "INFO" is not taken, and G2 falls away because of
// "NAME".
TEST(SupplierFile, SashDiagramItemsAreKeptOnlyWithANameWrittenExactly) {
    TTestFolder dir;
    dir.Put(QStringLiteral("supplier.xml"),
            StoredForm(kHeader +
                       QStringLiteral("<Supplier Key=\"AAA\" KeyMime=\"QUFB\">\r\n<DiagramAreas>"
                                      "<DiagramArea Name=\"Oben\" Info=\"Kipp\"/>"
                                      "<DiagramArea Info=\"ohne Namen\"/>"
                                      "<DiagramArea Name=\"\" Info=\"leer\"/>"
                                      "<DiagramArea name=\"klein\" Info=\"x\"/>"
                                      "<DiagramArea Name=\"Unten\"/></DiagramAreas>\r\n"
                                      "<MSGroups><MSGroup Name=\"G1\" INFO=\"y\"/>"
                                      "<MSGroup NAME=\"G2\"/></MSGroups>\r\n</Supplier>\r\n") +
                       kFooter));
    TSupplierXMLFile f(dir.Path());
    const ISupplierPtr s = f.GetSupplier("AAA", false);
    ASSERT_TRUE(s);
    const TSupplierDiagramAreaList& areas = s->GetDiagramAreaList();
    // The exact count comes first as an ASSERT, because the items are then reached by index.
    ASSERT_EQ(areas.Count(), 2);
    EXPECT_EQ(areas[0]->GetName(), QStringLiteral("Oben"));
    EXPECT_EQ(areas[0]->GetInfo(), QStringLiteral("Kipp"));
    EXPECT_EQ(areas[1]->GetName(), QStringLiteral("Unten"));
    EXPECT_TRUE(areas[1]->GetInfo().isEmpty());
    const TSupplierMSGroupList& groups = s->GetMSGroupList();
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups[0]->GetName(), QStringLiteral("G1"));
    EXPECT_TRUE(groups[0]->GetInfo().isEmpty());
    // Lists are equal only with their items in the same order.
    TSupplierDiagramAreaList same, swapped;
    same.Assign(areas);
    // Clones in reverse order: the contents match item by item, so only the order can make the
    // lists unequal.
    swapped.Add(areas[1]->Clone());
    swapped.Add(areas[0]->Clone());
    EXPECT_TRUE(same.Equals(areas));
    EXPECT_FALSE(swapped.Equals(areas));
}

TEST(SupplierFile, BadInputEndsReadingAndRefusesWrites) {
    // Each case is one faulty supplier element. Numbers fail just by their range: 70000 and 40000
    // exceed the 32767 of a 16-bit integer, and 256 exceeds a byte. The stock lengths "6000" and
    // "6000,0" collide because a comma counts as decimal mark, so both read as 6000. The other
    // cases are a text that is no GUID, a setup cost index above 10 and a repeated group ID.
    struct Case {
        const char* name;
        QString element;
        QString error;  // part of the message
    } cases[] = {
        {"language",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\" MainLanguage=\"70000\"/>"),
         QStringLiteral("\"MainLanguage\" = \"70000\"")},
        {"system id",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><SupplierSystemAttributes>"
                        "<SupplierSystemAttribute SystemID=\"40000\"/></SupplierSystemAttributes>"
                        "</Supplier>"),
         QStringLiteral("\"SystemID\" = \"40000\"")},
        {"connection type",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><Connections><ConnectionData "
                        "Index=\"1\" CornerConnectionType=\"256\"/></Connections></Supplier>"),
         QStringLiteral("\"CornerConnectionType\" = \"256\"")},
        {"guid",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><OrderNumberGeneration>"
                        "<BodyOrderNumbers><BodyOrderNumber GUID=\"nope\"/></BodyOrderNumbers>"
                        "</OrderNumberGeneration></Supplier>"),
         QStringLiteral("'nope' is not a valid GUID value")},
        {"setup costs",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><Colors><Color ColorNumber=\"105\">"
                        "<Prices><SetupCosts Price=\"2\" Index=\"11\"/></Prices></Color></Colors>"
                        "</Supplier>"),
         QStringLiteral("index 11 lies outside 1..10")},
        {"stock length",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><StockLengthExtensions>"
                        "<StockLengthExtension StockLength=\"6000\" Extension=\"a\"/>"
                        "<StockLengthExtension StockLength=\"6000,0\" Extension=\"b\"/>"
                        "</StockLengthExtensions></Supplier>"),
         QStringLiteral("Duplicates not allowed (stock length 6000)")},
        {"group id",
         QStringLiteral("<Supplier Key=\"BBB\" KeyMime=\"QkJC\"><NumberOfSelectionsForGroups>"
                        "<NumberOfSelectionsForGroup NumberOfSelectionsGroupID=\"4\"/>"
                        "<NumberOfSelectionsForGroup NumberOfSelectionsGroupID=\"4\"/>"
                        "</NumberOfSelectionsForGroups></Supplier>"),
         QStringLiteral("Duplicates not allowed (system group 4)")},
    };
    // A new folder and a new file object for each case, so a failed parse cannot carry over into
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestFolder dir;
        const QByteArray bytes = StoredForm(SupplierDoc(c.element));
        const QString path = dir.Put(QStringLiteral("supplier.xml"), bytes);
        TSupplierXMLFile f(dir.Path());
        QString message;
        try {
            // Asking for the size is enough to make the file be read, so the parse error surfaces
            // here.
            f.GetSize();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(c.error)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Supplier \"BBB\""))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("line 3"))) << message.toStdString();
        EXPECT_TRUE(f.ParseFailed());
        // Opening for writing is still allowed after a failed parse; it is the change that is
        // refused. Saving a list whose reading broke off at BBB could lose the suppliers from
        // there on.
        f.OpenRw();
        EXPECT_THROW(f.AddEnt(std::make_shared<TSupplier>()), EStammXmlParseFailed);
        f.Close();
        // Compares bytes rather than decoded text, so even a rewrite with the same content would
        // show if its encoding or line ends differed.
        EXPECT_EQ(ReadTestFile(path), bytes);
    }
}

TEST(SupplierFile, AttributeFormsAsRead) {
    TTestFolder dir;
    // Lenient numbers, Booleans only for 1, enumerations by their low byte, a base64 key
    // with blanks, a comma deduction, a date of whole days.
    dir.Put(QStringLiteral("supplier.xml"),
            StoredForm(kHeader +
                       QStringLiteral("<Supplier Key=\"x\" KeyMime=\"IEFCIA==\" Version=\"12abc\" "
                                      "IsHidden=\"true\" IsUTF8=\"1\" IsIndependent=\"7\" "
                                      "ArticleNumberDisplayOption=\"258\" TotalDeduction=\"2,25\" "
                                      "ExpirationDate=\"NDUwMDA=\"/>\r\n") +
                       kFooter));
    TSupplierXMLFile f(dir.Path());
    // Found by the KeyMime value, not by Key="x". Its blanks are stripped, which leaves AB.
    const ISupplierPtr s = f.GetSupplier("AB", false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetKey(), QByteArrayView("AB"));
    // The number at the start counts and the rest is ignored, so "12abc" gives 12.
    EXPECT_EQ(s->GetVersion(), 12);
    // "true" does not begin with a number, so it does not read as 1 and counts as false.
    EXPECT_FALSE(s->GetIsHidden());
    EXPECT_TRUE(s->GetIsUTF8());
    // An attribute that is present but not 1 gives isFalse, so 7 does; notFound is kept for an
    // absent attribute.
    EXPECT_EQ(s->GetIsIndependent(), TIsIndependentState::isFalse);
    // 258 is 256 + 2, so its low byte is 2.
    EXPECT_EQ(s->GetArticleNumberDisplayOption(), TArticleNumberDisplayOption(2));
    EXPECT_EQ(s->GetTotalDeduction(), 2.25);
    EXPECT_EQ(s->GetExpirationDate(), 45000.0);
    // A whole date is written as its digits alone.
    EXPECT_EQ(supplierxml::DateB64(45000.0), QStringLiteral("NDUwMDA="));
}

TEST(SupplierFile, LookupsAndTheIndependentSupplier) {
    TTestFolder dir;
    TSupplierXMLFile f(dir.Path());
    f.CreateFile();
    f.OpenRw();
    auto s = std::make_shared<TSupplier>();
    s->SetKey("TSB");
    s->SetIsHardwareSupplier(true);
    f.SortInEnt(s);
    f.Close();
    EXPECT_TRUE(f.GetSupplier("tsb", false));
    // The leading blank is part of the key looked up: the text starts with " ts", which is not
    // TSB. Without the blank, as in the next line, the extra Q does no harm.
    EXPECT_TRUE(f.GetSupplier(" tsbq", false) == nullptr);
    EXPECT_TRUE(f.GetSupplier("TSBQ", false));
    EXPECT_TRUE(f.GetSupplier("XYZ", false) == nullptr);
    // The second argument decides how an unknown key ends: false gives null, true throws.
    EXPECT_THROW(f.GetSupplier("XYZ", true), Exception);
    EXPECT_TRUE(f.hasHardwareSuppliers());
    EXPECT_TRUE(f.FindSystemAttributeCAD("TSB", 12) == nullptr);

    int refills = 0;
    StandaloneSuppliersChangedHook = [&] { ++refills; };
    // Called while the file is closed, so the method has to open and save by itself; the text
    // check at the end shows the supplier on disk.
    const ISupplierPtr first = f.AddIndependentSupplierIfNotExists(QStringLiteral("Unabhängig"));
    const ISupplierPtr second = f.AddIndependentSupplierIfNotExists(QStringLiteral("again"));
    StandaloneSuppliersChangedHook = nullptr;
    ASSERT_TRUE(first);
    // The second call returns the existing supplier and ignores the new description. That is also
    // why the hook ran only once and the file holds two suppliers, TSB and the independent one.
    EXPECT_EQ(second->GetDescription(), QStringLiteral("Unabhängig"));
    EXPECT_TRUE(second->GetIsStandalone());
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(f.GetSize(), 2);
    EXPECT_TRUE(TextOf(dir.File(QStringLiteral("supplier.xml")))
                    .contains(QStringLiteral("Key=\"HUD\" KeyMime=\"////\"")));
}

// Init has to come before the instances are created, and Done after they are destroyed, because
// they enter themselves in the registration list.
TEST(SupplierDefaults, CustomerColoursComeFirstAndGoLast) {
    TStammfileRegistration::Init();
    // Precondition: an instance left over from elsewhere would make the counts below meaningless.
    ASSERT_EQ(GetSupplierXMLFile(), nullptr);
    CreateSupplierDefaultInstances();
    // The repeated call must not register anything again; the size of 2 below covers both calls.
    CreateSupplierDefaultInstances();
    ASSERT_TRUE(GetSupplierXMLFile());
    ASSERT_TRUE(TXmlFileCustomerSupplierColor::DefaultInstance());
    const auto& registered = TStammfileRegistration::GetStammXmlList();
    ASSERT_EQ(registered.size(), 2u);
    DestroySupplierDefaultInstances();
    EXPECT_EQ(GetSupplierXMLFile(), nullptr);
    EXPECT_EQ(TXmlFileCustomerSupplierColor::DefaultInstance(), nullptr);
    // Checked before Done, so it is the destruction of the instances that has to empty the list.
    EXPECT_TRUE(TStammfileRegistration::GetStammXmlList().empty());
    TStammfileRegistration::Done();
}

}  // namespace
