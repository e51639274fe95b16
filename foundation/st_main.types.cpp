/*
 * Turns the fields of a coating record into display text and reads the RAL number out of a colour
 * name.
 */
#include "foundation/st_main.types.h"

#include "foundation/Basics.h"
#include "foundation/SBasics.h"

QString StOberflaechenFarbeDetailsAsString(float Dicke, const ShortString<80>& Glanzgrad,
                                           const ShortString<80>& PulverID) {
    const QString sep = QStringLiteral(", ");
    QString r;
    // A thickness within the zero tolerance counts as not given.
    if (!IsZeroTol(Dicke)) r = FloatToText(1, 1, false, 0, Dicke) + QString::fromUtf8(" µm");
    r = JoinWithSeparator(r, DosShortStringToText(Glanzgrad), sep);
    return JoinWithSeparator(r, DosShortStringToText(PulverID), sep);
}

bool StOberflaechenFarbeRALColor(const ShortString<80>& Bezeichnung, QString& aRALColor) {
    aRALColor.clear();
    TShortString upper(Bezeichnung.View());
    UpperCaseShortString(upper);
    // The offset found in the upper-cased copy is then applied to the original bytes, so
    // upper-casing must not shift a byte. Only the first RAL counts.
    const qsizetype at = upper.View().indexOf(QByteArrayView("RAL"));
    if (at < 0) return false;
    const QString rest = UpperTrim(StoredShortStringToText(Bezeichnung.View().sliced(at + 3)));
    int32_t number;
    if (!TryTextToInt(rest, number)) return false;
    aRALColor = IntToText(number);
    return true;
}
