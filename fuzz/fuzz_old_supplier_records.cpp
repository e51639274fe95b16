// Old supplier records on outside bytes: the bytes become a 51031-byte supplier record and a
// 2917-byte sub-colour record (zero-filled); every colour view, name and code is read and
// written back. Keys and the high-byte table are taken as they stand: nothing may read past
// its array.
// karvell-libs: masterdata_suppliers masterdata_core foundation_text foundation platform_win
// platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/Basics.h"
#include "masterdata/suppliers/st_main.oldTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto h = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(h.get()), 0, sizeof *h);
    // The bytes are spread over the record so that short inputs reach the later groups too.
    for (size_t i = 0; i < size; ++i)
        reinterpret_cast<uint8_t*>(h.get())[(i * 7919) % sizeof *h] = data[i];
    SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
    for (int n = 0; n <= 501; n += 1) {
        tHerstCol c = GetHerstCol(*h, n);
        if (c.ext.Length() > 15 || c.bez.Length() > 30) __builtin_trap();
        SetHerstCol(*h, n, c);
        (void)GetHerstColBez(*h, n);
        for (int t = 0; t <= 5; ++t) SetHerstColCode(*h, t, n, GetHerstColCode(*h, t, n));
    }
    auto sub = std::make_unique<tStHerstellerSubcols>();
    std::memcpy(static_cast<void*>(sub.get()), data, std::min(size, sizeof *sub));
    int keys = 0;
    for (const TStHerstellerSubCol& s : sub->subcols) keys += s.o.Bez().Length();
    (void)keys;
    SetErrorReportHook(nullptr);
    return 0;
}
