#include "ui/forms/quormarqueebar.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/vcl/Forms.h"

namespace {

constexpr uint32_t kQuitMessage = 0x0012;  // the loop's own end, posted on the stop message
constexpr int kFrameMs = 30;

// The pixel of an RGB colour in a true-colour visual.
uint32_t TrueColorPixel(const xcb_visualtype_t& v, uint32_t rgb) {
    auto channel = [](uint32_t value8, uint32_t mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (!(mask & 1u)) mask >>= 1, ++shift;
        return ((value8 * mask + 127) / 255) << shift;
    };
    return channel((rgb >> 16) & 0xFF, v.red_mask) | channel((rgb >> 8) & 0xFF, v.green_mask) |
           channel(rgb & 0xFF, v.blue_mask);
}

const xcb_visualtype_t* FindVisual(xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == id) return v.data;
    return nullptr;
}

}  // namespace

// ---- The animation thread --------------------------------------------------------------------

std::shared_ptr<TQuorMarqueeThread> TQuorMarqueeThread::Create(
    uintptr_t parentWnd, QSize size, std::shared_ptr<TaskbarProgress> taskbar) {
    if (parentWnd == 0) return nullptr;
    // A connection of its own: the UI thread's one is read by Qt's loop alone.
    xcb_connection_t* connection = xcb_connect(std::getenv("DISPLAY"), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return nullptr;
    }
    std::shared_ptr<TQuorMarqueeThread> thread(
        new TQuorMarqueeThread(connection, parentWnd, size, std::move(taskbar)));
    if (thread->fWakeFd < 0) return nullptr;
    std::thread([self = thread] {
        pthread_setname_np(pthread_self(), "QuorMarquee");
        self->Execute();
    }).detach();
    return thread;
}

TQuorMarqueeThread::TQuorMarqueeThread(xcb_connection_t* connection, uintptr_t parentWnd,
                                       QSize size, std::shared_ptr<TaskbarProgress> taskbar)
    : fParentWnd(uint32_t(parentWnd)),
      fSize(size),
      fTaskBarList(std::move(taskbar)),
      fConnection(connection),
      fWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data)
        fRoot = screen->root;
}

TQuorMarqueeThread::~TQuorMarqueeThread() {
    if (fConnection) xcb_disconnect(fConnection);
    if (fWakeFd >= 0) close(fWakeFd);
}

void TQuorMarqueeThread::SetSize(int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(fCritical);
    fSize = QSize(width, height);
    fNeedResize = true;
}

void TQuorMarqueeThread::PostThreadMessage(uint32_t message) {
    {
        std::lock_guard<std::mutex> lock(fQueueLock);
        fQueue.push_back(message);
    }
    const uint64_t one = 1;
    if (write(fWakeFd, &one, sizeof one) < 0) {
        // The counter is full only with 2^64 - 1 wake-ups pending: the loop wakes anyway.
    }
}

bool TQuorMarqueeThread::TakeMessage(uint32_t& message) {
    std::lock_guard<std::mutex> lock(fQueueLock);
    if (fQueue.empty()) return false;
    message = fQueue.front();
    fQueue.pop_front();
    return true;
}

void TQuorMarqueeThread::Stop() {
    {
        std::lock_guard<std::recursive_mutex> lock(fCritical);
        if (fConnection && fMainWnd) {
            xcb_unmap_window(fConnection, fMainWnd);
            xcb_reparent_window(fConnection, fMainWnd, fRoot, 0, 0);
            xcb_flush(fConnection);
        }
        fTerminated = true;
    }
    PostThreadMessage(kStopMessage);
}

void TQuorMarqueeThread::CreateWindows() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
    if (!screen) return;
    // The colours in the parent's visual.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        fConnection, xcb_get_window_attributes(fConnection, fParentWnd), nullptr);
    if (!attributes) return;  // the bar's window is gone already
    const xcb_visualtype_t* visual = FindVisual(screen, attributes->visual);
    const xcb_colormap_t colormap = attributes->colormap;
    free(attributes);
    auto pixel = [&](uint32_t rgb) -> uint32_t {
        if (visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                       visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR))
            return TrueColorPixel(*visual, rgb);
        auto* reply = xcb_alloc_color_reply(
            fConnection,
            xcb_alloc_color(fConnection, colormap, uint16_t(((rgb >> 16) & 0xFF) * 257),
                            uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)),
            nullptr);
        const uint32_t p = reply ? reply->pixel : screen->black_pixel;
        free(reply);
        return p;
    };
    fBackPixel = pixel(0xE6E6E6);
    fFramePixel = pixel(0xBCBCBC);
    fBarPixel = pixel(0xE88607);  // RGB(232, 134, 7)

    fWindowSize = fSize.expandedTo(QSize(1, 1));
    const uint16_t w = uint16_t(fWindowSize.width()), h = uint16_t(fWindowSize.height());
    // The host takes no input: clicks reach the bar beneath it.
    const uint32_t host = xcb_generate_id(fConnection);
    const uint32_t hostValues[] = {fBackPixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, host, fParentWnd, 0, 0, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, hostValues);
    fProgressWnd = xcb_generate_id(fConnection);
    const uint32_t barValues[] = {fBackPixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fProgressWnd, host, 0, 0, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, barValues);
    fGC = xcb_generate_id(fConnection);
    xcb_create_gc(fConnection, fGC, fProgressWnd, 0, nullptr);
    fMainWnd = host;
}

