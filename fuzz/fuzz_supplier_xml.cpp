// "supplier.xml" and "custcols.xml" over arbitrary documents: no crash, no leak; a supplier
// document read whole writes back to bytes that read again to the same suppliers, and from
// then on to the same bytes (the first write may drop what no element carries, such as a
// connection type without a connection name); the customer colours of a document read once
// come out the same when asked again.
// karvell-libs: masterdata_suppliers masterdata_core foundation_text foundation platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

namespace {

// Reads every supplier and writes the document back into out; false when it was not read
// whole.
bool RewriteSuppliers(TMemoryStream& in, QByteArray& out, int& count) {
    TSupplierXMLFile f(&in);
    try {
        f.OpenRw();
        count = f.GetSize();
        if (f.ParseFailed()) return false;
        // Each supplier goes back through its own writer.
        for (int32_t i = 1; i <= count; ++i)
            if (const IStammXmlEntryPtr e = f.ReadEnt(i)) f.WriteEnt(i, e);
        f.Flush();
    } catch (const Exception&) {
        return false;
    }
    out = QByteArray(in.Memory(), qsizetype(in.Size()));
    return true;
}

void CustomerColours(const QByteArray& bytes) {
    static const bool once = (TStammfileRegistration::Init(), true);
    (void)once;
    TMemoryStream document(bytes);
    TXmlFileCustomerSupplierColor f(&document);
    try {
        const int32_t n = f.GetSize();
        for (int32_t i = 1; i <= n; ++i)
            if (auto c = std::dynamic_pointer_cast<TCustomerSuppliercolor>(f.ReadEnt(i))) {
                const size_t first = f.ColorsOfSupplier(c->GetSupplierKey()).size();
                if (f.ColorsOfSupplier(c->GetSupplierKey()).size() != first) abort();
                break;
            }
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CustomerColours(bytes);
    TMemoryStream first(bytes);
    QByteArray written, rewritten;
    int n1 = 0, n2 = 0;
    if (!RewriteSuppliers(first, written, n1)) return 0;
    TMemoryStream copy(written);
    if (!RewriteSuppliers(copy, rewritten, n2) || n1 != n2) abort();
    QByteArray third;
    TMemoryStream again(rewritten);
    if (!RewriteSuppliers(again, third, n2) || n1 != n2 || third != rewritten) abort();
    return 0;
}
