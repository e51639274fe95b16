/*
 * Creates, changes and reads zip archives with libzip, in files or in streams. Source callbacks
 * carry the bytes between libzip and a stream or a writable archive file; TZipArchive holds the
 * open handle, and the writer, the reader and the free routines work through it. Additions are
 * only noted until a commit writes them, so a writer gets its archive first, then files and
 * password, then DoZip. File faults met inside libzip reach the raising code through a
 * thread-local record. The routines that take a single entry from an archive file share one
 * archive kept open between calls.
 */
#include "storage/zip/ZipUnit.h"

#include <sys/stat.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <utility>

#include "foundation/Basics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/zip/ZipEntryTime.h"
#include "storage/zip/ZipSpan.h"

// ---- Settings -------------------------------------------------------------------------------

std::atomic<int64_t> ZipStreamEntryTime{0};

namespace {

// Guards the string behind PasswordSetting, which one thread may replace while another copies it.
std::mutex gSettingsLock;
// The value is built on first use, so code running before main may ask for it too. What comes back
// is a reference: hold gSettingsLock while using it and copy it before letting go.
QString& PasswordSetting() {
    static QString value = QStringLiteral("krelpon");
    return value;
}
// The most bytes one entry may declare, 1,073,741,824 at the start. ReadEntry compares each entry
// on its own with it, not the sum of an archive.
std::atomic<int64_t> gExtractionLimit{int64_t(1) << 30};

// The length is passed because the bytes contain zeros: read as a plain C string the array would
// end after the first 4 of its 22 bytes.
const QByteArray kEmptyArchive("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

}  // namespace

QString FrameworkArchivePassword() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    // The copy is made before the lock is released, so the caller's string no longer depends on
    // the shared one.
    return PasswordSetting();
}

void SetFrameworkArchivePassword(const QString& password) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    PasswordSetting() = password;
}

// ReadEntry loads the limit once per entry, so a change counts from the next entry on and does not
// touch one being read.
int64_t ZipExtractionLimit() { return gExtractionLimit.load(); }
void SetZipExtractionLimit(int64_t bytes) { gExtractionLimit.store(bytes); }

// ---- Masks ----------------------------------------------------------------------------------

namespace {

// Decides how Find searches: a mask without these two characters is looked up by name, any other
// is compared with entry after entry.
bool HasWildcards(const QString& mask) { return mask.contains(u'*') || mask.contains(u'?'); }

// The text comes by value, so the caller's string stays as it was.
QString Slashes(QString s) { return s.replace(u'\\', u'/'); }

// Without a "/" lastIndexOf gives -1 and the text is kept from position 0, that is, whole.
// "a/b.txt" gives "b.txt"; a folder name such as "a/" gives an empty text.
QString NamePart(const QString& path) {
    const QString s = Slashes(path);
    return s.mid(s.lastIndexOf(u'/') + 1);
}

// The closing "/" stays, so FolderPart and NamePart put together give the path again: "a/b.txt" is
// "a/" and "b.txt". A bare name has an empty folder part.
QString FolderPart(const QString& path) {
    const QString s = Slashes(path);
    return s.left(s.lastIndexOf(u'/') + 1);
}

// Masks without a folder match the name part as well as the whole stored name.
bool EntryMatches(const QString& entryName, const QString& mask) {
    const QString m = Slashes(mask);
    if (MatchesZipMask(entryName, m)) return true;
    // "b.txt" finds "a/b.txt" through its name part. A mask with a folder, such as "c/b.txt", is
    // compared with the whole stored name only.
    return !m.contains(u'/') && MatchesZipMask(NamePart(entryName), m);
}

}  // namespace

// Both sides are case-folded first, so "README.TXT" matches "readme.txt". A mask ending in ".*" is
// tried once more without these two characters: "readme.*" as "readme", and "*.*" as "*", which
// lets names without a dot through.
bool MatchesZipMask(const QString& name, const QString& mask) {
    const QString n = name.toCaseFolded();
    const QString m = mask.toCaseFolded();
    if (WinWildMatch(n, m)) return true;
    // As on Windows, "x.*" also matches "x" without any extension.
    return m.endsWith(QLatin1String(".*")) && WinWildMatch(n, QStringView(m).chopped(2));
}

// ---- The archive behind a wrapper -----------------------------------------------------------

