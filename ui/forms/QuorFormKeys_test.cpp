// Keys, queued messages, modal procedures, helper loops and the small-screen check of the sized
// forms.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "foundation/PATHES.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/quorxmlneu.h"
#include "ui/forms/QuorBottomPanel.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/testing/ModalScript.h"

namespace {

// A field that answers the key queries as told and counts them.
class TField : public TWinControl {
public:
    // StrongFocus lets the field take the focus by Tab as well as by click, which the Enter tests
    // need when the focus moves on from one field to the next.
    explicit TField(TComponent* owner) : TWinControl(owner) { setFocusPolicy(Qt::StrongFocus); }
    // An answer of 0, the value at creation, claims nothing. A test raises it to 1 to make the
    // field keep the key.
    int enterAnswer = 0, escAnswer = 0;
    int enterAsked = 0, escAsked = 0;

protected:
    // The two key queries are counted and answered here without reaching the base class, so the
    // Result a test chose is what the form reads. Other messages go on to TWinControl unchanged.
    void WndProc(TMessage& m) override {
        if (m.Msg == QM_WANTSENTER) {
            ++enterAsked;
            m.Result = enterAnswer;
        } else if (m.Msg == QM_WANTSESCAPE) {
            ++escAsked;
            m.Result = escAnswer;
        } else {
            TWinControl::WndProc(m);
        }
    }
};

// A field of a class that keeps Enter in every sized form.
class TGridField : public TField {
public:
    using TField::TField;
};

// A form with three focusable fields below each other, at tops 10, 40 and 70, made in the order
// Enter is expected to walk through them. KeyDown and KeyPress are made public so that a test can
// pass a key variable and look at what is left in it afterwards.
class TKeyForm : public TQuorSizedForm {
public:
    TKeyForm() : TQuorSizedForm(nullptr) {
        SetBounds(10, 10, 400, 300);
        for (int i = 0; i < 3; ++i) {
            fields[i] = new TField(this);
            fields[i]->SetParent(this);
            fields[i]->SetBounds(10, 10 + i * 30, 100, 22);
        }
    }
    using TQuorSizedForm::KeyDown;
    using TQuorSizedForm::KeyPress;
    // Owned by the form through the constructor's owner argument, so the pointers are good as long
    // as the form lives.
    TField* fields[3];
};

// Shows the form and gives the control the real application focus. The window has to be active
// first, because QApplication::focusWidget() reports a widget of the active window. The function
// returns void since the ASSERT macros need that; a failed one leaves this helper and not the
// calling test.
void Focus(TForm& form, TControl* control) {
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    control->Widget()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control->Widget());
}

// Queues a step with a zero timer, so it runs once an event loop turns. Tests call it just before
// a blocking modal call, and the step then acts from inside that loop. Steps mostly capture locals
// by reference, so these must still exist when the step runs.
void StepLater(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace

// The memo takes Enter as a new line; the edit after it gets nothing.
TEST(SizedFormKeys, EnterInAMemoStaysInTheMemo) {
    TQuorSizedForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* memo = new TQuorWinMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(10, 10, 200, 80);
    auto* next = new TQuorWinEdit(&form);
    next->SetParent(&form);
    next->SetBounds(10, 100, 200, 21);
    Focus(form, memo);
    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    // Typed into whatever has the focus now and not into the memo by name: had Enter moved the
    // focus, "cd" would land in the edit and both text checks below would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab\ncd"));
    EXPECT_TRUE(next->Text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), memo);
}

