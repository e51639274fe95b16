#include "storage/files/BufferedFileStream.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/FileDate.h"
#include "platform/win/WinFolders.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

constexpr int32_t kDefaultBufferSize = 131072;
constexpr int64_t kMaxInt32 = 2147483647;
constexpr int kSearchMask = 255;
constexpr int kSearchMaskAll = 511;

const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

bool IsDelimiter(QChar c) { return c == kBackslash || c == kSlash; }

bool EndsWithDelimiter(const QString& s) { return !s.isEmpty() && IsDelimiter(s.back()); }

QStringList Segments(const QString& path) {
    QString slashed = path;
    slashed.replace(kBackslash, kSlash);
    return slashed.split(kSlash);
}

uint8_t DriveKindOfType(uint32_t type, bool floppyLetter) {
    switch (type) {
        case DRIVE_REMOVABLE:
            return floppyLetter ? 3 : 5;
        case DRIVE_FIXED:
            return 4;
        case DRIVE_REMOTE:
            return 2;
        case DRIVE_CDROM:
            return 1;
        case DRIVE_RAMDISK:
            return 6;
        default:
            return 0;
    }
}

std::atomic<uint8_t> gDriveKindCache[26] = {255, 255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255};

void KillFolder(const QString& folder, QString& failure, bool keepFolder, bool fileCodes) {
    TSearchRec rec;
    int code = FindFirstSafe(folder + QStringLiteral("*.*"), kSearchMaskAll, rec);
    while (code == 0 && failure.isEmpty()) {
        const QString name = rec.Name;
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            const bool isLink = (rec.Attr & faSymLink) != 0;
            if ((rec.Attr & faDirectory) && !isLink) {
                KillWholeDirSub(folder + name, failure);
            } else {
                // A link, also one to a folder, goes itself; its target stays.
                int ioResult = 0;
                if (!EraseFileEx(folder + name, ioResult)) {
                    failure = folder + name;
                    if (fileCodes) failure += QStringLiteral(" (%1)").arg(ioResult);
                }
            }
        }
        if (failure.isEmpty()) code = FindNextSafe(rec);
    }
    FindCloseSafe(rec);
    if (keepFolder || !failure.isEmpty() || !EndsWithDelimiter(folder)) return;
    const QString bare = folder.left(folder.size() - 1);
    if (!WinRemoveDirectory(bare)) failure = bare + QStringLiteral(" (%1)").arg(GetLastError());
}

}  // namespace

// ---- TBufferedFileStream -------------------------------------------------------------------

TBufferedFileStream::TBufferedFileStream(const QString& fileName, uint16_t mode)
    : THandleStream(OpenFileStreamHandle(fileName, mode)), fOwnsHandle(true) {
    SetBufferSize(kDefaultBufferSize);
}

TBufferedFileStream::TBufferedFileStream(THandle handle) : THandleStream(handle) {
    SetBufferSize(kDefaultBufferSize);
}

TBufferedFileStream::~TBufferedFileStream() {
    if (fOwnsHandle && fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}

void TBufferedFileStream::SetBufferSize(int32_t size) {
    size = std::max(size, 0);
    if (size != fBufferSize) {
        fBufferSize = size;
        fBuffer.assign(size_t(size), 0);
    }
    fBufferContentSize = 0;
}

void TBufferedFileStream::Refill() {
    fBufferPosition = fPosition;
    fBufferContentSize = 0;
    if (!WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN)) return;
    while (fBufferContentSize < fBufferSize) {
        uint32_t done = 0;
        if (!WinReadFile(fHandle, fBuffer.data() + fBufferContentSize,
                         uint32_t(fBufferSize - fBufferContentSize), &done) ||
            done == 0)
            break;
        fBufferContentSize += int32_t(done);
    }
}

