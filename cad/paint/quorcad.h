#pragma once
// TQuorIMG: the drawing graphic. It holds one drawing (through a shared TQuorCADImage), fits it
// into any rectangle (margin, centring, standard scales, zoom to a point of another graphic),
// filters what is shown (layers, label kinds, names, the "pink" filter of dimensions) and paints
// it in three passes: pictures under everything, then polygon fills and outlines, then all other
// entities. It blinks a list of lines and arcs by an injected ticker, collects the device boxes
// of texts on request and inverts a marker rectangle.
//
// Painting goes through ICanvas; Draw on a TCanvas wraps its painter. Millimetres become pixels
// with ScreenPixelsPerInch() and 25.4. The graphic lives on one thread at a time.

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "cad/files/ReadCAD.h"
#include "cad/files/st_prn.types.h"
#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "cad/model/VecCAD.h"
#include "cad/model/barcode.h"
#include "cad/paint/CAD.Textures.Renderer.h"
#include "cad/paint/Canvas.h"
#include "platform/gfx/Graphics.h"
#include "storage/settings/PlotDefs.h"

#pragma pack(push, 1)
struct tZoomInfo {
    ByteBool valid;
    int32_t CenterOffX;
    int32_t CenterOffY;
    float faktx;
    float fakty;
    float xpos;
    float ypos;
};
struct tInvRectInfo {
    ByteBool valid;
    tKoordRec p1;
    tKoordRec p2;
};
// The device box of one painted text.
struct tRefRect {
    tRecShortString<255> name;
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};
// The TrueType font of one text: cell height, average width, escapement in tenths of a degree,
// weight, italic, underline, face.
struct tQuorFontInfo {
    int32_t v1;
    int32_t v2;
    int32_t v3;
    int32_t v4;
    int32_t v5;
    int32_t v6;
    tRecShortString<50> name;
};
#pragma pack(pop)
static_assert(sizeof(tZoomInfo) == 25 && offsetof(tZoomInfo, faktx) == 9 &&
              offsetof(tZoomInfo, ypos) == 21);
static_assert(sizeof(tInvRectInfo) == 33 && offsetof(tInvRectInfo, p2) == 17);
static_assert(sizeof(tRefRect) == 272 && offsetof(tRefRect, x1) == 256);
static_assert(sizeof(tQuorFontInfo) == 75 && offsetof(tQuorFontInfo, name) == 24);

using tLayerBits = tLayerSet;  // set of 0..255
using tDrawOverlayFunc = std::function<void(ICanvas& canvas, const QRect& rect)>;
using tReplaceFunc = std::function<bool(tCadRealEnt& e, tCadExtraEnt& ex)>;

// The first standard scale denominator at or above x (within 1e-5); x itself above 500.
double SnapScale(double x);

// ---- Blink ticker -------------------------------------------------------------------------

// A repeating timer: the program's is a QTimer, tests tick it by hand.
class ITicker {
public:
    virtual ~ITicker() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    std::function<void()> OnTimer;
};

// Ticks only when Tick is called.
class TManualTicker : public ITicker {
public:
    void SetEnabled(bool on) override { fEnabled = on; }
    bool Enabled() const override { return fEnabled; }
    void SetInterval(int ms) override { fInterval = ms; }
    int Interval() const override { return fInterval; }
    // One timer event, when enabled.
    void Tick() {
        if (fEnabled && OnTimer) OnTimer();
    }

private:
    bool fEnabled = false;
    int fInterval = 0;
};

// The tickers of new graphics; without a factory each graphic gets a manual ticker (no blinking
// by itself). The program installs one that makes QTimers.
using tTickerFactory = std::function<std::unique_ptr<ITicker>()>;
void SetBlinkTickerFactory(tTickerFactory factory);

// ---- The shared drawing ----------------------------------------------------------------------

