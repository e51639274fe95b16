#pragma once
// TStammfileSubEntryHandler: loads an entry's sub-entries of one kind from the kind's file,
// writes them back, appends, sorts in and deletes them. One handler serves every entry of
// its article file; writes through one handler are made by one thread at a time (they pass
// through the one cached record and switch the file's NoReset flag).

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Basics.h"
#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/SubEntry.h"
#include "masterdata/articles/st_main.kfmColorEntriesIF.h"
#include "platform/rtl/SysUtils.h"

KARVELL_DECLARE_EXCEPTION(EAssertionFailed, Exception);

template <typename T, typename M>
class TStammfileSubEntryHandler {
public:
    using TPtr = std::shared_ptr<T>;
    using MPtr = std::shared_ptr<M>;
    using TList = TKfmSubEntryList<T>;

    explicit TStammfileSubEntryHandler(int32_t aRecordSize,
                                       tFileKfmSubEntry* aSubEntryFile = nullptr)
        : fSubEntryFile(aSubEntryFile),
          fRecordSize(aRecordSize),
          fCachedRecord(new uint8_t[size_t(aRecordSize)]) {}
    virtual ~TStammfileSubEntryHandler() = default;
    TStammfileSubEntryHandler(const TStammfileSubEntryHandler&) = delete;
    TStammfileSubEntryHandler& operator=(const TStammfileSubEntryHandler&) = delete;

    virtual TPtr CreateSubEntry(const MPtr& aMainEntry) = 0;
    virtual std::unique_ptr<TList> CreateSubEntryList() = 0;
    virtual tStKey GetKeyOfRecord(const void* record) = 0;
    virtual tStKey GetMainEntryKey(const MPtr& aMainEntry) = 0;
    virtual tStKey GetKeyOfSubEntry(const TPtr& subEntry) { return subEntry->GetKfmKey(); }

    tFileKfmSubEntry* SubEntryFile() const { return fSubEntryFile; }
    void SetSubEntryFile(tFileKfmSubEntry* file) { fSubEntryFile = file; }
    int32_t RecordSize() const { return fRecordSize; }

    // Appends the entry's stored sub-entries in file order; the list is not emptied first.
    void FillSubEntryList(const MPtr& aMainEntry, TSubEntryList<T>& aSubEntryList) {
        // Without a file there is nothing to load, and nothing to tell the caller.
        if (!fSubEntryFile) return;
        const tStKey key = GetMainEntryKey(aMainEntry);
        if (key.IsEmpty()) return;
        fSubEntryFile->CreateIfNotExists();
        for (void* p = fSubEntryFile->FindFirstEnt(TShortString(key.View()), false); p;
             p = fSubEntryFile->FindNextEnt()) {
            TPtr e = CreateSubEntry(aMainEntry);
            e->SetRecord(p);
            aSubEntryList.append(e);
        }
    }

    // Makes the file hold exactly the list's elements for the key: the key's records are
    // overwritten in place, new ones go to their sorted place, the rest are deleted. The
    // list is sorted by its kind's order on the way.
    void SaveSubEntries(const tStKey& aMainKey, TSubEntryList<T>& subEntryList) {
        tFileKfmSubEntry& f = *fSubEntryFile;
        TNoResetScope noReset(f);
        subEntryList.SortEntries();
        // Every key is checked before anything is written: a refused save changes nothing.
        for (const TPtr& e : subEntryList) {
            const tStKey elementKey = GetKeyOfSubEntry(e);
            if (!(elementKey == aMainKey)) RaiseKeyAssertion(aMainKey, elementKey);
        }
        // Written in the file's order, so that the key's block stays sorted as a whole.
        QList<QByteArray> records;
        records.reserve(subEntryList.size());
        ReplaceInFileOrder(aMainKey, records, subEntryList);
    }

    // Appends every element's record; the file is not sorted.
    void AddSubEntries(const TSubEntryList<T>& subEntryList) {
        for (const TPtr& e : subEntryList) {
            e->GetRecord(fCachedRecord.get());
            kfmwrite::AddEnt(*fSubEntryFile, fCachedRecord.get());
        }
    }

