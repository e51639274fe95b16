/*
 * Checks the message dialogs by answering them with simulated clicks and keys while they are open,
 * or by building the form with CreateMessageForm and measuring it unshown. A ModalScript holds the
 * callback that receives the open window; the dialog call blocks until the window is closed, so
 * results are compared after it returns. The fixture gives each test its own autosave document in
 * a temporary folder and a Ctrl state the test sets, and takes both away again because they are
 * global. Remembered answers are verified through that document's DontShowMessageDlg group.
 */
#include "ui/forms/QUORDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QThread>
#include <thread>

#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/winlabel.h"
#include "ui/testing/ModalScript.h"

namespace {

// Gives null when the open window is another kind of widget, which is why several scripts assert
// on it before touching buttons or boxes.
TQuorMessageForm* AsForm(QWidget* w) { return dynamic_cast<TQuorMessageForm*>(w); }

// Sends a key where the user's key would go: the focused control of the window.
void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = QString()) {
    // A focus in another window, or none at all, falls back to the window itself, so the key
    // cannot land in an unrelated widget. sendEvent delivers at once, which lets a script read
    // ModalResult or the clipboard right after the call.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window) target = window;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
}

// Searches by object name, which stays "Yes" or "Help" while captions are translated and can be
// replaced by OnGetBtnCaption. Null when the dialog has no such button.
TButton* ButtonNamed(QWidget* form, const char* name) {
    return form->findChild<TButton*>(QString::fromLatin1(name));
}

// A fresh autosave document per test, and the Ctrl key as the test says.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAutosaveDocument(std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")),
                                                           dir.Path()));
        // The provider captures the fixture, so TearDown has to put the old one back before the
        // fixture is destroyed. Keys other than Ctrl are reported as up, whatever the real
        // keyboard does.
        oldKeys = SetKeyStateProvider([this](int vk) { return vk == VK_CONTROL && ctrl; });
        DialogsStart();
    }
    void TearDown() override {
        SetKeyStateProvider(oldKeys);
        // Clearing the hook undoes DialogsStart.
        SetShowMessageDlgHook(nullptr);
        SetAutosaveDocument(nullptr);
    }
    TQuorXMLNode* Stored(const QString& id) {
        // Reads without creating anything: null means that the group is absent or that it has no
        // entry for this key, so a test can tell "nothing stored" from a stored 0.
        TQuorXMLNode* group =
            GetAutosaveXml()->DocumentNode()->GetElementByTagName(QStringLiteral("DontShowMessageDlg"));
        return group ? group->GetElementByTagName(id) : nullptr;
    }
    void Store(const QString& id, const QString& dontShow, const QString& result) {
        TQuorXMLNode* n = GetAutosaveXml()
                              ->DocumentNode()
                              ->GetElementByTagNameorCreate(QStringLiteral("DontShowMessageDlg"))
                              ->GetElementByTagNameorCreate(id);
        n->SetTextAttribute(QStringLiteral("DontShowAgain"), dontShow);
        // An empty result writes no ModalResult. A new entry then lacks the attribute, while an
        // existing entry would keep its former value.
        if (!result.isEmpty()) n->SetTextAttribute(QStringLiteral("ModalResult"), result);
    }
    // Runs a Yes/No question with the key, answering with the button (none: Esc).
    int AskYesNo(const QString& id, const char* button, bool tick, bool* shown = nullptr) {
        // The script runs only if a window opens. When the answer comes from the document, button
        // and tick have no effect and Answered() stays 0, which is how shown becomes false.
        ModalScript script;
        script.Answer([=](QWidget* w) {
            TQuorMessageForm* f = AsForm(w);
            ASSERT_NE(f, nullptr);
            ASSERT_FALSE(f->CheckBoxes().empty());
            // With a key and no further check boxes, the first box is the don't-show-again box.
            f->CheckBoxes().front()->SetChecked(tick);
            if (button)
                ButtonNamed(f, button)->Click();
            else
                Press(f, Qt::Key_Escape);
        });
        // mbYes is the default button, so a suppressed dialog without a readable stored result
        // must answer mrYes. The tests pass "No" as the button to tell the two apart.
        const int result = MessageDlgEx(QStringLiteral("Speichern?"), mtConfirmation,
                                        {mbYes, mbNo}, 0, mbYes, id);
        if (shown) *shown = script.Answered() == 1;
        return result;
    }

    TTestFolder dir;
    bool ctrl = false;
    TKeyStateProvider oldKeys;
};

