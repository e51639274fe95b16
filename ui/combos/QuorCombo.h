#pragma once
// QuorCombo: the framework's combo box, a panel holding an edit, an optional prefix label and
// a drop-down button. On demand it opens a frameless drop-down window whose content a
// subclass supplies. At most one drop-down is open in the whole program; it closes on a click
// elsewhere, when the combo loses the focus, when the parent form closes, and on Enter, Esc
// and Tab, and every closing tells through its Abort flag whether the choice counts.
//
// The drop-down never takes the keyboard from the edit: while the edit can take the focus it
// is a tool window shown without activation that accepts no focus; otherwise a tool window
// that activates. It is never a Qt popup, whose grab would steal the edit's keys. Clicks
// outside arrive through the application's message filter (TApplicationEvents).

#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/AdvHint.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"

class TQUORBaseListItem;
class TQUORPreview;
class TQuorPreviewForm;
class TQuorWinLabel;
class TQuorWinTitleLabel;
class TQuorCombo;
class TQuorComboDropdownWnd;

enum TComboButtonStyle { cbsNone, cbsInfo };
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

using TQuorComboDropUpEvent = std::function<void(TObject* sender, bool Abort)>;
using TComboDropUpExEvent = std::function<void(TObject* Sender, bool Abort)>;
using TComboSelectEvent = std::function<void(TObject* Sender, TQUORBaseListItem* Selected)>;
using TComboCheckAbortEvent = std::function<void(TObject* Sender, bool& aAbort)>;
// The list view's event of the same name, declared alike so that both headers go together.
using TOnNeedItemImageEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                                 int column, bool selected, QImage& image)>;
using TOnNeedItemImageListEvent =
    std::function<void(TObject* Sender, TQUORBaseListItem* Item, int Column, bool Selected,
                       TImageList*& ImageList, int& ImageIndex)>;
using TAutoPopupEvent =
    std::function<void(TObject* Sender, TQUORBaseListItem* Item, TPopupMenu* Popupmenu)>;
using TComboMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                                 QPoint MousePos, bool& Handled)>;

// The title, its distance and the extension text of a control with labels beside it.
class IQuorTitleAndExtension {
public:
    virtual ~IQuorTitleAndExtension() = default;
    virtual QString GetTitle() const = 0;
    virtual int GetTitleDist() const = 0;
    virtual QString GetExtension() const = 0;
};

// Asks for the activation back for the owner's window after a window was shown without
// activation, where the platform activates it anyway.
void KeepActivation(QWidget* owner);
// Makes the top-level window a transient child of the owner's window.
void KeepWithWindow(QWidget* window, QWidget* owner);

// The Tag of a drop-down window whose opening completed; closing ignores any other window.
inline constexpr intptr_t kDropDownOpenedTag = 255;

// The combo's edit. Tab moves the focus to the next (Shift: previous) field of the form;
// while the drop-down is open it claims Enter and Esc from the form.
class TQuorComboEdit : public TQuorEdit {
public:
    TQuorComboEdit(TComponent* owner, TQuorCombo* combo);
    TQuorCombo* Combo() const { return fCombo; }
    // The combo's office hint, shown over the edit when set.
    TAdvHintInfo OfficeHint() const;

protected:
    bool event(QEvent* e) override;
    void WndProc(TMessage& message) override;
    void KeyDown(int& key, TShiftState shift) override;
    void LogExit() override {}
    // Another window taking the activation is no leaving of the field: the drop-down's focus
    // watch handles it, and the return of the activation is no new entry.
    void DoEnter() override;
    void DoExit() override;
    void changeEvent(QEvent* e) override;

private:
    TQuorCombo* fCombo;
    bool fAway = false;
};

// A panel placed at design time and bound to a combo; the combo shows it in the strip at the
// bottom of its drop-down while open.
class TQuorComboBottomControl : public TPanel {
public:
    explicit TQuorComboBottomControl(TComponent* owner);
    TQuorCombo* Combo() const { return FCombo; }
    void SetCombo(TQuorCombo* combo);
    // Renaming it (by more than case) empties its caption.
    void SetName(const QString& name);
    // What the designer shows: "Bottomcontrol :" and the bound combo's name.
    QString DesignText() const;
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value) { fAutoSize = value; }

