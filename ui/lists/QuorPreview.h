#pragma once
// QuorPreview: the panel that shows what the selected row looks like: a picture, a drawing
// rendered into a picture, a text, or the centred "Keine Vorschau". With UseThread the
// loading and rendering run on a thread of its own (QuorPreviewThread) and only the newest
// request is shown; a broken picture or drawing empties the panel.

#include <QImage>
#include <QStringList>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

#include "cad/model/CAD.Definitions.h"
#include "platform/rtl/ShortString.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/lists/ListviewTypes.h"
#include "ui/lists/OGLStub.h"
#include "ui/lists/QuorPreviewThread.h"

class TQuorWinLabel;
class QPlainTextEdit;
class QScrollArea;
class TPopupMenu;
class TStream;
class tCadArray;
class tReadCAD;
struct tStPrnVor;

// Fills the panel's context menu when it has none of its own.
using TQUORPreviewAutoPopupEvent = std::function<void(TObject* sender, TPopupMenu* menu)>;

// Every drawing the panel answers stays valid for as long as the panel shows it (or is about to,
// while its render runs): the render thread draws a copy of its own.
class TQUORPreview : public TPanel, public IQuorPreview {
public:
    explicit TQUORPreview(TComponent* owner);
    // Ends the render thread first, so no result reaches a panel that is going.
    ~TQUORPreview() override;

    void SetNoPreview() override;
    void clear() { SetNoPreview(); }
    // The caller keeps its picture (the panel keeps a shared copy).
    void SetGraphic(const QImage& graphic);
    // Empty name: no preview; a file the image readers cannot read: no preview.
    void SetFilename(const QString& fileName) override;
    // "archive;entry" names an entry of a zip archive, else a file; by its extension.
    void LoadFromFileOrZip(const QString& path);
    void SetStream(const QByteArray& stream, TQuorPreviewStreamTyp typ);
    // Drawings through the drawing loader; layer >= 0 shows that layer only. The text lines
    // are emptied. The answer is the drawing shown, none while a render thread loads it.
    TQuorIMG* SetCadName(const QString& name, int layer = -1);
    TQuorIMG* SetCad(const QString& name, int layer) override { return SetCadName(name, layer); }
    // The text lines become text.
    void SetCadAndTextlines(const QString& name, const QString& text, int layer = -1);
    void SetCadNameAndText(const QString& name, const QString& text, int height);
    // A drawing by its number through the drawing-stream provider; the text lines become text.
    void SetCadNummer(const QString& nummer, const QString& text = QString());
    void SetCad(const ShortString<16>& nummer) {
        SetCadNummer(QString::fromLatin1(nummer.Bytes()));
    }
    void SetCadStream(const QByteArray& stream);
    // A drawing stream (the caller keeps it); the text lines become additionalText. The answer
    // is the drawing shown, none while a render thread loads it or when it cannot be read.
    TQuorIMG* LoadFromCadStream(TStream& stream, int layer);
    TQuorIMG* LoadFromCadStream(TStream& stream, const QString& additionalText, int layer);
    // A drawing stream with the text in the memo under it (height > 0: the memo's height).
    void LoadFromCadStreamWithText(TStream& stream, const QString& text, int height);
    // The drawing of an article from the program's article file, distilled for the composites
    // and the level; no preview when the article has no drawing.
    void LoadByProfileNumberDistilled(const ShortString<16>& aProfileNumber,
                                      uint8_t aElevationComposite, uint8_t aProfileComposite,
                                      TSimplificationLevel aSimplificationLevel);
    // Texts in the memo alone: the job under way stops, the drawing and the picture go.
    void SetText(const QStringList& text);
    void SetText(const QString& text);
    // The same keeping the drawing: with aHasImage the drawing area shows beside the memo.
    void SetText(const QString& aText, bool aHasImage);
    // Rich text shown as its plain text in the memo alone.
    void SetRichText(TStream& rtfStream);
    // Writes what is shown: the picture in the format of the extension when the picture
    // formats know it, else the resampled picture as a bitmap, else the drawing as a drawing
    // stream. False when nothing was written.
    bool SaveToStream(TStream& aStream, const QString& aFileExt);
    // A drawing the panel renders (the panel or its thread owns it from now on).
    void SetCad(std::unique_ptr<IPreviewDrawing> drawing);
    // The drawing graphic with the panel's settings; layer >= 0 shows that layer only.
    void SetCad(std::unique_ptr<TQuorIMG> img, int layer = -1, bool showColors = false);
    // A drawing held in memory (the caller keeps it; the panel loads a copy); uncoloured ones
    // take the material colours. The text lines become text.
    void SetCad(const tCadArray& ca, bool coloured, const QString& text);
    // A drawing read from the open reader (the panel's from now on, with what it reads).
    void SetCad(std::unique_ptr<tReadCAD> rc, bool drawPolys);
    // The drawings of the standard graphic, set up as each caller needs: the answer is the
    // graphic made.
    TQuorIMG* SetStdCad(const tCadArray& ca);
    TQuorIMG* SetLayerCad(const tCadArray& ca, const std::bitset<256>& layers, bool showColors,
                          TColor backColor);
    TQuorIMG* SetEECad(const tCadArray& ca, bool showColors, const QString& text);
    TQuorIMG* SetEluCad(const tCadArray& ca, const tStPrnVor& p, bool frame, TColor backColor);
    // Blocks as hints, then the drawing as SetEECad shows it, coloured.
    void SetCadArrayExt(const tCadArray& ca) override;
    // The drawing shown (none for pictures; the previous one while a render is under way).
    TQuorIMG* QuorImg() const;
    IPreviewDrawing* Drawing() const { return fDrawingObj.get(); }
    // Renders the drawing shown anew for the panel's present size.
    void resized();
    // Paints what is shown into the rectangle: the drawing on the colour, else the picture.
    void DrawTo(QPainter& p, const QRect& r, TColor backColor);

