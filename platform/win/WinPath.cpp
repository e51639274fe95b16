#include "platform/win/WinPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <optional>

namespace {

bool Exists(const QByteArray& path) {
    struct stat st;
    return lstat(path.constData(), &st) == 0;
}

// The entry of folder that equals name without regard to case.
std::optional<QString> FindCaseless(const QString& folder, const QString& name) {
    DIR* dir = opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!dir) return std::nullopt;
    std::optional<QByteArray> best;
    while (dirent* entry = readdir(dir)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            const QByteArray raw(entry->d_name);
            if (!best || raw < *best) best = raw;
        }
    }
    closedir(dir);
    if (!best) return std::nullopt;
    return QFile::decodeName(*best);
}

}  // namespace

QString WinSlashes(const QString& path) {
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString WinNativePath(const QString& path) {
    const QString slashed = WinSlashes(path);
    if (slashed.isEmpty() || Exists(QFile::encodeName(slashed))) return slashed;

    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    bool missing = false;
    for (qsizetype i = absolute ? 1 : 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = part;
        if (!missing && !part.isEmpty() && part != QLatin1String(".") &&
            part != QLatin1String("..")) {
            const QString exact = resolved + part;
            if (!Exists(QFile::encodeName(exact))) {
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
