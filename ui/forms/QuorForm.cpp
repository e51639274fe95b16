/*
 * Implements a form that can run as an ordinary modal window, fill another form's client area as a
 * modal child, or sit in a panel or tool window while a helper waits for its answer. The modal
 * paths share one protocol: results are reset to mrNone, the form is shown, events are pumped
 * until a result appears and OnClose accepts it, and guards then restore the borrowed state even
 * when an exception passes through. Handlers may delete forms while events run, so the loops hold
 * them through QPointer and look again after a handler returns. Work that must wait until a form
 * is shown is posted as messages and carried out in WndProc. The first show fixes the reading
 * direction, translates the form and may load its stored geometry; tool windows load on every show
 * and save on every hide. Key handling passes through the same forms, with a key set to 0 once it
 * is consumed.
 */
#include "ui/forms/QuorForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/ContextHelpIF.h"
#include "foundation/PATHES.h"
#include "foundation/PerformanceTracker.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/quorxmlneu.h"
#include "ui/forms/OnlineHelpProcessor.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorControlPanel.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/QuorTranslator.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winlabel.h"
#include "ui/forms/winobj.h"

bool DeveloperWarnings = false;
bool DesignWarnings = false;
// Read in the constructor, so a change affects only forms created afterwards.
bool KeepNewFormPosition = false;
std::function<void()> ModalParentHook;
TScreenPrintHook ScreenPrintHook;
// When empty, SetShowStatusBar builds a TQuorStatusBar instead. The control returned must be new
// and owned by the given owner.
std::function<TCustomControl*(TComponent* owner)> StatusBarClass;

namespace {

// Controls the user types into: their letters are no accelerators.
bool IsTypingControl(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The control and every parent up to (not including) its window are visible and enabled.
bool ShownAndEnabledBelowWindow(TControl* control) {
    // The window itself is not tested, so a control on a form that is still hidden can pass. For
    // plain widgets isHidden() is used, since isVisible() would be false below a hidden window.
    for (QWidget* w = control->Widget(); w && !w->isWindow(); w = w->parentWidget()) {
        const TControl* c = ControlOf(w);
        if (!(c ? c->Visible() : !w->isHidden()) || !w->isEnabled()) return false;
    }
    return true;
}

// Takes an embedded form out of its parent: a window of its own again, hidden.
void Unembed(QWidget* form) {
    // Without a Qt parent afterwards, the form is no longer deleted together with its former
    // parent; whoever created it must look after its lifetime.
    form->clearFocus();
    form->hide();
    form->setParent(nullptr, form->windowFlags() | Qt::Window);
}

// Hands the application's mouse messages to a form's capture routine.
class TCaptureFilter : public QObject {
public:
    explicit TCaptureFilter(std::function<void(QEvent*)> onMouse) : fOnMouse(std::move(onMouse)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                fOnMouse(e);
                break;
            default:
                break;
        }
        // Returning false lets the event go on to its real target; the filter only listens.
        return false;
    }

private:
    std::function<void(QEvent*)> fOnMouse;
};

}  // namespace

// The frame's hit test with a fixed width or height: that edge cannot be dragged.
static int FixedEdgeHitTest(int hit, bool fixedWidth, bool fixedHeight);

TQuorSizedForm::TQuorSizedForm(TComponent* owner)
    : TQuorBaseForm(owner),
      fContextHelpProcessor(std::make_shared<TOnlineHelpProcessor>()),
      fAppEvnts(std::make_unique<TApplicationEvents>()) {
    fAppEvnts->OnActivate = [this](TObject*) { ApplicationActivated(); };
    fAppEvnts->OnDeactivate = [this](TObject*) { ApplicationDeactivated(); };
    // The connection is kept so that the destructor can cut it at its start. Qt would cut it by
    // itself only in the QObject destructor, when this class's members are already gone.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        fClipboardWatch = QObject::connect(clipboard, &QClipboard::dataChanged, this,
                                           [this] { ClipboardChanged(); });
    SetKeyPreview(true);
    SetPosition(KeepNewFormPosition ? poDefaultPosOnly : poMainFormCenter);
}

TQuorSizedForm::TQuorSizedForm(TComponent* owner, const QString& name) : TQuorSizedForm(owner) {
    SetName(name);
}

TQuorSizedForm::~TQuorSizedForm() {
    GlobalKeyEvent = nullptr;
    QObject::disconnect(fClipboardWatch);
    fAppEvnts.reset();
    // Balances a pause from showEvent when the form is destroyed while shown. A hide during the
    // base destructors no longer reaches this class's hideEvent.
    if (fTrackersPaused) TPerformanceTracker::ResumeAllTrackers();
    fCaptureFilter.reset();
    delete fMyHelper;
    // Children embedded here go back to being windows of their own before this one goes.
    for (const QPointer<TQuorSizedForm>& child : fChildforms)
        if (child && child->parentWidget() == this) {
            // The child may outlive this form, so its pointer back to it must be cleared.
            child->fModalParent = nullptr;
            Unembed(child);
        }
}

std::vector<TQuorSizedForm::TClassTest>& TQuorSizedForm::EnterKeyClasses() {
    // Built on first use, so a registration made during static initialisation works whatever the
    // order of the translation units.
    static std::vector<TClassTest> classes;
    return classes;
}

bool TQuorSizedForm::IsEnterKeyClass(const QObject* control) {
    if (!control) return false;
    for (TClassTest test : EnterKeyClasses())
        if (test(control)) return true;
    return false;
}

// The list holds guarded pointers that turn null when the widget dies. Duplicates are not
// filtered: a control registered twice is asked twice, and one call to UnregisterKeyControl
// removes one entry.
void TQuorSizedForm::RegisterKeyControl(TControl* control) {
    if (control) fKeyControls.emplace_back(control->Widget());
}

void TQuorSizedForm::UnregisterKeyControl(TControl* control) {
    if (!control) return;
    for (auto it = fKeyControls.begin(); it != fKeyControls.end(); ++it)
        if (*it == control->Widget()) {
            fKeyControls.erase(it);
            return;
        }
}

// Asks the active control first and stops there if it answers with a value above 0; only otherwise
// are the registered controls asked.
bool TQuorSizedForm::KeyClaimed(uint32_t message) {
    if (TControl* active = ControlOf(ActiveControl()))
        if (active->Perform(message) > 0) return true;
    // Every key control hears the key, also after one has claimed it.
    bool claimed = false;
    // A copy, because a control may register or unregister others while it handles the message,
    // which would invalidate an iterator over the member.
    const std::vector<QPointer<QWidget>> controls = fKeyControls;
    for (const QPointer<QWidget>& w : controls)
        if (TControl* c = w ? ControlOf(w) : nullptr)
            if (c->Perform(message) > 0) claimed = true;
    return claimed;
}

// A form with a parent form reports the parent's active control; SetActiveControl forwards along
// the same chain.
QWidget* TQuorSizedForm::ActiveControl() const {
    if (fParentForm) return fParentForm->ActiveControl();
    return TQuorBaseForm::ActiveControl();
}

// On a visible form, a control that is hidden or disabled, or lies below such a parent, is refused
// and the focus stays where it is. On a hidden form that check is skipped. Null changes nothing.
void TQuorSizedForm::SetActiveControl(TControl* control) {
    if (isVisible() && control && !ShownAndEnabledBelowWindow(control)) {
        if (DesignWarnings)
            ShowMessageDlg(QStringLiteral("\"%1\",%2 kann nicht fokussiert werden, da nicht "
                                          "visible/enabled.")
                               .arg(control->Name(), ObjectClassName(control)),
                           mtError);
        return;
    }
    if (!control) return;
    ShowAndFocusControl(control->Widget(), false);
    if (fParentForm) {
        fParentForm->SetActiveControl(control);
    } else if (QWidget* w = control->Widget(); w->window() == this) {
        // A hidden form focuses it when it shows.
        if (isVisible())
            w->setFocus(Qt::OtherFocusReason);
        else
            setFocusProxy(nullptr), w->setFocus(Qt::OtherFocusReason);
    }
    // Tells a KeyDown or KeyPress in progress that a handler has already placed the focus, so that
    // Enter does not move it one field further.
    fIgnoreFocusInNextField = true;
}

