/*
 * Keeps the drawings of one zip archive together with an XML index that leads from entry keys to
 * drawing names. A look-up finds the FileGUID in the index, which is loaded on first use, and then
 * takes the content from the cache or the storage. Writes hand content to the storage at once but
 * note index changes in a list; Close has SaveMerged replay that list on the index now in the
 * file, so programs sharing an archive keep each other's entries. Damage found on the way blocks
 * further writes until RepairIndex succeeds or another archive is opened.
 */
#include "cad/files/QuorCadZip.Resource.Zip.h"

#include <QDateTime>
#include <limits>

#include "cad/files/QuorCadZip.Storage.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinError.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/zip/ZipUnit.h"

namespace {

// The index lies in the archive as an entry beside the drawings; reading, saving and repairing
// have to use the same name.
const QString kIndexName = QStringLiteral("Index.Xml");

IQuorCadZipStoragePtr MakeStorage(bool tmpDir, const QString& file) {
    if (tmpDir) return std::make_shared<TQuorCadZipTmpDirStorage>(file);
    return std::make_shared<TQuorCadZipStorage>(file);
}

}  // namespace

TQuorCadZipFileResource::TQuorCadZipFileResource(int32_t aType, const QString& aFqFilename,
                                                 TNotifyEvent aOnChangeEvent)
    : fFqFilename(aFqFilename),
      fStorage(MakeStorage(false, aFqFilename)),
      fOnChangeEvent(std::move(aOnChangeEvent)),
      fStammFileType(aType) {
    // Only an archive with content is opened at once. For size 0 the object stays closed until
    // Open is called.
    if (fStorage->GetZipSize(TShortString()) > 0) Open();
}

// Saves nothing. Index changes reach the file through Close, so call it before letting go of the
// object.
TQuorCadZipFileResource::~TQuorCadZipFileResource() = default;

namespace {

// A share out of reach damaged nothing: its error passes on, and the next use reads again.
bool Unreachable(const Exception& e) {
    // Only an EQuorZipError with a network code counts; for other exception types the cast gives
    // null and the answer is false.
    const auto* zip = dynamic_cast<const EQuorZipError*>(&e);
    return zip && IsNetworkError(zip->LastError());
}

}  // namespace

// Records the damage and throws. A later find does not overwrite the first text, and once fDamage
// is filled CheckWritable refuses writes.
void TQuorCadZipFileResource::Damaged(const QString& what, const QString& reason) {
    if (fDamage.isEmpty())
        fDamage = QStringLiteral("%1 of archive %2 is damaged: %3").arg(what, fFqFilename, reason);
    throw EQczArchiveDamaged(fDamage);
}

void TQuorCadZipFileResource::CheckWritable() {
    if (!fDamage.isEmpty())
        throw EQczArchiveDamaged(
            fDamage + QStringLiteral(" The archive stays read-only until it is repaired."));
}

// Loads the index on the first use after Open or a save. If nothing of it could be read, later
// calls throw as well; if it broke off part-way, only the loading call throws and later ones
// return the entries read until then. An archive without an index entry gives an empty index.
TIndexXmlDb& TQuorCadZipFileResource::GetXmlDb() {
    if (fxmlDbHasToBeLoaded) {
        // Cleared before reading, so a damaged index is not parsed again on each call; only a
        // share out of reach sets it back.
        fxmlDbHasToBeLoaded = false;
        std::unique_ptr<TMemoryStream> stream;
        try {
            stream = fStorage->GetEntryContents(kIndexName);
        } catch (const Exception& e) {
            if (Unreachable(e)) {
                fxmlDbHasToBeLoaded = true;
                throw;
            }
            // Nothing of the index could be read: every look-up would answer "missing".
            fIndexDamaged = true;
            xmlDb.Clear();
            Damaged(QStringLiteral("The index"), e.Message());
        }
        if (stream) {
            try {
                xmlDb.LoadFromXml(*stream);
            } catch (const Exception& e) {
                // The entries before the fault stay and serve their drawings; the reader's
                // text is told once, and a save, which would drop the entries after the
                // fault, is refused.
                fDamage = QStringLiteral(
                              "The index of archive %1 is damaged after %2 entries "
                              "(%3); saving it would lose the entries after the "
                              "damage.")
                              .arg(fFqFilename)
                              .arg(xmlDb.Count())
                              .arg(e.Message());
                throw EQczArchiveDamaged(e.Message());
            }
        }
    }
    // Later calls skip the load and end here, so the emptied index is not taken for a real one.
    if (fIndexDamaged) throw EQczArchiveDamaged(fDamage);
    return xmlDb;
}

