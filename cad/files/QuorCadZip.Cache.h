#pragma once
// TZipFileCache: copies of recently read drawings by FileGUID (or lookup key), first in,
// first out; an entry without a copy remembers that there is no drawing.

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "platform/rtl/Streams.h"

class TZipFileCacheEntry {
public:
    TZipFileCacheEntry(const QString& aLookupKey, const QString& guidFileName, TStream* stream);
    // A new stream at position 0 with the copy; null when the entry remembers an absence.
    std::unique_ptr<TMemoryStream> CloneStream() const;
    bool HasStream() const { return fBytes.has_value(); }
    // True when the FileGUID is given and equal, or the key is given and equal.
    bool Matches(const QString& aLookupKey, const QString& aGuidFileName) const;

    QString LookupKey;
    QString fileGuid;

private:
    std::optional<QByteArray> fBytes;
};

class TZipFileCache {
public:
    int NumberOfCacheEntries() const { return fNumberOfCacheEntries; }
    void SetNumberOfCacheEntries(int value) { fNumberOfCacheEntries = value; }

    // The oldest matching entry, or null when both are empty or nothing matches.
    const TZipFileCacheEntry* GetEntry(const QString& aLookupKey,
                                       const QString& aGuidFilename) const;
    // Appends an entry holding a copy of the whole stream (null: remembers the absence),
    // dropping the oldest while the cache is full. Nothing when both names are empty.
    void AddEntry(const QString& aLookupKey, const QString& guidFileName, TStream* stream);
    // Drops the oldest matching entry.
    bool RemoveEntry(const QString& aLookupKey, const QString& aGuidFilename);
    void Clear() { cacheList.clear(); }
    int Count() const { return int(cacheList.size()); }

private:
    int fNumberOfCacheEntries = 50;
    std::deque<TZipFileCacheEntry> cacheList;  // oldest first
};