// The handler may take over the whole step by setting handled. Otherwise the focus moves once, and
// up to 8 more times while it rests on a page control; the limit ends the search on a form where
// nothing else can take the focus. With fButtonClickDirekt set, a button reached this way is
// clicked at once.
void TQuorSizedForm::FocusInNextField() {
    if (OnFocusInNextField) {
        bool handled = false;
        OnFocusInNextField(this, handled);
        if (handled) return;
    }
    SelectNext(true);
    // A page control is no field: go on to the first field of its page.
    for (int guard = 0; guard < 8 && dynamic_cast<TPageControl*>(ActiveControl()); ++guard)
        SelectNext(true);
    if (!fButtonClickDirekt) return;
    if (auto* button = dynamic_cast<TButton*>(ActiveControl())) button->Click();
}

void TQuorSizedForm::Translate() {
    TQuorTranslator translator(this);
    translator.SetTransForm(this);
    translator.Translate();
}

// The flag is cleared before the inherited call, which can run handlers, and read after it: a
// handler that called SetActiveControl thereby suppresses the step to the next field. Setting key
// to 0 marks it as consumed.
void TQuorSizedForm::KeyDown(int& key, TShiftState shift) {
    fIgnoreFocusInNextField = false;
    TQuorBaseForm::KeyDown(key, shift);
    const bool alt = shift.Contains(TShiftStateFlag::ssAlt),
               ctrl = shift.Contains(TShiftStateFlag::ssCtrl);
    if (key == VK_RETURN && ctrl && fEnterInNextField && !fIgnoreFocusInNextField) {
        key = 0;
        FocusInNextField();
    } else if (key == VK_F8 && alt) {
        key = 0;
        DoAltF8();
    } else if (key == VK_F9 && alt) {
        key = 0;
        DoAltF9();
    } else if (key == VK_F7 && alt) {
        key = 0;
        // The settings are read, changed in one member and written back whole, which keeps the
        // other members as they were.
        TTextIdLogSettings log = TextIdLogSettings();
        log.SuppressSecondLog = true;
        SetTextIdLogSettings(log);
    } else if (key == VK_F1 && shift.Empty()) {
        RunContextHelp();
        key = 0;
    }
    fIgnoreFocusInNextField = false;
}

// Searches the component ownership tree, not the widget tree, depth first, and stops at the first
// match. A label whose focus control is a button clicks that button. Another matching label is
// clicked only when fAllowLabelHotkeys is set; otherwise the search goes on. Characters other than
// letters and digits match nothing.
bool TQuorSizedForm::FireHotkey(int key) {
    const QChar ch(key);
    if (!ch.isLetterOrNumber()) return false;
    std::vector<TComponent*> stack{this};
    while (!stack.empty()) {
        TComponent* c = stack.back();
        stack.pop_back();
        if (auto* label = dynamic_cast<TLabel*>(c);
            label && IsCaptionHotkey(label->Caption(), ch)) {
            if (auto* button = dynamic_cast<TButton*>(label->FocusControl())) {
                button->Click();
                return true;
            }
            if (fAllowLabelHotkeys) {
                label->Click();
                return true;
            }
        }
        if (auto* bitBtn = dynamic_cast<TQuorWinBitBtn*>(c);
            bitBtn && !bitBtn->Hotkey().isEmpty() &&
            bitBtn->Hotkey()[0].toUpper() == ch.toUpper()) {
            bitBtn->Click();
            return true;
        }
        // Pushed in reverse, so that component 0 is popped first and earlier components win when
        // two share a letter.
        for (int i = c->ComponentCount() - 1; i >= 0; --i) stack.push_back(c->Components(i));
    }
    return false;
}

void TQuorSizedForm::KeyPress(int& key) {
    // The keys of a modal child reach its parent's window first: they belong to the child.
    if (TQuorSizedForm* child = ModalChild()) {
        // The key is passed by reference, so one consumed by the child is 0 for this form's caller
        // too.
        child->KeyPress(key);
        return;
    }
    fIgnoreFocusInNextField = false;
    TQuorBaseForm::KeyPress(key);
    if (key == 0) return;
    // In a typing control a letter is text, so no accelerator is looked up there. Enter and Escape
    // have their own branches below.
    if (!fNoHotkeys && key != VK_RETURN && key != VK_ESCAPE && !IsTypingControl(ActiveControl()) &&
        FireHotkey(key)) {
        key = 0;
        return;
    }
    if (key == VK_RETURN) {
        QWidget* active = ActiveControl();
        // With fEnterInNextField, Enter moves to the next field unless the active control is of a
        // registered Enter class, which keeps the key. Without it, Enter is swallowed except for
        // those classes.
        if (fEnterInNextField) {
            if (fIgnoreFocusInNextField) {
                key = 0;
            } else if (active && !IsEnterKeyClass(active)) {
                // A claimed Enter returns with the key intact, so the control that wants it still
                // receives it.
                if (KeyClaimed(QM_WANTSENTER)) return;
                key = 0;
                // If a handler has already set a modal result, the form is about to close and the
                // focus stays put.
                if (ModalResult() == mrNone) FocusInNextField();
            }
        } else if (!IsEnterKeyClass(active)) {
            key = 0;
        }
    } else if (key == VK_ESCAPE && fESCAbort && isVisible()) {
        // Consumed before asking, so Escape goes no further whether or not a control claims it.
        key = 0;
        if (KeyClaimed(QM_WANTSESCAPE)) return;
        // This form is hosting another one that runs through the helper: Escape answers the hosted
        // form, and does nothing while that one is loading.
        if (TQuorSizedForm* shown = fHelperParent) {
            if (!shown->InLoading()) {
                shown->SetModalResult(mrAbort);
                shown->Close();
            }
        } else {
            SetModalResult(mrAbort);
            // For a modal child the result is enough, as the loop in RunModalChild sees it; a form
            // on its own must also be closed.
            if (!fModalParent) Close();
        }
    }
    fIgnoreFocusInNextField = false;
}

void TQuorSizedForm::DoRun() {
    if (OnRun) OnRun(this);
    ApplyBiDiModeToChildren();
    raise();
}

// Fixed at the first show, when the layout is mirrored. A later change of the program language
// does not alter the answer for that form; before the first show the current language decides.
bool TQuorSizedForm::RightToLeft() const {
    return fShownOnce ? fRightToLeft : IsProgramLanguageRightToLeft();
}

// The nearest enclosing TQuorSizedForm decides, the widget itself included. Outside of one, the
// program language does.
bool IsRightToLeftForm(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* form = dynamic_cast<const TQuorSizedForm*>(w)) return form->RightToLeft();
    return IsProgramLanguageRightToLeft();
}

void TQuorSizedForm::ApplyRightToLeftLayout() {
    // Mirrored first, so that controls placing others beside themselves do it on the
    // direction change in their final place.
    FlipChildren(true);
    SetBiDiMode(bdRightToLeft);
}

// Does nothing when no help service is registered. Help may be shown for the forwarded form, but
// the processor handed over is still this form's own.
void TQuorSizedForm::RunContextHelp() {
    std::shared_ptr<IContextHelpIF> help =
        TQuorDIContainer::GetInstance()->Resolve<IContextHelpIF>();
    if (!help) return;
    TQuorSizedForm* form = fContextHelpFowardedForm ? fContextHelpFowardedForm.data() : this;
    help->ShowContextHelp(form, fContextHelpProcessor);
}

void TQuorSizedForm::FocusModalChild() {
    TQuorSizedForm* child = ModalChild();
    // Acts only while this window is active and the focus is not already inside the child, so that
    // a field the user is in keeps it.
    if (child && child->isVisible() && child->isEnabled() && isActiveWindow())
        if (!child->isAncestorOf(QApplication::focusWidget())) child->setFocus();
}

void TQuorSizedForm::ApplicationActivated() {
    if (ModalChild() && Screen->ActiveForm() == this) FocusModalChild();
}

void TQuorSizedForm::ClipboardChanged() {
    // A modal child hears it through its parent.
    if (fModalParent) return;
    // The child is called directly and not through its ClipboardChanged, which returns early for a
    // modal child. That way the child is told once, although it has its own clipboard connection.
    ClipboardDataChanged();
    if (TQuorSizedForm* child = ModalChild()) child->ClipboardDataChanged();
}

