#pragma once
// LanguageTr: the one call through which every user-visible framework text passes.

#include <QString>

#include "foundation/Basics.h"

// The German text, translated when a program translator is installed, with P1..P5 filled in
// ("%1".."%5", "#", "#1".."#5"). With all parameters empty nothing is filled.
QString TranslateText(const QString& text, int group, int id, const QString& p1 = QString(),
                      const QString& p2 = QString(), const QString& p3 = QString(),
                      const QString& p4 = QString(), const QString& p5 = QString());
inline QString TranslateText1(const QString& text, int group, int id, const QString& p1) {
    return TranslateText(text, group, id, p1);
}
inline QString TranslateText5(const QString& text, int group, int id, const QString& p1,
                              const QString& p2, const QString& p3, const QString& p4,
                              const QString& p5) {
    return TranslateText(text, group, id, p1, p2, p3, p4, p5);
}
inline QString UntranslatedText(const QString& text) { return text; }

// Fills the parameters into the text's placeholders, positions taken before any replacement.
void FillTextParameters(QString& text, const QString& p1 = QString(), const QString& p2 = QString(),
                        const QString& p3 = QString(), const QString& p4 = QString(),
                        const QString& p5 = QString());
