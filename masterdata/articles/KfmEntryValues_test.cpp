// Derived values of article entries, as tables.
#include <gtest/gtest.h>

#include "foundation/HashCode.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/rtl/SysUtils.h"
#include "storage/files/OpenArray.h"

namespace {

// Runs body between opening for writing and closing, so the tests read back from a file that is
// closed again.
void WriteEntries(tFileKfm& f, const std::function<void()>& body) {
    f.OpenRW();
    body();
    f.Close();
}

// Builds a surface of kind 4, the kind most look-ups in the colour test ask for.
t1Oberfl RalSurface(const char* bez) {
    t1Oberfl o{};
    o.art = 4;
    o.SetBez(ShortString<16>(bez));
    return o;
}

TEST(KfmEntryValues, NoteArticlesDescribeThemselvesByTheirRemark) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC N", tTeilart::taHinweis);
    r.BezeichnungLang = "Hinweis";
    auto e = TKfmEntry::Create(r);
    EXPECT_EQ(e->GetDescriptionForEE(), QStringLiteral("Hinweis"));
    // Chosen longer than the 60 bytes of the article's description field, so a full 70 characters
    // can only come from the remark.
    e->SetRemark(QString(70, QLatin1Char('x')));
    EXPECT_EQ(e->GetDescriptionForEE(), QString(70, QLatin1Char('x')));
    EXPECT_EQ(e->GetDescriptionForPrint(), QString(70, QLatin1Char('x')));
}

TEST(KfmEntryValues, ClassificationAndStockMarking) {
    KfmFixture fx;
    // A more specific fitting kind in the record is reported as the general taBeschlag.
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1", tTeilart::__taBeschlagTuerSys));
    EXPECT_EQ(e->GetTeilart(), tTeilart::taBeschlag);
    EXPECT_TRUE(e->isEconomicArticle());
    e->MutableRecord().Teilart = tTeilart::taHinweis;
    EXPECT_FALSE(e->isEconomicArticle());
    e->MutableRecord().Teilart = tTeilart::taProfil;
    EXPECT_FALSE(e->isDummyArticle());
    // The literal is split because a hex escape takes in each hex digit that follows: in one
    // piece, the 1 would become part of the escape. The byte after the supplier key is what makes
    // the article a dummy, although its kind is still a profile.
    e->MutableRecord().Nummer = QByteArray(
        "ABC \xFC"
        "1");
    EXPECT_TRUE(e->isDummyArticle());
    EXPECT_FALSE(e->isEconomicArticle());

    // The record holds the marking and the stock flag side by side. With the flag set, the reader
    // answers ak_keineLagerware whatever the stored marking is.
    e->MutableRecord().ArtikelKennzeichnung = tKFMArtikelKennzeichnung(2);
    e->MutableRecord().KeineLagerware = 1;
    EXPECT_EQ(e->GetArtikelKennzeichnung(), ak_keineLagerware);
    // Writing a marking also sets or clears the stock flag, so GetIsLagerware follows it in both
    // directions.
    e->SetArtikelKennzeichnung(ak_aufanfrage);
    EXPECT_TRUE(e->GetIsLagerware());
    e->SetArtikelKennzeichnung(ak_keineLagerware);
    EXPECT_FALSE(e->GetIsLagerware());
}

// The record's deleted mark stays set throughout; what changes the answer is the reactivation, and
// the global switch that ignores it.
TEST(KfmEntryValues, AReactivatedArticleIsNotDeleted) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 1");
    r.geloescht = 1;
    auto e = TKfmEntry::Create(r);
    EXPECT_TRUE(e->Getgeloescht());  // no customer file bound
    fx.file->BindSubEntryHandlers(*e);
    // Binding the customer file changes nothing by itself, since nothing has been reactivated yet.
    EXPECT_TRUE(e->Getgeloescht());
    e->SetReactivated(true);
    EXPECT_FALSE(e->Getgeloescht());
    EXPECT_EQ(e->kfmRecord().ArtikelKennzeichnung, ak_reaktivierterArtikel);
    // The switch is global, so it is set back at once; otherwise it would leak into later tests.
    IgnoreCustomerReactivation = true;
    EXPECT_TRUE(e->Getgeloescht());
    IgnoreCustomerReactivation = false;
    // Taking the reactivation back also resets the marking in the record, not just the customer's
    // value.
    e->SetReactivated(false);
    EXPECT_TRUE(e->Getgeloescht());
    EXPECT_EQ(e->kfmRecord().ArtikelKennzeichnung, ak_undefiniert);
}

