#pragma once
// Sub-entries of an article: records of their own files that begin with the article's key
// (colours, aux profile references, discount groups, labour hours, remark parts, PT/PA info,
// sub-articles, set articles, base-body and placeholder replacements). Each element holds
// exactly one record of its kind, byte for byte as stored; lists hold an article's elements
// of one kind.

#include <QList>
#include <algorithm>
#include <cstring>
#include <memory>

#include "masterdata/articles/KfmRecord.h"
#include "platform/rtl/AbstractError.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/RtlExceptions.h"

class ISubEntry;
using ISubEntryPtr = std::shared_ptr<ISubEntry>;

class ISubEntry {
public:
    static constexpr TGUID IID{
        0x0FBCEEDF, 0xEAAF, 0x4A58, {0xA7, 0x8A, 0x10, 0xE2, 0xDD, 0x77, 0x9F, 0xE3}};
    virtual ~ISubEntry() = default;
    // Copies a whole file record in.
    virtual void SetRecord(const void* record) = 0;
    // Copies the record into a buffer of the record size.
    virtual void GetRecord(void* buffer) const = 0;
    virtual ISubEntryPtr clone() const = 0;
    virtual void assign(const ISubEntryPtr& other) = 0;
    // Fills the record with zero bytes.
    virtual void clear() = 0;
    virtual bool equals(const ISubEntryPtr& other) const = 0;
};

// Shares the identity of ISubEntry.
class IKFmSubEntry : public ISubEntry {
public:
    virtual tStKey GetKfmKey() const = 0;
    // At most 16 bytes.
    virtual void SetKfmKey(const tStKey& key) = 0;
};

// The other element as the kind's interface; another kind is an invalid cast.
template <typename T>
std::shared_ptr<T> SubEntryCast(const ISubEntryPtr& other) {
    auto p = std::dynamic_pointer_cast<T>(other);
    if (!p) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return p;
}

// An element that holds one record of type Rec with the article key at KeyOffset, over the
// kind's interface I. clone, assign and equals (all bytes equal, same class) are shared;
// a kind overrides what it does differently.
template <typename Self, typename I, typename Rec, size_t KeyOffset = 0>
class TRecordSubEntry : public I {
public:
    TRecordSubEntry() { std::memset(static_cast<void*>(&fRecord), 0, sizeof fRecord); }
    void SetRecord(const void* record) override { std::memcpy(static_cast<void*>(&fRecord), record, sizeof fRecord); }
    void GetRecord(void* buffer) const override { std::memcpy(buffer, &fRecord, sizeof fRecord); }
    ISubEntryPtr clone() const override {
        auto e = std::make_shared<Self>();
        std::memcpy(static_cast<void*>(&e->fRecord), &fRecord, sizeof fRecord);
        return e;
    }
    // By default the other element is cast to the kind's interface and its record copied.
    void assign(const ISubEntryPtr& other) override {
        SubEntryCast<I>(other)->GetRecord(&fRecord);
    }
    void clear() override { std::memset(static_cast<void*>(&fRecord), 0, sizeof fRecord); }
    bool equals(const ISubEntryPtr& other) const override {
        auto o = std::dynamic_pointer_cast<Self>(other);
        return o && std::memcmp(&fRecord, &o->fRecord, sizeof fRecord) == 0;
    }
    tStKey GetKfmKey() const override {
        tStKey k;
        std::memcpy(&k, reinterpret_cast<const char*>(&fRecord) + KeyOffset, sizeof k);
        return k;
    }
    void SetKfmKey(const tStKey& key) override {
        std::memcpy(reinterpret_cast<char*>(&fRecord) + KeyOffset, &key, sizeof key);
    }
    const Rec& Record() const { return fRecord; }

protected:
    Rec fRecord;
};

// An article's elements of one kind, in order; duplicates allowed.
template <typename T>
class TSubEntryList : public QList<std::shared_ptr<T>> {
public:
    virtual ~TSubEntryList() = default;
    // Per kind; the plain list has none (an abstract call).
    virtual void SortEntries() { AbstractErrorProc(); }
};

template <typename T>
class TKfmSubEntryList : public TSubEntryList<T> {
public:
    using Ptr = std::shared_ptr<T>;
    ~TKfmSubEntryList() override { this->clear(); }

    // False for none or another count; else the elements pairwise by SubEntriesEqual.
    bool equals(const TKfmSubEntryList* other) const {
        if (!other || other->size() != this->size()) return false;
        for (qsizetype i = 0; i < this->size(); ++i)
            if (!SubEntriesEqual((*this)[i], (*other)[i])) return false;
        return true;
    }
    // Appends copies of the source's elements carrying the new key.
    void addList(const TKfmSubEntryList& source, const tStKey& newKfmKeyForSubEntries) {
        const QList<Ptr> items = source;  // source may be this list
        for (const Ptr& e : items) this->append(CloneSubEntryForKey(e, newKfmKeyForSubEntries));
    }
    void assign(const TKfmSubEntryList& source, const tStKey& newKfmKeyForSubEntries) {
        const QList<Ptr> items = source;  // source may be this list
        this->clear();
        for (const Ptr& e : items) this->append(CloneSubEntryForKey(e, newKfmKeyForSubEntries));
    }
    // A list of this generic class (not the kind's own).
    std::unique_ptr<TKfmSubEntryList> clone(const tStKey& newKfmKeyForSubEntries) const {
        auto l = std::make_unique<TKfmSubEntryList>();
        l->assign(*this, newKfmKeyForSubEntries);
        return l;
    }

    virtual Ptr CloneSubEntryForKey(const Ptr& element, const tStKey& key) const {
        Ptr c = std::dynamic_pointer_cast<T>(element->clone());
        c->SetKfmKey(key);
        return c;
    }
    virtual bool SubEntriesEqual(const Ptr& a, const Ptr& b) const { return a->equals(b); }

protected:
    // Sorts by cmp (< 0: a first); not stable.
    template <typename Cmp>
    void SortBy(Cmp cmp) {
        std::sort(this->begin(), this->end(),
                  [&](const Ptr& a, const Ptr& b) { return cmp(a, b) < 0; });
    }
};
