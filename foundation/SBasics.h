#pragma once
// SBasics: text and number conversions for the three string forms of the system: Unicode
// text (QString), byte strings (QByteArray: ANSI, or UTF-8 where said) and short strings
// (TShortString: UTF-8 or DOS bytes). "Blank" is the character 32 only. Nothing keeps state.
//
// Decimal readers take "," for "."; the accepted form is: leading blanks, an optional sign,
// digits with an optional "." and exponent (integers: digits, or "$" and hex digits); nothing
// may follow. Readers answer failure with False and never raise.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Basics.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/win/FileRoutines.h"  // SplitFileName and the path routines

// ---- Trimming and case ---------------------------------------------------------------------

QString TrimBlanks(QStringView s);
QByteArray TrimBlanksAnsi(QByteArrayView s);
TShortString TrimBlanksShort(const TShortString& s);
QString TrimLeftBlanks(QStringView s);
// Runs of blanks reduced to one, then trimmed.
QString CollapseBlanks(QStringView s);
QByteArray RemoveBlanksAnsi(QByteArrayView s);
// The locale's upper case, then trimmed.
QString UpperTrim(QStringView s);
// UpperCaseShortString of the first 255 bytes, then trimmed.
QByteArray UpperTrimAnsi(QByteArrayView s);
// Trimmed; a-z and the DOS umlauts (84, 94, 81 -> 8E, 99, 9A) upper-cased.
QByteArray UpperTrimDos(QByteArrayView s);
// a-z, the DOS umlauts, and each complete UTF-8 sequence of 2-4 bytes upper-cased as a
// character where its upper case has the same byte length.
void UpperCaseShortString(TShortString& s);
TShortString UpperCaseShortStringConst(const TShortString& s);
// Every character below 30 removed.
QString RemoveControlChars(QStringView s);
TShortString RemoveControlCharsShort(const TShortString& s);
// Every character below 32 removed except TAB, LF and CR.
QString RemoveControlCharsKeepBreaks(QStringView s);
bool SameTextCase(QStringView a, QStringView b, bool ignoreCase);

// ---- Numbers from text ---------------------------------------------------------------------

bool TryTextToInt(QStringView s, int32_t& value);
bool TryTextToInt64(QStringView s, int64_t& value);
// Read as a 32-bit integer and cut to the target's low bits.
bool TryTextToSmallInt(QStringView s, int16_t& value);
bool TryTextToWord(QStringView s, uint16_t& value);
bool TryTextToByte(QStringView s, uint8_t& value);
// "$" first and "H"/"h" last optional, at most 15 hex digits, fitting a signed 32-bit value;
// the empty text is 0. No comma rule.
bool TryHexTextToInt(QStringView s, int32_t& value);
// 0 on failure.
int32_t TextToInt(QStringView s);
int64_t TextToInt64(QStringView s);
// The low 32 bits of the 64-bit reading.
int32_t TextToIntVia64(QStringView s);
bool TryTextToDouble(QStringView s, double& value);
bool TryTextToSingle(QStringView s, float& value);
double TextToDouble(QStringView s);
float TextToSingle(QStringView s);
// With a "," in the text every "." (a thousands separator) is removed first.
bool TryGermanTextToSingle(QStringView s, float& value);

// ---- Numbers to text -----------------------------------------------------------------------

QString IntToText(int32_t v);
QString CardinalToText(uint32_t v);
QString Int64ToText(int64_t v);
// Right-aligned in the width, blanks as "0": -5 in width 4 is "00-5".
QString IntToTextZeroPadded(int32_t value, int width);
// The width counts the digits before the point; negative decimals drop the decimals of a
// whole number. Halves round away from zero; always ".".
QString FloatToTextWidth(int width, int decimals, double value);
// As FloatToTextWidth with the locale's decimal separator, or the fraction text (a fixed
// denominator when > 0, a maximum one when <= 0) with the fraction flag.
QString FloatToText(int width, int decimals, bool fraction, int denominator, double value);
QString FloatToTextTrimmed(int width, int decimals, bool fraction, int denominator, double value);
QString FloatToTextZeroPadded(int width, int decimals, double value);
// Trimmed; zeros after a "," or "." removed, and the separator when nothing follows.
QString RemoveTrailingZeros(QStringView s);
// "1.5 KB" / "1,5 Kilobyte" ... with the locale's separator.
QString ByteSizeToText(bool longWords, int64_t byteCount);
// "JA  " or "NEIN".
QString BoolToJaNein(bool flag);
// "Ja" or "Nein".
QString BoolToJaNeinText(bool flag);
inline bool ByteIsTrue(uint8_t b) { return b == 1; }
inline bool IntegerIsTrue(int32_t i) { return i == 1; }

