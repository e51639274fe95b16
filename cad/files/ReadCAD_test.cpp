/*
 * Checks which sources tReadCAD opens and what it hands out under a given filter and layer mask,
 * and how tBlockVarReader looks up variables. Most drawings are built here, as raw bytes by Head
 * and SimpleEnt or in memory by VramDrawing and Extra; stream fixtures and a generated old library
 * supply the others. ReadAll drains a reader and sorts its entities into whole and split ones,
 * which relies on MarkingSplit writing the extra kind into the start x of its line. The split
 * hook, dialog hook, pack factory and stream provider are global to the process, so guards or
 * TearDown put them back. Where a test sets a filter or mask, it does so before opening the
 * source.
 */
#include "cad/files/ReadCAD.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <map>

#include "cad/files/caddos.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/WinPath.h"
#include "platform/win/test_TempDir.h"
#include "storage/zip/ZipUnit.h"
#include "testsupport/TestPaths.h"

namespace {

const char* const kFixtures[] = {"stream_v0c", "stream_v1", "stream_v2",
                                 "stream_v3",  "stream_v4", "stream_v5"};

QByteArray Fixture(const char* name) {
    return ReadTestFile(TestData() + QStringLiteral("/../../model/testdata/streams/") +
                        QString::fromUtf8(name) + QStringLiteral(".cad"));
}

// The head's entity count replaced.
QByteArray WithCount(QByteArray bytes, int32_t count) {
    // The count occupies bytes 16 to 19 of the stored head, so the array must hold at least 20
    // bytes. data() detaches this by-value copy, which leaves the caller's bytes as they were.
    std::memcpy(bytes.data() + 16, &count, 4);
    return bytes;
}

// Builds the 26-byte head that starts each hand-made drawing. The callers here keep the default
// version and append records as raw tCadRealEnt images, so version and record layout have to be
// changed together.
QByteArray Head(int32_t count, int32_t version = -4) {
    tCadStoredHead h{};
    h.Count = count;
    h.Version = version;
    return QByteArray(reinterpret_cast<const char*>(&h), sizeof h);
}

QByteArray SimpleEnt(uint8_t typ, double x0 = 0, double x1 = 1) {
    tCadRealEnt e;
    // Zeroing first gives the fields not set below, and any padding, a fixed value, since the
    // record is written out byte for byte. The string table case later patches a count into bytes
    // 36 to 39 of such a record.
    std::memset(&e, 0, sizeof e);
    e.typ = typ;
    e.col = 1;
    e.p0 = tKoord{x0, 0};
    e.p1 = tKoord{x1, 1};
    return QByteArray(reinterpret_cast<const char*>(&e), sizeof e);
}

// Splits every extra record into one line whose start x names its kind.
bool MarkingSplit(tVecCAD& splitter, const tCadRealEnt&, const tCadExtraEnt& extra) {
    splitter.BeginPiece();
    // A kind k yields a line starting at x = 1000 + k, which ReadAll turns back into k. Exactly
    // one line per record keeps entity totals equal whether a record is split or passed through.
    splitter.AddSimple(CAD_LINE, extra.pat, extra.col, false, tKoord{1000.0 + extra.typ, 0},
                       tKoord{0, 0});
    return true;
}

// Takes the hook back on scope exit, also when an ASSERT leaves the test early. It resets to null
// rather than to a former hook, so guards must not be nested; with null, later tests get extra
// records whole.
struct SplitHookGuard {
    explicit SplitHookGuard(tReadCadSplitHook hook) { SetReadCadSplitHook(hook); }
    ~SplitHookGuard() { SetReadCadSplitHook(nullptr); }
};

// Catches message dialogs while it lives, so that a test neither blocks on one nor misses its text
// and type. The hook captures this object's address: keep it in place and let it outlive the reads
// whose messages it collects.
struct Dialogs {
    Dialogs() {
        fPrevious =
            SetShowMessageDlgHook([this](const QString& text, int type, const QString&, bool) {
                texts << text;
                types << type;
                return 1;
            });
    }
    ~Dialogs() { SetShowMessageDlgHook(fPrevious); }
    QStringList texts;
    QList<int> types;
    TShowMessageDlgHook fPrevious;
};

struct Output {
    std::map<int, int> whole;  // kind-7 entities by extra kind
    std::map<int, int> split;  // split lines by extra kind
    int simple = 0;
    int total = 0;
};

// Reads until GetNextEnt returns false, which also happens when the data ends early, so callers
// check Incomplete separately. The reader stays open to questions about its tables and blocks
// afterwards.
Output ReadAll(tReadCAD& r) {
    Output out;
    tCadRealEnt ent;
    tCadExtraEnt extra;
    while (r.GetNextEnt(ent, extra)) {
        ++out.total;
        const double x = ent.p0.X;
        if (ent.typ == CAD_EXTRA) {
            ++out.whole[extra.typ];
            // A whole extra record may carry handles to lists, so it is released once counted;
            // simple entities have none to give back.
            CallCadEntReleaseHook(ent, extra);
        } else if (ent.typ == CAD_LINE && x >= 1000) {
            ++out.split[int(x) - 1000];
        } else {
            ++out.simple;
        }
    }
    return out;
}

// The head is 26 bytes long, so 25 bytes are refused while 26 bytes with a count of 0 open as an
// empty drawing. Writing leaves the stream position at its end, so opening has to read from the
// start. Passing false for ownership matters because these streams live on the stack.
TEST(ReadCad, StreamsShorterThanTheHeadDoNotOpen) {
    tReadCAD r;
    TMemoryStream s25;
    s25.WriteBuffer(Head(0).constData(), 25);
    EXPECT_FALSE(r.OpenStream(&s25, false));
    TMemoryStream s26;
    s26.WriteBuffer(Head(0).constData(), 26);
    EXPECT_TRUE(r.OpenStream(&s26, false));
    tCadRealEnt ent;
    tCadExtraEnt extra;
    EXPECT_FALSE(r.GetNextEnt(ent, extra));

    TErrorReports reports;
    // Switched on only now: open errors are silent by default, so the refused 25-byte stream above
    // left no report.
    r.SetReportOpenErrors(true);
    EXPECT_FALSE(r.OpenStream(nullptr, false));
    EXPECT_EQ(reports.LastText(), QStringLiteral("ReadCAD: Kann Stream nicht öffnen."));
    EXPECT_FALSE(r.OpenFile(QStringLiteral("/nonexistent/plan.cad")));
    EXPECT_EQ(reports.LastText(),
              QStringLiteral("ReadCAD: Kann Datei \"/nonexistent/plan.cad\" nicht öffnen."));
}

TEST(ReadCad, TheHeadCountBoundsTheRecordsOutsideDefinitions) {
    // Three lines counted, a string table and a fourth line after them.
    QByteArray bytes = Head(3) + SimpleEnt(CAD_LINE) + SimpleEnt(CAD_LINE);
    QByteArray strings = SimpleEnt(CAD_STRINGS);
    // The table's string count goes into bytes 36 to 39 of its record, and one 256-byte string
    // slot follows it. The table is read on the way to the third line but uses up none of the
    // head's count: two lines, the table and one more line give a total of 3, and the last line
    // stays unread.
    int32_t one = 1;
    std::memcpy(strings.data() + 36, &one, 4);
    bytes += strings + QByteArray(256, '\0');
    bytes += SimpleEnt(CAD_LINE) + SimpleEnt(CAD_LINE);
    TMemoryStream s;
    s.WriteBuffer(bytes.constData(), bytes.size());
    tReadCAD r;
    ASSERT_TRUE(r.OpenStream(&s, false));
    EXPECT_EQ(ReadAll(r).total, 3);
    EXPECT_EQ(r.Strings->GetSize(), 1);
}

// Every fixture of the stream formats, read with each filter switch on alone: kinds that
// switch passes come out whole, the others split, and every record of the fixture comes out
// one way or the other.
TEST(ReadCad, FilterSwitchesOverEveryStreamFixture) {
    SplitHookGuard hook(&MarkingSplit);
    struct Switch {
        const char* name;
        std::vector<int> kinds;  // extra kinds passed through with the switch on
    };
    // The empty entry must stay first, because its run sets the counts that the later runs are
    // compared with.
    const Switch switches[] = {
        {"none", {}},
        {"polygons", {EXTRA_POLY, EXTRA_OUTLINE}},
        {"dimensions", {EXTRA_LINDIM, EXTRA_RADDIM, EXTRA_ANGDIM, EXTRA_DIADIM}},
        {"texts", {EXTRA_TEXT, EXTRA_BIGTEXT, EXTRA_MULTITEXT}},
        {"blockRefs", {EXTRA_BLOCK}},
        {"foils", {EXTRA_FOIL}},
        {"elevations", {EXTRA_ELEVATION, EXTRA_CROSSSECTION}},
        {"simplification", {EXTRA_SIMPLIFICATION}}};
    for (const char* fixture : kFixtures) {
        // The count is raised far beyond the records of a fixture so that reading goes on to the
        // end of the data. That end then counts as unexpected, which is why reports are turned off
        // for these readers.
        const QByteArray bytes = WithCount(Fixture(fixture), 100000);
        ASSERT_FALSE(bytes.isEmpty()) << fixture;
        std::map<int, int> all;  // extra kinds of the fixture, block references excluded
        for (const Switch& sw : switches) {
            tReadCAD r;
            r.ReportReadErrors = false;
            // By default labels other than storey labels are dropped, which would hide records
            // from the tally.
            r.OnlyStoreyLabels = false;
            const auto on = [&](int k) {
                return std::find(sw.kinds.begin(), sw.kinds.end(), k) != sw.kinds.end();
            };
            // One kind stands for the whole group of its switch, for example EXTRA_LINDIM for the
            // four dimension kinds. Blocks with anonymous names are kept in every run, so this
            // setting cannot change the counts.
            r.SetFilter(on(EXTRA_POLY), false, false, on(EXTRA_LINDIM), on(EXTRA_TEXT), false,
                        on(EXTRA_BLOCK), on(EXTRA_FOIL), true, on(EXTRA_ELEVATION),
                        on(EXTRA_SIMPLIFICATION));
            TMemoryStream s;
            s.WriteBuffer(bytes.constData(), bytes.size());
            ASSERT_TRUE(r.OpenStream(&s, false)) << fixture;
            const Output out = ReadAll(r);
            // Kinds 0 to 16 are the 17 entries of the pass-through table. Areas and labels have no
            // switch in SetFilter and must come out whole in every run. A kind absent from the
            // fixture meets either check with a count of 0.
            for (int k = 0; k <= 16; ++k) {
                const bool passed = on(k) || k == EXTRA_AREA || k == EXTRA_LABEL;
                if (passed)
                    EXPECT_EQ(out.split.count(k), 0u) << fixture << " " << sw.name << " kind " << k;
                else
                    EXPECT_EQ(out.whole.count(k), 0u) << fixture << " " << sw.name << " kind " << k;
            }
            // Adding whole and split counts makes runs comparable: with texts switched on, a text
            // moves from split to whole but its sum stays the same. The run that passes block
            // references is not compared, since references handed out whole do not bring in the
            // records of their definitions.
            std::map<int, int> seen;
            for (auto [k, n] : out.whole) seen[k] += n;
            for (auto [k, n] : out.split) seen[k] += n;
            if (sw.kinds.empty()) {
                all = seen;
                EXPECT_FALSE(all.empty()) << fixture;
            } else if (!on(EXTRA_BLOCK)) {
                // Resolved block references add the records of their definitions.
                EXPECT_EQ(seen, all) << fixture << " " << sw.name;
            }
        }
    }
}

TEST(ReadCad, AFileEndingInsideARecordIsToldIncomplete) {
    TTestFolder folder;
    const QByteArray whole =
        Head(3) + SimpleEnt(CAD_LINE, 1) + SimpleEnt(CAD_LINE, 2) + SimpleEnt(CAD_LINE, 3);
    // Ten bytes less leave the head, two complete records and a piece of the third. The two are
    // still handed out, the piece is not, and the loss is told once.
    const QString file = folder.Put(QStringLiteral("cut.cad"), whole.left(whole.size() - 10));
    Dialogs dialogs;
    tReadCAD r;
    r.ReportReadErrors = true;
    ASSERT_TRUE(r.OpenFile(file));
    EXPECT_EQ(ReadAll(r).total, 2);
    EXPECT_TRUE(r.Incomplete());
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_EQ(dialogs.texts[0],
              QStringLiteral("TReadCad::GetBuf: Unerwartetes Dateiende: \r") + file +
                  QStringLiteral("\rDie Zeichnung wird nur teilweise angezeigt!"));
    EXPECT_EQ(dialogs.types[0], 0);
    EXPECT_TRUE(r.ReadErrorShown());

    // Cut between records, or short of a record the head counts, from a stream as well: told
    // as a file is while reports are on, else silently.
    for (const QByteArray& cut : {whole.left(whole.size() - SimpleEnt(CAD_LINE, 3).size()),
                                  Head(4) + whole.mid(Head(3).size())})
        for (bool report : {false, true}) {
            TMemoryStream s;
            s.WriteBuffer(cut.constData(), cut.size());
            tReadCAD fromStream;
            fromStream.ReportReadErrors = report;
            ASSERT_TRUE(fromStream.OpenStream(&s, false));
            ReadAll(fromStream);
            EXPECT_TRUE(fromStream.Incomplete());
            EXPECT_EQ(fromStream.ReadErrorShown(), report);
        }
    EXPECT_EQ(dialogs.texts.size(), 3);

    // A file bigger than the read buffer arrives whole; reopening starts afresh.
    QByteArray big = Head(2000);
    // A record is at least 40 bytes long, as its count field ends at byte 39, so 2000 of them take
    // 80000 bytes or more against a buffer of 40000 and force refills. Lines from x 1000 on are
    // sorted as split, so only the total is compared. The same reader is used again to show that
    // the incomplete and shown flags of the cut file are cleared.
    for (int i = 0; i < 2000; ++i) big += SimpleEnt(CAD_LINE, i);
    ASSERT_TRUE(r.OpenFile(folder.Put(QStringLiteral("big.cad"), big)));
    EXPECT_EQ(ReadAll(r).total, 2000);
    EXPECT_FALSE(r.Incomplete());
    EXPECT_FALSE(r.ReadErrorShown());
    EXPECT_EQ(dialogs.texts.size(), 3);
}

TEST(ReadCad, ObjectBlocksAreLeftOutUnlessAsked) {
    const QByteArray bytes = WithCount(Fixture("stream_v5"), 100000);
    for (bool include : {false, true}) {
        tReadCAD r;
        r.ReportReadErrors = false;
        r.SetFilter(true, false, false, true, true, false, true, true, include, true, true);
        TMemoryStream s;
        s.WriteBuffer(bytes.constData(), bytes.size());
        ASSERT_TRUE(r.OpenStream(&s, false));
        // Definitions are collected while records are read, so the drawing is drained before its
        // blocks are looked up. FindBlock gives 0 for an unknown name; "Tür" must be there in both
        // runs, "*O1" only when the ninth filter switch is on.
        ReadAll(r);
        tKoord base;
        EXPECT_NE(r.VBlocks->FindBlock(QStringLiteral("Tür"), base), 0u);
        EXPECT_EQ(r.VBlocks->FindBlock(QStringLiteral("*O1"), base) != 0, include);
    }
}

TEST(ReadCad, NestedDefinitionsEndAtTheDepthLimit) {
    QByteArray bytes = Head(1);
    tCadBlockRec block;
    std::memset(&block, 0, sizeof block);
    block.name = "B";
    // None of the 40 block starts is followed by a block end, so each definition lies inside the
    // one before and the limit of 32 is passed. The reader then gives up, closes and reports once;
    // the second GetNextEnt must fail without another message. The dialog type is 1 here, where a
    // cut file gives 0.
    for (int i = 0; i < 40; ++i)
        bytes += SimpleEnt(CAD_BLOCKSTART) +
                 QByteArray(reinterpret_cast<const char*>(&block), sizeof block);
    TMemoryStream s;
    s.WriteBuffer(bytes.constData(), bytes.size());
    Dialogs dialogs;
    tReadCAD r;
    r.ReportReadErrors = true;
    ASSERT_TRUE(r.OpenStream(&s, false));
    tCadRealEnt ent;
    tCadExtraEnt extra;
    EXPECT_FALSE(r.GetNextEnt(ent, extra));
    EXPECT_FALSE(r.GetNextEnt(ent, extra));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(dialogs.texts, QStringList{QStringLiteral("Ungültige Zeichnung!")});
    EXPECT_EQ(dialogs.types, QList<int>{1});
}

// An in-memory drawing of kind-7 records built by the callers of a case.
struct VramDrawing {
    // Its head is worked out on opening; reports of that (a block the table lacks) are kept.
    TErrorReports reports;
    // Declared after the reports, so the drawing is built while they are being collected and is
    // destroyed before they go.
    tCompCad ca{QStringLiteral("TEST")};
    void Add(const tCadExtraEnt& x) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_EXTRA, 0, 1);
        ca.AddEnt(e, x);
    }
};

