/*
 * Gives Qt widgets the behaviour of class-library controls: bounds, alignment and anchors, message
 * and input handling, tab order, painting and scrolling. Size, visibility and alignment changes
 * lead to AlignControls, which places the children through SetBounds, so a shared list of
 * containers under arrangement keeps the two from chasing each other. Input enters at
 * DispatchQtEvent, passes through DispatchInput to the virtual methods and ends in the On...
 * handlers, with CallHandler around it to stop exceptions before Qt's event loop. No child list is
 * stored: it is read from the widget tree each time, and its order is also the tab order.
 */
#include "platform/vcl/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "platform/vcl/Menus.h"

namespace {

// Registered at run time so that the number cannot clash with another custom event of the
// application. HandlePostedMessage casts without a check, so an event must pass IsPostedMessage
// first.
const QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::registerEventType());

// Holds the message by value, because the event is delivered after the PostMessage call that built
// it has returned.
class TPostedMessageEvent : public QEvent {
public:
    explicit TPostedMessageEvent(const TMessage& m) : QEvent(kPostedMessageEvent), message(m) {}
    TMessage message;
};

// Containers whose children are being arranged now: moving a child must not start again.
std::vector<QWidget*>& AligningNow() {
    // One list for all controls, since arranging one container can resize a child that then
    // arranges its own children. It has no lock and belongs to the GUI thread.
    static std::vector<QWidget*> list;
    return list;
}

// Lists the direct children in Qt's child order, leaving out separate windows and widgets that are
// not controls. The result is a copy, so a caller may restack children while looping over it, but
// it does not keep a deleted child alive.
std::vector<TControl*> ChildControls(const QWidget* container) {
    std::vector<TControl*> list;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (TControl* c = ControlOf(w)) list.push_back(c);
    }
    return list;
}

// Side buttons also report as mbLeft. DispatchInput compares the Qt button itself when it looks
// for a click, so they do not cause one.
TMouseButton ButtonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return mbRight;
    if (b == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

}  // namespace

namespace {
// A local static is built on first use, so the hook can be set even while other statics are still
// being initialised.
std::function<void(const std::exception&)>& HandlerExceptionHook() {
    static std::function<void(const std::exception&)> hook;
    return hook;
}
}  // namespace

void SetHandlerExceptionHook(std::function<void(const std::exception&)> hook) {
    HandlerExceptionHook() = std::move(hook);
}

// Runs a handler and turns whatever it throws into a report. An installed hook replaces
// ReportError entirely and runs outside the inner try, so it must not throw itself. If ReportError
// throws, the second error only goes to the log, which keeps reporting from looping.
void CallHandler(const std::function<void()>& handler) {
    auto report = [](const std::exception& e) {
        if (HandlerExceptionHook()) {
            HandlerExceptionHook()(e);
            return;
        }
        try {
            ReportError(QStringLiteral("CallHandler"), ExceptionMessage(e), &e);
        } catch (const std::exception& again) {
            qWarning("%s", again.what());
        }
    };
    try {
        handler();
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        // A thrown value that is no std::exception is wrapped, so that the hook and ReportError
        // deal with one kind of error.
        report(Exception(QStringLiteral("Unknown exception")));
    }
}

// Several library cursors share a Qt shape, and unlisted values become the arrow. SetCursor does
// not send crDefault through here: it unsets the cursor, so the widget shows its parent's.
Qt::CursorShape CursorToQt(TCursor cursor) {
    switch (cursor) {
        case crNone:
            return Qt::BlankCursor;
        case crCross:
            return Qt::CrossCursor;
        case crIBeam:
            return Qt::IBeamCursor;
        case crSizeNESW:
            return Qt::SizeBDiagCursor;
        case crSizeNS:
        case crVSplit:
            return Qt::SizeVerCursor;
        case crSizeNWSE:
            return Qt::SizeFDiagCursor;
        case crSizeWE:
        case crHSplit:
            return Qt::SizeHorCursor;
        case crUpArrow:
            return Qt::UpArrowCursor;
        case crHourGlass:
        case crSQLWait:
            return Qt::WaitCursor;
        case crAppStart:
            return Qt::BusyCursor;
        case crNo:
        case crNoDrop:
            return Qt::ForbiddenCursor;
        case crHelp:
            return Qt::WhatsThisCursor;
        case crHandPoint:
            return Qt::PointingHandCursor;
        case crSizeAll:
            return Qt::SizeAllCursor;
        case crDrag:
            return Qt::DragMoveCursor;
        default:
            return Qt::ArrowCursor;
    }
}

// Fills only the font field. The widget has no font of its own until SetFont, and ChangeScale
// relies on that difference.
TControl::TControl(TComponent* owner, QWidget* self) : TComponent(owner), fWidget(self) {
    fFont.Name = QStringLiteral("MS Sans Serif");
    fFont.SetSize(8);
}

TControl::~TControl() {
    // Only the address is compared here. If it stayed in the list, a later widget at the same
    // address would pass for one being arranged and its children would not be placed.
    auto& now = AligningNow();
    now.erase(std::remove(now.begin(), now.end(), fWidget), now.end());
}

TControl* TControl::ParentControl() const {
    QWidget* p = Parent();
    return p ? ControlOf(p) : nullptr;
}

