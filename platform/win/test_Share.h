#pragma once
// A network share under a folder, for tests, as sshfs, a FUSE SMB client or a Windows share
// answers the file layer (through its share seam, WinSeams.h):
// - byte-range locks stay with the client that took them: every handle on the folder is its
//   own client, so a lock or a share mode of one handle holds nothing against another (two
//   file layers on one folder stand for two workstations whose locks do not meet);
// - a rename over a file, or the removal of one, that a descriptor or mapping holds open is
//   refused with EBUSY, as an SMB share answers: one of this process, or of another process of
//   its group (a forked one standing for another workstation, which may only be reading it);
// - a rename can be made and answered as failed (a reply that came too late);
// - the folder can be the mount point of a share in the mount table (Mount);
// - the folder can be replaced by an empty one between open and save, as a share that drops
//   from under its mount point leaves the local folder below it (and leaves the mount table);
// - the link can drop: every operation below the folder, and every handle operation (the fault
//   hook names no path for those), fails with the Windows code of the errno such a share
//   answers (ENOTCONN of a FUSE client whose server is gone, EIO or ESTALE of one that
//   reconnects) until the clock the file layer waits on passes the time given, so a retry
//   loop meets a share that answers again;
// - a mapped page can fail to come in while the file keeps its size (SigbusOnMapping: the
//   kernel's SIGBUS for it, delivered to the calling thread);
// - the share can lose the handles open on it (LoseHandles), as a server that came back after
//   the link dropped knows them no more (ESTALE), while the files open again by name;
// - an exclusive create of a file can be made as a plain one (SetExclusiveCreates(false)), as
//   smbnetfs sends it for a name its client has not seen: it opens and empties the file there;
// - this workstation's client can cache what it was answered, as FUSE clients do (each off
//   until a test asks for it): the size and time of a file another workstation changed stay as
//   they were until a stat asks the server (AsOtherWorkstation), a name looked up and found
//   missing stays missing for a while (KeepMissingNames), and a folder is numbered anew at each
//   look-up (RenumberFolders).
// While a TTestShare lives it is the layer's share; it puts back the one before.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/win/WinError.h"
#include "platform/win/WinSeams.h"

class TTestShare {
public:
    explicit TTestShare(const QString& folder) : fShare(std::make_shared<Share>()) {
        fShare->folder = QDir::cleanPath(folder);
        fPrevious = SetWinShare(fShare);
    }
    ~TTestShare() {
        SetWinShare(fPrevious);
        if (fLinkHooked) SetWinFaultHook(std::move(fPreviousHook));
    }
    TTestShare(const TTestShare&) = delete;
    TTestShare& operator=(const TTestShare&) = delete;

    // Whether the locks of handles on the folder reach other handles (default: no).
    void SetLocksSeen(bool on) { fShare->Set(&Share::locksSeen, on); }
    // Whether a held file is refused a rename over it or a removal (default: yes).
    void SetBusyWhileOpen(bool on) { fShare->Set(&Share::busyWhileOpen, on); }
    // Whether an exclusive create of a file is refused where the file exists (default: yes).
    void SetExclusiveCreates(bool on) { fShare->Set(&Share::exclusiveCreates, on); }
    // Renames are made but answered with err (0: answered as made), as a client answers whose
    // reply came too late.
    void SetRenameMadeButAnswered(int err) {
        std::lock_guard lock(fShare->mutex);
        fShare->renameAnswer = err;
    }

    // The folder is the mount point of the share source (as "user@host:/srv/data") in the mount
    // table, until ReplaceFolderByEmpty.
    void Mount(const QString& source, const QString& type = QStringLiteral("fuse.sshfs")) {
        std::lock_guard lock(fShare->mutex);
        fShare->mountSource = source;
        fShare->mountType = type;
    }

    // The folder as the share left it: what it held moved to a folder beside it (answered),
    // an empty one in its place.
    QString ReplaceFolderByEmpty() {
        {
            std::lock_guard lock(fShare->mutex);
            fShare->mountSource.clear();
        }
        const QString gone = fShare->folder + QStringLiteral(".gone");
        QDir().rename(fShare->folder, gone);
        QDir().mkpath(fShare->folder);
        return gone;
    }