// A zeroed record of the given kind with only the character set filled in; callers add just the
// fields their case depends on.
tCadExtraEnt Extra(uint8_t typ) {
    tCadExtraEnt x;
    std::memset(&x, 0, sizeof x);
    x.typ = typ;
    x.txtcharset = 'N';
    return x;
}

// Kind bytes beyond the pass-through table come from newer or damaged files: nothing could
// split them, so they are handed out as they are, whatever the filter.
TEST(ReadCad, KindsBeyondThePassThroughTableAreHandedOutWhole) {
    SplitHookGuard hook(&MarkingSplit);
    VramDrawing d;
    // The table has indexes 0 to 16, so 17 is the first kind outside it and 255 the largest a kind
    // byte can hold. EXTRA_POLY lies inside and is switched off, which shows that the filter and
    // the split hook are at work.
    for (uint8_t kind : {uint8_t(17), uint8_t(200), uint8_t(255), uint8_t(EXTRA_POLY)})
        d.Add(Extra(kind));
    tReadCAD r;
    r.SetFilter(false, false, false, false, false, false, false, false, true, false, false);
    ASSERT_TRUE(r.OpenVram(&d.ca, 1, true));
    const Output out = ReadAll(r);
    EXPECT_EQ(out.whole, (std::map<int, int>{{17, 1}, {200, 1}, {255, 1}}));
    EXPECT_EQ(out.split, (std::map<int, int>{{EXTRA_POLY, 1}}));
}