// Follows the customer values through three stages: an unbound entry drops writes, a bound one
// keeps them, and a copy read back from the file still has them.
TEST(KfmEntryValues, CustomerValuesOverrideTheArticlesAndOutliveTheEntry) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 1");
    r.BezeichnungLang = "Blendrahmen";
    auto e = TKfmEntry::Create(r);
    // Unbound: defaults, writes dropped.
    e->SetInactive(true);
    EXPECT_FALSE(e->GetInactive());
    EXPECT_FALSE(e->GetCustomerEntry());
    fx.file->BindSubEntryHandlers(*e);
    EXPECT_EQ(e->GetPBZSawing(), 0);
    EXPECT_TRUE(e->GetProductGroup().isEmpty());
    e->SetInactive(true);
    e->SetPBZSawing(-7);
    // Fourteen characters, of which the first six survive the round trip.
    e->SetProductGroup(QStringLiteral("Fenster-Profil"));
    e->SetIgnoreBarLength(2, true);
    e->SetOverrideDescription(true);
    e->GetCustomerEntry()->SetDescription(QStringLiteral("Kunden-Rahmen"));
    // An article has three bar lengths, so 4 is the first index out of range.
    EXPECT_THROW(e->GetIgnoreBarLength(4), ERangeError);
    WriteEntries(*fx.file, [&] { fx.file->AddKfmEntry(e); });
    // The file hands back the interface; the cast reaches the concrete entry for the checks below.
    auto back =
        std::dynamic_pointer_cast<TKfmEntry>(fx.file->findStammEntry(tStKey("ABC 1"), true));
    EXPECT_TRUE(back->GetInactive());
    EXPECT_EQ(back->GetPBZSawing(), -7);
    EXPECT_EQ(back->GetProductGroup(), QStringLiteral("Fenste"));  // at most 6 characters
    EXPECT_TRUE(back->GetIgnoreBarLength(2));
    EXPECT_FALSE(back->GetIgnoreBarLength(1));
    EXPECT_EQ(back->GetBezeichnungLang().Bytes(), QByteArray("Kunden-Rahmen"));
    EXPECT_EQ(back->GetDescription(), QStringLiteral("Kunden-Rahmen"));
    // Switching the override off uncovers the article's own text, which was stored unchanged
    // underneath.
    back->SetOverrideDescription(false);
    EXPECT_EQ(back->GetDescription(), QStringLiteral("Blendrahmen"));
}

