#include "platform/vcl/Controls.h"

#include <QApplication>
#include <QPalette>
#include <vector>

namespace {

const QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::registerEventType());

class TPostedMessageEvent : public QEvent {
public:
    explicit TPostedMessageEvent(const TMessage& m) : QEvent(kPostedMessageEvent), message(m) {}
    TMessage message;
};

QColor SystemColor(uint32_t index) {
    switch (index) {
        case 5:
            return QColor(0xFF, 0xFF, 0xFF);  // window
        case 8:
            return QColor(0, 0, 0);  // window text
        case 15:
            return QColor(0xF0, 0xF0, 0xF0);  // button face
        case 18:
            return QColor(0, 0, 0);  // button text
        default:
            return QColor(0xF0, 0xF0, 0xF0);
    }
}

}  // namespace

QColor ColorToQColor(TColor color) {
    const uint32_t c = uint32_t(color);
    if ((c & 0xFF000000u) == 0xFF000000u) return SystemColor(c & 0xFFu);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void TControl::SetParent(QWidget* parent) {
    fWidget->setParent(parent);
    if (parent && fVisible) fWidget->show();
    if (parent && fAlign != alNone) AlignControls(parent);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    fWidget->setGeometry(left, top, width, height);
}

void TControl::SetVisible(bool visible) {
    fVisible = visible;
    fWidget->setVisible(visible);
    if (fAlign != alNone && Parent()) AlignControls(Parent());
}

void TControl::SetAlign(TAlign align) {
    fAlign = align;
    if (Parent()) AlignControls(Parent());
}

void TControl::SetColor(TColor color) {
    fColor = color;
    QPalette pal = fWidget->palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    fWidget->setPalette(pal);
    fWidget->setAutoFillBackground(true);
}

void TControl::SetFontColor(TColor color) {
    fFontColor = color;
    QPalette pal = fWidget->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(color));
    pal.setColor(QPalette::ButtonText, ColorToQColor(color));
    fWidget->setPalette(pal);
}

intptr_t TControl::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) { message.Result = 0; }

bool TControl::IsPostedMessage(const QEvent* event) { return event->type() == kPostedMessageEvent; }

void TControl::HandlePostedMessage(QEvent* event) {
    WndProc(static_cast<TPostedMessageEvent*>(event)->message);
}

bool PostMessage(QWidget* control, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!ControlOf(control)) return false;
    QApplication::postEvent(control, new TPostedMessageEvent(TMessage{msg, wParam, lParam, 0}));
    return true;
}

void AlignControls(QWidget* container) {
    std::vector<TControl*> controls;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        TControl* c = ControlOf(w);
        if (c && c->Align() != alNone && c->Visible()) controls.push_back(c);
    }
    QRect r = container->contentsRect();
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls) {
            if (c->Align() != pass) continue;
            const int w = c->Width(), h = c->Height();
            switch (pass) {
                case alTop:
                    c->SetBounds(r.left(), r.top(), r.width(), h);
                    r.setTop(r.top() + h);
                    break;
                case alBottom:
                    c->SetBounds(r.left(), r.bottom() + 1 - h, r.width(), h);
                    r.setBottom(r.bottom() - h);
                    break;
                case alLeft:
                    c->SetBounds(r.left(), r.top(), w, r.height());
                    r.setLeft(r.left() + w);
                    break;
                case alRight:
                    c->SetBounds(r.right() + 1 - w, r.top(), w, r.height());
                    r.setRight(r.right() - w);
                    break;
                case alClient:
                    c->SetBounds(r.left(), r.top(), std::max(0, r.width()),
                                 std::max(0, r.height()));
                    break;
                case alNone:
                    break;
            }
        }
    }
}
