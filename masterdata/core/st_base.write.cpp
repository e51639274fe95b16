// Writing a master-data file: the checks of every write, backups, sorting, and the marker
// that tells a later opener a writer died in the middle of a write session.

#include "masterdata/core/st_base.h"

#include <QMap>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "platform/win/WinFolders.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/settings/QczServiceSwitch.h"

bool CheckPrimaryKeys = false;
bool StammBackupsDisabled = false;  // shared with the XML files

namespace {

QString KeyText(const TShortString& key) { return DosBytesToText(key.View()); }

// Writes the data through to the disk; a missing file has nothing to flush. A flush that
// fails raises: the session's changes are not to be answered saved.
void FlushFileByName(const QString& name) {
    const THandle h = WinCreateFile(
        name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    uint32_t error = 0;
    if (h == INVALID_HANDLE_VALUE) {
        error = LastErrorOr(ERROR_ACCESS_DENIED);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    } else {
        if (!WinFlushFileBuffers(h)) error = LastErrorOr(ERROR_IO_DEVICE);
        WinCloseHandle(h);
    }
    if (error)
        throw EInOutError(QStringLiteral("Cannot write: ") + name + QStringLiteral(": ") +
                          SysErrorMessageOnPath(error, name));
}

}  // namespace

// ---- checks --------------------------------------------------------------------------------

void tStammFile::CheckPrimaryKey(const void* record) {
    if (!CheckPrimaryKeys) return;
    TShortString key;
    GetPrimary(record, key);
    if (key.IsEmpty() || key.View().contains('*'))
        ReportError(QStringLiteral("Invalid primary key"), ShortStringToText(MyPath, false, false) +
                                                               fStammName + QStringLiteral(" (") +
                                                               KeyText(key) + QLatin1Char(')'));
}

bool tStammFile::IsLocked(const void* record) {
    bool onServer = false;
    return IsLocked(false, record, onServer);
}

bool tStammFile::IsLocked(bool forDelete, const void* record, bool& deleteButAlreadyOnServer) {
    deleteButAlreadyOnServer = false;
    tVCSRec vcs;
    if (!GetVCSRec(record, vcs)) return false;
    if (vcs.status == vs_locked) return true;
    if (forDelete && IsVCSClientMode() && vcs.revisionserver > 0) {
        deleteButAlreadyOnServer = true;
        return true;
    }
    return false;
}

bool tStammFile::IsToBeReverted(const void* record) {
    tVCSRec vcs;
    return GetVCSRec(record, vcs) && vcs.status == vs_tobereverted;
}

void tStammFile::CheckLocked(const void* record) {
    if (SkipVCSLockCheck || !IsVCSModeActive()) return;
    const QString where = fStammName + QLatin1Char(',') + GetPrimaryAlias(record);
    if (IsLocked(record))
        ReportError(QStringLiteral("Der Datensatz ist gesperrt."), where);
    else if (IsToBeReverted(record))
        ReportError(QStringLiteral("Der Datensatz ist zum Überschreiben durch das nächste Update "
                                   "vorgemerkt, und kann daher nicht bearbeitet werden."),
                    where);
}

namespace {

// The version data of a changed record, updated in the buffer; true when it is to be logged.
// Raises before anything is written when the server would get a wrong status.
bool UpdateRevisionData(tStammFile& f, void* record, bool isNew) {
    tVCSRec vcs;
    if (!f.GetVCSRec(record, vcs)) return false;
    if (!f.IsVCSActive() || !IsVCSModeActive()) return false;
    UpdateVCSRecForChange(vcs, isNew);
    f.SetVCSRec(record, vcs);
    if (IsVCSServerMode()) {
        switch (vcs.status) {
            case vs_new:
            case vs_locked:
            case vs_changed:
            case vs_tobereverted:
                throw Exception(QStringLiteral("Wrong VCS.status \"") + VCSStatusToStr(vcs.status) +
                                QStringLiteral("\" on server."));
            default:
                break;
        }
    }
    return true;
}

void LogRevision(tStammFile& f, const void* record) {
    auto logs = StammFileVcsLogs();
    if (IsVCSServerMode())
        logs->AddToLog(f, record);
    else
        logs->AddToChangeLog(f, record);
}

}  // namespace

void tStammFile::UpdateRevision(void* record, bool isNew) {
    if (UpdateRevisionData(*this, record, isNew)) LogRevision(*this, record);
}

void tStammFile::DeleteRevision(const void* record) {
    tVCSRec vcs;
    if (!IsVCSActive() || !GetVCSRec(record, vcs) || !IsVCSModeActive()) return;
    auto logs = StammFileVcsLogs();
    if (vcs.revisionserver > 0)
        logs->AddToDeleteLog(*this, record);
    else
        logs->RemoveFromChangeLog(*this, record);
}

bool tStammFile::isVCSDeleted(const void* record) {
    tVCSRec vcs;
    if (!IsVCSModeActive() || !IsVCSActive() || !GetVCSRec(record, vcs)) return false;
    return StammFileVcsLogs()->IsInDeleteLog(*this, record);
}

void tStammFile::DoChangeItem(const void* record) {
    if (fOnChangeItem) fOnChangeItem(record);
}

// ---- writes --------------------------------------------------------------------------------
// Each checks status and lock and updates the version data first, then writes the record,
// then logs it: a refused or failed write leaves no log entry behind.

void tStammFile::WriteEnt(int32_t n, void* record) {
    auto barrier = GetSyncBarrier();
    EnsureOpen();
    CheckPrimaryKey(record);
    if (!NoReset) ResetCursor();
    if (IsVCSActive()) CheckLocked(record);
    const bool log = UpdateRevisionData(*this, record, false);
    BeforeWriteEnt(n, record);
    GetThreadHandle().WriteRecordData(uint32_t(n - 1), record);
    if (log) LogRevision(*this, record);
    DoChangeItem(record);
}

namespace {
// False when the record is already in the deletion log (reported).
bool CheckDeletedAndUpdateRevision(tStammFile& f, void* record, bool& log) {
    log = false;
    if (f.isVCSDeleted(record)) {
        ReportError(QStringLiteral("Entry already deleted for next commit"),
                    f.StammName() + QLatin1Char(',') + f.GetPrimaryAlias(record));
        return false;
    }
    log = UpdateRevisionData(f, record, true);
    return true;
}
}  // namespace

void tStammFile::AddEnt(void* record) {
    auto barrier = GetSyncBarrier();
    EnsureOpen();
    CheckPrimaryKey(record);
    bool log = false;
    CheckDeletedAndUpdateRevision(*this, record, log);
    ResetCursor();
    ModifyEntryBeforeAdd(record);
    GetThreadHandle().AppendRecordData(record);
    SetLastEnt(0);
    if (log) LogRevision(*this, record);
    DoChangeItem(record);
}

int32_t tStammFile::SortinEnt(void* record) {
    auto barrier = GetSyncBarrier();
    EnsureOpen();
    CheckPrimaryKey(record);
    bool log = false;
    CheckDeletedAndUpdateRevision(*this, record, log);
    ResetCursor();
    TStammFileHandle h = GetThreadHandle();
    // A record-file object scans and moves with its largest buffer.
    h.SetMaxBuf();
    // The first record the new one sorts before, so equal keys stay in front of it.
    std::vector<unsigned char> probe(static_cast<size_t>(RSize));
    uint32_t lo = 0, len = h.NumberOfRecords();
    int32_t answer;
    try {
        while (len > 0) {
            const uint32_t half = len / 2;
            h.ReadRecordData(lo + half, probe.data());
            if (Gleich(record, probe.data()) < 0) {
                len = half;
            } else {
                lo += half + 1;
                len -= half + 1;
            }
        }
        if (lo < h.NumberOfRecords()) {
            h.InsertRecordData(lo, record);
            answer = int32_t(lo) + 1;
        } else {
            h.AppendRecordData(record);
            answer = int32_t(h.NumberOfRecords());
        }
    } catch (...) {
        // The pages a failed write-back keeps are written by the next write or the close.
        try {
            h.SetSmallBuf();
        } catch (...) {
        }
        throw;
    }
    h.SetSmallBuf();
    SetLastEnt(0);
    if (log) LogRevision(*this, record);
    DoChangeItem(record);
    return answer;
}

bool tStammFile::DeleteEnt(int32_t n) {
    auto barrier = GetSyncBarrier();
    EnsureOpen();
    ResetCursor();
    std::vector<unsigned char> record(static_cast<size_t>(RSize));
    const bool versioned = IsVCSActive();
    if (versioned) {
        ReadEntInternal(n, record.data());
        CheckLocked(record.data());
        tVCSRec vcs;
        if (IsVCSClientMode() && GetVCSRec(record.data(), vcs) && vcs.revisionserver > 0) {
            ShowMessageInMainThread(
                QStringLiteral("Entry is already on server and cannot be deleted"));
            return false;
        }
    }
    TStammFileHandle h = GetThreadHandle();
    h.SetMaxBuf();
    try {
        h.DeleteRecordData(uint32_t(n - 1));
    } catch (...) {
        // The pages a failed write-back keeps are written by the next write or the close.
        try {
            h.SetSmallBuf();
        } catch (...) {
        }
        throw;
    }
    h.SetSmallBuf();
    SetLastEnt(0);
    if (versioned) DeleteRevision(record.data());
    return true;
}

// ---- backups -------------------------------------------------------------------------------

bool tStammFile::MustBackup() {
    return !StammBackupsDisabled && !IgnoreBackup && !Saved && Exist();
}

void tStammFile::BackupStammFile() {
    if (QczServiceSwitch.load() || IsVCSServerMode() || !MustBackup()) return;
    const QString name = GetFileName();
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf('\\'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot > slash ? name.left(dot) : name) + QStringLiteral(".$");
    const QString b0 = base + QLatin1Char('0'), b1 = base + QLatin1Char('1');
    QString target;
    if (!FileExistsEx(b0)) {
        target = b0;
    } else if (!FileExistsEx(b1)) {
        target = b1;
    } else {
        int32_t t0 = 0, t1 = 0;
        GetFileAgeEx(b0, t0);
        GetFileAgeEx(b1, t1);
        target = t1 < t0 ? b1 : b0;
    }
    uint32_t code = 0;
    QString message;
    CopyFilePlain(name, target, code, message);
    // A failed copy is reported; when the report returns, the write goes on and no other
    // backup is tried in the object's life.
    if (code != 0)
        ReportError(QStringLiteral("BackupStammFile"), QStringLiteral("Fehler beim Kopieren von ") +
                                                           name + QStringLiteral(" FehlerCode: ") +
                                                           QString::number(code) +
                                                           QStringLiteral(" Fehler:") + message);
    Saved = true;
}

// ---- sorting -------------------------------------------------------------------------------

bool tStammFile::CheckSort(bool unique) {
    const int32_t count = GetSize();
    if (count < 2) return true;
    std::vector<unsigned char> a(static_cast<size_t>(RSize)), b(a.size());
    ReadEnt(1, a.data());
    for (int32_t k = 2; k <= count; ++k) {
        ReadEnt(k, b.data());
        const int32_t c = Gleich(a.data(), b.data());
        if (unique ? c >= 0 : c >= 1) return false;
        std::swap(a, b);
    }
    return true;
}

void tStammFile::SortFile(bool aKeepRWMode) {
    if (GetSize() <= 1) return;
    OpenRW();
    {
        auto barrier = GetSyncBarrier();
        TStammFileHandle h = GetThreadHandle();
        const uint32_t n = h.NumberOfRecords();
        const size_t rs = size_t(RSize);
        std::vector<unsigned char> data(size_t(n) * rs);
        for (uint32_t i = 0; i < n; ++i) h.ReadRecordData(i, data.data() + i * rs);
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
            return Gleich(data.data() + x * rs, data.data() + y * rs) < 0;
        });
        // Sorted into a file beside, which replaces the file only when whole and on the disk;
        // the sort answers once the rename is on the disk too.
        const QString name = h.Filename();
        const QString temp = name + QStringLiteral(".$s");
        const THandle t = WinCreateFile(temp, GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (t == INVALID_HANDLE_VALUE)
            throw EMappedFileException(QStringLiteral("Cannot create ") + temp +
                                       QStringLiteral(": ") + SysErrorMessage(GetLastError()));
        std::vector<unsigned char> chunk;
        chunk.reserve(std::max<size_t>(rs, 1 << 20));
        uint32_t error = 0;
        auto flush = [&] {
            uint32_t done = 0;
            if (!chunk.empty() && !error &&
                (!WinWriteFile(t, chunk.data(), uint32_t(chunk.size()), &done) ||
                 done != chunk.size()))
                error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
            chunk.clear();
        };
        for (uint32_t i = 0; i < n && !error; ++i) {
            const unsigned char* r = data.data() + order[i] * rs;
            chunk.insert(chunk.end(), r, r + rs);
            if (chunk.size() + rs > chunk.capacity()) flush();
        }
        flush();
        if (!error && !WinFlushFileBuffers(t)) error = GetLastError();
        WinCloseHandle(t);
        if (!error) {
            h.Close();
            if (!WinMoveFileEx(temp, name, true, true)) error = GetLastError();
            h.Open();
        }
        if (error) {
            WinDeleteFile(temp);
            throw EMappedFileException(QStringLiteral("Cannot sort file ") + name +
                                       QStringLiteral(": ") + SysErrorMessage(error));
        }
        ResetCursor();
    }
    if (!aKeepRWMode) {
        Close();
        Open();
    }
}

