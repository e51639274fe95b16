/*
 * Repeats file operations until they succeed, are given up or run out of time, and builds the
 * network file functions on that loop. Each function puts its operation into a callback that
 * answers 0 or an error code; Execute calls it, pauses, and at the time-out raises the exception
 * that RunNetTask had prepared. A callback ends the loop early by setting AbortLoop, and the code
 * it answered stays in ErrorOfLastRun for the caller. Reads, conditional copies and the backup
 * rotation are composed from these functions, while the share stream opens its file once, without
 * the loop. The intervals and dialog hooks are shared by all tasks of the process.
 */
#include "storage/files/NetDialogTriggeringTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <algorithm>
#include <utility>

#include "foundation/Basics.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/winlog.h"
#include "platform/win/WinFolders.h"
#include "storage/files/BufferedFileStream.h"

// Both hooks are called on the thread that runs Execute, which need not be the UI thread.
TShowNetWaitDialogHook OnShowNetWaitDialog;
THideNetWaitDialogHook OnHideNetWaitDialog;

namespace {

constexpr double kDefaultTimeOutInterval = 30.0;
constexpr double kDefaultGuiUpdateTime = 1.0;
constexpr double kDefaultShowGuiTimeout = 3.0;
// While the dialog is up, the pause wakes this often to keep the UI answering.
constexpr double kPumpStep = 0.02;
constexpr int kNetLogLevel = 83;

// Tasks read these at every check rather than copying them at the start, so a change also affects
// a task already running.
double gTimeOutInterval = kDefaultTimeOutInterval;
double gGuiUpdateTime = kDefaultGuiUpdateTime;
double gShowGuiTimeout = kDefaultShowGuiTimeout;

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// False when there is no application object, so a program without one just sleeps through its
// pauses.
bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs one task for a network operation whose time-out is an EFileTimeOutError.
void RunNetTask(tNetDialogTriggeringTask& task, const QString& dialogName,
                std::function<EFileTimeOutError(const tNetDialogTriggeringTask&)> error) {
    task.SetFileNameToBeShownInDlg(dialogName);
    // Wraps the builder's result in an exception_ptr, so that Execute can rethrow it as
    // EFileTimeOutError without knowing that type.
    task.SetOnErrorEvent(
        [&task, error = std::move(error)] { return std::make_exception_ptr(error(task)); });
    task.Execute();
}

// The system text of the last attempt; a share that cannot be reached is named.
QString LastErrorText(const tNetDialogTriggeringTask& task, const QString& path) {
    return SysErrorMessageOnPath(uint32_t(task.ErrorOfLastRun()), path);
}

EFileTimeOutError TimeSizeTimeOut(const tNetDialogTriggeringTask& t, const QString& fileName) {
    return EFileTimeOutError(
        QStringLiteral("Timeout while trying to get timestamp and size of file ") +
            Quoted(fileName) + QStringLiteral(", last error was :") + LastErrorText(t, fileName),
        {{fileName, QStringLiteral("path of file to be analyzed")}}, uint32_t(t.ErrorOfLastRun()));
}

void GetTimeSizeNet(const QString& fileName, int32_t& date, int64_t& size, bool fatalBreak) {
    tNetDialogTriggeringTask task;
    // Any code other than 0 is retried until the time-out, as nothing here sets AbortLoop;
    // GetFileInfoNet, in contrast, gives up on errors that are not network errors.
    task.SetOnDoTaskEvent([&]() -> int32_t {
        int code = 0;
        GetFileTimeSize64(fileName, date, size, fatalBreak, &code);
        return code;
    });
    RunNetTask(task, fileName,
               [&](const tNetDialogTriggeringTask& t) { return TimeSizeTimeOut(t, fileName); });
}

}  // namespace

void RaiseIfFolder(const QString& fileName) {
    const uint32_t attributes = WinGetFileAttributes(fileName);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be excluded
    // first or a missing name would pass for a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ENotAFile(QStringLiteral("Error opening file ") + fileName +
                        QStringLiteral(": not a file, a folder of that name."));
}

// ---- Settings ------------------------------------------------------------------------------

