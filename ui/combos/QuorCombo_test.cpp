/*
 * Drives a live list combo with key, mouse, focus and window events and checks how its drop-down
 * opens, closes and reports the Abort flag. The fixture shows a form, activates it and focuses the
 * edit, in that order, because the drop-down's behaviour depends on who holds the focus. A handler
 * collects one flag per closing; Open starts a session, Settle delivers what the closing left in
 * the event queue, and ExpectClosed then demands exactly one collected flag, so tests that close
 * repeatedly clear the list in between. Two geometry tests need no window: they pass fixed monitor
 * rectangles to the placement functions.
 */
#include "ui/combos/QuorCombo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <memory>

#include "ui/combos/QuorBaseGroupListCombo.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QuorPreview.h"
#include "ui/testing/ModalScript.h"

namespace {

// A form with the combo (entries Abc, Abd, Xyz), a second edit and a button, active and with
// the combo's edit focused.
class ComboForm : public ::testing::Test {
protected:
    // Order matters: the handlers are in place before the form shows, and the window must be
    // active before the edit can report hasFocus, which is true only inside the active window.
    // Stopping here with a fatal assertion keeps a test body from running without the focus it
    // relies on.
    void SetUp() override {
        form = std::make_unique<TQuorForm>(nullptr);
        form->SetBounds(100, 100, 420, 300);
        combo = new TQuorBaseGroupListCombo(form.get());
        combo->SetParent(form.get());
        combo->SetBounds(20, 20, 150, 21);
        combo->SetName(QStringLiteral("cbTest"));
        // The order gives the indexes used throughout: Abc is 0, Abd is 1, Xyz is 2. Two entries
        // share the prefix "Ab", so type-ahead needs a third character to tell them apart.
        for (const char* c : {"Abc", "Abd", "Xyz"}) combo->Items()->Add(QString::fromLatin1(c));
        other = new TQuorEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(20, 60, 100, 21);
        button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(20, 100, 80, 25);
        // Records the verdict of a closing; OnDropUp below is counted separately because closing
        // the parent form fires this event but not that one.
        combo->OnDropUpEx = [this](TObject*, bool abort) { aborts.push_back(abort); };
        combo->OnDropUp = [this](TObject*) { ++dropUps; };
        form->Show();
        form->activateWindow();
        // Activation is granted by the window system some time after the request, so the test must
        // wait for it instead of assuming it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        combo->Edit()->setFocus();
        ASSERT_TRUE(combo->Edit()->hasFocus());
    }
    void TearDown() override {
        // Deleting the form takes the combo, the second edit and the button with it, while the
        // fixture members their handlers write to still exist.
        form.reset();
        // A drop-down window may have been released with a deferred delete. No event loop returns
        // between tests, so the pending deletions are carried out here and nothing leaks into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens by code and checks both views of the state: the combo's own and the program-wide open
    // combo. A void function, as the fatal gtest assertions require; a failure ends this helper,
    // not the calling test.
    void Open() {
        combo->DropDown();
        ASSERT_TRUE(combo->DroppedDown());
        ASSERT_EQ(TQuorCombo::OpenCombo(), combo);
    }
    // Processes what the closing posted and frees what it left for later.
    static void Settle() {
        // Both calls are needed: processEvents delivers posted messages and focus changes but
        // leaves DeferredDelete events alone, so those are sent explicitly, after the handlers
        // that may have requested them.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Checks the state after one closing. The list size is tested before its first element is
    // read, and a size of 2 would reveal a closing reported twice, for instance once by the key
    // and again by the focus change it causes.
    void ExpectClosed(bool abort) {
        EXPECT_FALSE(combo->DroppedDown());
        EXPECT_EQ(combo->DropDownWnd(), nullptr);
        EXPECT_EQ(TQuorCombo::OpenCombo(), nullptr);
        ASSERT_EQ(aborts.size(), 1u);
        EXPECT_EQ(aborts[0], abort);
    }

    // Owns the three controls below through the component owner passed to their constructors; the
    // raw pointers are valid until TearDown resets it.
    std::unique_ptr<TQuorForm> form;
    TQuorBaseGroupListCombo* combo = nullptr;
    TQuorEdit* other = nullptr;
    TButton* button = nullptr;
    // The Abort flags in the order the closings happened. A test that closes more than once has to
    // clear it before the next ExpectClosed.
    std::vector<bool> aborts;
    int dropUps = 0;
};

// Follows one session from opening to closing: window kind and place, then a choice by mouse, then
// what remains in the combo once the window is gone.
TEST_F(ComboForm, DropDownIsToolWindowAndEditKeepsFocus) {
    Open();
    TQuorComboDropdownWnd* wnd = combo->DropDownWnd();
    // The tag marks an opening that ran to its end, which closing requires before it acts on a
    // window.
    EXPECT_EQ(wnd->Tag(), kDropDownOpenedTag);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The type has to be masked out and compared. In Qt the bits of Tool (0xb) include those of
    // Popup (0x9), so testFlag(Qt::Popup) would be true for a tool window as well.
    EXPECT_NE(wnd->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(wnd->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(wnd->windowHandle(), nullptr);
    // Read from the QWindow, not the widget: a flag set on the native window is not carried back
    // into QWidget::windowFlags.
    EXPECT_TRUE(wnd->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    // Made while new forms keep the platform's place: the combo's, not the main form's centre.
    EXPECT_EQ(wnd->Position(), poDefaultPosOnly);
    EXPECT_FALSE(KeepNewFormPosition);
    // Combo height 21 puts the window's top left at the combo's bottom left corner in screen
    // coordinates, with no gap.
    EXPECT_EQ(wnd->pos(), combo->mapToGlobal(QPoint(0, combo->Height())));
    // The list belongs to the combo and is only lent to the window while it is open.
    EXPECT_EQ(combo->Tree()->parentWidget(), wnd);
    EXPECT_EQ(combo->ButtonGlyphName(), QStringLiteral("BTNCHECKPOPUP3"));
    // Focus and activation are checked after the queue has run, since a window that stole them
    // would do so through events still pending at this point.
    Settle();
    EXPECT_TRUE(combo->Edit()->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), form.get());

    // A click into the list selects and keeps everything where it was.
    const QRect row = combo->Tree()->ItemDisplayRect(combo->Items()->GetItem(2), drBounds);
    // A click on entry 2 changes choice and text at once, yet neither closes the list nor moves
    // the focus. That is why the closing below has to be asked for.
    QTest::mouseClick(combo->Tree(), Qt::LeftButton, {}, row.center());
    Settle();
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(combo->Edit()->hasFocus());
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(2));
    EXPECT_EQ(combo->text(), QStringLiteral("Xyz"));

    combo->DropUp(false);
    // The list is taken out of the window before that is freed. Without this the entries and the
    // selection checked below would be destroyed together with the window.
    EXPECT_EQ(combo->Tree()->parentWidget(), nullptr);
    EXPECT_EQ(combo->ButtonGlyphName(), QStringLiteral("BTNCHECKPOPUP2"));
    EXPECT_EQ(combo->Items()->Count(), 3);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(2));
}

// The combo draws the frame: its edit keeps none of its own, also under the Office 2016 colour
// styles, whose flat border a plain edit beside it wears.
TEST_F(ComboForm, TheEditWearsNoBorderOfItsOwn) {
    auto* edit = static_cast<TQuorWinEdit*>(combo->Edit());
    EXPECT_FALSE(edit->CanAdoptBorderStyle());
    EXPECT_FALSE(edit->FlatBorder());
    // The counter-check: if the plain edit had no flat border under the current style, the pixel
    // comparison below would pass without proving anything.
    ASSERT_TRUE(other->FlatBorder());
    const QColor line = ColorToQColor(clBtnShadow);
    // Column 0 at half height meets the left border line and avoids the corners; the same spot in
    // the combo's edit must have another colour.
    EXPECT_EQ(other->grab().toImage().pixelColor(0, 10), line);
    EXPECT_NE(edit->grab().toImage().pixelColor(0, edit->height() / 2), line);
}

// Runs the three closing keys through the same session. Enter and Tab take the choice and move on
// to the next field; Esc aborts and is used up by the open drop-down, so it does not reach the
// form.
TEST_F(ComboForm, KeysCloseWithTheirAbort) {
    struct Case {
        Qt::Key key;
        bool abort;
        // Null means the combo's edit keeps the focus; the comparison below puts the edit in its
        // place.
        QWidget* focusAfter;
    };
    const Case cases[] = {
        {Qt::Key_Return, false, other},   // Enter: the next field
        {Qt::Key_Escape, true, nullptr},  // Esc: the edit keeps the focus, the form stays
        {Qt::Key_Tab, false, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        aborts.clear();
        // The Enter and Tab rounds leave the focus in the other edit, so it is brought back before
        // the next opening.
        combo->Edit()->setFocus();
        Open();
        QTest::keyClick(combo->Edit(), c.key);
        Settle();
        ExpectClosed(c.abort);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(QApplication::focusWidget(),
                  c.focusAfter ? c.focusAfter : static_cast<QWidget*>(combo->Edit()));
    }
    // Esc on a closed combo is the form's: it aborts.
    combo->Edit()->setFocus();
    QTest::keyClick(combo->Edit(), Qt::Key_Escape);
    EXPECT_EQ(form->ModalResult(), mrAbort);
}

// Closing and moving on are separate steps of Enter: with the form's switch off the choice is
// still taken (Abort false), but the focus stays in the edit.
TEST_F(ComboForm, EnterStaysWhenTheFormDoesNotMoveOn) {
    form->SetEnterInNextField(false);
    Open();
    QTest::keyClick(combo->Edit(), Qt::Key_Return);
    Settle();
    ExpectClosed(false);
    EXPECT_TRUE(combo->Edit()->hasFocus());
}

// Covers four places for a press: the form's free area, its window frame, the floating preview and
// the combo itself. The first two close the drop-down, the last two must not.
TEST_F(ComboForm, MouseClosesWithTheirAbort) {
    // A click on the form outside combo and drop-down takes the choice.
    Open();
    // The point (300, 250) is free form area: the combo ends at x 170 and the button at y 125.
    QTest::mouseClick(form.get(), Qt::LeftButton, {}, QPoint(300, 250));
    Settle();
    ExpectClosed(false);

    // A press on a window frame aborts, and the caller may overrule the verdict.
    for (bool overrule : {false, true}) {
        aborts.clear();
        // The handler receives the verdict by reference before the closing. A frame press arrives
        // with true: left alone it is reported as true, and flipped by the second round it is
        // reported as false.
        combo->OnBeforeDropupBecauseOfMouseDown = [overrule](TObject*, bool& abort) {
            if (overrule) abort = !abort;
        };
        Open();
        const QPoint global = form->mapToGlobal(QPoint(300, -5));
        // The event is built by hand because QTest's clicks aim at the inside of a widget. A y of
        // -5 lies above the client area, where the title bar is.
        QMouseEvent nc(QEvent::NonClientAreaMouseButtonPress, QPointF(300, -5), QPointF(global),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &nc);
        Settle();
        ExpectClosed(!overrule);
    }
    combo->OnBeforeDropupBecauseOfMouseDown = nullptr;

    // A click on the combo itself or inside the floating preview leaves it open.
    aborts.clear();
    // Previews are switched on and an entry is selected before the opening, so that the window has
    // a picture to show as soon as it drops down.
    combo->SetAutoPreview(true);
    // Supplies a plain 20 x 20 picture and reports it as handled, which is enough for the floating
    // preview to appear.
    combo->OnNeedPreview = [](TObject*, TTreeListItemBase*, TQUORPreview* p, bool& handled) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        p->SetGraphic(img);
        handled = true;
    };
    combo->SetSelected(combo->Items()->GetItem(0));
    Open();
    // A guarded pointer, since closing may free the preview window; the last check of the test
    // accepts either a freed or a hidden one.
    QPointer<TQuorPreviewForm> preview = combo->GetDropDownWnd()->PreviewForm();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(3, 3));
    Settle();
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(aborts.empty());
    combo->DropUp(true);
    EXPECT_TRUE(!preview || !preview->isVisible());
}

// The counterpart to the click on a form, which takes the choice: here the parent is a bare
// control, and the same kind of click must report Abort true.
TEST(ComboWithoutForm, OutsideClickAborts) {
    // A combo on a window that is no form of ours: every outside click aborts.
    TWinControl host(nullptr);
    host.SetBounds(100, 400, 300, 150);
    auto* combo = new TQuorBaseGroupListCombo(&host);
    combo->SetParent(&host);
    combo->SetBounds(10, 10, 150, 21);
    combo->Items()->Add(QStringLiteral("Eins"));
    std::vector<bool> aborts;
    combo->OnDropUpEx = [&](TObject*, bool abort) { aborts.push_back(abort); };
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    combo->Edit()->setFocus();
    combo->DropDown();
    ASSERT_TRUE(combo->DroppedDown());
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(250, 120));
    // Checked without settling first, so the closing has to happen within the click itself and not
    // through a posted message.
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_TRUE(aborts[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Two ways to lose the focus. Moving to another control of the form closes at once, with a verdict
// that depends on the control; losing the activation to another window is left to the periodic
// focus watch.
TEST_F(ComboForm, FocusLossClosesWithTheirAbort) {
    // Leaving the edit for another field takes the choice, for a button it aborts.
    struct Case {
        QWidget* target;
        bool abort;
    } cases[] = {{other, false}, {button, true}};
    for (const Case& c : cases) {
        aborts.clear();
        combo->Edit()->setFocus();
        Open();
        c.target->setFocus();
        Settle();
        ExpectClosed(c.abort);
    }

    // The focus watch: another window taking the activation aborts.
    aborts.clear();
    combo->Edit()->setFocus();
    Open();
    // The timer is stopped so that the watch runs only where the test calls it. Otherwise a tick
    // during the wait for the other window could close the drop-down before the check that it is
    // still open.
    combo->FocusTimer()->SetEnabled(false);
    combo->FocusWatch();
    EXPECT_TRUE(combo->DroppedDown());  // focused: stays
    TQuorForm elsewhere(nullptr);
    elsewhere.SetBounds(600, 100, 200, 100);
    elsewhere.Show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(combo->DroppedDown());  // the window switch is no leaving of the field
    combo->FocusWatch();
    Settle();
    ExpectClosed(true);
}

// Runs through the remaining ways to close or open: the parent form, posted messages, automatic
// opening on entry, a second combo and the deletion of an open combo.
TEST_F(ComboForm, ParentCloseAndMessagesAndSecondCombo) {
    // The parent form closing: its own handler first, then an aborting close with OnDropUp
    // silent; the form's handler is its own again afterwards.
    int formCloses = 0;
    // Set before the opening, because the open combo puts its own close handler in front and has
    // to call this one and put it back afterwards.
    form->OnClose = [&](TObject*, TCloseAction&) { ++formCloses; };
    Open();
    form->Close();
    Settle();
    ExpectClosed(true);
    EXPECT_EQ(formCloses, 1);
    // ExpectClosed above has found one OnDropUpEx report, so the closing was announced through
    // that event alone.
    EXPECT_EQ(dropUps, 0);
    TCloseAction action = caHide;
    // Calls whatever handler the form has now. The count goes from 1 to 2, which shows that the
    // form's own handler is installed again and runs once per call.
    form->OnClose(form.get(), action);
    EXPECT_EQ(formCloses, 2);

    // Closing has only hidden the form. It must be visible and active again before the edit can
    // take the focus for the next part.
    form->Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Messages 2026 (lParam 1 aborts) and 2025 (opens when focused).
    for (intptr_t lParam : {intptr_t(0), intptr_t(1)}) {
        aborts.clear();
        combo->Edit()->setFocus();
        Open();
        // Posted, not sent: the drop-down stays open until Settle runs the queue.
        PostMessage(combo, QM_CLOSEDROPDOWN, 0, lParam);
        Settle();
        ExpectClosed(lParam == 1);
    }
    combo->SetAutoDropDown(true);
    // The focus goes elsewhere first so that the following SetFocus is a real entry into the
    // combo; automatic opening reacts to the entry and is itself posted, hence the Settle.
    other->setFocus();
    combo->SetFocus();
    Settle();
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(combo->Edit()->hasFocus());

    // Only one drop-down in the program: opening a second aborts the first.
    aborts.clear();
    auto* second = new TQuorBaseGroupListCombo(form.get());
    second->SetParent(form.get());
    second->SetBounds(200, 20, 150, 21);
    second->Items()->Add(QStringLiteral("One"));
    // The first combo is closed inside this call, before the second counts as open, so the flag
    // can be checked without settling.
    second->DropDown();
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_TRUE(aborts[0]);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_TRUE(second->DroppedDown());
    EXPECT_EQ(TQuorCombo::OpenCombo(), second);
    // Deleted while its drop-down is open: the program-wide reference must be cleared along with
    // it, or OpenCombo would return a dangling pointer.
    delete second;
    EXPECT_EQ(TQuorCombo::OpenCombo(), nullptr);
}

// The second press of a double click must not undo the opening done by the first. The protection
// is spent after one use.
TEST_F(ComboForm, DoubleClickWithinTheTimeKeepsItOpen) {
    Open();
    combo->EditDblClick();  // right after the opening: stays, the time is cleared
    EXPECT_TRUE(combo->DroppedDown());
    // This call comes just as soon after the opening as the first one. It closes, taking the
    // choice, because the first call has cleared the remembered time.
    combo->EditDblClick();
    Settle();
    ExpectClosed(false);
}

// Type-ahead completes the text to the matching entry and selects the part not typed, so that the
// next character replaces it. Typing a, b, d gives Abc with "bc" selected, Abc with "c" selected,
// then Abd with nothing left to select and the caret at 3.
TEST_F(ComboForm, TypeAheadCompletesAndSelectsTheRest) {
    QTest::keyClick(combo->Edit(), Qt::Key_A);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(0));
    EXPECT_EQ(combo->text(), QStringLiteral("Abc"));
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("bc"));
    QTest::keyClick(combo->Edit(), Qt::Key_B);
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("c"));
    QTest::keyClick(combo->Edit(), Qt::Key_D);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(1));
    EXPECT_EQ(combo->text(), QStringLiteral("Abd"));
    EXPECT_EQ(combo->Edit()->cursorPosition(), 3);
    // Backspace searches again with one character less.
    QTest::keyClick(combo->Edit(), Qt::Key_Backspace);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(0));
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("c"));
    // No entry starts so: a pure list swallows the key.
    QTest::keyClick(combo->Edit(), Qt::Key_Q);
    EXPECT_EQ(combo->text(), QStringLiteral("Abc"));
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(0));
    // Up and Down walk the entries.
    QTest::keyClick(combo->Edit(), Qt::Key_Down);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(1));
    QTest::keyClick(combo->Edit(), Qt::Key_Up);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(0));
    EXPECT_TRUE(combo->Edit()->hasFocus());

    // Free text: the typed text stays as typed, and a miss keeps the character.
    combo->DropUp(true);
    // From here a text outside the list is allowed. The list style writes the entry's own spelling
    // (a became Abc), while this style keeps the typed case, so x gives "xyz" for the entry Xyz.
    combo->SetStyle(csDropDown);
    combo->Clear();
    combo->Items()->Add(QStringLiteral("Abc"));
    combo->Items()->Add(QStringLiteral("Xyz"));
    QTest::keyClick(combo->Edit(), Qt::Key_X);
    EXPECT_EQ(combo->text(), QStringLiteral("xyz"));
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("yz"));
    // A miss: the selection goes, the typed character lands at the caret.
    QTest::keyClick(combo->Edit(), Qt::Key_Q);
    // Before the key the text was "xyz" with "yz" selected and the caret after x. A plain edit
    // would have replaced the selection and left "xq"; here it is dropped first, so q is inserted
    // and "yz" survives.
    EXPECT_EQ(combo->text(), QStringLiteral("xqyz"));
    EXPECT_EQ(combo->Selected(), nullptr);
}

