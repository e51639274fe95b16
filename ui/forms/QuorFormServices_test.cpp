// What a sized form gives besides keys and geometry: its frame and close entry, status bar,
// screenshots, font log, left title, context help, activation and clipboard notices, and the
// performance trackers paused while it is shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "foundation/PerformanceTracker.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "ui/forms/OnlineHelpProcessor.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorControlPanel.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/test_Xvfb.h"
#include "ui/forms/unStatus.h"
#include "ui/testing/ModalScript.h"

namespace {

// Shows the form and waits until its window is the active one, since keys and focus go nowhere
// useful before that. The ASSERT leaves only this helper, so a test goes on after a failed wait,
// though it is then already marked as failed.
void ShowActive(TForm& form) {
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Packs a screen point as a mouse message's LPARAM: x in the low word, y in the high word. The
// point (98, 200) gives 200 * 65536 + 98 = 13107298. The cast to uint16_t keeps a negative x from
// setting the bits of y.
intptr_t ScreenPoint(QPoint p) {
    return intptr_t(uint16_t(p.x())) | (intptr_t(uint16_t(p.y())) << 16);
}

// The frame's hit test: an edge of a fixed width or height is no edge to drag.
TEST(SizedFormFrame, FixedEdgesCannotBeDragged) {
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 300, 200);
    form.Show();
    // Global coordinates, as the hit test takes them. QRect::right() is the last column inside, so
    // with left 100 and width 300 it is 399; right + 2 and left - 2 both hit the second pixel
    // outside the form.
    const QRect r(form.mapToGlobal(QPoint(0, 0)), form.size());
    const struct {
        const char* where;
        QPoint p;
        int free, widthFixed, heightFixed, bothFixed;
    } cases[] = {
        {"left", QPoint(r.left() - 2, r.center().y()), HTLEFT, HTBORDER, HTLEFT, HTBORDER},
        {"right", QPoint(r.right() + 2, r.center().y()), HTRIGHT, HTBORDER, HTRIGHT, HTBORDER},
        {"top", QPoint(r.center().x(), r.top() - 2), HTTOP, HTTOP, HTBORDER, HTBORDER},
        {"bottom", QPoint(r.center().x(), r.bottom() + 2), HTBOTTOM, HTBOTTOM, HTBORDER, HTBORDER},
        {"top left", QPoint(r.left() - 2, r.top() - 2), HTTOPLEFT, HTTOP, HTLEFT, HTBORDER},
        {"top right", QPoint(r.right() + 2, r.top() - 2), HTTOPRIGHT, HTTOP, HTRIGHT, HTBORDER},
        {"bottom left", QPoint(r.left() - 2, r.bottom() + 2), HTBOTTOMLEFT, HTBOTTOM, HTLEFT,
         HTBORDER},
        {"bottom right", QPoint(r.right() + 2, r.bottom() + 2), HTBOTTOMRIGHT, HTBOTTOM, HTRIGHT,
         HTBORDER},
        {"inside", r.center(), HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The order must match the bits of the loop below: index 0 is free, 1 fixed width, 2 fixed
        // height, 3 both. A corner with one side fixed becomes the edge that still moves, so top
        // left with a fixed width answers HTTOP.
        const int expected[] = {c.free, c.widthFixed, c.heightFixed, c.bothFixed};
        for (int fixed = 0; fixed < 4; ++fixed) {
            // Bit 0 fixes the width and bit 1 the height. Both switches are set in each round
            // because the one form serves all cases and would otherwise keep the last round's
            // state.
            form.SetFixedFormWidth(fixed & 1);
            form.SetFixedFormHeight(fixed & 2);
            EXPECT_EQ(form.Perform(WM_NCHITTEST, 0, ScreenPoint(c.p)), expected[fixed]) << fixed;
        }
    }
}

// The window manager resizing the window (a drag of its frame) leaves a fixed width; code
// still sizes it.
TEST(SizedFormFrame, WindowManagerResizeKeepsAFixedWidth) {
    RUN_UNDER_XVFB();
    TXDisplay display;
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 300, 200);
    form.SetFixedFormWidth(true);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Asks for a new width and a new height at once: 420 must be turned back to 300, while 260
    // must be taken.
    display.Resize(uint32_t(form.winId()), 420, 260);
    // The height is awaited first because it proves that the resize has arrived. The width is 300
    // before the request too, so waiting for it alone could pass before anything happened.
    EXPECT_TRUE(WaitFor([&] { return form.height() == 260; }));
    EXPECT_TRUE(WaitFor([&] { return form.width() == 300; })) << form.width();
    // SetBounds goes past the fixed width, which is still switched on here: 350 must stay after
    // the events have been handled.
    form.SetBounds(form.Left(), form.Top(), 350, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.width(), 350);
}

TEST(SizedFormFrame, CloseEntryOffRefusesTheWindowManagersClose) {
    RUN_UNDER_XVFB();
    TXDisplay display;
    TQuorSizedForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 100, 21);
    form.SetCloseButtonEnabled(false);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    ShowActive(form);
    display.RequestClose(uint32_t(form.winId()));
    // The condition is never true, so this waits out the whole timeout. A refused close gives no
    // event to wait for; the form must simply still be there afterwards.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(form.isVisible());
    // Esc closes from the form itself.
    edit->setFocus();
    // Esc goes through the form's own key handling, which the switched-off close entry does not
    // block. It leaves mrAbort as the result.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), mrAbort);
    // The entry is switched on while the form is hidden, and the form is then shown a second time,
    // so the switch has to work on a form that has already been on screen.
    form.SetCloseButtonEnabled(true);
    ShowActive(form);
    display.RequestClose(uint32_t(form.winId()));
    EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
}

