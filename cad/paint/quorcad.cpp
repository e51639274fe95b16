/*
 * Holds a CAD drawing as a picture that can be loaded, measured, scaled, hit-tested, copied,
 * rendered to an image and overlaid with blinking lines. TQuorIMG keeps the display settings and
 * the two factors FaktX and FaktY, while the entities and their extent live in a reference-counted
 * TQuorCADImage that is created on demand. The loaders open a reader and hand it to LoadReadCAD,
 * which filters and reorders the entities, passes the stored settings on to the new drawing and
 * resets the factors to 1. Sizes and screen coordinates are then derived from the drawing's
 * extent, the factors and the screen resolution, so fitting to a box has to come after loading.
 */
#include "cad/paint/quorcad.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "cad/model/CAD.Labels.h"
#include "cad/model/CAD.PolyOutline.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Guards gTickerFactory, which SetBlinkTickerFactory may replace while another thread constructs a
// TQuorIMG.
std::mutex gTickerLock;
tTickerFactory gTickerFactory;

std::unique_ptr<ITicker> NewTicker() {
    tTickerFactory factory;
    {
        // The factory is copied under the lock but called after it is released, because a factory
        // that itself called SetBlinkTickerFactory would otherwise block on this non-recursive
        // mutex.
        std::lock_guard<std::mutex> guard(gTickerLock);
        factory = gTickerFactory;
    }
    std::unique_ptr<ITicker> t = factory ? factory() : nullptr;
    // Covers both no factory and a factory that returned null, so the TQuorIMG constructor can use
    // the ticker without checking it.
    if (!t) t = std::make_unique<TManualTicker>();
    return t;
}

// A polygon with this RAL fill and no valid glass colour of its own is still moved to the front by
// LoadReadCAD.
constexpr TColor kGlassFillColour = 0xF0CAA6;

// An exnames of -1 shows everything; otherwise one common bit is enough. With exnames 6, flags 4
// pass and flags 1 or 0 do not.
bool NamesShown(int32_t exnames, int32_t flags) { return exnames == -1 || (flags & exnames) != 0; }

}  // namespace

void SetBlinkTickerFactory(tTickerFactory factory) {
    std::lock_guard<std::mutex> guard(gTickerLock);
    gTickerFactory = std::move(factory);
}

// Rounds up to the next step in the table, so 3 becomes 5. The tolerance stops rounding noise from
// skipping a step: 2.000001 stays at 2 instead of jumping to 2.5. Values beyond 500 come back
// unchanged.
double SnapScale(double x) {
    static const double kSteps[] = {0.1, 0.2, 0.4, 0.5, 1,   2,   2.5, 5,   10,
                                    20,  25,  50,  75,  100, 150, 200, 250, 500};
    for (double s : kSteps)
        if (s >= x || std::abs(s - x) < 1e-5) return s;
    return x;
}

// NoPink is tested first and therefore wins over both other flags for colour 9. OnlyPink lets a
// dimension of colour 9 through even if its layer is hidden; other colours depend on visible
// alone.
bool PinkShowsDimension(bool visible, bool OnlyPink, bool NoPink, uint8_t col) {
    if (NoPink && col == 9) return false;
    return visible || (OnlyPink && col == 9);
}

// ---- TQuorCADImage ---------------------------------------------------------------------------

TQuorCADImage::TQuorCADImage() : ca(QStringLiteral("QUORCAD")) {}

// The pink extent is copied along with the mode, so the copy answers min and max in pink mode
// without another scan by SetPinkMode.
TQuorCADImage::TQuorCADImage(const TQuorCADImage& image)
    : ca(QStringLiteral("QUORCAD")),
      fPinkMode(image.fPinkMode),
      fPinkH(image.fPinkH),
      fDontBanEntLayer(image.fDontBanEntLayer) {
    // InitClone into the held drawing: entities through the copy hook, textures, header.
    std::unique_ptr<tCadArray> clone = tCadArray::InitClone(image.ca);
    ca.AppendEnts(*clone, 1, nullptr, true, -1);
    ca.AddTextures(&clone->Textures());
    ca.SetViewRotation(image.ca.ViewRotation());
    ca.SetOriginAtTop(image.ca.OriginAtTop());
}

TQuorCADImage::~TQuorCADImage() = default;

// Pink mode has to end here because fPinkH describes the entities that were just removed.
void TQuorCADImage::FreeHandle() {
    ca.Clear();
    fPinkMode = false;
}

