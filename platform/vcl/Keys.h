#pragma once
// Keys: virtual-key codes, shift states and short-cuts, to and from Qt's keys, and the
// key-state facade that tests replace.

#include <QKeySequence>
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

#include "platform/rtl/EnumSet.h"

constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_LWIN = 0x5B, VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70;
constexpr int VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B,
              VK_F13 = 0x7C, VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;

enum class TShiftStateFlag : uint8_t {
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble
};
using TShiftState = TEnumSet<TShiftStateFlag>;

// Key codes, both ways; 0 for a key without a code.
int QtKeyToVK(int qtKey);
int VKToQtKey(int vk);
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers,
                             Qt::MouseButtons buttons = Qt::NoButton);
Qt::KeyboardModifiers ShiftStateToQt(TShiftState shift);

// A short-cut: the key code with scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(int key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, int& key, TShiftState& shift);
// "Ctrl+Shift+F5"; empty for none.
QString ShortCutToText(TShortCut shortCut);
// The reverse; 0 for a text that names no short-cut.
TShortCut TextToShortCut(const QString& text);
QKeySequence ShortCutToKeySequence(TShortCut shortCut);
TShortCut KeySequenceToShortCut(const QKeySequence& sequence);

// Whether a key is held now: the keyboard's modifiers and mouse buttons, or the test's
// answer while one is installed. GetKeyState answers a negative value for a held key.
int16_t GetKeyState(int vk);
bool IsKeyDown(int vk);
// The current shift state through the facade.
TShiftState GetShiftState();
// Installs a test's answer (empty restores the real keyboard); answers the previous one.
using TKeyStateProvider = std::function<bool(int vk)>;
TKeyStateProvider SetKeyStateProvider(TKeyStateProvider provider);
