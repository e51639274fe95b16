/*
 * Collects base services: error reporting through a replaceable hook, language data, conversion
 * between stored bytes and text, the colour scheme with its control font, DPI scaling, small
 * numeric and memory helpers, and queries to the system. Colours, hooks and the resolution are
 * guarded by mutexes or atomics, and hooks are copied under their lock and called after it is
 * released. The control font is worked out from colour style and resolution when a scheme or font
 * is applied, so set the resolution first. ProgramLanguage and RegionLanguage are plain globals,
 * to be set before other threads read them.
 */
#include "foundation/Basics.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"

tLanguageEnum ProgramLanguage = lg_Deutsch;
tLanguageEnum RegionLanguage = lg_Deutsch;

namespace {
std::mutex gHookMutex;
// A local static, so the default hook is in place even when an error is reported while other
// globals are still being set up. Callers hold gHookMutex while they use the reference.
TErrorReportHook& Hook() {
    static TErrorReportHook hook = DefaultErrorReportHook;
    return hook;
}
// Per thread: a worker that switches it on for its own work never changes how another
// thread's reports behave.
thread_local bool gRaiseOnFatalError = false;
}  // namespace

// Ends the reporting call by throwing, so with this hook in place the code after ReportError does
// not run. The exception passed in is not used; procedure name and text form the new message.
void DefaultErrorReportHook(const QString& procName, const QString& text, const std::exception*) {
    throw TFatalException(procName + QLatin1Char(' ') + text);
}

void ReportError(const QString& procName, const QString& text, const std::exception* e) {
    TErrorReportHook hook;
    {
        // The lock covers just the copy. The mutex is not recursive, so a hook that reports an
        // error itself or installs another hook would deadlock if it were called with the lock
        // held.
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = Hook();
    }
    if (hook) hook(procName, text, e);
}

TErrorReportHook SetErrorReportHook(TErrorReportHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    TErrorReportHook old = std::move(Hook());
    // An empty hook puts the default back, so reports are not lost by passing nullptr. The old
    // hook is returned for the caller to reinstall later.
    Hook() = hook ? std::move(hook) : TErrorReportHook(DefaultErrorReportHook);
    return old;
}

bool RaiseOnFatalError() { return gRaiseOnFatalError; }
// Returns the value before the call, while SetRaiseOnFatalError returns the new one. To switch it
// on for a stretch of work, keep this result and pass it to SetRaiseOnFatalError at the end.
bool EnableRaiseOnFatalError() { return std::exchange(gRaiseOnFatalError, true); }
bool SetRaiseOnFatalError(bool value) {
    gRaiseOnFatalError = value;
    return value;
}

// ---- Program languages ---------------------------------------------------------------------

namespace {
// LanguageInfo uses the enum value as index, so the rows must stand in the order of tLanguageEnum.
// A row inserted or moved here without the enum gives later languages the wrong data, and a
// missing one leaves a zeroed row at the end.
constexpr tLanguageInfo kLanguages[kLanguageCount] = {
    {1, 7, 1, "german", false, false, "", false},
    {1, 7, 1, "german", false, false, "", false},
    {1, 9, 2, "english", false, false, "", false},
    {1, 12, 1, "french", false, false, "", false},
    {238, 21, 0, "polish", false, false, "Arial", false},
    {1, 6, 0, "danish", false, false, "", false},
    {238, 5, 0, "czech", false, false, "Arial", false},
    {1, 29, 0, "swedish", false, false, "", false},
    {161, 8, 0, "greek", true, false, "Arial", false},
    {1, 16, 1, "italian", false, false, "", false},
    {238, 26, 0, "croatian", false, false, "Arial", false},
    {204, 25, 0, "russian", true, false, "Arial", false},
    {1, 19, 1, "dutch", false, false, "", false},
    {162, 31, 0, "turkish", false, false, "Arial", false},
    {1, 10, 1, "spanish", false, false, "", false},
    {1, 11, 0, "finnish", false, false, "", false},
    {1, 9, 1, "american", false, false, "", false},
    {1, 15, 0, "icelandic", false, false, "", false},
    {1, 20, 0, "norwegian", false, false, "", false},
    {238, 27, 27, "slovak", false, false, "Arial", false},
    {136, 4, 1, "chinese", true, true, "Arial", false},
    {1, 14, 0, "hungarian", false, false, "", false},
    {178, 41, 41, "arabic", true, true, "Arial", true},
    {238, 36, 36, "slovenian", false, false, "Arial", false},
    {204, 2, 0, "bulgarian", true, false, "Arial", false},
    {1, 19, 1, "flemish", false, false, "", false},
    {1, 37, 0, "estonian", false, false, "", false},
    {204, 34, 0, "ukrainian", true, false, "Arial", false},
    {238, 39, 0, "lithuanian", false, false, "Arial", false},
    {238, 24, 0, "romanian", false, false, "Arial", false},
    {177, 13, 0, "hebrew", true, true, "Arial", true},
    {1, 22, 2, "portuguese", false, false, "", false},
    {238, 26, 0, "serbian", false, false, "Arial", false},
    {1, 22, 2, "brazilian", false, false, "", false},
    {1, 9, 3, "australian", false, false, "", false},
    {238, 38, 0, "latvian", true, false, "Arial", false},
    {178, 1, 1, "Arabian", true, false, "Arial", true},
    {1, 12, 2, "belgian", false, false, "Arial", false},
    {129, 18, 1, "korean", true, false, "Arial", false},
    {238, 26, 5, "bosnian", true, false, "Arial", false},
    {238, 26, 2, "montenegrin", true, false, "Arial", false},
    {238, 47, 1, "macedonian", true, false, "Arial", false},
    {163, 42, 0, "vietnamese", true, false, "Arial", false},
    {222, 30, 0, "thai", true, false, "Arial", false},
};
}  // namespace

