/*
 * Looks up a colour row by the number at the start of a text and derives names and screen values
 * from it. FindRalEnt copies the matching row into a tRalEnt, which GetRalName and the two colour
 * functions then work on.
 */
#include "cad/model/ral.h"

#include "cad/model/ral.table.h"
#include "foundation/SBasics.h"

const tRalRow* RalRows() { return kRalRows; }

bool FindRalEnt(const QString& aRalText, tRalEnt& aEnt) {
    // Cleared first, so a failed search leaves no values of an earlier entry.
    aEnt = tRalEnt();
    QString text = aRalText.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // Cuts "3000 matt" to "3000"; trimming came first, so a leading blank does not empty the text.
    if (blank >= 0) text.truncate(blank);
    int32_t nr = 0;
    if (!TryTextToInt(text, nr)) return false;
    for (const tRalRow& r : kRalRows) {
        if (r.nr != nr) continue;
        aEnt.nr = r.nr;
        aEnt.name = QString::fromUtf8(r.name);
        aEnt.language[0] = QString::fromUtf8(r.dutch);
        aEnt.language[1] = QString::fromUtf8(r.french);
        aEnt.language[2] = QString::fromUtf8(r.english);
        aEnt.r1 = r.r1;
        aEnt.g1 = r.g1;
        aEnt.b1 = r.b1;
        aEnt.r2 = r.r2;
        aEnt.g2 = r.g2;
        aEnt.b2 = r.b2;
        aEnt.c = r.c;
        aEnt.m = r.m;
        aEnt.y = r.y;
        aEnt.k = r.k;
        return true;
    }
    return false;
}

QString GetRalName(const QString& aRalText) {
    tRalEnt e;
    if (!FindRalEnt(aRalText, e)) return QString();
    switch (ProgramLanguage) {
        case lg_Deutsch:
            return e.name;
        case lg_Englisch:
            return e.language[2];
        case lg_Franzoesisch:
            return e.language[1];
        case lg_Niederl:
            return e.language[0];
        default:
            return QString();
    }
}

TColor RalEntToColor(const tRalEnt& aEnt) {
    return TColor(aEnt.r2) + 256u * aEnt.g2 + 65536u * aEnt.b2;
}

int RalEntBrightness(const tRalEnt& aEnt) {
    const TColor c = RalEntToColor(aEnt);
    // Unweighted mean, rounded down: 255, 128 and 0 give 383 / 3 = 127.
    return int((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
}
