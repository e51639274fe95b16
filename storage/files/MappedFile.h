#pragma once
// TMappedFile: a headerless file of fixed-size records, numbered from 0, read and written
// through memory-mapped views. Views of 1 MiB move over the file as records are touched
// (or one view covers the whole file); appends reserve address space in steps of 4 MiB.
// The views are windows into one mapping of the whole reserve, so moving them is free.
//
// The file on disk always holds exactly the used records: appends write the new record
// past the end, inserts and deletes move the tail under a redo journal
// (RecordJournal.h), so a program that dies mid-write leaves whole records only and
// another program never sees a reserve of zero records. A file cut short by another
// program raises EMappedFileException on the next access instead of SIGBUS. A page the share
// failed to bring in while the file kept its size (a link that dropped) is mapped again and
// the access done again, retried as the network task retries (1 s pauses, the wait dialog,
// 30 s), then raises naming the file and the share; so is a record's write (an update or an
// append) that meets such a share. A handle the share lost for good (ESTALE once it
// reconnected) is replaced by one opened by name, without the wait, where the file is the one
// the handle last saw settled and nothing unflushed went with it; else the access raises at
// once. A flush that fails is never done again: it raises.
//
// A reader opening a file whose writer died in the middle of a move completes the move first
// when it may write the file; otherwise it reads around it: its mapping is a private copy of
// the file's pages, put right as the journal says. Either way every record reads whole and once.
//
// Every failure raises EMappedFileException; a missing file raises EFileTimeOutError.
// An instance belongs to one thread at a time.

#include <QList>
#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFile.h"
#include "storage/files/FileLockMode.h"
#include "storage/files/MappedView.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/OpenArray.h"

KARVELL_DECLARE_EXCEPTION(EMappedFileException, Exception);
KARVELL_DECLARE_EXCEPTION(ESecurityException, Exception);

enum enumViewDirection : unsigned char { evd_Forward, evd_Backward };

// Bookkeeping of the current view; all numbers -1 without a view.
struct tViewDataRec {
    int64_t fLastViewStart = -1;
    int64_t fLastViewNumberOfRecInView = -1;  // filled by TMappedFile::LastView
    unsigned char* fLastViewFirstAdress = nullptr;
    int64_t fLastViewFirstId = -1;
    enumViewDirection fViewDirection = evd_Forward;
};

// One open instance of the owner, for the text of a sharing violation.
struct tMMFInfoRec {
    uint32_t fThreadId = 0;
    QString fFileName;
    bool fOpen = false;
};
using tFillMMFInstancesEvent = std::function<void(QList<tMMFInfoRec>& instances)>;

namespace detail {
class TInsertJournal;
class TRecordOverlay;
}  // namespace detail

class TMappedFile {
public:
    // A record size of 0 raises "File "<name>" record size is zero.".
    TMappedFile(const QString& fileName, bool readOnly, uint32_t recordSize);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // Replaces the name of a closed file.
    void ReAssign(const QString& fileName);
    // Creates or empties the file and opens it.
    void CreateFile();
    // Opens unless open; waits for files other programs hold, about 31 s at most.
    void Open();
    void NetOpen(bool overwrite);
    bool IsOpen() const {
        return FMapping || fEmptyAndOpenCalled || fFileHandle != INVALID_HANDLE_VALUE;
    }
    // Cuts the file to its used size, dates it when written, unlocks and closes.
    void Close();

    // n from 0 to NumberOfRecords - 1.
    void ReadRecordData(uint32_t n, void* target) {
        do std::memcpy(target, AccessRecord(n), fRecordSize);
        while (CutMended(n));
    }
    void WriteRecordData(uint32_t n, const void* source);
    // The record inside the current view; valid until the next record access.
    unsigned char* GetRecordPageData(uint32_t n);
    void AppendRecordData(const void* source);
    // n from 0 to the count (the count appends).
    void InsertRecordData(uint32_t n, const void* source);
    void DeleteRecordData(uint32_t n);
    // Sets the used size (and the file's length) to newSize bytes.
    void ResizeFile(int64_t newSize);
    // Quicksort in place; compare answers True when a belongs before b.
    void SortContents(tCompareProcCtx compare, void* context);

    // The records of an open file as one array, for searches: record n lies at
    // Data() + n * RecordSize(). Valid until the next call that maps, grows or closes the
    // file. A search reads through it and then calls EndSearch, which raises when a page
    // had been cut away by another program meanwhile (such pages read as zeros), and answers
    // False when a page the share had failed to bring in was mapped again: the search is to be
    // done again over a new BeginSearch.
    class tRecordSpan {
    public:
        const unsigned char* Data() const { return fData; }
        uint32_t Count() const { return fCount; }
        uint32_t RecordSize() const { return fRecordSize; }
        const unsigned char* operator[](uint32_t n) const {
            return fData + size_t(n) * fRecordSize;
        }