    bool ShowAllEnts() const { return fShowAllEnts; }
    void SetShowAllEnts(bool v) { fShowAllEnts = v; }
    bool ShowAnonymousBlocks() const { return fShowAnonymousBlocks; }
    void SetShowAnonymousBlocks(bool v) { fShowAnonymousBlocks = v; }
    bool DontBanEntLayer() const { return fDontBanEntLayer; }
    void SetDontBanEntLayer(bool v);
    // Material colours of uncoloured drawings (taken over).
    void SetMaterialColorMap(std::unique_ptr<std::map<int, TColor>> map);

    // Pictures shown as a copy resampled once to the panel's size, drawn unstretched (the
    // switch turns Stretch off).
    bool UseResamplingForBitmapScaling() const { return fUseResampling; }
    void SetUseResamplingForBitmapScaling(bool v);
    // The resampled picture is stretched into its box rather than drawn at its own size.
    bool Stretch() const { return fStretch; }
    void SetStretch(bool v);
    // Kept for callers.
    bool AllowFullScreen() const { return fAllowFullScreen; }
    void SetAllowFullScreen(bool v) { fAllowFullScreen = v; }
    bool PreviewShow() const { return fPreviewShow; }
    void SetPreviewShow(bool v) { fPreviewShow = v; }
    int AnzTextlines() const { return fAnzTextlines; }
    void SetAnzTextlines(int v) { fAnzTextlines = v; }
    // The resampled picture the drawing area shows (null when none).
    const QImage& Graph() const { return fGraph; }

    // The 3-D view.
    IOGLStub* OGL() const { return fOGLStub.get(); }
    bool OGLPanel() const { return fOGLPanel; }
    void SetOGLPanel(bool value);
    bool BlocksAsHints() const { return fOGLStub->GetBlocksAsHints(); }
    void SetBlocksAsHints(bool v) { fOGLStub->SetBlocksAsHints(v); }
    QString FullscreenCaption() const { return fFullscreenCaption; }
    void SetFullscreenCaption(const QString& v) { fFullscreenCaption = v; }
    void RunCad();
    // Hands the drawing shown to the program's drawing export, when it has one.
    void ExportCad();
    void initOGL() { fOGLStub->InitOGL(); }
    void RunOGLFullscreenClick() { fOGLStub->RunFullscreen(fFullscreenCaption); }
    // Rulers on for the sender tagged 1.
    void ShowRulersClick(int senderTag) { fOGLStub->SetShowRulers(senderTag == 1); }
    void RunCADAutocad() { fOGLStub->RunCadAutocad(QuorImg()); }
    void RunCADMegacad() { fOGLStub->RunCadMegacad(QuorImg()); }
    void RegisterObserver(IQuorPreviewObserver* o) { fOGLStub->RegisterObserver(o); }
    void UnregisterAllObservers() { fOGLStub->UnregisterAllObservers(); }