// Colours are numbered from 1 in the order added. The four of kind 4 start at amounts 0, 10, 50
// and 100 and get the numbers 1 to 4; the one of kind 6 starts at 55 and gets 5. Index 0 means no
// colour.
TEST(KfmEntryValues, ColourLookUps) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 1");
    r.optiStablaenge[0] = 6000, r.optiStablaenge[1] = 6500, r.optiStablaenge[2] = 7000;
    r.PreisKlasse = "PK";
    auto e = TKfmEntry::Create(r);
    for (double amount : {0.0, 10.0, 50.0, 100.0}) {
        auto c = e->AddColor();
        c->SetColor(RalSurface("9016"));
        c->SetFromAmount(amount);
    }
    auto other = e->AddColor();  // another kind of colour
    other->SetColor(t1Oberfl{6, {}});
    other->SetFromAmount(55);
    struct Case {
        int16_t art;
        double stk;
        int32_t index;
    };
    // The highest starting amount that does not exceed the quantity wins: 60 passes 10 and 50 and
    // gives 3, while exactly 100 gives 4. A quantity of 5 reaches just the colour starting at 0,
    // and the answer is 0, not 1. Kind 7 has no colours, so even 1000 finds nothing.
    for (const Case& c : {Case{4, 60, 3}, Case{4, 5, 0}, Case{4, 100, 4}, Case{4, 10, 2},
                          Case{6, 60, 5}, Case{7, 1000, 0}})
        EXPECT_EQ(e->GetColNrForAmount(c.art, c.stk), c.index) << c.art << " " << c.stk;

    // The first argument picks the bar length, the second the colour. Colour 1 has no length of
    // its own, so the article's second length, 6500, answers.
    EXPECT_EQ(e->getBarLengthForColorIndex(2, 1), 6500);
    e->GetColorEntry(2)->SetKey(TKfmColorEntryKey("ABC 1-W"));
    EXPECT_EQ(e->getDisplayableNumberForColorIndex(2), QStringLiteral("ABC 1-W"));
    EXPECT_EQ(e->getDisplayableNumberForColorIndex(1), QStringLiteral("ABC 1"));
    // A colour index beyond the list falls back to the article's own number instead of raising an
    // error.
    EXPECT_EQ(e->getDisplayableNumberForColorIndex(9), QStringLiteral("ABC 1"));
    e->GetColorEntry(2)->SetBarLength(5000);
    EXPECT_EQ(e->getBarLengthForColorIndex(2, 2), 5000);
    EXPECT_EQ(e->getBarLengthForColorIndex(3, 2), 5000);  // for every bar-length index
    // Colour 0 stands for the article itself, so the 5000 of colour 2 has no effect here.
    EXPECT_EQ(e->getBarLengthForColorIndex(1, 0), 6000);
    EXPECT_THROW(e->GetoptiStablaenge(4), ERangeError);
    EXPECT_EQ(e->GetoptiStablaengeCount(), 3);
    EXPECT_EQ(e->GetAllBarLengthList(), (QList<double>{6000, 6500, 7000}));

    EXPECT_EQ(e->getDiscountgroupKeyForColorIndex(0).Bytes(), QByteArray("PK"));
    EXPECT_EQ(e->getDiscountgroupKeyForColorIndex(1).Bytes(), QByteArray("PK"));
    // A discount group on the colour takes precedence; indexes 0 and 99 keep giving the article's
    // price class.
    e->GetColorEntry(1)->SetDiscountGroup(tStKey("DG9"));
    EXPECT_EQ(e->getDiscountgroupKeyForColorIndex(1).Bytes(), QByteArray("DG9"));
    EXPECT_EQ(e->getDiscountgroupKeyForColorIndex(99).Bytes(), QByteArray("PK"));

    EXPECT_TRUE(e->HasColorEntryLike(e->GetColorEntry(2)));
    EXPECT_FALSE(e->hasVerbundKennzeichnung());
    EXPECT_EQ(e->MaterialCount(), 1);
    // One marked colour is enough to change the answer for the whole entry and to raise the
    // material count from 1 to 2.
    e->GetColorEntry(3)->SetVerbundKennzeichnung(2);
    EXPECT_TRUE(e->hasVerbundKennzeichnung());
    EXPECT_EQ(e->MaterialCount(), 2);
}

