#pragma once
// The per-thread parts of a binary master-data file: the list of per-thread mapped handles
// and the find cursor of one thread, with its page cache of records read by binary searches.

#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "storage/files/MappedFile.h"
#include "storage/files/OpenArray.h"

// Pairs of thread id and read handle; every operation holds the list's own lock.
class TThreadClassList {
public:
    TThreadClassList(uint32_t recordSize, const QString& name);
    ~TThreadClassList();
    TThreadClassList(const TThreadClassList&) = delete;
    TThreadClassList& operator=(const TThreadClassList&) = delete;

    TMappedFile* GetEntry(uint32_t threadId);
    TMappedFile* AddEntry(uint32_t threadId, const QString& fileName);
    // Closes every handle, whatever one raises, then raises the first failure; they stay in
    // the list.
    void Close();
    void ReAssign(const QString& name);
    void ClearByThreadId(uint32_t threadId);
    // Calls f for each pair under the list's lock.
    void ForEach(const std::function<void(uint32_t, TMappedFile&)>& f);

private:
    uint32_t fRecordSize;
    QString fName;
    std::recursive_mutex fCriticalSection;
    std::vector<std::pair<uint32_t, std::unique_ptr<TMappedFile>>> fList;
};

enum TCheckLinkMode : uint8_t { clm_no, clm_ok, clm_recursive };

// One field of the key a file's records sort by.
struct TSearchField {
    enum TKind : uint8_t {
        skNone,
        skBytes,   // size bytes in unsigned order
        skText,    // a short string of capacity size, compared by CompareSearchKey
        skInt,     // a little-endian integer of 1, 2, 4 or 8 bytes, compared by value
        skGuid,    // a GUID (16 bytes) in the order of its upper-case text
        skOberfl,  // a surface reference (t1Oberfl, 19 bytes) in CompareOberflKey's order
    };
    enum TFlags : uint8_t {
        sfUnsigned = 1,     // skInt: the value has no sign
        sfZeroMatches = 2,  // skInt: the search record's 0 matches every value (answers 1)
    };
    TKind kind = skNone;
    uint8_t flags = 0;
    uint16_t offset = 0;
    uint16_t size = 0;

    // The bytes of a record the field takes: a short string's length byte counts.
    uint32_t Extent() const { return kind == skText ? size + 1u : size; }
    // Whether the field of the record at p holds nothing: a text of no characters, else zero
    // bytes alone.
    bool IsEmpty(const unsigned char* p) const {
        if (kind == skText) return p[offset] == 0;
        for (uint32_t i = 0; i < size; ++i)
            if (p[offset + i] != 0) return false;
        return true;
    }

