#pragma once
// Drives a modal window from the event loop the way a user would.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Once a modal window is up, calls act with it (from inside its modal loop). A window that
// act leaves open is closed after a while, so that a failing test ends.
inline void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 400) {
    QTimer::singleShot(5, [act, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            QPointer<QWidget> guard(modal);
            act(modal);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->close();
            });
        } else if (triesLeft > 0) {
            WhenModal(act, triesLeft - 1);
        }
    });
}