class TQuorCADImage : public TSharedImage {
public:
    TQuorCADImage();
    // A copy of the drawing and of the pink state.
    explicit TQuorCADImage(const TQuorCADImage& image);
    ~TQuorCADImage() override;

    // Empties the drawing and leaves pink mode.
    void FreeHandle();
    // The bounds of the drawing, or of its pink entities in pink mode; (0, 0) when empty.
    tKoord min();
    tKoord max();
    tCadArray& CadArray() { return ca; }
    bool DontBanEntLayer() const { return fDontBanEntLayer; }
    void SetDontBanEntLayer(bool v) { fDontBanEntLayer = v; }
    // Restricts min and max to what the pink filter shows (both false: the whole drawing).
    void SetPinkMode(bool OnlyPink, bool NoPink);
    bool PinkMode() const { return fPinkMode; }
    const tCADRealHead& PinkH() const { return fPinkH; }

private:
    bool IsEntVisible(const tCadRealEnt& ent, const tCadExtraEnt& extra) const;

    tCadArray ca;
    bool fPinkMode = false;
    tCADRealHead fPinkH{};
    bool fDontBanEntLayer = false;
};

// Whether the pink filter shows a dimension: visible, or with OnlyPink of colour 9; never of
// colour 9 with NoPink.
bool PinkShowsDimension(bool visible, bool OnlyPink, bool NoPink, uint8_t col);

// ---- The drawing graphic ---------------------------------------------------------------------

class TQuorIMG : public TGraphic {
public:
    TQuorIMG();
    ~TQuorIMG() override;

    // TGraphic
    int Width() const override;
    int Height() const override;
    bool Empty() const override { return FImage == nullptr; }
    void SetSize(int width, int height) override;
    void SetWidth(int value);
    void SetHeight(int value);
    // Paints through the canvas's painter.
    void Draw(TCanvas& canvas, const QRect& rect) override;
    // Rect as GDI gives it: right and bottom are the first pixels outside.
    virtual void Draw(ICanvas& canvas, const QRect& rect);
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    // The drawing painted on white at its size.
    QImage ToImage() const override;
    void LoadFromFile(const QString& fileName);
    // Reports "Zeichnung speichern nicht implementiert." and writes nothing.
    void SaveToFile(const QString& fileName) const;
    // ENotSupportedException.
    void LoadFromClipboardFormat();
    void SaveToClipboardFormat() const;
    // Source must be a TQuorIMG (else EInvalidCast).
    void Assign(const TGraphic& source);

    virtual void NewImage();
    virtual void LoadReadCAD(tReadCAD& RC);
    virtual void LoadFromNames(const QString& arcname, const QString& name);
    void LoadFromVram(tCadArray* vr);

    // Scale and size.
    double WidthMM() const;
    double HeightMM() const;
    void SetWidthMM(double x);
    void SetHeightMM(double y);
    double FaktorX() const { return FaktX; }
    double FaktorY() const { return FaktY; }
    void SetFaktorX(double v) { FaktX = v; }
    void SetFaktorY(double v) { FaktY = v; }
    void SetRange(int maxx, int maxy) { SetRangeEx(maxx, maxy, true); }
    void SetRangeMM(double maxx, double maxy) { SetRangeMMEx(maxx, maxy, true); }
    void SetRangeEx(int maxx, int maxy, bool SetNormfakt);
    void SetRangeMMEx(double maxx, double maxy, bool SetNormfakt);
    void Scale(double aMaxWidth, double aMaxHeight);

    void Screen2World(int p0x, int p0y, double& x, double& y);
    void World2Screen(double wx, double wy, double fx, double fy, int& p0x, int& p0y,
                      const QRect& rect);
    static void SetTxtKoord(tKoord& akoord, double awink, double akx, double aky);

    void ZoomFrom(TQuorIMG& from, const QRect& rect, float xpos);