    // The context menu of the panel and its parts; without one, OnAutoPopup fills the auto
    // menu, which pops up when it has items.
    TPopupMenu* Popupmenu() const { return PopupMenu(); }
    void SetPopupmenu(TPopupMenu* menu) { SetPopupMenu(menu); }
    TPopupMenu* AutoPopup() const { return fAutoPopup.get(); }
    TQUORPreviewAutoPopupEvent OnAutoPopup;

    bool UseThread() const { return fThread != nullptr; }
    void SetUseThread(bool value);
    TQUORPreviewThread* Thread() const { return fThread.get(); }
    bool PreviewMsg() const { return fPreviewMsg; }
    void SetPreviewMsg(bool value);
    bool BackColFromGraph() const { return fBackColFromGraph; }
    void SetBackColFromGraph(bool v) { fBackColFromGraph = v; }
    bool Empty() const { return fEmpty; }
    // Pictures keep their aspect (on by default).
    bool Proportional() const { return fProportional; }
    void SetProportional(bool v) { fProportional = v; }

    TImage* Image() const { return fImage; }
    QPlainTextEdit* Memo() const { return fMemo; }
    TQuorWinLabel* Label() const { return fLabel; }
    // The picture the picture control shows now (null when none).
    const QImage& Shown() const { return fShown; }

    // A table of text rows (one list of cells each) drawn in the drawing area, below the
    // drawing; the first row sets the columns.
    const std::vector<QStringList>& CadTable() const { return fCadTable; }
    void SetCadTable(std::vector<QStringList> table);
    // Lines of text drawn under the drawing.
    const QStringList& TextLines() const { return fTextLines; }
    void SetTextLines(const QStringList& lines);
    int CadTableOffset() const { return fCadTableYOffset; }
    void SetCadTableOffset(int v);
    int CadTableWidth() const { return fCadTableWidth; }
    int CadTableHeight() const { return fCadTableHeight; }
    // The drawing area: the drawing with its table and text lines.
    QWidget* Cad() const { return fCad; }

    // Which of drawing area, label, picture, memo and 3-D view show; nothing changes inside
    // BeginUpdate/EndUpdate.
    void CheckVisible(bool image, bool memo, bool lbl, bool cad = false, bool ogl = false);
    void BeginUpdate() { fInUpdate = true; }
    void EndUpdate() { fInUpdate = false; }
    // Entering the panel changes nothing.
    void DoEnterProc(TObject*) {}

protected:
    void Resize() override;
    void DoContextPopup(QPoint mousePos, bool& handled) override;

private:
    friend class TPreviewDrawArea;
    void LayoutCadArea();
    // The memo where the last CheckVisible put it (again after a resize).
    void LayoutMemo();
    // The drawing area's size: the client area less the memo when it shares the panel.
    QSize AreaSize() const;
    // The memo's height under a drawing: its own height when given, else half the panel.
    int SharedMemoHeight(int height) const;
    void ShowMemoOnly(const QString& text);
    void PaintCadArea(QPainter& p);
    // copyOfKept: the job renders a copy of a drawing the panel keeps to show in its place.
    void Request(TQUORPreviewThreadToDo job, bool copyOfKept = false);
    // Renders the shown drawing again when the panel's size no longer fits it.
    void RenderForNewSize();
    void ShowResult(const QImage& image, TQUORPreviewThreadToDoType kind, const QString& text,
                    int height, std::unique_ptr<IPreviewDrawing> drawing);
    QSize TargetFor(TQUORPreviewThreadToDoType kind, const QString& text, int height) const;
    // Puts the image shown where its kind, the table and the text lines want it.
    void ShowShown();
    // The drawing area's parts in an area of that size: the table's top, the text lines' box,
    // the drawing's box.
    int CadTableTop(bool withDrawing, QSize area) const;
    QRect TextLinesRect(int tableTop, QSize area) const;
    QRect DrawingRect(bool withDrawing, QSize area) const;
    // The panel's settings on a drawing graphic it was given or made.
    void Prepare(TQuorIMG& img) const;
    TQuorIMG* ShowStd(std::unique_ptr<TQuorIMG> img, const tCadArray& ca, int layer,
                      bool showColors);
    void FreeDrawing();
    // A job for a drawing stream the caller keeps.
    TQUORPreviewThreadToDo StreamJob(TStream& stream, TQUORPreviewThreadToDoType kind);

