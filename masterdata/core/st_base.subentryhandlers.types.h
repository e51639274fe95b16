#pragma once
// TSubEntryFile: the base of the binary satellite files of one-to-many sub-entries, keyed by
// the owning record's key.

#include "masterdata/core/st_base.aggregatedstammfileIF.h"
#include "masterdata/core/st_base.h"

class TSubEntryFile : public tStammFile, public IAggregatedSubFile {
public:
    using tStammFile::tStammFile;
    // The first record of the main key, or none. Subclasses build their search record from
    // the key (with a wildcard second key) and rely on SearchFirst to land on the first of
    // equal keys and on FindNextEnt for the following ones.
    virtual void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) {
        (void)mainKey;
        (void)fatalErrorIfNotFound;
        SearchFirst = true;
        return nullptr;
    }
};
