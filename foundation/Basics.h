#pragma once
// Basics: the lowest layer of shared helpers, and the home of the program-wide error report.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <exception>
#include <functional>

#include "foundation/ControlHooks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/SysUtils.h"

// The 44 program languages; the value is the position.
enum tLanguageEnum : unsigned char {
    lg_Standard,
    lg_Deutsch,
    lg_Englisch,
    lg_Franzoesisch,
    lg_Polnisch,
    lg_daenisch,
    lg_Tschechisch,
    lg_Schwedisch,
    lg_Griechisch,
    lg_Italienisch,
    lg_Kroatisch,
    lg_russisch,
    lg_Niederl,
    lg_Tuerkisch,
    lg_Spanisch,
    lg_Finnisch,
    lg_Amerikanisch,
    lg_Islaendisch,
    lg_Norwegisch,
    lg_Slowakisch,
    lg_Chinesisch,
    lg_Ungarisch,
    lg_Persisch,
    lg_Slowenisch,
    lg_Bulgarisch,
    lg_Flaemisch,
    lg_estnisch,
    lg_Ukrainisch,
    lg_litauisch,
    lg_Rumaenisch,
    lg_Hebraeisch,
    lg_Portugiesisch,
    lg_serbisch,
    lg_brasilianisch,
    lg_australisch,
    lg_lettisch,
    lg_Arabisch,
    lg_Belgisch,
    lg_Koreanisch,
    lg_Bosnisch,
    lg_Montenegrinisch,
    lg_Mazedonisch,
    lg_Vietnamesisch,
    lg_Thailaendisch
};
constexpr int kLanguageCount = 44;

// The language of the framework's texts; lg_Deutsch at start.
extern tLanguageEnum ProgramLanguage;
// The language of the user's region, behind defaults of the global settings; lg_Deutsch at
// start, and nothing in the program changes it.
extern tLanguageEnum RegionLanguage;

// A 2-D point; millimetres in the CAD model.
struct tKoord {
    double X = 0;
    double Y = 0;
};

// ---- Program-wide error report -------------------------------------------------------------

// Raised by the default error-report hook: "<procedure> <text>".
KARVELL_DECLARE_EXCEPTION(TFatalException, Exception);

// The error-report hook: procedure name, text, the caught exception or none.
using TErrorReportHook =
    std::function<void(const QString& procName, const QString& text, const std::exception* e)>;

// Calls the installed hook. Callers may not rely on it returning.
void ReportError(const QString& procName, const QString& text, const std::exception* e = nullptr);
// Installs a hook (the fatal-error module does at its start); answers the previous one.
TErrorReportHook SetErrorReportHook(TErrorReportHook hook);
// The default hook: raises TFatalException.
void DefaultErrorReportHook(const QString& procName, const QString& text, const std::exception* e);

// The raise mode of the calling thread: when on, even the report window gives way to an
// exception.
bool RaiseOnFatalError();
// Sets the raise mode to True; answers the value it had.
bool EnableRaiseOnFatalError();
// Sets the raise mode; answers the value given.
bool SetRaiseOnFatalError(bool value);

// ---- Program languages ---------------------------------------------------------------------

// One row of the language table.
struct tLanguageInfo {
    int32_t charset;  // Windows font character set
    int32_t lang;     // Windows primary language id
    int32_t Sublang;  // Windows sub-language id
    const char* s;    // English language word
    bool needunicode;
    bool onlySecondary;
    const char* controlfont;  // empty: the default control font
    bool righttoleft;
};
// The row of a language.
const tLanguageInfo& LanguageInfo(tLanguageEnum language);
// The righttoleft field of the ProgramLanguage row.
bool IsProgramLanguageRightToLeft();

// ---- Texts stored in binary records -------------------------------------------------------

// DOS bytes 0x80..0xFF to Windows ANSI bytes; one-to-one.
extern const uint8_t kDosToAnsiTable[128];
// The DOS byte that stands for "#" where callers ask for it.
constexpr uint8_t kDosHashByte = 0xFC;