const tLanguageInfo& LanguageInfo(tLanguageEnum language) {
    // A value beyond the table gets the lg_Standard row, so callers need not check the reference
    // they receive.
    return kLanguages[language < kLanguageCount ? language : lg_Standard];
}

bool IsProgramLanguageRightToLeft() { return LanguageInfo(ProgramLanguage).righttoleft; }

// ---- Texts stored in binary records -------------------------------------------------------

const uint8_t kDosToAnsiTable[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0x9E, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xA9, 0xAC, 0xB3, 0x82, 0xA1, 0xAB, 0xBB,
    0x84, 0x85, 0x86, 0x87, 0xB4, 0x88, 0x89, 0x8A, 0xB8, 0xB9, 0x8B, 0x8C, 0xBC, 0xBD, 0xBE, 0x8D,
    0xC0, 0xC1, 0xC2, 0xC3, 0x8E, 0x8F, 0x90, 0x91, 0xC8, 0x92, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0x93, 0xD2, 0xAF, 0xD4, 0xD5, 0x94, 0xD7, 0x9D, 0xD9, 0xDA, 0xDB, 0x95, 0xDD, 0x96, 0x97,
    0xD3, 0xDF, 0x98, 0xE3, 0x99, 0x9A, 0xB5, 0x9B, 0xDE, 0x9C, 0x9F, 0xA0, 0xA2, 0xA4, 0x80, 0xA5,
    0xF0, 0xB1, 0xA6, 0xA7, 0xB6, 0xF5, 0xF7, 0xA8, 0xB0, 0xAD, 0xB7, 0xAE, 0x81, 0xB2, 0xFE, 0xFD,
};

namespace {
// ANSI byte 0x80..0xFF back to its DOS byte; 0 where the table holds none (it holds all).
struct AnsiToDos {
    uint8_t t[128] = {};
    AnsiToDos() {
        // Inverts kDosToAnsiTable. Its entries are all 0x80 or more, which keeps the index within
        // 0 to 127: entry 1 is 0xFC, so t[0x7C] becomes 0x81.
        for (int i = 0; i < 128; ++i) t[kDosToAnsiTable[i] - 0x80] = static_cast<uint8_t>(0x80 + i);
    }
};
// Built once on first use; C++ makes the initialisation of a local static thread-safe.
const AnsiToDos& AnsiToDosTable() {
    static const AnsiToDos table;
    return table;
}

QChar DosByteToChar(uint8_t b, bool hashFlag) {
    if (b < 0x80) return QChar(b);
    // The hash byte has to be caught before the table lookup, which would give it another
    // character: it reads as "#" with hashFlag and as ANSI 0xFC without.
    if (b == kDosHashByte && hashFlag) return QLatin1Char('#');
    if (b == kDosHashByte) return QChar(AnsiByteToChar(0xFC));
    return QChar(AnsiByteToChar(kDosToAnsiTable[b - 0x80]));
}

// UTF-8 continuation bytes have the top bits 10, that is 0x80 to 0xBF.
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
}  // namespace

