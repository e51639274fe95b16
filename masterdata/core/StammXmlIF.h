#pragma once
// The interfaces of master-data XML files: one entry (IStammXmlEntry), one grouping level
// that selects a sub-list of entries (IFilterSelector), the file as its analyser and the
// registry see it (IStammXmlFile), and the side of a file that the format converter drives
// (IFileFormatConvertable). Entries and selectors are shared; a file reference never owns.

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "masterdata/core/VCSTypes.h"
#include "masterdata/core/st_base.cacheIF.h"
#include "masterdata/core/st_base.h"
#include "masterdata/core/st_base.types.h"

class TQuorEventWriter;
class TSaxAttributes;
class tQuorCadZipFile;
class TStammXmlBaseFile;

// Equal without regard to ASCII letter case (element and attribute names, selector values).
bool SameXmlName(QStringView a, QStringView b);

// Attribute names to values in the order they were added; a name added twice keeps its first
// place and takes the new value. Element attributes reach entries in document order.
class TStringDictionary {
public:
    using Item = std::pair<QString, QString>;
    void Set(const QString& name, const QString& value);
    // Adds a name that is not there yet; false (nothing changed) for a name already there.
    bool TryAdd(const QString& name, const QString& value);
    // Adds without looking for the name: for names known to differ, such as the attributes of
    // one element.
    void AddUnique(const QString& name, const QString& value) { fItems.emplace_back(name, value); }
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    // Empty when absent.
    QString Value(const QString& name) const;
    // Exact name first, then without regard to ASCII letter case; -1 when absent.
    int IndexOf(const QString& name) const;
    int IndexOfCI(const QString& name) const;
    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    const Item& At(int i) const { return fItems.at(size_t(i)); }
    void Clear() { fItems.clear(); }
    QHash<QString, QString> ToHash() const;
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    bool operator==(const TStringDictionary& o) const { return fItems == o.fItems; }

private:
    std::vector<Item> fItems;
};

class IStammXmlEntry;
using IStammXmlEntryPtr = std::shared_ptr<IStammXmlEntry>;

class IStammXmlEntry {
public:
    virtual ~IStammXmlEntry() = default;
    // One element of the entry's XML (its own element or a child at depth aEbene), with the
    // text after its start tag; an empty name ends the innermost open element.
    virtual void ReadElement(QString& strQName, QString& text, const TStringDictionary& oAttributes,
                             int32_t aEbene) = 0;
    virtual void WriteElement(TQuorEventWriter& writer) = 0;
    virtual QString GetPrimary() = 0;
    virtual QString GetPrimaryAlias() = 0;
    virtual QString GetHersteller() = 0;
    virtual bool GetVCSRec(tVCSRec& VCS) = 0;
    virtual void SetVCSRec(const tVCSRec& VCS) = 0;
    virtual QString GetEntStr() = 0;
    virtual void GetEntInfo(TStEntInfo& info) = 0;
    virtual void SetEntInfo(const TStEntInfo& info) = 0;
    virtual IStammXmlEntryPtr clone() = 0;
    virtual void assign(const IStammXmlEntryPtr& srcEntry) = 0;
};

class IFilterSelector;
using IFilterSelectorPtr = std::shared_ptr<IFilterSelector>;

class IFilterSelector {
public:
    virtual ~IFilterSelector() = default;
    virtual bool Matches(const TSaxAttributes& attributes) = 0;
    virtual int32_t GetAttributeIndex(const TSaxAttributes& attributes) = 0;
    virtual bool IsMatched() = 0;
    virtual void SetFilterMatch(const TSaxAttributes& attributes, int32_t index) = 0;
    virtual void ClearFilterMatch() = 0;
    virtual QString GetElementName() = 0;
    virtual QString GetAttributeName() = 0;
    virtual QString GetFilterValue() = 0;
    virtual void ClearFilterValue() = 0;
    virtual QString GetFilterMatch() = 0;
    virtual bool IsEqual(const IFilterSelectorPtr& other) = 0;
    virtual void WriteFilterElement(TQuorEventWriter& writer) = 0;
};

// One format of a file: the name it is stored under, its record type name (also the
// extension of the renamed old file after an upgrade), its record size (0 for XML) and the
// last program version that wrote it. A negative version component matches any value.
struct TFileFormatVersion {
    int16_t hauptversion = 0;
    int16_t nebenversion = 0;
    int16_t Ausgabe = 0;
    int16_t Compilierung = 0;
};

struct TFileOldFormat {
    QString filename;
    QString recname;
    int32_t rsize = 0;
    TFileFormatVersion bisversion;
    bool isCurrentVersion = false;
};

