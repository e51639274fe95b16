#include "storage/files/ObjectFCB.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/win/WinFolders.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/RecordJournal.h"

namespace {

const QChar kFcbQuote = QLatin1Char('"');

// Up to n bytes from offset, as FileBlockRead reads them (a short read at the end is no error):
// 0 or the Windows error.
uint32_t ReadBlock(THandle h, int64_t offset, void* buffer, int32_t n) {
    if (!WinSetFilePointerEx(h, offset, nullptr, FILE_BEGIN))
        return LastErrorOr(ERROR_INVALID_HANDLE);
    const int32_t got = FileBlockRead(h, buffer, n);
    return got < 0 ? uint32_t(-got) : 0;
}

}  // namespace

tObjectFCB::tObjectFCB(const QString& fileName, int32_t recordSize, bool readOnly) {
    fFCB.name = fileName;
    fFCB.rsize = recordSize;
    fFCB.ro = readOnly;
}

tObjectFCB::~tObjectFCB() {
    if (fFCB.isopen || fFCB.f != INVALID_HANDLE_VALUE) {
        const bool report = fReportErrors;
        fReportErrors = false;  // a destructor cannot report
        Close();
        fReportErrors = report;
    }
}

QString tObjectFCB::MsgName() const {
    QByteArray utf8 = fFCB.name.toUtf8();
    if (utf8.size() > 255) utf8.truncate(255);
    return ShortStringToText(QByteArrayView(utf8), false, false);
}

bool tObjectFCB::Fail(const QString& procName, const QString& text) {
    if (fReportErrors) ReportError(procName, text);
    return false;
}

QString tObjectFCB::ErrorText() const {
    if (fFCB.error <= 0) return QString();
    const auto code = uint32_t(fFCB.error);
    const QString text = SysErrorMessageOnPath(code, fFCB.name);
    if (!fOpenTimedOut) return text;
    return QStringLiteral("Timeout reached while opening file ") + kFcbQuote + MsgName() +
           kFcbQuote + QStringLiteral("(%1). ").arg(code) + text;
}

uint32_t tObjectFCB::WaitForShare(uint32_t code, const std::function<uint32_t()>& io) {
    // An open file without a handle lost it to the share, as an operation through it would.
    const auto step = [&] { return HandleGone() ? uint32_t(ERROR_UNEXP_NET_ERR) : io(); };
    if (HandleGone()) code = ERROR_UNEXP_NET_ERR;
    return RetryWhileShareUnreachable(
        MsgName(), fFCB.ro ? tFcbNetOpenAccessMode::Read : tFcbNetOpenAccessMode::Write, code, step,
        [this] { return ReplaceLostHandle(); });
}

void tObjectFCB::NoteStamp() {
    fStampSize = -1;
    int64_t size = 0, time = 0;
    if (fFCB.f != INVALID_HANDLE_VALUE && WinGetFileSizeEx(fFCB.f, &size) &&
        WinGetFileTime(fFCB.f, &time)) {
        fStampSize = size;
        fStampTimeNs = time;
    }
}

