#pragma once
// IStammEntry: a master-data record in memory together with what hangs off it in other files.
// Entries are reference-counted (shared_ptr); the file that hands one out keeps no reference.

#include <memory>

#include "masterdata/core/VCSTypes.h"
#include "platform/rtl/Guid.h"

class IStammEntry;
using IStammEntryPtr = std::shared_ptr<IStammEntry>;

class IStammEntry {
public:
    static constexpr TGUID IID{
        0x7D686AD0, 0x45A5, 0x4891, {0x99, 0x4A, 0x07, 0xB5, 0x94, 0xBE, 0x33, 0xAC}};
    virtual ~IStammEntry() = default;
    // Copies a whole record of the file's size in.
    virtual void SetRecord(const void* record) = 0;
    virtual void GetRecord(void* record) = 0;
    virtual IStammEntryPtr clone() = 0;
    virtual void assign(const IStammEntryPtr& source) = 0;
    virtual void Clear() = 0;
    virtual bool equals(const IStammEntryPtr& other) = 0;
    virtual void* getSelfAsObject() = 0;
    virtual void SetVCSRec(const tVCSRec& vcs) = 0;
    virtual bool GetVCSRec(tVCSRec& vcs) = 0;
};