tKoord TQuorCADImage::min() {
    // An empty drawing, or a pink mode that matched nothing, gives (0,0) here and in max. The
    // extent is then zero, which the size setters detect before they divide by it.
    if (ca.GetSize() == 0 || (fPinkMode && fPinkH.Anzahl == 0)) return tKoord{0, 0};
    if (fPinkMode) return tKoord{fPinkH.Min_X, fPinkH.Min_Y};
    return tKoord{ca.GetMinX(), ca.GetMinY()};
}

tKoord TQuorCADImage::max() {
    if (ca.GetSize() == 0 || (fPinkMode && fPinkH.Anzahl == 0)) return tKoord{0, 0};
    if (fPinkMode) return tKoord{fPinkH.Max_X, fPinkH.Max_Y};
    return tKoord{ca.GetMaxX(), ca.GetMaxY()};
}

bool TQuorCADImage::IsEntVisible(const tCadRealEnt& ent, const tCadExtraEnt& extra) const {
    // Only layers above 2 are tested by their own number; the lower ones go through the ordinary
    // check even when the flag is set.
    if (fDontBanEntLayer && ent.layer > 2) return IsEntShownWithLayer(ent, extra, ent.layer);
    return IsEntShown(ent, extra);
}

// Rebuilds fPinkH from the entities that count in this mode, so min and max report the extent of
// what is shown rather than of the whole drawing. It is a one-time scan: after a change to the
// entities or to fDontBanEntLayer it must be called again.
void TQuorCADImage::SetPinkMode(bool OnlyPink, bool NoPink) {
    if (!OnlyPink && !NoPink) {
        fPinkMode = false;
        return;
    }
    fPinkMode = true;
    InitCadRealHead(fPinkH);
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = 1; i <= ca.GetSize(); ++i) {
        ca.GetEnt(i, ent, extra);
        // With NoPink alone the layer check is skipped, and only dimensions of colour 9 are left
        // out of the extent.
        const bool visible = !OnlyPink || IsEntVisible(ent, extra);
        const bool dim =
            ent.typ == CAD_EXTRA && (extra.typ == EXTRA_LINDIM || extra.typ == EXTRA_RADDIM ||
                                     extra.typ == EXTRA_ANGDIM || extra.typ == EXTRA_DIADIM);
        if (!dim) {
            if (visible) ca.SimpleUpdHead(fPinkH, ent, extra);
        } else if (PinkShowsDimension(visible, OnlyPink, NoPink, ent.col)) {
            ca.SimpleUpdHead(fPinkH, ent, extra);
        }
    }
}

// ---- TQuorIMG: state ------------------------------------------------------------------------

void RegisterQuorImgFormats() {
    static std::once_flag once;
    // Each TQuorIMG constructor comes through here, and the once flag keeps the formats from being
    // registered again.
    std::call_once(once, [] {
        for (const char* ext : {"CAD", "QCD", "CADBAK"})
            TPicture::RegisterFileFormat(QString::fromLatin1(ext),
                                         QStringLiteral("KESTRUNE CAD-Datei"),
                                         [] { return std::make_unique<TQuorIMG>(); });
    });
}

TQuorIMG::TQuorIMG() : ti(NewTicker()) {
    RegisterQuorImgFormats();
    ti->SetInterval(300);
    // The ticker stays off until RestartBlink has something to show.
    ti->SetEnabled(false);
    ti->OnTimer = [this] { BlinkTimer(); };
    vc.OriginAtTop = true;
    vc.SetOptions(true, false, false, true, true, true);
    SetTransparent(true);
    SetArialText();
}

TQuorIMG::~TQuorIMG() {
    if (FImage) {
        FImage->Release();
        FImage = nullptr;
    }
    // The handler captures this, so it is detached before the members are destroyed.
    ti->OnTimer = nullptr;
}

// Takes ownership of the ticker, which must not be null since it is used at once. The old ticker's
// running state is carried over, so a blink in progress goes on, and its handler is removed before
// it is replaced.
void TQuorIMG::SetTicker(std::unique_ptr<ITicker> ticker) {
    const bool on = ti->Enabled();
    ti->OnTimer = nullptr;
    ti = std::move(ticker);
    ti->SetInterval(300);
    ti->OnTimer = [this] { BlinkTimer(); };
    ti->SetEnabled(on);
}

// Lets the const size queries work before anything is loaded by creating an empty drawing, hence
// the const_cast.
void TQuorIMG::EnsureImage() const {
    if (!FImage) const_cast<TQuorIMG*>(this)->NewImage();
}

void TQuorIMG::NewImage() {
    if (FImage) FImage->Release();
    FImage = new TQuorCADImage();
    FImage->Reference();
    // The sets of known faults belong to the previous drawing; clearing them lets the same message
    // be logged again for the new one.
    fReportedFaults.clear();
    fBarcodeReports.Clear();
}

