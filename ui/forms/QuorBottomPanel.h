#pragma once
// QuorBottomPanel: the button bar at the bottom of framework forms and wizards. The caller
// picks from thirteen standard buttons (back, next, main menu, exit, settings, help,
// inside/outside swap, print, small back and next, close, notes, undo); the bar captions,
// sizes, orders and enables them, keeps the caller's own buttons at their relative places,
// and hands each click to its event. Without an event, main menu and close end the form with
// mrAbort.

#include <array>
#include <functional>
#include <vector>

#include "platform/rtl/EnumSet.h"
#include "ui/forms/QuorPanel.h"

class TButton;
class TQuorWinBitBtn;

enum TQuorBottomButton {
    bbLast,
    bbNext,
    bbMainMenu,
    bbProgExit,
    bbSettings,
    bbHelp,
    bbIAChange,
    bbPrint,
    bbSmallLast,
    bbSmallNext,
    bbClose,
    bbNotes,
    bbUndo
};
constexpr int kBottomButtonCount = 13;
using TQuorBottomButtons = TEnumSet<TQuorBottomButton>;
enum TQuorBottomPanelStyle { obpsNone, obpsStamm, obpsWizard };
// Left, right or centred placement of a group of buttons.
enum class TBarAlignment { taLeftJustify, taRightJustify, taCenter };
using TQuorBottomButtonValidEvent =
    std::function<void(TObject* sender, TQuorBottomButton button, bool& valid)>;

// The order the buttons are laid out in, and the order Tab visits them.
extern const std::array<TQuorBottomButton, kBottomButtonCount> kBottomLayoutOrder;
extern const std::array<TQuorBottomButton, kBottomButtonCount> kBottomTabOrder;

class TQuorBottomPanelV2 : public TQuorCustomPanelBase {
public:
    explicit TQuorBottomPanelV2(TComponent* owner);
    ~TQuorBottomPanelV2() override;

    TQuorBottomButtons AutoButtons() const { return fAutoButtons; }
    // Creates the chosen buttons and frees the others.
    void SetAutoButtons(TQuorBottomButtons buttons);
    // The button, or none when it is not chosen.
    TQuorWinBitBtn* GetBottomButtons(TQuorBottomButton b) const { return fButtons[b]; }
    QString GetButtonCaption(TQuorBottomButton b) const { return fCaptions[b]; }
    void SetButtonCaption(TQuorBottomButton b, const QString& value);
    QString ButtonHint(TQuorBottomButton b) const { return fHints[b]; }

    TQuorBottomPanelStyle Style() const { return fStyle; }
    void SetStyle(TQuorBottomPanelStyle style);
    bool TopLine() const { return fTopLine; }
    void SetTopLine(bool v);
    bool FixedHeight() const { return fFixedHeight; }
    void SetFixedHeight(bool v);
    bool SameColor() const { return fSameColor; }
    void SetSameColor(bool v);
    TBarAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TBarAlignment a);
    TBarAlignment AlignmentCustomButtons() const { return fAlignmentCustomButtons; }
    void SetAlignmentCustomButtons(TBarAlignment a);
    bool ArrangeCustomButtons() const { return fArrangeCustomButtons; }
    void SetArrangeCustomButtons(bool v);
    int ContentMarginLeft() const { return fContentMarginLeft; }
    void SetContentMarginLeft(int v) { fContentMarginLeft = v; }
    int ContentMarginRight() const { return fContentMarginRight; }
    void SetContentMarginRight(int v) { fContentMarginRight = v; }
    // The bar's buttons end where these controls begin (right) or end (left).
    TControl* ContentControlLeft() const { return fContentControl[0]; }
    TControl* ContentControlRight() const { return fContentControl[1]; }
    void SetContentControlLeft(TControl* c) { SetContentControl(0, c); }
    void SetContentControlRight(TControl* c) { SetContentControl(1, c); }
    int ButtonSpaceBig() const { return fBtnSpaceBig; }
    void SetButtonSpaceBig(int v) { fBtnSpaceBig = v; }
    int ButtonSpaceSmall() const { return fBtnSpaceSmall; }
    void SetButtonSpaceSmall(int v) { fBtnSpaceSmall = v; }
    TQuorBottomButton ActiveButton() const { return fActiveButton; }
    void SetActiveButton(TQuorBottomButton b) { fActiveButton = b; }
    TQuorWinBitBtn* ActiveBitBtn() const { return fButtons[fActiveButton]; }
    // A form without an active control starts on the active button.
    TControl* FormActiveControl() const override;

    // The click event of a button.
    TNotifyEvent& Event(TQuorBottomButton b) { return fEvents[b]; }
    void SetEvent(TQuorBottomButton b, TNotifyEvent e);
    // The same under each button's own name.
