/*
 * Checks how the settings files are loaded, repaired and turned into records. Most of the tests
 * put files into a temporary folder, call GetTechvorGlbXML or a function built on it, and then
 * look at the record, the collected warnings and the files left on disk. Two further tests cover
 * threads: the record is read once, and the user lock is taken before the global one. The last
 * part skips the files and drives the key tables directly, using the key trace to see which field
 * each attribute fills.
 */
#include "storage/settings/fkxml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <functional>
#include <thread>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/fkxml_keys.h"
#include "storage/settings/test_SettingsFolder.h"

namespace {

using FkXmlTest = TSettingsFolderTest;

// The root element is never closed, so the text cannot be parsed. Its ratio of 3 differs from
// every value the tests expect, so a half-read file would be noticed.
const QByteArray kBroken = "<FKGLB><Audrucke BarcodeRatio=\"3\"";

TEST_F(FkXmlTest, MissingGlobalFileGivesDefaultsWithoutMessage) {
    // The shared file is absent and only a leftover local copy exists. The copy must not serve as
    // a source; it is gone after the call.
    fFolder.Put("loc/settings/0/FKGLB.XML", "old local copy");
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_TRUE(fWarnings.isEmpty());
    EXPECT_FALSE(QFile::exists(Glb()));
    EXPECT_FALSE(QFile::exists(Local("FKGLB.XML")));
    // 0 is the value for a missing Audrucke element; the correction to 2 that a stored -1 gets
    // does not apply here.
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 0);
    EXPECT_FLOAT_EQ(g->ausdrucke.DefaultResidualLength, 1000);
    EXPECT_TRUE(g->ausdrucke.LagerListeLinienDurch);
    EXPECT_TRUE(g->ausdrucke.UhrzeitimSeitenKopf);  // the file did not exist
    EXPECT_EQ(g->ee.bemstyle, 2);
    EXPECT_TRUE(g->ee.cedata);
    EXPECT_FALSE(g->ee.AskHeightBeforeWidth);
    EXPECT_TRUE(g->ee.iftInsertionRecommondation);
    EXPECT_TRUE(g->ee.FasAchseAchse);
    EXPECT_EQ(g->ee.Zeit_bis_Sicher, 1);
    EXPECT_EQ(g->ee.SymbolLinePatternInsideTowards, 3);
    EXPECT_EQ(g->ee.SymbolLinePatternInsideAway, 5);
    EXPECT_EQ(g->ee.SymbolLinePatternOutsideTowards, 3);
    EXPECT_EQ(g->ee.SymbolLinePatternOutsideAway, 5);
    // The default is a string of one character with code 1, not an empty string.
    EXPECT_EQ(g->kalk.StandardKalkdat, QString(QChar(1)));
    EXPECT_FALSE(g->kalk.AutoUpdateApportionCosts);
    EXPECT_TRUE(g->kalk.excel.isEmpty());
    EXPECT_EQ(g->fOfferOption.OfferLayoutProfilSystem, 1);
    // The areas do not share one default: area 9 gets 3 and area 23 gets 1.
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[9], 3);
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[23], 1);
    EXPECT_EQ(g->sso.ssoShutdownTimeout, 30);
    EXPECT_TRUE(g->Opti2D.drehbar);
}

// The input defaults follow the region's language, the foundation's, where it is changed.
TEST_F(FkXmlTest, InputDefaultsFollowTheRegionLanguage) {
    // The element is present but empty, so its attributes take the defaults for a present element,
    // and those are the ones under test.
    fFolder.Put("pref/FKGLB.XML", Doc("FKGLB", "<Elementeingabe/>"));
    const tLanguageEnum saved = RegionLanguage;
    RegionLanguage = lg_Tuerkisch;
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    // The language matters only while the record is being read; the values checked below were
    // settled before it was put back.
    RegionLanguage = saved;
    // Turkish turns this default on and the next one off, the reverse of what the test without a
    // file finds; cedata stays on in both.
    EXPECT_TRUE(g->ee.AskHeightBeforeWidth);
    EXPECT_FALSE(g->ee.iftInsertionRecommondation);
    EXPECT_TRUE(g->ee.cedata);
}

