#pragma once
// ZipUnit: every zip archive of the framework is written and read through these wrappers.
//
// TQuorZipBase writes, TQuorUnZipBase reads; the Abbrevia-named classes implement them over
// libzip. Entries are deflated and, with a password, carry the traditional PKWARE encryption.
// Saving goes through a temporary file that replaces the archive, so a crash never leaves a
// half-written archive. With SplitSize set, a saved archive larger than it is split into
// parts (name.z01, name.z02, ..., name.zip); the readers read such archives whole. With
// LogFilePath set, the zipper logs each entry added or refused, with the time.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// Raised by the wrappers for archives that cannot be opened, read or written. LastError is the
// Windows code of the file operation that failed (a share that cannot be reached answers a
// network code), 0 when the fault lies in the archive or in memory.
class EQuorZipError : public Exception {
public:
    explicit EQuorZipError(QString message = QString(), uint32_t lastError = 0)
        : Exception(std::move(message)), fLastError(lastError) {}
    QString ClassName() const override { return QStringLiteral("EQuorZipError"); }
    uint32_t LastError() const { return fLastError; }

private:
    uint32_t fLastError;
};
// Raised by an extraction that refused entries leaving the output folder (after the others
// were extracted).
KARVELL_DECLARE_EXCEPTION(EQuorZipUnsafeEntry, EQuorZipError);

// The password of all framework archives: a setting with the default "krelpon". It is never
// written into a log line or a message.
QString FrameworkArchivePassword();
void SetFrameworkArchivePassword(const QString& password);

// The most bytes one entry may expand to on extraction (default 1 GiB), whatever its headers say.
int64_t ZipExtractionLimit();
void SetZipExtractionLimit(int64_t bytes);

// What a progress-bar control offers the wrappers; the UI adapts its progress bar to it.
class IZipProgressBar {
public:
    virtual ~IZipProgressBar() = default;
    virtual void SetMax(int value) = 0;
    virtual void SetPosition(int value) = 0;
    // Lets the application process its pending messages (the UI thread only).
    virtual void ProcessMessages() {}
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// One archive entry as the wrappers report it.
class TZipFileInfo : public TObject {
public:
    QString FilePath;  // the entry's folder as stored ("a/b/" or empty)
    QString FileName;  // the entry name as stored, with "/" between folders
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    int32_t FileAge = 0;  // packed DOS date and time
    bool FileSelected = false;

    // The file-name part of FileName.
    QString OnlyFileName() const;
};
using TZipFileInfoList = std::vector<std::unique_ptr<TZipFileInfo>>;

namespace detail {
class TZipArchive;
}

// The zipper's deflation option.
enum class TAbZipDeflationOption { doNormal, doMaximum, doFast, doSuperFast };

// The writer. Changes are pending until DoZip saves the archive.
class TQuorZipBase : public TObject {
public:
    TQuorZipBase();
    TQuorZipBase(const TQuorZipBase&) = delete;
    TQuorZipBase& operator=(const TQuorZipBase&) = delete;
    ~TQuorZipBase() override;

    virtual void SetFileName(const QString& value) = 0;
    virtual void SetFileStream(TStream* value) = 0;
    virtual void SetPassword(const QByteArray& value) = 0;
    virtual void SetMask(const QString& value) = 0;
    virtual void SetRecursive(bool value) = 0;
    virtual void SetSplitSize(int32_t value) = 0;
    virtual void SetProgressBar(IZipProgressBar* value) = 0;
    virtual void SetBaseDir(const QString& value) { FBaseDir = value; }
    virtual void SetLogFilePath(const QString& value) = 0;
    virtual void RefreshFilesList() = 0;
    virtual void DoProgressChanged();
    virtual void DoProgressMaxChanged();
    virtual void SetProgress(int32_t value);
    virtual void SetProgressMax(int32_t value);
    virtual void LoadFromStream(TStream& stream, const QString& name) = 0;
    virtual void AddFiles(const QString& rootFolder, const TStringList& files) = 0;
    virtual void AddFile(const QString& fileName) = 0;
    virtual void AddFileFromStream(const QString& entryName, TStream& stream) = 0;
    virtual void DoZip() = 0;
    virtual void RemoveFile(const QString& fileName) = 0;
    virtual void RemoveAllFiles() = 0;