    // Filters and switches (layers, label kinds and names take effect at the next load).
    void SetLayers(const tLayerBits& _layers) { layers = _layers; }
    void AddLayer(uint8_t layer) { layers.set(layer); }
    void SetLabelArten(TLTSet _labelarten) { labelarten = _labelarten; }
    void SetExnames(int32_t _exnames) { exnames = _exnames; }
    void SetPinkMode(bool OnlyPink, bool NoPink);
    bool DontBanEntLayer() const { return fDontBanEntLayer; }
    void SetDontBanEntLayer(bool Value);
    void SetNullPunktOben(bool np) { vc.OriginAtTop = np; }
    void SetArialText();
    void SetRand(int _RandSize) { RandSize = _RandSize; }
    int rand() const { return RandSize; }
    // ERangeError outside -32768 .. 32767.
    void SetVerdreh(int verdreh);
    void SetMaterialColorMap(std::unique_ptr<std::map<int, TColor>> aValue);
    const std::map<int, TColor>* MaterialColorMap() const { return fMaterialColorMap.get(); }
    void SetPrnVor(const tStPrnVor& pv);
    void SetPlotDefs(const tPlotDefs& pd);
    void ClearPlotDefs();
    void SetInvRect(const tKoord& p1, const tKoord& p2);
    void ClearInvRect();
    void GrepRefRects() { DoGrepRefRects = true; }
    // A copy the caller owns; null before a collecting Draw.
    std::unique_ptr<tOpenArray> GetRefRects() const;
    bool IsRasterImage() const;
    bool Screen2RefEnts(int p0x, int p0y, QString& framename, QString& refinfo);
    int32_t DontKeepBlock() const { return fDontKeepBlock; }
    void SetDontKeepBlock(int32_t v) { fDontKeepBlock = v; }
    bool ShowAllEnts() const { return FShowAllEnts; }
    void SetShowAllEnts(bool v) { FShowAllEnts = v; }
    bool SplitLabels() const { return fSplitLabels; }
    void SetSplitLabels(bool v) { fSplitLabels = v; }
    bool ShowDimensions() const { return fShowDimensions; }
    void SetShowDimensions(bool v) { fShowDimensions = v; }
    bool UseRTFCompatibleGradient() const { return fUseRTFCompatibleGradient; }
    void SetUseRTFCompatibleGradient(bool v) { fUseRTFCompatibleGradient = v; }
    const tDrawOverlayFunc& OnDrawOverlay() const { return FOnDrawOverlay; }
    void SetOnDrawOverlay(tDrawOverlayFunc f) { FOnDrawOverlay = std::move(f); }

    // Blinking.
    void BlinkLine(double x0, double y0, double x1, double y1);
    void BlinkBLine(const tBLine& bl);
    void BlinkClearAll();
    void BlinkTimer();
    void RestartBlink();
    ITicker& Ticker() { return *ti; }
    void SetTicker(std::unique_ptr<ITicker> ticker);
    bool BlinkShown() const { return !BackupMap.isNull(); }

    // Paints a text that may be a fraction (numerator over denominator); asz gets its width.
    void SetFractionText(QString& afractiontext, const tCadExtraEnt& aex, tKoord& atxtkoord,
                         const QRect& arect, ICanvas& acanvas, const tQuorFontInfo& afi, double afx,
                         double afy, double& asz);

    TQuorCADImage* Image() const { return FImage; }
    // Makes the empty image when there is none yet.
    void EnsureLoaded() { EnsureImage(); }

    // Dashed device primitives in the graphic's pattern table (pattern 3 solid); angles of arcs
    // in radians with the device's y downwards, r in pixels.
    void DrawPatternLine(ICanvas& canvas, int X0, int Y0, int X1, int Y1, int pat);
    void DrawPatternArc(ICanvas& canvas, int pat, double cx, double cy, double r, double a0,
                        double a1);

