/*
 * Translates keys between Qt codes, virtual key codes, packed shortcuts and their text, and reads
 * which keys are down. A shortcut holds the virtual key in its low byte, with flags for Shift,
 * Ctrl and Alt added. Conversions to and from text and key sequences go through that form.
 * IsKeyDown is the one source for the state of keys and buttons; an installed provider takes the
 * place of Qt there.
 */
#include "platform/vcl/Keys.h"

#include <QGuiApplication>
#include <QStringList>

namespace {

struct TKeyPair {
    int vk;
    Qt::Key qt;
};

// Searched in both directions, so a key must stand in one row only. Letters, digits and function
// keys are handled by range before the table is read. Qt has one code for a plus sign wherever it
// is typed, so the main keyboard's plus also becomes VK_ADD.
constexpr TKeyPair kKeys[] = {
    {VK_BACK, Qt::Key_Backspace},
    {VK_TAB, Qt::Key_Tab},
    {VK_CLEAR, Qt::Key_Clear},
    {VK_RETURN, Qt::Key_Return},
    {VK_SHIFT, Qt::Key_Shift},
    {VK_CONTROL, Qt::Key_Control},
    {VK_MENU, Qt::Key_Alt},
    {VK_PAUSE, Qt::Key_Pause},
    {VK_CAPITAL, Qt::Key_CapsLock},
    {VK_ESCAPE, Qt::Key_Escape},
    {VK_SPACE, Qt::Key_Space},
    {VK_PRIOR, Qt::Key_PageUp},
    {VK_NEXT, Qt::Key_PageDown},
    {VK_END, Qt::Key_End},
    {VK_HOME, Qt::Key_Home},
    {VK_LEFT, Qt::Key_Left},
    {VK_UP, Qt::Key_Up},
    {VK_RIGHT, Qt::Key_Right},
    {VK_DOWN, Qt::Key_Down},
    {VK_SNAPSHOT, Qt::Key_Print},
    {VK_INSERT, Qt::Key_Insert},
    {VK_DELETE, Qt::Key_Delete},
    {VK_HELP, Qt::Key_Help},
    {VK_LWIN, Qt::Key_Meta},
    {VK_APPS, Qt::Key_Menu},
    {VK_MULTIPLY, Qt::Key_Asterisk},
    {VK_ADD, Qt::Key_Plus},
    {VK_SUBTRACT, Qt::Key_Minus},
    {VK_DIVIDE, Qt::Key_Slash},
    {VK_NUMLOCK, Qt::Key_NumLock},
    {VK_SCROLL, Qt::Key_ScrollLock},
};

// A local static is built on the first call, so it can be used whatever the order in which globals
// are constructed.
TKeyStateProvider& Provider() {
    static TKeyStateProvider provider;
    return provider;
}

const QString kShift = QStringLiteral("Shift+"), kCtrl = QStringLiteral("Ctrl+"),
              kAlt = QStringLiteral("Alt+");

// These names serve both ways: ShortCutToText prints them and TextToShortCut compares against
// them, so they must stay distinct. An empty string means the key has no name and cannot appear in
// a shortcut's text.
QString KeyName(int vk) {
    if (vk >= '0' && vk <= '9') return QString(QChar(vk));
    if (vk >= 'A' && vk <= 'Z') return QString(QChar(vk));
    if (vk >= VK_F1 && vk <= VK_F24) return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return QStringLiteral("Num %1").arg(vk - VK_NUMPAD0);
    switch (vk) {
        case VK_BACK:
            return QStringLiteral("BkSp");
        case VK_TAB:
            return QStringLiteral("Tab");
        case VK_RETURN:
            return QStringLiteral("Enter");
        case VK_ESCAPE:
            return QStringLiteral("Esc");
        case VK_SPACE:
            return QStringLiteral("Space");
        case VK_PRIOR:
            return QStringLiteral("PgUp");
        case VK_NEXT:
            return QStringLiteral("PgDn");
        case VK_END:
            return QStringLiteral("End");
        case VK_HOME:
            return QStringLiteral("Home");
        case VK_LEFT:
            return QStringLiteral("Left");
        case VK_UP:
            return QStringLiteral("Up");
        case VK_RIGHT:
            return QStringLiteral("Right");
        case VK_DOWN:
            return QStringLiteral("Down");
        case VK_INSERT:
            return QStringLiteral("Ins");
        case VK_DELETE:
            return QStringLiteral("Del");
        case VK_ADD:
            return QStringLiteral("Num +");
        case VK_SUBTRACT:
            return QStringLiteral("Num -");
        case VK_MULTIPLY:
            return QStringLiteral("Num *");
        case VK_DIVIDE:
            return QStringLiteral("Num /");
        default:
            return QString();
    }
}

}  // namespace