TEST_F(FkXmlTest, SectionsFoundWithoutRegardToCaseAndTheirFixes) {
    // Tag names differ in case from the usual spelling on purpose. The values are ones the reader
    // has to correct or resolve: a negative ratio, a placeholder name, a zero number, an overlong
    // text, an unordered list and a repeated Login.
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<audrucke BarcodeRatio=\"-1\"/><ELEMENTEINGABE FensPlanFalz=\"1\"/>"
                    "<kalkulation StandardKalkdat=\"_\"><Kostenart7 Nummer=\"0\" "
                    "Text=\"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ\"/></kalkulation><AngebotOptionen/>"
                    "<APItemTypes><itemtype type=\"44\" value=\"9\"/><itemtype type=\"43\" "
                    "value=\"8\"/></APItemTypes><EURO dispname=\"EURO\"/>"
                    "<WaremaConfigurator><Login ClientID=\"a\"/><Login ClientID=\"b\"/>"
                    "</WaremaConfigurator>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    // The stored -1 is replaced by 2, not by the 0 of a missing element.
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.0f);
    EXPECT_FALSE(g->ausdrucke.UhrzeitimSeitenKopf);
    EXPECT_EQ(g->ee._FensPlan, 3);
    EXPECT_EQ(g->ee._FasPlan, 1);
    EXPECT_FALSE(g->ee.FasAchseAchse);  // element present: no missing-element defaults
    // The stored underscore is turned into the character with code 1, the same value as the
    // default.
    EXPECT_EQ(g->kalk.StandardKalkdat, QString(QChar(1)));
    EXPECT_TRUE(g->kalk.AutoUpdateApportionCosts);
    // The document names no excel entry, yet a present Kalkulation yields one; without the element
    // the list is empty.
    ASSERT_EQ(g->kalk.excel.size(), 1);
    // A stored number of 0 is replaced by the index of the entry, here 7.
    EXPECT_EQ(g->kalk.kostenarten[7].nummer, 7);
    // Each Ä takes two bytes in UTF-8, so the 30 bytes kept hold 15 of them.
    EXPECT_EQ(g->kalk.kostenarten[7].text.size(), 30);  // cut in UTF-8 bytes
    EXPECT_TRUE(KostenartIsSet(g->kalk.kostenarten[7]));
    EXPECT_FALSE(KostenartIsSet(g->kalk.kostenarten[8]));
    EXPECT_EQ(g->fOfferOption.OfferLayoutProfilSystem, 0);  // present but childless: all zero
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[9], 0);
    // Entries are placed by their type attribute and not by position: type 43 comes second in the
    // document and still lands at index 43.
    EXPECT_EQ(g->APItemTypes[43], 8);
    EXPECT_EQ(g->EURO.Dispname, "EUR");
    // When Login is repeated, the last one wins.
    EXPECT_EQ(g->WaremaConfigurator.ClientID, "b");
}

TEST_F(FkXmlTest, SystemFillAndBarcodeProvidersAnswerFromSettings) {
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<Audrucke BarcodeRatio=\"2.5\"/><Materialdarstellung>"
                    "<STAHL valid=\"1\" Farbe=\"4\" Fuellung=\"7\" Filldist=\"1.5\"/>"
                    "<KUNSTSTOFF valid=\"1\" Farbe=\"6\"/></Materialdarstellung>"));
    TMaterialDarstellung info;
    GetSystemFillFromSettings(53, info);
    // The braces hand the macro a copy of the value instead of a reference to the field.
    EXPECT_TRUE(bool{info.valid});
    EXPECT_EQ(int32_t{info.Farbe}, 4);
    EXPECT_FLOAT_EQ(float{info.filldist}, 1.5f);
    // The same info is passed again while it still holds the valid steel entry, so this also shows
    // that valid is cleared and not just left alone.
    GetSystemFillFromSettings(61, info);  // StegPA has no key
    EXPECT_FALSE(bool{info.valid});
    GetSystemFillFromSettings(41, info);
    EXPECT_FALSE(bool{info.valid});
    GetSystemFillFromSettings(57, info);
    EXPECT_EQ(int32_t{info.Farbe}, 6);
    EXPECT_DOUBLE_EQ(GetBarcodeRatioFromSettings(), 2.5);
}

TEST_F(FkXmlTest, UnreadableFpcSetIdIsTakenAsMissing) {
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<InfoServer><MES-FPC><FPC FpcSetId=\"nonsense\" SystemKey=\"A\"/>"
                    "<FPC FpcSetId=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" "
                    "SystemKey=\"B2345678901234567890\"/></MES-FPC></InfoServer>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    ASSERT_EQ(g->InfoServer.InfoServerFpcSerien.size(), 2);
    // The row stays in the list with an empty id, so the rows after it keep their positions.
    EXPECT_TRUE(g->InfoServer.InfoServerFpcSerien[0].FpcSetId.IsEmpty());
    EXPECT_EQ(g->InfoServer.InfoServerFpcSerien[1].FpcSetId.D1, 0x01234567u);
    // The stored key has 20 characters and is cut to 16.
    EXPECT_EQ(g->InfoServer.InfoServerFpcSerien[1].SerienKey.size(), 16);
}