// Reads bytes whose encoding may change within one string. At each position a complete UTF-8
// sequence is tried first, and a high byte that starts none is read as one DOS or ANSI character
// by dosFlag. Two neighbouring single-byte characters that happen to form a valid sequence are
// therefore read as UTF-8.
QString ShortStringToText(QByteArrayView s, bool dosFlag, bool hashFlag) {
    if (s.isEmpty()) return QString();
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const qsizetype n = s.size();
    // No byte gives more than one character, no four bytes more than two: the text fits in n,
    // written in place (a character appended at a time cost more than the decoding).
    QString r(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(r.data());
    qsizetype o = 0;
    qsizetype i = 0;
    // Three leading 0xFF bytes stand for the text "HUD". They are replaced one for one, so the
    // result still fits into n characters.
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) {
        out[o++] = u'H';
        out[o++] = u'U';
        out[o++] = u'D';
        i = 3;
    }
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out[o++] = char16_t(b);
            ++i;
            continue;
        }
        // Each sequence test compares its length with left before it looks ahead. A sequence cut
        // off at the end of the string thus falls through to the single-byte case instead of
        // reading past it.
        const qsizetype left = n - i;
        // Must come before the three-byte case, which would accept these bytes too and put U+FEFF
        // into the text.
        if (left >= 3 && b == 0xEF && p[i + 1] == 0xBB && p[i + 2] == 0xBF) {
            i += 3;  // a byte-order mark, wherever it stands
            continue;
        }
        if ((b & 0xE0) == 0xC0 && left >= 2 && IsContinuation(p[i + 1])) {
            // Five bits from the first byte and six from the second: 0xC3 0xA4 gives (3 << 6) |
            // 0x24 = 0xE4.
            out[o++] = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if ((b & 0xF0) == 0xE0 && left >= 3 && IsContinuation(p[i + 1]) &&
            IsContinuation(p[i + 2])) {
            out[o++] = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        if ((b & 0xF8) == 0xF0 && left >= 4 && IsContinuation(p[i + 1]) &&
            IsContinuation(p[i + 2]) && IsContinuation(p[i + 3])) {
            const char32_t cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) |
                                ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            // Beyond U+10FFFF no surrogate pair exists: such bytes are read as single bytes.
            if (cp <= 0x10FFFF) {
                // Splits the code point into a surrogate pair. F0 9F 98 80 is U+1F600, u is
                // 0xF600, and the two units are 0xD83D and 0xDE00.
                const char32_t u = cp - 0x10000;
                out[o++] = char16_t(0xD800 + ((u >> 10) & 0x3FF));
                out[o++] = char16_t(0xDC00 + (u & 0x3FF));
                i += 4;
                continue;
            }
        }
        out[o++] = (dosFlag ? DosByteToChar(b, hashFlag) : QChar(AnsiByteToChar(b))).unicode();
        ++i;
    }
    // Multi-byte sequences and skipped marks fill fewer places than they have bytes; the unwritten
    // rest is cut off.
    r.truncate(o);
    return r;
}

