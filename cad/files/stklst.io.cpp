/*
 * Reads entries from pack archives, either zips or old packs that an external program has to
 * extract. A tPakFileReader serves one entry: Open measures the input, chooses the format and
 * leaves the unpacked bytes in fEntryStream, which the read methods then consume. ReadBytes and
 * GetEnt do not open anything themselves, so Open must come first; FillIntoStream calls it on its
 * own. A tPakFileMultiReader keeps one unzipper for many entries and can be lent to several
 * readers, which hold a plain pointer to it and need it alive while they open.
 */
#include "cad/files/stklst.io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/FileStream.h"
#include "storage/files/BufferedFileStream.h"

namespace {

// Upper limit for one record in FillIntoVram. A list with records of 20000 bytes gets a large
// enough buffer, but a record of that length still raises.
constexpr int kRecordBuffer = 15000;

// Without braces and hyphens the GUID text serves as a fresh file or folder name.
QString GuidName() {
    QString s = GUIDToString(CreateGUID());
    s.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return s;
}

// A size that cannot be read counts as 0, so a missing archive is handled like one too short to
// hold a signature.
int64_t FileSize(const QString& name) {
    int64_t size = 0;
    if (!GetFileSize64ByName(name, size, false)) return 0;
    return size;
}

// An entry name that stays inside the folder it is extracted to.
bool IsSafeEntryName(const QString& name) {
    // Rooted names and names with a drive, such as C:x, would leave the target folder when joined
    // to it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name[1] == QLatin1Char(':')))
        return false;
    // Both separators split the name, so a\..\b is refused, while a..b passes because only a whole
    // part equal to ".." counts.
    const QStringList parts =
        QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Stored names and queries both go through this key, which makes the lookup ignore case. A short
// string holds at most 255 bytes, so longer names are cut first; the + 1 skips the length byte.
QByteArray EntryKey(const QString& name) {
    TShortString s(name.toUtf8().left(255));
    UpperCaseShortString(s);
    return QByteArray(reinterpret_cast<const char*>(&s) + 1, s.Length());
}

void ConfigureUnzipper(TQuorAbbreviaUnZip& unzip) {
    unzip.SetUsePassword(FrameworkArchivePassword());
}

}  // namespace

// ---- tUpgraderProcessStarter -----------------------------------------------------------------

QString tUpgraderProcessStarter::ExePath() {
    // The default is worked out on first use, so a path set earlier wins, and setting an empty
    // path brings the default back.
    if (fExePath.isEmpty())
        fExePath = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kProgram));
    return fExePath;
}

QStringList tUpgraderProcessStarter::BuildArguments(const QString& anArchive,
                                                    const QString& aCommand,
                                                    const QStringList& aParameters) {
    return QStringList{anArchive, aCommand} + aParameters;
}

bool tUpgraderProcessStarter::ExtractFragment(const QString& anArchive, const QString& aPath,
                                              const QString& anEntry) {
    return StartProcess(
        BuildArguments(anArchive, QStringLiteral("EXTRACT"), QStringList{aPath, anEntry}));
}

bool tUpgraderProcessStarter::ExtractAll(const QString& anArchive, const QString& aPath) {
    return StartProcess(BuildArguments(anArchive, QStringLiteral("EXTRACTALL"), {aPath}));
}

bool tUpgraderProcessStarter::StartProcess(const QStringList& arguments) {
    // Output and error describe the latest run only.
    fConsoleOutput.Clear();
    fError.clear();
    const QString exe = ExePath();
    try {
        // Thrown inside the try so that a missing program takes the same reporting path as a
        // failed start.
        if (!QFileInfo(exe).isFile())
            throw EInOutError(QStringLiteral("Could not find file ") + exe);
        uint32_t pid = 0;
        // A result other than 0 gives false with fError still empty; only an exception fills the
        // error text.
        return RunAndCaptureOutput(exe, arguments, &fConsoleOutput, pid, 600000) == 0;
    } catch (const std::exception& e) {
        // A missing program is reported; the caller gets False and the program runs on.
        fError = QString::fromUtf8(e.what());
        if (const auto* ex = dynamic_cast<const Exception*>(&e)) fError = ex->Message();
        ReportError(QStringLiteral("tUpgraderProcessStarter.startProcess"),
                    QStringLiteral("Error while calling UBRIX.QX.ProjectUpgrader.exe: ") + fError);
        return false;
    }
}

// ---- tPakFileMultiReader ---------------------------------------------------------------------

