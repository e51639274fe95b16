#pragma once
// The seams of the file layer that tests replace: the clock that retry loops wait on, the
// fault hook through which a test makes a chosen file operation fail with a chosen Windows
// error code, the observer that sees every change a file operation made (the power-cut
// test layer, platform/win/test_PowerCut.h, records them), and the share a test puts under a
// folder (platform/win/test_Share.h).

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// A monotonic clock with a sleep. Retry loops read Seconds() and wait with Sleep(), never
// with the system calls directly, so a test can run a 30 s time-out in no time.
class IWinClock {
public:
    virtual ~IWinClock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double Seconds() = 0;
    // Waits about this long (a fake clock just advances).
    virtual void Sleep(double seconds) = 0;
};

// The clock in use: the real monotonic clock unless a test installed another.
std::shared_ptr<IWinClock> WinClock();
// Installs a clock (nullptr restores the real one); answers the previous one, nullptr when
// it was the real clock.
std::shared_ptr<IWinClock> SetWinClock(std::shared_ptr<IWinClock> clock);

// A clock that stands still until slept on or advanced. Thread-safe.
class TManualClock : public IWinClock {
public:
    TManualClock();
    double Seconds() override;
    void Sleep(double seconds) override;
    void Advance(double seconds);
    // Total time slept through this clock.
    double Slept();

private:
    struct State;
    std::shared_ptr<State> fState;
};

// Installs a clock for a scope and restores the previous one.
class TScopedWinClock {
public:
    explicit TScopedWinClock(std::shared_ptr<IWinClock> clock)
        : fPrevious(SetWinClock(std::move(clock))) {}
    ~TScopedWinClock() { SetWinClock(fPrevious); }
    TScopedWinClock(const TScopedWinClock&) = delete;
    TScopedWinClock& operator=(const TScopedWinClock&) = delete;

private:
    std::shared_ptr<IWinClock> fPrevious;
};

// The kinds of file operation the fault hook sees.
enum class TWinFileOp {
    Any,  // matches every kind in FailWinFileOperation
    Open,
    Read,
    Write,
    Seek,
    Size,
    Truncate,
    Flush,
    Lock,
    Delete,
    Rename,
    Copy,
    Find,
    Attributes,
    SetTime,
    CreateDir,
    RemoveDir,
};

// Asked before every file operation with its kind and path (empty for handle operations);
// an answer other than 0 makes the operation fail with that Windows error code and do
// nothing.
using TWinFaultHook = std::function<uint32_t(TWinFileOp op, const QString& path)>;
// Installs a hook (an empty one removes it); answers the previous one.
TWinFaultHook SetWinFaultHook(TWinFaultHook hook);

// Convenience over the hook: the nth operation of that kind from now on (1 = the next
// one) fails with code, and so do the `times - 1` operations of that kind after it.
// Only operations whose path contains pathPart count (empty: all).
void FailWinFileOperation(int nth, uint32_t code, TWinFileOp op = TWinFileOp::Any, int times = 1,
                          const QString& pathPart = QString());
// Removes the hook and every planned fault.
void ClearWinFileFaults();

// A change a file operation made, told after it succeeded. Handle events name the
// descriptor, name events the paths as resolved (WinNativePath).
enum class TWinFileEventKind {
    Created,      // path: a new file, fd its descriptor
    Write,        // fd: length bytes of data written at offset
    Resize,       // fd: the file cut or extended to offset bytes (extended with zeros)
    FlushFile,    // fd: the file's data and size are on the disk
    FlushRange,   // fd: the mapped pages of length bytes from offset are on the disk
    FlushFolder,  // path: the folder's entries (creates, renames, removes) are on the disk
    Rename,       // path renamed to path2, replacing what path2 named
    Delete,       // path removed
};
struct TWinFileEvent {
    TWinFileEventKind kind;
    int fd = -1;
    QString path, path2;
    int64_t offset = 0, length = 0;
    const void* data = nullptr;
};
using TWinFileObserver = std::function<void(const TWinFileEvent& event)>;
// Installs an observer (an empty one removes it); answers the previous one. It is called on
// the thread of the operation, after it.
TWinFileObserver SetWinFileObserver(TWinFileObserver observer);

// Whether the flush calls reach the disk (true unless a test turned them off). A test that
// models the disk itself, as the power-cut layer does, needs them only told.
bool WinFlushesReachDisk();
void SetWinFlushesReachDisk(bool on);

// A network share as a test models it, asked by the layer for every path it works on: whether
// the byte-range locks of a handle on the path reach the file's other clients, and whether a
// rename or a removal the layer is about to make is refused (with an errno).
class IWinShare {
public:
    virtual ~IWinShare() = default;
    // False: the handle's locks and share checks succeed without holding anything, as on a
    // share whose locks stay on the client that took them.
    virtual bool LocksSeen(const QString& path) = 0;
    // 0, or the errno for a rename from to (to may exist) / the removal of path.
    virtual int RefuseRename(const QString& from, const QString& to) = 0;
    virtual int RefuseRemove(const QString& path) = 0;
    // The mount table (/proc/self/mountinfo) as it stands with the share: the table read.
    virtual QByteArray MountTable(const QByteArray& table) { return table; }
    // 0, or the errno every operation through a handle opened on path fails with. serial
    // numbers the process's opens in their order (detail::WinHandlesOpened), so that a share
    // can lose the handles open at one moment for good while new ones work.
    virtual int FailHandle(const QString& path, uint64_t serial) {
        (void)path;
        (void)serial;
        return 0;
    }
    // False: an exclusive create of a file at path reaches the server as a plain one, which
    // opens and empties a file that exists (a FUSE SMB client does so for a name it has not
    // looked up yet); a folder's creation stays exclusive.
    virtual bool CreatesExclusively(const QString& path) {
        (void)path;
        return true;
    }
    // The errno the share's client answers for a look-up of path by name that the server
    // answered with err (0: found): a client may keep a "not found" for a while.
    virtual int LookUp(const QString& path, int err) {
        (void)path;
        return err;
    }
    // The client's answer for path's size, time and number, given the server's (st): it may
    // answer a file's size and time from its cache unless fromServer (a stat with
    // AT_STATX_FORCE_SYNC), and number a folder anew.
    virtual void Attributes(const QString& path, bool fromServer, struct stat& st) {
        (void)path;
        (void)fromServer;
        (void)st;
    }
};
// Installs a share (nullptr: none, every path local); answers the previous one.
std::shared_ptr<IWinShare> SetWinShare(std::shared_ptr<IWinShare> share);

namespace detail {
// The serial of the last handle the file layer opened (0 before the first).
uint64_t WinHandlesOpened();
// The share installed, or nullptr.
std::shared_ptr<IWinShare> WinShare();
// 0, or the code the seam wants this operation to fail with (also set as last error).
uint32_t WinFault(TWinFileOp op, const QString& path);
// Whether an observer is installed, and telling it.
bool WinObserved();
void WinTell(const TWinFileEvent& event);
}  // namespace detail