private:
    TQuorCombo* FCombo = nullptr;
    bool fAutoSize = false;
};

class TQuorCombo : public TPanel, public IQuorTitleAndExtension {
public:
    explicit TQuorCombo(TComponent* AOwner);
    ~TQuorCombo() override;

    // The combo whose drop-down is open in the program, else none.
    static TQuorCombo* OpenCombo();

    // IQuorTitleAndExtension
    QString GetTitle() const override { return FTitle; }
    int GetTitleDist() const override { return FTitleDist; }
    QString GetExtension() const override { return FExtension; }

    // ---- Text
    QString text() const { return GetText(); }
    void Settext(const QString& value) { SetText(value); }
    // The text with "#" standing for the first "ü" (and back).
    QString Dostext() const;
    void SetDostext(const QString& value);
    virtual void Clear();
    void UpdateText() { DoUpdateText(); }
    QString TextHint() const;
    void SetTextHint(const QString& value);
    TEllipsisPosition EllipsisPosition() const { return fEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition value) { fEllipsisPosition = value; }
    bool ShowTextAsHint() const { return fShowTextAsHint; }
    void SetShowTextAsHint(bool value) { fShowTextAsHint = value; }
    // The office-style hint, a copy of what was set.
    const TAdvHintInfo& OfficeHint() const { return FHintInfo; }
    void SetOfficeHint(const TAdvHintInfo& value) { FHintInfo = value; }
    int SelStart() const;
    void SetSelStart(int value);
    TQuorBaseEdit* Edit() const { return FEdit; }
    // Runs the key handling for a key as if typed.
    void ApplyKey(QChar Key);