TLostHandle tObjectFCB::ReplaceLostHandle() {
    // Only the handle of an open file: an open in progress has none to lose.
    if (!fFCB.isopen) return TLostHandle::NotLost;
    int64_t size = 0;
    if (fFCB.f != INVALID_HANDLE_VALUE && WinGetFileSizeEx(fFCB.f, &size))
        return TLostHandle::NotLost;
    TWinFileInfo info;
    if (!WinGetFileInfo(fFCB.name, &info))
        return IsNetworkError(GetLastError()) ? TLostHandle::NotLost : TLostHandle::Refused;
    // Records written since the last flush went with the handle, and so did the append
    // region's lock; a file of another size or time is not the one the records came from.
    const auto same = [&](int64_t s, int64_t t) {
        return fStampSize >= 0 && s == fStampSize && t == fStampTimeNs;
    };
    if (fUnflushed || fInAppendRegion || !same(info.size, info.modifiedNs))
        return TLostHandle::Refused;
    // The share holds nothing for the lost handle; ours goes before the new one is opened.
    if (fFCB.f != INVALID_HANDLE_VALUE) {
        WinCloseHandle(fFCB.f);
        fFCB.f = INVALID_HANDLE_VALUE;
    }
    const THandle h = WinCreateFile(fFCB.name, fOpenAccess, fOpenShare, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return IsNetworkError(GetLastError()) ? TLostHandle::NotLost : TLostHandle::Refused;
    int64_t time = 0;
    if (!WinGetFileSizeEx(h, &size) || !WinGetFileTime(h, &time) || !same(size, time) ||
        (fFCB.FileLockMode == FileLock && LockFileExclusive(h, fFCB.ro) != 0)) {
        WinCloseHandle(h);
        return TLostHandle::Refused;
    }
    fFCB.f = h;
    return TLostHandle::Replaced;
}

bool tObjectFCB::RefuseReadOnly(const char* op) {
    if (fReportErrors)
        ReportError(QString::fromLatin1(op) + QStringLiteral(": ") + kFcbQuote + MsgName() +
                        kFcbQuote + QStringLiteral(" is write-protected."),
                    QString());
    return false;
}

void tObjectFCB::ReAssign(const QString& fileName) {
    if (fFCB.isopen)
        ReportError(QStringLiteral("ReAssign"), QStringLiteral("File not closed: ") + fileName);
    fFCB.name = fileName;
}

bool tObjectFCB::FileExists() { return FileExistsEx(fFCB.name); }

bool tObjectFCB::IsOpen() { return fFCB.isopen; }

// ---- buffer and pages ----------------------------------------------------------------------

bool tObjectFCB::SetBuffer(int32_t n) {
    // A page that cannot be written back keeps the buffer as it is, the page still to write.
    if (!WriteBackAll()) return false;
    fFCB.error = 0;
    n = std::min(n, 1000);
    fFCB.Buf.bufptr.reset();
    fFCB.Buf.bufsize = 0;
    if (int64_t(n) * fFCB.rsize > 65500) n = std::max(1, 32000 / std::max(1, fFCB.rsize));
    if (n > 0 && fFCB.rsize > 0) {
        fFCB.Buf.bufptr.reset(new unsigned char[size_t(n) * size_t(fFCB.rsize)]());
        fFCB.Buf.bufsize = n;
    }
    BuildPages();
    return true;
}

bool tObjectFCB::Rebuffer(int32_t n) {
    if (SetBuffer(n)) return true;
    return Fail(
        QStringLiteral("Error writing to ") + MsgName() + QStringLiteral("(%1)").arg(fFCB.error),
        ErrorText());
}

void tObjectFCB::BuildPages() {
    fFCB.Pageptr.clear();
    fFCB.Page = page_def{};
    if (fFCB.Buf.bufsize >= 2 && fFCB.rsize > 0) {
        const int32_t pageSize = 20000 / fFCB.rsize;
        if (pageSize > 0) {
            fFCB.Page.PageSize = static_cast<int16_t>(std::min(pageSize, 20000));
            fFCB.Page.max_pages = static_cast<int16_t>(fFCB.Buf.bufsize / pageSize);
        }
    }
    for (int i = 0; i < fFCB.Page.max_pages; ++i)
        fFCB.Pageptr.push_back({-1, false, int32_t(i) * fFCB.Page.PageSize * fFCB.rsize});
}

bool tObjectFCB::WritePage(tPageDescriptor& d) {
    if (d.first < 1 || !d.dirty) return true;
    const int64_t records = std::min<int64_t>(fFCB.Page.PageSize, int64_t(fFCB.lanz) - d.first + 1);
    if (records <= 0) {
        d.dirty = false;
        return true;
    }
    if (uint32_t e = OverShare([&] {
            return detail::WriteAt(fFCB.f, int64_t(d.first - 1) * fFCB.rsize,
                                   fFCB.Buf.bufptr.get() + d.offset, records * fFCB.rsize);
        })) {
        fFCB.error = int32_t(e);
        return false;  // still dirty: the next write-back writes it
    }
    d.dirty = false;
    // Set once written: a write that failed through a lost handle wrote nothing through it.
    fUnflushed = true;
    return true;
}

bool tObjectFCB::Flush() {
    if (!WinFlushFileBuffers(fFCB.f)) {
        fFCB.error = int32_t(LastErrorOr(ERROR_IO_DEVICE));
        return false;
    }
    fUnflushed = false;
    fCreated = false;
    NoteStamp();
    return true;
}

bool tObjectFCB::WriteBackAll() {
    bool ok = true;
    for (tPageDescriptor& d : fFCB.Pageptr) ok = WritePage(d) && ok;
    return ok;
}

void tObjectFCB::InvalidatePages() {
    for (tPageDescriptor& d : fFCB.Pageptr) {
        d.first = -1;
        d.dirty = false;
    }
}

unsigned char* tObjectFCB::FindPage(int32_t n) {
    fFCB.Buf.bp = 0;
    if (!EnsureOpen()) return nullptr;
    if (n < 1 || n > fFCB.lanz) {
        fFCB.error = -1;
        return nullptr;
    }
    const int32_t r = (n - 1) % fFCB.Page.PageSize;
    const int32_t first = n - r;
    auto& pages = fFCB.Pageptr;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].first == first) {
            std::rotate(pages.begin(), pages.begin() + i, pages.begin() + i + 1);
            return fFCB.Buf.bufptr.get() + pages[0].offset + int64_t(r) * fFCB.rsize;
        }
        if (pages[i].first == -1) break;
    }
    tPageDescriptor& last = pages.back();
    if (!WritePage(last)) return nullptr;
    const int32_t offset = last.offset;
    std::rotate(pages.begin(), pages.end() - 1, pages.end());
    pages[0] = {first, false, offset};
    const int64_t records = std::min<int64_t>(fFCB.Page.PageSize, int64_t(fFCB.lanz) - first + 1);
    const int64_t at = int64_t(first - 1) * fFCB.rsize;
    if (uint32_t e = OverShare([&] {
            return ReadBlock(fFCB.f, at, fFCB.Buf.bufptr.get() + offset,
                             int32_t(records * fFCB.rsize));
        })) {
        fFCB.error = int32_t(e);
        pages[0].first = -1;
        return nullptr;
    }
    return fFCB.Buf.bufptr.get() + offset + int64_t(r) * fFCB.rsize;
}