// One character for each byte, with no search for UTF-8, so positions in text and bytes agree. The
// hash byte becomes "#" here without a flag.
QString DosBytesToText(QByteArrayView bytes) {
    QString r(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        r[i] = DosByteToChar(static_cast<uint8_t>(bytes[i]), true);
    return r;
}

// One byte for each UTF-16 unit, so the result is as long as the text. High characters go by way
// of the ANSI byte to the DOS byte; what has no ANSI byte becomes 0. With hashFlag "#" becomes the
// hash byte, the reverse of DosByteToChar.
QByteArray TextToDosBytes(QStringView text, bool hashFlag) {
    QByteArray r(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        uint8_t b = 0;
        if (c >= 0x80) {
            uint8_t ansi;
            // The call fills ansi and so has to stand first; the second test keeps the table index
            // from going below 0.
            b = CharToAnsiByte(c, ansi) && ansi >= 0x80 ? AnsiToDosTable().t[ansi - 0x80] : 0;
        } else if (c == u'#' && hashFlag) {
            b = kDosHashByte;
        } else {
            b = static_cast<uint8_t>(c);
        }
        r[i] = static_cast<char>(b);
    }
    return r;
}

// ---- Colour schemes and the control font ---------------------------------------------------

namespace {
const QString kSegoeLight = QStringLiteral("Segoe UI Light");
const QString kSegoeSemilight = QStringLiteral("Segoe UI Semilight");

struct ColorScheme {
    // kGrey2013 lists its values by position, in the order of these fields. All are TColor, so a
    // field inserted in the middle shifts the later colours without an error from the compiler.
    TColor caption, captionText, frame, panel, panelText, window, text, disabledText, highlight,
        highlightText, hover, border, gridLine, tab, selectedTab, toolbar;
    TColor button[4], hoverButton[4], selectedButton[4], selectedHover[4];
    // Read by the UI library: forms, title bars, labels, combos, tree lists and list views.
    TColor bottomBar, disabledFrame, titleGradientStart, titleGradientEnd, titleText, info, link,
        redLink, comboBorder, treeSelectedFocused, treeSelected, treeCaptionText, treeDisabledText,
        listSelection, listInactiveSelection, listInactiveSelectionText;
};

// The system colour clInactiveCaptionText (resolved by the graphic layer).
constexpr TColor kInactiveCaptionText = 0xFF000013;

// Light grey: the flat scheme of 2013.
constexpr ColorScheme kGrey2013 = {
    0x00E6E6E6,
    0x00444444,
    0x00ABABAB,
    0x00F0F0F0,
    0x00262626,
    0x00FFFFFF,
    0x00000000,
    0x00A0A0A0,
    0x00F7E6D5,
    0x00000000,
    0x00FCF0E6,
    0x00C6C6C6,
    0x00DADADA,
    0x00E6E6E6,
    0x00FFFFFF,
    0x00F0F0F0,
    {0x00F0F0F0, 0x00E6E6E6, 0x00DADADA, 0x00CDCDCD},
    {0x00FCF0E6, 0x00F7E6D5, 0x00F0D8C0, 0x00E8C8A8},
    {0x00F7E6D5, 0x00F0D8C0, 0x00E8C8A8, 0x00E0B890},
    {0x00F0D8C0, 0x00E8C8A8, 0x00E0B890, 0x00D8A878},
    0x00F0F0F0,
    0x00D4D4D4,
    0x00E6E6E6,
    0x00E6E6E6,
    0x00444444,
    0x00808080,
    0x00CC6600,
    0x000000C0,
    0x00ABABAB,
    0x00F0CDA7,
    0x00D8CEC5,
    0x00000000,
    kInactiveCaptionText,
    0x00F7E6D5,
    0x00E1E1E1,
    0x00000000,
};

struct ColorState {
    // Guards the other fields. Once Colors() has handed out the state, read and change them under
    // this lock.
    std::mutex m;
    int style = cs_2003_blue;
    QString controlFont = QStringLiteral("MS SANS SERIF");
    QString baseFont = QStringLiteral("MS SANS SERIF");
    ColorScheme scheme = kGrey2013;
    TMerovanColors::TStyleChangedHook hook;
};

// The caller holds the lock, or is still building the state. The wanted name is kept in baseFont
// even where the flat styles use a Segoe font instead, so that a later style change can derive the
// control font afresh. The resolution is read at this moment; changing it later does not update
// the font by itself.
void ApplyControlFont(ColorState& c, const QString& name) {
    c.baseFont = name;
    if (c.style < cs_2013_grey)
        c.controlFont = name;
    else
        c.controlFont = ScreenPixelsPerInch() == 96 ? kSegoeSemilight : kSegoeLight;
}

void ApplyScheme(ColorState& c, bool white) {
    TMerovanColors::TStyleChangedHook hook;
    int style;
    {
        std::lock_guard<std::mutex> lock(c.m);
        // Starts from the full grey scheme each time, so a change from white back to grey leaves
        // none of the white values behind. The white scheme is the grey one with the fields below
        // replaced.
        c.scheme = kGrey2013;
        if (white) {
            c.scheme.caption = 0x00FFFFFF;
            c.scheme.tab = 0x00FFFFFF;
            c.scheme.toolbar = 0x00FFFFFF;
            c.scheme.frame = 0x00D4D4D4;
            c.scheme.button[0] = 0x00FDFDFD;
            c.scheme.button[1] = 0x00F3F3F3;
            c.scheme.panel = 0x00FDFDFD;
            c.scheme.bottomBar = 0x00FDFDFD;
            c.scheme.titleGradientStart = 0x00FDFDFD;
            c.scheme.titleGradientEnd = 0x00FDFDFD;
            c.scheme.titleText = 0x00262626;
            c.scheme.comboBorder = 0x00D4D4D4;
            c.scheme.treeSelectedFocused = 0x00F7E6CD;
            c.scheme.treeSelected = 0x00E1E1E1;
            c.scheme.listSelection = 0x00F7E6CD;
        }
        // The style must be set before ApplyControlFont, which chooses the font by it.
        c.style = white ? cs_2016_white : cs_2013_grey;
        ApplyControlFont(c, c.baseFont);
        hook = c.hook;
        style = c.style;
    }
    // Called without the lock, since a hook will usually read the new colours, and each of those
    // reads locks the same mutex.
    if (hook) hook(style);
}

ColorState& Colors() {
    // The scheme in force from the start is the white 2016 one.
    static ColorState* state = [] {
        // Never deleted, so colours can still be read by destructors that run at program exit. The
        // scheme is applied to st directly, because calling Colors() here would enter the
        // initialisation of this same static again.
        auto* st = new ColorState;
        ApplyScheme(*st, true);
        return st;
    }();
    return *state;
}

template <typename F>
auto WithColors(F f) {
    // The result is returned by value, so no reference into the state outlives the lock. The
    // function passed in must not call the public colour functions, which would lock the mutex a
    // second time.
    ColorState& c = Colors();
    std::lock_guard<std::mutex> lock(c.m);
    return f(c);
}

TColor Indexed(const TColor (ColorScheme::*array)[4], int index) {
    return WithColors([&](ColorState& c) {
        const auto& a = c.scheme.*array;
        // An index outside 0 to 3 takes the nearest entry: -1 gives the first, 7 the last.
        return a[std::clamp(index, 0, 3)];
    });
}
}  // namespace

int TMerovanColors::ColorStyle() {
    return WithColors([](ColorState& c) { return c.style; });
}
QString TMerovanColors::ControlFontName() {
    return WithColors([](ColorState& c) { return c.controlFont; });
}
QString TMerovanColors::BaseFontName() {
    return WithColors([](ColorState& c) { return c.baseFont; });
}
void TMerovanColors::SetWhite2016Values() { ApplyScheme(Colors(), true); }
void TMerovanColors::SetGrey2013Values() { ApplyScheme(Colors(), false); }
void TMerovanColors::SetColorStyle(int style) {
    if (style >= cs_2003_blue && style <= cs_2016_white) SetGrey2013Values();
}
void TMerovanColors::SetControlFontName(const QString& name) {
    WithColors([&](ColorState& c) {
        ApplyControlFont(c, name);
        return 0;
    });
}
// The hook is not called on installation; it hears of the next time a scheme is applied.
void TMerovanColors::SetStyleChangedHook(TStyleChangedHook hook) {
    WithColors([&](ColorState& c) {
        c.hook = std::move(hook);
        return 0;
    });
}

// Generates one getter for each single colour. Each locks for itself, so two colours read one
// after the other can come from different schemes if another thread switches in between.
#define KARVELL_COLOR(Name, field)                                       \
    TColor TMerovanColors::Name() {                                      \
        return WithColors([](ColorState& c) { return c.scheme.field; }); \
    }
KARVELL_COLOR(CaptionColor, caption)
KARVELL_COLOR(CaptionTextColor, captionText)
KARVELL_COLOR(FrameColor, frame)
KARVELL_COLOR(PanelColor, panel)
KARVELL_COLOR(PanelTextColor, panelText)
KARVELL_COLOR(WindowColor, window)
KARVELL_COLOR(TextColor, text)
KARVELL_COLOR(DisabledTextColor, disabledText)
KARVELL_COLOR(HighlightColor, highlight)
KARVELL_COLOR(HighlightTextColor, highlightText)
KARVELL_COLOR(HoverColor, hover)
KARVELL_COLOR(BorderColor, border)
KARVELL_COLOR(GridLineColor, gridLine)
KARVELL_COLOR(TabColor, tab)
KARVELL_COLOR(SelectedTabColor, selectedTab)
KARVELL_COLOR(ToolbarColor, toolbar)
KARVELL_COLOR(BottomBarColor, bottomBar)
KARVELL_COLOR(DisabledFrameColor, disabledFrame)
KARVELL_COLOR(TitleGradientStartColor, titleGradientStart)
KARVELL_COLOR(TitleGradientEndColor, titleGradientEnd)
KARVELL_COLOR(TitleTextColor, titleText)
KARVELL_COLOR(InfoColor, info)
KARVELL_COLOR(LinkColor, link)
KARVELL_COLOR(RedLinkColor, redLink)
KARVELL_COLOR(ComboBorderColor, comboBorder)
KARVELL_COLOR(TreeSelectedFocusedColor, treeSelectedFocused)
KARVELL_COLOR(TreeSelectedColor, treeSelected)
KARVELL_COLOR(TreeCaptionTextColor, treeCaptionText)
KARVELL_COLOR(TreeDisabledTextColor, treeDisabledText)
KARVELL_COLOR(ListSelectionColor, listSelection)
KARVELL_COLOR(ListInactiveSelectionColor, listInactiveSelection)
KARVELL_COLOR(ListInactiveSelectionTextColor, listInactiveSelectionText)
#undef KARVELL_COLOR

TColor TMerovanColors::GetButtonCOlor(int index) { return Indexed(&ColorScheme::button, index); }
TColor TMerovanColors::GetHoverButtonColor(int index) {
    return Indexed(&ColorScheme::hoverButton, index);
}
TColor TMerovanColors::GetSelectedButtonColor(int index) {
    return Indexed(&ColorScheme::selectedButton, index);
}
TColor TMerovanColors::GetSelectedHoverCOlor(int index) {
    return Indexed(&ColorScheme::selectedHover, index);
}

bool IsFlatColorStyle() {
    const int s = TMerovanColors::ColorStyle();
    return s == cs_2013_grey || s == cs_2016_grey || s == cs_2016_white;
}
bool IsOffice2016ColorStyle() {
    const int s = TMerovanColors::ColorStyle();
    return s == cs_2016_grey || s == cs_2016_white;
}

bool SubstituteFontName(QString& fontName, int& fontSize) {
    const QString upper = fontName.toUpper();
    // Symbol fonts keep their name: their character codes stand for pictures, which a text font
    // would show as letters.
    if (upper == QLatin1String("SYMBOL") || upper == QLatin1String("WINGDINGS") ||
        upper == QLatin1String("WINGDINGS 2"))
        return false;
    const QString control = TMerovanColors::ControlFontName();
    if (fontName == control) return false;
    // With a Segoe control font other text fonts are replaced, Arial included. The Light face also
    // takes one off sizes above 8: 10 becomes 9, 8 stays.
    if (control == kSegoeLight || control == kSegoeSemilight) {
        fontName = control;
        if (control == kSegoeLight && fontSize > 8) --fontSize;
        return true;
    }
    // Under a plain control font Arial is left as it is; the result false tells the caller that
    // neither name nor size has changed.
    if (upper == QLatin1String("ARIAL")) return false;
    fontName = control;
    return true;
}

bool ShouldSubstituteComponentFont(bool designing, bool parentFont) {
    if (designing) return false;
    // One combination keeps the font: a DPI-aware program, a control that takes its parent's font,
    // and a style other than the 2016 ones. With the white 2016 style the same control has its
    // font replaced.
    return !(DpiAware() && parentFont && !IsOffice2016ColorStyle());
}

bool SubstituteControlFont(QString& fontName, int& fontSize, bool designing, bool parentFont,
                           bool keepSize) {
    if (!ShouldSubstituteComponentFont(designing, parentFont)) return false;
    if (!SubstituteFontName(fontName, fontSize)) return false;
    // Applies only after a replacement and then overrides the size SubstituteFontName has worked
    // out. With keepSize that size stands.
    if (!keepSize) fontSize = 9;
    return true;
}

// ---- Scaling -------------------------------------------------------------------------------

namespace {
std::atomic<int> gPixelsPerInch{96};
std::atomic<bool> gDpiAware{true};
}  // namespace

int ScreenPixelsPerInch() { return gPixelsPerInch.load(); }
// Zero and negative values fall back to 96, so the scaling functions can rely on a positive
// resolution.
void SetScreenPixelsPerInch(int ppi) { gPixelsPerInch.store(ppi > 0 ? ppi : 96); }
bool DpiAware() { return gDpiAware.load(); }
void SetDpiAware(bool on) { gDpiAware.store(on); }

// Multiplies in 64 bits, so the product of two ints cannot overflow. A zero divisor or a result
// beyond 32 bits gives -1, which a caller cannot tell from a true result of -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    int64_t q = p / c;
    // The remainder has the sign of the product, and the division cuts towards zero. For 5 * 1 / 2
    // the quotient is 2 and the remainder 1; twice 1 reaches 2, so the result is 3, and -5 gives
    // -3 in the same way.
    const int64_t rem = p % c;
    // Half away from zero, as Windows does.
    if (2 * (rem < 0 ? -rem : rem) >= (c < 0 ? -static_cast<int64_t>(c) : c))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return static_cast<int>(q);
}

