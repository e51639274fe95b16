/*
 * Matches XML elements against a wanted attribute value and keeps numbered entry lists with a
 * look-up by key. A selector tests an element's attributes, remembers the value it found and can
 * write its grouping element out again. In a list the vector is authoritative; the hash only leads
 * from a key to a record number, with which Find reads the vector. Changes that move positions or
 * alter keys raise fRebuildLookup or, in Sort, rebuild at once, and Find settles a raised flag
 * before it reads the hash.
 */
#include "masterdata/core/StammXmlFilter.h"

#include <algorithm>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/SysUtils.h"

tFilterSelector::tFilterSelector(const QString& aElementName, const QString& aAttributeName,
                                 const QString& aFilterValue)
    : fFilterSelectorValue(aFilterValue),
      fElementName(aElementName),
      fAttributeName(aAttributeName) {}

int32_t tFilterSelector::GetAttributeIndex(const TSaxAttributes& attributes) {
    for (int i = 0; i < attributes.length(); ++i)
        if (attributes.getQName(i) == fAttributeName) return i;
    return -1;
}

bool tFilterSelector::Matches(const TSaxAttributes& attributes) {
    // An empty wanted value accepts an element even if it lacks the attribute, so this test must
    // come before the search.
    if (fFilterSelectorValue.isEmpty()) return true;
    const int i = GetAttributeIndex(attributes);
    if (i < 0) return false;
    return SameXmlName(attributes.getValue(i), fFilterSelectorValue);
}

bool tFilterSelector::IsMatched() {
    return fFilterSelectorValue.isEmpty() || fFilterSelectorMatch == fFilterSelectorValue;
}

void tFilterSelector::SetFilterMatch(const TSaxAttributes& attributes, int32_t index) {
    fFilterSelectorMatch = attributes.getValue(index);
}

bool tFilterSelector::IsEqual(const IFilterSelectorPtr& other) {
    // A null pointer also ends in EInvalidCast, because casting null gives null. The remembered
    // match takes no part in the comparison.
    auto* o = dynamic_cast<tFilterSelector*>(other.get());
    if (o == nullptr) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return o->fElementName == fElementName && o->fAttributeName == fAttributeName &&
           o->fFilterSelectorValue == fFilterSelectorValue;
}

void tFilterSelector::WriteFilterElement(TQuorEventWriter& writer) {
    // The list is a reused member; without clearing, a second call would still carry the attribute
    // of the first. The element is left open for the caller to end.
    fAttributes.Clear();
    fAttributes.Add(fAttributeName, fFilterSelectorValue);
    writer.WriteStartElement(fElementName, fAttributes);
}

QString NormalisedStammXmlKey(const QString& key) { return key.toUpper(); }

void tFilterCacheInfo::CheckPosition(int64_t position) const {
    // The 64-bit position lets callers subtract 1 from any record number without overflow: record
    // 0 arrives as -1 and is refused.
    if (position < 0 || position >= int64_t(fSortedList.size()))
        throw EListError(
            QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(position));
}

void tFilterCacheInfo::Add(const IStammXmlEntryPtr& anEntry) {
    // Appending comes first so that Count() already is the new record number, 1 for the first
    // entry. While a rebuild is pending the insert is skipped, as RebuildLookup reads the whole
    // list anyway.
    fSortedList.push_back(anEntry);
    if (!fRebuildLookup)
        fLookupDict.insert(NormalisedStammXmlKey(anEntry->GetPrimary()),
                           tLookupResult{anEntry, Count()});
}

void tFilterCacheInfo::Delete(int32_t aSnr) {
    CheckPosition(int64_t(aSnr) - 1);
    fSortedList.erase(fSortedList.begin() + (aSnr - 1));
    // Later entries move up one place, so their stored numbers are stale: with record 2 deleted,
    // the former record 3 is now 2.
    fRebuildLookup = true;
}

IStammXmlEntryPtr tFilterCacheInfo::GetSnr(int32_t aSnr) const {
    CheckPosition(int64_t(aSnr) - 1);
    return fSortedList[size_t(aSnr - 1)];
}

void tFilterCacheInfo::SetSnr(int32_t aSnr, const IStammXmlEntryPtr& anEntry) {
    CheckPosition(int64_t(aSnr) - 1);
    fSortedList[size_t(aSnr - 1)] = anEntry;
    fRebuildLookup = true;
}

IStammXmlEntryPtr tFilterCacheInfo::GetIndex(int32_t anIndex) const {
    CheckPosition(anIndex);
    return fSortedList[size_t(anIndex)];
}

void tFilterCacheInfo::RebuildLookup() {
    fLookupDict.clear();
    fLookupDict.reserve(qsizetype(fSortedList.size()));
    for (size_t i = 0; i < fSortedList.size(); ++i)
        fLookupDict.insert(NormalisedStammXmlKey(fSortedList[i]->GetPrimary()),
                           tLookupResult{fSortedList[i], int32_t(i + 1)});
    fRebuildLookup = false;
}

IStammXmlEntryPtr tFilterCacheInfo::Find(const QString& aPrimary, int32_t& aLastEnt) {
    if (aPrimary == QLatin1String("*")) {
        if (fSortedList.empty()) return nullptr;
        aLastEnt = 1;
        return fSortedList.front();
    }
    if (fRebuildLookup) RebuildLookup();
    const auto it = fLookupDict.constFind(NormalisedStammXmlKey(aPrimary));
    if (it == fLookupDict.cend()) return nullptr;
    aLastEnt = it->Snr;
    return fSortedList[size_t(it->Snr - 1)];
}

void tFilterCacheInfo::Sort(
    const std::function<int32_t(const IStammXmlEntryPtr&, const IStammXmlEntryPtr&)>& aComparer) {
    // std::sort needs a comparer that orders consistently, and entries comparing as 0 may swap
    // places.
    std::sort(fSortedList.begin(), fSortedList.end(),
              [&](const IStammXmlEntryPtr& a, const IStammXmlEntryPtr& b) {
                  return aComparer(a, b) < 0;
              });
    RebuildLookup();
}

QString tFilterCacheInfo::Write(int32_t alocalSnr, const IStammXmlEntryPtr& anEntry) {
    CheckPosition(int64_t(alocalSnr) - 1);
    // The old key must be read before the entry is overwritten. An unchanged key keeps its number,
    // so the look-up needs no rebuild.
    const QString old = fSortedList[size_t(alocalSnr - 1)]->GetPrimary();
    fSortedList[size_t(alocalSnr - 1)] = anEntry;
    if (NormalisedStammXmlKey(anEntry->GetPrimary()) != NormalisedStammXmlKey(old))
        fRebuildLookup = true;
    else if (!fRebuildLookup)
        fLookupDict[NormalisedStammXmlKey(old)].StammXmlEntry = anEntry;
    return old;
}