namespace detail {

namespace {

// The path as bytes, for the calls that take a char pointer: libzip's own file routines and stat.
QByteArray Utf8Path(const QString& path) { return QFile::encodeName(Slashes(path)); }

// The file operation of an archive's source that failed last on this thread. The zip library
// hands on only its own codes; the Windows code and the file are kept here, so that a share
// that cannot be reached is told (and waited for) as such, not as a broken archive.
struct TFileFault {
    // 0 means that no fault was noted; the raising code then falls back on libzip's text.
    uint32_t code = 0;
    QString path;  // empty for a stream
};
// Written by the callbacks and read by the code that called libzip, both on the same thread, so it
// needs no lock. Clear it before a libzip call whose failure will be explained, or an older fault
// is blamed for the new one.
thread_local TFileFault tFileFault;

// Reads the last error, so it must run straight after the failed operation, before another file
// call can change that value.
void NoteFileFault(const QString& path) { tFileFault = {LastErrorOr(ERROR_IO_DEVICE), path}; }
void ForgetFileFault() { tFileFault = {}; }
// Taking the fault also empties the record, so one fault is reported once.
TFileFault TakeFileFault() { return std::exchange(tFileFault, {}); }

QString FaultText(const TFileFault& fault) {
    return fault.path.isEmpty() ? SysErrorMessage(fault.code)
                                : SysErrorMessageOnPath(fault.code, fault.path);
}

// Turns a libzip failure into an exception. A noted file fault wins over libzip's own reason and
// hands its Windows code on in the exception; without one only the text of the libzip error is
// given.
[[noreturn]] void RaiseZip(const QString& what, zip_error_t* error) {
    const TFileFault fault = TakeFileFault();
    if (fault.code != 0)
        throw EQuorZipError(what + QStringLiteral(": ") + FaultText(fault), fault.code);
    // The text is made in a copy: libzip keeps it in the error, which the caller may not free.
    zip_error_t copy;
    zip_error_init(&copy);
    zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
    const QString reason = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    throw EQuorZipError(what + QStringLiteral(": ") + reason);
}

// The error belongs to z, so z must still be open when this is called.
[[noreturn]] void RaiseZip(const QString& what, zip_t* z) { RaiseZip(what, zip_get_error(z)); }

// A libzip source over one of our streams. A save writes into a memory stream that replaces
// the stream's bytes only when libzip commits it.
struct TStreamSourceState {
    // Not owned: ZIP_SOURCE_FREE deletes this state but leaves the stream, which must live as long
    // as the archive does.
    TStream* stream;
    // Decides which commands the source claims to support and whether an empty stream passes as an
    // archive.
    bool writable;
    // libzip fetches it with ZIP_SOURCE_ERROR after a command has answered -1. It needs
    // zip_error_init before the source is made and is finished in ZIP_SOURCE_FREE.
    zip_error_t error;
    // Taken at ZIP_SOURCE_OPEN and again after a commit; it is the length that seeks are measured
    // against.
    int64_t size = 0;
    // Exists from ZIP_SOURCE_BEGIN_WRITE until the commit or the rollback, and is null otherwise.
    std::unique_ptr<TMemoryStream> out;
    QString path;  // the file the stream reads, for the texts; may be empty
};

// A file stream answers a file operation that failed as a short read, a size or a position
// that did not change: the last error, cleared before, tells it.
zip_int64_t StreamFault(TStreamSourceState* s, int zipError) {
    // The fault is noted first, while the last error still belongs to the stream operation. The
    // result is always -1, so a caller can return it directly as the answer to libzip.
    NoteFileFault(s->path);
    zip_error_set(&s->error, zipError, EIO);
    return -1;
}

// Answers libzip's commands for a stream: -1 is a failure with its reason in s->error, other
// values are the result of the command. Exceptions from the stream end in the handlers below,
// because they must not pass through libzip's C code.
zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t len,
                                 zip_source_cmd_t cmd) {
    auto* s = static_cast<TStreamSourceState*>(userdata);
    SetLastError(ERROR_SUCCESS);
    try {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                s->size = s->stream->Size();
                s->stream->SetPosition(0);
                if (GetLastError() != ERROR_SUCCESS) return StreamFault(s, ZIP_ER_OPEN);
                return 0;
            case ZIP_SOURCE_READ: {
                const int64_t n = s->stream->Read(data, int64_t(len));
                // A short read alone is just the end of the data: asked for 8192 bytes with 100
                // left, the stream gives 100 and no error, and 100 is returned. Only a short read
                // with an error set is a fault.
                if (n < 0 || (zip_uint64_t(n) < len && GetLastError() != ERROR_SUCCESS))
                    return StreamFault(s, ZIP_ER_READ);
                return n;
            }
            case ZIP_SOURCE_CLOSE:
                // Nothing is closed, since the stream belongs to someone else.
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = zip_uint64_t(s->stream->Size());
                if (GetLastError() != ERROR_SUCCESS) return StreamFault(s, ZIP_ER_READ);
                // Only the fields flagged here are taken by libzip; a stream has a size but
                // reports no time.
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s->error, data, len);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&s->error);
                // The last command a source gets. From here on the state is gone, so nobody else
                // may delete it once the source exists.
                delete s;
                return 0;
            case ZIP_SOURCE_SEEK: {
                // The helper works out the target from the start, the current position or the end,
                // and sets the error itself when it lies outside 0 to the size.
                const zip_int64_t pos =
                    zip_source_seek_compute_offset(zip_uint64_t(s->stream->Position()),
                                                   zip_uint64_t(s->size), data, len, &s->error);
                if (pos < 0) return -1;
                s->stream->SetPosition(pos);
                if (GetLastError() != ERROR_SUCCESS) return StreamFault(s, ZIP_ER_SEEK);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return s->stream->Position();
            case ZIP_SOURCE_BEGIN_WRITE:
                // New bytes collect here while the old ones stay readable in the stream, for
                // libzip copies the unchanged entries from there during the save.
                s->out = std::make_unique<TMemoryStream>();
                return 0;
            case ZIP_SOURCE_WRITE:
                return s->out->Write(data, int64_t(len));
            case ZIP_SOURCE_SEEK_WRITE: {
                const zip_int64_t pos = zip_source_seek_compute_offset(
                    zip_uint64_t(s->out->Position()), zip_uint64_t(s->out->Size()), data, len,
                    &s->error);
                if (pos < 0) return -1;
                s->out->SetPosition(pos);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return s->out->Position();
            case ZIP_SOURCE_COMMIT_WRITE:
                // Cut to nothing first: if the new archive is shorter, the old tail would
                // otherwise stay behind its end record.
                s->stream->SetSize(0);
                s->stream->SetPosition(0);
                s->stream->WriteBytes(s->out->Bytes());
                s->stream->SetPosition(0);
                s->size = s->stream->Size();
                s->out.reset();
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
                // The stream was not written to before the commit, so dropping the buffer undoes
                // the save.
                s->out.reset();
                return 0;
            case ZIP_SOURCE_REMOVE:
                // libzip asks for this when a save leaves no entries; TZipArchive::Commit then
                // writes an empty archive into the stream.
                s->stream->SetSize(0);
                s->size = 0;
                return 0;
            case ZIP_SOURCE_ACCEPT_EMPTY:
                // Read, an empty stream is a damaged archive; written, a new one.
                return s->writable ? 1 : 0;
            case ZIP_SOURCE_SUPPORTS:
                // libzip asks for this list up front and takes a source without the write commands
                // as read-only. A command handled above is of use only if it is listed too; -1
                // ends the list.
                if (s->writable)
                    return zip_source_make_command_bitmap(
                        ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                        ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                        ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                        ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                        ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
            default:
                // A command not handled here has to fail with this code, which tells libzip that
                // it is not supported.
                zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    } catch (const EFileAccessError& e) {
        // StreamFault takes its code from the last error, so the code the exception carries is put
        // there first.
        SetLastError(uint32_t(e.ErrorCode()));
        return StreamFault(s, cmd == ZIP_SOURCE_WRITE ? ZIP_ER_WRITE : ZIP_ER_READ);
    } catch (const std::exception&) {
        // Such an exception has no Windows code, so no file fault is noted and the message will
        // rest on libzip's code.
        zip_error_set(&s->error, cmd == ZIP_SOURCE_WRITE ? ZIP_ER_WRITE : ZIP_ER_READ, EIO);
        return -1;
    }
}

// A libzip source over an archive file, read and saved through the file layer: a save goes to
// a temporary file beside it, flushed and renamed over it with its folder flushed (libzip's own
// renames a temporary it never flushed), so a power cut leaves the old archive or the new one.
struct TFileSourceState {
    QString path;
    // INVALID_HANDLE_VALUE while closed. It stays open during a save, as the unchanged entries are
    // copied from it.
    THandle in = INVALID_HANDLE_VALUE;
    int64_t size = 0;
    // Where the next read starts. The file handle's own position does not count: it is set anew
    // before each read.
    int64_t position = 0;
    zip_error_t error;
    // Holds the replacement from Begin until Commit or Abandon; the archive under its own name is
    // not written to in between.
    TWinFileReplacement out;
    // Comes from out and is not closed here; it is only forgotten when out commits or gives up.
    THandle outHandle = INVALID_HANDLE_VALUE;
    // outSize is the furthest end reached by a write, which may lie beyond outPosition after a
    // seek back.
    int64_t outPosition = 0, outSize = 0;

    // May be called with nothing open, so the commands below need not check first.
    void CloseIn() {
        if (in != INVALID_HANDLE_VALUE) WinCloseHandle(in);
        in = INVALID_HANDLE_VALUE;
    }
    // Call it straight after the failed operation: both the noted fault and the code in the error
    // come from the last error. Returns -1 for libzip.
    zip_int64_t Failed(int zipError) {
        NoteFileFault(path);
        zip_error_set(&error, zipError, int(GetLastError()));
        return -1;
    }
};

// Answers libzip's commands for an archive file that may be saved. Reading uses in, position and
// size; writing uses out with its own position and size, so that libzip can read the old archive
// while it writes the new one.
zip_int64_t FileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<TFileSourceState*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // libzip may open the source more than once; a handle left from before would otherwise
            // be lost.
            s->CloseIn();
            // Sharing for writing and deleting keeps this handle from blocking others who change,
            // rename or replace the file meanwhile.
            s->in = WinCreateFile(s->path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING);
            if (s->in == INVALID_HANDLE_VALUE) return s->Failed(ZIP_ER_OPEN);
            if (!WinGetFileSizeEx(s->in, &s->size)) return s->Failed(ZIP_ER_READ);
            s->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // 0 tells libzip that the data has ended.
            if (s->position >= s->size) return 0;
            // Never more than is left, nor more than 1 GiB, which keeps the count within 32 bits.
            // At position 900 of 1000, a request for 8192 bytes reads 100.
            const auto n = uint32_t(
                std::min<int64_t>({int64_t(len), s->size - s->position, int64_t(1) << 30}));
            uint32_t done = 0;
            if (!WinSetFilePointerEx(s->in, s->position, nullptr, FILE_BEGIN) ||
                !WinReadFile(s->in, data, n, &done))
                return s->Failed(ZIP_ER_READ);
            // Moves by what really arrived, which may be less than n.
            s->position += done;
            return done;
        }
        case ZIP_SOURCE_CLOSE:
            s->CloseIn();
            return 0;
        case ZIP_SOURCE_STAT: {
            // Asked by path and not by handle, because libzip wants to know whether the archive
            // exists before it opens it.
            TWinFileInfo info;
            if (!WinGetFileInfo(s->path, &info)) {
                // Only a missing archive is none yet: one that cannot be reached now is no
                // new, empty archive to save over it.
                const uint32_t code = GetLastError();
                if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
                    return s->Failed(ZIP_ER_READ);
                zip_error_set(&s->error, ZIP_ER_READ, ENOENT);  // what libzip takes for "none yet"
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(info.size);
            // Nanoseconds become whole seconds: 1,500,000,000 gives 1.
            st->mtime = time_t(info.modifiedNs / 1000000000);
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            s->CloseIn();
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t pos = zip_source_seek_compute_offset(
                zip_uint64_t(s->position), zip_uint64_t(s->size), data, len, &s->error);
            if (pos < 0) return -1;
            // Only the number changes; the file handle is moved by the next read.
            s->position = pos;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return s->position;
        case ZIP_SOURCE_BEGIN_WRITE:
            // Makes the temporary file that will take the archive's name. If that fails, the old
            // archive has not been touched.
            s->outHandle = s->out.Begin(s->path);
            if (s->outHandle == INVALID_HANDLE_VALUE) return s->Failed(ZIP_ER_TMPOPEN);
            s->outPosition = s->outSize = 0;
            return 0;
        case ZIP_SOURCE_WRITE: {
            uint32_t done = 0;
            // Without the cap a length beyond 32 bits would lose its upper part in the cast. The
            // answer is the count really written.
            const auto n = uint32_t(std::min<zip_uint64_t>(len, 1u << 30));
            if (!WinWriteFile(s->outHandle, data, n, &done)) return s->Failed(ZIP_ER_WRITE);
            s->outPosition += done;
            // Going back to correct a header does not shrink the file: with 1000 bytes written, a
            // seek to 200 and 50 more bytes give position 250 and still size 1000.
            s->outSize = std::max(s->outSize, s->outPosition);
            return done;
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t pos = zip_source_seek_compute_offset(
                zip_uint64_t(s->outPosition), zip_uint64_t(s->outSize), data, len, &s->error);
            if (pos < 0) return -1;
            if (!WinSetFilePointerEx(s->outHandle, pos, nullptr, FILE_BEGIN))
                return s->Failed(ZIP_ER_SEEK);
            s->outPosition = pos;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return s->outPosition;
        case ZIP_SOURCE_COMMIT_WRITE:
            // The archive read is done with: the new one takes its name.
            s->CloseIn();
            s->outHandle = INVALID_HANDLE_VALUE;
            if (!s->out.Commit()) return s->Failed(ZIP_ER_RENAME);
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // Only the replacement is given up; the old archive keeps its name and bytes.
            s->out.Abandon();
            s->outHandle = INVALID_HANDLE_VALUE;
            return 0;
        case ZIP_SOURCE_REMOVE:
            s->CloseIn();
            // Flushing the folder makes the removal itself last through a power cut, not just the
            // deletion call.
            if (!WinDeleteFile(s->path) || !WinFlushFolderOf(s->path))
                return s->Failed(ZIP_ER_REMOVE);
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // ZIP_SOURCE_ACCEPT_EMPTY is not listed, since TZipArchive::Open turns an empty file
            // away before this source is made.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Packs a time, in local time, into the DOS form with the date in the upper 16 bits and the time
// in the lower. tm_year 90, tm_mon 2 and day 2 give 10 << 9 | 3 << 5 | 2 = 5218; 10:20:31 gives 10
// << 11 | 20 << 5 | 15 = 21135. Seconds are halved, so 31 reads back as 30. Times the form cannot
// hold become its first day.
int32_t DosDateTime(time_t t) {
    struct tm tm {};
    if (t <= 0 || !localtime_r(&t, &tm) || tm.tm_year < 80)
        return int32_t((1 << 5 | 1) << 16);  // 1 January 1980, 00:00
    const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return int32_t(date << 16 | time);
}

}  // namespace

// One open libzip archive over a file or a stream. Writes to a stream go through a buffer
// that replaces the stream's bytes when the archive is saved.
class TZipArchive {
public:
    // One object per libzip handle: a copy would discard the same handle a second time.
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;
    // Changes that were not committed are dropped without being written. The handle goes before
    // the members do, so a joined stream is still there when libzip lets go of its source.
    ~TZipArchive() {
        if (z) zip_discard(z);
    }

    // Throws when the archive cannot be opened, so an object that is returned has its handle set.
    static std::unique_ptr<TZipArchive> OpenFile(const QString& path, bool writable) {
        std::unique_ptr<TZipArchive> a(new TZipArchive);
        a->fPath = path;
        a->fWritable = writable;
        a->Open();
        return a;
    }

    // name: the file the stream reads, if any, for the texts of its faults.
    static std::unique_ptr<TZipArchive> OpenStream(TStream& stream, bool writable,
                                                   const QString& name = QString()) {
        // The stream is borrowed and has to outlive the object; a commit on a writable archive
        // changes its bytes.
        std::unique_ptr<TZipArchive> a(new TZipArchive);
        a->fStream = &stream;
        a->fPath = name;
        a->fWritable = writable;
        a->Open();
        return a;
    }

    // Null when a Commit could not open the archive again. Count, Find and Commit then act as if
    // there were no entries.
    zip_t* z = nullptr;
    // The indexes hold until the save, because a deleted or replaced entry keeps its place. An
    // entry replaced by a second addition of the same name is in the list twice.
    std::vector<zip_uint64_t> pending;  // entries added since the last save
    // Set by Changed. Commit needs it to tell an archive that was emptied from a new one nobody
    // touched, for which no file is made.
    bool dirty = false;

    // Deleted entries are included until the save, so a loop over the count has to skip those
    // whose Name is empty.
    int64_t Count() const { return z ? zip_get_num_entries(z, 0) : 0; }

    // The stored name with "/" between folders; empty for a deleted entry.
    QString Name(zip_uint64_t i) const {
        // Gives null for a deleted entry, which becomes the empty name the loops test for.
        const char* n = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
        return n ? QString::fromUtf8(n) : QString();
    }

    // The first entry in archive order that matches the mask, or -1.
    int64_t Find(const QString& mask) {
        if (!z) return -1;
        if (!HasWildcards(mask)) {
            // The stored spelling is found through libzip's own name hash; the case-folded
            // index is built only for a name written in another case or a bare file name.
            const QString name = Slashes(mask);
            const zip_int64_t exact = zip_name_locate(z, name.toUtf8().constData(), 0);
            if (exact >= 0) return exact;
            BuildIndex();
            const QString key = name.toCaseFolded();
            int64_t best = -1;
            // Both indexes are asked and the lower number wins, which keeps archive order: for
            // "read.txt", with "a/READ.txt" at 2 and "Read.txt" at 5, the answer is 2.
            for (const auto* map : {&fByName, &fByPart}) {
                const auto it = map->constFind(key);
                if (it != map->constEnd() && (best < 0 || *it < best)) best = *it;
            }
            return best;
        }
        // A wildcard mask cannot use the index, so the entries are compared in order up to the
        // first match.
        for (int64_t i = 0; i < Count(); ++i) {
            const QString n = Name(zip_uint64_t(i));
            if (!n.isEmpty() && EntryMatches(n, mask)) return i;
        }
        return -1;
    }

    // Call it after each change made through z: without it Find could use an index of old names,
    // and Commit would not write the empty archive for one that lost its last entry.
    void Changed() {
        dirty = true;
        fIndexValid = false;
    }

    // Saves the changes and opens the saved archive again.
    void Commit(const std::function<void(int)>& progress) {
        if (!z) return;
        // 0.01 asks libzip to report at steps of one percent; p runs from 0 to 1, so 0.374 becomes
        // 37. The callback holds only a pointer to progress, which is enough because the handle
        // does not outlive this call.
        if (progress)
            zip_register_progress_callback_with_state(
                z, 0.01,
                [](zip_t*, double p, void* ud) {
                    (*static_cast<const std::function<void(int)>*>(ud))(int(p * 100 + 0.5));
                },
                nullptr, const_cast<std::function<void(int)>*>(&progress));
        // Deleted entries keep their places until the save.
        bool empty = true;
        // Found out now, since the handle is gone once zip_close succeeds.
        for (int64_t i = 0; i < Count() && empty; ++i) empty = Name(zip_uint64_t(i)).isEmpty();
        ForgetFileFault();
        if (zip_close(z) < 0) {
            // Both reasons are read before anything else: zip_discard frees the text of
            // zip_strerror, and Open clears the noted fault.
            const TFileFault fault = TakeFileFault();
            const QString reason =
                fault.code != 0 ? FaultText(fault) : QString::fromUtf8(zip_strerror(z));
            // A failed zip_close leaves the handle open. Discarding it gives up the changes, so
            // the indexes in pending lose their meaning with it.
            zip_discard(z);
            z = nullptr;
            pending.clear();
            dirty = false;
            // Goes back to the archive as it was before the save, so the object can still be used.
            // If that fails as well, z stays null and the caller gets the first error, not this
            // one.
            try {
                Open();
            } catch (const EQuorZipError&) {
            }
            ForgetFileFault();
            throw EQuorZipError(QStringLiteral("Cannot save archive: ") + reason, fault.code);
        }
        // A successful zip_close has freed the handle; the destructor must not discard it again.
        z = nullptr;
        // libzip removes an archive left without entries; other programs expect an empty one.
        if (fStream) {
            if (empty && dirty) {
                fStream->SetSize(0);
                fStream->SetPosition(0);
                fStream->WriteBytes(kEmptyArchive);
                fStream->SetPosition(0);
            }
        } else if (empty && dirty && !FileExistsEx(fPath)) {
            // Reached only when libzip left no file. Written atomically, because Open below
            // refuses a file of size 0.
            if (!WinSaveFileAtomic(fPath, kEmptyArchive)) {
                const uint32_t code = LastErrorOr(ERROR_IO_DEVICE);
                throw EQuorZipError(QStringLiteral("Cannot save archive %1: ").arg(fPath) +
                                        SysErrorMessageOnPath(code, fPath),
                                    code);
            }
        }
        // The indexes belong to the handle just closed. In the saved archive the gaps of deleted
        // entries are gone and the numbers may differ.
        pending.clear();
        dirty = false;
        Open();
    }

private:
    // Objects come from OpenFile and OpenStream only, which run Open before they hand one out.
    TZipArchive() = default;

    // Runs when the object is made and again after each Commit. It either sets z or throws, and
    // starts with no index and no old fault.
    void Open() {
        fIndexValid = false;
        ForgetFileFault();
        zip_error_t error;
        zip_error_init(&error);
        // ZIP_CREATE lets a writer start an archive that does not exist yet; a reader gets an
        // error for it.
        const int flags = fWritable ? ZIP_CREATE : ZIP_RDONLY;
        // A spanned archive is read through its parts; it is never updated in place.
        if (!fStream && !fWritable && IsSpannedArchive(fPath)) {
            // fJoined keeps the joined stream alive and fStream points to it, so from here a
            // spanned archive takes the same way as any other stream.
            fJoined = OpenSpannedArchive(fPath);
            fStream = fJoined.get();
        }
        if (fStream) {
            auto* state = new TStreamSourceState{fStream, fWritable, {}, 0, nullptr, fPath};
            zip_error_init(&state->error);
            zip_source_t* src = zip_source_function_create(StreamSourceCallback, state, &error);
            // The state is ours to delete only if no source was made. Once there is one, freeing
            // the source sends ZIP_SOURCE_FREE, which deletes the state.
            if (!src) {
                zip_error_fini(&state->error);
                delete state;
                RaiseZip(QStringLiteral("Cannot open archive"), &error);
            }
            z = zip_open_from_source(src, flags, &error);
            if (!z) {
                // zip_open_from_source takes the source over only when it succeeds.
                zip_source_free(src);
                RaiseZip(QStringLiteral("Cannot open archive"), &error);
            }
        } else {
            // An empty file is what a save cut short leaves, never an archive without entries
            // (that has its end record).
            TWinFileInfo info;
            // A folder is left to the open call below, and so is a file that cannot be examined: a
            // missing one is what a writer is about to create.
            if (WinGetFileInfo(fPath, &info) && info.size == 0 &&
                !(info.attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw EQuorZipError(
                    QStringLiteral("Cannot open archive %1: the file is empty (damaged)")
                        .arg(fPath));
            // Only a writer needs our own file source, for its flushed save; a reader uses the one
            // built into libzip.
            if (fWritable) {
                auto* state = new TFileSourceState;
                state->path = fPath;
                zip_error_init(&state->error);
                zip_source_t* src = zip_source_function_create(FileSourceCallback, state, &error);
                if (!src) {
                    zip_error_fini(&state->error);
                    delete state;
                    RaiseZip(QStringLiteral("Cannot open archive %1").arg(fPath), &error);
                }
                z = zip_open_from_source(src, flags, &error);
                if (!z) {
                    zip_source_free(src);
                    RaiseZip(QStringLiteral("Cannot open archive %1").arg(fPath), &error);
                }
            } else {
                int code = 0;
                z = zip_open(Utf8Path(fPath).constData(), flags, &code);
                if (!z) {
                    // zip_open gives a bare number instead of an error object, and RaiseZip needs
                    // the object to make its text.
                    zip_error_init_with_code(&error, code);
                    RaiseZip(QStringLiteral("Cannot open archive %1").arg(fPath), &error);
                }
            }
        }
        zip_error_fini(&error);
    }

    // Maps case-folded names, whole and without folder, to entry numbers. It is built by the first
    // lookup that needs it and kept until the archive changes or is opened again.
    void BuildIndex() {
        if (fIndexValid) return;
        fByName.clear();
        fByPart.clear();
        // Runs backwards because insert replaces: with the same name at 1 and 4, 4 goes in first
        // and 1 takes its place, so the first entry in the archive is the one found.
        for (int64_t i = Count() - 1; i >= 0; --i) {
            const QString n = Name(zip_uint64_t(i));
            if (n.isEmpty()) continue;
            fByName.insert(n.toCaseFolded(), i);
            fByPart.insert(NamePart(n).toCaseFolded(), i);
        }
        fIndexValid = true;
    }

    QString fPath;
    // Owned, and set only for a spanned archive opened for reading.
    std::unique_ptr<TStream> fJoined;
    // The caller's stream or fJoined; null for an archive read or saved as a file.
    TStream* fStream = nullptr;
    bool fWritable = false;
    QHash<QString, int64_t> fByName, fByPart;
    bool fIndexValid = false;
};

}  // namespace detail

using detail::TZipArchive;

namespace {

// A wrong password is an answer and not an exception, because the callers differ: DoUnZip raises
// an error for it, ExtractFirst reports it as nothing found. The sink may have received some bytes
// by then, which the caller has to throw away.
enum class TEntryRead { Ok, WrongPassword };

bool IsPasswordError(int code) { return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD; }

// Reads one entry into the sink, never more than its declared size and the global limit.
// passwordKnown: the password is the archive's own, so a failed check is damage and raises.
TEntryRead ReadEntry(TZipArchive& a, zip_uint64_t index, const QByteArray& password,
                     const std::function<void(const char*, qsizetype)>& sink,
                     bool passwordKnown = false, zip_uint64_t step = 65536) {
    zip_stat_t st;
    if (zip_stat_index(a.z, index, 0, &st) < 0)
        detail::RaiseZip(QStringLiteral("Cannot read entry"), a.z);
    const QString name = a.Name(index);
    // An entry without a known size counts as 0 bytes, so it fails as larger than declared as soon
    // as data comes out.
    const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // Checked before the entry is opened, so nothing is inflated for one that is too large. The
    // test in the loop below then holds the data to the declared size.
    if (declared > uint64_t(ZipExtractionLimit()))
        throw EQuorZipError(QStringLiteral("Entry too large to extract: %1").arg(name));
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // From here a noted fault can only stem from reading this entry.
    detail::ForgetFileFault();
    // An empty password is passed as null, so an encrypted entry answers that a password is
    // missing instead of trying an empty one.
    zip_file_t* f = zip_fopen_index_encrypted(a.z, index, 0,
                                              password.isEmpty() ? nullptr : password.constData());
    if (!f) {
        if (!passwordKnown && IsPasswordError(zip_error_code_zip(zip_get_error(a.z)))) {
            // The handle goes on being used, so this error must not be left to explain a later
            // failure.
            zip_error_clear(a.z);
            return TEntryRead::WrongPassword;
        }
        detail::RaiseZip(QStringLiteral("Cannot read entry %1").arg(name), a.z);
    }
    char buf[65536];
    // The step may be made smaller than the buffer but never larger.
    step = std::min<zip_uint64_t>(step, sizeof buf);
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, step);
        if (n < 0) {
            // The error lives in f and has to be read before zip_fclose frees it.
            const int code = zip_error_code_zip(zip_file_get_error(f));
            const detail::TFileFault fault = detail::TakeFileFault();
            const QString reason =
                fault.code != 0 ? detail::FaultText(fault) : QString::fromUtf8(zip_file_strerror(f));
            zip_fclose(f);
            // Tested before the password: an archive file that cannot be read must not be told as
            // a wrong password.
            if (fault.code != 0)
                throw EQuorZipError(QStringLiteral("Cannot read entry %1: %2").arg(name, reason),
                                    fault.code);
            // With the traditional encryption a wrong password passes the header check once in
            // 256 tries and then fails the inflation or the checksum.
            if (encrypted && !passwordKnown &&
                (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA ||
                 IsPasswordError(code)))
                return TEntryRead::WrongPassword;
            throw EQuorZipError(QStringLiteral("Cannot read entry %1: %2").arg(name, reason));
        }
        if (n == 0) break;
        total += uint64_t(n);
        // Tested before the sink is called, so it never gets more than the declared size: with 100
        // bytes declared and a first piece of 120, nothing is passed on.
        if (total > declared) {
            zip_fclose(f);
            // A wrong password that passed the header check inflates to garbage of any length.
            if (encrypted && !passwordKnown) return TEntryRead::WrongPassword;
            throw EQuorZipError(QStringLiteral("Entry larger than declared: %1").arg(name));
        }
        sink(buf, qsizetype(n));
    }
    zip_fclose(f);
    // Data that ends early without a libzip error is damage as well; the caller must not take it
    // for the whole entry.
    if (total != declared)
        throw EQuorZipError(QStringLiteral("Entry shorter than declared: %1").arg(name));
    return TEntryRead::Ok;
}

// Passwords go to libzip as bytes of the ANSI code page. Other bytes for the same text would be
// another password, so the writer and the readers here both convert this way.
QByteArray PasswordBytes(const QString& password) { return TextToAnsiBytes(password); }

// Without a bar nothing happens. ProcessMessages can run other code of the application, even a new
// call into these routines, so call this with no lock held.
void MoveProgressBar(IZipProgressBar* bar, int percent) {
    if (!bar) return;
    bar->SetPosition(percent);
    bar->ProcessMessages();
}

// The file's own time becomes the entry's; libzip keeps the time of a file source itself.
void FillInfo(TZipFileInfo& info, TZipArchive& a, zip_uint64_t i, bool withAge) {
    info.FileName = a.Name(i);
    info.FilePath = FolderPart(info.FileName);
    zip_stat_t st;
    if (zip_stat_index(a.z, i, 0, &st) == 0) {
        if (st.valid & ZIP_STAT_SIZE) info.UncompressedSize = int64_t(st.size);
        if (st.valid & ZIP_STAT_COMP_SIZE) info.CompressedSize = int64_t(st.comp_size);
        // An entry that has no time gets the first DOS day. With withAge false, as for additions
        // not saved yet, FileAge is not set here.
        if (withAge) info.FileAge = detail::DosDateTime((st.valid & ZIP_STAT_MTIME) ? st.mtime : 0);
    }
}

// The path an entry extracts to below the output folder, or empty when it would leave it
// (absolute names, drive letters, "..", links); "\" separates folders as "/" does.
QString SafeTarget(const QString& outputDir, const QString& entryName, bool restorePaths) {
    const QString n = Slashes(entryName);
    QStringList parts;
    if (restorePaths) {
        // "/x" and "C:x" name a place of their own and are refused, not made relative.
        if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':')) return QString();
        // Empty parts and "." drop out, so "a//./b" becomes "a/b". Any ".." refuses the name, even
        // in "a/../b", which would end inside the folder.
        for (const QString& p : n.split(u'/', Qt::SkipEmptyParts)) {
            if (p == QLatin1String("..")) return QString();
            if (p != QLatin1String(".")) parts << p;
        }
    } else {
        // Only the last part counts here, so "/x/y.txt" becomes "y.txt" directly in the output
        // folder.
        const QString p = NamePart(n);
        if (p == QLatin1String("..") || p.contains(u':')) return QString();
        if (p != QLatin1String(".") && !p.isEmpty()) parts << p;
    }
    if (parts.isEmpty()) return QString();
    // Empty when the folder does not exist, so it has to be made before; SetOutputDir does that.
    const QString root = QFileInfo(outputDir).canonicalFilePath();
    if (root.isEmpty()) return QString();
    QString path = root;
    for (int i = 0; i < parts.size(); ++i) {
        // The path grows part by part, so that each folder on the way that is a link can be
        // resolved and compared with the root.
        path += u'/' + parts[i];
        if (i + 1 == parts.size()) break;
        const QFileInfo fi(path);
        if (fi.isSymLink()) {
            const QString target = fi.canonicalFilePath();
            // The "/" behind the root matters: without it "/out2" would pass as lying inside
            // "/out".
            if (target.isEmpty() || !(target == root || target.startsWith(root + u'/')))
                return QString();
        }
    }
    return path;
}

bool IsLinkEntry(TZipArchive& a, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(a.z, i, 0, &opsys, &attr) < 0) return false;
    // On Unix the file mode is in the upper 16 bits of the attributes: 0xA1FF there, masked with
    // S_IFMT, is 0xA000, a symbolic link. For other systems these bits mean something else, hence
    // the first test.
    return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

// ---- Entry info and the two bases -----------------------------------------------------------

QString TZipFileInfo::OnlyFileName() const { return NamePart(FileName); }

TQuorZipBase::TQuorZipBase() = default;
TQuorZipBase::~TQuorZipBase() = default;

void TQuorZipBase::DoProgressChanged() {
    if (OnProgressChanged) OnProgressChanged(this);
}

void TQuorZipBase::DoProgressMaxChanged() {
    if (OnProgressMaxChanged) OnProgressMaxChanged(this);
}

void TQuorZipBase::SetProgress(int32_t value) {
    // The event is raised only for a new value, and after the field is set, so a handler that
    // reads the progress sees the new one.
    if (value == FProgress) return;
    FProgress = value;
    DoProgressChanged();
}

void TQuorZipBase::SetProgressMax(int32_t value) {
    if (value == FProgressMax) return;
    FProgressMax = value;
    DoProgressMaxChanged();
}

const TZipFileInfoList& TQuorZipBase::FilesList() {
    // Asked on each call; the writer's version returns at once while its list is still valid.
    RefreshFilesList();
    return fFilesList;
}

TQuorUnZipBase::TQuorUnZipBase() = default;
TQuorUnZipBase::~TQuorUnZipBase() = default;

void TQuorUnZipBase::SetMask(const QString& value) {
    // An empty mask is ignored and the one set before stays.
    if (!value.isEmpty()) FMask = value;
}

void TQuorUnZipBase::SetProgressBar(IZipProgressBar* value) {
    // Null is ignored, so a caller without a bar does not take away one set earlier.
    if (value) FProgressbar = value;
}

const TZipFileInfoList& TQuorUnZipBase::FilesList() {
    // Listing stats every entry (and libzip converts each time through the time zone), so a
    // reader opened for one entry does not pay for it.
    if (!fFilesListValid) RefreshFilesList();
    return fFilesList;
}

// Says whether the archive contradicts the size: true also when no entry has this name, false as
// soon as one entry of the name, without regard to case, differs.
bool TQuorUnZipBase::DoesUncompressedSizeMatch(const QString& name, int64_t size) {
    for (const auto& info : FilesList())
        if (info->FileName.compare(name, Qt::CaseInsensitive) == 0 &&
            info->UncompressedSize != size)
            return false;
    return true;
}

// ---- The writer -----------------------------------------------------------------------------

TQuorAbbreviaZip::TQuorAbbreviaZip() {
    fStoreOptions = soStripDrive | soRemoveDots | soReplace;
    FMask = QStringLiteral("*.*");
    fRaiseAddFileError = true;
    fFilesListValid = false;
}

// Additions that DoZip has not saved are lost here, as TZipArchive discards what was not
// committed.
TQuorAbbreviaZip::~TQuorAbbreviaZip() = default;

void TQuorAbbreviaZip::OpenArchive() {
    // The old archive is let go first, with its unsaved changes. A stream goes before a file name;
    // with neither there is no archive, and the methods below check for that.
    AbZipper.reset();
    if (FFileStream)
        AbZipper = TZipArchive::OpenStream(*FFileStream, true);
    else if (!FFileName.isEmpty())
        AbZipper = TZipArchive::OpenFile(FFileName, true);
}

void TQuorAbbreviaZip::SetFileName(const QString& value) {
    if (value.isEmpty()) return;
    FFileName = value;
    FFileStream = nullptr;
    fOwnStream.reset();
    // Opens at once, so a damaged archive is reported here and not first by DoZip.
    OpenArchive();
    fFilesListValid = false;
}

void TQuorAbbreviaZip::SetFileStream(TStream* value) {
    FFileStream = value;
    // A caller may hand back the copy made by LoadFromStream, which must not be destroyed just as
    // it is opened.
    if (value != fOwnStream.get()) fOwnStream.reset();
    OpenArchive();
    fFilesListValid = false;
}

void TQuorAbbreviaZip::SetPassword(const QByteArray& value) {
    if (value.isEmpty()) {
        FIsEncrypted = false;
        return;
    }
    FPassword = value;
    fZipperPassword = value;
    FIsEncrypted = true;
}

void TQuorAbbreviaZip::SetMask(const QString& value) {
    if (!FMask.isEmpty()) FMask = value;
}

void TQuorAbbreviaZip::SetRecursive(bool value) {
    FRecursiveDirs = value;
    // The options are replaced as a whole, not by one flag. Neither value includes soReplace, so
    // AddOneFile then refuses a name the archive already has.
    fStoreOptions = value ? (soStripDrive | soRemoveDots | soRecurse) : 0;
}

// In bytes; 0 or less means one file. It is used by DoZip after the save.
void TQuorAbbreviaZip::SetSplitSize(int32_t value) { FSplitSize = value; }

void TQuorAbbreviaZip::SetProgressBar(IZipProgressBar* value) {
    if (!value) return;
    FProgressbar = value;
    // The scale is 0 to 100 because Commit reports percent.
    value->SetMax(100);
    value->SetPosition(0);
}

void TQuorAbbreviaZip::SetLogFilePath(const QString& value) {
    FLogFilePath = value;
    FLogging = !value.isEmpty();
}

void TQuorAbbreviaZip::RefreshFilesList() {
    if (fFilesListValid) return;
    fFilesList.clear();
    if (AbZipper) {
        const auto& pending = AbZipper->pending;
        for (int64_t i = 0; i < AbZipper->Count(); ++i) {
            if (AbZipper->Name(zip_uint64_t(i)).isEmpty()) continue;
            auto info = std::make_unique<TZipFileInfo>();
            // An addition not saved yet is listed without its age; DoZip makes the list invalid,
            // so the next one has it.
            const bool waiting =
                std::find(pending.begin(), pending.end(), zip_uint64_t(i)) != pending.end();
            FillInfo(*info, *AbZipper, zip_uint64_t(i), !waiting);
            fFilesList.push_back(std::move(info));
        }
    }
    fFilesListValid = true;
}

void TQuorAbbreviaZip::LoadFromStream(TStream& stream, const QString& name) {
    // Works on a copy in memory: DoZip saves into the copy, and the caller's stream keeps its
    // bytes.
    auto copy = std::make_unique<TMemoryStream>();
    stream.SetPosition(0);
    copy->CopyFrom(stream, 0);
    copy->SetPosition(0);
    fOwnStream = std::move(copy);
    FFileStream = fOwnStream.get();
    // AddFiles does nothing while the file name is empty, so an archive from a stream needs a name
    // for it even though no such file is written.
    if (!name.isEmpty()) FFileName = name;
    OpenArchive();
    fFilesListValid = false;
}

void TQuorAbbreviaZip::ItemFailure(const QString& entryName, const QString& errorClass, int code) {
    // Logged in either case. What follows depends on fRaiseAddFileError: an exception ends the
    // adding, otherwise the caller leaves this item out and goes on.
    WriteLog(QStringLiteral("refused"),
             entryName + QStringLiteral(" (%1 %2)").arg(errorClass).arg(code));
    if (!fRaiseAddFileError) return;
    throw Exception(QStringLiteral("Error adding file: ") + entryName +
                    QStringLiteral(" ErrorClass: ") + errorClass + QStringLiteral(" ErrorCode: ") +
                    QString::number(code));
}

namespace {

// The stored form of a name: "/" between folders, no drive, no leading "/" and, with the
// remove-dots option, no "." or ".." folders.
QString StoredName(const QString& name, unsigned options) {
    // With both options "C:\a\..\b.txt" becomes "a/b.txt": the drive goes, the empty part before
    // the first "/" is skipped, and ".." is dropped without going up a folder.
    QString n = Slashes(name);
    if ((options & TQuorAbbreviaZip::soStripDrive) && n.size() >= 2 && n[1] == u':') n.remove(0, 2);
    QStringList parts;
    for (const QString& p : n.split(u'/', Qt::SkipEmptyParts)) {
        if ((options & TQuorAbbreviaZip::soRemoveDots) &&
            (p == QLatin1String(".") || p == QLatin1String("..")))
            continue;
        parts << p;
    }
    return parts.join(u'/');
}

}  // namespace

void TQuorAbbreviaZip::AddOneFile(const QString& diskPath, const QString& entryName) {
    const QString stored = StoredName(entryName, fStoreOptions);
    // Opened only to see whether it can be read. libzip opens the file at the save, where one
    // unreadable file would spoil the whole archive instead of this item.
    const THandle probe = FileOpen(diskPath, fmOpenRead | fmShareDenyNone);
    if (stored.isEmpty() || probe == INVALID_HANDLE_VALUE) {
        ItemFailure(entryName, QStringLiteral("ecFileOpenError"), int(GetLastError()));
        return;
    }
    WinCloseHandle(probe);
    zip_t* z = AbZipper->z;
    // The names searched include additions that are not saved yet.
    if (!(fStoreOptions & soReplace) &&
        zip_name_locate(z, stored.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0) {
        ItemFailure(entryName, QStringLiteral("ecAbbrevia"), ZIP_ER_EXISTS);
        return;
    }
    // From the start to the end of the file. Nothing is read now, so the file must still be there
    // when DoZip saves.
    zip_source_t* src = zip_source_file(z, detail::Utf8Path(diskPath).constData(), 0, -1);
    const zip_int64_t idx =
        src ? zip_file_add(z, stored.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
            : -1;
    if (idx < 0) {
        // zip_file_add takes the source over only when it succeeds.
        if (src) zip_source_free(src);
        const int code = zip_error_code_zip(zip_get_error(z));
        // The same handle serves the next file, which must not inherit this error.
        zip_error_clear(z);
        ItemFailure(entryName, QStringLiteral("ecAbbrevia"), code);
        return;
    }
    AbZipper->pending.push_back(zip_uint64_t(idx));
    AbZipper->Changed();
}

void TQuorAbbreviaZip::AddMatching(const QString& root, const QString& relativeMask) {
    const QString rel = Slashes(relativeMask);
    const bool absolute = rel.startsWith(u'/');
    const QString folder = FolderPart(rel);
    const QString pattern = NamePart(rel);
    const QString dir = absolute ? folder : root + folder;
    const bool recurse = fStoreOptions & soRecurse;
    // A std::function, because the lambda has to call itself by name. disk is the folder to read
    // and prefix its name in the archive; both grow together.
    std::function<void(const QString&, const QString&)> walk = [&](const QString& disk,
                                                                   const QString& prefix) {
        QDir d(disk.isEmpty() ? QStringLiteral(".") : disk);
        // Sorted by name, so the same folder gives the same order of entries each time.
        const auto files = d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& fi : files)
            if (MatchesZipMask(fi.fileName(), pattern))
                AddOneFile(fi.filePath(), prefix + fi.fileName());
        if (!recurse) return;
        const auto dirs =
            d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        // Linked folders are left out: a link to a folder above would send the walk round without
        // end. Folders get no entries of their own, so an empty one leaves no trace.
        for (const QFileInfo& sub : dirs)
            if (!sub.isSymLink()) walk(sub.filePath() + u'/', prefix + sub.fileName() + u'/');
    };
    walk(dir, folder);
}

void TQuorAbbreviaZip::AddFiles(const QString& rootFolder, const TStringList& files) {
    if (FFileName.isEmpty() || !AbZipper) return;
    QString root = Slashes(rootFolder);
    if (!root.endsWith(u'/')) root += u'/';
    // Kept for RemoveFile, which cuts it from the names it is given.
    fZipperBaseDir = root;
    for (int i = 0; i < files.Count(); ++i) {
        QString entry = Slashes(files[i]);
        // A full path below the root is stored relative to it: "/data/img/a.png" becomes
        // "img/a.png". A full path elsewhere keeps its folders.
        if (entry.startsWith(root)) entry.remove(0, root.size());
        AddMatching(root, entry);
    }
    fFilesListValid = false;
}

void TQuorAbbreviaZip::AddFile(const QString& fileName) {
    if (!AbZipper) throw EQuorZipError(QStringLiteral("No archive to add to"));
    const QString namePart = NamePart(fileName);
    // A base folder wins over the folder in the name: with "/data" set, "/x/a.txt" reads
    // "/data/a.txt". It is stored as plain "a.txt" either way.
    QString root = !FBaseDir.isEmpty() ? Slashes(FBaseDir) : FolderPart(fileName);
    if (!root.isEmpty() && !root.endsWith(u'/')) root += u'/';
    // The name serves as the mask for this one call, so the caller's mask is put back afterwards.
    const QString saved = FMask;
    SetMask(namePart);
    fZipperBaseDir = root;
    AddMatching(root, FMask);
    fZipperBaseDir.clear();
    SetMask(saved);
    fFilesListValid = false;
}

namespace {

// Entry bytes that report the entry's own time: the encryption header's check byte is made
// from the source's time, and a reader checks it against the time stored in the entry.
struct TTimedBytes {
    // A copy, since libzip reads it at the save, when the caller's stream may be gone.
    QByteArray bytes;
    time_t mtime;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

// The source for entries added from a stream. It is read from front to back and does not support
// seeking; ZIP_SOURCE_OPEN starts it again at the beginning.
zip_int64_t TimedBytesCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<TTimedBytes*>(ud);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Once all bytes are handed out this is 0, which tells libzip that the data has ended.
            const zip_uint64_t n =
                std::min<zip_uint64_t>(len, zip_uint64_t(s->bytes.size()) - s->pos);
            if (n) memcpy(data, s->bytes.constData() + s->pos, size_t(n));
            s->pos += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // Gives null and sets the error when libzip's buffer is too small for the struct.
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
            if (!st) return -1;
            zip_stat_init(st);
            st->size = zip_uint64_t(s->bytes.size());
            st->mtime = s->mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

void TQuorAbbreviaZip::AddFileFromStream(const QString& entryName, TStream& stream) {
    if (!AbZipper) return;
    stream.SetPosition(0);
    // 0 means the current time. A fixed value gives the same entry time in each save.
    const int64_t fixed = ZipStreamEntryTime.load();
    const time_t mtime = fixed ? time_t(fixed) : time(nullptr);
    auto* timed = new TTimedBytes{stream.ReadAll(), mtime, 0, {}};
    zip_error_init(&timed->error);
    // soRemoveDots is added whatever the options say, as the name comes from the caller and not
    // from a folder walk.
    const QString stored = StoredName(entryName, fStoreOptions | soRemoveDots);
    zip_source_t* src = zip_source_function(AbZipper->z, TimedBytesCallback, timed);
    if (!src) {
        // Without a source nobody else frees the bytes. idx is then -1 and the failure is reported
        // below like any other.
        zip_error_fini(&timed->error);
        delete timed;
    }
    // Replaces an entry of the same name without asking for soReplace, unlike AddOneFile.
    const zip_int64_t idx = src ? zip_file_add(AbZipper->z, stored.toUtf8().constData(), src,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                : -1;
    if (idx < 0) {
        if (src) zip_source_free(src);
        const int code = zip_error_code_zip(zip_get_error(AbZipper->z));
        zip_error_clear(AbZipper->z);
        ItemFailure(entryName, QStringLiteral("ecAbbrevia"), code);
        return;
    }
    // Must be the same time the source reports, or the encryption header's check byte would not
    // fit the time stored in the entry.
    zip_file_set_mtime(AbZipper->z, zip_uint64_t(idx), mtime, 0);
    AbZipper->pending.push_back(zip_uint64_t(idx));
    AbZipper->Changed();
    fFilesListValid = false;
}

void TQuorAbbreviaZip::ZipProgress(int percent) {
    SetProgress(percent);
    MoveProgressBar(FProgressbar, percent);
}

void TQuorAbbreviaZip::DoZip() {
    SetProgressMax(100);
    if (!AbZipper) return;
    static constexpr int kLevels[] = {6, 9, 2, 1};
    // The mode's number picks the level: 0 gives 6, 1 gives 9, 2 gives 2 and 3 gives 1. A mode
    // added to the enum needs its place in this table.
    const int level = kLevels[int(fDeflationMode)];
    // Only additions since the last save are set up; entries saved before keep their compression
    // and encryption. As this happens here, a password set after the files were added still covers
    // them.
    for (zip_uint64_t i : AbZipper->pending) {
        if (zip_set_file_compression(AbZipper->z, i, ZIP_CM_DEFLATE, zip_uint32_t(level)) < 0)
            detail::RaiseZip(QStringLiteral("Cannot compress entry"), AbZipper->z);
        if (!fZipperPassword.isEmpty() &&
            zip_file_set_encryption(AbZipper->z, i, ZIP_EM_TRAD_PKWARE,
                                    fZipperPassword.constData()) < 0)
            detail::RaiseZip(QStringLiteral("Cannot encrypt entry"), AbZipper->z);
    }
    // The names are collected now because Commit empties pending, but logged after the save, so a
    // failed one logs nothing as added. The contains test drops an entry that was added twice.
    QStringList added;
    if (FLogging)
        for (zip_uint64_t i : AbZipper->pending) {
            const QString name = AbZipper->Name(i);
            if (!name.isEmpty() && !added.contains(name)) added << name;
        }
    AbZipper->Commit([this](int p) { ZipProgress(p); });
    fFilesListValid = false;
    // The parts are cut from the finished file, so an archive in a stream stays whole.
    if (FSplitSize > 0 && !FFileStream && !FFileName.isEmpty())
        detail::SplitArchive(Slashes(FFileName), FSplitSize);
    for (const QString& name : added) WriteLog(QStringLiteral("added"), name);
}

void TQuorAbbreviaZip::WriteLog(const QString& action, const QString& entryName) {
    if (!FLogging) return;
    // One line per entry; names only, never a password. A log that cannot be written does
    // not stop the archive.
    QFile log(FLogFilePath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    log.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
               u'\t' + action + u'\t' + entryName + u'\n')
                  .toUtf8());
}

void TQuorAbbreviaZip::RemoveFile(const QString& fileName) {
    if ((FFileName.isEmpty() && !FFileStream) || !AbZipper) return;
    QString name = Slashes(fileName);
    // Lets the caller use the disk path given to AddFiles: with the base "/data/",
    // "/data/img/a.png" removes "img/a.png".
    if (!fZipperBaseDir.isEmpty() && name.startsWith(fZipperBaseDir, Qt::CaseInsensitive))
        name.remove(0, fZipperBaseDir.size());
    // Numbers do not shift while deleting, so one forward run is enough. A name without a folder
    // removes its matches in all folders; the file itself changes only with DoZip.
    for (int64_t i = 0; i < AbZipper->Count(); ++i) {
        const QString n = AbZipper->Name(zip_uint64_t(i));
        if (!n.isEmpty() && EntryMatches(n, name)) zip_delete(AbZipper->z, zip_uint64_t(i));
    }
    AbZipper->Changed();
    fFilesListValid = false;
}

void TQuorAbbreviaZip::RemoveAllFiles() {
    if (!AbZipper) return;
    for (int64_t i = 0; i < AbZipper->Count(); ++i) zip_delete(AbZipper->z, zip_uint64_t(i));
    AbZipper->Changed();
    // Saved at once, unlike RemoveFile. Additions still waiting are removed too, and an empty but
    // valid archive is left.
    AbZipper->Commit(nullptr);
    fFilesListValid = false;
}

// ---- The reader -----------------------------------------------------------------------------

TQuorAbbreviaUnZip::TQuorAbbreviaUnZip() {
    FMask = QStringLiteral("*.*");
    SetForceType();
    SetRecreateDirs(true);
}

TQuorAbbreviaUnZip::~TQuorAbbreviaUnZip() = default;

void TQuorAbbreviaUnZip::CloseArchive() {
    // The archive is let go before the caller changes or frees the stream it reads from.
    AbUnZipper.reset();
    fFilesList.clear();
    fFilesListValid = false;
}

void TQuorAbbreviaUnZip::SetFileName(const QString& value) {
    if (value.isEmpty()) return;
    CloseArchive();
    FFileName = value;
    fStream = nullptr;
    FSizeOfZip = 0;
    GetFileSize64ByName(value, FSizeOfZip, false);
    // If this throws, no archive is open, for the earlier one was closed above; the other methods
    // then find nothing to read.
    AbUnZipper = TZipArchive::OpenFile(value, false);
    fFilesListValid = false;
}

void TQuorAbbreviaUnZip::LoadFromStream(TStream* stream, const QString& name) {
    if (!stream) return;
    CloseArchive();
    // Borrowed: the stream must stay alive until the reader closes it or opens another archive.
    fStream = stream;
    FFileName = name;
    FSizeOfZip = stream->Size();
    AbUnZipper = TZipArchive::OpenStream(*stream, false, name);
    fFilesListValid = false;
}

void TQuorAbbreviaUnZip::SetUsePassword(const QString& value) { FUsePassword = value; }

void TQuorAbbreviaUnZip::SetRecreateDirs(bool value) { FRecreateDirs = value; }

void TQuorAbbreviaUnZip::SetOutputDir(const QString& value) {
    if (value.isEmpty()) return;
    const QString dir = Slashes(value);
    int code = 0;
    // Made now because SafeTarget resolves the output folder and refuses every entry when it does
    // not exist.
    if (!DirectoryExistsEx(dir, code) && !ForceDirectoryPath(dir))
        throw EQuorZipError(QStringLiteral("Cannot create folder %1").arg(dir));
    FOutputDir = dir;
}

void TQuorAbbreviaUnZip::RefreshFilesList() {
    fFilesList.clear();
    // Set even without an archive, so the empty list is kept and not built again on each call.
    fFilesListValid = true;
    if (!AbUnZipper) return;
    for (int64_t i = 0; i < AbUnZipper->Count(); ++i) {
        if (AbUnZipper->Name(zip_uint64_t(i)).isEmpty()) continue;
        auto info = std::make_unique<TZipFileInfo>();
        FillInfo(*info, *AbUnZipper, zip_uint64_t(i), true);
        info->FileSelected = true;
        fFilesList.push_back(std::move(info));
    }
}

void TQuorAbbreviaUnZip::DeleteFile(const QString& nameOrMask) {
    if (!AbUnZipper) return;
    // The reading handle is read-only, so the archive is closed, opened for writing, saved and
    // opened for reading again. When a step throws, no archive is open afterwards.
    AbUnZipper.reset();
    std::unique_ptr<TZipArchive> w =
        fStream ? TZipArchive::OpenStream(*fStream, true) : TZipArchive::OpenFile(FFileName, true);
    for (int64_t i = 0; i < w->Count(); ++i) {
        const QString n = w->Name(zip_uint64_t(i));
        if (!n.isEmpty() && EntryMatches(n, nameOrMask)) {
            zip_delete(w->z, zip_uint64_t(i));
            // Marked only on a match; with none, the commit finds nothing to write.
            w->Changed();
        }
    }
    w->Commit(nullptr);
    w.reset();
    AbUnZipper = fStream ? TZipArchive::OpenStream(*fStream, false, FFileName)
                         : TZipArchive::OpenFile(FFileName, false);
    fFilesListValid = false;
}

void TQuorAbbreviaUnZip::UnzipProgress(int percent) {
    FProgress = percent;
    MoveProgressBar(FProgressbar, percent);
}

void TQuorAbbreviaUnZip::DoUnZip() {
    fRefused.clear();
    if (!AbUnZipper) return;
    const QString outDir = FOutputDir.isEmpty() ? QStringLiteral(".") : FOutputDir;
    const QByteArray password = PasswordBytes(FUsePassword);
    const int64_t count = AbUnZipper->Count();
    for (int64_t i = 0; i < count; ++i) {
        const zip_uint64_t idx = zip_uint64_t(i);
        const QString name = AbUnZipper->Name(idx);
        // The mask lets entries in first, then the exclusion mask takes some out again.
        if (name.isEmpty() || !EntryMatches(name, FMask)) continue;
        if (!FExclusionMask.isEmpty() && EntryMatches(name, FExclusionMask)) continue;
        const bool isFolder = name.endsWith(u'/') || name.endsWith(u'\\');
        const QString target = SafeTarget(outDir, isFolder ? name + u'.' : name, FRecreateDirs);
        // With FRecreateDirs off, a folder entry "a/b/" is asked for as "a/b/.", whose name part
        // "." leaves no target. That is a skip, not a refusal; links are refused in either case.
        if ((target.isEmpty() && !(isFolder && !FRecreateDirs)) || IsLinkEntry(*AbUnZipper, idx)) {
            // Refused entries are collected and the rest is still extracted; the exception comes
            // after the loop.
            fRefused << name;
            continue;
        }
        if (isFolder) {
            if (FRecreateDirs) ForceDirectoryPath(ExtractDirPart(target));
            continue;
        }
        // The whole entry first (it is capped), then one atomic save: no half-written file.
        QByteArray bytes;
        const TEntryRead r = ReadEntry(*AbUnZipper, idx, password,
                                       [&](const char* d, qsizetype n) { bytes.append(d, n); });
        // Ends the run here; files written for earlier entries stay.
        if (r == TEntryRead::WrongPassword)
            throw EQuorZipError(QStringLiteral("Wrong password for %1").arg(name));
        if (!ForceDirectoryPath(ExtractDirPart(target)) || !WinSaveFileAtomic(target, bytes))
            throw EQuorZipError(QStringLiteral("Cannot write %1").arg(target));
        zip_stat_t st;
        if (zip_stat_index(AbUnZipper->z, idx, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) {
            // The time is set after the save, as writing would change it. If the file cannot be
            // opened for that, it simply keeps the time of writing.
            const THandle h = FileOpen(target, fmOpenReadWrite | fmShareDenyNone);
            if (h != INVALID_HANDLE_VALUE) {
                SetFileHandleDate(h, detail::DosDateTime(st.mtime));
                WinCloseHandle(h);
            }
        }
        // Counts places in the archive: after the third of eight entries 300 / 8 gives 37. Skipped
        // entries do not report.
        UnzipProgress(int((i + 1) * 100 / count));
    }
    // Thrown only when the loop is through, so the caller finds the other files on disk in spite
    // of the exception.
    if (!fRefused.isEmpty())
        throw EQuorZipUnsafeEntry(
            QStringLiteral("Entries that leave the output folder were not extracted: ") +
            fRefused.join(QStringLiteral(", ")));
}

std::unique_ptr<TMemoryStream> TQuorAbbreviaUnZip::DoUnZipToStream(const QString& mask) {
    if (!AbUnZipper) return nullptr;
    auto result = std::make_unique<TMemoryStream>();
    // Null covers no match, a wrong password and an entry of 0 bytes alike; other faults pass as
    // exceptions.
    if (!DoUnZipToStream(mask, result.get()) || result->Size() == 0) return nullptr;
    result->SetPosition(0);
    return result;
}

namespace {

// Appends the first entry matching the mask to the stream; false for no match or a wrong
// password, which leave the stream as it was.
bool ExtractFirst(TZipArchive& a, const QString& mask, const QByteArray& password, TStream& stream,
                  bool passwordKnown) {
    // An empty mask takes the first entry.
    const int64_t idx = a.Find(mask.isEmpty() ? QStringLiteral("*.*") : mask);
    if (idx < 0) return false;
    // Collected here first, because ReadEntry can find the password wrong after it has already
    // handed out data.
    QByteArray bytes;
    const TEntryRead r = ReadEntry(
        a, zip_uint64_t(idx), password, [&](const char* d, qsizetype n) { bytes.append(d, n); },
        passwordKnown);
    if (r == TEntryRead::WrongPassword) return false;
    stream.WriteBytes(bytes);
    return true;
}

}  // namespace

bool TQuorAbbreviaUnZip::DoUnZipToStream(const QString& mask, TStream* stream) {
    Q_ASSERT(stream);
    if (!stream) throw EArgumentException(QStringLiteral("DoUnZipToStream: no stream"));
    if (!AbUnZipper) return false;
    // With fPasswordKnown a failed password check counts as damage and raises; otherwise it gives
    // false, as for a missing entry.
    if (!ExtractFirst(*AbUnZipper, mask, PasswordBytes(FUsePassword), *stream, fPasswordKnown))
        return false;
    UnzipProgress(100);
    return true;
}

// Returns the reason for a failure, or an empty text; bytes holds what was read before it.
// ReadEntry is told that the password is known, so a wrong one arrives as a text too and its
// return value needs no look.
QString TQuorAbbreviaUnZip::ReadEntryAsFarAsItGoes(const QString& name, QByteArray& bytes) {
    bytes.clear();
    if (!AbUnZipper) return QStringLiteral("No archive is open");
    const int64_t idx = AbUnZipper->Find(name);
    if (idx < 0) return QStringLiteral("No entry %1").arg(name);
    try {
        // Small steps: what inflates before a fault is handed out before the fault is met.
        ReadEntry(
            *AbUnZipper, zip_uint64_t(idx), PasswordBytes(FUsePassword),
            [&](const char* d, qsizetype n) { bytes.append(d, n); }, true, 64);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

void TQuorAbbreviaUnZip::GetEntryNames(TStringList& names, QString& errorText) {
    try {
        // Names are added to what the list already holds. A fault does not pass to the caller but
        // ends in errorText.
        for (const auto& info : FilesList()) names.Add(info->FileName);
    } catch (const std::exception& e) {
        errorText = ExceptionMessage(e);
    }
}

// ---- Buffered reader ------------------------------------------------------------------------

TQuorAbbreviaUnZipBuffered::~TQuorAbbreviaUnZipBuffered() {
    // The archive reads from the buffered stream and belongs to the base class, whose members are
    // destroyed after those of this class; so it is closed here, before the stream goes.
    CloseArchive();
    fBufferedFileStream.reset();
}

void TQuorAbbreviaUnZipBuffered::SetFileName(const QString& value) {
    if (value.isEmpty()) return;
    if (detail::IsSpannedArchive(value)) {  // read through its parts
        fBufferedFileStream.reset();
        TQuorAbbreviaUnZip::SetFileName(value);
        return;
    }
    // The same order as in the destructor: archive first, then the stream below it.
    CloseArchive();
    fBufferedFileStream.reset();
    FFileName = value;
    fBufferedFileStream =
        std::make_unique<TBufferedFileStream>(value, fmOpenRead | fmShareDenyNone);
    LoadFromStream(fBufferedFileStream.get(), value);
}

// ---- Free routines --------------------------------------------------------------------------

bool IsZipFile(const QString& fileName) {
    // Looks for an entry header at the very start. An archive without entries begins with its end
    // record and gives false, as does a file too short to hold the signature.
    char head[ZipSignatureLength] = {};
    return ReadFile(fileName, ZipSignatureLength, head, false) &&
           memcmp(head, "PK\x03\x04", ZipSignatureLength) == 0;
}

bool IsZipStream(TStream& stream) {
    // The position is put back before the answer, so the caller can go on reading where it was.
    const int64_t pos = stream.Position();
    char head[ZipSignatureLength];
    stream.SetPosition(0);
    const int64_t n = stream.Read(head, ZipSignatureLength);
    stream.SetPosition(pos);
    return n == ZipSignatureLength && memcmp(head, "PK\x03\x04", ZipSignatureLength) == 0;
}

bool UnzipArchiveToFolder(const QString& archive, const QString& outputFolder,
                          IZipProgressBar* progressBar, const QString& mask, bool recreateDirs) {
    // Any fault becomes false, refused entries included, so files may have been written even then.
    // SetOutputDir has to come before DoUnZip, which needs the folder.
    try {
        TQuorAbbreviaUnZip reader;
        if (progressBar) reader.SetProgressBar(progressBar);
        reader.SetFileName(archive);
        reader.SetOutputDir(outputFolder);
        reader.SetUsePassword(FrameworkArchivePassword());
        reader.SetMask(mask.isEmpty() ? QStringLiteral("*.*") : mask);
        reader.SetRecreateDirs(recreateDirs);
        reader.DoUnZip();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<TMemoryStream> UnzipEntryToMemory(const QString& entryName,
                                                  IZipProgressBar* progressBar,
                                                  TStream* archiveStream, TQuorUnZipBase* reader) {
    // A reader that is passed in is used with its own archive and password, and archiveStream is
    // then ignored.
    if (!reader && (!archiveStream || archiveStream->Size() == 0)) return nullptr;
    auto target = std::make_unique<TMemoryStream>();
    std::unique_ptr<TQuorAbbreviaUnZip> own;
    TQuorUnZipBase* r = reader;
    if (!r) {
        own = std::make_unique<TQuorAbbreviaUnZip>();
        own->LoadFromStream(archiveStream, entryName);
        own->SetUsePassword(FrameworkArchivePassword());
        r = own.get();
    }
    if (progressBar) r->SetProgressBar(progressBar);
    // The result is not needed: nothing found and an empty entry both leave the target empty and
    // give null. Damage passes as an exception.
    r->DoUnZipToStream(entryName, target.get());
    target->SetPosition(0);
    if (target->Size() == 0) return nullptr;
    return target;
}

namespace {

// The archive the free routines read last stays open: callers such as the drawing archives
// and the language files ask one archive for entry after entry, and opening a large archive
// costs far more than reading one entry. The archive is known by its path, device, inode, size
// and modification time, so a file saved anew (our saves replace the file) is opened again.
struct TArchiveKey {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    // Compares all the fields, so a difference in one of them is enough to open the archive again.
    bool operator==(const TArchiveKey&) const = default;
};

struct TCachedArchive {
    TArchiveKey key;
    std::unique_ptr<TZipArchive> archive;
    std::mutex use;  // libzip archives serve one thread at a time
};

// Guards the pointer gCached only. It is held for moments, never while an archive is opened or
// read; that is what TCachedArchive::use is for.
std::mutex gCacheLock;
// Shared, so a thread still reading keeps its archive alive when another thread puts a new one
// here.
std::shared_ptr<TCachedArchive> gCached;

bool ArchiveKey(const QString& path, TArchiveKey& key) {
    key.path = detail::Utf8Path(path);
    struct stat st {};
    // False for a missing file and for anything that is not a regular file, such as a folder. The
    // key is then only partly filled and must not be used.
    if (stat(key.path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    key.size = st.st_size;
    key.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Extracts the first entry matching the mask with the framework password, through the kept
// archive; opening errors pass. A file that cannot be examined is read as before, opened
// for this one call.
bool ExtractFromFile(const QString& archive, const TArchiveKey* known, const QString& mask,
                     IZipProgressBar* progressBar, TStream& target) {
    const QByteArray password = PasswordBytes(FrameworkArchivePassword());
    TArchiveKey key;
    if (known)
        key = *known;
    else if (!ArchiveKey(archive, key)) {
        // Without a key a later change of the file could not be noticed, so this archive is not
        // kept.
        auto a = TZipArchive::OpenFile(archive, false);
        if (!ExtractFirst(*a, mask, password, target, false)) return false;
        MoveProgressBar(progressBar, 100);
        return true;
    }
    std::shared_ptr<TCachedArchive> entry;
    {
        std::lock_guard<std::mutex> lock(gCacheLock);
        if (gCached && gCached->key == key) entry = gCached;
    }
    if (!entry) {
        entry = std::make_shared<TCachedArchive>();
        // The key was taken before the archive is opened. If the file is replaced in between, the
        // next call sees another key and opens it again, rather than keeping a stale archive.
        entry->key = key;
        entry->archive = TZipArchive::OpenFile(archive, false);
        // Opening ran without the lock, so two threads may both have opened the file. The later
        // one stays here, and the other archive lives until its reader is done.
        std::lock_guard<std::mutex> lock(gCacheLock);
        gCached = entry;
    }
    bool found = false;
    try {
        // Released before the handler below runs, so the two locks are never held together.
        std::lock_guard<std::mutex> use(entry->use);
        found = ExtractFirst(*entry->archive, mask, password, target, false);
    } catch (...) {
        // A damaged entry may leave libzip's state behind: the next call opens afresh.
        std::lock_guard<std::mutex> lock(gCacheLock);
        // Another thread may have put a different archive here by now, which must stay.
        if (gCached == entry) gCached.reset();
        throw;
    }
    // Outside the locks: the progress bar lets the application process its messages.
    if (found) MoveProgressBar(progressBar, 100);
    return found;
}

}  // namespace

std::unique_ptr<TMemoryStream> UnzipFileEntryToStream(const QString& archive,
                                                      const QString& entryName,
                                                      IZipProgressBar* progressBar) {
    // The file as named is examined at once; the file layer's search without regard to case
    // serves only a name that is not found so.
    TArchiveKey key;
    const bool known = ArchiveKey(archive, key);
    int64_t size = 0;
    // An empty or missing file gives null without an attempt to open it. The size comes from the
    // key when there is one, otherwise from the file layer.
    if (known ? key.size == 0
              : !FileExistsEx(archive) || (GetFileSize64ByName(archive, size, false) && size == 0))
        return nullptr;
    // Here null stands for any failure, a damaged archive included. UnzipEntryIntoStream lets such
    // errors pass instead.
    try {
        auto result = std::make_unique<TMemoryStream>();
        if (!ExtractFromFile(archive, known ? &key : nullptr, Slashes(entryName), progressBar,
                             *result) ||
            result->Size() == 0)
            return nullptr;
        result->SetPosition(0);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool UnzipEntryIntoStream(const QString& archive, const QString& entryName,
                          IZipProgressBar* progressBar, TStream* target) {
    if (!target) return false;
    const bool found = ExtractFromFile(archive, nullptr, entryName, progressBar, *target);
    // Back to the start even when nothing was found, so the caller can read at once.
    target->SetPosition(0);
    return found;
}

// Adds to the archive if it exists already, replacing entries of the same name. Files listed under
// a root folder keep their folders and may be masks; those with an empty root are added one by one
// under their bare names, and only these are checked against the exclusions.
bool CreateZipFromLists(const QString& archive, const QStringList& rootFolders,
                        const std::vector<const TStringList*>& fileLists, bool reportErrors,
                        IZipProgressBar* progressBar, QString& errorText, bool usePassword,
                        const TStringList* exclusions, const QString& password) {
    if (rootFolders.size() != qsizetype(fileLists.size())) {
        ReportError(QStringLiteral("CreateZipFromLists"),
                    QStringLiteral("Count of RootDir and files dont't match."));
        // A handler that returns leaves nothing to index.
        errorText = QStringLiteral("Count of RootDir and files dont't match.");
        return false;
    }
    try {
        TQuorAbbreviaZip writer;
        writer.SetFileName(archive);
        writer.SetProgressBar(progressBar);
        // A file that cannot be read is left out, and the archive is still made and reported as a
        // success.
        writer.SetRaiseAddFileError(false);
        for (qsizetype i = 0; i < rootFolders.size(); ++i) {
            const TStringList& files = *fileLists[size_t(i)];
            const QString root = Slashes(rootFolders[i]);
            if (!root.isEmpty()) {
                int code = 0;
                if (!DirectoryExistsEx(root, code)) MakeDirectory(root);
                writer.AddFiles(root, files);
                continue;
            }
            for (int f = 0; f < files.Count(); ++f) {
                bool excluded = false;
                // An exclusion is an ending, without regard to case: ".bak" leaves out "a.BAK".
                // Empty ones are passed over, because every name ends with an empty text and none
                // would be added.
                for (int e = 0; exclusions && e < exclusions->Count() && !excluded; ++e)
                    excluded = !(*exclusions)[e].isEmpty() &&
                               files[f].endsWith((*exclusions)[e], Qt::CaseInsensitive);
                if (!excluded) writer.AddFile(files[f]);
            }
        }
        // DoZip applies the password to what was added above, so this may come after the files but
        // not after DoZip.
        if (usePassword)
            writer.SetPassword(
                PasswordBytes(password.isEmpty() ? FrameworkArchivePassword() : password));
        writer.DoZip();
        return true;
    } catch (const std::exception& e) {
        // The text is handed back in any case; reportErrors only decides whether it is also
        // reported at once.
        errorText = ExceptionMessage(e);
        if (reportErrors)
            ReportError(QStringLiteral("Fehler beim Erstellen von \"") + archive +
                            QStringLiteral("\". (ZIP)"),
                        errorText, &e);
        return false;
    }
}