int ScaleDpi(int pixels) {
    if (DpiAware()) return ScaleDpiIfAware(pixels);
    // Scales even when the program is not DPI-aware, unlike ScaleDpiIfAware, which then returns
    // the pixels unchanged. Rounding differs as well: at 144 per inch 3 pixels are 4.5, which
    // gives 4 here by the usual rounding to even, but 5 through MulDiv.
    return static_cast<int>(std::nearbyint(pixels / 96.0 * ScreenPixelsPerInch()));
}

int ScaleDpiIfAware(int pixels) {
    return DpiAware() ? MulDiv(pixels, ScreenPixelsPerInch(), 96) : pixels;
}

// ---- Points --------------------------------------------------------------------------------

bool SameKoord(const tKoord& a, const tKoord& b) { return SameKoord(a, b, 0.00001); }
bool SameKoord(const tKoord& a, const tKoord& b, double tolerance) {
    // Each axis is compared on its own, so the tolerance spans a square, not a circle. The
    // comparison is strict: a tolerance of 0 matches nothing, not even equal points.
    return std::fabs(a.X - b.X) < tolerance && std::fabs(a.Y - b.Y) < tolerance;
}

void RotatePoint(double& x, double& y, double angleDegrees) {
    const double a = angleDegrees * 0.0174532925199433;
    const double c = std::cos(a), s = std::sin(a);
    // Both results are worked out before either is stored, because the second still needs the old
    // x. A turn by 90 degrees takes (1, 0) to (0, 1).
    const double nx = x * c - y * s;
    const double ny = x * s + y * c;
    x = nx;
    y = ny;
}