// Each row sends one Enter to a fresh form and checks where the focus and the key went and who was
// asked. The Enter query stops at the first claim: when the active control answers 1, the key
// control is asked 0 times. With -1 from the active control the query goes on, the key control
// answers 0, and the focus moves.
TEST(SizedFormKeys, EnterAskTheActiveControlThenEveryKeyControl) {
    struct Case {
        const char* what;
        int activeAnswer, keyControlAnswer;
        bool enterKeyClass;
        bool moved;       // the focus went on to the next field
        bool keyReaches;  // the key was left for the control
        int keyControlAsked;
    };
    const Case cases[] = {
        {"nobody claims", 0, 0, false, true, false, 1},
        {"the active control claims", 1, 0, false, false, true, 0},
        {"a key control claims", 0, 1, false, false, true, 1},
        {"an answer of 0 or less claims nothing", -1, 0, false, true, false, 1},
        {"an Enter-key class keeps Enter unasked", 0, 0, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The class list is static and shared by every sized form in the process, so it is emptied
        // before registering again; otherwise each row would add another entry.
        TQuorSizedForm::ClearEnterKeyClasses();
        TQuorSizedForm::RegisterEnterKeyClass<TGridField>();
        TKeyForm form;
        TField* active = form.fields[0];
        // In this row the focused control is of the registered class, so it must keep Enter by its
        // type alone: its enterAnswer stays 0.
        if (c.enterKeyClass) {
            active = new TGridField(&form);
            active->SetParent(&form);
            active->SetBounds(200, 10, 100, 22);
            active->SetTabOrder(0);
        }
        active->enterAnswer = c.activeAnswer;
        auto* keyControl = new TField(&form);
        keyControl->SetParent(&form);
        keyControl->SetBounds(200, 100, 50, 22);
        // Out of the tab order, so that moving to the next field cannot land on the key control.
        keyControl->SetTabStop(false);
        keyControl->enterAnswer = c.keyControlAnswer;
        form.RegisterKeyControl(keyControl);
        Focus(form, active);
        // KeyPress takes the key by reference. 0 afterwards means the form used it up; a value
        // left in it goes on to the control.
        int key = VK_RETURN;
        form.KeyPress(key);
        EXPECT_EQ(key != 0, c.keyReaches);
        EXPECT_EQ(QApplication::focusWidget() != active, c.moved);
        EXPECT_EQ(keyControl->enterAsked, c.keyControlAsked);
        // The class test comes before the query, so a control of the registered class is asked 0
        // times.
        EXPECT_EQ(active->enterAsked, c.enterKeyClass ? 0 : 1);
    }
    // Leaves no registered class behind for the tests that run after this one.
    TQuorSizedForm::ClearEnterKeyClasses();
}

// Unlike Enter, the Esc query does not stop at a claim. fields[1] answers 0, a answers 1, and b is
// asked all the same. One claim is enough to keep the form open with mrNone, and the key is used
// up either way.
TEST(SizedFormKeys, EscAbortsUnlessClaimedAndEveryKeyControlHearsIt) {
    TKeyForm form;
    // The two have an owner but no parent: being asked depends on the registration, not on a place
    // in the window.
    auto* a = new TField(&form);
    auto* b = new TField(&form);
    a->escAnswer = 1;
    form.RegisterKeyControl(a);
    form.RegisterKeyControl(b);
    Focus(form, form.fields[1]);
    int key = VK_ESCAPE;
    form.KeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form.fields[1]->escAsked, 1);
    EXPECT_EQ(a->escAsked, 1);
    EXPECT_EQ(b->escAsked, 1);  // asked although a claimed it
    EXPECT_EQ(form.ModalResult(), mrNone);
    EXPECT_TRUE(form.isVisible());

    form.UnregisterKeyControl(a);
    form.UnregisterKeyControl(a);  // an absent control is no error
    // With a gone from the list, fields[1] and b both answer 0, so this time Esc gives mrAbort and
    // closes the form.
    key = VK_ESCAPE;
    form.KeyPress(key);
    EXPECT_EQ(form.ModalResult(), mrAbort);
    EXPECT_FALSE(form.isVisible());
}

TEST(SizedFormKeys, AFreedKeyControlLeavesTheList) {
    TKeyForm form;
    auto* gone = new TField(&form);
    form.RegisterKeyControl(gone);
    // Deleted while still registered. The Enter below walks the list again and must neither reach
    // the freed control nor count it as a claim, so the focus gets to fields[1].
    delete gone;
    Focus(form, form.fields[0]);
    int key = VK_RETURN;
    form.KeyPress(key);
    EXPECT_EQ(QApplication::focusWidget(), form.fields[1]);
}

