/*
 * Turns Qt key, mouse and wheel events into numbered messages and offers them to the registered
 * components until one handles them. The components register themselves in a shared list on
 * construction and leave it on destruction; the list's first entry brings in one filter on the
 * application object and the last one to go takes it out. Activation changes reach the same list
 * through a signal connection that lives as long as the filter.
 */
#include "platform/vcl/AppEvnts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace {

// A local static is built at first use, so a component constructed during static initialization
// already finds the list.
std::vector<TApplicationEvents*>& List() {
    static std::vector<TApplicationEvents*> list;
    return list;
}

class TAppEventFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        TMsg msg;
        msg.hwnd = watched;
        msg.event = e;
        msg.message = MessageNumberOf(e, msg.wParam, msg.lParam);
        if (msg.message == 0) return false;
        if (!watched->isWidgetType()) return false;
        // An unused key goes on to each parent in turn, as the same event: only its first
        // receiver counts.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(e);
            auto* w = static_cast<QWidget*>(watched);
            // The address alone could belong to a later event reusing the memory, so time stamp,
            // key and parentage must match too. For an edit on a panel on a form, the edit's call
            // is dispatched and those for the panel and the form are passed over.
            if (e == fLastKey && ke->timestamp() == fLastStamp && ke->key() == fLastCode &&
                fLastReceiver && fLastReceiver != w && w->isAncestorOf(fLastReceiver))
                return false;
            fLastKey = e;
            fLastStamp = ke->timestamp();
            fLastCode = ke->key();
            fLastReceiver = w;
        }
        // True makes Qt drop the event before the widget sees it.
        return TApplicationEvents::DispatchMessage(msg);
    }

private:
    // Kept for comparison only and not dereferenced, as the event may be gone by then.
    const QEvent* fLastKey = nullptr;
    quint64 fLastStamp = 0;
    int fLastCode = 0;
    // Becomes null when the widget is destroyed, so a freed receiver is not asked about its
    // parents.
    QPointer<QWidget> fLastReceiver;
};

TAppEventFilter* gFilter = nullptr;
QMetaObject::Connection gStateConnection;

void Install() {
    // Without an application object nothing is installed; the next component constructed tries
    // again.
    if (gFilter || !QCoreApplication::instance()) return;
    gFilter = new TAppEventFilter;
    QCoreApplication::instance()->installEventFilter(gFilter);
    if (qGuiApp)
        gStateConnection = QObject::connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
                const std::vector<TApplicationEvents*> copy = List();
                for (TApplicationEvents* a : copy) {
                    if (std::find(List().begin(), List().end(), a) == List().end()) continue;
                    if (s == Qt::ApplicationActive && a->OnActivate) a->OnActivate(a);
                    // Each change to a state other than active counts, so going inactive and then
                    // hidden calls this twice.
                    if (s != Qt::ApplicationActive && a->OnDeactivate) a->OnDeactivate(a);
                }
            });
}

void Uninstall() {
    if (!gFilter) return;
    // The application object may already be gone when the last component is destroyed.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(gFilter);
    QObject::disconnect(gStateConnection);
    delete gFilter;
    gFilter = nullptr;
}

}  // namespace

uint32_t MessageNumberOf(const QEvent* e, uintptr_t& wParam, intptr_t& lParam) {
    // Both are cleared first, so an event without a number leaves zeros behind.
    wParam = 0;
    lParam = 0;
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* ke = static_cast<const QKeyEvent*>(e);
            wParam = uintptr_t(QtKeyToVK(ke->key()));
            const bool alt = ke->modifiers() & Qt::AltModifier;
            if (e->type() == QEvent::KeyPress) return alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
            return alt ? WM_SYSKEYUP : WM_KEYUP;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<const QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            // x goes in the low word and y in the high word: (10, 20) gives 20 * 65536 + 10 =
            // 1310730. The masks keep a negative x from spilling into y.
            lParam = intptr_t((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
            const int base = me->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                             : me->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                                : WM_LBUTTONDOWN;
            // Down, up and double click have consecutive numbers for each button, so the offset
            // picks the right one from the button's down number.
            const int offset = e->type() == QEvent::MouseButtonPress     ? 0
                               : e->type() == QEvent::MouseButtonRelease ? 1
                                                                         : 2;
            return uint32_t(base + offset);
        }
        case QEvent::NonClientAreaMouseButtonPress: {
            // A press on a window's frame, where the platform reports one.
            auto* me = static_cast<const QMouseEvent*>(e);
            // The frame lies outside the client area, so this position is in screen coordinates,
            // unlike those of the other mouse messages.
            const QPoint p = me->globalPosition().toPoint();
            lParam = intptr_t((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
            return me->button() == Qt::LeftButton ? WM_NCLBUTTONDOWN : 0;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<const QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            lParam = intptr_t((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
            return WM_MOUSEMOVE;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<const QWheelEvent*>(e);
            // The delta sits in the high word as a signed 16-bit value: -120 becomes 0xFF88,
            // giving 0xFF880000.
            wParam = uintptr_t(uint16_t(int16_t(we->angleDelta().y()))) << 16;
            return WM_MOUSEWHEEL;
        }
        default:
            return 0;
    }
}

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
    List().push_back(this);
    Install();
}

TApplicationEvents::~TApplicationEvents() {
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty()) Uninstall();
}

const std::vector<TApplicationEvents*>& TApplicationEvents::All() { return List(); }

bool TApplicationEvents::DispatchException(const std::exception& e) {
    // Walking the live list is enough here, because the loop returns right after the one handler
    // it calls.
    for (TApplicationEvents* a : List())
        if (a->OnException) {
            a->OnException(a, e);
            return true;
        }
    return false;
}

bool TApplicationEvents::DispatchMessage(TMsg& msg) {
    // A handler may free components: walk a copy and skip the freed ones.
    const std::vector<TApplicationEvents*> copy = List();
    bool handled = false;
    for (TApplicationEvents* a : copy) {
        if (std::find(List().begin(), List().end(), a) == List().end()) continue;
        if (a->OnMessage) a->OnMessage(msg, handled);
        if (handled) break;
    }
    return handled;
}
