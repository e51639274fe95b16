#pragma once
// The network task: repeats one file operation until it succeeds or a time-out passes, so
// that a share that answers late or a file a colleague holds open costs a wait and not an
// error. On it stand the network operations (names ending in Net), the whole-file reads,
// the backup rotation and the share stream.
//
// Waits run on the clock of platform/win/WinSeams.h: tests shorten or fake them.

#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/rtl/SysUtils.h"
#include "platform/win/FileStream.h"
#include "platform/win/WinFile.h"

enum class tFcbNetOpenAccessMode : uint8_t { Unspecified, Read, Write };

// One path of a failed network operation and the role it played.
struct TNetPathDescriptor {
    QString Path;
    QString Description;
};

// The time-out of a network operation.
class EFileTimeOutError : public Exception {
public:
    explicit EFileTimeOutError(const QString& message) : Exception(message) {}
    EFileTimeOutError(const QString& message, uint32_t lastError)
        : Exception(message), fLastError(lastError) {}
    EFileTimeOutError(const QString& message, QList<TNetPathDescriptor> failingPathes,
                      uint32_t lastError)
        : Exception(message), fLastError(lastError), fFailingPathes(std::move(failingPathes)) {}
    EFileTimeOutError(const QString& message, QList<TNetPathDescriptor> failingPathes)
        : Exception(message), fFailingPathes(std::move(failingPathes)) {}
    QString ClassName() const override { return QStringLiteral("EFileTimeOutError"); }

    uint32_t lastError() const { return fLastError; }
    const QList<TNetPathDescriptor>& FailingPathes() const { return fFailingPathes; }

private:
    uint32_t fLastError = 0;
    QList<TNetPathDescriptor> fFailingPathes;
};

// "Timeout while trying to do task."
KARVELL_DECLARE_EXCEPTION(ETimeOutError, Exception);
// A folder stands where a file is opened: no wait can mend that.
KARVELL_DECLARE_EXCEPTION(ENotAFile, EInOutError);
// Raises ENotAFile ("Error opening file <name>: not a file, a folder of that name.") when a
// folder has the name.
void RaiseIfFolder(const QString& fileName);
// "No task specified."
KARVELL_DECLARE_EXCEPTION(ENoTaskDefinedError, Exception);

// Builds the exception raised at the time-out.
using tTimeOutErrorOccured = std::function<std::exception_ptr()>;
// One attempt: 0 on success, else an error code.
using tOnDoTaskEvent = std::function<int32_t()>;
struct tTaskErrorCodeAndMessage {
    uint32_t ErrorCode = 0;
    QString Message;
};
// An attempt that also gives a message.
using tOnDoTaskEvent2 = std::function<void(tTaskErrorCodeAndMessage& result)>;

// The process-wide settings of every task, in seconds.
class tNetDialogTriggeringTaskConfig {
public:
    static double TimeOutInterval();  // 30.0
    static void SetTimeOutInterval(double seconds);
    static double GuiUpdateTime();  // 1.0: the pause between attempts
    static void SetGuiUpdateTime(double seconds);
    static double ShowGuiTimeout();  // 3.0: the wait dialog appears after this
    static void SetShowGuiTimeout(double seconds);
    static void ResetTimeOutInterval();
    static void ResetGuiUpdateTime();
    static void ResetShowGuiTimeout();
};

// The wait-dialog hooks: empty unless a UI installs them before the first file operation.
using TShowNetWaitDialogHook = std::function<void(const QString& fileName, int32_t errorCode,
                                                  tFcbNetOpenAccessMode mode, const QString& msg)>;
using THideNetWaitDialogHook = std::function<void()>;
extern TShowNetWaitDialogHook OnShowNetWaitDialog;
extern THideNetWaitDialogHook OnHideNetWaitDialog;