    bool IsEncrypted() const { return FIsEncrypted; }
    TStream* FileStream() const { return FFileStream; }
    int32_t Progress() const { return FProgress; }
    int32_t ProgressMax() const { return FProgressMax; }
    IZipProgressBar* ProgressBar() const { return FProgressbar; }
    const QString& BaseDir() const { return FBaseDir; }
    const QString& Mask() const { return FMask; }
    const QString& FileName() const { return FFileName; }
    const QByteArray& Password() const { return FPassword; }
    const QString& LogFilePath() const { return FLogFilePath; }
    int32_t SplitSize() const { return FSplitSize; }
    bool Recursive() const { return FRecursiveDirs; }
    // The entries, rebuilt when stale; the list stays owned by the writer.
    const TZipFileInfoList& FilesList();
    TNotifyEvent OnProgressChanged;
    TNotifyEvent OnProgressMaxChanged;

protected:
    int32_t FProgress = 0;
    int32_t FProgressMax = 0;
    TStream* FFileStream = nullptr;
    QString FLogFilePath;
    QString FBaseDir;
    QString FFileName;
    QByteArray FPassword;
    QString FMask;
    int32_t FSplitSize = 0;
    bool FRecursiveDirs = false;
    bool FLogging = false;
    IZipProgressBar* FProgressbar = nullptr;
    TZipFileInfoList fFilesList;
    bool FIsEncrypted = false;
    bool fFilesListValid = false;
};

// The reader.
class TQuorUnZipBase : public TObject {
public:
    TQuorUnZipBase();
    TQuorUnZipBase(const TQuorUnZipBase&) = delete;
    TQuorUnZipBase& operator=(const TQuorUnZipBase&) = delete;
    ~TQuorUnZipBase() override;

    virtual void SetFileName(const QString& value) = 0;
    virtual void SetUsePassword(const QString& value) = 0;
    virtual void SetRecreateDirs(bool value) = 0;
    virtual void SetOutputDir(const QString& value) = 0;
    virtual void SetMask(const QString& value);
    virtual void SetExclusionMask(const QString& value) { FExclusionMask = value; }
    virtual void SetProgressBar(IZipProgressBar* value);
    virtual void RefreshFilesList() = 0;
    virtual void SetForceType() = 0;
    virtual void DeleteFile(const QString& nameOrMask) = 0;
    virtual void LoadFromStream(TStream* stream, const QString& name) = 0;
    // Extracts every entry matching Mask (and not ExclusionMask) into OutputDir. Entries that
    // would land outside OutputDir are refused; the rest are extracted, then
    // EQuorZipUnsafeEntry names the refused ones.
    virtual void DoUnZip() = 0;
    // The first entry matching the mask in a new stream at position 0, owned by the caller;
    // null without an open archive, for no match, an empty entry or a wrong password.
    virtual std::unique_ptr<TMemoryStream> DoUnZipToStream(const QString& mask) = 0;
    // Appends the first entry matching the mask at the stream's position; false for no match
    // or a wrong password (the stream is then left as it was).
    virtual bool DoUnZipToStream(const QString& mask, TStream* stream) = 0;
    virtual bool DoesUncompressedSizeMatch(const QString& name, int64_t size);

    int32_t Progress() const { return FProgress; }
    IZipProgressBar* ProgressBar() const { return FProgressbar; }
    const QString& Mask() const { return FMask; }
    const QString& ExclusionMask() const { return FExclusionMask; }
    const QString& FileName() const { return FFileName; }
    const QString& OutputDir() const { return FOutputDir; }
    const QString& UsePassword() const { return FUsePassword; }
    bool RecreateDirs() const { return FRecreateDirs; }
    // The entries; a newly opened archive lists them on the first call.
    const TZipFileInfoList& FilesList();

protected:
    QString FFileName;
    QString FMask;
    QString FExclusionMask;
    QString FOutputDir;
    QString FUsePassword;
    bool FRecreateDirs = false;
    int32_t FProgress = 0;
    int64_t FSizeOfZip = 0;
    IZipProgressBar* FProgressbar = nullptr;
    TZipFileInfoList fFilesList;
    bool fFilesListValid = false;
};

class TQuorAbbreviaZip : public TQuorZipBase {
public:
    TQuorAbbreviaZip();
    ~TQuorAbbreviaZip() override;

    void SetFileName(const QString& value) override;
    void SetFileStream(TStream* value) override;
    void SetPassword(const QByteArray& value) override;
    void SetMask(const QString& value) override;
    void SetRecursive(bool value) override;
    void SetSplitSize(int32_t value) override;
    void SetProgressBar(IZipProgressBar* value) override;
    void SetLogFilePath(const QString& value) override;
    void RefreshFilesList() override;
    void LoadFromStream(TStream& stream, const QString& name) override;
    void AddFiles(const QString& rootFolder, const TStringList& files) override;
    void AddFile(const QString& fileName) override;
    void AddFileFromStream(const QString& entryName, TStream& stream) override;
    void DoZip() override;
    void RemoveFile(const QString& fileName) override;
    void RemoveAllFiles() override;

