/*
 * Tests the shell texts, the message boxes and the handling of dropped files. A message box blocks
 * its caller, so each test that opens one first sets up a driver with ReadAndPress; the driver
 * copies what the window shows into a ShownMessage and then answers it. The test compares that
 * copy after the call has returned. The text object is shared by the whole process, so the fixture
 * resets its language after each test.
 */
#include "app/TranslationResources.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "app/fmMain.h"
#include "app/test_ModalDriver.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Restores the shell-text language each test changes.
class ShellTexts : public ::testing::Test {
protected:
    // 2 is the language the object starts with.
    void TearDown() override { TranslationResources().SetLanguage(2); }
};

// A copy of what the window showed, since the window is already answered when the test looks at
// it.
struct ShownMessage {
    QString caption;
    QString text;
    bool hasIcon = false;
    QStringList buttons;
};

// Reads the open message window, then presses its button of that index (or closes it).
TModalDriver ReadAndPress(ShownMessage& shown, int pressIndex) {
    // shown is captured by reference and must outlive the driver; the tests therefore declare it
    // before the driver.
    return WhenModal([&shown, pressIndex](QWidget* w) {
        shown.caption = w->windowTitle();
        if (auto* text = w->findChild<TLabel*>(QStringLiteral("Text")))
            shown.text = text->Caption();
        // Records only that an icon exists, not which one.
        shown.hasIcon = w->findChild<TImage*>(QStringLiteral("Icon")) != nullptr;
        const auto buttons = w->findChildren<TButton*>();
        for (TButton* b : buttons) shown.buttons << b->Caption();
        // The captions are collected before this point because the press ends the message. A
        // negative index closes the window; any other must be a valid position in the button list.
        if (pressIndex < 0)
            w->close();
        else
            buttons.at(pressIndex)->Click();
    });
}

// Follows each step of the fallback. For language 1 and id 202 the German lookup is empty, so
// English gives "OK"; id 999 is in no dictionary and stays empty.
TEST_F(ShellTexts, FindFallsBackToEnglishAndThenToEmpty) {
    const struct {
        uint8_t language;
        int id;
        const char* text;
    } cases[] = {
        {3, 210, "Warning"},  // no French texts at all
        {1, 202, "OK"},       // no German "OK"
        {1, 210, "Warnung"},
        {1, 17, "Folgende Dateien werden nicht unterstützt: "},
        {2, 213, "Confirmation"},
        {0, 211, "Error"},  // an unknown language reads English
        {1, 999, ""},
        {3, 999, ""},
    };
    for (const auto& c : cases) {
        TranslationResources().SetLanguage(c.language);
        EXPECT_EQ(TranslationResources().Find(c.id), QString::fromUtf8(c.text))
            << int(c.language) << "/" << c.id;
    }
}

TEST_F(ShellTexts, FindWithArgumentsFormatsTheText) {
    TranslationResources().SetLanguage(1);
    // With no arguments and no placeholder the text comes back unchanged, trailing space included.
    EXPECT_EQ(TranslationResources().Find(17, {}), "Folgende Dateien werden nicht unterstützt: ");
    EXPECT_EQ(TranslationResources().Find(999, {}), "");
}

// Kinds 0 to 3 map to texts 210 to 213. 7 and -1 lie on either side of that range and must give
// neither caption nor icon, yet still show the OK button.
TEST_F(ShellTexts, TranslatedMessageTakesCaptionAndIconOfItsKind) {
    TranslationResources().SetLanguage(1);
    const struct {
        int kind;
        const char* caption;
        bool icon;
    } cases[] = {{0, "Warnung", true},     {1, "Fehler", true}, {2, "Information", true},
                 {3, "Bestätigung", true}, {7, "", false},      {-1, "", false}};
    for (const auto& c : cases) {
        ShownMessage shown;
        const TModalDriver user = ReadAndPress(shown, 0);
        // 0 is the result given to the OK button, so this also shows that the driver pressed it.
        EXPECT_EQ(ShowTranslatedMessage(QStringLiteral("Text"), c.kind, nullptr), 0);
        EXPECT_EQ(shown.caption, QString::fromUtf8(c.caption)) << c.kind;
        EXPECT_EQ(shown.hasIcon, c.icon) << c.kind;
        EXPECT_EQ(shown.text, "Text");
        EXPECT_EQ(shown.buttons, QStringList{"OK"}) << c.kind;
    }
}

