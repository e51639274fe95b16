/*
 * Reads both streams in step, one block at a time, and stops at the first block that differs in
 * length or content.
 */
#include "cad/files/StreamComparer.h"

#include <cstring>
#include <vector>

bool TStreamComparer::StreamsAreIdentical(TStream& aStream1, TStream& aStream2) {
    if (aStream1.Size() != aStream2.Size()) return false;
    constexpr int64_t kBlock = 1048576;
    aStream1.SetPosition(0);
    aStream2.SetPosition(0);
    std::vector<char> a(kBlock), b(kBlock);
    bool same = true;
    for (;;) {
        const int64_t n1 = aStream1.Read(a.data(), kBlock);
        const int64_t n2 = aStream2.Read(b.data(), kBlock);
        if (n1 == 0 && n2 == 0) break;
        // The length test comes first, so memcmp runs only over bytes that both reads delivered.
        if (n1 != n2 || std::memcmp(a.data(), b.data(), size_t(n1)) != 0) {
            same = false;
            break;
        }
    }
    aStream1.SetPosition(0);
    aStream2.SetPosition(0);
    return same;
}
