// Conversion of an older master-data file from outside bytes: the first byte picks the old
// record size, the second the new one; the rest is the old file. The file converts into the
// current one (whole records, the tail cut off) and sorts; nothing crashes.
// clang-format off
// karvell-libs: masterdata_core storage_settings storage_files storage_xml cad_files foundation platform_win platform_rtl
// clang-format on
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "masterdata/core/st_base.h"

namespace {

class FuzzFile : public tStammFile {
public:
    FuzzFile(const QString& dir, int32_t oldSize, int32_t rs) : tStammFile(dir, "NEW.DAT", rs) {
        AddOldFormat("OLD.DAT", oldSize, "OLDREC");
    }
    int32_t Gleich(const void* a, const void* b) override {
        const int c = std::memcmp(a, b, size_t(std::min(RSize, 4)));
        return c < 0 ? -2 : c > 0 ? 2 : 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t oldSize = 1 + data[0] % 64, newSize = 1 + data[1] % 64;
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/OLD.DAT"));
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    f.close();
    StammBackupsDisabled = true;
    try {
        FuzzFile file(dir.path(), oldSize, newSize);
        if (file.Exist()) {
            const int32_t n = file.GetSize();
            if (n != int32_t((size - 2) / size_t(oldSize)) || !file.CheckSort(false))
                __builtin_trap();
        }
    } catch (const std::exception&) {
        // A refused file is fine; a crash is not.
    }
    return 0;
}
