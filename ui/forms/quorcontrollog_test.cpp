/*
 * Checks the lines the action log writes for different kinds of control, and the registry that
 * decides which controls have their text masked. Each test starts from a fixture with a small form
 * and a fresh log prefixed "UI", then logs actions and compares the newest line with its time
 * stamp cut off. The current log and the registry returned by ProtectedControlManager() outlive a
 * single test, so the fixture resets both afterwards. The last test works on a registry of its own
 * and checks the rectangles it reports for a form.
 */
#include "ui/forms/quorcontrollog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpression>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/SRProtectedControlManager.h"

namespace {

// The class name ends up as the last part of the logged line, so renaming this type breaks the
// expected texts.
class TLineEdit : public TVclWidget<QLineEdit> {
public:
    explicit TLineEdit(TComponent* owner) : TVclWidget<QLineEdit>(owner) {}
};

// A form with a button, an edit on a panel, a check box and a main menu; a fresh log.
class ActionLog : public ::testing::Test {
protected:
    // The panel deliberately gets no name, which lets a test show that an empty name part is
    // dropped. The edit sits on the panel rather than directly on the form, so its rectangle in
    // form coordinates differs from its own bounds.
    void SetUp() override {
        form.SetName(QStringLiteral("fmKunde"));
        panel = new TWinControl(&form);
        panel->SetParent(&form);
        panel->SetBounds(10, 20, 200, 100);
        button = new TButton(&form);
        button->SetName(QStringLiteral("btOK"));
        button->SetCaption(QStringLiteral("&OK"));
        button->SetParent(&form);
        edit = new TLineEdit(&form);
        edit->SetName(QStringLiteral("edName"));
        edit->setText(QStringLiteral("Meier"));
        edit->SetParent(panel);
        edit->SetBounds(5, 6, 50, 20);
        check = new TCheckBox(&form);
        check->SetName(QStringLiteral("cbAktiv"));
        check->SetCaption(QStringLiteral("Aktiv"));
        check->SetParent(&form);
        menu = new TMainMenu(&form);
        item = new TMenuItem(menu);
        item->SetName(QStringLiteral("miSave"));
        item->SetCaption(QStringLiteral("Speichern"));
        menu->Items()->Add(item);
        auto log = std::make_unique<TControlActionLog>();
        log->SetPrefix(QStringLiteral("UI"));
        SetControlActionLog(std::move(log));
    }
    // Runs while the form and its controls still exist, so the shared registry is cleared of them
    // before they are destroyed and a later test starts with nothing masked.
    void TearDown() override {
        SetControlActionLog(nullptr);
        ProtectedControlManager().UnregisterForm(&form);
        ProtectedControlManager().UnregisterControls({button, edit, check, panel});
    }
    // The newest line without its time stamp.
    static QString Last() {
        // Needs a current log with at least one line; index 0 is the newest.
        const QString line = ControlActionLog()->Lines()[0];
        // The first separator ends the time stamp, so a later " - " inside a caption would stay in
        // the result.
        const int sep = line.indexOf(QStringLiteral(" - "));
        return sep < 0 ? line : line.mid(sep + 3);
    }

    TForm form{nullptr};
    TWinControl* panel;
    TButton* button;
    TLineEdit* edit;
    TCheckBox* check;
    TMainMenu* menu;
    TMenuItem* item;
};

}  // namespace

TEST_F(ActionLog, LineFormatPerControlKind) {
    LogControlAction(button, QStringLiteral("Click"));
    EXPECT_EQ(Last(), "UI / fmKunde / btOK / &OK / Click / TButton");
    LogControlAction(check, QStringLiteral("Click"), QStringLiteral("Checked: True"));
    EXPECT_EQ(Last(), "UI / fmKunde / cbAktiv / Aktiv / Click / Checked: True / TCheckBox");
    LogControlAction(edit, QStringLiteral("Exit"));
    EXPECT_EQ(Last(), "UI / fmKunde / edName / Meier / Exit / TLineEdit");
    LogControlAction(panel, QStringLiteral("Resize"));  // unnamed: its part is left out
    EXPECT_EQ(Last(), "UI / fmKunde / Resize / TWinControl");
    LogControlAction(item, QStringLiteral("Click"));
    EXPECT_EQ(Last(), "UI / fmKunde / miSave / Speichern / Click / TMenuItem");
    // The stamp follows the global format settings, so defaults are set for this one line to make
    // the pattern below predictable, and the previous settings are put back right after.
    const TFormatSettings old = SetFormatSettings(TFormatSettings());
    LogControlAction(nullptr, QStringLiteral("Start"));
    SetFormatSettings(old);
    EXPECT_EQ(Last(), "UI / Start");
    // Short date and long time of the locale, then " - ".
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d - UI)"))
                    .match(ControlActionLog()->Lines()[0])
                    .hasMatch())
        << ControlActionLog()->Lines()[0].toStdString();
}