tPakFileMultiReader::tPakFileMultiReader(TStream* anArchiveStream) {
    if (!anArchiveStream)
        throw EArgumentNilException(
            QStringLiteral("tPakFileMultiReader.Create: anArchiveStream must be valid."));
    // The stream stays the caller's and must outlive this reader. Its size is taken once, so later
    // growth goes unnoticed.
    fArchiveStream = anArchiveStream;
    fArchiveSize = anArchiveStream->Size();
}

tPakFileMultiReader::tPakFileMultiReader(const QString& anArchive)
    : fArchive(anArchive), fArchiveSize(FileSize(anArchive)) {}

tPakFileMultiReader::~tPakFileMultiReader() { Close(); }

// Drops only the unzipper; the next use builds a new one, while the names collected by EntryExists
// remain.
void tPakFileMultiReader::Close() { fUnzipper.reset(); }

TQuorAbbreviaUnZip& tPakFileMultiReader::Unzipper() {
    // Created on first use and then shared by all callers; the reference is valid until Close.
    if (!fUnzipper) {
        fUnzipper = std::make_unique<TQuorAbbreviaUnZipBuffered>();
        ConfigureUnzipper(*fUnzipper);
        if (fArchiveStream)
            fUnzipper->LoadFromStream(fArchiveStream,
                                      QStringLiteral("TPakFileMultiReader.InputStream"));
        else
            fUnzipper->SetFileName(fArchive);
    }
    return *fUnzipper;
}

bool tPakFileMultiReader::FillIntoStream(const QString& aEntryName, TStream* aStream) {
    if (!aStream)
        throw EArgumentNilException(
            QStringLiteral("tPakFileMultiReader.FillIntoStream: aStream must valid."));
    if (fArchiveSize < ZipSignatureLength) return false;
    TQuorAbbreviaUnZip& unzip = Unzipper();
    if (!unzip.DoUnZipToStream(aEntryName, aStream)) return false;
    // The unpacked data leaves the position behind it, so the stream is rewound for the caller.
    aStream->SetPosition(0);
    return true;
}

bool tPakFileMultiReader::FillIntoVram(const QString& aEntryName, tOpenArray* aVRAM,
                                       bool aAllowSmallerSize) {
    if (!aVRAM)
        throw EArgumentNilException(
            QStringLiteral("tPakFileMultiReader.FillIntoVram: aVRAM must valid."));
    // Cleared before extraction, so a missing entry leaves an empty list and not the old records.
    aVRAM->Clear();
    // At least one full list record long, because a shorter file record is padded up to that size
    // before it is added.
    std::vector<uint8_t> buffer(std::max(kRecordBuffer, aVRAM->GetRecSize()), 0);
    TMemoryStream entry;
    if (!FillIntoStream(aEntryName, &entry)) return false;
    struct {
        uint16_t tag;
        int16_t length;
    } head{};
    // A cut head ends the list: its bytes must not pass for a record.
    auto readHead = [&] {
        head = {};
        return entry.Read(&head, 4) == 4;
    };
    // This covers the first head only. Later heads end the loop through "more" or through a tag
    // other than 1.
    const bool headRead = readHead();
    const int recSize = aVRAM->GetRecSize();
    while (headRead && head.tag == 1) {
        // With a record size of 10 and smaller sizes allowed, a length of 6 is accepted and bytes
        // 6 to 9 stay zero; a length of 12 raises.
        const int length = head.length;
        // A negative length is corrupt, not "shorter".
        if (length != recSize && !(aAllowSmallerSize && length >= 0 && length < recSize))
            throw EInvalidOperation(QStringLiteral("Wrong RecSize.(%1 %2 / file: %3)")
                                        .arg(aVRAM->GetName())
                                        .arg(recSize)
                                        .arg(length));
        if (length > kRecordBuffer)
            throw EInvalidOperation(
                QStringLiteral("Recsize too big.(%1 %2)").arg(aVRAM->GetName()).arg(recSize));
        // A shorter record would otherwise carry the previous record's tail.
        std::fill(buffer.begin() + length, buffer.end(), 0);
        // A cut record is dropped, yet the records before it stay and the result is still true.
        if (entry.Read(buffer.data(), length) != length) break;
        // The next head is read before the current record is added. With 10-byte records in a
        // 31-byte entry, the second record ends at 28, the 3 bytes left are no head, and the list
        // ends with two records.
        const bool more = entry.Position() < entry.Size() && readHead();
        aVRAM->AddEnt(buffer.data());
        if (!more) break;
    }
    return true;
}