bool tObjectFCB::SetBufSize(int32_t records) {
    if (records < 1) return false;
    fFCB.Buf.trysize = records;
    return Rebuffer(records);
}

bool tObjectFCB::SetMaxBuf() { return Rebuffer(1000); }

bool tObjectFCB::SetSmallBuf() {
    // Records above 4096 bytes keep one record of buffer: without any, moves never end.
    const int32_t n = std::max(1, 4096 / std::max(1, fFCB.rsize));
    return n >= fFCB.Buf.bufsize || Rebuffer(n);
}

bool tObjectFCB::SetNoBuf() { return fFCB.Buf.bufsize < 2 || Rebuffer(1); }

// ---- open and close ------------------------------------------------------------------------

bool tObjectFCB::DoOpenHandle(uint32_t access, uint32_t share, uint32_t disposition) {
    fOpenAccess = access;
    fOpenShare = share;
    fStampSize = -1;
    const uint32_t e = OverShare([&] {
        fFCB.f = WinCreateFile(fFCB.name, access, share, disposition);
        return fFCB.f == INVALID_HANDLE_VALUE ? LastErrorOr(ERROR_ACCESS_DENIED) : 0;
    });
    fOpenTimedOut = IsNetworkError(e);
    if (e) {
        fFCB.error = int32_t(e);
        fFCB.lanz = -1;
        fFCB.isopen = false;
        return false;
    }
    return true;
}

bool tObjectFCB::Recover() {
    if (fFCB.ro) {
        // A reader completes a move its dead writer left where it may write the file; where it
        // may not, or while a writer moves records, it reads nothing rather than torn records.
        if (!detail::RecordJournalLeft(fFCB.name)) return true;
        detail::CompleteJournalAsReader(fFCB.name, fFCB.FileLockMode == FileLock);
        if (!detail::RecordJournalLeft(fFCB.name)) return true;
        fFCB.error = int32_t(ERROR_LOCK_VIOLATION);
        return false;
    }
    if (uint32_t e = detail::RecoverRecordJournal(fFCB.name, fFCB.f)) {
        fFCB.error = int32_t(e);
        return false;
    }
    return true;
}

