/*
 * Previews drawings, pictures and text in a panel, and turns RTF into plain text for its memo.
 * Most setters pack their input into a job for Request, which adds the target size and display
 * options and renders it on the thread or on the spot. Either way the result arrives in
 * ShowResult, which settles who owns the drawing and then shows it through the OGL stub or
 * ShowShown. CheckVisible is the one place that switches the parts on and off. Table, text lines
 * and memo reserve room, so they are set before a drawing is measured.
 */
#include "ui/lists/QuorPreview.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <algorithm>
#include <cctype>

#include "cad/files/CAD.LayerCompositeAssignment.h"
#include "cad/files/QuorCadZip.Hooks.h"
#include "cad/files/ReadCAD.h"
#include "cad/files/st_prn.types.h"
#include "cad/model/CAD.CompCad.h"
#include "cad/model/CadArray.h"
#include "cad/paint/CAD.Callbacks.h"
#include "cad/paint/quorcad.h"
#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Menus.h"
#include "storage/zip/ZipUnit.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/PreviewDrawings.h"

// The drawing area: paints the panel's drawing, table and text lines.
class TPreviewDrawArea : public QWidget {
public:
    // The area holds no picture of its own; PaintCadArea reads the owner's state at each paint, so
    // changed state needs only an update().
    explicit TPreviewDrawArea(TQUORPreview* owner) : QWidget(owner), fOwner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        fOwner->PaintCadArea(p);
    }

private:
    TQUORPreview* fOwner;
};

TQUORPreview::TQUORPreview(TComponent* owner) : TPanel(owner) {
    SetBevelOuter(bvNone);
    SetColor(clWhite);
    fMemo = new QPlainTextEdit(this);
    fMemo->setReadOnly(true);
    fMemo->setFrameShape(QFrame::NoFrame);
    fMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (IsProgramLanguageRightToLeft()) fMemo->setLayoutDirection(Qt::RightToLeft);
    fMemo->hide();
    fImage = new TImage(this);
    fImage->SetParent(this);
    fImage->SetAlign(alClient);
    fImage->setAlignment(Qt::AlignCenter);
    fScrollBox = new QScrollArea(this);
    fScrollBox->setFrameShape(QFrame::NoFrame);
    fScrollBox->setWidgetResizable(false);
    fScrollBox->hide();
    fCad = new TPreviewDrawArea(this);
    fScrollBox->setWidget(fCad);
    fCad->hide();
    fLabel = new TQuorWinLabel(this);
    fLabel->SetParent(this);
    fLabel->SetCaption(TranslateText(QStringLiteral("Keine Vorschau"), 99, 10358));
    fLabel->adjustSize();
    // The parts leave their context menu to the panel.
    for (QWidget* w :
         {static_cast<QWidget*>(fMemo), static_cast<QWidget*>(fImage), fCad,
          static_cast<QWidget*>(fScrollBox), fScrollBox->viewport(), static_cast<QWidget*>(fLabel)})
        w->setContextMenuPolicy(Qt::NoContextMenu);
    // The stub has to exist before SetNoPreview, because CheckVisible talks to it unconditionally.
    fOGLStub = NewOGLStub();
    fOGLStub->SetShowOnlyCallback([this] { CheckVisible(false, false, false, false, true); });
    SetNoPreview();
}

TQUORPreview::~TQUORPreview() {
    // The thread goes first: its callback captures this panel and leads into the members released
    // below.
    fThread.reset();
    if (fOGLStub->OwnsImage()) {
        fOGLStub->ReleaseImage(true);
        // The stub frees the graphic; the panel lets go of it without freeing.
        if (auto* q = dynamic_cast<TPreviewQuorImg*>(fDrawingObj.get())) q->Release();
    }
    fDrawingObj.reset();
}

// Switching the thread on or off affects later requests. With it, setters that return a drawing
// may have none to give yet; without it, Request has shown the result by the time it returns.
void TQUORPreview::SetUseThread(bool value) {
    if (value == UseThread()) return;
    if (value)
        fThread = std::make_unique<TQUORPreviewThread>(
            this, [this](const QImage& image, TQUORPreviewThreadToDoType kind, const QString& text,
                         int height, std::unique_ptr<IPreviewDrawing> drawing) {
                ShowResult(image, kind, text, height, std::move(drawing));
            });
    else
        fThread.reset();
}

void TQUORPreview::SetPreviewMsg(bool value) {
    if (value == fPreviewMsg) return;
    fPreviewMsg = value;
    // The message only replaces an empty preview, so other content is left alone.
    if (fEmpty) SetNoPreview();
}

// Records which parts are shown and then lays them out. The flags are stored first because
// LayoutMemo, LayoutCadArea and AreaSize read them to share out the panel. During an update
// nothing is recorded either, so the call has no later effect.
void TQUORPreview::CheckVisible(bool image, bool memo, bool lbl, bool cad, bool ogl) {
    if (fInUpdate) return;
    fShowsImage = image;
    fShowsMemo = memo;
    fShowsLabel = lbl;
    fShowsCad = cad;
    fShowsOgl = ogl;
    fOGLStub->SetVisible(ogl);
    fMemo->setVisible(memo);
    LayoutMemo();
    fScrollBox->setVisible(cad);
    fCad->setVisible(cad);
    if (cad) LayoutCadArea();
    if (lbl) {
        // The label is sized before it is moved, since the centring uses its width and height.
        fLabel->adjustSize();
        fLabel->move(ClientWidth() / 2 - fLabel->width() / 2,
                     ClientHeight() / 2 - fLabel->height() / 2);
    }
    fLabel->setVisible(lbl);
    fImage->SetVisible(image);
    // The image fills the whole client area, so a memo sharing the panel must lie on top of it.
    if (memo) fMemo->raise();
}

// The memo's height when it shares the panel. A given height is capped at the panel, and 0 or less
// means half, rounded: a panel 301 high gives 151.
int TQUORPreview::SharedMemoHeight(int height) const {
    return height > 0 ? std::min(height, ClientHeight()) : int(std::lround(ClientHeight() / 2.0));
}

