// The variants of a master-data folder on outside bytes: the input holds "VARIANTS.INI" (a
// 16-bit length and its bytes) and then "variants.dat", the archive of old variant files. They
// are read as a start reads them: the archive's variant files unpacked, each variant's file
// made or brought forward. The price variant stays within the variants read, and nothing is
// written outside the folder. Inputs of more than 16 lines are left out: every variant makes
// files of its own.
// clang-format off
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core storage_zip storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Basics.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_vars.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "masterdata/core/st_base.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too); the source holds our stream state.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const bool once = [] {
        SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
        // The records are the point here, not their version-control logs.
        SetStammFileVcsLogs(std::make_shared<IStammFileVcsLogs>());
        StammBackupsDisabled = true;
        return true;
    }();
    (void)once;
    const size_t iniSize = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
    const QByteArray ini(reinterpret_cast<const char*>(data + 2), qsizetype(iniSize));
    if (ini.count('\n') > 16 || ini.count('\r') > 16) return 0;
    const QByteArray archive(reinterpret_cast<const char*>(data + 2 + iniSize),
                             qsizetype(size - 2 - iniSize));
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("stamm"));
    QDir().mkpath(path);
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(path + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    };
    put(QStringLiteral("VARIANTS.INI"), ini);
    if (!archive.isEmpty()) put(QStringLiteral("variants.dat"), archive);
    {
        tFileKfm kfm(path);
        SetKfmFile(&kfm);
        try {
            kfm.CreateFile();
            kfm.Close();
            TVariants variants(path, nullptr, &kfm);
            if (variants.PreisVar() < 0 || variants.PreisVar() > variants.Count()) abort();
            for (int i = 1; i <= variants.Count(); ++i) (void)variants.GetItem(i);
        } catch (const std::exception&) {
            // A refused file is fine; a crash is not.
        }
        SetKfmFile(nullptr);
    }
    if (QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) !=
        QStringList{QStringLiteral("stamm")})
        abort();
    return 0;
}
