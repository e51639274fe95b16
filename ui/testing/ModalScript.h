#pragma once
// ModalScript: answers the modal windows a test opens, in the order queued, from inside their
// modal loops; a window that stays open 5 seconds fails the test and is closed.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalScript {
public:
    using TAnswer = std::function<void(QWidget* modal)>;
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Queues an answer for the next modal window that shows.
    ModalScript& Answer(TAnswer answer);
    int Pending() const { return int(fAnswers.size()); }
    int Answered() const { return fAnswered; }
    // The watchdog's limit in milliseconds (5000 by default).
    void SetTimeout(int ms) { fTimeoutMs = ms; }

private:
    void Poll();
    std::deque<TAnswer> fAnswers;
    QTimer fPoll;
    QTimer fWatchdog;
    QPointer<QWidget> fLastModal;
    int fAnswered = 0;
    int fTimeoutMs = 5000;
};
