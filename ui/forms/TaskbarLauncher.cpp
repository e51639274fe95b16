/*
 * Turns progress values and states into launcher-entry signals. Both setters store what they get,
 * and Send builds one message from the stored share and state and passes it to the sink.
 */
#include "ui/forms/TaskbarLauncher.h"

#include <QDBusConnection>
#include <QVariantMap>

TLauncherEntryTaskbar::TLauncherEntryTaskbar(const QString& desktopFile,
                                             std::function<void(const QDBusMessage&)> sink)
    : fAppUri(QStringLiteral("application://") + desktopFile), fSink(std::move(sink)) {
    if (!fSink) fSink = [](const QDBusMessage& m) { QDBusConnection::sessionBus().send(m); };
}

void TLauncherEntryTaskbar::SetProgressValue(int done, int total) {
    // 3 of 4 gives 0.75; a total of zero or less gives 0, which also avoids the division.
    fProgress = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    // In other states the share is only kept, and goes out once the state becomes Normal.
    if (fState == Normal) Send();
}

void TLauncherEntryTaskbar::SetProgressState(TState state) {
    fState = state;
    Send();
}

void TLauncherEntryTaskbar::Send() {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/karvell/launcher"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // An indeterminate state shows the entry without a known share.
    properties.insert(QStringLiteral("progress"), fState == Normal ? fProgress : 0.0);
    properties.insert(QStringLiteral("progress-visible"), fState != NoProgress);
    signal << fAppUri << properties;
    fSink(signal);
}
