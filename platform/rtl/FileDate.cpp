/*
 * Packs calendar fields into a 32-bit DOS date-time and back, with TDateTime or Unix nanoseconds
 * on the other side. Both kinds of conversion share PackDos and UnpackDos, so the year limits and
 * the validity check are the same for either.
 */
#include "platform/rtl/FileDate.h"

#include <ctime>

namespace {

int32_t PackDos(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return 0x00210000;
    if (year > 2107) year = 2107;
    // 2024-03-15 10:30:45 packs to date 0x586F and time 0x53D6; the second 45 is stored as 22 and
    // reads back as 44.
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
    const uint32_t time = uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
    return int32_t(date << 16 | time);
}

struct DosParts {
    int year, month, day, hour, minute, second;
};

bool UnpackDos(int32_t fileDate, DosParts& p) {
    // From 2044 on the top bit is set and the value is negative; going through unsigned keeps the
    // shifts from copying the sign.
    const uint32_t v = uint32_t(fileDate);
    const uint32_t date = v >> 16, time = v & 0xFFFF;
    p = {int(date >> 9) + 1980, int(date >> 5 & 15), int(date & 31),
         int(time >> 11),       int(time >> 5 & 63), int(time & 31) * 2};
    return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= DaysInMonth(p.year, p.month) &&
           p.hour < 24 && p.minute < 60 && p.second < 60;
}

}  // namespace

int32_t DateTimeToFileDate(TDateTime dt) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
    return PackDos(year, month, day, hour, minute, second);
}

TDateTime FileDateToDateTime(int32_t fileDate) {
    DosParts p;
    if (!UnpackDos(fileDate, p)) return 0;
    return EncodeDate(p.year, p.month, p.day) + EncodeTime(p.hour, p.minute, p.second, 0);
}

int32_t UnixNsToFileDate(int64_t ns) {
    const time_t seconds = time_t(ns / 1000000000);
    struct tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    return PackDos(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}

int64_t FileDateToUnixNs(int32_t fileDate) {
    DosParts p;
    if (!UnpackDos(fileDate, p)) return 0;
    struct tm local = {};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    // A negative value lets mktime work out from the time zone whether summer time applies on that
    // date.
    local.tm_isdst = -1;
    return int64_t(mktime(&local)) * 1000000000;
}