double tNetDialogTriggeringTaskConfig::TimeOutInterval() { return gTimeOutInterval; }
void tNetDialogTriggeringTaskConfig::SetTimeOutInterval(double s) { gTimeOutInterval = s; }
double tNetDialogTriggeringTaskConfig::GuiUpdateTime() { return gGuiUpdateTime; }
void tNetDialogTriggeringTaskConfig::SetGuiUpdateTime(double s) { gGuiUpdateTime = s; }
double tNetDialogTriggeringTaskConfig::ShowGuiTimeout() { return gShowGuiTimeout; }
void tNetDialogTriggeringTaskConfig::SetShowGuiTimeout(double s) { gShowGuiTimeout = s; }
void tNetDialogTriggeringTaskConfig::ResetTimeOutInterval() {
    gTimeOutInterval = kDefaultTimeOutInterval;
}
void tNetDialogTriggeringTaskConfig::ResetGuiUpdateTime() {
    gGuiUpdateTime = kDefaultGuiUpdateTime;
}
void tNetDialogTriggeringTaskConfig::ResetShowGuiTimeout() {
    gShowGuiTimeout = kDefaultShowGuiTimeout;
}

void RegisterNetworkFilesModule() {
    RegisterModule({QStringLiteral("NetworkFiles"),
                    [] {
                        tNetDialogTriggeringTaskConfig::ResetTimeOutInterval();
                        tNetDialogTriggeringTaskConfig::ResetGuiUpdateTime();
                        tNetDialogTriggeringTaskConfig::ResetShowGuiTimeout();
                    },
                    {},
                    {},
                    0});
}

// Settles the code the caller already has, and starts a task only if a network error remains and
// replacement was not refused. An exception from step or replaceLost passes through to the caller;
// only the task's own time-out is turned into a returned code.
uint32_t RetryWhileShareUnreachable(const QString& fileName, tFcbNetOpenAccessMode mode,
                                    uint32_t firstCode, const std::function<uint32_t()>& step,
                                    const std::function<TLostHandle()>& replaceLost) {
    bool refused = false;
    // Gives a lost handle its chance to be replaced. The result of the repeated step is returned
    // as it is, not settled again, so each attempt replaces the handle at most once.
    const auto settle = [&](uint32_t e) {
        if (!replaceLost || e == 0 || !IsNetworkError(e)) return e;
        switch (replaceLost()) {
            case TLostHandle::Replaced:
                return step();
            case TLostHandle::Refused:
                refused = true;
                break;
            case TLostHandle::NotLost:
                break;
        }
        return e;
    };
    uint32_t code = settle(firstCode);
    if (code == 0 || !IsNetworkError(code) || refused) return code;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(fileName);
    task.SetAccessMode(mode);
    bool first = true;  // the attempt made before
    task.SetOnDoTaskEvent([&]() -> int32_t {
        // The first run answers with the code already known instead of doing the step again, so
        // Execute pauses before the step is repeated.
        if (!std::exchange(first, false)) code = settle(step());
        // Waiting brings a refused handle back no more.
        if (refused) task.SetAbortLoop(true);
        // The task loops only on network errors. Any other code is answered as 0 to end the loop,
        // while code keeps the real value for the return below.
        return IsNetworkError(code) ? int32_t(code) : 0;
    });
    // No OnErrorEvent is set on this task, so the time-out arrives as ETimeOutError and can be
    // told from whatever step raises.
    try {
        task.Execute();
    } catch (const ETimeOutError&) {
        // The code of the last attempt is the answer.
    }
    return code;
}

// ---- The task ------------------------------------------------------------------------------

void tNetDialogTriggeringTask::Pause(bool dialogShown) {
    const auto clock = WinClock();
    const double start = clock->Seconds();
    // Events are pumped only while the dialog is up and on the thread that owns the application
    // object; otherwise the pause is slept through.
    const bool pump = dialogShown && OnUiThread();
    const double pause = fPauseBetweenAttempts > 0 ? fPauseBetweenAttempts : gGuiUpdateTime;
    for (;;) {
        // Measured from the start of the pause, so time spent in event handlers counts too. A 1 s
        // pause takes up to about 50 sleeps of 0.02 s when pumping, and normally a single one when
        // not.
        const double left = pause - (clock->Seconds() - start);
        // A sleep may end early; remainders below a millisecond are rounding, not worth another.
        if (left < 0.001) break;
        if (pump) QCoreApplication::processEvents();
        clock->Sleep(pump ? std::min(left, kPumpStep) : left);
    }
}