    // ---- Drop-down
    bool DroppedDown() const { return GetDroppedDown(); }
    TQuorComboDropdownWnd* DropDownWnd() const { return FDropDownWnd; }
    virtual void DropDown();
    virtual void DropUp(bool Abort);
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool value) { FAutoDropDown = value; }
    bool InAutoDropdown() const { return fInAutoDropDown; }
    bool DropDownOnEditClicked() const { return fDropDownOnEditClicked; }
    void SetDropDownOnEditClicked(bool value) { fDropDownOnEditClicked = value; }
    bool ToolWindow() const { return FToolWindow; }
    void SetToolWindow(bool value);
    QString DropDownCaption() const { return FDropDownCaption; }
    void SetDropDownCaption(const QString& value) { FDropDownCaption = value; }
    int DropdownWidth() const { return FDropdownWidth; }
    void SetDropdownWidth(int value) { FDropdownWidth = value; }
    int DropdownWidthMax() const { return FDropdownWidthMax; }
    void SetDropdownWidthMax(int value) { FDropdownWidthMax = value; }
    int DropDownHeight() const { return FDropDownHeight; }
    void SetDropDownHeight(int value) { FDropDownHeight = value; }
    // -1: below the combo.
    int DropdownLeft() const { return FDropdownLeft; }
    void SetDropdownLeft(int value) { FDropdownLeft = value; }
    int DropDownTop() const { return FDropDownTop; }
    void SetDropDownTop(int value) { FDropDownTop = value; }
    int DropDownLines() const { return FDropDownLines; }
    void SetDropDownLines(int value) { FDropDownLines = value; }
    bool AutoDropdownHeight() const { return FAutoDropdownHeight; }
    void SetAutoDropdownHeight(bool value) { FAutoDropdownHeight = value; }
    TQUORPreview* Preview() const { return FPreview; }
    void SetPreview(TQUORPreview* value);
    bool ShowAllEnts() const { return FShowAllEnts; }
    void SetShowAllEnts(bool value) { FShowAllEnts = value; }

    // ---- Behaviour
    TComboBoxStyle Style() const { return FStyle; }
    virtual void SetStyle(TComboBoxStyle value);
    bool Readonly() const { return FReadonly; }
    void SetReadonly(bool value);
    bool ShowReadonlyGray() const { return FShowReadonlyGray; }
    void SetShowReadonlyGray(bool value);
    bool NoValueExit() const { return FNoValueExit; }
    void SetNoValueExit(bool value) { FNoValueExit = value; }
    bool ItemAutoGoto() const { return FItemAutoGoto; }
    void SetItemAutoGoto(bool value) { FItemAutoGoto = value; }
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool value) { FEditMode = value; }
    bool EditModeUpcase() const { return FEditModeUpcase; }
    void SetEditModeUpcase(bool value) { FEditModeUpcase = value; }
    bool DoSelectAllOnClick() const { return fDoSelectAllOnClick; }
    void SetDoSelectAllOnClick(bool value) { fDoSelectAllOnClick = value; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);
    bool EditTabstop() const;
    void SetEditTabstop(bool value);
    bool Small() const { return fSmall; }
    void SetSmall(bool value);
    bool Dots() const { return FDots; }
    void SetDots(bool value);
    TComboButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TComboButtonStyle value) { FButtonStyle = value; }
    TBorderStyle GetBorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // The button's Flat (False for an image button).
    bool Flat() const;
    void SetFlat(bool value);
    int ItemImageWidth() const { return fItemImageWidth; }
    void SetItemImageWidth(int value);
    TQuorCustomFormWrapper* Wrapper() const { return fWrapper; }
    void SetWrapper(TQuorCustomFormWrapper* value);
    // Both the combo and the edit: the edit's hint.
    QString EditHint() const;
    void SetEditHint(const QString& value);

    // ---- Title and extension labels (on the combo's parent)
    QString Title() const { return FTitle; }
    virtual void SetTitle(const QString& value);
    QString Extension() const { return FExtension; }
    virtual void SetExtension(const QString& value);
    int TitleDist() const { return FTitleDist; }
    virtual void SetTitleDist(int value);
    bool AutoTitleDist() const { return FAutoTitleDist; }
    virtual void SetAutoTitleDist(bool value);
    TColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(TColor value);
    TQuorWinTitleLabel* TitleLabel() const { return lbTitle; }
    TQuorWinLabel* ExtensionLabel() const { return lbExtension; }
    // The prefix label inside the combo, left of the edit.
    QString GetPrevText() const;
    void SetPrevText(const QString& value);
    TQuorWinLabel* PrevTextLabel() const { return FPrevText; }
    // Connected controls (1 to 5) follow the combo's Visible and Enabled.
    void SetConnectedControl(int index, TControl* control);

    // ---- Bottom controls of the drop-down
    TQuorComboBottomControl* BottomControl() const { return FBottomControl; }
    void SetBottomControl(TQuorComboBottomControl* value);
    int BottomContCount() const { return int(FBottomConts.size()); }
    bool HasBottomCont(TControl* control) const;
    TControl* AddBottomCont(TControl* control);
    void DelBottomCont(TControl* control);
    TControl* GetBottomCont(int index) const;
    void ArrangeBottomConts();

    // ---- The caller's info block (the combo frees it)
    int InfoSize() const { return FInfoSize; }
    void SetInfoSize(int value);
    void SetInfo(const void* block);
    void GetInfo(void* block) const;
    void ClearInfo();

    // ---- Focus
    void SetFocus() override;
    // The application is active and the edit has the focus or the drop-down counts as focused.
    bool ComboFocused() const;
    // Empty text on a combo that requires a value: "Bitte geben Sie einen Wert ein!".
    bool CheckValueEntered();
    // The focus watch of an open drop-down (its timer calls it every 10 ms).
    void FocusWatch();

    // Also names the edit NAME_EDIT and the button NAME_BTN.
    void SetName(const QString& name);
    void Loaded() override;
    // The button glyph the combo shows now: "BTNDOTS", "BTNCHECKPOPUP3" or "BTNCHECKPOPUP2".
    QString ButtonGlyphName() const;
    TControl* Button() const { return FButton; }
    TPopupMenu* AutoPopup() const { return FAutoPopup; }
    TTimer* FocusTimer() const { return FTimer; }
    bool XPStyleOn() const { return XPStyle; }

    // ---- Events (OnEnter, OnExit, OnKeyPress and OnClick are the control's)
    TNotifyEvent OnChange;
    TNotifyEvent OnBeforeDropDown;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnDropUp;
    TComboDropUpExEvent OnDropUpEx;
    TComboSelectEvent OnSelect;
    TComboCheckAbortEvent OnBeforeDropupBecauseOfMouseDown;
    TOnNeedItemImageEvent OnNeedItemImage;
    TOnNeedItemImageListEvent OnNeedItemImageList;
    TAutoPopupEvent OnAutoPopup;

    // The pixels the combo occupies including its labels (messages 2030 and 2031).
    int OccupiedWidth() const;

    // Hooks the subclasses and the edit call.
    virtual void EditKeyPress(int& Key);
    virtual void EditKeyDown(int& Key, TShiftState Shift);
    virtual void EditClick();
    virtual void EditDblClick();
    virtual void ButtonClick();
    virtual bool HasItemImages() const;
    virtual bool GetDroppedDown() const;
    virtual bool IsEditable() const;
    virtual QString GetText() const;
    virtual void SetText(const QString& value);

