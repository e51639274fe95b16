/*
 * Keeps one master-data XML file in memory as lists of entries and writes it back as a whole.
 * Readers open the file on demand, and the analyser parses it when a parse is due; changes go into
 * the analyser's lists and set fNeedsFlush, until Flush turns the lists into one text and SaveText
 * stores it. A flush is refused when the document was not parsed whole, or when the file on disk
 * no longer matches the stamp taken just before the parse. The object may also stand on a memory
 * buffer, for which locks, stamps and backups drop out, or on a copy in the local temp folder;
 * GetFilename tells which path is in force.
 */
#include "masterdata/core/StammXmlBaseFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstdlib>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "foundation/winlog.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/OpenArray.h"
#include "storage/files/ShareLock.h"
#include "storage/files/XmlFileIO.h"

// Holds the file's lock for one scope and gives it back on each way out, exceptions included. It
// cannot be copied, since a copy would unlock a second time.
class TStammXmlBaseFile::TLockGuard {
public:
    explicit TLockGuard(TStammXmlBaseFile& f) : fFile(f) { fFile.Lock(); }
    ~TLockGuard() { fFile.Unlock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    TStammXmlBaseFile& fFile;
};

namespace {

QString NameOnly(const QString& path) {
    QString dir, name, ext;
    SplitFileName(path, dir, name, ext);
    return name + ext;
}

// The extension is passed with its dot: "a.xml" and ".BK1" give "a.BK1" in the same folder.
QString WithExtension(const QString& path, const QString& ext) {
    QString dir, name, oldExt;
    SplitFileName(path, dir, name, oldExt);
    return dir + name + ext;
}

// Low byte first: "A" (U+0041) becomes 41 00 after the mark FF FE. A character beyond U+FFFF is
// two QChars and so four bytes, which keeps the reserved 2 + 2 * size exact.
QByteArray Utf16LeWithBom(const QString& text) {
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return bytes;
}

// What is compared to tell whether the file on disk is still the one that was read. A missing file
// keeps the zeros and the empty digest, so two stamps of a missing file are equal.
struct TStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t time = 0;
    QByteArray digest;
};

// Size and time cannot tell two saves of one size apart where times have whole seconds (SFTP
// carries no more), nor on a share whose client may answer another workstation's save late:
// there the content tells.
bool StampNeedsDigest(const QString& name, int64_t timeNs) {
    // A time of 5000000000 ns leaves no remainder and asks for the digest; 5000000100 ns leaves
    // 100, and then the digest is needed only where locks do not reach other clients.
    return timeNs % 1000000000 == 0 || !WinLocksReachOtherClients(name);
}

QByteArray DigestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// written: the bytes the file was just saved with, so that they need not be read again.
TStamp StampOf(const QString& name, const QByteArray* written = nullptr) {
    // A folder under the name counts as no file.
    TStamp s;
    TWinFileInfo info;
    // A share that drops is waited for: a file it hides is not one changed by another program.
    if (!name.isEmpty() && GetFileInfoNet(name, info) &&
        (info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        s.exists = true;
        s.size = info.size;
        s.time = info.modifiedNs;
    }
    // The content is read only where size and time do not suffice, as this costs a whole read of
    // the file. If that read fails the digest stays empty, which differs from a remembered digest,
    // so the save is then refused rather than let through.
    if (s.exists && StampNeedsDigest(name, s.time)) {
        QByteArray bytes;
        uint32_t code = 0;
        if (written)
            s.digest = DigestOf(*written);
        else if (xmlfileio::ReadWholeFileNet(name, true, bytes, code))
            s.digest = DigestOf(bytes);
    }
    return s;
}

}  // namespace

// The archive handler gets the file type through a lambda that asks at the time of use, because no
// override of a derived class is reached while this constructor runs. With fIgnoreBackup set here,
// CreateBackup does nothing until the flag is cleared.
TStammXmlBaseFile::TStammXmlBaseFile(const QString& filename)
    : fStammFilename(filename),
      fAnalyser(std::make_unique<TStammXmlAnalyser>(filename, this)),
      fStmFormatConverter(std::make_unique<TFileFormatConverter>(this)),
      fIgnoreBackup(true),
      fQCZBaseFileHandler(
          std::make_unique<TQCZBaseFileHandler>([this] { return int(GetStammFileType()); })) {
    fQCZBaseFileHandler->SetQCZName(filename);
    fQCZBaseFileHandler->SetQCZStammName(NameOnly(filename));
}

// The buffer is not owned and must outlive each parse and flush. A non-null fBuffer is the mark by
// which the other methods leave out folder check, write lock, stamp and backup.
TStammXmlBaseFile::TStammXmlBaseFile(TMemoryStream* buffer)
    : fAnalyser(std::make_unique<TStammXmlAnalyser>(buffer, this)),
      fStmFormatConverter(std::make_unique<TFileFormatConverter>(this)),
      fQCZBaseFileHandler(
          std::make_unique<TQCZBaseFileHandler>([this] { return int(GetStammFileType()); })),
      fBuffer(buffer) {}

// Pending changes are logged here, not saved: once the base destructor runs, the overrides of a
// derived class are gone. Whoever wants them saved calls Close or CloseBeforeDestroy while the
// object is still whole.
TStammXmlBaseFile::~TStammXmlBaseFile() {
    if (fNeedsFlush)
        SendLogLine(QStringLiteral("Changes of \"%1\" not saved: the file was not closed.")
                        .arg(GetFilename()),
                    22);
    ReleaseWriteLock();
}

// Lets no exception out, so it can be called from a destructor. If the save fails, fNeedsFlush
// stays set and the write lock may still be held; the base destructor then logs the loss once more
// and releases the lock.
void TStammXmlBaseFile::CloseBeforeDestroy() noexcept {
    try {
        if (fIsOpen || fNeedsFlush) Close();
    } catch (const Exception& e) {
        SendLogLine(
            QStringLiteral("Changes of \"%1\" not saved: %2").arg(GetFilename(), e.Message()), 22);
    } catch (...) {
    }
}

// The old formats are added at the first use instead of in the constructor, where AddOldFormats
// could not reach a derived class. The flag is set before the call, so a call back into this
// method from there does not add them twice.
TFileFormatConverter& TStammXmlBaseFile::FormatConverter() {
    if (!fFormatsAdded) {
        fFormatsAdded = true;
        AddOldFormats();
    }
    return *fStmFormatConverter;
}

// ---- locking ----------------------------------------------------------------------------

void TStammXmlBaseFile::SetIsSynchronized(bool value) {
    // The mutex is kept when synchronization is switched off again. It has to be recursive,
    // because guarded methods call each other: SortInEnt holds it while AddEnt and Sort take it
    // again.
    if (value && !fCriticalSection) fCriticalSection = std::make_unique<std::recursive_mutex>();
    fIsSynchronized = value;
}

void TStammXmlBaseFile::Lock() {
    if (fIsSynchronized && fCriticalSection) fCriticalSection->lock();
}

// The flag is read anew here, so SetIsSynchronized must not be called while a guard is alive: lock
// and unlock would no longer pair.
void TStammXmlBaseFile::Unlock() {
    if (fIsSynchronized && fCriticalSection) fCriticalSection->unlock();
}

// Does nothing for a buffer, for a lock already held and for a file that does not exist yet. A new
// file therefore gets its lock only after its first save, when SaveText calls this again. The
// range locked is the single byte at offset 0, the same one ReleaseWriteLock unlocks.
void TStammXmlBaseFile::TakeWriteLock() {
    if (fBuffer != nullptr || fLockHandle != INVALID_HANDLE_VALUE) return;
    const QString name = GetFilename();
    if (!FileExistsEx(name)) return;
    // Where locks stay with the workstation that took them, the handle would exclude no one and
    // keep every other workstation's save out: an SMB share refuses to replace a file held open.
    // There the folder's writer lock and the stamp check exclude.
    if (!WinLocksReachOtherClients(name)) return;
    // An exclusive lock needs a handle that may write; it never writes.
    const THandle h =
        WinCreateFile(name, GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        // Fetched before the message is built, since a later system call may overwrite the code.
        const uint32_t code = GetLastError();
        throw EStammXmlFileLocked(QStringLiteral("Cannot open file \"%1\" for writing: %2")
                                      .arg(name, SysErrorMessage(code)));
    }
    if (!WinLockFileEx(h, 0, 1, true, true)) {
        // fLockHandle is set only once the lock stands; a handle that got none is closed here, so
        // ReleaseWriteLock never has to deal with an open but unlocked one.
        WinCloseHandle(h);
        throw EStammXmlFileLocked(
            QStringLiteral("File \"%1\" is opened for writing by another program.").arg(name));
    }
    fLockHandle = h;
}

// May be called when no lock is held; Open, CloseFile, SaveText and the destructor rely on that.
void TStammXmlBaseFile::ReleaseWriteLock() {
    if (fLockHandle == INVALID_HANDLE_VALUE) return;
    WinUnlockFile(fLockHandle, 0, 1);
    WinCloseHandle(fLockHandle);
    fLockHandle = INVALID_HANDLE_VALUE;
}

// Called right before a parse and right after a save. After a save the written bytes are passed
// in, so a digest costs no second read over the network.
void TStammXmlBaseFile::RememberStamp(const QByteArray* written) {
    if (fBuffer != nullptr) return;
    const TStamp s = StampOf(GetFilename(), written);
    fStampKnown = true;
    fStampExists = s.exists;
    fStampSize = s.size;
    fStampTime = s.time;
    fStampDigest = s.digest;
}

// Without a known stamp, as for a buffer or a newly created file, nothing is compared. Otherwise
// one difference is enough: a file of the same size with another time counts as changed, and so
// does one that has vanished since it was read.
void TStammXmlBaseFile::CheckStampBeforeSave() {
    if (!fStampKnown) return;
    const TStamp s = StampOf(GetFilename());
    if (s.exists != fStampExists || s.size != fStampSize || s.time != fStampTime ||
        s.digest != fStampDigest)
        throw EStammXmlFileChanged(
            QStringLiteral("File \"%1\" was changed by another program since it was read; "
                           "the changes were not saved. Close the file and make them again.")
                .arg(GetFilename()));
}

// ---- names --------------------------------------------------------------------------------

QString TStammXmlBaseFile::GetFilename() {
    // fStammFilename goes on naming the original while the local copy is in use: for
    // "S:\data\a.xml" the answer is then "a.xml" in the temp folder. Code that means the original
    // must use the field, not this method.
    if (fIsLocal) return CombinePath(GetPathLocTmp(), NameOnly(fStammFilename));
    return fStammFilename;
}

QString TStammXmlBaseFile::GetPath() { return ExtractDirPart(GetFilename()); }
QString TStammXmlBaseFile::GetFileNameOnly() { return NameOnly(GetFilename()); }
QString TStammXmlBaseFile::QCZName() { return fQCZBaseFileHandler->QCZName(); }
QString TStammXmlBaseFile::StammnameQCZ() { return fQCZBaseFileHandler->QCZStammName(); }
// The current format comes after the old ones: with three old formats registered the revision is
// 4.
int32_t TStammXmlBaseFile::GetSchemaRevision() { return FormatConverter().GetOldFormatCount() + 1; }

// ---- open state ---------------------------------------------------------------------------

// A folder of the file's name is no missing file that may be made or read as empty.
void TStammXmlBaseFile::CheckNotAFolder() {
    if (fBuffer == nullptr && !GetFilename().isEmpty()) RaiseIfFolder(GetFilename());
}

// The upgrade is requested before the look at the disk, so the answer describes the state after
// it.
bool TStammXmlBaseFile::FileExists() {
    TLockGuard guard(*this);
    CheckNotAFolder();
    FormatConverter().RequestUpgrade();
    return FileExistsEx(GetFilename());
}

// Also takes a file opened for writing back to read-only: the write lock goes, while unsaved
// changes stay in memory until the next Flush. Nothing is parsed here; the first access to the
// entries does that through EnsureAnalysed.
void TStammXmlBaseFile::Open() {
    if (fIsOpen && fOpenMode == tOpenMode::ReadOnly) return;
    TLockGuard guard(*this);
    CheckNotAFolder();
    FormatConverter().RequestUpgrade();
    fOpenMode = tOpenMode::ReadOnly;
    fIsOpen = true;
    ReleaseWriteLock();
}

bool TStammXmlBaseFile::TryOpen() {
    if (fIsOpen && fOpenMode == tOpenMode::ReadOnly) return true;
    try {
        Open();
        return true;
    } catch (...) {
        return false;
    }
}

// Writing goes to the original, so a local copy is given up first. Then the order is lock, backup,
// upgrade, and the mode changes to ReadWrite only when all three went through.
void TStammXmlBaseFile::OpenRw() {
    if (RequireLocalShadowFiles && fShadowFileState == TShadowFileState::UsingRemoteFile &&
        FileExistsEx(GetFilename()))
        ShowMessageDlg(QStringLiteral("Stammfile ") + fStammFilename +
                       QStringLiteral(" must be localized."));
    if (fIsLocal) UnLocal();
    if (fIsOpen && fOpenMode == tOpenMode::ReadWrite) return;
    TLockGuard guard(*this);
    CheckNotAFolder();
    // Taken before the backup, so that no other program writes between the two.
    TakeWriteLock();
    try {
        CreateBackup();
        FormatConverter().RequestUpgrade();
    } catch (...) {
        // Without this a failed backup or upgrade would keep other programs out of a file that is
        // not open for writing here.
        ReleaseWriteLock();
        throw;
    }
    fOpenMode = tOpenMode::ReadWrite;
    fIsOpen = true;
}

// A file locked by another program, a failed backup and a failed upgrade all come out as false,
// without the reason. Callers that need the reason use OpenRw.
bool TStammXmlBaseFile::TryOpenRW() {
    if (fIsOpen && fOpenMode == tOpenMode::ReadWrite) return true;
    try {
        OpenRw();
        return true;
    } catch (...) {
        return false;
    }
}

void TStammXmlBaseFile::CreateBackup() {
    // Keeps two generations: BK1 moves to BK2 and the present file becomes BK1. After the third
    // opening for writing, BK1 holds the state before the third and BK2 the state before the
    // second, provided backups were on each time.
    if (StammBackupsDisabled || fIgnoreBackup || fBuffer != nullptr) return;
    if (!FileExistsEx(GetFilename())) return;
    // Pending changes are flushed so that the backup contains them. The argument false keeps the
    // lock that OpenRw has just taken.
    CloseFile(false);
    const QString name = GetFilename();
    const QString b1 = WithExtension(name, QStringLiteral(".BK1"));
    const QString b2 = WithExtension(name, QStringLiteral(".BK2"));
    if (FileExistsEx(b2)) EraseFileNet(b2);
    if (FileExistsEx(b1)) RenameFileNet(b1, b2, false);
    // Copied through a read of our own: the write lock we hold keeps copy routines off.
    if (FileExistsEx(name)) {
        QFile source(name);
        if (!source.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open file \"%1\": %2").arg(name, source.errorString()));
        xmlfileio::SaveWholeFileNet(b1, source.readAll(), false, true,
                                    xmlfileio::SaveTimeOutText::Writing);
    }
}

