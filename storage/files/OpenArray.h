#pragma once
// tOpenArray: the framework's named, 1-based in-memory array of fixed-size records, stored in a
// TQuorList (records in shared slabs, so record addresses stay valid until the record goes).
// Typed variants for integers, Doubles, Booleans, pointers and short strings, and the
// search-key comparison of master-data keys against a search text with a trailing "*".

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "foundation/objlist.h"
#include "platform/rtl/ShortString.h"

// True when a belongs strictly before b.
using tCompareProc = bool (*)(const void* a, const void* b);
using tCompareProcCtx = bool (*)(const void* a, const void* b, void* context);

class tOpenArray {
public:
    // Init / InitRec: an empty array of recordSize-byte records; the name is kept in the
    // ANSI code page for messages.
    tOpenArray(int recordSize, const QString& name);
    // The same, whose records of a packed layout (alignment 1) lie packed when asked: a
    // drawing's 52-byte entities, by the million.
    tOpenArray(int recordSize, const QString& name, bool packed);
    // The same, named prefix (a literal) + name; the two are joined only when asked for.
    tOpenArray(int recordSize, QLatin1StringView prefix, const QString& name);
    // Done.
    virtual ~tOpenArray();
    tOpenArray(const tOpenArray&) = delete;
    tOpenArray& operator=(const tOpenArray&) = delete;

    // A new array with the source's record size, records and tag, named as a clone.
    static std::unique_ptr<tOpenArray> InitClone(const tOpenArray& source);
    // An array of `records` records of undefined content, for the caller to fill
    // (GetEntPtr), made in one block with them: freeing it is one release. Records of a
    // packed layout (alignment 1) may lie packed.
    static std::unique_ptr<tOpenArray> WithRecords(int recordSize, const QString& name, int records,
                                                   bool packed);
    // Arrays made with their records are cut from shared chunks (see OpenArray.cpp); the
    // block of each array says where it came from.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    // While one lives on a thread, the arrays that thread frees give their chunk back one count
    // for each run of blocks of one chunk, when the run ends (at the latest with the last
    // FreeRun), instead of one count a block: freeing a drawing's polygons, which lie one after
    // another, costs a count a chunk.
    class FreeRun {
    public:
        FreeRun();
        ~FreeRun();
        FreeRun(const FreeRun&) = delete;
        FreeRun& operator=(const FreeRun&) = delete;
    };

    virtual void Clear();
    // Removes record n; later records move down. Out of range: the store's EListError.
    virtual void DeleteEnt(int n);

    int GetRecSize() const { return fStore.RecSize(); }
    int GetSize() const { return fStore.Count(); }
    bool IsEmpty() const { return GetSize() == 0; }
    QString GetName() const;
    // The name of array, which may be missing: then reported and answered empty.
    static QString GetName(const tOpenArray* array);

    void GetEnt(int n, void* buffer) const { fStore.Get(n - 1, buffer); }
    void PutEnt(int n, const void* buffer) { fStore.Put(n - 1, buffer); }
    void* GetEntPtr(int n) const { return fStore.GetPointer(n - 1); }
    void* GetPtr(int n) const { return GetEntPtr(n); }
    // Appends a copy; answers the new count.
    int AddEnt(const void* record) {
        fStore.Add(record);
        return GetSize();
    }
    // Inserts before n (1 to count + 1); outside that it reports, then the store refuses.
    void InsertEnt(int n, const void* record);
    // Append every record of source in its order / in reverse; record sizes must match.
    void AddVram(const tOpenArray& source);
    void AddVramReverse(const tOpenArray& source);

    void Sort(tCompareProcCtx compare, void* context);
    // Sorts records first to last (last -1: the count) with compare, else compareCtx;
    // parallel, when given, has its records swapped in step.
    void SortRange(tCompareProc compare, tCompareProcCtx compareCtx, tOpenArray* parallel,
                   int first, void* context, int last);

    int32_t Tag() const { return fTag; }
    void SetTag(int32_t tag) { fTag = tag; }
    TQuorList& Store() { return fStore; }
    const TQuorList& Store() const { return fStore; }

private:
    tOpenArray(int recordSize, const QString& name, void* room, int records, bool packed);
    void AddVramImpl(const tOpenArray& source, bool reverse);

    // Arrays are made by the thousand (one drawing per block reference, with its lists): the
    // name is shared with the caller's text and brought into the code page only when asked.
    // The name before the store: freeing a small array then reads one run of bytes.
    QString fName;
    TQuorList fStore;
    QLatin1StringView fPrefix;
    int32_t fTag = 0;
};

class tLongArray : public tOpenArray {
public:
    explicit tLongArray(const QString& name) : tOpenArray(sizeof(int32_t), name) {}
    int32_t GetVal(int n) const;
    void AddVal(int32_t value) { AddEnt(&value); }
};

class tDoubArray : public tOpenArray {
public:
    explicit tDoubArray(const QString& name) : tOpenArray(sizeof(double), name) {}
    double GetVal(int n) const;
    void AddVal(double value) { AddEnt(&value); }
};

class tBoolArray : public tOpenArray {
public:
    explicit tBoolArray(const QString& name) : tOpenArray(1, name) {}
    bool GetVal(int n) const;
    void AddVal(bool value);
};

class tPointerArray : public tOpenArray {
public:
    explicit tPointerArray(const QString& name) : tOpenArray(sizeof(void*), name) {}
    void* GetVal(int n) const;
};

// Records are ShortString<255> holding UTF-8.
class tStringArray : public tOpenArray {
public:
    explicit tStringArray(const QString& name) : tOpenArray(sizeof(TShortString), name) {}
    QString GetVal(int n) const;
    // Stores the UTF-8 form cut to 255 bytes.
    void AddVal(const QString& value);
};

// Key against search text, both in the DOS code page of stored keys: 0 equal, 1 the search
// text's trailing "*" matches, -2 the key sorts before the search text, 2 after it.
int8_t CompareSearchKey(QByteArrayView key, QByteArrayView search);
// The same on UTF-16 texts, upper-cased by the locale.
int CompareSearchKeyW(const QString& key, const QString& search);