void ScalePoint(double& x, double& y, double cx, double cy, double fx, double fy) {
    // The point (cx, cy) stays where it is: with cx 1 and fx 2, x 3 moves to 5.
    x = cx + (x - cx) * fx;
    y = cy + (y - cy) * fy;
}

// ---- Memory, bits and numbers --------------------------------------------------------------

void SetByteFlag(uint8_t mask, bool on, uint8_t& value) {
    value = on ? (value | mask) : (value & ~mask);
}
void SetWordFlag(uint16_t mask, bool on, uint16_t& value) {
    value = on ? (value | mask) : (value & ~mask);
}
uint64_t ShiftLeft64(int count, uint64_t value) {
    // C++ leaves shifts by a negative count or by 64 and more undefined, so these give 0.
    return count < 0 || count >= 64 ? 0 : value << count;
}

void* GetMemZeroed(int size) {
    if (size < 0 || size > 65535) throw ERangeError(QStringLiteral("Range check error"));
    // At least one byte is requested, since calloc may return null for size 0. The block comes
    // from calloc and must be released with FreeMemAndNil or free, not delete.
    return std::calloc(size > 0 ? size : 1, 1);
}
void FreeMemAndNil(void*& p) {
    std::free(p);
    // Clears the caller's own pointer, so a second call does nothing: free accepts null.
    p = nullptr;
}