int TControl::ControlCount() const { return int(ChildControls(fWidget).size()); }

// The index counts the children as they stand now, so it can point to another control after a
// SetTabOrder or a change of parent.
TControl* TControl::Controls(int index) const {
    const std::vector<TControl*> list = ChildControls(fWidget);
    if (index < 0 || index >= int(list.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list[size_t(index)];
}

// Qt hides a widget when its parent changes, so a control that wants to be visible is shown again.
// The anchors are measured afresh because the old distances belong to the old parent.
void TControl::SetParent(QWidget* parent) {
    if (parent == Parent()) return;
    fWidget->setParent(parent);
    if (parent && fVisible) fWidget->show();
    RememberAnchors();
    if (parent && fAlign != alNone) AlignControls(parent);
}

// A limit of 0 means none. The minimum is applied last and wins over a smaller maximum: with
// MaxWidth 50 and MinWidth 80, a width of 60 becomes 50 and then 80. The result is not negative,
// even without limits.
void TControl::ApplyConstraints(int& width, int& height) const {
    if (fConstraints.MaxWidth > 0) width = std::min(width, fConstraints.MaxWidth);
    if (fConstraints.MaxHeight > 0) height = std::min(height, fConstraints.MaxHeight);
    width = std::max({width, fConstraints.MinWidth, 0});
    height = std::max({height, fConstraints.MinHeight, 0});
}

// The single way to change bounds that keeps constraints, anchors and alignment in step. The
// widget may end up with a size other than the one asked for, so callers that build on it must
// read it back, as AlignControls does.
void TControl::SetBounds(int left, int top, int width, int height) {
    ApplyConstraints(width, height);
    const QRect old = fWidget->geometry();
    // A window of fixed size is fixed against the user, not against the program.
    if (fWidget->isWindow() && fWidget->minimumSize() == fWidget->maximumSize() &&
        fWidget->minimumSize() != QSize(width, height))
        fWidget->setFixedSize(width, height);
    fWidget->setGeometry(left, top, width, height);
    // While AlignControls moves the control, the remembered bounds must stay as they are, or the
    // rounding and clamping of each step would become the new starting point.
    if (!fAnchoring) RememberAnchors();
    // A hidden widget hears of its new size only when shown: arrange its children now.
    if (old.size() != fWidget->size() && !fWidget->isVisible()) AfterResize();
    // A moved or resized aligned control makes its siblings move around it.
    QWidget* p = Parent();
    if (p && fAlign != alNone && old != fWidget->geometry()) {
        const auto& now = AligningNow();
        if (std::find(now.begin(), now.end(), p) == now.end()) AlignControls(p);
    }
}

// Stores the parent's client size and the control's bounds as a pair; the anchor pass of
// AlignControls works out both from that moment. The size has to be measured the same way as
// there, ClientRect for a control and contentsRect for a plain widget, or children would shift
// without any resize.
void TControl::RememberAnchors() {
    QWidget* p = Parent();
    if (!p) return;
    TControl* pc = ControlOf(p);
    fAnchorParentSize = pc ? pc->ClientRect().size() : p->contentsRect().size();
    fAnchorBounds = fWidget->geometry();
}

// fVisible is the control's own wish and can be true while a hidden parent keeps it off the
// screen. The message goes out only on a change and after the widget has switched; then the
// siblings close or open the gap.
void TControl::SetVisible(bool visible) {
    const bool changed = fVisible != visible;
    fVisible = visible;
    fWidget->setVisible(visible);
    if (changed) Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    if (fAlign != alNone && Parent()) AlignControls(Parent());
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == fWidget->isEnabled()) return;
    fWidget->setEnabled(enabled);
    Perform(CM_ENABLEDCHANGED);
}

// Climbs from the control up to and including its window; one hidden or disabled level is enough
// to refuse. Controls are judged by their own Visible wish, so the answer can be true before the
// window is on screen.
bool TControl::CanFocus() const {
    if (fWidget->focusPolicy() == Qt::NoFocus) return false;
    for (const QWidget* w = fWidget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const TControl* c = ControlOf(const_cast<QWidget*>(w));
        const bool visible = c ? c->Visible() : !w->isHidden();
        if (!visible || !w->isEnabled()) return false;
    }
    return true;
}

TTextProperty TTextProperty::Text(const QString& name, std::function<QString()> get,
                                  std::function<void(const QString&)> set) {
    TTextProperty p;
    p.Name = name;
    p.Get = std::move(get);
    p.Set = std::move(set);
    return p;
}

TTextProperty TTextProperty::Lines(const QString& name, std::function<QStringList()> get,
                                   std::function<void(const QStringList&)> set) {
    TTextProperty p;
    p.Name = name;
    p.Kind = tpLines;
    p.GetLines = std::move(get);
    p.SetLines = std::move(set);
    return p;
}

// A collection travels as a string list just like Lines and differs only in its kind and in the
// name of its items.
TTextProperty TTextProperty::Collection(const QString& name, const QString& itemName,
                                        std::function<QStringList()> get,
                                        std::function<void(const QStringList&)> set) {
    TTextProperty p = Lines(name, std::move(get), std::move(set));
    p.Kind = tpCollection;
    p.ItemName = itemName;
    return p;
}

// The getters and setters capture this, so the list must not be used after the control is gone.
void TControl::GetTextProperties(TTextProperties& list) {
    list.push_back(TTextProperty::Text(
        QStringLiteral("Hint"), [this] { return Hint(); },
        [this](const QString& v) { SetHint(v); }));
    TTextProperty font;
    font.Name = QStringLiteral("Font");
    font.Kind = TTextProperty::tpFont;
    font.GetFont = [this] { return Font(); };
    font.SetFont = [this](const TFont& f) { SetFont(f); };
    list.push_back(std::move(font));
}

// Throws instead of ignoring the call, before anything has changed; test CanFocus first where a
// refusal is possible. The window is activated because Qt gives the keyboard only to a widget in
// the active window.
void TControl::SetFocus() {
    if (!CanFocus())
        throw EFocusNotPossible(QStringLiteral(
            "Deaktiviertes oder unsichtbares Fenster kann den Fokus nicht erhalten"));
    if (QWidget* window = fWidget->window(); window && window->isVisible())
        window->activateWindow();
    fWidget->setFocus(Qt::OtherFocusReason);
}

// alNone and alCustom leave the anchors as the last alignment set them. A control going from alTop
// to alNone keeps left, top and right, and so still stretches with its parent's width.
void TControl::SetAlign(TAlign align) {
    if (align == fAlign) return;
    fAlign = align;
    // Aligned controls fill their side: the anchors follow what the alignment holds.
    switch (align) {
        case alTop:
            fAnchors = akLeft | akTop | akRight;
            break;
        case alBottom:
            fAnchors = akLeft | akRight | akBottom;
            break;
        case alLeft:
            fAnchors = akLeft | akTop | akBottom;
            break;
        case alRight:
            fAnchors = akRight | akTop | akBottom;
            break;
        case alClient:
            fAnchors = akLeft | akTop | akRight | akBottom;
            break;
        default:
            break;
    }
    if (Parent()) AlignControls(Parent());
}

// The distances count from the present bounds, so changing the anchors does not move the control.
void TControl::SetAnchors(TAnchors anchors) {
    fAnchors = anchors;
    RememberAnchors();
}

void TControl::SetBiDiMode(TBiDiMode mode) {
    if (mode == fBiDiMode) return;
    fBiDiMode = mode;
    fWidget->setLayoutDirection(UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
}

void TControl::ApplyBiDiModeToChildren() {
    for (TControl* c : ChildControls(fWidget)) {
        // The children take the direction from the widget tree; a child that chose its own
        // keeps it.
        c->fBiDiMode = fBiDiMode;
        c->ApplyBiDiModeToChildren();
    }
}

// Mirrors the children inside the client area. Arranging is held off meanwhile, as half the
// children would otherwise be placed by the old sides and half by the new. Top, bottom and client
// alignment look the same mirrored and stay.
void TControl::FlipChildren(bool allLevels) {
    const std::vector<TControl*> children = ChildControls(fWidget);
    if (children.empty()) return;
    const QRect client = ClientRect();
    DisableAlign();
    for (TControl* c : children) {
        switch (c->Align()) {
            case alLeft:
                c->fAlign = alRight;
                break;
            case alRight:
                c->fAlign = alLeft;
                break;
            case alNone:
            case alCustom: {
                // A control held by one side changes to the other; one held by both or neither is
                // symmetric and keeps its anchors.
                const int anchors = c->Anchors() & (akLeft | akRight);
                if (anchors == akLeft || anchors == akRight)
                    c->fAnchors =
                        (c->fAnchors & ~(akLeft | akRight)) | ((akLeft | akRight) & ~anchors);
                const QRect b = c->BoundsRect();
                // QRect's right edge is inclusive. In a client area of 0 to 199, a control at left
                // 10 with width 50 has its right edge at 59 and moves to 199 - 59 = 140, ending at
                // 189: the gap of 10 is now on the right.
                c->SetBounds(client.left() + client.right() - b.right(), b.top(), b.width(),
                             b.height());
                break;
            }
            default:
                break;
        }
    }
    EnableAlign();
    // Deeper levels come after EnableAlign, because each child mirrors within its own client area
    // and that has its final size only now.
    if (allLevels)
        for (TControl* c : children) c->FlipChildren(true);
}

// Scales by m / d, children first, with arranging held off. The children's anchors are measured
// again before it resumes; otherwise, at 2 / 1, a right-anchored child already moved from 40 to 80
// would move once more by the growth of its parent.
void TControl::ChangeScale(int m, int d) {
    if (d == 0 || m == d) return;
    DisableAlign();
    for (TControl* c : ChildControls(fWidget)) c->ChangeScale(m, d);
    const QRect b = BoundsRect();
    // Edges scale, so that neighbours stay neighbours.
    const int left = fWidget->isWindow() ? b.left() : MulDiv(b.left(), m, d);
    const int top = fWidget->isWindow() ? b.top() : MulDiv(b.top(), m, d);
    const int right = MulDiv(b.left() + b.width(), m, d);
    const int bottom = MulDiv(b.top() + b.height(), m, d);
    // The size is the difference of two scaled edges. For a window this holds although its corner
    // stays put: at 3 / 2, left 100 and width 200 give 450 - 150 = 300.
    SetBounds(left, top, right - MulDiv(b.left(), m, d), bottom - MulDiv(b.top(), m, d));
    // Only a widget with a font of its own is scaled; the others take theirs from the parent
    // through Qt.
    if (fWidget->testAttribute(Qt::WA_SetFont)) {
        TFont font = fFont;
        font.SetHeight(MulDiv(fFont.Height(), m, d));
        SetFont(font);
    }
    // The children's anchors hold from the scaled sizes on.
    for (TControl* c : ChildControls(fWidget)) c->RememberAnchors();
    EnableAlign();
}

// On a window the limits also go to Qt, so that they hold when the user drags the frame. No
// maximum must be passed as QWIDGETSIZE_MAX, since Qt would take 0 as a real limit. SetBounds with
// the present values then brings the current size within the limits.
void TControl::SetConstraints(const TSizeConstraints& constraints) {
    fConstraints = constraints;
    if (fWidget->isWindow()) {
        fWidget->setMinimumSize(constraints.MinWidth, constraints.MinHeight);
        fWidget->setMaximumSize(
            constraints.MaxWidth > 0 ? constraints.MaxWidth : QWIDGETSIZE_MAX,
            constraints.MaxHeight > 0 ? constraints.MaxHeight : QWIDGETSIZE_MAX);
    }
    SetBounds(Left(), Top(), Width(), Height());
}

// Calls nest with DisableAlign: only the one that brings the count back to 0 arranges the
// children, and a surplus call does nothing.
void TControl::EnableAlign() {
    if (fAlignDisabled > 0 && --fAlignDisabled == 0) Realign();
}

void TControl::Realign() { AlignControls(fWidget); }

// Qt does not paint the Window colour of a child widget by default, so the background fill has to
// be turned on as well.
void TControl::SetColor(TColor color) {
    fColor = color;
    QPalette pal = fWidget->palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    fWidget->setPalette(pal);
    fWidget->setAutoFillBackground(true);
    Perform(CM_COLORCHANGED);
}

// Three palette roles are set because labels, buttons and edit fields draw their text with
// different ones. No message is sent here; SetFont sends it.
void TControl::SetFontColor(TColor color) {
    fFont.Color = color;
    QPalette pal = fWidget->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(color));
    pal.setColor(QPalette::ButtonText, ColorToQColor(color));
    pal.setColor(QPalette::Text, ColorToQColor(color));
    fWidget->setPalette(pal);
}

// The message comes last, so that whoever handles CM_FONTCHANGED finds the field, the widget font
// and the colour already new.
void TControl::SetFont(const TFont& font) {
    fFont = font;
    fWidget->setFont(font.ToQFont());
    SetFontColor(font.Color);
    Perform(CM_FONTCHANGED);
}

void TControl::SetHint(const QString& hint) {
    fHint = hint;
    fWidget->setToolTip(fShowHint ? hint : QString());
}

void TControl::SetShowHint(bool value) {
    fShowHint = value;
    fWidget->setToolTip(value ? fHint : QString());
}

void TControl::SetCursor(TCursor cursor) {
    fCursor = cursor;
    if (cursor == crDefault)
        fWidget->unsetCursor();
    else
        fWidget->setCursor(CursorToQt(cursor));
}

int TControl::TabOrder() const {
    QWidget* p = Parent();
    if (!p) return -1;
    const std::vector<TControl*> list = ChildControls(p);
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

// Raising a widget moves it to the end of its parent's child list, so raising all in the wanted
// order rebuilds that order: moving C to 0 in A, B, C raises C, A, B. The limit is taken after
// removal, so with three siblings an order of 9 becomes 2. Controls that overlap are restacked
// too.
void TControl::SetTabOrder(int order) {
    QWidget* p = Parent();
    if (!p) return;
    // The tab order is the order of the parent's children: move this one into place.
    std::vector<TControl*> list = ChildControls(p);
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    order = std::clamp(order, 0, int(list.size()));
    list.insert(list.begin() + order, this);
    for (TControl* c : list) c->fWidget->raise();
    // Raising also restacks; keep the stacking of the old order where it matters least.
}

void TControl::SetTabStop(bool value) {
    fTabStop = value;
    if (!value && fWidget->focusPolicy() == Qt::StrongFocus)
        fWidget->setFocusPolicy(Qt::ClickFocus);
}

// Handles the message at once and returns the Result that WndProc left, unlike PostMessage, whose
// result nobody receives.
intptr_t TControl::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) { message.Result = 0; }

bool TControl::IsPostedMessage(const QEvent* event) { return event->type() == kPostedMessageEvent; }

void TControl::HandlePostedMessage(QEvent* event) {
    WndProc(static_cast<TPostedMessageEvent*>(event)->message);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// The key is passed by reference: a handler that sets it to 0 uses it up, and DispatchInput then
// ends the event there.
void TControl::KeyDown(int& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TControl::KeyUp(int& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TControl::KeyPress(int& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

bool TControl::DoMouseWheel(TShiftState, int, QPoint) { return false; }

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
    if (OnExit) OnExit(this);
}

// The children are placed first, so an OnResize handler sees their final bounds.
void TControl::AfterResize() {
    AlignControls(fWidget);
    CallHandler([this] { Resize(); });
}

// True means the event is used up. A handler may delete the control, so after the call only locals
// are touched and the QPointer tells whether the widget still exists. If the handler throws, the
// result stays false.
bool TControl::DispatchQtEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            bool result = false;
            QPointer<QWidget> alive(fWidget);
            CallHandler([&] { result = DispatchInput(e); });
            return alive && result;
        }
        case QEvent::ContextMenu: {
            auto* ce = static_cast<QContextMenuEvent*>(e);
            const bool keyboard = ce->reason() == QContextMenuEvent::Keyboard;
            bool taken = false;
            QPointer<QWidget> alive(fWidget);
            // The Menu key has no mouse position: the handler gets (-1, -1) and the menu opens at
            // the control's top left corner.
            CallHandler([&] {
                taken =
                    ContextPopup(keyboard ? QPoint(-1, -1) : ce->pos(),
                                 keyboard ? fWidget->mapToGlobal(QPoint(0, 0)) : ce->globalPos());
            });
            if (taken) e->accept();
            return alive && taken;
        }
        default:
            return false;
    }
}

// The menu may be freed before the control. The free notification makes it report to Notification,
// which clears the pointer; the old menu is signed off first.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == fPopupMenu) return;
    if (fPopupMenu) RemoveFreeNotification(fPopupMenu);
    fPopupMenu = menu;
    if (fPopupMenu) FreeNotification(fPopupMenu);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fPopupMenu) fPopupMenu = nullptr;
}

