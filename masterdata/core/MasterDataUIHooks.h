#pragma once
// What the master-data files need of the UI: message dialogs and status windows during long
// operations. The UI library installs real windows at its start; without it the calls show
// nothing (a status window is a silent object) and dialogs answer OK.

#include <QString>
#include <functional>
#include <memory>

// Dialog types, the button set {OK} and the OK result of the message dialogs, numbered as the
// UI's own dialogs number them; in a namespace because the UI declares the same names.
namespace mdhooks {
enum : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
enum : int { mbOK = 4 };
enum : int { mrOk = 1 };
}  // namespace mdhooks

// A status window with a progress bar; its creator frees it.
class TMasterDataStatus {
public:
    virtual ~TMasterDataStatus() = default;
    virtual void Show() {}
    virtual void SetText2(const QString& text) { fText2 = text; }
    virtual QString Text2() const { return fText2; }
    virtual void SetMin(int n) { (void)n; }
    virtual void SetMax(int n) { (void)n; }
    virtual void SetPosition(int n) { (void)n; }
    // Keeps the window responsive in long loops.
    virtual void idle() {}

private:
    QString fText2;
};

struct TMasterDataUIHooks {
    // message, dialog type, button set; answers the modal result.
    std::function<int(const QString& message, int dlgType, int buttons)> MessageDlgEx;
    // head text, second text, maximum, disable-parent flag.
    std::function<std::unique_ptr<TMasterDataStatus>(const QString& head, const QString& text2,
                                              int maximum, bool disableParent)>
        CreateWinStatus;
    // "Konvertiere Datenbank...", maximum 100, on top, shown after 500 ms unless shown.
    std::function<std::unique_ptr<TMasterDataStatus>()> CreateConvertDatabaseStatus;
};

// Installs the hooks (empty members stay inactive); answers the previous ones.
TMasterDataUIHooks SetMasterDataUIHooks(TMasterDataUIHooks hooks);

int MessageDlgEx(const QString& message, int dlgType, int buttons);
std::unique_ptr<TMasterDataStatus> CreateWinStatus(const QString& head, const QString& text2, int maximum,
                                            bool disableParent);
std::unique_ptr<TMasterDataStatus> CreateConvertDatabaseStatus();
