/*
 * Turns a name into a path, asking the environment first and then a table read from the file
 * beside the running executable. The table is loaded once, on the first name the environment does
 * not supply. A file that cannot be opened acts as an empty one.
 */
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QHash>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
QString PathsFile() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(exe.string()) + QStringLiteral(".paths");
}

QHash<QByteArray, QString> ReadPaths() {
    QHash<QByteArray, QString> paths;
    QFile f(PathsFile());
    if (!f.open(QIODevice::ReadOnly)) return paths;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Cuts at the first '=', so a value may hold more; blank lines are skipped.
        if (eq > 0) paths.insert(line.left(eq), QString::fromUtf8(line.mid(eq + 1)));
    }
    return paths;
}
}  // namespace

QString TestPath(const char* name) {
    if (const char* set = std::getenv(name); set && *set) return QString::fromLocal8Bit(set);
    static const QHash<QByteArray, QString> paths = ReadPaths();
    const auto it = paths.constFind(QByteArray(name));
    if (it == paths.constEnd()) {
        std::fprintf(stderr, "%s is not in %s\n", name, qPrintable(PathsFile()));
        std::abort();
    }
    return *it;
}