// Stops at the first byte that is not zero. A length of zero or less counts as all zero.
bool IsBufferZero(const void* buffer, int length) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < length; ++i) {
        if (p[i] != 0) {
            std::this_thread::yield();
            return false;
        }
    }
    return true;
}

bool SameBytes(const void* a, const void* b, int length) {
    // The length is tested first because memcmp would take a negative one as a huge size. Nothing
    // to compare counts as equal.
    return length <= 0 || std::memcmp(a, b, length) == 0;
}
void SwapDouble(double& a, double& b) { std::swap(a, b); }
void SwapMem(void* a, void* b, int length) {
    // Returns before the length is converted to size_t, where a negative one would become huge.
    if (length <= 0 || a == b) return;
    std::vector<uint8_t> t(static_cast<size_t>(length));
    std::memcpy(t.data(), a, length);
    std::memmove(a, b, length);
    std::memcpy(b, t.data(), length);
}

// Also true when a falls short of b by less than 0.00001: 0.999995 counts as having reached 1.
bool GreaterOrEqualTol(double a, double b) { return a > b || std::fabs(a - b) < 0.00001; }

QString Hex4Text(uint16_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}
QString ByteToHex2(uint16_t v) {
    // The width is a minimum, so a value above 0xFF keeps its further digits: 0x1A3 gives "1A3".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}
QString LongToHexText(uint32_t v) {
    // Both halves are padded to four digits, so the text has a fixed length: 0x1F gives
    // "$0000001F".
    return QLatin1Char('$') + Hex4Text(HiWordOf(v)) + Hex4Text(LoWordOf(v));
}

// ---- System --------------------------------------------------------------------------------

QString GetWindowsUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit; 16 KB is used then.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves result null,
    // so both have to be tested. The name points into buf and must be copied out before buf goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result ||
        !result->pw_name)
        return QString();
    return QString::fromLocal8Bit(result->pw_name).left(255);
}

