// The global technical presets file read from outside bytes: any length is taken (short files
// padded with 0, long ones cut), and the texts of the company presets decode without reading
// past their record.
// karvell-libs: storage_settings cad_files foundation
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/Basics.h"
#include "storage/settings/fktypes.h"
#include "storage/settings/test_MemoryResourceProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto provider = TMemoryResourceProvider::Install();
    static int round = 0;
    provider->contents = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    TTechVorGlb record;
    if (!ReadTechVorGlb(record, QStringLiteral("/fuzz/%1").arg(++round))) std::abort();
    const size_t n = size < sizeof(record) ? size : sizeof(record);
    if (std::memcmp(&record, data, n) != 0) std::abort();
    for (size_t i = n; i < sizeof(record); ++i)
        if (reinterpret_cast<const uint8_t*>(&record)[i] != 0) std::abort();

    // The company record's texts as a reader of a foreign file would decode them.
    TTechVor techVor;
    std::memset(static_cast<void*>(&techVor), 0, sizeof(techVor));
    std::memcpy(static_cast<void*>(&techVor), data,
                size < sizeof(techVor) ? size : sizeof(techVor));
    for (const TTechVorEntry& e : techVor.Entries) {
        if (StoredShortStringToText(e.Name1).size() > 36) std::abort();
        if (StoredShortStringToText(e.Name2).size() > 36) std::abort();
    }
    return 0;
}