// With the filter on, the text stays as typed and the list shrinks instead. The entries are Abc,
// Abd, Xyz and Xaver: x leaves two of them visible, xa leaves one.
TEST_F(ComboForm, FilterWhileTypingAndRemoveOnClose) {
    combo->SetFilterList(true);
    combo->Items()->Add(QStringLiteral("Xaver"));
    QTest::keyClick(combo->Edit(), Qt::Key_X);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->text(), QStringLiteral("x"));
    EXPECT_EQ(combo->Items()->VisibleCount(), 2);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(2));
    QTest::keyClick(combo->Edit(), Qt::Key_A);
    EXPECT_EQ(combo->text(), QStringLiteral("xa"));
    EXPECT_EQ(combo->Items()->VisibleCount(), 1);
    // GetItem counts hidden entries too: Xaver keeps index 3 although it is the one entry visible.
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(3));
    EXPECT_TRUE(combo->Edit()->hasFocus());
    combo->DropUp(false);
    // Closing removes the filter, so the next opening starts with the four entries again.
    EXPECT_EQ(combo->Items()->VisibleCount(), 4);

    // Delete opens the list (selecting the text) and the change it makes filters.
    QTest::keyClick(combo->Edit(), Qt::Key_Delete);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->text(), QString());
    // The filter run caused by Delete has already happened. With the text empty it matches
    // everything, which is why the count is 4.
    EXPECT_FALSE(combo->FilterPending());
    EXPECT_EQ(combo->Items()->VisibleCount(), 4);
}

