#include "storage/files/MappedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/winlog.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPath.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/RecordJournal.h"

namespace {

constexpr uint32_t kGranularity = 64 * 1024;  // what Windows reports; fixes the view geometry
constexpr int64_t kGrowthStep = 4194304;      // 4 MiB
constexpr double kTickSeconds = 1.0 / 18.0;
constexpr double kRoundSeconds = 20 * kTickSeconds;
constexpr double kDialogSeconds = 54 * kTickSeconds;
constexpr double kTimeOutSeconds = 30.0;

const QChar kQuote = QLatin1Char('"');

bool IsMainThread() { return gettid() == getpid(); }

}  // namespace

TMappedFile::TMappedFile(const QString& fileName, bool readOnly, uint32_t recordSize)
    : FFilename(fileName), fRecordSize(recordSize), FIsReadOnly(readOnly) {
    if (recordSize == 0)
        throw EMappedFileException(QStringLiteral("File ") + kQuote + fileName + kQuote +
                                   QStringLiteral(" record size is zero."));
}

TMappedFile::~TMappedFile() {
    // A destructor cannot report: what Close could not write goes to the log, and the handle is
    // closed all the same.
    try {
        Close();
    } catch (const Exception& e) {
        SendLogLine(e.Message(), 22);
    } catch (...) {
        SendLogLine(QStringLiteral("Cannot close ") + FFilename, 22);
    }
    if (fFileHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fFileHandle);
}

// ---- errors --------------------------------------------------------------------------------