// Count, buffer, lock and journal of a freshly opened handle.
bool tObjectFCB::FinishOpen() {
    // A handle whose lock or journal failed is closed again: left open, it would be written.
    const auto fail = [this] {
        WinCloseHandle(fFCB.f);
        fFCB.f = INVALID_HANDLE_VALUE;
        fFCB.isopen = false;
        fFCB.lanz = -1;
        return false;
    };
    fFCB.isopen = true;
    if (fFCB.FileLockMode == FileLock) {
        if (uint32_t e = LockFileExclusive(fFCB.f, fFCB.ro)) {
            fFCB.error = int32_t(e);
            return fail();
        }
    }
    try {
        if (!Recover()) return fail();
    } catch (...) {
        // A refused open leaves no handle that could write the file (a report may raise).
        fail();
        throw;
    }
    fUnflushed = false;
    fCreated = false;
    // A size that cannot be read is no empty file: records appended to it would overwrite.
    int64_t size = 0;
    if (uint32_t e = OverShare([&] {
            return WinGetFileSizeEx(fFCB.f, &size) ? 0 : LastErrorOr(ERROR_INVALID_HANDLE);
        })) {
        fFCB.error = int32_t(e);
        return fail();
    }
    fFCB.lanz = int32_t(
        std::min<int64_t>(size / std::max(1, fFCB.rsize), std::numeric_limits<int32_t>::max()));
    NoteStamp();
    SetBuffer(fFCB.Buf.trysize);
    return true;
}

bool tObjectFCB::DoOpen() {
    fFCB.Buf.bp = 0;
    fFCB.error = 0;
    const uint32_t access = fFCB.ro ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (!DoOpenHandle(access, kShareAll, OPEN_EXISTING)) return false;
    return FinishOpen();
}

bool tObjectFCB::EnsureOpen() {
    if (!fFCB.isopen) return DoOpen();
    if (fFCB.f != INVALID_HANDLE_VALUE) [[likely]]
        return true;
    // A lost handle that could not be replaced yet: it is, or the operation fails.
    if (uint32_t e = OverShare([&] { return HandleGone() ? uint32_t(ERROR_UNEXP_NET_ERR) : 0; })) {
        fFCB.error = int32_t(e);
        return false;
    }
    return true;
}

bool tObjectFCB::Open() {
    if (DoOpen()) return true;
    return Fail(QStringLiteral("Cannot open ") + MsgName(), ErrorText());
}

bool tObjectFCB::Create() {
    if (fFCB.ro && fReportErrors)
        ReportError(QStringLiteral("cannot create, file is write-protected: ") + MsgName(),
                    QString());
    fFCB.Buf.bp = 0;
    fFCB.error = 0;
    if (!DoOpenHandle(GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_ALWAYS))
        return Fail(QStringLiteral("Cannot create ") + MsgName(), ErrorText());
    WinDeleteFile(detail::RecordJournalName(fFCB.name));  // nothing left to complete
    fFCB.isopen = true;
    fFCB.lanz = 0;
    fUnflushed = false;
    fCreated = true;
    NoteStamp();
    SetBuffer(fFCB.Buf.trysize);
    return true;
}

bool tObjectFCB::OpenFileNet(bool create) {
    if (fFCB.isopen || fFCB.f != INVALID_HANDLE_VALUE) {
        ReportError(QStringLiteral("OpenFileNet: The file ") + MsgName() +
                        QStringLiteral(" is already open."),
                    QStringLiteral("The handle (%1) would be overwritten!").arg(uint64_t(fFCB.f)));
        // The old handle is closed rather than lost, so it holds no share mode against us.
        const bool report = fReportErrors;
        fReportErrors = false;
        Close();
        fReportErrors = report;
    }
    fFCB.error = 0;
    fFCB.Buf.bp = 0;
    uint32_t access = GENERIC_READ | GENERIC_WRITE;
    uint32_t share = 0;
    tFcbNetOpenAccessMode mode = tFcbNetOpenAccessMode::Write;
    if (fFCB.ro) {
        access = GENERIC_READ;
        share = kShareAll;
        mode = tFcbNetOpenAccessMode::Read;
    }
    if (fFCB.FileLockMode == FileLock) share = 0;
    fOpenAccess = create ? GENERIC_READ | GENERIC_WRITE : access;
    fOpenShare = create ? kShareAll : share;
    fStampSize = -1;

    const QString name = MsgName();
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(name);
    task.SetAccessMode(mode);
    task.SetOnDoTaskEvent([&]() -> int32_t {
        fFCB.f = create ? WinCreateFile(fFCB.name, GENERIC_READ | GENERIC_WRITE, kShareAll,
                                        CREATE_ALWAYS)
                        : WinCreateFile(fFCB.name, access, share, OPEN_EXISTING);
        if (fFCB.f != INVALID_HANDLE_VALUE) {
            fFCB.error = 0;
            return 0;
        }
        fFCB.error = int32_t(LastErrorOr(ERROR_ACCESS_DENIED));
        // A share that cannot be reached now is waited for as a file held by another.
        if (fFCB.error == 5 || fFCB.error == 32 || IsNetworkError(uint32_t(fFCB.error))) {
            SendLogLine(QStringLiteral("OpenFileNetError:") + name, 43);
            return fFCB.error;
        }
        return 0;  // any other error ends the task at once
    });
    task.SetOnErrorEvent([&]() {
        return std::make_exception_ptr(
            EFileTimeOutError(QStringLiteral("Timeout while opening file ") + kFcbQuote + name +
                              kFcbQuote + QStringLiteral(". Last error was :") +
                              SysErrorMessageOnPath(uint32_t(fFCB.error), fFCB.name)));
    });
    fOpenTimedOut = false;
    try {
        task.Execute();
    } catch (const EFileTimeOutError&) {
        // The error of the last attempt stays in error.
        fOpenTimedOut = IsNetworkError(uint32_t(fFCB.error));
    } catch (const std::exception&) {
    }
    bool ok = fFCB.error == 0 && fFCB.f != INVALID_HANDLE_VALUE;
    if (ok) {
        if (create) WinDeleteFile(detail::RecordJournalName(fFCB.name));
        ok = FinishOpen();
        fCreated = ok && create;
    } else {
        if (fFCB.f != INVALID_HANDLE_VALUE) WinCloseHandle(fFCB.f);
        fFCB.f = INVALID_HANDLE_VALUE;
        fFCB.lanz = -1;
    }
    if (ok) return true;
    return Fail(QStringLiteral("Cannot open (net) ") + name,
                ErrorText() + QStringLiteral(" (%1)").arg(fFCB.error));
}

