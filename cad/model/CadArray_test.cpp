#include "cad/model/CadArray.h"

#include <gtest/gtest.h>

#include "cad/model/CadHandleTable.h"

namespace {
tCadRealEnt ArrayLine(double x0, double y0, double x1, double y1, uint8_t layer = 0) {
    tCadRealEnt e;
    InitDefaultLineEnt(e);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    e.layer = layer;
    return e;
}

// Filler for the extra argument of AddEnt: only kind-7 entities store an extra, so for a line
// nothing of it reaches the drawing.
tCadExtraEnt ArrayNoExtra() {
    tCadExtraEnt x{};
    x.typ = EXTRA_NONE;
    return x;
}

// A foil extra whose point list is a handle the drawing then owns.
void AddFoil(tCadArray& d, int points) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 1);
    tCadExtraEnt x{};
    x.typ = EXTRA_FOIL;
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("F"));
    for (int i = 0; i < points; ++i) {
        tPolyPoint p{0, double(i), 0, 0};
        list->AddEnt(&p);
    }
    // The list moves into the handle table and the extra holds its handle. AddEnt takes that
    // handle over, so each call raises the handle count by one until the drawing frees it.
    x.finfo = CadHandles::Add(std::move(list));
    x.anzf = int16_t(points);
    d.AddEnt(e, x);
}

// Reads through the copying GetEnt, so asking for the handle does not itself make the ownership
// list unknown. For an entity of another kind the extra comes back zeroed and the answer is 0.
uint32_t FoilOf(const tCadArray& d, int i) {
    tCadRealEnt e;
    tCadExtraEnt x;
    d.GetEnt(i, e, x);
    return x.finfo;
}
}  // namespace

// Clear frees what the entities name: an extra two entities name goes once, one that no
// entity names (its handle may be another owner's) stays.
TEST(CadArray, ClearFreesTheExtrasItsEntitiesName) {
    const size_t handles = CadHandles::Count();
    tCadArray d(QStringLiteral("T"));
    for (int i = 0; i < 40; ++i) {
        tCadRealEnt l = ArrayLine(i, 0, i, 1);
        d.AddEnt(l, ArrayNoExtra());
        AddFoil(d, 2);
    }
    // Lines stand at odd positions and foils at even ones, so entity 3 is the second line and
    // entity 2 the first foil, whose extra has index 1.
    d.GetCadEntPtr(3)->typ = CAD_EXTRA;  // a line that names the first foil's extra too
    d.GetCadEntPtr(3)->extraent = 1;
    tCadExtraEnt orphan{};
    orphan.typ = EXTRA_FOIL;
    orphan.finfo =
        CadHandles::Add(std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("O")));
    d.Extras().AddEnt(&orphan);
    // 40 foil lists and the orphan's list; the extra named twice adds no handle.
    EXPECT_EQ(CadHandles::Count(), handles + 41);
    d.Clear();
    EXPECT_EQ(CadHandles::Count(), handles + 1);
    EXPECT_TRUE(CadHandles::Contains(orphan.finfo));
    // Clear left this handle alone, so the test has to release it.
    CadHandles::Release(orphan.finfo);
}

