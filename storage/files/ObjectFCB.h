#pragma once
// tObjectFCB: the record file control block. A headerless file of fixed-size records,
// numbered from 1, read and written through a small buffer of most-recently-used pages.
// Operations answer True or False and leave the outcome in FCB().error (0, a Windows error
// code, or -1 for a record number out of range); with SetReportErrors(true) a failure is
// also reported through ReportError, and still answers False.
//
// Inserts and deletes move the tail of the file under a redo journal (RecordJournal.h),
// so a program that dies half-way leaves whole records, none of them twice. A reader opening
// a file whose writer died half-way completes the move where it may write the file, and is
// refused (ERROR_LOCK_VIOLATION) where it may not or while a writer moves records.
//
// A share that cannot be reached now (a link that dropped, a drive that reconnects) costs a wait
// and not an error: an open, a read, a write, a cut and a journal's start that meet it are done
// again as the network task does them (1 s pauses, the wait dialog after 3 s, 30 s), then fail
// naming the file and the share. A handle the share lost for good (ESTALE once it reconnected)
// is replaced by one opened by name, without the wait, where the file is the one the handle
// last saw settled (size and time at the open or the last flush) and nothing unflushed went
// with it; else the operation fails at once, as in the mapped mode. A flush is never done
// again: one that failed may have dropped what it was to write, so it fails the operation.
// Close writes the file through to the disk when anything was written, and fails when that
// fails.
// One thread uses an instance at a time.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "storage/files/FileLockMode.h"
#include "storage/files/NetDialogTriggeringTask.h"

struct page_def {
    int16_t max_pages = 0;  // number of pages
    int16_t PageSize = 0;   // records per page
};

#pragma pack(push, 1)
// One page of the buffer, most recently used first.
struct tPageDescriptor {
    int32_t first = -1;  // first record number of the page; -1 = empty
    bool dirty = false;
    int32_t offset = 0;  // byte offset of the page's area in the buffer
};
#pragma pack(pop)
static_assert(sizeof(tPageDescriptor) == 9);

struct tBuf {
    int32_t bufsize = 0;  // records the buffer holds; 0 = none
    int32_t trysize = 1;  // records wanted
    std::unique_ptr<unsigned char[]> bufptr;
    int32_t bp = 0;  // set to 0 by every operation
};

struct tFCB {
    int32_t lanz = 0;  // number of records; -1 after a failed open
    THandle f = INVALID_HANDLE_VALUE;
    bool isopen = false;
    int32_t error = 0;
    QString name;  // the whole path; messages show it cut to 255 bytes of UTF-8
    int32_t rsize = 0;
    bool ro = false;
    tBuf Buf;
    bool write_back_cache = false;  // True: page writes reach the file when written back
    std::vector<tPageDescriptor> Pageptr;
    page_def Page;
    tEnumFileLockMode FileLockMode = FileShareFlag;
};

class tObjectFCB {
public:
    // Init: a closed file without buffer, reporting off.
    tObjectFCB(const QString& fileName, int32_t recordSize, bool readOnly);
    // Done: closes an open file.
    virtual ~tObjectFCB();
    tObjectFCB(const tObjectFCB&) = delete;
    tObjectFCB& operator=(const tObjectFCB&) = delete;

    // Replaces the name; an open file is reported whatever the report flag says.
    void ReAssign(const QString& fileName);
    bool IsReadOnly() const { return fFCB.ro; }
    void SetReportErrors(bool on) { fReportErrors = on; }
    bool ReportErrors() const { return fReportErrors; }

    // Creates or empties the file (shared with everybody) and opens it.
    virtual bool Create();
    virtual bool FileExists();
    // Opens shared with everybody; in FileLock mode also takes the exclusive lock.
    virtual bool Open();
    // Opens through the network task, retrying while the file is held; create makes it.
    virtual bool OpenFileNet(bool create);
    virtual bool Close();
    virtual bool SetRO(bool readOnly);
    virtual bool SetBufSize(int32_t records);
    virtual bool SetMaxBuf();
    virtual bool SetSmallBuf();
    virtual bool SetNoBuf();
    virtual bool IsOpen();
    // n from 1 to the count.
    virtual bool ReadEnt(int32_t n, void* buffer);
    virtual bool WriteEnt(int32_t n, const void* record);
    // Before record n, 1 to count + 1.
    virtual bool InsertEnt(int32_t n, const void* record);
    virtual bool AddEnt(const void* record);
    virtual bool DeleteEnt(int32_t n);
    // The record count, opening a closed file; -1 when it cannot be opened.
    virtual int32_t GetSize();
    // A copy of the whole file; the target is replaced only by a complete copy.
    virtual bool CopyTo(const QString& target);
    virtual bool DeleteFCB();
    // A numbered copy beside the file: "<name without extension>.$$0" to ".$$9".
    virtual bool Backup();

