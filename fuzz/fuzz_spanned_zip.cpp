// A spanned zip archive on outside bytes: byte 0 picks the number of parts (2 to 4), then each
// part but the last is a 16-bit length and its bytes, and the last part is the rest. The parts
// are read as one archive: its entries listed and each unzipped. A part that does not fit is
// an error, never a crash or a read outside the parts.
// karvell-libs: storage_zip storage_files platform_win foundation platform_rtl
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "storage/zip/ZipSpan.h"
#include "storage/zip/ZipUnit.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too); the source holds our stream state.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    SetZipExtractionLimit(1 << 20);
    static QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("fuzz.zip"));
    const int count = 2 + data[0] % 3;
    size_t at = 1;
    for (int i = 0; i < count; ++i) {
        size_t len = size - at;
        if (i + 1 < count) {
            if (at + 2 > size) return 0;
            len = std::min<size_t>(data[at] | size_t(data[at + 1]) << 8, size - at - 2);
            at += 2;
        }
        QFile part(detail::SpanPartName(archive, i, count));
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        part.write(reinterpret_cast<const char*>(data + at), qint64(len));
        at += len;
    }
    try {
        TQuorAbbreviaUnZip reader;
        reader.SetUsePassword(FrameworkArchivePassword());
        reader.SetFileName(archive);
        QStringList names;
        for (const auto& info : reader.FilesList()) names << info->FileName;
        for (const QString& name : names) {
            try {
                TMemoryStream target;
                reader.DoUnZipToStream(name, &target);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    for (int i = 0; i < count; ++i) QFile::remove(detail::SpanPartName(archive, i, count));
    return 0;
}
