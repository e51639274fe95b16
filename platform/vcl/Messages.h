#pragma once
// Messages: the numbers that controls and forms exchange with Perform and PostMessage.

#include <cstdint>

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_SETREDRAW = 0x000B;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCHITTEST = 0x0084;  // LParam: the screen point, x low, y high word
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_USER = 0x0400;

// What WM_NCHITTEST answers: where on the window the point lies.
constexpr int HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12,
              HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17,
              HTBORDER = 18;

// Notifications of the class library among its controls.
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0;
constexpr uint32_t CM_DEACTIVATE = CM_BASE + 1;
constexpr uint32_t CM_DIALOGKEY = CM_BASE + 5;
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 11;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 13;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 14;
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 18;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;

// The framework's own messages.
constexpr uint32_t QM_FITCOLUMN = 1025;       // a list view fits its single column
constexpr uint32_t QM_ARRANGE = 1029;         // a control panel runs its pending arrangement
constexpr uint32_t QM_REPAINT = 1044;         // a tree list view repaints once
constexpr uint32_t QM_LOADMORE = 1045;        // a tree list view goes on loading on demand
constexpr uint32_t QM_FORMSTART = 1279;       // a form runs its start action
constexpr uint32_t QM_MODALOK = 1280;         // a form's modal result becomes OK
constexpr uint32_t QM_RUNMETHOD = 1281;       // a form runs a queued method
constexpr uint32_t QM_OPENDROPDOWN = 2025;    // a combo opens its drop-down
constexpr uint32_t QM_CLOSEDROPDOWN = 2026;   // a combo closes it; LParam 1 aborts
constexpr uint32_t QM_NEXTFIELD = 2027;       // the focus moves to the next field
constexpr uint32_t QM_WANTSENTER = 2028;      // a result above 0 claims the Enter key
constexpr uint32_t QM_MODALPROC = 2029;       // a form runs its modal procedure
constexpr uint32_t QM_CONTENTWIDTH = 2030;    // the width a control takes with its labels
constexpr uint32_t QM_CONTENTHEIGHT = 2031;   // the height likewise
constexpr uint32_t QM_WANTSESCAPE = 2032;     // a result above 0 claims the Esc key
constexpr uint32_t QM_SCHEMECHANGED = 12271;  // the colour scheme changed