// A key holds 16 bytes. "ABC 4711-000" fits with 12, "ABC 4711-000-0013" needs 17, and "Träger" is
// short enough but not plain ASCII. The last two get a hashed key, and their real number moves to
// the alias.
TEST(KfmEntryValues, NumbersTheKeyCannotHoldGoIntoTheAlias) {
    KfmFixture fx;
    struct Case {
        QString number;
        bool hashed;
    };
    for (const Case& c :
         {Case{QStringLiteral("4711-000"), false}, Case{QStringLiteral("4711-000-0013"), true},
          Case{QStringLiteral("Träger"), true}}) {
        tStKfm r = KfmFixture::Record("ABC 0");
        // The blanks around the number must not reach the key or the alias.
        TKfmEntry::SetRecordNumber(r, QStringLiteral("  ") + c.number + QStringLiteral(" "),
                                   fx.file.get(), QStringLiteral("ABC"));
        EXPECT_EQ(bool(r.isUTF8), c.hashed) << c.number.toStdString();
        EXPECT_TRUE(r.Nummer.Bytes().startsWith("ABC")) << c.number.toStdString();
        if (c.hashed) {
            // The alias keeps the number as typed, in UTF-8 and without supplier; upper case is
            // applied when it is displayed.
            EXPECT_EQ(QString::fromUtf8(r.NummerAlias.Bytes()), c.number);
            // A hashed key fills its 16 bytes and still begins with the supplier, as checked
            // above.
            EXPECT_EQ(r.Nummer.Length(), 16);
        } else {
            EXPECT_EQ(r.NummerAlias.Length(), 0);
        }
        EXPECT_EQ(TKfmEntry::Create(r)->getDisplayableNumber(),
                  (QStringLiteral("ABC ") + c.number).toUpper())
            << c.number.toStdString();
        EXPECT_EQ(TKfmEntry::GetRecordNumber(r), (QStringLiteral("ABC ") + c.number).toUpper());
        // Through the process-wide article file: the same key.
        tStKfm same = KfmFixture::Record("ABC 0");
        TKfmEntry::SetRecordNumber(same, c.number, QStringLiteral("ABC"));
        EXPECT_EQ(same.Nummer, r.Nummer) << c.number.toStdString();
        EXPECT_EQ(same.NummerAlias, r.NummerAlias) << c.number.toStdString();
        // A hash cannot be turned back into its number, so the record has to be in the file before
        // the look-ups by key below can work.
        WriteEntries(*fx.file, [&] { fx.file->SortInKfmEntry(TKfmEntry::Create(r)); });
        // The key's number comes from the file's record, also through the supplier tools.
        KfmImplStart();
        EXPECT_EQ(GetKfmRecordNumber(r.Nummer), (QStringLiteral("ABC ") + c.number).toUpper());
        EXPECT_EQ(GetKfmRecordDisplayNumber(r.Nummer), c.number.toUpper());
        KfmImplEnd();
    }
    // A key without a record in the file answers as its own text.
    EXPECT_EQ(TKfmEntry::GetRecordNumber(tStKey("XYZ 1")), QStringLiteral("XYZ 1"));
    // A provider answers before the file; its empty answer leaves the key.
    ArticleNumberProvider = [](const tStKey& k) {
        return k == tStKey("XYZ 1") ? QStringLiteral("Fremd 1") : QString();
    };
    EXPECT_EQ(TKfmEntry::GetRecordNumber(tStKey("XYZ 1")), QStringLiteral("Fremd 1"));
    EXPECT_EQ(TKfmEntry::GetRecordNumber(tStKey("ABC 2")), QStringLiteral("ABC 2"));
    // The provider is global and is removed again, so later look-ups go to the file.
    ArticleNumberProvider = nullptr;
    // A new number renumbers what hangs off the entry.
    auto e = KfmFixture::FullEntry("ABC 5", 1);
    // The colour entry's article key is checked too, because it is a copy that has to change along
    // with the entry's number.
    e->setDisplayableNumber(QStringLiteral("77"), QStringLiteral("ABC"));
    EXPECT_EQ(e->Getnummer().Bytes(), QByteArray("ABC 77"));
    EXPECT_EQ(e->GetColorEntry(1)->GetKfmKey().Bytes(), QByteArray("ABC 77"));
}

