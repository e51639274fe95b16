/*
 * Turns stored Windows paths into names the Linux file system knows. WinNativePath makes the
 * separators "/", puts the root folder in place of a mapped drive letter and, when that exact name
 * does not exist, walks the parts from the left and matches each against the folder found so far.
 * The drive map is shared by the whole process and guarded by gDriveLock, which is held only to
 * read or change an entry, not during the disk look-ups.
 */
#include "platform/win/WinPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <array>
#include <mutex>
#include <optional>

namespace {

bool Exists(const QByteArray& path) {
    struct stat st;
    // lstat does not follow a link, so a symbolic link with a missing target still counts as
    // existing.
    return lstat(path.constData(), &st) == 0;
}

// The entry of folder that equals name without regard to case.
std::optional<QString> FindCaseless(const QString& folder, const QString& name) {
    // An empty folder is the start of a relative path, so the current directory is searched.
    DIR* dir = opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!dir) return std::nullopt;
    std::optional<QByteArray> best;
    while (dirent* entry = readdir(dir)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            const QByteArray raw(entry->d_name);
            // readdir promises no order; taking the lowest bytes makes the choice repeatable: of
            // "a.dat" and "A.dat", "A.DAT" finds "A.dat".
            if (!best || raw < *best) best = raw;
        }
    }
    closedir(dir);
    if (!best) return std::nullopt;
    return QFile::decodeName(*best);
}

struct TDriveRoot {
    QString root;
    uint8_t kind = 4;
    bool mapped = false;
};

std::mutex gDriveLock;
std::array<TDriveRoot, 26> gDrives;

int DriveIndex(QChar letter) {
    const QChar upper = letter.toUpper();
    // Keeps the index within 0 to 25 for gDrives: 'c' gives 2, a letter outside A to Z gives -1.
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z')) return -1;
    return upper.unicode() - 'A';
}

// "X:..." with X mapped: the root folder and the rest of the path.
QString ApplyDriveMap(const QString& slashed) {
    if (slashed.size() < 2 || slashed[1] != QLatin1Char(':')) return slashed;
    QString root;
    if (!WinDriveRoot(slashed[0], &root)) return slashed;
    QString rest = slashed.mid(2);
    // "X:A" is taken from the root as well, just like "X:\A".
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    while (root.endsWith(QLatin1Char('/')) && root.size() > 1) root.chop(1);
    return root == QLatin1String("/") ? rest : root + rest;
}

}  // namespace

void SetWinDriveRoot(QChar letter, const QString& root, uint8_t kind) {
    const int i = DriveIndex(letter);
    if (i < 0) return;
    std::lock_guard<std::mutex> lock(gDriveLock);
    gDrives[size_t(i)] = {WinSlashes(root), kind, true};
}

void RemoveWinDriveRoot(QChar letter) {
    const int i = DriveIndex(letter);
    if (i < 0) return;
    std::lock_guard<std::mutex> lock(gDriveLock);
    gDrives[size_t(i)] = {};
}

void ClearWinDriveMap() {
    std::lock_guard<std::mutex> lock(gDriveLock);
    gDrives.fill({});
}

bool WinDriveRoot(QChar letter, QString* root, uint8_t* kind) {
    const int i = DriveIndex(letter);
    if (i < 0) return false;
    std::lock_guard<std::mutex> lock(gDriveLock);
    const TDriveRoot& d = gDrives[size_t(i)];
    if (!d.mapped) return false;
    if (root) *root = d.root;
    if (kind) *kind = d.kind;
    return true;
}

QString WinSlashes(const QString& path) {
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString WinNativePath(const QString& path) {
    const QString slashed = ApplyDriveMap(WinSlashes(path));
    if (slashed.isEmpty() || Exists(QFile::encodeName(slashed))) return slashed;

    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    bool missing = false;
    // An absolute path splits into an empty first part, skipped because resolved already starts
    // with "/".
    for (qsizetype i = absolute ? 1 : 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = part;
        if (!missing && !part.isEmpty() && part != QLatin1String(".") &&
            part != QLatin1String("..")) {
            const QString exact = resolved + part;
            if (!Exists(QFile::encodeName(exact))) {
                // With only "/A/b" on disk, "/a/B/c" becomes "/A/b/c": "c" is not found and sets
                // missing, which ends the look-ups. A folder that cannot be opened has the same
                // effect.
                if (auto found = FindCaseless(resolved, part))
                    next = *found;
                else
                    missing = true;
            }
        }
        resolved += next;
        if (i + 1 < parts.size()) resolved += QLatin1Char('/');
    }
    return resolved;
}