// Returns 0 for a key without a virtual code.
int QtKeyToVK(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // same codes
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    // Key_Enter is the keypad's Enter and Key_Backtab is what Qt reports for Shift+Tab. Both share
    // a virtual code with the main key, so VKToQtKey gives back Key_Return and Key_Tab.
    if (qtKey == Qt::Key_Enter) return VK_RETURN;
    if (qtKey == Qt::Key_Backtab) return VK_TAB;
    for (const TKeyPair& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

// Numeric pad digits become plain digits, so they do not survive a round trip: VK_NUMPAD0 + 3
// gives Key_3, which QtKeyToVK turns into '3'. Returns 0 when there is no Qt key.
int VKToQtKey(int vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk == VK_DECIMAL) return Qt::Key_Period;
    for (const TKeyPair& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Mouse button bits have no counterpart among the modifiers and are dropped.
Qt::KeyboardModifiers ShiftStateToQt(TShiftState shift) {
    Qt::KeyboardModifiers m;
    if (shift & ssShift) m |= Qt::ShiftModifier;
    if (shift & ssAlt) m |= Qt::AltModifier;
    if (shift & ssCtrl) m |= Qt::ControlModifier;
    return m;
}

TShortCut ShortCut(int key, TShiftState shift) {
    // ShortCutToKey reads back only the low byte, so a key with bits above it in this range would
    // return as another one; it is refused.
    if (key & 0xFF00) return scNone;
    TShortCut s = TShortCut(key);
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

void ShortCutToKey(TShortCut shortCut, int& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

// The modifiers come in a fixed order, whatever the order in which they were pressed: Ctrl, Shift
// and S give "Shift+Ctrl+S". A key without a name gives an empty text, even with modifiers.
QString ShortCutToText(TShortCut shortCut) {
    const QString name = KeyName(shortCut & 0xFF);
    if (name.isEmpty()) return QString();
    QString text;
    if (shortCut & scShift) text += kShift;
    if (shortCut & scCtrl) text += kCtrl;
    if (shortCut & scAlt) text += kAlt;
    return text + name;
}

// Accepts the modifiers in any order and either case. For "ctrl+shift+s" the first pass takes off
// Ctrl, the second Shift and the third finds nothing, which ends the loop; the remaining "s"
// matches the name of 'S'.
TShortCut TextToShortCut(const QString& text) {
    QString rest = text;
    TShortCut mods = 0;
    for (bool found = true; found;) {
        found = false;
        for (auto [prefix, bit] : {std::pair{kShift, scShift}, {kCtrl, scCtrl}, {kAlt, scAlt}})
            if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
                mods |= bit;
                rest.remove(0, prefix.size());
                found = true;
            }
    }
    // Tries each code's name against the rest. Text that matches no name gives scNone, also when
    // modifiers were read before it.
    for (int vk = 1; vk < 0xFF; ++vk) {
        const QString name = KeyName(vk);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0)
            return TShortCut(vk) | mods;
    }
    return scNone;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
    int key;
    TShiftState shift;
    ShortCutToKey(shortCut, key, shift);
    const int qt = VKToQtKey(key);
    // A key unknown to Qt gives an empty sequence and not one made of modifiers alone.
    if (!qt) return QKeySequence();
    return QKeySequence(QKeyCombination(ShiftStateToQt(shift), Qt::Key(qt)));
}

TShortCut KeySequenceToShortCut(const QKeySequence& sequence) {
    if (sequence.isEmpty()) return scNone;
    // A sequence can hold several chords; only the first one fits into a shortcut.
    const QKeyCombination c = sequence[0];
    const int vk = QtKeyToVK(c.key());
    return vk ? ShortCut(vk, ShiftStateFromQt(c.keyboardModifiers())) : scNone;
}

// Hands back the former provider so that the caller can restore it. An empty one makes IsKeyDown
// ask Qt again.
TKeyStateProvider SetKeyStateProvider(TKeyStateProvider provider) {
    TKeyStateProvider old = std::move(Provider());
    Provider() = std::move(provider);
    return old;
}

// An installed provider answers for every key. Without one just the three modifiers and three
// mouse buttons are known, and other keys count as up. queryKeyboardModifiers asks the window
// system for the present state, not that of the last event.
bool IsKeyDown(int vk) {
    if (Provider()) return Provider()(vk);
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    switch (vk) {
        case VK_SHIFT:
            return m & Qt::ShiftModifier;
        case VK_CONTROL:
            return m & Qt::ControlModifier;
        case VK_MENU:
            return m & Qt::AltModifier;
        case VK_LBUTTON:
            return b & Qt::LeftButton;
        case VK_RBUTTON:
            return b & Qt::RightButton;
        case VK_MBUTTON:
            return b & Qt::MiddleButton;
        default:
            return false;
    }
}

// The top bit marks a key that is down, so both a test for a negative value and one against 0x8000
// work. The low bit, the toggle state, stays 0.
int16_t GetKeyState(int vk) { return IsKeyDown(vk) ? int16_t(0x8000) : int16_t(0); }

// Polls the state at the time of the call, while ShiftStateFromQt translates the values an event
// carries.
TShiftState GetShiftState() {
    TShiftState s = 0;
    if (IsKeyDown(VK_SHIFT)) s |= ssShift;
    if (IsKeyDown(VK_CONTROL)) s |= ssCtrl;
    if (IsKeyDown(VK_MENU)) s |= ssAlt;
    if (IsKeyDown(VK_LBUTTON)) s |= ssLeft;
    if (IsKeyDown(VK_RBUTTON)) s |= ssRight;
    if (IsKeyDown(VK_MBUTTON)) s |= ssMiddle;
    return s;
}
