#pragma once
// The last-error store behind the program's exports, the math library's exception and the
// description of the exception being handled. The error-report hook itself is in Basics.h.
//
// Exports of the program binary, for modules loaded into it (the calling convention of the
// platform's C ABI):
//   bool    prax_EnableLastError(int32_t flag);
//       non-zero: switch the raise mode on and answer the mode it had; zero: give that saved
//       mode back and answer it.
//   int32_t prax_GetLastError(int32_t* code, char16_t** buffer);
//       writes the error flag (0/1) to *code and answers the size in bytes of the error text
//       as UTF-16 with one terminating zero (0 when there is no text). With *buffer null it
//       only answers the size; with a buffer of that size it copies the text and the zero and
//       clears the store. When the text changed after the caller's size query it copies
//       nothing and answers the new size, so the caller allocates again.

#include <QString>
#include <cstdint>
#include <exception>

#include "platform/rtl/SysUtils.h"

// Message: "<type name>.<method name>: <text>".
class EMathException : public Exception {
public:
    EMathException(const QString& typeName, const QString& text, const QString& methodName)
        : Exception(typeName + QLatin1Char('.') + methodName + QStringLiteral(": ") + text) {}
    QString ClassName() const override { return QStringLiteral("EMathException"); }
};

// The description of the exception being handled ("Exception <class> in module <program> at
// <address>." and the message), at most 1024 characters; empty outside a handler.
void GetExceptionMessageText(QString& text);

class TErrorHandler {
public:
    // Error flag 0, empty text.
    static void Reset();
    // Error flag 1, text "<class name>: <message>". Exported entry points hand the exception
    // they caught here before returning.
    static void SetFromException(const std::exception& e);

    static bool HasError();
    static QString ErrorText();

    // The class start (saved raise mode cleared, Reset) and end (text cleared).
    static void ClassCreate();
    static void ClassDestroy();
};

extern "C" {
bool prax_EnableLastError(int32_t flag);
int32_t prax_GetLastError(int32_t* code, char16_t** buffer);
}