bool tObjectFCB::Close() {
    bool ok = true;
    // An open file whose lost handle is not replaced yet has pages to write back all the same.
    if (fFCB.f != INVALID_HANDLE_VALUE || fFCB.isopen) {
        ok = WriteBackAll();
        // What was written is on the disk when Close answers, written through this handle, which
        // is the one a failed write-back is told to.
        if (ok && (fUnflushed || fCreated) && !fFCB.ro) ok = Flush();
    }
    if (fFCB.f != INVALID_HANDLE_VALUE) {
        if (fFCB.FileLockMode == FileLock && fFCB.isopen) UnlockFileExclusive(fFCB.f, fFCB.ro);
        if (!WinCloseHandle(fFCB.f)) {
            fFCB.error = int32_t(LastErrorOr(ERROR_INVALID_HANDLE));
            ok = false;
        }
        fFCB.f = INVALID_HANDLE_VALUE;
    }
    fFCB.isopen = false;
    fFCB.Pageptr.clear();  // nothing to write back any more
    const int32_t error = fFCB.error;
    SetBuffer(0);
    if (ok) return true;
    fFCB.error = error;
    return Fail(QStringLiteral("Cannot close ") + MsgName(), ErrorText());
}

bool tObjectFCB::SetRO(bool readOnly) {
    if (readOnly == fFCB.ro) return true;
    if (!fFCB.isopen) {
        fFCB.ro = readOnly;
        return true;
    }
    SendLogLine(QStringLiteral("SetRO (FCB): ") + MsgName(), 43);
    // A writer's close that could not write its records back fails the switch.
    const bool closed = Close();
    fFCB.ro = readOnly;
    const bool opened = Open();
    return closed && opened;
}

// ---- records -------------------------------------------------------------------------------

bool tObjectFCB::ReadEnt(int32_t n, void* buffer) {
    fFCB.Buf.bp = 0;
    // The message name is built only for a failure: reads are the hot path of every list.
    const auto proc = [this] { return QStringLiteral("Error reading from ") + MsgName(); };
    if (fFCB.Page.max_pages >= 1) {
        const unsigned char* p = FindPage(n);
        if (!p) return Fail(proc(), ErrorText());
        std::memcpy(buffer, p, fFCB.rsize);
        return true;
    }
    // Unpaged reads check the range like paged ones, so a read past the end fails.
    if (!EnsureOpen()) return Fail(proc(), ErrorText());
    if (n < 1 || n > fFCB.lanz) {
        fFCB.error = -1;
        return Fail(proc(), QString());
    }
    if (uint32_t e = OverShare(
            [&] { return ReadBlock(fFCB.f, int64_t(n - 1) * fFCB.rsize, buffer, fFCB.rsize); })) {
        fFCB.error = int32_t(e);
        return Fail(proc(), ErrorText());
    }
    fFCB.error = 0;
    return true;
}