void TQuorSizedForm::DoAltF8() {
    if (OnAltF8) OnAltF8(this);
}

void TQuorSizedForm::DoAltF9() {
    if (OnAltF9) OnAltF9(this);
}

void TQuorSizedForm::ReRun() { PostMessage(this, QM_FORMSTART); }

// The message can carry only a number, so the call waits in fQueued under an id that WndProc looks
// up. The sender is kept as a plain pointer and must still exist when the message arrives.
void TQuorSizedForm::RunMethod(TObject* sender, std::function<void(TObject*)> method) {
    if (!method) return;
    const uintptr_t id = fNextQueued++;
    fQueued.emplace_back(id, [sender, m = std::move(method)] { m(sender); });
    PostMessage(this, QM_RUNMETHOD, id);
}

void TQuorSizedForm::WndProc(TMessage& message) {
    switch (message.Msg) {
        case QM_FORMSTART:
            message.Result = 0;
            DoRun();
            return;
        case QM_MODALOK:
            SetModalResult(mrOk);
            return;
        case QM_RUNMETHOD:
            for (auto it = fQueued.begin(); it != fQueued.end(); ++it)
                if (it->first == message.WParam) {
                    // Moved out and erased before the call: the method may queue further calls,
                    // which would invalidate the iterator. An id that is not found is ignored.
                    std::function<void()> call = std::move(it->second);
                    fQueued.erase(it);
                    call();
                    return;
                }
            return;
        case QM_NEXTFIELD:
            FocusInNextField();
            return;
        case QM_MODALPROC: {
            // The procedure may pump events and receive this message again, so the flag prevents a
            // nested start. The Running guard clears it when the procedure throws as well.
            if (!fModalProc || fInModalProc) return;
            struct Running {
                bool& flag;
                ~Running() { flag = false; }
            } running{fInModalProc};
            fInModalProc = true;
            fModalProc();
            fInModalProc = false;
            // Closing comes first because closeEvent gives a tool window without a result
            // mrCancel; mrOk set afterwards replaces it.
            Close();
            SetModalResult(mrOk);
            return;
        }
        case QM_SCHEMECHANGED:
            if (fBottomControlBar) fBottomControlBar->SetColor(TMerovanColors::BottomBarColor());
            return;
        case WM_NCHITTEST:
            // The inherited test runs first, and only its answer is adjusted for the fixed edges.
            TQuorBaseForm::WndProc(message);
            message.Result = FixedEdgeHitTest(int(message.Result), fFixedWidth, fFixedHeight);
            return;
        default:
            TQuorBaseForm::WndProc(message);
    }
}

// HTBORDER marks a frame part that cannot be dragged. With one fixed dimension a corner is turned
// into the edge that may still move: at a fixed width HTTOPLEFT becomes HTTOP, at a fixed height
// it becomes HTLEFT. Hits elsewhere pass through unchanged.
static int FixedEdgeHitTest(int hit, bool fixedWidth, bool fixedHeight) {
    if (fixedWidth && fixedHeight) {
        switch (hit) {
            case HTLEFT:
            case HTRIGHT:
            case HTTOP:
            case HTBOTTOM:
            case HTTOPLEFT:
            case HTTOPRIGHT:
            case HTBOTTOMLEFT:
            case HTBOTTOMRIGHT:
                return HTBORDER;
            default:
                return hit;
        }
    }
    if (fixedWidth) {
        switch (hit) {
            case HTLEFT:
            case HTRIGHT:
                return HTBORDER;
            case HTTOPLEFT:
            case HTTOPRIGHT:
                return HTTOP;
            case HTBOTTOMLEFT:
            case HTBOTTOMRIGHT:
                return HTBOTTOM;
            default:
                return hit;
        }
    }
    if (fixedHeight) {
        switch (hit) {
            case HTTOP:
            case HTBOTTOM:
                return HTBORDER;
            case HTTOPLEFT:
            case HTBOTTOMLEFT:
                return HTLEFT;
            case HTTOPRIGHT:
            case HTBOTTOMRIGHT:
                return HTRIGHT;
            default:
                return hit;
        }
    }
    return hit;
}

void TQuorSizedForm::Notification(TComponent* component, TOperation operation) {
    TQuorBaseForm::Notification(component, operation);
    // The panel and the status bar can be destroyed independently of this form; clearing the
    // pointers here keeps the later null checks valid.
    if (operation != opRemove) return;
    if (component == fControlPanel) fControlPanel = nullptr;
    if (component == fStatusBar) fStatusBar = nullptr;
}

void TQuorSizedForm::SetCloseButtonEnabled(bool enabled) {
    fCloseButtonEnabled = enabled;
    // Qt draws no greyed entry: the window manager is asked for a frame without it.
    if (isWindow() && BorderStyle() != bsNone) {
        // Changing window flags hides a shown window in Qt, so its visibility is noted first and
        // restored at the end.
        const bool shown = isVisible();
        setWindowFlag(Qt::CustomizeWindowHint, true);
        setWindowFlag(Qt::WindowTitleHint, true);
        setWindowFlag(Qt::WindowCloseButtonHint, enabled);
        if (shown) show();
    }
}

void TQuorSizedForm::SetShowStatusBar(bool value) {
    // Asking for true again is not skipped when the bar has been destroyed in the meantime:
    // Notification has set the pointer to null, and a new bar is built.
    if (value == fShowStatusBar && (fStatusBar || !value)) return;
    fShowStatusBar = value;
    if (!fStatusBar && value) {
        fStatusBar = StatusBarClass ? StatusBarClass(this) : new TQuorStatusBar(this);
        FreeNotification(fStatusBar);
        if (Screen->PixelsPerInch() != 96) {
            // Scales by the real font height against a base of 13: a height of 26 doubles the bar,
            // and 13 leaves it alone.
            const int h = QFontMetrics(Font().ToQFont()).height();
            if (h != 13) fStatusBar->ScaleBy(h, 13);
        }
        fStatusBar->SetParent(this);
        fStatusBar->SetTop(IsFlatColorStyle() ? 25 : 20);
    }
    if (!fStatusBar) return;
    fStatusBar->SetVisible(value);
    fStatusBar->SetAlign(alBottom);
    // The bottom bar stays above the status bar.
    if (fBottomControlBar) fBottomControlBar->SetTop(10);
    Realign();
}

namespace {
// The whole window as the screen shows it, with the frame the window manager put around it;
// a window without a frame (none managed it, or offscreen) as the form paints itself.
QImage WholeWindowImage(QWidget* form) {
    // The window's own frame margins: the widget's copy of them may date from before the
    // window manager framed the window.
    const QWindow* window = form->isWindow() ? form->windowHandle() : nullptr;
    const QRect frame = window ? window->frameGeometry() : form->geometry();
    // A frame equal to the client geometry means that there is no decoration to photograph, and
    // the form paints itself instead.
    if (window && form->isVisible() && frame != window->geometry())
        if (QScreen* screen = form->screen()) {
            // The grab takes coordinates relative to the screen: with a screen starting at x 1920,
            // a frame at 2000 is grabbed from 80.
            const QPoint at = frame.topLeft() - screen->geometry().topLeft();
            const QImage shot =
                screen->grabWindow(0, at.x(), at.y(), frame.width(), frame.height()).toImage();
            // A failed or differently scaled grab does not have the frame's size; then the form's
            // own painting below is used.
            if (shot.size() == frame.size()) return shot.convertToFormat(QImage::Format_RGB32);
        }
    return form->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}  // namespace

// The caller owns the bitmap, which holds its own image and does not follow later changes of the
// form.
std::unique_ptr<TBitmap> TQuorSizedForm::MakeScreenshot() {
    const QImage image = WholeWindowImage(this);
    auto bitmap = std::make_unique<TBitmap>(image.width(), image.height());
    bitmap->SetImage(image);
    return bitmap;
}

void TQuorSizedForm::ScreenPrint(bool onlyClient) {
    if (!ScreenPrintHook) return;
    const QImage image = onlyClient
                             ? grab(ClientRect()).toImage().convertToFormat(QImage::Format_RGB32)
                             : WholeWindowImage(this);
    // The bitmap lives only until this method returns, so the hook must not keep the pointer it
    // receives.
    TBitmap bitmap(image.width(), image.height());
    bitmap.SetImage(image);
    ScreenPrintHook(dstNormal, QString(), 0, 10, &bitmap, 0, 0, 0, 0, true, true);
}

namespace {

// Walks the widget tree and adds one line per font property, with the path of names as prefix.
// Child windows and widgets without a TControl are skipped together with everything below them. A
// control without a name is listed by its caption if it is a label or button, and failing that by
// its class.
void LogFonts(QWidget* container, const QString& prefix, TStringList& list) {
    const QString controlFont = TMerovanColors::ControlFontName();
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        TControl* c = w ? ControlOf(w) : nullptr;
        if (!c || w->isWindow()) continue;
        QString name = c->Name();
        if (name.isEmpty())
            if (auto* label = dynamic_cast<TLabel*>(c)) name = label->Caption();
        if (name.isEmpty())
            if (auto* button = dynamic_cast<TButton*>(c)) name = button->Caption();
        if (name.isEmpty()) name = ObjectClassName(c);
        TTextProperties properties;
        c->GetTextProperties(properties);
        for (const TTextProperty& p : properties) {
            if (p.Kind != TTextProperty::tpFont || !p.GetFont) continue;
            const TFont font = p.GetFont();
            // Lines are marked when the font is not the standard control font, ignoring case, or
            // its size is not 8.
            const bool odd =
                font.Name.compare(controlFont, Qt::CaseInsensitive) != 0 || font.Size() != 8;
            list.Add((odd ? QStringLiteral("!!!!! ") : QString()) + prefix + name +
                     QLatin1Char('.') + p.Name + QStringLiteral(" = ") + font.Name +
                     QStringLiteral(", size=") + QString::number(font.Size()));
        }
        if (!w->children().isEmpty()) LogFonts(w, prefix + name + QLatin1Char('.'), list);
    }
}

}  // namespace

