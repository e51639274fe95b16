/*
 * Reads and saves whole files that may lie on a share, and turns their bytes into text. The
 * network variants hand a task one attempt as a callback that answers 0 when done or an error code
 * when the attempt failed, and a second callback that supplies the time-out exception from the
 * last code noted. A save takes the folder's writer lock first, then rotates the backups, then
 * writes. The single-attempt read goes without the task and throws at the first failure.
 */
#include "storage/files/XmlFileIO.h"

#include <QStringDecoder>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/ShareLock.h"

namespace xmlfileio {

namespace {

// Reads an open handle to its end; the Windows error of a failed read, else 0.
uint32_t ReadHandle(THandle h, QByteArray& bytes) {
    int64_t size = 0;
    if (!WinGetFileSizeEx(h, &size)) return GetLastError();
    bytes.resize(qsizetype(size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        uint32_t n = 0;
        // One call asks for at most 16 MiB, so the count fits the 32-bit parameter: a 40 MiB file
        // takes reads of 16, 16 and 8.
        const uint32_t want = uint32_t(std::min<qsizetype>(bytes.size() - done, 1 << 24));
        if (!WinReadFile(h, bytes.data() + done, want, &n)) return GetLastError();
        if (n == 0) break;
        done += n;
    }
    // The file may end before the size asked for at the start; the unfilled tail of the buffer
    // must not reach the caller.
    bytes.truncate(done);
    return 0;
}

// Builds the exception without throwing it, since the task's error event hands it back as a value.
std::exception_ptr TimeOut(const QString& text, const QString& fileName, uint32_t code) {
    return std::make_exception_ptr(EFileTimeOutError(text + QLatin1Char('"') + fileName +
                                                         QStringLiteral("\", last error was :") +
                                                         SysErrorMessageOnPath(code, fileName),
                                                     code));
}

}  // namespace

bool FileExists(const QString& fileName) { return !fileName.isEmpty() && FileExistsEx(fileName); }

bool MoveAside(const QString& fileName) {
    return RenameFileEx(fileName, fileName + QStringLiteral(".err"), true);
}

// Returns true once the file was read. False goes with allowNotFound and a missing file, and
// errorCode then still tells which part was not found.
bool ReadWholeFileNet(const QString& fileName, bool allowNotFound, QByteArray& bytes,
                      uint32_t& errorCode) {
    bool read = false;
    errorCode = 0;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(fileName);
    task.SetAccessMode(tFcbNetOpenAccessMode::Read);
    task.SetOnDoTaskEvent([&]() -> int32_t {
        const THandle h = WinCreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (h == INVALID_HANDLE_VALUE) {
            errorCode = GetLastError();
            // Waiting does not help where the caller accepts a missing file, so the loop ends
            // here; without allowNotFound the code goes back to the task like any other failure.
            if (allowNotFound &&
                (errorCode == ERROR_FILE_NOT_FOUND || errorCode == ERROR_PATH_NOT_FOUND))
                task.SetAbortLoop(true);
            return int32_t(errorCode);
        }
        errorCode = ReadHandle(h, bytes);
        // Closed before either way out below, as the next attempt opens a handle of its own.
        WinCloseHandle(h);
        // A share that stopped answering mid-read is read again once it answers.
        if (errorCode != 0 && IsNetworkError(errorCode)) return int32_t(errorCode);
        if (errorCode != 0)
            throw EReadError(QStringLiteral("Cannot read file \"") + fileName +
                             QStringLiteral("\": ") + SysErrorMessage(errorCode));
        read = true;
        return 0;
    });
    task.SetOnErrorEvent([&] {
        return TimeOut(QStringLiteral("Timeout while opening file "), fileName, errorCode);
    });
    task.Execute();
    return read;
}

QByteArray ReadWholeFileNet(const QString& fileName) {
    QByteArray bytes;
    uint32_t code = 0;
    ReadWholeFileNet(fileName, false, bytes, code);
    return bytes;
}

QByteArray ReadWholeFileOnce(const QString& fileName) {
    const THandle h = WinCreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError(QStringLiteral("Cannot open file \"") + fileName +
                          QStringLiteral("\". ") + SysErrorMessage(GetLastError()));
    QByteArray bytes;
    const uint32_t code = ReadHandle(h, bytes);
    WinCloseHandle(h);
    if (code != 0)
        throw EReadError(QStringLiteral("Cannot read file \"") + fileName + QStringLiteral("\": ") +
                         SysErrorMessageOnPath(code, fileName));
    return bytes;
}

// A byte order mark decides first, then valid UTF-8, and the ANSI code page takes the rest: in
// "M\xE4rz" the E4 starts a sequence that "r" does not continue, so the text is read as ANSI.
QString DecodeTextFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith("\xEF\xBB\xBF")) {
        // Tells UTF-32 from UTF-16 too, as both little-endian marks begin with FF FE.
        const auto enc = QStringConverter::encodingForData(bytes);
        QStringDecoder dec(enc.value_or(QStringConverter::Utf8));
        QString s = dec(bytes);
        if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
        return s;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString s = utf8(bytes);
    if (!utf8.hasError()) return s;
    return AnsiBytesToText(bytes);
}

void SaveWholeFileNet(const QString& fileName, const QByteArray& bytes, bool rotateBackups,
                      bool failOnMissingFolder, SaveTimeOutText timeOutText) {
    // Held until the function returns or throws, so it covers the rotation and every attempt. When
    // it cannot be taken it raises before any backup has moved.
    TShareWriteLock share(fileName);
    // Rotating inside the retry loop would push the current file through every backup.
    if (rotateBackups) RotateBackupFiles(fileName);
    uint32_t code = 0;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(fileName);
    task.SetAccessMode(tFcbNetOpenAccessMode::Write);
    task.SetOnDoTaskEvent([&]() -> int32_t {
        if (WinSaveFileAtomic(fileName, bytes)) return 0;
        code = GetLastError();
        // A failure that left no error code would return 0, which the task takes for a finished
        // save.
        if (code == 0) code = ERROR_ACCESS_DENIED;
        if (failOnMissingFolder && code == ERROR_PATH_NOT_FOUND)
            throw Exception(SysErrorMessage(code));
        return int32_t(code);
    });
    task.SetOnErrorEvent([&] {
        return TimeOut(timeOutText == SaveTimeOutText::Opening
                           ? QStringLiteral("Timeout while opening file ")
                           : QStringLiteral("Timeout while trying to write data to "),
                       fileName, code);
    });
    task.Execute();
}

}  // namespace xmlfileio