    // The link drops, answering err, and comes back once WinClock() has passed seconds from
    // then (never by default). It drops now, or mid-operation: at the next operation of kind
    // `at` on the share (a read after the open went through).
    void DropLink(int err, double seconds = std::numeric_limits<double>::infinity(),
                  TWinFileOp at = TWinFileOp::Any) {
        {
            std::lock_guard lock(fShare->mutex);
            fShare->linkErr = err;
            fShare->linkFor = seconds;
            fShare->linkAt = at;
            fShare->linkBackAt = at == TWinFileOp::Any
                                     ? WinClock()->Seconds() + seconds
                                     : -std::numeric_limits<double>::infinity();
        }
        if (fLinkHooked) return;
        fLinkHooked = true;
        fPreviousHook = SetWinFaultHook([share = fShare](TWinFileOp op, const QString& path) {
            if (!path.isEmpty() && !share->On(path)) return uint32_t(0);
            const double now = WinClock()->Seconds();
            std::lock_guard lock(share->mutex);
            if (share->linkErr == 0) return uint32_t(0);
            if (share->linkAt != TWinFileOp::Any && share->linkAt == op) {
                share->linkAt = TWinFileOp::Any;
                share->linkBackAt = now + share->linkFor;
            }
            return now < share->linkBackAt ? WinErrorFromErrno(share->linkErr) : uint32_t(0);
        });
    }
    void Reconnect() {
        std::lock_guard lock(fShare->mutex);
        fShare->linkErr = 0;
    }

    // Every handle open on the share now fails with err's code for good, operation after
    // operation; handles opened from now on work.
    void LoseHandles(int err = ESTALE) {
        std::lock_guard lock(fShare->mutex);
        fShare->lostErr = err;
        fShare->lostUpTo = detail::WinHandlesOpened();
    }

    // What `change` does, another workstation does: this one's client goes on answering the
    // size and time of every file it changed as they were before, until a stat that asks the
    // server (AT_STATX_FORCE_SYNC) for the file.
    void AsOtherWorkstation(const std::function<void()>& change) {
        std::map<QString, struct stat> before;
        QDirIterator it(fShare->folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st;
            if (lstat(QFile::encodeName(path).constData(), &st) == 0) before[path] = st;
        }
        fShare->Set(&Share::elsewhere, true);
        change();
        fShare->Set(&Share::elsewhere, false);
        std::lock_guard lock(fShare->mutex);
        for (const auto& [path, was] : before) {
            struct stat now;
            if (lstat(QFile::encodeName(path).constData(), &now) == 0 &&
                (now.st_size != was.st_size || Share::Ns(now) != Share::Ns(was)))
                fShare->cached[path] = was;
        }
    }
    // A name this client looked up and found missing stays missing for seconds on WinClock(),
    // also once renamed into place (smbnetfs: about 3 s); 0: not kept.
    void KeepMissingNames(double seconds) {
        std::lock_guard lock(fShare->mutex);
        fShare->missingFor = seconds;
        fShare->missing.clear();
    }
    // Each look-up of a folder answers a new inode number, as smbnetfs gives.
    void RenumberFolders(bool on) { fShare->Set(&Share::renumber, on); }

    // The SIGBUS of a read-in that failed for the page at address (the file keeps its size).
    static void SigbusOnMapping(const void* address) {
        siginfo_t info{};
        info.si_signo = SIGBUS;
        info.si_code = BUS_ADRERR;
        info.si_addr = const_cast<void*>(address);
        syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGBUS, &info);
    }
    // The same for the first page of every mapping of path in this process; answers how many.
    static int SigbusOnMappingsOf(const QString& path) {
        struct stat target;
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (stat(QFile::encodeName(path).constData(), &target) != 0 ||
            !maps.open(QIODevice::ReadOnly))
            return 0;
        int hit = 0;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 5 || f[3] != DeviceText(target) ||
                f[4] != QByteArray::number(qulonglong(target.st_ino)))
                continue;
            bool ok = false;
            const qulonglong start = f[0].left(f[0].indexOf('-')).toULongLong(&ok, 16);
            if (!ok) continue;
            SigbusOnMapping(reinterpret_cast<const void*>(uintptr_t(start)));
            ++hit;
        }
        return hit;
    }

    // What the share refused so far: "rename <from> -> <to>" or "remove <path>".
    QStringList Refused() const {
        std::lock_guard lock(fShare->mutex);
        return fShare->refused;
    }

    // Whether a descriptor or mapping of this process, or of another process of its group (the
    // forked processes of a test that stand for other workstations), holds the file.
    static bool HeldOpen(const QString& path) {
        struct stat target;
        if (stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISREG(target.st_mode))
            return false;
        if (HeldOpenBy(QStringLiteral("self"), target)) return true;
        const pid_t group = getpgrp();
        const QDir proc(QStringLiteral("/proc"));
        for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            if (pid.toInt(&number) == getpid() || !number) continue;
            QFile status(proc.filePath(pid) + QStringLiteral("/stat"));
            if (!status.open(QIODevice::ReadOnly)) continue;
            // "pid (name) state ppid pgrp ...": the name may hold spaces.
            const QByteArray line = status.readAll();
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 2 && f[2].toInt() == group && HeldOpenBy(pid, target)) return true;
        }
        return false;
    }