TEST(SizedFormParts, StatusBarStaysBelowTheBottomBar) {
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 400, 300);
    form.SetShowBottomControlBar(true);
    form.SetShowStatusBar(true);
    ASSERT_NE(form.StatusBar(), nullptr);
    EXPECT_NE(dynamic_cast<TStatusBar*>(form.StatusBar()), nullptr);
    form.Show();
    // Read after Show, when the bars have been aligned.
    const QRect client = form.ClientRect();
    EXPECT_EQ(form.StatusBar()->BoundsRect().bottom(), client.bottom());
    // QRect::bottom() is the last row inside a rectangle, so bars that touch differ by one: a
    // bottom bar ending in row 279 is followed by a status bar whose Top is 280.
    EXPECT_EQ(form.BottomControlBar()->BoundsRect().bottom() + 1, form.StatusBar()->Top());
    // Switching the bar off hides it but keeps the object, so StatusBar() can still be asked. The
    // bottom bar then moves down to the client area's last row.
    form.SetShowStatusBar(false);
    EXPECT_FALSE(form.StatusBar()->Visible());
    EXPECT_EQ(form.BottomControlBar()->BoundsRect().bottom(), form.ClientRect().bottom());
    // A program's own status-bar class.
    TCustomControl* made = nullptr;
    // StatusBarClass is a global factory that gets the owner and returns the control. It is set
    // before the form is built, and cleared straight after use because it holds a reference to a
    // local of this test.
    StatusBarClass = [&](TComponent* owner) { return made = new TCustomControl(owner); };
    TQuorSizedForm other(nullptr);
    other.SetShowStatusBar(true);
    StatusBarClass = nullptr;
    EXPECT_EQ(other.StatusBar(), made);
    // The form aligns the control it got from the factory; the factory itself sets no alignment.
    EXPECT_EQ(made->Align(), alBottom);
}

