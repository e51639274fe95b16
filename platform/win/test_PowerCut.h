#pragma once
// A power cut under the file layer, for tests, as SQLite's crash-test file system and LevelDB's
// fault-injection environment make one. TPowerCut watches a folder through the layer's observer
// (WinSeams.h) while a writer works in it, and keeps a model of what the disk holds: a change
// reaches the disk only when flushed (WinFlushFileBuffers: a file's data and size;
// WinFlushViewOfFile: a range of its pages; WinFlushFolder: the names in a folder). Afterwards
// ForEachCut rebuilds, for points of the run (after each operation), disks that a power cut
// there could leave, in a folder of their own, for the program's readers to open:
// - of the changes not yet flushed, an arbitrary subset reaches the disk, in the order made:
//   a write call whole, a resize, and a page changed through a mapping (seen by comparing the
//   file with the model at each operation);
// - of the name changes (create, rename, delete) not yet flushed, the first k do, any k, as a
//   file system that journals its names keeps them in order.
// The first two disks of a point keep none and all of these; the others are random subsets.
// CI cuts at some points; KARVELL_POWER_CUTS=N cuts at every point, N disks each.
// While it watches, flushes are only told (SetWinFlushesReachDisk(false)): the model is the disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/win/WinSeams.h"

namespace powercut {

constexpr int64_t kPage = 4096;

// One change not yet on the disk: bytes written at an offset (a write call or a page), or a
// new size.
struct TUnit {
    bool resize = false;
    int64_t offset = 0;
    QByteArray bytes;
    static TUnit Bytes(int64_t offset, QByteArray bytes) {
        return {false, offset, std::move(bytes)};
    }
    static TUnit Size(int64_t size) { return {true, size, {}}; }
};

// What a file holds on the disk, and its changes since.
struct TFileModel {
    QByteArray durable;
    std::vector<TUnit> pending;
};

// What the model records, in order.
struct TStep {
    enum Kind { kUnit, kFlushFile, kFlushRange, kName, kFlushFolder, kAck, kPoint } kind = kPoint;
    int file = -1;
    TUnit unit;
    int64_t offset = 0, length = 0;
    // Names: to names file, or (file -1) the name goes; from, when set, goes with it (a rename).
    QString name, from, folder;