void TControl::DoContextPopup(QPoint mousePos, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

// The handler is asked first and can suppress the control's menu by setting handled. False means
// that nothing was shown, and the event is then not accepted here.
bool TControl::ContextPopup(QPoint mousePos, QPoint globalPos) {
    bool handled = false;
    DoContextPopup(mousePos, handled);
    if (handled) return true;
    if (!fPopupMenu) return false;
    fPopupMenu->Popup(globalPos.x(), globalPos.y());
    return true;
}

// Mouse and focus events return false even when a handler ran, so that the widget still does its
// own work; only wheel and key events can be used up here.
bool TControl::DispatchInput(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            // Pressing another button while the left one is down clears the flag, so that release
            // no longer counts as a click.
            fPressed = me->button() == Qt::LeftButton;
            MouseDown(ButtonOf(me->button()), ShiftStateFromQt(me->modifiers(), me->buttons()),
                      p.x(), p.y());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            QPointer<QWidget> alive(fWidget);
            // Worked out before MouseUp, whose handler may move, resize or delete the widget.
            const bool click =
                fPressed && me->button() == Qt::LeftButton && fWidget->rect().contains(p);
            fPressed = false;
            MouseUp(ButtonOf(me->button()), ShiftStateFromQt(me->modifiers(), me->buttons()), p.x(),
                    p.y());
            // Buttons click through their own signal.
            if (click && alive && !fWidget->inherits("QAbstractButton")) Click();
            return false;
        }
        // Qt sends this in place of the second press, so fPressed stays false and the release that
        // follows raises MouseUp but no second Click.
        case QEvent::MouseButtonDblClick:
            DblClick();
            return false;
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            MouseMove(ShiftStateFromQt(me->modifiers(), me->buttons()), p.x(), p.y());
            return false;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            if (DoMouseWheel(ShiftStateFromQt(we->modifiers(), we->buttons()), we->angleDelta().y(),
                             we->globalPosition().toPoint())) {
                e->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Keys that a child left unused reach the parent in Qt; the library gives them
            // only to the focused control.
            if (!WantsKeyHooks() || QApplication::focusWidget() != fWidget) return false;
            auto* ke = static_cast<QKeyEvent*>(e);
            // 0 stands both for a key without a virtual code and for one that a handler has used
            // up, which is why it is tested again after each step.
            int key = QtKeyToVK(ke->key());
            const TShiftState shift = ShiftStateFromQt(ke->modifiers());
            if (e->type() == QEvent::KeyRelease) {
                if (!key) return false;
                KeyUp(key, shift);
                if (key != 0) return false;
                e->accept();
                return true;
            }
            // A form that has the focus itself must not preview its own key and then receive it a
            // second time.
            TControl* form = ControlOf(fWidget->window());
            if (form == this) form = nullptr;
            if (key) {
                // A form that previews keys sees each one before its control.
                if (form) form->PreviewKeyDown(key, shift);
                if (key) KeyDown(key, shift);
                // Runs after KeyDown, so a handler that uses up Enter keeps it from the dialog. A
                // key used up by this point raises no KeyPress either.
                if (key == VK_RETURN && HandleDialogEnter()) key = 0;
                if (key == 0) {
                    e->accept();
                    return true;
                }
            }
            // Only Enter, Escape and printable text raise KeyPress. Ctrl+A carries a control
            // character as its text, so ch stays 0 and the widget gets the key as usual.
            int ch = 0;
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                ch = VK_RETURN;
            else if (ke->key() == Qt::Key_Escape)
                ch = VK_ESCAPE;
            else if (!ke->text().isEmpty() && ke->text().at(0).isPrint())
                ch = ke->text().at(0).unicode();
            if (ch == 0) return false;
            if (form) {
                form->PreviewKeyPress(ch);
                if (ch == 0) {
                    e->accept();
                    return true;
                }
            }
            const int before = ch;
            KeyPress(ch);
            if (ch == 0) {
                e->accept();
                return true;
            }
            // If a handler turns 'a' into 'A', the original event ends here and the widget is sent
            // a new one with key 0 and the text 'A'. That event can come through this method
            // again, so a handler should leave its own result unchanged.
            if (ch != before && ch >= 32) {
                // A changed character goes on as the new one.
                QKeyEvent changed(QEvent::KeyPress, 0, ke->modifiers(), QString(QChar(ch)));
                QApplication::sendEvent(fWidget, &changed);
                return true;
            }
            return false;
        }
        case QEvent::FocusIn:
            DoEnter();
            return false;
        case QEvent::FocusOut:
            DoExit();
            return false;
        default:
            return false;
    }
}

