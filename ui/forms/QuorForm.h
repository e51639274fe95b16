#pragma once
// QuorForm: the sized form every dialog and window of the framework derives from, with the
// framework's keys: Enter moves to the next field, Esc aborts.

#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "ui/forms/fatalerr.h"
#include "ui/forms/winbase.h"

class TQuorXMLNode;
class TQuorHelperModal;
class TQuorPanel;
class TquorControlPanel;
class TQuorCustomVerticalLabel;
class TApplicationEvents;
class IContextHelpProcessor;
class TBitmap;
class TStringList;

// Developer checks, off: warn about a form whose border is no dialog border, about focusing a
// control that cannot take the focus, and about dialogs higher than MaxDialogHeight.
extern bool DeveloperWarnings;
extern bool DesignWarnings;
// While set, a new sized form keeps the place the platform gives it instead of standing
// centred on the main form (off).
extern bool KeepNewFormPosition;
// Called by ShowModalParent before the parent shows this form (none installed).
extern std::function<void()> ModalParentHook;
// The screen-print service: kind, text, 0, count, bitmap, four zeros and two switches (none
// installed).
using TScreenPrintHook =
    std::function<void(TDruckeScreenTyp kind, const QString& text, int, int count, TBitmap* bitmap,
                       int, int, int, int, bool, bool)>;
extern TScreenPrintHook ScreenPrintHook;
// Makes the status bar a sized form shows (the framework's own when none is set).
extern std::function<TCustomControl*(TComponent* owner)> StatusBarClass;

// A key the event hub hands to the active sized form while a legacy host window is set.
using TGlobalKeyEvent = std::function<void(TObject* sender, int& key, TShiftState shift, bool up)>;

using TFocusInNextFieldEvent = std::function<void(TObject* sender, bool& handled)>;

class TQuorSizedForm : public TQuorBaseForm {
public:
    explicit TQuorSizedForm(TComponent* owner);
    TQuorSizedForm(TComponent* owner, const QString& name);
    ~TQuorSizedForm() override;
    // Creates the form and names it.
    template <class F = TQuorSizedForm>
    static F* CreateWithName(TComponent* owner, const QString& name) {
        auto* form = new F(owner);
        form->SetName(name);
        return form;
    }

    // The Close entry of the window menu: while off the window manager's close is refused
    // (closing from code still works).
    void SetCloseButtonEnabled(bool enabled);
    bool CloseButtonEnabled() const { return fCloseButtonEnabled; }

    // A status bar along the bottom, below the bottom bar; made on first use.
    bool ShowStatusBar() const { return fShowStatusBar; }
    void SetShowStatusBar(bool value);
    TCustomControl* StatusBar() const { return fStatusBar; }

    // A copy of the whole window as the screen shows it, its frame included, for the caller
    // to keep.
    std::unique_ptr<TBitmap> MakeScreenshot();
    // Hands a copy of the whole window (or of its client area) to the screen-print service,
    // when one is installed.
    void ScreenPrint(bool onlyClient);
    // Every font of the controls inside, one line each; lines of fonts that are not the
    // control font at 8 points start with "!!!!! ". Without a parent the form is walked and
    // the list starts with its name and a line of "=".
    std::unique_ptr<TStringList> CreateFontLog(QWidget* parent = nullptr);

    // The form's control panel, watched while set.
    TquorControlPanel* ControlPanel() const { return fControlPanel; }
    void SetControlPanel(TquorControlPanel* panel);

    // A title read from bottom to top in a band along the left edge (none while empty).
    QString LeftTitle() const { return fLeftTitle; }
    void SetLeftTitle(const QString& value);
    TQuorPanel* LeftPanel() const { return fLeftPanel; }

    // Stored switches for an automatic tab order; setting one clears the other.
    bool AutoTaborder() const { return fAutoTabOrder; }
    void SetAutoTaborder(bool value);
    bool AutoTabOrderVert() const { return fAutoTabOrderVert; }
    void SetAutoTabOrderVert(bool value);
    // The form as designed; nothing fills them.
    QString DesignCaption() const { return fDesignCaption; }
    int DesignClientHeight() const { return fDesignClientHeight; }
    int DesignClientWidth() const { return fDesignClientWidth; }