int64_t TBufferedFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (count >= fBufferSize) {
        if (!WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN)) return 0;
        const int64_t done = THandleStream::Read(buffer, count);
        if (done > 0) fPosition += done;
        return std::max<int64_t>(done, 0);
    }
    char* out = static_cast<char*>(buffer);
    int64_t copied = 0;
    // Refill whenever the position lies outside the buffered bytes, also after a seek
    // forward past them.
    if (fPosition < fBufferPosition || fPosition > fBufferPosition + fBufferContentSize) Refill();
    while (copied < count) {
        if (fPosition >= fBufferPosition + fBufferContentSize) {
            Refill();
            if (fBufferContentSize == 0) break;
        }
        const int64_t offset = fPosition - fBufferPosition;
        const int64_t n = std::min<int64_t>(fBufferContentSize - offset, count - copied);
        std::memcpy(out + copied, fBuffer.data() + offset, size_t(n));
        copied += n;
        fPosition += n;
    }
    return copied;
}

int64_t TBufferedFileStream::Write(const void* buffer, int64_t count) {
    fBufferContentSize = 0;
    if (!WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN)) return 0;
    const int64_t done = THandleStream::Write(buffer, count);
    int64_t position = fPosition;
    if (WinSetFilePointerEx(fHandle, 0, &position, FILE_CURRENT)) fPosition = position;
    return std::max<int64_t>(done, 0);
}

int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t size = 0;
    if (!WinSetFilePointerEx(fHandle, 0, &size, FILE_END)) return -1;
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = fPosition + offset;
    else if (origin == TSeekOrigin::soEnd)
        target = size + offset;
    if (target < 0) return -1;
    fPosition = target;
    if (fPosition > size) WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN);
    return fPosition;
}

void TBufferedFileStream::SetSize(int64_t newSize) {
    fBufferContentSize = 0;
    THandleStream::SetSize(newSize);
}

// ---- Search and existence ------------------------------------------------------------------

int FindFirstSafe(const QString& path, int attributes, TSearchRec& rec) {
    rec = TSearchRec();
    return FindFirst(path, attributes, rec);
}

int FindNextSafe(TSearchRec& rec) { return FindNext(rec); }

void FindCloseSafe(TSearchRec& rec) { FindClose(rec); }

bool FindFileNoDir(const QString& path) {
    TSearchRec rec;
    const bool found = FindFirstSafe(path, kSearchMask, rec) == 0 && !(rec.Attr & faDirectory);
    FindCloseSafe(rec);
    return found;
}

bool FileExistsEx(const QString& name) { return FindFileNoDir(name); }

bool DirectoryExistsEx(const QString& folder, int& code) {
    const QString f = IncludeBackslash(folder);
    code = 0;
    if (f.size() == 3 && f[0].isLetter() && f[1] == QLatin1Char(':') && IsDelimiter(f[2])) {
        int64_t total = 0;
        return WinGetDiskFreeSpaceEx(f, nullptr, &total) && total > 0;
    }
    TSearchRec rec;
    code = FindFirstSafe(f + QStringLiteral("*.*"), kSearchMask, rec);
    FindCloseSafe(rec);
    return code == 0 || code == int(ERROR_NO_MORE_FILES);
}

// ---- Files by name -------------------------------------------------------------------------

bool EraseFileEx(const QString& name, int& ioResult) {
    ioResult = WinDeleteFile(name) ? 0 : int(GetLastError());
    return ioResult == 0;
}

bool EraseFileEx(const QString& name) {
    int ioResult;
    return EraseFileEx(name, ioResult);
}

bool EraseFileIfExists(const QString& name) { return FileExistsEx(name) && EraseFileEx(name); }

bool GetFileTimeSizeErr(const QString& name, int32_t& date, int32_t& size, int& code, bool report) {
    int64_t size64 = 0;
    const bool found = GetFileTimeSize64(name, date, size64, false, &code);
    size = int32_t(std::min(size64, kMaxInt32));
    if (!found && report)
        ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von "),
                    name + QStringLiteral(", error ") + QString::number(code));
    return found;
}

bool GetFileTimeSize(const QString& name, int32_t& date, int32_t& size, bool report) {
    int code;
    return GetFileTimeSizeErr(name, date, size, code, report);
}

bool GetFileTimeSize64(const QString& name, int32_t& date, int64_t& size, bool report, int* code) {
    TSearchRec rec;
    const int result = FindFirstSafe(name, kSearchMaskAll, rec);
    FindCloseSafe(rec);
    if (code) *code = result;
    if (result == 0) {
        date = rec.Time;
        size = rec.Size;
        return true;
    }
    if (report)
        ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von "),
                    name + QStringLiteral(", error ") + QString::number(result));
    return false;
}