// Flush comes first because it needs the lists that the reparse request gives up; if it throws,
// the file stays open with its changes. The lock is released only after it, since SaveText takes
// the lock anew at its end.
void TStammXmlBaseFile::CloseFile(bool releaseLock) {
    Flush();
    fQCZBaseFileHandler->Close();
    fQCZBaseFileHandler->ResetQczExistsCacheValue();
    fIsOpen = false;
    if (releaseLock) ReleaseWriteLock();
    ResetAnalysis();
}

void TStammXmlBaseFile::Close() { CloseFile(true); }

void TStammXmlBaseFile::ResetAnalysis() {
    fAnalyser->RequestReparse(fBuffer, fBuffer ? QString() : GetFilename());
}

// Asked before a change enters the lists as well as before a save, so the caller hears of an
// incomplete document at the change itself and not only when closing.
void TStammXmlBaseFile::CheckNotParseFailed() {
    if (fAnalyser->ParseFailed())
        throw EStammXmlParseFailed(
            QStringLiteral("TStammXmlBaseFile: File \"%1\" is not written: %2")
                .arg(fBuffer ? QStringLiteral("xml stream") : GetFileNameOnly(),
                     fAnalyser->ParseError()));
}

void TStammXmlBaseFile::Flush() {
    if (!fNeedsFlush || fFlushing) return;
    CheckNotParseFailed();
    // Keeps a Flush that is called from within GetDocument or the save from starting a second one.
    // It must be cleared on failure too, or later flushes would silently do nothing.
    fFlushing = true;
    try {
        const QString text = fAnalyser->GetDocument();
        if (fAnalyser->DroppedControlChars() > 0)
            SendLogLine(QStringLiteral("%1: %2 control characters left out while writing.")
                            .arg(GetFilename())
                            .arg(fAnalyser->DroppedControlChars()),
                        22);
        SaveText(text);
    } catch (...) {
        fFlushing = false;
        throw;
    }
    fFlushing = false;
    // Only now: a save that failed keeps the changes for the next flush.
    fNeedsFlush = false;
}