// A record with its own display bits is shown when they share a bit with the mask: 4 & 2 is 0 and
// hides a text, 6 & 2 is 2 and shows it. Dimensions take part only when considerbemanzeigen is
// set, and of the two area types tested the mask governs the RTF one but not the picture.
// HideBlockRefs has an effect only while a mask is set; -1 means no mask.
TEST(ReadCad, LayerMaskRulesPerKind) {
    struct Case {
        const char* name;
        tCadExtraEnt extra;
        int32_t mask;
        bool hideRefs;
        bool shown;
    };
    std::vector<Case> cases;
    auto text = [](int32_t show) {
        tCadExtraEnt x = Extra(EXTRA_MULTITEXT);
        x.NameAnzeigen = show;
        // Not blank, so that the mask alone decides, since blank texts can be dropped for their
        // own sake.
        x.txtstr = "T";
        return x;
    };
    auto dim = [](bool consider, int32_t show) {
        tCadExtraEnt x = Extra(EXTRA_LINDIM);
        x.considerbemanzeigen = consider;
        x.bemanzeigen = show;
        return x;
    };
    auto area = [](TBereichTyp t, int32_t show) {
        tCadExtraEnt x = Extra(EXTRA_AREA);
        x.bertyp = t;
        x.BerNameAnzeigen = show;
        return x;
    };
    cases.push_back({"text 4 under 2", text(4), 2, false, false});
    cases.push_back({"text 6 under 2", text(6), 2, false, true});
    cases.push_back({"text 4 without mask", text(4), -1, false, true});
    cases.push_back({"dimension not considered", dim(false, 0), 2, false, true});
    cases.push_back({"dimension considered 1", dim(true, 1), 2, false, false});
    cases.push_back({"dimension considered 3", dim(true, 3), 2, false, true});
    cases.push_back({"rtf area 1", area(bereich_emfrtf, 1), 2, false, false});
    cases.push_back({"rtf area 2", area(bereich_emfrtf, 2), 2, false, true});
    cases.push_back({"picture area 0", area(bereich_bmp, 0), 2, false, true});
    cases.push_back({"block ref shown", Extra(EXTRA_BLOCK), 2, false, true});
    cases.push_back({"block ref hidden", Extra(EXTRA_BLOCK), 2, true, false});
    cases.push_back({"block ref hidden, no mask", Extra(EXTRA_BLOCK), -1, true, true});
    cases.push_back({"polygon", Extra(EXTRA_POLY), 2, true, true});
    for (const Case& c : cases) {
        VramDrawing d;
        d.Add(c.extra);
        tReadCAD r;
        r.SetFilter(true, false, false, true, true, true, true, true, true, true, true);
        r.LayerMask = c.mask;
        r.HideBlockRefs = c.hideRefs;
        ASSERT_TRUE(r.OpenVram(&d.ca, 1, true)) << c.name;
        EXPECT_EQ(ReadAll(r).total, c.shown ? 1 : 0) << c.name;
    }
}

