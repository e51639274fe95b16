#include "cad/files/QuorCadZip.BaseFileHandler.h"

#include <QFileInfo>

#include "platform/win/WinPath.h"

namespace {

QString WithQczExtension(const QString& fileName) {
    if (fileName.isEmpty()) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + QStringLiteral(".QCZ");
}

}  // namespace

TQCZBaseFileHandler::TQCZBaseFileHandler(int kind) : fKind(kind) {}

TQCZBaseFileHandler::~TQCZBaseFileHandler() = default;

void TQCZBaseFileHandler::SetQCZName(const QString& fileName) {
    fQCZName = WithQczExtension(fileName);
}

void TQCZBaseFileHandler::SetQCZStammName(const QString& fileName) {
    fQCZStammName = WithQczExtension(fileName);
}

void TQCZBaseFileHandler::ReInit(const QString& fileName) {
    SetQCZName(fileName);
    fQczExists = 0;
}

void TQCZBaseFileHandler::ReAssign(const QString& fileName) { SetQCZName(fileName); }

void TQCZBaseFileHandler::Close() {}

bool TQCZBaseFileHandler::QczExists() {
    if (fQczExists == 0)
        fQczExists = !fQCZName.isEmpty() && QFileInfo(WinNativePath(fQCZName)).isFile() ? 1 : -1;
    return fQczExists > 0;
}

void TQCZBaseFileHandler::SetQczExists(bool exists) { fQczExists = exists ? 1 : -1; }

tQuorCadZipFile* TQCZBaseFileHandler::GetQuorCadZipFile(bool) { return nullptr; }