void TStammXmlBaseFile::SaveText(const QString& text) {
    const QByteArray bytes = Utf16LeWithBom(text);
    if (fBuffer != nullptr) {
        // Emptied first: a shorter document would otherwise leave the end of the former one behind
        // it.
        fBuffer->SetSize(0);
        fBuffer->SetPosition(0);
        fBuffer->WriteBuffer(bytes.constData(), bytes.size());
        return;
    }
    if (GetFilename().isEmpty()) return;
    // Under the folder's lock the stamp is read again: a save of another workstation since
    // this one read the file is not overwritten.
    TShareWriteLock share(GetFilename());
    CheckStampBeforeSave();
    // Decided before the release below, which clears fLockHandle. The second half covers a file
    // that did not exist when OpenRw asked for the lock: no handle is held, but the file is open
    // for writing and gets its lock now.
    const bool relock =
        fLockHandle != INVALID_HANDLE_VALUE || (fIsOpen && fOpenMode == tOpenMode::ReadWrite);
    // A share refuses to replace a file that one of our handles holds open; the lock stood on
    // the file that is replaced and moves to the new one.
    ReleaseWriteLock();
    xmlfileio::SaveWholeFileNet(GetFilename(), bytes, false, true,
                                xmlfileio::SaveTimeOutText::Writing);
    // Without the new stamp the next save would take this one for a change by another program and
    // refuse.
    RememberStamp(&bytes);
    if (relock) {
        try {
            TakeWriteLock();
        } catch (const Exception& e) {
            // The document is already on disk, so a lock that cannot be taken again is only
            // logged. An exception here would make Flush treat a finished save as failed.
            SendLogLine(e.Message(), 22);
        }
    }
}