// A loaded drawing frees what its entities name without reading its records back, until a
// record or list is handed out for change: each change below makes one foil's list no longer
// the drawing's, and Clear must leave exactly that one.
TEST(CadArray, ClearAfterLoadFollowsChangesThroughRecordPointers) {
    // Makes 12 entities with the foils at 2, 4, ... 12, hence six lists to be freed.
    tCadArray source(QStringLiteral("S"));
    for (int i = 0; i < 6; ++i) {
        tCadRealEnt l = ArrayLine(i, 0, i, 1);
        source.AddEnt(l, ArrayNoExtra());
        AddFoil(source, 3);
    }
    TMemoryStream bytes;
    // The stream holds presence flags instead of handles, so every load makes new lists with
    // handles of their own.
    source.SaveToStream(bytes, true);
    const tCadRealEnt line = ArrayLine(0, 0, 1, 1);
    // Entity 4 is the second foil; a change answers the handle that is no longer the
    // drawing's.
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, which is why the drawing
        // and the replacement line come in as parameters.
        uint32_t (*change)(tCadArray&, const tCadRealEnt&);
    };
    const Case cases[] = {
        {"untouched", [](tCadArray&, const tCadRealEnt&) { return 0u; }},
        {"GetCadEntPtr",
         [](tCadArray& d, const tCadRealEnt&) {
             // The handle has to be read first: once the entity is a line, GetEnt gives a zeroed
             // extra.
             const uint32_t h = FoilOf(d, 4);
             d.GetCadEntPtr(4)->typ = CAD_LINE;
             return h;
         }},
        {"GetEntPtr",
         [](tCadArray& d, const tCadRealEnt&) {
             const uint32_t h = FoilOf(d, 4);
             static_cast<tCadRealEnt*>(d.GetEntPtr(4))->typ = CAD_LINE;
             return h;
         }},
        {"GetEntRef",
         [](tCadArray& d, const tCadRealEnt&) {
             const uint32_t h = FoilOf(d, 4);
             tCadExtraEnt x;
             d.GetEntRef(4, x)->typ = CAD_LINE;
             return h;
         }},
        {"the record PutEnt",
         [](tCadArray& d, const tCadRealEnt& l) {
             const uint32_t h = FoilOf(d, 4);
             // Overwrites only the entity record. The foil's extra stays in the list with its
             // handle, but no entity names it any more, so Clear must not free it.
             d.PutEnt(4, &l);
             return h;
         }},
        {"Extras, a handle taken over",
         [](tCadArray& d, const tCadRealEnt&) {
             const uint32_t h = FoilOf(d, 4);
             // PeekEnt finds the extra's index without marking anything; it is Extras() that makes
             // the ownership list unknown.
             auto* x = static_cast<tCadExtraEnt*>(d.Extras().GetEntPtr(d.PeekEnt(4)->extraent));
             // With 0 in the extra the drawing no longer holds the list, as if another owner had
             // taken it.
             x->finfo = 0;
             return h;
         }},
        {"Extras, an extra nobody names",
         [](tCadArray& d, const tCadRealEnt&) {
             tCadExtraEnt orphan{};
             orphan.typ = EXTRA_FOIL;
             orphan.finfo = CadHandles::Add(
                 std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("O")));
             d.Extras().AddEnt(&orphan);
             return orphan.finfo;
         }},
        {"the list's store, an extra named twice",
         [](tCadArray& d, const tCadRealEnt&) {
             // The base class is named because tCadArray's own Store hides this one. The record
             // goes in behind the class's back, so the known flag stays set and only the counts
             // tell: 13 entities against 12 noted. The copy names the same extra as entity 2,
             // whose list must still go just once.
             d.tOpenArray::Store().Add(d.PeekEnt(2));
             return 0u;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken while source still holds its six lists, so the six more expected after loading are
        // the new drawing's own.
        const size_t handles = CadHandles::Count();
        tCadArray d(QStringLiteral("D"));
        // The second round shows that Clear makes ownership known again after a change had made it
        // unknown.
        for (int round = 0; round < 2; ++round) {  // a drawing cleared and loaded again
            TMemoryStream s(bytes.Bytes());
            // 0 means that the end of the stream was reached; -1 would mean an entity could not be
            // read.
            ASSERT_EQ(d.LoadFromStream(s), 0);
            ASSERT_EQ(CadHandles::Count(), handles + 6);
            const uint32_t kept = c.change(d, line);
            d.Clear();
            EXPECT_EQ(CadHandles::Count(), handles + (kept ? 1 : 0));
            if (kept) {
                EXPECT_TRUE(CadHandles::Contains(kept));
                // Without this release the second round would find seven handles more than at the
                // start instead of six.
                CadHandles::Release(kept);
            }
        }
    }
}