// Yes gives 0 and No gives 5 whatever the language, so callers can compare numbers and not labels.
// Closing the window gives mrCancel, which differs from both.
TEST_F(ShellTexts, TaskMessageButtonsGiveTheirResults) {
    const struct {
        uint8_t language;
        int pressed;
        QStringList buttons;
        int result;
    } cases[] = {
        {2, 0, {"Yes", "No"}, 0},
        {2, 1, {"Yes", "No"}, 5},
        {1, 1, {"Ja", "Nein"}, 5},
        {2, -1, {"Yes", "No"}, mrCancel},  // closed without a button
    };
    for (const auto& c : cases) {
        TranslationResources().SetLanguage(c.language);
        ShownMessage shown;
        const TModalDriver user = ReadAndPress(shown, c.pressed);
        EXPECT_EQ(ShowTaskMessage("Caption", "Question?", tdiShield, nullptr, dbYesNo), c.result);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.caption, "Caption");
    }
}

TEST_F(ShellTexts, TaskMessageRefusesAnUnknownButtonSet) {
    try {
        // No driver is needed: set 2 is refused before a window opens.
        ShowTaskMessage("Caption", "Text", tdiNone, nullptr, 2);
        FAIL() << "no exception";
    } catch (const ENotSupportedException& e) {
        EXPECT_EQ(e.Message(), "Value 2 not supported by TDialogButtons.");
    }
    // Confirms that the exception left no modal window behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Builds the data of a drop: a path starting with "http" becomes a web address, any other a local
// file. The handler keeps only a plain pointer to it, so the caller must hold the result while the
// handler reads.
std::unique_ptr<QMimeData> Drop(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << (p.startsWith("http") ? QUrl(p) : QUrl::fromLocalFile(p));
    data->setUrls(urls);
    return data;
}

TEST(DroppedFiles, KeepDropOrderAndASecondDropReplacesTheList) {
    // The names are not in alphabetical order, so a handler that sorted them would fail here.
    auto first = Drop({"/tmp/c.xml", "/tmp/a.zbp", "/tmp/b.txt"});
    TDragNDropHandler handler(first.get());
    handler.DetermineDroppedFiles();
    EXPECT_EQ(handler.Filenames().ToQStringList(),
              (QStringList{"/tmp/c.xml", "/tmp/a.zbp", "/tmp/b.txt"}));
    // Only local files are files; a link from a browser is no file name.
    auto second = Drop({"http://example.invalid/x", "/tmp/d.dat"});
    TDragNDropHandler again(second.get());
    again.DetermineDroppedFiles();
    EXPECT_EQ(again.Filenames().ToQStringList(), QStringList{"/tmp/d.dat"});
}

// Sends the drag and drop events straight to the form, so the whole path from the drop to the
// message runs without a real drag.
TEST_F(ShellTexts, MainWindowReportsDroppedFilesAsNotSupported) {
    TranslationResources().SetLanguage(2);
    TfmMain form(nullptr);
    EXPECT_TRUE(form.acceptDrops());
    auto data = Drop({"/tmp/a.txt", "/tmp/b.txt"});
    ShownMessage shown;
    // Must be in place before the drop is sent, because the message opens inside that call and
    // waits for its button.
    const TModalDriver user = ReadAndPress(shown, 0);
    form.Show();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns only after the form has handled the drop and the message was answered, so
    // shown is filled by the next line.
    QApplication::sendEvent(&form, &drop);
    EXPECT_EQ(shown.text, "The following files are not supported: /tmp/a.txt, /tmp/b.txt");
    // "Warning" is text 210, the caption of message kind 0.
    EXPECT_EQ(shown.caption, "Warning");
}

}  // namespace