    TImage* fImage = nullptr;
    QPlainTextEdit* fMemo = nullptr;
    TQuorWinLabel* fLabel = nullptr;
    std::unique_ptr<TQUORPreviewThread> fThread;
    QImage fShown;
    bool fEmpty = true;
    bool fResizedWhileBusy = false;
    bool fPreviewMsg = false;
    bool fBackColFromGraph = false;
    bool fInUpdate = false;
    bool fProportional = true;
    // Scrolls a table wider or taller than the panel.
    QScrollArea* fScrollBox = nullptr;
    QWidget* fCad = nullptr;
    QImage fDrawing;
    // The drawing shown and how (for a new size).
    std::unique_ptr<IPreviewDrawing> fDrawingObj;
    // The drawing the panel was given while a copy of it renders; shown in its place once the
    // copy's result arrives (a copy of the shown drawing rendered anew keeps that one).
    std::unique_ptr<IPreviewDrawing> fPendingDrawing;
    const IPreviewDrawing* fSentCopy = nullptr;
    // The parts the last CheckVisible showed.
    bool fShowsImage = false, fShowsMemo = false, fShowsLabel = false, fShowsCad = false,
         fShowsOgl = false;
    // The memo's own height under a drawing shown with text; 0: half the panel.
    int fMemoHeight = 0;
    TQUORPreviewThreadToDoType fShownKind = doNone;
    QString fShownText;
    int fShownHeight = 0;
    bool fShowColors = false;
    QImage fGraph;
    bool fUseResampling = false;
    bool fStretch = true;
    bool fAllowFullScreen = true;
    bool fPreviewShow = true;
    int fAnzTextlines = 0;
    bool fShowAllEnts = false;
    bool fShowAnonymousBlocks = false;
    bool fDontBanEntLayer = false;
    bool fCorrectedColors = false;
    std::unique_ptr<std::map<int, TColor>> fMaterialColorMap;
    std::shared_ptr<IOGLStub> fOGLStub;
    bool fOGLPanel = false;
    QString fFullscreenCaption;
    std::unique_ptr<TPopupMenu> fAutoPopup;
    std::vector<QStringList> fCadTable;
    QStringList fTextLines;
    int fCadTableYOffset = 0;
    int fCadTableWidth = 0;
    int fCadTableHeight = 0;
};

// A bitmap copy of the picture made for a panel of that size: a landscape picture as wide as
// the panel less 8, any other as high as the panel less 8, the other side in proportion;
// resampled down only (24 bits a pixel), never enlarged.
QImage ResampledPreviewCopy(const QImage& graphic, const QSize& panel);

// The text of a rich-text document: paragraphs and line breaks as line breaks, tables and
// other hidden groups left out. Anything that is no rich text comes back as its characters.
QString RichTextToPlainText(const QByteArray& rtf);

// A borderless white form holding one preview, shown beside a list without taking the focus.
class TQuorPreviewForm : public TForm {
public:
    // With aForm the form lives inside it.
    TQuorPreviewForm(TComponent* owner, QWidget* aForm = nullptr);
    TQUORPreview* Preview() const { return fPreview; }
    // Shows the form on top without activating it.
    void ShowNoActivate();

protected:
    void Resize() override;
    void paintEvent(QPaintEvent* e) override;

private:
    TQUORPreview* fPreview = nullptr;
};
