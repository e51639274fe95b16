/*
 * Wraps the Win file calls in small path, file and folder operations that answer with a bool, a
 * byte count or an error code. The path helpers work on text alone and the other routines build on
 * them: ForceDirectoryPath, for one, grows its path with CombinePath and tests each level with
 * DirectoryExistsEx. Deleting a tree recurses between KillFolder and KillWholeDirSub, which share
 * one failure text that stops every level once it is filled. The state kept between calls is the
 * per-letter cache of drive kinds.
 */
#include "platform/win/FileRoutines.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPath.h"

namespace {

constexpr int kSearchMask = 255;
constexpr int kSearchMaskAll = 511;

const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

bool IsDelimiter(QChar c) { return c == kBackslash || c == kSlash; }

bool EndsWithDelimiter(const QString& s) { return !s.isEmpty() && IsDelimiter(s.back()); }

// Empty parts are kept: "/a/" gives "", "a" and "". ExtractParentPath needs the empty first part
// to recognise an absolute path.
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

// 255 marks a letter not asked about yet. DriveKindOfType answers 0 to 6, so the mark cannot clash
// with a kind, and 0 (unknown) is cached like the others.
std::atomic<uint8_t> gDriveKindCache[26] = {255, 255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255};

// Expects folder to end in a delimiter or ":", since names are appended to it directly. The first
// failure ends the loop here and, through the shared text, in the calling levels, so entries
// deleted before it stay deleted. With fileCodes false only files directly in this folder are
// reported without their code; subfolders go through KillWholeDirSub, which passes true.
void KillFolder(const QString& folder, QString& failure, bool keepFolder, bool fileCodes) {
    TSearchRec rec;
    int code = FindFirstSafe(folder + QStringLiteral("*.*"), kSearchMaskAll, rec);
    while (code == 0 && failure.isEmpty()) {
        const QString name = rec.Name;
        // Following "." or ".." would recurse into this folder again or climb into its parent.
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            const bool isLink = (rec.Attr & faSymLink) != 0;
            if ((rec.Attr & faDirectory) && !isLink) {
                // This clears failure on entry, which loses nothing because the loop runs only
                // while it is empty.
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
    // The search ends before the folder is removed, as an open search can keep a folder in use on
    // Windows.
    FindCloseSafe(rec);
    // A name ending in ":" has no folder of its own to remove, so only its contents go.
    if (keepFolder || !failure.isEmpty() || !EndsWithDelimiter(folder)) return;
    const QString bare = folder.left(folder.size() - 1);
    if (!WinRemoveDirectory(bare)) failure = bare + QStringLiteral(" (%1)").arg(GetLastError());
}

}  // namespace

int FindFirstSafe(const QString& path, int attributes, TSearchRec& rec) {
    rec = TSearchRec();
    return FindFirst(path, attributes, rec);
}

int FindNextSafe(TSearchRec& rec) { return FindNext(rec); }

void FindCloseSafe(TSearchRec& rec) { FindClose(rec); }

// The search is closed whether or not it found something, so callers have nothing to release.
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
    // A drive root such as "C:/" is judged by its disk size instead of a search: a total of 0 or a
    // failed query means it does not exist. code stays 0 for both answers, so only the return
    // value tells them apart. "C:" without a delimiter takes the search below.
    if (f.size() == 3 && f[0].isLetter() && f[1] == QLatin1Char(':') && IsDelimiter(f[2])) {
        int64_t total = 0;
        return WinGetDiskFreeSpaceEx(f, nullptr, &total) && total > 0;
    }
    TSearchRec rec;
    code = FindFirstSafe(f + QStringLiteral("*.*"), kSearchMask, rec);
    FindCloseSafe(rec);
    // ERROR_NO_MORE_FILES means the folder was reached but held no match, so an empty folder still
    // counts as existing.
    return code == 0 || code == int(ERROR_NO_MORE_FILES);
}

bool EraseFileEx(const QString& name, int& ioResult) {
    ioResult = WinDeleteFile(name) ? 0 : int(GetLastError());
    return ioResult == 0;
}

bool EraseFileEx(const QString& name) {
    int ioResult;
    return EraseFileEx(name, ioResult);
}

bool EraseFileIfExists(const QString& name) { return FileExistsEx(name) && EraseFileEx(name); }

int AppendTextLine(const QString& fileName, const QString& line) {
    THandle h = WinCreateFile(fileName, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        h = WinCreateFile(fileName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) return int(GetLastError());
    }
    const QByteArray bytes = TextToAnsiBytes(line) + QByteArray("\r\n");
    int result = 0;
    // A negative count (failed call) and a short one both differ from the size. A short write may
    // leave no last error, and ERROR_WRITE_PROTECT then keeps the result from reading as success.
    if (!WinSetFilePointerEx(h, 0, nullptr, FILE_END) ||
        FileBlockWrite(h, bytes.constData(), int32_t(bytes.size())) != bytes.size())
        result = int(GetLastError() ? GetLastError() : ERROR_WRITE_PROTECT);
    // A failed close is reported too, but never replaces the code of an earlier write error.
    if (!WinCloseHandle(h) && result == 0) result = int(GetLastError());
    return result;
}

bool CreateEmptyFile(const QString& name) {
    const THandle h = WinCreateFile(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    return WinCloseHandle(h);
}

// Loops because one call may move fewer bytes than asked. With n = 100 and calls that give 60 and
// then 0, the result is 60, so a short count means the end of the data. An error discards the
// count of the bytes already moved and returns only the negative code.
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

// The length test keeps a lone "/" whole instead of turning it into an empty name.
bool MakeDirectory(const QString& folder) {
    QString f = folder;
    if (f.size() > 1 && EndsWithDelimiter(f)) f.chop(1);
    return WinCreateDirectory(f);
}

// Tests and creates level by level: "C:/x/y" takes "C:" over untested, then handles "C:/x" and
// "C:/x/y". Levels made before a failure stay, and an empty path succeeds without doing anything.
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
    // Without this check an empty name would get a delimiter below and become "/", the root. Names
    // of blanks alone are refused as well.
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

QString IncludeBackslash(const QString& folder) {
    // A bare "/" would name the root, so an empty folder becomes the current one.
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
    // The search starts at index 1, so a leading "//" survives: "//srv//a" becomes "//srv/a". One
    // character goes per pass, which also shrinks longer runs such as "a///b" to "a/b".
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

// Joins all segments but the last: "/a/b" gives "/a", "C:\x" gives "C:/" and a lone "a" gives "/".
// A trailing delimiter counts as an empty last segment, so "/a/b/" gives "/a/b".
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

// The split yields at least one element even for an empty path, so last() has something to return.
// A path ending in a delimiter gives an empty text.
QString ExtractLastPathSegment(const QString& path) { return Segments(path).last(); }

// Compares characters, not whole segments: "C:\ab" is a prefix of "c:/abc".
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
    // A mapped letter is looked up on each call and bypasses the cache, so a stored kind cannot
    // hide a mapping.
    if (uint8_t mapped = 0; WinDriveRoot(upper, nullptr, &mapped)) return mapped;
    // Relaxed order is enough because each entry stands alone; threads that meet an unset entry
    // together merely repeat the query.
    const uint8_t cached = gDriveKindCache[index].load(std::memory_order_relaxed);
    if (cached != 255) return cached;
    const uint8_t kind =
        DriveKindOfType(WinGetDriveType(QString(upper) + QStringLiteral(":\\")), index < 2);
    gDriveKindCache[index].store(kind, std::memory_order_relaxed);
    return kind;
}

uint8_t GetDriveKind(char letter) { return GetDriveKind(QLatin1Char(letter)); }

// Without a letter there is no floppy case, so a removable drive gives 5 here, never 3, and
// nothing is cached.
uint8_t GetDriveKindOfPath(const QString& path) {
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) return GetDriveKind(path[0]);
    return DriveKindOfType(WinGetDriveType(path), false);
}

QString GetEnvironmentVar(const QString& name) {
    return qEnvironmentVariable(name.toLocal8Bit().constData()).left(255);
}

QString GetTimestampText() {
    // Date and time come from one reading, so they cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The width is a minimum: 5 ms gives "05" and 123 ms gives "123", so the whole text has 16 or
    // 17 characters.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + two(d.month()) +
           two(d.day()) + two(t.hour()) + two(t.minute()) + two(t.second()) + two(t.msec());
}

// "C:\a\b.tar.gz" gives "C:\a\", "b.tar" and ".gz"; the three parts joined give the input back.
// Without a delimiter slash ends at -1 and the path is empty. The dot is sought only behind the
// last delimiter, so a dot in a folder name is no extension, while ".cfg" is all extension with an
// empty name.
void SplitFileName(const QString& fileName, QString& path, QString& name, QString& extension) {
    qsizetype slash = fileName.size() - 1;
    while (slash >= 0 && fileName[slash] != u'/' && fileName[slash] != u'\\') --slash;
    path = fileName.left(slash + 1);
    const QString file = fileName.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    name = dot < 0 ? file : file.left(dot);
    extension = dot < 0 ? QString() : file.mid(dot);
}
