#include "ui/lists/QuorPreview.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>

#include "cad/files/st_prn.types.h"
#include "cad/paint/CAD.Callbacks.h"
#include "cad/paint/quorcad.h"
#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Menus.h"
#include "storage/zip/ZipUnit.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/PreviewDrawings.h"

// The drawing area: paints the panel's drawing, table and text lines.
class TPreviewDrawArea : public QWidget {
public:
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
    fOGLStub = NewOGLStub();
    fOGLStub->SetShowOnlyCallback([this] { CheckVisible(false, false, false, false, true); });
    SetNoPreview();
}

TQUORPreview::~TQUORPreview() {
    fThread.reset();
    if (fOGLStub->OwnsImage()) {
        fOGLStub->ReleaseImage(true);
        // The stub frees the graphic; the panel lets go of it without freeing.
        if (auto* q = dynamic_cast<TPreviewQuorImg*>(fDrawingObj.get())) q->Release();
    }
    fDrawingObj.reset();
}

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
    if (fEmpty) SetNoPreview();
}

void TQUORPreview::CheckVisible(bool image, bool memo, bool lbl, bool cad, bool ogl) {
    if (fInUpdate) return;
    fOGLStub->SetVisible(ogl);
    fScrollBox->setVisible(cad);
    fCad->setVisible(cad);
    if (cad) LayoutCadArea();
    if (lbl) {
        fLabel->adjustSize();
        fLabel->move(ClientWidth() / 2 - fLabel->width() / 2,
                     ClientHeight() / 2 - fLabel->height() / 2);
    }
    fLabel->setVisible(lbl);
    fImage->SetVisible(image);
    if (memo) {
        if (image || cad || ogl)
            fMemo->setGeometry(0, height() - int(std::lround(height() / 2.0)), width(),
                               int(std::lround(height() / 2.0)));
        else
            fMemo->setGeometry(rect());
    }
    fMemo->setVisible(memo);
    if (memo) fMemo->raise();
}

void TQUORPreview::FreeDrawing() {
    fDrawingObj.reset();
    fDrawing = QImage();
    fGraph = QImage();
    fShownKind = doNone;
}

void TQUORPreview::SetNoPreview() {
    if (fThread) fThread->abort();
    fShown = QImage();
    FreeDrawing();
    fImage->SetPicture(QPixmap());
    fEmpty = true;
    CheckVisible(!fPreviewMsg, false, fPreviewMsg);
}

QSize TQUORPreview::TargetFor(TQUORPreviewThreadToDoType kind, int memoHeight) const {
    // Measured here on the UI thread when the job is made: the thread never touches the panel.
    QSize s = ClientRect().size();
    const bool withText = kind == doSetCadNameAndText || kind == doSetCadStreamAndText;
    if (withText && memoHeight > 0) s.setHeight(std::max(0, s.height() - memoHeight));
    // A drawing beside its table or text lines is drawn into what they leave free.
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    if (drawing && !withText && (!fCadTable.empty() || !fTextLines.isEmpty()))
        s = DrawingRect(true).size().expandedTo(QSize(1, 1));
    return s;
}

void TQUORPreview::Request(TQUORPreviewThreadToDo job) {
    fEmpty = false;
    fCorrectedColors = false;
    job.Target = TargetFor(job.ShowAs != doNone ? job.ShowAs : job.todo, job.height);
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
        SendLogLine(QStringLiteral("TQUORPreview: ") + ExceptionMessage(e), 9);
        image = QImage();
        drawing.reset();
    }
    const TQUORPreviewThreadToDoType kind = image.isNull()         ? doNone
                                            : job.ShowAs != doNone ? job.ShowAs
                                                                   : job.todo;
    ShowResult(image, kind, job.text, job.height, std::move(drawing));
}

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
    fDrawingObj = std::move(drawingObj);
    fShownKind = kind;
    fShownText = text;
    fShownHeight = height;
    // The panel changed its size while this was rendered: it is drawn again for the new one.
    // A result is only shown while no newer drawing waits, so the copy is the one wanted.
    struct TAfterwards {
        TQUORPreview* p;
        ~TAfterwards() {
            if (p->fResizedWhileBusy) p->RenderForNewSize();
        }
    } afterwards{this};
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    if (drawing && fDrawingObj) {
        TQuorIMG* img = fDrawingObj->QuorImg();
        if (img && fMaterialColorMap) fOGLStub->SetMaterialColorMap(*fMaterialColorMap);
        fOGLStub->ShowCad(this, parentWidget(), fCorrectedColors, fShowColors, img);
        if (fOGLStub->IsShowingCad()) {
            CheckVisible(false, false, false, false, true);
            return;
        }
    }
    ShowShown();
}

