#pragma once
// SQLite's file calls told to the file layer's observer, so that the power-cut layer
// (platform/win/test_PowerCut.h) sees a database as it sees the program's own files. While it
// lives, a VFS over the default one ("unix") is the default: each write, truncate, sync and
// delete is told after it; a sync is one of the file (xSync), and of its folder where the unix
// VFS syncs that too (the first sync of a journal it created, a delete asked to sync it). While
// flushes are only told (WinFlushesReachDisk), the syncs are not made. The file layer's fault
// seam is asked before each call as for the program's own files: a planned fault (a share whose
// link dropped, platform/win/test_Share.h) fails the call with SQLite's I/O error, and an
// errno of that Windows code is the system error SQLite reports.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/win/WinError.h"
#include "platform/win/WinSeams.h"

namespace sqlitecut {

struct TFile {
    sqlite3_file base;
    sqlite3_file* real;
    QString* path;
    bool syncFolder;
};

inline sqlite3_vfs*& Real() {
    static sqlite3_vfs* real = nullptr;
    return real;
}

inline TFile* Of(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }

inline void Tell(TWinFileEventKind kind, const QString& path, int64_t offset = 0,
                 int64_t length = 0, const void* data = nullptr) {
    if (detail::WinObserved()) detail::WinTell({kind, -1, path, QString(), offset, length, data});
}

inline QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

inline int& LastErrno() {
    static thread_local int err = 0;
    return err;
}
// Whether the seam fails this call; the errno behind the fault is kept for xGetLastError.
inline bool Faulted(TWinFileOp op, const QString& path) {
    const uint32_t code = detail::WinFault(op, path);
    LastErrno() = 0;
    if (code == 0) return false;
    LastErrno() = EIO;
    for (int e = 1; e < 200; ++e)
        if (WinErrorFromErrno(e) == code) {
            LastErrno() = e;
            break;
        }
    return true;
}
inline int GetLastError(sqlite3_vfs*, int, char*) { return LastErrno() ? LastErrno() : errno; }

inline int Close(sqlite3_file* f) {
    TFile* t = Of(f);
    const int rc = t->real->pMethods ? t->real->pMethods->xClose(t->real) : SQLITE_OK;
    sqlite3_free(t->real);
    delete t->path;
    return rc;
}
inline int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    if (Faulted(TWinFileOp::Read, *Of(f)->path)) return SQLITE_IOERR_READ;
    return Of(f)->real->pMethods->xRead(Of(f)->real, p, n, at);
}
inline int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    TFile* t = Of(f);
    if (Faulted(TWinFileOp::Write, *t->path)) return SQLITE_IOERR_WRITE;
    const int rc = t->real->pMethods->xWrite(t->real, p, n, at);
    if (rc == SQLITE_OK) Tell(TWinFileEventKind::Write, *t->path, at, n, p);
    return rc;
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    TFile* t = Of(f);
    if (Faulted(TWinFileOp::Truncate, *t->path)) return SQLITE_IOERR_TRUNCATE;
    const int rc = t->real->pMethods->xTruncate(t->real, size);
    if (rc == SQLITE_OK) Tell(TWinFileEventKind::Resize, *t->path, size);
    return rc;
}
inline int Sync(sqlite3_file* f, int flags) {
    TFile* t = Of(f);
    if (Faulted(TWinFileOp::Flush, *t->path)) return SQLITE_IOERR_FSYNC;
    const int rc = WinFlushesReachDisk() ? t->real->pMethods->xSync(t->real, flags) : SQLITE_OK;
    if (rc != SQLITE_OK) return rc;
    Tell(TWinFileEventKind::FlushFile, *t->path);
    if (t->syncFolder) Tell(TWinFileEventKind::FlushFolder, FolderOf(*t->path));
    t->syncFolder = false;
    return rc;
}
inline int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (Faulted(TWinFileOp::Size, *Of(f)->path)) return SQLITE_IOERR_FSTAT;
    return Of(f)->real->pMethods->xFileSize(Of(f)->real, size);
}
inline int Lock(sqlite3_file* f, int l) {
    if (Faulted(TWinFileOp::Lock, *Of(f)->path)) return SQLITE_IOERR_LOCK;
    return Of(f)->real->pMethods->xLock(Of(f)->real, l);
}
inline int Unlock(sqlite3_file* f, int l) { return Of(f)->real->pMethods->xUnlock(Of(f)->real, l); }
inline int CheckReservedLock(sqlite3_file* f, int* out) {
    return Of(f)->real->pMethods->xCheckReservedLock(Of(f)->real, out);
}
inline int FileControl(sqlite3_file* f, int op, void* arg) {
    return Of(f)->real->pMethods->xFileControl(Of(f)->real, op, arg);
}
inline int SectorSize(sqlite3_file* f) { return Of(f)->real->pMethods->xSectorSize(Of(f)->real); }
inline int DeviceCharacteristics(sqlite3_file* f) {
    return Of(f)->real->pMethods->xDeviceCharacteristics(Of(f)->real);
}
inline int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return Of(f)->real->pMethods->xShmMap(Of(f)->real, region, size, extend, p);
}
inline int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Of(f)->real->pMethods->xShmLock(Of(f)->real, offset, n, flags);
}
inline void ShmBarrier(sqlite3_file* f) { Of(f)->real->pMethods->xShmBarrier(Of(f)->real); }
inline int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Of(f)->real->pMethods->xShmUnmap(Of(f)->real, deleteFlag);
}