// An aux profile without values of its own borrows them from the profile it refers to, provided
// that there is exactly one reference. Descriptions are gathered from all references.
TEST(KfmEntryValues, AuxProfilesTakeTheReferencedProfilesValuesAndDescriptions) {
    KfmFixture fx;
    tStKfm profile = KfmFixture::Record("ABC P", tTeilart::taProfil);
    profile.IxWert = 12.5f;
    profile.kleinBgueltig = 1;
    profile.BezeichnungLang = "Blendrahmen";
    // Makes an aux profile and adds its references in the order given, which is also the order of
    // the joined texts.
    const auto Aux = [](const char* key, std::initializer_list<const char*> refs) {
        auto e = TKfmEntry::Create(KfmFixture::Record(key, tTeilart::taHilfsprofil));
        for (const char* r : refs) e->AddKfmReference()->SetKfmReferenceKey(tStKey(r));
        return e;
    };
    WriteEntries(*fx.file, [&] {
        fx.file->SortInKfmEntry(TKfmEntry::Create(profile));
        fx.file->SortInKfmEntry(Aux("ABC A1", {"ABC P"}));
        fx.file->SortInKfmEntry(Aux("ABC A2", {"ABC P", "ABC P"}));
        // Two aux profiles describing each other.
        fx.file->SortInKfmEntry(Aux("ABC C1", {"ABC C2", "ABC P"}));
        // C1 refers to C2 and P, and C2 refers back to C1, so following references without a stop
        // would never end.
        fx.file->SortInKfmEntry(Aux("ABC C2", {"ABC C1"}));
    });
    const auto Read = [&](const char* key) {
        return std::dynamic_pointer_cast<TKfmEntry>(fx.file->findStammEntry(tStKey(key), true));
    };
    EXPECT_DOUBLE_EQ(Read("ABC A1")->GetIxWertEffective(), 12.5);
    EXPECT_TRUE(Read("ABC A1")->GetkleinBgueltigEffective());
    // Two references give 0 even though both name the same profile: their number counts, not
    // whether they agree.
    EXPECT_DOUBLE_EQ(Read("ABC A2")->GetIxWertEffective(), 0);
    EXPECT_DOUBLE_EQ(Read("ABC P")->GetIxWertEffective(), 12.5);
    EXPECT_EQ(Read("ABC A2")->GetDescription(), QStringLiteral("Blendrahmen, Blendrahmen"));
    EXPECT_EQ(Read("ABC A1")->GetDescriptionForEE(), QStringLiteral("Blendrahmen"));
    // The list number of an aux profile: its shown references, the later ones without key.
    EXPECT_EQ(Read("ABC A2")->getDisplayableNumberEE(), QStringLiteral("ABC P, P"));
    // An article of another kind shows its own number without the supplier key.
    EXPECT_EQ(Read("ABC P")->getDisplayableNumberEE(), QStringLiteral("P"));
    auto hidden = Read("ABC A1");
    hidden->GetKfmReference(1)->SetShowNumberInEE(false);
    // With its one reference hidden there is nothing left to list, so the aux profile's own number
    // answers.
    EXPECT_EQ(hidden->getDisplayableNumberEE(), QStringLiteral("A1"));
    // The way back into the loop adds no text, so from either end the description of P appears
    // exactly once.
    EXPECT_EQ(Read("ABC C1")->GetDescription(), QStringLiteral("Blendrahmen"));
    EXPECT_EQ(Read("ABC C2")->GetDescription(), QStringLiteral("Blendrahmen"));
    // By key: the article's description, else the key itself.
    EXPECT_EQ(TKfmEntry::GetRecordDescription(tStKey("ABC P"), false),
              QStringLiteral("Blendrahmen"));
    // For an unknown article the key stands in for the description.
    EXPECT_EQ(TKfmEntry::GetRecordDescription(tStKey("ABC X"), true), QStringLiteral("ABC X"));
    // Without the article file an aux profile's one reference describes it by its key.
    SetKfmFile(nullptr);
    EXPECT_EQ(Aux("ABC A3", {"ABC P"})->GetDescriptionForEE(), QStringLiteral("ABC P"));
    EXPECT_EQ(TKfmEntry::GetRecordDescription(tStKey("ABC P"), false), QStringLiteral("ABC P"));
}