// True only if the file was made by this call. A missing folder is not created and gives false.
bool TStammXmlBaseFile::createIfNotExists() {
    if (FileExists()) return false;
    int code = 0;
    if (!DirectoryExistsEx(ExtractDirPart(fStammFilename), code)) return false;
    CreateFile();
    Close();
    return true;
}

// Writes a document of the root element alone, with the root attributes the analyser holds at this
// time. SaveText is called directly, so fNeedsFlush is not involved and the file is on disk at
// once.
void TStammXmlBaseFile::CreateFile() {
    OpenRw();
    TLockGuard guard(*this);
    TQuorEventWriter writer;
    TAttributeNameValueList attributes;
    for (const auto& [name, value] : fAnalyser->RootAttributes()) attributes.Add(name, value);
    writer.WriteStartElement(GetRootElementName(), attributes);
    writer.Flush();
    // A new file replaces whatever lay there: no stamp to keep.
    fStampKnown = false;
    SaveText(writer.Buffer());
    SetChanged(true);
}

void TStammXmlBaseFile::ReAssign(const QString& aFqFilename) {
    // The path already in force is left alone: no close and no new parse.
    if (aFqFilename == GetFilename()) return;
    Close();
    fAnalyser->RequestReparse(nullptr, aFqFilename);
    fQCZBaseFileHandler->ReAssign(aFqFilename);
    fStampKnown = false;
    Open();
}

