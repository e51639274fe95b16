#pragma once
// quormarqueebar: a bar whose animation keeps running while the UI thread does not process
// messages. Under X11 a native window inside the bar hosts a window that belongs to a thread
// of its own (TQuorMarqueeThread) with its own connection to the display: that thread draws the
// animation from its own loop. Where the platform has no such windows (offscreen, Wayland)
// or the display cannot be reached, the bar holds the style's plain marquee bar instead,
// which moves only while messages are processed.

#include <QSize>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/vcl/ComCtrls.h"

class TaskbarProgress;
struct xcb_connection_t;

// The animation thread: a host window (a child of the bar's window) with the animated bar
// inside, drawn by the thread's own message loop. It frees itself when the loop has ended and
// nobody holds it any more.
class TQuorMarqueeThread : public std::enable_shared_from_this<TQuorMarqueeThread> {
public:
    // The thread message that ends the loop.
    static constexpr uint32_t kStopMessage = 1025;

    // Starts the thread for the bar's native window; null when the display cannot be reached.
    static std::shared_ptr<TQuorMarqueeThread> Create(uintptr_t parentWnd, QSize size,
                                                      std::shared_ptr<TaskbarProgress> taskbar);
    ~TQuorMarqueeThread();
    TQuorMarqueeThread(const TQuorMarqueeThread&) = delete;
    TQuorMarqueeThread& operator=(const TQuorMarqueeThread&) = delete;

    void CriticalEnter() { fCritical.lock(); }
    void CriticalLeave() { fCritical.unlock(); }
    // The size of the windows; the running windows take it in the next frame.
    void SetSize(int width, int height);
    // The host window (0 before it exists and after the loop ended).
    uint32_t MainWnd() const { return fMainWnd.load(); }
    // The thread has made its windows (or found itself stopped first).
    bool Ready() const { return fReady.load(); }
    bool Terminated() const { return fTerminated.load(); }
    // Queues a message for the thread's loop.
    void PostThreadMessage(uint32_t message);
    // Hides the host window and takes it off the bar's window (so that destroying that
    // window leaves the thread's alone), then ends the loop.
    void Stop();
    // The loop has ended and the windows are gone.
    bool Finished() const { return fFinished.load(); }

private:
    TQuorMarqueeThread(xcb_connection_t* connection, uintptr_t parentWnd, QSize size,
                       std::shared_ptr<TaskbarProgress> taskbar);
    void Execute();
    void CreateWindows();
    void Draw();
    bool TakeMessage(uint32_t& message);

    std::recursive_mutex fCritical;
    bool fNeedResize = false;
    uint32_t fParentWnd;
    QSize fSize;
    std::shared_ptr<TaskbarProgress> fTaskBarList;
    std::atomic<uint32_t> fMainWnd{0};
    std::atomic<bool> fReady{false};
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};

    xcb_connection_t* fConnection;
    uint32_t fRoot = 0;
    uint32_t fProgressWnd = 0;
    uint32_t fGC = 0;
    uint32_t fBackPixel = 0, fFramePixel = 0, fBarPixel = 0;
    QSize fWindowSize;
    int fPhase = 0;
    int fWakeFd = -1;
    std::mutex fQueueLock;
    std::deque<uint32_t> fQueue;
};

class TQuorMarqueeBar : public TCustomControl {
public:
    explicit TQuorMarqueeBar(TComponent* owner);
    ~TQuorMarqueeBar() override;

    std::shared_ptr<TaskbarProgress> TaskbarList() const { return fTaskbarList; }
    void SetTaskbarList(std::shared_ptr<TaskbarProgress> taskbar) {
        fTaskbarList = std::move(taskbar);
    }
    // The animation runs: its thread has made its windows (the plain bar always runs). Asked
    // before the bar's window exists, the bar makes it, so the answer turns true soon on every
    // path.
    bool Ready();
    // The running animation thread, or none (the plain bar, or before the window exists).
    TQuorMarqueeThread* Thread() const { return fThread.get(); }
    // The plain bar shown where there is no thread.
    TProgressBar* FallbackBar() const { return fFallback; }

protected:
    // The bar's window is made (on a form at once, else when it is shown): starts the thread
    // for it, or the plain bar where no thread can run.
    virtual void CreateWnd();
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StopThread();
    void UseFallback();
    bool OnForm() const;
    void HostWinIdChanged();
    // The native window the animation lives in stands in another window than the bar.
    bool HostInAnotherWindow() const;

    std::shared_ptr<TaskbarProgress> fTaskbarList;
    std::shared_ptr<TQuorMarqueeThread> fThread;
    TProgressBar* fFallback = nullptr;
    // The one native window the thread's windows live in: the bar itself and its siblings stay
    // windowless, so Qt keeps painting them into the form's window.
    QWidget* fHost = nullptr;
    bool fWantsThread = false;
    bool fCreating = false;  // CreateWnd is asking for the host's native window
};