// ---- Texts and tokens ----------------------------------------------------------------------

// Cut to the length, or filled with blanks.
QString PadRightText(QStringView s, int length);
QByteArray PadRightAnsi(QByteArrayView s, int length);
// Blanks in front up to the length (at most 255).
QString PadLeftText(QStringView s, int length);
int TokenCount(QChar separator, QStringView s);
// The n-th token (from 1); leading blanks removed unless keepBlanks, except in the last one.
QString GetToken(QChar separator, int n, QStringView s, bool keepBlanks = false);
QString JoinWithSeparator(const QString& a, const QString& b, const QString& separator);
// The list joined; cut to maxLength (> 0), the last three of them "..." with ellipsis.
QString JoinStringList(const QString& separator, const TStringList& list, int maxLength,
                       bool ellipsis);
// Pieces of at most maxBytes UTF-8 bytes (at most 255), never splitting a character.
std::vector<TShortString> SplitToShortStrings(QStringView s, int maxBytes);
int Utf8Length(QStringView s);
// The UTF-8 bytes cut to at most maxBytes, never inside a character.
QByteArray Utf8Cut(QStringView s, qsizetype maxBytes);
QString ReplaceCharByText(QStringView s, QChar c, const QString& replacement);
// Replaces one occurrence at a time, searching from the start again each time, until the
// next occurrence lies before the last replaced one.
QString ReplaceAllWide(const QString& s, const QString& oldText, const QString& newText);
QString DoubleAmpersands(QStringView s);
// Natural order: digit runs by value, other runs case-insensitively; negative, 0 or positive.
int CompareNatural(QStringView a, QStringView b);
// "3 5/16\"": whole 3, numerator 5, denominator 16, suffix "\"". True when all numbers read
// and the denominator is not 0.
bool ParseFractionText(QStringView s, int32_t& whole, int32_t& denominator, QString& suffix,
                       QString& prefix, int32_t& numerator);
// The characters up to the first zero character or the count.
QString WideArrayToText(const char16_t* array, int count);
// The array of count + 1 characters zero-filled and the text copied in; ERangeError when the
// text is longer than count + 1 characters.
void TextToWideArray(char16_t* array, int count, QStringView s);
// The array of length + 1 bytes zero-filled and at most length + 1 bytes of s copied in.
template <int N>
void ShortStringToCharArray(char* array, int length, const ShortString<N>& s);
void ShortStringToCharArray(char* array, int length, QByteArrayView s);
inline uint16_t MakeWordOf(uint8_t lo, uint8_t hi) { return uint16_t(hi * 256 + lo); }
inline uint8_t HiByteOf(uint16_t w) { return uint8_t(w >> 8); }
QString ExpandPath(const QString& fileName);
QString GetEnvironmentValue(const QString& name);
bool IsDefaultDpi();

// ---- Dates ---------------------------------------------------------------------------------

// "yyyy-mm-dd hh:nn:ss".
QString DateTimeToIsoText(TDateTime value);
// The form above; False when a number does not read or the date or time does not exist.
bool TryIsoTextToDateTime(QStringView s, TDateTime& value);
// "dd.mm.yyyy", and " hh:nn:ss" when the time of day is not 0.
QString DateTimeToGermanText(TDateTime value);
// "yyyy-mm-dd", and " hh:nn:ss" when the time of day is not 0.
QString DateTimeToIsoDateText(TDateTime value);
// "yyyy-MM-dd" with "-" as separator; 0 when it does not read.
TDateTime IsoTextToDate(QStringView s);

// ---- Base64 (CR LF after every 76 characters) ---------------------------------------------

QString MimeEncodeBytes(QByteArrayView bytes);
// Characters outside the alphabet are skipped.
QByteArray MimeDecodeBytes(QStringView s);
// Empty for none.
QString MimeEncodeShortString(const TShortString* s);
inline QString MimeEncodeShortString(const TShortString& s) { return MimeEncodeShortString(&s); }
void MimeDecodeToShortString(QStringView s, TShortString& out);
// Kind 0: the bytes as ANSI text; kind 1: as UTF-8.
QString MimeDecodeText(QStringView s, int kind);
// Empty when there is no stream or it holds nothing.
QString MimeEncodeStream(TMemoryStream* stream);
// A new stream at position 0; the caller owns it.
std::unique_ptr<TMemoryStream> MimeDecodeToStream(QStringView s);

template <int N>
void ShortStringToCharArray(char* array, int length, const ShortString<N>& s) {
    ShortStringToCharArray(array, length, s.View());
}
