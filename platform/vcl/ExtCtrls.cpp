/*
 * Puts a captioned panel, a picture and a timer on top of QFrame, QLabel and QTimer. The setters
 * store each value in a field for the getters and pass it on to Qt or ask for a repaint. The
 * timer's setters meet in Update, which alone decides whether the timer runs.
 */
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

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
        if (fOnTimer) CallHandler([this] { fOnTimer(this); });
    });
}

void TTimer::SetEnabled(bool value) {
    fEnabled = value;
    Update();
}

void TTimer::SetInterval(int value) {
    fInterval = std::max(0, value);
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    fOnTimer = std::move(handler);
    Update();
}

// Stops first, so a call with unchanged values also restarts the countdown and delays the next
// tick. An interval of 0 (negative ones were raised to 0) means stopped here, while QTimer itself
// would fire continuously.
void TTimer::Update() {
    fTimer.stop();
    if (fEnabled && fInterval > 0 && fOnTimer) fTimer.start(fInterval);
}
