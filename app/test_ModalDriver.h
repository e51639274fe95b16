#pragma once
// Drives a modal window from the event loop the way a user would.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Keeps a WhenModal poll going. Once it is gone the poll stops, so that an act holding
// references to a test's locals never runs after that test (or loop round) has ended.
class [[nodiscard]] TModalDriver {
public:
    TModalDriver() : FAlive(std::make_shared<bool>(true)) {}
    TModalDriver(const TModalDriver&) = delete;
    TModalDriver& operator=(const TModalDriver&) = delete;
    TModalDriver(TModalDriver&&) = default;
    ~TModalDriver() {
        if (FAlive) *FAlive = false;
    }
    std::shared_ptr<const bool> Alive() const { return FAlive; }

private:
    std::shared_ptr<bool> FAlive;
};

namespace modaldriver {
inline void Poll(std::function<void(QWidget*)> act, QDeadlineTimer giveUp,
                 std::shared_ptr<const bool> alive) {
    QTimer::singleShot(5, [act, giveUp, alive] {
        if (!*alive) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            QPointer<QWidget> guard(modal);
            // Keys go where the focus is, and focus needs an active window.
            modal->activateWindow();
            (void)QTest::qWaitForWindowActive(modal, 10000);
            if (!*alive) return;
            act(modal);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->close();
            });
        } else if (!giveUp.hasExpired()) {
            Poll(act, giveUp, alive);
        }
    });
}
}  // namespace modaldriver

// Once a modal window is up, calls act with it (from inside its modal loop), as long as the
// returned driver lives. A window that act leaves open is closed after a while, so that a
// failing test ends. The wait for the window is generous: a loaded machine running sanitizer
// builds in parallel is slow to show it.
inline TModalDriver WhenModal(std::function<void(QWidget*)> act,
                              QDeadlineTimer giveUp = QDeadlineTimer(30000)) {
    TModalDriver driver;
    modaldriver::Poll(std::move(act), giveUp, driver.Alive());
    return driver;
}