    // F1 shows the help of that form instead of this one's.
    TQuorSizedForm* ContextHelpFowardedForm() const { return fContextHelpFowardedForm; }
    void SetContextHelpFowardedForm(TQuorSizedForm* form) { fContextHelpFowardedForm = form; }
    const std::shared_ptr<IContextHelpProcessor>& ContextHelpProcessor() const {
        return fContextHelpProcessor;
    }

    // Called by the event hub with the keys while a legacy host window is set.
    TGlobalKeyEvent GlobalKeyEvent;

    // Enter moves the focus to the next field (True at creation).
    bool EnterInNextField() const { return fEnterInNextField; }
    void SetEnterInNextField(bool value) { fEnterInNextField = value; }
    // Moving onto a button with Enter clicks it (False at creation).
    bool ButtonClickDirekt() const { return fButtonClickDirekt; }
    void SetButtonClickDirekt(bool value) { fButtonClickDirekt = value; }
    // Esc gives mrAbort and closes the form (True at creation).
    bool ESCAbort() const { return fESCAbort; }
    void SetESCAbort(bool value) { fESCAbort = value; }

    // Label and button accelerators are off.
    bool NoHotkeys() const { return fNoHotkeys; }
    void SetNoHotkeys(bool value) { fNoHotkeys = value; }
    // A label whose accelerator is typed is clicked itself (else its focus control's button).
    bool AllowLabelHotkeys() const { return fAllowLabelHotkeys; }
    void SetAllowLabelHotkeys(bool value) { fAllowLabelHotkeys = value; }

    // Translates the form's texts (done before the first showing when the program language
    // is not German).
    void Translate();
    // The form reads from the right and its controls are mirrored (done once before the first
    // showing when the program language is written from right to left).
    void ApplyRightToLeftLayout();
    // Whether the form reads from the right: decided by the language at its first showing,
    // until then the program's.
    bool RightToLeft() const;

    // Moves to the next field; with ButtonClickDirekt a button reached so is clicked.
    // OnFocusInNextField may take the move over.
    void FocusInNextField();
    TFocusInNextFieldEvent OnFocusInNextField;

    // Controls asked (messages 2028 and 2032) whether they take Enter or Esc themselves,
    // after the active control; each is watched and leaves the list when freed.
    void RegisterKeyControl(TControl* control);
    void UnregisterKeyControl(TControl* control);
    // Control classes that keep the Enter key in every sized form (and classes derived).
    template <class T>
    static void RegisterEnterKeyClass() {
        EnterKeyClasses().push_back(
            [](const QObject* o) { return dynamic_cast<const T*>(o) != nullptr; });
    }
    static bool IsEnterKeyClass(const QObject* control);
    // Module end: the list is empty again.
    static void ClearEnterKeyClasses() { EnterKeyClasses().clear(); }

    // The focused control (a parent form's on this one's behalf when set). Setting it on a
    // visible form takes a control only when it and all its parents are visible and enabled.
    QWidget* ActiveControl() const;
    void SetActiveControl(TControl* control);
    // The form whose active control stands for this one's.
    void SetParentForm(TQuorSizedForm* form) { fParentForm = form; }

    // Above 0 the form refuses to close.
    void BeginLoading() { ++fInLoading; }
    void EndLoading() { --fInLoading; }
    bool InLoading() const { return fInLoading > 0; }

    // Fired after the form is shown and on ReRun.
    TNotifyEvent OnRun;
    TNotifyEvent OnAltF8;
    TNotifyEvent OnAltF9;
    // Runs DoRun from the message loop.
    void ReRun();
    // Runs method(sender) later, from the message loop on the UI thread.
    void RunMethod(TObject* sender, std::function<void(TObject* sender)> method);

    // Mouse messages that reach the capture form outside this form are reported here, in
    // the capture form's client coordinates.
    TQuorSizedForm* CaptureForm() const { return fCaptureForm; }
    void SetCaptureForm(TQuorSizedForm* form);
    TMouseEvent OnCaptureMouseDown;
    TMouseEvent OnCaptureMouseUp;
    TMouseMoveEvent OnCaptureMouseMove;
    // The bounds in screen coordinates (through the parent when embedded).
    QRect BoundsRectScreen() const;

