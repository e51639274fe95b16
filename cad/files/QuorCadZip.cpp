/*
 * Guards one drawing archive with a lock and passes the calls on to a resource that does the work.
 * The constructor settles which resource that is, and the object keeps it for life. The AddEntry
 * forms each build an index entry and end in the overload that takes a finished entry, while
 * reads, updates and removals go to the matching overload of the resource. Some questions are
 * answered without the resource, such as those about an empty FileGUID. Pending changes are
 * written by Close, so a caller who must learn of a failed save calls it and does not leave that
 * to the destructor.
 */
#include "cad/files/QuorCadZip.h"

#include <limits>

#include "cad/files/QuorCadZip.Hooks.h"
#include "cad/files/QuorCadZip.Resource.QczService.h"
#include "cad/files/QuorCadZip.Resource.Zip.h"
#include "foundation/Basics.h"
#include "platform/rtl/Guid.h"
#include "storage/settings/fkxml.h"

namespace {

// Picks the service's resource only when the caller supports it and the global switch is on;
// otherwise the local file serves. The switch is read once here, so turning it later does not move
// an archive that already exists.
IQuorCadZipResourcePtr MakeResource(int32_t type, const QString& file, bool supportsService,
                                    TNotifyEvent onChange) {
    if (supportsService && QczServiceSwitch.load())
        return std::make_shared<TQuorCadZipQCZServiceResource>(type, file, std::move(onChange));
    return std::make_shared<TQuorCadZipFileResource>(type, file, std::move(onChange));
}

}  // namespace

tQuorCadZipFile::tQuorCadZipFile(int32_t aStammFileType, const QString& fqFilename,
                                 bool aSupportsQCZService, TNotifyEvent aOnChangeEvent)
    : fResource(
          MakeResource(aStammFileType, fqFilename, aSupportsQCZService, std::move(aOnChangeEvent))),
      fStammFileType(aStammFileType) {}

// The resource must not be null: the destructor and the forwarding methods use it unchecked.
tQuorCadZipFile::tQuorCadZipFile(int32_t aStammFileType, IQuorCadZipResourcePtr resource)
    : fResource(std::move(resource)), fStammFileType(aStammFileType) {}

// Closing may have to write pending changes and can therefore throw. An exception leaving a
// destructor would end the program, so it becomes a warning in the log and the caller hears
// nothing of it.
tQuorCadZipFile::~tQuorCadZipFile() {
    std::lock_guard lock(fCriticalSection);
    try {
        if (fResource->IsOpen()) fResource->Close();
    } catch (const std::exception& e) {
        qWarning("CAD archive not closed: %s", e.what());
    }
}

// Declares a local guard that holds the lock to the end of the enclosing scope, so it can stand
// only once in a scope, ahead of the first use of the resource. The mutex is recursive: a call
// that comes back into the archive on the same thread does not block itself.
#define LOCKED std::lock_guard lock(fCriticalSection)

void tQuorCadZipFile::Open() {
    LOCKED;
    fResource->Open();
}

void tQuorCadZipFile::Open(const QString& newFileName) {
    LOCKED;
    fResource->Open(newFileName);
}

bool tQuorCadZipFile::isOpen() {
    LOCKED;
    return fResource->IsOpen();
}

void tQuorCadZipFile::Close() {
    LOCKED;
    fResource->Close();
}

int32_t tQuorCadZipFile::GetFileSize(const TShortString& aSupplier) {
    LOCKED;
    return fResource->GetFileSize(aSupplier);
}

// The version-control settings come first, but only for the one supplier they name; for another
// supplier, or without settings, the resource decides. The settings are read before the lock is
// taken, since they are not part of the archive.
bool tQuorCadZipFile::DoesSupplierSupportQcz(const TShortString& aSupplier) {
    if (VCSClientWithoutService()) {
        if (const TTechvorGlbXML* glb = GetTechvorGlbXML()) {
            // The supplier arrives as a short string and is turned into text first, so that both
            // sides of the comparison are of one kind.
            if (DosShortStringToText(aSupplier) == glb->vcs.onlyherst) return glb->vcs.UsesQcz;
        }
    }
    LOCKED;
    return fResource->DoesSupplierSupportQcz(aSupplier);
}

TIndexXmlDbEntryList tQuorCadZipFile::GetEntries(const TShortString& aSupplier) {
    LOCKED;
    return fResource->GetEntries(aSupplier);
}

// The usual text form has 38 characters; without two braces and four hyphens 32 hexadecimal digits
// remain, which serve as the entry's name in the zip.
QString tQuorCadZipFile::GenerateFileGuid() {
    QString text = GUIDToString(CreateGUID());
    text.remove(u'{').remove(u'}').remove(u'-');
    return text.toUpper();
}