// The keys in turn: 's' matches the label "&Speichern" and clicks its focus control, the button.
// 'd' matches the bit button. 'n' matches a label that has no focus control, so the key is left as
// it was until label hotkeys are allowed. The last 's' does nothing because hotkeys are off.
TEST(SizedFormKeys, HotKeysOfLabelsAndButtons) {
    TKeyForm form;
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption("&Speichern");
    label->SetFocusControl(ok);
    int okClicks = 0, labelClicks = 0, bitClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    label->OnClick = [&](TObject*) { ++labelClicks; };
    auto* lonely = new TLabel(&form);
    lonely->SetParent(&form);
    lonely->SetCaption("&Name");
    auto* bit = new TQuorWinBitBtn(&form);
    bit->SetParent(&form);
    // This button's caption marks the accelerator with '~', where the labels above use '&'.
    bit->SetCaptionWithHotkey("~Drucken");
    bit->OnClick = [&](TObject*) { ++bitClicks; };
    Focus(form, form.fields[0]);

    int key = 's';
    form.KeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(okClicks, 1);
    key = 'd';
    form.KeyPress(key);
    EXPECT_EQ(bitClicks, 1);
    key = 'n';  // a label without a button to click
    form.KeyPress(key);
    EXPECT_EQ(key, 'n');
    form.SetAllowLabelHotkeys(true);
    // Upper case on purpose: the match ignores case. The label has no OnClick, yet the key counts
    // as used.
    key = 'N';
    form.KeyPress(key);
    EXPECT_EQ(key, 0);
    form.SetNoHotkeys(true);
    key = 's';
    form.KeyPress(key);
    EXPECT_EQ(okClicks, 1);
    // The one 's' that took effect came while AllowLabelHotkeys was off, so the click went to the
    // button and the label's own handler did not run.
    EXPECT_EQ(labelClicks, 0);
}

TEST(SizedFormKeys, FunctionKeysAndTheMainMenu) {
    TQuorForm form(nullptr);
    int f8 = 0, f9 = 0, menuClicks = 0;
    form.OnAltF8 = [&](TObject*) { ++f8; };
    form.OnAltF9 = [&](TObject*) { ++f9; };
    // Declared after the form, so it is destroyed first, while the form still has it as its main
    // menu.
    TMainMenu menu(&form);
    auto* item = new TMenuItem(&menu);
    item->SetShortCut(ShortCut('S', TShiftState{TShiftStateFlag::ssCtrl}));
    item->OnClick = [&](TObject*) { ++menuClicks; };
    menu.Items()->Add(item);
    form.SetMainMenu(&menu);
    form.Show();
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers m) {
        // Sent straight to the form as a key press, so this needs neither an active window nor a
        // focused control.
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&form, &e);
    };
    press(Qt::Key_F8, Qt::AltModifier);
    press(Qt::Key_F9, Qt::AltModifier);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f8, 1);
    EXPECT_EQ(f9, 1);
    EXPECT_EQ(menuClicks, 1);  // the main menu need not be the form's Menu
    EXPECT_EQ(form.Menu(), nullptr);
}

TEST(SizedFormMessages, QueuedMethodsRunLaterAndStartMessages) {
    auto form = std::make_unique<TQuorSizedForm>(nullptr);
    std::vector<QString> log;
    // The queued method gets this pointer later, so the sender has to outlive the delivery of the
    // queue.
    TObject sender;
    form->RunMethod(&sender, [&](TObject* s) { log.push_back(s == &sender ? "first" : "?"); });
    form->RunMethod(nullptr, [&](TObject*) { log.push_back("second"); });
    EXPECT_TRUE(log.empty());
    // Delivers the posted messages without an event loop; the methods run in the order they were
    // queued.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log, (std::vector<QString>{"first", "second"}));

    int runs = 0;
    form->OnRun = [&](TObject*) { ++runs; };
    form->Show();  // showing posts the start message
    form->ReRun();
    QCoreApplication::sendPostedEvents();
    // One run comes from showing the form and one from ReRun; the two posted start messages are
    // not merged into one.
    EXPECT_EQ(runs, 2);

    form->Perform(QM_MODALOK);
    EXPECT_EQ(form->ModalResult(), mrOk);

    // A method queued for a form freed before it runs is dropped.
    form->RunMethod(nullptr, [&](TObject*) { log.push_back("dropped"); });
    // Frees the form while its message is still queued. The log staying at two entries shows the
    // method did not run.
    form.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.size(), 2u);
}

