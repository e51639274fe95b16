#pragma once
// Drives a modal window from the event loop the way a user would.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Once a modal window is up, calls act with it (from inside its modal loop). A window that
// act leaves open is closed after a while, so that a failing test ends. The wait for the
// window is generous: a loaded machine running sanitizer builds in parallel is slow to show it.
inline void WhenModal(std::function<void(QWidget*)> act,
                      QDeadlineTimer giveUp = QDeadlineTimer(30000)) {
    QTimer::singleShot(5, [act, giveUp] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            QPointer<QWidget> guard(modal);
            // Keys go where the focus is, and focus needs an active window.
            modal->activateWindow();
            (void)QTest::qWaitForWindowActive(modal, 10000);
            act(modal);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->close();
            });
        } else if (!giveUp.hasExpired()) {
            WhenModal(act, giveUp);
        }
    });
}