// A partly read index makes GetXmlDb throw once. That is caught here so CheckWritable can throw
// the fuller text; on the next call GetXmlDb succeeds and CheckWritable alone stops the write.
TIndexXmlDb& TQuorCadZipFileResource::WritableXmlDb() {
    try {
        GetXmlDb();
    } catch (const EQczArchiveDamaged&) {
        // With no damage recorded CheckWritable would let the write through, so the exception has
        // to go on.
        if (fDamage.isEmpty()) throw;
    }
    CheckWritable();
    return xmlDb;
}

// Forgets what was read before, as the file may have changed since. Recorded damage stays: opening
// the same archive again does not make it writable.
void TQuorCadZipFileResource::Open() {
    fStorage->Open();
    xmlDb.Clear();
    fxmlDbHasToBeLoaded = true;
    fGuidToStreamCache.Clear();
}

void TQuorCadZipFileResource::Open(const QString& aFqFilename) {
    // Close has to run while fFqFilename still names the old archive, because SaveMerged locks
    // that path and reads the index there.
    if (IsOpen()) Close();
    if (aFqFilename != fFqFilename) {
        // The damage found was the other archive's.
        fDamage.clear();
        fIndexDamaged = false;
    }
    fFqFilename = aFqFilename;
    fStorage->SetZipFilename(aFqFilename);
    Open();
}

bool TQuorCadZipFileResource::IsOpen() { return fStorage->IsOpen(); }

void TQuorCadZipFileResource::Close() {
    // If saving throws, fChanged and the change list are still in place, so a later Close tries
    // again.
    if (fChanged) SaveMerged();
    fStorage->Close();
}

// Works on the index in the file, not on the one in memory, which may be older. Say two programs
// start from entry A, the other one saves A and B, and this one added C: reading again gives A and
// B, and C joins them, while writing from memory would lose B.
void TQuorCadZipFileResource::SaveMerged() {
    CheckWritable();
    // Held from reading the saved index until the storage is closed, so no program using the same
    // lock can save in between.
    TQczSaveLock lock(fFqFilename);
    TIndexXmlDb merged;
    try {
        if (auto saved = ReadCommittedEntry(fFqFilename, kIndexName)) merged.LoadFromXml(*saved);
    } catch (const EFileTimeOutError&) {
        throw;  // a share that stayed out of reach damaged nothing
    } catch (const Exception& e) {
        if (Unreachable(e)) throw;
        Damaged(QStringLiteral("The index"), e.Message());
    }
    // Replayed in the order they were made: removing and then adding one key leaves the entry in
    // place, the reverse order would leave it gone.
    for (const TIndexChange& c : fIndexChanges) {
        if (c.removed)
            merged.Remove(c.entry);
        else
            merged.Add(c.entry.clone());
    }
    // The test asks merged because xmlDb may lack entries of other programs. The name check keeps
    // a dropped name that is no FileGUID from deleting anything.
    for (const QString& guid : fDroppedGuids)
        if (!merged.HasEntryWithGuid(guid) && IsFileGuidName(guid)) fStorage->DeleteEntry(guid);
    TMemoryStream stream;
    merged.SaveToXml(stream);
    fStorage->AddOrReplaceEntry(kIndexName, stream);
    fStorage->Close();
    fIndexChanges.clear();
    fDroppedGuids.clear();
    fChanged = false;
    // What another program saved is read with the next use.
    xmlDb.Clear();
    fxmlDbHasToBeLoaded = true;
    fGuidToStreamCache.Clear();
    lock.Release();
}

void TQuorCadZipFileResource::SetChanged(bool value) {
    fChanged = value;
    if (value && fOnChangeEvent) fOnChangeEvent(this);
}