// InModalProc and the visibility are read inside the procedure, since both are back to false once
// ShowModalProc returns. The procedure sets no result itself; mrOk comes from its normal return.
TEST(SizedFormMessages, ModalProcedureRunsInsideTheLoopAndEndsWithOk) {
    TQuorSizedForm form(nullptr);
    bool ranInside = false;
    const int result =
        form.ShowModalProc([&] { ranInside = form.InModalProc() && form.isVisible(); });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(ranInside);
    EXPECT_FALSE(form.InModalProc());
    EXPECT_FALSE(form.isVisible());
}

TEST(SizedFormMessages, ActiveControlOnlyWhenItCanBeShown) {
    TKeyForm form;
    Focus(form, form.fields[0]);
    form.fields[2]->SetEnabled(false);
    // Setting the active control on a visible form checks that it can take the focus. A disabled
    // control is passed over silently and the focus stays on fields[0].
    form.SetActiveControl(form.fields[2]);  // refused: nothing happens
    EXPECT_EQ(form.ActiveControl(), form.fields[0]);
    form.SetActiveControl(form.fields[1]);
    EXPECT_EQ(form.ActiveControl(), form.fields[1]);
    // Another form may own the active control on this one's behalf.
    TKeyForm other;
    Focus(other, other.fields[2]);
    form.SetParentForm(&other);
    EXPECT_EQ(form.ActiveControl(), other.fields[2]);
}

TEST(SizedFormMessages, LoadingFormsRefuseToClose) {
    TQuorSizedForm form(nullptr);
    form.Show();
    // Begin and End count up and down, so each BeginLoading needs its EndLoading before the form
    // can close again.
    form.BeginLoading();
    form.Close();
    EXPECT_TRUE(form.isVisible());
    form.EndLoading();
    form.Close();
    EXPECT_FALSE(form.isVisible());
}

// The capture form stands to the right of the form, so a point inside it is outside the form. The
// events are sent to the capture form, but the form's own handlers report them, with the form as
// sender. Coordinates stay those of the capture form's client area: 30,40 is reported as 30,40 and
// not as a screen position.
TEST(SizedFormMessages, ACaptureFormHandsOnItsMouseOutsideThisForm) {
    TQuorSizedForm form(nullptr), capture(nullptr);
    form.SetBounds(0, 0, 200, 200);
    capture.SetBounds(400, 100, 300, 200);
    form.Show();
    capture.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&capture));
    std::vector<QString> heard;
    form.OnCaptureMouseMove = [&](TObject* s, TShiftState, int x, int y) {
        heard.push_back(QStringLiteral("%1 move %2,%3").arg(s == &form).arg(x).arg(y));
    };
    form.OnCaptureMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        heard.push_back(QStringLiteral("down %1 %2,%3").arg(b == mbRight).arg(x).arg(y));
    };
    form.SetCaptureForm(&capture);
    const QPoint inside = capture.mapToGlobal(QPoint(30, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(inside), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&capture, &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), QPointF(inside), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&capture, &press);
    // Ends the forwarding; the move sent next must add no third entry to the log.
    form.SetCaptureForm(nullptr);
    QApplication::sendEvent(&capture, &move);
    EXPECT_EQ(heard, (std::vector<QString>{"1 move 30,40", "down 1 30,40"}));
}

