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

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/lists/OGLStub.h"
#include "ui/lists/QuorPreviewThread.h"

class TQuorWinLabel;
class QPlainTextEdit;
class QScrollArea;
class TPopupMenu;
class tCadArray;
struct tStPrnVor;

// Fills the panel's context menu when it has none of its own.
using TQUORPreviewAutoPopupEvent = std::function<void(TObject* sender, TPopupMenu* menu)>;

class TQUORPreview : public TPanel {
public:
    explicit TQUORPreview(TComponent* owner);
    // Ends the render thread first, so no result reaches a panel that is going.
    ~TQUORPreview() override;

    void SetNoPreview();
    void clear() { SetNoPreview(); }
    // The caller keeps its picture (the panel keeps a shared copy).
    void SetGraphic(const QImage& graphic);
    // Empty name: no preview; a file the image readers cannot read: no preview.
    void SetFilename(const QString& fileName);
    // "archive;entry" names an entry of a zip archive, else a file; by its extension.
    void LoadFromFileOrZip(const QString& path);
    void SetStream(const QByteArray& stream, TQuorPreviewStreamTyp typ);
    // Drawings through the drawing loader; layer >= 0 shows that layer only.
    void SetCadName(const QString& name, int layer = -1);
    // The text lines become text.
    void SetCadAndTextlines(const QString& name, const QString& text, int layer = -1);
    void SetCadNameAndText(const QString& name, const QString& text, int height);
    void SetCadNummer(const QString& nummer, const QString& text = QString());
    void SetCadStream(const QByteArray& stream);
    // A drawing the panel renders (the panel or its thread owns it from now on).
    void SetCad(std::unique_ptr<IPreviewDrawing> drawing);
    // The drawing graphic with the panel's settings; layer >= 0 shows that layer only.
    void SetCad(std::unique_ptr<TQuorIMG> img, int layer = -1, bool showColors = false);
    // A drawing held in memory (the caller keeps it); uncoloured ones take the material
    // colours. The text lines become text.
    void SetCad(const tCadArray& ca, bool coloured, const QString& text);
    // The drawings of the standard graphic, set up as each caller needs: the answer is the
    // graphic shown, or none while a render thread has it.
    TQuorIMG* SetStdCad(const tCadArray& ca);
    TQuorIMG* SetLayerCad(const tCadArray& ca, const std::bitset<256>& layers, bool showColors,
                          TColor backColor);
    TQuorIMG* SetEECad(const tCadArray& ca, bool showColors, const QString& text);
    TQuorIMG* SetEluCad(const tCadArray& ca, const tStPrnVor& p, bool frame, TColor backColor);
    // Blocks as hints, then the drawing as SetEECad shows it, coloured.
    void SetCadArrayExt(const tCadArray& ca);
    // The drawing shown (none while its render is under way or for pictures).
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

    // Pictures shown as a copy resampled once to the panel's size, drawn unstretched.
    bool UseResamplingForBitmapScaling() const { return fUseResampling; }
    void SetUseResamplingForBitmapScaling(bool v) { fUseResampling = v; }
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
    TPopupMenu* Popupmenu() const { return fPopupMenu; }
    void SetPopupmenu(TPopupMenu* menu) { fPopupMenu = menu; }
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

protected:
    void Resize() override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class TPreviewDrawArea;
    void LayoutCadArea();
    void PaintCadArea(QPainter& p);
    void Request(TQUORPreviewThreadToDo job);
    // Renders the shown drawing again when the panel's size no longer fits it.
    void RenderForNewSize();
    void ShowResult(const QImage& image, TQUORPreviewThreadToDoType kind, const QString& text,
                    int height, std::unique_ptr<IPreviewDrawing> drawing);
    QSize TargetFor(TQUORPreviewThreadToDoType kind, int memoHeight) const;
    // Puts the image shown where its kind, the table and the text lines want it.
    void ShowShown();
    // The drawing area's parts: the table's top, the text lines' box, the drawing's box.
    int CadTableTop(bool withDrawing) const;
    QRect TextLinesRect(int tableTop) const;
    QRect DrawingRect(bool withDrawing) const;
    // The panel's settings on a drawing graphic it was given or made.
    void Prepare(TQuorIMG& img) const;
    TQuorIMG* ShowStd(std::unique_ptr<TQuorIMG> img, const tCadArray& ca, int layer,
                      bool showColors);
    void FreeDrawing();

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
    TQUORPreviewThreadToDoType fShownKind = doNone;
    QString fShownText;
    int fShownHeight = 0;
    bool fShowColors = false;
    QImage fGraph;
    bool fUseResampling = false;
    bool fShowAllEnts = false;
    bool fShowAnonymousBlocks = false;
    bool fDontBanEntLayer = false;
    bool fCorrectedColors = false;
    std::unique_ptr<std::map<int, TColor>> fMaterialColorMap;
    std::shared_ptr<IOGLStub> fOGLStub;
    bool fOGLPanel = false;
    QString fFullscreenCaption;
    TPopupMenu* fPopupMenu = nullptr;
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