// Collects the smaller rules: the "#" substitution, derived component names, shortening of long
// texts, and the lending of a bottom control to the drop-down.
TEST_F(ComboForm, TextRulesNamesAndBottomControl) {
    combo->SetDostext(QStringLiteral("Gr\u00fcn \u00fcber"));
    EXPECT_EQ(combo->text(), QStringLiteral("Gr#n \u00fcber"));
    EXPECT_EQ(combo->Dostext(), QStringLiteral("Gr\u00fcn \u00fcber"));
    combo->Settext(QStringLiteral("#1 #2"));
    // Just the first "#" is turned back, so "#1 #2" reads as "ü1 #2" and the second one stays a
    // literal character.
    EXPECT_EQ(combo->Dostext(), QStringLiteral("\u00fc1 #2"));

    EXPECT_EQ(combo->Edit()->Name(), QStringLiteral("cbTest_EDIT"));
    EXPECT_EQ(combo->Button()->Name(), QStringLiteral("cbTest_BTN"));

    combo->SetEllipsisPosition(epEndEllipsis);
    combo->SetShowTextAsHint(true);
    combo->SetText(QStringLiteral("short"));
    EXPECT_EQ(combo->text(), QStringLiteral("short"));
    const QString longText(200, QLatin1Char('W'));
    combo->SetText(longText);
    // A text too wide for the edit is shortened in the edit itself, so text() returns the
    // shortened form; the full text is then available from the hint.
    EXPECT_TRUE(combo->text().endsWith(QStringLiteral("...")));
    EXPECT_LT(combo->text().size(), longText.size());
    EXPECT_EQ(combo->Hint(), longText);

    auto* bottom = new TQuorComboBottomControl(form.get());
    bottom->SetHeight(30);
    EXPECT_EQ(bottom->DesignText(), QStringLiteral("Bottomcontrol"));
    combo->SetBottomControl(bottom);
    EXPECT_EQ(bottom->DesignText(), QStringLiteral("Bottomcontrol :cbTest"));
    Open();
    TPanel* strip = combo->DropDownWnd()->Bottom();
    EXPECT_EQ(bottom->parentWidget(), strip);
    EXPECT_TRUE(bottom->isVisible());
    // The strip is sized from its content: the control's 30 pixels plus 6 of spacing make 36. In
    // width 2 pixels remain free on either side.
    EXPECT_EQ(strip->Height(), 2 + 30 + 2 + 2);
    EXPECT_EQ(bottom->Width(), strip->ClientWidth() - 4);
    combo->DropUp(true);
    // Taken out of the strip on closing, so the control, which the form owns, is not destroyed
    // with the window.
    EXPECT_EQ(bottom->parentWidget(), nullptr);
}

