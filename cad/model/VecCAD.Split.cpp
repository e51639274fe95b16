// The splitting dispatcher: one extra record into simple entities by its kind.

#include "cad/model/VecCAD.h"

#include <cmath>
#include <cstring>

#include "cad/model/CAD.Foil.h"
#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Labels.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/cadtext.h"
#include "foundation/Basics.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// The leader of a named text: from the nearer of a and b (b when both are equally near) to
// the named point, then the line p to q.
void LeaderLines(tVecCAD& v, const tCadExtraEnt& r, const tKoord& a, const tKoord& b,
                 const tKoord& p, const tKoord& q) {
    const tKoord named = r.namedp;
    const tKoord& from = KoordDistance(a, named) < KoordDistance(b, named) ? a : b;
    v.AddSimple(CAD_LINE, 3, r.col, false, from, named);
    v.AddSimple(CAD_LINE, 3, r.col, false, p, q);
}

}  // namespace

// Clears the extra buffer, then picks the helper by the record's kind. Nested polygon calls get ms
// 0 with the current block and layer; the closing UpdateState(ms) then runs with the caller's
// value. Only block references use composite.
void tVecCAD::Split(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr, uint8_t layer,
                    tCadArray* composite) {
    fExtraBuffer->Clear();
    Begin(blockNr, layer);
    switch (extra.typ) {
        case EXTRA_TEXT:
            SplitTextExtra(extra, OriginAtTop);
            break;
        case EXTRA_LINDIM:
            AddLinearDim(extra);
            break;
        case EXTRA_RADDIM:
        case EXTRA_DIADIM:
            AddRadiusDim(extra);
            break;
        case EXTRA_ANGDIM:
            AddAngularDim(extra);
            break;
        case EXTRA_POLY:
            SplitPolyEnt(extra, 0, fBlockNr, fLayer, false, true, true);
            break;
        case EXTRA_BIGTEXT:
            SplitTextBuffer(extra);
            break;
        case EXTRA_LABEL:
            SplitLabel(extra);
            break;
        case EXTRA_AREA: {
            tKoord P1, P2, P3, P4;
            // The four corners are joined in order and back to P1, which gives a closed frame in
            // pattern 6.
            GetAreaFrame(extra, P1, P2, 0, P3, P4);
            const bool m = extra.mark != 0;
            AddSimple(CAD_LINE, 6, extra.col, m, P1, P2);
            AddSimple(CAD_LINE, 6, extra.col, m, P2, P3);
            AddSimple(CAD_LINE, 6, extra.col, m, P3, P4);
            AddSimple(CAD_LINE, 6, extra.col, m, P4, P1);
            break;
        }
        case EXTRA_BLOCK:
            SplitBlockRef(extra, composite);
            break;
        case EXTRA_FOIL:
            SplitFoil(extra);
            break;
        case EXTRA_MULTITEXT:
            SplitMultiText(extra);
            break;
        case EXTRA_OUTLINE:
            SplitPolyOutline(extra, 0, fBlockNr, fLayer);
            break;
        default:
            break;  // 9 and every unknown kind: nothing
    }
    UpdateState(ms);
}

// Rewrites the text's size, angle and position in place from what GetTextFrame returns. The result
// is true when the angle moved by 1e-5 or more, which SplitMultiText uses to decide on a second
// layout. fCentreTexts is off during the call and put back afterwards.
bool tVecCAD::ReanchorText(tCadExtraEnt& extra, bool originAtTop) {
    const bool centre = fCentreTexts;
    fCentreTexts = false;
    const double before = extra.txtwinkel;
    float w = extra.txtf_b, h = extra.txtf_h;
    double a = extra.txtwinkel;
    tKoord p = extra.txtp;
    GetTextFrame(DosHashShortStringToText(extra.txtstr.View()), extra.txtstyle, extra.txtcharset,
                 extra.txtori, extra.txtoriv, w, h, a, p, originAtTop, extra.SichtVonLinks != 0,
                 ViewRotation);
    extra.txtf_b = w;
    extra.txtf_h = h;
    extra.txtwinkel = a;
    extra.txtp = p;
    fCentreTexts = centre;
    return !(std::fabs(a - before) < 1e-5);
}

