#pragma once
// QUORDialogs: the one way every part of the program asks the user: a message form of our
// own with a title, an icon, the word-wrapped message, a row of buttons, an optional
// don't-show-again box (whose answer the autosave document remembers) and further check
// boxes. The routines answer the modal result of the pressed button. ShowMessageDlg is the
// foundation's; DialogsStart installs this form behind it.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/EnumSet.h"
#include "platform/rtl/Guid.h"
#include "ui/forms/winbase.h"

class TCheckBox;
class TButton;
class TQuorWinLabel;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

constexpr TModalResult mrAll = 12;
constexpr TModalResult mrNoToAll = 13;
constexpr TModalResult mrYesToAll = 14;
// Alt+F9 in a dialog that allows it.
constexpr TModalResult mrAltF9 = 255;

// Replaces a button's caption: (kind, caption in/out).
using TGetBtnCaptionProc = std::function<void(TMsgDlgBtn button, QString& caption)>;

class TMsgDlgConfigCheckBoxConfig {
public:
    explicit TMsgDlgConfigCheckBoxConfig(const QString& caption) : Caption(caption) {}
    QString Caption;
    bool Checked = false;
};

// Every setting of one dialog.
class TMsgDlgConfig {
public:
    TMsgDlgConfig() = default;
    // Yes and No, a confirmation.
    static std::unique_ptr<TMsgDlgConfig> CreateConfirmation(const QString& msg);

    QString Head;  // empty: the title of the dialog type
    QString Msg;
    TMsgDlgType DlgType = mtWarning;
    TMsgDlgButtons Buttons;
    int HelpCtx = 0;
    int X = -1;  // negative: not set
    int Y = -1;
    QString HelpFileName;
    TMsgDlgBtn DefaultButton = mbYes;
    bool AF9 = false;  // Alt+F9 closes with 255
    QString DontShowAgainID;
    bool DontShowAgainDefault = false;
    TGetBtnCaptionProc OnGetBtnCaption;
    // Further check boxes in order; their Checked is written back after the dialog.
    std::vector<std::unique_ptr<TMsgDlgConfigCheckBoxConfig>> Checkboxes;

    TMsgDlgConfigCheckBoxConfig* AddCheckBox(const QString& caption);
};

// The form that is shown.
class TQuorMessageForm : public TQuorBaseForm {
public:
    explicit TQuorMessageForm(TComponent* owner);
    ~TQuorMessageForm() override;

    bool AltF9 = false;
    TMsgDlgButtons Buttons;
    int HelpContext = 0;
    QString HelpFile;

    // The text Ctrl+C puts on the clipboard.
    QString DialogText() const;
    // Lays the buttons out in one centred row near the bottom.
    void ArrangeButtons();
    TQuorWinLabel* MessageLabel() const { return fMessage; }
    TButton* DefaultBtn() const { return fDefault; }
    TButton* CancelBtn() const { return fCancel; }
    // The check boxes in the order added.
    const std::vector<TCheckBox*>& CheckBoxes() const { return fCheckBoxes; }

protected:
    void KeyDown(int& key, TShiftState shift) override;
    void KeyPress(int& key) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend std::unique_ptr<TQuorMessageForm> CreateMessageForm(TMsgDlgConfig& config);
    friend TCheckBox* AddMessageCheckBox(TQuorMessageForm* form, const QString& caption,
                                         bool checked);
    TQuorWinLabel* fMessage = nullptr;
    TButton* fDefault = nullptr;
    TButton* fCancel = nullptr;
    std::vector<TCheckBox*> fCheckBoxes;
    bool fTrackersPaused = false;
};

int MessageDlgFull(const QString& head, const QString& msg, TMsgDlgType dlgType,
                   TMsgDlgButtons buttons, int helpCtx, int x, int y, const QString& helpFileName,
                   TMsgDlgBtn defaultButton, bool af9, const QString& dontShowAgainID,
                   bool dontShowAgainDefault, const TGetBtnCaptionProc& onGetBtnCaption);
int MessageDlgEx(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                 TMsgDlgBtn defaultButton, const QString& dontShowAgainID = QString(),
                 bool dontShowAgainDefault = false,
                 const TGetBtnCaptionProc& onGetBtnCaption = nullptr);
int MessageDlgHead(const QString& head, const QString& msg, TMsgDlgType dlgType,
                   TMsgDlgButtons buttons, int helpCtx, TMsgDlgBtn defaultButton,
                   const QString& dontShowAgainID = QString(), bool dontShowAgainDefault = false);
// The whole dialog; may change the configuration's DefaultButton and its boxes' Checked. Off
// the UI thread the dialog is shown by the UI thread while the caller waits.
int ExecuteMessageDlg(TMsgDlgConfig& config);

// Builds and lays out the form; the caller shows and frees it.
std::unique_ptr<TQuorMessageForm> CreateMessageForm(TMsgDlgConfig& config);
// Adds one check box at the bottom of the form.
TCheckBox* AddMessageCheckBox(TQuorMessageForm* form, const QString& caption, bool checked);
void GetMsgDlgTitle(TMsgDlgType dlgType, QString& text);
void GetMsgDlgButtonCaption(TMsgDlgBtn button, QString& text);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);
// The Ctrl key is down (through the key-state facade).
bool IsCtrlKeyDown();

// The class of every check box of message forms (the class library's check box until the
// edits module installs its own).
using TMessageCheckBoxFactory = std::function<TCheckBox*(TComponent* owner)>;
void SetMessageCheckBoxClass(TMessageCheckBoxFactory factory);

// When on, dialogs with a don't-show-again key answer their default button without showing
// (unless Ctrl is down). Off; nothing in the program switches it on.
extern bool ServiceModeSwitch;

// A service that takes the dialogs of some threads (or all) instead of showing them;
// nothing in the program registers one.
class IQuorThreadDialogHandling {
public:
    static constexpr TGUID IID{
        0xDF76585B, 0xC7C3, 0x4046, {0x85, 0x4B, 0x80, 0xB3, 0xA2, 0x3E, 0x36, 0xA4}};
    virtual ~IQuorThreadDialogHandling() = default;
    virtual bool IsRedirectingAllDialogs() = 0;
    virtual void HandThreadMessage(uint64_t threadId, const QString& msg) = 0;
    virtual bool IsThreadRedirected(uint64_t threadId) = 0;
};

// The Help button: shows the help of the context (none is installed: the button does nothing).
extern std::function<void(int helpContext, const QString& helpFile)> MessageDlgHelpHook;

// The module start: the foundation's ShowMessageDlg shows this form.
void DialogsStart();
