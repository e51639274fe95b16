/*
 * Runs the application object and its top-level windows over Qt. The TApplication constructor
 * creates the QApplication and installs the hooks that lead back to the global Application; its
 * destructor frees the forms first and takes the hooks out after. Exceptions that leave an event
 * handler are caught in notify and handed to HandleException. A form running ShowModal keeps a
 * pointer to the local event loop, and a result, a close or the form's destruction ends that loop.
 * With key preview a form filters the whole application's events to see its controls' keys first.
 */
#include "platform/vcl/Forms.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

#include "foundation/Basics.h"
#include "foundation/FontNames.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Screen.h"

TApplication* Application = nullptr;
std::function<void(TForm* form)> FormClosingHook;

namespace {

class TVclQApplication : public QApplication {
public:
    TVclQApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (Application) Application->HandleException(e);
        } catch (...) {
            if (Application)
                Application->HandleException(Exception(QStringLiteral("Unknown exception")));
        }
        // Reached only after a caught exception; the event then counts as not handled.
        return false;
    }
};

}  // namespace

void InitVclStyle() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto& [named, installed] : PlatformFontSubstitutions())
        QFont::insertSubstitution(named, installed);
    QFont font(QStringLiteral("Liberation Sans"));
    // A pixel size keeps the text the same height whatever the screen's DPI, where a point size
    // would scale with it.
    font.setPixelSize(12);
    QApplication::setFont(font);

    QPalette pal;
    const QColor face(0xF0, 0xF0, 0xF0), text(0, 0, 0), base(0xFF, 0xFF, 0xFF);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
    pal.setColor(QPalette::HighlightedText, base);
    pal.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    pal.setColor(QPalette::ToolTipText, text);
    // The calls above without a group set a colour for all groups, the disabled one included, so
    // these three have to come after them.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6D, 0x6D, 0x6D));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6D, 0x6D, 0x6D));
    QApplication::setPalette(pal);
}

TApplication::TApplication(int& argc, char** argv)
    : fQtApp(std::make_unique<TVclQApplication>(argc, argv)) {
    Application = this;
    SetHandlerExceptionHook([](const std::exception& e) {
        if (Application) Application->HandleException(e);
    });
    // The end of the program hangs on the main form alone: its closeEvent calls Terminate. Closing
    // or hiding some other last window must not end the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    InitVclStyle();
    // The hooks read the global Screen at each call and do not capture it here.
    SetWaitCursorHooks({[] { return Screen->Cursor(); }, [](int c) { Screen->SetCursor(c); }});
    SetUiThreadToCurrent();
}

TApplication::~TApplication() {
    // Forms are Qt widgets: free them while the QApplication still exists.
    DestroyComponents();
    // Cleared only now, because ~TForm, run by the line above, still asks Application for the main
    // form in order to unset it.
    Application = nullptr;
    SetHandlerExceptionHook(nullptr);
    SetWaitCursorHooks({});
    fQtApp.reset();
}

void TApplication::Run() {
    // Without a main form nothing could end the loop by closing, so Run returns at once.
    if (!fMainForm) return;
    fMainForm->Show();
    QApplication::exec();
}

void TApplication::Terminate() {
    fTerminated = true;
    QApplication::quit();
}

void TApplication::ProcessMessages() { QApplication::processEvents(); }

// The first taker wins: OnException, then the TApplicationEvents dispatch, then the general error
// report.
void TApplication::HandleException(const std::exception& e) {
    if (OnException) {
        OnException(e);
        return;
    }
    if (TApplicationEvents::DispatchException(e)) return;
    try {
        ReportError(QStringLiteral("TApplication.HandleException"), ExceptionMessage(e), &e);
    } catch (const std::exception& again) {
        // The default report raises; nothing above the event loop could catch it.
        qWarning("%s", again.what());
    }
}

// Goes by the top-level window, so a control on a form embedded in another form gets the outer
// one. Null for a null control and for a window that is no TForm.
TForm* GetParentForm(QWidget* control) {
    return control ? dynamic_cast<TForm*>(control->window()) : nullptr;
}

TForm::TForm(TComponent* owner) : TScrollingWinControl(owner) {
    SetVisible(false);
    SetColor(clBtnFace);
    ApplyBorderStyle();
}

// The modal loop is only told to quit. ShowModal is still on the stack below and learns from its
// QPointer that the form is gone.
TForm::~TForm() {
    if (fFilterInstalled) qApp->removeEventFilter(this);
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    if (fModalLoop) fModalLoop->quit();
}