// The labels are children of the form, not of the combo, so their positions are in form
// coordinates and the combo has to move and hide them itself.
TEST_F(ComboForm, TitleAndExtensionBesideTheCombo) {
    combo->SetTitle(QStringLiteral("Farbe:"));
    combo->SetExtension(QStringLiteral("innen"));
    ASSERT_NE(combo->TitleLabel(), nullptr);
    ASSERT_NE(combo->ExtensionLabel(), nullptr);
    EXPECT_EQ(combo->TitleLabel()->parentWidget(), form.get());
    // With the combo at 20 and the default distance of 96 the label starts at -76.
    EXPECT_EQ(combo->TitleLabel()->Left(), 20 - combo->TitleDist());
    EXPECT_EQ(combo->ExtensionLabel()->Left(), 20 + 150 + 5);
    // Right to left: the title stands right of the combo.
    const tLanguageEnum language = ProgramLanguage;
    // Program-wide state, so it is put back right after the check; left changed, it would affect
    // the tests that follow.
    ProgramLanguage = lg_Arabisch;
    combo->setLayoutDirection(Qt::RightToLeft);
    combo->SetTitleDist(60);
    // In this direction the distance counts from the combo's right edge to the label's right edge:
    // 170 + 60 = 230, less the label's width.
    EXPECT_EQ(combo->TitleLabel()->Left(), 20 + 150 + 60 - combo->TitleLabel()->Width());
    ProgramLanguage = language;
    // Hidden and shown with the combo.
    combo->SetVisible(false);
    EXPECT_FALSE(combo->TitleLabel()->Visible());
    EXPECT_FALSE(combo->ExtensionLabel()->Visible());
}