// False means only that the target is missing or no control. Qt owns the event from here and
// discards it if the widget is destroyed before delivery.
bool PostMessage(QWidget* control, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!control || !ControlOf(control)) return false;
    QApplication::postEvent(control, new TPostedMessageEvent(TMessage{msg, wParam, lParam, 0}));
    return true;
}

// Places aligned children first, each taking its strip from the remaining rectangle r, and then
// the anchored ones against the full client size. Does nothing while alignment is disabled or this
// container is already being arranged.
void AlignControls(QWidget* container) {
    TControl* owner = ControlOf(container);
    if (owner && owner->AlignDisabled()) return;
    auto& now = AligningNow();
    if (std::find(now.begin(), now.end(), container) != now.end()) return;
    now.push_back(container);
    // Takes the container off the list on every way out, exceptions included; left there, it could
    // not be arranged again.
    struct TGuard {
        QWidget* w;
        ~TGuard() {
            auto& n = AligningNow();
            n.erase(std::remove(n.begin(), n.end(), w), n.end());
        }
    } guard{container};

    const std::vector<TControl*> controls = ChildControls(container);
    QRect r = owner ? owner->ClientRect() : container->contentsRect();
    const QSize clientSize = r.size();
    auto place = [](TControl* c, int l, int t, int w, int h) {
        c->fAnchoring = true;
        c->SetBounds(l, t, w, h);
        c->fAnchoring = false;
        c->RememberAnchors();
    };
    // The order decides the corners: top and bottom take the full width, the sides what is left
    // between them. In 300 x 200 with a top of 20, a bottom of 30 and a left of 50, the left
    // control is 150 high and the client one gets 250 x 150 at (50, 20).
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> group;
        // Hidden controls are left out, so they give up their space.
        for (TControl* c : controls)
            if (c->Align() == pass && c->Visible()) group.push_back(c);
        // Each side takes its controls by their position, nearest to that side first.
        std::stable_sort(group.begin(), group.end(), [pass](TControl* a, TControl* b) {
            switch (pass) {
                case alTop:
                    return a->Top() < b->Top();
                case alBottom:
                    return a->Top() + a->Height() > b->Top() + b->Height();
                case alLeft:
                    return a->Left() < b->Left();
                case alRight:
                    return a->Left() + a->Width() > b->Left() + b->Width();
                default:
                    return false;
            }
        });
        for (TControl* c : group) {
            const int w = c->Width(), h = c->Height();
            switch (pass) {
                case alTop:
                    place(c, r.left(), r.top(), r.width(), h);
                    // Reads the height back, since constraints may have kept the control from the
                    // size it was given.
                    r.setTop(r.top() + c->Height());
                    break;
                case alBottom:
                    // The bottom edge is inclusive, hence the + 1: with r from 0 to 199 and h of
                    // 30 the control starts at 170 and r then ends at 169.
                    place(c, r.left(), r.bottom() + 1 - h, r.width(), h);
                    r.setBottom(r.bottom() - c->Height());
                    break;
                case alLeft:
                    place(c, r.left(), r.top(), w, std::max(0, r.height()));
                    r.setLeft(r.left() + c->Width());
                    break;
                case alRight:
                    place(c, r.right() + 1 - w, r.top(), w, std::max(0, r.height()));
                    r.setRight(r.right() - c->Width());
                    break;
                case alClient:
                    // r does not shrink here, so several client controls all get the same
                    // rectangle.
                    place(c, r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
                    break;
                default:
                    break;
            }
        }
    }
    // The others keep the distances their anchors hold.
    for (TControl* c : controls) {
        if (c->Align() != alNone || !c->fAnchorParentSize.isValid()) continue;
        const int anchors = c->Anchors();
        // Held at left and top only, a control stays where it is whatever the parent's size.
        if ((anchors & (akLeft | akTop)) == (akLeft | akTop) && !(anchors & (akRight | akBottom)))
            continue;
        // Starts from the remembered bounds, not the present ones, so a parent that shrinks and
        // grows back returns the control to its exact place, even if its width was cut to 0 in
        // between.
        const QRect b = c->fAnchorBounds;
        // With a parent grown from 400 to 460, dx is 60: left and right anchors widen the control
        // by 60, right alone moves it by 60, and neither moves it by 30.
        const int dx = clientSize.width() - c->fAnchorParentSize.width();
        const int dy = clientSize.height() - c->fAnchorParentSize.height();
        int left = b.left(), top = b.top(), width = b.width(), height = b.height();
        if (anchors & akRight) {
            if (anchors & akLeft)
                width += dx;
            else
                left += dx;
        } else if (!(anchors & akLeft)) {
            left += dx / 2;
        }
        if (anchors & akBottom) {
            if (anchors & akTop)
                height += dy;
            else
                top += dy;
        } else if (!(anchors & akTop)) {
            top += dy / 2;
        }
        c->fAnchoring = true;
        c->SetBounds(left, top, std::max(0, width), std::max(0, height));
        c->fAnchoring = false;
    }
}