// A reference without variables is shown under mask 2, as the case table above has it; with an
// Int32 variable NAMEANZEIGEN its value is tested like display bits. Thus 2 & 2 shows the
// reference, while 1 & 2 and 0 & 2 are both 0 and hide it.
TEST(ReadCad, BlockReferenceVariablesDecideUnderTheMask) {
    for (int32_t show : {1, 2, 0}) {
        VramDrawing d;
        tCadExtraEnt x = Extra(EXTRA_BLOCK);
        auto vars =
            std::make_unique<tOpenArray>(int(sizeof(tBlockVarRec)), QStringLiteral("XDATA"));
        tBlockVarRec v;
        std::memset(&v, 0, sizeof v);
        v.VarName = "NAMEANZEIGEN";
        v.VarType = 3;
        // Indexes are 1-based, so 1 means the single value in the list of longs.
        v.VarIndex = 1;
        vars->AddEnt(&v);
        auto longs = std::make_unique<tLongArray>(QStringLiteral("L"));
        longs->AddVal(show);
        // The lists are moved into the handle table, and the record carries only their handles
        // from here on.
        x.xdata = CadHandles::Add(std::move(vars));
        x.xdatalongs = CadHandles::Add(std::move(longs));
        d.Add(x);
        tReadCAD r;
        r.SetFilter(true, false, false, true, true, true, true, true, true, true, true);
        r.LayerMask = 2;
        ASSERT_TRUE(r.OpenVram(&d.ca, 1, true));
        EXPECT_EQ(ReadAll(r).total, show == 2 ? 1 : 0) << show;
    }
}