    static TStep Mark(Kind kind) { return Of(kind, -1); }
    static TStep Change(int file, TUnit unit) {
        TStep s = Of(kUnit, file);
        s.unit = std::move(unit);
        return s;
    }
    static TStep Flush(int file) { return Of(kFlushFile, file); }
    static TStep FlushPages(int file, int64_t offset, int64_t length) {
        TStep s = Of(kFlushRange, file);
        s.offset = offset;
        s.length = length;
        return s;
    }
    static TStep Names(int file, const QString& name, const QString& from = QString());
    static TStep FlushNames(const QString& folder) {
        TStep s = Of(kFlushFolder, -1);
        s.folder = folder;
        return s;
    }

private:
    static TStep Of(Kind kind, int file) {
        TStep s;
        s.kind = kind;
        s.file = file;
        return s;
    }
};

inline QString FolderOfName(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

inline TStep TStep::Names(int file, const QString& name, const QString& from) {
    TStep s = Of(kName, file);
    s.name = name;
    s.from = from;
    s.folder = FolderOfName(name);
    return s;
}

inline void Apply(QByteArray& bytes, const TUnit& u) {
    if (u.resize) {
        bytes.resize(qsizetype(u.offset), '\0');
        return;
    }
    if (bytes.size() < u.offset + u.bytes.size()) bytes.resize(u.offset + u.bytes.size(), '\0');
    std::copy(u.bytes.begin(), u.bytes.end(), bytes.begin() + u.offset);
}

// The disk as the steps so far left it: durable files and names, and what is still pending.
struct TDisk {
    std::vector<TFileModel> files;
    std::map<QString, int> names;  // durable
    std::vector<TStep> pendingNames;
    int acknowledged = 0;

    void Step(const TStep& s) {
        switch (s.kind) {
            case TStep::kUnit:
                files[size_t(s.file)].pending.push_back(s.unit);
                break;
            case TStep::kFlushFile: {
                TFileModel& f = files[size_t(s.file)];
                for (const TUnit& u : f.pending) Apply(f.durable, u);
                f.pending.clear();
                break;
            }
            case TStep::kFlushRange:
                FlushRange(files[size_t(s.file)], s.offset, s.length);
                break;
            case TStep::kName:
                pendingNames.push_back(s);
                break;
            case TStep::kFlushFolder: {
                std::vector<TStep> rest;
                for (const TStep& n : pendingNames) {
                    if (FolderOfName(n.name) == s.folder)
                        Name(names, n);
                    else
                        rest.push_back(n);
                }
                pendingNames = rest;
                break;
            }
            case TStep::kAck:
                ++acknowledged;
                break;
            case TStep::kPoint:
                break;
        }
    }

    static void Name(std::map<QString, int>& names, const TStep& n) {
        if (!n.from.isEmpty()) names.erase(n.from);
        if (n.file < 0)
            names.erase(n.name);
        else
            names[n.name] = n.file;
    }

    // The pages of the range are on the disk: what the file held there then is durable, and the
    // pending changes keep only what lies outside it. The size stays as it was on the disk.
    static void FlushRange(TFileModel& f, int64_t offset, int64_t length) {
        QByteArray now = f.durable;
        for (const TUnit& u : f.pending) Apply(now, u);
        const int64_t end = std::min<int64_t>(offset + length, f.durable.size());
        for (int64_t i = std::max<int64_t>(offset, 0); i < end; ++i)
            f.durable[qsizetype(i)] = now[qsizetype(i)];
        std::vector<TUnit> kept;
        for (const TUnit& u : f.pending) {
            if (u.resize) {
                kept.push_back(u);
                continue;
            }
            const int64_t a = u.offset, b = u.offset + u.bytes.size();
            if (a < offset) kept.push_back(TUnit::Bytes(a, u.bytes.left(std::min(b, offset) - a)));
            if (b > offset + length) {
                const int64_t from = std::max(a, offset + length);
                kept.push_back(TUnit::Bytes(from, u.bytes.mid(from - a)));
            }
        }
        f.pending = kept;
    }

    // Writes the disk a power cut leaves into folder, keeping pending changes as variant says.
    // A file with a name in links gets its content there and is linked into folder, so that it
    // keeps its inode (files name the inode of others, as a journal its data file).
    void Cut(uint64_t variant, const QString& folder, const std::vector<QString>& links) const {
        std::mt19937_64 random(variant * 0x9E3779B97F4A7C15ull + 1);
        const auto keep = [&] { return variant == 1 || (variant > 1 && (random() & 1)); };
        std::map<QString, int> cut = names;
        size_t prefix = variant == 0 ? 0 : pendingNames.size();
        if (variant > 1) prefix = size_t(random() % (pendingNames.size() + 1));
        for (size_t i = 0; i < prefix; ++i) Name(cut, pendingNames[i]);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        std::map<int, QByteArray> contents;
        for (const auto& [name, file] : cut) {
            if (!contents.count(file)) {
                QByteArray bytes = files[size_t(file)].durable;
                for (const TUnit& u : files[size_t(file)].pending)
                    if (keep()) Apply(bytes, u);
                contents[file] = bytes;
            }
            const QString path = folder + QLatin1Char('/') + name;
            QDir().mkpath(QFileInfo(path).path());
            const QString kept = size_t(file) < links.size() ? links[size_t(file)] : QString();
            QFile out(kept.isEmpty() ? path : kept);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(contents[file]);
            out.close();
            if (!kept.isEmpty() &&
                link(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(kept, path);
        }
    }
};

inline int KeptSetting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

}  // namespace powercut

class TPowerCut {
public:
    // Watches root (a folder); what it holds now is on the disk.
    explicit TPowerCut(const QString& root)
        : fRoot(QDir(root).absolutePath()), fKeepFolder(fRoot + QStringLiteral(".kept")) {
        QDir().mkpath(fKeepFolder);
        QDirIterator it(fRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const int file = Track(path, -1);
            if (file < 0) continue;
            fStart.files[size_t(file)].durable = Read(file);
            fStart.names[Relative(path)] = file;
        }
        fShadow = fStart.files;
        fNames = fStart.names;
        fFlushes = WinFlushesReachDisk();
        SetWinFlushesReachDisk(false);
        fPrevious = SetWinFileObserver([this](const TWinFileEvent& e) { Tell(e); });
    }
    ~TPowerCut() {
        Stop();
        QDir(fKeepFolder).removeRecursively();
    }
    TPowerCut(const TPowerCut&) = delete;
    TPowerCut& operator=(const TPowerCut&) = delete;

    // The writer's change made so far is acknowledged: from here on it must not be lost.
    void Acknowledge() { Record(powercut::TStep::Mark(powercut::TStep::kAck)); }
    // A point of its own, between operations (a mapping changed meanwhile is looked at).
    void Point() {
        std::lock_guard lock(fMutex);
        Reconcile();
        fSteps.push_back(powercut::TStep::Mark(powercut::TStep::kPoint));
    }
    // Ends the watch; flushes reach the disk again.
    void Stop() {
        if (fStopped) return;
        fStopped = true;
        SetWinFileObserver(fPrevious);
        SetWinFlushesReachDisk(fFlushes);
        for (const int fd : fFds)
            if (fd >= 0) close(fd);
    }

    // The points: the start, and after each operation the watch saw.
    int Points() const { return int(fSteps.size()) + 1; }

    // Disks a cut leaves, rebuilt in folder one after the other, each checked with
    // check(folder, acknowledged), which answers what is wrong or nothing (an exception it
    // raises is a fault too); answers the faults, each with its point and disk. A thorough run (KARVELL_POWER_CUTS=N) cuts at every point
    // and rebuilds N disks there; otherwise it cuts at `points` points spread over the run (the
    // last always among them) and rebuilds three: none of the pending changes kept, all, and
    // an arbitrary subset.
    QStringList ForEachCut(const QString& folder,
                           const std::function<QString(const QString&, int)>& check,
                           int points = 40) {
        Stop();
        const int thorough = powercut::KeptSetting("KARVELL_POWER_CUTS", 0);
        const int disks = thorough > 0 ? std::max(2, thorough) : 3;
        std::vector<bool> cutAt(size_t(Points()), thorough > 0);
        for (int k = 0; k < points && thorough == 0; ++k)
            cutAt[size_t((int64_t(Points()) - 1) * k / std::max(1, points - 1))] = true;
        cutAt.back() = true;
        // The disks are thrown away: what the readers flush need not reach the real one.
        const bool flushes = WinFlushesReachDisk();
        SetWinFlushesReachDisk(false);
        QStringList faults;
        powercut::TDisk disk = fStart;
        for (int point = 0; point < Points(); ++point) {
            if (point > 0) disk.Step(fSteps[size_t(point - 1)]);
            if (!cutAt[size_t(point)]) continue;
            for (int v = 0; v < disks; ++v) {
                disk.Cut(uint64_t(v), folder, fKept);
                QString fault;
                try {
                    fault = check(folder, disk.acknowledged);
                } catch (const std::exception& e) {
                    fault = QString::fromUtf8(e.what());
                }
                if (!fault.isEmpty())
                    faults << QStringLiteral("point %1 of %2, disk %3: %4")
                                  .arg(point)
                                  .arg(Points())
                                  .arg(v)
                                  .arg(fault);
                ++fStates;
            }
        }
        SetWinFlushesReachDisk(flushes);
        return faults;
    }
    int States() const { return fStates; }
    // The faults of ForEachCut for a test's message: how many of the disks, the first ten.
    std::string Told(const QStringList& faults) const {
        return (QStringLiteral("%1 of %2 disks bad:\n").arg(faults.size()).arg(fStates) +
                faults.mid(0, 10).join(QLatin1Char('\n')))
            .toStdString();
    }

private:
    QString Relative(const QString& path) const {
        return QDir(fRoot).relativeFilePath(QFileInfo(path).absoluteFilePath());
    }
    bool Inside(const QString& path) const {
        const QString a = QFileInfo(path).absoluteFilePath();
        return a.startsWith(fRoot + QLatin1Char('/'));
    }

    // The file behind fd (or else path), tracked from now on; -1 when it lies elsewhere.
    int Track(const QString& path, int fd) {
        struct stat st {};
        if ((fd >= 0 ? fstat(fd, &st) : stat(QFile::encodeName(path).constData(), &st)) != 0 ||
            !S_ISREG(st.st_mode))
            return -1;
        const auto key = std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino));
        const auto it = fInodes.find(key);
        if (it != fInodes.end()) return it->second;
        if (fd < 0 && !Inside(path)) return -1;
        const QByteArray own = fd >= 0 ? QByteArray("/proc/self/fd/") + QByteArray::number(fd)
                                       : QFile::encodeName(path);
        const int mine = open(own.constData(), O_RDONLY | O_CLOEXEC);
        if (mine < 0) return -1;
        const int file = int(fFds.size());
        fFds.push_back(mine);
        // A link of our own keeps the inode after the writer removes its names.
        const QString kept = fKeepFolder + QStringLiteral("/%1").arg(file);
        const QByteArray procPath = QByteArray("/proc/self/fd/") + QByteArray::number(mine);
        fKept.push_back(linkat(AT_FDCWD, procPath.constData(), AT_FDCWD,
                               QFile::encodeName(kept).constData(), AT_SYMLINK_FOLLOW) == 0
                            ? kept
                            : QString());
        fInodes[key] = file;
        fStart.files.emplace_back();
        fShadow.emplace_back();
        return file;
    }

    QByteArray Read(int file) const {
        QByteArray bytes;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fFds[size_t(file)], buffer, sizeof buffer, at);
            if (n <= 0) break;
            bytes.append(buffer, n);
            at += n;
        }
        return bytes;
    }

    // Changes made through mappings since the last look: each page that differs is a change.
    void Reconcile() {
        for (size_t file = 0; file < fShadow.size(); ++file) {
            const QByteArray now = Read(int(file));
            QByteArray& shadow = fShadow[file].durable;
            if (now == shadow) continue;
            const int64_t common = std::min(now.size(), shadow.size());
            for (int64_t at = 0; at < common; at += powercut::kPage) {
                const int64_t n = std::min(powercut::kPage, common - at);
                if (std::memcmp(now.constData() + at, shadow.constData() + at, size_t(n)) != 0)
                    fSteps.push_back(powercut::TStep::Change(
                        int(file), powercut::TUnit::Bytes(at, now.mid(at, n))));
            }
            if (now.size() != shadow.size())
                fSteps.push_back(powercut::TStep::Change(
                    int(file), powercut::TUnit::Bytes(common, now.mid(common))));
            shadow = now;
        }
    }

    void Record(powercut::TStep step) {
        std::lock_guard lock(fMutex);
        Reconcile();
        fSteps.push_back(std::move(step));
    }

    void Unit(int file, powercut::TUnit unit) {
        powercut::Apply(fShadow[size_t(file)].durable, unit);
        fSteps.push_back(powercut::TStep::Change(file, std::move(unit)));
    }

    int FileOf(const TWinFileEvent& e) {
        if (e.fd >= 0) {
            struct stat st {};
            if (fstat(e.fd, &st) != 0) return -1;
            const auto it = fInodes.find({uint64_t(st.st_dev), uint64_t(st.st_ino)});
            return it == fInodes.end() ? -1 : it->second;
        }
        const auto it = fNames.find(Relative(e.path));
        return Inside(e.path) && it != fNames.end() ? it->second : -1;
    }

    void Tell(const TWinFileEvent& e) {
        using K = TWinFileEventKind;
        using powercut::TStep;
        std::lock_guard lock(fMutex);
        switch (e.kind) {
            case K::Created: {
                if (!Inside(e.path)) return;
                Reconcile();
                const int file = Track(e.path, e.fd);
                if (file < 0) return;
                const QString name = Relative(e.path);
                fNames[name] = file;
                fSteps.push_back(TStep::Names(file, name));
                return;
            }
            case K::Write: {
                const int file = FileOf(e);
                if (file < 0 || e.length <= 0) return;
                Unit(file,
                     powercut::TUnit::Bytes(e.offset, QByteArray(static_cast<const char*>(e.data),
                                                                 qsizetype(e.length))));
                Reconcile();
                return;
            }
            case K::Resize: {
                const int file = FileOf(e);
                if (file < 0) return;
                Unit(file, powercut::TUnit::Size(e.offset));
                Reconcile();
                return;
            }
            case K::FlushFile:
            case K::FlushRange: {
                const int file = FileOf(e);
                if (file < 0) return;
                Reconcile();
                fSteps.push_back(e.kind == K::FlushFile
                                     ? TStep::Flush(file)
                                     : TStep::FlushPages(file, e.offset, e.length));
                return;
            }
            case K::FlushFolder: {
                if (QFileInfo(e.path).absoluteFilePath() != fRoot && !Inside(e.path)) return;
                Reconcile();
                const QString folder =
                    QFileInfo(e.path).absoluteFilePath() == fRoot ? QString() : Relative(e.path);
                fSteps.push_back(TStep::FlushNames(folder));
                return;
            }
            case K::Rename: {
                if (!Inside(e.path) && !Inside(e.path2)) return;
                Reconcile();
                const QString from = Relative(e.path), to = Relative(e.path2);
                const auto it = fNames.find(from);
                const int file = it == fNames.end() ? -1 : it->second;
                fNames.erase(from);
                if (file >= 0)
                    fNames[to] = file;
                else
                    fNames.erase(to);
                fSteps.push_back(TStep::Names(file, to, from));
                return;
            }
            case K::Delete: {
                if (!Inside(e.path)) return;
                Reconcile();
                const QString name = Relative(e.path);
                fNames.erase(name);
                fSteps.push_back(TStep::Names(-1, name));
                return;
            }
        }
    }

    QString fRoot;
    QString fKeepFolder;
    std::vector<QString> fKept;  // by file: its link of our own, or empty
    std::mutex fMutex;
    powercut::TDisk fStart;
    std::vector<powercut::TFileModel> fShadow;  // durable: what the files hold now
    std::map<QString, int> fNames;              // the names now
    std::map<std::pair<uint64_t, uint64_t>, int> fInodes;
    std::vector<int> fFds;
    std::vector<powercut::TStep> fSteps;
    TWinFileObserver fPrevious;
    bool fFlushes = true;
    bool fStopped = false;
    int fStates = 0;
};