bool tPakFileMultiReader::EntryExists(const QString& aEntryName) {
    if (fArchiveSize < ZipSignatureLength) return false;
    // The names are read once; later queries cost only a set lookup and do not see changes to the
    // archive.
    if (!fEntryLookUpDict) {
        fEntryLookUpDict = std::make_unique<QSet<QByteArray>>();
        TStringList names;
        QString error;
        Unzipper().GetEntryNames(names, error);
        for (int i = 0; i < names.Count(); ++i) fEntryLookUpDict->insert(EntryKey(names[i]));
    }
    return fEntryLookUpDict->contains(EntryKey(aEntryName));
}

// ---- tPakFileReader --------------------------------------------------------------------------

tPakFileReader::tPakFileReader(const QString& anArchive, const QString& anEntryName, int anEntSize)
    : fArchiveFileName(anArchive),
      fInputSource(TPakFileReaderInputSource::ArcFile),
      fEntryName(anEntryName),
      fEntSize(anEntSize) {}

// The archive name here is only a label for the unzipper and messages, not a path.
tPakFileReader::tPakFileReader(TMemoryStream* anArchiveStream, const QString& anEntryName,
                               int anEntSize)
    : fArchiveFileName(QStringLiteral("Memorystream:") + anEntryName),
      fArchiveStream(anArchiveStream),
      fInputSource(TPakFileReaderInputSource::ArcStream),
      fEntryName(anEntryName),
      fEntSize(anEntSize) {}

// A null multi reader is accepted here and raises only in Open.
tPakFileReader::tPakFileReader(tPakFileMultiReader* aMultiReader, const QString& anEntryName,
                               int anEntSize)
    : fArchiveFileName(QStringLiteral("Multireader for:") +
                       (aMultiReader ? QFileInfo(aMultiReader->Archive()).fileName() : QString())),
      fMultiReader(aMultiReader),
      fInputSource(TPakFileReaderInputSource::Multireader),
      fEntryName(anEntryName),
      fEntSize(anEntSize) {}

tPakFileReader::~tPakFileReader() { Close(); }

bool tPakFileReader::Open() {
    // A failed attempt is remembered as well, so a retry needs Close first.
    if (fIsOpen) return fEntryStreamValid;
    int64_t size = 0;
    bool zip = false;
    switch (fInputSource) {
        case TPakFileReaderInputSource::ArcFile:
            size = FileSize(fArchiveFileName);
            zip = size >= ZipSignatureLength && IsZipFile(fArchiveFileName);
            break;
        case TPakFileReaderInputSource::ArcStream:
            // A null stream gets size 0, and the size test then stops before the stream is
            // dereferenced.
            size = fArchiveStream ? fArchiveStream->Size() : 0;
            zip = size >= ZipSignatureLength && IsZipStream(*fArchiveStream);
            break;
        case TPakFileReaderInputSource::Multireader:
            if (!fMultiReader)
                throw EInvalidInputSource(
                    QStringLiteral("tPakFileReader.Open: invalid input source."));
            size = fMultiReader->ArchiveSize();
            if (size >= ZipSignatureLength)
                zip = fMultiReader->ArchiveStream() ? IsZipStream(*fMultiReader->ArchiveStream())
                                                    : IsZipFile(fMultiReader->Archive());
            break;
        default:
            throw EInvalidInputSource(QStringLiteral("tPakFileReader.Open: invalid input source."));
    }
    bool result = false;
    // Anything long enough that is not a zip is taken for an old pack; shorter input fails without
    // an attempt.
    if (size >= ZipSignatureLength) result = zip ? ReadZipEntry() : ReadOldFormat();
    fEntryStreamValid = result;
    // The flag only adds a report; the result is false either way.
    if (!result && fFatalBreak) {
        QString text = QStringLiteral("Could not extract entry \"") + fEntryName + QLatin1Char('"');
        const bool fromFile = fInputSource == TPakFileReaderInputSource::ArcFile ||
                              (fMultiReader && !fMultiReader->ArchiveStream());
        if (fromFile)
            text += QStringLiteral(" archive \"") +
                    (fMultiReader ? fMultiReader->Archive() : fArchiveFileName) +
                    QStringLiteral("\" .");
        else
            text += QStringLiteral(" from archive Stream.");
        ReportError(QStringLiteral("tPakFileReader.Open"), text);
    }
    fIsOpen = true;
    return result;
}