bool tObjectFCB::WriteRaw(int32_t n, const void* record) {
    if (uint32_t e = OverShare([&] {
            return detail::WriteAt(fFCB.f, int64_t(n - 1) * fFCB.rsize, record, fFCB.rsize);
        })) {
        fFCB.error = int32_t(e);
        return false;
    }
    fUnflushed = true;
    fFCB.error = 0;
    return true;
}

bool tObjectFCB::WriteEnt(int32_t n, const void* record) {
    fFCB.Buf.bp = 0;
    if (fFCB.ro) return RefuseReadOnly("WriteEnt");
    const QString proc = QStringLiteral("Error writing to ") + MsgName();
    auto failed = [&] { return Fail(proc + QStringLiteral("(%1)").arg(fFCB.error), ErrorText()); };
    if (fFCB.Page.max_pages >= 1) {
        unsigned char* p = FindPage(n);
        if (!p) return failed();
        std::memcpy(p, record, fFCB.rsize);
        fFCB.Pageptr[0].dirty = true;
        if (fFCB.write_back_cache) return true;
    } else if (!EnsureOpen()) {
        return failed();
    }
    return WriteRaw(n, record) || failed();
}

bool tObjectFCB::MoveRecords(int64_t from, int64_t count, int64_t to) {
    // Moves count records starting at record from (1-based) to record to, block by block,
    // from the end when moving up and from the front when moving down.
    const int64_t rs = fFCB.rsize;
    std::unique_ptr<unsigned char[]> scratch;
    unsigned char* buf = fFCB.Buf.bufptr.get();
    int64_t block = fFCB.Buf.bufsize;
    if (!buf || block < 1) {
        scratch.reset(new unsigned char[size_t(rs)]);
        buf = scratch.get();
        block = 1;
    }
    const bool up = to > from;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(block, count - done);
        const int64_t src = up ? from + count - done - n : from + done;
        const int64_t dst = src + (to - from);
        if (uint32_t e =
                OverShare([&] { return detail::ReadAt(fFCB.f, (src - 1) * rs, buf, n * rs); })) {
            fFCB.error = int32_t(e);
            return false;
        }
        if (uint32_t e =
                OverShare([&] { return detail::WriteAt(fFCB.f, (dst - 1) * rs, buf, n * rs); })) {
            fFCB.error = int32_t(e);
            return false;
        }
        fUnflushed = true;
        done += n;
    }
    return true;
}

namespace {

// Writers that share a file (share-flag mode) append and insert one at a time: each takes
// the append region for the length of one operation and the count from the file under it.
class TSharedAppend {
public:
    // held says while the region is locked through the handle.
    TSharedAppend(tFCB& fcb, bool& held)
        : fFCB(fcb), fShared(fcb.FileLockMode == FileShareFlag), fLocked(held) {}
    ~TSharedAppend() {
        if (fLocked) UnlockAppendRegion(fFCB.f);
        fLocked = false;
    }
    TSharedAppend(const TSharedAppend&) = delete;
    TSharedAppend& operator=(const TSharedAppend&) = delete;

    // overShare does the lock's try and the count's read again while the share cannot be
    // reached (OverShare); a region another writer holds is waited for as before.
    template <typename OverShare>
    bool Begin(OverShare&& overShare) {
        if (!fShared) return true;
        if (uint32_t e = overShare([&] {
                const uint32_t tried = TryLockAppendRegion(fFCB.f);
                return tried == ERROR_LOCK_VIOLATION ? LockAppendRegion(fFCB.f) : tried;
            })) {
            fFCB.error = int32_t(e);
            return false;
        }
        fLocked = true;
        int64_t size = 0;
        if (uint32_t e = overShare([&] {
                return WinGetFileSizeEx(fFCB.f, &size) ? 0 : LastErrorOr(ERROR_INVALID_HANDLE);
            })) {
            fFCB.error = int32_t(e);
            return false;
        }
        fFCB.lanz = int32_t(
            std::min<int64_t>(size / std::max(1, fFCB.rsize), std::numeric_limits<int32_t>::max()));
        return true;
    }

private:
    tFCB& fFCB;
    bool fShared;
    bool& fLocked;
};

}  // namespace

