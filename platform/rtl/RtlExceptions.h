#pragma once
// Exception classes of the run-time library's generics, type casts and reflection.

#include "platform/rtl/SysUtils.h"

// A required argument is null: "EArgumentNullException: <argument>".
KARVELL_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
// An operation is not valid in the object's present state.
KARVELL_DECLARE_EXCEPTION(EInvalidOpException, Exception);
// A value or object is not of the type asked for.
KARVELL_DECLARE_EXCEPTION(EInvalidCast, Exception);
// The type information needed for an operation is missing.
KARVELL_DECLARE_EXCEPTION(EInsufficientRtti, Exception);

// The run-time library's invalid-cast message.
inline QString SInvalidCast() { return QStringLiteral("Ungültige Typumwandlung"); }