TEST(CadArray, AddGetDeleteAndFlags) {
    const size_t handles = CadHandles::Count();
    tCadArray d(QStringLiteral("T"));
    EXPECT_FALSE(d.IsHeadValid());
    // AddEnt extends the cached header only while it is valid. Calculating it on the empty drawing
    // first makes it valid, so the later additions keep it up to date.
    d.CalcHead();
    // The unary plus yields a plain value; EXPECT_EQ takes references, which cannot bind to a
    // field of a packed record.
    EXPECT_EQ(+d.GetHeadPtr()->Anzahl, 0);
    tCadRealEnt l = ArrayLine(0, 0, 10, 5);
    l.pat = 11;
    d.AddEnt(l, ArrayNoExtra());
    // AddEnt takes the entity by reference and corrects the caller's record as well as the stored
    // one.
    EXPECT_EQ(+l.pat, 3);
    EXPECT_EQ(+d.PeekEnt(1)->pat, 3);
    EXPECT_TRUE(d.Modified());
    EXPECT_TRUE(d.IsHeadValid());
    EXPECT_EQ(d.GetMaxX(), 10);
    tCadRealEnt l2 = ArrayLine(-1, -2, 0, 0);
    l2.pat = 11;
    d.InsertEnt(1, l2, ArrayNoExtra());
    EXPECT_EQ(+d.PeekEnt(1)->pat, 11);  // no correction on insert
    EXPECT_EQ(d.GetMinY(), -2);

    tCadRealEnt ent;
    tCadExtraEnt extra;
    // The insertion at 1 moved the first line to position 2.
    d.GetEnt(2, ent, extra);
    EXPECT_EQ(+extra.typ, EXTRA_NONE);
    EXPECT_TRUE(IsBufferZero(&extra, 43));

    AddFoil(d, 3);
    AddFoil(d, 4);
    EXPECT_EQ(d.Extras().GetSize(), 2);
    // Removes the foil that uses extra 1. Taking the slot out would shift extra 2, which the other
    // foil names by index, so the slot is only emptied.
    d.DeleteEnt(3);  // not the last extra: kind 9 stays
    EXPECT_EQ(d.Extras().GetSize(), 2);
    tCadExtraEnt first;
    d.Extras().GetEnt(1, &first);
    EXPECT_EQ(+first.typ, EXTRA_NONE);
    EXPECT_FALSE(d.IsHeadValid());
    AddFoil(d, 1);
    EXPECT_EQ(+d.PeekEnt(4)->extraent, 3);  // a new index
    // Extra 3 is at the end of the list, so removing it shifts no index.
    d.DeleteEnt(4);                         // the last extra goes
    EXPECT_EQ(d.Extras().GetSize(), 2);

    tCadRealEnt del = ArrayLine(0, 0, 1, 1);
    del.typ = CAD_DELETED;
    d.AddEnt(del, ArrayNoExtra());
    EXPECT_EQ(d.DeletedCount(), 1);
    // Removes the kind-deleted record itself, yet the counter stays at 1: it counts such records
    // as they are added and goes back to 0 on Clear.
    d.DeleteEnt(4);
    EXPECT_EQ(d.DeletedCount(), 1);
    tCADRealHead h;
    d.GetHead(h);
    // Two lines and the second foil, which moved up to position 3.
    EXPECT_EQ(+h.Anzahl, 3);
    d.Clear();
    EXPECT_EQ(d.DeletedCount(), 0);
    EXPECT_TRUE(d.IsHeadValid());
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(d.Extras().GetSize(), 0);
    EXPECT_EQ(CadHandles::Count(), handles);  // the foil lists were released

    d.AddEnt(l, ArrayNoExtra());
    // Removing the only entity resets the modified flag that AddEnt had set, but unlike Clear it
    // leaves the header stale.
    d.DeleteEnt(1);
    EXPECT_FALSE(d.Modified());
    EXPECT_FALSE(d.IsHeadValid());
}