TEST(SizedFormMessages, BottomBarAndTheBottomPanelsActiveButton) {
    TQuorSizedForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.SetShowBottomControlBar(true);
    ASSERT_NE(form.BottomControlBar(), nullptr);
    EXPECT_EQ(form.BottomControlBar()->Align(), alBottom);
    // Scaled like the bar itself, so the check holds at any screen resolution.
    EXPECT_EQ(form.BottomControlBar()->Height(), ScaleDpi(45));
    EXPECT_EQ(form.BottomControlBar()->Color(), TMerovanColors::BottomBarColor());
    form.SetShowBottomControlBar(false);
    // Switching the bar off hides it but keeps the object, so the pointer can still be used here.
    EXPECT_FALSE(form.BottomControlBar()->Visible());

    // A form without an active control starts on the bottom panel's active button.
    TQuorSizedForm dialog(nullptr);
    dialog.SetBounds(0, 0, 400, 300);
    auto* panel = new TQuorBottomPanelV2(&dialog);
    panel->SetParent(&dialog);
    panel->SetAlign(alBottom);
    panel->SetAutoButtons(TQuorBottomButtons{bbNext, bbClose});
    panel->SetActiveButton(bbClose);
    dialog.Show();
    // Asks the dialog for its own focus widget and not the application, so the window need not
    // become active.
    EXPECT_EQ(dialog.focusWidget(), panel->GetBottomButtons(bbClose));
}

// ---- Modal ways ----------------------------------------------------------------------------