// The memo takes the bottom strip when it shares the panel with a picture or drawing, and the
// whole client area when it is alone.
void TQUORPreview::LayoutMemo() {
    if (!fShowsMemo) return;
    if (fShowsImage || fShowsCad || fShowsOgl) {
        const int h = SharedMemoHeight(fMemoHeight);
        fMemo->setGeometry(0, ClientHeight() - h, ClientWidth(), h);
    } else {
        fMemo->setGeometry(ClientRect());
    }
}

// What the memo leaves for the drawing area: a client area 300 high with a memo of 80 leaves 220.
QSize TQUORPreview::AreaSize() const {
    QSize s = ClientRect().size();
    if (fShowsMemo && (fShowsImage || fShowsCad || fShowsOgl))
        s.setHeight(std::max(0, s.height() - SharedMemoHeight(fMemoHeight)));
    return s;
}

// Drops the drawing and what was made from it, but not fShown, which the callers replace
// themselves.
void TQUORPreview::FreeDrawing() {
    fDrawingObj.reset();
    fPendingDrawing.reset();
    // Serves purely as an identity tag to compare with; the object belongs to the job.
    fSentCopy = nullptr;
    fDrawing = QImage();
    fGraph = QImage();
    fShownKind = doNone;
}

void TQUORPreview::SetNoPreview() {
    // Aborted before the state is cleared, so that an older render does not fill the panel again.
    if (fThread) fThread->abort();
    fShown = QImage();
    FreeDrawing();
    fImage->SetPicture(QPixmap());
    fEmpty = true;
    // Without the message the blank image part is shown instead of the label.
    CheckVisible(!fPreviewMsg, false, fPreviewMsg);
}

void TQUORPreview::ShowMemoOnly(const QString& text) {
    if (fThread) fThread->abort();
    fShown = QImage();
    FreeDrawing();
    fImage->SetPicture(QPixmap());
    fEmpty = false;
    // Reset so that a height left from an earlier drawing with text is not carried over.
    fMemoHeight = 0;
    fMemo->setPlainText(text);
    CheckVisible(false, true, false);
}

void TQUORPreview::SetText(const QStringList& text) { ShowMemoOnly(text.join(QLatin1Char('\n'))); }

void TQUORPreview::SetText(const QString& text) { ShowMemoOnly(text); }

// Puts text over the panel but keeps a drawing that is on show, unlike ShowMemoOnly. With
// aHasImage the kept picture moves to the drawing area above the memo, which takes the lower half.
// A plain graphic or picture stream is dropped, because only a drawing has an object worth keeping
// for callers of QuorImg.
void TQUORPreview::SetText(const QString& aText, bool aHasImage) {
    if (fThread) fThread->abort();
    // A render under way is not shown: the drawing waiting for it goes with it.
    fPendingDrawing.reset();
    fSentCopy = nullptr;
    fGraph = QImage();
    const bool drawing = fDrawingObj && fShownKind != doSetGraphic && fShownKind != doSetStream;
    if (!drawing) {
        fShown = QImage();
        fDrawing = QImage();
        fShownKind = doNone;
    } else {
        fDrawing = fShown;
    }
    fImage->SetPicture(QPixmap());
    fEmpty = false;
    fMemoHeight = 0;
    fMemo->setPlainText(aText);
    CheckVisible(false, true, false, aHasImage);
    fCad->update();
}

void TQUORPreview::SetRichText(TStream& rtfStream) {
    // Reads from the stream's current position to its end, so a caller who wants all of it rewinds
    // first. The buffer is then cut to what was actually read.
    QByteArray bytes(int(std::max<int64_t>(0, rtfStream.Size() - rtfStream.Position())), '\0');
    if (!bytes.isEmpty()) bytes.resize(int(rtfStream.Read(bytes.data(), bytes.size())));
    ShowMemoOnly(RichTextToPlainText(bytes));
}

QSize TQUORPreview::TargetFor(TQUORPreviewThreadToDoType kind, const QString& text,
                              int height) const {
    // Measured here on the UI thread when the job is made: the thread never touches the panel.
    QSize s = ClientRect().size();
    const bool withText = kind == doSetCadNameAndText || kind == doSetCadStreamAndText;
    // A panel of 400 by 300 with text of height 100 leaves 400 by 200 for the drawing.
    if (withText && !text.isEmpty())
        s.setHeight(std::max(0, s.height() - SharedMemoHeight(height)));
    // A drawing beside its table or text lines is drawn into what they leave free.
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    // Measured as if the drawing were already there. With a table, no offset and 200 pixels of
    // height, the table top is 101 and the drawing gets rows 0 to 99, that is 400 by 100. The
    // lower bound of 1 by 1 keeps the target valid when nothing is left over.
    if (drawing && (!fCadTable.empty() || !fTextLines.isEmpty()))
        s = DrawingRect(true, s).size().expandedTo(QSize(1, 1));
    return s;
}

// The common way into rendering for the job setters. It takes the job over, completes it from the
// panel's state, and hands it to the thread or renders it here. Set copyOfKept when job.Img is a
// clone of a drawing the panel goes on owning, so that ShowResult can tell the two apart.
void TQUORPreview::Request(TQUORPreviewThreadToDo job, bool copyOfKept) {
    fEmpty = false;
    fCorrectedColors = false;
    if (job.todo != doSetGraphic) {
        // Nothing older is shown any more, the drawing waiting for its copy neither.
        fPendingDrawing.reset();
        fSentCopy = nullptr;
    }
    // Taken before the job is moved away, and after the block above has cleared the old tag.
    if (copyOfKept) fSentCopy = job.Img.get();
    // ShowAs is set when an existing drawing is rendered again: the job is then an image job, but
    // it must be measured and shown as the kind it first was.
    job.Target = TargetFor(job.ShowAs != doNone ? job.ShowAs : job.todo, job.text, job.height);
    job.ShowAllEnts = fShowAllEnts;
    job.ShowAnonymousBlocks = fShowAnonymousBlocks;
    job.DontBanEntLayer = fDontBanEntLayer;
    if (fThread) {
        fThread->Append(std::move(job));
        return;
    }
    QImage image;
    std::unique_ptr<IPreviewDrawing> drawing;
    try {
        image = RenderPreviewJob(
            job, [] { return false; }, &drawing);
    } catch (const std::exception& e) {
        // A failed render is logged and ends as a null image, which ShowResult turns into the
        // empty preview; the caller sees no exception.
        SendLogLine(QStringLiteral("TQUORPreview: ") + ExceptionMessage(e), 9);
        image = QImage();
        drawing.reset();
    }
    const TQUORPreviewThreadToDoType kind = image.isNull()         ? doNone
                                            : job.ShowAs != doNone ? job.ShowAs
                                                                   : job.todo;
    ShowResult(image, kind, job.text, job.height, std::move(drawing));
}

