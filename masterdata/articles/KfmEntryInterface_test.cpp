// The article entry as its readers and writers see it: the interfaces' plain field slots,
// their index checks, and the list and description slots beside them.
#include <gtest/gtest.h>

#include <functional>

#include "masterdata/articles/test_KfmFixture.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One row of the table: a write through the interface, the same write by hand on a bare record,
// and a check that the reader answers the new value.
struct FieldCase {
    const char* name;
    std::function<void(IKfmEntry&)> write;  // through the interface
    std::function<void(tStKfm&)> expected;  // the same change made on a record by hand
    std::function<bool(const IKfmEntryReadonly&)> readsBack;
};

// Comparing whole records, not just the field written, also catches a writer that touches a
// neighbouring field. The rows cover each kind of slot once, with one-based interface indexes set
// against zero-based array positions: SetStegAnzahl(4, 3) must equal StegAnzahl[3] = 3.
TEST(KfmEntryInterface, FieldWritersChangeTheirFieldOnlyAndReadersAnswerIt) {
    const std::vector<FieldCase> cases = {
        {"float", [](IKfmEntry& e) { e.SetGewicht(2.5f); }, [](tStKfm& r) { r.Gewicht = 2.5f; },
         [](const IKfmEntryReadonly& e) { return e.GetGewicht() == 2.5f; }},
        {"bool", [](IKfmEntry& e) { e.SetProfilStueckelbar(true); },
         [](tStKfm& r) { r.ProfilStueckelbar = 1; },
         [](const IKfmEntryReadonly& e) { return e.GetProfilStueckelbar(); }},
        {"key", [](IKfmEntry& e) { e.SetschaleM(tStKey("ABC SCHALE")); },
         [](tStKfm& r) { r.schaleM = "ABC SCHALE"; },
         [](const IKfmEntryReadonly& e) { return e.GetschaleM() == tStKey("ABC SCHALE"); }},
        {"string10", [](IKfmEntry& e) { e.SetGruppeKGBearb(string10("KG7")); },
         [](tStKfm& r) { r.GruppeKGBearb = "KG7"; },
         [](const IKfmEntryReadonly& e) { return e.GetGruppeKGBearb() == string10("KG7"); }},
        {"enum", [](IKfmEntry& e) { e.SetHolzArt(tStHolzArt::ha_Objektholz); },
         [](tStKfm& r) { r.HolzArt = tStHolzArt::ha_Objektholz; },
         [](const IKfmEntryReadonly& e) { return e.GetHolzArt() == tStHolzArt::ha_Objektholz; }},
        {"readonly writer",
         [](IKfmEntry& e) { static_cast<IKfmEntryReadonly&>(e).SetoptiStablaenge(3, 7000); },
         [](tStKfm& r) { r.optiStablaenge[2] = 7000; },
         [](const IKfmEntryReadonly& e) { return e.GetoptiStablaenge(3) == 7000; }},
        {"indexed", [](IKfmEntry& e) { e.SetStegAnzahl(4, 3); },
         [](tStKfm& r) { r.StegAnzahl[3] = 3; },
         [](const IKfmEntryReadonly& e) { return e.GetStegAnzahl(4) == 3; }},
        {"indexed member", [](IKfmEntry& e) { e.SetZeitMinM(10, 1.5f); },
         [](tStKfm& r) { r.Zeit[9].MinM = 1.5f; },
         [](const IKfmEntryReadonly& e) { return e.GetZeit(10).MinM == 1.5f; }},
        {"side", [](IKfmEntry& e) { e.SetOberSichtflaeche(2, -4); },
         [](tStKfm& r) { r.Ober[1].sichtflaeche = -4; },
         [](const IKfmEntryReadonly& e) { return e.GetOberSichtflaeche(2) == -4; }},
        {"point", [](IKfmEntry& e) { e.SetPBZPY(8, 12); }, [](tStKfm& r) { r.PBZP.P[7].Y = 12; },
         [](const IKfmEntryReadonly& e) { return e.GetPBZPY(8) == 12 && e.GetPBZPX(8) == 0; }},
        {"mask", [](IKfmEntry& e) { e.SetBereich128(true); }, [](tStKfm& r) { r.Bereiche = 128; },
         [](const IKfmEntryReadonly& e) { return e.GetBereich128() && !e.GetBereich64(); }},
        {"stock", [](IKfmEntry& e) { e.SetIsLagerware(false); },
         [](tStKfm& r) { r.KeineLagerware = 1; },
         [](const IKfmEntryReadonly& e) { return !e.GetIsLagerware(); }},
        {"hash flag", [](IKfmEntry& e) { e.SetIsHashcodeNumber(true); },
         [](tStKfm& r) { r.isUTF8 = 1; },
         [](const IKfmEntryReadonly& e) { return !e.GetIsHashcodeNumber(); }},  // no alias
        {"drawing version",
         [](IKfmEntry& e) {
             tVCSRec v{};
             v.revisionserver = 9;
             e.SetVCSRecCAD(v);
         },
         [](tStKfm& r) { r.VCScad.revisionserver = 9; },
         [](const IKfmEntryReadonly& e) {
             // Zeroed before the read, so the 9 can only come from the entry.
             tVCSRec v{};
             return e.GetVCSRecCAD(v) && v.revisionserver == 9;
         }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh record, so one row's change cannot hide or cause a failure
        // in the next.
        tStKfm expected = KfmFixture::Record("ABC 1");
        IKfmEntryPtr e = TKfmEntry::Create(expected);
        c.write(*e);
        c.expected(expected);
        // Compares raw bytes, so a difference in a field that has no reader would show up as well.
        EXPECT_EQ(std::memcmp(&e->kfmRecord(), &expected, sizeof expected), 0);
        EXPECT_TRUE(c.readsBack(*e));
    }
}

// Interface indexes run from 1 to the array's length. Each row is called at both ends, which must
// pass, and one step beyond either end, which must raise ERangeError: for Zeit that is 1 and 10,
// then 0 and 11.
TEST(KfmEntryInterface, IndexedSlotsRaiseTheRangeErrorOutsideTheirArrays) {
    IKfmEntryPtr e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    // Readers are called through the read-only interface and writers through e; both refer to the
    // same entry.
    const IKfmEntryReadonly& r = *e;
    struct Case {
        const char* name;
        // The highest valid index, which is also the number of elements since counting starts at
        // 1.
        int32_t last;
        std::function<void(int32_t)> call;
    };
    const std::vector<Case> cases = {
        {"optiStablaenge", 3, [&](int32_t i) { r.GetoptiStablaenge(i); }},
        {"Schale", 2, [&](int32_t i) { r.GetSchale(i); }},
        {"SetSchale", 2, [&](int32_t i) { e->SetSchale(i, tStKey("X")); }},
        {"AbwicklungAnod", 2, [&](int32_t i) { r.GetAbwicklungAnod(i); }},
        {"StegAnzahl", 4, [&](int32_t i) { r.GetStegAnzahl(i); }},
        {"Zeit", 10, [&](int32_t i) { r.GetZeitIndex(i); }},
        {"PBZP", 8, [&](int32_t i) { e->SetPBZPX(i, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(c.call(1));
        EXPECT_NO_THROW(c.call(c.last));
        EXPECT_THROW(c.call(0), ERangeError);
        EXPECT_THROW(c.call(c.last + 1), ERangeError);
    }
    EXPECT_EQ(r.GetSchalenCount(), 2);
    EXPECT_EQ(r.GetStegCount(), 4);
    EXPECT_EQ(r.GetPBZPCount(), 8);
}

// Setting 4 and then 1 gives 5; clearing 4 must leave 1. A writer that assigned the mask instead
// of changing its own bit would fail on the second step.
TEST(KfmEntryInterface, MasksKeepTheOtherBits) {
    IKfmEntryPtr e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    e->SetBereich4(true);
    e->SetBereich1(true);
    e->SetBereich4(false);
    e->SetPBZPManuell2(true);
    EXPECT_EQ(uint16_t(e->kfmRecord().Bereiche), 1);
    // The second manual flag has the value 2, so the first flag, value 1, has to read as false.
    EXPECT_EQ(e->kfmRecord().PBZPManuell, 2);
    EXPECT_TRUE(e->GetPBZPManuell2());
    EXPECT_FALSE(e->GetPBZPManuell1());
}

TEST(KfmEntryInterface, RecordBlocksAndClears) {
    tStKfm rec = KfmFixture::Record("ABC 1");
    // The webs lie in two arrays: Steg[1] is read as web 2, and steg34[1] as web 4.
    rec.Schalen[0] = "S1", rec.Steg[1] = "W2", rec.steg34[1] = "W4", rec.SchalenAnzahl[0] = 2;
    rec.Zeit[3].MinStk = 4;
    IKfmEntryPtr e = TKfmEntry::Create(rec);
    // GetZeiten hands out a copy with zero-based positions: z[3] is time 4 of the interface, z[0]
    // is time 1.
    tStZeiten z = e->GetZeiten();
    EXPECT_EQ(z[3].MinStk, 4);
    z[0].ZeitIndex = 5;
    // Writes the block back as a whole, so the untouched time 4 must keep its 4 minutes.
    e->SetZeiten(z);
    EXPECT_EQ(e->GetZeitIndex(1), 5);
    EXPECT_EQ(e->GetZeitMinStk(4), 4);
    // Clearing has to reach both web arrays, which is why webs 2 and 4 are checked below.
    e->clearSchalen();
    e->clearStege();
    EXPECT_TRUE(e->GetSchale(1).IsEmpty());
    EXPECT_TRUE(e->GetSteg(2).IsEmpty());
    EXPECT_TRUE(e->GetSteg(4).IsEmpty());
    EXPECT_EQ(e->GetSchalenAnzahl(1), 2);  // the counts are not keys
    EXPECT_EQ(e->GetUnterAnzahl(), e->GetUnterAnzahl2());
    e->SetSetOption(tSetOption::MustBeIncluded);
    EXPECT_TRUE(e->GetMustBeIncludedInSet());
    e->SetSetOption(tSetOption::CanBeIncluded);
    EXPECT_FALSE(e->GetMustBeIncludedInSet());
    // The supplier is taken from the front of the article number, "ABC" from "ABC 1".
    EXPECT_EQ(e->GetHersteller(), tStHerstKey("ABC"));
}

// The entry starts with two elements of each kind used here, so slot 3 is the first one outside
// the lists.
TEST(KfmEntryInterface, ElementSlotsReplaceAndDelete) {
    KfmFixture fx;
    auto t = KfmFixture::FullEntry("ABC 1", 2);
    IKfmEntryPtr e = t;
    // Deleting outside the list changes nothing.
    EXPECT_THROW(e->DeleteLabourHour(3), EListError);
    ASSERT_EQ(e->GetLabourHourCount(), 2);
    // Positions close up after a delete: the former second hour, with time index 2, answers at
    // position 1.
    e->DeleteLabourHour(1);
    ASSERT_EQ(e->GetLabourHourCount(), 1);
    EXPECT_EQ(e->GetLabourHour(1)->GetTimeIndex(), 2);

    // Cloning an entry's own hours keeps them.
    e->CloneLabourHours(e);
    EXPECT_EQ(e->GetLabourHourCount(), 1);

    // A replaced placeholder replacement is no longer found under its GUID.
    const TGUID oldGuid = e->GetPlaceholderReplacement(1)->GetIgnoredPlaceholderGUID();
    ASSERT_TRUE(t->FindPlaceholderReplacement(oldGuid));
    auto fresh = std::make_shared<TKfmPlaceholderReplacement>();
    fresh->SetIgnoredPlaceholderGUID(KfmFixture::Guid(77));
    e->SetPlaceholderReplacement(1, fresh);
    EXPECT_EQ(t->FindPlaceholderReplacement(KfmFixture::Guid(77)), fresh);
    // The dictionary is keyed by the raw bytes of the GUID, so the look-up key is built from its
    // memory.
    EXPECT_FALSE(e->GetPlaceholderReplacementDict().contains(
        QByteArray(reinterpret_cast<const char*>(&oldGuid), sizeof oldGuid)));
    EXPECT_THROW(e->SetKfmReference(3, e->GetKfmReference(1)), EListError);
}

// Asking for the dictionary does not trigger the load of a freshly read entry, but asking for the
// count does. The same call therefore gives an empty dictionary before the count and two elements
// after it.
TEST(KfmEntryInterface, ThePlaceholderDictionaryLoadsNothing) {
    KfmFixture fx;
    fx.file->OpenRW();
    fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2));
    fx.file->Close();
    IKfmEntryPtr back = fx.file->findStammEntry(tStKey("ABC 1"), true);
    EXPECT_TRUE(back->GetPlaceholderReplacementDict().isEmpty());  // still stale
    EXPECT_EQ(back->GetPlaceholderReplacementCount(), 2);
    EXPECT_EQ(back->GetPlaceholderReplacementDict().size(), 2);
}

TEST(KfmEntryInterface, DescriptionWritersFollowTheCustomerOverride) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 1");
    r.BezeichnungLang = "Blendrahmen";
    auto t = TKfmEntry::Create(r);
    // Binding gives the entry its customer record, which the override below needs.
    fx.file->BindSubEntryHandlers(*t);
    IKfmEntryPtr e = t;
    e->SetBezeichnungLang(TShortString("Rahmen"));
    EXPECT_EQ(e->kfmRecord().BezeichnungLang.Bytes(), QByteArray("Rahmen"));
    // From here on the remark goes to the customer's description, while the article's own text
    // stays "Rahmen".
    e->SetOverrideDescription(true);
    e->SetRemark(QStringLiteral("Kundenrahmen"));  // fits the description
    EXPECT_EQ(e->GetCustomerEntry()->GetDescription(), QStringLiteral("Kundenrahmen"));
    EXPECT_EQ(e->kfmRecord().BezeichnungLang.Bytes(), QByteArray("Rahmen"));
    // The 70 characters need 140 bytes; the field keeps 60, which are 30 whole characters. The
    // write goes to the article's own text, so the customer's description still answers.
    e->SetBezeichnungLangText(QString(70, QChar(0xE4)));  // 2 bytes each, cut to 60
    EXPECT_EQ(e->kfmRecord().BezeichnungLang.Length(), 60);
    EXPECT_EQ(e->GetDescription(), QStringLiteral("Kundenrahmen"));
}

TEST(KfmEntryInterface, NumbersAsKeyStrings) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 0");
    TKfmEntry::SetRecordNumber(r, QStringLiteral("4711-000-0013"), fx.file.get(),
                               QStringLiteral("ABC"));
    IKfmEntryPtr e = TKfmEntry::Create(r);
    EXPECT_EQ(e->getDisplayableNumberAsShortString().Bytes(), QByteArray("ABC 4711-000-0013"));
    // With no colour at index 1 the article's own number answers; once colour 1 has a key, that
    // key does.
    EXPECT_EQ(e->getDisplayableNumberForColorIndexAsShortString(1).Bytes(),
              QByteArray("ABC 4711-000-0013"));
    e->AddColor()->SetKey(TKfmColorEntryKey("ABC 4711-W"));
    EXPECT_EQ(e->getDisplayableNumberForColorIndexAsShortString(1).Bytes(),
              QByteArray("ABC 4711-W"));
}

}  // namespace
