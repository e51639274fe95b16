// Record files on outside bytes: the first byte picks the record size, the rest is the file.
// Both record file classes read every record; a reader and then a writer open the file with
// the same bytes as its journal, which must be refused, read around or applied without harm.
// karvell-libs: storage_files platform_win foundation platform_rtl
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/files/MappedFile.h"
#include "storage/files/ObjectFCB.h"
#include "storage/files/RecordJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.dat"));
    const uint32_t rs = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    auto put = [](const QString& name, const QByteArray& content) {
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
    };
    put(path, bytes);
    std::vector<char> rec(rs);
    try {
        TMappedFile mf(path, true, rs);
        mf.Open();
        for (uint32_t n = 0; n < mf.NumberOfRecords(); ++n) mf.ReadRecordData(n, rec.data());
    } catch (const Exception&) {
    }
    {
        tObjectFCB fcb(path, int32_t(rs), true);
        fcb.Open();
        fcb.SetMaxBuf();
        for (int32_t n = 1; n <= fcb.GetSize(); ++n) fcb.ReadEnt(n, rec.data());
    }
    put(detail::RecordJournalName(path), bytes);
    try {
        // Read-only, so that it reads around the journal instead of completing it.
        WinSetFileAttributes(path, FILE_ATTRIBUTE_READONLY);
        TMappedFile reader(path, true, rs);
        reader.Open();
        for (uint32_t n = 0; n < reader.NumberOfRecords(); ++n)
            reader.ReadRecordData(n, rec.data());
    } catch (const Exception&) {
    }
    WinSetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    put(detail::RecordJournalName(path), bytes);
    try {
        TMappedFile writer(path, false, rs);
        writer.Open();
        for (uint32_t n = 0; n < writer.NumberOfRecords(); ++n)
            writer.ReadRecordData(n, rec.data());
    } catch (const Exception&) {
    }
    QFile::remove(detail::RecordJournalName(path));
    for (const QString& aside : QDir(dir.path()).entryList({QStringLiteral("fuzz.dat.jnl.*")}))
        QFile::remove(dir.filePath(aside));
    return 0;
}