// Walks depth first, each control before its children. With checkTabStop a hidden or disabled
// control cuts off everything inside it, while a visible, enabled one that is no stop itself still
// contributes its children.
std::vector<TControl*> TabOrderList(QWidget* container, bool checkTabStop) {
    std::vector<TControl*> list;
    for (TControl* c : ChildControls(container)) {
        const bool stops = c->Widget()->focusPolicy() & Qt::TabFocus;
        if (!checkTabStop || (c->TabStop() && stops && c->CanFocus())) list.push_back(c);
        // Containers hand on to their children.
        if (!checkTabStop || (c->Visible() && c->Enabled())) {
            std::vector<TControl*> inner = TabOrderList(c->Widget(), checkTabStop);
            list.insert(list.end(), inner.begin(), inner.end());
        }
    }
    return list;
}

TControl* FindNextControl(QWidget* container, QWidget* current, bool goForward, bool checkTabStop) {
    const std::vector<TControl*> list = TabOrderList(container, checkTabStop);
    if (list.empty()) return nullptr;
    // Start from the control that holds the current widget (a child of a control counts).
    int at = -1;
    for (QWidget* w = current; w && at < 0 && w != container; w = w->parentWidget()) {
        auto it = std::find(list.begin(), list.end(), ControlOf(w));
        if (it != list.end()) at = int(it - list.begin());
    }
    const int n = int(list.size());
    if (at < 0) return goForward ? list.front() : list.back();
    // Adding n - 1 steps back without a negative remainder: from 0 among 3 controls, (0 + 2) % 3
    // gives the last. A lone control is its own neighbour.
    return list[size_t((at + (goForward ? 1 : n - 1)) % n)];
}