void TMappedFile::RaiseError(const QString& message, uint32_t code, bool addDefaultSecurity) {
    QString systemText = code > 0 ? SysErrorMessageOnPath(code, FFilename) : QString();
    QString blocking;
    if (code == ERROR_SHARING_VIOLATION) {
        if (fFillMMFInstancesEvent) {
            QList<tMMFInfoRec> instances;
            fFillMMFInstancesEvent(instances);
            QStringList holders;
            const auto self = static_cast<uint32_t>(gettid());
            for (const tMMFInfoRec& r : instances)
                if (r.fFileName == FFilename && r.fOpen && r.fThreadId != self)
                    holders << QStringLiteral("Thread #%1").arg(r.fThreadId);
            if (!holders.isEmpty())
                blocking = QStringLiteral("The following instance(s) may block the file: ") +
                           holders.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
        if (!systemText.isEmpty()) {
            if (!systemText.endsWith(QLatin1Char('.'))) systemText += QLatin1Char('.');
            systemText += QLatin1Char(' ');
        }
    }
    // There is no security descriptor here: the file's permissions govern.
    if (addDefaultSecurity) blocking += QStringLiteral("\r\n Default SDDL is \"\".");
    throw EMappedFileException(message + systemText + blocking);
}

void TMappedFile::RequireWritable(const char* message) {
    if (FIsReadOnly) RaiseError(QString::fromLatin1(message), 0);
}

// ---- open and close ------------------------------------------------------------------------

void TMappedFile::ReAssign(const QString& fileName) {
    if (IsOpen())
        RaiseError(QStringLiteral("File ") + kQuote + FFilename + kQuote +
                       QStringLiteral(" is not closed."),
                   0);
    FFilename = fileName;
}

bool TMappedFile::FileExists() const { return FileExistsEx(FFilename); }

void TMappedFile::CreateFile() {
    if (FIsReadOnly)
        RaiseError(QStringLiteral("Cannot create new file: file is write protected."), 0);
    Close();
    THandle h =
        WinCreateFile(FFilename, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE)
        RaiseError(QStringLiteral("Cannot create file ") + FFilename + QStringLiteral(": "),
                   LastErrorOr(ERROR_ACCESS_DENIED));
    WinCloseHandle(h);
    WinDeleteFile(detail::RecordJournalName(FFilename));  // nothing left to complete
    Open();
}

void TMappedFile::Open() {
    if (!IsOpen()) NetOpen(false);
}

THandle TMappedFile::OpenLoop(uint32_t access, uint32_t share, uint32_t disposition,
                              tFcbNetOpenAccessMode mode) {
    const std::shared_ptr<IWinClock> clockRef = WinClock();
    IWinClock& clock = *clockRef;
    const double start = clock.Seconds();
    bool dialogShown = false;
    uint32_t lastError = 0;
    THandle h = INVALID_HANDLE_VALUE;
    for (bool first = true;; first = false) {
        if (!first) {
            const double roundStart = clock.Seconds();
            // A sleep may end early; remainders below a millisecond are not worth another.
            for (double left = kRoundSeconds; left > 0.001;
                 left = kRoundSeconds - (clock.Seconds() - roundStart))
                clock.Sleep(left);
            if (clock.Seconds() - start > kTimeOutSeconds) {
                if (dialogShown && OnHideNetWaitDialog && IsMainThread()) OnHideNetWaitDialog();
                RaiseError(QStringLiteral("Timeout reached while opening file ") + kQuote +
                               FFilename + kQuote + QStringLiteral("(%1). ").arg(lastError),
                           lastError);
            }
        }
        h = WinCreateFile(FFilename, access, share, disposition);
        if (h != INVALID_HANDLE_VALUE) break;
        lastError = LastErrorOr(ERROR_ACCESS_DENIED);
        // Only a file another holds, or a share that cannot be reached now, is worth waiting
        // for: a missing file or folder, or a refused access, does not change by waiting.
        if (lastError != ERROR_SHARING_VIOLATION && lastError != ERROR_LOCK_VIOLATION &&
            !IsNetworkError(lastError)) {
            if (dialogShown && OnHideNetWaitDialog && IsMainThread()) OnHideNetWaitDialog();
            RaiseIfFolder(FFilename);
            if (lastError != ERROR_FILE_NOT_FOUND && lastError != ERROR_PATH_NOT_FOUND)
                RaiseError(QStringLiteral("Error opening file ") + FFilename + QStringLiteral(": "),
                           lastError);
            throw EFileTimeOutError(
                QStringLiteral("Error opening file ") + FFilename +
                    QStringLiteral(": The file does not exist."),
                {{FFilename, QStringLiteral("file path to be opened")},
                 {QFileInfo(FFilename).path(), QStringLiteral("dir of the affected file")}},
                lastError);
        }
        if (OnShowNetWaitDialog && !dialogShown && clock.Seconds() - start > kDialogSeconds) {
            if (IsMainThread())
                OnShowNetWaitDialog(FFilename, static_cast<int32_t>(lastError), mode, QString());
            dialogShown = true;
        }
    }
    if (dialogShown && OnHideNetWaitDialog && IsMainThread()) OnHideNetWaitDialog();
    return h;
}

// A reader that may write the file completes a move its dead writer left, as the next writer
// would; one that may not reads around it (NetOpen).
void TMappedFile::CompleteLeftJournal() {
    detail::CompleteJournalAsReader(FFilename, fFileLockMode == FileLock);
}

void TMappedFile::NetOpen(bool overwrite) {
    if (IsOpen()) Close();
    fOverlay.reset();
    const uint32_t access = FIsReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const uint32_t share =
        fFileLockMode == FileLock ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    const tFcbNetOpenAccessMode mode =
        FIsReadOnly ? tFcbNetOpenAccessMode::Read : tFcbNetOpenAccessMode::Write;
    if (FIsReadOnly && !overwrite) CompleteLeftJournal();
    fFileHandle = OpenLoop(access, share, overwrite ? CREATE_ALWAYS : OPEN_EXISTING, mode);
    fSizeKnown = false;

    DropMapping();
    fView.ResetCut();
    fRecordNumber = 0;
    FMapping = false;
    fEmptyAndOpenCalled = false;
    fNeedsUpdateOfTime = false;
    FFileSize = 0;
    fCapacity = 0;
    fNumberOfRecords = 0;

    if (fFileLockMode == FileLock) {
        const uint32_t e = LockFileExclusive(fFileHandle, FIsReadOnly);
        // The handle stays open until Close, which then leaves the file as it is.
        if (e != 0)
            RaiseError(QStringLiteral("Could not aquire file lock for file ") + kQuote + FFilename +
                           kQuote + QLatin1Char('.'),
                       e);
    }
    try {
        CompleteOpen(overwrite);
    } catch (...) {
        // A refused open leaves every byte of the file as it was (the report of a journal set
        // aside may raise as well).
        DropMapping();
        if (fFileLockMode == FileLock) UnlockFileExclusive(fFileHandle, FIsReadOnly);
        WinCloseHandle(fFileHandle);
        fFileHandle = INVALID_HANDLE_VALUE;
        fOverlay.reset();
        FMapping = false;
        fEmptyAndOpenCalled = false;
        FFileSize = 0;
        fCapacity = 0;
        throw;
    }
}

void TMappedFile::CompleteOpen(bool overwrite) {
    if (!FIsReadOnly) {
        if (overwrite) WinDeleteFile(detail::RecordJournalName(FFilename));
        // A move that a program dying half-way left unfinished is completed first.
        if (uint32_t e = detail::RecoverRecordJournal(FFilename, fFileHandle))
            RaiseError(QStringLiteral("Cannot complete the interrupted record move in file ") +
                           FFilename + QStringLiteral(": "),
                       e);
    }
    if (FIsReadOnly) {
        // Held open for reading, the file has no writer now: a journal left is a dead one's.
        if (uint32_t e = detail::ReadAroundRecordJournal(FFilename, fFileHandle, fOverlay))
            RaiseError(QStringLiteral("Cannot read file ") + FFilename +
                           QStringLiteral(": another program completes an interrupted record "
                                          "move in it: "),
                       e);
    }
    MapFile(0);
    if (fOverlay) {
        if (fOverlay->Size() > FFileSize)
            RaiseError(QStringLiteral("Cannot read file ") + FFilename +
                           QStringLiteral(": an interrupted record move left it too short."),
                       0);
        FFileSize = fOverlay->Size();
    }
    if (!FIsReadOnly && FFileSize % fRecordSize != 0) {
        // The torn end of an append that died half-way is no record; Close cuts it off.
        FFileSize -= FFileSize % fRecordSize;
    }
    fNumberOfRecords = static_cast<uint32_t>(FFileSize / fRecordSize);
    fSizeKnown = true;
    fUnflushed = false;
    NoteStamp();
}

uint32_t TMappedFile::Granularity() {
    if (fMemGranularity == 0) fMemGranularity = kGranularity;
    return fMemGranularity;
}

void TMappedFile::MapFile(int64_t size) {
    if (fFileHandle == INVALID_HANDLE_VALUE) return;
    int64_t length = 0;
    if (!WinGetFileSizeEx(fFileHandle, &length)) length = 0;
    if (size == 0) size = length;
    if (size == 0) {
        FMapping = false;
        fEmptyAndOpenCalled = true;
        FFileSize = 0;
        fCapacity = 0;
        return;
    }
    if (FIsReadOnly && size > length) {
        // A read-only file cannot be lengthened by mapping it.
        RaiseError(QStringLiteral("Cannot create file mapping for file ") + FFilename +
                       QStringLiteral(": "),
                   ERROR_ACCESS_DENIED, true);
    }
    // Address space is reserved view by view; the mapping is the size views may cover.
    FMapping = true;
    fEmptyAndOpenCalled = false;
    fCapacity = size;
    FFileSize = std::min(size, length);
}

void TMappedFile::ForgetView() {
    FViewStartPtr = nullptr;
    FCurrentRecord = nullptr;
    fViewSize = 0;
    fViewSpan = 0;
    fLastView.fLastViewStart = -1;
    fLastView.fLastViewNumberOfRecInView = -1;
    fLastView.fLastViewFirstAdress = nullptr;
    fLastView.fLastViewFirstId = -1;
    fHitFirst = nullptr;
    fHitFirstId = 0;
    fHitBytes = 0;
}

void TMappedFile::Close() {
    // Every step is taken; the first that failed is reported once the file is closed.
    QString failed;
    uint32_t error = 0;
    auto fail = [&](const QString& what, uint32_t code) {
        if (failed.isEmpty()) failed = what + FFilename + QStringLiteral(": "), error = code;
    };
    // A journal that stays (a share that refuses its removal) is reported, after a write-back
    // that failed: that one says what was lost.
    std::exception_ptr journalReport;
    if (fInsertJournal) {
        try {
            fInsertJournal->Close();
        } catch (...) {
            journalReport = std::current_exception();
        }
        fInsertJournal.reset();
    }
    fOverlay.reset();
    // Only an open that came through knows the size the file is to keep. What was written
    // since the last flush reaches the disk before the pages are let go: a write-back that
    // fails (a share gone) is this close's error, not a change lost in silence.
    const bool writer = fFileHandle != INVALID_HANDLE_VALUE && !FIsReadOnly && fSizeKnown;
    if (writer) {
        int64_t length = 0;
        if (WinGetFileSizeEx(fFileHandle, &length) && length != FFileSize) {
            if (!WinSetFileSize(fFileHandle, FFileSize))
                fail(QStringLiteral("Cannot write: "), LastErrorOr(ERROR_IO_DEVICE));
            fUnflushed = true;
        }
        if (fUnflushed && !WinFlushFileBuffers(fFileHandle))
            fail(QStringLiteral("Cannot write: "), LastErrorOr(ERROR_IO_DEVICE));
    }
    fUnflushed = false;
    if (!fView.Unmap())
        fail(QStringLiteral("Cannot unmap view for file "), WinErrorFromErrno(errno));
    ForgetView();
    FMapping = false;
    if (fFileHandle != INVALID_HANDLE_VALUE) {
        if (writer && fNeedsUpdateOfTime)
            if (uint32_t e = SetFileHandleDateNow(fFileHandle))
                fail(QStringLiteral("Cannot update file timestamp of "), e);
        if (fFileLockMode == FileLock)
            if (uint32_t e = UnlockFileExclusive(fFileHandle, FIsReadOnly))
                fail(QStringLiteral("Cannot unlock file "), e);
        // A share may answer a write it could not take only here.
        if (!WinCloseHandle(fFileHandle) && writer)
            fail(QStringLiteral("Cannot close file "), LastErrorOr(ERROR_IO_DEVICE));
        fFileHandle = INVALID_HANDLE_VALUE;
    }
    fEmptyAndOpenCalled = false;
    fNeedsUpdateOfTime = false;
    fSizeKnown = false;
    FFileSize = 0;
    fCapacity = 0;
    fNumberOfRecords = 0;
    if (!failed.isEmpty()) RaiseError(failed, error);
    if (journalReport) std::rethrow_exception(journalReport);
}

namespace {
// A setting the file is opened with: an open file is closed and opened again with it.
template <typename T>
void SetReopening(TMappedFile& file, T& setting, T value) {
    if (value == setting) return;
    const bool wasOpen = file.IsOpen();
    if (wasOpen) file.Close();
    setting = value;
    if (wasOpen) file.Open();
}
}  // namespace

void TMappedFile::SetIsReadOnly(bool readOnly) { SetReopening(*this, FIsReadOnly, readOnly); }

void TMappedFile::SetCacheWholeFile(bool cache) { SetReopening(*this, fCacheWholeFile, cache); }

void TMappedFile::SetFileLockMode(tEnumFileLockMode mode) {
    if (mode == fFileLockMode) return;
    if (IsOpen()) RaiseError(QStringLiteral("Cannot set file lock mode : file is open."), 0);
    fFileLockMode = mode;
}

// ---- views ---------------------------------------------------------------------------------

bool TMappedFile::TryMapWhole() {
    if (!fView.Map(WinHandleFd(fFileHandle), 0, fCapacity, !FIsReadOnly, fOverlay != nullptr))
        return false;
    if (fOverlay) fOverlay->Apply(fView.Data());
    return true;
}

void TMappedFile::MapWhole() {
    if (fView.IsMapped()) return;
    if (!TryMapWhole()) {
        const int err = errno;
        const uint32_t code = err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : WinErrorFromErrno(err);
        QString message =
            QStringLiteral("Cannot map view for file ") + FFilename + QStringLiteral(": ");
        if (code == ERROR_NOT_ENOUGH_MEMORY)
            message += QStringLiteral("Cannot reserve %1 Kb mem: ").arg(fCapacity / 1024) +
                       SysErrorMessage(code);
        RaiseError(message, code);
    }
}

void TMappedFile::DropMapping() {
    fView.Unmap();
    ForgetView();
}

unsigned char* TMappedFile::MoveView(uint32_t n) {
    const int64_t rs = fRecordSize;
    const int64_t b = int64_t(n) * rs;
    // The address space of x86-64 holds the whole mapping at once, so the views below are
    // windows into one mapping: the view geometry stays, a view change costs no system call.
    if (!fView.IsMapped()) MapWhole();
    if (fCacheWholeFile) {
        FViewStartPtr = fView.Data();
        fViewSize = fCapacity;
        fViewSpan = fCapacity;
        fHitFirst = FViewStartPtr;
        fHitFirstId = 0;
        fHitBytes = uint64_t(fCapacity);
        return FViewStartPtr + b;
    }
    tViewDataRec& v = fLastView;
    static_assert((kGranularity & (kGranularity - 1)) == 0);
    const int64_t mask = int64_t(Granularity()) - 1;
    const int64_t span = int64_t(Granularity()) * fMemGranularityStretchFactor;
    int64_t start, size, offset;
    if (v.fViewDirection == evd_Forward) {
        start = b & ~mask;
        size = span;
        if (start + size >= FFileSize)
            size = FFileSize - start;
        else if (b + rs > start + size)
            size = b - start + rs;
        offset = b & mask;
    } else {
        const int64_t end = b + rs;
        size = std::max(span, rs);
        if (end < size) size = end;
        start = (end - size) & ~mask;
        size = end - start;
        offset = b - start;
    }
    FViewStartPtr = fView.Data() + start;
    fViewSize = size;
    fViewSpan = v.fViewDirection == evd_Forward ? size - offset : size;
    v.fLastViewStart = start;
    v.fLastViewFirstAdress = FViewStartPtr + offset;
    v.fLastViewFirstId = n;
    if (v.fViewDirection == evd_Forward) {
        fHitFirst = v.fLastViewFirstAdress;
        fHitFirstId = n;
        fHitBytes = uint64_t(fViewSpan);
    } else {
        // The records lying whole in the span up to n.
        const auto count = uint32_t(fViewSpan / rs);
        fHitFirst = v.fLastViewFirstAdress - int64_t(count - 1) * rs;
        fHitFirstId = n - (count - 1);
        fHitBytes = uint64_t(count) * uint64_t(rs);
    }
    return v.fLastViewFirstAdress;
}

tViewDataRec TMappedFile::LastView() const {
    tViewDataRec v = fLastView;
    if (v.fLastViewFirstAdress) v.fLastViewNumberOfRecInView = fViewSpan / fRecordSize;
    return v;
}

void TMappedFile::RaiseNoEntry(uint32_t n) {
    RaiseError(QStringLiteral("Cannot access entry no %1 in file %2: File only has %3 entries.")
                   .arg(n)
                   .arg(FFilename)
                   .arg(fNumberOfRecords),
               0);
}

namespace {
QString AccessText(uint32_t n, const QString& file) {
    return QStringLiteral("Cannot access entry no %1 in file %2: ").arg(n).arg(file);
}
}  // namespace

void TMappedFile::RaiseCut(uint32_t n) {
    int64_t length = 0;
    const bool sized = WinGetFileSizeEx(fFileHandle, &length);
    if (sized && length < FFileSize)
        RaiseError(
            AccessText(n, FFilename) + QStringLiteral("The file was cut short by another program."),
            0);
    RaiseError(AccessText(n, FFilename),
               sized ? ERROR_UNEXP_NET_ERR : LastErrorOr(ERROR_UNEXP_NET_ERR));
}

uint32_t TMappedFile::RemapAndTouch(uint32_t n, bool& shrunk) {
    int64_t length = 0;
    if (!WinGetFileSizeEx(fFileHandle, &length)) return LastErrorOr(ERROR_UNEXP_NET_ERR);
    if (length < FFileSize) {
        shrunk = true;
        return 0;
    }
    // The zero pages put in for the failed ones go with the mapping.
    ForgetView();
    fView.Unmap();
    fView.ResetCut();
    if (!TryMapWhole()) return errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : WinErrorFromErrno(errno);
    if (fNumberOfRecords > 0) {
        const volatile unsigned char* p =
            fView.Data() + int64_t(std::min(n, fNumberOfRecords - 1)) * fRecordSize;
        const auto page = uint32_t(sysconf(_SC_PAGESIZE));
        for (uint32_t at = 0; at < fRecordSize; at += page) (void)p[at];
        (void)p[fRecordSize - 1];
    }
    return fView.Cut() ? ERROR_UNEXP_NET_ERR : 0;
}

void TMappedFile::NoteStamp() {
    fStampSize = -1;
    int64_t size = 0, time = 0;
    if (fFileHandle != INVALID_HANDLE_VALUE && WinGetFileSizeEx(fFileHandle, &size) &&
        WinGetFileTime(fFileHandle, &time)) {
        fStampSize = size;
        fStampTimeNs = time;
    }
}

TLostHandle TMappedFile::ReplaceLostHandle() {
    int64_t size = 0;
    if (fFileHandle != INVALID_HANDLE_VALUE && WinGetFileSizeEx(fFileHandle, &size))
        return TLostHandle::NotLost;
    TWinFileInfo info;
    if (!WinGetFileInfo(FFilename, &info))
        return IsNetworkError(GetLastError()) ? TLostHandle::NotLost : TLostHandle::Refused;
    // Changes not yet flushed, or an insert whose journal still names its last chunk, went
    // with the handle; a file of another size or time is not the one the records came from.
    const auto same = [&](int64_t s, int64_t t) {
        return fStampSize >= 0 && s == fStampSize && t == fStampTimeNs;
    };
    if (fUnflushed || (fInsertJournal && fInsertJournal->Done()) ||
        !same(info.size, info.modifiedNs))
        return TLostHandle::Refused;
    // The share holds nothing for the lost handle; ours goes before the new one is opened,
    // and with it the mapping made through it (which keeps its open, its share mode and its
    // locks, alive); the next access maps the file again.
    DropMapping();
    if (fFileHandle != INVALID_HANDLE_VALUE) {
        if (fInsertJournal) {
            try {
                fInsertJournal->Close();
            } catch (const std::exception&) {
                // An idle journal left behind completes nothing when the file opens next.
            }
            fInsertJournal.reset();
        }
        WinCloseHandle(fFileHandle);
        fFileHandle = INVALID_HANDLE_VALUE;
    }
    const uint32_t access = FIsReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const uint32_t share =
        fFileLockMode == FileLock ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    const THandle h = WinCreateFile(FFilename, access, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return IsNetworkError(GetLastError()) ? TLostHandle::NotLost : TLostHandle::Refused;
    int64_t time = 0;
    if (!WinGetFileSizeEx(h, &size) || !WinGetFileTime(h, &time) || !same(size, time) ||
        (fFileLockMode == FileLock && LockFileExclusive(h, FIsReadOnly) != 0)) {
        WinCloseHandle(h);
        return TLostHandle::Refused;
    }
    fFileHandle = h;
    return TLostHandle::Replaced;
}

void TMappedFile::MendCut(uint32_t n) {
    bool shrunk = false;
    uint32_t code = 0;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(FFilename);
    task.SetAccessMode(FIsReadOnly ? tFcbNetOpenAccessMode::Read : tFcbNetOpenAccessMode::Write);
    task.SetOnDoTaskEvent([&]() -> int32_t {
        code = fFileHandle != INVALID_HANDLE_VALUE ? RemapAndTouch(n, shrunk) : ERROR_UNEXP_NET_ERR;
        if (code != 0 && !shrunk && IsNetworkError(code)) {
            switch (ReplaceLostHandle()) {
                case TLostHandle::Replaced:
                    code = RemapAndTouch(n, shrunk);
                    break;
                case TLostHandle::Refused:
                    // Waiting brings the handle back no more.
                    task.SetAbortLoop(true);
                    break;
                case TLostHandle::NotLost:
                    break;
            }
        }
        if (shrunk) task.SetAbortLoop(true);
        return int32_t(code);
    });
    const auto failure = [&] {
        return EMappedFileException(AccessText(n, FFilename) +
                                    SysErrorMessageOnPath(code, FFilename));
    };
    task.SetOnErrorEvent([&] { return std::make_exception_ptr(failure()); });
    task.Execute();
    if (shrunk) RaiseCut(n);
    if (code != 0) throw failure();
}

void TMappedFile::SettleInsert() {
    // The last insert's journal, which could still complete it, says it is done before the
    // file changes otherwise.
    if (fInsertJournal && fInsertJournal->Done()) fInsertJournal->Settle();
}

void TMappedFile::WriteRecordData(uint32_t n, const void* source) {
    RequireWritable("Cannot write: file is write protected.");
    AccessRecord(n);
    SettleInsert();
    // One write call, as in the record-file mode: the disk never holds a part of it.
    if (uint32_t e = WriteOverShare(int64_t(n) * fRecordSize, source))
        RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "), e);
    fNeedsUpdateOfTime = true;
    fUnflushed = true;
    CheckCut(n);
}

uint32_t TMappedFile::WriteOverShare(int64_t offset, const void* source) {
    const auto write = [&] {
        return fFileHandle != INVALID_HANDLE_VALUE
                   ? detail::WriteAt(fFileHandle, offset, source, fRecordSize)
                   : uint32_t(ERROR_UNEXP_NET_ERR);
    };
    const uint32_t e = write();
    if (e == 0 || !IsNetworkError(e)) return e;
    // The same bytes written again once the share answers (a wait, not an error), or at once
    // through a new handle where the share lost this one for good, as at a page-in.
    return RetryWhileShareUnreachable(FFilename, tFcbNetOpenAccessMode::Write, e, write,
                                      [this] { return ReplaceLostHandle(); });
}

void TMappedFile::StoreRecord(uint32_t n, const void* source) {
    do {
        unsigned char* p = AccessRecord(n);
        SettleInsert();
        std::memcpy(p, source, fRecordSize);
    } while (CutMended(n));
    fNeedsUpdateOfTime = true;
    fUnflushed = true;
}

void TMappedFile::FlushRecords() {
    if (!fUnflushed) return;
    if (!WinFlushFileBuffers(fFileHandle))
        RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "),
                   LastErrorOr(ERROR_IO_DEVICE));
    fUnflushed = false;
    NoteStamp();
}

unsigned char* TMappedFile::GetRecordPageData(uint32_t n) {
    unsigned char* p;
    // Touched here, so a record cut away is noticed before the caller reads it.
    do {
        p = AccessRecord(n);
        volatile unsigned char first = p[0];
        (void)first;
    } while (CutMended(n));
    return p;
}

// ---- growth --------------------------------------------------------------------------------

void TMappedFile::Reserve(int64_t size) {
    if (size <= fCapacity && FMapping) return;
    DropMapping();
    fCapacity = std::max(size, fCapacity + kGrowthStep);
    FMapping = true;
    fEmptyAndOpenCalled = false;
}

void TMappedFile::SetUsedSize(int64_t size) {
    FFileSize = size;
    fNumberOfRecords = static_cast<uint32_t>(size / fRecordSize);
    if (fLastView.fLastViewStart >= 0 && fLastView.fLastViewStart + fViewSize > size) ForgetView();
}

void TMappedFile::ResizeFile(int64_t newSize) {
    if (newSize < 0) newSize = 0;
    if (!FIsReadOnly) SettleInsert();
    if (newSize > fCapacity || !FMapping) {
        if (FIsReadOnly)
            RaiseError(QStringLiteral("Cannot create file mapping for file ") + FFilename +
                           QStringLiteral(": "),
                       ERROR_ACCESS_DENIED, true);
        Reserve(newSize);
    }
    if (!FIsReadOnly && !WinSetFileSize(fFileHandle, newSize))
        RaiseError(QStringLiteral("Cannot create file mapping for file ") + FFilename +
                       QStringLiteral(": "),
                   LastErrorOr(ERROR_DISK_FULL), true);
    SetUsedSize(newSize);
    if (!FIsReadOnly) fUnflushed = true;
}

void TMappedFile::AppendRecordData(const void* source) {
    RequireWritable("Cannot append data to file: file is write protected.");
    if (!IsOpen()) Open();
    SettleInsert();
    const int64_t newSize = FFileSize + fRecordSize;
    Reserve(newSize);
    // Written past the end in one call, so the file never holds a record not yet written.
    if (uint32_t e = WriteOverShare(FFileSize, source))
        RaiseError(QStringLiteral("Cannot append data to file ") + FFilename + QStringLiteral(": "),
                   e);
    SetUsedSize(newSize);
    fNeedsUpdateOfTime = true;
    fUnflushed = true;
}

void TMappedFile::MoveRecord(uint32_t from, uint32_t to) {
    if (fCacheWholeFile) {
        do {
            unsigned char* base = RecordAddress(0);
            FViewStartPtr = base;
            std::memmove(base + int64_t(to) * fRecordSize, base + int64_t(from) * fRecordSize,
                         fRecordSize);
        } while (CutMended(to));
    } else {
        if (!fTmpMoveEntry) fTmpMoveEntry.reset(new unsigned char[fRecordSize]);
        ReadRecordData(from, fTmpMoveEntry.get());
        StoreRecord(to, fTmpMoveEntry.get());
    }
    fNeedsUpdateOfTime = true;
}

void TMappedFile::InsertRecordData(uint32_t n, const void* source) {
    RequireWritable("Cannot insert data into file: file is write protected.");
    if (n > fNumberOfRecords) RaiseNoEntry(n);
    if (n == fNumberOfRecords) {
        AppendRecordData(source);
        return;
    }
    const uint32_t count = fNumberOfRecords;
    // The journal describes the file as the disk holds it.
    FlushRecords();
    if (!fInsertJournal) fInsertJournal = std::make_unique<detail::TInsertJournal>();
    detail::TInsertJournal& journal = *fInsertJournal;
    if (!journal.IsOpen())
        if (uint32_t e = journal.Open(FFilename, fFileHandle, fRecordSize))
            RaiseError(
                QStringLiteral("Cannot insert data into file ") + FFilename + QStringLiteral(": "),
                e);
    MapWhole();
    journal.Begin(n, count, source, fView.Data());
    try {
        // Mapped beyond the end; the file grows with the first chunk of the move.
        Reserve(FFileSize + fRecordSize);
        SetUsedSize(FFileSize + fRecordSize);
        ForgetView();
        MapWhole();
        // The tail moves once, in place, the new record with its last chunk.
        journal.MoveUp(fView.Data(), count, source);
        fNeedsUpdateOfTime = true;
        // Mid-move the mapping stays: the journal completes the insert when the file opens next.
        if (fView.Cut()) RaiseCut(n);
        journal.Finish();
        NoteStamp();
    } catch (...) {
        ForgetView();
        // Once records have moved, the journal completes the insert when the file opens next.
        bool given = false;
        if (!journal.Moved()) {
            given = WinSetFileSize(fFileHandle, int64_t(count) * fRecordSize) &&
                    WinFlushFileBuffers(fFileHandle);
            SetUsedSize(int64_t(count) * fRecordSize);
            if (given) try {
                    journal.Settle();
                } catch (const EInOutError&) {
                    given = false;
                }
        }
        if (!given) {
            journal.Close();
            fInsertJournal.reset();
        }
        throw;
    }
}

void TMappedFile::DeleteRecordData(uint32_t n) {
    RequireWritable("Cannot write: file is write protected.");
    if (n >= fNumberOfRecords) RaiseNoEntry(n);
    const uint32_t count = fNumberOfRecords;
    const int64_t newSize = FFileSize - fRecordSize;
    SettleInsert();
    if (n + 1 == count) {
        // The last record (or the only one) only cuts the file, on the disk before it answers.
        if (!WinSetFileSize(fFileHandle, newSize))
            RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "),
                       LastErrorOr(ERROR_ACCESS_DENIED));
        SetUsedSize(newSize);
        fNeedsUpdateOfTime = true;
        fUnflushed = true;
        FlushRecords();
        return;
    }
    // The delete's journal takes the journal's name: the idle insert journal goes first.
    if (fInsertJournal) {
        fInsertJournal->Close();
        fInsertJournal.reset();
    }
    FlushRecords();
    detail::TRecordJournal journal;
    if (uint32_t e = journal.Begin(FFilename, fFileHandle, n, count, fRecordSize, nullptr))
        RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "), e);
    try {
        for (uint32_t k = n + 1; k < count; ++k) MoveRecord(k, k - 1);
        MapWhole();
        // The records moved and the file cut, on the disk before the journal goes.
        const int64_t from = int64_t(n) * fRecordSize;
        if (!WinFlushViewOfFile(fFileHandle, fView.Data() + from, from, newSize - from))
            RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "),
                       LastErrorOr(ERROR_IO_DEVICE));
        ForgetView();
        if (!WinSetFileSize(fFileHandle, newSize) || !WinFlushFileBuffers(fFileHandle))
            RaiseError(QStringLiteral("Cannot write: ") + FFilename + QStringLiteral(": "),
                       LastErrorOr(ERROR_ACCESS_DENIED));
        fUnflushed = false;
        SetUsedSize(newSize);
    } catch (...) {
        ForgetView();
        if (journal.Rollback(fFileHandle) == 0) SetUsedSize(int64_t(count) * fRecordSize);
        throw;
    }
    journal.Commit();
    NoteStamp();
}

