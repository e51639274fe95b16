/*
 * Splits article numbers into supplier key and number part, normalises the part by supplier and
 * joins the two again. The strip functions cut the part off, derive the key from the same number
 * and pass both to the drop-zeros and suffix rules, which ask the installed hook whether that
 * supplier is concerned. Short-string keys are decoded to text before the hook sees them, so both
 * forms share one decision. The hooks are plain globals: install them before other threads use
 * these functions.
 */
#include "foundation/ArticleNumber.h"

#include "foundation/Basics.h"
#include "foundation/SBasics.h"

TArticleNumberRuleHook ArticleNumberDropZerosHook;
TArticleNumberRuleHook ArticleNumberSuffixHook;

namespace {

const QByteArray kLongSuffix("-000");

QString KeyText(const TShortString& key) { return DosShortStringToText(key.Bytes().left(3)); }

// The drop-zeros rule on bytes or on text.
template <typename Text>
void DropZeros(Text& number, bool fromPosition5) {
    const qsizetype p = fromPosition5 ? 4 : 0;  // 0-based
    // The length is tested first, so at(p) stays in range. One zero goes at most, and only with 7
    // or more characters from p on: "0123456" becomes "123456", "012345" stays.
    if (number.size() >= p + 7 && number.at(p) == '0') number.remove(p, 1);
    if (number.contains(kLongSuffix)) number.chop(1);
}

}  // namespace

TShortString SupplierKeyOfNumber(const TShortString& number) {
    if (number.IsEmpty()) return TShortString();
    return TShortString(UpperTrimDos(number.Bytes().left(3)).left(3));
}

QString SupplierKeyOfNumberStr(const QString& number) {
    if (number.isEmpty()) return QString();
    // The cut comes before the trim, so a leading blank uses up one of the three characters: "
    // ab12" gives "AB".
    return UpperTrim(QStringView(number).left(3));
}

bool IsDropZerosSupplier(const QString& key) {
    return ArticleNumberDropZerosHook && ArticleNumberDropZerosHook(key.left(3));
}
bool IsDropZerosSupplier(const TShortString& key) { return IsDropZerosSupplier(KeyText(key)); }

bool IsShortenSuffixSupplier(const QString& key) {
    return ArticleNumberSuffixHook && ArticleNumberSuffixHook(key.left(3));
}
bool IsShortenSuffixSupplier(const TShortString& key) {
    return IsShortenSuffixSupplier(KeyText(key));
}

void DropNumberZeros(const TShortString& key, TShortString& number, bool fromPosition5) {
    if (!IsDropZerosSupplier(key)) return;
    QByteArray bytes = number.Bytes();
    DropZeros(bytes, fromPosition5);
    number = bytes;
}

void DropNumberZerosStr(const QString& key, QString& number, bool fromPosition5) {
    if (IsDropZerosSupplier(key)) DropZeros(number, fromPosition5);
}

void ShortenNumberSuffix(const TShortString& key, TShortString& number, int maxLength) {
    // Leaves early when there is nothing to replace, so a number without the suffix is not cut to
    // maxLength either.
    if (!IsShortenSuffixSupplier(key) || !number.View().contains(kLongSuffix)) return;
    QByteArray bytes = number.Bytes();
    bytes.replace(kLongSuffix, QByteArray("-10"));
    number = bytes.left(maxLength);
}

void ShortenNumberSuffixStr(const QString& key, QString& number) {
    if (IsShortenSuffixSupplier(key) && number.contains(QLatin1String("-000")))
        number.replace(QLatin1String("-000"), QLatin1String("-10"));
}