// Takes over a finished render and decides which drawing object the panel keeps. A null image
// empties the preview. Otherwise the state needed to show or render the result again is stored
// before anything is displayed, because ShowShown and RenderForNewSize work from those fields.
void TQUORPreview::ShowResult(const QImage& image, TQUORPreviewThreadToDoType kind,
                              const QString& text, int height,
                              std::unique_ptr<IPreviewDrawing> drawingObj) {
    if (image.isNull()) {
        SetNoPreview();
        return;
    }
    fShown = image;
    fEmpty = false;
    fGraph = QImage();
    if (drawingObj && drawingObj.get() == fSentCopy) {
        // A copy rendered for a drawing the panel keeps: that one is shown.
        drawingObj.reset();
        // After SetCad the original has been waiting and takes its place now. After a resize
        // nothing waits, and fDrawingObj simply stays.
        if (fPendingDrawing) fDrawingObj = std::move(fPendingDrawing);
    } else {
        fDrawingObj = std::move(drawingObj);
        fPendingDrawing.reset();
    }
    fSentCopy = nullptr;
    fShownKind = kind;
    fShownText = text;
    fShownHeight = height;
    // The panel changed its size while this was rendered: it is drawn again for the new one.
    // A result is only shown while no newer drawing waits, so the copy is the one wanted.
    struct TAfterwards {
        TQUORPreview* p;
        ~TAfterwards() {
            // Runs on both ways out below, after the view has been set up, so a new render starts
            // from a consistent state.
            if (p->fResizedWhileBusy) p->RenderForNewSize();
        }
    } afterwards{this};
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    if (drawing && fDrawingObj) {
        TQuorIMG* img = fDrawingObj->QuorImg();
        if (img && fMaterialColorMap) fOGLStub->SetMaterialColorMap(*fMaterialColorMap);
        fOGLStub->ShowCad(this, parentWidget(), fCorrectedColors, fShowColors, img);
        // If the stub took the drawing, its view stands alone; otherwise the rendered picture is
        // shown.
        if (fOGLStub->IsShowingCad()) {
            CheckVisible(false, false, false, false, true);
            return;
        }
    }
    ShowShown();
}

// Shows the stored result again without rendering, which is why SetCadTable and SetTextLines can
// call it when only the surroundings changed. A drawing with a table or text lines goes to the
// drawing area, everything else to the image part.
void TQUORPreview::ShowShown() {
    const TQUORPreviewThreadToDoType kind = fShownKind;
    const bool withText = kind == doSetCadNameAndText || kind == doSetCadStreamAndText;
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    const bool memo = withText && !fShownText.isEmpty();
    // Set before CheckVisible, which lays out the memo from it.
    fMemoHeight = memo ? fShownHeight : 0;
    if (withText) fMemo->setPlainText(fShownText);
    if (drawing && (!fCadTable.empty() || !fTextLines.isEmpty())) {
        // The drawing shares the drawing area with its table and text lines.
        fDrawing = fShown;
        fImage->SetPicture(QPixmap());
        CheckVisible(false, memo, false, true);
        fCad->update();
        return;
    }
    fDrawing = QImage();
    fImage->SetPicture(QPixmap::fromImage(fShown));
    // A drawing rendered above its text stands at the top, clear of the memo.
    fImage->setAlignment(memo ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter);
    CheckVisible(true, memo, false);
}

void TQUORPreview::SetGraphic(const QImage& graphic) {
    if (graphic.isNull()) {
        SetNoPreview();
        return;
    }
    // The bottom left pixel stands for the picture's background.
    if (fBackColFromGraph) SetColor(QColorToColor(graphic.pixelColor(0, graphic.height() - 1)));
    if (fUseResampling) {
        // Made once here, drawn unstretched by the drawing area at every paint.
        if (fThread) fThread->abort();
        FreeDrawing();
        fEmpty = false;
        fCorrectedColors = false;
        fGraph = ResampledPreviewCopy(graphic, ClientRect().size());
        // Kept in both places: fGraph is what the drawing area paints, fShown is what SaveToStream
        // and DrawTo use. As no drawing object exists, resized() leaves this picture alone.
        fShown = fGraph;
        fImage->SetPicture(QPixmap());
        CheckVisible(false, false, false, true);
        fCad->update();
        return;
    }
    TQUORPreviewThreadToDo job;
    job.todo = doSetGraphic;
    job.Graphic = graphic;
    job.KeepAspect = fProportional;
    Request(std::move(job));
}

// Fits the picture to the panel less 8 pixels along its longer side and derives the other side
// from the ratio. In a panel of 208 by 208, a picture of 800 by 400 becomes 200 by 100.
QImage ResampledPreviewCopy(const QImage& graphic, const QSize& panel) {
    if (graphic.isNull()) return {};
    int w, h;
    if (graphic.height() < graphic.width()) {
        w = panel.width() - 8;
        // The product is formed in 64 bits, as width times height of a large picture can exceed an
        // int.
        h = int(qint64(w) * graphic.height() / graphic.width());
    } else {
        h = panel.height() - 8;
        w = int(qint64(h) * graphic.width() / graphic.height());
    }
    QImage copy = graphic.convertToFormat(QImage::Format_RGB888);
    // The picture is only ever made smaller. A panel too small to give a side of at least 1 leaves
    // it at full size.
    if (w >= 1 && h >= 1 && (w < copy.width() || h < copy.height()))
        copy = copy.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return copy;
}