    // ---- State set directly by callers ----
    tVecCAD vc{QStringLiteral("QuorIMG")};
    ICanvas* DrawCanvas = nullptr;
    QImage BackupMap;
    tCadArray blinkca{QStringLiteral("BLINKCA")};
    std::unique_ptr<tPlotDefs> PlotDefs;
    std::unique_ptr<tStPrnVor> PrnVorg;
    bool OnlyPinkBemass = false;
    bool NoPinkBemass = false;
    bool DoGrepRefRects = false;
    std::unique_ptr<tOpenArray> RefRects;
    tRefRect rr{};
    int32_t RandSize = 0;
    bool IsArial = true;
    int32_t CenterOffX = 0;
    int32_t CenterOffY = 0;
    tInvRectInfo InvRect{};
    tZoomInfo zoominfo{};
    double FaktX = 0;
    double FaktY = 0;
    QImage OverlayBmp;
    QString OverlayText;
    tReplaceFunc replacefunc;
    double Normfakt = 0;
    bool DoLastPixel = false;
    bool ToFile = false;
    bool CenterCad = false;
    bool NormMasstab = false;
    bool ShowVP = false;
    bool toPrinter = false;
    bool KonturMode = false;
    bool NoMoveMir = false;
    bool DrawPolys = false;
    int32_t exnames = -1;
    TLTSet labelarten = 0;
    tLayerBits layers = tLayerBits().set();
    TColor BackColor = clWhite;
    bool ShowColors = false;
    bool IgnoreAnonymousUserBlocks = true;
    bool Coloured = false;
    bool cross = false;
    bool frame = false;
    bool FixedMode = false;
    TColor FixedCol = 0;
    int32_t FixedPenWidth = 1;
    bool NoBackground = false;
    int32_t dpi = 0;
    // Asked every 1024 entities while painting; true stops the painting there (a render whose
    // result is no longer wanted). Unset: never.
    std::function<bool()> Cancelled;

protected:
    // The painters' messages ("typ:", bad pictures): logged once per text and drawing.
    void ReportPaintFault(const QString& text);

private:
    friend class TQuorIMGPainter;
    void EnsureImage() const;
    bool IsEntVisible(const tCadRealEnt& e, const tCadExtraEnt& ex) const;

    int32_t fDontKeepBlock = -1;
    std::unique_ptr<ITicker> ti;
    bool FShowAllEnts = false;
    bool fSplitLabels = true;
    bool fDontBanEntLayer = false;
    bool fUseRTFCompatibleGradient = false;
    bool fShowDimensions = true;
    TCADTextureRenderer fTextureRenderer;
    std::unique_ptr<std::map<int, TColor>> fMaterialColorMap;
    tDrawOverlayFunc FOnDrawOverlay;
    mutable TQuorCADImage* FImage = nullptr;
    // The canvas made for the last Draw on a TCanvas (blinking paints on it later).
    std::unique_ptr<TQPainterCanvas> fOwnCanvas;
    std::set<QString> fReportedFaults;
    // Bad barcodes of the drawing shown: each fault told once, not on every paint.
    tBarcodeReports fBarcodeReports;
};

// ---- Variants ----------------------------------------------------------------------------------

// Origin at the bottom, every entity shown.
class TQuorStdImg : public TQuorIMG {
public:
    TQuorStdImg();
};

// Profiles: margin 5, TrueType texts, origin at the bottom, centred, only the pink content.
class TQuorProfImg : public TQuorIMG {
public:
    TQuorProfImg();
    void NewImage() override { TQuorIMG::NewImage(); }
    void LoadReadCAD(tReadCAD& RC) override { TQuorIMG::LoadReadCAD(RC); }
};

// The set-up of previews; img null makes a new graphic that the caller owns.
TQuorIMG* InitPreviewImg(TQuorIMG* img, bool OnlyPink);

// "CAD", "QCD" and "CADBAK" with the picture registry ("KESTRUNE CAD-Datei"); done once, also by
// the first graphic made.
void RegisterQuorImgFormats();