inline const sqlite3_io_methods* Methods() {
    static const sqlite3_io_methods methods = {2,
                                               Close,
                                               Read,
                                               Write,
                                               Truncate,
                                               Sync,
                                               FileSize,
                                               Lock,
                                               Unlock,
                                               CheckReservedLock,
                                               FileControl,
                                               SectorSize,
                                               DeviceCharacteristics,
                                               ShmMap,
                                               ShmLock,
                                               ShmBarrier,
                                               ShmUnmap,
                                               nullptr,
                                               nullptr};
    return &methods;
}

inline int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    TFile* t = Of(f);
    t->base.pMethods = nullptr;
    t->real = static_cast<sqlite3_file*>(sqlite3_malloc(Real()->szOsFile));
    std::memset(t->real, 0, size_t(Real()->szOsFile));
    const QString path = name ? QFileInfo(QFile::decodeName(name)).absoluteFilePath() : QString();
    if (name && Faulted(TWinFileOp::Open, path)) {
        sqlite3_free(t->real);
        return SQLITE_CANTOPEN;
    }
    struct stat st {};
    const bool existed = name && stat(name, &st) == 0;
    const int rc = Real()->xOpen(Real(), name, t->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(t->real);
        return rc;
    }
    t->path = new QString(path);
    const int kind = flags & 0x0FFF00;
    // As the unix VFS does: a journal it makes has its folder synced at its first sync.
    t->syncFolder = !existed && (flags & SQLITE_OPEN_CREATE) &&
                    (kind == SQLITE_OPEN_MAIN_JOURNAL || kind == SQLITE_OPEN_SUPER_JOURNAL ||
                     kind == SQLITE_OPEN_WAL);
    if (!existed && name) Tell(TWinFileEventKind::Created, path);
    t->base.pMethods = Methods();
    return SQLITE_OK;
}

inline int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    if (Faulted(TWinFileOp::Delete, QFileInfo(QFile::decodeName(name)).absoluteFilePath()))
        return SQLITE_IOERR_DELETE;
    const bool reach = WinFlushesReachDisk();
    const int rc = Real()->xDelete(Real(), name, reach && syncFolder);
    if (rc != SQLITE_OK) return rc;
    const QString path = QFileInfo(QFile::decodeName(name)).absoluteFilePath();
    Tell(TWinFileEventKind::Delete, path);
    if (syncFolder) Tell(TWinFileEventKind::FlushFolder, FolderOf(path));
    return rc;
}

}  // namespace sqlitecut

// Makes the telling VFS the default for its life.
class TSqliteFileCalls {
public:
    TSqliteFileCalls() {
        using namespace sqlitecut;
        Real() = sqlite3_vfs_find(nullptr);
        fVfs = *Real();
        fVfs.iVersion = 2;
        fVfs.szOsFile = int(sizeof(TFile));
        fVfs.pNext = nullptr;
        fVfs.zName = "karvell-told";
        fVfs.xOpen = Open;
        fVfs.xDelete = Delete;
        fVfs.xGetLastError = sqlitecut::GetLastError;
        sqlite3_vfs_register(&fVfs, 1);
    }
    ~TSqliteFileCalls() {
        sqlite3_vfs_unregister(&fVfs);
        sqlite3_vfs_register(sqlitecut::Real(), 1);
    }
    TSqliteFileCalls(const TSqliteFileCalls&) = delete;
    TSqliteFileCalls& operator=(const TSqliteFileCalls&) = delete;

private:
    sqlite3_vfs fVfs;
};