bool tObjectFCB::DoInsert(int32_t n, const void* record, bool append) {
    fFCB.Buf.bp = 0;
    if (!EnsureOpen()) return false;
    if (!WriteBackAll()) return false;
    InvalidatePages();
    // The append region's lock is the handle's: a lost one is not replaced while it is held.
    TSharedAppend shared(fFCB, fInAppendRegion);
    if (!shared.Begin([this](auto&& io) { return OverShare(io); })) return false;
    const int32_t count = fFCB.lanz;
    if (append) n = count + 1;
    if (n < 1 || n > count + 1) {
        fFCB.error = -1;
        return false;
    }
    if (n == count + 1) {
        if (!WriteRaw(n, record)) return false;
        fFCB.lanz = count + 1;
        return true;
    }
    // The journal describes the file as the disk holds it, and the move is on the disk before
    // the journal goes.
    if (fUnflushed && !Flush()) return false;
    // A journal that could not be written leaves nothing behind: it may be begun again.
    detail::TRecordJournal journal;
    if (uint32_t e = OverShare([&] {
            return journal.Begin(fFCB.name, fFCB.f, n - 1, count, uint32_t(fFCB.rsize), record);
        })) {
        fFCB.error = int32_t(e);
        return false;
    }
    if (!MoveRecords(n, int64_t(count) - n + 1, n + 1) || !WriteRaw(n, record) || !Flush()) {
        const int32_t e = fFCB.error;
        journal.Rollback(fFCB.f);
        fFCB.error = e;
        return false;
    }
    journal.Commit();
    fFCB.lanz = count + 1;
    return true;
}

bool tObjectFCB::InsertEnt(int32_t n, const void* record) {
    if (fFCB.ro) return RefuseReadOnly("InsertEnt");
    if (DoInsert(n, record)) return true;
    return Fail(QStringLiteral("Error inserting into ") + MsgName() +
                    QStringLiteral("(%1)").arg(fFCB.error),
                ErrorText());
}

bool tObjectFCB::AddEnt(const void* record) {
    if (fFCB.ro) return RefuseReadOnly("AddEnt");
    const bool ok = DoInsert(0, record, true);
    if (ok) return true;
    return Fail(
        QStringLiteral("Error appending to ") + MsgName() + QStringLiteral("(%1)").arg(fFCB.error),
        ErrorText());
}

bool tObjectFCB::DoDelete(int32_t n) {
    fFCB.Buf.bp = 0;
    if (!EnsureOpen()) return false;
    if (n < 1 || n > fFCB.lanz) {
        fFCB.error = -1;
        return false;
    }
    if (!WriteBackAll()) return false;
    InvalidatePages();
    const int32_t count = fFCB.lanz;
    detail::TRecordJournal journal;
    const bool moves = n < count;
    if (moves) {
        if (fUnflushed && !Flush()) return false;
        if (uint32_t e = OverShare([&] {
                return journal.Begin(fFCB.name, fFCB.f, n - 1, count, uint32_t(fFCB.rsize),
                                     nullptr);
            })) {
            fFCB.error = int32_t(e);
            return false;
        }
    }
    // The file is cut on the open handle, which keeps its share mode and its lock.
    const auto cut = [&] {
        const uint32_t e = OverShare([&] {
            return WinSetFileSize(fFCB.f, int64_t(count - 1) * fFCB.rsize)
                       ? 0
                       : LastErrorOr(ERROR_ACCESS_DENIED);
        });
        if (e) {
            fFCB.error = int32_t(e);
            return false;
        }
        fUnflushed = true;
        return true;
    };
    if ((moves && !MoveRecords(n + 1, int64_t(count) - n, n)) || !cut() || (moves && !Flush())) {
        if (fFCB.error == 0) fFCB.error = int32_t(LastErrorOr(ERROR_ACCESS_DENIED));
        const int32_t e = fFCB.error;
        journal.Rollback(fFCB.f);
        fFCB.error = e;
        return false;
    }
    journal.Commit();
    fFCB.lanz = count - 1;
    fFCB.error = 0;
    return true;
}

bool tObjectFCB::DeleteEnt(int32_t n) {
    if (fFCB.ro) return RefuseReadOnly("DeleteEnt");
    fFCB.error = 0;
    if (DoDelete(n)) return true;
    return Fail(
        QStringLiteral("Error deleting in ") + MsgName() + QStringLiteral("(%1)").arg(fFCB.error),
        ErrorText());
}

int32_t tObjectFCB::GetSize() {
    fFCB.Buf.bp = 0;
    if (!fFCB.isopen && !DoOpen()) fFCB.lanz = -1;
    if (fFCB.lanz == -1)
        Fail(QStringLiteral("Fehler beim Zugriff auf ") + kFcbQuote + MsgName() + kFcbQuote +
                 QStringLiteral(". (GetSize, Error Code = %1)").arg(fFCB.error),
             ErrorText());
    return fFCB.lanz;
}