// Each row opens one dialog and sends one key. The rows fix these rules: a default button that is
// not in the set is replaced where possible ({Yes, No} with mbOK gives Yes, but {Abort, Cancel}
// with mbYes gives none); Esc answers mrAbort whichever button is the cancel button; 1 and 0
// answer Yes and No, and do nothing when the dialog has only OK.
TEST_F(DialogTest, ButtonSetsDefaultsCancelsAndKeys) {
    struct Case {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        const char* expectDefault;  // "" = none
        const char* expectCancel;
        Qt::Key key;
        const char* text;
        int result;  // -1: the key does nothing
    } cases[] = {
        {{mbYes, mbNo}, mbOK, "Yes", "No", Qt::Key_Return, "\r", mrYes},
        {{mbYes, mbNo}, mbNo, "No", "No", Qt::Key_Return, "\r", mrNo},
        {{mbYes, mbNo}, mbYes, "Yes", "No", Qt::Key_Escape, "", mrAbort},
        {{mbYes, mbNo}, mbNo, "No", "No", Qt::Key_1, "1", mrYes},
        {{mbYes, mbNo}, mbYes, "Yes", "No", Qt::Key_0, "0", mrNo},
        {{mbOK}, mbYes, "OK", "OK", Qt::Key_1, "1", -1},
        {{mbOK}, mbYes, "OK", "OK", Qt::Key_0, "0", -1},
        {{mbOK}, mbOK, "OK", "OK", Qt::Key_Escape, "", mrAbort},
        {{mbOK, mbCancel}, mbCancel, "Cancel", "Cancel", Qt::Key_Return, "\r", mrCancel},
        {{mbAbort, mbCancel}, mbYes, "", "Abort", Qt::Key_Escape, "", mrAbort},
        {{mbYes, mbNo, mbCancel}, mbYes, "Yes", "Cancel", Qt::Key_Escape, "", mrAbort},
        {{mbRetry, mbIgnore}, mbOK, "Retry", "", Qt::Key_Return, "\r", mrRetry},
        {{mbYesToAll, mbNoToAll, mbAll}, mbAll, "All", "", Qt::Key_Return, "\r", mrAll},
        {{}, mbYes, "", "", Qt::Key_Escape, "", mrAbort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expectDefault << "/" << c.text << " bits "
                                        << c.buttons.Bits());
        TMsgDlgConfig config;
        config.Msg = QStringLiteral("Frage");
        config.Buttons = c.buttons;
        config.DefaultButton = c.defaultButton;
        QString defaultName, cancelName;
        // Starts at -1 so that a script that never ran cannot pass for a dialog with no buttons.
        int buttonCount = -1;
        ModalScript script;
        script.Answer([&](QWidget* w) {
            TQuorMessageForm* f = AsForm(w);
            ASSERT_NE(f, nullptr);
            // The names are copied while the dialog is open, because the buttons belong to the
            // form and are not available after ExecuteMessageDlg.
            defaultName = f->DefaultBtn() ? f->DefaultBtn()->objectName() : QString();
            cancelName = f->CancelBtn() ? f->CancelBtn()->objectName() : QString();
            buttonCount = int(f->findChildren<TButton*>().size());
            Press(f, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
            if (c.result < 0) {
                EXPECT_EQ(f->ModalResult(), mrNone);
                // The key left the dialog open, so the script has to close it. 42 is no result of
                // the table, so getting it back shows that the key itself gave no answer.
                f->SetModalResult(42);
            }
        });
        const int result = ExecuteMessageDlg(config);
        EXPECT_EQ(result, c.result < 0 ? 42 : c.result);
        EXPECT_EQ(defaultName, QString::fromLatin1(c.expectDefault));
        EXPECT_EQ(cancelName, QString::fromLatin1(c.expectCancel));
        // With no buttons at all, ExecuteMessageDlg writes mbRetry into the caller's
        // configuration, so DefaultButton must not be taken as unchanged afterwards.
        if (c.buttons.Empty()) {
            EXPECT_EQ(config.DefaultButton, mbRetry);
            EXPECT_EQ(buttonCount, 0);
        }
    }
}

TEST_F(DialogTest, TitlesCaptionsIconsAndTheCaptionCallback) {
    TMsgDlgConfig config;
    config.Buttons = {mbYes, mbNo, mbHelp};
    for (auto [type, title] : {std::pair{mtWarning, "Warnung"}, {mtError, "Fehler"},
                               {mtInformation, "Information"}, {mtConfirmation, "Bestätigung"}}) {
        config.DlgType = type;
        auto form = CreateMessageForm(config);
        EXPECT_EQ(form->Caption(), QString::fromUtf8(title));
        EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("Image")), nullptr);
        EXPECT_EQ(ButtonNamed(form.get(), "Yes")->Caption(), QStringLiteral("&Ja"));
        EXPECT_EQ(ButtonNamed(form.get(), "Help")->Caption(), QStringLiteral("&Hilfe"));
        // Help carries no modal result, so pressing it leaves the dialog open.
        EXPECT_EQ(ButtonNamed(form.get(), "Help")->ModalResult(), mrNone);
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Karvell"));
    // A custom dialog has neither a title nor an icon of its own: the application's display name
    // fills the caption and there is no "Image" child. A Head, set below, wins over both kinds of
    // title.
    config.DlgType = mtCustom;
    auto custom = CreateMessageForm(config);
    EXPECT_EQ(custom->Caption(), QStringLiteral("Karvell"));
    EXPECT_EQ(custom->findChild<QWidget*>(QStringLiteral("Image")), nullptr);
    config.Head = QStringLiteral("Eigener Titel");
    EXPECT_EQ(CreateMessageForm(config)->Caption(), QStringLiteral("Eigener Titel"));

    // Measured with the standard captions, as the reference for the widened row below.
    const int plainWidth = ButtonNamed(custom.get(), "Yes")->Width();
    config.OnGetBtnCaption = [](TMsgDlgBtn b, QString& caption) {
        if (b == mbNo) caption = QStringLiteral("Nein, und nie wieder fragen");
    };
    auto wide = CreateMessageForm(config);
    EXPECT_EQ(ButtonNamed(wide.get(), "No")->Caption(), QStringLiteral("Nein, und nie wieder fragen"));
    // Only the No caption grew, yet Yes grows with it: the widest caption sets one common width
    // for the row.
    EXPECT_GT(ButtonNamed(wide.get(), "Yes")->Width(), plainWidth);
    EXPECT_EQ(ButtonNamed(wide.get(), "Yes")->Width(), ButtonNamed(wide.get(), "No")->Width());
}

