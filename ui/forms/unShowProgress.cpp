/*
 * Builds a small form in code and keeps it painted while its caller works on the same thread. It
 * has no loop of its own: SetStatus and Execute process pending events, and between such calls the
 * form stands still. Execute can also disable the program's other windows and notes which ones,
 * and the destructor uses that list to give them back.
 */
#include "ui/forms/unShowProgress.h"

#include <QApplication>
#include <QPainter>
#include <QThread>

#include "foundation/text/LanguageTr.h"

int TfmShowProgress::PauseMs = 200;

namespace {

// The hourglass of the form, 31 x 23, drawn here.
QPixmap WaitPicture() {
    QImage image(31, 23, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xE8, 0x86, 0x07));
    p.drawPolygon(QPolygon({QPoint(9, 1), QPoint(21, 1), QPoint(15, 11)}));
    p.setBrush(QColor(0xF4, 0xC2, 0x7A));
    p.drawPolygon(QPolygon({QPoint(15, 11), QPoint(9, 21), QPoint(21, 21)}));
    p.drawLine(7, 0, 23, 0);
    p.drawLine(7, 22, 23, 22);
    return QPixmap::fromImage(image);
}

}  // namespace

TfmShowProgress::TfmShowProgress(TComponent* sender, int) : TForm(sender) {
    SetName(QStringLiteral("fmShowProgress"));
    SetTag(6065);
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    SetBounds(Left(), Top(), 245, 87);
    TFont font = Font();
    font.Name = QStringLiteral("MS Sans Serif");
    font.SetSize(8);
    SetFont(font);
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetAlign(alClient);
    Image1 = new TImage(this);
    Image1->SetParent(Panel1);
    Image1->SetPicture(WaitPicture());
    Image1->SetBounds(16, 24, 31, 23);
    lblHeadline = new TLabel(this);
    lblHeadline->SetParent(Panel1);
    TFont bold = lblHeadline->Font();
    bold.Style.Include(TFontStyle::fsBold);
    lblHeadline->SetFont(bold);
    lblHeadline->SetCaption(UntranslatedText(QStringLiteral("Bitte warten...")));
    lblHeadline->SetBounds(56, 16, lblHeadline->Width(), lblHeadline->Height());
    lblStatus = new TLabel(this);
    lblStatus->SetParent(Panel1);
    lblStatus->SetCaption(QStringLiteral("..."));
    lblStatus->SetBounds(56, 40, lblStatus->Width(), lblStatus->Height());
    SetCaption(lblHeadline->Caption());
}

TfmShowProgress::~TfmShowProgress() {
    // A window destroyed in the meantime reads as null in its QPointer and is skipped.
    for (const QPointer<QWidget>& w : fWindowList)
        if (w) w->setEnabled(true);
}

void TfmShowProgress::SetStatus(const QString& status) {
    lblStatus->SetCaption(status);
    SetCaption(status);
    // Handlers of other windows can run inside this call, so callers must expect re-entry.
    QCoreApplication::processEvents();
}

void TfmShowProgress::Execute(const QString& status, bool disableTasks) {
    SetStatus(status);
    if (disableTasks && fWindowList.empty())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->isEnabled()) {
                // Only windows enabled now are noted, so one that was disabled before stays so
                // afterwards. A further Execute finds the list filled and adds nothing.
                w->setEnabled(false);
                fWindowList.emplace_back(w);
            }
    Show();
    QCoreApplication::processEvents();
    // The sleep blocks this thread; events that arrive during it wait for the call below.
    if (PauseMs > 0) QThread::msleep(PauseMs);
    QCoreApplication::processEvents();
}
