/*
 * Gives a form its colour and font, keeps its bounds on a monitor's work area and reports input
 * and moves to the form events master once the base class has handled them. Construction registers
 * a display-change handler and a focus watch, both of which the destructor removes. Display
 * changes arrive by that handler or as a window message, and both end in DisplayChanged, which
 * asks FitBoundsToMonitor for corrected bounds. The last focused child is remembered so that
 * changeEvent can give the focus back.
 */
#include "ui/forms/winbase.h"

#include <QMoveEvent>
#include <QWindow>

#include "platform/vcl/Screen.h"
#include "ui/forms/formevents.h"
#include "ui/forms/winbasics.h"

// Read while a form is constructed, so a later change leaves existing forms as they are.
int MaxScreenWidth = 0;
int MaxScreenHeight = 0;

namespace {
TComponent* FormOwner(TComponent* owner) { return owner == Application ? nullptr : owner; }
}  // namespace

TQuorBaseForm::TQuorBaseForm(TComponent* owner) : TForm(FormOwner(owner)) {
    SetColor(TMerovanColors::WindowColor());
    // The control font even when nothing is substituted: the form's font is set once here.
    SetFont(Font());
    SubstituteComponentFont(this);
    ApplyMaxScreenSize();
    // The handler captures this form; the stored number is what the destructor needs to remove it.
    fDisplayHandler = Screen->AddDisplayChangeHandler([this] { DisplayChanged(); });
    fFocusWatch =
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // A null widget, meaning the focus left the program, is ignored so that the last
            // control stays remembered. The form itself does not count.
            if (now && now != this && isAncestorOf(now)) fLastFocused = now;
        });
}

TQuorBaseForm::~TQuorBaseForm() {
    // The children go after this part: their focus changes must not reach it.
    QObject::disconnect(fFocusWatch);
    Screen->RemoveDisplayChangeHandler(fDisplayHandler);
}

void TQuorBaseForm::Loaded() {
    // Set again here, so a colour assigned between construction and loading gives way to the
    // scheme's.
    SetColor(TMerovanColors::WindowColor());
    TForm::Loaded();
}

void TQuorBaseForm::SetNoFadeEffects(bool value) { fNoFadeEffects = value; }

void TQuorBaseForm::ApplyMaxScreenSize() {
    // Each direction is capped on its own; QWIDGETSIZE_MAX is Qt's value for no limit.
    setMaximumSize(MaxScreenWidth > 0 ? MaxScreenWidth : QWIDGETSIZE_MAX,
                   MaxScreenHeight > 0 ? MaxScreenHeight : QWIDGETSIZE_MAX);
}

void TQuorBaseForm::FitBoundsToMonitor(int& left, int& top, int& width, int& height) {
    if (isMaximized()) return;
    TMonitor monitor;
    if (!Screen->MonitorFromRect(QRect(left, top, width, height), monitor, mdNearest)) return;
    const QRect wa = monitor.WorkareaRect;
    // Computed from left plus width because QRect::right() lies one pixel short of that sum.
    const int waRight = wa.left() + wa.width(), waBottom = wa.top() + wa.height();
    if (BorderStyle() == bsSizeable) {
        width = std::min(width, wa.width());
        height = std::min(height, wa.height());
    }
    // Sticking out on the right is corrected first. The left is corrected when the form lies
    // wholly beyond it, so one hanging partly over stays put. A fixed form wider than the area
    // ends flush right with a negative left: 1280 - 2000 = -720.
    if (left + width > waRight)
        left = waRight - width;
    else if (left + width < wa.left())
        left = wa.left();
    if (top + height > waBottom)
        top = waBottom - height;
    else if (top + height < wa.top())
        top = wa.top();
}

void TQuorBaseForm::SizeToContent(bool fitWidth, bool fitHeight, int marginX, int marginY) {
    QPoint extent;
    int rightWidth = 0, bottomHeight = 0;
    // The extent covers the content's far corner; controls aligned right or bottom are reported
    // separately as widths and heights to add.
    GetContentExtent(this, extent, rightWidth, bottomHeight);
    int w = Width(), h = Height();
    // Sized to its content, the form has nothing left to scroll to.
    if (fitWidth && HorzScrollBar().Range > 0) SetHorzRange(0);
    if (fitHeight && VertScrollBar().Range > 0) SetVertRange(0);
    // Content reaching x 110 with a margin of 8 and nothing aligned right gives 118. A direction
    // not asked for keeps its present size.
    if (fitWidth) w = extent.x() + marginX + rightWidth;
    if (fitHeight) h = extent.y() + marginY + bottomHeight;
    SetBounds(Left(), Top(), w, h);
}

