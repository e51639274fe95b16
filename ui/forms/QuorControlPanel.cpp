/*
 * Stacks controls and collapsible areas from top to bottom in a scrolling panel. Adding or
 * resizing only marks the layout as outdated and posts a message; arrange then does the work,
 * asking each area to size itself and place its own controls, and narrows the stack when a scroll
 * bar is needed. Collapsing an area arranges at once and then saves the state. The scroll box
 * beneath keeps a zero-sized placeholder at the far corner of the wanted minimum content, so that
 * its range reaches that far, and turns wheel input into line steps.
 */
#include "ui/forms/QuorControlPanel.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "foundation/Basics.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winobj.h"

namespace {
constexpr uint32_t kVScroll = 0x0115;  // WM_VSCROLL
constexpr int kLineUp = 0, kLineDown = 1;
}  // namespace

// ---- Scroll box ----------------------------------------------------------------------------

TQuorWinScrollBox::TQuorWinScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
    fRangeControl = new TPlaceHolderControl(nullptr);
    fRangeControl->SetParent(this);
    fRangeControl->SetBounds(0, 0, 0, 0);
    fRangeControl->OnDestroy = [this](TObject*) { fRangeControl = nullptr; };
    for (QScrollBar* bar : findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { DoScroll(); });
}

// The handler captures this, so it is taken off before the delete. If the placeholder went
// earlier, range is null and the delete does nothing.
TQuorWinScrollBox::~TQuorWinScrollBox() {
    TPlaceHolderControl* range = fRangeControl;
    fRangeControl = nullptr;
    if (range) range->OnDestroy = nullptr;
    delete range;
}

void TQuorWinScrollBox::DoScroll() {
    if (OnScroll) OnScroll(this);
}

// Index 0 sets the height, any other index the width. Negative values become 0, which means no
// minimum.
void TQuorWinScrollBox::SetMinContent(int index, int value) {
    value = std::max(0, value);
    int& field = index == 0 ? fMinContentHeight : fMinContentWidth;
    if (field == value) return;
    field = value;
    UpdateRange();
}

// Visible bottom- and right-aligned controls take up part of the minimum themselves, so their
// sizes are subtracted. The scroll position comes off too, because children are placed relative to
// the scrolled view. For a minimum height of 500, a bottom control of 40 and a position of 100, y
// is 500 - 40 - 100 = 360.
QPoint TQuorWinScrollBox::RangeControlTarget() const {
    int bottoms = 0, rights = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        if (c->Align() == alBottom) bottoms += c->Height();
        if (c->Align() == alRight) rights += c->Width();
    }
    const int y = fMinContentHeight != 0 ? std::max(0, std::abs(fMinContentHeight) - bottoms) : 0;
    const int x = fMinContentWidth != 0 ? std::max(0, std::abs(fMinContentWidth) - rights) : 0;
    return {x - HorzScrollBar().Position, y - VertScrollBar().Position};
}

void TQuorWinScrollBox::UpdateRange() {
    if (fRangeControl) {
        const QPoint at = RangeControlTarget();
        // Moving only on a real change spares needless bounds changes, as this runs on every
        // resize.
        if (fRangeControl->BoundsRect().topLeft() != at)
            fRangeControl->SetBounds(at.x(), at.y(), 0, 0);
    }
    if (AutoScroll()) SetAutoScroll(true);
}

void TQuorWinScrollBox::Resize() {
    TScrollingWinControl::Resize();
    UpdateRange();
}

void TQuorWinScrollBox::ScrollToTop() {
    TControl* top = nullptr;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Without a minimum size the placeholder sits at the content's origin and would be picked
        // in place of the first real control.
        if (c == fRangeControl) continue;
        if (!top || c->Top() < top->Top()) top = c;
    }
    if (top) {
        ScrollInView(top);
        DoScroll();
    }
}

void TQuorWinScrollBox::LineScroll(int code) {
    const int step = VertScrollBar().Increment;
    SetVertPosition(VertScrollBar().Position + (code == kLineDown ? step : -step));
}

// The scroll message is fully handled here and does not reach the base class. OnScroll is raised
// even if the position is already at its end.
void TQuorWinScrollBox::WndProc(TMessage& message) {
    if (message.Msg == kVScroll) {
        LineScroll(int(message.WParam));
        DoScroll();
        message.Result = 0;
        return;
    }
    TScrollingWinControl::WndProc(message);
}

