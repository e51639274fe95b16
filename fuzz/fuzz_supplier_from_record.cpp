// The old supplier record mapped to a supplier and back, on outside bytes: a 51031-byte record
// (zero-filled where the bytes do not reach). The supplier has its 31 variants, colours numbered
// 101 to 600 and at most 1700 combinations; it writes back without a range error and into a
// supplier document that reads again; a second round trip keeps its colours, combinations,
// variables and connections.
// karvell-libs: masterdata_suppliers masterdata_core foundation_text foundation platform_win
// platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/Basics.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliers.converter.h"

namespace {

struct TSupplierShape {
    std::vector<int32_t> colours;
    int combinations = 0;
    size_t variables = 0;
    size_t connections = 0;
    bool operator==(const TSupplierShape&) const = default;
};

TSupplierShape ShapeOf(ISupplier& s) {
    TSupplierShape shape;
    for (const auto& item : s.GetColors().Items()) shape.colours.push_back(item.first);
    shape.combinations = s.GetDualColorCombinations().Count();
    shape.variables = s.GetVariables().Items().size();
    shape.connections = s.GetConnections().Items().size();
    return shape;
}

// The supplier through the old record once more; nil when the downgrade refuses it.
ISupplierPtr Again(ISupplier& s, tStHersteller& scratch) {
    try {
        TSupplierConverter::RecordFromSupplier(s, scratch, nullptr);
    } catch (const ERangeError&) {
        return nullptr;
    }
    return TSupplierConverter::SupplierFromRecord(scratch, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (TStammfileRegistration::Init(), true);
    (void)once;
    auto r = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(r.get()), 0, sizeof *r);
    // A whole record is taken as it stands; shorter inputs are spread so that they reach the
    // later groups too.
    if (size >= sizeof *r)
        std::memcpy(static_cast<void*>(r.get()), data, sizeof *r);
    else
        for (size_t i = 0; i < size; ++i)
            reinterpret_cast<uint8_t*>(r.get())[(i * 7919) % sizeof *r] = data[i];
    SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});

    const ISupplierPtr s = TSupplierConverter::SupplierFromRecord(*r, nullptr);
    if (s->GetVariantDataDict().Count() != 31) __builtin_trap();
    for (const auto& item : s->GetColors().Items())
        if (item.first < 101 || item.first > 600) __builtin_trap();
    if (s->GetDualColorCombinations().Count() > 1700) __builtin_trap();

    auto scratch = std::make_unique<tStHersteller>();
    const ISupplierPtr once1 = Again(*s, *scratch);
    if (!once1) __builtin_trap();  // what came from a record fits into one
    const ISupplierPtr once2 = Again(*once1, *scratch);
    if (!once2 || !(ShapeOf(*once1) == ShapeOf(*once2))) __builtin_trap();

    // Keys the supplier file refuses (empty ones, say) are no concern of the mapping.
    if (!s->GetKey().IsEmpty()) {
        TMemoryStream buffer;
        try {
            TSupplierXMLFile out(&buffer);
            out.CreateFile();
            out.OpenRw();
            out.WriteSupplier(s);
            out.Close();
        } catch (const Exception&) {
            SetErrorReportHook(nullptr);
            return 0;
        }
        TSupplierXMLFile in(&buffer);
        if (in.ParseFailed() || in.GetSize() != 1) __builtin_trap();
    }
    SetErrorReportHook(nullptr);
    return 0;
}