TEST(ReadCad, BlockVariables) {
    tCadExtraEnt x = Extra(EXTRA_BLOCK);
    auto vars = std::make_unique<tOpenArray>(int(sizeof(tBlockVarRec)), QStringLiteral("XDATA"));
    auto add = [&](const char* name, uint8_t type, int32_t index) {
        tBlockVarRec v;
        std::memset(&v, 0, sizeof v);
        v.VarName = name;
        v.VarType = type;
        v.VarIndex = index;
        vars->AddEnt(&v);
    };
    // The order matters, as FindVar returns 1-based positions: BREITE is 1, NAME 2. KAPUTT points
    // at the fifth long while there is one, and FREMD has a type without a list, so both give -2.
    add("BREITE", 2, 1);
    add("NAME", 0, 1);
    add("KAPUTT", 3, 5);
    add("FREMD", 9, 1);
    add("ANZAHL", 3, 1);
    auto doubles = std::make_unique<tDoubArray>(QStringLiteral("D"));
    doubles->AddVal(12.5);
    auto strings = std::make_unique<tStringArray>(QStringLiteral("S"));
    strings->AddVal(QStringLiteral("Tür"));
    auto longs = std::make_unique<tLongArray>(QStringLiteral("L"));
    longs->AddVal(42);
    x.xdata = CadHandles::Add(std::move(vars));
    x.xdatadoubs = CadHandles::Add(std::move(doubles));
    x.xdatastrings = CadHandles::Add(std::move(strings));
    x.xdatalongs = CadHandles::Add(std::move(longs));

    EXPECT_EQ(tBlockVarReader::FindVar(x, QStringLiteral("NAME")), 2);
    EXPECT_EQ(tBlockVarReader::FindVar(x, QStringLiteral("name")), 0);
    EXPECT_EQ(tBlockVarReader::FindVar(x, QStringLiteral("KAPUTT")), -2);
    EXPECT_EQ(tBlockVarReader::FindVar(x, QStringLiteral("FREMD")), -2);
    // Left without values on purpose: GetVar has to clear every output itself. After NAME is read
    // as a string, number must be 0 again and not the 12.5 left by BREITE.
    TMemoryStream* stream;
    QString text;
    double number;
    int32_t integer;
    bool boolean;
    EXPECT_EQ(tBlockVarReader::GetVar(x, QStringLiteral("BREITE"), 2, stream, text, number, integer,
                                      boolean),
              1);
    EXPECT_EQ(number, 12.5);
    EXPECT_EQ(tBlockVarReader::GetVar(x, QStringLiteral("NAME"), 0, stream, text, number, integer,
                                      boolean),
              2);
    EXPECT_EQ(text, QStringLiteral("Tür"));
    EXPECT_EQ(number, 0.0);
    EXPECT_EQ(tBlockVarReader::GetVar(x, QStringLiteral("NAME"), 3, stream, text, number, integer,
                                      boolean),
              -1);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(tBlockVarReader::GetVar(x, QStringLiteral("KAPUTT"), 3, stream, text, number, integer,
                                      boolean),
              -2);
    EXPECT_EQ(integer, 0);
    tBlockVarReader reader(x);
    reader.Prefix = QStringLiteral("AN");
    // The prefix is put before the name: "AN" and "ZAHL" give ANZAHL with 42. It applies to the
    // next lookup as well, which asks for ANKAPUTT; no such variable exists, so the result is 0
    // with NotFound set.
    EXPECT_EQ(reader.GetLongWithPrefix(QStringLiteral("ZAHL")), 42);
    EXPECT_FALSE(reader.NotFound);
    EXPECT_EQ(reader.GetLongWithPrefix(QStringLiteral("KAPUTT")), 0);
    EXPECT_TRUE(reader.NotFound);
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 0, 1);
    // This record never went into a drawing, so the test itself gives back the lists behind its
    // handles. No lookup may use x or the reader after this.
    CallCadEntReleaseHook(e, x);
}