void TQuorWinScrollBox::wheelEvent(QWheelEvent* e) {
    if (!fMouseWheelScrolling) {
        TScrollingWinControl::wheelEvent(e);
        return;
    }
    // A usual wheel notch is 120, so one notch towards the user raises the position by 120.
    // Accepting the event keeps it from also scrolling a parent.
    SetVertPosition(VertScrollBar().Position - e->angleDelta().y());
    e->accept();
}

// Takes input only if the box is enabled, its window is the active form and the pointer is over
// its client area, so that of several boxes the one under the pointer scrolls. One event gives one
// line step, whatever the size of its delta.
void TQuorControlPanelScrollBox::DoHandleMessageEvent(const TMsg& msg, bool& handled) {
    if (!IsControlEnabledDeep(this)) return;
    if (window() != Screen->ActiveForm()) return;
    auto* wheel = dynamic_cast<QWheelEvent*>(msg.event);
    const QPoint global = wheel ? wheel->globalPosition().toPoint() : QCursor::pos();
    if (!ClientRect().contains(mapFromGlobal(global))) return;
    // Without a Qt wheel event the delta is the signed high word of wParam: 0xFF880000 gives
    // 0xFF88, which is -120 and scrolls down.
    const int delta = wheel ? wheel->angleDelta().y() : int(int16_t(msg.wParam >> 16));
    // The step is posted, not run here, so the scrolling happens after this handler has returned.
    PostMessage(this, kVScroll, delta < 1 ? kLineDown : kLineUp);
    handled = true;
}

// ---- Area panel ----------------------------------------------------------------------------

TQuorControlPanelArea::TQuorControlPanelArea(TComponent* owner) : TQuorPanel(owner) {}

// Adds the visible controls to the title band plus a small scaled gap: a band of 20, a gap of 2
// and controls of 25 and 30 give 77. A minimized area keeps its height.
void TQuorControlPanelArea::CalcHeight() {
    // Every control has its window here, so the band's height always counts.
    int h = MinimizedHeight() + ScaleDpi(2);
    if (Minimized()) return;
    for (TControl* c : fControls)
        if (c->Visible()) h += c->Height();
    if (h != Height()) SetHeight(h);
}

// Hidden controls keep their old place and take no room: with heights 25, hidden, 30 the visible
// ones stand at 0 and 25. The height is not touched here, so arrange calls CalcHeight as well.
void TQuorControlPanelArea::CalcControlsPositons() {
    int top = 0;
    for (TControl* c : fControls) {
        if (!c->Visible()) continue;
        c->SetTop(top);
        top += c->Height();
    }
}

void TQuorControlPanelArea::InvalidateAll() {
    for (TControl* c : fControls) c->Widget()->update();
}

int TQuorControlPanelArea::VisibleControlCount() const {
    return int(std::count_if(fControls.begin(), fControls.end(),
                             [](TControl* c) { return c->Visible(); }));
}

// The base class receives only the converted text, so the colour style counts as it is at the
// moment of the call.
void TQuorControlPanelArea::SetTitle(const QString& value) {
    if (TMerovanColors::ColorStyle() == cs_2013_grey && IsFlatColorStyle() &&
        !IsOffice2016ColorStyle())
        TQuorPanel::SetTitle(QLocale::system().toUpper(value));
    else
        TQuorPanel::SetTitle(value);
}

// ---- Control panel -------------------------------------------------------------------------

TquorControlPanel::TquorControlPanel(TComponent* owner)
    : TQuorHighlightPanel(owner), fMargin(ScaleDpi(8)) {
    SetFrame(true);
    SetHighlight(false);
    fScrollbox = new TQuorControlPanelScrollBox(this);
    fScrollbox->SetParent(this);
    fScrollbox->SetAutoScroll(true);
    // Stays hidden until the first arrange has given everything its bounds.
    fScrollbox->SetVisible(false);
    fPanel = new TQuorPanel(this);
    fPanel->SetParent(fScrollbox);
    fPanel->SetBounds(0, 0, fPanel->Width(), fPanel->Height());
    fPanel->SetFrame(false);
    fPanel->SetFillBack(true);
}

// The entries go first, while the controls they point to still exist; the base classes destroy the
// children only after this body.
TquorControlPanel::~TquorControlPanel() { fControls.clear(); }

// Several requests collapse into one layout: three AddControl calls post three messages, the first
// runs arrange and clears the flag, and the other two find nothing to do.
void TquorControlPanel::SetArrangeNeeded(bool v) {
    fArrangeNeeded = v;
    if (v) PostMessage(this, kControlPanelArrangeMessage);
}