// Only the folder of the argument counts, the file keeps its name: "T:\new\x.xml" moves
// "S:\old\a.xml" to "T:\new\a.xml". An argument without a folder keeps the present one. Close has
// to precede the change of fStammFilename, so that pending changes still go to the path they
// belong to.
void TStammXmlBaseFile::ReInit(const QString& aFullQualifiedFileName) {
    TLockGuard guard(*this);
    QString p = ExtractDirPart(aFullQualifiedFileName);
    if (!p.isEmpty()) p = IncludeBackslash(p);
    const QString nameOnly = NameOnly(fStammFilename);
    if (fIsLocal) {
        Close();
        if (!p.isEmpty()) fStammFilename = CombinePath(p, nameOnly);
        SetLocal(nullptr);
        return;
    }
    Close();
    if (!p.isEmpty())
        fStammFilename = CombinePath(p, nameOnly);
    else
        p = IncludeBackslash(ExtractDirPart(fStammFilename));
    const QString n = CombinePath(p, nameOnly);
    ReAssign(n);
    fQCZBaseFileHandler->ReInit(n);
    fAnalyser->RequestReparse(nullptr, n);
}

void TStammXmlBaseFile::UnLocal() {
    // Cleared before ReInit, which would otherwise take its local branch and make a local copy
    // again.
    fIsLocal = false;
    ReInit(fStammFilename);
}

// Returns true when the file now works on its local copy, false when it stays with the original.
// The copy is reused only if both the XML file and its archive still match the originals;
// otherwise CopyToLocal fetches them.
bool TStammXmlBaseFile::SetLocal(ILocalStammFileCache* cache) {
    TLockGuard guard(*this);
    const QString tmp = IncludeBackslash(GetPathLocTmp());
    // With a cache the stamps come from it and not from the disk; the temp folder as prefix
    // decides between its local and remote side. When nothing is found, time and size keep the
    // caller's values, here 0.
    auto stamp = [&](const QString& full, int32_t& time, int64_t& size) {
        const QString folder = IncludeBackslash(ExtractDirPart(full));
        const QString file = NameOnly(full);
        if (cache != nullptr) {
            std::shared_ptr<ILocalStammFileCacheEntry> e =
                folder.startsWith(tmp) ? cache->FindLocalStamp(folder, file)
                                       : cache->FindRemoteStamp(folder, file);
            if (!e) return false;
            time = e->GetStampTime();
            size = e->GetStampSize();
            return true;
        }
        TSearchRec rec;
        const bool found = FindFirstSafe(full, faAnyFile, rec) == 0;
        if (found) {
            time = rec.Time;
            size = rec.Size;
        }
        FindCloseSafe(rec);
        return found;
    };
    const QString archive = WithExtension(fStammFilename, QStringLiteral(".qcz"));
    const QString localArchive = CombinePath(tmp, NameOnly(archive));
    int32_t lt = 0, rt = 0;
    int64_t ls = 0, rs = 0;
    bool localArchiveExists = stamp(localArchive, lt, ls);
    const bool remoteArchiveExists = stamp(archive, rt, rs);
    // A local archive whose original is gone must not go on serving the local copy.
    if (localArchiveExists && !remoteArchiveExists) {
        EraseFileEx(localArchive);
        localArchiveExists = false;
    }
    // Times may be up to 2 apart: 1000 and 1002 match, 1000 and 1003 do not. They are widened to
    // 64 bits because the difference of two 32-bit values can overflow. If neither archive was
    // found, both pairs are still 0 and count as equal.
    const bool archiveDiffers = !(localArchiveExists == remoteArchiveExists &&
                                  std::abs(int64_t(lt) - int64_t(rt)) <= 2 && ls == rs);
    int32_t mt = 0;
    int64_t ms = 0;
    if (!stamp(fStammFilename, mt, ms)) {
        Close();
        fIsLocal = false;
        ReAssign(fStammFilename);
        return false;
    }
    const QString localCopy = CombinePath(tmp, NameOnly(fStammFilename));
    int32_t ct = 0;
    int64_t cs = 0;
    if (stamp(localCopy, ct, cs) && !archiveDiffers && cs == ms &&
        std::abs(int64_t(ct) - int64_t(mt)) <= 2) {
        if (!fIsLocal) {
            fIsLocal = true;
            Close();
            ReAssign(localCopy);
        }
        return true;
    }
    Close();
    fIsLocal = false;
    return CopyToLocal(remoteArchiveExists && archiveDiffers);
}