    bool RaiseAddFileError() const { return fRaiseAddFileError; }
    void SetRaiseAddFileError(bool value) { fRaiseAddFileError = value; }
    TAbZipDeflationOption DeflationMode() const { return fDeflationMode; }
    void SetDeflationMode(TAbZipDeflationOption value) { fDeflationMode = value; }

    // The zipper's store options.
    enum StoreOption : unsigned {
        soStripDrive = 1,
        soRemoveDots = 2,
        soRecurse = 4,
        soReplace = 8
    };
    unsigned StoreOptions() const { return fStoreOptions; }

private:
    void OpenArchive();
    void AddMatching(const QString& root, const QString& relativeMask);
    void AddOneFile(const QString& diskPath, const QString& entryName);
    void ItemFailure(const QString& entryName, const QString& errorClass, int code);
    void WriteLog(const QString& action, const QString& entryName);
    void ZipProgress(int percent);

    std::unique_ptr<detail::TZipArchive> AbZipper;
    std::unique_ptr<TMemoryStream> fOwnStream;
    QByteArray fZipperPassword;
    QString fZipperBaseDir;
    unsigned fStoreOptions = 0;
    bool fRaiseAddFileError = true;
    TAbZipDeflationOption fDeflationMode = TAbZipDeflationOption::doNormal;
};

class TQuorAbbreviaUnZip : public TQuorUnZipBase {
public:
    TQuorAbbreviaUnZip();
    ~TQuorAbbreviaUnZip() override;

    void SetFileName(const QString& value) override;
    void SetUsePassword(const QString& value) override;
    void SetRecreateDirs(bool value) override;
    void SetOutputDir(const QString& value) override;
    void RefreshFilesList() override;
    void SetForceType() override {}
    void DeleteFile(const QString& nameOrMask) override;
    void LoadFromStream(TStream* stream, const QString& name) override;
    void DoUnZip() override;
    std::unique_ptr<TMemoryStream> DoUnZipToStream(const QString& mask) override;
    bool DoUnZipToStream(const QString& mask, TStream* stream) override;

    // Appends the FileName of every listed entry; an error is returned as its message.
    void GetEntryNames(TStringList& names, QString& errorText);
    // With the archive's own password known, an entry that fails its checks (checksum,
    // inflation, the password's check byte) is damaged: the reads raise instead of answering
    // "wrong password".
    void SetPasswordKnown(bool value) { fPasswordKnown = value; }
    // The entry's bytes as far as they inflate; the error that stopped them, empty for none.
    QString ReadEntryAsFarAsItGoes(const QString& name, QByteArray& bytes);
    // The entries the last DoUnZip refused, as stored.
    const QStringList& RefusedEntries() const { return fRefused; }

protected:
    void CloseArchive();
    void UnzipProgress(int percent);

    std::unique_ptr<detail::TZipArchive> AbUnZipper;
    TStream* fStream = nullptr;
    QStringList fRefused;
    bool fPasswordKnown = false;
};

// Reads the archive file through a buffered file stream.
class TQuorAbbreviaUnZipBuffered : public TQuorAbbreviaUnZip {
public:
    TQuorAbbreviaUnZipBuffered() = default;
    ~TQuorAbbreviaUnZipBuffered() override;
    void SetFileName(const QString& value) override;

private:
    std::unique_ptr<TStream> fBufferedFileStream;
};

constexpr int ZipSignatureLength = 4;

// True when the file's first four bytes are "PK\3\4"; a locked file is retried like every
// network read, and its time-out error passes.
bool IsZipFile(const QString& fileName);
// True when the stream begins with the zip signature; the position is left where it was.
bool IsZipStream(TStream& stream);

bool UnzipArchiveToFolder(const QString& archive, const QString& outputFolder,
                          IZipProgressBar* progressBar, const QString& mask, bool recreateDirs);
std::unique_ptr<TMemoryStream> UnzipEntryToMemory(const QString& entryName,
                                                  IZipProgressBar* progressBar,
                                                  TStream* archiveStream, TQuorUnZipBase* reader);
std::unique_ptr<TMemoryStream> UnzipFileEntryToStream(const QString& archive,
                                                      const QString& entryName,
                                                      IZipProgressBar* progressBar);
bool UnzipEntryIntoStream(const QString& archive, const QString& entryName,
                          IZipProgressBar* progressBar, TStream* target);
bool CreateZipFromLists(const QString& archive, const QStringList& rootFolders,
                        const std::vector<const TStringList*>& fileLists, bool reportErrors,
                        IZipProgressBar* progressBar, QString& errorText, bool usePassword,
                        const TStringList* exclusions, const QString& password);

// Windows-style file mask: "*" and "?", no regard to case, "*.*" also matches names without a
// dot.
bool MatchesZipMask(const QString& name, const QString& mask);