TEST(SizedFormParts, ScreenshotAndScreenPrint) {
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 300, 200);
    TMainMenu menu(&form);
    // The menu needs an entry with a caption to take up height, which the comparison of the client
    // height with 200 further down relies on.
    menu.Items()->Add(new TMenuItem(&menu));
    menu.Items()->Items(0)->SetCaption(QStringLiteral("&Datei"));
    form.SetMenu(&menu);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(20, 40, 100, 50);
    panel->SetColor(clRed);
    form.Show();
    QCoreApplication::processEvents();
    // The whole window: with the frame the platform gives it (the offscreen one has one too).
    const QRect frame = form.windowHandle()->frameGeometry();
    std::unique_ptr<TBitmap> shot = form.MakeScreenshot();
    EXPECT_EQ(QSize(shot->Width(), shot->Height()), frame.size());
    EXPECT_GE(shot->Width(), 300);
    EXPECT_GE(shot->Height(), 200);
    // The point's way into the picture: from the panel to the form, then by the distance between
    // the form's corner and the frame's corner, since the screenshot starts at the frame.
    const QPoint inPanel =
        panel->mapTo(&form, QPoint(50, 25)) + form.geometry().topLeft() - frame.topLeft();
    EXPECT_EQ(shot->Image().pixelColor(inPanel), QColor(Qt::red));
    form.ScreenPrint(true);  // no service: nothing happens
    QSize handed;
    int count = 0;
    // Starts with a value other than the expected one, so that dstNormal can only come from the
    // hook having been called.
    TDruckeScreenTyp kind = dstJira;
    // Takes the place of the print service. The bitmap is looked at only during the call and just
    // its size is kept. The checks inside hold for both prints below.
    ScreenPrintHook = [&](TDruckeScreenTyp k, const QString& text, int, int n, TBitmap* b, int, int,
                          int, int, bool s1, bool s2) {
        kind = k;
        count = n;
        handed = QSize(b->Width(), b->Height());
        EXPECT_TRUE(text.isEmpty() && s1 && s2);
    };
    // With true the print holds the client area only, with false the whole window including its
    // frame.
    form.ScreenPrint(true);
    EXPECT_EQ(kind, dstNormal);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(handed, form.ClientRect().size());
    EXPECT_LT(handed.height(), 200);  // below the menu
    form.ScreenPrint(false);
    EXPECT_EQ(handed, frame.size());
    // The hook refers to locals of this test, so it must be gone before they are; a later
    // ScreenPrint would otherwise write to dead variables.
    ScreenPrintHook = nullptr;
}