// Extent in drawing units times the factor: 100 units at FaktX 0.5 are 50 mm, which Width turns
// into 189 pixels at 96 pixels per inch.
double TQuorIMG::WidthMM() const {
    EnsureImage();
    return std::abs(FImage->max().X - FImage->min().X) * FaktX;
}

double TQuorIMG::HeightMM() const {
    EnsureImage();
    return std::abs(FImage->max().Y - FImage->min().Y) * FaktY;
}

int TQuorIMG::Width() const {
    return int(std::nearbyint(WidthMM() * ScreenPixelsPerInch() / 25.4));
}

int TQuorIMG::Height() const {
    return int(std::nearbyint(HeightMM() * ScreenPixelsPerInch() / 25.4));
}

// Solves WidthMM for the factor: an extent of 200 units and a wanted 50 mm give FaktX 0.25. FaktY
// is not touched, so setting the width alone can distort the drawing.
void TQuorIMG::SetWidthMM(double x) {
    EnsureImage();
    const double extent = std::abs(FImage->max().X - FImage->min().X);
    // The first test avoids dividing by an extent of zero, the second avoids a Changed call when
    // the width is already right.
    if (extent < 1e-5 || std::abs(x - WidthMM()) < 1e-5) return;
    FaktX = x / extent;
    Changed();
}

void TQuorIMG::SetHeightMM(double y) {
    EnsureImage();
    const double extent = std::abs(FImage->max().Y - FImage->min().Y);
    if (extent < 1e-5 || std::abs(y - HeightMM()) < 1e-5) return;
    FaktY = y / extent;
    Changed();
}

void TQuorIMG::SetWidth(int value) { SetWidthMM(value * 25.4 / ScreenPixelsPerInch()); }
void TQuorIMG::SetHeight(int value) { SetHeightMM(value * 25.4 / ScreenPixelsPerInch()); }

void TQuorIMG::SetSize(int width, int height) {
    SetWidth(width);
    SetHeight(height);
}

// Fits the drawing into a box in pixels without distortion. Each axis is first fitted by itself,
// then the smaller factor is used for both, since the larger one would overflow the box on the
// other axis.
void TQuorIMG::SetRangeEx(int maxx, int maxy, bool SetNormfakt) {
    SetWidth(maxx);
    SetHeight(maxy);
    if (FaktX > FaktY)
        FaktX = FaktY;
    else
        FaktY = FaktX;
    if (NormMasstab && std::abs(FaktX) >= 1e-5) {
        // The scale is the reciprocal of the factor, so rounding it up shrinks the drawing and it
        // still fits: a factor of 0.3 is a scale of 3.33, which snaps to 5 and gives 0.2.
        FaktX = 1.0 / SnapScale(1.0 / FaktX);
        FaktY = FaktX;
        if (SetNormfakt) Normfakt = FaktX;
    }
}

// The same fit as SetRangeEx with the box in millimetres, so neither the screen resolution nor
// whole pixels play a part.
void TQuorIMG::SetRangeMMEx(double maxx, double maxy, bool SetNormfakt) {
    SetWidthMM(maxx);
    SetHeightMM(maxy);
    if (FaktX > FaktY)
        FaktX = FaktY;
    else
        FaktY = FaktX;
    if (NormMasstab && std::abs(FaktX) >= 1e-5) {
        FaktX = 1.0 / SnapScale(1.0 / FaktX);
        FaktY = FaktX;
        if (SetNormfakt) Normfakt = FaktX;
    }
}

void TQuorIMG::Scale(double aMaxWidth, double aMaxHeight) {
    // Both sizes are read before either setter runs, as the ratio must come from the old
    // proportions. For 200 by 100 pixels in a 100 by 100 box the width limits, and the height
    // becomes 100 * 100 / 200 = 50.
    const int h = Height(), w = Width();
    if (h <= 0 || w <= 0) return;
    if (double(h) * aMaxWidth > double(w) * aMaxHeight)
        aMaxWidth = aMaxHeight * w / h;
    else
        aMaxHeight = aMaxWidth * h / w;
    // Truncating instead of rounding keeps the requested size from exceeding the box.
    SetHeight(int(std::trunc(aMaxHeight)));
    SetWidth(int(std::trunc(aMaxWidth)));
}