// With a parent only its contents are listed. Without one the whole form is, below a heading with
// its name.
std::unique_ptr<TStringList> TQuorSizedForm::CreateFontLog(QWidget* parent) {
    auto list = std::make_unique<TStringList>();
    if (!parent) {
        list->Add(Name());
        list->Add(QString(80, QLatin1Char('=')));
    }
    LogFonts(parent ? parent : this, QString(), *list);
    return list;
}

void TQuorSizedForm::SetControlPanel(TquorControlPanel* panel) {
    if (panel == fControlPanel) return;
    // The form does not own the panel. The free notification moves from the old panel to the new
    // one, so that Notification hears when the current one goes.
    if (fControlPanel) RemoveFreeNotification(fControlPanel);
    fControlPanel = panel;
    if (fControlPanel) FreeNotification(fControlPanel);
}

void TQuorSizedForm::SetLeftTitle(const QString& value) {
    if (value == fLeftTitle) return;
    fLeftTitle = value;
    // Band, label and spacer are created together at the first non-empty title and afterwards only
    // hidden or shown, so the label and spacer exist whenever fLeftPanel does. An empty title on a
    // form without a band creates nothing.
    if (!fLeftPanel && !value.isEmpty()) {
        fLeftPanel = new TQuorPanel(this);
        fLeftPanel->SetFrame(false);
        fLeftPanel->SetParent(this);
        fLeftPanel->SetBounds(0, 0, ScaleDpi(30), Height());
        fLeftPanel->SetAlign(alLeft);
        fLeftPanel->SetColor(TMerovanColors::PanelColor());
        fVerticalText = new TQuorVerticalLabel(this);
        fVerticalText->SetParent(fLeftPanel);
        fVerticalText->SetAngle(ag90);
        fVerticalText->SetAlign(alClient);
        fVerticalText->SetColor(TMerovanColors::PanelColor());
        // Beside the band, so that the content does not touch it.
        fLeftSpacer = new TWinControl(this);
        fLeftSpacer->SetParent(this);
        fLeftSpacer->SetBounds(ScaleDpi(30), 0, ScaleDpi(4), Height());
        fLeftSpacer->SetAlign(alLeft);
    }
    if (!fLeftPanel) return;
    fVerticalText->SetCaption(value);
    fLeftPanel->SetVisible(!value.isEmpty());
    fLeftSpacer->SetVisible(!value.isEmpty());
    update();
    fLeftPanel->update();
}

void TQuorSizedForm::SetAutoTaborder(bool value) {
    if (value == fAutoTabOrder) return;
    fAutoTabOrder = value;
    // The two automatic tab orders exclude each other: switching one on switches the other off,
    // while switching one off leaves the other as it is.
    if (value) fAutoTabOrderVert = false;
}

void TQuorSizedForm::SetAutoTabOrderVert(bool value) {
    if (value == fAutoTabOrderVert) return;
    fAutoTabOrderVert = value;
    if (value) fAutoTabOrder = false;
}

void TQuorSizedForm::SetShowBottomControlBar(bool value) {
    fShowBottomControlBar = value;
    if (value && !fBottomControlBar) {
        fBottomControlBar = new TQuorPanel(this);
        fBottomControlBar->SetName(QStringLiteral("BottomControlBar"));
        fBottomControlBar->SetFrame(false);
        // The top of 10 is smaller than the 20 or 25 given to the status bar, which puts this bar
        // above it when both are aligned to the bottom.
        fBottomControlBar->SetBounds(0, 10, Width(), ScaleDpi(45));
        fBottomControlBar->SetParent(this);
        fBottomControlBar->SetAlign(alBottom);
        fBottomControlBar->SetColor(TMerovanColors::BottomBarColor());
    }
    if (fBottomControlBar) fBottomControlBar->SetVisible(value);
}

void TQuorSizedForm::BroadcastSchemeChanged() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TQuorSizedForm*>(w)) form->Perform(QM_SCHEMECHANGED);
}

void TQuorSizedForm::closeEvent(QCloseEvent* e) {
    // The window manager's close while the Close entry is off; code still closes.
    if (!fCloseButtonEnabled && e->spontaneous()) {
        e->ignore();
        return;
    }
    // While loading, code cannot close the form either; the event is refused before any child is
    // cancelled.
    if (InLoading()) {
        // A tool window whose close is refused keeps no result.
        if (GetIsToolWindow()) SetModalResult(mrNone);
        e->ignore();
        return;
    }
    // The child is answered first, so that the loop still running for it in RunModalChild can end
    // once this form closes.
    if (TQuorSizedForm* child = ModalChild()) {
        child->SetModalResult(mrCancel);
        child->CancelAsModalChild();
    }
    // Gives the waiting helper loop an answer when a tool window is closed without one.
    if (GetIsToolWindow() && ModalResult() == mrNone) SetModalResult(mrCancel);
    TQuorBaseForm::closeEvent(e);
}

void TQuorSizedForm::showEvent(QShowEvent* e) {
    // Remembered before the flag is set, because the geometry is loaded further down, after the
    // form has been laid out and translated.
    const bool firstShow = !fShownOnce;
    if (!fShownOnce) {
        fShownOnce = true;
        fRightToLeft = IsProgramLanguageRightToLeft();
        // Forms are built in code: what the form resource would hold is complete now.
        if (ProgramLanguage != lg_Deutsch) {
            if (fRightToLeft) ApplyRightToLeftLayout();
            Translate();
        }
        // A bottom panel's active button is where a form without an active control starts.
        if (!ActiveControl()) {
            // Depth first in component order: the first control that offers an active button and
            // is itself shown and enabled wins, and the search ends there.
            std::vector<TComponent*> stack{this};
            while (!stack.empty()) {
                TComponent* c = stack.back();
                stack.pop_back();
                auto* control = dynamic_cast<TControl*>(c);
                if (TControl* button = control ? control->FormActiveControl() : nullptr) {
                    if (ShownAndEnabledBelowWindow(control)) {
                        button->Widget()->setFocus(Qt::OtherFocusReason);
                        break;
                    }
                }
                for (int i = c->ComponentCount() - 1; i >= 0; --i)
                    stack.push_back(c->Components(i));
            }
        }
    }
    ApplyBiDiModeToChildren();
    TQuorBaseForm::showEvent(e);
    // Time the user spends in a form is no time of the work measured.
    if (!fTrackersPaused) {
        // Paused once per showing. The flag prevents a second pause on a repeated show event and
        // lets hideEvent and the destructor resume exactly what was paused.
        TPerformanceTracker::PauseAllTrackers();
        fTrackersPaused = true;
    }
    // A company's forms come back with the geometry stored for them: once, when the form
    // is complete (it is built in code).
    if (firstShow && GetCompanyNumber() != 0 && !GetIsToolWindow()) AutoLoad(true, true, false);
    // Tool windows load on every show, matching the save in hideEvent. TrySetStdPos then acts only
    // if no stored position was found.
    if (GetIsToolWindow()) {
        AutoLoad(true, true, false);
        TrySetStdPos();
    }
    if (fModalParent) setFocus(Qt::OtherFocusReason);
    // Posted, not called, so that both run after the show has finished. The start message goes
    // first, so OnRun comes before the modal procedure.
    if (OnRun || (fModalProc && !fHelper)) PostMessage(this, QM_FORMSTART);
    if (fModalProc && !fInModalProc && ModalResult() == mrNone) PostMessage(this, QM_MODALPROC);
    PlaceAtRightParent();
}

