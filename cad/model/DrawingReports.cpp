/*
 * Remembers which fault texts were told, so that repeated painting does not tell them again.
 * Report records the text under the lock, then shows it after the lock is released, so a thread
 * that reports or asks meanwhile does not wait for an open dialog.
 */
#include "cad/model/DrawingReports.h"

#include <QCoreApplication>
#include <QThread>

#include "foundation/SystemHooks.h"
#include "foundation/winlog.h"

namespace {

// Without an application object there is one thread, and it is the one a user watches.
bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

bool tDrawingReports::Report(const QString& text, const QString& detail) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        // The insert is also the test, so one of two racing threads wins. The key leaves out
        // detail: a second case of the same text stays silent.
        if (!fReported.insert(text).second) return false;
    }
    const QString shown = detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
    if (OnUiThread())
        ShowMessageDlg(shown, 1);
    else
        SendLogLine(shown, 1);
    return true;
}

bool tDrawingReports::WasReported(const QString& text) const {
    std::lock_guard<std::mutex> lock(fLock);
    return fReported.count(text) != 0;
}

size_t tDrawingReports::Count() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fReported.size();
}

void tDrawingReports::Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    fReported.clear();
}