    private:
        friend class TMappedFile;
        const unsigned char* fData = nullptr;
        uint32_t fCount = 0;
        uint32_t fRecordSize = 0;
    };
    // Raises when the file was cut short before the search began.
    tRecordSpan BeginSearch() {
        tRecordSpan s;
        s.fRecordSize = fRecordSize;
        if (fNumberOfRecords == 0) return s;
        CheckCut(0);
        if (!fView.IsMapped()) MapWhole();
        s.fData = fView.Data();
        s.fCount = fNumberOfRecords;
        return s;
    }
    [[nodiscard]] bool EndSearch(uint32_t n) { return !CutMended(n); }

    // Over records sorted by compare(record, key) (< 0, 0, > 0): the first record that
    // compares not below key, or the count. One cut check before and one after.
    template <typename Compare>
    uint32_t LowerBound(const void* key, Compare compare) {
        for (;;) {
            const tRecordSpan s = BeginSearch();
            const uint32_t n = LowerBoundIn(s, key, compare);
            if (EndSearch(n)) return n;
        }
    }
    // The number of the first record comparing equal to key, else -1.
    template <typename Compare>
    int64_t FindRecord(const void* key, Compare compare) {
        for (;;) {
            const tRecordSpan s = BeginSearch();
            const uint32_t n = LowerBoundIn(s, key, compare);
            const bool found = n < s.Count() && compare(s[n], key) == 0;
            if (EndSearch(n)) return found ? int64_t(n) : -1;
        }
    }
    // The same, and the record found copied to target while the search holds it: a hit is
    // not looked up a second time. target stays untouched on a miss.
    template <typename Compare>
    int64_t FindRecord(const void* key, Compare compare, void* target) {
        for (;;) {
            const tRecordSpan s = BeginSearch();
            const uint32_t n = LowerBoundIn(s, key, compare);
            const bool found = n < s.Count() && compare(s[n], key) == 0;
            if (found) {
                std::memcpy(target, s[n], fRecordSize);
                fRecordNumber = n;
            }
            if (EndSearch(n)) return found ? int64_t(n) : -1;
        }
    }

    bool IsReadOnly() const { return FIsReadOnly; }
    void SetIsReadOnly(bool readOnly);
    uint32_t RecordNumber() const { return fRecordNumber; }
    uint32_t RecordSize() const { return fRecordSize; }
    uint32_t NumberOfRecords() const { return fNumberOfRecords; }
    const QString& Filename() const { return FFilename; }
    int64_t FileSize() const { return FFileSize; }
    bool FileExists() const;
    bool CacheWholeFile() const { return fCacheWholeFile; }
    void SetCacheWholeFile(bool cache);
    const tFillMMFInstancesEvent& FillMMFInstancesEvent() const { return fFillMMFInstancesEvent; }
    void SetFillMMFInstancesEvent(tFillMMFInstancesEvent e) {
        fFillMMFInstancesEvent = std::move(e);
    }
    tEnumFileLockMode FileLockMode() const { return fFileLockMode; }
    // Only while closed.
    void SetFileLockMode(tEnumFileLockMode mode);