// A translation file that knows the texts of some article numbers.
class TArticleTranslations : public IMasterTranslationFile {
public:
    explicit TArticleTranslations(QHash<QByteArray, QByteArray> texts) : fTexts(std::move(texts)) {}
    bool Exist() override { return true; }
    uint8_t Language() override { return 2; }
    bool TextCacheOff() override { return false; }
    // Answers for article texts with a known number; another kind of text or an unknown number
    // gives nullopt, which leaves the caller's own text in place.
    std::optional<tStMasterTranslation> Find(const tStMasterTranslation& s) override {
        auto it = fTexts.constFind(s.key.Bytes());
        if (s.kind != kTranslationArticle || it == fTexts.constEnd()) return std::nullopt;
        // Starts from the record searched for, so key and kind come back unchanged and just the
        // text is filled in.
        tStMasterTranslation r = s;
        r.text = ShortString<201>(*it);
        return r;
    }
    QString GetPrimary(const tStMasterTranslation& r) override {
        return QString::fromLatin1(r.key.Bytes());
    }
    QString GetHersteller(const tStMasterTranslation& r) override {
        // Takes the first three bytes as supplier, which fits the "ABC" numbers used here.
        return QString::fromLatin1(r.key.Bytes().left(3));
    }

private:
    QHash<QByteArray, QByteArray> fTexts;
};

// Translation applies to the texts for input and print; GetDescription keeps giving the stored
// German text.
TEST(KfmEntryValues, DescriptionsForInputAndPrintAreTranslatedByTheirNumber) {
    KfmFixture fx;
    // Installed in a global slot, which is emptied again at the end of the test.
    SetMasterTranslationFile(0, std::make_shared<TArticleTranslations>(
                                    QHash<QByteArray, QByteArray>{{"ABC 1", "Outer frame"}}));
    const auto Article = [](const char* key, const char* text, tTeilart kind = tTeilart::taProfil) {
        tStKfm r = KfmFixture::Record(key, kind);
        r.BezeichnungLang = text;
        return TKfmEntry::Create(r);
    };
    auto aux = TKfmEntry::Create(KfmFixture::Record("ABC A", tTeilart::taHilfsprofil));
    aux->AddKfmReference()->SetKfmReferenceKey(tStKey("ABC 1"));
    WriteEntries(*fx.file, [&] {
        fx.file->SortInKfmEntry(Article("ABC 1", "Blendrahmen"));
        // The bytes c3 bc are the UTF-8 form of ü. The escape ends by itself here, as the
        // following g is not a hex digit.
        fx.file->SortInKfmEntry(Article("ABC 2", "Fl\xc3\xbcgel"));
        fx.file->SortInKfmEntry(aux);
    });
    const auto Read = [&](const char* key) {
        return std::dynamic_pointer_cast<TKfmEntry>(fx.file->findStammEntry(tStKey(key), true));
    };
    EXPECT_EQ(Read("ABC 1")->GetDescriptionForEE(), QStringLiteral("Outer frame"));
    EXPECT_EQ(Read("ABC 1")->GetDescriptionForPrint(), QStringLiteral("Outer frame"));
    EXPECT_EQ(Read("ABC 1")->GetDescription(), QStringLiteral("Blendrahmen"));
    // A number the file does not know keeps its own text.
    EXPECT_EQ(Read("ABC 2")->GetDescriptionForEE(), QString::fromUtf8("Fl\xc3\xbcgel"));
    // An aux profile describes itself by the translated texts of its references.
    EXPECT_EQ(Read("ABC A")->GetDescriptionForPrint(), QStringLiteral("Outer frame"));
    // A description of the customer's own stands as it is.
    auto own = Read("ABC 1");
    fx.file->BindSubEntryHandlers(*own);
    // The number still has a translation, so this shows that the customer's text comes before it.
    own->SetOverrideDescription(true);
    own->GetCustomerEntry()->SetDescription(QStringLiteral("Kunden-Rahmen"));
    EXPECT_EQ(own->GetDescriptionForEE(), QStringLiteral("Kunden-Rahmen"));
    SetMasterTranslationFile(0, nullptr);
}

