#pragma once
// QuorControlPanel: the framework's scroll box (reports scrolling, scrolls by the wheel on
// request, keeps a minimum scrollable content with an invisible range control) and the side
// control panel, which stacks registered controls and collapsible area panels one below the
// other at its full width inside such a scroll box. The stack is laid out lazily: additions,
// resizes and area toggles mark a layout pending and post message 1029; it runs when the
// message arrives, at once after an area toggle, and never inside BeginUpdate/EndUpdate.

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "ui/forms/QuorPanel.h"

class TButton;
class TPlaceHolderControl;
class TQuorWinBitBtn;
struct TMsg;

class TQuorWinScrollBox : public TScrollingWinControl {
public:
    explicit TQuorWinScrollBox(TComponent* owner);
    ~TQuorWinScrollBox() override;

    int MinContentHeight() const { return fMinContentHeight; }
    int MinContentWidth() const { return fMinContentWidth; }
    // 0 height, 1 width; negative values count as 0.
    virtual void SetMinContent(int index, int value);
    void SetMinContentHeight(int v) { SetMinContent(0, v); }
    void SetMinContentWidth(int v) { SetMinContent(1, v); }
    bool MouseWheelScrolling() const { return fMouseWheelScrolling; }
    void SetMouseWheelScrolling(bool v) { fMouseWheelScrolling = v; }
    TPlaceHolderControl* RangeControl() const { return fRangeControl; }
    // Where the range control must stand for the minimum content.
    QPoint RangeControlTarget() const;
    // Moves the range control and lets the scroll range follow the children.
    void UpdateRange();
    // Scrolls the topmost child into view.
    virtual void ScrollToTop();
    // A line up (0) or down (1), as the scroll bar's arrows do.
    void LineScroll(int code);
    TNotifyEvent OnScroll;

protected:
    virtual void DoScroll();
    void WndProc(TMessage& message) override;
    void wheelEvent(QWheelEvent* e) override;
    void Resize() override;

private:
    int fMinContentHeight = 0;
    int fMinContentWidth = 0;
    TPlaceHolderControl* fRangeControl = nullptr;
    bool fMouseWheelScrolling = false;
};

class TQuorControlPanelScrollBox : public TQuorWinScrollBox {
public:
    using TQuorWinScrollBox::TQuorWinScrollBox;
    // A wheel turn over the box becomes a posted line scroll; Handled when taken.
    void DoHandleMessageEvent(const TMsg& msg, bool& handled);
};

// One registered entry of a control panel.
class TQuorControlClass : public TObject {
public:
    TControl* Control = nullptr;
    // Shown to the right of the control, sharing the width.
    TControl* Neighbour = nullptr;
    int Prio = 0;
    bool isAreaPanel = false;
};

// A collapsible area of a control panel; lists its controls (not owned), which the caller
// parents to the area and aligns to its top, so that they stack below the title band.
class TQuorControlPanelArea : public TQuorPanel {
public:
    explicit TQuorControlPanelArea(TComponent* owner);
    void AddControl(TControl* c) { fControls.push_back(c); }
    const std::vector<TControl*>& Controls() const { return fControls; }
    void CalcHeight();
    void CalcControlsPositons();
    void InvalidateAll();
    int VisibleControlCount() const;
    void SetTitle(const QString& value) override;

private:
    std::vector<TControl*> fControls;
};

// The message that runs a pending layout of a control panel.
constexpr uint32_t kControlPanelArrangeMessage = WM_USER + 5;

class TquorControlPanel : public TQuorHighlightPanel {
public:
    explicit TquorControlPanel(TComponent* owner);
    ~TquorControlPanel() override;

    void AddControl(TControl* c, int prio = 0, TControl* neighbour = nullptr,
                    TQuorControlPanelArea* area = nullptr);
    TQuorControlPanelArea* AddAreaPnl(const QString& caption);
    TQuorWinBitBtn* AddBitBtn(int buttonWidth, const QString& caption, TNotifyEvent click,
                              TQuorControlPanelArea* area = nullptr);
    void ManageControl(TControl* c);
    void ManagePanel(TQuorPanel* c);
    void AssignControls();
    void ClearControls();
    void arrange();
    void BeginUpdate() { ++fUpdateCounter; }
    void EndUpdate() { fUpdateCounter = std::max(0, fUpdateCounter - 1); }
    int UpdateCounter() const { return fUpdateCounter; }
    TComponent* GetComponent(intptr_t tag) const;
    int ControlCount() const { return int(fControls.size()); }
    TControl* GetControl(int index) const { return fControls.at(index)->Control; }
    TControl* GetNeighbour(int index) const { return fControls.at(index)->Neighbour; }
    int GetPriority(int index) const { return fControls.at(index)->Prio; }
    void InvalidateAll();
    virtual void LoadConfig() {}
    virtual void SaveConfig() {}
    virtual void SetDefaults() {}

    bool ArrangeNeeded() const { return fArrangeNeeded; }
    // Marks a layout pending and posts the message that runs it.
    void SetArrangeNeeded(bool v);
    bool ShowOnlyAreasInPopup() const { return fShowOnlyAreasInPopup; }
    void SetShowOnlyAreasInPopup(bool v) { fShowOnlyAreasInPopup = v; }
    bool ShowAdvancedConfigButton() const { return fShowAdvancedConfigButton; }
    void SetShowAdvancedConfigButton(bool v) { fShowAdvancedConfigButton = v; }
    TQuorControlPanelScrollBox* Scrollbox() const { return fScrollbox; }
    TQuorPanel* InnerPanel() const { return fPanel; }
    // The gap between stacked controls (0 from the first layout on).
    int Margin() const { return fMargin; }
    // How often the stack was laid out.
    int ArrangeCount() const { return fArrangeCount; }
    TNotifyEvent OnConfigurationChanged;

protected:
    void WndProc(TMessage& message) override;
    void Resize() override;
    // An area or managed panel was minimized or restored.
    virtual void AreaToggled(TObject* sender);

private:
    bool fShowOnlyAreasInPopup = false;
    std::vector<std::unique_ptr<TQuorControlClass>> fControls;
    bool fShowAdvancedConfigButton = false;
    bool fArrangeNeeded = false;
    TQuorPanel* fPanel = nullptr;
    int fAreapnlTop = 0;
    int fUpdateCounter = 0;
    int fMargin;
    int fArrangeCount = 0;
    TQuorControlPanelScrollBox* fScrollbox = nullptr;
};