// A wrapper listens in addition to the combo's own OnChange handler: with it one change reaches
// both, without it the own handler alone.
TEST_F(ComboForm, WrapperSeesEveryChange) {
    TQuorCustomFormWrapper wrapper;
    int seen = 0, own = 0;
    combo->OnChange = [&](TObject*) { ++own; };
    wrapper.OnComponentChange = [&](TObject* sender) {
        EXPECT_EQ(sender, combo);
        ++seen;
    };
    combo->SetWrapper(&wrapper);
    combo->Settext(QStringLiteral("x"));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(own, 1);
    // Detaching also matters for lifetime: the wrapper is local to this test and gone before
    // TearDown deletes the combo, which holds a plain pointer to it.
    combo->SetWrapper(nullptr);  // the combo's own handler comes back
    combo->Settext(QStringLiteral("y"));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(own, 2);
}

TEST_F(ComboForm, EmptyValueAsksForOne) {
    ModalScript script;
    QString shown;
    // Queued before the call, because CheckValueEntered shows a modal message and returns only
    // after it is answered. The answer gathers the label texts and then ends the dialog.
    script.Answer([&](QWidget* modal) {
        for (QLabel* l : modal->findChildren<QLabel*>())
            if (!l->text().isEmpty()) shown += l->text();
        static_cast<TForm*>(modal)->SetModalResult(mrOk);
    });
    EXPECT_FALSE(combo->CheckValueEntered());
    EXPECT_TRUE(shown.contains(QStringLiteral("Bitte geben Sie einen Wert ein!")));
    // The switch lifts the requirement: the text is still empty, but the check now succeeds
    // without asking.
    combo->SetNoValueExit(true);
    EXPECT_TRUE(combo->CheckValueEntered());
}

