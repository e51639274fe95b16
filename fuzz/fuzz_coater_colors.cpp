// "CoaterColors" documents of outside bytes: read into a selection set; what was read writes
// and reads back to as many colours with the same selections.
// clang-format off
// karvell-libs: masterdata_suppliers masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "masterdata/suppliers/coatercolors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCoaterColorAccess::InitializeResources();
    TMemoryStream in(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TCoaterColorSelections first;
    try {
        if (!first.LoadFromStream(in)) return 0;
    } catch (const Exception&) {
        return 0;
    }
    TMemoryStream out;
    first.SaveToStream(out);
    out.SetPosition(0);
    TCoaterColorSelections second;
    if (!second.LoadFromStream(out) || second.Count() != first.Count()) abort();
    for (int i = 0; i < first.Count(); ++i) {
        TCoaterColor* c = nullptr;
        if (!second.TryGetValue(first.Get(i)->ID(), c)) abort();
        if (c->Color() != first.Get(i)->Color() || !c->Extras().Equal(&first.Get(i)->Extras()))
            abort();
        if (TCoaterColorAccess::CompareColor(c->ID(), first.Get(i)->ID()) != 0) abort();
    }
    return 0;
}
