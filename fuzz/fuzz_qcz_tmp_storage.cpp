// A zipped CAD archive on outside bytes, kept in a private temporary folder as large archives
// are: opening extracts only the archive's own entries into the folder, each reads back, a new
// entry is written into the zip on closing, and the rewritten archive holds it. No folder is
// left behind.
// karvell-libs: cad_files
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "cad/files/QuorCadZip.Storage.h"
#include "cad/files/QuorCadZip.h"
#include "foundation/PATHES.h"
#include "platform/win/WinFile.h"
#include "storage/zip/ZipUnit.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const bool set = (SetPathLocTmp(dir.filePath(QStringLiteral("tmp"))), true);
    (void)set;
    SetZipExtractionLimit(1 << 20);
    const QString file = dir.filePath(QStringLiteral("T.QCZ"));
    QFile::remove(file);
    WinSaveFileAtomic(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString added = tQuorCadZipFile::GenerateFileGuid();
    bool written = false;
    try {
        TQuorCadZipTmpDirStorage storage(file);
        storage.Open();
        const QDir folder(storage.TmpZipDir());
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (!IsQczEntryName(name)) __builtin_trap();  // nothing else is extracted
            if (!storage.GetEntryContents(name)) __builtin_trap();
            (void)storage.GetTimestamp(TShortString(), name);
        }
        TMemoryStream s(QByteArray("new"));
        storage.AddOrReplaceEntry(added, s);
        storage.Close();
        written = true;
    } catch (const Exception&) {
    }
    if (written) {
        TQuorCadZipTmpDirStorage again(file);
        try {
            auto back = again.GetEntryContents(added);
            if (!back || back->Bytes() != "new") __builtin_trap();
        } catch (const Exception&) {
            __builtin_trap();  // the archive just written reads
        }
        again.Close();
    }
    // A failed close keeps its folder on purpose (it holds the only copy of the changes).
    QDir root(TQuorCadZipTmpDirStorage::ExtractRoot());
    if (written && !root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) __builtin_trap();
    root.removeRecursively();
    return 0;
}
