#pragma once
// The run-time library's error for a call of an operation that a class leaves abstract.

#include "platform/rtl/SysUtils.h"

#ifndef KARVELL_EABSTRACTERROR_DECLARED
#define KARVELL_EABSTRACTERROR_DECLARED
KARVELL_DECLARE_EXCEPTION(EAbstractError, Exception);
#endif

// Raises EAbstractError with the run-time library's text "Abstract Error".
[[noreturn]] inline void AbstractErrorProc() {
    throw EAbstractError(QStringLiteral("Abstract Error"));
}