// An empty FileGUID or a null stream writes no content, but the archive is marked as changed all
// the same, so that Close saves the index.
void TQuorCadZipFileResource::WriteEntryContent(const QString& fileGuid, TStream* stream) {
    CheckWritable();
    // The drawing is in use again; if it stayed in the set, GetEntryStreamForGuid would go on
    // answering null for it.
    fDroppedGuids.erase(fileGuid);
    if (!fileGuid.isEmpty() && stream) {
        fStorage->AddOrReplaceEntry(fileGuid, *stream);
        // Without this the cache would still serve the former content.
        fGuidToStreamCache.RemoveEntry(QString(), fileGuid);
    }
    SetChanged(true);
}

int32_t TQuorCadZipFileResource::GetFileSize(const TShortString& aSupplier) {
    const int64_t size = fStorage->GetZipSize(aSupplier);
    if (size > std::numeric_limits<int32_t>::max())
        throw ERangeError(QStringLiteral("Range check error"));
    return int32_t(size);
}

// The supplier is ignored and the whole index comes back. The entries are copies, so a caller may
// change the index while walking through them.
TIndexXmlDbEntryList TQuorCadZipFileResource::GetEntries(const TShortString&) {
    TIndexXmlDbEntryList list;
    TIndexXmlDb& db = GetXmlDb();
    list.reserve(size_t(db.Count()));
    db.ForEach([&](const TIndexXmlDbEntry& e) { list.push_back(e); });
    return list;
}