void TQUORPreview::SetFilename(const QString& fileName) {
    if (fileName.isEmpty()) {
        SetNoPreview();
        return;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        SetNoPreview();
        return;
    }
    const QImage image = ReadPreviewPicture(f.readAll());
    if (image.isNull())
        SetNoPreview();
    else
        SetGraphic(image);
}

void TQUORPreview::LoadFromFileOrZip(const QString& path) {
    // A path of the form "archive;entry" names a file inside an archive. The kind is then judged
    // by the entry's name, not the archive's, and parts after the second are ignored.
    const QStringList parts = path.split(QLatin1Char(';'));
    const bool inArchive = parts.size() >= 2;
    const TQuorPreviewStreamTyp typ = GetPreviewStreamTyp(inArchive ? parts[1] : path);
    if (typ == pstNone) {
        SetNoPreview();
        return;
    }
    try {
        QByteArray bytes;
        if (inArchive) {
            std::unique_ptr<TMemoryStream> s = UnzipFileEntryToStream(parts[0], parts[1], nullptr);
            // Caught below like a read error, so a missing entry ends as an empty preview.
            if (!s) throw Exception(QStringLiteral("no entry"));
            bytes = s->Bytes();
        } else {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) throw Exception(f.errorString());
            bytes = f.readAll();
        }
        SetStream(bytes, typ);
    } catch (const std::exception&) {
        SetNoPreview();
    }
}

void TQUORPreview::SetStream(const QByteArray& stream, TQuorPreviewStreamTyp typ) {
    if (stream.isEmpty()) {
        SetNoPreview();
        return;
    }
    // An unknown kind leaves the present content standing, whereas empty data clears it.
    if (typ == pstNone) return;
    if (typ == pstCAD) {
        SetCadStream(stream);
        return;
    }
    TQUORPreviewThreadToDo job;
    job.todo = doSetStream;
    job.Stream = stream;
    job.Typ = typ;
    job.KeepAspect = fProportional;
    Request(std::move(job));
}

// Passes an empty text, which also clears text lines left from an earlier drawing. With a thread
// the answer is null, since the drawing is not rendered yet.
TQuorIMG* TQUORPreview::SetCadName(const QString& name, int layer) {
    SetCadAndTextlines(name, QString(), layer);
    return fThread ? nullptr : QuorImg();
}

void TQUORPreview::SetCadAndTextlines(const QString& name, const QString& text, int layer) {
    // Set first: the drawing is rendered for the room they leave.
    fTextLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadName;
    job.Name = name.left(255);
    job.Layer = layer;
    Request(std::move(job));
}

// The text goes into the memo and travels with the job, so that picture and text appear together.
// That differs from SetCadAndTextlines, whose text is painted in the drawing area from fTextLines.
void TQUORPreview::SetCadNameAndText(const QString& name, const QString& text, int height) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadNameAndText;
    job.Name = name.left(255);
    // The memo shows the whole text.
    job.text = text;
    job.height = height;
    Request(std::move(job));
}

void TQUORPreview::SetCadNummer(const QString& nummer, const QString& text) {
    fTextLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadNummer;
    job.Nummer = nummer.left(16);
    Request(std::move(job));
}

TQUORPreviewThreadToDo TQUORPreview::StreamJob(TStream& stream, TQUORPreviewThreadToDoType kind) {
    TQUORPreviewThreadToDo job;
    job.todo = kind;
    // The job reads a copy of its own: the caller frees its stream.
    const int64_t size = stream.Size();
    // Rewound, so the whole stream is taken wherever the caller left its position.
    stream.SetPosition(0);
    job.Stream = QByteArray(int(std::max<int64_t>(0, size)), '\0');
    if (!job.Stream.isEmpty())
        job.Stream.resize(int(stream.Read(job.Stream.data(), job.Stream.size())));
    return job;
}

TQuorIMG* TQUORPreview::LoadFromCadStream(TStream& stream, int layer) {
    return LoadFromCadStream(stream, QString(), layer);
}

TQuorIMG* TQUORPreview::LoadFromCadStream(TStream& stream, const QString& additionalText,
                                          int layer) {
    // Set before Request, which measures the room for the drawing.
    fTextLines = additionalText.isEmpty() ? QStringList() : additionalText.split(QLatin1Char('\n'));
    TQUORPreviewThreadToDo job = StreamJob(stream, doSetCadStream);
    job.Layer = layer;
    Request(std::move(job));
    return fThread ? nullptr : QuorImg();
}

void TQUORPreview::LoadFromCadStreamWithText(TStream& stream, const QString& text, int height) {
    TQUORPreviewThreadToDo job = StreamJob(stream, doSetCadStreamAndText);
    job.text = text;
    job.height = height;
    Request(std::move(job));
}

// Loads the article's drawing, lets DistillArray reduce it in place, and shows the result. No
// stream for the number means an empty preview. The local drawing may end with this method because
// SetCad clones it into the job.
void TQUORPreview::LoadByProfileNumberDistilled(const ShortString<16>& aProfileNumber,
                                                uint8_t aElevationComposite,
                                                uint8_t aProfileComposite,
                                                TSimplificationLevel aSimplificationLevel) {
    std::unique_ptr<TStream> stream = FindArticleCadStream(TShortString(aProfileNumber.View()));
    if (!stream) {
        SetNoPreview();
        return;
    }
    tCompCad drawing(QStringLiteral("PREVIEW"));
    stream->SetPosition(0);
    drawing.LoadFromStream(*stream);
    stream.reset();
    TLayerCompositeAssignment::DistillArray(&drawing, aElevationComposite, aProfileComposite,
                                            aSimplificationLevel, true);
    SetCad(drawing, false, QString());
}

void TQUORPreview::SetCadStream(const QByteArray& stream) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadStream;
    job.Stream = stream;
    Request(std::move(job));
}

