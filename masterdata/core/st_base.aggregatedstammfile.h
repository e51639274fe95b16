#pragma once
// tAggregatedStammFile: a master-data file that owns satellite files (binary ones and XML
// ones) and passes every file-level operation on to them, so that the group acts as one
// file: the main file first, then the binary satellites, then the XML ones, each in list
// order (closing goes the other way: satellites first).

#include <memory>
#include <vector>

#include "masterdata/core/st_base.aggregatedstammfileIF.h"
#include "masterdata/core/st_base.h"

class tAggregatedStammFile : public tStammFile, public IAggregatedStammFile {
public:
    tAggregatedStammFile(const QString& path, const QString& stammName, int32_t recordSize);
    ~tAggregatedStammFile() override;

    void AddAggregatedFile(std::unique_ptr<tStammFile> file);
    // Takes the file out of the list; the caller owns it then (null when not listed).
    std::unique_ptr<tStammFile> RemoveAggregatedFile(tStammFile* file);
    void AddAggregatedXmlFile(std::unique_ptr<IAggregatedXmlSatellite> file);
    std::unique_ptr<IAggregatedXmlSatellite> RemoveAggregatedXmlFile(IAggregatedXmlSatellite* file);
    // The text an XML satellite is re-initialised with when the group is; base: the path.
    virtual QString GetAggregatedXmlPath(const QString& path, IAggregatedXmlSatellite& file) {
        (void)file;
        return path;
    }

    std::vector<std::unique_ptr<tStammFile>>& GetAggregatedStammFileList() override {
        return fFiles;
    }
    std::vector<std::unique_ptr<IAggregatedXmlSatellite>>& GetAggregatedStammXmlFileList()
        override {
        return fXmlFiles;
    }

    void SetIsVCSActive(bool value) override;
    void SetInProjectDatabase(bool value) override;
    void SetShadowFileState(TShadowFileState value) override;
    bool GetIsDowngradeable() override;
    void EnsureRelatedFiles() override;
    bool RelatedFilesMissing() override;
    void ReInit(const QString& path) override;
    bool DowngradeFormat(int16_t major, int16_t minor, int16_t release, int16_t build) override;
    bool CreatePrevStmfileFormat() override;
    void CreateFile() override;
    bool CreateIfNotExists() override;
    void Close() override;
    void CopyTo(const QString& folder, uint32_t& errorCode, QString& info) override;
    void CopyToNet(const QString& folder) override;
    void Open() override;
    bool TryOpen() override;
    void OpenRW() override;
    bool TryOpenRW() override;
    void ClearDictionary(uint32_t threadId) override;
    bool SetLocal(ILocalStammFileCache* cache) override;
    void UnLocal() override;
    void Sort() override;
    void ReAssign(const QString& fileName) override;
    void RelatedFilenames(bool withOld, QStringList& list) override;

private:
    std::vector<std::unique_ptr<tStammFile>> fFiles;
    std::vector<std::unique_ptr<IAggregatedXmlSatellite>> fXmlFiles;
};