    // What the last failure says: the system text of FCB().error, naming the share that cannot
    // be reached; an open that waited out the share's time-out says so first. Empty for -1.
    QString ErrorText() const;

    tFCB& FCB() { return fFCB; }
    const tFCB& FCB() const { return fFCB; }
    void SetFileLockMode(tEnumFileLockMode mode) { fFCB.FileLockMode = mode; }
    void SetWriteBackCache(bool on) { fFCB.write_back_cache = on; }

private:
    QString MsgName() const;
    bool Fail(const QString& procName, const QString& text);
    bool RefuseReadOnly(const char* op);
    bool DoOpen();
    bool DoOpenHandle(uint32_t access, uint32_t share, uint32_t disposition);
    bool FinishOpen();
    bool EnsureOpen();
    // False, with the buffer as it was, when a dirty page cannot be written back.
    bool SetBuffer(int32_t n);
    // SetBuffer, reporting a failure.
    bool Rebuffer(int32_t n);
    void BuildPages();
    bool WriteBackAll();
    bool WritePage(tPageDescriptor& d);
    unsigned char* FindPage(int32_t n);
    void InvalidatePages();
    // append: after the last record of the file as it is now, whatever n is.
    bool DoInsert(int32_t n, const void* record, bool append = false);
    bool DoDelete(int32_t n);
    bool MoveRecords(int64_t from, int64_t count, int64_t to);
    bool WriteRaw(int32_t n, const void* record);
    bool Recover();
    // The file's records on the disk.
    bool Flush();
    // io (0 or a Windows code) done again while a share cannot be reached now, under the
    // network task; answers its last code. Only for steps that may be done twice.
    // An open file whose handle went with the share (ReplaceLostHandle) counts as one the
    // share cannot be reached for now.
    template <typename Io>
    uint32_t OverShare(Io&& io) {
        const uint32_t code = io();
        if (code == 0 || !(IsNetworkError(code) || HandleGone())) [[likely]]
            return code;
        return WaitForShare(code, io);
    }
    uint32_t WaitForShare(uint32_t code, const std::function<uint32_t()>& io);
    bool HandleGone() const { return fFCB.isopen && fFCB.f == INVALID_HANDLE_VALUE; }
    // A share that came back may have lost the handle for good (ESTALE): it answers the file by
    // name, no longer through the handle. Such a handle is replaced by one opened by name as
    // the file was opened, when the file is the one this instance last knew (size and time as
    // at the open or the last flush), nothing written since the last flush went with it and
    // no append region is held through it; else it is refused. The lost handle is closed
    // first (it holds share modes and locks the new one would meet); a new one that cannot be
    // opened while the share is away leaves none (HandleGone).
    TLostHandle ReplaceLostHandle();
    // Notes the file's size and time through the handle, for ReplaceLostHandle.
    void NoteStamp();

    bool fReportErrors = false;
    bool fUnflushed = false;  // written since the last flush
    // Made or emptied by the open and not flushed since: on the disk at Close. Nothing of it
    // goes with a lost handle: the file by name shows the open's size and time.
    bool fCreated = false;
    bool fOpenTimedOut = false;  // the last open waited out the share's time-out
    bool fInAppendRegion = false;  // the shared append region is held through the handle
    uint32_t fOpenAccess = 0;  // the access and share mode the handle was opened with
    uint32_t fOpenShare = 0;
    // The file's size (-1: not known) and time when the handle last saw it settled.
    int64_t fStampSize = -1;
    int64_t fStampTimeNs = 0;
    tFCB fFCB;
};
using pObjectFCB = tObjectFCB*;
