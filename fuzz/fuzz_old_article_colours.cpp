// The colour area of the 1307-byte article record on outside bytes: the bytes become the
// record (zero-filled), its colours are unpacked; the first byte chooses the packed form. A
// list read, whole or cut short, that packs again must unpack again, to the same kinds and
// prices.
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
    UnpackColours(k, list, Ext);  // a list cut short by damage keeps what was read
    for (const TColTyp100& c : list)
        if (c.nummer.Length() > 50 || c.o.Bez().Length() > 16) abort();
    tStKfm71 again = k;
    if (!PackColours(again, list, Ext)) return 0;
    TColourList100 back{};
    if (!UnpackColours(again, back, Ext)) abort();
    // The used colours come back in their order with their kinds, prices and stock flags.
    size_t at = 0;
    for (const TColTyp100& c : list) {
        if (!IsUsedColour(c)) continue;
        const TColTyp100& b = back[at++];
        if (b.o.art != c.o.art || std::memcmp(&b.preis, &c.preis, sizeof c.preis) != 0 ||
            (b.KeineLagerware != 0) != (c.KeineLagerware != 0))
            abort();
        if (again.b.ColsPacked && (b.lagerKunde != 0) != (c.lagerKunde != 0)) abort();
    }
    return 0;
}