// Checks keys that act on the list while the edit keeps the focus. The group cannot be chosen
// itself, and its 30 entries are more than fit, so paging has somewhere to go.
TEST_F(ComboForm, KeyTableOfTheList) {
    combo->Clear();
    auto* group = static_cast<TQuorAreaItem*>(
        combo->Items()->Add(QStringLiteral("Gruppe"), TQuorAreaItem::Factory()));
    group->SetCanSelect(false);
    for (int i = 0; i < 30; ++i) group->Children()->Add(QStringLiteral("Eintrag %1").arg(i));
    group->SetExpanded(true);
    Open();
    combo->Tree()->SetFocusedItem(group);
    // Left and Right close and open a group that cannot be chosen.
    QTest::keyClick(combo->Edit(), Qt::Key_Left);
    EXPECT_FALSE(group->Expanded());
    QTest::keyClick(combo->Edit(), Qt::Key_Right);
    EXPECT_TRUE(group->Expanded());
    // Down from the group: its first entry, chosen and selected in the edit.
    QTest::keyClick(combo->Edit(), Qt::Key_Down);
    EXPECT_EQ(combo->Selected(), group->Children()->GetItem(0));
    EXPECT_EQ(combo->Edit()->selectedText(), QStringLiteral("Eintrag 0"));
    // Page Down goes to the list and stays there.
    QTest::keyClick(combo->Edit(), Qt::Key_PageDown);
    TTreeListItemBase* paged = combo->Tree()->FocusedItem();
    EXPECT_NE(paged, group->Children()->GetItem(0));
    EXPECT_TRUE(combo->Edit()->hasFocus());
    // Delete: a pure list swallows it; a free-text combo drops the choice.
    QTest::keyClick(combo->Edit(), Qt::Key_Delete);
    EXPECT_NE(combo->Selected(), nullptr);
    combo->SetStyle(csDropDown);
    QTest::keyClick(combo->Edit(), Qt::Key_Delete);
    EXPECT_EQ(combo->Selected(), nullptr);
    // Check boxes: clicking chooses nothing, Space toggles the focused entry.
    combo->SetShowItemCheckbox(true);
    TTreeListItemBase* first = group->Children()->GetItem(0);
    combo->Tree()->SetFocusedItem(first);
    // Selects in the list directly, as a click would; with check boxes shown this must not become
    // the combo's choice.
    combo->Tree()->SetSelected(first);
    EXPECT_EQ(combo->Selected(), nullptr);
    QTest::keyClick(combo->Edit(), Qt::Key_Space);
    EXPECT_TRUE(first->Checked());
    // The wheel walks the entries like Up and Down.
    combo->SetShowItemCheckbox(false);
    combo->SelectItem(group->Children()->GetItem(3), false);
    combo->Tree()->SetFocusedItem(group->Children()->GetItem(3));
    // An angle of -120 is one notch of an ordinary wheel towards the user, so the choice moves one
    // entry down, from 3 to 4. The event is addressed to the form, at a point outside the combo,
    // and still has to reach the list.
    QWheelEvent wheel(QPointF(5, 5), form->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.get(), &wheel);
    EXPECT_EQ(combo->Selected(), group->Children()->GetItem(4));
}

// Lets a combo show a choice without loading its list. The key links the two stages: the
// placeholder carries key 20, and after loading the real entry with the same key takes over.
TEST_F(ComboForm, TemporaryEntryUntilTheListLoads) {
    // The list loads on demand; meanwhile a placeholder with the key stands for the choice.
    combo->Clear();
    // The keys are int32_t values, so a key block has 4 bytes; the size is set before entries with
    // keys are made.
    combo->SetKeyInfoSize(4);
    combo->Tree()->ReloadNeeded();
    int loads = 0;
    auto load = [&](TObject*) {
        ++loads;
        for (int32_t key : {10, 20, 30}) {
            TTreeListItemBase* it = combo->Items()->Add(QStringLiteral("Farbe %1").arg(key));
            it->SetKeyInfo(&key);
            it->SetTag(key);
        }
    };
    // Follows the qsort convention: zero means equal keys. The difference cannot overflow for keys
    // as small as 10 to 30.
    auto compare = [](const void* a, const void* b) {
        return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
    };
    const int32_t wanted = 20;
    TTreeListItemBase* temp =
        combo->SelectOrAddTemporary(QStringLiteral("Farbe 20"), &wanted, nullptr, load, compare);
    ASSERT_NE(temp, nullptr);
    // Creating the placeholder must not trigger the loader; that is the point of the temporary
    // entry.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(combo->text(), QStringLiteral("Farbe 20"));
    Open();
    EXPECT_EQ(loads, 1);
    // Three, not four: the placeholder has been removed, and the choice has moved to the loaded
    // entry with tag 20.
    EXPECT_EQ(combo->Items()->Count(), 3);
    EXPECT_EQ(combo->SelectedTag(), 20);
    combo->DropUp(true);
    // Loaded now: the entry itself is found and chosen.
    const int32_t other = 30;
    // The empty caption shows that the lookup goes by key: 30 finds the third entry, and no
    // placeholder is added.
    EXPECT_EQ(combo->SelectOrAddTemporary(QString(), &other, nullptr, load, compare),
              combo->Items()->GetItem(2));
    combo->SetSelectedTag(10);
    EXPECT_EQ(combo->Selected(), combo->Items()->GetItem(0));
    EXPECT_EQ(loads, 1);
}

