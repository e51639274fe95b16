/*
 * Translates small forms built in code and compares the resulting captions, hints, lines and
 * widths. Most tests answer from a TFormTranslationItemList, so they need no language files; one
 * also runs without a list. Fixture supplies a form with Tag 12 holding a button, label, list
 * control, check box and menu, and a frame with Tag 40, which together cover the kinds of key the
 * translator builds.
 */
#include "ui/forms/QuorTranslator.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/winlabel.h"

namespace {

// A control with a string list and two collections, as memos, tree lists and headers have.
class TListControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    QStringList lines{"eins", "zwei"}, columns{"Name", "Preis"}, sections{"Kopf"};
    // The inherited properties come first and the control's own are added. Each has a getter and a
    // setter on the members, so the test can read the translated lists directly.
    void GetTextProperties(TTextProperties& list) override {
        TWinControl::GetTextProperties(list);
        list.push_back(TTextProperty::Lines(
            "Lines", [this] { return lines; }, [this](const QStringList& v) { lines = v; }));
        list.push_back(TTextProperty::Collection(
            "COLUMNS", "CAPTION", [this] { return columns; },
            [this](const QStringList& v) { columns = v; }));
        list.push_back(TTextProperty::Collection(
            "SECTIONS", "TEXT", [this] { return sections; },
            [this](const QStringList& v) { sections = v; }));
    }
};

struct Fixture {
    TForm form{nullptr};
    TButton* button;
    TLabel* label;
    TListControl* list;
    TFrame* frame;
    TButton* frameButton;
    TCheckBox* box;
    TMenuItem* item;
    // Every component is owned by the form or by something the form owns, which is how the
    // translator finds it and why nothing is deleted here.
    Fixture() {
        form.SetName("fmDemo");
        form.SetTag(12);
        form.SetCaption("Titel");
        button = new TButton(&form);
        button->SetName("Button1");
        button->SetCaption("OK");
        button->SetHint("Bestätigt");
        label = new TLabel(&form);
        label->SetName("Label1");
        label->SetCaption("Label1");  // equal to its name: never looked up
        list = new TListControl(&form);
        list->SetName("Tree");
        frame = new TFrame(&form);
        frame->SetName("frAddress");
        frame->SetTag(40);
        frameButton = new TButton(frame);
        frameButton->SetName("btSearch");
        frameButton->SetCaption("Suchen");
        box = new TCheckBox(&form);
        box->SetName("cbAll");
        box->SetCaption("Alle");
        // The width of 60 leaves 41 pixels for the caption, enough for "Alle" but narrow enough
        // for a longer translation to widen the box.
        box->SetBounds(0, 0, 60, 17);
        auto* menu = new TMainMenu(&form);
        menu->SetName("MainMenu1");
        item = new TMenuItem(menu);
        item->SetName("miFile");
        item->SetCaption("&Datei");
    }
};

}  // namespace

TEST(Translator, KeysOfFormsFramesListsAndCollections) {
    Fixture f;
    TFormTranslationItemList items;
    // The last two keys must stay unused: the label's caption equals its name, and a frame's
    // control is looked up neither under the form's number nor with the frame's name in front.
    const std::pair<int, const char*> keys[] = {{12, "Caption"},
                                                {12, "BUTTON1.CAPTION"},
                                                {12, "Button1.Hint"},
                                                {12, "Tree.Lines1"},
                                                {12, "Tree.COLUMNS1.CAPTION"},
                                                {12, "Tree.SECTIONS0.TEXT"},
                                                {40, "btSearch.Caption"},
                                                {12, "cbAll.Caption"},
                                                {12, "miFile.Caption"},
                                                {12, "Label1.Caption"},
                                                {12, "frAddress.btSearch.Caption"}};
    // Each translation is its own key in angle brackets, so a changed text shows which key was
    // found.
    for (const auto& [tag, key] : keys) items.Add(tag, key, QStringLiteral("<%1>").arg(key));
    TQuorTranslator t(&f.form);
    t.SetFormTranslationItemList(&items);
    t.SetTransForm(&f.form);
    EXPECT_EQ(t.Tag(), 12);
    t.Translate();

    EXPECT_EQ(f.form.Caption(), "<Caption>");
    EXPECT_EQ(f.button->Caption(), "<BUTTON1.CAPTION>");  // keys compare without case
    EXPECT_EQ(f.button->Hint(), "<Button1.Hint>");
    EXPECT_EQ(f.label->Caption(), "Label1");
    // Only index 1 has an entry, so the first line keeps its text; the columns below behave the
    // same way.
    EXPECT_EQ(f.list->lines, (QStringList{"eins", "<Tree.Lines1>"}));
    EXPECT_EQ(f.list->columns, (QStringList{"Name", "<Tree.COLUMNS1.CAPTION>"}));
    EXPECT_EQ(f.list->sections, (QStringList{"<Tree.SECTIONS0.TEXT>"}));
    // The frame's texts are numbered by its own Tag, without the form's prefix.
    EXPECT_EQ(f.frameButton->Caption(), "<btSearch.Caption>");
    EXPECT_EQ(f.item->Caption(), "<miFile.Caption>");
    // A check box grows to show its caption.
    const int text = QFontMetrics(f.box->font()).horizontalAdvance("<cbAll.Caption>");
    EXPECT_EQ(f.box->Width(), text + 19 + 5);
}