// The XML file is copied on each call, the archive only when SetLocal found it present and
// different. A timeout is no error for the caller: fIsLocal is still false from SetLocal, and work
// goes on with the original. Other exceptions pass through.
bool TStammXmlBaseFile::CopyToLocal(bool withArchive) {
    const QString tmp = IncludeBackslash(GetPathLocTmp());
    const QString localCopy = CombinePath(tmp, NameOnly(fStammFilename));
    try {
        CopyFileNet(fStammFilename, localCopy);
        if (withArchive) {
            const QString archive = WithExtension(fStammFilename, QStringLiteral(".qcz"));
            CopyFileNet(archive, CombinePath(tmp, NameOnly(archive)));
        }
    } catch (const EFileTimeOutError&) {
        ReAssign(fStammFilename);
        return false;
    }
    fIsLocal = true;
    ReAssign(localCopy);
    return true;
}

// Copies what lies on disk at the path in force. Changes still waiting for a Flush are not in the
// copy; the same holds for CopyToNet.
void TStammXmlBaseFile::CopyTo(const QString& aDestDir, int32_t& aCopyErr, QString& aCopyInfo) {
    aCopyInfo.clear();
    uint32_t code = 0;
    CopyFilePlain(GetFilename(), CombinePath(aDestDir, NameOnly(fStammFilename)), code, aCopyInfo);
    aCopyErr = int32_t(code);
    if (FileExistsEx(QCZName())) {
        aCopyInfo.clear();
        CopyFilePlain(QCZName(), CombinePath(aDestDir, StammnameQCZ()), code, aCopyInfo);
        aCopyErr = int32_t(code);
    }
}

// Nothing is caught here: an exception while copying the XML file reaches the caller and leaves
// the archive uncopied.
void TStammXmlBaseFile::CopyToNet(const QString& aDestDir) {
    CopyFileNet(GetFilename(), CombinePath(aDestDir, NameOnly(fStammFilename)));
    if (FileExistsEx(QCZName())) CopyFileNet(QCZName(), CombinePath(aDestDir, StammnameQCZ()));
}

// ---- entries ------------------------------------------------------------------------------

void TStammXmlBaseFile::EnsureOpen() {
    if (!fIsOpen) Open();
}

void TStammXmlBaseFile::EnsureAnalysed() {
    if (!fAnalyser->NeedsReAnalyse()) return;
    // The folder as the file was read from it: a save never goes to another one under its name.
    if (fBuffer == nullptr && !GetFilename().isEmpty()) NoteMasterFileFolder(GetFilename());
    // Must precede the parse. If another program saves between the two, the old stamp makes our
    // next save fail; a stamp taken afterwards would match the foreign content, and that save
    // would be overwritten.
    RememberStamp();
    fAnalyser->Analyse();
}

// The last selector decides: with two filters it is the one at index 1. Null stands for the list
// of all entries.
IFilterSelectorPtr TStammXmlBaseFile::GetCurrentFilter() {
    const int32_t n = GetFilterCount();
    return n > 0 ? GetFilterKey(n - 1) : nullptr;
}

bool TStammXmlBaseFile::CheckWritable() {
    if (fOpenMode != tOpenMode::ReadOnly) return true;
    ReportError(QStringLiteral("TStammXmlBaseFile: File is write protected."), QString());
    return false;
}

// To be called after the lists were changed. The two flags live apart: Flush clears fNeedsFlush,
// while the changed state stays until SetChanged(false).
void TStammXmlBaseFile::MarkNeedsFlush() {
    fNeedsFlush = true;
    SetChanged(true);
}

int32_t TStammXmlBaseFile::GetSize() {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    return fAnalyser->GetFilterListCount(GetCurrentFilter());
}

// Numbers count from 1 within the current filter's list, so they are valid for that filter only:
// the second entry of the file may be number 1 in its group.
IStammXmlEntryPtr TStammXmlBaseFile::ReadEnt(int32_t snr) {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    return fAnalyser->ReadFilterEntry(GetCurrentFilter(), snr);
}

