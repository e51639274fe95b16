/*
 * Looks up, fetches and changes CAD drawings in two places, the archive file on disk and the web
 * service, and hides from callers which of them answered. A typical read tries the stream cache if
 * a drawing is wanted, then the local resource, then fills a request, sends it through Service()
 * and gives the answer to Check, which turns a failure into EQczServiceError. Overloads that take
 * single key parts fill one shared scratch entry and go on with a copy of it. Writes change the
 * local resource and then drop cached streams, because the cache is asked before the local
 * archive.
 */
#include "cad/files/QuorCadZip.Resource.QczService.h"

#include <limits>
#include <set>

#include "cad/files/QuorCadZip.Resource.Zip.h"
#include "foundation/ArticleNumber.h"
#include "foundation/SBasics.h"
#include "platform/win/FileRoutines.h"

namespace {

// The service's error texts, followed by its ErrorMessage.
const char* const kSupplierError = "Error while calling DoesSupplierSupportQcz() at service: ";
const char* const kSizeError = "Error while getting entry size: ";
const char* const kListError = "Error while getting drawing list: ";
const char* const kTimestampError = "Error while getting entry timestamp: ";
const char* const kDrawingError = "Error while getting drawing: ";
const char* const kRefCountError = "Error while getting drawing ref count: ";

// The request methods pass their answer through here before they read a field of it, so a failed
// call ends as an exception and nothing of it reaches a cache or the local archive.
void Check(const QCZResponse2& response, const char* text) {
    if (!response.Success())
        throw EQczServiceError(QString::fromLatin1(text) + response.ErrorMessage());
}

// A FileGUID from an answer names a file in the local archive: nothing else is taken.
QString CheckedGuid(const QString& guid, const char* text) {
    // An empty name passes: it stands for no drawing, and the callers test for that. A name of any
    // other form ends the whole call, in GetEntries the complete list and not just the one item.
    if (!guid.isEmpty() && !IsFileGuidName(guid))
        throw EQczServiceError(QString::fromLatin1(text) +
                               QStringLiteral("the answer holds no FileGUID"));
    return guid;
}

// No bytes means no drawing. The callers get null for it, not an empty stream, so testing the
// pointer is enough.
std::unique_ptr<TStream> StreamOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return nullptr;
    return std::make_unique<TMemoryStream>(bytes);
}

}  // namespace

TQuorCadZipQCZServiceResource::TQuorCadZipQCZServiceResource(int32_t aType,
                                                             const QString& anQczName,
                                                             TNotifyEvent aOnChangeEvent)
    : fQczName(anQczName), fOnChangeEvent(std::move(aOnChangeEvent)), fStammFileType(aType) {
    // Open reads fQczName and fStammFileType, so it runs after the members are set. It makes the
    // local resource only if the archive file exists.
    Open();
}

TQuorCadZipQCZServiceResource::~TQuorCadZipQCZServiceResource() = default;

// Makes the client again after Close has dropped it. A request after Close therefore still works,
// and IsOpen, which tests this pointer, answers true from then on.
IQCZService& TQuorCadZipQCZServiceResource::Service() {
    if (!fQCZService) fQCZService = GetIQCZService();
    return *fQCZService;
}

// Gives null when create is false and there is neither a resource nor a file; the readers take
// that as no local answer. With create set the result is never null, and the writers use it
// unchecked.
IQuorCadZipResourcePtr TQuorCadZipQCZServiceResource::GetSrQczResource(bool create) {
    if (!fSrQczResource && (create || FileExistsEx(fQczName))) {
        auto local =
            std::make_shared<TQuorCadZipFileResource>(fStammFileType, fQczName, fOnChangeEvent);
        // Passes on a flag that was set before this resource existed. It comes ahead of the Open
        // below because switching the storage closes and replaces it.
        if (fUseTmpZipDir) local->SetUseTmpZipDir(true);
        // The local constructor opens only an archive with a size above zero, so a file that
        // exists but is empty is opened here.
        if (FileExistsEx(fQczName) && !local->IsOpen()) local->Open();
        // Stored last: if a step above throws, no half-prepared resource stays behind and the next
        // call starts anew.
        fSrQczResource = std::move(local);
    }
    return fSrQczResource;
}

