/*
 * Maps folder kinds to paths below the local working folder and keeps copies there in step with
 * their sources. Both copy-to-local functions go through one helper that copies, removes or does
 * nothing, depending on which of the two files exist. The copy through a temporary file stands
 * apart: it compares sizes before the target is replaced.
 */
#include "storage/files/LocalFolders.h"

#include <QRandomGenerator>

#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

QString FileNamePart(const QString& path) {
    QString folder, name, extension;
    SplitFileName(path, folder, name, extension);
    return name + extension;
}

QString FolderPart(const QString& path) {
    QString folder, name, extension;
    SplitFileName(path, folder, name, extension);
    return folder;
}

// With a source, the target is refreshed if it changed; without one, a leftover target is erased
// so that no stale copy is used; with neither, nothing happens.
void BringUpToDate(const QString& source, const QString& target, bool createFolder) {
    if (FileExistsEx(source)) {
        // A target given as a bare file name has no folder part, and there is nothing to create.
        if (createFolder && !FolderPart(target).isEmpty()) ForceDirectoryPath(FolderPart(target));
        CopyFileNetIfChanged(source, target);
    } else if (FileExistsEx(target)) {
        EraseFileNet(target);
    }
}

}  // namespace

QString GetLocalFolderName(uint8_t kind) {
    static const char* const kNames[] = {"Language", "STM",      "Jobhall", "IOE",
                                         "TMP",      "Projects", "Pref"};
    // Kinds count from 1 and the table from 0: kind 3 gives entry 2, "Jobhall". Kinds 0 and 8 give
    // an empty name, which makes GetLocalFolder answer the working folder itself.
    if (kind < 1 || kind > 7) return QString();
    return QLatin1String(kNames[kind - 1]);
}

QString GetLocalFolder(uint8_t kind) {
    const QString folder = CombinePath(GetPathLocTmp(), GetLocalFolderName(kind));
    ForceDirectoryPath(folder);
    return folder;
}

QString GetLocalFolderFile(uint8_t kind, const QString& name) {
    return CombinePath(GetLocalFolder(kind), name);
}

QString CopyToLocalFolder(const QString& source, uint8_t kind) {
    const QString local = CombinePath(GetLocalFolderFile(kind, QString()), FileNamePart(source));
    BringUpToDate(source, local, true);
    return local;
}

void CopyToLocalFile(const QString& source, const QString& target) {
    BringUpToDate(source, target, true);
}

void CopyFileViaTmp(const QString& source, const QString& target) {
    // A name of its own per call: two copies to one target never share a temporary file.
    const QString temporary = target + QLatin1Char('.') +
                              QString::number(QRandomGenerator::global()->generate64(), 36) +
                              QStringLiteral(".TMP");
    int32_t date = 0;
    int64_t sourceSize = 0, temporarySize = 0;
    // The size is taken before the copy, so a source that grows or shrinks in between fails the
    // comparison below.
    GetFileTimeSize64(source, date, sourceSize, false);
    CopyFileNet(source, temporary);
    GetFileTimeSize64Net(temporary, date, temporarySize);
    if (sourceSize != temporarySize) {
        // Its name is never used again, so it would only pile up.
        EraseFileIfExists(temporary);
        throw EFileTimeOutError(QStringLiteral("File ") + FileNamePart(source) +
                                QStringLiteral(" and ") + FileNamePart(temporary) +
                                QStringLiteral(" have different file sizes : ") +
                                QString::number(sourceSize) + QStringLiteral(" and ") +
                                QString::number(temporarySize) + QStringLiteral(". Aborting"));
    }
    // Reached only with equal sizes; until here the old target is untouched.
    RenameFileNet(temporary, target, true);
}