IStammXmlEntryPtr TStammXmlBaseFile::FindEnt(const QString& aKeyOrWildcard, bool aFatalBreak) {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    // The search writes to its argument, so it gets a copy: a search without a hit leaves
    // fLastEnt, and with it the position of FindNextEnt, as it was.
    int32_t n = fLastEnt;
    IStammXmlEntryPtr e = fAnalyser->FindFilterEntry(GetCurrentFilter(), aKeyOrWildcard, n);
    if (e) {
        fLastEnt = n;
        return e;
    }
    if (aFatalBreak)
        throw Exception(QStringLiteral("File \"%1\": Entry \"%2\" not found.")
                            .arg(GetFileNameOnly(), aKeyOrWildcard));
    return nullptr;
}

// Goes on by position and does not repeat the wildcard of FindEnt: after a hit at number 4 it
// returns number 5, whatever its key. At the end of the list it returns null and the position
// stays.
IStammXmlEntryPtr TStammXmlBaseFile::FindNextEnt() {
    TLockGuard guard(*this);
    EnsureAnalysed();
    IStammXmlEntryPtr e = fAnalyser->ReadFilterEntry(GetCurrentFilter(), fLastEnt + 1);
    if (e) ++fLastEnt;
    return e;
}

void TStammXmlBaseFile::WriteEnt(int32_t snr, const IStammXmlEntryPtr& entry) {
    if (!CheckWritable()) return;
    TLockGuard guard(*this);
    EnsureAnalysed();
    // Has to follow EnsureAnalysed, since a parse that is due decides whether the document counts
    // as read whole.
    CheckNotParseFailed();
    const IFilterSelectorPtr filter = GetCurrentFilter();
    fAnalyser->WriteFilterEntry(filter, snr, entry);
    MarkNeedsFlush();
}

void TStammXmlBaseFile::WriteEnt(const IStammXmlEntryPtr& entry) {
    TLockGuard guard(*this);
    if (!CheckWritable()) return;
    EnsureAnalysed();
    const int32_t n = fAnalyser->GetFilterEntrySnr(GetCurrentFilter(), entry);
    // The search covers the current filter's list, so an entry that is not filed there is reported
    // as not found.
    if (n < 0) {
        ReportError(QStringLiteral("TStammXmlBaseFile: Entry \"%1\" not found during WriteEnt.")
                        .arg(entry->GetPrimaryAlias()),
                    QString());
        return;
    }
    WriteEnt(n, entry);
}

void TStammXmlBaseFile::AddEnt(const IStammXmlEntryPtr& entry) {
    if (!CheckWritable()) return;
    TLockGuard guard(*this);
    EnsureAnalysed();
    CheckNotParseFailed();
    fAnalyser->AddFilterEntry(GetCurrentFilter(), entry, true);
    MarkNeedsFlush();
}

// The source file is ignored and keeps its entry; a caller who wants a move deletes it there.
void TStammXmlBaseFile::TransferEnt(const IStammXmlEntryPtr& entry, IStammXmlFile*) {
    AddEnt(entry);
}

// The number is looked up after sorting, because sorting moves entries. It also becomes the search
// position: an entry sorted in at number 3 makes FindNextEnt continue with 4.
int32_t TStammXmlBaseFile::SortInEnt(const IStammXmlEntryPtr& entry) {
    TLockGuard guard(*this);
    if (!entry) {
        ReportError(QStringLiteral("TStammXmlBaseFile: Cannot sort in nil entry."), QString());
        return -1;
    }
    AddEnt(entry);
    Sort();
    EnsureAnalysed();
    fLastEnt = fAnalyser->GetFilterEntrySnr(GetCurrentFilter(), entry);
    return fLastEnt;
}

void TStammXmlBaseFile::DeleteEnt(int32_t snr) {
    if (!CheckWritable()) return;
    TLockGuard guard(*this);
    EnsureAnalysed();
    CheckNotParseFailed();
    fAnalyser->DeleteFilterEntry(GetCurrentFilter(), snr);
    MarkNeedsFlush();
}

void TStammXmlBaseFile::DeleteEnt(const IStammXmlEntryPtr& entry) {
    TLockGuard guard(*this);
    if (!CheckWritable()) return;
    EnsureAnalysed();
    const int32_t n = fAnalyser->GetFilterEntrySnr(GetCurrentFilter(), entry);
    if (n < 0) {
        ReportError(QStringLiteral("TStammXmlBaseFile: Entry \"%1\" not found during DeleteEnt.")
                        .arg(entry->GetPrimaryAlias()),
                    QString());
        return;
    }
    DeleteEnt(n);
}

void TStammXmlBaseFile::Sort() {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    fAnalyser->SortEntries();
    // A read-only file is sorted in memory only.
    if (fOpenMode == tOpenMode::ReadWrite) {
        CheckNotParseFailed();
        MarkNeedsFlush();
    }
}

// Both entries are used without a test, so neither may be null.
int32_t TStammXmlBaseFile::Gleich(const IStammXmlEntryPtr& p1, const IStammXmlEntryPtr& p2) {
    return CompareSearchKeyW(p1->GetPrimary(), p2->GetPrimary());
}