// One operation, run once with Execute. The first attempt runs at once; after a failed
// attempt the task pauses GuiUpdateTime (sleeping in short steps, and pumping the UI's
// events only on the UI thread while the dialog is shown), and raises the time-out error
// in the pause that ends after TimeOutInterval. The dialog is shown at most once, after the
// first failed attempt that ends after ShowGuiTimeout, and hidden before Execute ends.
class tNetDialogTriggeringTask {
public:
    tNetDialogTriggeringTask() = default;
    tNetDialogTriggeringTask(const tNetDialogTriggeringTask&) = delete;
    tNetDialogTriggeringTask& operator=(const tNetDialogTriggeringTask&) = delete;

    // Returns when an attempt gave 0 or set AbortLoop; raises the time-out exception
    // (OnErrorEvent's, else ETimeOutError), ENoTaskDefinedError, or what an attempt raised.
    void Execute();

    const tTimeOutErrorOccured& OnErrorEvent() const { return fOnErrorEvent; }
    void SetOnErrorEvent(tTimeOutErrorOccured e) { fOnErrorEvent = std::move(e); }
    const tOnDoTaskEvent& OnDoTaskEvent() const { return fOnDoTaskEvent; }
    void SetOnDoTaskEvent(tOnDoTaskEvent e) { fOnDoTaskEvent = std::move(e); }
    const tOnDoTaskEvent2& OnDoTaskEvent2() const { return fOnDoTaskEvent2; }
    void SetOnDoTaskEvent2(tOnDoTaskEvent2 e) { fOnDoTaskEvent2 = std::move(e); }
    const QString& FileNameToBeShownInDlg() const { return fFileNameToBeShownInDlg; }
    void SetFileNameToBeShownInDlg(const QString& name) { fFileNameToBeShownInDlg = name; }
    int32_t ErrorOfLastRun() const { return fErrorOfLastRun; }
    void SetErrorOfLastRun(int32_t code) { fErrorOfLastRun = code; }
    tFcbNetOpenAccessMode AccessMode() const { return fAccessMode; }
    void SetAccessMode(tFcbNetOpenAccessMode mode) { fAccessMode = mode; }
    bool AbortLoop() const { return fAbortLoop; }
    void SetAbortLoop(bool abort) { fAbortLoop = abort; }
    const QString& ErrorMessageOfLastRun() const { return fErrorMessageOfLastRun; }
    void SetErrorMessageOfLastRun(const QString& msg) { fErrorMessageOfLastRun = msg; }
    // The pause between attempts, for a wait that must notice the end of another's hold sooner
    // than GuiUpdateTime (the default, when not set or not positive).
    double PauseBetweenAttempts() const { return fPauseBetweenAttempts; }
    void SetPauseBetweenAttempts(double seconds) { fPauseBetweenAttempts = seconds; }

private:
    void Pause(bool dialogShown);

    tTimeOutErrorOccured fOnErrorEvent;
    tOnDoTaskEvent fOnDoTaskEvent;
    tOnDoTaskEvent2 fOnDoTaskEvent2;
    QString fFileNameToBeShownInDlg;
    int32_t fErrorOfLastRun = 0;
    tFcbNetOpenAccessMode fAccessMode = tFcbNetOpenAccessMode::Unspecified;
    bool fAbortLoop = false;
    QString fErrorMessageOfLastRun;
    double fPauseBetweenAttempts = 0;
};

// Registers the module "NetworkFiles", whose start resets the three task settings.
void RegisterNetworkFilesModule();

// What a file answers when asked to replace a handle the share lost for good (ESTALE once it
// reconnected): it still works (NotLost: the share is just away), a new one was opened by name,
// or it may not be replaced (what went with the lost one, or another file under the name).
enum class TLostHandle { NotLost, Replaced, Refused };

// A step on a file that met a share which cannot be reached now (firstCode, IsNetworkError):
// step (0 or a Windows code) is done again under a task whose dialog names fileName, while it
// answers a network error; answers its last code, a network error at the time-out. Only for
// steps that may be done twice (an open, a read, a write of the same bytes, a cut), never a
// flush: one that failed may have dropped what it was to write. With replaceLost, a step
// through a handle is for a handle the share may have lost for good, which no wait brings
// back: each network error asks replaceLost first; a replaced handle does the step again at
// once, a refused one ends the step with its code, without the wait.
uint32_t RetryWhileShareUnreachable(const QString& fileName, tFcbNetOpenAccessMode mode,
                                    uint32_t firstCode, const std::function<uint32_t()>& step,
                                    const std::function<TLostHandle()>& replaceLost = {});