    // The view geometry, for tests and diagnostics.
    tViewDataRec LastView() const;
    int64_t ViewSize() const { return fViewSize; }
    int64_t Capacity() const { return fCapacity; }

private:
    template <typename Compare>
    static uint32_t LowerBoundIn(const tRecordSpan& s, const void* key, Compare compare) {
        uint32_t lo = 0;
        uint32_t len = s.Count();
        while (len > 0) {
            const uint32_t half = len / 2;
            // Both possible next probes are asked for now: their loads run during this compare.
            if (half > 0) __builtin_prefetch(s[lo + half / 2]);
            if (len - half > 1) __builtin_prefetch(s[lo + half + 1 + (len - half - 1) / 2]);
            if (compare(s[lo + half], key) < 0) {
                lo += half + 1;
                len -= half + 1;
            } else {
                len = half;
            }
        }
        return lo;
    }
    [[noreturn]] void RaiseError(const QString& message, uint32_t code,
                                 bool addDefaultSecurity = false);
    THandle OpenLoop(uint32_t access, uint32_t share, uint32_t disposition,
                     tFcbNetOpenAccessMode mode);
    uint32_t Granularity();
    void MapFile(int64_t size);
    void ForgetView();
    void MapWhole();
    // MapWhole's mapping: false with errno set when it fails.
    bool TryMapWhole();
    void DropMapping();
    // A record of the current view is served here, without a call; any other moves the view.
    unsigned char* RecordAddress(uint32_t n) {
        const uint32_t k = n - fHitFirstId;
        if ((uint64_t(k) + 1) * fRecordSize <= fHitBytes)
            return fHitFirst + size_t(k) * fRecordSize;
        return MoveView(n);
    }
    unsigned char* MoveView(uint32_t n);
    unsigned char* AccessRecord(uint32_t n) {
        if (n >= fNumberOfRecords) [[unlikely]]
            RaiseNoEntry(n);
        CheckCut(n);
        unsigned char* p = RecordAddress(n);
        fRecordNumber = n;
        FCurrentRecord = p;
        return p;
    }
    [[noreturn]] void RaiseNoEntry(uint32_t n);
    // Before an access: a page read as zeros since the last check is put right (MendCut).
    void CheckCut(uint32_t n) {
        if (fView.Cut()) [[unlikely]]
            MendCut(n);
    }
    // After an access: True when a page had read as zeros and was mapped again, so the
    // access is to be done again.
    bool CutMended(uint32_t n) {
        if (!fView.Cut()) [[likely]]
            return false;
        MendCut(n);
        return true;
    }
    // A page of the mapping read as zeros: when the file is shorter than the records, another
    // program cut it (RaiseCut); when it kept its size, the share failed to bring the page in,
    // and the mapping is made again until the record reads, or the network task's time-out.
    void MendCut(uint32_t n);
    // Raises for record n over a cut view: "cut short by another program" when the file is
    // shorter than the used size, else the share's error.
    [[noreturn]] void RaiseCut(uint32_t n);
    // 0 when the pages of record n read from the file now, else the Windows code why not; sets
    // shrunk when the file is shorter than the used size.
    uint32_t RemapAndTouch(uint32_t n, bool& shrunk);
    // A share that came back may have lost the handle for good (ESTALE): it answers the file by
    // name, no longer through the handle. Such a handle is replaced by one opened by name when
    // the file is the one this instance last knew (size and time as at the last open or flush)
    // and nothing written since the last flush went with the lost handle; else it is refused.
    // The lost handle and the mapping made through it go first; the next access maps again.
    TLostHandle ReplaceLostHandle();
    // Notes the file's size and time through the handle, for ReplaceLostHandle.
    void NoteStamp();
    void MoveRecord(uint32_t from, uint32_t to);
    // A record written through the mapping (moves and sorts).
    void StoreRecord(uint32_t n, const void* source);
    // One record written at offset through the handle, again while the share cannot be reached
    // now (the network task's wait), through a new handle where the share lost this one and
    // ReplaceLostHandle may replace it, at once refused where it may not; 0 or the Windows
    // error.
    uint32_t WriteOverShare(int64_t offset, const void* source);
    // The records written since the last flush, on the disk.
    void FlushRecords();
    void SettleInsert();
    void CompleteOpen(bool overwrite);
    void CompleteLeftJournal();
    void Reserve(int64_t size);
    void SetUsedSize(int64_t size);
    void RequireWritable(const char* message);
    void QuickSort(tCompareProcCtx compare, void* context, int64_t low, int64_t high,
                   unsigned char* pivot, unsigned char* a, unsigned char* b);

    QString FFilename;
    bool FMapping = false;
    unsigned char* FViewStartPtr = nullptr;
    unsigned char* FCurrentRecord = nullptr;
    tViewDataRec fLastView;
    int64_t FFileSize = 0;
    int64_t fCapacity = 0;
    THandle fFileHandle = INVALID_HANDLE_VALUE;
    uint32_t fRecordSize;
    uint32_t fRecordNumber = 0;
    uint32_t fNumberOfRecords = 0;
    bool FIsReadOnly;
    bool fCacheWholeFile = false;
    uint32_t fMemGranularity = 0;
    uint32_t fMemGranularityStretchFactor = 16;
    bool fEmptyAndOpenCalled = false;
    std::unique_ptr<unsigned char[]> fTmpMoveEntry;
    // The journal of this writer's inserts, from the first insert until the file closes.
    std::unique_ptr<detail::TInsertJournal> fInsertJournal;
    // A reader's view of a move its dead writer left: applied to each mapping.
    std::unique_ptr<detail::TRecordOverlay> fOverlay;
    bool fNeedsUpdateOfTime = false;
    // Set by an open that came through: Close cuts the file to the used size only then.
    bool fSizeKnown = false;
    // Records written since the data was last flushed.
    bool fUnflushed = false;
    // The file's size (-1: not known) and time when the handle last saw it settled.
    int64_t fStampSize = -1;
    int64_t fStampTimeNs = 0;
    tFillMMFInstancesEvent fFillMMFInstancesEvent;
    tEnumFileLockMode fFileLockMode = FileShareFlag;
    int64_t fViewSize = 0;
    int64_t fViewSpan = 0;  // bytes of the view from the record asked for, in its direction
    // The records RecordAddress serves without moving the view: those lying whole in the
    // fHitBytes from record fHitFirstId, which lies at fHitFirst. None once the view is forgotten.
    unsigned char* fHitFirst = nullptr;
    uint32_t fHitFirstId = 0;
    uint64_t fHitBytes = 0;
    detail::TGuardedView fView;  // the whole mapping; views are windows into it
};
