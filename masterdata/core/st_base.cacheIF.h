#pragma once
// A cache of directory entries that a caller may hand to SetLocal instead of searching the
// folders.

#include <QString>
#include <cstdint>
#include <memory>

class ILocalStammFileCacheEntry {
public:
    virtual ~ILocalStammFileCacheEntry() = default;
    virtual QString GetFolder() = 0;
    virtual QString GetFileName() = 0;
    // The packed DOS date-time of the entry.
    virtual int32_t GetStampTime() = 0;
    virtual int64_t GetStampSize() = 0;
    // Nanoseconds since 1970, -1 when the cache does not know them.
    virtual int64_t ModifiedNs() { return -1; }
};

class ILocalStammFileCache {
public:
    virtual ~ILocalStammFileCache() = default;
    virtual void Clear() = 0;
    // For a file outside the local temporary folder.
    virtual std::shared_ptr<ILocalStammFileCacheEntry> FindRemoteStamp(const QString& folder,
                                                                       const QString& fileName) = 0;
    // For a file inside it.
    virtual std::shared_ptr<ILocalStammFileCacheEntry> FindLocalStamp(const QString& folder,
                                                                      const QString& fileName) = 0;
};
