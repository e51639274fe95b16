#pragma once
// Basics: the lowest layer of shared helpers, and the home of the program-wide error report.

#include <QString>
#include <exception>
#include <functional>

#include "platform/rtl/SysUtils.h"

// The 44 program languages; the value is the position.
enum tLanguageEnum : unsigned char {
    lg_Standard, lg_Deutsch, lg_Englisch, lg_Franzoesisch, lg_Polnisch, lg_daenisch,
    lg_Tschechisch, lg_Schwedisch, lg_Griechisch, lg_Italienisch, lg_Kroatisch, lg_russisch,
    lg_Niederl, lg_Tuerkisch, lg_Spanisch, lg_Finnisch, lg_Amerikanisch, lg_Islaendisch,
    lg_Norwegisch, lg_Slowakisch, lg_Chinesisch, lg_Ungarisch, lg_Persisch, lg_Slowenisch,
    lg_Bulgarisch, lg_Flaemisch, lg_estnisch, lg_Ukrainisch, lg_litauisch, lg_Rumaenisch,
    lg_Hebraeisch, lg_Portugiesisch, lg_serbisch, lg_brasilianisch, lg_australisch,
    lg_lettisch, lg_Arabisch, lg_Belgisch, lg_Koreanisch, lg_Bosnisch, lg_Montenegrinisch,
    lg_Mazedonisch, lg_Vietnamesisch, lg_Thailaendisch
};
constexpr int kLanguageCount = 44;

// The language of the framework's texts; lg_Deutsch at start.
extern tLanguageEnum ProgramLanguage;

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

// The raise mode: when on, even the report window gives way to an exception.
bool RaiseOnFatalError();
// Sets the raise mode to True; answers the value it had.
bool EnableRaiseOnFatalError();
// Sets the raise mode; answers the value given.
bool SetRaiseOnFatalError(bool value);