TEST(ReadCad, RecordRepairsAndDrops) {
    struct Fill {
        int16_t type;
        double dist;
        double expected;
    };
    // A distance close to zero, such as 0.000009 or -0.000001, becomes 1 for the fill types that
    // need one, while types 41 and 68 keep their 0. A real distance like 2 is left alone.
    const Fill fills[] = {{30, 0, 1}, {35, 0, 1},         {40, 0.000009, 1}, {41, 0, 0}, {43, 0, 1},
                          {50, 0, 1}, {67, -0.000001, 1}, {68, 0, 0},        {35, 2, 2}};
    VramDrawing d;
    for (const Fill& f : fills) {
        tCadExtraEnt x = Extra(EXTRA_POLY);
        x.filltype = f.type;
        x.filldist = f.dist;
        d.Add(x);
    }
    tCadExtraEnt label = Extra(EXTRA_LABEL);
    label.labelart = label_Geschoss;
    d.Add(label);
    // With OnlyStoreyLabels at its default only the storey label survives, and the text of blanks
    // is dropped too. Of the 12 records, the nine polygons and one label come out, then the
    // drawing ends.
    label.labelart = TLabelInfo(0);
    d.Add(label);
    tCadExtraEnt blank = Extra(EXTRA_TEXT);
    blank.txtstr = "   ";
    d.Add(blank);
    tReadCAD r;
    r.SetFilter(true, false, false, true, true, true, true, true, true, true, true);
    ASSERT_TRUE(r.OpenVram(&d.ca, 1, true));
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (const Fill& f : fills) {
        ASSERT_TRUE(r.GetNextEnt(ent, extra));
        EXPECT_EQ(extra.filltype, f.type);
        EXPECT_EQ(double(extra.filldist), f.expected) << f.type;
    }
    ASSERT_TRUE(r.GetNextEnt(ent, extra));
    EXPECT_EQ(extra.labelart, label_Geschoss);
    EXPECT_FALSE(r.GetNextEnt(ent, extra));

    // Starting at record 5 of the in-memory drawing.
    ASSERT_TRUE(r.OpenVram(&d.ca, 5, true));
    ASSERT_TRUE(r.GetNextEnt(ent, extra));
    EXPECT_EQ(extra.filltype, 43);
    EXPECT_FALSE(r.OpenVram(nullptr, 1, true));
}