void TQuorCadZipQCZServiceResource::Open() {
    fQCZService = GetIQCZService();
    fGuidToStreamCache.Clear();
    // The name is passed along because a local resource kept from before may still point to
    // another path.
    if (auto local = GetSrQczResource(false)) local->Open(fQczName);
}

void TQuorCadZipQCZServiceResource::Open(const QString& aFqFilename) {
    // Close lets the local resource save its pending changes to the old archive and then drops it,
    // so Open makes a new one for the new path.
    if (IsOpen()) Close();
    fQczName = aFqFilename;
    Open();
}

void TQuorCadZipQCZServiceResource::Close() {
    fQCZService.reset();
    if (fSrQczResource) {
        // This may write pending changes and may throw. The reset comes after it, so a failed save
        // keeps the resource together with its changes.
        fSrQczResource->Close();
        fSrQczResource.reset();
    }
}

void TQuorCadZipQCZServiceResource::SetUseTmpZipDir(bool aValue) {
    // Stored as well as passed on, because Close drops the local resource and the next one gets
    // the flag from here.
    fUseTmpZipDir = aValue;
    GetSrQczResource(true)->SetUseTmpZipDir(aValue);
}

// The supplier key travels as mime text; GetEntries turns such text back into a short string for
// nummer.
template <class Request>
void TQuorCadZipQCZServiceResource::FillBySupplier(Request& request,
                                                   const TShortString& aSupplier) const {
    request.SetFilename(fQczName);
    request.SetMime(TIndexXmlDbEntry::GenerateMime(aSupplier));
    request.SetStammFileType(fStammFileType);
}

// Sends the parts of the key from which the service finds the drawing. The mime is taken from the
// entry as it is, so code that builds an entry must set mime together with nummer, as Scratch and
// GetEntries do.
void TQuorCadZipQCZServiceResource::FillByEntry(QCZZipEntryRequest2& request,
                                                const TIndexXmlDbEntry& e) const {
    request.SetFilename(fQczName);
    request.SetMime(e.mime);
    request.SetStammFileType(fStammFileType);
    request.SetGuidFileName(e.guidFileName);
    request.SetSubIndex(e.subIndex);
    request.SetSystemEnEvGroup(e.system_EnEVGroup);
    request.SetSystemFasTVerbArt(e.system_FasTVerbArt);
    request.SetSystemFasTVerbNr(e.system_FasTVerbNr);
    request.SetSystemGllVar(e.system_GllVar);
    // Widened to double here and narrowed to float in GetEntries; a value that began as a float
    // survives both steps unchanged.
    request.SetSystemMaterialGroup(double(e.system_MaterialGroup));
    request.SetSystemSubSystem(e.system_SubSystem);
    request.SetSystemVariableIndex(e.system_VariableIndex);
    request.SetSystemVariableValueIndex(e.system_VariableValueIndex);
}

// Resets the shared entry first, so no key part of an earlier call remains. The reference holds
// these values only until the next Scratch call, which is why the overloads pass on a copy.
TIndexXmlDbEntry& TQuorCadZipQCZServiceResource::Scratch(const TShortString& nummer) {
    fCachedDbEntry.reset();
    fCachedDbEntry.nummer = nummer;
    fCachedDbEntry.mime = TIndexXmlDbEntry::GenerateMime(nummer);
    return fCachedDbEntry;
}

// Needed after a local write: a drawing fetched earlier from the service would otherwise be found
// in the cache and hide the new one.
void TQuorCadZipQCZServiceResource::ForgetCached(const TIndexXmlDbEntry& entry) {
    fGuidToStreamCache.RemoveEntry(entry.GetLookupKey(), entry.guidFileName);
}

// ---- reads ----------------------------------------------------------------------------------