TEST(Translator, EmptyOrMissingAnswersKeepTheText) {
    Fixture f;
    TFormTranslationItemList items;
    // One entry matches but is empty, the other has the right key under a different form number.
    // Neither may change a text.
    items.Add(12, "Button1.Caption", QString());
    items.Add(13, "Caption", "andere Form");
    TQuorTranslator t(&f.form);
    t.SetFormTranslationItemList(&items);
    t.SetTransForm(&f.form);
    t.Translate();
    EXPECT_EQ(f.button->Caption(), "OK");
    EXPECT_EQ(f.form.Caption(), "Titel");
    // The caption did not change and still fits, so the box keeps its width.
    EXPECT_EQ(f.box->Width(), 60);

    // Without a list the program translator answers; none is installed here.
    TQuorTranslator plain(&f.form);
    plain.SetTransForm(&f.form);
    plain.Translate();
    EXPECT_EQ(f.frameButton->Caption(), "Suchen");
}

TEST(Translator, ItemListAndKeyLimit) {
    TFormTranslationItemList items;
    EXPECT_EQ(items.GetTranslationItem(1, QString()), nullptr);
    items.Add(1, QString(), "leer");
    items.Add(1, "a.caption", "erste");
    // Equal but for case to the key before it: the list keeps both, and the search below returns
    // the first.
    items.Add(1, "A.CAPTION", "zweite");
    ASSERT_NE(items.GetTranslationItem(1, QString()), nullptr);  // two empty keys are equal
    EXPECT_EQ(items.GetTranslationItem(1, "A.Caption")->Translation(), "erste");
    EXPECT_EQ(items.GetTranslationItem(2, "a.caption"), nullptr);

    // A key longer than the language files hold is cut to 255 characters.
    TForm form(nullptr);
    form.SetTag(3);
    auto* b = new TButton(&form);
    // The full key has 300 + 8 = 308 characters. Cut to 255 it consists of the letter b alone,
    // with ".Caption" gone entirely.
    b->SetName(QString(300, QLatin1Char('b')));
    b->SetCaption("x");
    TFormTranslationItemList cut;
    // The test shortens the key itself, because the list stores and compares keys as given and
    // only the translator cuts them.
    cut.Add(3, (b->Name() + ".Caption").left(255), "gekürzt");
    TQuorTranslator t(&form);
    t.SetFormTranslationItemList(&cut);
    t.SetTransForm(&form);
    t.Translate();
    EXPECT_EQ(b->Caption(), "gekürzt");
}

TEST(Translator, FrameworkLabelsTakeTheirCaptionThroughTheirOwnSetter) {
    TForm form(nullptr);
    form.SetTag(7);
    auto* label = new TQuorWinLabel(&form);
    label->SetName("lbName");
    label->SetAutoSize(true);
    label->SetCaption("Name");
    // The label sizes itself to its text, so a greater width afterwards shows that the translation
    // went through the label's setter and did not just replace a stored string.
    const int before = label->Width();
    TFormTranslationItemList items;
    items.Add(7, "lbName.Caption", "Bezeichnung des Artikels");
    TQuorTranslator t(&form);
    t.SetFormTranslationItemList(&items);
    t.SetTransForm(&form);
    t.Translate();
    EXPECT_EQ(label->Caption(), "Bezeichnung des Artikels");
    EXPECT_GT(label->Width(), before);  // sized to the new text
}
