#include "cad/files/QuorCadZip.Resource.Zip.h"

#include <limits>

#include "cad/files/QuorCadZip.Storage.h"

namespace {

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
    if (fStorage->GetZipSize(TShortString()) > 0) Open();
}

TQuorCadZipFileResource::~TQuorCadZipFileResource() = default;

TIndexXmlDb& TQuorCadZipFileResource::GetXmlDb() {
    if (fxmlDbHasToBeLoaded) {
        fxmlDbHasToBeLoaded = false;
        if (auto stream = fStorage->GetEntryContents(kIndexName)) xmlDb.LoadFromXml(*stream);
    }
    return xmlDb;
}

void TQuorCadZipFileResource::Open() {
    fStorage->Open();
    xmlDb.Clear();
    fxmlDbHasToBeLoaded = true;
    fGuidToStreamCache.Clear();
}

void TQuorCadZipFileResource::Open(const QString& aFqFilename) {
    if (IsOpen()) Close();
    fFqFilename = aFqFilename;
    fStorage->SetZipFilename(aFqFilename);
    Open();
}

bool TQuorCadZipFileResource::IsOpen() { return fStorage->IsOpen(); }

void TQuorCadZipFileResource::Close() {
    if (fChanged) {
        TMemoryStream stream;
        xmlDb.SaveToXml(stream);
        fStorage->AddOrReplaceEntry(kIndexName, stream);
        fChanged = false;
    }
    fStorage->Close();
}

void TQuorCadZipFileResource::SetChanged(bool value) {
    fChanged = value;
    if (value && fOnChangeEvent) fOnChangeEvent(this);
}

void TQuorCadZipFileResource::WriteEntryContent(const QString& fileGuid, TStream* stream) {
    if (!fileGuid.isEmpty() && stream) {
        fStorage->AddOrReplaceEntry(fileGuid, *stream);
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
    return GuidOf(GetXmlDb().GetFasT(nummer, FasTVerbKind, FasTVerbNumber));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup,
                                                  int32_t EnEVGroup, int32_t GllVar,
                                                  int32_t SubSystem) {
    return GuidOf(GetXmlDb().Get(key, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TShortString& key, int32_t subItem) {
    return GuidOf(GetXmlDb().Get(key, subItem));
}

QString TQuorCadZipFileResource::GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) {
    return GuidOf(GetXmlDb().FindEntry(aDbEntry));
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey,
                                                                 float FrameMaterialGroup,
                                                                 int32_t EnEVGroup, int32_t GllVar,
                                                                 int32_t SubSystem) {
    const QString guid = GetEntryFileGuid(aKey, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey,
                                                                 int32_t subItem) {
    const QString guid = GetEntryFileGuid(aKey, subItem);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TShortString& aKey) {
    const QString guid = GuidOf(GetXmlDb().Get(aKey));
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStream(const TIndexXmlDbEntry& aDbEntry) {
    const QString guid = GetEntryFileGuid(aDbEntry);
    return guid.isEmpty() ? nullptr : GetEntryStreamForGuid(TShortString(), guid);
}

std::unique_ptr<TStream> TQuorCadZipFileResource::GetEntryStreamForGuid(const TShortString&,
                                                                        const QString& fileGuid) {
    if (fileGuid.isEmpty()) return nullptr;
    if (const TZipFileCacheEntry* cached = fGuidToStreamCache.GetEntry(QString(), fileGuid))
        return cached->CloneStream();
    // Only FileGUID names reach the storage; an index entry with another name finds nothing.
    std::unique_ptr<TMemoryStream> stream =
        IsFileGuidName(fileGuid) ? fStorage->GetEntryContents(fileGuid) : nullptr;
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
    if (!guid.isEmpty() && !IsFileGuidName(guid))
        throw EArgumentException(QStringLiteral("Not a FileGUID: %1").arg(guid));
    GetXmlDb().Add(std::move(aEntry));
    WriteEntryContent(guid, aStream);
}

bool TQuorCadZipFileResource::AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) {
    if (!aEntry) return false;
    if (!aEntry->guidFileName.isEmpty() && !IsFileGuidName(aEntry->guidFileName))
        throw EArgumentException(QStringLiteral("Not a FileGUID: %1").arg(aEntry->guidFileName));
    GetXmlDb().Add(std::move(aEntry));
    SetChanged(true);
    return false;
}

bool TQuorCadZipFileResource::UpdateFound(const TIndexXmlDbEntry* found, TStream* aStream) {
    if (!found) return false;
    WriteEntryContent(found->guidFileName, aStream);
    return true;
}

bool TQuorCadZipFileResource::UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream) {
    return UpdateFound(GetXmlDb().FindEntry(aDbEntry), aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, int32_t subItem,
                                          TStream* aStream) {
    return UpdateFound(GetXmlDb().Get(nummer, subItem), aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, float FrameMaterialGroup,
                                          int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem,
                                          TStream* aStream) {
    return UpdateFound(GetXmlDb().Get(nummer, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem),
                       aStream);
}

bool TQuorCadZipFileResource::UpdateEntry(const TShortString& nummer, int32_t FasTVerbKind,
                                          int32_t FasTVerbNumber, TStream* aStream) {
    return UpdateFound(GetXmlDb().GetFasT(nummer, FasTVerbKind, FasTVerbNumber), aStream);
}

bool TQuorCadZipFileResource::RemoveFound(const TIndexXmlDbEntry* found) {
    if (!found) return false;
    const QString guid = found->guidFileName;
    TIndexXmlDb& db = GetXmlDb();
    db.Remove(*found);
    if (!db.HasEntryWithGuid(guid)) {
        if (IsFileGuidName(guid)) fStorage->DeleteEntry(guid);
        fGuidToStreamCache.RemoveEntry(QString(), guid);
    }
    SetChanged(true);
    return true;
}

bool TQuorCadZipFileResource::RemoveEntry(const TIndexXmlDbEntry& aDbEntry) {
    return RemoveFound(GetXmlDb().FindEntry(aDbEntry));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup,
                                          int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) {
    return RemoveFound(
        GetXmlDb().Get(nummer, float(FrameMaterialGroup), EnEVGroup, GllVar, SubSystem));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer, int32_t subItem) {
    return RemoveFound(GetXmlDb().Get(nummer, subItem));
}

bool TQuorCadZipFileResource::RemoveEntry(const TShortString& nummer) {
    return RemoveFound(GetXmlDb().Get(nummer));
}

void TQuorCadZipFileResource::SetUseTmpZipDir(bool aValue) {
    if (aValue == fUseTmpZipDir) return;
    fUseTmpZipDir = aValue;
    const bool wasOpen = IsOpen();
    Close();
    fStorage = MakeStorage(aValue, fFqFilename);
    if (wasOpen) Open();
}