TEST(CadArray, BoundsOfSimpleKinds) {
    tCadArray d(QStringLiteral("B"));
    tCadRealEnt c;
    InitCadRealEnt(c, CAD_CIRCLE, 3, 1);
    c.p0 = tKoord{10, 20};
    c.radius = 5;
    d.AddEnt(c, ArrayNoExtra());
    d.CalcHead();
    const tCADRealHead* h = d.GetHeadPtr();
    EXPECT_EQ(+h->Min_X, 5);
    EXPECT_EQ(+h->Min_Y, 15);
    EXPECT_EQ(+h->Max_X, 15);
    EXPECT_EQ(+h->Max_Y, 25);
    EXPECT_EQ(+h->Anzahl, 1);

    tCadArray only(QStringLiteral("D"));
    tCadRealEnt del = ArrayLine(1, 1, 2, 2);
    del.typ = CAD_DELETED;
    only.AddEnt(del, ArrayNoExtra());
    only.CalcHead();
    // With nothing to measure the whole header is zeros, not the start values of a search for
    // minimum and maximum.
    EXPECT_TRUE(IsBufferZero(only.GetHeadPtr(), sizeof(tCADRealHead)));
    tCADRealHead g;
    only.GetHead(g);
    EXPECT_EQ(+g.Anzahl, 0);
    EXPECT_EQ(+g.Max_X, 0);

    // Kind 14 counts without a box; 15 and 16 change nothing.
    tCadArray s(QStringLiteral("S"));
    for (uint8_t kind : {EXTRA_SIMPLIFICATION, EXTRA_ELEVATION, EXTRA_CROSSSECTION}) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_EXTRA, 3, 1);
        tCadExtraEnt x{};
        x.typ = kind;
        s.AddEnt(e, x);
    }
    s.AddEnt(c, ArrayNoExtra());
    s.CalcHead();
    // The kind-14 record and the circle make 2, while the box still begins at the circle's 10 - 5
    // = 5.
    EXPECT_EQ(+s.GetHeadPtr()->Anzahl, 2);
    EXPECT_EQ(+s.GetHeadPtr()->Min_X, 5);

    // A block reference in a plain drawing reports and leaves the box.
    QString reported;
    // The lambda writes to a local variable, so the former hook must be back before this test
    // returns.
    auto old = SetErrorReportHook(
        [&](const QString& proc, const QString&, const std::exception*) { reported = proc; });
    tCadRealEnt b;
    InitCadRealEnt(b, CAD_EXTRA, 3, 1);
    tCadExtraEnt bx{};
    bx.typ = EXTRA_BLOCK;
    // The header is valid after CalcHead, so AddEnt measures the new entity at once and the report
    // comes from within this call.
    s.AddEnt(b, bx);
    SetErrorReportHook(old);
    EXPECT_EQ(reported, QStringLiteral("SolveBlockEnts:CadArray kein CompCad"));
    EXPECT_EQ(+s.GetHeadPtr()->Anzahl, 2);
}