QString StripSupplierKeyStr(const QString& number, bool dropZeros, bool shortenSuffix) {
    // Takes up to 252 characters from character 4 on and so reads no further than character 255,
    // the longest a short string can be.
    QString result = TrimBlanks(QStringView(number).mid(3, 252));
    if (!dropZeros && !shortenSuffix) return result;
    const QString key = SupplierKeyOfNumberStr(number);
    // The order matters when both rules apply: "0123456-000" first becomes "123456-00", in which
    // the suffix rule finds no "-000" any more. The other way round the result would be
    // "123456-10".
    if (dropZeros) DropNumberZerosStr(key, result, false);
    if (shortenSuffix) ShortenNumberSuffixStr(key, result);
    return result;
}

TShortString StripSupplierKeyAnsi(const TShortString& number, bool dropZeros, bool shortenSuffix) {
    TShortString result(TrimBlanksAnsi(number.Bytes().mid(qMin<qsizetype>(3, number.Length()))));
    if (!dropZeros && !shortenSuffix) return result;
    const TShortString key = SupplierKeyOfNumber(number);
    if (dropZeros) DropNumberZeros(key, result, false);
    // 255 is a short string's full length and the replacement only shortens, so nothing is cut
    // here.
    if (shortenSuffix) ShortenNumberSuffix(key, result, 255);
    return result;
}

QString StripSupplierKeyUpperStr(const QString& number, bool dropZeros, bool shortenSuffix) {
    return StripSupplierKeyStr(number, dropZeros, shortenSuffix).toUpper();
}

TShortString StripSupplierKey(const TShortString& number, bool dropZeros, bool shortenSuffix) {
    return UpperCaseShortStringConst(StripSupplierKeyAnsi(number, dropZeros, shortenSuffix));
}

QString ComposeArticleNumberStr(const QString& key, const QString& numberPart) {
    const TShortString k = UpperCaseShortStringConst(TShortString(key.left(3).toUtf8()));
    // Pads by characters of the decoded text, so a key letter of two UTF-8 bytes counts once. The
    // number part keeps its case.
    return ShortStringToText(k, false, false).leftJustified(4, QLatin1Char(' ')) + numberPart;
}

TShortString ComposeArticleNumberAnsi(const TShortString& key, const TShortString& numberPart) {
    // Padding counts stored bytes here, not characters; an empty key gives four blanks.
    QByteArray k = UpperCaseShortStringConst(TShortString(key.Bytes().left(3))).Bytes();
    while (k.size() < 4) k += ' ';
    return TShortString(k + numberPart.Bytes());
}

TShortString ComposeArticleNumber(const TShortString& key, const TShortString& numberPart) {
    return UpperCaseShortStringConst(ComposeArticleNumberAnsi(key, numberPart));
}

bool IsSpecialArticleNumber(const TShortString& number) {
    // Index 4 is character 5; the length test keeps shorter numbers from being read past their
    // end.
    return number.Length() >= 5 && (number[4] == 253 || number[4] == 254);
}

TShortString StripSpecialArticleMarker(const TShortString& number) {
    if (!IsSpecialArticleNumber(number)) return number;
    // The strip trims the blank in character 4, which brings the marker to the front for mid(1) to
    // remove. The marker still leads while the rules run, so a zero behind it is not dropped.
    const TShortString rest(StripSupplierKey(number, true, true).Bytes().mid(1));
    return ComposeArticleNumber(SupplierKeyOfNumber(number), rest);
}

QString NumberToDisplayString(const TShortString& number) {
    return DosHashShortStringToText(number).remove(QChar(8));
}

bool IsKeyWithoutWildcard(const QString& key, QString& message) {
    if (!key.isEmpty() && !key.contains(QLatin1Char('*'))) return true;
    message = QStringLiteral("\"*\"");
    return false;
}

bool IsKeyWithoutWildcard(const QString& key) {
    QString message;
    return IsKeyWithoutWildcard(key, message);
}

bool IsValidArticleNumber(const QByteArray& number) {
    // Latin-1 turns each byte into one character, so "*" is found in DOS and UTF-8 bytes alike.
    if (!IsKeyWithoutWildcard(QString::fromLatin1(number))) return false;
    return number.size() <= 3 || number.at(3) == ' ';
}