bool TQuorCadZipQCZServiceResource::DoesSupplierSupportQcz(const TShortString& aSupplier) {
    if (aSupplier.IsEmpty()) return false;
    // Both answers, yes and no, are remembered per supplier. A failed call throws in Check before
    // anything is stored, so the next call asks again.
    const auto it = fSupplierExistsCache.find(aSupplier.Bytes());
    if (it != fSupplierExistsCache.end()) return it->second;
    if (!UsesService()) return false;
    DoesSupplierSupportQCZRequest2 request;
    FillBySupplier(request, aSupplier);
    const auto response = Service().DoesSupplierSupportQCZ(request);
    Check(*response, kSupplierError);
    fSupplierExistsCache[aSupplier.Bytes()] = response->SupplierSupportsQcz();
    return response->SupplierSupportsQcz();
}

// The size comes from the service alone, without a look at the local archive; door-infill files
// report 0.
int32_t TQuorCadZipQCZServiceResource::GetFileSize(const TShortString& aSupplier) {
    if (!UsesService()) return 0;
    GetZipSizeRequest2 request;
    FillBySupplier(request, aSupplier);
    const auto response = Service().GetZipSize(request);
    Check(*response, kSizeError);
    // The answer can exceed the result type: a size of 3000000000 is above 2147483647 and throws
    // here instead of being bent by the cast.
    if (response->Size() > std::numeric_limits<int32_t>::max() ||
        response->Size() < std::numeric_limits<int32_t>::min())
        throw ERangeError(QStringLiteral("Range check error"));
    return int32_t(response->Size());
}

// Joins both sources, and the local one wins: an entry of the service is taken only if its lookup
// key is new. With local keys A and B and an answer of B, C, C the list becomes A, B, C.
TIndexXmlDbEntryList TQuorCadZipQCZServiceResource::GetEntries(const TShortString& aSupplier) {
    auto local = GetSrQczResource(false);
    TIndexXmlDbEntryList list = local ? local->GetEntries(aSupplier) : TIndexXmlDbEntryList();
    if (!UsesService()) return list;
    std::set<QString> keys;
    for (const TIndexXmlDbEntry& e : list) keys.insert(e.GetLookupKey());
    GetEntryListRequest2 request;
    FillBySupplier(request, aSupplier);
    const auto response = Service().GetEntryList(request);
    Check(*response, kListError);
    TIndexXmlDbEntryList fromService;
    for (const auto& item : response->ResultList()) {
        const QString guid = CheckedGuid(item->GuidFileName(), kListError);
        if (guid.isEmpty() || item->Mime().isEmpty()) continue;  // names no drawing
        TIndexXmlDbEntry e;
        MimeDecodeToShortString(item->Mime(), e.nummer);
        e.guidFileName = guid;
        e.mime = item->Mime();
        // A sub-index that was not sent becomes -1, the value RemoveEntry also passes when it is
        // called with a number alone.
        e.subIndex = item->SubIndex_Specified() ? item->SubIndex() : -1;
        e.system_MaterialGroup = float(item->SystemMaterialGroup());
        e.system_EnEVGroup = item->SystemEnEvGroup();
        e.system_GllVar = item->SystemGllVar();
        e.system_SubSystem = item->SystemSubSystem();
        e.system_FasTVerbArt = item->SystemFasTVerbArt();
        e.system_FasTVerbNr = item->SystemFasTVerbNr();
        e.system_VariableIndex = item->SystemVariableIndex();
        e.system_VariableValueIndex = item->SystemVariableValueIndex();
        if (keys.insert(e.GetLookupKey()).second) fromService.push_back(std::move(e));
    }
    list.insert(list.end(), std::make_move_iterator(fromService.begin()),
                std::make_move_iterator(fromService.end()));
    return list;
}

int32_t TQuorCadZipQCZServiceResource::GetTimeStamp(const TShortString& aSupplier,
                                                    const QString& aFileGuid) {
    auto local = GetSrQczResource(false);
    const int32_t localStamp = local ? local->GetTimeStamp(aSupplier, aFileGuid) : 0;
    // A local stamp of 0 or less counts as no answer and leads to the service; for door-infill
    // files it is returned as it is.
    if (localStamp > 0 || !UsesService()) return localStamp;
    GetEntryTimestampRequest2 request;
    FillBySupplier(request, aSupplier);
    const auto response = Service().GetEntryTimestamp(request);
    Check(*response, kTimestampError);
    return int32_t(response->TimeStamp());
}

