/*
 * Holds copied stream contents in a queue that is searched from the oldest entry on. Callers get
 * clones, so reading one does not move or change the cached bytes.
 */
#include "cad/files/QuorCadZip.Cache.h"

TZipFileCacheEntry::TZipFileCacheEntry(const QString& aLookupKey, const QString& guidFileName,
                                       TStream* stream)
    : LookupKey(aLookupKey), fileGuid(guidFileName) {
    // Without a stream fBytes stays unset, which is different from the copy of an empty stream.
    if (!stream) return;
    // The caller's position is put back after the copy.
    const int64_t pos = stream->Position();
    stream->SetPosition(0);
    fBytes = stream->ReadAll();
    stream->SetPosition(pos);
}

std::unique_ptr<TMemoryStream> TZipFileCacheEntry::CloneStream() const {
    if (!fBytes) return nullptr;
    return std::make_unique<TMemoryStream>(*fBytes);
}

bool TZipFileCacheEntry::Matches(const QString& aLookupKey, const QString& aGuidFileName) const {
    // Empty names are ruled out first, otherwise two entries without a GUID would match each
    // other.
    return (!aGuidFileName.isEmpty() && aGuidFileName == fileGuid) ||
           (!aLookupKey.isEmpty() && aLookupKey == LookupKey);
}

const TZipFileCacheEntry* TZipFileCache::GetEntry(const QString& aLookupKey,
                                                  const QString& aGuidFilename) const {
    if (aLookupKey.isEmpty() && aGuidFilename.isEmpty()) return nullptr;
    for (const auto& e : cacheList)
        if (e.Matches(aLookupKey, aGuidFilename)) return &e;
    return nullptr;
}

void TZipFileCache::AddEntry(const QString& aLookupKey, const QString& guidFileName,
                             TStream* stream) {
    if (aLookupKey.isEmpty() && guidFileName.isEmpty()) return;
    // A loop, because the limit may have been lowered since the last call. With a limit of 0 the
    // queue is emptied and still takes the new entry. An older entry of the same name stays and is
    // found first.
    while (!cacheList.empty() && int(cacheList.size()) >= fNumberOfCacheEntries)
        cacheList.pop_front();
    cacheList.emplace_back(aLookupKey, guidFileName, stream);
}

bool TZipFileCache::RemoveEntry(const QString& aLookupKey, const QString& aGuidFilename) {
    if (aLookupKey.isEmpty() && aGuidFilename.isEmpty()) return false;
    for (auto it = cacheList.begin(); it != cacheList.end(); ++it)
        if (it->Matches(aLookupKey, aGuidFilename)) {
            cacheList.erase(it);
            return true;
        }
    return false;
}
