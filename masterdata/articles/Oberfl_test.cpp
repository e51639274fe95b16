// Surface-colour references: their text forms, base texts, order and screen colours.
#include "masterdata/articles/Oberfl.h"

#include <gtest/gtest.h>

#include <QDir>

#include "cad/model/ral.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_TempDir.h"

namespace {

// Builds a reference from a code and a text of at most 16 bytes. Everything is zeroed first, so no
// stray bytes remain behind the text.
t1Oberfl Ref(int16_t code, const char* text = "") {
    t1Oberfl o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.art = code;
    o.SetBez(ShortString<16>(text));
    return o;
}

// Builds a reference whose body holds the GUID in its 16-byte memory form, not as text. The tests
// use it for codes 18 (coater colours) and 19 (lamination colours).
t1Oberfl GuidRef(int16_t code, const TGUID& g) {
    t1Oberfl o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.art = code;
    std::memcpy(o.body, &g, sizeof g);
    return o;
}

// "H:" introduces supplier, code and text. Other strings get their code from a known beginning
// such as "RAL " or "P:", and a string without one becomes free text under code 6. An empty string
// answers false.
TEST(Oberfl, DisplayStringsParseIntoCodesAndTexts) {
    struct Case {
        QString text;
        bool answer;
        QString supplier;
        int16_t code;
        QByteArray bez;  // DOS bytes
    };
    // The number of a supplier colour may have a decimal comma and an exponent: "1,5e3" gives
    // 1500. Colons after the third belong to the text, hence "x:y". Texts are cut to 16 bytes, so
    // "Eiche rustikal gebürstet" ends after the "g".
    const Case cases[] = {
        {QStringLiteral("H:ABC:215:Weiß"), true, QStringLiteral("ABC"), 215, "Wei\xE1"},
        {QStringLiteral("H:ABC:1,5e3:x:y"), true, QStringLiteral("ABC"), 1500, "x:y"},
        {QStringLiteral("RAL 9016"), true, QString(), 4, "9016"},
        {QStringLiteral("NCS S 0500-N"), true, QString(), 9, "S 0500-N"},
        {QStringLiteral("P:grau"), true, QString(), 7, "grau"},
        {QStringLiteral("A:C0"), true, QString(), 8, "C0"},
        {QStringLiteral("Eiche"), true, QString(), 6, "Eiche"},
        {QStringLiteral("Eiche rustikal gebürstet"), true, QString(), 6, "Eiche rustikal g"},
        {QString(), false, QString(), 0, ""},
    };
    for (const Case& c : cases) {
        // Key and reference start with old values, so each case also shows that they are
        // overwritten. For the empty string, which answers false, they must come back empty with
        // code 0.
        QString key = QStringLiteral("old");
        t1Oberfl o = Ref(99, "old");
        EXPECT_EQ(OberflFromDisplayString(c.text, key, o), c.answer) << c.text.toStdString();
        EXPECT_EQ(key, c.supplier) << c.text.toStdString();
        EXPECT_EQ(o.art, c.code) << c.text.toStdString();
        EXPECT_EQ(o.Bez().Bytes(), c.bez) << c.text.toStdString();
    }
    EXPECT_FALSE(IsSupplierOberflString(QStringLiteral("RAL 9016")));
    EXPECT_FALSE(IsSupplierOberflString(QStringLiteral("H:ZZZ:215:x")));  // no supplier file

    t1Oberfl k;
    // The key form is the code, a semicolon and the text, and OberflKeyText writes it back
    // unchanged. Input without a leading number, or no input, gives code 0.
    ParseOberflKey(QStringLiteral("4;9016"), k);
    EXPECT_EQ(k.art, 4);
    EXPECT_EQ(k.Bez().Bytes(), QByteArray("9016"));
    EXPECT_EQ(OberflKeyText(k), QStringLiteral("4;9016"));
    ParseOberflKey(QStringLiteral("abc"), k);
    EXPECT_EQ(k.art, 0);
    ParseOberflKey(QString(), k);
    EXPECT_EQ(k.art, 0);
    EXPECT_EQ(k.Bez().Length(), 0);
}

TEST(Oberfl, BaseTextsOfTheCodes) {
    struct Case {
        t1Oberfl ref;
        QString text;
    };
    // Some codes change their wording with the text: 7 alone is "painted", but with "grau" it
    // becomes "p:grau". Code 4 puts "RAL" before its number and shows "RAL" alone when there is
    // none, and 53 reads the same way.
    const Case cases[] = {
        {Ref(0), QString()},
        {Ref(1), QStringLiteral("ROH")},
        {Ref(4, "9016"), QStringLiteral("RAL 9016")},
        {Ref(4), QStringLiteral("RAL")},
        {Ref(53, "7016"), QStringLiteral("RAL 7016")},
        {Ref(6, "Eiche"), QStringLiteral("Eiche")},
        {Ref(7), QStringLiteral("painted")},
        {Ref(7, "grau"), QStringLiteral("p:grau")},
        {Ref(8), QStringLiteral("anodized")},
        {Ref(9), QStringLiteral("NCS")},
        {Ref(14), QStringLiteral("keine")},
        {Ref(15), QStringLiteral("?? 15")},
        {Ref(16), QStringLiteral("<wie Projekt>")},
        {Ref(21), QStringLiteral("Alle m² Profilfarben")},
        {Ref(73), QStringLiteral("Anolok")},
        {Ref(85), QStringLiteral("Dichtungsrahmen")},
        {Ref(215, "Weiss"), QStringLiteral("?? 215")},
        {GuidRef(18, TGUID{7, 0, 0, {}}), QStringLiteral("Unbekannte Beschichterfarbe")},
    };
    for (const Case& c : cases) EXPECT_EQ(GetOberflBaseText(c.ref), c.text) << c.ref.art;

    // Detail texts and the lamination pseudo-colours need no supplier.
    QString t;
    // The last argument asks for details. For code 21 these replace the usual text, as the next
    // call without them shows.
    GetOberflText(QStringLiteral("ABC"), Ref(21), false, t, false, false, true);
    EXPECT_EQ(t, QStringLiteral("Typ: RAL"));
    GetOberflText(QString(), Ref(21), false, t);
    EXPECT_EQ(t, QStringLiteral("Alle m² Profilfarben"));
    // The two fixed GUIDs are recognised by their value, so it does not matter that no supplier
    // ABC exists in this test.
    GetOberflText(QStringLiteral("ABC"), GuidRef(19, kLaminationAsBaseElementId), false, t);
    EXPECT_EQ(t, QStringLiteral("wie Grundelement"));
    GetOberflText(QStringLiteral("ABC"), GuidRef(19, kLaminationAsPositionId), false, t);
    EXPECT_EQ(t, QStringLiteral("wie Position"));
    // An unknown supplier shows the base text of its colours.
    GetOberflText(QStringLiteral("ZZZ"), Ref(215, "Weiss"), false, t);
    EXPECT_EQ(t, QStringLiteral("?? 215"));

    // The coater module names code 18 once installed.
    OberflCoaterLookup.Name = [](const TGUID& g, bool withDescription, QString& name) {
        if (g.D1 != 7) return false;
        name = withDescription ? QStringLiteral("Grau, matt") : QStringLiteral("Grau");
        return true;
    };
    QString named;
    // The request for a description is passed on to the lookup, which then answers "Grau, matt"
    // instead of "Grau".
    GetOberflBaseText(GuidRef(18, TGUID{7, 0, 0, {}}), false, true, named);
    EXPECT_EQ(named, QStringLiteral("Grau, matt"));
    // The lookup is global. Left in place, it would also name code 18 in the tests that follow.
    OberflCoaterLookup = TOberflCoaterLookup();
}

// The code decides first: 3 sorts before 4 whatever the texts say. Only with equal codes does the
// content count, and unequal references give -2 or 2, not -1 or 1.
TEST(Oberfl, CompareAnswersMinusTwoZeroOrTwo) {
    struct Case {
        t1Oberfl a, b;
        int32_t answer;
    };
    // Texts are compared without regard to case or to blanks at either end. Code 18 is ordered by
    // its GUID, so D1 = 1 comes before D1 = 2.
    const Case cases[] = {
        {Ref(4, "9016"), Ref(4, " 9016"), 0},
        {Ref(4, "9016"), Ref(4, "9016 "), 0},
        {Ref(6, "eiche"), Ref(6, "EICHE"), 0},
        {Ref(3), Ref(4), -2},
        {Ref(4), Ref(3), 2},
        {Ref(4, "9010"), Ref(4, "9016"), -2},
        {Ref(4, "9016"), Ref(4, "7016"), 2},
        {Ref(14, "a"), Ref(14, "b"), 0},  // a code without text: the texts do not count
        {GuidRef(18, TGUID{1, 0, 0, {}}), GuidRef(18, TGUID{2, 0, 0, {}}), -2},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareOberfl(c.a, c.b), c.answer) << c.a.art;
}

TEST(Oberfl, ScreenColoursTakeTheLastRuleThatGivesOne) {
    tRalEnt ral;
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9016"), ral));
    // A start value other than 0 makes it visible that each call really writes the colour.
    TColor c = 1;
    EXPECT_TRUE(GetOberflRGB(QString(), Ref(4, "9016"), c));
    EXPECT_EQ(c, RalEntToColor(ral));
    EXPECT_TRUE(GetOberflRGB(QString(), Ref(53, "9016"), c));
    EXPECT_EQ(c, RalEntToColor(ral));
    EXPECT_FALSE(GetOberflRGB(QString(), Ref(4, "12345"), c));  // no such RAL colour
    // Without a colour the output is set to 0, so the RAL colour left by the call before does not
    // survive.
    EXPECT_EQ(c, 0u);
    EXPECT_FALSE(GetOberflRGB(QString(), Ref(6, "9016"), c));  // free text is not RAL-based
    TColor silver = 0, bronze = 0;
    EXPECT_TRUE(GetOberflRGB(QString(), Ref(2), silver));
    EXPECT_TRUE(GetOberflRGB(QString(), Ref(13), bronze));
    // Codes 2 and 13 have colours of their own without any text, and code 12 shares the one of
    // code 2.
    EXPECT_NE(silver, bronze);
    TColor same = 0;
    EXPECT_TRUE(GetOberflRGB(QString(), Ref(12), same));
    EXPECT_EQ(same, silver);
    EXPECT_FALSE(GetOberflRGB(QString(), GuidRef(18, TGUID{7, 0, 0, {}}), c));
    // The lookup writes its colour in any case, and its answer says whether the colour counts.
    // Before it is installed, code 18 has no screen colour.
    OberflCoaterLookup.Color = [](const TGUID& g, TColor& color) {
        color = 0x123456;
        return g.D1 == 7;
    };
    EXPECT_TRUE(GetOberflRGB(QString(), GuidRef(18, TGUID{7, 0, 0, {}}), c));
    EXPECT_EQ(c, 0x123456u);
    OberflCoaterLookup = TOberflCoaterLookup();
    EXPECT_TRUE(IsRalBasedOberfl(QString(), Ref(53)));
    // A supplier colour is RAL-based by the type stored with its supplier, so an unknown supplier
    // leads to false.
    EXPECT_FALSE(IsRalBasedOberfl(QStringLiteral("ZZZ"), Ref(215)));
}

// A supplier file in the program's master-data folder with supplier ABC ("Alu") and DYT.
struct SupplierFolder {
    TTestFolder dir;
    // Read before the constructor's body runs, so it still holds the directory from before the
    // switch.
    QString oldCwd = QDir::currentPath();
    SupplierFolder() {
        QDir::setCurrent(dir.Path());
        QDir().mkpath(QStringLiteral("stamm"));
        TSupplierXMLFile f(dir.File(QStringLiteral("stamm")));
        f.CreateFile();
        f.OpenRw();
        for (const char* key : {"ABC", "DYT"}) {
            auto s = std::make_shared<TSupplier>();
            s->SetKey(key);
            // DYT gets no short name, so that the test sees its key used instead.
            if (QByteArray(key) == "ABC") s->SetShortName(QStringLiteral("Alu"));
            const auto Colour = [&](int32_t nr, const QString& shortText, bool withRgb) {
                auto c = std::make_shared<TSupplierColor>();
                c->SetColorNumber(nr);
                c->SetShortDescription(shortText);
                c->SetDescription(QStringLiteral("lange ") + shortText);
                // Type 4 is the RAL code, and it makes the supplier colour count as RAL-based.
                c->SetColorType(4);
                c->SetRGB(0x00ABCDEF);
                // The screen colour is stored in both cases, but only the flag makes it valid: 215
                // has a usable one and 149 does not.
                c->SetRGBValid(withRgb);
                s->GetColors().SetColor(nr, c);
            };
            Colour(215, QStringLiteral("Weiss"), true);
            // Both suppliers have the colour named "49", so the test can show that the FS rule
            // applies to DYT and not to ABC.
            Colour(149, QStringLiteral("49"), false);
            f.SortInEnt(s);
        }
        f.Close();
        TSupplierXMLFile::CreateDefaultInstance();
    }
    // The default instance goes first, then the working directory is left. The folder itself is
    // removed after this body, as a member, and Windows does not delete a directory that is still
    // a process's current one.
    ~SupplierFolder() {
        TSupplierXMLFile::DestroyDefaultInstance();
        QDir::setCurrent(oldCwd);
    }
};

TEST(Oberfl, SupplierColoursAreNamedAndColouredByTheirSupplier) {
    SupplierFolder folder;
    QString t;
    GetOberflText(QStringLiteral("ABC"), Ref(215), false, t);
    EXPECT_EQ(t, QStringLiteral("Weiss"));
    // The text of the reference is appended to the supplier's short description with a blank:
    // "Weiss" and "matt" give "Weiss matt".
    GetOberflText(QStringLiteral("ABC"), Ref(215, "matt"), false, t);
    EXPECT_EQ(t, QStringLiteral("Weiss matt"));
    GetOberflText(QStringLiteral("ABC"), Ref(215), false, t, false, false, true);
    EXPECT_EQ(t, QStringLiteral("lange Weiss"));                    // with details: the description
    GetOberflText(QStringLiteral("ABC 4711"), Ref(215), false, t);  // a number's supplier
    EXPECT_EQ(t, QStringLiteral("Weiss"));
    // DYT: a text starting with FS under the colour named 49 shows the text alone.
    GetOberflText(QStringLiteral("DYT"), Ref(149, "FS12"), false, t);
    EXPECT_EQ(t, QStringLiteral("FS12"));
    GetOberflText(QStringLiteral("ABC"), Ref(149, "FS12"), false, t);
    EXPECT_EQ(t, QStringLiteral("49 FS12"));

    TColor c = 0;
    EXPECT_TRUE(GetOberflRGB(QStringLiteral("ABC"), Ref(215), c));
    // The colour is of RAL type as well, but the valid value stored with the supplier takes
    // precedence.
    EXPECT_EQ(c, 0x00ABCDEFu);  // the supplier colour's own screen colour wins
    EXPECT_TRUE(IsRalBasedOberfl(QStringLiteral("ABC"), Ref(215)));
    EXPECT_TRUE(IsSupplierOberflString(QStringLiteral("H:ABC:215:x")));
    EXPECT_FALSE(IsSupplierOberflString(QStringLiteral("H:ZZZ:215:x")));

    // The supplier key is the start of the number and is found in lower case too. The answer is
    // the short name if there is one, else the key.
    EXPECT_EQ(GetSupplierShortNameOfNumberStr(TShortString("abc 4711")), QStringLiteral("Alu"));
    EXPECT_EQ(GetSupplierShortNameOfNumberStr(TShortString("DYT 1")), QStringLiteral("DYT"));
}

TEST(Oberfl, SupplierShortNamesOfNumbers) {
    // Without a supplier file the key itself; the independent supplier is "HUD".
    EXPECT_EQ(GetSupplierShortNameOfNumberStr(TShortString("xyz 4711")), QStringLiteral("XYZ"));
    EXPECT_EQ(GetSupplierShortNameOfNumberStr(TShortString(QByteArray("\xFF\xFF\xFF 1"))),
              QStringLiteral("HUD"));
}

// Supplier LAM with order-number rules, a colour whose sub-colours are without class (120)
// and the combination colour 1001; a lamination colour naming decors, body and gasket.
struct LaminationFolder {
    TTestFolder dir;
    QString oldCwd = QDir::currentPath();
    TGUID body = CreateGUID(), gasket = CreateGUID(), decorIn = CreateGUID(),
          decorOut = CreateGUID(), unknown = CreateGUID();
    TGUID lamination{}, fallbackOnly{}, loop{};
    std::unique_ptr<TCoaterColorSelections> selections;