// The repair branches of a damaged file.
TEST_F(FkXmlTest, DamagedFileWithGoodBackupIsRestored) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    fFolder.Put("pref/FKGLB.xml.bak", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.75\"/>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.75f);
    ASSERT_EQ(fWarnings.size(), 1);
    // The message names the local copy, although the damaged file and its backup lie in the shared
    // folder.
    const QString expected = "Die Einstellungen in der Datei \"" + Local("FKGLB.XML") +
                             "\" waren ungültig.\rAus diesem Grund wurde die letzte "
                             "Sicherung geladen!";
    EXPECT_EQ(fWarnings[0].toStdString(), expected.toStdString());
    // The damaged bytes are kept in the .err file before the backup takes the place of the shared
    // file, so nothing is lost by the repair.
    EXPECT_EQ(TTestFolder::Read(fFolder.File("pref/FKGLB.xml.err")), kBroken);
    EXPECT_EQ(TTestFolder::Read(Glb()), TTestFolder::Read(fFolder.File("pref/FKGLB.xml.bak")));
}

TEST_F(FkXmlTest, DamagedFileWithoutBackupGivesDefaultsAndStays) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    // The same value as with no file at all; nothing of the broken text, which says 3, gets into
    // the record.
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 0);
    ASSERT_EQ(fWarnings.size(), 1);
    EXPECT_TRUE(fWarnings[0].endsWith("\rDie Standardeinstellungen wurden wiederhergestellt."));
    // With no backup there is nothing to put in its place, so the shared file keeps its bytes and
    // the .err file holds a second copy.
    EXPECT_EQ(TTestFolder::Read(Glb()), kBroken);
    EXPECT_EQ(TTestFolder::Read(fFolder.File("pref/FKGLB.xml.err")), kBroken);
}

TEST_F(FkXmlTest, DamagedFileAndBackupRaiseOnEveryCall) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    fFolder.Put("pref/FKGLB.xml.bak", "<also broken");
    EXPECT_THROW(GetTechvorGlbXML(), EXmlIOError);
    // The failure must not leave a half-filled record behind that a later call would hand out, so
    // the second call has to throw as well.
    EXPECT_THROW(GetTechvorGlbXML(), EXmlIOError);
    EXPECT_TRUE(fWarnings.isEmpty());
    // The backup has been put in place of the shared file although it cannot be read either.
    EXPECT_EQ(TTestFolder::Read(Glb()), "<also broken");
}

TEST_F(FkXmlTest, DamagedLocalCopyOfGoodSharedFileIsCopiedAgain) {
    // Shared file and backup hold different ratios, 2.25 and 2.75, so the value read tells which
    // of them was used.
    const QByteArray good = Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.25\"/>");
    fFolder.Put("pref/FKGLB.XML", good);
    fFolder.Put("pref/FKGLB.xml.bak", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.75\"/>"));
    // A torn local copy with the shared file's size and date.
    QByteArray torn = good;
    // The replacement has the same length, so the file size stays equal, while the mismatched end
    // tag makes the text unreadable.
    torn.replace("</FKGLB>", "</FKGLx>");
    const QString local = fFolder.Put("loc/settings/0/FKGLB.XML", torn);
    QFile(local).open(QIODevice::ReadWrite);
    QFile lf(local), sf(Glb());
    lf.open(QIODevice::ReadWrite);
    sf.open(QIODevice::ReadOnly);
    // The date is set after the content has been written, since a later write would change it
    // again. With equal size and date the copy looks current, and only parsing reveals the damage.
    lf.setFileTime(sf.fileTime(QFileDevice::FileModificationTime),
                   QFileDevice::FileModificationTime);
    lf.close();
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.25f);
    EXPECT_TRUE(fWarnings.isEmpty());
    EXPECT_EQ(TTestFolder::Read(Glb()), good);
    EXPECT_FALSE(QFile::exists(fFolder.File("pref/FKGLB.xml.err")));
}