// ---- the marker of a write session ---------------------------------------------------------
// The writer keeps "<file>.$w" open without delete sharing: while it lives nobody can erase
// it; a marker that can be erased was left by a writer that died.

QString tStammFile::WriteMarkerName() const { return fCurrentFilename + QStringLiteral(".$w"); }

// A sort killed before its rename left its file beside: the file itself is whole.
void tStammFile::RemoveStaleSortFile() {
    const QString temp = fCurrentFilename + QStringLiteral(".$s");
    if (FileExistsEx(temp)) WinDeleteFile(temp);
}

void tStammFile::CheckUncleanEnd() {
    if (!CheckSort(false))
        ShowMessageInMainThread(
            QStringLiteral("Stammfile ") + fStammName +
            QStringLiteral(" is not sorted: a program ended while writing it."));
}

namespace detail {
bool TakeStaleWriteMarker(const QString& marker) {
    return FileExistsEx(marker) && WinDeleteFile(marker);
}
}  // namespace detail

void tStammFile::PrepareWriteOpen(bool backup) {
    (void)backup;
    CheckMustBeLocalized();
    if (!fOldFormats.empty()) Exist();  // converts an older file first
    if (IsLocal) UnLocal();
}

// ---- diagnostics ---------------------------------------------------------------------------

void tStammFile::DebugCountGroupbyPrimary() {
    if (!SupportsNativeIO()) return;
    Open();
    QMap<QByteArray, int> counts;
    std::vector<unsigned char> record(static_cast<size_t>(RSize));
    const int32_t count = GetSize();
    for (int32_t k = 1; k <= count; ++k) {
        ReadEnt(k, record.data());
        ResetEntReferences(record.data());
        TShortString key;
        GetPrimary(record.data(), key);
        ++counts[key.Bytes()];
    }
    Close();
    QByteArray text;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        text += QByteArray::number(it.value()) + ';' + DosBytesToText(it.key()).toUtf8() + "\r\n";
    WinSaveFileAtomic(CombinePath(GetPathLocTmp(), QStringLiteral("DebugCountGroupbyPrimary_") +
                                                       fStammName + QStringLiteral(".csv")),
                      text);
}

void tStammFile::FlushAfterWriteSession() { FlushFileByName(fCurrentFilename); }
