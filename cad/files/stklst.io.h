#pragma once
// Pack archives: many small data files (drawings among them) in one file. Current packs are
// zips with the framework password (entry names without regard to case); old ".ARC" packs are
// only readable by the external upgrade program, which extracts their entries into a folder.
//
// Record-list entries (FillIntoVram) are a sequence of [uint16 tag = 1][int16 length][record];
// reading stops at the end or at the first other tag.

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "cad/model/CadLoader.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "storage/files/OpenArray.h"
#include "storage/zip/ZipUnit.h"

KARVELL_DECLARE_EXCEPTION(EInvalidInputSource, Exception);

enum class TPakFileReaderInputSource { undefined, ArcFile, ArcStream, Multireader };

// Runs the upgrade program for old packs. Without it (as on this system so far) every
// extraction reports and answers False; the program keeps running.
class tUpgraderProcessStarter {
public:
    static constexpr const char* kProgram = "UBRIX.QX.ProjectUpgrader.exe";
    tUpgraderProcessStarter() = default;
    bool ExtractFragment(const QString& anArchive, const QString& aPath, const QString& anEntry);
    bool ExtractAll(const QString& anArchive, const QString& aPath);
    // The program's arguments: the archive, the command, then the parameters, one each.
    static QStringList BuildArguments(const QString& anArchive, const QString& aCommand,
                                      const QStringList& aParameters);
    QString ExePath();
    void SetExePath(const QString& path) { fExePath = path; }
    const QString& Error() const { return fError; }
    const TStringList& ConsoleOutput() const { return fConsoleOutput; }

private:
    bool StartProcess(const QStringList& arguments);
    QString fExePath;
    QString fError;
    TStringList fConsoleOutput;
};

class tPakFileMultiReader {
public:
    // A null stream raises EArgumentNilException.
    explicit tPakFileMultiReader(TStream* anArchiveStream);
    explicit tPakFileMultiReader(const QString& anArchive);
    ~tPakFileMultiReader();
    tPakFileMultiReader(const tPakFileMultiReader&) = delete;
    tPakFileMultiReader& operator=(const tPakFileMultiReader&) = delete;

    const QString& Archive() const { return fArchive; }
    TStream* ArchiveStream() const { return fArchiveStream; }
    int64_t ArchiveSize() const { return fArchiveSize; }
    void Close();
    // The entry into aStream (position 0 after); false when the archive has no such entry.
    bool FillIntoStream(const QString& aEntryName, TStream* aStream);
    // The list is cleared, then gets one record per tagged record of the entry.
    bool FillIntoVram(const QString& aEntryName, tOpenArray* aVRAM, bool aAllowSmallerSize);
    bool EntryExists(const QString& aEntryName);
    TQuorAbbreviaUnZip& Unzipper();

private:
    QString fArchive;
    TStream* fArchiveStream = nullptr;
    std::unique_ptr<TQuorAbbreviaUnZip> fUnzipper;
    int64_t fArchiveSize = 0;
    std::unique_ptr<QSet<QByteArray>> fEntryLookUpDict;
};

class tPakFileReader : public tCadByteSource {
public:
    tPakFileReader(const QString& anArchive, const QString& anEntryName, int anEntSize);
    tPakFileReader(TMemoryStream* anArchiveStream, const QString& anEntryName, int anEntSize);
    tPakFileReader(tPakFileMultiReader* aMultiReader, const QString& anEntryName, int anEntSize);
    ~tPakFileReader() override;
    tPakFileReader(const tPakFileReader&) = delete;
    tPakFileReader& operator=(const tPakFileReader&) = delete;

    // Extracts the entry on the first call; later calls answer the first result.
    bool Open();
    bool IsOpen() const { return fIsOpen; }
    bool Eof() const;
    bool ReadBytes(void* buffer, int count, int& read) override;
    bool GetEnt(void* buffer);
    bool FillIntoStream(TStream& aStream);
    bool Close();

    bool FatalBreak() const { return fFatalBreak; }
    void SetFatalBreak(bool v) { fFatalBreak = v; }
    TStream* EntryStream() const { return fEntryStream.get(); }
    const QString& ArchiveFileName() const { return fArchiveFileName; }
    // The program that extracts entries of old packs (tests put a stand-in here).
    tUpgraderProcessStarter& Upgrader() { return fUpgrader; }

private:
    bool ReadZipEntry();
    bool ReadOldFormat();

    QString fArchiveFileName;
    TMemoryStream* fArchiveStream = nullptr;
    tPakFileMultiReader* fMultiReader = nullptr;
    TPakFileReaderInputSource fInputSource = TPakFileReaderInputSource::undefined;
    QString fEntryName;
    std::unique_ptr<TStream> fEntryStream;
    bool fEntryStreamValid = false;
    int fEntSize;
    bool fIsOpen = false;
    bool fFatalBreak = false;
    QString fTempDir;
    std::unique_ptr<TQuorAbbreviaUnZip> fUnzipper;
    tUpgraderProcessStarter fUpgrader;
};
