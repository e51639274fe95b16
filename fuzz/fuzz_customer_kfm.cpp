// "CustKfm.xml" of outside bytes: every entry read, judged, copied and written back; a
// document read whole reads back to as many entries.
// clang-format off
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "masterdata/articles/KfmCustomer.h"

namespace {

// Reads every entry of the stream and writes the document back; -1 when it was not read whole.
int RewriteCustomerEntries(TMemoryStream& in) {
    TCustomerKfmXMLFile f(&in);
    try {
        f.OpenRw();
        if (f.ParseFailed()) return -1;
        const int32_t n = f.GetSize();
        for (int32_t i = 1; i <= n; ++i) {
            auto* e = dynamic_cast<TCustomerKfmEntry*>(f.ReadEnt(i).get());
            if (!e) continue;
            (void)e->IsEmpty();
            (void)e->GetUsableResidualLength();
            auto copy = e->cloneEntry();
            f.WriteEnt(i, copy);
        }
        f.Flush();
        return n;
    } catch (const Exception&) {
        return -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream first(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const int n1 = RewriteCustomerEntries(first);
    if (n1 < 0) return 0;
    TMemoryStream copy(QByteArray(first.Memory(), qsizetype(first.Size())));
    if (RewriteCustomerEntries(copy) != n1) abort();
    return 0;
}