TEST_F(FkXmlTest, RecordIsReadOnceAlsoFromTwoThreads) {
    fFolder.Put("pref/FKGLB.XML", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.5\"/>"));
    TTechvorGlbXML* a = nullptr;
    TTechvorGlbXML* b = nullptr;
    // Each thread writes only its own pointer, and both are read after the joins, so the pointers
    // need no lock.
    std::thread t1([&] { a = GetTechvorGlbXML(); });
    std::thread t2([&] { b = GetTechvorGlbXML(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    fFolder.Put("pref/FKGLB.XML", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.9\"/>"));
    // The changed file is not read again: the same record comes back with the old ratio.
    EXPECT_EQ(GetTechvorGlbXML(), a);
    EXPECT_FLOAT_EQ(GetTechvorGlbXML()->ausdrucke.BarcodeRatio, 2.5f);
}

TEST_F(FkXmlTest, UserReaderTakesUserLockBeforeGlobalLock) {
    // While another thread holds the global lock, the user reader must already hold the
    // user lock when it waits for the global one (InchWithFraction 0 asks the global file).
    fFolder.Put("pref/0/FKUSER.XML", Doc("FK", ""));
    std::atomic<bool> release{false};
    std::atomic<bool> globalHeld{false};
    std::thread holder([&] {
        // Held until this lambda ends, which is after release is set.
        ISyncBarrierPtr g = GlobalSettingsLock().Lock();
        globalHeld = true;
        while (!release) std::this_thread::yield();
    });
    while (!globalHeld) std::this_thread::yield();
    std::thread reader([] { GetTechvorUserXml(); });
    bool userTaken = false;
    // Polls for about a second at most, 200 rounds with 5 ms of sleep, because the reader needs
    // some time to reach its lock.
    for (int i = 0; i < 200 && !userTaken; ++i) {
        // The attempt runs on a thread of its own that holds no settings lock, so it can fail only
        // because another thread has the user lock. If it succeeds, the lock is given back at the
        // end of the lambda and the reader can go on.
        std::thread probe([&] {
            std::unique_lock<TCriticalSection> l(UserSettingsLock().CriticalSection(),
                                                 std::try_to_lock);
            userTaken = !l.owns_lock();
        });
        probe.join();
        if (!userTaken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must come before the joins: the holder waits for this flag, and the reader waits for the
    // lock the holder keeps.
    release = true;
    holder.join();
    reader.join();
    EXPECT_TRUE(userTaken);
}

// A document holding every listed section with every listed key set to "1"; sections that
// share a path prefix share their elements.
QString DocumentWithEveryKey(const char* root, const QStringList& sections,
                             QStringList (*names)(const QString&)) {
    struct TElem {
        QString name, attrs;
        std::vector<TElem> children;
    };
    TElem top{root, {}, {}};
    for (const QString& s : sections) {
        TElem* e = &top;
        // The empty section name means the root itself. Splitting an empty string gives one empty
        // part, which would add an element without a name.
        if (!s.isEmpty()) {
            for (const QString& part : s.split('/')) {
                auto it = std::find_if(e->children.begin(), e->children.end(),
                                       [&](const TElem& c) { return c.name == part; });
                if (it == e->children.end()) {
                    e->children.push_back({part, {}, {}});
                    // push_back may move the children, so the iterator is taken anew. e itself
                    // stays valid, as it is not among the children that grow.
                    it = e->children.end() - 1;
                }
                e = &*it;
            }
        }
        for (const QString& k : names(s))
            if (!e->attrs.contains(" " + k + "=")) e->attrs += " " + k + "=\"1\"";
    }
    // A std::function and not auto, because the lambda calls itself through the captured name.
    std::function<QString(const TElem&)> emit = [&](const TElem& e) {
        QString inner;
        for (const TElem& c : e.children) inner += emit(c);
        return "<" + e.name + e.attrs + ">" + inner + "</" + e.name + ">";
    };
    return "<?xml version=\"1.0\"?>" + emit(top);
}

// One traced write: the element's path below the root, the attribute, and the address and size of
// the field filled.
struct TTraced {
    QString path, name;
    const char* field;
    size_t size;
};

// Every listed key is read from its own section, and no two keys fill the same field of the
// record: a misplaced section path or a copy-and-paste field shows up here.
template <class Rec>
void CheckKeyTables(const char* root, const QStringList& sections,
                    QStringList (*names)(const QString&),
                    const std::function<void(TQuorXMLNeu&, Rec&)>& read) {
    TQuorXMLNeu doc(QString(), root, "UTF-16", nullptr);
    ASSERT_TRUE(doc.LoadXMLData(DocumentWithEveryKey(root, sections, names), true));
    TQuorXMLNode* top = doc.DocumentNode();
    std::vector<TTraced> traced;
    // The path is built by climbing to the root and leaving it out, which gives the form the
    // section lists use; a key on the root has an empty path.
    fkxml_detail::SetKeyTrace([&](TQuorXMLNode* n, const QString& name, const void* f, size_t s) {
        QStringList parts;
        for (; n && n != top; n = n->GetParent()) parts.prepend(n->TagName());
        traced.push_back({parts.join('/'), name, static_cast<const char*>(f), s});
    });
    auto rec = std::make_unique<Rec>();
    read(doc, *rec);
    // The trace refers to locals of this function, so it has to be removed before they go out of
    // scope.
    fkxml_detail::SetKeyTrace({});

    for (const QString& s : sections) {
        for (const QString& k : names(s)) {
            const bool found = std::any_of(traced.begin(), traced.end(), [&](const TTraced& t) {
                return t.name == k && t.path.compare(s, Qt::CaseInsensitive) == 0;
            });
            EXPECT_TRUE(found) << (s + "/" + k).toStdString() << " is listed but not read there";
        }
    }
    const char* begin = reinterpret_cast<const char*>(rec.get());
    // Only fields inside the record can be compared by address, so writes to memory elsewhere are
    // left out of the overlap check.
    std::vector<TTraced> inRecord;
    for (const TTraced& t : traced)
        if (t.field >= begin && t.field < begin + sizeof(Rec)) inRecord.push_back(t);
    // Once sorted by address, neighbours are enough to reveal an overlap.
    std::sort(inRecord.begin(), inRecord.end(),
              [](const TTraced& a, const TTraced& b) { return a.field < b.field; });
    for (size_t i = 1; i < inRecord.size(); ++i) {
        const TTraced& a = inRecord[i - 1];
        const TTraced& b = inRecord[i];
        // The same key read twice from the same path may fill its field again and is no conflict.
        const bool same = a.name == b.name && a.path.compare(b.path, Qt::CaseInsensitive) == 0;
        // A field of 4 bytes at offset 8 allows the next one at 12 or later; one at 10 would be
        // reported.
        EXPECT_TRUE(same || a.field + a.size <= b.field)
            << (a.path + "/" + a.name + " and " + b.path + "/" + b.name).toStdString()
            << " fill the same field";
    }
}

TEST_F(FkXmlTest, EveryTableKeyIsReadIntoAFieldOfItsOwn) {
    // The record type is spelled out because it cannot be deduced from a lambda passed as a
    // std::function.
    CheckKeyTables<TTechvorGlbXML>(
        "FKGLB", GlobalSettingsSections(), &GlobalSettingsKeyNames,
        [](TQuorXMLNeu& doc, TTechvorGlbXML& r) { ReadGlobalSettingsFromDocument(doc, false, r); });
    CheckKeyTables<TTechvorUserXml>(
        "FK", UserSettingsSections(), &UserSettingsKeyNames,
        [](TQuorXMLNeu& doc, TTechvorUserXml& r) { ReadUserSettingsFromDocument(doc, r); });
}

// A key whose field lies at its record's end but is narrower than its kind: the read is
// refused, and what follows the record keeps its bytes.
TEST_F(FkXmlTest, AKeyWiderThanItsFieldIsRefusedAndWritesNothingPastTheRecord) {
    // 8 bytes in all, with last at offset 4. A double is not larger than the whole record, so the
    // compile-time branch of KeyField lets it through and the offset check has to catch it: 4 is
    // more than 8 - 8 = 0.
    struct Small {
        int32_t a = 0;
        int32_t last = 0;
    };
    struct Guarded {
        Small r;
        uint32_t guard[8];
    };
    TQuorXMLNeu doc(QString(), QStringLiteral("FK"), "UTF-16", nullptr);
    ASSERT_TRUE(doc.LoadXMLData(QStringLiteral("<FK A=\"1\"/>"), true));
    Guarded g{};
    // The pattern follows the record directly, so the upper half of a double written at last would
    // destroy the first guard word.
    std::fill(std::begin(g.guard), std::end(g.guard), 0xA5A5A5A5u);
    EXPECT_THROW(fkxml_detail::ReadKey(doc.DocumentNode(), g.r,
                                       KEY(Small, Doub, QStringLiteral("A"), r.last, 1, 2)),
                 std::logic_error);
    EXPECT_TRUE(std::all_of(std::begin(g.guard), std::end(g.guard),
                            [](uint32_t v) { return v == 0xA5A5A5A5u; }));
    // A field that fits is read.
    Small fits;
    // The same offset with a kind of 4 bytes passes, since 4 is not more than 8 - 4. Both defaults
    // are 0, so the 1 can only come from the attribute.
    fkxml_detail::ReadKey(doc.DocumentNode(), fits,
                          KEY(Small, Int, QStringLiteral("A"), r.last, 0, 0));
    EXPECT_EQ(fits.last, 1);
}

}  // namespace
