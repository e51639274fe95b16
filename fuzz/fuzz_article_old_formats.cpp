// An older article file on outside bytes, brought forward by the article file itself as a start
// does: the first byte picks the old file ("KFM60.DAT", "KFM80.DAT", "KFM90.DAT", "KFM110.DAT",
// "KFM113.DAT"), the rest is its content. The converted file opens, and every article reads
// with its sub-entries.
// clang-format off
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core cad_files storage_settings storage_files storage_xml foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "foundation/Basics.h"
#include "masterdata/articles/st_main.kfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"KFM60.DAT", "KFM80.DAT", "KFM90.DAT", "KFM110.DAT",
                                         "KFM113.DAT"};
    static QTemporaryDir dir;
    SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
    StammBackupsDisabled = true;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    {
        QFile f(folder.filePath(QLatin1String(kNames[data[0] % 5])));
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    try {
        tFileKfm kfm(dir.path());
        SetKfmFile(&kfm);
        kfm.Open();
        for (int32_t i = 1, n = kfm.GetSize(); i <= n && i <= 64; ++i)
            (void)kfm.ReadKfmEntry(i)->GetKfmReferenceCount();
        kfm.Close();
        SetKfmFile(nullptr);
    } catch (const Exception&) {
        SetKfmFile(nullptr);
    }
    return 0;
}