// Pixels are taken relative to the drawing's own corner, without a margin or centring offset. At
// 96 pixels per inch and FaktX 0.5, 192 pixels are 50.8 mm and so 101.6 units.
void TQuorIMG::Screen2World(int p0x, int p0y, double& x, double& y) {
    EnsureImage();
    const int ppi = ScreenPixelsPerInch();
    x = p0x / (ppi * FaktX / 25.4);
    y = p0y / (ppi * FaktY / 25.4);
    // Screen y grows downwards and drawing y upwards, so y is measured from the top edge.
    // NoMoveMir leaves out both the shift and the mirroring, and World2Screen has to make the same
    // choice to stay its inverse.
    if (!NoMoveMir) {
        x += FImage->min().X;
        y = FImage->max().Y - y;
    }
}

// Here fx and fy are pixels per drawing unit supplied by the caller, not FaktX and FaktY, and the
// result is offset by the corner of rect.
void TQuorIMG::World2Screen(double wx, double wy, double fx, double fy, int& p0x, int& p0y,
                            const QRect& rect) {
    EnsureImage();
    if (!NoMoveMir) {
        wx -= FImage->min().X;
        wy = FImage->max().Y - wy;
    }
    p0x = int(std::nearbyint(rect.left() + wx * fx));
    p0y = int(std::nearbyint(rect.top() + wy * fy));
}

// Turns the offset (akx, aky) by awink, in radians, and adds it to the point. An offset of (2, 0)
// at a quarter turn moves the point by (0, 2).
void TQuorIMG::SetTxtKoord(tKoord& akoord, double awink, double akx, double aky) {
    akoord.X += std::cos(awink) * akx - std::sin(awink) * aky;
    akoord.Y += std::sin(awink) * akx + std::cos(awink) * aky;
}

// Works out how the other picture would fill rect and stores that in zoominfo. The fit is done on
// from itself, so its factors are saved first and put back at the end; with NormMasstab set, its
// Normfakt keeps the fitted value.
void TQuorIMG::ZoomFrom(TQuorIMG& from, const QRect& rect, float xpos) {
    from.EnsureImage();
    const double fx = from.FaktX, fy = from.FaktY;
    const int w = rect.width() - 2 * from.RandSize, h = rect.height() - 2 * from.RandSize;
    from.SetRangeEx(w, h, true);
    const tKoord mn = from.FImage->min(), mx = from.FImage->max();
    if (from.CenterCad) {
        const int ppi = ScreenPixelsPerInch();
        const double sx = ppi * from.FaktX / 25.4, sy = ppi * from.FaktY / 25.4;
        // Half of the unused pixels goes on each side: with w at 201 and a drawing 100 pixels
        // wide, the offset is (200 - 100) / 2 = 50.
        zoominfo.CenterOffX = int32_t(std::nearbyint((w - 1) - (mx.X - mn.X) * sx)) / 2;
        zoominfo.CenterOffY = int32_t(std::nearbyint((h - 1) - (mx.Y - mn.Y) * sy)) / 2;
    }
    zoominfo.faktx = float(from.FaktX);
    zoominfo.fakty = float(from.FaktY);
    zoominfo.xpos = xpos;
    zoominfo.ypos = float((mn.Y + mx.Y) / 2);
    zoominfo.valid = 1;
    from.FaktX = fx;
    from.FaktY = fy;
}

// The flags are kept even without a drawing, and LoadReadCAD applies them to the next one.
void TQuorIMG::SetPinkMode(bool OnlyPink, bool NoPink) {
    OnlyPinkBemass = OnlyPink;
    NoPinkBemass = NoPink;
    if (FImage) FImage->SetPinkMode(OnlyPink, NoPink);
}

void TQuorIMG::SetDontBanEntLayer(bool Value) {
    fDontBanEntLayer = Value;
    if (FImage) FImage->SetDontBanEntLayer(Value);
}

// FShowAllEnts overrides everything, including fShowDimensions. The latter hides linear dimensions
// only; radius, angle and diameter dimensions stay visible.
bool TQuorIMG::IsEntVisible(const tCadRealEnt& e, const tCadExtraEnt& ex) const {
    if (FShowAllEnts) return true;
    const bool v = fDontBanEntLayer ? IsEntShownWithLayer(e, ex, e.layer) : IsEntShown(e, ex);
    if (v && !fShowDimensions && e.typ == CAD_EXTRA && ex.typ == EXTRA_LINDIM) return false;
    return v;
}

void TQuorIMG::SetArialText() {
    vc.SetOptions(false, false, false, true, true, true);
    IsArial = true;
}