TEST(ModalChildProc, RunsTheProcedureAndRestoresAlsoWhenItThrows) {
    TQuorSizedForm parent(nullptr);
    parent.SetCaption("Parent");
    // Switched off explicitly, so that the check after the exception can tell the parent's own
    // value was put back.
    parent.SetKeyPreview(false);
    parent.Show();
    TQuorSizedForm child(nullptr);
    child.SetCaption("Child");
    QString inside;
    // Inside the procedure the parent already carries the child's caption. The procedure's return
    // ends the child, and the result it set, mrYes, is handed back.
    EXPECT_EQ(parent.ShowModalChildProc(&child,
                                        [&] {
                                            inside = parent.Caption();
                                            child.SetModalResult(mrYes);
                                        }),
              mrYes);
    EXPECT_EQ(inside, "Child");
    EXPECT_EQ(parent.Caption(), "Parent");

    // The exception passes through to the caller, and on its way the caption, key preview, child
    // list and modal parent are all restored and the child is hidden.
    EXPECT_THROW(parent.ShowModalChildProc(&child, [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(parent.Caption(), "Parent");
    EXPECT_FALSE(parent.KeyPreview());
    EXPECT_TRUE(parent.ChildForms().empty());
    EXPECT_EQ(child.ModalParent(), nullptr);
    EXPECT_FALSE(child.isVisible());
}

TEST(ModalChild, CloseCheckKeepsTheChildAndAFreeingChildIsReleasedLater) {
    TQuorSizedForm parent(nullptr);
    parent.Show();
    // On the heap and without an owner, because caFree makes the form delete itself; the QPointer
    // below tells when that has happened.
    auto* child = new TQuorSizedForm(nullptr);
    QPointer<TQuorSizedForm> watch(child);
    int asked = 0;
    // The first request gets caNone, so the result is refused and the loop goes on. The second
    // gets caFree and ends it with mrOk.
    child->OnClose = [&](TObject*, TCloseAction& action) {
        action = ++asked == 1 ? caNone : caFree;
    };
    StepLater([&] {
        child->SetModalResult(mrOk);  // refused once by OnClose
        StepLater([&] { child->SetModalResult(mrOk); });
    });
    EXPECT_EQ(parent.ShowModalChild(child), mrOk);
    EXPECT_EQ(asked, 2);
    // The child is released through a deferred delete, which has to be delivered explicitly here
    // because no event loop is running any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST(ModalChild, ClosingTheParentCancelsTheChild) {
    TQuorSizedForm parent(nullptr);
    parent.Show();
    TQuorSizedForm child(nullptr);
    StepLater([&] { parent.Close(); });
    EXPECT_EQ(parent.ShowModalChild(&child), mrCancel);
}

TEST(HelperModal, AFormShownInAPanelOfItsHost) {
    TQuorSizedForm host(nullptr);
    host.SetCaption("Host");
    host.SetBounds(0, 0, 600, 400);
    auto* panel = new TWinControl(&host);
    panel->SetParent(&host);
    panel->SetBounds(300, 0, 300, 400);
    host.Show();

    TQuorSizedForm shown(nullptr);
    // Setting the panel makes the helper, whose Form is the form holding the panel and not the
    // panel itself.
    shown.SetHelpPanel(panel);
    ASSERT_NE(shown.Helper(), nullptr);
    EXPECT_EQ(shown.Helper()->Form(), &host);

    // A loop that does not end fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the helper loop did not end";
        // A result on the host ends the helper's loop, so the test fails on the wrong result
        // instead of blocking. The timer is started once and covers both loops below.
        host.SetModalResult(mrIgnore);
    });
    watchdog.start(5000);
    bool embedded = false;
    StepLater([&] {
        embedded = shown.parentWidget() == panel && host.HelperParent() == &shown;
        // Esc reaches the host's window: it ends the form shown inside it.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        // The focused widget gets the key if it lies in the host's window, otherwise the host
        // itself does. Either way Esc has to end the embedded form and leave the host visible.
        QWidget* focus = QApplication::focusWidget();
        QApplication::sendEvent(focus && focus->window() == &host ? focus : &host, &e);
    });
    EXPECT_EQ(shown.ShowModal(), mrAbort);
    EXPECT_TRUE(embedded);
    EXPECT_EQ(host.HelperParent(), nullptr);
    EXPECT_FALSE(shown.isVisible());
    // After the loop the form is taken out of the panel and is a hidden top-level window again,
    // ready for the second showing below.
    EXPECT_TRUE(shown.isWindow());
    EXPECT_TRUE(host.isVisible());

    // The host going away ends the loop with Cancel.
    StepLater([&] { host.hide(); });
    EXPECT_EQ(shown.ShowModal(), mrCancel);
}

TEST(HelperModal, AToolWindowInPlaceOfItsHelpForm) {
    // Tool windows read and write their geometry: in a document of the test's own.
    TTestFolder folder;
    // The autosave document is program-wide. It is replaced before the tool window is shown and
    // removed at the end, while the temporary folder still exists.
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(folder.File("AUTOSAVE.XML"), folder.Path()));
    TQuorSizedForm host(nullptr);
    host.Show();
    TQuorSizedForm tool(nullptr);
    tool.SetHelpForm(&host);
    ASSERT_NE(tool.Helper(), nullptr);
    EXPECT_TRUE(tool.Helper()->AsToolWindow());
    bool asTool = false;
    StepLater([&] {
        asTool = tool.isWindow() && tool.GetIsToolWindow() && tool.isVisible() &&
                 tool.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        tool.Close();  // closing without a result is Cancel
    });
    // The name must be set before showing, because it becomes the name of the element the geometry
    // is stored under.
    tool.SetName("fmTool");
    EXPECT_EQ(tool.ShowModal(), mrCancel);
    EXPECT_TRUE(asTool);
    EXPECT_FALSE(tool.isVisible());
    // Hidden, it kept its geometry.
    EXPECT_NE(GetAutosaveXml()->DocumentNode()->GetElementByTagName("fmTool"), nullptr);
    SetAutosaveDocument(nullptr);
}

TEST(SizedFormMessages, KeptAtTheRightEdgeOfItsRightParent) {
    TForm right(nullptr);
    right.SetBounds(100, 50, 600, 400);
    right.Show();
    TQuorSizedForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    form.SetRightLeft(10);
    form.SetRightTop(20);
    form.SetRightParent(&right);
    // The left edge is counted back from the parent's outer right edge: 100 + 600 - 10 - 200 - 4 =
    // 486. With RightLeft 0 it becomes 496, and the setter moves the form at once. The top is
    // measured from the parent's client area, hence mapToGlobal.
    EXPECT_EQ(form.Left(), 100 + 600 - 10 - 200 - 4);
    EXPECT_EQ(form.Top(), right.mapToGlobal(QPoint(0, 20)).y());
    form.SetRightLeft(0);
    EXPECT_EQ(form.Left(), 100 + 600 - 200 - 4);
}