    // Keeps a fixed-border form reachable on a small screen: when the form does not fit the
    // work area it shrinks to it and scrolls. Unless forced, only below 1024 x 768.
    void CheckForScrollBars(bool forceCheck);

    // The colour scheme changed: the bottom bar takes its colour.
    static void BroadcastSchemeChanged();

    // A bar along the bottom for the form's buttons, made when first switched on.
    bool ShowBottomControlBar() const { return fShowBottomControlBar; }
    void SetShowBottomControlBar(bool value);
    TQuorPanel* BottomControlBar() const { return fBottomControlBar; }

    // Remembered geometry: <topform>/<form> under the autosave document's root element.
    // Stored geometry of a lower VERSION than this is ignored (0 at creation).
    int AutoSaveVersion() const { return fAutoSaveVersion; }
    void SetAutoSaveVersion(int value) { fAutoSaveVersion = value; }
    // Stored geometry and the user leave the width / height as they are.
    bool FixedFormWidth() const { return fFixedWidth; }
    void SetFixedFormWidth(bool value) { fFixedWidth = value; }
    bool FixedFormHeight() const { return fFixedHeight; }
    void SetFixedFormHeight(bool value) { fFixedHeight = value; }
    // Geometry was applied from the autosave document.
    bool GotPosFromXML() const { return fGotPosFromXML; }
    // Configurations are not to be loaded again when the form shows; set on a modal child
    // shown again after a newer one ended (stored only).
    bool IgnoreLoadConfig() const { return fIgnoreLoadConfig; }
    void SetIgnoreLoadConfig(bool value) { fIgnoreLoadConfig = value; }

    virtual QString GetAutosaveName() const { return Name(); }
    // The element of the topmost parent form under root (none without a parent form).
    virtual TQuorXMLNode* GetAutosaveParentNode(TQuorXMLNode* root, bool create);
    // The form's element inside parentNode (or the parent node found from root).
    virtual TQuorXMLNode* GetAutosaveNode(TQuorXMLNode* root, bool create,
                                          TQuorXMLNode* parentNode = nullptr);
    // Applies stored geometry, kept inside the work areas; never raises. False: nothing
    // stored, a lower VERSION or an unreadable element.
    virtual bool LoadGeometry(TQuorXMLNode* root, bool readWidth, bool readHeight,
                              bool handleWindowState);
    // Stores the geometry; a failure (e.g. a name that is no XML name) is logged and
    // nothing is written.
    virtual void SaveGeometry(TQuorXMLNode* root);
    // The same on the program-wide autosave document.
    bool AutoLoad(bool readWidth, bool readHeight, bool handleWindowState);
    void AutoSave();