TEST(ReadCad, TextsSplitOrWhole) {
    SplitHookGuard hook(&MarkingSplit);
    for (bool texts : {false, true}) {
        VramDrawing d;
        tCadExtraEnt x = Extra(EXTRA_TEXT);
        x.txtstr = "Fenster";
        x.txtstyle = 1;
        d.Add(x);
        tReadCAD r;
        r.SetFilter(true, false, false, true, texts, false, true, true, true, true, true);
        ASSERT_TRUE(r.OpenVram(&d.ca, 1, true));
        const Output out = ReadAll(r);
        EXPECT_EQ(out.total, 1);
        EXPECT_EQ(out.whole.count(EXTRA_TEXT), texts ? 1u : 0u);
        EXPECT_EQ(out.split.count(EXTRA_TEXT), texts ? 0u : 1u);
    }
}

// The sources reached through a name: an old-library reference, a zipped archive entry, a pack
// archive entry, a file whose name holds ";", the provider.
class ReadCadNames : public ::testing::Test {
protected:
    void SetUp() override {
        fFormer = QDir::currentPath();
        // References such as "CAD;123" are looked up in a cad folder below the working directory,
        // so the test's folder becomes the current one.
        QDir::setCurrent(fFolder.Path());
        fDrawing = Head(2) + SimpleEnt(CAD_LINE, 7) + SimpleEnt(CAD_LINE, 8);
    }
    void TearDown() override {
        // Runs before fFolder is destroyed, so the folder is no longer the current directory when
        // it goes. The two resets also run after a failed ASSERT and drop lambdas that refer to
        // the fixture or to locals of the test.
        QDir::setCurrent(fFormer);
        SetReadCadPakFactory(nullptr);
        SetReadCadStreamProvider(nullptr);
    }
    QString fFormer;
    TTestFolder fFolder;
    QByteArray fDrawing;
};

