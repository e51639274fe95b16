#pragma once
// TaskbarLauncher: the taskbar progress of desktops that show it on the program's launcher
// entry (the launcher-entry D-Bus signal with "progress" and "progress-visible").

#include <QDBusMessage>
#include <QString>
#include <functional>

#include "ui/forms/unStatus.h"

class TLauncherEntryTaskbar : public TaskbarProgress {
public:
    // The desktop file of the program names its entry; the sink sends each signal (the
    // session bus by default).
    explicit TLauncherEntryTaskbar(const QString& desktopFile = QStringLiteral("karvell.desktop"),
                                   std::function<void(const QDBusMessage&)> sink = nullptr);
    void SetProgressValue(int done, int total) override;
    void SetProgressState(TState state) override;

private:
    void Send();
    QString fAppUri;
    std::function<void(const QDBusMessage&)> fSink;
    double fProgress = 0;
    TState fState = NoProgress;
};