class IFileFormatConvertable {
public:
    virtual ~IFileFormatConvertable() = default;
    virtual QString GetPath() = 0;
    virtual QString GetFileNameOnly() = 0;
    virtual int32_t GetRecordSize() = 0;
    virtual bool DoConvertFormat(const TFileOldFormat& from, const TFileOldFormat& to) = 0;
    virtual bool ConvertRecord(const TFileOldFormat& from, const TFileOldFormat& to,
                               void*& newRecord, void* record) = 0;
    virtual void AddOldFormats() = 0;
    virtual void ConvertStart() = 0;
    virtual void ConvertEnd(bool converted) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// The file as its analyser, the registry and aggregated files reach it.
class IStammXmlFile {
public:
    virtual ~IStammXmlFile() = default;
    virtual QString GetRootElementName() = 0;
    virtual void SetFilterForEntry(const IStammXmlEntryPtr& entry) = 0;
    virtual void ApplyLastFilter(const IFilterSelectorPtr& selector,
                                 const IStammXmlEntryPtr& entry) = 0;
    virtual int32_t GetFilterCount() = 0;
    virtual QString GetPrimaryElementName() = 0;
    virtual QString GetPrimaryElementAttributeName() = 0;
    virtual QString BuildFilterKey(const IFilterSelectorPtr& selector, const QString& key) = 0;
    virtual IStammXmlEntryPtr CreateEntry() = 0;
    virtual bool SupportsVCS() = 0;
    virtual QString GetItemName() = 0;
    virtual QString GetVCSName() = 0;
    virtual void CreateFile() = 0;
    virtual void ReInit(const QString& aFullQualifiedFileName) = 0;
    virtual void CopyTo(const QString& aDestDir, int32_t& aCopyErr, QString& aCopyInfo) = 0;
    virtual void CopyToNet(const QString& aDestDir) = 0;
    virtual bool FileExists() = 0;
    virtual bool createIfNotExists() = 0;
    virtual bool IsOpen() = 0;
    virtual void Open() = 0;
    virtual bool TryOpen() = 0;
    virtual void OpenRw() = 0;
    virtual bool TryOpenRW() = 0;
    virtual void Close() = 0;
    virtual QString GetFilename() = 0;
    virtual QString GetPath() = 0;
    virtual int32_t GetSize() = 0;
    virtual IStammXmlEntryPtr ReadEnt(int32_t snr) = 0;
    virtual void WriteEnt(int32_t snr, const IStammXmlEntryPtr& entry) = 0;
    virtual void WriteEnt(const IStammXmlEntryPtr& entry) = 0;
    virtual IStammXmlEntryPtr FindEnt(const QString& aKeyOrWildcard, bool aFatalBreak) = 0;
    virtual IStammXmlEntryPtr FindNextEnt() = 0;
    virtual void AddEnt(const IStammXmlEntryPtr& entry) = 0;
    virtual int32_t SortInEnt(const IStammXmlEntryPtr& entry) = 0;
    virtual void DeleteEnt(int32_t snr) = 0;
    virtual void DeleteEnt(const IStammXmlEntryPtr& entry) = 0;
    virtual void Sort() = 0;
    virtual int32_t Gleich(const IStammXmlEntryPtr& p1, const IStammXmlEntryPtr& p2) = 0;
    virtual int32_t GetLastEnt() = 0;
    virtual QString GetStammFilename() = 0;
    virtual tStammFileTypeEnum GetStammFileType() = 0;
    virtual void SetFilterKey(int32_t Index, const IFilterSelectorPtr& aFilter) = 0;
    virtual IFilterSelectorPtr GetFilterKey(int32_t Index) = 0;
    virtual bool IsDowngradeable() = 0;
    virtual bool Downgrade(int16_t aMajor, int16_t aMinor, int16_t aRelease, int16_t aBuild) = 0;
    virtual bool CreatePrevStmfileFormat() = 0;
    virtual void ResetFilters() = 0;
    virtual bool GetChanged() = 0;
    virtual void SetChanged(bool value) = 0;
    virtual tQuorCadZipFile* GetQuorCadZipFile(bool createIfNotExists) = 0;
    virtual bool GetIsLocal() = 0;
    virtual void SetIsLocal(bool value) = 0;
    virtual bool SetLocal(ILocalStammFileCache* cache) = 0;
    virtual void UnLocal() = 0;
    virtual void ReAssign(const QString& aFqFilename) = 0;
    virtual bool GetIsSynchronized() = 0;
    virtual bool IsRO() = 0;
    virtual bool GetQczExists() = 0;
    virtual void SetQczExists(bool value) = 0;
    virtual TShadowFileState GetShadowFileState() = 0;
    virtual void SetShadowFileState(TShadowFileState value) = 0;
    virtual QString QCZName() = 0;
    virtual QString StammnameQCZ() = 0;
    virtual int32_t GetSchemaRevision() = 0;
};
