#pragma once
// Article numbers of master data: a supplier key of up to three characters, padded with blanks
// to four, then the supplier's own number ("ABC 4711-000"). Routines to take them apart, put
// them together and normalise the number part by the two supplier rules, which the article
// module installs as hooks; without a hook its rule does not apply.
//
// Short-string forms work on the stored bytes (DOS or UTF-8), string forms on texts. Only the
// first three characters of a supplier key count.

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/rtl/ShortString.h"

// Both answer for a supplier key given as text.
using TArticleNumberRuleHook = std::function<bool(const QString& supplierKey)>;
// Whether the supplier's numbers lose a leading zero and shorten "-000".
extern TArticleNumberRuleHook ArticleNumberDropZerosHook;
// Whether the supplier's numbers have "-000" replaced by "-10".
extern TArticleNumberRuleHook ArticleNumberSuffixHook;

// Characters 1 to 3, trimmed and upper-cased (DOS rules); empty for an empty number.
TShortString SupplierKeyOfNumber(const TShortString& number);
QString SupplierKeyOfNumberStr(const QString& number);

bool IsDropZerosSupplier(const TShortString& key);
bool IsDropZerosSupplier(const QString& key);
bool IsShortenSuffixSupplier(const TShortString& key);
bool IsShortenSuffixSupplier(const QString& key);

// The drop-zeros rule, looking at character 5 (a number with its key) or character 1.
void DropNumberZeros(const TShortString& key, TShortString& number, bool fromPosition5);
void DropNumberZerosStr(const QString& key, QString& number, bool fromPosition5);
// The suffix rule; the short-string form keeps at most maxLength bytes.
void ShortenNumberSuffix(const TShortString& key, TShortString& number, int maxLength);
void ShortenNumberSuffixStr(const QString& key, QString& number);

// The number part (characters 4 on, trimmed), with the rules of the number's supplier asked.
QString StripSupplierKeyStr(const QString& number, bool dropZeros, bool shortenSuffix);
TShortString StripSupplierKeyAnsi(const TShortString& number, bool dropZeros, bool shortenSuffix);
QString StripSupplierKeyUpperStr(const QString& number, bool dropZeros, bool shortenSuffix);
TShortString StripSupplierKey(const TShortString& number, bool dropZeros, bool shortenSuffix);

// The key (at most 3 characters, upper-cased) padded to 4, then the number part.
QString ComposeArticleNumberStr(const QString& key, const QString& numberPart);
TShortString ComposeArticleNumberAnsi(const TShortString& key, const TShortString& numberPart);
// ComposeArticleNumberAnsi, the whole result upper-cased.
TShortString ComposeArticleNumber(const TShortString& key, const TShortString& numberPart);

// Character 5 is the marker byte 253 or 254.
bool IsSpecialArticleNumber(const TShortString& number);
TShortString StripSpecialArticleMarker(const TShortString& number);

// As text through the DOS table ("#" for 0xFC), without backspace characters.
QString NumberToDisplayString(const TShortString& number);

// Not empty and without "*"; otherwise false with the message text "\"*\"".
bool IsKeyWithoutWildcard(const QString& key);
bool IsKeyWithoutWildcard(const QString& key, QString& message);
// IsKeyWithoutWildcard, and a blank in character 4 when longer than 3 characters.
bool IsValidArticleNumber(const QByteArray& number);