// The attempt runs on the calling thread, and the time-out is looked at only between attempts: one
// that blocks for long is not interrupted, and if it then succeeds, Execute returns normally
// however late it is.
void tNetDialogTriggeringTask::Execute() {
    // Cleared here, so AbortLoop has an effect only when it is set during the run, usually by the
    // attempt itself.
    fAbortLoop = false;
    fErrorOfLastRun = 0;
    fErrorMessageOfLastRun.clear();
    const auto clock = WinClock();
    const double start = clock->Seconds();
    bool shown = false;
    // Clears shown after hiding, so the call from HideOnExit does nothing when the dialog was
    // already taken down before a throw.
    auto hide = [&shown] {
        if (shown && OnHideNetWaitDialog) OnHideNetWaitDialog();
        shown = false;
    };
    // A dialog must not outlive the task, also when an attempt raises.
    struct HideOnExit {
        decltype(hide)& fn;
        ~HideOnExit() { fn(); }
    } hideOnExit{hide};

    bool first = true;
    do {
        if (!first) {
            Pause(shown);
            // Checked after the pause and before the next attempt. With a limit of 30 s, pauses of
            // 4 s and attempts that fail at once, attempts start at 0, 4, ... 28 s and the error
            // is raised at 32 s.
            if (clock->Seconds() - start > gTimeOutInterval) {
                // The dialog goes before the exception is built, so the builder does not run
                // behind it.
                hide();
                if (fOnErrorEvent) std::rethrow_exception(fOnErrorEvent());
                throw ETimeOutError(QStringLiteral("Timeout while trying to do task."));
            }
        }
        first = false;
        // With both callbacks set, this one wins and the second is never called. It gives no
        // message, so the dialog gets the text cleared at the start unless the attempt sets one.
        if (fOnDoTaskEvent) {
            fErrorOfLastRun = fOnDoTaskEvent();
        } else if (fOnDoTaskEvent2) {
            tTaskErrorCodeAndMessage result;
            fOnDoTaskEvent2(result);
            fErrorOfLastRun = int32_t(result.ErrorCode);
            fErrorMessageOfLastRun = result.Message;
        } else {
            hide();
            throw ENoTaskDefinedError(QStringLiteral("No task specified."));
        }
        // Looked at after a failed attempt, never during one. With a threshold of 3 s, pauses of 2
        // s and instant failures, the dialog comes after the attempt at 4 s. An attempt that sets
        // AbortLoop brings up no dialog.
        if (fErrorOfLastRun != 0 && !fAbortLoop && OnShowNetWaitDialog && !shown &&
            clock->Seconds() - start > gShowGuiTimeout) {
            // Set before the hook is called, so the dialog is also hidden if the hook raises.
            shown = true;
            OnShowNetWaitDialog(fFileNameToBeShownInDlg, fErrorOfLastRun, fAccessMode,
                                fErrorMessageOfLastRun);
        }
    } while (fErrorOfLastRun != 0 && !fAbortLoop);
}

// ---- Network operations --------------------------------------------------------------------

void EraseFileNet(const QString& path) {
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([&]() -> int32_t {
        int ioResult = 0;
        EraseFileEx(path, ioResult);
        return ioResult;
    });
    RunNetTask(task, path, [&](const tNetDialogTriggeringTask& t) {
        return EFileTimeOutError(QStringLiteral("Timeout while erasing file ") + Quoted(path) +
                                     QStringLiteral(", last error was :") + LastErrorText(t, path),
                                 {{path, QStringLiteral("path of file to be erased")}},
                                 uint32_t(t.ErrorOfLastRun()));
    });
}

void GetFileTimeSizeNet(const QString& fileName, int32_t& date, int32_t& size, bool FatalBreak) {
    int64_t size64 = 0;
    GetTimeSizeNet(fileName, date, size64, FatalBreak);
    // Clamped rather than truncated: a file of 3221225472 bytes is given as 2147483647, where a
    // plain cast would turn negative.
    size = int32_t(std::min<int64_t>(size64, 2147483647));
}

void GetFileTimeSize64Net(const QString& fileName, int32_t& date, int64_t& size, bool FatalBreak) {
    GetTimeSizeNet(fileName, date, size, FatalBreak);
}

void RenameFileNet(const QString& sourcename, const QString& destname, bool aReplaceExisting) {
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([&]() -> int32_t {
        uint32_t error = 0;
        RenameFileEx(sourcename, destname, aReplaceExisting, error);
        return int32_t(error);
    });
    // The dialog names the destination, but the share in the error text is looked up from the
    // source path.
    RunNetTask(task, destname, [&](const tNetDialogTriggeringTask& t) {
        return EFileTimeOutError(
            QStringLiteral("Timeout while renaming file ") + Quoted(sourcename) +
                QStringLiteral(" to ") + Quoted(destname) + QStringLiteral(", last error was :") +
                LastErrorText(t, sourcename),
            {{sourcename, QStringLiteral("source file path of file to be renamed")},
             {destname, QStringLiteral("destination file path of file to be renamed")}},
            uint32_t(t.ErrorOfLastRun()));
    });
}

