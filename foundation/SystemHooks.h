#pragma once
// Hooks through which the foundation reaches the UI library, which installs them at its
// module start. An empty hook means the feature is not active. (The control-visibility hook
// is in Basics.h.)

#include <QString>
#include <atomic>
#include <functional>

// True while the fatal-error report window is shown (and when the program ends from it).
extern std::atomic<bool> FatalErrorReportActive;

// Message dialog: text, dialog type (0 = warning), key under which the user can silence the
// message (empty: always shown), default of that choice; answers the modal result.
using TShowMessageDlgHook =
    std::function<int(const QString& text, int dlgType, const QString& key, bool defaultChoice)>;
// Installs the dialog; answers the previous hook.
TShowMessageDlgHook SetShowMessageDlgHook(TShowMessageDlgHook hook);
// Shows the message through the installed dialog. Without one (no UI) the message goes to
// the log window at level 1 and the answer is 1 (OK), as if the user had closed it.
int ShowMessageDlg(const QString& text, int dlgType = 0, const QString& key = QString(),
                   bool defaultChoice = false);
