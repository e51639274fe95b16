/*
 * Records what the user does with controls, one text line per action, while a log is installed.
 * LogControlAction collects the parts of the line: prefix, form, control name, text or action,
 * extra and class name. It puts a time stamp before them, stores the line at the top of the
 * current log and also hands it to SendLogLine. Without a log it does nothing at all.
 */
#include "ui/forms/quorcontrollog.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QStringList>
#include <cstdlib>
#include <typeinfo>

#include "foundation/winlog.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "ui/forms/SRProtectedControlManager.h"

namespace {
std::unique_ptr<TControlActionLog>& CurrentLog() {
    static std::unique_ptr<TControlActionLog> log;
    return log;
}

// The locale's short date and long time; the settings spell minutes "nn".
QString NowText() {
    const TFormatSettings& fs = FormatSettings();
    const QDateTime now = DateTimeToQDateTime(Now());
    QString time = fs.LongTimeFormat;
    // Qt's format letters for minutes are "mm"; "nn" would not be replaced by a number.
    time.replace(QLatin1String("nn"), QLatin1String("mm"));
    return now.toString(fs.ShortDateFormat) + QLatin1Char(' ') + now.toString(time);
}

QString FormNameOf(const TComponent* c) {
    // A menu item has no widget, so its form is found through the owner of its main menu. Items of
    // other menus get an empty name.
    if (auto* item = dynamic_cast<const TMenuItem*>(c)) {
        auto* menu = dynamic_cast<TMainMenu*>(item->GetParentMenu());
        auto* owner = menu ? dynamic_cast<TControl*>(menu->Owner()) : nullptr;
        TForm* form = owner ? GetParentForm(owner->Widget()) : nullptr;
        return form ? form->Name() : QString();
    }
    if (auto* control = dynamic_cast<const TControl*>(c)) {
        TForm* form = GetParentForm(control->Widget());
        // A form gets no form name of its own, as its name already follows as the control's name
        // in the log line.
        if (form && form != static_cast<const QWidget*>(control->Widget())) return form->Name();
    }
    return QString();
}
}  // namespace

TControlActionLog* ControlActionLog() { return CurrentLog().get(); }

// Destroys the previous log, so a pointer obtained earlier from ControlActionLog() must not be
// used afterwards. Null switches the logging off.
void SetControlActionLog(std::unique_ptr<TControlActionLog> log) { CurrentLog() = std::move(log); }

QString ObjectClassName(const TObject* object) {
    if (!object) return QString();
    // Dereferencing gives the class the object really has, not the declared TObject.
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // The demangled text comes from malloc and belongs to the caller; free accepts null after a
    // failure, when the mangled name is used.
    std::free(plain);
    // Templates and namespaces add nothing a reader of the log needs.
    if (int lt = name.indexOf(QLatin1Char('<')); lt >= 0) name.truncate(lt);
    // Has to follow the cut at "<": "ui::TGrid<ns::Row>" first becomes "ui::TGrid" and then
    // "TGrid", while the last "::" of the full name lies inside the brackets.
    if (int colon = name.lastIndexOf(QLatin1String("::")); colon >= 0) name = name.mid(colon + 2);
    return name;
}

QString ProtectedText(const TComponent* aControl, const QString& aText) {
    return ProtectedControlManager().IsProtectedControl(aControl) ? kProtectedText : aText;
}

void LogControlAction(const TComponent* aControl, const QString& aAction, const QString& aExtra) {
    TControlActionLog* log = ControlActionLog();
    if (!log) return;
    QStringList parts;
    auto add = [&parts](const QString& s) {
        // Empty parts are dropped, so the line has no doubled separators.
        if (!s.isEmpty()) parts << s;
    };
    add(log->Prefix());
    if (aControl) {
        add(FormNameOf(aControl));
        add(aControl->Name());
        auto* control = dynamic_cast<const TControl*>(aControl);
        QWidget* w = control ? control->Widget() : nullptr;
        // A component without a widget gives null here, and the cast passes null on, so menu items
        // fall through to the next branch.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(ProtectedText(aControl, button->text()));
            add(aAction);
        } else if (auto* item = dynamic_cast<const TMenuItem*>(aControl)) {
            add(item->Caption());
            add(aAction);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A password never reaches the log, registered or not.
            add(edit->echoMode() == QLineEdit::Normal ? ProtectedText(aControl, edit->text())
                                                      : kProtectedText);
            add(aAction);
        } else {
            // For other controls the action itself may be replaced by the protected text.
            add(ProtectedText(aControl, aAction));
        }
        add(aExtra);
        add(ObjectClassName(aControl));
    } else {
        add(aAction);
    }
    const QString line = NowText() + QStringLiteral(" - ") + parts.join(QStringLiteral(" / "));
    // The newest line stands first, so the loop below trims the oldest ones from the end. A
    // button's parts may read "fmMain / btnSave / Save / Click / TButton".
    log->Lines().Insert(0, line);
    SendLogLine(line, kActionLogLevel);
    while (log->Lines().Count() > kActionLogMaxLines) log->Lines().Delete(log->Lines().Count() - 1);
}