void TQuorIMG::SetVerdreh(int verdreh) {
    if (!FImage) return;
    // The rotation is stored in 16 bits, so 32768 would turn into -32768 without this check.
    if (verdreh < -32768 || verdreh > 32767)
        throw ERangeError(QStringLiteral("Bereichsüberschreitung"));
    FImage->CadArray().SetViewRotation(int16_t(verdreh));
}

void TQuorIMG::SetMaterialColorMap(std::unique_ptr<std::map<int, TColor>> aValue) {
    fMaterialColorMap = std::move(aValue);
}

// The block is allocated once and then overwritten, so a pointer to it stays valid across calls
// until ClearPlotDefs. The byte-wise copy requires tStPrnVor to remain trivially copyable; the
// same holds for tPlotDefs below.
void TQuorIMG::SetPrnVor(const tStPrnVor& pv) {
    if (!PrnVorg) PrnVorg = std::make_unique<tStPrnVor>();
    std::memcpy(PrnVorg.get(), &pv, sizeof(tStPrnVor));
}

void TQuorIMG::SetPlotDefs(const tPlotDefs& pd) {
    if (!PlotDefs) PlotDefs = std::make_unique<tPlotDefs>();
    std::memcpy(PlotDefs.get(), &pd, sizeof(tPlotDefs));
}

void TQuorIMG::ClearPlotDefs() {
    PlotDefs.reset();
    PrnVorg.reset();
}

void TQuorIMG::SetInvRect(const tKoord& p1, const tKoord& p2) {
    InvRect.valid = 1;
    InvRect.p1 = p1;
    InvRect.p2 = p2;
}

void TQuorIMG::ClearInvRect() { std::memset(&InvRect, 0, sizeof(InvRect)); }

// The caller owns the returned clone and may change it freely; null means that no rectangles are
// set.
std::unique_ptr<tOpenArray> TQuorIMG::GetRefRects() const {
    if (!RefRects) return nullptr;
    return tOpenArray::InitClone(*RefRects);
}

// A single area of one of the listed kinds is enough, whatever else the drawing contains.
bool TQuorIMG::IsRasterImage() const {
    if (!FImage) return false;
    tCadArray& ca = FImage->CadArray();
    tCadExtraEnt ex;
    for (int i = 1; i <= ca.GetSize(); ++i) {
        const tCadRealEnt* e = ca.PeekEntRef(i, ex);
        if (e->typ != CAD_EXTRA || ex.typ != EXTRA_AREA) continue;
        switch (ex.bertyp) {
            case bereich_bmp:
            case bereich_emf:
            case bereich_jpg:
            case bereich_png:
            case bereich_emfrtf:
            case bereich_bmpogl:
                return true;
            default:
                break;
        }
    }
    return false;
}

// Returns the texts of the first matching polygon in entity order. Both outputs are emptied first,
// so a miss leaves no old values behind.
bool TQuorIMG::Screen2RefEnts(int p0x, int p0y, QString& framename, QString& refinfo) {
    framename.clear();
    refinfo.clear();
    if (!FImage) return false;
    double x, y;
    Screen2World(p0x, p0y, x, y);
    tCadArray& ca = FImage->CadArray();
    tCadExtraEnt ex;
    for (int i = 1; i <= ca.GetSize(); ++i) {
        const tCadRealEnt* e = ca.PeekEntRef(i, ex);
        if (e->typ != CAD_EXTRA || ex.typ != EXTRA_POLY) continue;
        // Polygons carrying neither text are passed over, so they cannot hide a named one later in
        // the order.
        if (ex.framename.IsEmpty() && ex.refinfo.IsEmpty()) continue;
        if (PointInPolyEnt(tKoord{x, y}, ex) == 1) {
            framename = ShortStringToText(ex.framename.View(), false, false);
            refinfo = ShortStringToText(ex.refinfo.View(), false, false);
            return true;
        }
    }
    return false;
}

void TQuorIMG::ReportPaintFault(const QString& text) {
    // The insert fails for a text already seen, which keeps a fault that recurs on every repaint
    // from flooding the log.
    if (!fReportedFaults.insert(text).second) return;
    SendLogLine(text, 1);
}

// ---- Loading ---------------------------------------------------------------------------------