TEST(CadArray, HeadRangeExclusionsAndFilter) {
    tCadArray d(QStringLiteral("R"));
    // AddEnt needs an entity it may change, which a temporary cannot be; the dereferenced pointer
    // gives one that lives until the end of the statement.
    d.AddEnt(*std::make_unique<tCadRealEnt>(ArrayLine(0, 0, 1, 1)), ArrayNoExtra());
    tCadRealEnt far = ArrayLine(50, 50, 60, 60, 7);
    far.mark = true;
    d.AddEnt(far, ArrayNoExtra());
    tCadRealEnt c;
    InitCadRealEnt(c, CAD_CIRCLE, 3, 1);
    c.p0 = tKoord{-10, 0};
    c.radius = 1;
    d.AddEnt(c, ArrayNoExtra());

    // A set bit excludes its kind, so an empty set lets everything through.
    std::bitset<256> noCircles;
    noCircles.set(CAD_CIRCLE);
    std::bitset<256> noPlain;
    noPlain.set(EXTRA_NONE);
    // Answering true leaves the entity out, so this keeps whatever is not on layer 7.
    const auto notLayer7 = [](const tCadRealEnt& e, const tCadExtraEnt&) { return e.layer == 7; };
    struct Case {
        const char* what;
        int first, last;
        // An empty filter stands for none. Calling an empty std::function throws, so
        // CalcHeadFiltered has to test it first.
        tCadArray::tCadEntFilter filter;
        std::bitset<256> extraKinds, kinds;
        bool onlyMarked;
        double minX, maxX;
        int count;
    } cases[] = {
        {"all", 1, -1, {}, {}, {}, false, -11, 60, 3},
        {"range", 2, 2, {}, {}, {}, false, 50, 60, 1},
        {"kinds", 1, -1, {}, {}, noCircles, false, 0, 60, 2},
        {"filter", 1, -1, notLayer7, {}, {}, false, -11, 1, 2},
        {"marked", 1, -1, {}, {}, {}, true, 50, 60, 1},
        // Non-kind-7 entities carry extra kind 9, so excluding 9 leaves nothing: zeros.
        {"extra kinds", 1, -1, {}, noPlain, {}, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        tCADRealHead h;
        d.CalcHeadFiltered(h, k.first, k.filter, k.extraKinds, k.kinds, k.onlyMarked, k.last);
        EXPECT_EQ(+h.Min_X, k.minX) << k.what;
        EXPECT_EQ(+h.Max_X, k.maxX) << k.what;
        EXPECT_EQ(+h.Anzahl, k.count) << k.what;
    }
}

namespace {
// Stands in for the record splitter: a record becomes a line from p0 to p1 of its entity, the
// switches it was given are remembered.
struct tSplitSeen {
    int calls = 0;
    // The start values are the opposite of what the test expects, so a switch that was never
    // recorded shows up as a failure.
    bool frameMode = false, outline = false, runEdges = false, strokeTexts = true;
    bool originAtTop = false;
    int16_t rotation = 0;
    uint8_t lastKind = 0;
} gSplitSeen;

bool LineSplitter(tVecCAD& s, const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    ++gSplitSeen.calls;
    // The assignment replaces the whole record, so the running count is passed back in. It comes
    // before the foil's early return, so refused records are noted too.
    gSplitSeen = {gSplitSeen.calls, s.TextFrameMode, s.OutlineEdges(), s.MarkedRunEdges(),
                  s.StrokeTexts(),  s.OriginAtTop,   s.ViewRotation,   extra.typ};
    if (extra.typ == EXTRA_FOIL) return false;
    s.BeginPiece();
    s.AddSimple(CAD_LINE, 0, 1, false, ent.p0, ent.p1);
    s.UpdateState(0);
    return true;
}

void AddArrayExtra(tCadArray& d, uint8_t kind, tKoord p0, tKoord p1) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 1);
    e.p0 = p0;
    e.p1 = p1;
    tCadExtraEnt x{};
    x.typ = kind;
    d.AddEnt(e, x);
}
}  // namespace

TEST(CadArray, BoundsOfSplitRecords) {
    tCadArray d(QStringLiteral("S"));
    d.SetOriginAtTop(true);
    // Both view settings are the drawing's; the test checks that they reach the splitter before
    // the hook is called.
    d.SetViewRotation(90);
    AddArrayExtra(d, EXTRA_POLY, tKoord{0, 0}, tKoord{4, 2});
    AddArrayExtra(d, 1, tKoord{-3, 1}, tKoord{1, 9});
    // Lies far from the others, so a box that wrongly took it in would reach 200.
    AddArrayExtra(d, EXTRA_FOIL, tKoord{100, 100}, tKoord{200, 200});

    // Without a splitter such records leave the box and the count alone.
    const tCadBoundsSplitHook installed = GetCadBoundsSplitHook();
    SetCadBoundsSplitHook(nullptr);
    d.CalcHead();
    EXPECT_EQ(+d.GetHeadPtr()->Anzahl, 0);

    SetCadBoundsSplitHook(LineSplitter);
    // Calculates afresh although the header is already valid. The boxes x 0..4, y 0..2 and x
    // -3..1, y 1..9 join to x -3..4, y 0..9.
    d.CalcHead();
    SetCadBoundsSplitHook(installed);
    const tCADRealHead h = *d.GetHeadPtr();
    EXPECT_DOUBLE_EQ(+h.Min_X, -3);
    EXPECT_DOUBLE_EQ(+h.Min_Y, 0);
    EXPECT_DOUBLE_EQ(+h.Max_X, 4);
    EXPECT_DOUBLE_EQ(+h.Max_Y, 9);
    // The foil loaded nothing.
    EXPECT_EQ(+h.Anzahl, 2);
    // One call for each of the three records. Adding them made none, because the header was not
    // yet valid.
    EXPECT_EQ(gSplitSeen.calls, 3);
    EXPECT_EQ(gSplitSeen.lastKind, EXTRA_FOIL);
    EXPECT_TRUE(gSplitSeen.frameMode && gSplitSeen.outline && gSplitSeen.runEdges);
    EXPECT_FALSE(gSplitSeen.strokeTexts);
    EXPECT_TRUE(gSplitSeen.originAtTop);
    EXPECT_EQ(gSplitSeen.rotation, 90);
}

