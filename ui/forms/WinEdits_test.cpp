/*
 * Drives the edits, check boxes and buttons as live Qt widgets, feeding them by code, key events,
 * mouse or clipboard and checking the resulting text, variables, pixels and log lines. Values pass
 * between a control and a variable through the Update methods: ud_get takes the control's content,
 * ud_set shows the variable, ud_clear resets the control. An attached wrapper takes part in this,
 * since its IsPrimary together with the form's dialog state decides whether ud_get may write, and
 * it hears changes before the control's own handler. Some tests switch process-wide state such as
 * the style hook, the colours or the action log, and must put it back before they end.
 */
#include "ui/forms/WinEdits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>

#include "foundation/Basics.h"
#include "platform/vcl/Forms.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/winlabel.h"

namespace {

// A dialog in a given state whose wrapper calls one control the primary key.
class StateForm : public TForm, public TDialogStateSource {
public:
    StateForm() : TForm(nullptr) {}
    TDialogState DialogState() const override { return state; }
    // Read anew at each exchange, so a test can change it after the controls have been attached to
    // the form.
    TDialogState state = dsEdit;
};

class PrimaryWrapper : public TQuorCustomFormWrapper {
public:
    // Compares addresses, so no control counts as the key while primary is still null.
    bool IsPrimary(TControl* c) override { return c == primary; }
    TControl* primary = nullptr;
};

// Two edits with the same form and wrapper go through four dialog states. They differ only in
// which one the wrapper names as key, so a different outcome can come from nothing but the gate.
TEST(WinEdits, PrimaryKeysAreReadBackOnlyWhileInsertingOrCopying) {
    StateForm form;
    PrimaryWrapper wrapper;
    TQuorWinEdit key(nullptr), name(nullptr);
    key.setParent(&form);
    name.setParent(&form);
    key.SetWrapper(&wrapper);
    name.SetWrapper(&wrapper);
    wrapper.primary = &key;
    struct Case {
        TDialogState state;
        // Whether ud_get may overwrite the variable behind the key edit in this state.
        bool keyRead;
    } cases[] = {{dsNone, false}, {dsEdit, false}, {dsInsert, true}, {dsCopy, true}};
    for (const Case& c : cases) {
        form.state = c.state;
        // Edit and variable start with different values in every round, so a blocked read leaves
        // "K1" and a performed one gives "K2".
        key.SetText(QStringLiteral("K2"));
        name.SetText(QStringLiteral("N2"));
        QString k = QStringLiteral("K1"), n = QStringLiteral("N1");
        key.UpdateVar(k, ud_get);
        name.UpdateVar(n, ud_get);
        EXPECT_EQ(k, c.keyRead ? "K2" : "K1") << c.state;
        EXPECT_EQ(n, "N2") << c.state;
        // Showing and clearing always pass the gate.
        k = QStringLiteral("K3");
        key.UpdateVar(k, ud_set);
        EXPECT_EQ(key.Text(), "K3");
        // This form returns the result instead of writing to a variable. The edit shows "K3" by
        // now, so an open gate returns "K3" and a closed one hands back the "v" passed in.
        EXPECT_EQ(key.UpdateString(QStringLiteral("v"), ud_get), c.keyRead ? "K3" : "v");
    }
    // The wrapper sees every change before the edit's own handler.
    std::vector<std::string> calls;
    // The wrapper comes off before OnChange is assigned and goes on again afterwards, so here it
    // has to take over a handler that already exists.
    name.SetWrapper(nullptr);
    name.OnChange = [&](TObject*) { calls.push_back("own"); };
    name.SetWrapper(&wrapper);
    wrapper.OnComponentChange = [&](TObject*) { calls.push_back("wrapper"); };
    name.SetText(QStringLiteral("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"wrapper", "own"}));
    // Detaching must leave the edit with its own handler alone, which the single "own" below
    // shows.
    name.SetWrapper(nullptr);
    calls.clear();
    name.SetText(QStringLiteral("y"));
    EXPECT_EQ(calls, (std::vector<std::string>{"own"}));
    // SetWrapper(nullptr) has already signed the edit off, so a second attempt finds nothing and
    // returns false.
    EXPECT_FALSE(wrapper.UnregisterComp(&name));
}

// Each integer form of the bit exchange behaves alike, the grey box included.
template <class T>
void CheckBitForm(const char* name) {
    TQuorWinCheckbox box(nullptr);
    // Two bits, 0x0100 and 0x0004, so the table can also cover a variable in which only part of
    // the mask is set.
    const uint16_t bit = 0x0104;
    // Shares no bit with the mask. Together they give 0x0B06, and taking the mask away again must
    // leave exactly 0x0A02.
    const T others = T(0x0A02);
    // The box counts as checked only if the whole mask is set: ud_set with 0x0B02 shows it
    // unchecked. In the same way an unchecked box removes the mask only where it was complete, so
    // 0x0B06 becomes 0x0A02 but 0x0A06 stays as it is. ud_clear sets the entire variable to 0,
    // foreign flags included.
    struct Case {
        TCheckBoxState state;
        // It is this mode that protects the variable, not the grey state: a grey box without it
        // turns 0x0B06 into 0x0A02 just as an unchecked one does.
        bool differentValues;
        tUpdateDir dir;
        T start;
        T expect;
        TCheckBoxState stateAfter;
    } cases[] = {
        {cbChecked, false, ud_get, others, T(others | bit), cbChecked},
        {cbUnchecked, false, ud_get, T(others | bit), others, cbUnchecked},
        {cbUnchecked, false, ud_get, T(others | 0x0004), T(others | 0x0004), cbUnchecked},
        {cbGrayed, true, ud_get, T(others | bit), T(others | bit), cbGrayed},
        {cbGrayed, true, ud_get, others, others, cbGrayed},
        {cbGrayed, false, ud_get, T(others | bit), others, cbGrayed},
        {cbUnchecked, false, ud_set, T(others | bit), T(others | bit), cbChecked},
        {cbChecked, false, ud_set, T(others | 0x0100), T(others | 0x0100), cbUnchecked},
        {cbChecked, false, ud_clear, T(others | bit), T(0), cbUnchecked},
    };
    for (const Case& c : cases) {
        // The mode is switched off first so that a round doesn't inherit it from the one before,
        // and on again only after the state has been set.
        box.SetDifferentValuesMode(false);
        box.SetState(c.state);
        if (c.differentValues) box.SetDifferentValuesMode(true);
        T v = c.start;
        // True is expected for every row, also where the variable stays as it was, so the result
        // doesn't tell whether something changed.
        EXPECT_TRUE(box.UpdateVar(v, bit, c.dir));
        EXPECT_EQ(v, c.expect) << name << " dir " << c.dir << " state " << c.state;
        EXPECT_EQ(box.State(), c.stateAfter) << name;
    }
}

TEST(WinEdits, CheckBoxBitFormsKeepFlagsTheUserDidNotTouch) {
    // The same table serves all three types. Its largest value, 0x0B06, fits int16_t without
    // touching the sign bit.
    CheckBitForm<uint16_t>("uint16");
    CheckBitForm<uint32_t>("uint32");
    CheckBitForm<int16_t>("int16");
    // The Byte form with a byte mask.
    TQuorWinCheckbox box(nullptr);
    // The top bit is the one exchanged, and bit 0 stands for a flag that belongs to someone else.
    uint8_t b = 0x81;
    // With differing values the read leaves 0x81 untouched, although the box isn't checked.
    box.SetDifferentValuesMode(true);
    box.UpdateVar(b, uint8_t(0x80), ud_get);
    EXPECT_EQ(b, 0x81);
    // Out of the mode and unchecked, the box removes 0x80 from 0x81 and leaves 0x01.
    box.SetDifferentValuesMode(false);
    box.SetChecked(false);
    box.UpdateVar(b, uint8_t(0x80), ud_get);
    EXPECT_EQ(b, 0x01);
    // Clearing wipes bit 0 as well, although the mask names only the top bit.
    box.UpdateVar(b, uint8_t(0x80), ud_clear);
    EXPECT_EQ(b, 0);
    // Returns the new value instead of changing a variable. The clear above left the box
    // unchecked, so 0x13 loses 0x10 and gives 0x03, and the checked box below adds it again.
    EXPECT_EQ(box.UpdateBitValue(0x13, 0x10, ud_get), 0x03u);
    box.SetChecked(true);
    EXPECT_EQ(box.UpdateBitValue(0x03, 0x10, ud_get), 0x13u);
    // The state as text: "1" for checked, while a box with differing values gives "2" in a later
    // test.
    EXPECT_EQ(box.GetStateText(), "1");
}

// With invers set, a checked box stands for false. That holds in each direction: ud_set with true
// unchecks the box, and ud_clear sets the variable to false and therefore leaves the box checked.
TEST(WinEdits, CheckBoxBooleans) {
    TQuorWinCheckbox box(nullptr);
    struct Case {
        bool invers;
        tUpdateDir dir;
        // Box before, variable before, variable after, box after. In the ud_get rows the box
        // itself must not move.
        bool checked, start, expect, checkedAfter;
    } cases[] = {
        {false, ud_get, true, false, true, true},    {true, ud_get, true, true, false, true},
        {false, ud_set, false, true, true, true},    {true, ud_set, true, true, true, false},
        {false, ud_clear, true, true, false, false}, {true, ud_clear, false, true, false, true},
    };
    for (const Case& c : cases) {
        box.SetChecked(c.checked);
        bool v = c.start;
        box.UpdateVar(v, c.invers, c.dir);
        EXPECT_EQ(v, c.expect) << c.invers << " " << c.dir;
        EXPECT_EQ(box.Checked(), c.checkedAfter) << c.invers << " " << c.dir;
    }
    // While values differ both forms hand back the argument they were given, true as well as
    // false, whatever the box shows.
    box.SetDifferentValuesMode(true);
    EXPECT_TRUE(box.UpdateBoolean(true, ud_get));
    EXPECT_FALSE(box.UpdateBooleanInverse(false, ud_get));
}

// Types each character as the keyboard brings it (one key event with the character's text).
void Type(QWidget* w, const QString& text) {
    // Goes by code points, not QChars, so a character outside the basic plane arrives as one event
    // carrying both halves of its surrogate pair.
    for (char32_t cp : text.toUcs4()) {
        const QString t = QString::fromUcs4(&cp, 1);
        // Key code 0 names no key, which leaves the text alone to carry the input.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, t);
        // sendEvent delivers before it returns, so the events can live on the stack.
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, t);
        QCoreApplication::sendEvent(w, &release);
    }
}

// The limit counts UTF-8 bytes and must give the same result whether text is set by code, typed or
// pasted, as these ways enter the edit differently.
TEST(WinEdits, Utf8LimitNeverSplitsACharacter) {
    TForm form(nullptr);
    form.resize(300, 100);
    TQuorWinEdit edit(nullptr);
    edit.setParent(&form);
    form.show();
    edit.setFocus();
    const QString four = QString::fromUcs4(U"\U0001F600");  // four UTF-8 bytes
    const auto valid = [](const QString& s) {
        const QByteArray b = s.toUtf8();
        return QString::fromUtf8(b).toUtf8() == b && !s.contains(QChar::ReplacementCharacter);
    };
    struct Case {
        // In UTF-8 "ä" takes two bytes and "€" three. So "abcä" is five bytes long: a limit of 5
        // keeps it, and a limit of 4 drops the whole "ä" and leaves "abc", not three letters and
        // half a character.
        int max;
        QString text;
        QString expect;
    } cases[] = {
        {4, QStringLiteral("abcä"), QStringLiteral("abc")},
        {5, QStringLiteral("abcä"), QStringLiteral("abcä")},
        {5, QStringLiteral("ab€"), QStringLiteral("ab€")},
        {4, QStringLiteral("ab€"), QStringLiteral("ab")},
        {6, QStringLiteral("ab") + four, QStringLiteral("ab") + four},
        {5, QStringLiteral("ab") + four, QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        // A VCL edit reads 0 as no limit, so the old limit has no say while the edit is emptied
        // for the next case.
        edit.SetMaxLength(0);
        edit.clear();
        edit.SetMaxLength(c.max);
        // By code.
        edit.SetText(c.text);
        EXPECT_EQ(edit.Text(), c.expect) << "code " << c.max;
        // Typed.
        edit.clear();
        // Here the text grows one character at a time, so the one that would pass the limit has to
        // be refused as a whole.
        Type(&edit, c.text);
        EXPECT_EQ(edit.Text(), c.expect) << "typed " << c.max;
        EXPECT_TRUE(valid(edit.Text()));
        // Pasted.
        edit.clear();
        // Replaces what the clipboard held before, and the test doesn't restore it.
        QGuiApplication::clipboard()->setText(c.text);
        edit.paste();
        EXPECT_EQ(edit.Text(), c.expect) << "pasted " << c.max;
    }
    // The stored bytes are cut at a whole character too.
    edit.SetMaxLength(0);
    edit.SetText(QStringLiteral("xxä"));
    // The field has room for three bytes, but "xxä" needs four. Cutting at three would keep the
    // first byte of "ä", so only "xx" is stored.
    ShortString<3> s;
    edit.UpdateVarUTF8SS(s, ud_get);
    EXPECT_EQ(s.Bytes(), QByteArray("xx"));
    // One byte for "a" and two for "ä" fill the field exactly, and nothing may be lost when it is
    // shown.
    s = QByteArray("a\xc3\xa4");
    edit.UpdateVarUTF8SS(s, ud_set);
    EXPECT_EQ(edit.Text(), QStringLiteral("aä"));
    // A key field counts characters from then on.
    ShortString<3> key;
    edit.UpdateVarKey(key, ud_get);
    // The exchange with a key field has a lasting side effect: it takes the edit out of its UTF-8
    // mode.
    EXPECT_FALSE(edit.utf8());
    // Key fields hold DOS bytes, so "aä" takes two bytes here and not the three it needs in UTF-8.
    EXPECT_EQ(key.Bytes(), TextToDosBytes(QStringLiteral("aä"), false));
}

// The short-string fields of stored records: the system code page, and stored master-data
// text (UTF-8 written, DOS or UTF-8 bytes read), each cut to the field's size.
TEST(WinEdits, ShortFieldsInTheSystemCodePageAndAsStoredText) {
    // Form and wrapper are attached from the start, but primary stays null until the last part, so
    // the gate is open for the exchanges before it.
    StateForm form;
    PrimaryWrapper wrapper;
    TQuorWinEdit edit(nullptr);
    edit.setParent(&form);
    edit.SetWrapper(&wrapper);

    // Windows-1252: one byte a character, a character it lacks becomes "?".
    ShortString<4> ansi("old");
    // Five characters for four bytes: "Mü€ß" fills the field and the "λ" is cut off before it
    // could become a "?".
    edit.SetText(QStringLiteral("Mü€ßλ"));
    edit.UpdateVarSS(ansi, ud_get);
    EXPECT_EQ(ansi.Bytes(), QByteArray("M\xfc\x80\xdf"));
    edit.SetText(QStringLiteral("aλ"));
    // UpdateVar on a short string uses the system code page too, and here the "λ" fits in and
    // shows up as "?".
    edit.UpdateVar(ansi, ud_get);
    EXPECT_EQ(ansi.Bytes(), QByteArray("a?"));
    ansi = QByteArray("\xc4x\x80");
    edit.UpdateVarSS(ansi, ud_set);
    EXPECT_EQ(edit.Text(), QStringLiteral("Äx€"));
    // Clearing empties both sides, the stored field and the edit.
    edit.UpdateVarSS(ansi, ud_clear);
    EXPECT_TRUE(ansi.IsEmpty());
    EXPECT_TRUE(edit.Text().isEmpty());

    // Stored text: UTF-8 back, DOS bytes (cp850 "ü" is 0x81) or UTF-8 shown.
    QByteArray dos(
        "\x81"
        "ber");
    // The literal above is in two pieces because "b" and "e" are hex digits and would otherwise
    // join the escape. A lone 0x81 isn't valid UTF-8, so the bytes are read as DOS text.
    edit.UpdateVarDos(dos, ud_set);
    EXPECT_EQ(edit.Text(), QStringLiteral("über"));
    // Reading back changes the encoding of the variable: four DOS bytes come back as five bytes of
    // UTF-8.
    edit.UpdateVarDosStr(dos, ud_get);
    EXPECT_EQ(dos, QStringLiteral("über").toUtf8());
    // A short field never keeps half a character.
    ShortString<3> shortDos;
    edit.SetText(QStringLiteral("aöü"));
    // "aö" takes exactly three bytes and stays whole, and the "ü" finds no room.
    edit.UpdateVarDosSS(shortDos, ud_get);
    EXPECT_EQ(shortDos.Bytes(), QByteArray("a\xc3\xb6"));
    // The "ö" would need bytes three and four, so the text ends before it. The "z" must not move
    // up into the free byte.
    edit.SetText(QStringLiteral("xyöz"));
    edit.UpdateVarDosSS(shortDos, ud_get);
    EXPECT_EQ(shortDos.Bytes(), QByteArray("xy"));
    shortDos = QByteArray("\x81");
    edit.UpdateVarDosSS(shortDos, ud_set);
    EXPECT_EQ(edit.Text(), QStringLiteral("ü"));
    edit.UpdateVarDosSS(shortDos, ud_clear);
    EXPECT_TRUE(shortDos.IsEmpty());

    // The primary-key gate holds for every one of them.
    wrapper.primary = &edit;
    // In this state the key may not be read, so the three variables have to keep the letters they
    // start with.
    form.state = dsEdit;
    edit.SetText(QStringLiteral("new"));
    ShortString<8> a("A"), d("D");
    QByteArray b("B");
    edit.UpdateVarSS(a, ud_get);
    edit.UpdateVarDosSS(d, ud_get);
    edit.UpdateVarDos(b, ud_get);
    EXPECT_EQ(a.Bytes(), "A");
    EXPECT_EQ(d.Bytes(), "D");
    EXPECT_EQ(b, "B");
    // Inserting opens the gate again for the same edit and the same text.
    form.state = dsInsert;
    edit.UpdateVarSS(a, ud_get);
    EXPECT_EQ(a.Bytes(), "new");
}

namespace {

// A list of 16 x 16 pictures, each of one colour.
void FillList(TImageList& list, std::initializer_list<QColor> colours) {
    for (const QColor& c : colours) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(c);
        // Pictures take their index from the order of the colours: the list filled with red and
        // blue has red at 0 and blue at 1.
        list.AddImage(image);
    }
}

// Renders the widget and takes its middle pixel, which lies inside a centred 16 x 16 picture. The
// widget's coordinates are used as pixel coordinates, which fits a device pixel ratio of 1.
QColor Centre(QWidget* w) {
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

// A colour without hue, which is how a greyed red picture can be told from the red one whatever
// its brightness.
bool IsGrey(const QColor& c) { return c.red() == c.green() && c.green() == c.blue(); }

}  // namespace

TEST(WinEdits, ButtonsDrawListPicturesAndTheirDisabledForm) {
    TForm form(nullptr);
    form.resize(200, 100);
    TImageList normal(nullptr), selected(nullptr);
    // On the heap, unlike the other two lists, because it is deleted while a button still refers
    // to it.
    auto* disabledList = new TImageList(nullptr);
    FillList(normal, {Qt::red, Qt::blue});
    FillList(selected, {Qt::green});
    FillList(*disabledList, {Qt::yellow});

    TQuorWinBitBtn bit(nullptr);
    bit.SetParent(&form);
    bit.SetBounds(10, 10, 40, 30);
    bit.SetImages(&normal);
    bit.SetImageIndex(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(Centre(&bit), QColor(Qt::red));
    bit.SetEnabled(false);
    // No disabled index is set yet, so the button greys the picture of its ordinary index.
    EXPECT_TRUE(IsGrey(Centre(&bit)));
    // A disabled index picks its own picture from the same list, and that one is drawn in full
    // colour.
    bit.SetImageIndexDisabled(1);
    EXPECT_EQ(Centre(&bit), QColor(Qt::blue));
    bit.SetEnabled(true);
    bit.SetImageIndex(5);  // outside the list: the plain button
    EXPECT_NE(Centre(&bit), QColor(Qt::red));
    bit.SetImageIndex(0);
    bit.SetCaption(QStringLiteral("OK"));  // a caption shows instead
    EXPECT_NE(Centre(&bit), QColor(Qt::red));

    TQuorWinSpeedButton speed(nullptr);
    speed.SetParent(&form);
    speed.SetBounds(60, 10, 30, 30);
    speed.SetImageList(&normal);
    speed.SetImageListSelected(&selected);
    speed.SetImageIndex(0);
    speed.show();
    EXPECT_EQ(Centre(&speed), QColor(Qt::red));
    // Held down by the mouse it shows the selected list.
    QTest::mousePress(&speed, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_TRUE(speed.isDown());
    EXPECT_EQ(Centre(&speed), QColor(Qt::green));
    QTest::mouseRelease(&speed, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(Centre(&speed), QColor(Qt::red));
    // Disabled: greyed, then the disabled index, then the disabled list before both.
    speed.SetEnabled(false);
    EXPECT_TRUE(IsGrey(Centre(&speed)));
    speed.SetImageIndexDisabled(1);
    EXPECT_EQ(Centre(&speed), QColor(Qt::blue));
    // The disabled list has a single picture, so the yellow can only come from the ordinary index
    // 0, not from the disabled index 1.
    speed.SetImageListDisabled(disabledList);
    EXPECT_EQ(Centre(&speed), QColor(Qt::yellow));
    // A freed list is no longer drawn.
    delete disabledList;
    // The button must notice the deletion by itself, and then falls back to the disabled index in
    // its normal list.
    EXPECT_EQ(speed.ImageListDisabled(), nullptr);
    EXPECT_EQ(Centre(&speed), QColor(Qt::blue));
    // With a fixed origin the picture covers pixels 0 to 15 both ways, so (2, 2) lies on it and
    // (20, 20) beside it.
    speed.SetOrigin(QPoint(0, 0));
    const QImage shot = speed.grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(20, 20), QColor(Qt::blue));
}

// Follows one edit through its title, its unit and its grey states. The steps build on each other,
// so their order matters.
TEST(WinEdits, TitleAndUnitLabelsAndGreyStates) {
    TForm form(nullptr);
    form.resize(400, 100);
    TQuorWinEdit edit(nullptr);
    edit.setParent(&form);
    edit.setGeometry(150, 20, 100, 21);
    form.show();
    // The labels are made on demand: an edit without a title has none.
    EXPECT_EQ(edit.TitleLabel(), nullptr);
    edit.SetAutoTitleDist(true);
    EXPECT_EQ(edit.TitleDist(), 0);  // no title, no distance
    edit.SetAutoTitleDist(false);
    // A fixed distance is set only after the automatic one is off, and it counts from the left
    // edge of the title to the left edge of the edit.
    edit.SetTitleDist(96);
    edit.SetTitle(QStringLiteral("Breite"));
    edit.SetExtension(QStringLiteral("mm"));
    ASSERT_NE(edit.TitleLabel(), nullptr);
    ASSERT_NE(edit.ExtensionLabel(), nullptr);
    // The title starts at 54 and is 91 wide, so it ends at 145 and leaves a gap of 5 before the
    // edit at 150.
    EXPECT_EQ(edit.TitleLabel()->x(), 150 - 96);
    EXPECT_EQ(edit.TitleLabel()->width(), 96 - 5);
    EXPECT_EQ(edit.ExtensionLabel()->x(), 150 + 100 + 5);
    // The width of the edit, the gap of 5 and the unit label. The title on the left isn't counted.
    EXPECT_EQ(edit.OccupiedWidth(), 105 + edit.ExtensionLabel()->width());
    edit.SetAutoTitleDist(true);
    // The automatic distance is the title's own width plus the same gap of 5.
    EXPECT_EQ(edit.TitleDist(), edit.TitleLabel()->width() + 5);
    // Both labels must follow a plain Qt move, not only a change through the VCL setters.
    edit.move(160, 30);
    EXPECT_EQ(edit.ExtensionLabel()->x(), 160 + 100 + 5);
    // Title and edit share their vertical middle, here 30 + 10 = 40 in whole pixels.
    EXPECT_EQ(edit.TitleLabel()->y() + edit.TitleLabel()->height() / 2, 30 + 21 / 2);
    // Grey while disabled or read-only (unless read-only stays white); a disabled edit is valid.
    edit.SetNeedEdit(true);
    edit.SetNotValidMessage(false);
    edit.clear();
    EXPECT_FALSE(edit.Valid());
    EXPECT_EQ(edit.NotValidText(), "Es muß ein Wert eingegeben werden!");
    // A missing value alone doesn't change the colour.
    EXPECT_EQ(edit.Color(), clWindow);
    edit.SetReadOnly(true);
    EXPECT_EQ(edit.Color(), clBtnFace);
    edit.SetShowReadonlyGray(false);
    EXPECT_EQ(edit.Color(), clWindow);
    // Disabled outranks the switch that keeps a read-only edit white, so the edit turns grey
    // again.
    edit.SetEnabled(false);
    EXPECT_EQ(edit.Color(), clBtnFace);
    EXPECT_FALSE(edit.TitleLabel()->isEnabled());
    EXPECT_TRUE(edit.Valid());
}

// Linked controls follow the edit's own Enabled and Visible, not those of its parent.
TEST(WinEdits, LinkedControlsFollowTheEdit) {
    TForm form(nullptr);
    form.resize(400, 120);
    // A container between form and edit, so that a parent can be switched without touching the
    // edit itself.
    auto* box = new TWinControl(&form);
    box->SetParent(&form);
    box->SetBounds(0, 0, 400, 120);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(box);
    edit->SetBounds(150, 20, 100, 21);
    auto* unit = new TLabel(&form);
    unit->SetParent(box);
    auto* other = new TLabel(&form);
    other->SetParent(box);
    edit->SetConnLabel1(unit);
    edit->SetConnLabel5(other);
    // Places end at 5, and a number beyond that throws instead of being ignored.
    EXPECT_THROW(edit->SetConnLabel(6, unit), ERangeError);
    form.show();
    edit->SetEnabled(false);
    EXPECT_FALSE(unit->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    edit->SetEnabled(true);
    EXPECT_TRUE(unit->isEnabled());
    edit->SetVisible(false);
    EXPECT_FALSE(unit->Visible());
    edit->SetVisible(true);
    EXPECT_TRUE(unit->Visible());
    // A parent switched off leaves the linked controls' own states as they were.
    other->SetEnabled(false);
    // Qt tells children when their parent is enabled or disabled. An edit that passed this on
    // would switch the other label back on here, although it was turned off by itself.
    box->SetEnabled(false);
    box->SetEnabled(true);
    EXPECT_FALSE(other->Enabled());
    // The same for visibility: the label must not be left hidden after its container has been
    // hidden and shown.
    box->SetVisible(false);
    box->SetVisible(true);
    EXPECT_TRUE(unit->Visible());
    // A freed linked control leaves its place.
    delete unit;
    EXPECT_EQ(edit->ConnLabel1(), nullptr);
    // Disabling walks the linked controls once more, now past the place of the deleted label, and
    // the others must keep theirs.
    edit->SetEnabled(false);
    EXPECT_EQ(edit->ConnLabel5(), other);
    // ViewEnabled keeps the enabled state as it is.
    edit->SetViewEnabled(true);
    EXPECT_TRUE(edit->ViewEnabled());
    EXPECT_FALSE(edit->Enabled());
}

TEST(WinEdits, RightAlignedTextAndOccupiedWidthMessage) {
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.resize(400, 100);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetRightAlign(true);
    EXPECT_TRUE(edit->RightAlign());
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    form.show();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12"));
    // The typed text ends at the right edge.
    const QImage shot = edit->grab().toImage();
    // Starts at the full width, meaning no ink found yet. Columns are searched from the left and
    // the first pixel darker than grey 100 ends both loops; four rows at top and bottom are left
    // out to keep the border's horizontal lines away.
    int firstInk = shot.width();
    for (int x = 0; x < shot.width() && firstInk == shot.width(); ++x)
        for (int y = 4; y < shot.height() - 4; ++y)
            if (qGray(shot.pixel(x, y)) < 100) {
                firstInk = x;
                break;
            }
    EXPECT_GT(firstInk, shot.width() / 2);
    // The message answers the occupied width: 100 for the edit alone, and with a unit the gap of 5
    // and the label on top.
    EXPECT_EQ(edit->Perform(QM_CONTENTWIDTH), 100);
    edit->SetExtension(QStringLiteral("mm"));
    EXPECT_EQ(edit->Perform(QM_CONTENTWIDTH), 105 + edit->ExtensionLabel()->width());
}

TEST(WinEdits, Utf8StringExchange) {
    TQuorWinEdit edit(nullptr);
    const QByteArray stored = QStringLiteral("Tür").toUtf8();
    // When showing, the argument comes back unchanged, so a caller can assign the result in every
    // direction.
    EXPECT_EQ(edit.UpdateUTF8String(stored, ud_set), stored);
    EXPECT_EQ(edit.Text(), QStringLiteral("Tür"));
    edit.SetText(QStringLiteral("Größe"));
    EXPECT_EQ(edit.UpdateUTF8String(stored, ud_get), QStringLiteral("Größe").toUtf8());
    // At most 255 bytes, never half a character.
    edit.SetText(QString(200, QChar(0x00E4)));
    // The text needs 400 bytes. As 255 is odd and every "ä" takes two bytes, 127 of them fit,
    // which makes 254.
    const QByteArray cut = edit.UpdateUTF8String(QByteArray(), ud_get);
    EXPECT_EQ(cut.size(), 254);
    EXPECT_EQ(QString::fromUtf8(cut), QString(127, QChar(0x00E4)));
    // Unlike the forms that work on a variable, clearing here empties only the edit and returns
    // the stored bytes as they were.
    EXPECT_EQ(edit.UpdateUTF8String(stored, ud_clear), stored);
    EXPECT_TRUE(edit.Text().isEmpty());
}

// The check box as a control of a dialog editing several records at once.
TEST(WinEdits, CheckBoxAsMultiSelectComponent) {
    TForm form(nullptr), other(nullptr);
    form.resize(200, 100);
    auto* box = new TQuorWinCheckbox(&form);
    box->SetParent(&form);
    box->SetCaption(QStringLiteral("Aktiv"));
    box->setGeometry(10, 10, 150, 20);
    // The calls go through the interface, so it and the box itself must agree on parent and state.
    IMultiSelectComponent* multi = box;
    EXPECT_EQ(multi->GetParentControl(), &form);
    multi->SetDifferentValuesMode(true);
    EXPECT_EQ(multi->GetStateText(), "2");
    form.show();
    // The point lies on the box at the left end of the control. A real click has to end the
    // undecided state, and the test leaves open which state follows.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_NE(multi->GetStateText(), "2");
    multi->SetParentControl(&other);
    EXPECT_EQ(box->parentWidget(), &other);
    EXPECT_EQ(multi->GetParentControl(), &other);
}

// The wrapper sees every change, also when the edit's handler is replaced after it was set.
TEST(WinEdits, WrapperKeepsAHandlerAssignedLater) {
    TForm form(nullptr);
    form.resize(200, 100);
    // On the heap so that it can be freed before the controls that refer to it.
    auto* wrapper = new TQuorCustomFormWrapper(&form);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 100, 21);
    auto* box = new TQuorWinCheckbox(&form);
    box->SetParent(&form);
    box->SetCaption(QStringLiteral("Aktiv"));
    box->setGeometry(10, 40, 150, 20);
    // Attached before the handlers are assigned, so a later assignment must not push the wrapper
    // out.
    edit->SetWrapper(wrapper);
    box->SetWrapper(wrapper);
    std::vector<std::string> calls;
    wrapper->OnComponentChange = [&](TObject* s) {
        calls.push_back(s == edit ? "wrapper:edit" : "wrapper:box");
    };
    edit->OnChange = [&](TObject*) { calls.push_back("edit"); };
    // An edit reports through OnChange and a check box through OnClick, and the wrapper has to
    // hook into both.
    box->OnClick = [&](TObject*) { calls.push_back("box"); };
    form.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_EQ(calls, (std::vector<std::string>{"wrapper:edit", "edit", "wrapper:box", "box"}));
    // UpdateComp answers the wrapper's handler and stores a foreign one.
    TNotifyEvent mine = [&](TObject*) { calls.push_back("mine"); };
    // The handler that comes back calls the wrapper first and then "mine", which from now on takes
    // the place of "edit".
    TNotifyEvent given = wrapper->UpdateComp(edit, mine);
    calls.clear();
    given(edit);
    EXPECT_EQ(calls, (std::vector<std::string>{"wrapper:edit", "mine"}));
    // A wrapper freed first hands the controls their own handlers back.
    delete wrapper;
    calls.clear();
    QTest::keyClick(edit, Qt::Key_B);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10));
    // The edit gets back "mine", the handler stored last, not the one it started with.
    EXPECT_EQ(calls, (std::vector<std::string>{"mine", "box"}));
    EXPECT_EQ(edit->Wrapper(), nullptr);
}

TEST(WinEdits, ButtonHotkeysAndShortcuts) {
    // The character after the tilde leaves the caption together with the tilde and is returned as
    // the hotkey: "Sp~eichern" shows "Spichern" with "e". A tilde at the end marks nothing and
    // stays visible.
    struct Case {
        const char* caption;
        const char* shown;
        const char* hotkey;
    } cases[] = {
        {"Sp~eichern", "Spichern", "e"},
        {"~Ok", "k", "O"},
        {"Ende~", "Ende~", ""},
        {"Ohne", "Ohne", ""},
    };
    TQuorWinBitBtn button(nullptr);
    for (const Case& c : cases) {
        button.SetCaptionWithHotkey(QString::fromUtf8(c.caption));
        EXPECT_EQ(button.Caption(), QString::fromUtf8(c.shown));
        EXPECT_EQ(button.Hotkey(), QString::fromUtf8(c.hotkey));
    }
    // The plain caption uses the ampersand instead, and the shortcut is the character after it.
    // With nothing after the ampersand the result is a null character.
    button.SetCaption(QStringLiteral("&Schließen"));
    EXPECT_EQ(button.ShortCut(), QChar('S'));
    button.SetCaption(QStringLiteral("Ende&"));
    EXPECT_EQ(button.ShortCut(), QChar(0));
    button.setGeometry(10, 10, 80, 25);
    const QPoint origin = button.mapToGlobal(QPoint(0, 0));
    // With a size of 80 x 25 a menu below opens at the lower left corner, and one to the right at
    // the upper right corner.
    EXPECT_EQ(button.PopupPoint(pulBottom), origin + QPoint(0, 25));
    EXPECT_EQ(button.PopupPoint(pulRight), origin + QPoint(80, 0));
}

}  // namespace

namespace {

// Under the Office 2016 colour styles an edit wears their flat border unless it may not adopt
// it; under the others it keeps its own frame. The style hook hears of the edit and its labels.
TEST(WinEdits, Office2016EditsWearTheFlatBorder) {
    std::vector<TControl*> styled;
    // The hook is global and refers to a local vector. It is in place before the controls are
    // built, since they announce themselves while being constructed, and is removed right after.
    ControlStyleHook = [&](TControl* c) { styled.push_back(c); };
    TForm form(nullptr);
    form.resize(300, 120);
    TQuorWinEdit edit(nullptr), own(nullptr);
    ControlStyleHook = nullptr;
    for (TQuorWinEdit* e : {&edit, &own}) {
        e->setParent(&form);
        e->setGeometry(110, e == &edit ? 10 : 40, 150, 21);
    }
    EXPECT_NE(std::find(styled.begin(), styled.end(), static_cast<TControl*>(&edit)), styled.end());
    own.SetCanAdoptBorderStyle(false);
    form.show();
    QCoreApplication::processEvents();
    // What follows depends on this being the active style, so the test stops here if an earlier
    // one left another.
    ASSERT_TRUE(IsOffice2016ColorStyle());
    EXPECT_TRUE(edit.CanAdoptBorderStyle());
    EXPECT_TRUE(edit.FlatBorder());
    // Qt's own frame is off while the flat border is worn, otherwise there would be two.
    EXPECT_FALSE(edit.hasFrame());
    const QColor line = ColorToQColor(clBtnShadow);
    const QImage flat = edit.grab().toImage();
    // One corner and a point on the right, bottom and left edges of the 150 x 21 edit.
    for (QPoint p : {QPoint(0, 0), QPoint(149, 10), QPoint(75, 20), QPoint(0, 10)})
        EXPECT_EQ(flat.pixelColor(p), line) << p.x() << "," << p.y();
    EXPECT_FALSE(own.FlatBorder());
    EXPECT_TRUE(own.hasFrame());
    EXPECT_NE(own.grab().toImage().pixelColor(75, 0), line);
    // The other styles leave every edit its own frame.
    TMerovanColors::SetGrey2013Values();
    // Built while the other style is active. It keeps its own frame even after the colours are
    // switched back, so the border is settled when the edit is made.
    TQuorWinEdit grey(nullptr);
    // Restores the colours for the tests that follow.
    TMerovanColors::SetWhite2016Values();
    EXPECT_FALSE(grey.FlatBorder());
    EXPECT_TRUE(grey.hasFrame());
}

TEST(WinEditsScreenshots, Edits) {
    const QString dir = QString::fromLocal8Bit(qgetenv("KARVELL_SCREENSHOTS"));
    // Runs only on request: the variable names an existing folder, and edits.png is written there.
    if (dir.isEmpty()) GTEST_SKIP() << "KARVELL_SCREENSHOTS not set";
    TForm form(nullptr);
    form.resize(420, 190);
    TQuorWinEdit width(nullptr), name(nullptr), locked(nullptr);
    // One row for each edit, holding pointers to the locals above. An empty unit stands for an
    // edit without one.
    const struct {
        TQuorWinEdit* edit;
        const char* title;
        const char* unit;
        const char* text;
        int y;
    } rows[] = {{&width, "Breite", "mm", "1250", 10},
                {&name, "Bezeichnung", "", "Fensterrahmen", 40},
                {&locked, "Nummer", "", "100-4711", 70}};
    for (const auto& r : rows) {
        r.edit->setParent(&form);
        r.edit->setGeometry(110, r.y, 150, 21);
        r.edit->SetTitle(QString::fromUtf8(r.title));
        r.edit->SetExtension(QString::fromUtf8(r.unit));
        r.edit->SetText(QString::fromUtf8(r.text));
    }
    locked.SetReadOnly(true);
    TQuorWinCheckbox on(nullptr), grey(nullptr);
    on.setParent(&form);
    grey.setParent(&form);
    on.setGeometry(110, 100, 200, 20);
    grey.setGeometry(110, 122, 200, 20);
    on.SetCaption(QStringLiteral("Aktiv"));
    on.SetChecked(true);
    grey.SetCaption(QStringLiteral("Gesperrt (verschiedene Werte)"));
    grey.SetDifferentValuesMode(true);
    TQuorWinBitBtn ok(nullptr);
    ok.setParent(&form);
    ok.setGeometry(110, 150, 100, 28);
    // The first "O" goes with the tilde as the hotkey, so the button reads "OK".
    ok.SetCaptionWithHotkey(QStringLiteral("~OOK"));
    form.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.grab().save(dir + QStringLiteral("/edits.png")));
}

// The lines controls write to the action log while one is set.
TEST(WinEditsActionLog, ClicksAndExits) {
    // The log takes effect for the whole process and is owned by the setter from here on.
    SetControlActionLog(std::make_unique<TControlActionLog>());
    // The newest line stands at the front, so index 0 is the last action.
    auto last = [] { return ControlActionLog()->Lines()[0]; };
    TQuorWinCheckbox box(nullptr);
    // A tag is written only when it isn't 0, which the second click checks.
    box.SetTag(7);
    box.click();
    EXPECT_TRUE(last().contains("Click / Checked: True / Tag: 7")) << last().toStdString();
    box.SetTag(0);
    box.click();
    EXPECT_TRUE(last().contains("Click / Checked: False")) << last().toStdString();
    EXPECT_FALSE(last().contains("Tag:"));

    TQuorWinEdit edit(nullptr);
    edit.SetTitle(QStringLiteral("Breite"));
    // Sent directly, so the edit needs neither a visible window nor the focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_TRUE(last().contains("Exit / Title: \"Breite\"")) << last().toStdString();

    TQuorWinBitBtn btn(nullptr);
    btn.click();
    EXPECT_TRUE(last().contains("Click")) << last().toStdString();
    // Counted before the log is removed. Two clicks on the box, one exit and one click on the
    // button give at least four lines.
    const int lines = ControlActionLog()->Lines().Count();
    SetControlActionLog(nullptr);
    box.click();  // no log: nothing written, nothing breaks
    EXPECT_GE(lines, 4);
}

// Message forms build their check boxes with the framework's class after the module start.
TEST(WinEditsActionLog, MessageFormsUseTheFrameworkCheckBox) {
    // Makes the framework's check box the class for message forms, so it has to run before the
    // form gets its box.
    WinEditsStart();
    auto config = TMsgDlgConfig::CreateConfirmation(QStringLiteral("?"));
    auto form = CreateMessageForm(*config);
    TCheckBox* box = AddMessageCheckBox(form.get(), QStringLiteral("Nicht mehr fragen"), true);
    EXPECT_NE(dynamic_cast<TQuorWinCheckbox*>(box), nullptr);
    // Puts the global choice back, so later message forms don't depend on this test.
    SetMessageCheckBoxClass(nullptr);
}

}  // namespace