int32_t TQuorCadZipFileResource::GetTimeStamp(const TShortString& aSupplier,
                                              const QString& aFileGuid) {
    return fStorage->GetTimestamp(aSupplier, aFileGuid);
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TShortString& nummer, int32_t FasTVerbKind,
                                                  int32_t FasTVerbNumber) {
    return GetXmlDb().FileGuid(TIndexXmlDb::FasTKey(nummer, FasTVerbKind, FasTVerbNumber));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup,
                                                  int32_t EnEVGroup, int32_t GllVar,
                                                  int32_t SubSystem) {
    return GetXmlDb().FileGuid(
        TIndexXmlDb::Key(key, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TShortString& key, int32_t subItem) {
    return GetXmlDb().FileGuid(TIndexXmlDb::Key(key, subItem));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) {
    return GetXmlDb().FileGuid(TIndexKeyProbe(aDbEntry));
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey,
                                                                 float FrameMaterialGroup,
                                                                 int32_t EnEVGroup, int32_t GllVar,
                                                                 int32_t SubSystem) {
    // Two steps: the index gives the FileGUID for the key, then the drawing is fetched by it.
    // Several keys may lead to one FileGUID and so share one drawing.
    const QString guid = GetEntryFileGuid(aKey, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey,
                                                                 int32_t subItem) {
    const QString guid = GetEntryFileGuid(aKey, subItem);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey) {
    const QString guid = GetXmlDb().FileGuid(TIndexXmlDb::Key(aKey));
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TIndexXmlDbEntry& aDbEntry) {
    const QString guid = GetEntryFileGuid(aDbEntry);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStreamForGuid(const TShortString&,
                                                                        const QString& fileGuid) {
    // A dropped drawing can still be in the file until the save but already counts as missing.
    if (fileGuid.isEmpty() || fDroppedGuids.count(fileGuid)) return nullptr;
    if (const TZipFileCacheEntry* cached = fGuidToStreamCache.GetEntry(QString(), fileGuid))
        return cached->CloneStream();
    // Only FileGUID names reach the storage; an index entry with another name finds nothing.
    std::unique_ptr<TMemoryStream> stream;
    try {
        if (IsFileGuidName(fileGuid)) stream = fStorage->GetEntryContents(fileGuid);
    } catch (const EQuorZipError& e) {
        if (Unreachable(e)) throw;
        // Makes the archive read-only but leaves fIndexDamaged unset, so the other drawings can
        // still be read.
        Damaged(QStringLiteral("Drawing ") + fileGuid, e.Message());
    }
    fGuidToStreamCache.AddEntry(QString(), fileGuid, stream.get());
    if (stream) stream->SetPosition(0);
    return stream;
}

int32_t TQuorCadZipFileResource::GetDrawingRefCount(const TShortString&, const QString& fileGuid) {
    return GetXmlDb().GuidRefCount(fileGuid);
}

void TQuorCadZipFileResource::AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream) {
    if (!aEntry) return;
    const QString guid = aEntry->guidFileName;
    // Checked first, so a refused entry changes neither the index nor the change list. An empty
    // FileGUID is let through.
    if (!guid.isEmpty() && !IsFileGuidName(guid))
        throw EArgumentException(QStringLiteral("Not a FileGUID: %1").arg(guid));
    TIndexXmlDb& db = WritableXmlDb();
    // Noted for SaveMerged before the next line gives the entry away and leaves aEntry null.
    fIndexChanges.push_back({false, *aEntry});
    db.Add(std::move(aEntry));
    WriteEntryContent(guid, aStream);
}

bool TQuorCadZipFileResource::AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) {
    if (!aEntry) return false;
    if (!aEntry->guidFileName.isEmpty() && !IsFileGuidName(aEntry->guidFileName))
        throw EArgumentException(QStringLiteral("Not a FileGUID: %1").arg(aEntry->guidFileName));
    TIndexXmlDb& db = WritableXmlDb();
    // Removing the last entry on drawing G puts G among the dropped ones; a new reference takes it
    // out again, so its content stays and can be read.
    fDroppedGuids.erase(aEntry->guidFileName);
    fIndexChanges.push_back({false, *aEntry});
    db.Add(std::move(aEntry));
    SetChanged(true);
    return false;
}

// Replaces the content under the same FileGUID, so other entries on that drawing show the new one
// too. The index itself does not change, hence nothing goes into fIndexChanges.
bool TQuorCadZipFileResource::UpdateFound(const TIndexXmlDbEntry* found, TStream* aStream) {
    if (!found) return false;
    WriteEntryContent(found->guidFileName, aStream);
    return true;
}

bool TQuorCadZipFileResource::UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream) {
    return UpdateFound(WritableXmlDb().FindEntry(aDbEntry), aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, int32_t subItem,
                                          TStream* aStream) {
    return UpdateFound(WritableXmlDb().Get(nummer, subItem), aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, float FrameMaterialGroup,
                                          int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem,
                                          TStream* aStream) {
    return UpdateFound(
        WritableXmlDb().Get(nummer, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem), aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, int32_t FasTVerbKind,
                                          int32_t FasTVerbNumber, TStream* aStream) {
    return UpdateFound(WritableXmlDb().GetFasT(nummer, FasTVerbKind, FasTVerbNumber), aStream);
}

bool TQuorCadZipFileResource::RemoveFound(const TIndexXmlDbEntry* found) {
    if (!found) return false;
    CheckWritable();
    // Copied because found points into the index and must not be used once Remove has taken the
    // entry out.
    const QString guid = found->guidFileName;
    TIndexXmlDb& db = xmlDb;
    fIndexChanges.push_back({true, *found});
    db.Remove(*found);
    // Only the last reference drops a drawing: with two entries on G the first removal leaves G
    // alone and the second puts it into fDroppedGuids.
    if (!db.HasEntryWithGuid(guid)) {
        // Deleted at the save, unless another program's entry refers to it by then.
        fDroppedGuids.insert(guid);
        fGuidToStreamCache.RemoveEntry(QString(), guid);
    }
    SetChanged(true);
    return true;
}

bool TQuorCadZipFileResource::RemoveEntry(const TIndexXmlDbEntry& aDbEntry) {
    return RemoveFound(WritableXmlDb().FindEntry(aDbEntry));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup,
                                          int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) {
    return RemoveFound(
        WritableXmlDb().Get(nummer, float(FrameMaterialGroup), EnEVGroup, GllVar, SubSystem));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer, int32_t subItem) {
    return RemoveFound(WritableXmlDb().Get(nummer, subItem));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer) {
    return RemoveFound(WritableXmlDb().Get(nummer));
}

void TQuorCadZipFileResource::SetUseTmpZipDir(bool aValue) {
    if (aValue == fUseTmpZipDir) return;
    fUseTmpZipDir = aValue;
    // Asked before Close changes the answer.
    const bool wasOpen = IsOpen();
    // Pending changes have to be saved through the old storage before it is replaced.
    Close();
    fStorage = MakeStorage(aValue, fFqFilename);
    if (wasOpen) Open();
}

// Rebuilds the archive from what can still be read: keeps a copy, tries each drawing and the
// index, and writes back an index of the entries whose drawing is whole. Index changes not yet
// saved are given up. The result is a report as text.
QString TQuorCadZipFileResource::RepairIndex() {
    // Whatever content is pending goes in first; the index is never written from memory here.
    fChanged = false;
    fIndexChanges.clear();
    fDroppedGuids.clear();
    fStorage->Close();
    // Covers copying, reading, rewriting and reopening, so a save under the same lock cannot come
    // between these steps.
    TQczSaveLock lock(fFqFilename);
    const QString copy = fFqFilename + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    uint32_t code = 0;
    QString message;
    CopyFilePlain(fFqFilename, copy, code, message);
    // Without a copy the repair ends here, before any drawing is removed or the index is replaced.
    if (code != 0)
        throw EInOutError(QStringLiteral("Cannot keep a copy of archive %1 as %2: %3")
                              .arg(fFqFilename, copy, message));

    TIndexXmlDb rebuilt;
    QStringList damagedDrawings;
    QString indexError;
    std::set<QString> whole;
    {
        // The block closes this file before the archive is rewritten below. The share mode lets
        // other programs keep the archive open meanwhile.
        TBufferedFileStream file(fFqFilename, fmOpenRead | fmShareDenyNone);
        TQuorAbbreviaUnZip reader;
        reader.LoadFromStream(&file, fFqFilename);
        reader.SetUsePassword(FrameworkArchivePassword());
        QByteArray bytes;
        for (const auto& info : reader.FilesList()) {
            if (!IsFileGuidName(info->FileName)) continue;
            // An empty text means the entry was read to its end. For drawings only that matters;
            // the bytes themselves are used for the index alone.
            if (reader.ReadEntryAsFarAsItGoes(info->FileName, bytes).isEmpty())
                whole.insert(info->FileName);
            else
                damagedDrawings << info->FileName;
        }
        indexError = reader.ReadEntryAsFarAsItGoes(kIndexName, bytes);
        TMemoryStream text(bytes);
        try {
            rebuilt.LoadFromXml(text);  // the entries before a fault stay
        } catch (const Exception& e) {
            // The read error is kept if there is one, because text that broke off can also fail to
            // parse and that message would hide the cause.
            if (indexError.isEmpty()) indexError = e.Message();
        }
    }
    TIndexXmlDb kept;
    int dropped = 0;
    rebuilt.ForEach([&](const TIndexXmlDbEntry& e) {
        // Entries with an empty FileGUID, or one with no drawing in the archive, are dropped too.
        // Of ten entries with three on a damaged drawing, seven are kept.
        if (whole.count(e.guidFileName))
            kept.Add(e.clone());
        else
            ++dropped;
    });
    {
        TQuorAbbreviaZip zipper;
        zipper.SetFileName(fFqFilename);
        zipper.SetPassword(TextToAnsiBytes(FrameworkArchivePassword()));
        // Whole drawings stay in the archive even if no kept entry refers to them.
        for (const QString& name : damagedDrawings) zipper.RemoveFile(name);
        TMemoryStream index;
        kept.SaveToXml(index);
        zipper.AddFileFromStream(kIndexName, index);
        zipper.DoZip();
    }
    // Lifted only after DoZip has returned: if rewriting throws, recorded damage goes on blocking
    // writes.
    fDamage.clear();
    fIndexDamaged = false;
    // Discards the index in memory, so the next use reads the rebuilt one.
    Open();
    QString report = QStringLiteral("Archive %1 repaired: %2 index entries kept, %3 dropped")
                         .arg(fFqFilename)
                         .arg(kept.Count())
                         .arg(dropped);
    if (!damagedDrawings.isEmpty())
        report += QStringLiteral(", damaged drawings removed: ") +
                  damagedDrawings.join(QStringLiteral(", "));
    if (!indexError.isEmpty()) report += QStringLiteral("; the index read up to: ") + indexError;
    lock.Release();
    return report + QStringLiteral(". The damaged archive is kept as ") + copy + u'.';
}
