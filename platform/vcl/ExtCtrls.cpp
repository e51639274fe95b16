#include "platform/vcl/ExtCtrls.h"

#include <QPainter>

TPanel::TPanel(TComponent* owner) : TVclWidget<QFrame>(owner) {
    SetBevelOuter(bvRaised);
    SetColor(clBtnFace);
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    fBevelOuter = bevel;
    switch (bevel) {
        case bvNone:
            setFrameStyle(QFrame::NoFrame);
            break;
        case bvLowered:
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            break;
        case bvRaised:
            setFrameStyle(QFrame::Panel | QFrame::Raised);
            break;
    }
}

void TPanel::SetCaption(const QString& caption) {
    fCaption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    if (fCaption.isEmpty()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter, fCaption);
}

TImage::TImage(TComponent* owner) : TVclWidget<QLabel>(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TImage::SetPicture(const QPixmap& picture) {
    fPicture = picture;
    setPixmap(picture);
}

void TImage::SetStretch(bool value) {
    fStretch = value;
    setScaledContents(value);
}