// Under a window manager the screenshot and the screen print of the whole window hold the
// frame as the screen shows it; the client area's print holds what the form paints.
TEST(SizedFormFrame, ScreenshotsHoldTheWindowManagersFrame) {
    RUN_UNDER_XVFB_WITH_WINDOW_MANAGER();
    TXDisplay display;
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetCaption(QStringLiteral("Bildschirmfoto"));
    form.SetBounds(100, 100, 300, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(20, 40, 100, 50);
    panel->SetColor(clRed);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* window = form.windowHandle();
    // The frame is added some time after the window appears. Until its margins are known,
    // frameGeometry() equals the bare form and the sizes below would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return window->frameMargins().top() > 0; }))
        << "no frame around the window";
    // Waits out the whole timeout: the margins tell that there is a frame, not that its pixels
    // have been drawn, and the screenshot is compared with the screen pixel by pixel.
    WaitFor([] { return false; }, 300);
    const QRect frame = window->frameGeometry();
    std::unique_ptr<TBitmap> shot = form.MakeScreenshot();
    ASSERT_EQ(QSize(shot->Width(), shot->Height()), frame.size());
    EXPECT_GT(shot->Height(), 200);
    // Optional: with the variable set, the picture is also saved for a person to look at. The
    // checks do not depend on it.
    const QString dir = QString::fromLocal8Bit(qgetenv("KARVELL_SCREENSHOTS"));
    if (!dir.isEmpty()) shot->Image().save(dir + QStringLiteral("/form-with-frame.png"));
    // The frame as the display shows it, the panel where the form has it.
    const QImage screen = display.Grab(frame);
    // Compares only the strip above the form, over the full width of the frame. Its height is the
    // form's top less the frame's top, so a form at y = 124 in a frame at y = 100 gives 24 rows.
    EXPECT_EQ(shot->Image().copy(0, 0, frame.width(), form.geometry().top() - frame.top()),
              screen.copy(0, 0, frame.width(), form.geometry().top() - frame.top()));
    // With the panel at (20, 40) its middle is (70, 65) in the form; a frame 4 wide at the left
    // and 24 high at the top would make that (74, 89) in the picture.
    const QPoint inPanel =
        panel->mapTo(&form, QPoint(50, 25)) + form.geometry().topLeft() - frame.topLeft();
    EXPECT_EQ(shot->Image().pixelColor(inPanel), QColor(Qt::red));
    QSize handed;
    ScreenPrintHook = [&](TDruckeScreenTyp, const QString&, int, int, TBitmap* b, int, int, int,
                          int, bool, bool) { handed = QSize(b->Width(), b->Height()); };
    form.ScreenPrint(false);
    EXPECT_EQ(handed, frame.size());
    form.ScreenPrint(true);
    EXPECT_EQ(handed, form.ClientRect().size());
    ScreenPrintHook = nullptr;
}

TEST(SizedFormParts, FontLogMarksOtherFonts) {
    TQuorSizedForm form(nullptr);
    form.SetName(QStringLiteral("fmFonts"));
    auto* plain = new TLabel(&form);
    plain->SetParent(&form);
    plain->SetName(QStringLiteral("lblPlain"));
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetName(QStringLiteral("pnlBox"));
    // The button gets no name, so that the log has to fall back on its caption.
    auto* big = new TButton(&form);
    big->SetParent(panel);
    big->SetCaption(QStringLiteral("Groß"));
    // Font() is copied, changed and handed back with SetFont, so the button gets name and size in
    // one step.
    TFont font = big->Font();
    font.Name = QStringLiteral("Courier New");
    font.SetSize(12);
    big->SetFont(font);
    TFont plainFont = plain->Font();
    // The label gets the standard control font in size 8, the case that the log must leave
    // unmarked.
    plainFont.Name = TMerovanColors::ControlFontName();
    plainFont.SetSize(8);
    plain->SetFont(plainFont);
    std::unique_ptr<TStringList> log = form.CreateFontLog();
    // Two lines of head, the form's name and the rule, and at least one line for each of the two
    // controls whose fonts were set.
    ASSERT_GE(log->Count(), 4);
    EXPECT_EQ((*log)[0], "fmFonts");
    EXPECT_EQ((*log)[1], QString(80, QLatin1Char('=')));
    const QStringList lines = QString(log->Text()).split(QStringLiteral("\r\n"));
    // QStringList::contains compares whole lines, so this also proves that no exclamation marks
    // stand before the label's line.
    EXPECT_TRUE(lines.contains(QStringLiteral("lblPlain.Font = ") + plainFont.Name +
                               QStringLiteral(", size=8")))
        << log->Text().toStdString();
    // A differing font is marked with five exclamation marks. The path runs through the
    // containers, here pnlBox and then the button's caption.
    EXPECT_TRUE(lines.contains(QStringLiteral("!!!!! pnlBox.Groß.Font = Courier New, size=12")))
        << log->Text().toStdString();
    // Of one container only, without the head.
    std::unique_ptr<TStringList> part = form.CreateFontLog(panel);
    ASSERT_GE(part->Count(), 1);
    // The path starts below the given container, so pnlBox is no longer part of it, and the first
    // entry is already a font line.
    EXPECT_TRUE((*part)[0].startsWith(QStringLiteral("!!!!! Groß.Font")));
}

TEST(SizedFormParts, LeftTitleBand) {
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 300, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    // A client-aligned panel takes whatever room is left, so its Left shows how much the title
    // band takes away.
    panel->SetAlign(alClient);
    form.SetLeftTitle(QStringLiteral("Stammdaten"));
    ASSERT_NE(form.LeftPanel(), nullptr);
    form.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.LeftPanel()->Left(), 0);
    // Means Left >= Width: the panel starts beside the band and does not lie under it.
    EXPECT_GT(panel->Left(), form.LeftPanel()->Width() - 1);
    // The band shows text: more than one colour in it.
    const QImage band = form.LeftPanel()->grab().toImage();
    QSet<QRgb> colours;
    // Every second row is enough to meet the text. A band without text in a single colour would
    // give a set of size 1.
    for (int y = 0; y < band.height(); y += 2)
        for (int x = 0; x < band.width(); ++x) colours.insert(band.pixel(x, y));
    EXPECT_GT(colours.size(), 1);
    // An empty title hides the band but does not delete it, and the panel gets its room back.
    form.SetLeftTitle(QString());
    EXPECT_FALSE(form.LeftPanel()->Visible());
    EXPECT_EQ(panel->Left(), 0);
}