void TQuorMarqueeThread::Draw() {
    const int w = fWindowSize.width(), h = fWindowSize.height();
    auto fill = [&](uint32_t pixel, int x, int y, int rw, int rh) {
        if (rw <= 0 || rh <= 0) return;
        xcb_change_gc(fConnection, fGC, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r{int16_t(x), int16_t(y), uint16_t(rw), uint16_t(rh)};
        xcb_poly_fill_rectangle(fConnection, fProgressWnd, fGC, 1, &r);
    };
    // A frame, and a block that runs from left to right across the inside and starts again.
    fill(fFramePixel, 0, 0, w, h);
    const int iw = w - 2, ih = h - 2;
    fill(fBackPixel, 1, 1, iw, ih);
    if (iw <= 0) return;
    const int block = std::max(8, iw / 4);
    const int x = fPhase % (iw + block) - block;
    const int left = std::max(0, x), right = std::min(iw, x + block);
    fill(fBarPixel, 1 + left, 1, right - left, ih);
}

void TQuorMarqueeThread::Execute() {
    {
        std::lock_guard<std::recursive_mutex> lock(fCritical);
        // Stopped before the windows exist: it makes none.
        if (!fTerminated) CreateWindows();
        fReady = true;
    }
    if (fMainWnd) {
        {
            std::lock_guard<std::recursive_mutex> lock(fCritical);
            if (fNeedResize) fWindowSize = fSize.expandedTo(QSize(1, 1));
            fNeedResize = false;
            const uint32_t geometry[] = {0, 0, uint32_t(fWindowSize.width()),
                                         uint32_t(fWindowSize.height())};
            const uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                  XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
            xcb_configure_window(fConnection, fProgressWnd, mask, geometry);
            xcb_configure_window(fConnection, fMainWnd, mask, geometry);
            xcb_map_window(fConnection, fProgressWnd);
            xcb_map_window(fConnection, fMainWnd);
            xcb_flush(fConnection);
        }
        const int xfd = xcb_get_file_descriptor(fConnection);
        auto next = std::chrono::steady_clock::now();
        bool quit = false;
        while (!quit) {
            const auto now = std::chrono::steady_clock::now();
            const int wait = int(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
            pollfd fds[] = {{xfd, POLLIN, 0}, {fWakeFd, POLLIN, 0}};
            poll(fds, 2, wait);
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                if (read(fWakeFd, &count, sizeof count) < 0) {
                    // Nothing pending after all: the queue is read below either way.
                }
            }
            uint32_t message;
            while (!quit && TakeMessage(message)) {
                if (message == kStopMessage)
                    PostThreadMessage(kQuitMessage);
                else if (message == kQuitMessage)
                    quit = true;
            }
            while (xcb_generic_event_t* e = xcb_poll_for_event(fConnection)) {
                const uint8_t type = e->response_type & 0x7F;
                // The bar's window went with its windows: nothing is left to draw on.
                if (type == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == fMainWnd)
                    quit = true;
                free(e);
            }
            if (xcb_connection_has_error(fConnection)) break;
            if (quit) break;
            if (std::chrono::steady_clock::now() >= next) {
                std::lock_guard<std::recursive_mutex> lock(fCritical);
                if (fNeedResize) {
                    // The bar was resized: the animation keeps covering it.
                    fNeedResize = false;
                    fWindowSize = fSize.expandedTo(QSize(1, 1));
                    const uint32_t size[] = {uint32_t(fWindowSize.width()),
                                             uint32_t(fWindowSize.height())};
                    const uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
                    xcb_configure_window(fConnection, fProgressWnd, mask, size);
                    xcb_configure_window(fConnection, fMainWnd, mask, size);
                }
                fPhase += std::max(2, fWindowSize.width() / 60);
                Draw();
                xcb_flush(fConnection);
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameMs);
            }
        }
    }
    std::lock_guard<std::recursive_mutex> lock(fCritical);
    if (fConnection) {
        if (fGC) xcb_free_gc(fConnection, fGC);
        if (fMainWnd) xcb_destroy_window(fConnection, fMainWnd);
        xcb_flush(fConnection);
        xcb_disconnect(fConnection);
        fConnection = nullptr;
    }
    fMainWnd = 0;
    fProgressWnd = 0;
    fFinished = true;
}