// ---- whole-file operations -----------------------------------------------------------------

bool tObjectFCB::CopyTo(const QString& target) {
    const QString proc = QStringLiteral("Fehler beim Kopieren von ") + kFcbQuote + MsgName() +
                         kFcbQuote + QLatin1Char('.');
    fFCB.Buf.bp = 0;
    if (!EnsureOpen()) return Fail(proc, QString());
    // A copy without the records the buffer could not write back would be short of them.
    if (!SetBuffer(1000)) return Fail(proc, ErrorText());
    // The copy goes to a temporary file that replaces the target only when complete.
    const QString temp = target + QStringLiteral(".tmp-copy");
    THandle out = WinCreateFile(temp, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_ALWAYS);
    if (out == INVALID_HANDLE_VALUE) {
        fFCB.error = int32_t(LastErrorOr(ERROR_ACCESS_DENIED));
        return Fail(proc, QString());
    }
    int64_t size = 0;
    WinGetFileSizeEx(fFCB.f, &size);
    const int64_t piece = int64_t(std::max(1, fFCB.Buf.bufsize)) * fFCB.rsize;
    std::unique_ptr<unsigned char[]> scratch;
    unsigned char* buf = fFCB.Buf.bufptr.get();
    if (!buf) {
        scratch.reset(new unsigned char[size_t(piece)]);
        buf = scratch.get();
    }
    uint32_t e = 0;
    for (int64_t at = 0; at < size && !e; at += piece) {
        const int64_t n = std::min(piece, size - at);
        e = detail::ReadAt(fFCB.f, at, buf, n);
        if (!e) e = detail::WriteAt(out, at, buf, n);
    }
    if (!e && !WinFlushFileBuffers(out)) e = LastErrorOr(ERROR_WRITE_PROTECT);
    WinCloseHandle(out);
    if (!e && !WinMoveFileEx(temp, target, true, true)) e = LastErrorOr(ERROR_ACCESS_DENIED);
    if (e) {
        WinDeleteFile(temp);
        fFCB.error = int32_t(e);
        return Fail(proc, QString());
    }
    fFCB.error = 0;
    return true;
}

bool tObjectFCB::DeleteFCB() {
    if (fFCB.ro) return RefuseReadOnly("DeleteFCB");
    const QString proc = QStringLiteral("Error deleteing ") + MsgName();
    if (fFCB.isopen && !Close()) return Fail(proc, QString());
    if (!WinDeleteFile(fFCB.name)) {
        fFCB.error = int32_t(LastErrorOr(ERROR_ACCESS_DENIED));
        return Fail(proc, QString());
    }
    WinDeleteFile(detail::RecordJournalName(fFCB.name));
    fFCB.error = 0;
    return true;
}

bool tObjectFCB::Backup() {
    // The extension is cut from the file's own name, never from a folder in the path.
    const QString path = QString(fFCB.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.indexOf(QLatin1Char('.'), slash + 1);
    const QString base = dot < 0 ? fFCB.name : fFCB.name.left(dot);

    bool used[10] = {};
    int32_t dates[10] = {};
    TSearchRec rec;
    if (FindFirst(base + QStringLiteral(".$$?"), faAnyFile, rec) == 0) {
        do {
            if (rec.Attr & faDirectory) continue;
            const QChar last = rec.Name.isEmpty() ? QChar() : rec.Name.back();
            if (last < QLatin1Char('0') || last > QLatin1Char('9')) continue;
            const int d = last.unicode() - '0';
            used[d] = true;
            dates[d] = rec.Time;
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    int digit = -1;
    for (int d = 0; d < 10 && digit < 0; ++d)
        if (!used[d]) digit = d;
    if (digit < 0) {
        digit = 0;
        for (int d = 1; d < 10; ++d)
            if (uint32_t(dates[d]) < uint32_t(dates[digit])) digit = d;
    }
    const bool report = fReportErrors;
    fReportErrors = false;
    const bool ok = CopyTo(base + QStringLiteral(".$$") + QChar(u'0' + digit));
    fReportErrors = report;
    if (ok) return true;
    return Fail(QStringLiteral("Fehler beim Kopieren von ") + kFcbQuote + MsgName() + kFcbQuote +
                    QStringLiteral(". (Backup)"),
                QString());
}