private:
    static bool HeldOpenBy(const QString& pid, const struct stat& target) {
        const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System)) {
            struct stat st;
            const QByteArray link = QFile::encodeName(fds.filePath(fd));
            if (stat(link.constData(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino)
                return true;
        }
        QFile maps(QStringLiteral("/proc/") + pid + QStringLiteral("/maps"));
        if (!maps.open(QIODevice::ReadOnly)) return false;
        const QByteArray device = DeviceText(target);
        const QByteArray inode = QByteArray::number(qulonglong(target.st_ino));
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 5 && f[3] == device && f[4] == inode) return true;
        }
        return false;
    }

    // The device of a file as /proc/self/maps writes it ("08:01").
    static QByteArray DeviceText(const struct stat& st) {
        return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
               QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0');
    }

    struct Share : IWinShare {
        std::mutex mutex;
        QString folder;
        bool locksSeen = false;
        bool busyWhileOpen = true;
        bool exclusiveCreates = true;
        int renameAnswer = 0;
        QStringList refused;
        int linkErr = 0;  // the errno of a link that is down, else 0
        double linkFor = 0;
        TWinFileOp linkAt = TWinFileOp::Any;  // the kind of operation it drops at, Any: dropped
        double linkBackAt = 0;
        QString mountSource, mountType;  // a source: mounted on the folder
        int lostErr = 0;        // the errno of the handles lost, else 0
        uint64_t lostUpTo = 0;  // the serial of the last handle lost

        // This workstation's client: the attributes of files others changed as it still
        // answers them, the names it answers missing (until when), a folder's last number.
        bool elsewhere = false;  // another workstation asks
        std::map<QString, struct stat> cached;
        double missingFor = 0;
        std::map<QString, double> missing;
        bool renumber = false;
        ino_t lastNumber = ino_t(1) << 40;

        static int64_t Ns(const struct stat& st) {
            return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }

        void Set(bool Share::*flag, bool on) {
            std::lock_guard lock(mutex);
            this->*flag = on;
        }
        bool On(const QString& name) const {
            // A name relative to the current folder is on the share as the file it names.
            const QString path =
                QDir::isAbsolutePath(name) ? name : QDir::cleanPath(QDir().absoluteFilePath(name));
            return path == folder || path.startsWith(folder + QLatin1Char('/'));
        }
        bool LocksSeen(const QString& path) override {
            std::lock_guard lock(mutex);
            return locksSeen || !On(path);
        }
        int Refuse(const QString& path, const QString& what) {
            std::lock_guard lock(mutex);
            if (!busyWhileOpen || !On(path) || !HeldOpen(path)) return 0;
            refused.append(what);
            return EBUSY;
        }
        int RefuseRename(const QString& from, const QString& to) override {
            if (const int refused =
                    Refuse(to, QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to))
                return refused;
            std::lock_guard lock(mutex);
            if (renameAnswer == 0 || !On(to)) return 0;
            ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
            return renameAnswer;
        }
        int RefuseRemove(const QString& path) override {
            return Refuse(path, QStringLiteral("remove ") + path);
        }
        QByteArray MountTable(const QByteArray& table) override {
            std::lock_guard lock(mutex);
            if (mountSource.isEmpty()) return table;
            // Blanks, tabs, newlines and backslashes come as octal escapes, as the kernel's.
            auto field = [](const QString& text) {
                QByteArray out;
                for (const char c : QFile::encodeName(text)) {
                    if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
                        out += '\\' + QByteArray::number(int(c), 8).rightJustified(3, '0');
                    else
                        out += c;
                }
                return out;
            };
            return table + "9999 1 0:999 / " + field(folder) + " rw,nosuid - " + field(mountType) +
                   ' ' + field(mountSource) + " rw\n";
        }
        bool CreatesExclusively(const QString& path) override {
            std::lock_guard lock(mutex);
            return exclusiveCreates || !On(path);
        }
        int FailHandle(const QString& path, uint64_t serial) override {
            std::lock_guard lock(mutex);
            return lostErr != 0 && serial <= lostUpTo && On(path) ? lostErr : 0;
        }
        int LookUp(const QString& name, int err) override {
            const double now = WinClock()->Seconds();
            const QString path = QDir::cleanPath(name);
            std::lock_guard lock(mutex);
            if (missingFor <= 0 || elsewhere || !On(path)) return err;
            const auto it = missing.find(path);
            if (it != missing.end() && now < it->second) return ENOENT;
            if (err == ENOENT) missing[path] = now + missingFor;
            return err;
        }
        void Attributes(const QString& name, bool fromServer, struct stat& st) override {
            const QString path = QDir::cleanPath(name);
            std::lock_guard lock(mutex);
            if (elsewhere || !On(path)) return;
            if (S_ISDIR(st.st_mode) && renumber) st.st_ino = ++lastNumber;
            const auto it = cached.find(path);
            if (it == cached.end()) return;
            if (fromServer) {
                cached.erase(it);
                return;
            }
            st.st_size = it->second.st_size;
            st.st_mtim = it->second.st_mtim;
        }
    };

    std::shared_ptr<Share> fShare;
    std::shared_ptr<IWinShare> fPrevious;
    bool fLinkHooked = false;
    TWinFaultHook fPreviousHook;
};