// A selector matching "y" and the key "B" give "y;B"; without a selector the key stays "B".
QString TStammXmlBaseFile::BuildFilterKey(const IFilterSelectorPtr& selector, const QString& key) {
    if (!selector) return key;
    return selector->GetFilterMatch() + QLatin1Char(';') + key;
}

// ---- filters and root attributes ----------------------------------------------------------

IFilterSelectorPtr TStammXmlBaseFile::GetFilterKey(int32_t Index) {
    // An index out of range gives null here, whereas SetFilterKey raises for it.
    if (Index < 0 || Index >= int32_t(fFilter.size())) return nullptr;
    return fFilter[size_t(Index)];
}

// Slots fill without gaps: with two filters, index 2 appends a third and index 3 raises.
void TStammXmlBaseFile::SetFilterKey(int32_t Index, const IFilterSelectorPtr& aFilter) {
    bool changed = false;
    if (Index >= 0 && Index < int32_t(fFilter.size())) {
        // The pointers are compared, so passing the same selector object again with another value
        // is no change and requests no parse.
        if (fFilter[size_t(Index)] != aFilter) {
            fFilter[size_t(Index)] = aFilter;
            changed = true;
        }
    } else if (Index == int32_t(fFilter.size())) {
        fFilter.push_back(aFilter);
        changed = true;
    } else {
        throw EListError(
            QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(Index));
    }
    if (changed) {
        // The new parse reads from the file, so unsaved changes have to be there first. The search
        // position is reset because its number belonged to the former list; FindNextEnt then
        // starts at entry 1.
        Flush();
        ResetAnalysis();
        fLastEnt = 0;
    }
}

void TStammXmlBaseFile::ResetFilters() {
    for (int32_t i = 0; i < GetFilterCount(); ++i)
        if (IFilterSelectorPtr s = GetFilterKey(i)) s->ClearFilterValue();
}

QString TStammXmlBaseFile::GetRootElementAttribute(const QString& aName) {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    return fAnalyser->RootAttributes().Value(aName);
}

void TStammXmlBaseFile::setRootElementAttribute(const QString& aName, const QString& aValue) {
    TLockGuard guard(*this);
    EnsureOpen();
    EnsureAnalysed();
    fAnalyser->RootAttributes().Set(aName, aValue);
}

// ---- changed state, archive, formats ------------------------------------------------------

bool TStammXmlBaseFile::GetChanged() { return fChanged || fQCZBaseFileHandler->Changed(); }

// Goes to the archive handler as well: GetChanged stays true as long as either side is set, so
// clearing has to reach both.
void TStammXmlBaseFile::SetChanged(bool value) {
    fChanged = value;
    fQCZBaseFileHandler->SetChanged(value);
}

tQuorCadZipFile* TStammXmlBaseFile::GetQuorCadZipFile(bool createIfNotExists) {
    return fQCZBaseFileHandler->GetQuorCadZipFile(createIfNotExists);
}

bool TStammXmlBaseFile::GetQczExists() { return fQCZBaseFileHandler->QczExists(); }
void TStammXmlBaseFile::SetQczExists(bool value) { fQCZBaseFileHandler->SetQczExists(value); }

bool TStammXmlBaseFile::IsDowngradeable() {
    TLockGuard guard(*this);
    return FormatConverter().IsDowngradeable();
}

bool TStammXmlBaseFile::Downgrade(int16_t aMajor, int16_t aMinor, int16_t aRelease,
                                  int16_t aBuild) {
    TLockGuard guard(*this);
    return FormatConverter().Downgrade(aMajor, aMinor, aRelease, aBuild);
}

bool TStammXmlBaseFile::CreatePrevStmfileFormat() {
    TLockGuard guard(*this);
    return FormatConverter().CreatePrevStmfileFormat();
}

// There is one field for the former value, so calls must pair with ConvertEnd and not nest: a
// second ConvertStart would store true, and IgnoreVCS would stay on afterwards.
void TStammXmlBaseFile::ConvertStart() {
    fIgnoreVcsBeforeConvert = IgnoreVCS;
    IgnoreVCS = true;
}

void TStammXmlBaseFile::ConvertEnd(bool) { IgnoreVCS = fIgnoreVcsBeforeConvert; }

void TStammXmlBaseFile::RaiseFindEntError(const QString& aKeyOrWildcard) {
    RaiseFindEntError(QString(), aKeyOrWildcard);
}

// Never returns normally. An empty key and a key without an entry raise different types, so
// callers can tell them apart; the first argument is not used.
void TStammXmlBaseFile::RaiseFindEntError(const QString&, const QString& aKeyOrWildcard) {
    if (aKeyOrWildcard.isEmpty())
        throw EStammEntryKeyIsEmptyFatal(
            QStringLiteral("File \"%1\": Search Key is empty.").arg(GetFileNameOnly()));
    throw EStammEntryNotFoundFatal(QStringLiteral("File \"%1\": Entry \"%2\" not found.")
                                       .arg(GetFileNameOnly(), aKeyOrWildcard));
}