void TQUORPreview::ShowShown() {
    const TQUORPreviewThreadToDoType kind = fShownKind;
    const bool withText = kind == doSetCadNameAndText || kind == doSetCadStreamAndText;
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    if (drawing && (!fCadTable.empty() || !fTextLines.isEmpty()) && !withText) {
        // The drawing shares the drawing area with its table and text lines.
        fDrawing = fShown;
        fImage->SetPicture(QPixmap());
        CheckVisible(false, false, false, true);
        fCad->update();
        return;
    }
    fDrawing = QImage();
    fImage->SetPicture(QPixmap::fromImage(fShown));
    // A drawing rendered above its text stands at the top, clear of the memo.
    fImage->setAlignment(withText ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter);
    if (withText) fMemo->setPlainText(fShownText);
    CheckVisible(true, withText && !fShownText.isEmpty(), false);
    if (withText && fShownHeight > 0)
        fMemo->setGeometry(0, ClientHeight() - fShownHeight, ClientWidth(), fShownHeight);
}

void TQUORPreview::SetGraphic(const QImage& graphic) {
    if (graphic.isNull()) {
        SetNoPreview();
        return;
    }
    if (fBackColFromGraph) SetColor(QColorToColor(graphic.pixelColor(0, graphic.height() - 1)));
    if (fUseResampling) {
        // Made once here, drawn unstretched by the drawing area at every paint.
        if (fThread) fThread->abort();
        FreeDrawing();
        fEmpty = false;
        fCorrectedColors = false;
        fGraph = ResampledPreviewCopy(graphic, ClientRect().size());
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

QImage ResampledPreviewCopy(const QImage& graphic, const QSize& panel) {
    if (graphic.isNull()) return {};
    int w, h;
    if (graphic.height() < graphic.width()) {
        w = panel.width() - 8;
        h = int(qint64(w) * graphic.height() / graphic.width());
    } else {
        h = panel.height() - 8;
        w = int(qint64(h) * graphic.width() / graphic.height());
    }
    QImage copy = graphic.convertToFormat(QImage::Format_RGB888);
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

void TQUORPreview::SetCadName(const QString& name, int layer) {
    SetCadAndTextlines(name, QString(), layer);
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

void TQUORPreview::SetCadNameAndText(const QString& name, const QString& text, int height) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadNameAndText;
    job.Name = name.left(255);
    job.text = text.left(255);
    job.height = height;
    Request(std::move(job));
}

void TQUORPreview::SetCadNummer(const QString& nummer, const QString& /*text*/) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadNummer;
    job.Nummer = nummer.left(16);
    Request(std::move(job));
}

void TQUORPreview::SetCadStream(const QByteArray& stream) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadStream;
    job.Stream = stream;
    Request(std::move(job));
}

void TQUORPreview::SetCad(std::unique_ptr<IPreviewDrawing> drawing) {
    if (!drawing) {
        SetNoPreview();
        return;
    }
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadImg;
    job.Img = std::move(drawing);
    Request(std::move(job));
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
    if (layer >= 0 && layer <= 255) {
        tLayerBits one;
        one.set(size_t(layer));
        img->SetLayers(one);
    }
    fShowColors = showColors;
    SetCad(std::make_unique<TPreviewQuorImg>(std::move(img)));
}

TQuorIMG* TQUORPreview::ShowStd(std::unique_ptr<TQuorIMG> img, const tCadArray& ca, int layer,
                                bool showColors) {
    Prepare(*img);
    img->LoadFromVram(const_cast<tCadArray*>(&ca));
    SetCad(std::move(img), layer, showColors);
    return QuorImg();
}

void TQUORPreview::SetCad(const tCadArray& ca, bool coloured, const QString& text) {
    auto img = std::make_unique<TQuorProfImg>();
    img->Coloured = coloured;
    if (!coloured && fMaterialColorMap)
        img->SetMaterialColorMap(std::make_unique<std::map<int, TColor>>(*fMaterialColorMap));
    fTextLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    ShowStd(std::move(img), ca, -1, false);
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
        img->SetMaterialColorMap(std::make_unique<std::map<int, TColor>>(*fMaterialColorMap));
    }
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

TQuorIMG* TQUORPreview::QuorImg() const { return fDrawingObj ? fDrawingObj->QuorImg() : nullptr; }

void TQUORPreview::SetDontBanEntLayer(bool v) {
    fDontBanEntLayer = v;
    if (TQuorIMG* img = QuorImg()) img->SetDontBanEntLayer(v);
}

void TQUORPreview::SetMaterialColorMap(std::unique_ptr<std::map<int, TColor>> map) {
    fMaterialColorMap = std::move(map);
}

void TQUORPreview::resized() {
    if (!fDrawingObj || fEmpty) return;
    // A render under way shows at its own size; once it is shown it is measured anew.
    if (fThread && fThread->Busy()) {
        fResizedWhileBusy = true;
        return;
    }
    RenderForNewSize();
}

void TQUORPreview::RenderForNewSize() {
    fResizedWhileBusy = false;
    if (!fDrawingObj || fEmpty) return;
    const TQUORPreviewThreadToDoType kind = fShownKind;
    if (TargetFor(kind, fShownHeight) == fShown.size()) return;
    std::unique_ptr<IPreviewDrawing> copy = fDrawingObj->Clone();
    if (!copy) return;
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadImg;
    job.ShowAs = kind;
    job.Img = std::move(copy);
    job.text = fShownText;
    job.height = fShownHeight;
    Request(std::move(job));
}

void TQUORPreview::DrawTo(QPainter& p, const QRect& r, TColor backColor) {
    if (TQuorIMG* img = QuorImg()) {
        img->BackColor = backColor;
        TQPainterCanvas canvas(p, ScreenPixelsPerInch());
        img->Draw(canvas, r);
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
    fOGLStub->ReleasePanel();
    if (value)
        fOGLStub->CreatePanel(this, [this] {
            if (OnDblClick) OnDblClick(this);
        });
}

void TQUORPreview::contextMenuEvent(QContextMenuEvent* e) {
    if (fPopupMenu) {
        fPopupMenu->Popup(e->globalPos().x(), e->globalPos().y());
        e->accept();
        return;
    }
    if (!fAutoPopup) fAutoPopup = std::make_unique<TPopupMenu>();
    fAutoPopup->Items()->Clear();
    if (OnAutoPopup) OnAutoPopup(this, fAutoPopup.get());
    if (fAutoPopup->Items()->Count() > 0) {
        fAutoPopup->Popup(e->globalPos().x(), e->globalPos().y());
        e->accept();
        return;
    }
    TPanel::contextMenuEvent(e);
}

void TQUORPreview::SetCadTable(std::vector<QStringList> table) {
    fCadTable = std::move(table);
    LayoutCadArea();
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

void TQUORPreview::LayoutCadArea() {
    const QFontMetrics fm(font());
    fCadTableWidth = 0;
    for (const QStringList& row : fCadTable)
        fCadTableWidth = std::max(fCadTableWidth, fm.horizontalAdvance(row.join(QString())));
    fCadTableHeight = int(fCadTable.size()) * fm.height();
    fScrollBox->setGeometry(ClientRect());
    const QSize client = ClientRect().size();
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
    const int w = std::max(client.width(), fCadTable.empty() ? 0 : fCadTableWidth + bar);
    fCad->resize(w, std::max(h, fCadTable.empty() ? client.height() : h));
}

int TQUORPreview::CadTableTop(bool withDrawing) const {
    if (fCadTable.empty()) return 0;
    const int y = fCadTableYOffset > 0 ? fCadTableYOffset
                  : withDrawing        ? ClientRect().height() / 2
                                       : 0;
    return y + 1;
}

QRect TQUORPreview::TextLinesRect(int tableTop) const {
    if (fTextLines.isEmpty()) return {};
    const QFontMetrics fm(font());
    QRect r(2, 0, width() - 4, height() - 2);
    const int h = fm.boundingRect(QRect(0, 0, r.width() - 2, 10000), Qt::TextWordWrap,
                                  fTextLines.join(QLatin1Char('\n')))
                      .height();
    r.setTop(height() - h - tableTop - 4);
    return r;
}

QRect TQUORPreview::DrawingRect(bool withDrawing) const {
    const QSize client = ClientRect().size();
    QRect d(0, 0, client.width(), client.height());
    const int tableTop = CadTableTop(withDrawing);
    if (!fCadTable.empty()) d.setBottom(std::min(d.bottom(), tableTop - 2));
    if (!fTextLines.isEmpty()) d.setBottom(TextLinesRect(tableTop).top() - 2);
    return d;
}

void TQUORPreview::PaintCadArea(QPainter& p) {
    p.fillRect(fCad->rect(), ColorToQColor(Color()));
    const QRect d = DrawingRect(!fDrawing.isNull());
    const int tableTop = CadTableTop(!fDrawing.isNull());
    const QFontMetrics fm(font());
    if (!fCadTable.empty()) {
        const int rowHeight = fm.height();
        int y = tableTop;
        std::vector<int> widths;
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
        p.drawText(TextLinesRect(tableTop).adjusted(1, 1, -1, -1), Qt::TextWordWrap,
                   fTextLines.join(QLatin1Char('\n')));
    }
    if (!fDrawing.isNull() && d.height() > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(d, fDrawing);
    }
    if (!fGraph.isNull()) {
        // The resampled copy at its own size, its centre at the centre of the fitted box.
        const float s =
            std::min(float(width() - 8) / fGraph.width(), float(height() - 8) / fGraph.height());
        const int w = int(std::lround(fGraph.width() * s)),
                  h = int(std::lround(fGraph.height() * s));
        const int x = width() / 2 - w / 2, y = height() / 2 - h / 2;
        const double cx = (x + 4 + x + w) / 2.0, cy = (y + 4 + y + h) / 2.0;
        p.drawImage(QPoint(int(std::lround(cx - fGraph.width() / 2.0)),
                           int(std::lround(cy - fGraph.height() / 2.0))),
                    fGraph);
    }
}

void TQUORPreview::Resize() {
    TPanel::Resize();
    if (fCad && fCad->isVisible()) LayoutCadArea();
    if (fCad) resized();
    if (fLabel && fLabel->isVisible()) CheckVisible(fImage->Visible(), fMemo->isVisible(), true);
}

// ---------------------------------------------------------------------------------------------

TQuorPreviewForm::TQuorPreviewForm(TComponent* owner, QWidget* aForm) : TForm(owner) {
    if (aForm) setParent(aForm, windowFlags());
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    SetColor(clWhite);
    fPreview = new TQUORPreview(owner);
    fPreview->SetParent(this);
    fPreview->SetBounds(1, 1, fPreview->Width(), fPreview->Height());
    Resize();
}

void TQuorPreviewForm::ShowNoActivate() {
    show();
    raise();
}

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
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