void TQuorIMG::LoadReadCAD(tReadCAD& RC) {
    NewImage();
    tCadArray& ca = FImage->CadArray();
    // Collects the parts of split labels apart from ca, so they end up behind all other entities
    // and take no part in the reordering.
    tCadArray T(QStringLiteral("QUORCAD"));
    RC.LayerMask = exnames;
    RC.SetFilter(true, false, false, true, true, true, false, true, !IgnoreAnonymousUserBlocks,
                 false, true);
    // Glass and RAL polygons go in front of everything; collected here and joined at the end.
    std::vector<int> front;
    tCadRealEnt e;
    tCadExtraEnt ex;
    // Each entity read must end either in an array through AddEnt or at the release hook, because
    // its extra may hold handles. A new branch that drops an entity has to keep to this.
    while (RC.GetNextEnt(e, ex)) {
        if (e.typ == CAD_END) {
            CallCadEntReleaseHook(e, ex);
            break;
        }
        bool add = true;
        if (!layers.test(e.layer)) {
            add = false;
        } else if (e.typ == CAD_EXTRA) {
            switch (ex.typ) {
                case EXTRA_LABEL:
                    // Label kinds above 31 are not looked up in the set; they fall through and are
                    // added unsplit, as are labels that are not selected.
                    if (ex.labelart <= 31 && LabelInfoInSet(labelarten, ex.labelart) &&
                        fSplitLabels) {
                        std::unique_ptr<tCadArray> parts =
                            LabelToEnts(ex, 0, true, false, false, true);
                        tCadRealEnt pe;
                        tCadExtraEnt px;
                        tKoord outlineStart{};
                        std::vector<tKoord> outline;
                        for (int k = 1; k <= parts->GetSize(); ++k) {
                            parts->GetEnt(k, pe, px);
                            tCadRealEnt ne;
                            InitCadRealEnt(ne, CAD_EXTRA, 3, px.col);
                            // The part still belongs to parts, which is freed after the loop, so
                            // the copy hook runs before the part is put into T.
                            CallCadEntCopyHook(ne, px, false);
                            // Only the first part can supply the outline. Its start point is
                            // stored outside the point list and is therefore put in front of it.
                            if (k == 1 && (px.typ == EXTRA_POLY || px.typ == EXTRA_OUTLINE)) {
                                outlineStart = px.startp;
                                outline.push_back(outlineStart);
                                if (auto* list = CadHandles::Get<tOpenArray>(px.poly)) {
                                    tPolyPoint pp;
                                    for (int j = 1; j <= list->GetSize(); ++j) {
                                        list->GetEnt(j, &pp);
                                        outline.push_back(tKoord{pp.X, pp.Y});
                                    }
                                }
                            }
                            T.AddEnt(ne, px);
                        }
                        parts.reset();
                        // Joins neighbouring points, so a start point and four list points give
                        // four lines. Without an outline the loop does not run.
                        for (size_t j = 1; j < outline.size(); ++j) {
                            tCadRealEnt line;
                            InitCadRealEnt(line, CAD_LINE, 3, 12);
                            line.p0 = outline[j - 1];
                            line.p1 = outline[j];
                            T.AddSimpleEnt(line);
                        }
                        add = false;
                        CallCadEntReleaseHook(e, ex);
                        // The label has just been released, so the shared add-or-release step at
                        // the end of the loop must be skipped.
                        continue;
                    }
                    break;
                case EXTRA_MULTITEXT:
                case EXTRA_BIGTEXT:
                    add = NamesShown(exnames, ex.NameAnzeigen);
                    break;
                case EXTRA_AREA:
                    add =
                        !(ex.bertyp == bereich_emfrtf && !NamesShown(exnames, ex.BerNameAnzeigen));
                    break;
                case EXTRA_LINDIM:
                    // The name mask applies only to dimensions that ask for it through
                    // considerbemanzeigen; the others are kept.
                    add = !(ex.considerbemanzeigen && !NamesShown(exnames, ex.bemanzeigen));
                    break;
                case EXTRA_BLOCK: {
                    bool notFound = false;
                    const int32_t v =
                        tBlockVarReader::GetLong(ex, QStringLiteral("NAMEANZEIGEN"), notFound);
                    add = exnames == -1 || (v & exnames) != 0;
                    break;
                }
                case EXTRA_POLY:
                    if ((ex.fillralcolvalid && ex.fillralcol == kGlassFillColour &&
                         !ex.fillralcolglassvalid) ||
                        ex.fillralcolglassvalid) {
                        // The index returned by AddEnt is remembered for the reordering, which is
                        // why ca may not be rearranged until the loop is over.
                        front.push_back(ca.AddEnt(e, ex));
                        continue;
                    }
                    break;
                default:
                    break;
            }
        }
        if (add)
            ca.AddEnt(e, ex);
        else
            CallCadEntReleaseHook(e, ex);
    }
    // A drawing cut short is shown in part only when the user was told so; a silent reader's
    // part would pass for the whole.
    if (RC.Incomplete() && !RC.ReadErrorShown()) {
        // Drops the partial drawing completely; the next call that needs one gets an empty drawing
        // from EnsureImage.
        FImage->Release();
        FImage = nullptr;
        Changed();
        return;
    }
    if (!front.empty()) {
        // The entity records alone are reordered: their extras stay where they are.
        std::vector<tCadRealEnt> order;
        order.reserve(size_t(ca.GetSize()));
        // Entity indices start at 1, hence the extra element. With five entities and front holding
        // 2 and 4, the new order is 2, 4, 1, 3, 5, so both groups keep their own sequence.
        std::vector<bool> isFront(size_t(ca.GetSize()) + 1, false);
        for (int f : front) {
            isFront[size_t(f)] = true;
            order.push_back(*ca.PeekEnt(f));
        }
        for (int i = 1; i <= ca.GetSize(); ++i)
            if (!isFront[size_t(i)]) order.push_back(*ca.PeekEnt(i));
        for (int i = 1; i <= int(order.size()); ++i)
            ca.tOpenArray::PutEnt(i, &order[size_t(i - 1)]);
        // The records were written through the base class, so the header is marked for renewal.
        ca.SetHeadValid(false);
    }
    ca.NormalizePolyPoints();
    ca.AddCadArray(T);
    if (RC.Textures) ca.AddTextures(RC.Textures.get());
    // Must come before SetPinkMode, whose scan uses this flag to decide which entities are
    // visible.
    FImage->SetDontBanEntLayer(fDontBanEntLayer);
    FImage->SetPinkMode(OnlyPinkBemass, NoPinkBemass);
    FaktX = FaktY = 1.0;
    Changed();
}

