#pragma once
// A network share under a folder, for tests, as sshfs, a FUSE SMB client or a Windows share
// answers the file layer (through its share seam, WinSeams.h):
// - byte-range locks stay with the client that took them: every handle on the folder is its
//   own client, so a lock or a share mode of one handle holds nothing against another (two
//   file layers on one folder stand for two workstations whose locks do not meet);
// - a rename over a file, or the removal of one, that one of this process's own descriptors or
//   mappings holds open is refused with EBUSY, as an SMB share answers;
// - the folder can be replaced by an empty one between open and save, as a share that drops
//   from under its mount point leaves the local folder below it.
// While a TTestShare lives it is the layer's share; it puts back the one before.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/win/WinSeams.h"

class TTestShare {
public:
    explicit TTestShare(const QString& folder) : fShare(std::make_shared<Share>()) {
        fShare->folder = QDir::cleanPath(folder);
        fPrevious = SetWinShare(fShare);
    }
    ~TTestShare() { SetWinShare(fPrevious); }
    TTestShare(const TTestShare&) = delete;
    TTestShare& operator=(const TTestShare&) = delete;

    // Whether the locks of handles on the folder reach other handles (default: no).
    void SetLocksSeen(bool on) { fShare->Set(&Share::locksSeen, on); }
    // Whether a held file is refused a rename over it or a removal (default: yes).
    void SetBusyWhileOpen(bool on) { fShare->Set(&Share::busyWhileOpen, on); }

    // The folder as the share left it: what it held moved to a folder beside it (answered),
    // an empty one in its place.
    QString ReplaceFolderByEmpty() {
        const QString gone = fShare->folder + QStringLiteral(".gone");
        QDir().rename(fShare->folder, gone);
        QDir().mkpath(fShare->folder);
        return gone;
    }

    // What the share refused so far: "rename <from> -> <to>" or "remove <path>".
    QStringList Refused() const {
        std::lock_guard lock(fShare->mutex);
        return fShare->refused;
    }

    // Whether one of this process's descriptors or mappings holds the file.
    static bool HeldOpen(const QString& path) {
        struct stat target;
        if (stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISREG(target.st_mode))
            return false;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System)) {
            struct stat st;
            const QByteArray link = QFile::encodeName(fds.filePath(fd));
            if (stat(link.constData(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino)
                return true;
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) return false;
        const QByteArray device = QByteArray::number(major(target.st_dev), 16).rightJustified(2, '0') +
                                  ':' +
                                  QByteArray::number(minor(target.st_dev), 16).rightJustified(2, '0');
        const QByteArray inode = QByteArray::number(qulonglong(target.st_ino));
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 5 && f[3] == device && f[4] == inode) return true;
        }
        return false;
    }

private:
    struct Share : IWinShare {
        std::mutex mutex;
        QString folder;
        bool locksSeen = false;
        bool busyWhileOpen = true;
        QStringList refused;

        void Set(bool Share::*flag, bool on) {
            std::lock_guard lock(mutex);
            this->*flag = on;
        }
        bool On(const QString& path) const {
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
            return Refuse(to, QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to);
        }
        int RefuseRemove(const QString& path) override {
            return Refuse(path, QStringLiteral("remove ") + path);
        }
    };

    std::shared_ptr<Share> fShare;
    std::shared_ptr<IWinShare> fPrevious;
};