QString TQuorCadZipQCZServiceResource::GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) {
    if (aDbEntry.nummer.IsEmpty()) return QString();
    auto local = GetSrQczResource(false);
    // A drawing recorded in the local index keeps its FileGUID whatever the service would say. The
    // result is empty if neither side knows the entry.
    QString guid = local ? local->GetEntryFileGuid(aDbEntry) : QString();
    if (!guid.isEmpty() || !UsesService()) return guid;
    GetDrawingGuidRequest2 request;
    FillByEntry(request, aDbEntry);
    const auto response = Service().GetDrawingGuid(request);
    Check(*response, kDrawingError);
    return CheckedGuid(response->FileGuid(), kDrawingError);
}

QString TQuorCadZipQCZServiceResource::GetEntryFileGuid(const TShortString& nummer,
                                                        int32_t FasTVerbKind,
                                                        int32_t FasTVerbNumber) {
    // Key parts that are not passed in keep the values reset gave them; the other overloads below
    // work the same way.
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.system_FasTVerbArt = FasTVerbKind;
    e.system_FasTVerbNr = FasTVerbNumber;
    return GetEntryFileGuid(TIndexXmlDbEntry(e));
}

QString TQuorCadZipQCZServiceResource::GetEntryFileGuid(const TShortString& key,
                                                        float FrameMaterialGroup, int32_t EnEVGroup,
                                                        int32_t GllVar, int32_t SubSystem) {
    TIndexXmlDbEntry& e = Scratch(key);
    e.system_MaterialGroup = FrameMaterialGroup;
    e.system_EnEVGroup = EnEVGroup;
    e.system_GllVar = GllVar;
    e.system_SubSystem = SubSystem;
    return GetEntryFileGuid(TIndexXmlDbEntry(e));
}

QString TQuorCadZipQCZServiceResource::GetEntryFileGuid(const TShortString& key, int32_t subItem) {
    TIndexXmlDbEntry& e = Scratch(key);
    e.subIndex = subItem;
    return GetEntryFileGuid(TIndexXmlDbEntry(e));
}

std::unique_ptr<TStream> TQuorCadZipQCZServiceResource::GetEntryStream(
    const TIndexXmlDbEntry& aDbEntry) {
    if (aDbEntry.nummer.IsEmpty()) return nullptr;
    const QString key = aDbEntry.GetLookupKey();
    // Stored under lookup key and FileGUID, while GetEntryStreamForGuid uses an empty lookup key.
    // The hit is cloned, so the caller owns its stream and the cached one stays where it is.
    if (const TZipFileCacheEntry* cached = fGuidToStreamCache.GetEntry(key, aDbEntry.guidFileName))
        return cached->CloneStream();
    if (auto local = GetSrQczResource(false))
        if (auto stream = local->GetEntryStream(aDbEntry)) return stream;
    if (!UsesService()) return nullptr;
    GetDrawingRequest2 request;
    FillByEntry(request, aDbEntry);
    const auto response = Service().GetDrawing(request);
    Check(*response, kDrawingError);
    auto stream = StreamOf(response->DrawingStream());
    // The cache gets a plain pointer because the stream itself goes to the caller. It may have
    // read from the stream, hence the rewind.
    fGuidToStreamCache.AddEntry(key, aDbEntry.guidFileName, stream.get());
    if (stream) stream->SetPosition(0);
    return stream;
}

std::unique_ptr<TStream> TQuorCadZipQCZServiceResource::GetEntryStream(const TShortString& aKey,
                                                                       float FrameMaterialGroup,
                                                                       int32_t EnEVGroup,
                                                                       int32_t GllVar,
                                                                       int32_t SubSystem) {
    TIndexXmlDbEntry& e = Scratch(aKey);
    e.system_MaterialGroup = FrameMaterialGroup;
    e.system_EnEVGroup = EnEVGroup;
    e.system_GllVar = GllVar;
    e.system_SubSystem = SubSystem;
    return GetEntryStream(TIndexXmlDbEntry(e));
}