// Texts and areas go by their frames, never through the splitter.
TEST(CadArray, BoundsOfTextsAndAreas) {
    const tCadBoundsSplitHook installed = GetCadBoundsSplitHook();
    SetCadBoundsSplitHook(LineSplitter);
    const int calls = gSplitSeen.calls;
    tCadArray d(QStringLiteral("T"));
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 1);
    tCadExtraEnt text{};
    text.typ = EXTRA_TEXT;
    // The carriage return splits the text into "ab" and "cdef". The longer line gives 4 characters
    // * width 2 = 8, hence 508; the two lines of height 10 take 22, hence 522.
    text.txtstr.Assign(QByteArray("ab\rcdef"));
    text.txtf_h = 10;
    text.txtf_b = 2;
    text.txtcharset = 'N';
    text.txtp = tKoord{500, 500};
    d.AddEnt(e, text);
    d.CalcHead();
    EXPECT_DOUBLE_EQ(+d.GetHeadPtr()->Min_X, 500);
    EXPECT_DOUBLE_EQ(+d.GetHeadPtr()->Max_X, 508);
    EXPECT_DOUBLE_EQ(+d.GetHeadPtr()->Max_Y, 522);

    tCadExtraEnt area{};
    area.typ = EXTRA_AREA;
    area.ber_b = 100;
    area.ber_h = 50;
    d.AddEnt(e, area);
    d.CalcHead();
    SetCadBoundsSplitHook(installed);
    EXPECT_EQ(+d.GetHeadPtr()->Anzahl, 2);
    EXPECT_DOUBLE_EQ(+d.GetHeadPtr()->Min_X, 0);
    EXPECT_DOUBLE_EQ(+d.GetHeadPtr()->Min_Y, 0);
    // Compared with the count at the start of this test, since the counter is global and other
    // tests raise it too.
    EXPECT_EQ(gSplitSeen.calls, calls);
}