TEST_F(DialogTest, LongTextWrapsWithinTheWidthLimit) {
    TMsgDlgConfig config;
    for (int i = 0; i < 60; ++i) config.Msg += QStringLiteral("Fensterflügel ");
    config.Buttons = {mbOK};
    auto form = CreateMessageForm(config);
    TQuorWinLabel* label = form->MessageLabel();
    // On a screen 1920 wide the limit is min(960, 450) = 450, so the label has to be 351 to 450
    // wide. The lower bound catches a label that wraps far too early, the height check one that
    // does not wrap enough.
    const int limit = std::min(Screen->Width() / 2, 450);
    EXPECT_LE(label->Width(), limit);
    EXPECT_GT(label->Width(), limit - 100);
    EXPECT_GT(label->Height(), 3 * QFontMetrics(label->font()).height());
    EXPECT_LT(label->Left() + label->Width(), form->ClientWidth());
    TButton* ok = ButtonNamed(form.get(), "OK");
    EXPECT_GT(ok->Top(), label->Top() + label->Height());
    EXPECT_LE(ok->Top() + ok->Height(), form->ClientHeight());
}

TEST_F(DialogTest, CtrlCTextAndAltF9) {
    TMsgDlgConfig config;
    config.Msg = QStringLiteral("Datei fehlt");
    config.Buttons = {mbYes, mbNo};
    config.DontShowAgainID = QStringLiteral("copyTest");
    ModalScript script;
    QString clip;
    int afterAltF9 = -1;
    script.Answer([&](QWidget* w) {
        // AF9 is still off, so Alt+F9 must leave the result at mrNone and the dialog open for the
        // keys that follow.
        Press(w, Qt::Key_F9, Qt::AltModifier);
        afterAltF9 = AsForm(w)->ModalResult();
        Press(w, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        clip = QApplication::clipboard()->text();
        Press(w, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteMessageDlg(config), mrAbort);
    EXPECT_EQ(afterAltF9, mrNone);
    const QString sep = QStringLiteral("---------------------------\r\n");
    // Title, message and button row stand between separator lines, with CR LF line ends. Captions
    // lose their ampersands ("&Ja" becomes "Ja"), each is followed by three spaces, and the check
    // box caption joins the same row.
    EXPECT_EQ(clip, sep + QStringLiteral("Warnung\r\n") + sep + QStringLiteral("Datei fehlt\r\n") + sep +
                        QStringLiteral("Ja   Nein   Zukünftig nicht mehr anzeigen   \r\n") + sep);

    // The same key can be used again because Esc stored no answer; a remembered one would keep the
    // second dialog from opening.
    config.AF9 = true;
    ModalScript again;
    again.Answer([&](QWidget* w) { Press(w, Qt::Key_F9, Qt::AltModifier); });
    EXPECT_EQ(ExecuteMessageDlg(config), mrAltF9);
}

TEST_F(DialogTest, RememberedAnswers) {
    const QString id = QStringLiteral("saveQuestion");
    bool shown = false;
    EXPECT_EQ(AskYesNo(id, "Yes", true, &shown), mrYes);
    EXPECT_TRUE(shown);
    ASSERT_NE(Stored(id), nullptr);
    // Ticking the box stores two attributes: the flag as "1" and the modal result as a number.
    EXPECT_EQ(Stored(id)->GetTextAttributeDef(QStringLiteral("DontShowAgain"), {}), QStringLiteral("1"));
    EXPECT_EQ(Stored(id)->GetIntAttributeDef(QStringLiteral("ModalResult"), 0), mrYes);

    // Answered without a window.
    EXPECT_EQ(AskYesNo(id, "No", false, &shown), mrYes);
    EXPECT_FALSE(shown);

    // Ctrl held shows it again, and the new choice is stored.
    ctrl = true;
    EXPECT_EQ(AskYesNo(id, "No", false, &shown), mrNo);
    EXPECT_TRUE(shown);
    ctrl = false;
    // The unticked box overwrites the flag with "0" although a result is stored beside it, so the
    // next call asks again.
    EXPECT_EQ(Stored(id)->GetTextAttributeDef(QStringLiteral("DontShowAgain"), {}), QStringLiteral("0"));
    EXPECT_EQ(Stored(id)->GetIntAttributeDef(QStringLiteral("ModalResult"), 0), mrNo);
    EXPECT_EQ(AskYesNo(id, "Yes", false, &shown), mrYes);
    EXPECT_TRUE(shown);

    // Esc gives 3, which no button of the dialog gives: nothing is stored.
    Store(id, QStringLiteral("1"), QStringLiteral("7"));
    ctrl = true;
    // The box is ticked here, yet the stored 7 (mrNo) survives, since mrAbort is not an answer
    // that could be replayed for Yes and No.
    EXPECT_EQ(AskYesNo(id, nullptr, true, &shown), mrAbort);
    ctrl = false;
    EXPECT_EQ(Stored(id)->GetIntAttributeDef(QStringLiteral("ModalResult"), 0), mrNo);

    // Stored answers the dialog cannot give are not taken.
    for (const char* bad : {"3", "99"}) {
        // 3 is mrAbort and 99 belongs to no button. Both are readable numbers, so the dialog is
        // shown instead of falling back to the default, unlike the unreadable "abc" further down.
        Store(id, QStringLiteral("true"), QString::fromLatin1(bad));
        EXPECT_EQ(AskYesNo(id, "No", false, &shown), mrNo) << bad;
        EXPECT_TRUE(shown) << bad;
    }
    // An unreadable or missing one is the default button's.
    Store(id, QStringLiteral("1"), QStringLiteral("abc"));
    EXPECT_EQ(AskYesNo(id, "No", false, &shown), mrYes);
    EXPECT_FALSE(shown);
    Store(QStringLiteral("noResult"), QStringLiteral("1"), QString());
    EXPECT_EQ(AskYesNo(QStringLiteral("noResult"), "No", false, &shown), mrYes);
    EXPECT_FALSE(shown);

    // The switch is global and is reset right after the call, so that later dialogs open again.
    // The key "service" has no stored entry, so the answer can only come from the default button.
    ServiceModeSwitch = true;
    EXPECT_EQ(AskYesNo(QStringLiteral("service"), "No", false, &shown), mrYes);
    ServiceModeSwitch = false;
    EXPECT_FALSE(shown);
}

// A blank and a question mark cannot stand in an XML element name, so no entry can be kept under
// this key. The ticked box therefore has no effect and the second call still asks.
TEST_F(DialogTest, AKeyThatIsNoXmlNameStillAsks) {
    bool shown = false;
    EXPECT_EQ(AskYesNo(QStringLiteral("Frage 1?"), "Yes", true, &shown), mrYes);
    EXPECT_TRUE(shown);
    EXPECT_EQ(AskYesNo(QStringLiteral("Frage 1?"), "No", true, &shown), mrNo);
    EXPECT_TRUE(shown);
}

TEST_F(DialogTest, ShowMessageDlgIsAnOkDialogAndStoresNothingWithoutKey) {
    // The second round proves that the first left nothing behind: the dialog has to open again.
    for (int i = 0; i < 2; ++i) {
        ModalScript script;
        QStringList names;
        script.Answer([&](QWidget* w) {
            for (TButton* b : w->findChildren<TButton*>()) names << b->objectName();
            EXPECT_TRUE(AsForm(w)->CheckBoxes().empty());
            Press(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        });
        EXPECT_EQ(ShowMessageDlg(QStringLiteral("Gespeichert."), mtInformation), mrOk);
        EXPECT_EQ(script.Answered(), 1);
        EXPECT_EQ(names, QStringList{QStringLiteral("OK")});
    }
    EXPECT_EQ(GetAutosaveXml()->DocumentNode()->GetElementByTagName(QStringLiteral("DontShowMessageDlg")),
              nullptr);
}

TEST_F(DialogTest, ExtraCheckBoxesStackBelowTheButtonsAndReportTheirState) {
    TMsgDlgConfig config;
    config.Msg = QStringLiteral("Drucken?");
    config.Buttons = {mbOK, mbCancel};
    config.DontShowAgainID = QStringLiteral("print");
    config.AddCheckBox(QStringLiteral("Mit Deckblatt"));
    config.AddCheckBox(QStringLiteral("Alle Positionen einer sehr langen Liste drucken"))->Checked = true;
    ModalScript script;
    std::vector<int> tops;
    int buttonBottom = 0, boxRight = 0, clientWidth = 0;
    script.Answer([&](QWidget* w) {
        TQuorMessageForm* f = AsForm(w);
        // The don't-show-again box comes first and the configured boxes follow, so CheckBoxes()[2]
        // on the form is Checkboxes[1] in the configuration.
        ASSERT_EQ(f->CheckBoxes().size(), 3u);
        EXPECT_EQ(f->CheckBoxes()[0]->Caption(), QStringLiteral("Zukünftig nicht mehr anzeigen"));
        EXPECT_TRUE(f->CheckBoxes()[2]->Checked());
        for (TCheckBox* b : f->CheckBoxes()) {
            tops.push_back(b->Top());
            // The client width a box needs: its own width less 30 plus two margins of 4, all
            // scaled. Unscaled, a box 300 wide needs 278.
            boxRight = std::max(boxRight, b->Width() - ScaleDpi(30) + 2 * ScaleDpi(4));
        }
        clientWidth = f->ClientWidth();
        TButton* ok = ButtonNamed(f, "OK");
        buttonBottom = ok->Top() + ok->Height();
        // Both states are flipped from their starting values, so the checks at the end fail if
        // either is not written back.
        f->CheckBoxes()[1]->SetChecked(true);
        f->CheckBoxes()[2]->SetChecked(false);
        ok->Click();
    });
    EXPECT_EQ(ExecuteMessageDlg(config), mrOk);
    ASSERT_EQ(tops.size(), 3u);
    // Allows the first box to start up to three pixels above the lower edge of the buttons.
    EXPECT_GT(tops[0], buttonBottom - 4);
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    EXPECT_GE(clientWidth, boxRight);
    EXPECT_TRUE(config.Checkboxes[0]->Checked);
    EXPECT_FALSE(config.Checkboxes[1]->Checked);
}

TEST_F(DialogTest, AWorkerThreadsDialogShowsOnTheUiThread) {
    ModalScript script;
    QThread* shownOn = nullptr;
    script.Answer([&](QWidget* w) {
        shownOn = QThread::currentThread();
        ButtonNamed(w, "No")->Click();
    });
    // Stays -1 until the worker has its answer. The loop below keeps processing events meanwhile;
    // joining straight away would block the UI thread, which has to show the dialog the worker
    // waits for.
    int result = -1;
    std::thread worker([&] {
        result = MessageDlgEx(QStringLiteral("Weiter?"), mtConfirmation, {mbYes, mbNo}, 0, mbYes);
    });
    while (result == -1) QTest::qWait(5);
    worker.join();
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(shownOn, qApp->thread());
}

}  // namespace