std::unique_ptr<TStream> TQuorCadZipQCZServiceResource::GetEntryStream(const TShortString& aKey,
                                                                       int32_t subItem) {
    TIndexXmlDbEntry& e = Scratch(aKey);
    e.subIndex = subItem;
    return GetEntryStream(TIndexXmlDbEntry(e));
}

std::unique_ptr<TStream> TQuorCadZipQCZServiceResource::GetEntryStream(const TShortString& aKey) {
    return GetEntryStream(TIndexXmlDbEntry(Scratch(aKey)));
}

std::unique_ptr<TStream> TQuorCadZipQCZServiceResource::GetEntryStreamForGuid(
    const TShortString& aSupplier, const QString& fileGuid) {
    if (fileGuid.isEmpty()) return nullptr;
    if (const TZipFileCacheEntry* cached = fGuidToStreamCache.GetEntry(QString(), fileGuid))
        return cached->CloneStream();
    // The supplier matters only for the request below; the local resource ignores it.
    if (auto local = GetSrQczResource(false))
        if (auto stream = local->GetEntryStreamForGuid(aSupplier, fileGuid)) return stream;
    if (!UsesService()) return nullptr;
    GetDrawingForGuidRequest2 request;
    FillBySupplier(request, aSupplier);
    request.SetGuidFileName(fileGuid);
    const auto response = Service().GetDrawingForGuid(request);
    Check(*response, kDrawingError);
    auto stream = StreamOf(response->DrawingStream());
    fGuidToStreamCache.AddEntry(QString(), fileGuid, stream.get());
    if (stream) stream->SetPosition(0);
    return stream;
}

int32_t TQuorCadZipQCZServiceResource::GetDrawingRefCount(const TShortString& aSupplier,
                                                          const QString& fileGuid) {
    auto local = GetSrQczResource(false);
    // A positive local count is final and the service is not asked: with 2 local references and 5
    // at the service the result is 2.
    const int32_t count = local ? local->GetDrawingRefCount(aSupplier, fileGuid) : 0;
    if (count > 0) return count;
    GetDrawingRefCountRequest2 request;
    FillBySupplier(request, aSupplier);
    request.SetGuidFileName(fileGuid);
    const auto response = Service().GetDrawingRefCountForGuid(request);
    Check(*response, kRefCountError);
    return count + response->RefCount();
}

// ---- writes ---------------------------------------------------------------------------------

void TQuorCadZipQCZServiceResource::AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry,
                                             TStream* aStream) {
    if (!aEntry) return;
    // Copied because the pointer is given away in the next line, while ForgetCached still needs
    // key and FileGUID.
    const TIndexXmlDbEntry entry = *aEntry;
    GetSrQczResource(true)->AddEntry(std::move(aEntry), aStream);
    ForgetCached(entry);
}

bool TQuorCadZipQCZServiceResource::AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) {
    if (!aEntry) return false;
    const TShortString supplier = SupplierKeyOfNumber(aEntry->nummer);
    // Fetched from the cache, the local archive or the service, so that the local archive gets the
    // content along with the new reference. With no stream found, only the index entry is written.
    std::unique_ptr<TStream> stream = GetEntryStreamForGuid(supplier, aEntry->guidFileName);
    const TIndexXmlDbEntry entry = *aEntry;
    AddEntry(std::move(aEntry), stream.get());
    ImportEntriesOfGuid(entry);
    return false;
}

// Brings the entries that share a drawing into the local index. Say the service has X and Y on
// drawing G and X is updated locally: without a local entry for Y, reading Y would miss here and
// get the old G from the service.
void TQuorCadZipQCZServiceResource::ImportEntriesOfGuid(const TIndexXmlDbEntry& entry) {
    if (entry.guidFileName.isEmpty()) return;
    // GetEntries returns copies, so adding to the local index inside the loop does not disturb the
    // walk.
    const TIndexXmlDbEntryList all = GetEntries(SupplierKeyOfNumber(entry.nummer));
    auto local = GetSrQczResource(true);
    for (const TIndexXmlDbEntry& e : all) {
        if (e.guidFileName != entry.guidFileName) continue;
        local->AddEntryRef(e.clone());
        ForgetCached(e);
    }
}