// Sends one labour hour through the short record form and back, for an article sold by length and
// one sold by piece. The short form files the time per metre in a different field for each.
TEST(KfmEntryValues, ShortLabourTimeRecordsRoundTrip) {
    KfmFixture fx;
    for (tTeilart kind : {tTeilart::taProfil, tTeilart::taZubehoerStk}) {
        const bool byLength = kind == tTeilart::taProfil;
        auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1", kind));
        auto h = e->AddLabourHour();
        h->SetTimeIndex(7);
        h->SetMinutesPerPiece(1.5);
        h->SetMinutesPerMeter(2.25);
        h->SetMinutesPerQM(9);
        h->SetAnzahl(3);
        h->SetComment(QStringLiteral("Säge"));
        h->SetAbKg(10);
        h->SetProjectVarIndex(4);
        h->SetVerarbeitungsOrt(tVerarbeitungsOrt(10));
        auto a = e->GetLabourHoursAsTStExtZeitOpenArray();
        ASSERT_EQ(a->GetSize(), 1);
        // The size of one short record in bytes; the array is made of such records.
        ASSERT_EQ(a->GetRecSize(), 99);
        tStExtZeit z;
        a->GetEnt(1, &z);
        EXPECT_EQ(z.timeIndex, 7);
        // The 2.25 minutes per metre land in the field for the article's kind, and the other field
        // stays 0.
        EXPECT_FLOAT_EQ(z.minutesPerMeter, byLength ? 2.25f : 0.0f);
        EXPECT_FLOAT_EQ(z.minutesPerMeterOther, byLength ? 0.0f : 2.25f);
        EXPECT_EQ(z.verarbeitungsOrt, 10);

        // Cloning makes new hours under the receiving article's key; sharing the objects would
        // have changed the source's key as well.
        auto copy = TKfmEntry::Create(KfmFixture::Record("ABC 2", kind));
        copy->CloneLabourHours(e);
        ASSERT_EQ(copy->GetLabourHourCount(), 1);
        EXPECT_EQ(copy->LabourHourList().first()->GetKfmKey().Bytes(), QByteArray("ABC 2"));
        EXPECT_EQ(h->GetKfmKey().Bytes(), QByteArray("ABC 1"));  // the source keeps its own

        auto back = TKfmEntry::Create(KfmFixture::Record("ABC 1", kind));
        back->SetLabourHoursFromTStExtZeitOpenArray(*a);
        ASSERT_EQ(back->GetLabourHourCount(), 1);
        const auto& b = back->LabourHourList().first();
        EXPECT_EQ(b->GetTimeIndex(), 7);
        EXPECT_DOUBLE_EQ(b->GetMinutesPerPiece(), 1.5);
        EXPECT_DOUBLE_EQ(b->GetMinutesPerMeter(), 2.25);
        // The 9 minutes per square metre set above do not survive the short form. For the piece
        // article the value read back is the 2.25 from the shared field, for the profile it is 0.
        EXPECT_DOUBLE_EQ(b->GetMinutesPerQM(), byLength ? 0.0 : 2.25);
        EXPECT_EQ(b->GetAnzahl(), 3);
        EXPECT_EQ(b->GetComment(), QStringLiteral("Säge"));
        EXPECT_DOUBLE_EQ(b->GetAbKg(), 10);
        EXPECT_EQ(b->GetProjectVarIndex(), 4);
        EXPECT_EQ(int(b->GetVerarbeitungsOrt()), 10);
        EXPECT_EQ(b->GetKfmKey().Bytes(), QByteArray("ABC 1"));
    }
}

