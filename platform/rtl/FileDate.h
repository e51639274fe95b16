#pragma once
// DOS date-times, the 32-bit file dates of the run-time library: the date in the high word
// (years since 1980, month, day), the time in the low word (hours, minutes, seconds / 2).

#include <cstdint>

#include "platform/rtl/DateTime.h"

// Local time -> DOS date-time; dates before 1980 give 0x00210000 (1980-01-01 00:00:00).
int32_t DateTimeToFileDate(TDateTime dt);
// DOS date-time -> local time; an impossible value gives 0.
TDateTime FileDateToDateTime(int32_t fileDate);
// Nanoseconds since 1970 (UTC) -> DOS date-time of the local time.
int32_t UnixNsToFileDate(int64_t ns);
// DOS date-time (local) -> nanoseconds since 1970 (UTC).
int64_t FileDateToUnixNs(int32_t fileDate);
