/*
 * Ties one archive object, made on demand, to a ".QCZ" name derived from another file's name.
 * GetQuorCadZipFile is the way to the archive: it asks QczExists, makes the object if needed and
 * opens it. QczExists works from a cached answer, which ReInit sets back to unknown after changing
 * the name. ReInit, ReAssign and Close act on an object that is already there and make none.
 */
#include "cad/files/QuorCadZip.BaseFileHandler.h"

#include <QFileInfo>

#include "cad/files/QuorCadZip.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinPath.h"
#include "storage/settings/QczServiceSwitch.h"

namespace {

// An empty name stays empty, so that IsFile later answers false for it. Only the part after the
// last dot is replaced: "a.b.dat" gives "a.b.QCZ".
QString WithQczExtension(const QString& fileName) {
    if (fileName.isEmpty()) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + QStringLiteral(".QCZ");
}

bool IsFile(const QString& name) {
    return !name.isEmpty() && QFileInfo(WinNativePath(name)).isFile();
}

}  // namespace

TQCZBaseFileHandler::TQCZBaseFileHandler(int kind) : fKind([kind] { return kind; }) {}

TQCZBaseFileHandler::TQCZBaseFileHandler(std::function<int()> kind) : fKind(std::move(kind)) {}

TQCZBaseFileHandler::~TQCZBaseFileHandler() = default;

void TQCZBaseFileHandler::SetQCZName(const QString& fileName) {
    fQCZName = WithQczExtension(fileName);
}

void TQCZBaseFileHandler::SetQCZStammName(const QString& fileName) {
    fQCZStammName = WithQczExtension(fileName);
}

void TQCZBaseFileHandler::ReInit(const QString& fileName) {
    // The new name is stored first, because IsFile below tests it.
    SetQCZName(fileName);
    if (fQuorCadZipFile) {
        if (IsFile(fQCZName))
            fQuorCadZipFile->Open(fQCZName);
        else
            fQuorCadZipFile.reset();
    }
    fQczExists = 0;
}

void TQCZBaseFileHandler::ReAssign(const QString& fileName) {
    const QString name = WithQczExtension(fileName);
    if (fQuorCadZipFile && FileExistsEx(name)) fQuorCadZipFile->Open(name);
}

bool TQCZBaseFileHandler::Close() {
    if (!fQuorCadZipFile || !fQuorCadZipFile->isOpen()) return false;
    fQuorCadZipFile->Close();
    return true;
}

bool TQCZBaseFileHandler::QczExists() {
    if (fQczExists == 0) fQczExists = IsFile(fQCZName) ? 1 : -1;
    // Service mode overrides even a cached -1 and stores 1 in the cache.
    if (QczServiceSwitch.load() && fSupportsQCZService) fQczExists = 1;
    return fQczExists == 1;
}

void TQCZBaseFileHandler::SetQczExists(bool exists) { fQczExists = exists ? 1 : -1; }

tQuorCadZipFile* TQCZBaseFileHandler::GetQuorCadZipFile(bool createIfNotExists) {
    // The callback keeps a pointer to this handler, so the archive object must not outlive it;
    // fQuorCadZipFile owns the object for that reason.
    if (!fQuorCadZipFile && (createIfNotExists || QczExists()))
        fQuorCadZipFile = std::make_unique<tQuorCadZipFile>(Kind(), fQCZName, fSupportsQCZService,
                                                            [this](TObject*) { fChanged = true; });
    // An object made for a missing archive is returned unopened.
    if (fQuorCadZipFile && QczExists() && !fQuorCadZipFile->isOpen()) fQuorCadZipFile->Open();
    return fQuorCadZipFile.get();
}

bool TQCZBaseFileHandler::DoesSupplierSupportQcz(const TShortString& aSupplier) {
    // first() must not be asked for more characters than there are: "ABCDE" gives "ABC", "AB"
    // stays "AB".
    const TShortString key(aSupplier.View().first(std::min(3, aSupplier.Length())));
    tQuorCadZipFile* archive = GetQuorCadZipFile(false);
    return archive && archive->DoesSupplierSupportQcz(key);
}