void TQuorSizedForm::hideEvent(QHideEvent* e) {
    TQuorBaseForm::hideEvent(e);
    if (fTrackersPaused) {
        TPerformanceTracker::ResumeAllTrackers();
        fTrackersPaused = false;
    }
    if (GetIsToolWindow()) AutoSave();
}

void TQuorSizedForm::resizeEvent(QResizeEvent* e) {
    // A fixed edge the window manager moved anyway goes back: the user drags no fixed edge.
    if (e->spontaneous() && isWindow() && (fFixedWidth || fFixedHeight)) {
        // Keeps the old value only for the fixed dimension: at a fixed width, a drag from 400x300
        // to 500x350 is set back to 400x350.
        const QSize want(fFixedWidth ? e->oldSize().width() : e->size().width(),
                         fFixedHeight ? e->oldSize().height() : e->size().height());
        if (want != e->size() && e->oldSize().isValid()) {
            // Queued, so the size does not change inside the resize event. The correcting resize
            // is not spontaneous and therefore does not trigger another correction.
            QMetaObject::invokeMethod(
                this, [this, want] { resize(want); }, Qt::QueuedConnection);
        }
    }
    TQuorBaseForm::resizeEvent(e);
    // A modal child fills the client area.
    if (TQuorSizedForm* child = ModalChild(); child && child->parentWidget() == this) {
        const QRect client = ClientRect();
        child->SetBounds(client.x(), client.y(), client.width(), client.height());
    }
}

QRect TQuorSizedForm::BoundsRectScreen() const {
    // The position of an embedded form is relative to its parent and must be mapped; for a window,
    // frameGeometry() is already in screen coordinates.
    if (!isWindow() && parentWidget()) return QRect(parentWidget()->mapToGlobal(pos()), size());
    return frameGeometry();
}

void TQuorSizedForm::SetCaptureForm(TQuorSizedForm* form) {
    fCaptureForm = form;
    if (!form) {
        fCaptureFilter.reset();
        return;
    }
    // One filter on the application serves whichever form is current, so replacing one capture
    // form by another installs nothing new. Destroying the filter also removes it from the
    // application.
    if (!fCaptureFilter) {
        fCaptureFilter = std::make_unique<TCaptureFilter>([this](QEvent* e) { CaptureMouse(e); });
        qApp->installEventFilter(fCaptureFilter.get());
    }
}

void TQuorSizedForm::CaptureMouse(QEvent* e) {
    TQuorSizedForm* capture = fCaptureForm;
    if (!capture) return;
    // The cast holds because the filter passes on only moves, presses and releases of the mouse.
    auto* me = static_cast<QMouseEvent*>(e);
    uint32_t msg = 0;
    TMouseButton button = mbLeft;
    if (e->type() == QEvent::MouseMove) {
        msg = WM_MOUSEMOVE;
    } else if (me->button() == Qt::LeftButton) {
        msg = e->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    } else if (me->button() == Qt::RightButton) {
        msg = e->type() == QEvent::MouseButtonPress ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        button = mbRight;
    } else {
        return;
    }
    const QPoint global = me->globalPosition().toPoint();
    // Events over this form are left to normal handling. Only those over the capture form count,
    // and the widget check below drops them when another window covers it there.
    if (BoundsRectScreen().contains(global) || !capture->BoundsRectScreen().contains(global))
        return;
    QWidget* under = QApplication::widgetAt(global);
    if (!under || (under != capture && !capture->isAncestorOf(under))) return;
    // Handlers receive coordinates in the capture form's own system, though the sender is this
    // form.
    const QPoint p = capture->mapFromGlobal(global);
    SendLogLine(QStringLiteral("CaptureForm:%1,%2 wnd:%3").arg(p.x()).arg(p.y()).arg(msg), 1);
    if (msg == WM_MOUSEMOVE) {
        if (OnCaptureMouseMove) OnCaptureMouseMove(this, TShiftState(), p.x(), p.y());
    } else if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        if (OnCaptureMouseDown) OnCaptureMouseDown(this, button, TShiftState(), p.x(), p.y());
    } else if (OnCaptureMouseUp) {
        OnCaptureMouseUp(this, button, TShiftState(), p.x(), p.y());
    }
}

void TQuorSizedForm::CheckForScrollBars(bool forceCheck) {
    int sw = Screen->Width(), sh = Screen->Height();
    if (MaxScreenWidth > 0) sw = std::min(sw, MaxScreenWidth);
    if (MaxScreenHeight > 0) sh = std::min(sh, MaxScreenHeight);
    if (InLoading()) return;
    // Without forceCheck, screens of at least 1024x768, scaled to the DPI, need no scroll bars.
    // The limits MaxScreenWidth and MaxScreenHeight count as the screen size when they are set and
    // smaller.
    if (!forceCheck && sw >= ScaleDpi(1024) && sh >= ScaleDpi(768)) return;
    if (BorderStyle() == bsNone || BorderStyle() == bsSizeable) {
        SetHorzRange(0);
        SetVertRange(0);
        return;
    }
    const bool rangesSet = HorzScrollBar().Range > 0 || VertScrollBar().Range > 0;
    if (rangesSet && size() == fSizeForScrollbar) return;
    if (rangesSet) {
        // The ranges follow the change in size since the last call: with a range of 1000, growing
        // from 800 to 850 gives 1050. When either dimension shrinks, the old ranges are first
        // added to the differences and reset to 0, so 800 to 780 gives 980.
        int dw = Width() - fSizeForScrollbar.width(), dh = Height() - fSizeForScrollbar.height();
        if (dw < 0 || dh < 0) {
            dw += HorzScrollBar().Range;
            dh += VertScrollBar().Range;
            SetHorzRange(0);
            SetVertRange(0);
        }
        SetVertRange(VertScrollBar().Range + dh);
        SetHorzRange(HorzScrollBar().Range + dw);
    } else {
        SetVertRange(ClientHeight());
        SetHorzRange(ClientWidth());
    }
    QRect r = Screen->WorkAreaRect();
    r.setWidth(std::min(r.width(), sw));
    r.setHeight(std::min(r.height(), sh));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int oldW = Width(), oldH = Height();
    int w = oldW, h = oldH;
    // When one dimension is cut to the work area, the other grows by a bar's thickness, as far as
    // there is room, so the new bar covers no content. With a work area of 1000x700 and a bar of
    // 17, a form of 1200x600 becomes 1000x617.
    if (r.width() < oldW) {
        w = r.width();
        if (r.height() >= oldH) h = std::min(oldH + bar, r.height());
    }
    if (r.height() < oldH) {
        h = r.height();
        if (r.width() >= oldW) w = std::min(oldW + bar, r.width());
    }
    if (w != oldW || h != oldH) {
        SetBounds(Left(), Top(), w, h);
        // A hidden form hears of its new size only when shown: place the bars now.
        SetHorzRange(HorzScrollBar().Range);
        SetVertRange(VertScrollBar().Range);
    }
    // Baseline for the next call, which measures its differences from here and returns early if
    // the size has not changed.
    fSizeForScrollbar = size();
}

// ---- Remembered geometry -------------------------------------------------------------------

