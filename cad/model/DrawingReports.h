#pragma once
// Faults in a drawing's input (a missing block, a bad barcode) that painting meets again on
// every pass: each text is told once per drawing, on the UI thread in a dialog, elsewhere in
// the log, and the work goes on.

#include <QString>
#include <mutex>
#include <set>

class tDrawingReports {
public:
    tDrawingReports() = default;
    tDrawingReports(const tDrawingReports&) = delete;
    tDrawingReports& operator=(const tDrawingReports&) = delete;

    // Tells text (with the detail of this case, when given) unless text was told before;
    // false then.
    bool Report(const QString& text, const QString& detail = QString());
    bool WasReported(const QString& text) const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex fLock;
    std::set<QString> fReported;
};
