// The master-data XML analyser over arbitrary documents: no crash, and a document that was
// read whole writes and reads back to the same entries and the same bytes.
// karvell-libs: masterdata_core foundation_text foundation platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "masterdata/core/test_StammXmlFixture.h"

namespace {

// Reads the stream, sorts and writes it back into out; false when it was not read whole.
bool Rewrite(TMemoryStream& in, TMemoryStream& out, int& count) {
    TTestXmlFile f(&in);
    try {
        f.OpenRw();
        count = f.GetSize();
        if (f.ParseFailed()) return false;
        f.Sort();
        f.Flush();
    } catch (const Exception&) {
        return false;
    }
    out.SetSize(0);
    out.WriteBuffer(in.Memory(), in.Size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream first(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TMemoryStream written, rewritten;
    int n1 = 0, n2 = 0;
    if (!Rewrite(first, written, n1)) return 0;
    TMemoryStream copy(QByteArray(written.Memory(), qsizetype(written.Size())));
    if (!Rewrite(copy, rewritten, n2)) abort();
    if (n1 != n2) abort();
    if (written.Size() != rewritten.Size() ||
        memcmp(written.Memory(), rewritten.Memory(), size_t(written.Size())) != 0)
        abort();
    return 0;
}