TEST(SizedFormParts, StoredSwitchesNamesAndWatchedPanel) {
    // The form has no owner, so the unique_ptr is what deletes it.
    std::unique_ptr<TQuorSizedForm> form(
        TQuorSizedForm::CreateWithName(nullptr, QStringLiteral("fmNamed")));
    EXPECT_EQ(form->Name(), "fmNamed");
    form->SetAutoTaborder(true);
    // The two tab order switches exclude each other and the last one set wins: setting the
    // vertical one clears the other, and the other way round.
    form->SetAutoTabOrderVert(true);
    EXPECT_FALSE(form->AutoTaborder());
    EXPECT_TRUE(form->AutoTabOrderVert());
    form->SetAutoTaborder(true);
    EXPECT_FALSE(form->AutoTabOrderVert());
    EXPECT_TRUE(form->DesignCaption().isEmpty());
    EXPECT_EQ(form->DesignClientHeight(), 0);
    EXPECT_EQ(form->DesignClientWidth(), 0);
    auto* panel = new TquorControlPanel(form.get());
    form->SetControlPanel(panel);
    EXPECT_EQ(form->ControlPanel(), panel);
    // The form only watches the panel. When the panel is deleted elsewhere the form must drop its
    // pointer, or ControlPanel() would return a dangling one.
    delete panel;
    EXPECT_EQ(form->ControlPanel(), nullptr);
}

// A context help as a program registers it.
class THelp : public TObject, public IContextHelpIF {
public:
    // Plays a whole request: start, a look at the status, then an end reported as failed. The
    // status is read between the two calls, as it belongs to the running request. The cast is not
    // checked, so the form's processor has to be a TOnlineHelpProcessor.
    void ShowContextHelp(QObject* form,
                         const std::shared_ptr<IContextHelpProcessor>& processor) override {
        shownFor = form;
        used = processor.get();
        processor->HelpRequestStarted();
        statusShown = dynamic_cast<TOnlineHelpProcessor*>(processor.get())->Status() != nullptr;
        processor->HelpRequestFinished(false, 0);
    }
    // Static because the container makes the object from the registered type and the test never
    // holds it. The values outlive a test, so the test has to reset what it checks at its start.
    static inline QObject* shownFor = nullptr;
    static inline IContextHelpProcessor* used = nullptr;
    static inline bool statusShown = false;
};