// ---- sorting -------------------------------------------------------------------------------

void TMappedFile::SortContents(tCompareProcCtx compare, void* context) {
    RequireWritable("Cannot sort: file is write protected.");
    if (!compare)
        RaiseError(QStringLiteral("Cannot sort: no compare function has been defined."), 0);
    if (fNumberOfRecords < 2) return;
    std::vector<unsigned char> scratch(size_t(fRecordSize) * 3);
    QuickSort(compare, context, 0, int64_t(fNumberOfRecords) - 1, scratch.data(),
              scratch.data() + fRecordSize, scratch.data() + 2 * size_t(fRecordSize));
}

void TMappedFile::QuickSort(tCompareProcCtx compare, void* context, int64_t low, int64_t high,
                            unsigned char* pivot, unsigned char* a, unsigned char* b) {
    while (low < high) {
        ReadRecordData(static_cast<uint32_t>((low + high) / 2), pivot);
        int64_t i = low;
        int64_t j = high;
        do {
            while (compare(GetRecordPageData(static_cast<uint32_t>(i)), pivot, context)) ++i;
            while (compare(pivot, GetRecordPageData(static_cast<uint32_t>(j)), context)) --j;
            if (j >= i) {
                if (i != j) {
                    ReadRecordData(static_cast<uint32_t>(i), a);
                    ReadRecordData(static_cast<uint32_t>(j), b);
                    StoreRecord(static_cast<uint32_t>(i), b);
                    StoreRecord(static_cast<uint32_t>(j), a);
                }
                ++i;
                --j;
            }
        } while (j >= i);
        // The right part first, as ever; the left part continues the loop.
        if (i < high) QuickSort(compare, context, i, high, pivot, a, b);
        high = j;
    }
}
