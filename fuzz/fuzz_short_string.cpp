// Decoding of texts stored in binary records, with every flag combination.
// karvell-libs: foundation platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Basics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data),
                               qsizetype(size < 255 ? size : 255));
    for (int flags = 0; flags < 4; ++flags) {
        const QString text = ShortStringToText(bytes, flags & 1, flags & 2);
        // At most one UTF-16 unit per byte, plus "HUD" for the three-byte marker.
        if (text.size() > bytes.size() + 3) std::abort();
    }
    // DOS bytes survive a round trip through text; FC reads as "#", and "#" is written as FC.
    const QString dos = DosBytesToText(bytes);
    const QByteArray back = TextToDosBytes(dos, true);
    if (back != bytes.toByteArray().replace('#', '\xFC')) std::abort();
    return 0;
}