    // Shows child embedded in this form's client area and waits for its modal result; the
    // child's caption, menu and key preview serve this form meanwhile. Children stack: a
    // visible one is hidden and comes back when the newer one ends. Everything changed here
    // is restored on every way out. Unless dontHide, the child's drawing is suspended and it
    // is closed afterwards; with finalRedraw it is drawn again at the end.
    virtual int ShowModalChild(TQuorSizedForm* child, bool dontHide = false,
                               bool finalRedraw = true);
    // The same, running proc in place of the loop; the child ends when proc returns.
    virtual int ShowModalChildProc(TQuorSizedForm* child, std::function<void()> proc,
                                   bool dontHide = false, bool finalRedraw = true);
    // Shows this form as a modal child of parentForm.
    virtual int ShowModalParent(TQuorSizedForm* parentForm, bool finalRedraw = true);
    // Shows this form as a modal child of parentForm running proc; the child stays shown.
    virtual int ShowModalParentProc(TQuorSizedForm* parentForm, std::function<void()> proc);
    // The platform's modal loop, or the helper's when the form is shown inside another.
    TModalResult ShowModal() override;
    // Shows the form modally and runs proc from its loop; the form then closes with mrOk.
    int ShowModalProc(std::function<void()> proc);
    bool InModalProc() const { return fInModalProc; }
    // Embeds the form in parent with the alignment, borderless; a parent on a form gets a
    // helper that runs this form's modal loop there.
    void ShowIn(TWinControl* parent, TAlign align);
    // Shows the form modally inside this panel of another form.
    TWinControl* HelpPanel() const { return fHelpPanel; }
    void SetHelpPanel(TWinControl* panel);
    // Shows the form as a stay-on-top tool window for f (which, itself a tool window, is
    // disabled meanwhile); tool windows keep their geometry when hidden and shown.
    void ShowAsToolWindow(TQuorSizedForm* f);
    virtual bool GetIsToolWindow() const { return fIsToolWindow; }
    // The form in whose place this one is shown as a tool window by ShowModal.
    TQuorSizedForm* HelpForm() const { return fHelpForm; }
    void SetHelpForm(TQuorSizedForm* form);
    // Height at a help panel (0: the panel's height - 15).
    int DefaultHeight() const { return fDefaultHeight; }
    void SetDefaultHeight(int value) { fDefaultHeight = value; }
    // Without stored geometry: at the help panel, or at 0,0 when not inside the main form and
    // the desktop.
    void TrySetStdPos();
    // Keeps the form at the right edge of another form, RightLeft from it and RightTop down.
    TForm* RightParent() const { return fRightParent; }
    void SetRightParent(TForm* form);
    int RightLeft() const { return fRightLeft; }
    void SetRightLeft(int value);
    int RightTop() const { return fRightTop; }
    void SetRightTop(int value);
    void PlaceAtRightParent();
    TQuorHelperModal* Helper() const { return fHelper; }
    TQuorSizedForm* HelperParent() const { return fHelperParent; }
    // Disables the enabled controls of the form's semi-modal containers and enables them
    // again. No control of the framework is one, so both leave every control as it is.
    void SetSemiModal();
    void ResetSemiModal();
    // Shows this form in a loop of its own that leaves every other window usable; the
    // caption is put back afterwards and the form hidden. An exception inside gives 0.
    int ShowButNotModal();
    TQuorSizedForm* ModalChild() const {
        return fChildforms.empty() ? nullptr : fChildforms.back();
    }
    TQuorSizedForm* ModalParent() const { return fModalParent; }
    const std::vector<QPointer<TQuorSizedForm>>& ChildForms() const { return fChildforms; }
    // Fired when a modal child is about to be shown.
    std::function<void(TObject* sender)> OnModalChild;

protected:
    void KeyDown(int& key, TShiftState shift) override;
    void KeyPress(int& key) override;
    // Also the frame's hit test: a fixed width or height leaves that edge undraggable.
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void closeEvent(QCloseEvent* e) override;
    // The modal child when its parent is closed; it has mrCancel then.
    virtual void CancelAsModalChild() {}
    // The program became active (a modal child takes the focus) or inactive.
    virtual void ApplicationActivated();
    virtual void ApplicationDeactivated() {}
    // The clipboard's content changed.
    virtual void ClipboardDataChanged() {}
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Called on a form just before it becomes a modal child, and after its loop.
    virtual void BeforeShowAsModalChild() {}
    virtual void AfterShowAsModalChild() {}
    // Fire OnRun (and bring the form forward), OnAltF8, OnAltF9.
    virtual void DoRun();
    virtual void DoAltF8();
    virtual void DoAltF9();
    // F1: the registered context help shows the help of the form (or of the one it forwards
    // to) with the form's processor.
    virtual void RunContextHelp();
    // A modal child that is visible and enabled takes the focus while this form is active.
    void FocusModalChild();

private:
    using TClassTest = bool (*)(const QObject*);
    static std::vector<TClassTest>& EnterKeyClasses();
    // The active control, then every key control, asked in turn; any answer above 0 claims.
    bool KeyClaimed(uint32_t message);
    bool FireHotkey(int key);
    void CaptureMouse(QEvent* e);
    int RunModalChild(TQuorSizedForm* child, const std::function<void()>* proc, bool dontHide,
                      bool finalRedraw);
    void ClipboardChanged();