protected:
    virtual void UpdateButtonGlyphs();
    virtual void DropDownWndDropUp(bool Abort);
    virtual void DropDownWndSelect();
    virtual void LogExit();
    virtual bool UseXPStyle() const;
    virtual bool UseImageButton() const { return XPStyle; }
    // Makes the edit; a subclass may make an edit of another class.
    virtual TQuorBaseEdit* CreateEdit();
    virtual void DoMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, QPoint MousePos,
                              bool& Handled);
    virtual void Change();
    virtual void DoDropDown();
    virtual void DoDropUp(bool Abort);
    // Creates FDropDownWnd and fills it.
    virtual void CreateDropDownWnd() = 0;
    virtual void AfterDropUp() {}
    virtual void DoUpdateText() {}
    virtual void DoEnterCombo();
    virtual void DoExitCombo();

    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    QRect ClientRect() const override;

    // Lays out prefix label, edit and button.
    void ArrangeInner();
    // Puts the title and extension labels beside the combo.
    void ArrangeLabels();
    // The screen point the drop-down opens at, before DropdownLeft / DropDownTop.
    QPoint ScreenTopLeft() const;

    TQuorBaseEdit* FEdit = nullptr;
    TQuorComboDropdownWnd* FDropDownWnd = nullptr;
    bool DontDropUp = false;
    bool fInDropDown = false;