    // Gleich's answer for the field: 0 equal, 1 a wildcard match, -2 before, 2 after.
    [[gnu::always_inline]] int32_t Compare(const unsigned char* x, const unsigned char* y) const {
        switch (kind) {
            case skBytes:
                return CompareBytes(x + offset, y + offset, size);
            case skText:
                return CompareSearchKey(TextOf(x + offset), TextOf(y + offset));
            case skInt:
                return CompareInt(x + offset, y + offset);
            case skGuid:
                return CompareGuid(x + offset, y + offset);
            case skOberfl:
                return CompareOberfl(x + offset, y + offset);
            case skNone:
                break;
        }
        return 0;
    }
    // The text "{D1-D2-D3-D4}" of a GUID has fixed widths: its order is that of the fields'
    // values, then of D4's bytes.
    [[gnu::always_inline]] static int32_t CompareGuid(const unsigned char* x,
                                                      const unsigned char* y) {
        static_assert(std::endian::native == std::endian::little);
        const auto head = [](const unsigned char* p) {
            uint32_t d1;
            uint16_t d2, d3;
            std::memcpy(&d1, p, 4);
            std::memcpy(&d2, p + 4, 2);
            std::memcpy(&d3, p + 6, 2);
            return uint64_t(d1) << 32 | uint32_t(d2) << 16 | d3;
        };
        const auto tail = [](const unsigned char* p) {
            uint64_t w;
            std::memcpy(&w, p + 8, 8);
            return __builtin_bswap64(w);
        };
        uint64_t a = head(x), b = head(y);
        if (a == b) a = tail(x), b = tail(y);
        return 2 * (int32_t(a > b) - int32_t(a < b));
    }
    // The code first; codes 18 and 19 by their GUIDs, the others by their decoded texts
    // ignoring case.
    [[gnu::always_inline]] static int32_t CompareOberfl(const unsigned char* x,
                                                        const unsigned char* y) {
        int16_t a, b;
        std::memcpy(&a, x, 2);
        std::memcpy(&b, y, 2);
        if (a != b) return a < b ? -2 : 2;
        if (a == 18 || a == 19) return CompareGuid(x + 2, y + 2);
        return CompareDecodedNoCase(x + 2, y + 2);
    }
    // Two short strings of 16 decoded (DosShortStringToText) and compared ignoring case. ASCII
    // bytes decode to themselves wherever they stand, so they are compared here; the first
    // other byte (UTF-8, DOS, a byte-order mark, the "HUD" mark) sends both texts to the full
    // decoding.
    [[gnu::always_inline]] static int32_t CompareDecodedNoCase(const unsigned char* x,
                                                               const unsigned char* y) {
        const uint32_t la = std::min<uint32_t>(x[0], 16), lb = std::min<uint32_t>(y[0], 16);
        const uint32_t n = std::min(la, lb);
        const auto fold = [](uint32_t c) { return c - 'A' < 26 ? c + 32 : c; };
        for (uint32_t i = 1; i <= n; ++i) {
            const uint32_t a = x[i], b = y[i];
            if ((a | b) >= 0x80) return CompareDecodedTexts(x, y);
            if (a != b && fold(a) != fold(b)) return fold(a) < fold(b) ? -2 : 2;
        }
        if (la == lb) return 0;
        // The longer text's next byte decodes to a character unless it starts a sequence.
        if ((la > lb ? x : y)[n + 1] >= 0x80) return CompareDecodedTexts(x, y);
        return la < lb ? -2 : 2;
    }
    // CompareDecodedNoCase through the full decoding.
    static int32_t CompareDecodedTexts(const unsigned char* x, const unsigned char* y);
    // memcmp's order, a word at a time inline: no call, so that a search's loop keeps its
    // state in registers. The answer itself takes no branch: the next probe waits on no guess.
    [[gnu::always_inline]] static int32_t CompareBytes(const unsigned char* x,
                                                       const unsigned char* y, size_t size) {
        static_assert(std::endian::native == std::endian::little);
        const auto word = [](const unsigned char* p) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            return __builtin_bswap64(w);  // the first byte highest
        };
        const auto half = [](const unsigned char* p) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            return uint64_t(__builtin_bswap32(w));
        };
        if (size < 8) [[unlikely]] {
            if (size < 4) {
                for (size_t i = 0; i < size; ++i)
                    if (x[i] != y[i]) return x[i] < y[i] ? -2 : 2;
                return 0;
            }
            // The first four bytes, then the last four: where they overlap, the bytes read
            // again compared equal.
            const uint64_t a = half(x) << 32 | half(x + size - 4);
            const uint64_t b = half(y) << 32 | half(y + size - 4);
            return 2 * (int32_t(a > b) - int32_t(a < b));
        }
        // The last word overlaps the one before where size is no multiple of 8: the bytes it
        // reads again compared equal.
        size_t i = 0;
        for (; i + 8 < size; i += 8)
            if (word(x + i) != word(y + i)) break;
        if (i + 8 > size) i = size - 8;
        const uint64_t a = word(x + i), b = word(y + i);
        return 2 * (int32_t(a > b) - int32_t(a < b));
    }
    // The characters of the short string at p.
    QByteArrayView TextOf(const unsigned char* p) const {
        return QByteArrayView(reinterpret_cast<const char*>(p) + 1, std::min<int>(p[0], size));
    }
    // The integer at p, widened with its sign (or without, sfUnsigned).
    [[gnu::always_inline]] int64_t ValueAt(const unsigned char* p) const {
        uint64_t v = 0;
        std::memcpy(&v, p, std::min<size_t>(size, 8));
        static_assert(std::endian::native == std::endian::little);
        const unsigned shift = 64 - 8 * unsigned(std::clamp<size_t>(size, 1, 8));
        if (flags & sfUnsigned) return int64_t(v << shift >> shift);
        return int64_t(v << shift) >> shift;
    }
    [[gnu::always_inline]] int32_t CompareInt(const unsigned char* x,
                                              const unsigned char* y) const {
        const int64_t a = ValueAt(x), b = ValueAt(y);
        if (a == b) return 0;
        if ((flags & sfZeroMatches) && b == 0) return 1;
        if (flags & sfUnsigned) return uint64_t(a) < uint64_t(b) ? -2 : 2;
        return a < b ? -2 : 2;
    }
};