void TQuorBaseForm::FitToControls(int marginX, int marginY) {
    SizeToContent(true, true, marginX, marginY);
    const QRect wa = Screen->MonitorFromWindow(this).WorkareaRect;
    // The work area is applied last and so beats the minimum: a minimum of 1500 on a 1280-pixel
    // area gives 1280.
    const int w = std::min(wa.width(), std::max(Width(), Constraints().MinWidth));
    const int h = std::min(wa.height(), std::max(Height(), Constraints().MinHeight));
    SetBounds(Left(), Top(), w, h);
}

void TQuorBaseForm::KeyDown(int& key, TShiftState shift) {
    // The key goes on by reference, so the master sees any change the base class made to it.
    TForm::KeyDown(key, shift);
    TQuorFormEventsMaster::Instance().DoKeyDown(this, key, shift);
}

void TQuorBaseForm::KeyPress(int& key) {
    TForm::KeyPress(key);
    TQuorFormEventsMaster::Instance().DoKeyPress(this, key);
}

bool TQuorBaseForm::DoMouseWheel(TShiftState shift, int wheelDelta, QPoint mousePos) {
    bool handled = TForm::DoMouseWheel(shift, wheelDelta, mousePos);
    // Listeners get the base class's verdict and may change it; the final value is returned.
    TQuorFormEventsMaster::Instance().DoMouseWheel(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TQuorBaseForm::moveEvent(QMoveEvent* e) {
    TForm::moveEvent(e);
    TQuorFormEventsMaster::Instance().DoMove(this);
}

void TQuorBaseForm::changeEvent(QEvent* e) {
    TForm::changeEvent(e);
    // A form in a foreign window enabled again while it holds the active control takes the
    // focus back: nothing else gives it back across the windows.
    if (e->type() == QEvent::EnabledChange && fParentWindow != 0 && isEnabled() &&
        isActiveWindow() && !QApplication::focusWidget())
        if (QWidget* active = fLastFocused; active && isAncestorOf(active) && active->isEnabled())
            active->setFocus();
}

void TQuorBaseForm::SetParentWindow(WId window) {
    if (window == fParentWindow) return;
    fParentWindow = window;
    // A window of another program: the form's own window goes inside it.
    if (isWindow() && (window == 0 || !QWidget::find(window))) {
        // Creates the native window first, since windowHandle() may be null until then.
        create();
        if (QWindow* own = windowHandle())
            own->setParent(window ? QWindow::fromWinId(window) : nullptr);
    }
}

void TQuorBaseForm::showEvent(QShowEvent* e) {
    // Showing draws again, as the system does for a window drawn no more when it was hidden.
    if (!updatesEnabled()) setUpdatesEnabled(true);
    fRedrawActive = true;
    TForm::showEvent(e);
}

void TQuorBaseForm::WndProc(TMessage& message) {
    if (message.Msg == WM_SETREDRAW) {
        // While hidden, the message turns drawing on whatever its parameter says.
        if (!isVisible()) {
            fRedrawActive = true;
            setUpdatesEnabled(true);
            return;
        }
        // Just the low byte decides, so 0x100 switches drawing off.
        fRedrawActive = (message.WParam & 0xFF) != 0;
        setUpdatesEnabled(fRedrawActive);
        message.Result = 0;
        return;
    }
    if (message.Msg == WM_DISPLAYCHANGE) {
        DisplayChanged();
        return;
    }
    TForm::WndProc(message);
}

void TQuorBaseForm::DisplayChanged() {
    int l = Left(), t = Top(), w = Width(), h = Height();
    FitBoundsToMonitor(l, t, w, h);
    // Bounds already in place are not set again, which spares a needless move or resize.
    if (l != Left() || t != Top() || w != Width() || h != Height()) SetBounds(l, t, w, h);
}
