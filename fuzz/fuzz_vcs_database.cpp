// The version-control log database on outside bytes: the first byte picks SQLite or Access
// (".MDB" through the ODBC driver) and whether the log is opened for writing; the rest is the
// file. Opening either works or raises the database's error naming the file; the rows, commits
// and change histories of what opened read, and a writable log saves a new revision.
// clang-format off
// karvell-libs: masterdata_core storage_db storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "masterdata/core/vcsmdb.h"

// The Access driver (mdbtools, unloaded again when its connection closes) leaks a few bytes of
// glib memory on every file it opens; only glib's frame is left of the stack.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QTemporaryDir dir;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    const bool access = data[0] & 1;
    const bool writable = !access && (data[0] & 2);
    const QString file =
        folder.filePath(access ? QStringLiteral("VCSLOG.MDB") : QStringLiteral("VCSLOG.sqlite3"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const TVCSStammfileInfoRec info{QStringLiteral("KFM114.DAT"), 560, QString()};
    try {
        TVCSMDB mdb(file, writable, !writable);
        (void)mdb.GetCommits(0);
        TDateTime age;
        (void)mdb.GetLastModifiedDateTime(age);
        int histories = 0;
        for (TVCSRecordRec* row : mdb.GetCurrentRecordsForFile(info.Name)) {
            if (++histories > 16) break;
            (void)row->ChangeHistory();
            for (TVCSRecordRec* r : mdb.GetRecordRecs(info, row->Key(), TVCSRecordGetType(0)))
                (void)r->Key();
        }
        if (writable) {
            TVCSRecordRec* row = mdb.GetCurrentRecordRec(info, QStringLiteral("FUZZ"), true);
            row->SetField(QStringLiteral("comment"), QStringLiteral("fuzz"));
            mdb.SaveRecordRec(*row);
        }
    } catch (const Exception&) {
    }
    return 0;
}
