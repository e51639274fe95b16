#pragma once
// Tests: a Pascal program compiled by Free Pascal in Delphi mode and run, as the oracle of
// what the run-time library computes.

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QProcess>
#include <QTemporaryDir>

// The program's output lines; empty, with a failure, when it does not compile or run.
inline QByteArrayList RunPascal(const QString& compiler, const QString& source) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("program"));
    QProcess fpc;
    fpc.start(compiler, {QStringLiteral("-Mdelphi"), QStringLiteral("-FE") + dir.path(),
                         QStringLiteral("-o") + exe, source});
    if (!fpc.waitForFinished(60000) || fpc.exitCode() != 0) {
        ADD_FAILURE() << fpc.readAllStandardOutput().toStdString();
        return {};
    }
    QProcess run;
    run.start(exe, {});
    if (!run.waitForFinished(10000)) {
        ADD_FAILURE() << "the program did not end";
        return {};
    }
    QByteArrayList lines = run.readAllStandardOutput().trimmed().split('\n');
    for (QByteArray& l : lines) l = l.trimmed();
    return lines;
}