#define KARVELL_BOTTOM_EVENT(name, button)                       \
    const TNotifyEvent& name() const { return fEvents[button]; } \
    void Set##name(TNotifyEvent e) { SetEvent(button, std::move(e)); }
    KARVELL_BOTTOM_EVENT(OnLast, bbLast)
    KARVELL_BOTTOM_EVENT(OnNext, bbNext)
    KARVELL_BOTTOM_EVENT(OnMainMenu, bbMainMenu)
    KARVELL_BOTTOM_EVENT(OnProgExit, bbProgExit)
    KARVELL_BOTTOM_EVENT(OnSettings, bbSettings)
    KARVELL_BOTTOM_EVENT(OnHelp, bbHelp)
    KARVELL_BOTTOM_EVENT(OnIAChange, bbIAChange)
    KARVELL_BOTTOM_EVENT(OnPrint, bbPrint)
    KARVELL_BOTTOM_EVENT(OnSmallLast, bbSmallLast)
    KARVELL_BOTTOM_EVENT(OnSmallNext, bbSmallNext)
    KARVELL_BOTTOM_EVENT(OnClose, bbClose)
    KARVELL_BOTTOM_EVENT(OnNotes, bbNotes)
    KARVELL_BOTTOM_EVENT(OnUndo, bbUndo)
#undef KARVELL_BOTTOM_EVENT
    TQuorBottomButtonValidEvent OnButtonValid;

    // A button of the caller, kept at its place relative to the other custom buttons.
    void AddCustomButton(TButton* button);
    void RemoveCustomButton(TButton* button);
    int CustomButtonCount() const { return int(fCustomButtons.size()); }

    virtual void ArrangeButtons();
    // The standard buttons take their right-to-left places again; the caller's stay.
    void FlipChildren(bool allLevels) override;
    virtual void CheckEnabled();
    // The height the style fixes (the present one without a fixed height).
    virtual void GetFixedHeight(int& height) const;
    void SetBounds(int left, int top, int width, int height);
    QRect ClientRect() const override;
    void Loaded() override;

protected:
    void Paint(TCanvas& canvas) override;
    void Resize() override;

private:
    struct TCustomBtnItem {
        TButton* Btn;
        int Left;
    };
    void ButtonClick(TQuorBottomButton b);
    void CalcWidths();
    int SpaceAfter(TQuorBottomButton b) const;
    void SetContentControl(int index, TControl* c);
    bool IsStandard(TButton* b) const;

    bool fArrangeCustomButtons = false;
    TBarAlignment fAlignment = TBarAlignment::taRightJustify;
    TBarAlignment fAlignmentCustomButtons = TBarAlignment::taLeftJustify;
    bool fSameColor = false;
    TQuorBottomButtons fAutoButtons;
    int fContentMarginLeft = 0, fContentMarginRight = 0;
    bool fFixedHeight = false;
    int fBtnSpaceSmall = 1, fBtnSpaceBig = 9;
    bool fTopLine = true;
    TControl* fContentControl[2] = {nullptr, nullptr};
    QMetaObject::Connection fContentWatch[2];
    TQuorBottomButton fActiveButton = bbMainMenu;
    std::array<TNotifyEvent, kBottomButtonCount> fEvents;
    std::array<TQuorWinBitBtn*, kBottomButtonCount> fButtons{};
    std::array<QString, kBottomButtonCount> fCaptions, fHints;
    TQuorBottomPanelStyle fStyle = obpsNone;
    std::vector<TCustomBtnItem> fCustomButtons;
    bool fLoading = false;
};