// Shows a drawing the panel takes over. With a thread a clone is rendered and the original waits
// in fPendingDrawing until ShowResult installs it. Without a thread, or when Clone gives nothing,
// the original itself goes into the job and comes back with the result.
void TQUORPreview::SetCad(std::unique_ptr<IPreviewDrawing> drawing) {
    if (!drawing) {
        SetNoPreview();
        return;
    }
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadImg;
    // The thread draws a copy: the drawing stays the panel's, for the caller to read.
    std::unique_ptr<IPreviewDrawing> copy = fThread ? drawing->Clone() : nullptr;
    if (!copy) {
        job.Img = std::move(drawing);
        Request(std::move(job));
        return;
    }
    job.Img = std::move(copy);
    Request(std::move(job), true);
    // Set after Request, because Request clears fPendingDrawing.
    fPendingDrawing = std::move(drawing);
}

void TQUORPreview::Prepare(TQuorIMG& img) const {
    img.IgnoreAnonymousUserBlocks = !fShowAnonymousBlocks;
    img.SetDontBanEntLayer(fDontBanEntLayer);
    img.SetShowAllEnts(fShowAllEnts);
}

void TQUORPreview::SetCad(std::unique_ptr<TQuorIMG> img, int layer, bool showColors) {
    if (!img) {
        SetNoPreview();
        return;
    }
    if (fBackColFromGraph) SetColor(img->BackColor);
    Prepare(*img);
    // A layer from 0 to 255 shows that layer alone. A value outside, such as -1, keeps the layers
    // already set on the image.
    if (layer >= 0 && layer <= 255) {
        tLayerBits one;
        one.set(size_t(layer));
        img->SetLayers(one);
    }
    fShowColors = showColors;
    SetCad(std::make_unique<TPreviewQuorImg>(std::move(img)));
}

// Loads the array into a prepared image and shows it. The answer is the image, still owned by the
// panel, or null if it did not come through.
TQuorIMG* TQUORPreview::ShowStd(std::unique_ptr<TQuorIMG> img, const tCadArray& ca, int layer,
                                bool showColors) {
    Prepare(*img);
    img->LoadFromVram(const_cast<tCadArray*>(&ca));
    // Kept only for the comparisons below: after the move the image may already be gone, so it
    // must not be used until one of them finds it alive.
    TQuorIMG* made = img.get();
    SetCad(std::move(img), layer, showColors);
    // Gone again only when it could not be shown.
    if (fPendingDrawing && fPendingDrawing->QuorImg() == made) return made;
    return QuorImg() == made ? made : nullptr;
}

void TQUORPreview::SetCad(const tCadArray& ca, bool coloured, const QString& text) {
    fTextLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadArr;
    // Cloned, so the caller may change or free its array while the job waits.
    job.CadArr = std::shared_ptr<tCadArray>(ca.Clone());
    job.Coloured = coloured;
    if (!coloured && fMaterialColorMap)
        job.MaterialColorMap = std::make_shared<const std::map<int, TColor>>(*fMaterialColorMap);
    Request(std::move(job));
}

void TQUORPreview::SetCad(std::unique_ptr<tReadCAD> rc, bool drawPolys) {
    if (!rc) {
        SetNoPreview();
        return;
    }
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadRC;
    job.RC = std::move(rc);
    job.DrawPolys = drawPolys;
    Request(std::move(job));
}

TQuorIMG* TQUORPreview::SetStdCad(const tCadArray& ca) {
    return ShowStd(std::make_unique<TQuorStdImg>(), ca, -1, false);
}

TQuorIMG* TQUORPreview::SetLayerCad(const tCadArray& ca, const std::bitset<256>& layers,
                                    bool showColors, TColor backColor) {
    auto img = std::make_unique<TQuorStdImg>();
    img->BackColor = backColor;
    img->SetLayers(layers);
    img->SetRand(5);
    img->SetArialText();
    img->CenterCad = true;
    if (showColors) {
        tStPrnVor pv;
        InitDefaultPrnVor(true, pv);
        img->SetPrnVor(pv);
    }
    // The -1 keeps the layer set chosen above; a layer number here would replace it.
    return ShowStd(std::move(img), ca, -1, false);
}

TQuorIMG* TQUORPreview::SetEECad(const tCadArray& ca, bool showColors, const QString& text) {
    auto img = std::make_unique<TQuorStdImg>();
    img->SetRand(5);
    img->SetArialText();
    img->SetNullPunktOben(false);
    img->CenterCad = true;
    img->ShowColors = showColors;
    if (showColors) {
        tStPrnVor pv;
        InitDefaultPrnVor(true, pv);
        img->SetPrnVor(pv);
    } else if (fMaterialColorMap) {
        // The material map counts only while colours are off. It is copied because the image takes
        // ownership.
        img->SetMaterialColorMap(std::make_unique<std::map<int, TColor>>(*fMaterialColorMap));
    }
    // Set before ShowStd, whose request measures the drawing for the space above the lines.
    fTextLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return ShowStd(std::move(img), ca, 0, showColors);
}

TQuorIMG* TQUORPreview::SetEluCad(const tCadArray& ca, const tStPrnVor& p, bool frame,
                                  TColor backColor) {
    auto img = std::make_unique<TQuorStdImg>();
    img->SetRand(5);
    img->SetArialText();
    img->SetNullPunktOben(false);
    img->CenterCad = true;
    img->ShowColors = true;
    img->BackColor = backColor;
    img->SetPrnVor(p);
    img->frame = frame;
    img->DrawPolys = true;
    return ShowStd(std::move(img), ca, 0, true);
}

void TQUORPreview::SetCadArrayExt(const tCadArray& ca) {
    SetBlocksAsHints(true);
    SetEECad(ca, true, QString());
}

// Null while nothing is shown, during a first render on the thread, and for a drawing that is not
// backed by a TQuorIMG.
TQuorIMG* TQUORPreview::QuorImg() const { return fDrawingObj ? fDrawingObj->QuorImg() : nullptr; }

void TQUORPreview::SetUseResamplingForBitmapScaling(bool v) {
    fUseResampling = v;
    // Resampling already fits the picture, so stretching is switched off; SetStretch can switch it
    // on again afterwards.
    if (v) fStretch = false;
}

void TQUORPreview::SetStretch(bool v) {
    fStretch = v;
    fCad->update();
}