TEST(SizedFormParts, F1ShowsTheRegisteredContextHelp) {
    TQuorSizedForm form(nullptr), topic(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 100, 21);
    ShowActive(form);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);  // nothing registered: nothing happens
    EXPECT_EQ(THelp::shownFor, nullptr);

    TQuorDIContainer::GetInstance()->RegisterComponent<THelp>().Implements<IContextHelpIF>();
    // Takes the registration back when the test is left. It is declared after the forms and so
    // destroyed before them, while they still exist.
    struct Unregister {
        ~Unregister() { TQuorDIContainer::GetInstance()->Unregister<IContextHelpIF>(); }
    } unregister;
    QString message;
    // Stands in for the message box, which would wait for a user, and answers 1. It keeps the
    // text, which comes from the request that THelp ends as failed.
    SetShowMessageDlgHook([&](const QString& text, int, const QString&, bool) {
        message = text;
        return 1;
    });
    // The help is asked about the form set here, though the key was pressed in another one. The
    // topic form is never shown; it only has to be passed on.
    form.SetContextHelpFowardedForm(&topic);
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(THelp::shownFor, &topic);
    EXPECT_EQ(THelp::used, form.ContextHelpProcessor().get());
    EXPECT_TRUE(THelp::statusShown);
    EXPECT_EQ(message, QStringLiteral("Die Onlinehilfe steht zurzeit nicht zur Verfügung."));
    // Without a form to forward to, the help is asked about the form that got the key.
    form.SetContextHelpFowardedForm(nullptr);
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(THelp::shownFor, &form);
    // The check before the registration expects nullptr, so a repeated run in the same process
    // would fail without this.
    THelp::shownFor = nullptr;
    SetShowMessageDlgHook(nullptr);
}

// Time spent in a form shown to the user is not counted by the running trackers.
TEST(SizedFormParts, TrackersPauseWhileAFormIsShown) {
    TTestFolder dir;
    // Returns the settings used until now, which are put back at the end. The log is compared as
    // text, so "2.00" must not depend on the decimal sign of the machine.
    const TFormatSettings saved = SetFormatSettings(TFormatSettings::Invariant());
    int64_t now = 0;
    TPerformanceTracker::TEnvironment env = TPerformanceTracker::TEnvironment::System();
    // The trackers read this variable as their clock, so the test sets the time without waiting.
    // It is held by reference, and the system environment must be back before the variable goes.
    env.Milliseconds = [&] { return now; };
    TPerformanceTracker::SetEnvironment(env);
    TPerformanceTracker::StartUp();
    TPerformanceTracker::Activate(dir.Path());
    const TGUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    TPerformanceTracker::StartTracking(QStringLiteral("Work"), g, OneFile);
    // One second of work before the form appears, which counts.
    now = 1000;
    {
        TQuorSizedForm form(nullptr);
        auto* edit = new TQuorWinEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 100, 21);
        ShowActive(form);
        // The form was shown at 1000 and closes at 60000, so these 59 seconds must be missing from
        // the log.
        now = 60000;  // the user reads the form for a minute
        edit->setFocus();
        // Esc hides the form, and counting has to go on from there.
        QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_FALSE(form.isVisible());
    }
    // One more second after the form closed: 1 + 1 = 2.00 seconds, where a tracker that never
    // paused would show 61.00.
    now = 61000;
    TPerformanceTracker::StopTracking(QStringLiteral("Work"), g);
    // Only the last part of the log's path is taken and looked up in the test folder.
    QFile log(dir.File(TPerformanceTracker::LogFileName(QStringLiteral("Work"), OneFile)
                           .section(QLatin1Char('/'), -1)));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QStringLiteral("\r\n"));
    // value(2) is the third line, or an empty string when the log is shorter, so a missing line
    // fails the check instead of reading past the end.
    EXPECT_TRUE(lines.value(2).contains(QStringLiteral(";2.00;2.00;")))
        << lines.join('|').toStdString();
    TPerformanceTracker::Shutdown();
    TPerformanceTracker::SetEnvironment(TPerformanceTracker::TEnvironment::System());
    SetFormatSettings(saved);
}

// Counts the notices a form gets. Only ApplicationActivated goes on to the base class, because the
// test of activation needs what the base does with the focus. The other three replace the base's
// version.
class TWatchingForm : public TQuorSizedForm {
public:
    explicit TWatchingForm(TComponent* owner) : TQuorSizedForm(owner) {}
    int activated = 0, deactivated = 0, clipboard = 0, cancelled = 0;

protected:
    void ApplicationActivated() override {
        ++activated;
        TQuorSizedForm::ApplicationActivated();
    }
    void ApplicationDeactivated() override { ++deactivated; }
    void ClipboardDataChanged() override { ++clipboard; }
    void CancelAsModalChild() override { ++cancelled; }
};