namespace {
// Lends the canvas the widget for one paint call and takes it back also when Paint raises.
void PaintThrough(TControl& control, TCanvas& canvas, const std::function<void()>& paint) {
    // Set anew for each paint, so what the last Paint left in the font or brush colour does not
    // carry over.
    canvas.Font = control.Font();
    canvas.Brush.Color = control.Color();
    canvas.SetDevice(control.Widget());
    struct TEnd {
        TCanvas& c;
        ~TEnd() { c.SetDevice(nullptr); }
    } end{canvas};
    CallHandler(paint);
}
}  // namespace

// ---- Custom and graphic controls ---------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
    setFocusPolicy(Qt::StrongFocus);
}

void TCustomControl::paintEvent(QPaintEvent*) {
    PaintThrough(*this, fCanvas, [this] { Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* owner) : TVclWidget<QWidget>(owner) {
    // Without a focus policy CanFocus is false, so the control also stays out of the checked tab
    // order.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TGraphicControl::paintEvent(QPaintEvent*) {
    PaintThrough(*this, fCanvas, [this] { Paint(); });
}

// ---- Scrolling container -----------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      fHorzBar(new QScrollBar(Qt::Horizontal, this)),
      fVertBar(new QScrollBar(Qt::Vertical, this)) {
    fHorzBar->hide();
    fVertBar->hide();
    QObject::connect(fHorzBar, &QScrollBar::valueChanged, [this](int v) { SetHorzPosition(v); });
    QObject::connect(fVertBar, &QScrollBar::valueChanged, [this](int v) { SetVertPosition(v); });
}

// isHidden tells whether the bar itself was hidden, so the answer also holds while the window is
// not on screen yet.
bool TScrollingWinControl::IsHorzBarShown() const { return !fHorzBar->isHidden(); }

bool TScrollingWinControl::IsVertBarShown() const { return !fVertBar->isHidden(); }

// Uses the bars' size hints because UpdateBars asks for this rectangle before it has given the
// bars their geometry.
QRect TScrollingWinControl::ClientRect() const {
    QRect r = contentsRect();
    if (IsVertBarShown()) r.setRight(r.right() - fVertBar->sizeHint().width());
    if (IsHorzBarShown()) r.setBottom(r.bottom() - fHorzBar->sizeHint().height());
    return r;
}

void TScrollingWinControl::SetHorzRange(int range) {
    fHorz.Range = std::max(0, range);
    UpdateBars();
}

void TScrollingWinControl::SetVertRange(int range) {
    fVert.Range = std::max(0, range);
    UpdateBars();
}

void TScrollingWinControl::SetAutoScroll(bool value) {
    fAutoScroll = value;
    if (value) CalcAutoRange();
}

// Children are physically moved when scrolling, so the position is added back: at position 50, a
// child at left 150 with width 80 reaches 280. Aligned children follow the client area and would
// make the range feed on itself.
void TScrollingWinControl::CalcAutoRange() {
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible() || c->Align() != alNone) continue;
        right = std::max(right, c->Left() + c->Width() + fHorz.Position);
        bottom = std::max(bottom, c->Top() + c->Height() + fVert.Position);
    }
    fHorz.Range = right;
    fVert.Range = bottom;
    UpdateBars();
}