namespace {

// A stored DPI outside this range is damage, not a screen: read it as 96.
int SaneDpi(int dpi) { return dpi >= 48 && dpi <= 480 ? dpi : 96; }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Returns the outermost form around the given one, or the form itself when it is not embedded.
TForm* TopParentForm(TForm* form) {
    TForm* top = form;
    for (QWidget* w = form->parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<TForm*>(w)) top = f;
    return top;
}

// These numbers are stored as WINDOWSTATE, and LoadGeometry compares against 2, so they must not
// be renumbered.
int WindowStateOf(const QWidget* w) {
    if (w->isMaximized()) return 2;
    if (w->isMinimized()) return 1;
    return 0;
}

}  // namespace

// Geometry is filed under the outermost form's name, so an embedded form has separate entries for
// separate hosts. Without create, a missing node gives null and the document stays unchanged.
TQuorXMLNode* TQuorSizedForm::GetAutosaveParentNode(TQuorXMLNode* root, bool create) {
    TForm* top = TopParentForm(this);
    if (!root || !top) return nullptr;
    return create ? root->GetElementByTagNameorCreate(top->Name())
                  : root->GetElementByTagName(top->Name());
}

TQuorXMLNode* TQuorSizedForm::GetAutosaveNode(TQuorXMLNode* root, bool create,
                                              TQuorXMLNode* parentNode) {
    if (!parentNode) parentNode = GetAutosaveParentNode(root, create);
    if (!parentNode) return nullptr;
    return create ? parentNode->GetElementByTagNameorCreate(GetAutosaveName())
                  : parentNode->GetElementByTagName(GetAutosaveName());
}