void TForm::GetTextProperties(TTextProperties& list) {
    TScrollingWinControl::GetTextProperties(list);
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

// The fixed-border styles have equal minimum and maximum sizes from ApplyBorderStyle, which would
// hold back a plain resize; setFixedWidth moves both limits along.
void TForm::SetClientWidth(int value) {
    if (fBorderStyle == bsDialog || fBorderStyle == bsSingle)
        setFixedWidth(value);
    else
        resize(value, height());
}

void TForm::SetClientHeight(int value) {
    if (fBorderStyle == bsDialog || fBorderStyle == bsSingle)
        setFixedHeight(value);
    else
        resize(width(), value);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    fBorderStyle = style;
    ApplyBorderStyle();
}

void TForm::ApplyBorderStyle() {
    Qt::WindowFlags flags = Qt::Window;
    switch (fBorderStyle) {
        case bsNone:
            flags |= Qt::FramelessWindowHint;
            break;
        case bsDialog:
            // Qt::Dialog already contains the Qt::Window bit, so the flags are replaced.
            // CustomizeWindowHint drops the default title bar set and leaves just the parts named
            // here.
            flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint;
            setFixedSize(size());
            break;
        case bsSingle:
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::WindowMinimizeButtonHint;
            setFixedSize(size());
            break;
        case bsSizeable:
            // Lifts the size limits that an earlier bsDialog or bsSingle has set.
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            break;
    }
    // setWindowFlags hides a visible widget, so the state is read before and a shown form is shown
    // again.
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown) show();
}

// Outside a modal loop the value is just stored. mrNone never ends a loop, and ShowModal resets
// the result at its start, so a value left from an earlier run does no harm.
void TForm::SetModalResult(TModalResult value) {
    fModalResult = value;
    if (fModalLoop && value != mrNone) fModalLoop->quit();
}

TModalResult TForm::ShowModal() {
    // Reset before Show, so that a result set by a handler while the form appears is kept.
    fModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    Show();
    activateWindow();
    QEventLoop loop;
    fModalLoop = &loop;
    // A form freed inside its own loop (by a handler of its own) ends it with Cancel.
    QPointer<TForm> self(this);
    // If a handler already set a result during Show, fModalLoop was still null and nothing was
    // told to quit. Entering the loop now would wait for a second result, so it is skipped.
    if (fModalResult == mrNone) loop.exec(QEventLoop::DialogExec);
    if (!self) return mrCancel;
    // The loop is a local variable; a pointer left behind would let a later SetModalResult call
    // quit on a dead object.
    fModalLoop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return fModalResult;
}

void TForm::Show() {
    SetVisible(true);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
}

void TForm::Close() { close(); }

// OnClose is asked first and can refuse with caNone, in which case neither the hook nor the main
// form check runs.
void TForm::closeEvent(QCloseEvent* e) {
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) {
        e->ignore();
        return;
    }
    // A modal form refuses Qt's close and only ends its loop; ShowModal then hides the window. A
    // result set earlier, for instance in OnClose, is kept. FormClosingHook is not reached on this
    // path.
    if (fModalLoop) {
        if (fModalResult == mrNone) SetModalResult(mrCancel);
        e->ignore();
        return;
    }
    e->accept();
    if (FormClosingHook) FormClosingHook(this);
    if (Application && Application->MainForm() == this) Application->Terminate();
}

// Centres the form each time the program shows it, so one that the user moved is back in the
// middle at its next showing. Spontaneous events, such as restoring a minimized window, leave it
// where it is. poMainFormCenter without a visible main form goes on to the monitor choice.
void TForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // An embedded form stays where its parent put it.
    if (fPosition == poDesigned || fPosition == poDefaultPosOnly || e->spontaneous() || !isWindow())
        return;
    QRect area;
    TForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (fPosition == poMainFormCenter && mainForm && mainForm != this && mainForm->isVisible())
        area = mainForm->frameGeometry();
    else {
        QWidget* basis = fDefaultMonitor == dmMainForm               ? mainForm
                         : fDefaultMonitor == dmActiveForm && Screen ? Screen->ActiveForm()
                                                                     : nullptr;
        if (basis && basis != this && basis->isVisible())
            area = Screen->MonitorFromWindow(basis).WorkareaRect;
        else if (QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
    }
    // For a work area of 1920 by 1040 at 0,0 the centre is 959,519; a form of 400 by 300 goes to
    // 759,369.
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

// Keys are delivered to the focused control, not to the form, so the filter sits on the
// application object. fFilterInstalled keeps repeated calls from installing it again.
void TForm::SetKeyPreview(bool value) {
    fKeyPreview = value;
    if (value && !fFilterInstalled) {
        qApp->installEventFilter(this);
        fFilterInstalled = true;
    } else if (!value && fFilterInstalled) {
        qApp->removeEventFilter(this);
        fFilterInstalled = false;
    }
}

// Focus on the form itself or in another window gives null.
QWidget* TForm::ActiveControl() const {
    QWidget* w = QApplication::focusWidget();
    return (w && w != this && w->window() == this) ? w : nullptr;
}

void TForm::SelectNext(bool forward) {
    if (TControl* next = FindNextControl(this, QApplication::focusWidget(), forward, true))
        next->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Returning true swallows the key before the control gets it. As the filter sees the events of all
// windows, the cheap checks on type and window come first.
bool TForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !isVisible()) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    // Qt hands an unused key to each parent in turn; look at it once, at the focus widget.
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget only the delivery to the form itself counts.
    if (focus ? w != focus : w != this) return false;
    // Our controls hand their keys to the form themselves, in the library's order.
    if (TControl* c = ControlOf(focus))
        if (c != this && c->WantsKeyHooks()) return false;
    return PreviewKey(static_cast<QKeyEvent*>(e));
}

