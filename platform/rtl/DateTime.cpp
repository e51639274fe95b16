/*
 * Converts between calendar fields, Qt's date-time, Unix seconds and a double that counts days.
 * Calendar dates go through a day number in which 0001-01-01 is 1, shifted by 693594 to the
 * 1899-12-30 origin. The whole part carries the date and the magnitude of the fraction the time,
 * so DecodeDate and DecodeTime work on the same value independently.
 */
#include "platform/rtl/DateTime.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace {
constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kUnixDateDelta = 25569;  // 1970-01-01 on the TDateTime scale

// Days since 0001-01-01 (day 1) of a proleptic Gregorian date.
int64_t DaysFromCivilOne(int y, int m, int d) {
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t yy = y - 1;
    int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + d;
    if (m > 2 && IsLeapYear(y)) ++days;
    return days;
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // 1899-12-30 is day 693594 counted from 0001-01-01 as day 1.
    result = double(DaysFromCivilOne(year, month, day) - 693594);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = (double(hour) * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    // Below zero the time is subtracted, as the fraction counts by magnitude: 1899-12-29 06:00 is
    // -1 - 0.25 = -1.25, which decodes to the same date and time.
    return d >= 0 ? d + t : d - t;
}

namespace {
// Whole days that the date record's 32-bit day count holds; NaN, infinities and values beyond
// are no date.
bool HoldsDays(TDateTime dt) { return std::fabs(dt) < 2147483647.0 - 693594; }
}  // namespace

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    // The range check has to come before the cast, because converting a NaN or an oversized double
    // to an integer is undefined. Such values, and days before 0001-01-01, give 0 for all three
    // fields.
    const int64_t n = HoldsDays(dt) ? int64_t(std::trunc(dt)) + 693594 : 0;  // 0001-01-01 is 1
    if (n <= 0) {
        year = month = day = 0;
        return;
    }
    // Civil-from-days on a 0000-03-01 epoch.
    int64_t z = n - 1 + 306;  // days since 0000-03-01
    // Eras are 400-year blocks of 146097 days. For 1900-01-01 z is 693901, so era is 4, doe
    // 109513, yoe 299 and doy 306; then mp is 10, which gives day 1, month 1 and year 299 + 1600 +
    // 1.
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years start in March here, so mp 10 and 11 are January and February of the next calendar
    // year.
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    double frac = std::fabs(dt - std::trunc(dt));
    if (!std::isfinite(frac)) frac = 0;
    int64_t ms = int64_t(std::llround(frac * kMsPerDay));
    // A fraction just under one day can round up to 86400000 ms; it is held at 23:59:59.999, since
    // DecodeDate would not move on to the next day.
    if (ms >= int64_t(kMsPerDay)) ms = int64_t(kMsPerDay) - 1;
    hour = int(ms / 3600000);
    ms %= 3600000;
    min = int(ms / 60000);
    ms %= 60000;
    sec = int(ms / 1000);
    msec = int(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    // Adding 7 keeps the remainder from being negative for days before the origin: day -1 gives
    // -2, then 5, then 6 for Friday. A value that is no date counts as day 0, a Saturday.
    const int64_t d = HoldsDays(dt) ? int64_t(std::trunc(dt)) : 0;
    // 1899-12-30 was a Saturday (7).
    int r = int(((d - 1) % 7 + 7) % 7) + 1;
    return r;
}

QDateTime DateTimeToQDateTime(TDateTime dt, Qt::TimeSpec spec) {
    int y, m, d, h, n, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms), spec);
}

TDateTime QDateTimeToDateTime(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() {
    const TDateTime n = Now();
    return n - std::trunc(n);
}

TDateTime UnixToDateTime(int64_t seconds) { return double(seconds) / 86400.0 + kUnixDateDelta; }

int64_t DateTimeToUnix(TDateTime dt) {
    // Rounds to the nearest second, because the division by 86400 is seldom exact and truncation
    // could lose a second.
    return int64_t(std::llround((dt - kUnixDateDelta) * 86400.0));
}