TEST(CadArray, CloneCopyLayersAndAppend) {
    const size_t handles = CadHandles::Count();
    {
        tCadArray d(QStringLiteral("C"));
        d.AddEnt(*std::make_unique<tCadRealEnt>(ArrayLine(0, 0, 1, 1, 3)), ArrayNoExtra());
        tCadRealEnt l7 = ArrayLine(0, 0, 2, 2, 7);
        d.AddEnt(l7, ArrayNoExtra());
        AddFoil(d, 2);
        d.Strings().AddVal(QStringLiteral("abc"));
        d.Textures().AddTexture(std::make_shared<TCADTexture>(ShortString<255>("T"), 4, 96,
                                                              std::make_unique<TMemoryStream>()));
        auto clone = tCadArray::InitClone(d);
        EXPECT_EQ(clone->GetName(), QStringLiteral("C, cloned"));
        EXPECT_EQ(clone->GetSize(), 3);
        EXPECT_EQ(clone->Strings().GetVal(1), QStringLiteral("abc"));
        EXPECT_TRUE(clone->Textures().ContainsTexture(ShortString<255>("T")));
        tCadRealEnt a, b;
        tCadExtraEnt ax, bx;
        d.GetEnt(3, a, ax);
        clone->GetEnt(3, b, bx);
        // A shared handle would be released by both drawings, so the copy hook must give the clone
        // a new list.
        EXPECT_NE(uint32_t{ax.finfo}, uint32_t{bx.finfo});  // a list of its own

        auto layers = d.CopyLayers(LayerSetOf({0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(layers->GetSize(), 2);  // layer 7 left out

        tCadArray e(QStringLiteral("E"));
        e.AddCadArray(d);
        EXPECT_EQ(e.GetSize(), 3);
        // Start 0 and end 99 lie outside 1..3 and are cut to the source's range, so just three
        // entities are added.
        e.AppendEnts(d, 0, nullptr, true, 99);
        EXPECT_EQ(e.GetSize(), 6);

        // The handle table copies a drawing as a clone.
        const uint32_t h = CadHandles::Add(std::move(clone));
        const uint32_t h2 = CadHandles::Clone(h);
        EXPECT_EQ(CadHandles::Get<tCadArray>(h2)->GetSize(), 3);
        CadHandles::Release(h);
        CadHandles::Release(h2);
    }
    EXPECT_EQ(CadHandles::Count(), handles);
}

TEST(CadArray, BlockTableAndSlots) {
    tCadArray d(QStringLiteral("K"));
    d.AddBlock(QStringLiteral("TÜR"), tKoord{1, 2}, 0);
    d.AddBlock(QString(60, QLatin1Char('x')), tKoord{3, 4}, 0);
    // Values that no block has, so a base point left untouched can be told from one that was
    // found.
    tKoord base{9, 9};
    // The answer is the composite handle, added here as 0, so it is the base point that proves the
    // hit.
    EXPECT_EQ(d.FindBlock(QStringLiteral("TÜR"), base), 0u);
    EXPECT_EQ(+base.X, 1);
    const auto* rec = static_cast<const tCadBlockRec*>(d.Blocks().GetEntPtr(1));
    EXPECT_EQ(rec->name.Bytes(), QByteArray("T\xDCR"));
    // The name field holds 50 bytes, so the 60 characters are cut.
    EXPECT_EQ(static_cast<const tCadBlockRec*>(d.Blocks().GetEntPtr(2))->name.Length(), 50);
    base = tKoord{9, 9};
    d.FindBlock(QStringLiteral("tür"), base);  // exact only
    // The miss leaves the caller's base point as it was.
    EXPECT_EQ(+base.X, 9);
    EXPECT_FALSE(d.IsKind(1));
    EXPECT_TRUE(d.IsKind(0));
    EXPECT_THROW(d.AddBlocksTo(d), TFatalException);
    // A clone of a drawing that owns its table owns a copy of it.
    auto clone = tCadArray::InitClone(d);
    EXPECT_TRUE(clone->OwnsBlocks());
    EXPECT_EQ(clone->Blocks().GetSize(), 2);
    EXPECT_NE(&clone->Blocks(), &d.Blocks());
}

namespace {
// Reaches the drawing's re-initialisation.
struct TReinitArray : tCadArray {
    using tCadArray::tCadArray;
    // InitLists is protected, so a derived class is needed to call it on a drawing already in use.
    void Reinit() { InitLists(QStringLiteral("again")); }
};
}  // namespace

// The drawing's own splitter is made with it, linked to it, emptied (not remade) when the
// drawing's lists are made anew, and a clone gets one of its own.
TEST(CadArray, UtilSplitterMadeResetAndOwned) {
    TReinitArray d(QStringLiteral("D"));
    tVecCAD& s = d.UtilSplitter();
    EXPECT_EQ(s.Drawing, &d);
    EXPECT_TRUE(s.IsEmpty());
    // Fills both stores of the splitter, the simple entities and the stack of extras, so that the
    // reset can be checked on each.
    s.BeginPiece();
    s.AddSimple(CAD_LINE, 3, 1, false, tKoord{0, 0}, tKoord{1, 1});
    s.UpdateState(0);
    tCadExtraEnt x{};
    s.PushExtraEnt(x);
    ASSERT_FALSE(s.IsEmpty());
    d.Reinit();
    // The address must stay the same, because references handed out by UtilSplitter would
    // otherwise dangle after a reset.
    EXPECT_EQ(&d.UtilSplitter(), &s);
    EXPECT_TRUE(s.IsEmpty());
    tCadExtraEnt popped{};
    EXPECT_FALSE(s.PopExtraEnt(popped));
    tCadRealEnt e;
    EXPECT_FALSE(s.GetNextEnt(e));

    const std::unique_ptr<tCadArray> clone = tCadArray::InitClone(d);
    EXPECT_NE(&clone->UtilSplitter(), &s);
    // The link must name the clone; a copied one would still point at the source drawing.
    EXPECT_EQ(clone->UtilSplitter().Drawing, clone.get());
}
