/*
 * Checks the language dialog's layout, its list of three languages, the preselection taken from
 * the default locale and what each way of closing it answers. Every test gets its own form and
 * starts under an English default locale. The modal tests first arm a WhenModal driver and then
 * call execute, which blocks until the driver's act, run from the dialog's own event loop, ends
 * the dialog. The driver has to stay in a named local meanwhile, since its destructor stops the
 * poll. The last test goes through ChooseProgramLanguage and works on process-wide state as well:
 * ProgramLanguage and the language of TranslationResources.
 */
#include "app/fmSelectProgramLanguage.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <memory>

#include "app/TranslationResources.h"
#include "app/test_ModalDriver.h"
#include "foundation/Basics.h"

namespace {

class LanguageDialog : public ::testing::Test {
protected:
    // The default locale is process-wide and decides the preselected entry, so it is pinned
    // whatever the machine's own is, and TearDown puts the system's back for the tests after it.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Built by the member initializer, hence before SetUp has set the locale. The modal tests can
    // still change the locale later, because the preselection is expected to follow the one in
    // force at execute.
    std::unique_ptr<TfmSelectProgramLanguage> form =
        std::make_unique<TfmSelectProgramLanguage>(Application);
};

TEST_F(LanguageDialog, LooksAsDesigned) {
    EXPECT_EQ(form->Caption(), "Sprache / Language");
    EXPECT_EQ(form->ClientWidth(), 308);
    EXPECT_EQ(form->ClientHeight(), 138);
    EXPECT_EQ(form->Color(), TColor(11167292));
    EXPECT_EQ(form->pnlTitle->Color(), TColor(6697728));
    EXPECT_EQ(form->pnlTitle->geometry(), QRect(0, 0, 308, 49));
    EXPECT_EQ(form->lblGerman->Caption(), "Bitte wählen Sie eine Sprache:");
    EXPECT_EQ(form->lblEnglish->Caption(), "Please select a language:");
    EXPECT_EQ(form->cbLanguage->Style(), csDropDownList);
    EXPECT_EQ(form->cbLanguage->pos(), QPoint(16, 64));
    EXPECT_EQ(form->cbLanguage->width(), 281);
    EXPECT_EQ(form->btnOk->geometry(), QRect(72, 104, 75, 25));
    EXPECT_EQ(form->btnAbort->geometry(), QRect(160, 104, 75, 25));
    EXPECT_EQ(form->btnOk->ModalResult(), mrOk);
    EXPECT_EQ(form->btnAbort->ModalResult(), mrAbort);
    EXPECT_TRUE(form->ButtonClickDirekt());
    // Created with the application as owner, the form belongs to its creator.
    EXPECT_EQ(form->Owner(), nullptr);
}

TEST_F(LanguageDialog, FillsTheListInItsOrderAndFallsBackToEnglish) {
    FillLanguageList(form.get(), kLanguageFrench);
    ASSERT_EQ(form->cbLanguage->ItemCount(), 3);
    // Rows are not in the order of the codes: row 0 is English with code 2, row 1 Deutsch with
    // code 1. A row index therefore never stands in for a language code.
    const struct {
        const char* text;
        intptr_t code;
    } expected[] = {{"English", 2}, {"Deutsch", 1}, {"Français", 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->cbLanguage->Item(i), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(form->cbLanguage->ItemObject(i), expected[i].code);
    }
    EXPECT_EQ(form->cbLanguage->Text(), "Français");
    // 9 is the code of no row, so English is selected. The count staying at 3 shows that a second
    // fill replaces the rows instead of adding to them.
    FillLanguageList(form.get(), 9);
    EXPECT_EQ(form->cbLanguage->ItemCount(), 3);
    EXPECT_EQ(form->cbLanguage->Text(), "English");
}

TEST_F(LanguageDialog, PreselectsTheLocaleLanguageAndOkReturnsIt) {
    // Italian has no row of its own and stands for the locales that fall back to English.
    const struct {
        QLocale::Language locale;
        const char* shown;
        uint8_t code;
    } cases[] = {{QLocale::German, "Deutsch", 1},
                 {QLocale::French, "Français", 3},
                 {QLocale::Italian, "English", 2},
                 {QLocale::English, "English", 2}};
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(DefaultProgramLanguage(), c.code);
        QString shown;
        // Made anew in each round, since a poll ends after its one act, and made before execute,
        // which does not return until the act has clicked.
        const TModalDriver user = WhenModal([&](QWidget*) {
            shown = form->cbLanguage->Text();
            form->btnOk->Click();
        });
        // 0 is none of the codes 1 to 3, so the checks below can pass only if execute wrote a
        // result.
        uint8_t language = 0;
        EXPECT_TRUE(form->execute(language));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_EQ(language, c.code);
    }
}

TEST_F(LanguageDialog, OkReturnsTheChosenEntry) {
    const TModalDriver user = WhenModal([&](QWidget*) {
        // Row 1 is Deutsch, while the English locale preselects row 0, so the result cannot come
        // from the preselection.
        form->cbLanguage->SetItemIndex(1);
        form->btnOk->Click();
    });
    uint8_t language = 0;
    EXPECT_TRUE(form->execute(language));
    EXPECT_EQ(language, kLanguageGerman);
}

TEST_F(LanguageDialog, EnterInTheComboMovesToOkAndClicksIt) {
    const TModalDriver user = WhenModal([&](QWidget*) {
        form->cbLanguage->SetItemIndex(2);
        form->cbLanguage->setFocus();
        // The act clicks no button: Return in the combo has to end the dialog with OK by itself.
        QTest::keyClick(form->cbLanguage, Qt::Key_Return);
    });
    uint8_t language = 0;
    EXPECT_TRUE(form->execute(language));
    EXPECT_EQ(language, kLanguageFrench);
}

TEST_F(LanguageDialog, EveryOtherWayOutKeepsTheLocaleLanguage) {
    // German differs from the French row picked below, from the English fallback and from the
    // initial 0, so the code checked can only be the locale's. execute writes it even though it
    // answers false.
    QLocale::setDefault(QLocale(QLocale::German));
    const std::function<void()> ways[] = {
        [&] { form->btnAbort->Click(); },
        [&] { form->Close(); },
        [&] { QTest::keyClick(form->cbLanguage, Qt::Key_Escape); },
    };
    for (const auto& way : ways) {
        const TModalDriver user = WhenModal([&](QWidget*) {
            form->cbLanguage->SetItemIndex(2);  // a choice that must be dropped
            form->cbLanguage->setFocus();
            way();
        });
        uint8_t language = 0;
        EXPECT_FALSE(form->execute(language));
        EXPECT_EQ(language, kLanguageGerman);
        // The same form is executed again in the next round and has to be hidden by then.
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(LanguageDialog, TheChoiceIsTheShellTextsLanguageOnlyAndTheFrameworkKeepsItsOwn) {
    QLocale::setDefault(QLocale(QLocale::German));
    // Kept for the last line of the test, which hands the shared resources back as they were
    // found.
    const uint8_t before = TranslationResources().Language();
    for (const tLanguageEnum framework : {lg_Deutsch, lg_Hebraeisch}) {
        ProgramLanguage = framework;
        // Back to English in each round, or the French left by the first round would hide a second
        // one that changes nothing.
        TranslationResources().SetLanguage(kLanguageEnglish);
        // ChooseProgramLanguage supplies the dialog itself; its callback stores the pointer here
        // before the act, which reads it by reference, runs in the modal loop.
        TfmSelectProgramLanguage* shown = nullptr;
        const TModalDriver user = WhenModal([&](QWidget*) {
            // From "Deutsch" one down to "Français", and Enter clicks OK.
            QTest::keyClick(shown->cbLanguage, Qt::Key_Down);
            QTest::keyClick(shown->cbLanguage, Qt::Key_Return);
        });
        uint8_t language = 0;
        EXPECT_TRUE(ChooseProgramLanguage(Application, language,
                                          [&](TfmSelectProgramLanguage* d) { shown = d; }));
        EXPECT_EQ(language, kLanguageFrench);
        EXPECT_EQ(TranslationResources().Language(), kLanguageFrench);
        EXPECT_EQ(TranslationResources().Find(211), QStringLiteral("Error"));
        EXPECT_EQ(ProgramLanguage, framework);
        EXPECT_EQ(IsProgramLanguageRightToLeft(), framework == lg_Hebraeisch);
    }
    // Cancelled: the shell texts keep their language.
    TfmSelectProgramLanguage* shown = nullptr;
    const TModalDriver user =
        WhenModal([&](QWidget*) { QTest::keyClick(shown->cbLanguage, Qt::Key_Escape); });
    uint8_t language = 0;
    EXPECT_FALSE(ChooseProgramLanguage(Application, language,
                                       [&](TfmSelectProgramLanguage* d) { shown = d; }));
    // French is left over from the loop's last round. A cancelled dialog that applied the locale's
    // German would show up here.
    EXPECT_EQ(TranslationResources().Language(), kLanguageFrench);
    ProgramLanguage = lg_Deutsch;
    TranslationResources().SetLanguage(before);
}

}  // namespace
