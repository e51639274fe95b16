/*
 * Lets callers query a master-data file and its single records without knowing the record layout:
 * the per-record calls take an untyped pointer, and the implementing class must interpret the
 * bytes behind it.
 */
#pragma once
// IStammFile: what the version-control side needs of a binary master-data file. References
// never own the file.

#include <QString>
#include <QStringList>

#include "masterdata/core/VCSTypes.h"
#include "masterdata/core/st_base.types.h"
#include "platform/rtl/Guid.h"

class IStammFile {
public:
    static constexpr TGUID IID{
        0xC5ED959D, 0x42C7, 0x4BC5, {0x93, 0x3C, 0x3C, 0xAE, 0x71, 0x6C, 0x84, 0xE3}};
    // Virtual, so that deleting an implementing object through this interface runs its own
    // destructor.
    virtual ~IStammFile() = default;
    virtual QString GetVCSName() = 0;
    virtual QString GetItemName() = 0;
    virtual int32_t GetRSize() = 0;
    // The pointer carries neither type nor length, so the compiler can't catch a record of another
    // file's layout.
    virtual void GetPrimary(const void* record, TShortString& key) = 0;
    virtual QString GetPrimaryAlias(const void* record) = 0;
    virtual QString GetPrimaryMime(const void* record) = 0;
    virtual bool GetVCSRec(const void* record, tVCSRec& vcs) = 0;
    virtual void GetHersteller(const void* record, tStHerstKey& supplierKey) = 0;
    virtual tStammFileTypeEnum GetStammFileType() = 0;
    virtual bool SupportsVCS() = 0;
    virtual void FillOldFormatExtensionsIntoList(QStringList& list) = 0;
};
