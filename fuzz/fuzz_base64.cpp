// The lenient base64 decoder, and the encoder's round trip.
// karvell-libs: foundation platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/SBasics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray decoded = MimeDecodeBytes(QString::fromLatin1(bytes));
    // Four base64 characters carry at most three bytes, so the decoded bytes can't outnumber the
    // characters.
    if (decoded.size() > bytes.size()) std::abort();
    // The round trip must be exact for any bytes, zeros and an empty input included.
    if (MimeDecodeBytes(MimeEncodeBytes(bytes)) != bytes) std::abort();
    TShortString s;
    MimeDecodeToShortString(QString::fromLatin1(bytes), s);
    MimeDecodeText(QString::fromLatin1(bytes), 1);
    return 0;
}