TEST_F(ReadCadNames, NumberedAndOldLibraryReferences) {
    fFolder.Put(QStringLiteral("cad/dateien/123.cad"), fDrawing);
    // The generated old library as the drawing folder.
    const QString source = TestData() + QStringLiteral("/oldlib/LIB");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Cutting the source path and its separator leaves the path relative to the library, so
        // its subfolders are kept below cad.
        fFolder.Put(QStringLiteral("cad/") + file.mid(source.size() + 1), ReadTestFile(file));
    }
    tReadCAD r;
    ASSERT_TRUE(r.OpenFile(QStringLiteral("CAD;123")));
    EXPECT_EQ(ReadAll(r).total, 2);
    ASSERT_TRUE(r.OpenFile(QStringLiteral("CAD;\\PLANS\\PLAN.A")));
    tCadRealEnt ent;
    tCadExtraEnt extra;
    ASSERT_TRUE(r.GetNextEnt(ent, extra));
    EXPECT_EQ(double(ent.p1.X), 10.0);
    EXPECT_FALSE(r.GetNextEnt(ent, extra));
    // Both spellings of the data folder: the exact one wins.
    fFolder.Put(QStringLiteral("cad/DATEIEN/000001.CAD"), fDrawing);
    ASSERT_TRUE(r.OpenFile(QStringLiteral("CAD;\\PLANS\\PLAN.A")));
    EXPECT_EQ(ReadAll(r).total, 2);
    EXPECT_FALSE(r.OpenFile(QStringLiteral("CAD;\\PLANS\\FEHLT")));
}

TEST_F(ReadCadNames, ArchivesFilesAndProvider) {
    {
        TQuorAbbreviaZip zip;
        // The ".qcz" extension is what makes the reader treat the name as a zipped archive. The
        // reader is given no password by its caller, so the archive has to be written with the
        // framework's own.
        zip.SetFileName(fFolder.File(QStringLiteral("plans.qcz")));
        zip.SetPassword(FrameworkArchivePassword().toLatin1());
        TMemoryStream s;
        s.WriteBuffer(fDrawing.constData(), fDrawing.size());
        s.SetPosition(0);
        zip.AddFileFromStream(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), s);
        zip.DoZip();
    }
    tReadCAD r;
    ASSERT_TRUE(
        r.OpenFile(fFolder.File(QStringLiteral("plans.qcz;0123456789ABCDEF0123456789ABCDEF"))));
    EXPECT_EQ(r.Src.cadtype, _qczCadFile);
    EXPECT_EQ(ReadAll(r).total, 2);
    EXPECT_FALSE(
        r.OpenZipEntry(fFolder.File(QStringLiteral("plans.qcz")), QStringLiteral("FEHLT")));

    // An existing file whose name holds ";" is that file.
    const QString odd = fFolder.Put(QStringLiteral("a;b.cad"), fDrawing);
    ASSERT_TRUE(r.OpenFile(odd));
    EXPECT_EQ(r.Src.cadtype, _file);

    // Any other archive is a pack archive, read through the module that knows them.
    struct Pak : tReadCadPakEntry {
        explicit Pak(QByteArray b) : bytes(std::move(b)) {}
        bool Open() override { return true; }
        bool GetEnt(void* record) override { return ReadBytesAll(record, 26); }
        void Close() override {}
        bool ReadBytes(void* buffer, int count, int& read) override {
            read = int(std::min<qsizetype>(count, bytes.size() - at));
            std::memcpy(buffer, bytes.constData() + at, size_t(read));
            at += read;
            return true;
        }
        bool ReadBytesAll(void* buffer, int count) {
            int read = 0;
            return ReadBytes(buffer, count, read) && read == count;
        }
        QByteArray bytes;
        qsizetype at = 0;
    };
    QString askedArchive, askedEntry;
    SetReadCadPakFactory([&](const QString& archive, const QString& entry) {
        askedArchive = archive;
        askedEntry = entry;
        return std::make_unique<Pak>(fDrawing);
    });
    // No file old.arc exists. The name is split at ";" and both parts go to the factory, which
    // alone decides what is opened.
    ASSERT_TRUE(r.OpenFile(QStringLiteral("old.arc;PLAN")));
    EXPECT_EQ(askedArchive, QStringLiteral("old.arc"));
    EXPECT_EQ(askedEntry, QStringLiteral("PLAN"));
    EXPECT_EQ(ReadAll(r).total, 2);

    EXPECT_FALSE(r.OpenFromProvider(QStringLiteral("X")));
    // The return type is spelled out because the two returns have different types, null and a
    // memory stream pointer. The stream is handed over with its position at the end, so opening
    // must read from the start here as well.
    SetReadCadStreamProvider([&](const QString& name) -> std::unique_ptr<TStream> {
        if (name != QLatin1String("X")) return nullptr;
        auto s = std::make_unique<TMemoryStream>();
        s->WriteBuffer(fDrawing.constData(), fDrawing.size());
        return s;
    });
    ASSERT_TRUE(r.OpenFromProvider(QStringLiteral("X")));
    EXPECT_EQ(ReadAll(r).total, 2);
    EXPECT_FALSE(r.OpenFromProvider(QStringLiteral("Y")));
}

}  // namespace