// The key a file's records sort by, where they sort by nothing else: one field, or a few
// compared in order, the first that does not answer equal deciding (a wildcard match of a
// field, 1, decides too); the last fields may take part only where the search record gives
// one (OnlyWhereGiven). A search then compares it in place in each probed record instead
// of calling the file's Gleich, and keeps of the search record only the fields' bytes. None:
// every probe calls Gleich.
struct TSearchKey {
    using TKind = TSearchField::TKind;
    static constexpr TKind skNone = TSearchField::skNone;
    static constexpr TKind skBytes = TSearchField::skBytes;
    static constexpr TKind skText = TSearchField::skText;
    static constexpr TKind skInt = TSearchField::skInt;
    static constexpr TKind skGuid = TSearchField::skGuid;
    static constexpr TKind skOberfl = TSearchField::skOberfl;
    static constexpr size_t kMaxFields = 5;

    std::array<TSearchField, kMaxFields> fields{};
    uint8_t count = 0;
    // Where the search record's field `given` is empty, the fields from `from` on take no
    // part (OnlyWhereGiven); kAlways: all take part.
    static constexpr uint8_t kAlways = 0xff;
    uint8_t given = kAlways;
    uint8_t from = 0;

    constexpr TSearchKey() = default;
    constexpr TSearchKey(TSearchField f) { Add(f); }
    constexpr TSearchKey(std::initializer_list<TSearchField> list) {
        for (const TSearchField& f : list) Add(f);
    }

    static constexpr TSearchField Guid(size_t offset) {
        return {TSearchField::skGuid, 0, uint16_t(offset), 16};
    }
    static constexpr TSearchField Oberfl(size_t offset) {
        return {TSearchField::skOberfl, 0, uint16_t(offset), 19};
    }
    static constexpr TSearchField Bytes(size_t offset, size_t size) {
        return {TSearchField::skBytes, 0, uint16_t(offset), uint16_t(size)};
    }
    template <typename TShort>
    static constexpr TSearchField Text(size_t offset) {
        return {TSearchField::skText, 0, uint16_t(offset), uint16_t(TShort::kCapacity)};
    }
    // The integer type T at offset; flags from TSearchField::TFlags beyond its sign.
    template <typename T>
    static constexpr TSearchField Int(size_t offset, uint8_t flags = 0) {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
        return {TSearchField::skInt,
                uint8_t(flags | (std::is_unsigned_v<T> ? TSearchField::sfUnsigned : 0)),
                uint16_t(offset), uint16_t(sizeof(T))};
    }

    // The key whose fields from `fromField` on take part only where the search record gives
    // field `givenField` (a search without it matches every value of those fields).
    constexpr TSearchKey OnlyWhereGiven(size_t givenField, size_t fromField) const {
        TSearchKey k = *this;
        k.broken |= givenField >= count || fromField == 0 || fromField > givenField;
        k.given = uint8_t(givenField);
        k.from = uint8_t(fromField);
        return k;
    }
    // The key as it applies to a search for the record at search: OnlyWhereGiven settled.
    TSearchKey For(const void* search) const {
        TSearchKey k = *this;
        k.given = kAlways;
        if (given != kAlways && fields[given].IsEmpty(static_cast<const unsigned char*>(search)))
            k.count = from;
        return k;
    }

    bool Named() const { return count != 0 && !broken; }
    // The single field's kind; none for no key or several fields.
    TKind Single() const { return count == 1 && !broken ? fields[0].kind : skNone; }

