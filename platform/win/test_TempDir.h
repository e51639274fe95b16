#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class TTestFolder {
public:
    TTestFolder() : fDir(QDir::tempPath() + QStringLiteral("/karvell-XXXXXX")) {}
    QString Path() const { return fDir.path(); }
    QString File(const QString& name) const { return fDir.path() + QLatin1Char('/') + name; }
    // Writes bytes to a file below the folder (making its folders) and answers its full name.
    QString Put(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(File(name)).absolutePath());
        QFile file(File(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return File(name);
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir fDir;
};