QString GetModulePath() {
    char buf[4096];
    // readlink writes no terminating zero, so the length it returns is passed on with the buffer.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return QString();
    return QString::fromLocal8Bit(buf, n).left(260);
}

namespace {
std::mutex gSystemHookMutex;
std::function<bool()> gApplicationActiveHook;
TUserNoticeHook gUserNoticeHook;
TControlShownHook gControlShownHook;
TMessageInMainThreadHook gMessageHook;

template <typename H>
H Get(const H& h) {
    // Returns a copy made under the lock, which the caller runs after the lock is gone; a hook may
    // therefore install or clear hooks itself.
    std::lock_guard<std::mutex> lock(gSystemHookMutex);
    return h;
}
template <typename H>
void Put(H& h, H value) {
    std::lock_guard<std::mutex> lock(gSystemHookMutex);
    h = std::move(value);
}
}  // namespace

bool IsApplicationActive() {
    auto h = Get(gApplicationActiveHook);
    return h ? h() : false;
}
void SetApplicationActiveHook(std::function<bool()> hook) { Put(gApplicationActiveHook, hook); }

bool IsStartedAsSetupExe() {
    const QString path = GetModulePath();
    // Without a slash lastIndexOf gives -1 and the whole path is taken as the name. An empty path
    // ends in an empty name and so in false.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.toUpper().endsWith(QLatin1String("SETUP.EXE"));
}

int DosTimerTicks() {
    const TDateTime now = Now();
    const double fraction = now - std::floor(now);
    // A day has 1555200 ticks, 18 for each second, so noon gives 777600. The count follows the
    // clock's time of day and starts again at midnight; differences across midnight come out
    // negative.
    return static_cast<int>(std::nearbyint(fraction * 1555200.0));
}

TDateTime LocalTimeToUtc(TDateTime localTime) {
    // The offset in force at the given date, from the tz database, not today's.
    const QDateTime local = DateTimeToQDateTime(localTime, Qt::LocalTime);
    // A time that does not exist locally or cannot be converted ends in an exception, not in a
    // time with a wrong offset.
    if (!local.isValid())
        throw Exception(
            QStringLiteral("Error converting to UTC Time. Time zone could not be determined."));
    // The offset is in seconds, positive east of Greenwich, and a TDateTime counts days: two hours
    // ahead is 7200 / 86400, so 14:00 becomes 12:00.
    return localTime - local.offsetFromUtc() / 86400.0;
}

// ---- Hooks the UI library may install ------------------------------------------------------

void SetUserNoticeHook(TUserNoticeHook hook) { Put(gUserNoticeHook, hook); }
void SetControlShownHook(TControlShownHook hook) { Put(gControlShownHook, hook); }
void SetMessageInMainThreadHook(TMessageInMainThreadHook hook) { Put(gMessageHook, hook); }

void ShowUserNotice(const QString& text, int kind) {
    auto h = Get(gUserNoticeHook);
    // Without a hook the notice is dropped silently.
    if (h) h(text, kind);
}
bool IsControlShownByHook(TControlRef control, const QString& classNames) {
    auto h = Get(gControlShownHook);
    return h ? h(control, classNames) : false;
}
bool ShowMessageInMainThread(const QString& text) {
    auto h = Get(gMessageHook);
    // False also stands for no hook installed, so the caller can tell that the text was not shown
    // by one.
    return h ? h(text) : false;
}