// Returns false, leaving the form as it is, when no entry exists or the stored version is lower
// than this form's. Otherwise it gathers position and size, corrects them against the form's
// minimum and the monitor, and applies them last.
bool TQuorSizedForm::LoadGeometry(TQuorXMLNode* root, bool readWidth, bool readHeight,
                                  bool handleWindowState) {
    try {
        TQuorXMLNode* parent = GetAutosaveParentNode(root, false);
        if (!parent) return false;
        if (parent->GetIntAttributeDef("VERSION", 0) < fAutoSaveVersion) return false;
        TQuorXMLNode* node = GetAutosaveNode(root, false, parent);
        if (!node) return false;

        const int dpi = SaneDpi(node->GetIntAttributeDef("DPI", 96));
        // Stored sizes are pixels at the stored DPI: 1500 saved at 144 becomes 1000 at 96, which
        // ScaleDpi then converts for the current screen.
        const int w = ScaleDpi(MulDiv(RoundEven(node->GetDoubAttributeDef("WIDTH", 0)), 96, dpi));
        const int h = ScaleDpi(MulDiv(RoundEven(node->GetDoubAttributeDef("HEIGHT", 0)), 96, dpi));
        const int state = node->GetIntAttributeDef("WINDOWSTATE", WindowStateOf(this));
        // Starts from the current geometry, so attributes that are absent change nothing. Left and
        // top are taken as stored, without DPI conversion.
        int l = Left(), t = Top(), width = Width(), height = Height();
        if (node->HasAttribute("LEFT")) l = RoundEven(node->GetDoubAttribute("LEFT"));
        if (node->HasAttribute("TOP")) t = RoundEven(node->GetDoubAttribute("TOP"));
        if (BorderStyle() == bsSizeable) {
            // A width or height of 0 stands for a missing value. Stored sizes apply only to a
            // sizeable form and never to a fixed dimension.
            if (readWidth && w != 0 && !fFixedWidth) width = w;
            if (readHeight && h != 0 && !fFixedHeight) height = h;
        }
        // A damaged size never makes the form smaller than it may be.
        width = std::max({width, Constraints().MinWidth, minimumWidth(), 1});
        height = std::max({height, Constraints().MinHeight, minimumHeight(), 1});

        TMonitor monitor;
        // The bounds are first moved to the nearest monitor's work area, so that the window is
        // maximised on the screen it was stored for.
        if (handleWindowState && state == 2) {
            if (Screen->MonitorFromRect(QRect(l, t, width, height), monitor, mdNearest))
                SetBounds(monitor.WorkareaRect.x(), monitor.WorkareaRect.y(),
                          monitor.WorkareaRect.width(), monitor.WorkareaRect.height());
            setWindowState(Qt::WindowMaximized);
        } else {
            FitBoundsToMonitor(l, t, width, height);
            // The title bar must stay reachable: never above or left of the work area.
            if (Screen->MonitorFromRect(QRect(l, t, width, height), monitor, mdNearest)) {
                const QRect wa = monitor.WorkareaRect;
                if (BorderStyle() == bsSizeable) {
                    width = std::min(width, wa.width());
                    height = std::min(height, wa.height());
                }
                t = std::max(t, wa.top());
                // Only a form lying wholly outside to the left or right is brought back: in a work
                // area from 0 to 1920 a left of 1920 becomes 0, while 1900 stays.
                if (l + width <= wa.left() || l >= wa.left() + wa.width()) l = wa.left();
            }
            if (l != Left() || t != Top() || width != Width() || height != Height())
                SetBounds(l, t, width, height);
        }
        // Centring on show would undo the place the user left the form at.
        if (!isVisible()) SetPosition(poDesigned);
        // Makes TrySetStdPos leave the loaded position alone.
        fGotPosFromXML = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TQuorSizedForm::SaveGeometry(TQuorXMLNode* root) {
    try {
        TQuorXMLNode* parent = GetAutosaveParentNode(root, true);
        if (!parent) return;
        TQuorXMLNode* node = GetAutosaveNode(root, true, parent);
        if (!node) return;
        // The version goes on the outer form's node and the measurements on this form's own node.
        // Sizes are written unscaled, and LoadGeometry relies on the DPI beside them to convert.
        parent->SetIntAttribute("VERSION", fAutoSaveVersion);
        node->SetIntAttribute("DPI", Screen->PixelsPerInch());
        node->SetIntAttribute("WIDTH", Width());
        node->SetIntAttribute("HEIGHT", Height());
        node->SetIntAttribute("LEFT", Left());
        node->SetIntAttribute("TOP", Top());
        node->SetBoolAttribute("RELATIVE", false);
        node->SetIntAttribute("WINDOWSTATE", WindowStateOf(this));
    } catch (const std::exception&) {
        // The XML layer has logged a name it refused; the form goes on unsaved.
    }
}

// Returns false when there is no settings document, just as when the document has no usable entry.
bool TQuorSizedForm::AutoLoad(bool readWidth, bool readHeight, bool handleWindowState) {
    TAutosaveXml* xml = GetAutosaveXml();
    return xml && LoadGeometry(xml->DocumentNode(), readWidth, readHeight, handleWindowState);
}

void TQuorSizedForm::AutoSave() {
    if (TAutosaveXml* xml = GetAutosaveXml()) SaveGeometry(xml->DocumentNode());
}

// ---- Modal showing -------------------------------------------------------------------------

namespace {

bool LoopsEnded() {
    return QCoreApplication::closingDown() || (Application && Application->Terminated());
}

// The close check of a form that has a modal result: OnClose may keep it open (the result is
// reset) or free it; an exception keeps it open and goes to the application's handler.
bool CloseAllowed(const QPointer<TQuorSizedForm>& form) {
    if (!form) return true;
    if (form->InLoading()) {
        // Clearing the result sends the caller's loop back to waiting; left in place, it would be
        // found again at once on every pass.
        form->SetModalResult(mrNone);
        return false;
    }
    TCloseAction action = caHide;
    try {
        if (form->OnClose) form->OnClose(form, action);
    } catch (const std::exception& e) {
        if (form) form->SetModalResult(mrNone);
        if (Application) Application->HandleException(e);
        return false;
    }
    // OnClose may have deleted the form. Nothing is left to keep open then, so closing counts as
    // allowed.
    if (!form) return true;
    if (action == caNone) {
        form->SetModalResult(mrNone);
        return false;
    }
    // Freed inside its own handler: released once the loop has let go of it.
    if (action == caFree) form->deleteLater();
    return true;
}

// Runs events until the form has a modal result it may close with, or is gone or hidden.
void RunUntilAnswered(const QPointer<TQuorSizedForm>& form) {
    while (form && form->isVisible() && !LoopsEnded()) {
        // Checked before waiting, because a result may be set already and processEvents would
        // block until some further event arrives.
        if (form->ModalResult() != mrNone) {
            if (CloseAllowed(form)) return;
            // Goes back to the loop condition, since the refusing handler may also have hidden the
            // form or ended the program.
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    // When the program ends, an unanswered form gets mrCancel so that callers do not mistake it
    // for still open.
    if (form && LoopsEnded() && form->ModalResult() == mrNone) form->SetModalResult(mrCancel);
}

}  // namespace

int TQuorSizedForm::ShowModalChild(TQuorSizedForm* child, bool dontHide, bool finalRedraw) {
    return RunModalChild(child, nullptr, dontHide, finalRedraw);
}

int TQuorSizedForm::ShowModalChildProc(TQuorSizedForm* child, std::function<void()> proc,
                                       bool dontHide, bool finalRedraw) {
    return RunModalChild(child, &proc, dontHide, finalRedraw);
}

// The same showing seen from the child's side: this form becomes the modal child of parentForm.
// Without a parent nothing is shown and the result is mrNone.
int TQuorSizedForm::ShowModalParent(TQuorSizedForm* parentForm, bool finalRedraw) {
    if (!parentForm) return mrNone;
    if (ModalParentHook) ModalParentHook();
    return parentForm->ShowModalChild(this, false, finalRedraw);
}

int TQuorSizedForm::ShowModalParentProc(TQuorSizedForm* parentForm, std::function<void()> proc) {
    if (!parentForm) return mrNone;
    // dontHide is true here, so the form stays embedded in the parent after the procedure has run.
    return parentForm->ShowModalChildProc(this, std::move(proc), true, false);
}

// Embeds the child in this form's client area, lends it the caption, menu and key preview, and
// blocks until it is answered. With a procedure that runs in place of the event loop, and the
// result is whatever the child holds afterwards, possibly mrNone. A null child, or this form
// itself, gives mrNone without any change.
int TQuorSizedForm::RunModalChild(TQuorSizedForm* child, const std::function<void()>* proc,
                                  bool dontHide, bool finalRedraw) {
    if (!child || child == this) return mrNone;
    if (OnModalChild) OnModalChild(this);
    QPointer<TQuorSizedForm> hidden;
    // A visible modal child makes room for the new one and is shown again by Restore, so showings
    // can be nested.
    if (TQuorSizedForm* current = ModalChild(); current && current->isVisible()) {
        hidden = current;
        current->hide();
    }
    QPointer<TQuorSizedForm> guarded(child);
    fChildforms.push_back(guarded);
    HideWaitCursor();
    ClearKeyEvents();

    // Undone on every way out, also when an exception leaves the loop.
    struct Restore {
        TQuorSizedForm* self;
        QPointer<TQuorSizedForm> child, hidden;
        QString caption;
        bool keyPreview;
        TMainMenu* menu;
        TCursor cursor;
        bool dontHide;
        bool finalRedraw;
        bool ended = false;
        ~Restore() {
            auto& list = self->fChildforms;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const QPointer<TQuorSizedForm>& f) { return !f || f == child; }),
                list.end());
            // Deactivation is reported only after a normal end. When an exception left the loop,
            // ended is still false and the message is omitted.
            if (child && ended) child->Perform(CM_DEACTIVATE);
            self->SetMenu(menu);
            self->SetCaption(caption);
            self->SetKeyPreview(keyPreview);
            Screen->SetCursor(cursor);
            if (child) {
                // Called while the child is still embedded and still knows its modal parent; both
                // are undone only afterwards.
                child->AfterShowAsModalChild();
                child->fModalParent = nullptr;
                if (!dontHide) {
                    SuspendRedraw(child);
                    Unembed(child);
                    child->SetParentWindow(0);
                }
            }
            if (hidden) {
                hidden->SetIgnoreLoadConfig(true);
                hidden->show();
            }
            self->activateWindow();
            // Focus goes to a modal child that remains, which may be the one just shown again, and
            // otherwise to this form.
            if (TQuorSizedForm* top = self->ModalChild())
                top->setFocus();
            else
                self->setFocus();
            if (child && finalRedraw) ResumeRedraw(child, false);
            ResumeRedraw(self, false);
        }
    } restore{this,   guarded,          hidden,   Caption(),  KeyPreview(),
              Menu(), Screen->Cursor(), dontHide, finalRedraw};

    // Restore has already captured caption, key preview, menu and cursor above; the lines from
    // here on overwrite them.
    child->fModalParent = this;
    child->SetPosition(poDesigned);
    child->SetBorderStyle(bsNone);
    child->setParent(this, Qt::Widget);
    child->SetParentWindow(winId());
    const QRect client = ClientRect();
    child->SetBounds(client.x(), client.y(), client.width(), client.height());
    child->BeforeShowAsModalChild();
    SetCaption(child->Caption());
    SetKeyPreview(child->KeyPreview());
    if (child->Menu()) SetMenu(child->Menu());
    Screen->SetCursor(crDefault);
    // Both results are cleared before the loop starts, because one left over from an earlier
    // showing would end it immediately.
    SetModalResult(mrNone);
    child->SetModalResult(mrNone);
    child->show();
    child->raise();
    child->setFocus();
    child->Perform(CM_ACTIVATE);
    if (proc) {
        (*proc)();
    } else {
        RunUntilAnswered(guarded);
    }
    restore.ended = true;
    // Read before the Restore destructor runs. A child deleted by its own handlers counts as
    // cancelled.
    return guarded ? guarded->ModalResult() : mrCancel;
}

// Blocks its caller like a modal call, but does not disable the other windows. Returns mrCancel if
// the form is deleted meanwhile and 0 after an exception.
int TQuorSizedForm::ShowButNotModal() {
    const QString caption = Caption();
    const TCursor cursor = Screen->Cursor();
    QPointer<TQuorSizedForm> self(this);
    int result = 0;
    HideWaitCursor();
    ClearKeyEvents();
    try {
        SetModalResult(mrNone);
        Show();
        activateWindow();
        setFocus();
        Perform(CM_ACTIVATE);
        RunUntilAnswered(self);
        if (self) Perform(CM_DEACTIVATE);
        result = self ? ModalResult() : mrCancel;
    } catch (const std::exception&) {
        result = 0;
    }
    // Members may be touched only if the form still exists; the cursor belongs to the screen and
    // is restored in either case.
    if (self) {
        SetCaption(caption);
        hide();
    }
    Screen->SetCursor(cursor);
    return result;
}

// Without a helper this is an ordinary modal window. With one, the form is shown as a tool window
// or inside the help panel, the helper waits for its answer, and the form is then taken out again
// and hidden.
TModalResult TQuorSizedForm::ShowModal() {
    CheckForScrollBars(false);
    if (!fHelper) {
        HideWaitCursor();
        ClearKeyEvents();
        return TQuorBaseForm::ShowModal();
    }
    TQuorHelperModal* helper = fHelper;
    QPointer<TQuorSizedForm> host(helper->Form());
    QPointer<TQuorSizedForm> self(this);
    struct Restore {
        QPointer<TQuorSizedForm> host, self;
        ~Restore() {
            if (host) host->fHelperParent = nullptr;
            if (self) Unembed(self);
        }
    } restore{host, self};
    // Lets the host's KeyPress pass Escape on to this form; Restore clears it on every way out.
    if (host) host->fHelperParent = this;
    if (helper->AsToolWindow())
        ShowAsToolWindow(fHelpForm);
    else if (fHelpPanel)
        ShowIn(fHelpPanel, alClient);
    ShowAndFocusControl(this, true);
    const int result = helper->ShowModal(this);
    // The answer may have come from the host, so it is copied here to keep ModalResult() in
    // agreement with the returned value.
    if (self) SetModalResult(result);
    return result;
}

// The procedure is only stored here. showEvent posts the message that runs it, and WndProc then
// closes the form with mrOk. Clear drops it on every exit, so a later plain ShowModal does not run
// it again.
int TQuorSizedForm::ShowModalProc(std::function<void()> proc) {
    fModalProc = std::move(proc);
    struct Clear {
        std::function<void()>& proc;
        ~Clear() { proc = nullptr; }
    } clear{fModalProc};
    return ShowModal();
}

// Turns the form into a child widget of the panel. If the panel belongs to another TQuorSizedForm,
// a helper bound to that host is created once, and a later ShowModal will use it.
void TQuorSizedForm::ShowIn(TWinControl* parent, TAlign align) {
    if (!parent) return;
    SetBorderStyle(bsNone);
    setParent(parent, Qt::Widget);
    if (ControlStyleHook)
        ForEachControl(this, [](QWidget* c, void*) {
            if (TControl* control = ControlOf(c)) ControlStyleHook(control);
        });
    SetAlign(align);
    SetWidth(parent->ClientWidth());
    SetVisible(true);
    show();
    if (!fMyHelper)
        if (auto* host = dynamic_cast<TQuorSizedForm*>(GetParentForm(parent));
            host && host != this) {
            fMyHelper = new TQuorHelperModal(host);
            fHelper = fMyHelper;
        }
}

// Prepares the panel without showing anything; ShowModal embeds the form there later. An existing
// helper is kept, so its host does not change with the panel.
void TQuorSizedForm::SetHelpPanel(TWinControl* panel) {
    fHelpPanel = panel;
    if (panel && !fMyHelper)
        if (auto* host = dynamic_cast<TQuorSizedForm*>(GetParentForm(panel));
            host && host != this) {
            fMyHelper = new TQuorHelperModal(host);
            fHelper = fMyHelper;
        }
}

void TQuorSizedForm::ShowAsToolWindow(TQuorSizedForm* f) {
    SetBorderStyle(bsSizeable);
    fIsToolWindow = true;
    SetPosition(poDesigned);
    // Flags are changed before Show(), because changing them on a shown window would hide it
    // again.
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Show();
    raise();
    if (f && !fMyHelper) {
        fMyHelper = new TQuorHelperModal(f);
        fHelper = fMyHelper;
    }
    // When the help form is itself a tool window, it is disabled so that the user cannot work in
    // both at once.
    if (fHelpForm && fHelpForm->GetIsToolWindow()) fHelpForm->SetEnabled(false);
}

void TQuorSizedForm::SetHelpForm(TQuorSizedForm* form) {
    fHelpForm = form;
    // The tool window setting is made only on a helper created here. If one exists already, from
    // ShowIn for instance, only the form pointer changes.
    if (form && !fMyHelper) {
        fMyHelper = new TQuorHelperModal(form);
        fMyHelper->SetAsToolWindow(true);
        fHelper = fMyHelper;
    }
}

// A stored position or a maximised window takes precedence. Without a help panel, a form not
// wholly inside both the main form and the desktop moves to 0,0.
void TQuorSizedForm::TrySetStdPos() {
    if (fGotPosFromXML || isMaximized()) return;
    if (!fHelpPanel) {
        TForm* mainForm = Application ? Application->MainForm() : nullptr;
        const QRect me = geometry();
        const bool insideMain = mainForm && mainForm->geometry().contains(me);
        const bool insideDesk = Screen->DesktopRect().contains(me);
        if (insideMain && insideDesk) return;
        SetBounds(0, 0, Width(), Height());
        return;
    }
    // Covers the panel with some overlap: a panel at 100,200 of 600x400 gives a form at 100,180 of
    // 640x385 when neither fixed sizes nor a default height apply; right to left, it starts at 80.
    QPoint origin = fHelpPanel->mapToGlobal(fHelpPanel->ClientRect().topLeft());
    if (RightToLeft()) origin.rx() -= 20;
    origin.ry() -= 20;
    const int w = fFixedWidth ? Width() : fHelpPanel->Width() + 40;
    const int h =
        fFixedHeight ? Height() : (fDefaultHeight > 0 ? fDefaultHeight : fHelpPanel->Height() - 15);
    SetBounds(origin.x(), origin.y(), w, h);
}

void TQuorSizedForm::SetRightParent(TForm* form) {
    fRightParent = form;
    SetPosition(poDesigned);
    PlaceAtRightParent();
}

void TQuorSizedForm::SetRightLeft(int value) {
    fRightLeft = value;
    PlaceAtRightParent();
}

void TQuorSizedForm::SetRightTop(int value) {
    fRightTop = value;
    PlaceAtRightParent();
}

// Keeps the form at a distance from the parent's right edge. For a parent at 100 and 800 wide,
// fRightLeft 10 and a form 200 wide, left is 100 + 800 - 10 - 200 - 4 = 686. It runs on every show
// and whenever one of its values is set.
void TQuorSizedForm::PlaceAtRightParent() {
    if (!fRightParent) return;
    if (!isWindow() && parentWidget()) {
        // An embedded form is positioned in the client area of the widget it sits in, not relative
        // to fRightParent.
        const int clientWidth = ControlOf(parentWidget()) ? ControlOf(parentWidget())->ClientWidth()
                                                          : parentWidget()->width();
        SetBounds(clientWidth - fRightLeft - Width() - 4, fRightTop, Width(), Height());
        return;
    }
    const int top = fRightParent->mapToGlobal(QPoint(0, fRightTop)).y();
    SetBounds(fRightParent->Left() + fRightParent->Width() - fRightLeft - Width() - 4, top, Width(),
              Height());
}

void TQuorSizedForm::SetSemiModal() {}

void TQuorSizedForm::ResetSemiModal() {}

// Waits on two forms at once, the host and the form shown in it; either can end the loop. Being
// hidden or deleted ends it too and yields mrCancel if no result was set.
int TQuorHelperModal::ShowModal(TQuorSizedForm* modalForm) {
    QPointer<TQuorSizedForm> shown(modalForm);
    fModalResult = mrNone;
    if (fForm) fForm->SetModalResult(mrNone);
    // Both results are cleared before redrawing resumes, so an answer given during that step is
    // kept.
    if (shown) shown->SetModalResult(mrNone);
    ResumeRedraw(modalForm, false);
    // Drawing again may already have run what ends the loop: look before waiting.
    while (true) {
        if (!fForm || !fForm->isVisible() || fForm->ModalResult() > 0) {
            const int r = fForm ? fForm->ModalResult() : mrNone;
            fModalResult = r > 0 ? r : mrCancel;
        }
        if (!shown || !shown->isVisible() || shown->ModalResult() > 0) {
            // OnClose is asked only while the form exists and is visible. If it refuses, the
            // form's result is back at mrNone and it provides no answer in this pass.
            if (!shown || !shown->isVisible() || CloseAllowed(shown)) {
                const int r = shown ? shown->ModalResult() : mrNone;
                fModalResult = r > 0 ? r : mrCancel;
            }
        }
        if (fModalResult > 0) break;
        if (LoopsEnded()) {
            fModalResult = mrCancel;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return fModalResult;
}

// ---- TQuorForm -----------------------------------------------------------------------------

TQuorForm::TQuorForm(TComponent* owner) : TQuorSizedForm(owner) {}

void TQuorForm::SetMainMenu(TMainMenu* menu) {
    // The menu is not owned; the free notification lets Notification clear the pointer when the
    // menu is destroyed.
    if (fMainMenu) RemoveFreeNotification(fMainMenu);
    fMainMenu = menu;
    if (fMainMenu) FreeNotification(fMainMenu);
}

void TQuorForm::Notification(TComponent* component, TOperation operation) {
    TQuorSizedForm::Notification(component, operation);
    if (operation == opRemove && component == fMainMenu) fMainMenu = nullptr;
}

void TQuorForm::KeyDown(int& key, TShiftState shift) {
    // Menu shortcuts come before the form's own keys, so a menu entry on Alt+F8, for example, wins
    // over DoAltF8.
    if (fMainMenu && key != 0 && fMainMenu->IsShortCut(key, shift)) {
        key = 0;
        return;
    }
    TQuorSizedForm::KeyDown(key, shift);
}

void TQuorForm::showEvent(QShowEvent* e) {
    // Forms are built in code: their border is known once they first show.
    if (!fBorderChecked) {
        // Set before the message appears, so a show event that arrives while it is open does not
        // bring up a second one.
        fBorderChecked = true;
        if (DeveloperWarnings && BorderStyle() != bsDialog)
            ShowMessageDlg(QStringLiteral("TQuorForm.Create: Formular \"%1\": Borderstyle wurde "
                                          "nicht auf bsDialog gesetzt!")
                               .arg(Name()),
                           mtError);
    }
    TQuorSizedForm::showEvent(e);
}