void TquorControlPanel::WndProc(TMessage& message) {
    if (message.Msg == kControlPanelArrangeMessage) {
        if (fArrangeNeeded) arrange();
        return;
    }
    TQuorHighlightPanel::WndProc(message);
}

void TquorControlPanel::Resize() {
    TQuorHighlightPanel::Resize();
    // The test covers size changes that arrive before the constructor has made the scroll box.
    if (fScrollbox) SetArrangeNeeded(true);
}

// While fUpdateCounter is above zero this returns with the flag still set, so the request is not
// lost. The flag is cleared before the work starts, so a request raised during the layout stays
// pending for its own message.
void TquorControlPanel::arrange() {
    if (fUpdateCounter > 0 || !fArrangeNeeded) return;
    fArrangeNeeded = false;
    fMargin = 0;
    fScrollbox->SetVisible(false);
    const QRect cr = ClientRect();
    fScrollbox->SetBounds(cr.left(), cr.top(), cr.width(), cr.height());
    fPanel->DisableAlign();
    fPanel->SetBounds(0, 0, fScrollbox->Width(), fScrollbox->ClientHeight());
    // The scroll box's client width, less the bar once the stack overflows.
    int boxWidth = fScrollbox->ClientWidth();
    // Widens or heightens the panel to enclose a visible control; it never shrinks it.
    const auto grow = [this](TControl* c) {
        if (!c->Visible()) return;
        const int w = std::max(fPanel->Width(), c->Left() + c->Width());
        const int h = std::max(fPanel->Height(), c->Top() + c->Height());
        if (w != fPanel->Width() || h != fPanel->Height()) fPanel->SetBounds(0, 0, w, h);
    };
    // Runs at most twice. If the stack is taller than the box, the second round repeats the layout
    // with the width less the scroll bar: 300 with a bar of 16 becomes 284. A second overflow ends
    // the loop, since the bar's room is already taken off.
    for (int overflow = 0;;) {
        const int x = 4;
        int y = 4;
        // Only the first pass hands out tops and advances y. The second keeps the tops and applies
        // the widths again, leaving areas alone.
        for (int pass = 1; pass <= 2; ++pass) {
            for (const auto& entry : fControls) {
                TControl* c = entry->Control;
                if (!c) continue;
                if (entry->isAreaPanel) {
                    if (!c->Visible() || pass != 1) continue;
                    auto* area = static_cast<TQuorControlPanelArea*>(c);
                    area->SetBounds(0, y, fPanel->Width(), area->Height());
                    // The height must be settled before y advances, as the next entry starts right
                    // below the area.
                    area->CalcHeight();
                    area->CalcControlsPositons();
                    y += c->Height() + fMargin;
                    grow(c);
                    continue;
                }
                // Hidden controls still get their new width but keep their top, so they leave no
                // gap.
                const int top = pass == 1 && c->Visible() ? y : c->Top();
                if (TControl* n = entry->Neighbour) {
                    // Two controls share the row with a gap of 4. For a boxWidth of 300, w is 292
                    // / 2 - 2 = 144: the first covers 4 to 148, the neighbour 152 to 296.
                    const int w = (boxWidth - 2 * x) / 2 - 2;
                    c->SetBounds(x, top, w, c->Height());
                    n->SetBounds(boxWidth - w - x, pass == 1 ? y : n->Top(), w, n->Height());
                    grow(n);
                } else {
                    c->SetBounds(x, top, boxWidth - 2 * x, c->Height());
                }
                if (pass == 1 && c->Visible()) y += c->Height() + fMargin;
                grow(c);
            }
        }
        if (fScrollbox->ClientHeight() >= y) break;
        fPanel->SetBounds(0, 0, fPanel->Width(), y);
        if (++overflow == 2) break;
        const int bar = fScrollbox->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        boxWidth -= bar;
        fPanel->SetBounds(0, 0, fPanel->Width() - bar, y);
    }
    fPanel->EnableAlign();
    fScrollbox->SetVisible(true);
    fScrollbox->UpdateRange();
    ++fArrangeCount;
}

void TquorControlPanel::ManageControl(TControl* c) {
    (void)c;  // backgrounds follow their parents in this layer already
}

void TquorControlPanel::ManagePanel(TQuorPanel* c) {
    c->OnMinimize = [this](TObject* s) { AreaToggled(s); };
    c->SetMinimizeable(true);
    c->SetSmallTitle(true);
}