void tVecCAD::SplitTextExtra(const tCadExtraEnt& record, bool originAtTop) {
    const bool centre = fCentreTexts;
    fCentreTexts = false;
    // The record is const, so a mirrored text is reanchored in a copy. ReanchorText puts
    // fCentreTexts back to the value it found, which is false here, so centring stays off for
    // AddText too.
    tCadExtraEnt extra = record;
    if (extra.txtspiegeln) ReanchorText(extra, originAtTop);
    const QString text = DosHashShortStringToText(extra.txtstr.View());
    const tKoord p = extra.txtp;
    // AddText takes the position as Y first, then X.
    AddText(false, extra.txtori, extra.mark, extra.col, extra.pat, extra.txtstyle, extra.txtcharset,
            text, extra.txtoriv, extra.txtwinkel, extra.txtf_b, extra.txtf_h, p.Y, p.X);
    fCentreTexts = centre;
}

// Breaks a text buffer into one EXTRA_TEXT record per line, all sharing the size and angle worked
// out here. In TextFrameMode only the outline of the box is drawn and the buffer is not read.
void tVecCAD::SplitTextBuffer(const tCadExtraEnt& extra) {
    tKoord A, B, C, D;
    GetRectCorners(extra.txtp, extra.bigsizex, extra.bigsizey, extra.txtwinkel, A, B, C, D);
    float h = 0, w = 0;
    PointSizeToMM(h, w, extra.bigpt);
    const double a = extra.txtwinkel;
    // The step between lines is 1.5 text heights times bigabst, at right angles to the text. With
    // h 2, bigabst 1 and angle 0 it is (0, 3), so each line starts 3 lower in Y than the one
    // before.
    const double stepX = std::sin(a) * 1.5 * h * extra.bigabst;
    const double stepY = std::cos(a) * 1.5 * h * extra.bigabst;
    if (TextFrameMode) {
        // The frame colour is shifted by 16 and capped so that it still fits a byte: 5 becomes 21,
        // 250 becomes 255.
        const uint8_t col = uint8_t(std::min(int(extra.col) + 16, 255));
        const bool m = extra.mark != 0;
        AddSimple(CAD_LINE, 6, col, m, A, B);
        AddSimple(CAD_LINE, 6, col, m, B, C);
        AddSimple(CAD_LINE, 6, col, m, C, D);
        AddSimple(CAD_LINE, 6, col, m, D, A);
        return;
    }
    tcadtext* buffer = CadHandles::Get<tcadtext>(extra.bigtext);
    tCadExtraEnt copy = extra;
    copy.typ = EXTRA_TEXT;
    // The line records carry their own string, so they must not keep the handle of the whole
    // buffer.
    copy.bigtext = 0;
    // Right-aligned text starts at corner B, centred text halfway between A and B, and anything
    // else at A.
    tKoord start = extra.txtori == _right    ? B
                   : extra.txtori == _center ? tKoord{(A.X + B.X) / 2, (A.Y + B.Y) / 2}
                                             : A;
    // Only the sign of the box size carries over to the letters: a negative size gives a negative
    // letter size, and a size of 0 gives 0.
    const double sy = extra.bigsizey > 0 ? 1.0 : extra.bigsizey < 0 ? -1.0 : 0.0;
    const double sx = extra.bigsizex > 0 ? 1.0 : extra.bigsizex < 0 ? -1.0 : 0.0;
    copy.txtf_h = float(h * sy);
    copy.txtf_b = float(w * sx);
    if (buffer) {
        for (const tCadTextLine* line = buffer->ReadFirstLine(); line;
             line = buffer->ReadNextLine()) {
            int n = std::min<int>(line->len, tcadtext::kMaxLineChars);
            // Lines end in CR LF in the buffer: the LF goes too, or it would be drawn.
            if (n > 0 && line->chars[n - 1] == 10) --n;
            // At most one LF and then one code 13 or 18 are cut off: A, B, 13, 10 leaves two
            // characters. A line left empty is still pushed and still moves start, so blank lines
            // keep their space.
            if (n > 0 && (line->chars[n - 1] == 13 || line->chars[n - 1] == 18)) --n;
            QByteArray bytes(n, '\0');
            for (int i = 0; i < n; ++i) bytes[i] = char(line->chars[i] & 0xFF);
            copy.txtstr.Assign(AnsiBytesToText(bytes).toUtf8());
            copy.txtp = start;
            PushExtraEnt(copy);
            start = tKoord{start.X - stepX, start.Y - stepY};
        }
        if (buffer->NameFlag()) LeaderLines(*this, extra, D, C, C, D);
    }
}

// LabelToEnts lays the label out as a list whose first entry is handled as a polygon, with outline
// and fill, and whose later entries are handled as texts. The list is owned here and freed on
// return.
void tVecCAD::SplitLabel(const tCadExtraEnt& extra) {
    std::unique_ptr<tCadArray> d = LabelToEnts(extra, fLayer, true, false, false, true);
    tCadRealEnt e;
    tCadExtraEnt x;
    for (int i = 1; i <= d->GetSize(); ++i) {
        d->GetEnt(i, e, x);
        if (i == 1)
            SplitPolyEnt(x, 0, fBlockNr, fLayer, false, true, true);
        else
            SplitTextExtra(x, OriginAtTop);
    }
    fCurrent.typ = CAD_EXTRA;
}