// ---- The bar ---------------------------------------------------------------------------------

TQuorMarqueeBar::TQuorMarqueeBar(TComponent* owner) : TCustomControl(owner) {
    SetBounds(Left(), Top(), 150, 17);
    fWantsThread = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!fWantsThread) UseFallback();
}

TQuorMarqueeBar::~TQuorMarqueeBar() { StopThread(); }

bool TQuorMarqueeBar::Ready() {
    // Asked before anything made its window (on a container on no form yet, or never shown),
    // the bar makes it now, as a control's handle is made when it is asked for: whoever waits
    // for the animation does not wait for ever.
    if (fWantsThread && !fThread && !fFallback) CreateWnd();
    return fThread ? fThread->Ready() : fFallback != nullptr;
}

bool TQuorMarqueeBar::OnForm() const {
    return GetParentForm(const_cast<TQuorMarqueeBar*>(this)) != nullptr;
}

void TQuorMarqueeBar::UseFallback() {
    if (fFallback) return;
    fFallback = new TProgressBar(this);
    fFallback->SetParent(this);
    fFallback->SetAlign(alClient);
    fFallback->setTextVisible(false);
    fFallback->SetMarquee(true);
}

namespace {
// Tells the bar when its native window is made anew.
class TMarqueeHost : public QWidget {
public:
    TMarqueeHost(QWidget* parent, std::function<void()> winIdChanged)
        : QWidget(parent), fWinIdChanged(std::move(winIdChanged)) {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    bool event(QEvent* e) override {
        const bool result = QWidget::event(e);
        if (e->type() == QEvent::WinIdChange && fWinIdChanged) fWinIdChanged();
        return result;
    }

private:
    std::function<void()> fWinIdChanged;
};
}  // namespace

void TQuorMarqueeBar::CreateWnd() {
    if (!fWantsThread || fThread || fCreating) return;
    fCreating = true;
    if (!fHost) {
        fHost = new TMarqueeHost(this, [this] { HostWinIdChanged(); });
        fHost->setGeometry(rect());
        fHost->show();
    }
    const WId wnd = fHost->winId();
    fCreating = false;
    fThread = TQuorMarqueeThread::Create(uintptr_t(wnd), size(), fTaskbarList);
    if (!fThread) {
        delete fHost;
        fHost = nullptr;
        UseFallback();
    }
}

void TQuorMarqueeBar::HostWinIdChanged() {
    // The window CreateWnd asks for is its own to start.
    if (fCreating) return;
    // The native window went, or came anew (the bar moved to another window): the thread of
    // the old one stops, and one starts for the new one.
    StopThread();
    if (fHost->internalWinId()) CreateWnd();
}

void TQuorMarqueeBar::StopThread() {
    if (!fThread) return;
    fThread->Stop();
    fThread.reset();
}

bool TQuorMarqueeBar::HostInAnotherWindow() const {
    const QWindow* own = fHost ? fHost->windowHandle() : nullptr;
    const QWidget* parent = fHost ? fHost->nativeParentWidget() : nullptr;
    return own && (!parent || own->parent() != parent->windowHandle());
}

bool TQuorMarqueeBar::event(QEvent* e) {
    const bool result = TCustomControl::event(e);
    if (!fWantsThread || fFallback) return result;
    // Qt leaves the native window of a windowless widget's child where it was when a container
    // moves to another window: the bar's own is made anew in the window it now stands in.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && HostInAnotherWindow()) {
        StopThread();
        delete fHost;
        fHost = nullptr;
    }
    if (fThread) return result;
    // On a form the window is made at once, so the animation runs from the first showing;
    // elsewhere it is made when the bar is shown, wherever its container came to stand.
    if ((e->type() == QEvent::ParentChange && OnForm()) || e->type() == QEvent::Show) CreateWnd();
    return result;
}

void TQuorMarqueeBar::resizeEvent(QResizeEvent* e) {
    TCustomControl::resizeEvent(e);
    if (fHost) fHost->setGeometry(rect());
    if (fThread) fThread->SetSize(width(), height());
}