// Decodes a stored short string: UTF-8 where the bytes form it, else DOS (with dosFlag) or
// ANSI bytes; FF FF FF at the start stands for "HUD"; with dosFlag and hashFlag the byte FC
// is "#".
QString ShortStringToText(QByteArrayView s, bool dosFlag, bool hashFlag);
template <int N>
QString ShortStringToText(const ShortString<N>& s, bool dosFlag, bool hashFlag) {
    return ShortStringToText(s.View(), dosFlag, hashFlag);
}
inline QString DosShortStringToText(QByteArrayView s) { return ShortStringToText(s, true, false); }
inline QString StoredShortStringToText(QByteArrayView s) {
    return ShortStringToText(s, true, false);
}
inline QString DosHashShortStringToText(QByteArrayView s) {
    return ShortStringToText(s, true, true);
}
inline QString AnsiShortStringToText(QByteArrayView s) { return ShortStringToText(s, false, true); }
template <int N>
QString DosShortStringToText(const ShortString<N>& s) {
    return DosShortStringToText(s.View());
}
template <int N>
QString StoredShortStringToText(const ShortString<N>& s) {
    return StoredShortStringToText(s.View());
}
template <int N>
QString DosHashShortStringToText(const ShortString<N>& s) {
    return DosHashShortStringToText(s.View());
}
template <int N>
QString AnsiShortStringToText(const ShortString<N>& s) {
    return AnsiShortStringToText(s.View());
}

// DOS bytes to text: FC is "#", other high bytes go through the DOS table.
QString DosBytesToText(QByteArrayView bytes);
// Text to DOS bytes; a character the table lacks gives 0; with hashFlag "#" becomes FC.
QByteArray TextToDosBytes(QStringView text, bool hashFlag);
inline QString WinToDosText(const QString& s) { return s; }
inline QString DosToWinText(const QString& s) { return s; }

// The yes and no words of the stored-text helpers.
inline const QString kJaText = QStringLiteral("JA");
inline const QString kNeinText = QStringLiteral("NEIN");

// ---- Colour schemes and the control font ---------------------------------------------------

enum TMerovanColorStyle : unsigned char {
    cs_2003_blue,
    cs_2003_black,
    cs_2003_silver,
    cs_black,
    cs_2010_silver,
    cs_2013_grey,
    cs_2016_grey,
    cs_2016_white
};

// A colour as the UI library stores it: 0x00BBGGRR.
using TColor = uint32_t;

// The colours of the current scheme (class data only). The UI library reads them; the
// scheme in force is cs_2016_white, set at the start of the program.
class TMerovanColors {
public:
    TMerovanColors() = delete;

    static int ColorStyle();
    static QString ControlFontName();
    static QString BaseFontName();

    static void SetWhite2016Values();
    static void SetGrey2013Values();
    // Every style 0..7 applies the grey 2013 scheme; other values change nothing.
    static void SetColorStyle(int style);
    static void SetControlFontName(const QString& name);

    // Called with the style number after a scheme has been set.
    using TStyleChangedHook = std::function<void(int style)>;
    static void SetStyleChangedHook(TStyleChangedHook hook);

    static TColor CaptionColor();
    static TColor CaptionTextColor();
    static TColor FrameColor();
    static TColor PanelColor();
    static TColor PanelTextColor();
    static TColor WindowColor();
    static TColor TextColor();
    static TColor DisabledTextColor();
    static TColor HighlightColor();
    static TColor HighlightTextColor();
    static TColor HoverColor();
    static TColor BorderColor();
    static TColor GridLineColor();
    static TColor TabColor();
    static TColor SelectedTabColor();
    static TColor ToolbarColor();
    // Read by the UI library.
    static TColor BottomBarColor();
    static TColor DisabledFrameColor();
    static TColor TitleGradientStartColor();
    static TColor TitleGradientEndColor();
    static TColor TitleTextColor();
    static TColor InfoColor();
    static TColor LinkColor();
    static TColor RedLinkColor();
    static TColor ComboBorderColor();
    static TColor TreeSelectedFocusedColor();
    static TColor TreeSelectedColor();
    static TColor TreeCaptionTextColor();
    // clInactiveCaptionText (a system colour, 0xFF000013) in the white and grey 2013 schemes.
    static TColor TreeDisabledTextColor();
    static TColor ListSelectionColor();
    static TColor ListInactiveSelectionColor();
    static TColor ListInactiveSelectionTextColor();

    // The indexed colour arrays (index from 0; out of range gives the last entry).
    static TColor GetButtonCOlor(int index);
    static TColor GetHoverButtonColor(int index);
    static TColor GetSelectedButtonColor(int index);
    static TColor GetSelectedHoverCOlor(int index);
};

bool IsFlatColorStyle();
bool IsOffice2016ColorStyle();