bool TQuorCadZipQCZServiceResource::UpdateEntry(const TIndexXmlDbEntry& aDbEntry,
                                                TStream* aStream) {
    fGuidToStreamCache.RemoveEntry(aDbEntry.GetLookupKey(), QString());
    auto local = GetSrQczResource(true);
    // An entry known locally needs no import; the result is then that of the local resource.
    if (!local->GetEntryFileGuid(aDbEntry).isEmpty()) return local->UpdateEntry(aDbEntry, aStream);
    auto e = aDbEntry.clone();
    e->guidFileName = GetEntryFileGuid(aDbEntry);
    // Without a FileGUID the drawing cannot be recorded; the local archive stays as it was.
    if (e->guidFileName.isEmpty())
        throw Exception(QStringLiteral("Could not added drawing to local SR QCZ."));
    // Taken after the FileGUID is filled in, since ImportEntriesOfGuid does nothing without one,
    // and before e is given away.
    const TIndexXmlDbEntry imported = *e;
    local->AddEntry(std::move(e), aStream);
    // Looks the entry up again by its key, so the import goes on only if the drawing can really be
    // found locally.
    if (local->GetEntryFileGuid(aDbEntry).isEmpty())
        throw Exception(QStringLiteral("Could not added drawing to local SR QCZ."));
    ImportEntriesOfGuid(imported);
    return false;
}

bool TQuorCadZipQCZServiceResource::UpdateEntry(const TShortString& nummer, int32_t subItem,
                                                TStream* aStream) {
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.subIndex = subItem;
    return UpdateEntry(TIndexXmlDbEntry(e), aStream);
}

bool TQuorCadZipQCZServiceResource::UpdateEntry(const TShortString& nummer,
                                                float FrameMaterialGroup, int32_t EnEVGroup,
                                                int32_t GllVar, int32_t SubSystem,
                                                TStream* aStream) {
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.system_MaterialGroup = FrameMaterialGroup;
    e.system_EnEVGroup = EnEVGroup;
    e.system_GllVar = GllVar;
    e.system_SubSystem = SubSystem;
    return UpdateEntry(TIndexXmlDbEntry(e), aStream);
}

bool TQuorCadZipQCZServiceResource::UpdateEntry(const TShortString& nummer, int32_t FasTVerbKind,
                                                int32_t FasTVerbNumber, TStream* aStream) {
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.system_FasTVerbArt = FasTVerbKind;
    e.system_FasTVerbNr = FasTVerbNumber;
    return UpdateEntry(TIndexXmlDbEntry(e), aStream);
}

bool TQuorCadZipQCZServiceResource::RemoveEntry(const TIndexXmlDbEntry& aDbEntry) {
    // Only the local entry goes. If the service knows the drawing too, a later read can find it
    // there again; false means the local index had no such entry.
    const bool removed = GetSrQczResource(true)->RemoveEntry(aDbEntry);
    ForgetCached(aDbEntry);
    return removed;
}

bool TQuorCadZipQCZServiceResource::RemoveEntry(const TShortString& nummer,
                                                int32_t FrameMaterialGroup, int32_t EnEVGroup,
                                                int32_t GllVar, int32_t SubSystem) {
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.system_MaterialGroup = float(FrameMaterialGroup);
    e.system_EnEVGroup = EnEVGroup;
    e.system_GllVar = GllVar;
    e.system_SubSystem = SubSystem;
    return RemoveEntry(TIndexXmlDbEntry(e));
}

bool TQuorCadZipQCZServiceResource::RemoveEntry(const TShortString& nummer, int32_t subItem) {
    TIndexXmlDbEntry& e = Scratch(nummer);
    e.subIndex = subItem;
    return RemoveEntry(TIndexXmlDbEntry(e));
}

bool TQuorCadZipQCZServiceResource::RemoveEntry(const TShortString& nummer) {
    // The value -1 stands for no sub-index, as in GetEntries.
    return RemoveEntry(nummer, -1);
}