bool GetFileInfoNet(const QString& fileName, TWinFileInfo& info) {
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([&]() -> int32_t {
        if (WinGetFileInfo(fileName, &info)) return 0;
        const uint32_t code = LastErrorOr(ERROR_ACCESS_DENIED);
        // Only an unreachable share is worth waiting for. For other errors Execute returns
        // normally with the code kept, and the function answers False.
        if (!IsNetworkError(code)) task.SetAbortLoop(true);
        return int32_t(code);
    });
    RunNetTask(task, fileName,
               [&](const tNetDialogTriggeringTask& t) { return TimeSizeTimeOut(t, fileName); });
    return task.ErrorOfLastRun() == 0;
}

THandle GetReadonlyHandleNet(const QString& aPath, uint32_t& lastError) {
    // Stays invalid unless an attempt succeeds, so a task ended by AbortLoop returns an invalid
    // handle together with its code.
    THandle handle = INVALID_HANDLE_VALUE;
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([&]() -> int32_t {
        handle = WinCreateFile(aPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (handle != INVALID_HANDLE_VALUE) return 0;
        const uint32_t code = GetLastError();
        // Waiting does not help against a missing file or folder. Other errors, such as a sharing
        // violation while somebody writes the file, are retried.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) task.SetAbortLoop(true);
        return int32_t(code);
    });
    RunNetTask(task, aPath, [&](const tNetDialogTriggeringTask& t) {
        return EFileTimeOutError(
            QStringLiteral("Timeout while opening file ") + Quoted(aPath) +
                QStringLiteral(", last error was :") + LastErrorText(t, aPath),
            QList<TNetPathDescriptor>{
                {aPath, QStringLiteral("path of file to get read only handle from")}});
    });
    lastError = uint32_t(task.ErrorOfLastRun());
    return handle;
}

void CopyFileNet(const QString& sourcename, const QString& Destname) {
    // Shared by the attempts and the error builder, so it lives outside both; the time-out message
    // is put together from it.
    QString systemText;
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([&]() -> int32_t {
        uint32_t code = 0;
        CopyFilePlain(sourcename, Destname, code, systemText);
        return int32_t(code);
    });
    RunNetTask(task, Destname, [&](const tNetDialogTriggeringTask& t) {
        return EFileTimeOutError(
            QStringLiteral("Timeout while trying to copy ") + Quoted(sourcename) +
                QStringLiteral(" to ") + Quoted(Destname) + QStringLiteral(", last error was :") +
                systemText + WinShareUnreachableText(uint32_t(t.ErrorOfLastRun()), Destname),
            {{sourcename, QStringLiteral("source file path of file to be copied")},
             {Destname, QStringLiteral("destination file path of file to be copied to")}},
            uint32_t(t.ErrorOfLastRun()));
    });
}

void CopyFileNetIfChanged(const QString& source, const QString& destination) {
    if (FileExistsEx(destination)) {
        int32_t sourceDate = 0, sourceSize = 0, destDate = 0, destSize = 0;
        GetFileTimeSizeNet(source, sourceDate, sourceSize);
        GetFileTimeSizeNet(destination, destDate, destSize);
        // Date and size alone decide; the contents are not compared. Each of the two queries is a
        // task of its own and may wait up to the full time-out.
        if (sourceDate == destDate && sourceSize == destSize) return;
    }
    CopyFileNet(source, destination);
}

bool ReadFile(const QString& fileName, int32_t n, void* buffer, bool report) {
    uint32_t code = 0;
    const THandle handle = GetReadonlyHandleNet(fileName, code);
    if (handle != INVALID_HANDLE_VALUE) {
        const int32_t read = FileBlockRead(handle, buffer, n);
        // Closed before the result is looked at, so success and failure both release the handle.
        WinCloseHandle(handle);
        if (read >= 0) {
            SendLogLine(QStringLiteral("SUCCESS ReadFile FileName:") + fileName +
                            QStringLiteral(" CurrentDir: ") +
                            QDir::toNativeSeparators(QDir::currentPath()),
                        kNetLogLevel);
            return true;
        }
        // FileBlockRead answers a failure as a negated error code: -5 becomes 5. Zero or more is
        // the count of bytes read, and a short count is still a success.
        code = uint32_t(-read);
    }
    // Reached both when no handle was obtained and when the read failed; code comes from whichever
    // of the two it was.
    SendLogLine(
        QStringLiteral("ReadFile: Error in FileBlockRead - Errorcode: ") + QString::number(code),
        kNetLogLevel);
    if (report)
        ReportError(QStringLiteral("Error reading from ") + Quoted(fileName) + QStringLiteral(". "),
                    QStringLiteral("ErrorCode: ") + QString::number(code));
    return false;
}

bool ReadFileOfSize(const QString& fileName, int32_t n, void* buffer, bool report) {
    int32_t size = 0;
    // Asked first, so a file of another length leaves the buffer untouched. A mismatch answers
    // False without an error report from here, even with report set.
    if (!GetFileSizeByName(fileName, size, report) || size != n) return false;
    return ReadFile(fileName, n, buffer, report);
}

// ---- Backups -------------------------------------------------------------------------------

void RotateBackupFiles(const QString& fileName) {
    const QString bak = fileName + QStringLiteral(".bak");
    const QString bk1 = fileName + QStringLiteral(".bk1");
    const QString bk2 = fileName + QStringLiteral(".bk2");
    // Oldest first, so each backup is passed on before it is overwritten. With versions 4, 3, 2, 1
    // in the file, .bak, .bk1 and .bk2, the backups end as 4, 3, 2; in reverse order version 4
    // would land in all three.
    const std::pair<QString, QString> steps[] = {{bk1, bk2}, {bak, bk1}, {fileName, bak}};
    for (const auto& [source, target] : steps) {
        // A read-only backup would refuse to be overwritten, so the attribute is taken off before
        // the copy.
        if (IsFileReadOnly(target)) SetFileReadOnly(target, false);
        // A missing source is skipped, so the first rotation of a new file creates just its .bak.
        if (FileExistsEx(source)) CopyFileNetIfChanged(source, target);
    }
}

bool RestoreBackup(const QString& fileName) {
    // From newest to oldest, the reverse of the order in which RotateBackupFiles passes them on.
    for (const char* suffix : {".bak", ".bk1", ".bk2"}) {
        const QString backup = fileName + QLatin1String(suffix);
        if (!FileExistsEx(backup)) continue;
        // The file being replaced may be read-only, which would stop the copy.
        SetFileReadOnly(fileName, false);
        CopyFileChecked(backup, fileName, true, false);
        return true;
    }
    return false;
}

// ---- tNetShareFileStream -------------------------------------------------------------------

tNetShareFileStream::tNetShareFileStream(const QString& fileName,
                                         tNetShareFileStreamSettings settings)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(fileName) {
    // Tests one bit of the or'ed settings: 6 holds AllowInvalidHandle (2) and OnlyOpenExisting
    // (4), which gives a read-only open of an existing file, shared with nobody, whose failure is
    // left in LastError.
    auto has = [settings](tNetShareFileStreamSetting s) { return (settings & uint8_t(s)) != 0; };
    uint32_t access = GENERIC_READ;
    uint32_t disposition = OPEN_EXISTING;
    // Without OnlyOpenExisting the stream starts empty: an existing file loses its contents and a
    // missing one is created.
    if (!has(tNetShareFileStreamSetting::OnlyOpenExisting)) {
        access = GENERIC_READ | GENERIC_WRITE;
        // TRUNCATE_EXISTING needs write access, which the line above grants. CREATE_NEW fails if
        // the file has appeared since the check, rather than overwriting it.
        disposition = FileExistsEx(fileName) ? TRUNCATE_EXISTING : CREATE_NEW;
    }
    // Makes a difference only together with OnlyOpenExisting, as the other case already has both
    // rights.
    if (has(tNetShareFileStreamSetting::EnsureReadWriteAccess))
        access = GENERIC_READ | GENERIC_WRITE;
    // With 0 nobody else can open the file while the stream holds it; AllowRead lets others in,
    // for reading only.
    const uint32_t share = has(tNetShareFileStreamSetting::AllowRead) ? FILE_SHARE_READ : 0;
    fHandle = WinCreateFile(fileName, access, share, disposition);
    if (fHandle == INVALID_HANDLE_VALUE) {
        // Fetched right after the failed open, before another call can replace the thread's last
        // error.
        fLastError = int32_t(GetLastError());
        if (!has(tNetShareFileStreamSetting::AllowInvalidHandle))
            throw ENetShareFileException(QStringLiteral("Cannot open file ") + fileName +
                                             QStringLiteral(": ") +
                                             SysErrorMessage(uint32_t(fLastError)),
                                         uint32_t(fLastError));
    }
}

tNetShareFileStream::~tNetShareFileStream() {
    // The handle is invalid here when AllowInvalidHandle let a failed open through; there is then
    // nothing to close.
    if (fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}