// Saves what is shown in the format the extension asks for, with or without its leading dot. A
// picture goes through a raster or bitmap graphic; failing that a resampled graphic is saved as a
// bitmap, and after that the drawing writes itself. False means that nothing was written.
bool TQUORPreview::SaveToStream(TStream& aStream, const QString& aFileExt) {
    const QString ext = aFileExt.startsWith(QLatin1Char('.')) ? aFileExt.mid(1) : aFileExt;
    std::unique_ptr<TGraphic> graphic = TPicture::CreateGraphicForExtension(ext);
    QImage picture = fShown;
    if (picture.isNull() && !fGraph.isNull()) picture = fGraph;
    if (!picture.isNull()) {
        if (auto* raster = dynamic_cast<TRasterGraphic*>(graphic.get())) {
            raster->SetImage(picture);
            raster->SaveToStream(aStream);
            return true;
        }
        if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get())) {
            bitmap->SetImage(picture);
            bitmap->SaveToStream(aStream);
            return true;
        }
    }
    if (!fGraph.isNull()) {
        TBitmap bitmap;
        bitmap.SetImage(fGraph);
        bitmap.SaveToStream(aStream);
        return true;
    }
    if (TQuorIMG* img = QuorImg(); img && img->Image()) {
        img->SaveToStream(aStream);
        return true;
    }
    return false;
}

void TQUORPreview::SetDontBanEntLayer(bool v) {
    fDontBanEntLayer = v;
    // Request passes the setting on to later jobs; this applies it to the drawing already held.
    if (TQuorIMG* img = QuorImg()) img->SetDontBanEntLayer(v);
}

void TQUORPreview::SetMaterialColorMap(std::unique_ptr<std::map<int, TColor>> map) {
    fMaterialColorMap = std::move(map);
}

void TQUORPreview::resized() {
    if (!fDrawingObj || fEmpty) return;
    // A render under way shows at its own size; once it is shown it is measured anew.
    if (fThread && fThread->Busy()) {
        // ShowResult looks at this flag once the running render has been shown.
        fResizedWhileBusy = true;
        return;
    }
    RenderForNewSize();
}

void TQUORPreview::RenderForNewSize() {
    // Cleared first: without a thread, Request comes back through ShowResult, which would start
    // yet another render if the flag were still set.
    fResizedWhileBusy = false;
    if (!fDrawingObj || fEmpty) return;
    const TQUORPreviewThreadToDoType kind = fShownKind;
    // Nothing to do when the room for the drawing is the same, for example when only the width of
    // a label changed elsewhere.
    if (TargetFor(kind, fShownText, fShownHeight) == fShown.size()) return;
    std::unique_ptr<IPreviewDrawing> copy = fDrawingObj->Clone();
    // A drawing that cannot be cloned keeps its old picture.
    if (!copy) return;
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadImg;
    job.ShowAs = kind;
    job.Img = std::move(copy);
    job.text = fShownText;
    job.height = fShownHeight;
    // The drawing shown stays; only its picture is made anew.
    Request(std::move(job), true);
}

void TQUORPreview::DrawTo(QPainter& p, const QRect& r, TColor backColor) {
    // A drawing is drawn afresh into the rectangle, so it stays sharp at any size; without one the
    // last picture is stretched to fit.
    if (TQuorIMG* img = QuorImg()) {
        img->BackColor = backColor;
        TQPainterCanvas canvas(p, ScreenPixelsPerInch());
        img->Draw(canvas, r);
        // The canvas is a local, so the image must not keep a pointer to it.
        img->DrawCanvas = nullptr;
        return;
    }
    if (!fShown.isNull()) p.drawImage(r, fShown);
}

void TQUORPreview::RunCad() { fOGLStub->RunCad(this, QuorImg(), fCorrectedColors); }

void TQUORPreview::ExportCad() {
    const tCadExportHook& hook = CadExportHook();
    TQuorIMG* img = QuorImg();
    if (hook && img && img->Image() && !fEmpty) hook(img->Image()->CadArray());
}

void TQUORPreview::SetOGLPanel(bool value) {
    if (value == fOGLPanel) return;
    fOGLPanel = value;
    // The old panel is released in both directions, before a new one is made.
    fOGLStub->ReleasePanel();
    if (value)
        fOGLStub->CreatePanel(this, [this] {
            if (OnDblClick) OnDblClick(this);
        });
}

void TQUORPreview::DoContextPopup(QPoint mousePos, bool& handled) {
    TPanel::DoContextPopup(mousePos, handled);
    // A menu of the panel's own shows as it is.
    if (handled || PopupMenu()) return;
    if (!fAutoPopup) fAutoPopup = std::make_unique<TPopupMenu>();
    // The menu object is reused, so entries from the last time are removed before OnAutoPopup
    // fills it. If it stays empty, no menu opens and handled remains false.
    fAutoPopup->Items()->Clear();
    if (OnAutoPopup) OnAutoPopup(this, fAutoPopup.get());
    if (fAutoPopup->Items()->Count() == 0) return;
    // Both coordinates are negative when the menu is called from the keyboard; it then opens at
    // the panel's top left corner.
    const QPoint at = mapToGlobal(mousePos.x() < 0 && mousePos.y() < 0 ? QPoint(0, 0) : mousePos);
    fAutoPopup->Popup(at.x(), at.y());
    handled = true;
}

void TQUORPreview::SetCadTable(std::vector<QStringList> table) {
    fCadTable = std::move(table);
    LayoutCadArea();
    // ShowShown may have to move the picture between the image part and the drawing area, and
    // resized() then renders it for the changed room. A resampled graphic is left out, as it is
    // not the result of a job.
    if (!fEmpty && fShownKind != doNone && fGraph.isNull()) {
        ShowShown();
        resized();
    }
    fCad->update();
}

void TQUORPreview::SetTextLines(const QStringList& lines) {
    fTextLines = lines;
    if (!fEmpty && fShownKind != doNone && fGraph.isNull()) {
        ShowShown();
        resized();
    }
    fCad->update();
}

void TQUORPreview::SetCadTableOffset(int v) {
    fCadTableYOffset = v;
    LayoutCadArea();
}