TEST_F(ActionLog, MenuItemOfAFormsMainMenuNamesTheForm) {
    // The menu belongs to a control on the form, not to the form itself, so the form name has to
    // be found through that control. The item is also nested one level down, and only its own
    // caption is logged, not "Datei".
    auto* owner = new TWinControl(&form);
    owner->SetParent(&form);
    auto* m = new TMainMenu(owner);
    auto* sub = new TMenuItem(m);
    sub->SetCaption(QStringLiteral("Neu"));
    auto* top = new TMenuItem(m);
    top->SetCaption(QStringLiteral("Datei"));
    m->Items()->Add(top);
    top->Add(sub);
    LogControlAction(sub, QStringLiteral("Click"));
    EXPECT_EQ(Last(), "UI / fmKunde / Neu / Click / TMenuItem");
    TMainMenu loose(nullptr);  // a menu of no control: no form name
    auto* other = new TMenuItem(&loose);
    other->SetCaption(QStringLiteral("Ende"));
    loose.Items()->Add(other);
    LogControlAction(other, QStringLiteral("Click"));
    EXPECT_EQ(Last(), "UI / Ende / Click / TMenuItem");
}

TEST_F(ActionLog, ProtectedAndPasswordTextsAreMasked) {
    // Masking asks the shared registry, so the registration has to go there and not into a local
    // one.
    ProtectedControlManager().RegisterControl(edit);
    LogControlAction(edit, QStringLiteral("Exit"));
    EXPECT_TRUE(Last().startsWith("UI / fmKunde / edName / PROTECTED / Exit / "));
    ProtectedControlManager().UnregisterControl(edit);
    edit->setEchoMode(QLineEdit::Password);  // never logged, registered or not
    LogControlAction(edit, QStringLiteral("Exit"));
    EXPECT_TRUE(Last().startsWith("UI / fmKunde / edName / PROTECTED / Exit / "));
    // A protected form protects everything it owns, even when not listed itself.
    ProtectedControlManager().RegisterForm(&form);
    // The button was never registered itself; its caption is masked only because its form is.
    LogControlAction(button, QStringLiteral("Click"));
    EXPECT_EQ(Last(), "UI / fmKunde / btOK / PROTECTED / Click / TButton");
    LogControlAction(panel, QStringLiteral("Resize"));
    EXPECT_EQ(Last(), "UI / fmKunde / PROTECTED / TWinControl");
}

TEST_F(ActionLog, KeepsTheNewest1000AndIsSilentWithoutALog) {
    // Writes 0 to 1000, one line more than the cap of 1000. The newest, 1000, is then at index 0
    // and the oldest survivor, 1, at index 999.
    for (int i = 0; i < 1001; ++i) LogControlAction(nullptr, QString::number(i));
    const TStringList& lines = ControlActionLog()->Lines();
    ASSERT_EQ(lines.Count(), 1000);
    EXPECT_TRUE(lines[0].endsWith(" - UI / 1000"));
    EXPECT_TRUE(lines[999].endsWith(" - UI / 1"));  // line 0 went
    // Frees the log that the lines reference points into, so that reference must not be used from
    // here on.
    SetControlActionLog(nullptr);
    LogControlAction(button, QStringLiteral("Click"));  // no log: nothing, no crash
    EXPECT_EQ(ControlActionLog(), nullptr);
}

TEST_F(ActionLog, RegistryListsOnceAndGivesRectsInClientCoordinates) {
    TSRProtectedControlManager reg;
    reg.RegisterControl(edit);
    reg.RegisterControl(edit);
    // The null entry is accepted and adds nothing: the count below is two, the edit and the
    // button.
    reg.RegisterControls({button, nullptr});
    EXPECT_TRUE(reg.IsProtectedControl(edit));
    EXPECT_FALSE(reg.IsProtectedControl(check));
    EXPECT_FALSE(reg.IsProtectedControl(nullptr));
    // Moved after it was registered: the rectangles come from the bounds at the time of the call,
    // not from those at registration.
    button->SetBounds(1, 2, 30, 40);
    auto rects = reg.GetProtectedRects(&form);
    ASSERT_EQ(rects.size(), 2u);
    // The panel's offset is added to the edit's own position: 10 + 5 = 15 and 20 + 6 = 26. The
    // edit comes first because it was registered first.
    EXPECT_EQ(rects[0], QRect(15, 26, 50, 20));  // on the panel at 10,20
    EXPECT_EQ(rects[1], QRect(1, 2, 30, 40));
    reg.UnregisterControl(edit);  // listed once: one removal clears it
    EXPECT_FALSE(reg.IsProtectedControl(edit));
    {
        // Destroyed at the end of this block while still registered. With the edit removed above,
        // only the button's rectangle is left.
        TButton gone(&form);
        gone.SetParent(&form);
        reg.RegisterControl(&gone);
    }
    EXPECT_EQ(reg.GetProtectedRects(&form).size(), 1u);  // a freed control drops out
    form.resize(300, 200);
    // Once the form itself is registered, one rectangle over its whole client area replaces the
    // button's separate one.
    reg.RegisterForm(&form);
    rects = reg.GetProtectedRects(&form);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], QRect(0, 0, form.ClientWidth(), form.ClientHeight()));
    try {
        // A null form is reported by an exception that names the argument; returning normally
        // fails the test on the next line.
        reg.GetProtectedRects(nullptr);
        FAIL();
    } catch (const EArgumentNilException& e) {
        EXPECT_EQ(e.Message(), "Argument null: aForm");
    }
}