bool GetFileSize64ByName(const QString& name, int64_t& size, bool report) {
    TSearchRec rec;
    const int result = FindFirstSafe(name, kSearchMaskAll, rec);
    FindCloseSafe(rec);
    if (result == 0) {
        size = rec.Size;
        return true;
    }
    size = 0;
    if (report) ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von"), name);
    return false;
}

bool GetFileSizeByName(const QString& name, int32_t& size, bool report) {
    int64_t size64 = 0;
    const bool found = GetFileSize64ByName(name, size64, report);
    size = int32_t(std::min(size64, kMaxInt32));
    return found;
}

bool GetFileAgeEx(const QString& name, int32_t& age) {
    TWinFileInfo info;
    if (!WinGetFileInfo(name, &info) || (info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    age = UnixNsToFileDate(info.modifiedNs);
    return true;
}

int SetFileReadOnly(const QString& name, bool readOnly) {
    const uint32_t attributes = WinGetFileAttributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if (bool(attributes & FILE_ATTRIBUTE_READONLY) != readOnly)
        WinSetFileAttributes(name, readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                            : attributes & ~FILE_ATTRIBUTE_READONLY);
    return 0;
}

bool IsFileReadOnly(const QString& name) {
    const uint32_t attributes = WinGetFileAttributes(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool RenameFileEx(const QString& source, const QString& destination, bool replace,
                  uint32_t& error) {
    const bool ok = WinMoveFileEx(source, destination, replace);
    error = ok ? 0 : GetLastError();
    return ok;
}

bool RenameFileEx(const QString& source, const QString& destination, bool replace) {
    uint32_t error;
    return RenameFileEx(source, destination, replace, error);
}

void CopyFilePlain(const QString& source, const QString& destination, uint32_t& code,
                   QString& systemText) {
    if (!WinCopyFile(source, destination, false)) {
        code = GetLastError();
        systemText = SysErrorMessage(code);
        return;
    }
    code = 0;
    systemText.clear();
    if (GetDriveKindOfPath(source) == 1) SetFileReadOnly(destination, false);
}

bool CopyFileChecked(const QString& source, const QString& destination, bool report,
                     bool skipWhenEqual) {
    if (skipWhenEqual && FileExistsEx(destination) && !FileTimeSizeDiffers(source, destination))
        return true;
    uint32_t code = 0;
    QString systemText;
    CopyFilePlain(source, destination, code, systemText);
    if (code != 0 && report)
        ReportError(QStringLiteral("Fehler beim Kopieren von ") + source +
                        QStringLiteral(" nach ") + destination + QStringLiteral(" Fehlercode:") +
                        QString::number(code),
                    systemText);
    return code == 0;
}

bool FileTimeSizeDiffers(const QString& a, const QString& b) {
    int32_t dateA = 0, dateB = 0;
    int64_t sizeA = 0, sizeB = 0;
    if (!GetFileTimeSize64(a, dateA, sizeA, false) || !GetFileTimeSize64(b, dateB, sizeB, false))
        return true;
    return dateA != dateB || sizeA != sizeB;
}

void CopyFileIfDifferent(const QString& source, const QString& destination, uint32_t& code,
                         QString& message) {
    if (!FileExistsEx(destination) || FileTimeSizeDiffers(source, destination)) {
        CopyFilePlain(source, destination, code, message);
        return;
    }
    code = 0;
    message.clear();
}

int AppendTextLine(const QString& fileName, const QString& line) {
    THandle h = WinCreateFile(fileName, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        h = WinCreateFile(fileName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) return int(GetLastError());
    }
    const QByteArray bytes = TextToAnsiBytes(line) + QByteArray("\r\n");
    int result = 0;
    if (!WinSetFilePointerEx(h, 0, nullptr, FILE_END) ||
        FileBlockWrite(h, bytes.constData(), int32_t(bytes.size())) != bytes.size())
        result = int(GetLastError() ? GetLastError() : ERROR_WRITE_PROTECT);
    if (!WinCloseHandle(h) && result == 0) result = int(GetLastError());
    return result;
}

bool CreateEmptyFile(const QString& name) {
    const THandle h = WinCreateFile(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    return WinCloseHandle(h);
}

// ---- Handles -------------------------------------------------------------------------------

int32_t GetHandleFileSize(THandle handle) {
    int64_t size = 0;
    if (!WinGetFileSizeEx(handle, &size)) return -1;
    return int32_t(std::min(size, kMaxInt32));
}

bool GetHandleFileSize64(THandle handle, int64_t& size) { return WinGetFileSizeEx(handle, &size); }

uint32_t SetFileHandleDate(THandle handle, int32_t dosDate) {
    return WinSetFileTime(handle, FileDateToUnixNs(dosDate)) ? 0 : GetLastError();
}

uint32_t SetFileHandleDateNow(THandle handle) {
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return WinSetFileTime(handle, now) ? 0 : GetLastError();
}

int32_t FileBlockRead(THandle handle, void* buffer, int32_t n) {
    char* out = static_cast<char*>(buffer);
    int32_t total = 0;
    while (total < n) {
        uint32_t done = 0;
        if (!WinReadFile(handle, out + total, uint32_t(n - total), &done))
            return -int32_t(GetLastError());
        if (done == 0) break;
        total += int32_t(done);
    }
    return total;
}

int32_t FileBlockWrite(THandle handle, const void* buffer, int32_t n) {
    const char* in = static_cast<const char*>(buffer);
    int32_t total = 0;
    while (total < n) {
        uint32_t done = 0;
        if (!WinWriteFile(handle, in + total, uint32_t(n - total), &done))
            return -int32_t(GetLastError());
        if (done == 0) break;
        total += int32_t(done);
    }
    return total;
}

uint32_t LockFileExclusive(THandle handle, bool readOnly) {
    if (readOnly) return 0;
    // Tried without waiting and repeated in a network task, which gives up after its
    // time-out instead of hanging on a lock that is never released.
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([handle]() -> int32_t {
        return WinLockFileEx(handle, 0, 0x7FFFFFFFFFFFFFFELL, true, true) ? 0
                                                                          : int32_t(GetLastError());
    });
    try {
        task.Execute();
    } catch (const ETimeOutError&) {
    }
    return uint32_t(task.ErrorOfLastRun());
}

uint32_t UnlockFileExclusive(THandle handle, bool readOnly) {
    if (readOnly) return 0;
    return WinUnlockFile(handle, 0, 0x7FFFFFFFFFFFFFFELL) ? 0 : GetLastError();
}

// ---- Folders -------------------------------------------------------------------------------

bool MakeDirectory(const QString& folder) {
    QString f = folder;
    if (f.size() > 1 && EndsWithDelimiter(f)) f.chop(1);
    return WinCreateDirectory(f);
}

bool ForceDirectoryPath(const QString& path) {
    const QStringList segments = Segments(path);
    QString accumulated = !path.isEmpty() && IsDelimiter(path[0]) ? QStringLiteral("/") : QString();
    for (const QString& segment : segments) {
        if (segment.isEmpty()) continue;
        if (segment == QLatin1String(".") ||
            (segment.size() > 1 && segment[1] == QLatin1Char(':'))) {
            accumulated += segment;
            continue;
        }
        accumulated = CombinePath(accumulated, segment);
        int code;
        if (!DirectoryExistsEx(accumulated, code) && !MakeDirectory(accumulated)) return false;
    }
    return true;
}

void KillWholeDirSub(const QString& folder, QString& failure) {
    failure.clear();
    if (folder.trimmed().isEmpty())
        throw EArgumentException(QStringLiteral("KillWholeDirSub s=\"") + folder +
                                 QStringLiteral("\" not allowed."));
    QString f = folder;
    if (!f.endsWith(QLatin1Char(':')) && !EndsWithDelimiter(f)) f += kSlash;
    KillFolder(f, failure, false, true);
}

void KillDirContents(const QString& folder, QString& failure) {
    failure.clear();
    if (folder.trimmed().isEmpty())
        throw EArgumentException(QStringLiteral("KillDirContents aPath=\"") + folder +
                                 QStringLiteral("\" not allowed."));
    QString f = folder;
    if (!EndsWithDelimiter(f)) f += kSlash;
    KillFolder(f, failure, true, false);
}

// ---- Paths ---------------------------------------------------------------------------------

QString IncludeBackslash(const QString& folder) {
    if (folder.isEmpty()) return QStringLiteral("./");
    if (folder.contains(QLatin1Char('*')) || folder.contains(QLatin1Char('?')) ||
        folder.endsWith(QLatin1Char(':')) || EndsWithDelimiter(folder))
        return folder;
    return folder + kSlash;
}

QString CombinePath(const QString& folder, const QString& name) {
    QString result = folder;
    if (!result.isEmpty() && !EndsWithDelimiter(result)) result += kSlash;
    result += name;
    result.replace(kBackslash, kSlash);
    qsizetype at;
    while ((at = result.indexOf(QStringLiteral("//"), 1)) >= 0) result.remove(at, 1);
    return result;
}

QString ExtractDirPart(const QString& path) {
    QString dir, name, ext;
    SplitFileName(path, dir, name, ext);
    return dir;
}

QString ExtractNamePart(const QString& path) {
    QString dir, name, ext;
    SplitFileName(path, dir, name, ext);
    return name;
}

QString ExtractParentPath(const QString& path) {
    const QStringList segments = Segments(path);
    QString result;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        result = CombinePath(result, segments[i].trimmed());
        if (result.isEmpty()) result = kSlash;
    }
    if (result.isEmpty()) result = kSlash;
    if (result.size() == 2 && result[1] == QLatin1Char(':')) result += kSlash;
    return result;
}

QString ExtractLastPathSegment(const QString& path) { return Segments(path).last(); }

bool PathStartsWith(const QString& prefix, const QString& path) {
    if (prefix.isEmpty() || path.isEmpty()) return false;
    QString p = prefix.toUpper(), s = path.toUpper();
    p.replace(kBackslash, kSlash);
    s.replace(kBackslash, kSlash);
    return s.startsWith(p);
}

uint8_t GetDriveKind(QChar letter) {
    const QChar upper = letter.toUpper();
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z')) return 0;
    const int index = upper.unicode() - 'A';
    const uint8_t cached = gDriveKindCache[index].load(std::memory_order_relaxed);
    if (cached != 255) return cached;
    const uint8_t kind =
        DriveKindOfType(WinGetDriveType(QString(upper) + QStringLiteral(":\\")), index < 2);
    gDriveKindCache[index].store(kind, std::memory_order_relaxed);
    return kind;
}

uint8_t GetDriveKind(char letter) { return GetDriveKind(QLatin1Char(letter)); }

uint8_t GetDriveKindOfPath(const QString& path) {
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) return GetDriveKind(path[0]);
    return DriveKindOfType(WinGetDriveType(path), false);
}

// ---- Environment, time, streams ------------------------------------------------------------

QString GetEnvironmentVar(const QString& name) {
    return qEnvironmentVariable(name.toLocal8Bit().constData()).left(255);
}

QString GetTimestampText() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + two(d.month()) +
           two(d.day()) + two(t.hour()) + two(t.minute()) + two(t.second()) + two(t.msec());
}

bool CompareStreams(TStream* stream1, TStream* stream2) {
    if (!stream1) throw EArgumentException(QStringLiteral("aStream1 is not assigned"));
    if (!stream2) throw EArgumentException(QStringLiteral("aStream2 is not assigned"));
    const int64_t size = stream1->Size();
    if (size != stream2->Size()) return false;
    const int64_t position1 = stream1->Position(), position2 = stream2->Position();
    stream1->SetPosition(0);
    stream2->SetPosition(0);
    char block1[4096], block2[4096];
    bool same = true;
    while (same && stream1->Position() < size) {
        const int64_t n1 = stream1->Read(block1, sizeof block1);
        const int64_t n2 = stream2->Read(block2, sizeof block2);
        if (n1 <= 0 || n2 < n1 || std::memcmp(block1, block2, size_t(n1)) != 0) same = false;
    }
    stream1->SetPosition(position1);
    stream2->SetPosition(position2);
    return same;
}