bool tPakFileReader::ReadZipEntry() {
    TQuorAbbreviaUnZip* unzip = nullptr;
    // The shared unzipper belongs to the multi reader; the other sources get their own, kept until
    // Close.
    if (fInputSource == TPakFileReaderInputSource::Multireader) {
        unzip = &fMultiReader->Unzipper();
    } else {
        if (!fUnzipper) {
            fUnzipper = std::make_unique<TQuorAbbreviaUnZip>();
            ConfigureUnzipper(*fUnzipper);
            if (fInputSource == TPakFileReaderInputSource::ArcFile)
                fUnzipper->SetFileName(fArchiveFileName);
            else
                fUnzipper->LoadFromStream(fArchiveStream, fArchiveFileName);
        }
        unzip = fUnzipper.get();
    }
    fEntryStream.reset();
    // Unpacked into a local stream first, so fEntryStream stays null when extraction fails.
    auto entry = std::make_unique<TMemoryStream>();
    if (!unzip->DoUnZipToStream(fEntryName, entry.get())) return false;
    entry->SetPosition(0);
    fEntryStream = std::move(entry);
    return true;
}

bool tPakFileReader::ReadOldFormat() {
    // Reached when a multi reader's archive is not a zip: old packs can be read only from a file
    // or a memory stream of this reader's own.
    if (fInputSource == TPakFileReaderInputSource::Multireader)
        throw EInvalidInputSource(
            QStringLiteral("tPakFileReader.ReadOldFormat: invalid input source."));
    // The entry name becomes a path below the private folder: it must stay inside.
    if (!IsSafeEntryName(fEntryName)) return false;
    // The folder name is chosen once and used again if the reader is reopened after Close.
    if (fTempDir.isEmpty()) fTempDir = QDir(GetPathLocTmp()).filePath(GuidName());
    QDir().mkpath(fTempDir);
    QString archive = fArchiveFileName;
    // The external program needs a file, so a memory archive is written out under a fresh name,
    // and the stream's position is put back afterwards.
    if (fInputSource == TPakFileReaderInputSource::ArcStream) {
        archive = QDir(fTempDir).filePath(GuidName() + QStringLiteral(".ARC"));
        const int64_t pos = fArchiveStream->Position();
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(fArchiveStream->Bytes());
        f.close();
        fArchiveStream->SetPosition(pos);
    }
    fEntryStream.reset();
    const bool ok = fUpgrader.ExtractFragment(archive, fTempDir + QLatin1Char('/'), fEntryName);
    const QString extracted = QDir(fTempDir).filePath(fEntryName);
    if (!QFileInfo(extracted).isFile()) return false;
    try {
        // Others may still read the extracted file but not write to it while it is open.
        fEntryStream = std::make_unique<TFileStream>(extracted, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception&) {
        return false;
    }
    return ok;
}

bool tPakFileReader::Eof() const {
    // No stream counts as the end, so a read loop on an unopened reader stops at once.
    return !fEntryStream || fEntryStream->Position() >= fEntryStream->Size();
}

// The result is always true; the end shows as read being 0. One call delivers at most 65535 bytes,
// so a request for 100000 has to be repeated for the rest.
bool tPakFileReader::ReadBytes(void* buffer, int count, int& read) {
    read = 0;
    if (!fEntryStream || count <= 0) return true;
    read = int(std::max<int64_t>(0, fEntryStream->Read(buffer, std::min(count, 65535))));
    return true;
}

// A partial record at the end gives false, though the buffer may already hold its first bytes.
bool tPakFileReader::GetEnt(void* buffer) {
    int read = 0;
    ReadBytes(buffer, fEntSize, read);
    return read == fEntSize;
}

bool tPakFileReader::FillIntoStream(TStream& aStream) {
    if (!Open() || !fEntryStream) {
        aStream.SetSize(0);
        return false;
    }
    // The position is saved and restored so that a full copy does not disturb record reading in
    // progress.
    const int64_t pos = fEntryStream->Position();
    fEntryStream->SetPosition(0);
    aStream.CopyFrom(*fEntryStream, fEntryStream->Size());
    fEntryStream->SetPosition(pos);
    return true;
}

bool tPakFileReader::Close() {
    const bool was = fIsOpen;
    fIsOpen = false;
    fUnzipper.reset();
    // The stream may hold an extracted file open, so it is released before its folder is deleted.
    fEntryStream.reset();
    if (!fTempDir.isEmpty()) {
        QString failure;
        KillWholeDirSub(fTempDir, failure);
    }
    return was;
}
