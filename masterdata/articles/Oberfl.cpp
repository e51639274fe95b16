#include "masterdata/articles/Oberfl.h"

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "platform/rtl/Guid.h"

namespace {
int32_t Sign2(int c) { return c < 0 ? -2 : (c > 0 ? 2 : 0); }
}  // namespace

bool OberflHasBez(int32_t code) {
    return code == 4 || (code >= 6 && code <= 9) || code == 53 || code == 74 ||
           (code >= 102 && code <= 599) || (code >= 1001 && code <= 9999) || code > 10000;
}

bool IsGuidOberfl(const t1Oberfl& o) { return o.art == 18 || o.art == 19; }

int32_t CompareOberfl(const t1Oberfl& a, const t1Oberfl& b) {
    const int16_t ca = a.art, cb = b.art;
    if (ca != cb) return ca < cb ? -2 : 2;
    if (OberflHasBez(ca))
        return Sign2(ShortString<16>::CompareBytes(UpperTrimDos(a.Bez().View()),
                                                   UpperTrimDos(b.Bez().View())));
    // The coater and lamination colour orders are not held here: their GUIDs decide.
    if (IsGuidOberfl(a))
        return Sign2(GUIDToString(a.Id()).compare(GUIDToString(b.Id()), Qt::CaseInsensitive));
    return 0;
}

int32_t CompareOberflKey(const t1Oberfl& a, const t1Oberfl& b) {
    const int16_t ca = a.art, cb = b.art;
    if (ca != cb) return int32_t(ca) - int32_t(cb);
    if (IsGuidOberfl(a))
        return GUIDToString(a.Id()).compare(GUIDToString(b.Id()), Qt::CaseInsensitive);
    return DosShortStringToText(a.Bez()).compare(DosShortStringToText(b.Bez()), Qt::CaseInsensitive);
}