// Decides which bars show, lays them out and then brings the positions back into range. With an
// area of 200 x 100, bars of 17 and ranges of 195 and 150, the vertical bar leaves 183 of width,
// so the horizontal one is needed too. A second look at V is enough, as a bar turned on there only
// confirms H.
void TScrollingWinControl::UpdateBars() {
    if (fUpdating) return;
    fUpdating = true;
    const QRect area = contentsRect();
    const int barW = fVertBar->sizeHint().width(), barH = fHorzBar->sizeHint().height();
    // A bar that shows narrows the other axis: decide both together.
    bool needV = fVert.Visible && fVert.Range > area.height();
    bool needH = fHorz.Visible && fHorz.Range > area.width() - (needV ? barW : 0);
    needV = fVert.Visible && fVert.Range > area.height() - (needH ? barH : 0);
    fVertBar->setVisible(needV);
    fHorzBar->setVisible(needH);
    // Must follow the setVisible calls, since ClientRect looks at which bars are shown.
    const QRect client = ClientRect();
    fVertBar->setGeometry(client.right() + 1, area.top(), barW, client.height());
    fHorzBar->setGeometry(area.left(), client.bottom() + 1, client.width(), barH);
    fVertBar->setRange(0, std::max(0, fVert.Range - client.height()));
    fVertBar->setPageStep(std::max(1, client.height()));
    fVertBar->setSingleStep(fVert.Increment);
    fHorzBar->setRange(0, std::max(0, fHorz.Range - client.width()));
    fHorzBar->setPageStep(std::max(1, client.width()));
    fHorzBar->setSingleStep(fHorz.Increment);
    fVertBar->raise();
    fHorzBar->raise();
    fUpdating = false;
    // A range that shrank can leave the position beyond its end, and an axis that lost its bar
    // scrolls back to 0 so that no child stays out of reach.
    SetHorzPosition(needH ? fHorz.Position : 0);
    SetVertPosition(needV ? fVert.Position : 0);
}