void tVecCAD::SplitMultiText(const tCadExtraEnt& extra) {
    std::unique_ptr<tCadArray> d = LabelToEnts(extra, fLayer, false, false, false, true);
    tCadRealEnt e;
    tCadExtraEnt x;
    if (d->GetSize() > 1) {
        d->GetEnt(1, e, x);
        // This call only tests the first text, since x is read again below. If its angle changes,
        // the whole layout is rebuilt with the fifth argument set, so all lines come from the same
        // layout.
        if (ReanchorText(x, OriginAtTop)) d = LabelToEnts(extra, fLayer, false, false, true, true);
    }
    for (int i = 1; i <= d->GetSize(); ++i) {
        d->GetEnt(i, e, x);
        SplitTextExtra(x, OriginAtTop);
    }
    tCadExtraEnt copy = extra;
    // The leader needs the frame of the text as it is finally placed, so a copy is reanchored
    // before its corners and height are used.
    ReanchorText(copy, OriginAtTop);
    tKoord A, B, C, D;
    GetTextEntFrame(copy, A, B, copy.txtf_h / 5, C, D, OriginAtTop);
    LeaderLines(*this, extra, A, B, A, B);
}

// Resolves the referenced block through composite and takes over its entities: plain ones are
// appended, extra records are pushed for later splitting. Without composite an error is reported
// and nothing is added.
void tVecCAD::SplitBlockRef(const tCadExtraEnt& extra, tCadArray* composite) {
    if (!composite) {
        ReportError(QStringLiteral("VecCAD::Split Blockref, aber cc=nil"),
                    StoredShortStringToText(extra.blockbez.View()));
        return;
    }
    InitCadRealEnt(fCurrent, CAD_EXTRA, 0, 0);
    const uint32_t h = composite->SolveBlockEnts(fCurrent, extra, true, &BlockBudget);
    if (const tCadArray* block = tCadArray::FromHandle(h)) {
        tCadRealEnt e;
        tCadExtraEnt x;
        for (int i = 1; i <= block->GetSize(); ++i) {
            block->GetEnt(i, e, x);
            if (!IsValidCadRealEnt(e)) continue;
            if (e.typ == CAD_EXTRA) {
                // The pushed record owns copies: the block drawing goes away below.
                CallCadEntCopyHook(e, x, false);
                PushExtraEnt(x);
            } else {
                Append(e);
            }
        }
    }
    // The resolved drawing belongs to this call. It is released only after the loop has read its
    // entries, and also when FromHandle found no drawing.
    CadHandles::Release(h);
    fCurrent.typ = CAD_EXTRA;
}

// The builder writes straight into the entity buffer, and for most foil types that is the result.
// For ft_putz the pieces are replaced by one hatched polygon, but only if BuildArea succeeds;
// otherwise they stay.
void tVecCAD::SplitFoil(const tCadExtraEnt& extra) {
    tFoilBuilder builder(&EntBuffer());
    builder.BuildFoil(extra);
    if (extra.FolienTyp != ft_putz) return;
    tCadExtraEnt polygon;
    // Fields that neither BuildArea nor the lines below set are then zero rather than undefined.
    std::memset(&polygon, 0, sizeof(polygon));
    if (!builder.BuildArea(polygon)) return;
    EntBuffer().Clear();
    fExtraBuffer->Clear();
    polygon.col = extra.col;
    polygon.filldist = extra.folie_zoom;
    SplitPolyEnt(polygon, 0, fBlockNr, fLayer, true, true, true);
    // SplitPolyEnt reaches the points through this handle, so the list can be released only after
    // the split.
    CadHandles::Release(polygon.poly);
}

// A false result tells the caller that nothing was split. As block references leave here first,
// Split can be given a null composite without reporting an error.
bool SplitForBounds(tVecCAD& splitter, const tCadRealEnt&, const tCadExtraEnt& extra) {
    // Block references are boxed through their resolved drawing, never split here.
    if (extra.typ == EXTRA_BLOCK) return false;
    if (extra.typ == EXTRA_POLY)
        // The outline covers the hatching; a borderless polygon is boxed by its outline too.
        splitter.SplitPolyEnt(extra, 0, 0, 0, true, false, true);
    else
        splitter.Split(extra, 0, 0, 0, nullptr);
    return true;
}