// The same getters take their answer from three places in turn: nothing while the profile is not
// split, the record once it splits, and the PT/PA data once that splits.
TEST(KfmEntryValues, ShellsWebsAndIsolatorsFollowTheSplits) {
    KfmFixture fx;
    tStKfm r = KfmFixture::Record("ABC 1", tTeilart::taIsoProfil);
    r.Schalen[0] = "SHELL IN";
    r.SchalenAnzahl[0] = 2;
    // Position 0 of steg34 is web 3, whose count lies in StegAnzahl[2]; the two arrays are offset
    // against each other by two.
    r.steg34[0] = "WEB 3";
    r.StegAnzahl[2] = 4;
    auto e = TKfmEntry::Create(r);
    // No split: nothing.
    EXPECT_EQ(e->GetSchaleInnen().Length(), 0);
    EXPECT_EQ(e->GetIsolatorAnzahl(3), 0);
    EXPECT_FALSE(e->HasShellKeys());
    EXPECT_FALSE(e->HasIsolatorKeys());
    EXPECT_EQ(e->GetIsolatorCount(), 4);
    // The record splits.
    e->MutableRecord().zweifarbigaufteilung = 1;
    EXPECT_TRUE(e->GetZweifarbigEffective());
    EXPECT_EQ(e->GetSchaleInnen().Bytes(), QByteArray("SHELL IN"));
    EXPECT_EQ(e->GetSchaleInnenAnzahl(), 2);
    EXPECT_EQ(e->GetIsolatorKey(3, 1).Bytes(), QByteArray("WEB 3"));
    EXPECT_EQ(e->GetIsolatorAnzahl(3), 4);
    EXPECT_TRUE(e->HasShellKeys());
    EXPECT_TRUE(e->HasIsolatorKeys());
    // PT/PA splits: its skins and slots answer, a PT composite takes the second web key.
    e->GetPtPaInfo()->SetSplitDualColoredProfile(true);
    EXPECT_EQ(e->GetIsolatorCount(), 5);
    EXPECT_EQ(e->GetSchaleInnen().Length(), 0);
    EXPECT_FALSE(e->HasShellKeys());
    TIsolatorSlot& slot = e->GetPtPaInfo()->Isolator(5);
    // Byte 0 of a slot is the count, the first key starts at byte 1 and the second at 18, directly
    // after the 17 bytes of the first.
    slot.bytes[0] = 3;
    const tStKey first("PA WEB"), second("PT WEB");
    // The keys are copied as raw bytes because the slot is a plain byte array; the sizes must
    // match the offsets used here.
    std::memcpy(slot.bytes + 1, &first, sizeof first);
    std::memcpy(slot.bytes + 18, &second, sizeof second);
    // The same slot gives its second key for 41 and its first for 2, so the second argument
    // decides between them.
    EXPECT_EQ(e->GetIsolatorKey(5, 41).Bytes(), QByteArray("PT WEB"));
    EXPECT_EQ(e->GetIsolatorKey(5, 2).Bytes(), QByteArray("PA WEB"));
    EXPECT_EQ(e->GetIsolatorAnzahl(5), 3);
    EXPECT_TRUE(e->HasIsolatorKeys());
    // Only insulated profiles have shells and isolators.
    e->MutableRecord().Teilart = tTeilart::taProfil;
    EXPECT_FALSE(e->HasIsolatorKeys());
    EXPECT_EQ(TKfmEntry::GetMaterialForVerbundKennzeichnung(39), 8);
    EXPECT_EQ(TKfmEntry::GetMaterialForVerbundKennzeichnung(42), 7);
    // A value without a material of its own gives 0.
    EXPECT_EQ(TKfmEntry::GetMaterialForVerbundKennzeichnung(3), 0);

    // The replacement is found by the body it is meant to replace; a GUID that was not entered
    // gives none.
    e->AddBaseBodyReplacement()->SetIgnoredBaseBody(KfmFixture::Guid(4));
    EXPECT_TRUE(e->GetReplacementForBody(KfmFixture::Guid(4)));
    EXPECT_FALSE(e->GetReplacementForBody(KfmFixture::Guid(5)));
}

}  // namespace