    // Makes a sub-colour with a code and a name only. Its description, screen colour, decors, body
    // and gasket are left for the caller to set.
    static ISupplierSubColorPtr Sub(int16_t code, const char* name) {
        auto c = std::make_shared<TSupplierSubColor>();
        c->SetColorType(code);
        c->SetColorName(QString::fromUtf8(name));
        return c;
    }

    LaminationFolder() {
        QDir::setCurrent(dir.Path());
        QDir().mkpath(QStringLiteral("stamm"));
        TSupplierXMLFile f(dir.File(QStringLiteral("stamm")));
        f.CreateFile();
        f.OpenRw();
        auto s = std::make_shared<TSupplier>();
        s->SetKey("LAM");
        TSupplierOrderNumberGeneration& rules = s->GetOrderNumberGeneration();
        auto b = std::make_shared<TBodyOrderNumber>();
        b->SetGuid(body);
        b->SetAlias(QStringLiteral("Kern"));
        b->SetColor(0x112233);
        rules.BodyOrderNumbers().push_back(b);
        auto g = std::make_shared<TGasketOrderNumber>();
        g->SetGuid(gasket);
        g->SetColor(0x445566);
        rules.GasketOrderNumbers().push_back(g);
        // The inside decor gets surface ID 7 and the outside decor 9. The ID is also added to the
        // colour, so the two rules differ: 0x778899 + 7 = 0x7788A0 and 0x778899 + 9 = 0x7788A2.
        int32_t id = 7;
        for (const TGUID& d : {decorIn, decorOut}) {
            auto r = std::make_shared<TSurfaceOrderNumber>();
            r->SetGuid(d);
            r->SetSurfaceID(id);
            r->SetColor(0x778899 + id);
            rules.SurfaceOrderNumbers().push_back(r);
            id = 9;
        }
        auto plain = std::make_shared<TSupplierColor>();
        plain->SetColorNumber(220);
        plain->SetShortDescription(QStringLiteral("Eiche"));
        plain->SetSubColsWithoutClass(true);
        // The names start with the colour's short description "Eiche", once with a blank after it
        // and once without, to cover both ways in which a text is completed to a name.
        plain->GetSubColorList().Add(Sub(121, "Eiche hell"));
        plain->GetSubColorList().Add(Sub(122, "Eichedunkel"));
        // Has the same code as its parent colour, and is the only sub-colour of 220 with a
        // description and a valid screen colour of its own.
        auto described = Sub(220, "D1");
        described->SetDescription(QStringLiteral("handgebeizt"));
        described->SetRgbValue(0x0A0B0C);
        described->SetIsRGBValueValid(true);
        plain->GetSubColorList().Add(described);
        s->GetColors().SetColor(220, plain);
        auto combination = std::make_shared<TSupplierColor>();
        combination->SetColorNumber(1001);
        // K0 has to be added first, because the first sub-colour of 1001 is the fallback when none
        // matches. With K1 second, a correct match cannot come from its position alone.
        auto first = Sub(1001, "K0");
        first->SetBody(body);
        auto match = Sub(1001, "K1");
        // 7 and 9 are the surface IDs that the rules above give to decorIn and decorOut. A
        // sub-colour holds these numbers for its decors, but GUIDs for body and gasket.
        match->SetDecorInside(7);
        match->SetDecorOutside(9);
        match->SetBody(body);
        match->SetGasket(gasket);
        combination->GetSubColorList().Add(first);
        combination->GetSubColorList().Add(match);
        s->GetColors().SetColor(1001, combination);
        f.SortInEnt(s);
        f.Close();
        // Created only after the supplier is complete and the file is closed, so that the instance
        // finds all of the data.
        TSupplierXMLFile::CreateDefaultInstance();

        TCoaterColorAccess::InitializeResources();
        selections = std::make_unique<TCoaterColorSelections>();
        TCoaterColor* c = selections->NewColor();
        lamination = c->ID();
        // An extra pairs the ID of a property with a value, here a GUID. The constructor with a
        // text, used below, serves for the key form.
        const auto extra = [&](TCoaterColor* col, const TGUID& eid, const TGUID& value) {
            col->Extras().push_back(std::make_unique<TCoaterColorExtra>(eid, value));
        };
        extra(c, kCoaterExtraDecorInsideId, decorIn);
        extra(c, kCoaterExtraDecorOutsideId, decorOut);
        extra(c, kCoaterExtraBodyId, body);
        extra(c, kCoaterExtraGasketId, gasket);
        // Its body GUID is in no rule, so no sub-colour can match and only the fallback remains.
        // The key form "4;9016" still gives it a text, "RAL 9016".
        TCoaterColor* other = selections->NewColor();
        fallbackOnly = other->ID();
        extra(other, kCoaterExtraBodyId, unknown);
        other->Extras().push_back(
            std::make_unique<TCoaterColorExtra>(kCoaterExtraKeyFormId, QStringLiteral("4;9016")));
        // Stored data that names itself.
        TCoaterColor* self = selections->NewColor();
        loop = self->ID();
        // The value is the colour's own GUID, so following it without a stop would never end. The
        // key form added after it shows that the remaining extras are still read.
        extra(self, CreateGUID(), loop);
        self->Extras().push_back(
            std::make_unique<TCoaterColorExtra>(kCoaterExtraKeyFormId, QStringLiteral("6;Eiche")));
    }
    // Undoes the constructor in reverse: the selections go before the coater resources they were
    // created on, then the supplier instance, then the working directory.
    ~LaminationFolder() {
        selections.reset();
        TCoaterColorAccess::FinalizeResources();
        TSupplierXMLFile::DestroyDefaultInstance();
        QDir::setCurrent(oldCwd);
    }
};

// K1 is found because its decors, body and gasket all agree with the extras. If nothing agrees,
// the first sub-colour of 1001 is taken, and only an unknown lamination GUID gives no result.
TEST(Oberfl, LaminationColoursResolveToTheSuppliersSubColours) {
    LaminationFolder f;
    struct Case {
        TGUID id;
        bool found;
        int16_t code;
        QString name;
    };
    const Case cases[] = {
        {f.lamination, true, 1001, QStringLiteral("K1")},    // decors, body and gasket match
        {f.fallbackOnly, true, 1001, QStringLiteral("K0")},  // first sub-colour of 1001
        {f.unknown, false, 0, QString()},                    // no such lamination colour
    };
    for (const Case& c : cases) {
        ISupplierSubColorPtr sub = std::make_shared<TSupplierSubColor>();
        EXPECT_EQ(FindSupplierColorForLaminationColor(c.id, QStringLiteral("LAM"), sub), c.found);
        EXPECT_EQ(sub ? sub->GetColorName() : QString(), c.name);
        // Starts at -1, so the unknown GUID also shows that the code is set to 0. The supplier is
        // passed as an article number in lower case here, and its key is taken from that.
        int16_t code = -1;
        EXPECT_EQ(GetSupplierColorNrForLaminationColor(c.id, QStringLiteral("lam 4711"), code),
                  c.found);
        EXPECT_EQ(code, c.code);
    }
    ISupplierSubColorPtr sub;
    // A supplier that is not in the file is an error here, not a plain "not found".
    EXPECT_ANY_THROW(FindSupplierColorForLaminationColor(f.lamination, QStringLiteral("ZZZ"), sub));
}

// The text is completed with the colour's short description and compared with the sub-colour
// names. "Eiche" and "hell" give "Eiche hell", whose code 121 then replaces 220 in the reference.
TEST(Oberfl, SubColoursWithoutClassAreResolvedByName) {
    LaminationFolder f;
    struct Case {
        t1Oberfl ref;
        bool resolved;
        int16_t code;
    };
    const Case cases[] = {
        {Ref(220, "hell"), true, 121},    // short description, blank, text
        {Ref(220, "dunkel"), true, 122},  // short description directly followed by the text
        {Ref(220, "Hell"), false, 220},   // exact comparison
        {Ref(220, "mittel"), false, 220}, {Ref(50, "hell"), false, 50},  // not a supplier colour
    };
    for (const Case& c : cases) {
        // Works on a copy, because the call changes the reference in place. Without a match the
        // code stays as it was.
        t1Oberfl o = c.ref;
        EXPECT_EQ(ResolveSupplierSubColor(QStringLiteral("LAM"), o), c.resolved);
        EXPECT_EQ(o.art, c.code);
    }
    t1Oberfl o = Ref(220, "hell");
    // Here an unknown supplier only gives false, while the look-up of a lamination colour throws.
    EXPECT_FALSE(ResolveSupplierSubColor(QStringLiteral("ZZZ"), o));
}

TEST(Oberfl, LaminationAndSubColourTextsAndScreenColours) {
    LaminationFolder f;
    QString t;
    // With details a sub-colour's own description is appended; the class-less name is cleared.
    GetOberflText(QStringLiteral("LAM"), Ref(220, "D1"), false, t, false, false, true);
    EXPECT_EQ(t, QStringLiteral("D1 handgebeizt"));
    GetOberflText(QStringLiteral("LAM"), Ref(220, "D1"), false, t);
    EXPECT_EQ(t, QStringLiteral("D1"));
    // Code 19: the rule with the GUID names it, else the extras' texts joined with ", ".
    GetOberflText(QStringLiteral("LAM"), GuidRef(19, f.body), false, t);
    // The expected text comes from a rule with the same alias, so the test does not depend on how
    // a rule words its display text.
    TBodyOrderNumber expectedBody;
    expectedBody.SetAlias(QStringLiteral("Kern"));
    EXPECT_EQ(t, expectedBody.GetDisplayText());
    GetOberflText(QStringLiteral("LAM"), GuidRef(19, f.fallbackOnly), false, t);
    EXPECT_EQ(t, QStringLiteral("RAL 9016"));  // the unknown body GUID adds nothing
    GetOberflText(QStringLiteral("LAM"), GuidRef(19, f.loop), false, t);
    EXPECT_EQ(t, QStringLiteral("Eiche"));  // the colour naming itself adds nothing
    // t still holds "Eiche" from the call before, so the empty result shows that the text is
    // cleared when nothing is found.
    GetOberflText(QStringLiteral("LAM"), GuidRef(19, f.unknown), false, t);
    EXPECT_EQ(t, QString());
    GetOberflText(QStringLiteral("ZZZ"), GuidRef(19, f.body), false, t);
    EXPECT_EQ(t, QString());

    struct Case {
        t1Oberfl ref;
        bool found;
        TColor color;
    };
    // Body and gasket rules give their colour directly, while a decor also needs its surface
    // colour to be found. "K0" has no colour of its own and takes 0x112233 from its body.
    const Case cases[] = {
        {GuidRef(19, f.body), true, 0x112233},
        {GuidRef(19, f.gasket), true, 0x445566},
        {GuidRef(19, f.decorIn), false, 0},  // surface colour 7 is in no surface file
        {GuidRef(19, f.unknown), false, 0},
        {Ref(220, "D1"), true, 0x0A0B0C},   // the matching sub-colour's own colour
        {Ref(220, "hell"), false, 0},       // that sub-colour has none
        {Ref(1001, "K0"), true, 0x112233},  // a combination: the colour of its body
    };
    for (const Case& c : cases) {
        // Starts at 1, so the cases without a colour prove that 0 is written.
        TColor color = 1;
        EXPECT_EQ(GetOberflRGB(QStringLiteral("LAM"), c.ref, color), c.found);
        EXPECT_EQ(color, c.color);
    }
    // Finds every ID but gives only 7 the surface type 1. The inside decor therefore gets its
    // rule's colour, while the outside decor with ID 9 gets none, although it was found.
    FindSurfaceColorHook = [](int32_t id, bool, TSurfaceColorInfo& info) {
        info.SurfaceType = id == 7 ? 1 : 0;
        return true;
    };
    TColor color = 0;
    EXPECT_TRUE(GetOberflRGB(QStringLiteral("LAM"), GuidRef(19, f.decorIn), color));
    EXPECT_EQ(color, TColor(0x778899 + 7));
    EXPECT_FALSE(GetOberflRGB(QStringLiteral("LAM"), GuidRef(19, f.decorOut), color));
    // The hook is global and has to be removed for the tests that follow.
    FindSurfaceColorHook = nullptr;
}

}  // namespace