    // Gleich's answer for the key: 0 equal, 1 a wildcard match, -2 before, 2 after.
    [[gnu::always_inline]] int32_t Compare(const void* a, const void* b) const {
        const auto* x = static_cast<const unsigned char*>(a);
        const auto* y = static_cast<const unsigned char*>(b);
        const uint32_t n = given != kAlways && fields[given].IsEmpty(y) ? from : count;
        return CompareFields(0, n, x, y);
    }
    // Gleich's answer for fields first .. end - 1 alone.
    [[gnu::always_inline]] int32_t CompareFields(uint32_t first, uint32_t end,
                                                 const unsigned char* x,
                                                 const unsigned char* y) const {
        for (uint32_t i = first; i < end; ++i)
            if (const int32_t c = fields[i].Compare(x, y); c != 0) return c;
        return 0;
    }
    // Whether every field lies within records of that size (and the key names one).
    bool Fits(uint32_t recordSize) const {
        for (uint32_t i = 0; i < count; ++i)
            if (fields[i].offset + fields[i].Extent() > recordSize) return false;
        return Named();
    }

private:
    // More fields than room, or an integer of a size not read: no key, so that every probe
    // calls Gleich and nothing is compared short.
    bool broken = false;
    constexpr void Add(TSearchField f) {
        if (f.kind == TSearchField::skNone) return;
        broken |= count == kMaxFields || (f.kind == TSearchField::skInt && f.size != 1 &&
                                          f.size != 2 && f.size != 4 && f.size != 8);
        if (!broken) fields[count++] = f;
    }
};

// The find cursor of one thread on one file. Answers point into its own buffers and stay
// valid until the thread's next search on the file.
class TThreadFindEnt {
public:
    using TReadEntTrigger = std::function<void(int32_t n, void* buffer)>;
    using TCloneEntTrigger = std::function<void(const void* source, void* target)>;
    using TGleichTrigger = std::function<int32_t(const void* a, const void* b)>;
    using TGetLinkRecTrigger = std::function<void(void* record, const void* target)>;

    TThreadFindEnt(const QString& fileName, bool useZeroIndex, int32_t recordSize);
    ~TThreadFindEnt();
    TThreadFindEnt(const TThreadFindEnt&) = delete;
    TThreadFindEnt& operator=(const TThreadFindEnt&) = delete;

    // Binary search over count records; the first probe is the middle.
    void* DoFindEnt(const void* searchRecord, bool fatal, int32_t count);
    void* DoFindNextEnt(int32_t count);
    // Follows the link to fLinkName from record; alias names the record in the message.
    void* DoFindLink(void* record, int32_t count, const QString& alias);
    bool HasLinkEnts() const { return !fFindLinkEnts.empty(); }
    void ResetPages();
    // Record n through the page cache; step is the probe's depth in the search.
    void* GetEntP(int32_t n, uint8_t step);

    int32_t LastEnt() const { return fUseZeroIndex ? fLastEnt + 1 : fLastEnt; }
    void SetLastEnt(int32_t n) { fLastEnt = fUseZeroIndex ? n - 1 : n; }
    void SetReadEntTrigger(TReadEntTrigger t) { fReadEntTrigger = std::move(t); }
    // Either comparison drops the key (SetSearchKey).
    void SetGleichTrigger(TGleichTrigger t) {
        fGleichTrigger = std::move(t);
        fGleich = fGleichTrigger ? &CallGleichTrigger : nullptr;
        fGleichContext = &fGleichTrigger;
        fKey = TSearchKey();
    }
    // The comparison as a plain function on a context: the file's own, called once per probe.
    using TGleichFunction = int32_t (*)(void* context, const void* a, const void* b);
    void SetGleich(TGleichFunction f, void* context) {
        fGleichTrigger = nullptr;
        fGleich = f;
        fGleichContext = context;
        fKey = TSearchKey();
    }
    bool ComparesWith(TGleichFunction f, const void* context) const {
        return fGleich == f && fGleichContext == context;
    }
    // The file's key, when its Gleich compares by it alone (TSearchKey); none by default.
    void SetSearchKey(TSearchKey key) {
        fKey = key.Fits(uint32_t(fRecordSize)) ? key : TSearchKey();
    }
    const TSearchKey& SearchKey() const { return fKey; }
    void SetCloneEntTrigger(TCloneEntTrigger t) { fCloneEntTrigger = std::move(t); }
    void SetGetLinkRecTrigger(TGetLinkRecTrigger t) { fGetLinkRecTrigger = std::move(t); }
    TCheckLinkMode CheckLinkMode() const { return fCheckLinkMode; }
    void SetCheckLinkMode(TCheckLinkMode m) { fCheckLinkMode = m; }
    // The search record of a link target, RSize zero bytes made on first use.
    unsigned char* LinkName();
    bool Searchfirst() const { return fSearchfirst; }
    void SetSearchfirst(bool on) { fSearchfirst = on; }
    bool UseZeroIndex() const { return fUseZeroIndex; }
    // Probes then read straight from this handle's records (one cut check per search).
    void SetMappedSource(TMappedFile* source) { fMapped = source; }
    // The file's write generation the cache was filled under.
    uint64_t Generation() const { return fGeneration; }
    void SetGeneration(uint64_t g) { fGeneration = g; }

