// Right-to-left layout: each line comes out as a permutation of itself after bracket
// mirroring, in both paragraph directions.
// karvell-libs: foundation_text foundation platform_rtl
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/text/dirFkt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool rtl = data[0] & 1;
    // UTF-16 units straight from the input, so every class and surrogate half is reachable.
    QString line;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c != 11) line += QChar(c);
    }
    TdirFkt f;
    f.BiDiRTL = rtl;
    f.Zeichenkette = line;
    f.GetDirectionString();
    QString mirrored = f.Zeichenkette;
    QString out = f.GetSortedText(line, rtl);
    if (out.size() != line.size()) std::abort();
    std::sort(mirrored.begin(), mirrored.end());
    std::sort(out.begin(), out.end());
    if (out != mirrored) std::abort();
    return 0;
}
