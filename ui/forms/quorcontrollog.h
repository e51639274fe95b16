#pragma once
// quorcontrollog: the UI action log. User actions on framework controls (clicks, exits) become
// time-stamped lines, the newest 1000 kept and each sent to the log window at level 64. Active
// only while an action log object is set; nothing in the program sets one by default.

#include <QString>
#include <memory>

#include "platform/rtl/StringList.h"

class TComponent;

class TControlActionLog : public TObject {
public:
    // Newest line first.
    TStringList& Lines() { return fLines; }
    const TStringList& Lines() const { return fLines; }
    // Starts every line.
    QString Prefix() const { return fPrefix; }
    void SetPrefix(const QString& prefix) { fPrefix = prefix; }

private:
    TStringList fLines;
    QString fPrefix;
};

inline constexpr int kActionLogMaxLines = 1000;
inline constexpr int kActionLogLevel = 64;

// The current action log (none at start). Setting one frees the previous.
TControlActionLog* ControlActionLog();
void SetControlActionLog(std::unique_ptr<TControlActionLog> log);

// Writes one line for the action on the control (a control, a menu item or none) while a log
// is set: prefix, form name, control name, caption or text (masked when protected), action,
// extra text and class name, joined by " / ".
void LogControlAction(const TComponent* aControl, const QString& aAction,
                      const QString& aExtra = QString());

// "PROTECTED" for a protected control, else the text.
QString ProtectedText(const TComponent* aControl, const QString& aText);
inline const QString kProtectedText = QStringLiteral("PROTECTED");

// The class name of the object as the program spells it ("TQuorEdit").
QString ObjectClassName(const TObject* object);
