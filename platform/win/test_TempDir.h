#pragma once
// Test helpers for files: a fresh folder for one test, removed with everything in it
// afterwards, and whole-file reads and writes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Writes the bytes as the whole file, making its folders; false when that fails.
inline bool WriteTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The whole file; empty when it cannot be read.
inline QByteArray ReadTestFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TTestFolder {
public:
    TTestFolder() : fDir(QDir::tempPath() + QStringLiteral("/karvell-XXXXXX")) {}
    QString Path() const { return fDir.path(); }
    QString File(const QString& name) const { return fDir.path() + QLatin1Char('/') + name; }
    // Writes bytes to a file below the folder (making its folders) and answers its full name.
    QString Put(const QString& name, const QByteArray& bytes) const {
        WriteTestFile(File(name), bytes);
        return File(name);
    }
    static QByteArray Read(const QString& path) { return ReadTestFile(path); }

private:
    QTemporaryDir fDir;
};