void TQuorIMG::LoadFromVram(tCadArray* vr) {
    tReadCAD rc;
    rc.SetReportOpenErrors(false);
    rc.LayerMask = exnames;
    rc.OpenVram(vr, 1, false);
    LoadReadCAD(rc);
    if (vr) FImage->CadArray().AddTextures(&vr->Textures());
}

void TQuorIMG::LoadFromStream(TStream& stream) {
    tReadCAD rc;
    // Reads from the beginning, wherever the caller left the stream.
    stream.SetPosition(0);
    rc.OpenStream(&stream, false);
    LoadReadCAD(rc);
}

// An empty archive name means a plain file; otherwise the archive's name decides between a zip
// entry and a pak entry.
void TQuorIMG::LoadFromNames(const QString& arcname, const QString& name) {
    tReadCAD rc;
    rc.SetReportOpenErrors(false);
    if (arcname.isEmpty())
        rc.OpenFile(name);
    else if (IsQczArchiveName(arcname))
        rc.OpenZipEntry(arcname, name);
    else
        rc.OpenPakEntry(arcname, name);
    LoadReadCAD(rc);
}

void TQuorIMG::LoadFromFile(const QString& fileName) { LoadFromNames(QString(), fileName); }

void TQuorIMG::SaveToStream(TStream& stream) const {
    if (!FImage) return;
    FImage->CadArray().SaveToStream(stream, true);
}

void TQuorIMG::SaveToFile(const QString&) const {
    ReportError(QStringLiteral("tQuorIMG.SaveToFile"),
                QStringLiteral("Zeichnung speichern nicht implementiert."));
}

void TQuorIMG::LoadFromClipboardFormat() {
    throw ENotSupportedException(QStringLiteral("LoadFromClipboardFormat"));
}

void TQuorIMG::SaveToClipboardFormat() const {
    throw ENotSupportedException(QStringLiteral("SaveToClipboardFormat"));
}

void TQuorIMG::Assign(const TGraphic& source) {
    const auto* src = dynamic_cast<const TQuorIMG*>(&source);
    if (!src) throw EInvalidCast(QStringLiteral("Ungültige Typumwandlung"));
    // Without this check, the release below would give up the very drawing that is about to be
    // copied.
    if (src == this) return;
    if (FImage) FImage->Release();
    // The source may not have a drawing yet; this gives it an empty one, so there is something to
    // copy.
    src->EnsureImage();
    FImage = new TQuorCADImage(*src->FImage);
    FImage->Reference();
    frame = src->frame;
    cross = src->cross;
    CenterCad = src->CenterCad;
    NormMasstab = src->NormMasstab;
    ShowVP = src->ShowVP;
    NoMoveMir = src->NoMoveMir;
    DrawPolys = src->DrawPolys;
    labelarten = src->labelarten;
    layers = src->layers;
    exnames = src->exnames;
    BackColor = src->BackColor;
    ShowColors = src->ShowColors;
    FixedMode = src->FixedMode;
    FixedCol = src->FixedCol;
    FixedPenWidth = src->FixedPenWidth;
    NoBackground = src->NoBackground;
    FShowAllEnts = src->FShowAllEnts;
    FOnDrawOverlay = src->FOnDrawOverlay;
    SetDontBanEntLayer(src->fDontBanEntLayer);
    if (src->IsArial) SetArialText();
    if (src->RandSize > 0) SetRand(5);
    SetPinkMode(src->OnlyPinkBemass, src->NoPinkBemass);
    if (!src->OverlayBmp.isNull())
        OverlayBmp = src->OverlayBmp.convertToFormat(QImage::Format_ARGB32);
    OverlayText = src->OverlayText;
    Changed();
}

