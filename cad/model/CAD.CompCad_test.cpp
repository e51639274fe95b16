/*
 * Checks that composite drawings transform their entities and resolve nested blocks to results
 * that can be worked out by hand. Tests queue mirrors, scales, turns and moves with the Add calls,
 * where a first argument of false restarts the list and true appends to it. ApplyFuncs then runs
 * the list in order over the stored entities, while TransformEnt runs it over a single one. Block
 * tests register definitions by name and place them through SolveBlockEnts, which returns a
 * handle, or through Solve, which works against a budget. Entity indices start at 1 and follow the
 * order of insertion, so the fixtures and the expected indices must change together. Dialogs and
 * error reports are captured by local objects, which makes the messages part of the expected
 * results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/SystemHooks.h"
#include "foundation/test_ErrorReports.h"
#include "platform/rtl/Streams.h"

namespace {

tCadExtraEnt NoExtra() {
    tCadExtraEnt x;
    // Zeroing the whole record first leaves no field undefined, whichever of them the
    // transformation or a byte comparison reads later.
    std::memset(&x, 0, sizeof x);
    x.typ = EXTRA_NONE;
    return x;
}

// The meaning of the two points depends on the kind: an arc takes its centre from p0, its start
// from p1 and its signed sweep from winkel. For circles and arrows the callers pass 0, 0 as second
// point and set radius or groesse afterwards.
tCadRealEnt Ent(uint8_t typ, double x0, double y0, double x1, double y1, double winkel = 0) {
    tCadRealEnt e;
    InitCadRealEnt(e, typ, 3, 1);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    e.winkel = winkel;
    return e;
}

tCadExtraEnt Extra(uint8_t typ) {
    tCadExtraEnt x;
    std::memset(&x, 0, sizeof x);
    x.typ = typ;
    return x;
}

// The geometry of such an entity sits in the extra record; the real entity is only its carrier,
// with typ CAD_EXTRA telling readers to look at x. Taking x by value lets callers reuse and alter
// one record for several entities.
void AddExtra(tCadArray& d, tCadExtraEnt x) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 1);
    d.AddEnt(e, x);
}

// A drawing with an entity of every kind the transformations touch.
void FillEveryKind(tCadArray& d) {
    // The order of insertion is a contract with the tests that fetch by index: 1 line, 2 circle, 3
    // arc, 4 arrow, 5 thick stroke, 6 dimension stroke, 7 text, 8 dimension, 9 polygon, 10 label,
    // 11 area, 12 block. New kinds belong at the end.
    auto add = [&](tCadRealEnt e) { d.AddEnt(e, NoExtra()); };
    add(Ent(CAD_LINE, 1, 2, 7, -3));
    tCadRealEnt c = Ent(CAD_CIRCLE, 4, 5, 0, 0);
    // Radius must be set after Ent, because it shares storage with the second point and Ent writes
    // that point last.
    c.radius = 2.5;
    add(c);
    add(Ent(CAD_ARC, 1, 1, 4, 1, 1.2));
    tCadRealEnt a = Ent(CAD_ARROW, 3, 3, 0, 0, 0.4);
    a.groesse = 1.5;
    add(a);
    add(Ent(CAD_THICKSTROKE, 2, 2, 5, 0.5, 0.7));
    add(Ent(CAD_DIMSTROKE, -1, 0, 6, 6));

    tCadExtraEnt t = Extra(EXTRA_TEXT);
    t.txtp = tKoord{5, 6};
    t.txtwinkel = 0.6;
    t.txtf_b = 2;
    t.txtf_h = 3;
    t.txtori = _left;
    AddExtra(d, t);

    tCadExtraEnt l = Extra(EXTRA_LINDIM);
    l.lin1b = tKoord{0, 0};
    l.lin2b = tKoord{10, 0};
    l.lin1 = tKoord{0, 2};
    l.lin2 = tKoord{10, 2};
    l.bemp = tKoord{5, 3};
    l.bemwinkel = 0.2;
    l.bemlage = 1;
    AddExtra(d, l);

    tCadExtraEnt p = Extra(EXTRA_POLY);
    p.startp = tKoord{0, 0};
    auto list = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
    for (tPolyPoint r : {tPolyPoint{0, 10, 0, 0}, tPolyPoint{3, 10, 5, -M_PI / 2},
                         tPolyPoint{0, 0, 5, 0}, tPolyPoint{0, 0, 0, 0}})
        list->AddEnt(&r);
    // The point list is handed over to the handle table, and the record keeps only the handle.
    // anzp has to agree with the number of points added, here 4.
    p.poly = CadHandles::Add(std::move(list));
    p.anzp = 4;
    p.filltype = 3;
    p.filldist = 2;
    p.fillwin = 0.3;
    AddExtra(d, p);

    tCadExtraEnt lb = Extra(EXTRA_LABEL);
    lb.labelp = tKoord{1, 9};
    lb.labelwin = 0.9;
    lb.labelpt = 2.5;
    lb.labelorih = _left;
    AddExtra(d, lb);

    tCadExtraEnt ar = Extra(EXTRA_AREA);
    ar.berp = tKoord{2, -4};
    ar.berwinkel = 0.25;
    ar.ber_b = 4;
    ar.ber_h = 2;
    AddExtra(d, ar);

    tCadExtraEnt b = Extra(EXTRA_BLOCK);
    b.blockins = tKoord{-3, 8};
    b.blockdreh = 0.3;
    // Factors of 1 make a sign change visible on its own: a mirror shows up as -1 in one of them.
    b.blockfakx = 1;
    b.blockfaky = 1;
    AddExtra(d, b);
}

double AngleDiff(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2 * M_PI);
    return std::min(d, 2 * M_PI - d);
}

// Every coordinate, size and angle the transformations change, in one list.
std::vector<double> Values(const tCadArray& d, std::vector<bool>* isAngle = nullptr) {
    std::vector<double> v;
    std::vector<bool> ang;
    auto put = [&](double x, bool a = false) {
        v.push_back(x);
        ang.push_back(a);
    };
    tCadRealEnt e;
    tCadExtraEnt x;
    for (int i = 1; i <= d.GetSize(); ++i) {
        d.GetEnt(i, e, x);
        put(e.p0.X);
        put(e.p0.Y);
        if (e.typ != CAD_EXTRA) {
            put(e.p1.X);  // also radius and size
            put(e.p1.Y);
            // An arc's winkel is a signed sweep and not a direction: -1 and 2π - 1 describe
            // different arcs, so it is compared as a plain number.
            put(e.winkel, e.typ != CAD_ARC);
            continue;
        }
        switch (x.typ) {
            case EXTRA_TEXT:
                put(x.txtp.X), put(x.txtp.Y), put(x.txtwinkel, true), put(x.txtf_b), put(x.txtf_h);
                put(x.txtori);
                break;
            case EXTRA_LINDIM:
                for (tKoordRec p : {x.lin1b, x.lin2b, x.lin1, x.lin2, x.bemp}) put(p.X), put(p.Y);
                put(x.bemwinkel, true), put(x.bemlage);
                break;
            case EXTRA_POLY: {
                put(x.startp.X), put(x.startp.Y), put(x.fillwin, true), put(x.filltype),
                    put(x.filldist);
                // The points live behind the handle, so they are read through it; comparing the
                // handle itself would say nothing about the geometry.
                const tOpenArray* l = CadHandles::Get<tOpenArray>(x.poly);
                for (int n = 1; n <= l->GetSize(); ++n) {
                    tPolyPoint r;
                    l->GetEnt(n, &r);
                    put(r.X), put(r.Y), put(r.winkel);
                }
                break;
            }
            case EXTRA_LABEL:
                put(x.labelp.X), put(x.labelp.Y), put(x.labelwin, true), put(x.labelpt),
                    put(x.labelorih);
                break;
            case EXTRA_AREA:
                put(x.berp.X), put(x.berp.Y), put(x.berwinkel, true), put(x.ber_b), put(x.ber_h);
                break;
            case EXTRA_BLOCK:
                put(x.blockins.X), put(x.blockins.Y), put(x.blockdreh, true), put(x.blockfakx),
                    put(x.blockfaky);
                break;
            default:
                break;
        }
    }
    // The flags depend only on the kinds of entity, not on their values, so one list taken before
    // a transformation also serves for the values after it.
    if (isAngle) *isAngle = ang;
    return v;
}

void ExpectSame(const std::vector<double>& a, const std::vector<double>& b,
                const std::vector<bool>& angle, double tol, const char* what) {
    // A failed ASSERT leaves only this helper, not the calling test. It still keeps the loop from
    // indexing past the end of the shorter list.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        if (angle[i])
            EXPECT_LT(AngleDiff(a[i], b[i]), tol) << what << " value " << i;
        else
            EXPECT_NEAR(a[i], b[i], tol) << what << " value " << i;
    }
}

// Each case queues steps that cancel out, so the drawing must come back to its starting values.
// This catches a field that one step changes and its inverse forgets, without stating the value
// after each step.
TEST(CompCad, TransformationIdentities) {
    struct Case {
        const char* name;
        void (*build)(tCompCad&);
    };
    // The builders are lambdas without captures, so they convert to the plain function pointer in
    // Case.
    const Case cases[] = {
        {"two mirrors axis 0 at 30°",
         [](tCompCad& c) {
             c.AddMirror(false, 0, 3, 4, 30);
             c.AddMirror(true, 0, 3, 4, 30);
         }},
        {"two mirrors axis 1",
         [](tCompCad& c) {
             c.AddMirror(false, 1, -2, 1, 0);
             c.AddMirror(true, 1, -2, 1, 0);
         }},
        {"four quarter turns",
         [](tCompCad& c) {
             // The first turn passes false and starts the list, the other three append. Four
             // quarters about the same centre make a full turn, which also takes dimension text
             // positions and fill types through their whole cycle.
             for (int k = 0; k < 4; ++k) c.AddQuarterTurn(k > 0, false, 1, 2);
         }},
        {"negative and positive turn",
         [](tCompCad& c) {
             c.AddQuarterTurn(false, true, 5, 5);
             c.AddQuarterTurn(true, false, 5, 5);
         }},
        {"scale 2 then 0.5",
         [](tCompCad& c) {
             c.AddScale(false, false, 1, 1, 2, 2);
             c.AddScale(true, false, 1, 1, 0.5, 0.5);
         }},
        {"rotation there and back",
         [](tCompCad& c) {
             c.AddRotation(false, 2, 3, 0.7, 0);
             c.AddRotation(true, 2, 3, -0.7, 0);
         }},
        {"move there and back",
         [](tCompCad& c) {
             c.AddMove(false, 3.5, -2);
             c.AddMove(true, -3.5, 2);
         }},
    };
    for (const Case& k : cases) {
        // A fresh drawing for each case keeps rounding left over from one case out of the next.
        tCompCad c(QStringLiteral("C"));
        FillEveryKind(c);
        std::vector<bool> angle;
        const auto before = Values(c, &angle);
        k.build(c);
        c.ApplyFuncs();
        ExpectSame(before, Values(c), angle, 1e-9, k.name);
    }
}

TEST(CompCad, QuarterTurnEqualsRotationForPoints) {
    tCompCad a(QStringLiteral("A")), b(QStringLiteral("B"));
    FillEveryKind(a);
    FillEveryKind(b);
    a.AddQuarterTurn(false, false, 1, 2);
    // The last argument is the tolerance for recognising quarter turns. With 0 even an exact π/2
    // stays a general rotation, which the assertion on the kind confirms; otherwise both drawings
    // would run the same code and the comparison would prove nothing.
    b.AddRotation(false, 1, 2, M_PI / 2, 0);
    ASSERT_EQ(int(b.Func(1).kind), kFuncRotate);
    a.ApplyFuncs();
    b.ApplyFuncs();
    tCadRealEnt ea, eb;
    tCadExtraEnt xa, xb;
    for (int i = 1; i <= a.GetSize(); ++i) {
        a.GetEnt(i, ea, xa);
        b.GetEnt(i, eb, xb);
        // Only p0 is compared. It is a plain point for each kind here, while other fields may
        // follow different rules in the two paths.
        EXPECT_NEAR(double(ea.p0.X), double(eb.p0.X), 1e-12) << i;
        EXPECT_NEAR(double(ea.p0.Y), double(eb.p0.Y), 1e-12) << i;
    }
}

TEST(CompCad, SenseOfAngleFields) {
    // A positive quarter turn adds π/2 to rotation-sense fields, subtracts it from the others.
    tCompCad c(QStringLiteral("C"));
    FillEveryKind(c);
    // About the origin a positive quarter turn takes (x, y) to (y, -x).
    c.AddQuarterTurn(false, false, 0, 0);
    c.ApplyFuncs();
    tCadRealEnt e;
    tCadExtraEnt x;
    c.GetEnt(1, e, x);  // line (1, 2)-(7, -3) -> (2, -1)-(-3, -7)
    EXPECT_NEAR(double(e.p0.X), 2, 1e-12);
    EXPECT_NEAR(double(e.p0.Y), -1, 1e-12);
    EXPECT_NEAR(double(e.p1.X), -3, 1e-12);
    c.GetEnt(3, e, x);
    EXPECT_NEAR(double(e.winkel), 1.2, 1e-12);  // an arc's sweep stays
    c.GetEnt(4, e, x);
    // 0.4 - π/2 is about -1.17, and the stored angle is expected as 5.11: a negative result is
    // brought back into the range from 0 to 2π by adding a full turn.
    EXPECT_NEAR(double(e.winkel), 0.4 - M_PI / 2 + 2 * M_PI, 1e-12);  // arrow: counter sense
    c.GetEnt(5, e, x);
    EXPECT_NEAR(double(e.winkel), 0.7 + M_PI / 2, 1e-12);  // thick stroke: rotation sense
    struct Want {
        int index;
        double got, want;
    };
    tCadExtraEnt t, l, p, lb, ar, b;
    c.GetEnt(7, e, t);
    c.GetEnt(8, e, l);
    c.GetEnt(9, e, p);
    c.GetEnt(10, e, lb);
    c.GetEnt(11, e, ar);
    c.GetEnt(12, e, b);
    const Want wants[] = {
        {7, t.txtwinkel, 0.6 + M_PI / 2},          {8, l.bemwinkel, 0.2 + M_PI / 2},
        {9, p.fillwin, 0.3 - M_PI / 2 + 2 * M_PI}, {10, lb.labelwin, 0.9 + M_PI / 2},
        {11, ar.berwinkel, 0.25 + M_PI / 2},       {12, b.blockdreh, 0.3 + M_PI / 2}};
    for (const Want& w : wants) EXPECT_NEAR(w.got, w.want, 1e-12) << w.index;
    // The position code of the dimension text steps on from 1 to 2 with a quarter turn, since the
    // side it names turns as well.
    EXPECT_EQ(int(l.bemlage), 2);
    EXPECT_EQ(p.pinfo, 0u);  // polygon info discarded
}

TEST(CompCad, MirrorAndScaleRules) {
    tCompCad c(QStringLiteral("C"));
    FillEveryKind(c);
    // Axis 0 at angle 0 through the origin flips the sign of Y. A block keeps that as a turn plus
    // a negative factor: direction 0.3 becomes 2π - 0.3, about 5.98, and blockfaky goes from 1 to
    // -1.
    c.AddMirror(false, 0, 0, 0, 0);
    c.ApplyFuncs();
    tCadRealEnt e;
    tCadExtraEnt b, p;
    c.GetEnt(12, e, b);
    EXPECT_NEAR(double(b.blockdreh), 2 * M_PI - 0.3, 1e-12);
    EXPECT_EQ(double(b.blockfaky), -1);
    c.GetEnt(9, e, p);
    EXPECT_EQ(int(p.filltype), 3);  // axis 0 keeps the fill direction
    // Starts a new list and applies it to the drawing as already mirrored. Fill type 3 was
    // untouched by the first mirror, so the change to 4 comes from axis 1 alone.
    c.AddMirror(false, 1, 0, 0, 0);
    c.ApplyFuncs();
    c.GetEnt(9, e, p);
    EXPECT_EQ(int(p.filltype), 4);

    // Text sizes by angle; arcs by uniform and non-uniform factors.
    tCompCad s(QStringLiteral("S"));
    tCadExtraEnt t = Extra(EXTRA_TEXT);
    t.txtf_b = 1;
    t.txtf_h = 1;
    // With factors 2 and 3 this text takes one factor for each size: width 1 becomes 2 and height
    // 1 becomes 3. The text at π/6 below is the contrasting case, where both sizes take a single
    // factor.
    t.txtwinkel = 1.5795;
    AddExtra(s, t);
    t.txtwinkel = M_PI / 6;
    AddExtra(s, t);
    // Centre at the origin, start (5, 0), sweep -1. Scaled by 2 and 3 it would be part of an
    // ellipse, so the result can only be an arc that stands in for it.
    tCadRealEnt arc = Ent(CAD_ARC, 0, 0, 5, 0, -1.0);
    s.AddEnt(arc, NoExtra());
    s.AddScale(false, false, 0, 0, 2, 3);
    s.ApplyFuncs();
    s.GetEnt(1, e, t);
    EXPECT_EQ(double(t.txtf_b), 2);
    EXPECT_EQ(double(t.txtf_h), 3);
    s.GetEnt(2, e, t);  // both by the dominant factor: the larger, neither being below 1
    EXPECT_EQ(double(t.txtf_b), 3);
    EXPECT_EQ(double(t.txtf_h), 3);
    s.GetEnt(3, e, t);
    EXPECT_LT(double(e.winkel), 0);  // the sweep keeps its sign
    // The centre lies on the bisector: equally far from the scaled start and end.
    tKoord M = e.p0, S = e.p1, E0;
    // The end point is rebuilt from the original centre, start and sweep and then scaled by hand,
    // so it does not depend on the code being tested. Scaling gives the start as (10, 0), and the
    // new centre must be equally far from both.
    PolarMoveKoord(tKoord{0, 0}, tKoord{5, 0}, E0, -1.0);
    const tKoord E{E0.X * 2, E0.Y * 3};
    EXPECT_NEAR(std::hypot(S.X - M.X, S.Y - M.Y), std::hypot(E.X - M.X, E.Y - M.Y), 1e-9);
}

TEST(CompCad, ListBuilding) {
    tCompCad c(QStringLiteral("C"));
    // A negative factor is split into a mirror and a positive scale: -2 in X becomes a mirror on
    // axis 1 followed by fx = 2. The scale entry therefore never has to deal with a sign.
    c.AddScale(false, false, 0, 0, -2, 3);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(int(c.Func(1).kind), kFuncMirror);
    EXPECT_EQ(int(c.Func(1).axis), 1);
    EXPECT_EQ(double(c.Func(2).fx), 2);
    // Both factors negative give two mirrors, axis 1 and then axis 0, and the scale entry stays in
    // the list even though its factors are now 1. The count of 3 rather than 5 also shows that
    // false dropped the earlier entries.
    c.AddScale(false, false, 1, 1, -1, -1);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(int(c.Func(2).axis), 0);

    // The excess of 0.0001 is within the tolerance of 0.05, so the angle snaps to a quarter turn.
    // The same angle with tolerance 0 below stays a rotation.
    c.AddRotation(false, 0, 0, M_PI / 2 + 0.0001, 0.05);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(int(c.Func(1).kind), kFuncQuarter);
    EXPECT_EQ(int(c.Func(1).negative), 0);
    c.AddRotation(false, 0, 0, M_PI / 2 + 0.0001, 0);
    EXPECT_EQ(int(c.Func(1).kind), kFuncRotate);
    // Half a turn backwards is stored as two negative quarter turns, each about the given centre
    // (5, 5).
    c.AddRotation(false, 5, 5, -M_PI, 0.05);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(int(c.Func(2).negative), 1);
    EXPECT_EQ(double(c.Func(2).x), 5);
    c.AddMove(true, 1, 1);
    // A rotation by 0 adds no entry but still clears the list, so the move appended just before is
    // gone and the count is 0. A full turn is not reduced to nothing: it becomes four quarter
    // turns.
    c.AddRotation(false, 0, 0, 0, 0.05);
    EXPECT_EQ(c.Count(), 0);
    c.AddRotation(false, 0, 0, 2 * M_PI, 0.05);
    EXPECT_EQ(c.Count(), 4);

    TErrorReports reports;
    c.ClearFuncs();
    // k runs from 0 to 200, one more than the list can hold. The last move is dropped with a
    // report and the entries before it stay, so entry 200 is the move by 199.
    for (int k = 0; k < 201; ++k) c.AddMove(true, k, 0);
    EXPECT_EQ(c.Count(), 200);
    EXPECT_EQ(double(c.Func(200).x), 199);
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.LastProc(), QStringLiteral("VECTEXT::tUtilCompCad:zuviele Cad-Funcs"));
    EXPECT_EQ(reports.LastText(), QStringLiteral(">200"));

    // n is both input and output: the number of entries already in the target, then the number
    // after appending. Starting at 0, all 200 fit exactly.
    std::vector<tCadFunc> buffer(kMaxCadFuncs);
    int16_t n = 0;
    c.GetFuncs(n, buffer.data());
    EXPECT_EQ(n, 200);
    // With one entry already there the total would be 201, over the limit. The call reports it,
    // copies nothing that counts, and leaves n at 1.
    n = 1;
    c.GetFuncs(n, buffer.data());
    EXPECT_EQ(n, 1);
    EXPECT_EQ(reports.LastProc(), QStringLiteral("tUtilCompCad.GetFuncs:zuviele Zielfunktionen"));
    EXPECT_EQ(reports.LastText(), QStringLiteral("1+200"));
}

TEST(CompCad, HeaderAfterApply) {
    tCompCad c(QStringLiteral("C"));
    tCadRealEnt l = Ent(CAD_LINE, 0, 0, 10, 5);
    c.AddEnt(l, NoExtra());
    // The header has to be valid before the list runs, since the test is about whether it
    // survives. A pure move shifts the bounds along: 0 + 1 gives Min_X 1, and 5 + 2 gives Max_Y 7.
    c.CalcHead();
    ASSERT_TRUE(c.IsHeadValid());
    c.AddMove(false, 1, 2);
    c.ApplyFuncs();
    ASSERT_TRUE(c.IsHeadValid());
    EXPECT_EQ(double(c.GetHeadPtr()->Min_X), 1);
    EXPECT_EQ(double(c.GetHeadPtr()->Max_Y), 7);
    // After a turn by 30° the old bounds cannot simply be turned, because a turned box is no
    // longer parallel to the axes. The header is marked invalid, and a caller needs CalcHead
    // before using it again.
    c.AddRotation(false, 0, 0, M_PI / 6, 0);
    c.ApplyFuncs();
    EXPECT_FALSE(c.IsHeadValid());
}

TEST(CompCad, CopiesLayersAndBlocks) {
    tCompCad c(QStringLiteral("C"));
    for (uint8_t layer : {0, 3, 7, 3}) {
        tCadRealEnt l = Ent(CAD_LINE, layer, 0, 1, 1);
        l.layer = layer;
        c.AddEnt(l, NoExtra());
    }
    auto def = std::make_unique<tCompCad>(QStringLiteral("DEF"));
    tCadRealEnt l = Ent(CAD_LINE, 0, 0, 1, 0);
    def->AddEnt(l, NoExtra());
    // The definition is moved into the handle table and the drawing stores its handle, so def is
    // empty from here on.
    c.AddBlock(QStringLiteral("A"), tKoord{1, 2}, AddCompCadHandle(std::move(def)));
    c.AddBlock(QStringLiteral("B"), tKoord{3, 4},
               AddCompCadHandle(std::make_unique<tCompCad>("B")));
    // A pending function and view settings are set before copying, to tell them apart: the copy
    // takes over the view but starts with an empty function list.
    c.AddMove(false, 1, 1);
    c.SetOriginAtTop(true);
    c.SetViewRotation(90);

    auto copy = tCompCad::InitCopy(c);
    EXPECT_EQ(copy->GetSize(), 4);
    EXPECT_EQ(copy->Count(), 0);
    // The view goes along: mirrored texts of the copy are placed readable in the same view.
    EXPECT_TRUE(copy->OriginAtTop());
    EXPECT_EQ(copy->ViewRotation(), 90);
    EXPECT_EQ(copy->Blocks().GetSize(), 2);
    EXPECT_TRUE(copy->IsKind(1));
    EXPECT_FALSE(tCadArray(QStringLiteral("P")).IsKind(1));

    // Two of the four lines, those on layer 3, are copied. The source keeps all four, so the call
    // filters a copy and does not take entities out.
    auto layered = c.CopyLayers(LayerSetOf({3}));
    ASSERT_EQ(layered->GetSize(), 2);
    EXPECT_EQ(int(layered->PeekEnt(1)->layer), 3);
    EXPECT_EQ(c.GetSize(), 4);

    tCompCad target(QStringLiteral("T"));
    // A name already in the target wins: A keeps its base point (9, 9) and its handle 0, and only
    // B comes over. Merging therefore cannot redefine a block the target's references rely on.
    target.AddBlock(QStringLiteral("A"), tKoord{9, 9}, 0);
    c.AddBlocksTo(target);
    ASSERT_EQ(target.Blocks().GetSize(), 2);
    tKoord base;
    EXPECT_EQ(target.FindBlock(QStringLiteral("A"), base), 0u);
    EXPECT_EQ(double(base.X), 9);
    const uint32_t added = target.FindBlock(QStringLiteral("B"), base);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(double(base.X), 3);
    // Definitions use the table of the drawing that holds them, in copies too.
    EXPECT_EQ(tCadArray::FromHandle(added)->BlockTable(), target.BlockTable());
    EXPECT_EQ(tCadArray::FromHandle(copy->FindBlock(QStringLiteral("A"), base))->BlockTable(),
              copy->BlockTable());

    {
        // The scope destroys the new composite before c is asked again. It can look up c's blocks,
        // but its end must not take the definitions with it, which the check after the scope
        // confirms.
        std::unique_ptr<tCompCad> empty = c.NewBlockEnts();
        EXPECT_EQ(empty->GetName(), QStringLiteral("BLOCKCC"));
        EXPECT_NE(empty->FindBlock(QStringLiteral("A"), base), 0u);
    }
    EXPECT_NE(GetCompCad(c.FindBlock(QStringLiteral("A"), base)), nullptr);
}

// ---- Block resolution ----------------------------------------------------------------------

tCadExtraEnt Ref(const char* name, double x, double y, double fx = 1, double fy = 1,
                 double rot = 0) {
    tCadExtraEnt b = Extra(EXTRA_BLOCK);
    b.blockbez = name;
    b.blockins = tKoord{x, y};
    b.blockfakx = fx;
    b.blockfaky = fy;
    b.blockdreh = rot;
    return b;
}

tCadRealEnt RefEnt(uint8_t layer = 5, int32_t block = 42) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 1);
    e.layer = layer;
    e.block = block;
    e.mark = 1;
    return e;
}

// Adds block name with base point, one line and the references given.
void Define(tCompCad& d, const char* name, tKoord base, std::vector<tCadExtraEnt> refs = {},
            int lines = 1) {
    auto def = std::make_unique<tCompCad>(QString::fromLatin1(name));
    for (int k = 0; k < lines; ++k) {
        tCadRealEnt l = Ent(CAD_LINE, 2, 1, 3, 1 + k);
        def->AddEnt(l, NoExtra());
    }
    for (tCadExtraEnt& r : refs) {
        tCadRealEnt e = RefEnt(0, 0);
        def->AddEnt(e, r);
    }
    d.AddBlock(QString::fromLatin1(name), base, AddCompCadHandle(std::move(def)));
}

// Copies the resolved composite and releases the handle, so tests cannot leak it when an assertion
// ends them early. The copy comes without the function list; tests that need the list call Solve
// instead. Handle 0 gives a null pointer.
std::unique_ptr<tCompCad> Take(uint32_t h) {
    if (h == 0) return nullptr;
    auto c = tCompCad::InitCopy(*GetCompCad(h));
    CadHandles::Release(h);
    return c;
}

TEST(CompCad, SolvePlacesAndNests) {
    tCompCad d(QStringLiteral("D"));
    Define(d, "C", {0, 0});
    Define(d, "B", {0, 0}, {Ref("C", 100, 0)});
    // A's base point (2, 1) is placed on the insertion point (10, 5), which makes the move (8, 4).
    // A's line starts at (2, 1) and so ends up starting at (10, 5).
    Define(d, "A", {2, 1}, {Ref("B", 10, 0)});
    {
        auto r = Take(d.SolveBlockEnts(RefEnt(), Ref("A", 10, 5), true));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->GetSize(), 3);  // A's line, B's line, C's line
        ASSERT_EQ(r->Count(), 0);    // a copy: the list stays with the resolving composite
        tCadRealEnt e;
        tCadExtraEnt x;
        r->GetEnt(1, e, x);
        EXPECT_EQ(double(e.p0.X), 10);  // moved by (8, 4)
        EXPECT_EQ(double(e.p0.Y), 5);
        r->GetEnt(3, e, x);  // C in B at 10 (B's base 0) in A at +8: 2 + 100 + 10 + 8
        EXPECT_EQ(double(e.p0.X), 120);
        for (int i = 1; i <= 3; ++i) {
            r->GetEnt(i, e, x);
            // The result carries the layer, block number and mark of the outermost reference, also
            // for entities two levels down. The inner references were defined with layer 0 and
            // block 0, so inheriting from the wrong level would show.
            EXPECT_EQ(int(e.layer), 5);
            EXPECT_EQ(int(e.block), 42);
            EXPECT_EQ(int(e.mark), 1);
        }
    }
    // The list: scale, quarter turn, move; rotation 0.5 a kind-5 entry; -1 a mirror first.
    struct ListCase {
        double fx, fy, rot;
        std::vector<uint8_t> kinds;
    };
    // Steps without effect are left out: factors of 1 add no scale and a rotation of 0 adds no
    // turn. The move comes last, after scale and turn have been applied.
    const ListCase cases[] = {{1, 1, 0, {kFuncMove}},
                              {2, 2, M_PI / 2, {kFuncScale, kFuncQuarter, kFuncMove}},
                              {1, 1, 0.5, {kFuncRotate, kFuncMove}},
                              {-1, 1, 0, {kFuncMirror, kFuncScale, kFuncMove}}};
    for (const ListCase& k : cases) {
        tBlockSolveBudget budget;
        auto r = d.Solve(RefEnt(), Ref("C", 0, 0, k.fx, k.fy, k.rot), true, budget);
        ASSERT_EQ(size_t(r->Count()), k.kinds.size());
        for (size_t i = 0; i < k.kinds.size(); ++i)
            EXPECT_EQ(int(r->Func(int(i) + 1).kind), int(k.kinds[i]));
    }
}

// The dialogs a user sees while drawings are resolved.
class tShownDialogs {
public:
    tShownDialogs() {
        // The hook captures this, so the object has to stay in place while it is installed. It
        // returns 1 as the answer to the dialog, so that resolving carries on without waiting for
        // a user.
        fPrevious = SetShowMessageDlgHook([this](const QString& text, int, const QString&, bool) {
            texts << text;
            return 1;
        });
    }
    // Puts the earlier hook back, so no later dialog calls into a destroyed object.
    ~tShownDialogs() { SetShowMessageDlgHook(fPrevious); }
    QStringList texts;

private:
    TShowMessageDlgHook fPrevious;
};

TEST(CompCad, SolveFaults) {
    tShownDialogs shown;
    TErrorReports fatal;
    {
        tCompCad d(QStringLiteral("D"));
        Define(d, "SELF", {0, 0}, {Ref("SELF", 0, 0)});
        // Missing: an empty result, told once for the drawing however often it is met.
        for (int pass = 0; pass < 3; ++pass) {
            auto r = Take(d.SolveBlockEnts(RefEnt(), Ref("NONE", 0, 0), true));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->GetSize(), 0);
        }
        EXPECT_EQ(shown.texts, QStringList{QStringLiteral("Block nicht gefunden: NONE")});
        // With report false a failure gives handle 0 and no dialog; with report true the caller
        // gets an empty or partial composite and the user is told. The tests below check the same
        // pair for the other faults.
        EXPECT_EQ(d.SolveBlockEnts(RefEnt(), Ref("NONE", 0, 0), false), 0u);
        {
            auto r = Take(d.SolveBlockEnts(RefEnt(), Ref("SELF", 0, 0), true));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->GetSize(), 1);  // the line before the reference
            EXPECT_EQ(shown.texts.last(), QStringLiteral("Block in sich selber eingebettet: SELF"));
        }
        EXPECT_EQ(d.SolveBlockEnts(RefEnt(), Ref("SELF", 0, 0), false), 0u);
        // Factors near 0 are told whatever report says, and resolving goes on.
        auto r = Take(d.SolveBlockEnts(RefEnt(), Ref("SELF", 0, 0, 0, 1), false));
        EXPECT_EQ(shown.texts.last(), QStringLiteral("BlockFakX/Y ungültig: SELF"));
        EXPECT_EQ(shown.texts.size(), 3);
    }
    // An indirect cycle ends at the depth bound, told once as an invalid drawing.
    tCompCad d(QStringLiteral("D"));
    // X and Y refer to each other, so neither contains itself directly and the check for
    // self-embedding does not apply. Only the depth limit ends the recursion.
    Define(d, "X", {0, 0}, {Ref("Y", 0, 0)});
    Define(d, "Y", {0, 0}, {Ref("X", 0, 0)});
    const int before = int(shown.texts.size());
    for (int pass = 0; pass < 2; ++pass) {
        auto r = Take(d.SolveBlockEnts(RefEnt(), Ref("X", 0, 0), true));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetSize(), kMaxBlockDepth);  // one line per level, then the bound
    }
    ASSERT_EQ(shown.texts.size(), before + 1);
    EXPECT_EQ(shown.texts.last(), QStringLiteral("Ungültige Zeichnung!: X"));
    EXPECT_EQ(d.SolveBlockEnts(RefEnt(), Ref("X", 0, 0), false), 0u);
    // None of it reaches the fatal-error report.
    EXPECT_EQ(fatal.Count(), 0);
}

TEST(CompCad, SolveExplosionIsCapped) {
    // Ten references per level, seven levels: 10^7 lines unless the cap stops it.
    tCompCad d(QStringLiteral("D"));
    Define(d, "L0", {0, 0}, {}, 1);
    for (int level = 1; level <= 7; ++level) {
        const QByteArray inner = "L" + QByteArray::number(level - 1);
        // Each level multiplies by ten and has no lines of its own, so only L0 yields entities.
        // The depth of seven is harmless here; it is the number of entities that has to be
        // limited.
        std::vector<tCadExtraEnt> refs(10, Ref(inner.constData(), 1, 0));
        Define(d, ("L" + QByteArray::number(level)).constData(), {0, 0}, refs, 0);
    }
    Define(d, "SMALL", {0, 0}, {}, 3);
    tShownDialogs shown;
    tBlockSolveBudget budget;
    budget.maxEnts = 5000;
    auto r = d.Solve(RefEnt(), Ref("L7", 0, 0), true, budget);
    ASSERT_TRUE(r);
    // Entities copied up through the levels count each time: the work stays below the cap.
    EXPECT_GT(r->GetSize(), 0);
    EXPECT_LE(r->GetSize(), 5000);
    EXPECT_TRUE(budget.stopped);
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_TRUE(shown.texts[0].startsWith(QStringLiteral("Block: zu viele Elemente: L")));
    // The rest of the walk resolves nothing; the next walk starts with a budget of its own.
    EXPECT_EQ(d.Solve(RefEnt(), Ref("SMALL", 0, 0), true, budget)->GetSize(), 0);
    tBlockSolveBudget next;
    EXPECT_EQ(d.Solve(RefEnt(), Ref("SMALL", 0, 0), true, next)->GetSize(), 3);
    EXPECT_EQ(shown.texts.size(), 1);
}

// Long runs of strokes are moved many at a time: every entity must come out as if moved on
// its own, in its place among the others, to the bit.
TEST(CompCad, ManyStrokesMoveAsEachAlone) {
    // 150 strokes with line scales, broken by other kinds, so that batches fill, flush early
    // and end part full.
    std::vector<tCadRealEnt> ents;
    for (int i = 0; i < 150; ++i) {
        const uint8_t kinds[] = {CAD_LINE, CAD_DIMSTROKE, CAD_TEXTSTROKE};
        tCadRealEnt e = Ent(kinds[i % 3], i * 0.37, -i * 1.1, 3 - i * 0.21, i * 0.013);
        // Three cases for the line scale: 0, positive and negative. With the kinds repeating every
        // 3 and the scales every 4, strokes of each kind meet each case.
        e.ms = int16_t(i % 4 == 0 ? 0 : (i % 4 == 1 ? 150 : -200));
        ents.push_back(e);
        // The interruptions cover distinct places: after a long run, after a single stroke, and at
        // the very end. Each adds a circle and an arc, so there are 150 + 6 = 156 entities.
        if (i == 70 || i == 71 || i == 149) {
            tCadRealEnt c = Ent(CAD_CIRCLE, i, 2, 0, 0);
            c.radius = 1.5;
            ents.push_back(c);
            ents.push_back(Ent(CAD_ARC, 1, i, 4, 1, 0.8));
        }
    }
    using Fill = void (*)(tUtilCompCad&);
    const Fill lists[] = {
        [](tUtilCompCad& l) {
            l.AddScale(false, false, 3, 4, 1.25, 0.75);  // uneven: line scales go
            l.AddRotation(true, 1, -2, 0.37, 0.05);
            l.AddMove(true, 0.1, -7.3);
        },
        [](tUtilCompCad& l) {
            l.AddScale(false, false, -1, 2, -2.5, 2.5);  // a mirror, then an even scale
            l.AddRotation(true, 0, 0, M_PI / 2, 0.05);   // a quarter turn
            l.AddMirror(true, 0, 1, 1, 30);
        },
        [](tUtilCompCad& l) {
            l.AddRotation(false, 2, -1, -M_PI / 2, 0.05);  // a quarter turn the other way
            l.AddMirror(true, 1, -3, 0.5, 0);
            l.AddScale(true, true, 0, 0, 3, 3);
        },
        [](tUtilCompCad& l) { l.AddMove(false, 0.25, 1e6); },
        [](tUtilCompCad& l) {  // a long list
            for (int k = 0; k < 7; ++k) {
                l.AddRotation(k > 0, k, -k, 0.1 * k + 0.05, 0.05);
                l.AddScale(true, false, 1, k, 1.5, 1.5);
                l.AddMove(true, -k, 0.5);
            }
        },
    };
    for (const Fill& fill : lists) {
        tCompCad d(QStringLiteral("D"));
        // The loop copies each entity, so ents keeps the untransformed originals that the lone
        // transformer starts from below.
        for (tCadRealEnt e : ents) d.AddEnt(e, NoExtra());
        fill(d);
        d.ApplyFuncs();
        tUtilCompCad alone;
        fill(alone);
        ASSERT_EQ(d.GetSize(), int(ents.size()));
        for (size_t i = 0; i < ents.size(); ++i) {
            tCadRealEnt want = ents[i];
            tCadExtraEnt none = NoExtra();
            alone.TransformEnt(want, none);
            // Compares raw bytes, so a difference in the last bit fails too. The batched path must
            // therefore do the same arithmetic in the same order as the path for one entity.
            EXPECT_EQ(std::memcmp(d.PeekEnt(int(i) + 1), &want, sizeof want), 0) << i;
        }
    }
    // Resolving a block of them: the same entities, in their order, with the reference's
    // layer, block and colour, and the bounds of what was placed.
    tCompCad d(QStringLiteral("D"));
    auto def = std::make_unique<tCompCad>(QStringLiteral("S"));
    for (tCadRealEnt e : ents) def->AddEnt(e, NoExtra());
    d.AddBlock(QStringLiteral("S"), tKoord{1, 2}, AddCompCadHandle(std::move(def)));
    tCadExtraEnt ref = Ref("S", 10, 5, 1.5, 1.5, 0.3);
    ref.blockcolvalid = 1;
    ref.blockcol = 9;
    tBlockSolveBudget budget;
    auto r = d.Solve(RefEnt(), ref, true, budget);
    ASSERT_EQ(r->GetSize(), int(ents.size()));
    tCompCad placed(QStringLiteral("P"));
    for (size_t i = 0; i < ents.size(); ++i) {
        tCadRealEnt want = ents[i];
        want.layer = 5;
        want.block = 42;
        want.mark = RefEnt().mark;
        want.col = 9;
        tCadExtraEnt none = NoExtra();
        // r still holds the list it was resolved with, so it can place a single entity the same
        // way. Layer, block, mark and colour are set on the expected entity beforehand, and the
        // pattern limit is applied after the transformation, where numbers above 10 become 3.
        r->TransformEnt(want, none);
        if (want.pat > 10) want.pat = 3;
        EXPECT_EQ(std::memcmp(r->PeekEnt(int(i) + 1), &want, sizeof want), 0) << i;
        // Adding the expected entities to a drawing of their own builds a header from them one at
        // a time. It must match the header of the resolved block byte for byte.
        placed.AddEnt(want, none);
    }
    EXPECT_EQ(std::memcmp(r->GetHeadPtr(), placed.GetHeadPtr(), sizeof(tCADRealHead)), 0);
    EXPECT_EQ(budget.expanded, int(ents.size()));

    // A cap inside a run of strokes: the stroke beyond it is placed, then resolving stops.
    tBlockSolveBudget small;
    // The first 71 entities are strokes, so a cap of 40 falls inside an unbroken run. A batch must
    // not place the rest of its strokes after the cap is passed.
    small.maxEnts = 40;
    r = d.Solve(RefEnt(), ref, true, small);
    EXPECT_EQ(r->GetSize(), 41);
    EXPECT_TRUE(small.stopped);
    EXPECT_EQ(std::memcmp(r->PeekEnt(41), placed.PeekEnt(41), sizeof(tCadRealEnt)), 0);

    // A copy hook of another kind sees every stroke, each before it is moved.
    static std::vector<tKoord> seen;
    seen.clear();
    SetCadEntCopyHook([](tCadRealEnt& e, tCadExtraEnt&, bool) { seen.push_back(e.p0); });
    tBlockSolveBudget hooked;
    r = d.Solve(RefEnt(), ref, true, hooked);
    // The default hook goes back in before any assertion, so a failure cannot leave the test's
    // hook active for later tests.
    SetCadEntCopyHook(&DefaultCadEntCopyHook);
    ASSERT_EQ(seen.size(), ents.size());
    // Entity 5 counted from 0 starts at X = 5 * 0.37 = 1.85, and the hook must have seen that
    // value and not the placed one. The stored result is at index 6, since the drawing counts from
    // 1.
    EXPECT_EQ(seen[5].X, double(ents[5].p0.X));
    ASSERT_EQ(r->GetSize(), int(ents.size()));
    EXPECT_EQ(std::memcmp(r->PeekEnt(6), placed.PeekEnt(6), sizeof(tCadRealEnt)), 0);
}

TEST(CompCad, ListWalk) {
    tCompCad a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
    tCadRealEnt l = Ent(CAD_LINE, 0, 0, 1, 1);
    a.AddEnt(l, NoExtra());
    l = Ent(CAD_LINE, 0, 0, 0.5, 0.5);
    a.AddEnt(l, NoExtra());
    l = Ent(CAD_LINE, 5, 5, 6, 7);
    c.AddEnt(l, NoExtra());
    tCompCadList list;
    // An empty list must allow First and then report the end at once.
    list.First();
    tCadRealEnt e;
    tCadExtraEnt x;
    EXPECT_FALSE(list.Next(e, x));
    // b has no entities and sits in the middle on purpose: Next has to step over it and go on with
    // c. The list holds plain pointers to local drawings, which must outlive its use.
    list.Composites = {&a, &b, &c};
    list.First();
    int n = 0;
    while (list.Next(e, x)) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(list.AtEnd());
    tCADRealHead h;
    // The bounds cover all composites: the minimum 0 comes from a, the maxima 6 and 7 from c, and
    // the count is 2 + 0 + 1 = 3.
    list.CalcHead(h);
    EXPECT_EQ(double(h.Min_X), 0);
    EXPECT_EQ(double(h.Max_X), 6);
    EXPECT_EQ(double(h.Max_Y), 7);
    EXPECT_EQ(int(h.Anzahl), 3);
}

}  // namespace

// ---- Mirrored texts, buffered texts, polygon arcs, nested entity arrays --------------------

TEST(CompCad, MirroredTextsTurnReadable) {
    for (bool align : {true, false}) {
        SCOPED_TRACE(align);
        tCompCad c(QStringLiteral("C"));
        // The switch decides whether marked texts and areas are put back into readable form. It
        // must be set before transforming, and the unmarked text shows that it has no effect
        // without the mark.
        c.AlignMirroredText = align;
        tCadExtraEnt t = Extra(EXTRA_TEXT);
        t.txtp = tKoord{0, 0};
        t.txtstr = "AB";
        t.txtcharset = 'P';
        t.txtf_b = 2;
        t.txtf_h = 3;
        t.txtspiegeln = 1;
        tCadExtraEnt plain = t;
        plain.txtspiegeln = 0;
        tCadExtraEnt area = Extra(EXTRA_AREA);
        area.berp = tKoord{0, 0};
        area.ber_b = 4;
        area.ber_h = 2;
        area.berspiegeln = 1;
        tCadRealEnt e = RefEnt();
        // Half a turn: a marked text that would read upside down is placed upright again.
        c.AddQuarterTurn(false, false, 0, 0);
        c.AddQuarterTurn(true, false, 0, 0);
        c.TransformEnt(e, t);
        c.TransformEnt(e, plain);
        const double angle = t.txtwinkel, plainAngle = plain.txtwinkel;
        EXPECT_NEAR(plainAngle, M_PI, 1e-9);
        if (align) {
            EXPECT_NEAR(std::remainder(angle, 2 * M_PI), 0, 1e-9);
            // Half a turn about the origin takes a frame of width w and height 3 to the range from
            // (-w, -3) to (0, 0). The upright text starts at the lower left corner of that frame,
            // hence Y = -3 and a negative X.
            EXPECT_NEAR(double(t.txtp.Y), -3, 1e-6);  // the opposite corner of the frame
            EXPECT_LT(double(t.txtp.X), -1);
        } else {
            EXPECT_NEAR(angle, M_PI, 1e-9);
        }
        // An area mirrored left to right keeps its place, unmirrored; type 8 only on axis 1.
        c.AddMirror(false, 1, 0, 0, 0);
        // Each check works on a fresh copy of area, so one mirror does not act on the result of
        // another.
        tCadExtraEnt a1 = area;
        c.TransformEnt(e, a1);
        EXPECT_FLOAT_EQ(a1.ber_b, align ? 4.0f : -4.0f);
        c.AddMirror(false, 0, 0, 0, 0);
        tCadExtraEnt a8 = area;
        // On axis 0 type 8 is left mirrored even with aligning on, so its width becomes -4, while
        // the type used by the plain area keeps 4.
        a8.bertyp = TBereichTyp(8);
        c.TransformEnt(e, a8);
        EXPECT_FLOAT_EQ(a8.ber_b, -4.0f);
        a8 = area;
        c.TransformEnt(e, a8);
        EXPECT_FLOAT_EQ(a8.ber_b, align ? 4.0f : -4.0f);
    }
}

TEST(CompCad, BufferedTextFrameFollows) {
    tCompCad c(QStringLiteral("C"));
    tCadExtraEnt t = Extra(EXTRA_BIGTEXT);
    t.txtp = tKoord{0, 0};
    t.bigsizex = 10;
    t.bigsizey = -4;
    t.bigpt = 12;
    c.AddMirror(false, 1, 0, 0, 0);
    tCadRealEnt e = RefEnt();
    c.TransformEnt(e, t);
    // Mirrored, the width points left; the frame update turns it into a positive width whose
    // corner moved to the left end.
    const double sx = t.bigsizex, x = t.txtp.X;
    // The frame spans 0 to 10 and is mirrored to -10 to 0. Stored with a positive width, that is
    // corner -10 and width 10.
    EXPECT_NEAR(sx, 10, 1e-9);
    EXPECT_NEAR(x, -10, 1e-9);
}

// A kind-5 record followed by an arc: under (2, 1) the record is put back onto the new arc,
// halfway along it, and the arc keeps the sense of its sweep.
TEST(CompCad, PolygonArcAfterKind5UnderNonUniformScale) {
    tCompCad c(QStringLiteral("C"));
    tCadExtraEnt p = Extra(EXTRA_POLY);
    p.startp = tKoord{10, 0};
    auto list = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
    const double w = -M_PI / 4;
    tKoord mid;
    // Puts the kind-5 point on the arc by turning the start (10, 0) about the centre by w. The
    // same construction with the new centre, start and angle gives the expected position after
    // scaling.
    PolarMoveKoord(tKoord{0, 0}, tKoord{10, 0}, mid, w);
    for (tPolyPoint r :
         {tPolyPoint{5, mid.X, mid.Y, 0}, tPolyPoint{3, 0, 0, w}, tPolyPoint{0, 0, -10, 0}})
        list->AddEnt(&r);
    p.poly = CadHandles::Add(std::move(list));
    p.anzp = 3;
    c.AddScale(false, false, 0, 0, 2, 1);
    tCadRealEnt e = RefEnt();
    c.TransformEnt(e, p);
    const tOpenArray* l = CadHandles::Get<tOpenArray>(p.poly);
    tPolyPoint r5, arc, last;
    l->GetEnt(1, &r5);
    l->GetEnt(2, &arc);
    l->GetEnt(3, &last);
    // The start (10, 0) scaled by (2, 1) is (20, 0), and the end (0, -10) stays where it is.
    // Centre and angle are read back from the arc's record, and equal distances prove that the
    // kind-5 point lies on the new circle.
    const tKoord centre{arc.X, arc.Y}, start{20, 0}, five{r5.X, r5.Y};
    const double sweep = arc.winkel, lastX = last.X, lastY = last.Y;
    EXPECT_LT(sweep, 0);
    EXPECT_NEAR(KoordDistance(centre, five), KoordDistance(centre, start), 1e-9);
    tKoord expected;
    PolarMoveKoord(centre, start, expected, sweep);
    EXPECT_NEAR(five.X, expected.X, 1e-9);
    EXPECT_NEAR(five.Y, expected.Y, 1e-9);
    EXPECT_NEAR(lastY, -10, 1e-12);
    EXPECT_NEAR(lastX, 0, 1e-12);
    // The polygon was never added to a drawing, so the test has to release the point list itself.
    CadHandles::Release(p.poly);
}

TEST(CompCad, ElevationEntitiesFollowMovesOnly) {
    for (uint8_t kind : {EXTRA_ELEVATION, EXTRA_CROSSSECTION}) {
        SCOPED_TRACE(int(kind));
        auto inner = std::make_unique<tCadArray>(QStringLiteral("EL"));
        tCadRealEnt l = Ent(CAD_LINE, 1, 1, 2, 2);
        inner->AddEnt(l, NoExtra());
        tCadExtraEnt t = Extra(EXTRA_TEXT);
        t.txtp = tKoord{5, 5};
        AddExtra(*inner, t);
        tCadExtraEnt x = Extra(kind);
        SetExtraHandle(x, ElevationElementsOffset(x), CadHandles::Add(std::move(inner)));
        tCadRealEnt e = RefEnt();
        e.p0 = tKoord{0, 0};

        tCompCad c(QStringLiteral("C"));
        // Of the three steps only the move by (3, 4) may take effect. Applying the rotation or the
        // scale as well would put p0 somewhere other than (3, 4).
        c.AddRotation(false, 0, 0, 0.5, 0);
        c.AddMove(true, 3, 4);
        c.AddScale(true, false, 0, 0, 2, 2);
        c.TransformEnt(e, x);
        EXPECT_EQ(double(e.p0.X), 3);
        EXPECT_EQ(double(e.p0.Y), 4);
        const tCadArray* d = tCadArray::FromHandle(GetExtraHandle(x, ElevationElementsOffset(x)));
        ASSERT_NE(d, nullptr);
        tCadRealEnt got;
        tCadExtraEnt gx;
        // The nested entities move with their carrier: the line's (1, 1) goes to (4, 5), its (2,
        // 2) to (5, 6), and the text's (5, 5) to (8, 9).
        d->GetEnt(1, got, gx);
        EXPECT_EQ(double(got.p0.X), 4);
        EXPECT_EQ(double(got.p1.Y), 6);
        d->GetEnt(2, got, gx);
        EXPECT_EQ(double(gx.txtp.X), 8);
        EXPECT_EQ(double(gx.txtp.Y), 9);
        CadHandles::Release(GetExtraHandle(x, ElevationElementsOffset(x)));
    }
}

// A composite reading a stream or importing a block from another drawing gets composite
// definitions, which can be transformed and resolved like its own.
TEST(CompCad, StreamAndImportGiveCompositeDefinitions) {
    tCompCad source(QStringLiteral("S"));  // its definition a plain drawing
    {
        // The definition is deliberately a plain tCadArray, for which GetCompCad could not give a
        // composite. Reading and importing below must build composites from it, not merely pass it
        // on.
        auto def = std::make_unique<tCadArray>(QStringLiteral("A"));
        tCadRealEnt l = Ent(CAD_LINE, 0, 0, 1, 0);
        def->AddEnt(l, NoExtra());
        source.AddBlock(QStringLiteral("A"), tKoord{0, 0}, CadHandles::Add(std::move(def)));
    }
    AddExtra(source, Ref("A", 5, 5));
    TMemoryStream s;
    source.SaveToStream(s, true);

    tCompCad read(QStringLiteral("R"));
    TMemoryStream in(s.Bytes());
    read.LoadFromStream(in);
    tKoord base;
    const tCompCad* def = GetCompCad(read.FindBlock(QStringLiteral("A"), base));
    ASSERT_NE(def, nullptr);
    // The definition's own name differs from the name it is registered under: the table finds it
    // as A, while the object is called BLOCKCC.
    EXPECT_EQ(def->GetName(), QStringLiteral("BLOCKCC"));
    EXPECT_EQ(def->BlockTable(), read.BlockTable());

    tCompCad imported(QStringLiteral("I"));
    QString clash;
    imported.ImportBlock(QStringLiteral("A"), source, clash);
    EXPECT_TRUE(clash.isEmpty());
    EXPECT_NE(GetCompCad(imported.FindBlock(QStringLiteral("A"), base)), nullptr);

    // Resolving proves that the definition read from the stream is usable: the line's end at X =
    // 1, placed at 5, arrives at 6.
    auto r = Take(read.SolveBlockEnts(RefEnt(), Ref("A", 5, 5), true));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetSize(), 1);
    EXPECT_EQ(double(r->PeekEnt(1)->p1.X), 6);
}