// Returns true when a handler set the key to 0. Typing a lower-case a calls KeyDown with 65 and
// then KeyPress with 97; F1 has no printable text, so it ends after KeyDown with false.
bool TForm::PreviewKey(QKeyEvent* e) {
    // Keys without a code (letters beyond A-Z) skip KeyDown and go on to KeyPress.
    int key = QtKeyToVK(e->key());
    if (key != 0) {
        KeyDown(key, ShiftStateFromQt(e->modifiers()));
        if (key == 0) return true;
    }
    // A focused button takes Enter as a dialog key before the form's KeyPress sees it.
    if (key == VK_RETURN)
        if (TControl* focused = ControlOf(QApplication::focusWidget()))
            if (focused->HandleDialogEnter()) return true;
    int ch = 0;
    // The text of Enter and Esc is a control character that isPrint turns down, so their codes are
    // passed on by hand.
    if (key == VK_RETURN || key == VK_ESCAPE)
        ch = key;
    else if (!e->text().isEmpty() && e->text().at(0).isPrint())
        ch = e->text().at(0).unicode();
    if (ch == 0) return false;
    KeyPress(ch);
    return ch == 0;
}

// FreeNotification makes the menu report its end, on which Notification drops the bar. Deleting
// the bar empties its QPointer, so ClientRect gives the room back by the time Realign lays out the
// children.
void TForm::SetMenu(TMainMenu* menu) {
    if (fMenu) RemoveFreeNotification(fMenu);
    delete fMenuBar.data();
    fMenu = menu;
    if (fMenu) {
        FreeNotification(fMenu);
        fMenuBar = fMenu->BuildBar(this);
        fMenuBar->setGeometry(0, 0, width(), fMenuBar->sizeHint().height());
        fMenuBar->show();
    }
    Realign();
}

void TForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation == opRemove && component == fMenu) {
        fMenu = nullptr;
        delete fMenuBar.data();
        Realign();
    }
}

QRect TForm::ClientRect() const {
    QRect r = TScrollingWinControl::ClientRect();
    // Tests isHidden and not isVisible: on a form not yet shown the bar is invisible but not
    // hidden, and its room must count already. Only the top moves down; the bottom edge stays.
    if (fMenuBar && !fMenuBar->isHidden()) r.setTop(r.top() + fMenuBar->height());
    return r;
}

// Answers WM_NCHITTEST from the window's geometry; other messages go to the base class.
void TForm::WndProc(TMessage& message) {
    if (message.Msg != WM_NCHITTEST) {
        TScrollingWinControl::WndProc(message);
        return;
    }
    // Each half is a signed 16-bit screen coordinate, needed for monitors left of or above the
    // primary one: 0xFFF6 is -10.
    const QPoint p(int16_t(message.LParam & 0xFFFF), int16_t((message.LParam >> 16) & 0xFFFF));
    const QRect client(mapToGlobal(QPoint(0, 0)), size());
    QRect frame = isWindow() ? frameGeometry() : client;
    // Without a frame of the window manager's the edges are a band of 4 pixels around.
    constexpr int band = 4, corner = 16;
    frame = frame.united(client.adjusted(-band, -band, band, band));
    // The client rectangle here is the whole widget, so the menu bar counts as HTCLIENT too.
    if (client.contains(p)) {
        message.Result = HTCLIENT;
    } else if (!frame.contains(p)) {
        message.Result = HTNOWHERE;
    } else if (fBorderStyle != bsSizeable) {
        // Above the client area, but below the frame's top 4 rows, lies the caption. Where the
        // frame is just the added band, those 4 rows reach down to the client, so HTCAPTION cannot
        // result.
        message.Result = p.y() < client.top() && p.y() >= frame.top() + band ? HTCAPTION : HTBORDER;
    } else {
        // Corners reach 16 pixels along each edge. With the client's top left at 100,100, a size
        // of 400 by 300 and the frame's top at 70, the point 300,72 gives HTTOP, 105,72 gives
        // HTTOPLEFT and 300,80 gives HTCAPTION.
        const int x = p.x(), y = p.y();
        const bool left = x < frame.left() + corner;
        const bool right = x > frame.right() - corner;
        const bool top = y < frame.top() + band;
        const bool bottom = y > frame.bottom() - band;
        const bool nearTop = y < frame.top() + corner;
        const bool nearBottom = y > frame.bottom() - corner;
        if (p.x() < client.left())
            message.Result = nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        else if (p.x() > client.right())
            message.Result = nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        else if (top)
            message.Result = left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        else if (bottom)
            message.Result = left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        else
            message.Result = HTCAPTION;
    }
}

void TForm::resizeEvent(QResizeEvent* e) {
    // The bar is placed by hand and not by a layout, so its width has to follow here.
    if (fMenuBar) fMenuBar->setGeometry(0, 0, width(), fMenuBar->sizeHint().height());
    TScrollingWinControl::resizeEvent(e);
}
