#pragma once
// TStreamComparer: byte comparison of two streams in 1 MiB blocks.

#include "platform/rtl/Streams.h"

class TStreamComparer {
public:
    // False at once when the sizes differ (positions untouched); otherwise both streams are
    // compared from their start and left at position 0.
    static bool StreamsAreIdentical(TStream& aStream1, TStream& aStream2);
};