    // Inserts every element's record at its sorted place (after the stored ones of equal
    // order); the elements of one article go in as one replacement of its records.
    void SortInSubEntries(const TSubEntryList<T>& subEntryList) {
        if (subEntryList.isEmpty()) return;
        tFileKfmSubEntry& f = *fSubEntryFile;
        const tStKey key = GetKeyOfSubEntry(subEntryList.first());
        bool oneArticle = true;
        for (const TPtr& e : subEntryList) oneArticle = oneArticle && GetKeyOfSubEntry(e) == key;
        if (!oneArticle) {
            for (const TPtr& e : subEntryList) {
                e->GetRecord(fCachedRecord.get());
                kfmwrite::SortinEnt(f, fCachedRecord.get());
            }
            return;
        }
        TNoResetScope noReset(f);
        QList<QByteArray> records;
        for (void* p = f.FindFirstEnt(TShortString(key.View()), false); p; p = f.FindNextEnt())
            records.append(QByteArray(static_cast<const char*>(p), fRecordSize));
        ReplaceInFileOrder(key, records, subEntryList);
    }

    // Removes every record of the key.
    void DeleteSubEntries(const tStKey& aMainKey) {
        TNoResetScope noReset(*fSubEntryFile);
        if (fSubEntryFile->FindFirstEnt(TShortString(aMainKey.View()), false))
            fSubEntryFile->ReplaceArticleRecords(aMainKey, {});
    }

protected:
    // Appends the elements' records, sorts all in the file's order (equal ones keep theirs)
    // and makes them the key's records.
    void ReplaceInFileOrder(const tStKey& key, QList<QByteArray>& records,
                            const TSubEntryList<T>& subEntryList) {
        tFileKfmSubEntry& f = *fSubEntryFile;
        for (const TPtr& e : subEntryList) {
            records.append(QByteArray(fRecordSize, '\0'));
            e->GetRecord(records.back().data());
        }
        std::stable_sort(records.begin(), records.end(),
                         [&f](const QByteArray& a, const QByteArray& b) {
                             return f.Gleich(a.constData(), b.constData()) < 0;
                         });
        f.ReplaceArticleRecords(key, records);
    }

    tFileKfmSubEntry* fSubEntryFile;
    int32_t fRecordSize;
    std::unique_ptr<uint8_t[]> fCachedRecord;

private:
    class TNoResetScope {
    public:
        explicit TNoResetScope(tStammFile& f) : fFile(f), fOld(f.NoReset) { f.NoReset = true; }
        ~TNoResetScope() { fFile.NoReset = fOld; }

    private:
        tStammFile& fFile;
        bool fOld;
    };

    [[noreturn]] void RaiseKeyAssertion(const tStKey& mainKey, const tStKey& elementKey) {
        const QString q(QLatin1Char('"'));
        throw EAssertionFailed(QStringLiteral("TStammfileSubEntryHandler<") +
                               fSubEntryFile->StammName() +
                               QStringLiteral(">.SaveSubEntries: kfmKey <> subEntry.kfmKey, ") + q +
                               DosShortStringToText(mainKey) + q + QStringLiteral(" <> ") + q +
                               DosShortStringToText(elementKey) + q +
                               QStringLiteral(" (st_base.subentryhandlers.pas, line 113)"));
    }
};

// The handler of article sub-entries: the main entry's key is its article number.
template <typename T>
class TKfmSubEntryHandler : public TStammfileSubEntryHandler<T, IEntryWithColorList> {
public:
    using Base = TStammfileSubEntryHandler<T, IEntryWithColorList>;
    using Base::Base;
    tStKey GetMainEntryKey(const IEntryWithColorListPtr& aMainEntry) override {
        return aMainEntry ? aMainEntry->Getnummer() : tStKey();
    }
};

// A kind whose elements are made without the main entry and whose records hold the article
// key at KeyOffset.
template <typename T, typename Element, typename List, size_t KeyOffset = 0>
class TKfmRecordSubEntryHandler : public TKfmSubEntryHandler<T> {
public:
    using Base = TKfmSubEntryHandler<T>;
    using Base::Base;
    std::shared_ptr<T> CreateSubEntry(const IEntryWithColorListPtr&) override {
        return std::make_shared<Element>();
    }
    std::unique_ptr<TKfmSubEntryList<T>> CreateSubEntryList() override {
        return std::make_unique<List>();
    }
    tStKey GetKeyOfRecord(const void* record) override {
        tStKey k;
        std::memcpy(&k, static_cast<const char*>(record) + KeyOffset, sizeof k);
        return k;
    }
};