    uint32_t BufferSize() const { return fBufferSize; }
    uint32_t EntryCount() const { return fAnzEnt; }
    // Record number held by cache entry i, or -1 when the entry is free.
    int32_t CachedRecord(uint32_t i) const;

private:
    unsigned char* Entry(uint32_t i) { return fLastPage.data() + size_t(i) * fEntSize; }
    void ReadRecord(int32_t n, void* target);
    // Record n in place in the mapping of the running search, or null.
    const unsigned char* MappedRecord(int32_t n) const {
        return fSpan.Data() && n >= 1 && uint32_t(n) <= fSpan.Count() ? fSpan[uint32_t(n - 1)]
                                                                      : nullptr;
    }

    // GetEntP's work, inlined into the search's loop.
    void* Probe(int32_t n, uint8_t step);
    // The search's loop over the records of span alone, compare answering Gleich's answer for
    // a record against the search record / through the page cache (against the cursor's copy):
    // the record found (found its number) or false.
    template <typename TCompare>
    [[gnu::always_inline]] bool SearchMapped(const TMappedFile::tRecordSpan& span, int32_t count,
                                             int32_t& found, const unsigned char*& record,
                                             TCompare compare);
    // SearchMapped with the compare of the file's key, or its Gleich.
    bool SearchMappedBy(const TMappedFile::tRecordSpan& span, const unsigned char* search,
                        int32_t count, int32_t& found, const unsigned char*& record);
    // Keeps the search record for FindNextEnt: whole, or its key alone.
    void KeepSearch(const void* searchRecord);
    bool SearchProbing(int32_t count, int32_t& found, const unsigned char*& record);
    void ReportNoEntry(int32_t n, uint8_t step) const;

    QString fFileName;
    int32_t fRecordSize;
    uint32_t fBufferSize;
    std::vector<unsigned char> fLastPoint;
    std::vector<unsigned char> fLastPointEp;
    std::vector<unsigned char> fLastPointSr;
    int64_t fLastEntTime = 0;  // 64-bit: a long-running process never overflows it
    std::vector<unsigned char> fLastPage;
    int32_t fLastEnt = 0;
    uint32_t fEntSize;
    uint32_t fAnzEnt;
    // The page cache's bookkeeping (which entry holds which record, and the victim order), so
    // that a probe needs no walk over the entries.
    struct TPageIndex;
    std::unique_ptr<TPageIndex> fPages;
    std::vector<unsigned char> fLinkName;
    // One answer buffer per nesting level of links being followed: a link found deeper in a
    // chain does not overwrite the record the outer level answers.
    std::deque<std::vector<unsigned char>> fLinkSr;
    TReadEntTrigger fReadEntTrigger;
    TCloneEntTrigger fCloneEntTrigger;
    TGleichTrigger fGleichTrigger;
    TGleichFunction fGleich = nullptr;
    void* fGleichContext = nullptr;
    static int32_t NoGleich(void*, const void*, const void*) { return 0; }
    static int32_t CallGleichTrigger(void* trigger, const void* a, const void* b) {
        return (*static_cast<TGleichTrigger*>(trigger))(a, b);
    }
    int32_t Compare(const void* a, const void* b) {
        return fGleich ? fGleich(fGleichContext, a, b) : 0;
    }
    TGetLinkRecTrigger fGetLinkRecTrigger;
    std::list<int32_t> fFindLinkEnts;
    TCheckLinkMode fCheckLinkMode = clm_no;
    bool fSearchfirst = false;
    bool fUseZeroIndex;
    TSearchKey fKey;
    TMappedFile* fMapped = nullptr;
    TMappedFile::tRecordSpan fSpan;
    uint64_t fGeneration = 0;
};