    bool fNoHotkeys = false;
    bool fAllowLabelHotkeys = false;
    bool fIgnoreFocusInNextField = false;
    int fInLoading = 0;
    std::vector<QPointer<QWidget>> fKeyControls;
    QPointer<TQuorSizedForm> fParentForm;
    QPointer<TQuorSizedForm> fCaptureForm;
    std::unique_ptr<QObject> fCaptureFilter;
    bool fShownOnce = false;
    bool fRightToLeft = false;
    bool fShowBottomControlBar = false;
    bool fIsToolWindow = false;
    QPointer<TQuorSizedForm> fHelpForm;
    int fDefaultHeight = 0;
    QPointer<TForm> fRightParent;
    int fRightLeft = 0;
    int fRightTop = 0;
    TQuorPanel* fBottomControlBar = nullptr;
    // Methods queued by RunMethod, by the number their message carries.
    std::deque<std::pair<uintptr_t, std::function<void()>>> fQueued;
    uintptr_t fNextQueued = 1;
    std::function<void()> fModalProc;
    bool fInModalProc = false;
    QSize fSizeForScrollbar;
    TQuorHelperModal* fMyHelper = nullptr;
    TQuorHelperModal* fHelper = nullptr;
    QPointer<TWinControl> fHelpPanel;
    QPointer<TQuorSizedForm> fHelperParent;
    friend class TQuorHelperModal;

    bool fEnterInNextField = true;
    bool fButtonClickDirekt = false;
    bool fESCAbort = true;
    int fAutoSaveVersion = 0;
    bool fFixedWidth = false;
    bool fFixedHeight = false;
    bool fGotPosFromXML = false;
    bool fIgnoreLoadConfig = false;
    std::vector<QPointer<TQuorSizedForm>> fChildforms;
    QPointer<TQuorSizedForm> fModalParent;
    bool fCloseButtonEnabled = true;
    bool fShowStatusBar = false;
    TCustomControl* fStatusBar = nullptr;
    TquorControlPanel* fControlPanel = nullptr;
    QString fLeftTitle;
    TQuorPanel* fLeftPanel = nullptr;
    TQuorCustomVerticalLabel* fVerticalText = nullptr;
    TWinControl* fLeftSpacer = nullptr;
    bool fAutoTabOrder = false;
    bool fAutoTabOrderVert = false;
    QString fDesignCaption;
    int fDesignClientHeight = 0;
    int fDesignClientWidth = 0;
    QPointer<TQuorSizedForm> fContextHelpFowardedForm;
    std::shared_ptr<IContextHelpProcessor> fContextHelpProcessor;
    std::unique_ptr<TApplicationEvents> fAppEvnts;
    QMetaObject::Connection fClipboardWatch;
    bool fTrackersPaused = false;
};

// Runs the modal loop of a form shown inside another form (its host).
// Whether what the widget shows reads from the right: the direction of the form holding it
// (which keeps the language it was shown in while the program switches to another), else the
// program language's.
bool IsRightToLeftForm(const QWidget* widget);

class TQuorHelperModal {
public:
    explicit TQuorHelperModal(TQuorSizedForm* form) : fForm(form) {}
    TQuorSizedForm* Form() const { return fForm; }
    int ModalResult() const { return fModalResult; }
    void SetModalResult(int value) { fModalResult = value; }
    bool AsToolWindow() const { return fAsToolWindow; }
    void SetAsToolWindow(bool value) { fAsToolWindow = value; }
    // Loops until the host or the shown form ends: the host's result, else the form's
    // (mrCancel for a form or host that went without one).
    int ShowModal(TQuorSizedForm* modalForm);

private:
    int fModalResult = mrNone;
    QPointer<TQuorSizedForm> fForm;
    bool fAsToolWindow = false;
};

// A sized form whose main menu's short-cuts work even when it is not the form's Menu.
class TQuorForm : public TQuorSizedForm {
public:
    explicit TQuorForm(TComponent* owner);
    TMainMenu* MainMenu() const { return fMainMenu; }
    void SetMainMenu(TMainMenu* menu);

protected:
    void KeyDown(int& key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    void showEvent(QShowEvent* e) override;

private:
    TMainMenu* fMainMenu = nullptr;
    bool fBorderChecked = false;
};