int32_t tQuorCadZipFile::GetFileGuidTimestamp(const TShortString& aSupplier,
                                              const QString& fileGuid) {
    // The same -1 that an unknown FileGUID gets, here without opening the archive.
    if (fileGuid.isEmpty()) return -1;
    LOCKED;
    return fResource->GetTimeStamp(aSupplier, fileGuid);
}

std::optional<TIndexXmlDbEntry> tQuorCadZipFile::GetFileGuidEntry(const TShortString& aSupplier,
                                                                  const QString& aFileGuid) {
    if (aFileGuid.isEmpty()) return std::nullopt;
    LOCKED;
    // Walks the supplier's entries and answers the first match as a copy. Several entries can
    // share one FileGUID through AddEntryRef, so the others are not reported; GetFileGuidRefCount
    // tells how many there are. The comparison is case-sensitive, which fits the upper-case names
    // of GenerateFileGuid.
    for (const TIndexXmlDbEntry& e : fResource->GetEntries(aSupplier))
        if (e.guidFileName == aFileGuid) return e;
    return std::nullopt;
}

int32_t tQuorCadZipFile::GetFileGuidRefCount(const TShortString& aSupplier,
                                             const QString& aFileGuid) {
    if (aFileGuid.isEmpty()) return 0;
    LOCKED;
    return fResource->GetDrawingRefCount(aSupplier, aFileGuid);
}

QString tQuorCadZipFile::GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup,
                                          int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) {
    LOCKED;
    return fResource->GetEntryFileGuid(key, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem);
}

QString tQuorCadZipFile::GetEntryFileGuid(const TShortString& key, int32_t subItem) {
    LOCKED;
    return fResource->GetEntryFileGuid(key, subItem);
}

QString tQuorCadZipFile::GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) {
    LOCKED;
    return fResource->GetEntryFileGuid(aDbEntry);
}

std::unique_ptr<TStream> tQuorCadZipFile::GetEntryStream(const TIndexXmlDbEntry& aDbEntry) {
    LOCKED;
    return fResource->GetEntryStream(aDbEntry);
}

std::unique_ptr<TStream> tQuorCadZipFile::GetEntryStream(const TShortString& key) {
    LOCKED;
    return fResource->GetEntryStream(key);
}

std::unique_ptr<TStream> tQuorCadZipFile::GetEntryStream(const TShortString& key, int32_t subItem) {
    LOCKED;
    return fResource->GetEntryStream(key, subItem);
}

std::unique_ptr<TStream> tQuorCadZipFile::GetEntryStream(const TShortString& key,
                                                         float FrameMaterialGroup,
                                                         int32_t EnEVGroup, int32_t GllVar,
                                                         int32_t SubSystem) {
    LOCKED;
    return fResource->GetEntryStream(key, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem);
}

// Takes no lock of its own, as GetEntryFileGuid does that. An entry is told by its FileGUID, so an
// empty answer counts as no entry.
bool tQuorCadZipFile::HasEntry(const TIndexXmlDbEntry& aDbEntry) {
    return !GetEntryFileGuid(aDbEntry).isEmpty();
}

std::unique_ptr<TStream> tQuorCadZipFile::GetEntryStreamForGuid(const TShortString& aSupplier,
                                                                const QString& fileGuid) {
    LOCKED;
    return fResource->GetEntryStreamForGuid(aSupplier, fileGuid);
}

// Passes -1 as the sub-item, the value that stands for none; GetEntryFileGuid with -1 finds such
// an entry again.
void tQuorCadZipFile::AddEntry(const TShortString& nummer, const QString& aFileGuid,
                               TStream* aStream) {
    AddEntry(nummer, -1, aFileGuid, aStream);
}

void tQuorCadZipFile::AddEntry(const TShortString& nummer, int32_t subItem,
                               const QString& aFileGuid, TStream* aStream) {
    // An empty number is dropped without an error, and nothing is stored. The forms with system
    // attributes or FasT values have no such test and do add an entry with an empty number.
    if (nummer.IsEmpty()) return;
    // The entry is built before the lock is taken, as it touches only local data; the overload
    // called at the end takes the lock.
    auto e = std::make_unique<TIndexXmlDbEntry>(nummer, aFileGuid,
                                                TIndexXmlDbEntry::GenerateMime(nummer));
    e->subIndex = subItem;
    AddEntry(std::move(e), aStream);
}

