/*
 * A 5 ms timer looks for the active modal widget; it keeps firing inside a modal event loop, so
 * Poll runs while the test is blocked there. Each newly seen window restarts the watchdog and
 * takes at most one queued answer.
 */
#include "ui/testing/ModalScript.h"

#include <gtest/gtest.h>

#include <QApplication>

ModalScript::ModalScript() {
    fPoll.setInterval(5);
    QObject::connect(&fPoll, &QTimer::timeout, [this] { Poll(); });
    fPoll.start();
    fWatchdog.setSingleShot(true);
    QObject::connect(&fWatchdog, &QTimer::timeout, [this] {
        ADD_FAILURE() << "A modal window stayed open longer than " << fTimeoutMs << " ms";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

ModalScript::~ModalScript() {
    fPoll.stop();
    fWatchdog.stop();
}

ModalScript& ModalScript::Answer(TAnswer answer) {
    fAnswers.push_back(std::move(answer));
    return *this;
}

void ModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        fWatchdog.stop();
        // Forgetting the window lets the same one, shown again later, take a new answer.
        fLastModal = nullptr;
        return;
    }
    if (modal == fLastModal) return;
    fLastModal = modal;
    fWatchdog.start(fTimeoutMs);
    // The watchdog is already running here, so an unanswered window still times out.
    if (fAnswers.empty()) return;
    TAnswer answer = std::move(fAnswers.front());
    fAnswers.pop_front();
    ++fAnswered;
    answer(modal);
}
