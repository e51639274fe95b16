// The zip reader on outside bytes: entry names, sizes, the encryption header.
// karvell-libs: storage_zip storage_files platform_win foundation platform_rtl
#include <cstddef>
#include <cstdint>

#include "storage/zip/ZipUnit.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too); the source holds our stream state.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetZipExtractionLimit(1 << 20);
    TMemoryStream archive(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        TQuorAbbreviaUnZip reader;
        reader.LoadFromStream(&archive, QStringLiteral("fuzz.zip"));
        reader.SetUsePassword(FrameworkArchivePassword());
        QStringList names;
        for (const auto& info : reader.FilesList()) names << info->FileName;
        for (const QString& name : names) {
            try {
                reader.DoesUncompressedSizeMatch(name, 0);
                TMemoryStream target;
                reader.DoUnZipToStream(name, &target);
            } catch (const Exception&) {
            }
        }
        reader.DoUnZipToStream(QStringLiteral("*.txt"));
    } catch (const Exception&) {
    }
    return 0;
}