// The script's answers are used in the order given, one for each modal showing. The first queues a
// step, so inner is opened from outer's running loop. inner must return mrYes before the step goes
// on to end outer with mrOk.
TEST(ShowModal, AScriptAnswersAndNestedLoopsUnwindInOrder) {
    ModalScript script;
    TQuorSizedForm outer(nullptr), inner(nullptr);
    std::vector<QString> order;
    script.Answer([&](QWidget*) {
        order.push_back("outer shown");
        StepLater([&] {
            order.push_back(inner.ShowModal() == mrYes ? "inner yes" : "inner ?");
            outer.SetModalResult(mrOk);
        });
    });
    script.Answer([&](QWidget* w) {
        order.push_back("inner shown");
        static_cast<TForm*>(w)->SetModalResult(mrYes);
    });
    EXPECT_EQ(outer.ShowModal(), mrOk);
    EXPECT_EQ(order, (std::vector<QString>{"outer shown", "inner shown", "inner yes"}));
    EXPECT_EQ(script.Pending(), 0);
}

TEST(ShowModal, AFormFreedByItsOwnHandlerEndsItsLoop) {
    auto* form = new TQuorSizedForm(nullptr);
    auto* button = new TButton(form);
    button->SetParent(form);
    // Deletes the form and with it the button whose click is still running. The pointer is
    // captured by value and nothing follows the delete. ShowModal has to notice the loss and
    // return mrCancel, after which form must not be used.
    button->OnClick = [form](TObject*) { delete form; };
    StepLater([button] { button->Click(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

// ---- Small screens -------------------------------------------------------------------------

TEST(SmallScreen, AFixedDialogTooWideForTheWorkAreaScrolls) {
    TMonitor m;
    // 800 x 600 is below 1024 x 768, so the check runs without being forced.
    m.BoundsRect = QRect(0, 0, 800, 600);
    m.WorkareaRect = QRect(0, 0, 800, 600);
    m.Primary = true;
    Screen->SetMonitorsOverride({m});
    {
        TQuorSizedForm form(nullptr);
        form.SetBounds(0, 0, 900, 500);
        form.SetBorderStyle(bsDialog);
        auto* far = new TWinControl(&form);
        far->SetParent(&form);
        far->SetBounds(850, 450, 40, 40);
        // Taken before the check shrinks the form, since the scroll ranges must cover the original
        // client area.
        const int clientW = form.ClientWidth(), clientH = form.ClientHeight();
        form.CheckForScrollBars(false);
        const int bar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The width is cut from 900 to the work area's 800. The height fits, so it grows by the
        // thickness of the horizontal bar, which then takes nothing from the client height; that
        // is why the vertical bar stays hidden although its range is set.
        EXPECT_EQ(form.Width(), 800);
        EXPECT_EQ(form.Height(), 500 + bar);
        EXPECT_EQ(form.HorzScrollBar().Range, clientW);
        EXPECT_EQ(form.VertScrollBar().Range, clientH);
        EXPECT_TRUE(form.IsHorzBarShown());
        EXPECT_FALSE(form.IsVertBarShown());
        // Scrolling brings the far control into the client area.
        form.ScrollInView(far);
        // QRect::right() is the last pixel inside, so + 1 gives the edge that Left + Width is
        // compared with.
        EXPECT_LE(far->Left() + far->Width(), form.ClientRect().right() + 1);
        // Again at the same size: nothing changes.
        form.CheckForScrollBars(false);
        EXPECT_EQ(form.HorzScrollBar().Range, clientW);

        // A sizeable form needs no ranges.
        TQuorSizedForm sizeable(nullptr);
        sizeable.SetBounds(0, 0, 900, 500);
        // Forcing lifts the screen-size condition but not the one on the border: a sizeable form
        // keeps its width of 900 even here.
        sizeable.CheckForScrollBars(true);
        EXPECT_EQ(sizeable.HorzScrollBar().Range, 0);
        EXPECT_EQ(sizeable.Width(), 900);
    }
    // Back to the real monitors, after the block above has destroyed the forms that were laid out
    // for the small one.
    Screen->SetMonitorsOverride({});
}
