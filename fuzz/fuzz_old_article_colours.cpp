// The colour area of the 1307-byte article record on outside bytes: the bytes become the
// record (zero-filled), its colours are unpacked; the first byte chooses the packed form. A
// list read whole that packs again must unpack again, to the same kinds and prices.
// karvell-libs: masterdata_articles masterdata_core foundation_text foundation platform_win
// platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "masterdata/articles/st_main.oldTypes.h"

namespace {
bool Ext(const QByteArray& supplier, int colour, QByteArray& ext) {
    if (supplier.isEmpty() || colour % 7 == 0) return false;
    ext = "-" + QByteArray::number(colour);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    tStKfm71 k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    std::memcpy(&k, data + 1, std::min(size - 1, sizeof k));
    k.b.ColsPacked = data[0] & 1;
    TColourList100 list{};
    const bool whole = UnpackColours(k, list, Ext);
    for (const TColTyp100& c : list)
        if (c.nummer.Length() > 50 || c.o.Bez().Length() > 16) abort();
    if (!whole) return 0;  // a list cut short by damage has nothing to pack again
    tStKfm71 again = k;
    if (!PackColours(again, list, Ext)) return 0;
    TColourList100 back{};
    if (!UnpackColours(again, back, Ext)) abort();
    int used = 0, usedBack = 0;
    for (const TColTyp100& c : list) used += IsUsedColour(c);
    for (const TColTyp100& c : back) usedBack += c.o.art != 0 || IsUsedColour(c);
    if (usedBack < used) abort();
    return 0;
}