std::unique_ptr<TGraphic> TQuorIMG::Clone() const {
    auto copy = std::make_unique<TQuorIMG>();
    copy->Assign(*this);
    // Assign does not carry the factors over, so a clone has to take them here to have the same
    // size.
    copy->FaktX = FaktX;
    copy->FaktY = FaktY;
    return copy;
}

QImage TQuorIMG::ToImage() const {
    // An empty drawing measures 0 by 0, and QImage would be null at that size.
    const int w = std::max(1, Width()), h = std::max(1, Height());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto* self = const_cast<TQuorIMG*>(this);
    {
        TQPainterCanvas canvas(image, ScreenPixelsPerInch());
        // The factors are saved around Draw so that rendering leaves the picture's scale as it
        // was.
        const double fx = FaktX, fy = FaktY;
        self->Draw(canvas, QRect(0, 0, w, h));
        self->FaktX = fx;
        self->FaktY = fy;
    }
    // The canvas ends with the block above, so the pointer to it must not survive.
    self->DrawCanvas = nullptr;
    return image;
}

// ---- Blinking --------------------------------------------------------------------------------

void TQuorIMG::BlinkLine(double x0, double y0, double x1, double y1) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, 3, 0);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    blinkca.AddSimpleEnt(e);
    RestartBlink();
}

void TQuorIMG::BlinkBLine(const tBLine& bl) {
    tCadRealEnt e;
    if (bl.bogen) {
        // An arc with practically no radius is dropped before anything is added or the blinking
        // restarted.
        if (std::abs(bl.r) < 1e-5) return;
        InitCadRealEnt(e, CAD_ARC, 3, 14);
        e.p0 = tKoord(bl.mp);
        // An arc is stored as its centre, its starting point and a sweep. Centre (5, 5), radius 10
        // and w0 = 0 give the starting point (15, 5).
        e.p1 = tKoord{bl.mp.X + bl.r * std::cos(bl.w0), bl.mp.Y + bl.r * std::sin(bl.w0)};
        e.winkel = bl.w0 - bl.w1;
    } else {
        InitCadRealEnt(e, CAD_LINE, 3, 0);
        e.p0 = tKoord(bl.l.p0);
        e.p1 = tKoord(bl.l.p1);
    }
    blinkca.AddSimpleEnt(e);
    RestartBlink();
}

void TQuorIMG::BlinkClearAll() { blinkca.Clear(); }

// Calls BlinkTimer directly, so a new line takes effect now and not after the first interval. The
// ticker is off meanwhile and is switched on last, which starts a fresh interval.
void TQuorIMG::RestartBlink() {
    ti->SetEnabled(false);
    if (!BackupMap.isNull()) BlinkTimer();
    BlinkTimer();
    ti->SetEnabled(true);
}

// ---- Variants --------------------------------------------------------------------------------

TQuorStdImg::TQuorStdImg() {
    SetNullPunktOben(false);
    // Makes IsEntVisible accept every entity, whatever its layer.
    SetShowAllEnts(true);
}

TQuorProfImg::TQuorProfImg() {
    SetRand(5);
    SetArialText();
    SetNullPunktOben(false);
    CenterCad = true;
    ShowColors = false;
    // No drawing exists yet, so setting the flag is enough; LoadReadCAD passes it on.
    OnlyPinkBemass = true;
}

// With a null img a new object is created and the caller has to take ownership; otherwise the
// given one is reconfigured and returned.
TQuorIMG* InitPreviewImg(TQuorIMG* img, bool OnlyPink) {
    if (!img) img = new TQuorIMG();
    img->SetRand(5);
    img->SetArialText();
    // Sets only the flag, so the extent follows it from the next load or SetPinkMode call onwards.
    img->OnlyPinkBemass = OnlyPink;
    img->SetNullPunktOben(false);
    img->CenterCad = true;
    img->ShowColors = true;
    return img;
}