// Called by code, by UpdateBars and by the bar's own signal. The new position is stored before
// setValue, whose signal calls back in here: that inner call finds no difference and stops, so the
// children move only once.
void TScrollingWinControl::SetHorzPosition(int position) {
    const int max = IsHorzBarShown() ? std::max(0, fHorz.Range - ClientRect().width()) : 0;
    position = std::clamp(position, 0, max);
    const int dx = fHorz.Position - position;
    fHorz.Position = position;
    if (fHorzBar->value() != position) fHorzBar->setValue(position);
    if (dx) ScrollBy(dx, 0);
}

void TScrollingWinControl::SetVertPosition(int position) {
    const int max = IsVertBarShown() ? std::max(0, fVert.Range - ClientRect().height()) : 0;
    position = std::clamp(position, 0, max);
    // Going from position 10 to 40 gives -30: the content moves up as the position grows.
    const int dy = fVert.Position - position;
    fVert.Position = position;
    if (fVertBar->value() != position) fVertBar->setValue(position);
    if (dy) ScrollBy(0, dy);
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned controls are placed against the client area, not the scrolled content, so they
        // stay.
        if (c->Align() != alNone) continue;
        c->Widget()->move(c->Left() + dx, c->Top() + dy);
    }
}

// Takes a descendant at any depth. Its place is mapped again after each step because scrolling has
// moved it. Left and top are handled last, so a control larger than the client area ends with its
// top left corner in view.
void TScrollingWinControl::ScrollInView(TControl* control) {
    if (!control) return;
    const QRect client = ClientRect();
    QRect r(control->Widget()->mapTo(this, QPoint(0, 0)), control->Widget()->size());
    if (r.right() > client.right()) SetHorzPosition(fHorz.Position + r.right() - client.right());
    r.moveTo(control->Widget()->mapTo(this, QPoint(0, 0)));
    if (r.left() < client.left()) SetHorzPosition(fHorz.Position - (client.left() - r.left()));
    r.moveTo(control->Widget()->mapTo(this, QPoint(0, 0)));
    if (r.bottom() > client.bottom())
        SetVertPosition(fVert.Position + r.bottom() - client.bottom());
    r.moveTo(control->Widget()->mapTo(this, QPoint(0, 0)));
    if (r.top() < client.top()) SetVertPosition(fVert.Position - (client.top() - r.top()));
}

void TScrollingWinControl::resizeEvent(QResizeEvent* e) {
    TWinControl::resizeEvent(e);
    // CalcAutoRange ends in UpdateBars, so the bars are laid out for the new size either way.
    if (fAutoScroll)
        CalcAutoRange();
    else
        UpdateBars();
}

void TScrollingWinControl::wheelEvent(QWheelEvent* e) {
    if (IsVertBarShown()) {
        // A wheel notch is 120 and positive away from the user, so one notch up lowers the
        // position by three increments.
        SetVertPosition(fVert.Position - e->angleDelta().y() / 120 * 3 * fVert.Increment);
        e->accept();
        return;
    }
    TWinControl::wheelEvent(e);
}
