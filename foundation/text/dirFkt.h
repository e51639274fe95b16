#pragma once
// TdirFkt: puts a line drawn character by character from left to right into visual order
// when it holds right-to-left text. A small bidirectional algorithm of its own: each UTF-16
// unit gets one of six classes, weak and neutral ones are resolved from their neighbours,
// brackets inside right-to-left text are mirrored, and each line is reordered.
//
// Classes: "0" left-to-right, "1" right-to-left, "N" number, "P" number separator or
// terminator, "W" white space or not applicable, "U" other neutral.

#include <QString>

#include "platform/rtl/SysUtils.h"

class TdirFkt : public TObject {
public:
    // The visual order of the text for a left-to-right or right-to-left paragraph. Lines are
    // separated by character 11, which is removed; in a right-to-left paragraph the line order
    // is reversed too.
    QString GetSortedText(const QString& Text, bool BiDiRightToLeft);

    // The steps, in calling order; they work on Zeichenkette and BiDiRTL.
    // The resolved classes of Zeichenkette (brackets mirrored when any class is "1").
    QString GetDirectionString();
    QString ResolveDirections(const QString& directions);
    void MirrorBrackets(const QString& resolved);
    QString LayoutLeftToRight();
    QString LayoutRightToLeft();

    // The class of one character before resolution.
    static QChar CharacterClass(char32_t c);

    QString Zeichenkette;
    bool BiDiRTL = false;

private:
    QString fResolved;
};
