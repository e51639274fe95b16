// The picture archive "foils.zbp" on outside bytes: the first byte picks the program prefix,
// the rest is the archive. Pictures are looked up under each prefix and as the ".jpg" of a
// ".bmp", and decoded by the extension of the entry found; a picture that does not decode
// raises EInvalidGraphic, a damaged archive its zip error.
// clang-format off
// karvell-libs: storage_language storage_zip storage_files foundation_text foundation platform_gfx platform_win platform_rtl
// clang-format on
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "foundation/PATHES.h"
#include "fuzz/FuzzGuiApp.h"
#include "storage/language/quorresources.h"
#include "storage/zip/ZipUnit.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGuiApp();
    if (size < 1) return 0;
    static QTemporaryDir dir;
    static const bool set = (SetPathLocTmp(dir.filePath(QStringLiteral("local"))), true);
    (void)set;
    SetZipExtractionLimit(1 << 20);
    const QString folder = dir.filePath(QStringLiteral("stamm"));
    QDir().mkpath(folder);
    {
        QFile f(folder + QStringLiteral("/foils.zbp"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    // The local copy is refreshed by date and size: a new input must not meet the last one's.
    QFile::remove(dir.filePath(QStringLiteral("local/foils.zbp")));
    TQuorResourceFileFoilsZbp archive(data[0] % 4, folder);
    for (const char* name : {"Foil.png", "Foil.bmp", "Foil.ico", "Foil.wmf", "Foil"}) {
        try {
            auto g = archive.FindGraphic(QLatin1String(name), -1);
            if (g && g->Kind() != TQuorGraphic::gkMetafile && g->Image().isNull()) __builtin_trap();
        } catch (const Exception&) {
        }
        try {
            (void)archive.FindGraphicMemStream(QLatin1String(name), data[0] % 3);
        } catch (const Exception&) {
        }
    }
    return 0;
}
