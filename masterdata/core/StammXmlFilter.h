#pragma once
// Grouping levels and entry lists of master-data XML files: a selector names a grouping
// element, its key attribute and the wanted value; while a document is parsed every entry
// goes into the list of all entries and into the list of each selector whose grouping
// element matches. A list finds entries by key without regard to case through a look-up
// that is rebuilt lazily after deletions and key changes.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "masterdata/core/StammXmlIF.h"
#include "storage/xml/QuorXmlSax.h"

class tFilterSelector : public IFilterSelector {
public:
    tFilterSelector(const QString& aElementName, const QString& aAttributeName,
                    const QString& aFilterValue);

    bool Matches(const TSaxAttributes& attributes) override;
    int32_t GetAttributeIndex(const TSaxAttributes& attributes) override;
    bool IsMatched() override;
    void SetFilterMatch(const TSaxAttributes& attributes, int32_t index) override;
    void ClearFilterMatch() override { fFilterSelectorMatch.clear(); }
    QString GetElementName() override { return fElementName; }
    QString GetAttributeName() override { return fAttributeName; }
    QString GetFilterValue() override { return fFilterSelectorValue; }
    void ClearFilterValue() override { fFilterSelectorValue.clear(); }
    QString GetFilterMatch() override { return fFilterSelectorMatch; }
    // EInvalidCast for another implementation of the interface.
    bool IsEqual(const IFilterSelectorPtr& other) override;
    void WriteFilterElement(TQuorEventWriter& writer) override;

    void SetFilterValue(const QString& value) { fFilterSelectorValue = value; }

private:
    QString fFilterSelectorValue;
    QString fFilterSelectorMatch;
    QString fElementName;
    QString fAttributeName;
    TAttributeNameValueList fAttributes;
};

// The key under which a list finds an entry: upper-cased by the locale's mapping.
QString NormalisedStammXmlKey(const QString& key);

// One entry list; record number n is position n - 1. Positions outside the list raise
// EListError.
class tFilterCacheInfo {
public:
    struct tLookupResult {
        IStammXmlEntryPtr StammXmlEntry;
        int32_t Snr = 0;
    };

    void Add(const IStammXmlEntryPtr& anEntry);
    void Delete(int32_t aSnr);
    IStammXmlEntryPtr GetSnr(int32_t aSnr) const;
    void SetSnr(int32_t aSnr, const IStammXmlEntryPtr& anEntry);
    IStammXmlEntryPtr GetIndex(int32_t anIndex) const;
    int32_t Count() const { return int32_t(fSortedList.size()); }
    // "*" gives the first entry; any other key is looked up literally, without regard to case
    // (the later of two case twins wins). aLastEnt is set only on success.
    IStammXmlEntryPtr Find(const QString& aPrimary, int32_t& aLastEnt);
    void Sort(const std::function<int32_t(const IStammXmlEntryPtr&, const IStammXmlEntryPtr&)>&
                  aComparer);
    // Replaces an entry; answers the key of the entry it replaced.
    QString Write(int32_t alocalSnr, const IStammXmlEntryPtr& anEntry);
    void MarkForRebuild() { fRebuildLookup = true; }

private:
    void CheckPosition(int64_t position) const;
    void RebuildLookup();

    bool fRebuildLookup = false;
    std::vector<IStammXmlEntryPtr> fSortedList;
    QHash<QString, tLookupResult> fLookupDict;
};
