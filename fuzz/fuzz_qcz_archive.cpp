// A zipped CAD archive on outside bytes, opened as the master-data files open it: the index,
// every entry's drawing, and a change written back. A damaged archive is repaired, and the
// repaired one must read without damage.
// karvell-libs: cad_files
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>

#include "cad/files/QuorCadZip.Resource.Zip.h"
#include "cad/files/QuorCadZip.h"
#include "platform/win/WinFile.h"

// libzip 1.7.3 leaks its source on opening some malformed archives (seen with plain libzip
// calls too).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:detail::TZipArchive::Open\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetZipExtractionLimit(1 << 20);
    static const QString file = QDir::tempPath() + QStringLiteral("/fuzz-qcz-%1.QCZ").arg(getpid());
    WinSaveFileAtomic(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    auto readAll = [&] {
        tQuorCadZipFile qcz(1, file, false, nullptr);
        for (const TIndexXmlDbEntry& e : qcz.GetEntries(TShortString())) {
            (void)qcz.GetEntryStream(e);
            (void)qcz.GetFileGuidTimestamp(TShortString(), e.guidFileName);
        }
        return qcz.GetEntries(TShortString()).size();
    };
    bool damaged = false;
    try {
        readAll();
        tQuorCadZipFile qcz(1, file, false, nullptr);
        TMemoryStream s(QByteArray("new"));
        qcz.AddEntry(TShortString("FUZZ"), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
    } catch (const EQczArchiveDamaged&) {
        damaged = true;
    } catch (const Exception&) {
    }
    if (damaged) {
        bool repaired = false;
        try {
            tQuorCadZipFile qcz(1, file, false, nullptr);
            qcz.RepairArchive();
            repaired = true;
        } catch (const Exception&) {
        }
        if (repaired) {
            try {
                readAll();
            } catch (const EQczArchiveDamaged&) {
                __builtin_trap();  // a repaired archive is whole
            } catch (const Exception&) {
            }
        }
    }
    const QFileInfo info(file);
    for (const QString& left :
         QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files))
        QFile::remove(info.absolutePath() + QLatin1Char('/') + left);
    QFile::remove(file);
    return 0;
}