// Sizes the scroll box to the free area and the drawing area to its content, so that a long table
// scrolls. With a free height of 200, a drawing, no offset and ten rows of 15, the content is 100
// + 150 = 250 high and can scroll by 50.
void TQUORPreview::LayoutCadArea() {
    const QFontMetrics fm(font());
    fCadTableWidth = 0;
    for (const QStringList& row : fCadTable)
        fCadTableWidth = std::max(fCadTableWidth, fm.horizontalAdvance(row.join(QString())));
    fCadTableHeight = int(fCadTable.size()) * fm.height();
    const QSize client = AreaSize();
    fScrollBox->setGeometry(QRect(ClientRect().topLeft(), client));
    int h = client.height();
    if (!fCadTable.empty()) {
        if (fCadTableYOffset >= 1)
            h = fCadTableYOffset + fCadTableHeight;
        else if (!fDrawing.isNull())
            h = client.height() / 2 + fCadTableHeight;
        else
            h = fCadTableHeight;
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for the scroll bar is added so that it does not cover the last column.
    const int w = std::max(client.width(), fCadTable.empty() ? 0 : fCadTableWidth + bar);
    fCad->resize(w, std::max(h, fCadTable.empty() ? client.height() : h));
}

// The first pixel row of the table, or 0 without one. An offset of 50 gives 51; without an offset
// it is 101 below a drawing in an area 200 high, and 1 when there is no drawing.
int TQUORPreview::CadTableTop(bool withDrawing, QSize area) const {
    if (fCadTable.empty()) return 0;
    const int y = fCadTableYOffset > 0 ? fCadTableYOffset : withDrawing ? area.height() / 2 : 0;
    return y + 1;
}

QRect TQUORPreview::TextLinesRect(int tableTop, QSize area) const {
    if (fTextLines.isEmpty()) return {};
    const QFontMetrics fm(font());
    QRect r(2, 0, area.width() - 4, area.height() - 2);
    // The box is far taller than needed so that only the width limits the wrapping; the height
    // follows from the text.
    const int h = fm.boundingRect(QRect(0, 0, r.width() - 2, 10000), Qt::TextWordWrap,
                                  fTextLines.join(QLatin1Char('\n')))
                      .height();
    // Without a table, text 30 high in an area of 200 starts at 166. With the table at 101 it
    // starts at 65 and so ends above the table.
    r.setTop(area.height() - h - tableTop - 4);
    return r;
}

// The part of the area left for the drawing. TargetFor renders for this rectangle and PaintCadArea
// draws into it, so both must go on using it or the picture gets scaled.
QRect TQUORPreview::DrawingRect(bool withDrawing, QSize area) const {
    QRect d(0, 0, area.width(), area.height());
    const int tableTop = CadTableTop(withDrawing, area);
    if (!fCadTable.empty()) d.setBottom(std::min(d.bottom(), tableTop - 2));
    // Applied last and replaces the table's limit, since the text lines stand above a table in the
    // lower half: with the text at 65 the drawing ends at row 63.
    if (!fTextLines.isEmpty()) d.setBottom(TextLinesRect(tableTop, area).top() - 2);
    return d;
}

void TQUORPreview::PaintCadArea(QPainter& p) {
    p.fillRect(fCad->rect(), ColorToQColor(Color()));
    const QSize area = AreaSize();
    const QRect d = DrawingRect(!fDrawing.isNull(), area);
    const int tableTop = CadTableTop(!fDrawing.isNull(), area);
    const QFontMetrics fm(font());
    if (!fCadTable.empty()) {
        const int rowHeight = fm.height();
        int y = tableTop;
        std::vector<int> widths;
        // The first row decides how many columns there are; further cells in later rows are
        // neither measured nor drawn.
        for (const QString& cell : fCadTable.front()) widths.push_back(fm.horizontalAdvance(cell));
        for (size_t r = 1; r < fCadTable.size(); ++r)
            for (int j = 0; j < fCadTable[r].size() && size_t(j) < widths.size(); ++j)
                widths[size_t(j)] =
                    std::max(widths[size_t(j)], fm.horizontalAdvance(fCadTable[r][j]));
        p.setPen(Qt::black);
        for (const QStringList& row : fCadTable) {
            int x = 2;
            for (int j = 0; j < row.size() && size_t(j) < widths.size(); ++j) {
                p.drawText(QRect(x, y, widths[size_t(j)], rowHeight), Qt::TextWordWrap, row[j]);
                x += widths[size_t(j)];
            }
            y += rowHeight;
        }
    }
    if (!fTextLines.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(TextLinesRect(tableTop, area).adjusted(1, 1, -1, -1), Qt::TextWordWrap,
                   fTextLines.join(QLatin1Char('\n')));
    }
    // The height can drop to 0 or below when table and text take up everything.
    if (!fDrawing.isNull() && d.height() > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(d, fDrawing);
    }
    if (!fGraph.isNull()) {
        // Measured on the panel, not on the drawing area. In a panel of 208 by 208 a graphic of
        // 400 by 200 gets the factor 0.5, so w is 200 and h is 100, and the box runs from (8, 58)
        // to (203, 153).
        const float s =
            std::min(float(width() - 8) / fGraph.width(), float(height() - 8) / fGraph.height());
        const int w = int(std::lround(fGraph.width() * s)),
                  h = int(std::lround(fGraph.height() * s));
        const int x = width() / 2 - w / 2, y = height() / 2 - h / 2;
        const QRect box(QPoint(x + 4, y + 4), QPoint(x + w - 1, y + h - 1));
        if (fStretch) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, fGraph);
        } else {
            // At its own size, its centre at the box's centre.
            const double cx = (x + 4 + x + w) / 2.0, cy = (y + 4 + y + h) / 2.0;
            p.drawImage(QPoint(int(std::lround(cx - fGraph.width() / 2.0)),
                               int(std::lround(cy - fGraph.height() / 2.0))),
                        fGraph);
        }
    }
}

void TQUORPreview::Resize() {
    TPanel::Resize();
    if (fMemo) LayoutMemo();
    if (fCad && fCad->isVisible()) LayoutCadArea();
    if (fCad) resized();
    // Repeats the current state just to centre the label anew.
    if (fShowsLabel) CheckVisible(fShowsImage, fShowsMemo, true, fShowsCad, fShowsOgl);
}

