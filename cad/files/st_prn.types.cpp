/*
 * Fills a print preset with defaults and maps palette colour codes to pen numbers. The defaults
 * use that mapping too, so fill percentages are tied to colour codes, not to fixed pen positions.
 */
#include "cad/files/st_prn.types.h"

#include <cstring>

#include "cad/model/paldef.h"

int PrnVorPenIndex(int code) {
    int pen = 1;
    for (int i = 1; i <= 11; ++i)
        if (PrnVorColorCodes[i - 1] == code) pen = i;
    return pen;
}

void InitDefaultPrnVor(bool colours, tStPrnVor& pv) {
    // Pens 9 to 32, the title block, margins and reserve get no later value and stay zero.
    std::memset(&pv, 0, sizeof(pv));
    pv.WinPaperConst = 9;
    pv.Orientation = Orientation_Auto;
    pv.Mstb1 = -1.0f;
    pv.Mstb2 = -1.0f;
    pv.BemExtra = colours ? 0 : 1;
    for (int i = 0; i <= 8; ++i) {
        pv.Lnthick[i] = 0.1f;
        pv.LnthickPoly[i] = 0.1f;
        pv.fillintPoly[i] = 100;
    }
    pv.Farbe[0] = pv.FarbePoly[0] = 0;
    for (int i = 1; i <= 8; ++i) {
        const int code = PrnVorColorCodes[i - 1];
        TColor c = GetPaletteColor(int16_t(code));
        if (!colours && (code == 27 || code == 30)) c = 0;
        pv.Farbe[i] = pv.FarbePoly[i] = c;
    }
    pv.fillintPoly[PrnVorPenIndex(24)] = 40;
    pv.fillintPoly[PrnVorPenIndex(26)] = 30;
    pv.fillintPoly[PrnVorPenIndex(28)] = 30;
    pv.fillintPoly[PrnVorPenIndex(25)] = 50;
    pv.fillintPoly[PrnVorPenIndex(29)] = 50;
}