// The program loses the focus with its last window and gets it back (the offscreen platform
// keeps the focus window when it hides).
TEST(SizedFormParts, ApplicationActivation) {
    RUN_UNDER_XVFB();
    TXDisplay display;
    TWatchingForm parent(nullptr), child(nullptr);
    parent.SetBounds(100, 100, 400, 300);
    auto* field = new TQuorWinEdit(&child);
    field->SetParent(&child);
    field->SetBounds(10, 10, 100, 21);
    ShowActive(parent);
    // Showing the form may already have counted some activations, so the later check asks for more
    // than this number and not for a fixed one.
    const int active = parent.activated;
    // Window 0 means no window at all: the focus leaves the program altogether.
    display.Focus(0);
    EXPECT_TRUE(WaitFor([&] { return parent.deactivated > 0; }));
    display.Focus(uint32_t(parent.winId()));
    EXPECT_TRUE(WaitFor([&] { return parent.activated > active; }));
    // Back in the program, a modal child takes the focus.
    bool focused = false;
    // ShowModalChild returns only when the child is finished, so the steps are queued first and
    // run inside its event loop.
    QTimer::singleShot(0, [&] {
        const int deactivated = parent.deactivated;
        display.Focus(0);
        WaitFor([&] { return parent.deactivated > deactivated; });
        // Makes sure no widget still has the focus, so that finding it in the child afterwards is
        // the work of the activation.
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        // The focus goes to the parent's window, yet it must end up in the child shown modally
        // there.
        display.Focus(uint32_t(parent.winId()));
        focused = WaitFor([&] {
            QWidget* f = QApplication::focusWidget();
            return f && (f == &child || child.isAncestorOf(f));
        });
        // Ends the modal loop whether or not the waits succeeded; without a result ShowModalChild
        // would not return.
        child.SetModalResult(mrOk);
    });
    EXPECT_EQ(parent.ShowModalChild(&child), mrOk);
    EXPECT_TRUE(focused);
}

TEST(SizedFormParts, ClipboardAndTheCancelledChild) {
    TWatchingForm parent(nullptr), child(nullptr);
    parent.SetBounds(100, 100, 400, 300);
    ShowActive(parent);
    QApplication::clipboard()->setText(QStringLiteral("Rahmen"));
    EXPECT_TRUE(WaitFor([&] { return parent.clipboard == 1; }));
    // With a modal child, both hear of the clipboard; closing the parent cancels the child.
    auto* edit = new TQuorWinEdit(&child);
    edit->SetParent(&child);
    edit->SetBounds(10, 10, 100, 21);
    // The child may or may not have heard the first change while hidden, so only the difference
    // made by the second is checked.
    const int before = child.clipboard;
    QTimer::singleShot(0, [&] {
        QApplication::clipboard()->setText(QStringLiteral("Flügel"));
        // Delivers the clipboard notice while both forms are still open; the close follows in the
        // next step.
        QCoreApplication::processEvents();
        parent.windowHandle()->close();
    });
    // The result is mrCancel although TWatchingForm does not call the base's CancelAsModalChild,
    // so it does not depend on that method.
    EXPECT_EQ(parent.ShowModalChild(&child), mrCancel);
    EXPECT_EQ(child.cancelled, 1);
    EXPECT_EQ(child.clipboard, before + 1);
    // One change before the child was shown and one during it; the modal child does not keep the
    // notice from the parent.
    EXPECT_EQ(parent.clipboard, 2);
}

// The child a form shows by a procedure stays shown in it.
TEST(SizedFormParts, ModalParentProcKeepsTheChildShown) {
    // The child must be declared after the parent. It stays inside the parent at the end, and a Qt
    // parent deletes its children; destroyed first, the child on the stack takes itself out in
    // time.
    TQuorSizedForm parent(nullptr), child(nullptr);
    parent.SetBounds(100, 100, 400, 300);
    ShowActive(parent);
    bool embedded = false;
    // The state is noted while the procedure runs and checked afterwards, since the end of the
    // modal showing could change it.
    child.ShowModalParentProc(&parent, [&] {
        embedded = child.parentWidget() == &parent && child.isVisible();
        child.SetModalResult(mrOk);
    });
    EXPECT_TRUE(embedded);
    EXPECT_EQ(child.parentWidget(), &parent);
    EXPECT_TRUE(child.isVisible());
    // The child is still visible inside the parent but no longer counts as its modal child.
    EXPECT_EQ(parent.ModalChild(), nullptr);
}

