#pragma once
// Collects the error reports made while it lives in place of the installed hook, which it
// gives back at its end. A collected report returns to its caller, so the code after it runs.

#include <QString>
#include <QStringList>

#include "foundation/Basics.h"

class TErrorReports {
public:
    TErrorReports() {
        fPrevious = SetErrorReportHook(
            [this](const QString& proc, const QString& text, const std::exception*) {
                procs << proc;
                texts << text;
            });
    }
    ~TErrorReports() { SetErrorReportHook(fPrevious); }
    TErrorReports(const TErrorReports&) = delete;
    TErrorReports& operator=(const TErrorReports&) = delete;

    int Count() const { return int(procs.size()); }
    // The last report's procedure and text; empty when none came.
    QString LastProc() const { return procs.isEmpty() ? QString() : procs.last(); }
    QString LastText() const { return texts.isEmpty() ? QString() : texts.last(); }

    QStringList procs, texts;

private:
    TErrorReportHook fPrevious;
};