// Other on-top windows could cover the drop-down, so the forms lose that state while it is open
// and get it back on closing. The second form shows that this applies beyond the combo's own
// parent.
TEST_F(ComboForm, StayOnTopParentAndFixedPosition) {
    // Looks at the native window, where the flag is set below. Changing window flags through
    // QWidget would hide the form and disturb its activation.
    auto onTop = [](QWidget* w) {
        return w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    form->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    TQuorForm later(nullptr);
    later.Show();
    later.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    combo->Edit()->setFocus();
    combo->SetDropdownLeft(700);
    combo->SetDropDownTop(40);
    Open();
    EXPECT_FALSE(onTop(form.get()));
    EXPECT_FALSE(onTop(&later));
    EXPECT_TRUE(onTop(combo->DropDownWnd()));
    // Both coordinates are given, so this screen point replaces the place below the combo.
    EXPECT_EQ(combo->DropDownWnd()->BoundsRect().topLeft(), QPoint(700, 40));
    combo->DropUp(true);
    EXPECT_TRUE(onTop(form.get()));
    EXPECT_TRUE(onTop(&later));
}

// The work is done in a script that runs while the dialog is modal, since ShowModal does not
// return before the result is set at its end.
TEST_F(ComboForm, UsableInsideAModalForm) {
    // The drop-down is no child of the modal form: the window system must still let clicks in.
    TQuorForm dialog(nullptr);
    dialog.SetBounds(150, 150, 300, 200);
    auto* inner = new TQuorBaseGroupListCombo(&dialog);
    inner->SetParent(&dialog);
    inner->SetBounds(10, 10, 150, 21);
    for (const char* c : {"Eins", "Zwei", "Drei"}) inner->Items()->Add(QString::fromLatin1(c));
    ModalScript script;
    TTreeListItemBase* chosen = nullptr;
    bool editFocused = false;
    script.Answer([&](QWidget*) {
        inner->Edit()->setFocus();
        inner->DropDown();
        Settle();
        TQuorComboDropdownWnd* wnd = inner->DropDownWnd();
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->windowHandle()->transientParent(), dialog.windowHandle());
        const QRect row = inner->Tree()->ItemDisplayRect(inner->Items()->GetItem(1), drBounds);
        const QPoint at = inner->Tree()->mapTo(wnd, row.center());
        // Sent to the native window so that it passes Qt's modal blocking as a real click does; an
        // event handed straight to the list widget could bypass it. The row centre is therefore
        // mapped into window coordinates first.
        QTest::mouseClick(wnd->windowHandle(), Qt::LeftButton, {}, at);
        Settle();
        // Choice and focus are noted here and compared after the dialog has ended, because by then
        // the edit no longer has the focus.
        chosen = inner->Selected();
        editFocused = inner->Edit()->hasFocus();
        inner->DropUp(false);
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(chosen, inner->Items()->GetItem(1));
    EXPECT_TRUE(editFocused);
}

// ---- Width and placement -------------------------------------------------------------------

TEST_F(ComboForm, WidthFromTheEntries) {
    // A narrow combo, so that the long entry and not the combo decides the width.
    combo->SetWidth(60);
    combo->Clear();
    const QString widest = QStringLiteral("A rather long caption");
    for (const QString& c : {QStringLiteral("a"), widest, QStringLiteral("b"), QStringLiteral("c"),
                             QStringLiteral("d")})
        combo->Items()->Add(c);
    const int textWidth = QFontMetrics(combo->Tree()->font()).horizontalAdvance(widest);
    // The widest text plus 8 pixels, held between the combo's width of 60 and 180. A text of 100
    // pixels would give 108, one of 200 pixels 180.
    const int expected = std::clamp(textWidth + 6 + 2, 60, 180);
    EXPECT_EQ(combo->MeasureEntriesWidth(), expected);
    Open();
    EXPECT_GE(combo->DropDownWnd()->Width(), expected);
    EXPECT_LE(combo->DropDownWnd()->Width(), 180 + 30);  // at most one scroll bar wider
    // The items need less than DropDownHeight: the window shrinks to them.
    EXPECT_LT(combo->DropDownWnd()->Height(), combo->DropDownHeight());
    combo->DropUp(true);

    // More than 19 entries are not measured: the combo's width.
    for (int i = 0; i < 15; ++i) combo->Items()->Add(QStringLiteral("x%1").arg(i));
    EXPECT_EQ(combo->MeasureEntriesWidth(), 0);
    Open();
    EXPECT_EQ(combo->DropDownWnd()->Width(), 60);
    combo->DropUp(true);
    combo->SetDropdownWidth(300);
    combo->SetDropdownWidthMax(250);
    Open();
    // The maximum also limits an explicitly set width: 300 is asked for, 250 results.
    EXPECT_EQ(combo->DropDownWnd()->Width(), 250);
}

// Places a drop-down for a combo of 150 x 21. At the bottom edge, P.y 700 less 21 for the combo
// and 150 for the window gives 529. The limit is 30 pixels above the edge: 620 + 150 = 770 still
// fits, 621 + 150 = 771 goes above, to 450. At the right edge the right sides align: 1200 + 150 -
// 200 = 1150.
TEST(ComboPlacement, AboveOrLeftNearEachMonitorEdge) {
    // The two screens: 1280 x 800 at 0, and 1024 x 768 to its right.
    const QRect m1(0, 0, 1280, 800), m2(1280, 0, 1024, 768);
    struct Case {
        const char* what;
        // The window rectangle is the wanted place and size; the expected one may differ in both,
        // as when too tall a window is cut to the room above.
        QRect monitor, window;
        QPoint P;  // the combo's bottom-left corner
        QRect expected;
    } cases[] = {
        {"room below", m1, {100, 121, 200, 150}, {100, 121}, {100, 121, 200, 150}},
        {"bottom edge: above", m1, {100, 700, 200, 150}, {100, 700}, {100, 529, 200, 150}},
        {"30 from the bottom", m1, {100, 620, 200, 150}, {100, 620}, {100, 620, 200, 150}},
        {"within 30", m1, {100, 621, 200, 150}, {100, 621}, {100, 450, 200, 150}},
        {"too tall for above", m1, {100, 100, 200, 750}, {100, 100}, {100, 4, 200, 95}},
        {"right edge: right-aligned",
         m1,
         {1200, 100, 200, 150},
         {1200, 100},
         {1150, 100, 200, 150}},
        {"wider than the monitor", m1, {100, 100, 1400, 150}, {100, 100}, {0, 100, 1400, 150}},
        // A combo that itself passes the edge, more room on its left: the monitor's left.
        {"combo past the edge", m1, {1200, 100, 150, 150}, {1200, 100}, {0, 100, 150, 150}},
        {"wide, room on the left", m1, {100, 100, 1250, 150}, {100, 100}, {30, 100, 1250, 150}},
        {"second screen bottom", m2, {1500, 700, 200, 150}, {1500, 700}, {1500, 529, 200, 150}},
        {"second screen right", m2, {2200, 100, 200, 150}, {2200, 100}, {2150, 100, 200, 150}},
        {"second screen corner", m2, {2250, 740, 300, 100}, {2250, 740}, {2100, 619, 300, 100}},
    };
    for (const Case& c : cases) {
        // Combo 150 x 21.
        EXPECT_EQ(PlaceDropDownOnMonitor(c.window, c.P, 150, 21, c.monitor), c.expected) << c.what;
    }
}

// Places a 220 x 220 preview next to drop-down W on the second screen, which ends at x 2304 and y
// 768. To the right, 1400 + 200 + 1 gives 1601. From 2000 it would end at 2421, so it goes left,
// to 2000 - 220 = 1780. From y 600 it would pass 768, so the bottoms align at 750 - 220 = 530.
TEST(ComboPlacement, FloatingPreviewBesideTheDropDown) {
    const QRect m2(1280, 0, 1024, 768);
    const QSize p(220, 220);
    struct Case {
        const char* what;
        QRect W;
        TListComboPreviewPosition pos;
        // Tells whether the drop-down lies below or above the combo. With top 79 and W at 100 it
        // is below, and the preview follows at 251; with top 250 it is above, so the preview goes
        // under the combo, at 250 + 21 + 1 = 272.
        int comboTop;
        QPoint expected;
    } cases[] = {
        {"right of it", {1400, 100, 200, 150}, ppRightLeft, 79, {1601, 100}},
        {"right edge: left of it", {2000, 100, 200, 150}, ppRightLeft, 79, {1780, 100}},
        {"bottom edge: bottoms aligned", {1400, 600, 200, 150}, ppRightLeft, 579, {1601, 530}},
        {"below a drop-down below", {1400, 100, 200, 150}, ppBottomTop, 79, {1400, 251}},
        {"below, bottom edge", {1400, 400, 200, 150}, ppBottomTop, 379, {1400, 158}},
        {"drop-down above", {1400, 100, 200, 150}, ppBottomTop, 250, {1400, 272}},
        {"above, bottom edge", {1400, 400, 200, 150}, ppBottomTop, 550, {1400, 178}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceFloatingPreview(c.W, p, c.pos, c.comboTop, 21, m2).topLeft(), c.expected)
            << c.what;
}

// Checks the placement with real windows, so it needs a desktop whose second screen starts at x
// 1280 and measures 1024 x 768.
TEST_F(ComboForm, OpensAboveAndLeftOnTheSecondScreen) {
    // Near the bottom right corner of the second screen.
    form->SetBounds(2304 - 250, 768 - 120, 250, 120);
    combo->SetBounds(60, 60, 150, 21);
    Settle();
    const QPoint comboTopLeft = combo->mapToGlobal(QPoint(0, 0));
    // Wider than the combo's 150, so that from this place the window would pass the right screen
    // edge and has to align to the right.
    combo->SetDropdownWidth(260);
    Open();
    const QRect r = combo->DropDownWnd()->BoundsRect();
    // QRect's bottom and right are the last pixels inside, hence the corrections by 1.
    EXPECT_EQ(r.bottom() + 1, comboTopLeft.y());       // right above the combo
    EXPECT_EQ(r.right(), comboTopLeft.x() + 150 - 1);  // right edges aligned
    EXPECT_GE(r.left(), 1280);
}

}  // namespace

// Follows a hint from the caller's structure to the tooltip, and checks that an edit without one
// keeps its ordinary tooltip.
TEST_F(ComboForm, OfficeHintIsACopyShownOverTheEdit) {
    // Sends the tooltip event directly instead of waiting for the mouse to rest, and returns an
    // empty string when no tooltip is showing.
    auto hover = [this] {
        QWidget* edit = combo->Edit();
        const QPoint at(5, 5);
        QHelpEvent help(QEvent::ToolTip, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Without one, the edit's own tooltip stays.
    combo->Edit()->setToolTip(QStringLiteral("plain"));
    EXPECT_EQ(hover(), QStringLiteral("plain"));
    QToolTip::hideText();
    TAdvHintInfo hint;
    hint.Title = QStringLiteral("Farbe <RAL>");
    hint.Notes = {QStringLiteral("Außen"), QStringLiteral("Innen")};
    combo->SetOfficeHint(hint);
    // Changing the caller's structure afterwards must not reach the combo, which keeps its own
    // copy.
    hint.Title = QStringLiteral("changed later");
    EXPECT_EQ(combo->OfficeHint().Title, QStringLiteral("Farbe <RAL>"));
    auto* edit = dynamic_cast<TQuorComboEdit*>(combo->Edit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->OfficeHint(), combo->OfficeHint());
    // The tooltip is rich text: the title in bold, then one line per note. The angle brackets in
    // the title must be escaped, or Qt would take RAL for a tag and not display it.
    EXPECT_EQ(hover(), QStringLiteral("<b>Farbe &lt;RAL&gt;</b><br>Außen<br>Innen"));
    QToolTip::hideText();
}
