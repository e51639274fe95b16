#include "storage/settings/AutosaveXml.h"

#include <QFileInfo>

#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/XmlFileIO.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "storage/xml/QuorXmlSax.h"

namespace {

const QString kRootName = QStringLiteral("AUTOSAVE");
const QString kEncoding = QStringLiteral("UTF-16");

enum class FileState { Missing, Unreadable, Damaged, Good };

// Only a finished parse of a file that could be read tells that it is damaged; a lock or a
// stalled share says nothing about the file.
FileState StateOf(const QString& fileName) {
    if (!FileExistsEx(fileName)) return FileState::Missing;
    QByteArray bytes;
    try {
        bytes = xmlfileio::ReadWholeFileOnce(fileName);
    } catch (const Exception&) {
        return FileState::Unreadable;
    }
    TMemoryStream stream(std::move(bytes));
    TQuorBaseSaxReader reader(&stream);
    try {
        reader.Parse();
    } catch (const Exception&) {
        return FileState::Damaged;
    }
    return FileState::Good;
}

// A file that cannot be read counts as different: the save then writes it as before.
bool Holds(const QString& fileName, const QByteArray& bytes) {
    try {
        return FileExistsEx(fileName) && xmlfileio::ReadWholeFileOnce(fileName) == bytes;
    } catch (const Exception&) {
        return false;
    }
}

std::shared_ptr<ISettingsResourceProvider> Provider() {
    auto provider = TQuorDIContainer::GetInstance()->Resolve<ISettingsResourceProvider>();
    if (!provider)
        throw EInvalidOperation(QStringLiteral("No ISettingsResourceProvider is registered."));
    return provider;
}

}  // namespace

TAutosaveXml::TAutosaveXml(const QString& path, const QString& localFolder)
    : fPath(path),
      fRemoteFileName(CombinePath(ExtractDirPart(path), ExtractLastPathSegment(path))),
      fLocalFilename(CombinePath(localFolder, ExtractLastPathSegment(path))) {}

TAutosaveXml::TAutosaveXml(const QString& path) : TAutosaveXml(path, GetPathLocTmp()) {}

TAutosaveXml::~TAutosaveXml() = default;

TAutosaveXml* GetAutosaveXml() {
    // The program-folders module keeps the document and frees it, unsaved, at its end.
    if (auto* existing = dynamic_cast<TAutosaveXml*>(AutosaveDocument())) return existing;
    auto document = std::make_unique<TAutosaveXml>(
        CombinePath(GetPathPrefOfCompany(), QStringLiteral("AUTOSAVE.XML")));
    TAutosaveXml* result = document.get();
    SetAutosaveDocument(std::move(document));
    return result;
}

TQuorXMLDocument* TAutosaveXml::Document() {
    Load();
    return fXml->Document();
}

TQuorXMLNode* TAutosaveXml::DocumentNode() {
    Load();
    return fXml->DocumentNode();
}

void TAutosaveXml::Load() {
    if (fXml) return;
    fXml = TQuorXMLNeu::CreateNew(QString(), kRootName, kEncoding, true);

    FileState shared = StateOf(fRemoteFileName);
    if (shared == FileState::Damaged) {
        // Kept aside for inspection; the newest backup takes its place.
        if (!xmlfileio::MoveAside(fRemoteFileName)) EraseFileEx(fRemoteFileName);
    }
    if (shared == FileState::Missing || shared == FileState::Damaged) {
        if (RestoreBackup(fRemoteFileName)) shared = StateOf(fRemoteFileName);
    }
    if (shared == FileState::Good) {
        // On a machine that never ran the program the local working copy has no folder yet:
        // without one the copy fails and the shared state would be read as empty, then saved.
        ForceDirectoryPath(QFileInfo(fLocalFilename).path());
        uint32_t code = 0;
        QString message;
        CopyFileIfDifferent(fRemoteFileName, fLocalFilename, code, message);
        if (code != 0) EraseFileEx(fLocalFilename);
    }

    if (StateOf(fLocalFilename) != FileState::Good) return;
    std::unique_ptr<TMemoryStream> stream =
        Provider()->GetResource(fLocalFilename, TGetResourceOption::AllowFileNotFound);
    if (stream) fXml->LoadFromStream(*stream, true);
}

void TAutosaveXml::Save() {
    if (!fXml) return;
    TMemoryStream stream;
    fXml->SaveToStream(stream);
    stream.SetPosition(0);
    const QByteArray bytes = stream.ReadAll();
    // Every save made durable what it wrote, so a state both files already hold is saved: it
    // costs no write, and the backups keep the states before it instead of copies of this one.
    const bool localHolds = Holds(fLocalFilename, bytes);
    if (localHolds && Holds(fRemoteFileName, bytes)) return;
    if (!localHolds) {
        stream.SetPosition(0);
        Provider()->SaveResource(fLocalFilename, stream);
    }
    if (StateOf(fLocalFilename) != FileState::Good) return;
    // The local copy was just written, so it is the newest state even when date and size
    // look the same (file dates count in two-second steps). A copy that fails leaves the
    // shared file as it was; the next save tries again.
    RotateBackupFiles(fRemoteFileName);
    uint32_t code = 0;
    QString message;
    CopyFilePlain(fLocalFilename, fRemoteFileName, code, message);
}