// A control given to an area gets no entry of its own here, because the area stacks it. Other
// entries are laid out in the order of the calls; prio is only stored. A null control is ignored.
void TquorControlPanel::AddControl(TControl* c, int prio, TControl* neighbour,
                                   TQuorControlPanelArea* area) {
    if (!c) return;
    ManageControl(c);
    if (neighbour) ManageControl(neighbour);
    if (area) {
        area->AddControl(c);
    } else {
        c->SetParent(fPanel);
        if (neighbour) neighbour->SetParent(fPanel);
        auto entry = std::make_unique<TQuorControlClass>();
        entry->Control = c;
        entry->Neighbour = neighbour;
        entry->Prio = prio;
        c->SetVisible(true);
        fControls.push_back(std::move(entry));
    }
    SetArrangeNeeded(true);
}

TQuorControlPanelArea* TquorControlPanel::AddAreaPnl(const QString& caption) {
    auto* area = new TQuorControlPanelArea(this);
    area->SetParent(fPanel);
    // These bounds are provisional; arrange moves the area to the left edge and gives it the
    // panel's full width.
    area->SetBounds(1, fAreapnlTop, fScrollbox->ClientWidth() - 3, area->Height());
    area->OnMinimize = [this](TObject* s) { AreaToggled(s); };
    area->SetMinimizeable(true);
    area->SetSmallTitle(true);
    area->SetTitle(caption);
    ManageControl(area);
    auto entry = std::make_unique<TQuorControlClass>();
    entry->Control = area;
    entry->isAreaPanel = true;
    fControls.push_back(std::move(entry));
    SetArrangeNeeded(true);
    fAreapnlTop += area->Height();
    return area;
}

// The width lasts only for a button inside an area, where just the top is changed. A button
// standing directly in the panel is stretched to the row by arrange.
TQuorWinBitBtn* TquorControlPanel::AddBitBtn(int buttonWidth, const QString& caption,
                                             TNotifyEvent click, TQuorControlPanelArea* area) {
    auto* b = new TQuorWinBitBtn(this);
    if (area) b->SetParent(area);
    // The class library's button height.
    b->SetBounds(b->Left(), b->Top(), buttonWidth, ScaleDpi(25));
    b->SetCaption(caption);
    b->OnClick = std::move(click);
    AddControl(b, 0, nullptr, area);
    return b;
}

// Arranges directly instead of posting, so that the repaint below already shows the new layout.
// During an update nothing is saved and the flag stays set.
void TquorControlPanel::AreaToggled(TObject* /*sender*/) {
    fArrangeNeeded = true;
    arrange();
    if (fUpdateCounter > 0) return;
    SaveConfig();
    // Saving may wait for a slow share: the toggle is painted first.
    repaint();
    // The zero timer runs once control is back in the event loop. Having this as its context, it
    // is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [] {
        if (TAutosaveXml* xml = GetAutosaveXml()) xml->Save();
    });
}

void TquorControlPanel::AssignControls() {
    DisableAlign();
    fPanel->DisableAlign();
    for (const auto& e : fControls)
        if (e->Control) e->Control->SetParent(fPanel);
    fPanel->EnableAlign();
    EnableAlign();
}

// The configuration is saved first, while the areas whose state it records still exist. Afterwards
// the emptied panel is arranged at once.
void TquorControlPanel::ClearControls() {
    SaveConfig();
    // A copy of the list, because each delete below removes a child from the panel's own one.
    const QObjectList kids = fPanel->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        // The panel's own minimize button and widgets that belong to no control must survive.
        if (!w || w == fPanel->MinimizeButton() || !ControlOf(w)) continue;
        delete w;
    }
    fControls.clear();
    fAreapnlTop = 0;
    fArrangeNeeded = true;
    arrange();
}

// Returns the first match in entry order, testing an area before the controls inside it, or null
// if there is none. Neighbours are not searched.
TComponent* TquorControlPanel::GetComponent(intptr_t tag) const {
    for (const auto& e : fControls) {
        if (!e->Control) continue;
        if (e->isAreaPanel) {
            auto* area = static_cast<TQuorControlPanelArea*>(e->Control);
            if (area->Tag() == tag) return area;
            for (TControl* c : area->Controls())
                if (c->Tag() == tag) return c;
        } else if (e->Control->Tag() == tag) {
            return e->Control;
        }
    }
    return nullptr;
}

void TquorControlPanel::InvalidateAll() {
    for (const auto& e : fControls) {
        if (!e->Control) continue;
        if (e->isAreaPanel)
            static_cast<TQuorControlPanelArea*>(e->Control)->InvalidateAll();
        else
            e->Control->Widget()->update();
    }
    // Makes the requested repaints happen now. It also runs other pending events, so their
    // handlers may change the panel before this returns.
    QApplication::processEvents();
}