// Enabled again, a form inside another window takes the focus back; a window of its own
// leaves the focus to the window system.
TEST(SizedFormParts, EnabledAgainTakesTheFocusBackOnlyInsideAnotherWindow) {
    TQuorSizedForm top(nullptr);
    auto* edit = new TQuorWinEdit(&top);
    edit->SetParent(&top);
    edit->SetBounds(10, 10, 100, 21);
    ShowActive(top);
    edit->setFocus();
    EXPECT_EQ(top.ParentWindow(), WId(0));
    // Disabling the form takes the focus from the edit inside it. The ASSERT makes sure of that,
    // as the check after enabling would mean nothing otherwise.
    top.SetEnabled(false);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    top.SetEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // Gets the first window out of the way before the second half needs an active window of its
    // own.
    top.hide();

    TQuorSizedForm parent(nullptr), child(nullptr);
    parent.SetBounds(100, 100, 400, 300);
    auto* field = new TQuorWinEdit(&child);
    field->SetParent(&child);
    field->SetBounds(10, 10, 100, 21);
    ShowActive(parent);
    bool inside = false, lost = false, back = false;
    QTimer::singleShot(0, [&] {
        // While shown modally the child lies inside the parent's window, which makes this the case
        // where the focus comes back. After the modal showing ParentWindow() is 0 again.
        inside = child.ParentWindow() == parent.winId();
        field->setFocus();
        child.SetEnabled(false);
        // Both moments are noted here, because the second SetEnabled undoes the first state before
        // the test can check it.
        lost = QApplication::focusWidget() == nullptr;
        child.SetEnabled(true);
        back = field->hasFocus();
        child.SetModalResult(mrOk);
    });
    EXPECT_EQ(parent.ShowModalChild(&child), mrOk);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(lost);
    EXPECT_TRUE(back);
    EXPECT_EQ(child.ParentWindow(), WId(0));
}

}  // namespace

namespace {

// For a person to look at: a form with its left title, bottom bar and status bar.
TEST(SizedFormScreenshots, LeftTitleBottomBarAndStatusBar) {
    const QString dir = QString::fromLocal8Bit(qgetenv("KARVELL_SCREENSHOTS"));
    // Leaves the test as skipped, as there is no folder to save the picture to.
    if (dir.isEmpty()) GTEST_SKIP() << "KARVELL_SCREENSHOTS not set";
    TQuorSizedForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(100, 100, 420, 260);
    form.SetLeftTitle(QStringLiteral("Lieferanten"));
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(150, 20, 150, 21);
    edit->SetTitle(QStringLiteral("Bezeichnung"));
    edit->SetText(QStringLiteral("Fensterrahmen"));
    auto* memo = new TQuorWinMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(150, 50, 200, 60);
    memo->setPlainText(QStringLiteral("ab\ncd"));
    form.SetShowBottomControlBar(true);
    form.SetShowStatusBar(true);
    // The status bar may be of a program's own class set through StatusBarClass, so panels are
    // added only to a TStatusBar.
    if (auto* bar = dynamic_cast<TStatusBar*>(form.StatusBar())) {
        bar->AddPanel(300);
        bar->SetPanelText(0, QStringLiteral("Bereit"));
    }
    form.Show();
    QCoreApplication::processEvents();
    // grab() paints the form itself, so the picture shows the bars and the title band but no
    // window frame.
    ASSERT_TRUE(form.grab().save(dir + QStringLiteral("/sized-form-parts.png")));
}

}  // namespace