void tQuorCadZipFile::AddEntryFasT(const TShortString& nummer, int32_t FasTVerbKind,
                                   int32_t FasTVerbNumber, const QString& aFileGuid,
                                   TStream* aStream) {
    auto e = std::make_unique<TIndexXmlDbEntry>(nummer, aFileGuid,
                                                TIndexXmlDbEntry::GenerateMime(nummer));
    e->system_FasTVerbArt = FasTVerbKind;
    e->system_FasTVerbNr = FasTVerbNumber;
    AddEntry(std::move(e), aStream);
}

// The four attributes tell entries of one number apart. They go into the entry one by one, and the
// sub-index keeps the default it was built with.
void tQuorCadZipFile::AddEntry(const TShortString& nummer, float FrameMaterialGroup,
                               int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem,
                               const QString& aFileGuid, TStream* aStream) {
    auto e = std::make_unique<TIndexXmlDbEntry>(nummer, aFileGuid,
                                                TIndexXmlDbEntry::GenerateMime(nummer));
    e->system_MaterialGroup = FrameMaterialGroup;
    e->system_EnEVGroup = EnEVGroup;
    e->system_GllVar = GllVar;
    e->system_SubSystem = SubSystem;
    AddEntry(std::move(e), aStream);
}

// The AddEntry forms and AddEntryFasT all end here. The entry passes to the resource for good,
// while the stream is lent for the call and stays the caller's.
void tQuorCadZipFile::AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream) {
    LOCKED;
    fResource->AddEntry(std::move(aEntry), aStream);
}

// Adds an index entry for content already stored under fileGuid, so no stream is needed and the
// reference count of that content goes up by one. The resource's own answer is dropped, so the
// result says nothing about success.
bool tQuorCadZipFile::AddEntryRef(const TShortString& nummer, int32_t subItem,
                                  const QString& fileGuid) {
    auto e = std::make_unique<TIndexXmlDbEntry>(nummer, fileGuid,
                                                TIndexXmlDbEntry::GenerateMime(nummer));
    e->subIndex = subItem;
    LOCKED;
    (void)fResource->AddEntryRef(std::move(e));
    return false;
}

bool tQuorCadZipFile::UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream) {
    LOCKED;
    return fResource->UpdateEntry(aDbEntry, aStream);
}

bool tQuorCadZipFile::UpdateEntry(const TShortString& nummer, int32_t subItem, TStream* aStream) {
    LOCKED;
    return fResource->UpdateEntry(nummer, subItem, aStream);
}

bool tQuorCadZipFile::UpdateEntry(const TShortString& nummer, float FrameMaterialGroup,
                                  int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem,
                                  TStream* aStream) {
    LOCKED;
    return fResource->UpdateEntry(nummer, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem,
                                  aStream);
}

// Reaches the resource's UpdateEntry with two integers before the stream; the number of arguments
// alone tells it from the sub-item and the attribute forms.
bool tQuorCadZipFile::UpdateEntryFasT(const TShortString& nummer, int32_t FasTVerbKind,
                                      int32_t FasTVerbNumber, TStream* aStream) {
    LOCKED;
    return fResource->UpdateEntry(nummer, FasTVerbKind, FasTVerbNumber, aStream);
}

bool tQuorCadZipFile::RemoveEntry(const TIndexXmlDbEntry& aDbEntry) {
    LOCKED;
    return fResource->RemoveEntry(aDbEntry);
}

bool tQuorCadZipFile::RemoveEntry(const TShortString& nummer) {
    LOCKED;
    return fResource->RemoveEntry(nummer);
}

bool tQuorCadZipFile::RemoveEntry(const TShortString& nummer, int32_t subItem) {
    LOCKED;
    return fResource->RemoveEntry(nummer, subItem);
}

bool tQuorCadZipFile::RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup,
                                  int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) {
    LOCKED;
    return fResource->RemoveEntry(nummer, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem);
}

// The lock is held for the whole rebuild, so no other thread uses this object's archive meanwhile.
// Rebuilding belongs to the local file resource alone, hence the cast; with another kind of
// resource the call throws.
QString tQuorCadZipFile::RepairArchive() {
    LOCKED;
    auto local = std::dynamic_pointer_cast<TQuorCadZipFileResource>(fResource);
    if (!local) throw EQczArchiveDamaged(QStringLiteral("Only a local archive can be repaired."));
    return local->RepairIndex();
}

// May be called on an open archive: the resource then writes its pending index, goes over to the
// other storage and is open again afterwards.
void tQuorCadZipFile::SetUseTmpZipDir(bool value) {
    LOCKED;
    fResource->SetUseTmpZipDir(value);
}

void tQuorCadZipFile::SetStammfiletype(int32_t value) {
    LOCKED;
    fResource->SetStammfileType(value);
}
