#pragma once
// A cache of directory entries that a caller may hand to tStammFile::SetLocal instead of
// searching the folders.

#include <QString>
#include <cstdint>
#include <memory>

class ILocalStammFileCacheEntry {
public:
    virtual ~ILocalStammFileCacheEntry() = default;
    virtual QString Folder() = 0;
    virtual QString Name() = 0;
    // The packed DOS date-time of the entry.
    virtual int32_t TimeStamp() = 0;
    virtual int64_t Size() = 0;
    // Nanoseconds since 1970, -1 when the cache does not know them.
    virtual int64_t ModifiedNs() { return -1; }
};

class ILocalStammFileCache {
public:
    virtual ~ILocalStammFileCache() = default;
    virtual std::shared_ptr<ILocalStammFileCacheEntry> GetRemoteEntry(const QString& folder,
                                                                      const QString& name) = 0;
    virtual std::shared_ptr<ILocalStammFileCacheEntry> GetLocalEntry(const QString& folder,
                                                                     const QString& name) = 0;
};