QString RichTextToPlainText(const QByteArray& rtf) {
    // Groups whose text is not shown: tables of fonts, colours and styles, document data,
    // pictures, objects and every group marked as ignorable.
    // clang-format off
    static const QSet<QByteArray> kSkipped = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer",
        "headerl", "headerr", "footerl", "footerr", "listtable", "listoverridetable",
        "rsidtbl", "generator", "xmlnsdecl", "themedata", "colorschememapping", "datastore",
        "latentstyles", "filetbl", "revtbl", "fldinst", "pgdsctbl", "nonshppict"};
    // clang-format on
    struct TGroup {
        bool skip = false;
        int uc = 1;
    };
    std::vector<TGroup> groups{TGroup{}};
    QString out;
    int fallbackLeft = 0;
    const qsizetype n = rtf.size();
    const auto emit = [&](QChar c) {
        if (fallbackLeft > 0) {
            --fallbackLeft;
            return;
        }
        if (!groups.back().skip) out += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            // Nesting beyond any real document is taken as text no more.
            if (groups.size() < 512) groups.push_back(groups.back());
            fallbackLeft = 0;
            continue;
        }
        if (c == '}') {
            // The outermost group stays, so groups.back() remains valid when the text has too many
            // closing braces.
            if (groups.size() > 1) groups.pop_back();
            fallbackLeft = 0;
            continue;
        }
        // Bare line breaks in RTF are mere formatting of the source; real ones come as \par or
        // \line.
        if (c == '\r' || c == '\n') continue;
        if (c != '\\') {
            emit(AnsiByteToChar(uint8_t(c)));
            continue;
        }
        if (++i >= n) break;
        const char d = rtf[i];
        if (!std::isalpha(uchar(d))) {
            switch (d) {
                case '\'': {
                    bool ok = false;
                    // Two hex digits give one byte of the ANSI code page: \'e4 is byte 228. Digits
                    // that do not parse emit nothing, but are passed over all the same.
                    const int byte = i + 2 < n ? rtf.mid(i + 1, 2).toInt(&ok, 16) : 0;
                    if (ok) emit(AnsiByteToChar(uint8_t(byte)));
                    i += 2;
                    break;
                }
                case '*':
                    // Marks the whole group, and groups opened inside it inherit the flag by being
                    // copied from it.
                    groups.back().skip = true;
                    break;
                case '~':
                    emit(QChar(0x00A0));
                    break;
                case '_':
                    emit(QChar(u'-'));
                    break;
                // An optional hyphen is only a hint for breaking words, so it leaves no character
                // behind.
                case '-':
                    break;
                case '\r':
                case '\n':
                    emit(QChar(u'\n'));
                    break;
                // Covers the escaped backslash and braces, which stand for themselves.
                default:
                    emit(QChar::fromLatin1(d));
                    break;
            }
            continue;
        }
        const qsizetype start = i;
        while (i < n && std::isalpha(uchar(rtf[i]))) ++i;
        const QByteArray word = rtf.mid(start, i - start);
        const qsizetype numStart = i;
        if (i < n && rtf[i] == '-') ++i;
        while (i < n && std::isdigit(uchar(rtf[i])) && i - numStart < 10) ++i;
        bool hasNumber = false;
        const int number = rtf.mid(numStart, i - numStart).toInt(&hasNumber);
        if (i >= n || rtf[i] != ' ') --i;  // the delimiter belongs to the next token
        if (kSkipped.contains(word)) {
            groups.back().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit(QChar(u'\n'));
        } else if (word == "tab") {
            emit(QChar(u'\t'));
        } else if (word == "uc" && hasNumber) {
            // Clamped so that a broken count cannot swallow long stretches of text or go negative.
            groups.back().uc = std::clamp(number, 0, 10);
        } else if (word == "u" && hasNumber) {
            fallbackLeft = 0;
            // RTF writes the code as a signed 16-bit number, so values above 32767 arrive
            // negative: -4064 stands for 0xF020.
            emit(QChar(char16_t(int16_t(number))));
            fallbackLeft = groups.back().uc;
        } else if (word == "emdash") {
            emit(QChar(0x2014));
        } else if (word == "endash") {
            emit(QChar(0x2013));
        } else if (word == "bullet") {
            emit(QChar(0x2022));
        } else if (word == "lquote" || word == "rquote") {
            emit(QChar(word == "lquote" ? 0x2018 : 0x2019));
        } else if (word == "ldblquote" || word == "rdblquote") {
            emit(QChar(word == "ldblquote" ? 0x201C : 0x201D));
        }
    }
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// ---------------------------------------------------------------------------------------------

TQuorPreviewForm::TQuorPreviewForm(TComponent* owner, QWidget* aForm) : TForm(owner) {
    // The flags are passed along because setParent with a parent alone resets them and would turn
    // the window into an embedded child.
    if (aForm) setParent(aForm, windowFlags());
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowFlag(Qt::Tool);
    // Together with the refusal of focus below, this lets the preview pop up while the user goes
    // on typing in the other window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    SetColor(clWhite);
    fPreview = new TQUORPreview(owner);
    fPreview->SetParent(this);
    // One pixel in from the corner, which leaves the frame drawn by paintEvent visible.
    fPreview->SetBounds(1, 1, fPreview->Width(), fPreview->Height());
    Resize();
}

void TQuorPreviewForm::ShowNoActivate() {
    show();
    raise();
}

// Keeps the preview inside the frame. With a client width of 200 and the preview at 1 it becomes
// 197 wide and ends at pixel 197, clear of the frame line at 199.
void TQuorPreviewForm::Resize() {
    TForm::Resize();
    if (fPreview)
        fPreview->SetBounds(fPreview->Left(), fPreview->Top(),
                            std::max(0, ClientWidth() - fPreview->Left() - 2),
                            std::max(0, ClientHeight() - fPreview->Top() - 2));
}

void TQuorPreviewForm::paintEvent(QPaintEvent* e) {
    TForm::paintEvent(e);
    QPainter p(this);
    p.setPen(Qt::black);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // by one to keep the right and bottom lines inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