private:
    friend class TQuorComboEdit;
    friend class TQuorComboDropdownWnd;
    void AppMessage(TMsg& msg, bool& handled);
    void FormClose(TObject* sender, TCloseAction& action);
    void RestoreParentForm();
    void MakeLabels();
    void PostAutoDropDown();
    void UpdateColors();
    void EditExit();

    bool fParentStayOnTop = false;
    std::vector<QPointer<QWidget>> fParentsStayOnTop;
    bool fDoSelectAllOnClick = true;
    bool fShowTextAsHint = false;
    TAdvHintInfo FHintInfo;
    bool XPStyle = false;
    std::array<TControl*, 5> FConnLabels{};
    bool FNoValueExit = false;
    bool FEditModeUpcase = false;
    bool FEditMode = false;
    bool FItemAutoGoto = true;
    bool FAutoDropdownHeight = true;
    TControl* FButton = nullptr;
    int fButtonWidth = 17;
    int FDropDownLines = 10;
    bool FToolWindow = false;
    QString FDropDownCaption;
    bool FShowAllEnts = false;
    TTimer* FTimer = nullptr;
    TComboBoxStyle FStyle = csDropDownList;
    TQuorWinLabel* FPrevText = nullptr;
    bool FDots = false;
    int FDropdownWidth = 0;
    int FDropdownWidthMax = 0;
    int FDropDownHeight = 200;
    int FDropdownLeft = -1;
    int FDropDownTop = -1;
    std::vector<TControl*> FBottomConts;
    bool FAutoDropDown = false;
    std::function<void(TObject*, TCloseAction&)> OldFormClose;
    QPointer<QWidget> fClosingForm;
    int FMaxLength = 0;
    TQuorComboBottomControl* FBottomControl = nullptr;
    TApplicationEvents* FAppEvnts = nullptr;
    QString FExtension, FTitle;
    TQuorWinTitleLabel* lbTitle = nullptr;
    TQuorWinLabel* lbExtension = nullptr;
    int FTitleDist = 96;
    TColor FTitleColor = clWindowText;
    bool FAutoTitleDist = false;
    int FInfoSize = 0;
    std::unique_ptr<uint8_t[]> FInfo;
    bool fSmall = false;
    bool FReadonly = false;
    TQuorCustomFormWrapper* fWrapper = nullptr;
    int fItemImageWidth = 15;
    TPopupMenu* FAutoPopup = nullptr;
    TQUORPreview* FPreview = nullptr;
    bool FShowReadonlyGray = false;
    bool DropDownMsgSended = false;
    TComboButtonStyle FButtonStyle = cbsNone;
    uint32_t fDropDownTime = 0;
    bool fDropDownOnEditClicked = true;
    bool fInAutoDropDown = false;
    TEllipsisPosition fEllipsisPosition = epNone;
    TBorderStyle fBorderStyle = bsSingle;
};

// The drop-down window: a frameless top-level form that stays on top of its combo's form.
class TQuorComboDropdownWnd : public TQuorForm {
public:
    explicit TQuorComboDropdownWnd(TQuorCombo* ACombo);
    ~TQuorComboDropdownWnd() override;

    TQuorCombo* Combo() const { return FCombo; }
    virtual bool GetDroppedDown() const { return fDroppedDown; }
    bool DroppedDown() const { return GetDroppedDown(); }
    // The screen point lies in the window or in its floating preview.
    virtual bool ContainsScreenPoint(int X, int Y) const;
    virtual void WndDropDownAtPos(QPoint Pos, int AWidth, bool DoShow, int AHeight);
    void WndDropDownAt(const QRect& Rect, int AWidth, bool DoShow, int AHeight);
    virtual void WndDropUp(bool Abort);
    // The active form is this window, the open service menu or the floating preview.
    bool WndFocused() const;

    // Shown without activation and without taking the focus (the edit keeps it).
    bool DontActivate() const { return fDontActivate; }
    void SetDontActivate(bool value) { fDontActivate = value; }
    // Shows the window in the mode DontActivate gives and puts it above every normal window.
    void ShowDropDown();
    bool StaysOnTop() const;
    void SetStaysOnTop(bool value);

    TPanel* Bottom() const { return fBottom; }
    TPanel* PreviewBox() const { return fPreviewGb; }
    TQuorPreviewForm* PreviewForm() const { return FPreviewForm; }
    TQUORPreview* WndPreview() const { return FPreview; }

    TQuorComboDropUpEvent OnDropUpWnd;
    TNotifyEvent OnDropDownWnd;
    TNotifyEvent OnSelectWnd;
    // Refuses the close (the combo closes it itself).
    std::function<bool()> OnCloseQuery;

protected:
    virtual void DoDropDown();
    virtual void DoDropUp(bool Abort);
    virtual void DoSelect();
    void KeyPress(int& key) override;
    void closeEvent(QCloseEvent* e) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    bool fDroppedDown = false;
    TQuorCombo* FCombo;
    TPanel* fBottom = nullptr;
    TPanel* fPreviewGb = nullptr;
    TQuorPreviewForm* FPreviewForm = nullptr;
    TQUORPreview* FPreview = nullptr;
    bool fDontActivate = false;
    bool fStayOnTop = true;
    // Inside one of its own handlers the window is freed later, not at once.
    int fBusy = 0;
    friend class TQuorCombo;
};