// ---- Network operations: each retries until success or EFileTimeOutError ------------------

void EraseFileNet(const QString& path);
// Date (DOS) and size (at most 2147483647) of a file; with FatalBreak every failed attempt
// is also reported through ReportError.
void GetFileTimeSizeNet(const QString& fileName, int32_t& date, int32_t& size,
                        bool FatalBreak = false);
void GetFileTimeSize64Net(const QString& fileName, int32_t& date, int64_t& size,
                          bool FatalBreak = false);
void RenameFileNet(const QString& sourcename, const QString& destname, bool aReplaceExisting);
// The file's kind, size and date; False when it cannot be examined (a missing file or folder
// is an answer, not waited for). A share that cannot be reached now is waited for until the
// task's time-out: EFileTimeOutError "Timeout while trying to get timestamp and size of file
// "<name>", last error was :<system text>" naming the share.
bool GetFileInfoNet(const QString& fileName, TWinFileInfo& info);
// Opens an existing file for reading, sharing reading only. A missing file or folder ends
// the task at once: the invalid handle and code 2 or 3. The caller closes the handle.
THandle GetReadonlyHandleNet(const QString& aPath, uint32_t& lastError);
void CopyFileNet(const QString& sourcename, const QString& Destname);
// Copies unless the destination exists with the source's date and size.
void CopyFileNetIfChanged(const QString& source, const QString& destination);

// Reads up to n bytes of a file into buffer (True also when the file is shorter); logs and
// answers False when the file cannot be read, and with report also calls ReportError.
bool ReadFile(const QString& fileName, int32_t n, void* buffer, bool report);
// ReadFile, only when the file has exactly n bytes.
bool ReadFileOfSize(const QString& fileName, int32_t n, void* buffer, bool report);

// ---- Backups ---------------------------------------------------------------------------------

// Before a file is overwritten: ".bk1" -> ".bk2", ".bak" -> ".bk1", the file -> ".bak", each
// only when changed. Each copy goes through a temporary file, so a crash never leaves a
// torn backup.
void RotateBackupFiles(const QString& fileName);
// Copies the first of ".bak", ".bk1", ".bk2" that exists over the file; False when none.
bool RestoreBackup(const QString& fileName);

// ---- A stream on a share file with explicit sharing -----------------------------------------

enum class tNetShareFileStreamSetting : uint8_t {
    AllowRead = 1,
    AllowInvalidHandle = 2,
    OnlyOpenExisting = 4,
    EnsureReadWriteAccess = 8,
};
using tNetShareFileStreamSettings = uint8_t;  // or'ed tNetShareFileStreamSetting values
constexpr tNetShareFileStreamSettings operator|(tNetShareFileStreamSetting a,
                                                tNetShareFileStreamSetting b) {
    return uint8_t(a) | uint8_t(b);
}

class ENetShareFileException : public Exception {
public:
    ENetShareFileException(const QString& message, uint32_t errorCode)
        : Exception(message), fErrorCode(errorCode) {}
    QString ClassName() const override { return QStringLiteral("ENetShareFileException"); }
    uint32_t ErrorCode() const { return fErrorCode; }

private:
    uint32_t fErrorCode;
};

// Raises ENetShareFileException "Cannot open file <name>: <system text>" unless
// AllowInvalidHandle, which leaves an invalid handle and LastError to the caller.
class tNetShareFileStream : public THandleStream {
public:
    tNetShareFileStream(const QString& fileName, tNetShareFileStreamSettings settings);
    ~tNetShareFileStream() override;
    const QString& FileName() const { return FFileName; }
    int32_t LastError() const { return fLastError; }

private:
    QString FFileName;
    int32_t fLastError = 0;
};
