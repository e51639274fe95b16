// The page reader of buffered texts: any page bytes read as lines of at most 160 characters.
// karvell-libs: cad_model
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cad/model/cadtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tcadtext text('N', 0, false);
    uint8_t page[1024];
    for (size_t p = 0; p < size && p < 16 * 1024; p += 1024) {
        std::memset(page, 0, sizeof(page));
        std::memcpy(page, data + p, size - p < 1024 ? size - p : 1024);
        text.AddPage(page);
    }
    int lines = 0;
    for (const tCadTextLine* l = text.ReadFirstLine(); l; l = text.ReadNextLine()) {
        if (l->len > 160) std::abort();
        if (++lines > 16 * 512) std::abort();  // each line consumes a word at least
    }
    const QString all = text.GetText();
    // Packing the expanded lines again gives the same lines back.
    const int count = text.GetLineCount();
    text.FlushLines();
    if (text.GetLineCount() != count || text.GetText() != all) std::abort();
    return 0;
}
