#pragma once
// AppEvnts: components that hear every message the application dispatches, the exceptions
// that reach the event loop, and the application's activation.

#include <QEvent>
#include <QObject>
#include <exception>
#include <functional>

#include "platform/vcl/Controls.h"

// A dispatched message: the window it goes to, its number (the window-message number for
// keys and the mouse, else 0), the key or button in WParam and the Qt event.
struct TMsg {
    QObject* hwnd = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    QEvent* event = nullptr;
};

using TMessageEvent = std::function<void(TMsg& msg, bool& handled)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

// One application event filter feeds every TApplicationEvents in creation order; a handler
// that sets handled ends the message there.
class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* owner = nullptr);
    ~TApplicationEvents() override;

    TMessageEvent OnMessage;
    TExceptionEvent OnException;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnIdle;

    // The components in creation order.
    static const std::vector<TApplicationEvents*>& All();
    // Hands the exception to the first component with OnException; False when none has one.
    static bool DispatchException(const std::exception& e);
    // Feeds the message through the components as the filter does; answers handled.
    static bool DispatchMessage(TMsg& msg);
};

// The message number of a Qt event for the filter, 0 for events it does not name.
uint32_t MessageNumberOf(const QEvent* event, uintptr_t& wParam, intptr_t& lParam);
