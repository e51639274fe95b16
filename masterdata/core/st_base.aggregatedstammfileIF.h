#pragma once
// The interfaces of a master-data file that owns satellite files, and of a satellite.

#include <QString>
#include <memory>
#include <vector>

#include "platform/rtl/Guid.h"

class tStammFile;
class ILocalStammFileCache;
enum class TShadowFileState : uint8_t;

// What a group passes on to a master-data XML file among its satellites. The XML file
// implements it (or an adapter over it does); the group owns and frees it.
class IAggregatedXmlSatellite {
public:
    virtual ~IAggregatedXmlSatellite() = default;
    virtual void SetShadowFileState(TShadowFileState value) = 0;
    virtual bool createIfNotExists() = 0;
    virtual void ReInit(const QString& path) = 0;
    virtual void CreateFile() = 0;
    virtual void Close() = 0;
    virtual void CopyTo(const QString& folder, uint32_t& errorCode, QString& info) = 0;
    virtual void CopyToNet(const QString& folder) = 0;
    virtual void Open() = 0;
    virtual bool TryOpen() = 0;
    virtual void OpenRw() = 0;
    virtual bool TryOpenRW() = 0;
    virtual bool SetLocal(ILocalStammFileCache* cache) = 0;
    virtual void UnLocal() = 0;
    virtual void Sort() = 0;
    virtual void ReAssign(const QString& fileName) = 0;
    virtual QString GetCurrentFilename() = 0;
};

class IAggregatedStammFile {
public:
    static constexpr TGUID IID{
        0x5B99687A, 0x17B9, 0x40DC, {0xBE, 0x6A, 0x29, 0x44, 0xDC, 0x7F, 0x84, 0xE1}};
    virtual ~IAggregatedStammFile() = default;
    virtual std::vector<std::unique_ptr<tStammFile>>& GetAggregatedStammFileList() = 0;
    virtual std::vector<std::unique_ptr<IAggregatedXmlSatellite>>&
    GetAggregatedStammXmlFileList() = 0;
};

// Marks a file as a satellite of a group.
class IAggregatedSubFile {
public:
    static constexpr TGUID IID{
        0x70C8F7FA, 0x3532, 0x4CB4, {0xBC, 0x39, 0x01, 0xD8, 0x2F, 0x18, 0x07, 0x7A}};
    virtual ~IAggregatedSubFile() = default;
};
