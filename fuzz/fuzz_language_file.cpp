// The language-file reader on outside bytes, plain or zipped.
// karvell-libs: storage_language foundation_text storage_zip storage_files platform_win foundation
// platform_rtl
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/text/trtext.h"
#include "storage/language/LanguageFiles.h"
#include "storage/zip/ZipUnit.h"

namespace {
const QString& InputFile() {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/karvell_fuzz_lang_%1/lang2.dat").arg(getpid());
    return path;
}
}  // namespace

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too); the source holds our stream state.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetZipExtractionLimit(1 << 22);
    InstallLanguageFileLoading();
    const QString& path = InputFile();
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        TTrTextfile file(path);
        QString text;
        file.findText(ttText, 0, 5, 100, QString(), tstNone, text);
        file.findText(ttForm, 0, 12, 0, QStringLiteral(" btnok "), tstNone, text);
        file.findText(ttText, 0, 5, QStringLiteral("Open file"));
        for (int i = 1; i <= std::min(file.Count(), 50); ++i) {
            const TTrIndex* e = &file.IndexArray()[size_t(i - 1)];
            file.findText(e->typ, e->vId, e->idx1, e->idx2, QString(), e->subtyp, text);
        }
    } catch (const Exception&) {
    }
    return 0;
}