// The font rules of the control font, on a font's name and size (the UI library applies
// them to its fonts): answers whether the font was replaced.
bool SubstituteFontName(QString& fontName, int& fontSize);
// Whether a component's font is to be substituted at all.
bool ShouldSubstituteComponentFont(bool designing, bool parentFont);
// The rules for a windowed control: after a replacement the size becomes 9 unless keepSize.
bool SubstituteControlFont(QString& fontName, int& fontSize, bool designing, bool parentFont,
                           bool keepSize);

// ---- Scaling -------------------------------------------------------------------------------

// The screen's pixels per inch; the UI library sets it from the primary screen (96 until then).
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int ppi);
// The DPI-aware switch; True at start.
bool DpiAware();
void SetDpiAware(bool on);
int ScaleDpi(int pixels);
int ScaleDpiIfAware(int pixels);
// Windows' MulDiv: a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// ---- Points --------------------------------------------------------------------------------

inline tKoord MakeKoord(double x, double y) { return tKoord{x, y}; }
inline tKoord MakeKoord(float x, float y) {
    return tKoord{static_cast<double>(x), static_cast<double>(y)};
}
bool SameKoord(const tKoord& a, const tKoord& b);
bool SameKoord(const tKoord& a, const tKoord& b, double tolerance);
void RotatePoint(double& x, double& y, double angleDegrees);
void ScalePoint(double& x, double& y, double cx, double cy, double fx, double fy);

// ---- Memory, bits and numbers --------------------------------------------------------------

void SetByteFlag(uint8_t mask, bool on, uint8_t& value);
void SetWordFlag(uint16_t mask, bool on, uint16_t& value);
inline bool ByteFlagSet(uint8_t mask, uint8_t value) { return (mask & value) != 0; }
inline bool WordFlagSet(uint16_t mask, uint16_t value) { return (mask & value) != 0; }
// Counts of 64 and more give 0.
uint64_t ShiftLeft64(int count, uint64_t value);
inline uint16_t HiWordOf(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
inline uint16_t LoWordOf(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline void SplitWord(uint16_t v, uint8_t& lo, uint8_t& hi) {
    lo = static_cast<uint8_t>(v & 0xFF);
    hi = static_cast<uint8_t>(v >> 8);
}
// A new zero-filled block of up to 65535 bytes; freed with FreeMemAndNil.
void* GetMemZeroed(int size);
void FreeMemAndNil(void*& p);
// On the first non-zero byte gives up the rest of the time slice and answers False.
bool IsBufferZero(const void* buffer, int length);
bool SameBytes(const void* a, const void* b, int length);
void SwapDouble(double& a, double& b);
void SwapMem(void* a, void* b, int length);
inline bool IsZeroTol(double x) { return x < 0.00001 && x > -0.00001; }
bool GreaterOrEqualTol(double a, double b);
QString Hex4Text(uint16_t v);
QString ByteToHex2(uint16_t v);
QString LongToHexText(uint32_t v);

// ---- System --------------------------------------------------------------------------------

inline int MemAvail() { return 1000000; }
// There is no Windows: neither family matches.
inline bool IsWindowsXPFamily() { return false; }
inline bool IsWindowsVistaOrLater() { return true; }
// The login name of the process's user (at most 255 characters), empty on failure.
QString GetWindowsUserName();
// The full file name of the program (at most 260 characters).
QString GetModulePath();
// Answered by the application-active hook the UI library installs; False without it.
bool IsApplicationActive();
void SetApplicationActiveHook(std::function<bool()> hook);
bool IsStartedAsSetupExe();
// The time of day in eighteenths of a second since midnight.
int DosTimerTicks();
// A local date-time converted to UTC with the offset in force at that date.
TDateTime LocalTimeToUtc(TDateTime localTime);

// ---- Hooks the UI library may install ------------------------------------------------------

using TUserNoticeHook = std::function<void(const QString& text, int kind)>;
using TControlShownHook = std::function<bool(TControlRef control, const QString& classNames)>;
using TMessageInMainThreadHook = std::function<bool(const QString& text)>;
void SetUserNoticeHook(TUserNoticeHook hook);
void SetControlShownHook(TControlShownHook hook);
void SetMessageInMainThreadHook(TMessageInMainThreadHook hook);

void ShowUserNotice(const QString& text, int kind);
bool IsControlShownByHook(TControlRef control, const QString& classNames);
bool ShowMessageInMainThread(const QString& text);
// The defaults of old-style object tables.
inline bool DefaultObjectTableFalse() { return false; }
inline void DefaultObjectTableNothing() {}
