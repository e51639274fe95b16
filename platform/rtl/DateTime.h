#pragma once
// TDateTime: days since 1899-12-30 as a double, with the fraction the time of day.

#include <QDateTime>
#include <cstdint>

using TDateTime = double;

// The day number of 0001-01-01 on the TDateTime scale.
constexpr double kMinDateTime = -693593.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// EConvertError "Invalid argument to date encode" on an impossible date.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// EConvertError "Invalid argument to time encode" on an impossible time.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday … 7 = Saturday, as the run-time library's DayOfWeek.
int DayOfWeek(TDateTime dt);

// Local wall-clock time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Conversions to and from Qt's date-time, taking the TDateTime as local wall-clock time
// (Qt::LocalTime) unless a spec is given.
QDateTime DateTimeToQDateTime(TDateTime dt, Qt::TimeSpec spec = Qt::LocalTime);
TDateTime QDateTimeToDateTime(const QDateTime& dt);

// Unix time in seconds <-> TDateTime (both UTC).
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime dt);
