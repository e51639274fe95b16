#include "ui/lists/QuorPreview.h"

#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"
#include "storage/zip/ZipUnit.h"
#include "ui/forms/winlabel.h"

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
    fCad = new TPreviewDrawArea(this);
    fCad->hide();
    fLabel = new TQuorWinLabel(this);
    fLabel->SetParent(this);
    fLabel->SetCaption(TranslateText(QStringLiteral("Keine Vorschau"), 99, 10358));
    fLabel->adjustSize();
    SetNoPreview();
}

TQUORPreview::~TQUORPreview() { fThread.reset(); }

void TQUORPreview::SetUseThread(bool value) {
    if (value == UseThread()) return;
    if (value)
        fThread = std::make_unique<TQUORPreviewThread>(
            this, [this](const QImage& image, TQUORPreviewThreadToDoType kind, const QString& text,
                         int height) { ShowResult(image, kind, text, height); });
    else
        fThread.reset();
}

void TQUORPreview::SetPreviewMsg(bool value) {
    if (value == fPreviewMsg) return;
    fPreviewMsg = value;
    if (fEmpty) SetNoPreview();
}

void TQUORPreview::CheckVisible(bool image, bool memo, bool lbl, bool cad) {
    if (fInUpdate) return;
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
        if (image)
            fMemo->setGeometry(0, height() - int(std::lround(height() / 2.0)), width(),
                               int(std::lround(height() / 2.0)));
        else
            fMemo->setGeometry(rect());
    }
    fMemo->setVisible(memo);
    if (memo) fMemo->raise();
}

void TQUORPreview::SetNoPreview() {
    if (fThread) fThread->abort();
    fShown = QImage();
    fDrawing = QImage();
    fImage->SetPicture(QPixmap());
    fEmpty = true;
    CheckVisible(!fPreviewMsg, false, fPreviewMsg);
}

QSize TQUORPreview::TargetFor(TQUORPreviewThreadToDoType kind, int memoHeight) const {
    QSize s = ClientRect().size();
    if ((kind == doSetCadNameAndText || kind == doSetCadStreamAndText) && memoHeight > 0)
        s.setHeight(std::max(0, s.height() - memoHeight));
    return s;
}

void TQUORPreview::Request(TQUORPreviewThreadToDo job) {
    fEmpty = false;
    job.Target = TargetFor(job.todo, job.height);
    if (fThread) {
        fThread->Append(std::move(job));
        return;
    }
    QImage image;
    try {
        image = RenderPreviewJob(job, [] { return false; });
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TQUORPreview: ") + ExceptionMessage(e), 9);
    }
    ShowResult(image, image.isNull() ? doNone : job.todo, job.text, job.height);
}

void TQUORPreview::ShowResult(const QImage& image, TQUORPreviewThreadToDoType kind,
                              const QString& text, int height) {
    if (image.isNull()) {
        SetNoPreview();
        return;
    }
    fShown = image;
    fEmpty = false;
    const bool withText = kind == doSetCadNameAndText || kind == doSetCadStreamAndText;
    const bool drawing = kind != doSetGraphic && kind != doSetStream;
    if (drawing && (!fCadTable.empty() || !fTextLines.isEmpty()) && !withText) {
        // The drawing shares the drawing area with its table and text lines.
        fDrawing = image;
        fImage->SetPicture(QPixmap());
        CheckVisible(false, false, false, true);
        fCad->update();
        return;
    }
    fDrawing = QImage();
    fImage->SetPicture(QPixmap::fromImage(image));
    // A drawing rendered above its text stands at the top, clear of the memo.
    fImage->setAlignment(withText ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter);
    if (withText) {
        fMemo->setPlainText(text);
        if (height > 0) fMemo->setGeometry(0, ClientHeight() - height, ClientWidth(), height);
    }
    CheckVisible(true, withText && !text.isEmpty(), false);
    if (withText && height > 0)
        fMemo->setGeometry(0, ClientHeight() - height, ClientWidth(), height);
}

void TQUORPreview::SetGraphic(const QImage& graphic) {
    if (graphic.isNull()) {
        SetNoPreview();
        return;
    }
    if (fBackColFromGraph) SetColor(QColorToColor(graphic.pixelColor(0, graphic.height() - 1)));
    TQUORPreviewThreadToDo job;
    job.todo = doSetGraphic;
    job.Graphic = graphic;
    job.KeepAspect = fProportional;
    Request(std::move(job));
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

void TQUORPreview::SetCadName(const QString& name) {
    TQUORPreviewThreadToDo job;
    job.todo = doSetCadName;
    job.Name = name.left(255);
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

void TQUORPreview::SetCadTable(std::vector<QStringList> table) {
    fCadTable = std::move(table);
    LayoutCadArea();
    fCad->update();
}

void TQUORPreview::SetTextLines(const QStringList& lines) {
    fTextLines = lines;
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
    fCad->setGeometry(0, 0, w, std::max(h, fCadTable.empty() ? client.height() : h));
}

void TQUORPreview::PaintCadArea(QPainter& p) {
    const QSize client = ClientRect().size();
    QRect d(0, 0, client.width(), client.height());
    p.fillRect(fCad->rect(), ColorToQColor(Color()));
    int tableTop = 0;
    const QFontMetrics fm(font());
    if (!fCadTable.empty()) {
        const int rowHeight = fm.height();
        int y = fCadTableYOffset > 0 ? fCadTableYOffset
                : !fDrawing.isNull() ? client.height() / 2
                                     : 0;
        y += 1;
        tableTop = y;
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
        d.setBottom(std::min(d.bottom(), tableTop - 2));
    }
    if (!fTextLines.isEmpty()) {
        QString text = fTextLines.join(QLatin1Char('\n'));
        QRect r(2, 0, width() - 4, height() - 2);
        const int h =
            fm.boundingRect(QRect(0, 0, r.width() - 2, 10000), Qt::TextWordWrap, text).height();
        r.setTop(height() - h - tableTop - 4);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(1, 1, -1, -1), Qt::TextWordWrap, text);
        d.setBottom(r.top() - 2);
    }
    if (!fDrawing.isNull() && d.height() > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(d, fDrawing);
    }
}

void TQUORPreview::Resize() {
    TPanel::Resize();
    if (fCad && fCad->isVisible()) LayoutCadArea();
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
