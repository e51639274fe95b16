#include "masterdata/core/st_base.ThreadLists.h"

#include <algorithm>
#include <cstring>

#include "foundation/Basics.h"
#include "platform/rtl/FirstFailure.h"

// ---- TThreadClassList ----------------------------------------------------------------------

TThreadClassList::TThreadClassList(uint32_t recordSize, const QString& name)
    : fRecordSize(recordSize), fName(name) {}

TThreadClassList::~TThreadClassList() = default;

TMappedFile* TThreadClassList::GetEntry(uint32_t threadId) {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    for (auto& [id, handle] : fList)
        if (id == threadId) return handle.get();
    return nullptr;
}

TMappedFile* TThreadClassList::AddEntry(uint32_t threadId, const QString& fileName) {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    fList.emplace_back(threadId, std::make_unique<TMappedFile>(fileName, true, fRecordSize));
    return fList.back().second.get();
}

void TThreadClassList::Close() {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    TFirstFailure failure;
    for (auto& entry : fList) failure.Run([&] { entry.second->Close(); });
    failure.Raise();
}

void TThreadClassList::ReAssign(const QString& name) {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    fName = name;
    for (auto& entry : fList) entry.second->ReAssign(name);
}

void TThreadClassList::ClearByThreadId(uint32_t threadId) {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    for (auto it = fList.end(); it != fList.begin();) {
        --it;
        if (it->first == threadId) {
            fList.erase(it);
            return;
        }
    }
}

void TThreadClassList::ForEach(const std::function<void(uint32_t, TMappedFile&)>& f) {
    std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
    for (auto& entry : fList) f(entry.first, *entry.second);
}

// ---- TSearchField ---------------------------------------------------------------------------

int32_t TSearchField::CompareDecodedTexts(const unsigned char* x, const unsigned char* y) {
    const auto text = [](const unsigned char* p) {
        return DosShortStringToText(
            QByteArrayView(reinterpret_cast<const char*>(p) + 1, std::min<int>(p[0], 16)));
    };
    const int c = text(x).compare(text(y), Qt::CaseInsensitive);
    return c < 0 ? -2 : (c > 0 ? 2 : 0);
}

// ---- TThreadFindEnt ------------------------------------------------------------------------

namespace {

constexpr uint32_t kEntryHeader = 10;
constexpr uint32_t kNone = UINT32_MAX;

uint32_t PageCacheSize(int32_t recordSize) {
    const int64_t size = int64_t(recordSize) * 250;
    return uint32_t(std::clamp<int64_t>(size, 16384, 131072));
}

}  // namespace

// The page cache's entries, packed: record number, clock, weight and links of each entry, so that
// a probe touches a few bytes instead of the entry's header in the page buffer. A hash table maps
// record numbers to entries (linear probing, 0 is an empty slot), and per weight the entries run
// in victim order, oldest first and the later entry first among equal clocks, so the first of
// each weight is the best candidate of that weight. Entries in use are 0 .. used - 1: only
// ResetPages frees, and frees all.
//
// A victim is the candidate with the greatest key. Keys hold for one clock value: they are
// made afresh for the first victim of a search and then follow the candidates that change
// during it, so that the victims of one search cost one pass over the keys each.
struct TThreadFindEnt::TPageIndex {
    // A key: the candidate's score above its entry, so that the greatest key is the highest
    // score and, among equal scores, the later entry (entries stay below 2^16, as an entry
    // takes at least 10 of the cache's 131072 bytes).
    static constexpr int kEntryBits = 16;

    struct TNode {
        int32_t record;
        uint32_t clock;
        uint32_t prev;
        uint32_t next;
        uint8_t weight;
        bool filled;  // the record was read into the entry
    };

    std::vector<uint64_t> slots;  // record number << 32 | entry + 1
    uint32_t shift = 0;
    uint32_t used = 0;
    std::vector<TNode> nodes;
    std::array<uint32_t, 256> head{}, tail{};
    // The weights in use, in no order, with each one's key at the same place.
    std::array<uint8_t, 256> weights{}, placeOf{};
    std::array<uint64_t, 256> keys{};
    uint32_t weightCount = 0;
    bool keysValid = false;
    uint32_t keysClock = 0;

    explicit TPageIndex(uint32_t entries) : nodes(entries) {
        uint32_t bits = 4;
        while ((uint32_t(1) << bits) < 2 * entries) ++bits;
        slots.assign(size_t(1) << bits, 0);
        shift = 32 - bits;
        head.fill(kNone);
        tail.fill(kNone);
    }

    uint32_t Home(int32_t n) const { return (uint32_t(n) * 2654435769u) >> shift; }

    // The slot holding n, or the empty slot where it would go.
    [[gnu::always_inline]] uint32_t Find(int32_t n) const {
        const uint64_t* s = slots.data();
        const uint32_t mask = uint32_t(slots.size() - 1);
        for (uint32_t i = Home(n);; i = (i + 1) & mask)
            if (s[i] == 0 || int32_t(s[i] >> 32) == n) return i;
    }

    [[gnu::always_inline]] void Erase(int32_t n) {
        uint64_t* s = slots.data();
        const uint32_t mask = uint32_t(slots.size() - 1);
        uint32_t hole = Find(n);
        // Later members of the run move up into the hole unless their home lies after it.
        for (uint32_t j = (hole + 1) & mask; s[j] != 0; j = (j + 1) & mask) {
            const uint32_t home = Home(int32_t(s[j] >> 32));
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                s[hole] = s[j];
                hole = j;
            }
        }
        s[hole] = 0;
    }

    void Clear() {
        std::fill(slots.begin(), slots.end(), 0);
        used = 0;
        head.fill(kNone);
        tail.fill(kNone);
        weightCount = 0;
        keysValid = false;
    }

    uint64_t KeyOf(uint32_t w, uint32_t now) const {
        const TNode* nd = nodes.data();
        uint32_t candidate = head[w];
        if (w == 0) {  // every score is 0: the highest entry
            for (uint32_t k = nd[candidate].next; k != kNone; k = nd[k].next)
                candidate = std::max(candidate, k);
            return candidate;
        }
        return (uint64_t(now - nd[candidate].clock) * w << kEntryBits) | candidate;
    }

    // The candidate of weight w changed.
    void Rekey(uint8_t w) {
        if (keysValid) keys[placeOf[w]] = KeyOf(w, keysClock);
    }

    [[gnu::always_inline]] void Link(uint32_t i, uint8_t w, uint32_t now) {
        TNode* nd = nodes.data();
        // Clocks only grow: the entry goes last, before those of the same clock and a lower
        // index.
        uint32_t after = tail[w];
        while (after != kNone && after < i && nd[after].clock == now) after = nd[after].prev;
        const uint32_t before = after == kNone ? head[w] : nd[after].next;
        if (head[w] == kNone) {
            placeOf[w] = uint8_t(weightCount);
            weights[weightCount++] = w;
        }
        nd[i].prev = after;
        nd[i].next = before;
        (after == kNone ? head[w] : nd[after].next) = i;
        (before == kNone ? tail[w] : nd[before].prev) = i;
        nd[i].clock = now;
        nd[i].weight = w;
        if (keysValid && now != keysClock) keysValid = false;
        if (after == kNone || w == 0) Rekey(w);
    }

    [[gnu::always_inline]] void Unlink(uint32_t i) {
        TNode* nd = nodes.data();
        const uint8_t w = nd[i].weight;
        const uint32_t p = nd[i].prev;
        const uint32_t n = nd[i].next;
        (p == kNone ? head[w] : nd[p].next) = n;
        (n == kNone ? tail[w] : nd[n].prev) = p;
        if (head[w] == kNone) {
            const uint8_t place = placeOf[w];
            const uint8_t last = weights[--weightCount];
            weights[place] = last;
            keys[place] = keys[weightCount];
            placeOf[last] = place;
        } else if (p == kNone || w == 0) {
            Rekey(w);
        }
    }

    // The entry with the highest age x weight, the last of equals.
    [[gnu::always_inline]] uint32_t Victim(uint32_t now) {
        const uint32_t count = weightCount;
        if (!keysValid || keysClock != now) {
            keysClock = now;
            keysValid = true;
            for (uint32_t k = 0; k < count; ++k) keys[k] = KeyOf(weights[k], now);
        }
        // Four running maxima: the keys' compares do not wait on each other.
        uint64_t best[4] = {0, 0, 0, 0};
        uint32_t k = 0;
        for (; k + 4 <= count; k += 4)
            for (int j = 0; j < 4; ++j) best[j] = std::max(best[j], keys[k + uint32_t(j)]);
        for (; k < count; ++k) best[0] = std::max(best[0], keys[k]);
        const uint64_t top = std::max(std::max(best[0], best[1]), std::max(best[2], best[3]));
        return uint32_t(top & ((uint64_t(1) << kEntryBits) - 1));
    }
};

TThreadFindEnt::TThreadFindEnt(const QString& fileName, bool useZeroIndex, int32_t recordSize)
    : fFileName(fileName),
      fRecordSize(recordSize),
      fBufferSize(PageCacheSize(recordSize)),
      fLastPoint(size_t(recordSize)),
      fLastPointEp(size_t(recordSize)),
      fLastPointSr(size_t(recordSize)),
      fLastPage(fBufferSize),
      fEntSize(uint32_t(recordSize) + kEntryHeader),
      fAnzEnt(fBufferSize / fEntSize),
      fPages(std::make_unique<TPageIndex>(fAnzEnt)),
      fUseZeroIndex(useZeroIndex) {
    SetLastEnt(0);
}

TThreadFindEnt::~TThreadFindEnt() = default;

int32_t TThreadFindEnt::CachedRecord(uint32_t i) const {
    return i < fPages->used ? fPages->nodes[i].record : -1;
}

unsigned char* TThreadFindEnt::LinkName() {
    if (fLinkName.empty()) fLinkName.assign(size_t(fRecordSize), 0);
    return fLinkName.data();
}

void TThreadFindEnt::ResetPages() { fPages->Clear(); }

void TThreadFindEnt::ReadRecord(int32_t n, void* target) {
    if (fSpan.Data() && n >= 1 && uint32_t(n) <= fSpan.Count())
        std::memcpy(target, fSpan[uint32_t(n - 1)], size_t(fRecordSize));
    else if (fReadEntTrigger)
        fReadEntTrigger(n, target);
}

void TThreadFindEnt::ReportNoEntry(int32_t n, uint8_t step) const {
    ReportError(QStringLiteral("tStammFile.GetEntP"),
                QStringLiteral("File:%1 Nr:%2 Step:%3 AnzEnt:%4")
                    .arg(fFileName)
                    .arg(n)
                    .arg(step)
                    .arg(fAnzEnt));
}

// Inlined into the search's loop: a probe is most of a search's work.
[[gnu::always_inline]] inline void* TThreadFindEnt::Probe(int32_t n, uint8_t step) {
    // A record the mapping holds is read in place. The cache never serves it, so choosing an
    // entry for it would change no answer; the entries are kept for the records read through
    // the file.
    if (const unsigned char* mapped = MappedRecord(n)) return const_cast<unsigned char*>(mapped);
    const auto now = static_cast<uint32_t>(fLastEntTime);
    TPageIndex& pages = *fPages;
    const uint32_t slot = pages.Find(n);
    uint32_t i;
    if (pages.slots[slot] != 0) {
        i = uint32_t(pages.slots[slot]) - 1;
        pages.Unlink(i);
    } else {
        if (pages.used < fAnzEnt) {
            i = pages.used++;
            pages.slots[slot] = uint64_t(uint32_t(n)) << 32 | (i + 1);
        } else if (fAnzEnt > 0) [[likely]] {
            i = pages.Victim(now);
            pages.Unlink(i);
            // n goes into the empty slot found first, then the victim's record leaves: its
            // erase moves n up with the rest of the run where it must.
            pages.slots[slot] = uint64_t(uint32_t(n)) << 32 | (i + 1);
            pages.Erase(pages.nodes[i].record);
        } else {
            ReportNoEntry(n, step);
            return nullptr;
        }
        pages.nodes[i].filled = false;
    }
    pages.nodes[i].record = n;
    pages.Link(i, step, now);
    unsigned char* record = Entry(i) + kEntryHeader;
    if (!pages.nodes[i].filled) {
        ReadRecord(n, record);
        pages.nodes[i].filled = true;
    }
    return record;
}

void* TThreadFindEnt::GetEntP(int32_t n, uint8_t step) { return Probe(n, step); }

namespace {
// One step of the search, the same in both loops: after probe mid between lo and hi compared
// d, the record is found at mid (1, found set) or missing (-1), or the search goes on (0) with
// lo or hi moved.
[[gnu::always_inline]] inline int NextStep(int32_t& lo, int32_t& hi, int32_t mid, int32_t d,
                                           int32_t& found) {
    if (d == 0 || ((lo == hi || lo + 1 == hi) && d == 1)) {
        found = mid;
        return 1;
    }
    if (lo == hi) return -1;
    if (lo + 1 == hi)
        lo = hi;
    else if (d < 0)
        lo = mid;
    else
        hi = mid;
    return 0;
}
}  // namespace

template <typename TCompare>
inline bool TThreadFindEnt::SearchMapped(const TMappedFile::tRecordSpan& span, int32_t count,
                                         int32_t& found, const unsigned char*& record,
                                         TCompare compare) {
    // Every record the search may probe lies in the mapping: read in place, no cache entry.
    const size_t rs = span.RecordSize();
    const uintptr_t origin = uintptr_t(span.Data()) - rs;  // record n at origin + n * rs
    const auto at = [origin, rs](uint32_t n) {
        return reinterpret_cast<const unsigned char*>(origin + size_t(n) * rs);
    };
    // Positions are positive: halving their sums unsigned is the same.
    const auto half = [](int32_t a, int32_t b) {
        return int32_t((uint32_t(a) + uint32_t(b)) >> 1);
    };
    // The next probe's two candidates are asked for while this probe is compared, at every
    // level and whatever the file's size. Asking two steps ahead (four lines a probe, one of
    // them used) slowed a large file's search on a busy machine: the requests queue for the
    // memory the probes wait on.
    //
    // NextStep's rules, split: while more than two records are left, only an exact match
    // without SearchFirst ends the search, and the compare alone picks the half, without a
    // branch: with both candidates asked for, a guessed half gains nothing and a wrong guess
    // costs a restart per probe. The rules for a wildcard or first-of-group match and for a
    // miss apply to the last two neighbours (or the one record), the first of them that
    // matches (0 or 1); a neighbour that a probe made a bound is not compared again, its
    // answer is known: below (lo, once moved off the first record), or dHi (hi; negative while
    // hi is the last record unprobed). Each mode its own loop: SearchFirst is no state in it.
    const auto loop = [&]<bool kFirst>() {
        int32_t lo = 1, hi = count, dHi = -1;
        while (hi - lo > 1) {
            const int32_t mid = half(lo, hi);
            __builtin_prefetch(at(half(lo, mid)));
            __builtin_prefetch(at(half(mid, hi)));
            const int32_t d = compare(at(mid));
            if (!kFirst && d == 0) [[unlikely]] {
                record = at(mid);
                found = mid;
                return true;
            }
            // Selects, which the compiler keeps free of branches.
            const bool below = d < 0;
            lo = below ? mid : lo;
            hi = below ? hi : mid;
            dHi = below ? dHi : d;
        }
        const auto match = [&](int32_t n, int32_t d) {
            if (d != 0 && d != 1) return false;
            record = at(n);
            found = n;
            return true;
        };
        if (lo < hi && lo == 1 && match(lo, compare(at(lo)))) return true;
        return match(hi, dHi >= 0 ? dHi : compare(at(hi)));
    };
    return fSearchfirst ? loop.template operator()<true>() : loop.template operator()<false>();
}

namespace {
// The compares a search chooses from, each answering Gleich's answer for a probed record
// against the search record. Inlined into the search's loop.
struct TBytesCompare {
    size_t offset, size;
    const unsigned char* search;  // its key
    [[gnu::always_inline]] int32_t operator()(const unsigned char* r) const {
        return TSearchField::CompareBytes(r + offset, search, size);
    }
};
struct TTextCompare {
    TSearchField field;
    QByteArrayView search;
    [[gnu::always_inline]] int32_t operator()(const unsigned char* r) const {
        return CompareSearchKey(field.TextOf(r + field.offset), search);
    }
};
// Several fields led by a text: the text as TTextCompare, the rest only where it is equal, as
// it is in the last few probes alone.
struct TLeadTextCompare {
    TSearchKey key;
    QByteArrayView searchText;
    const unsigned char* search;
    [[gnu::always_inline]] int32_t operator()(const unsigned char* r) const {
        const TSearchField& lead = key.fields[0];
        const int32_t c = CompareSearchKey(lead.TextOf(r + lead.offset), searchText);
        return c != 0 ? c : key.CompareFields(1, key.count, r, search);
    }
};
// Several fields, in order.
struct TFieldsCompare {
    TSearchKey key;
    const unsigned char* search;
    [[gnu::always_inline]] int32_t operator()(const unsigned char* r) const {
        return key.Compare(r, search);
    }
};
struct TGleichCompare {
    TThreadFindEnt::TGleichFunction gleich;
    void* context;
    const unsigned char* search;
    [[gnu::always_inline]] int32_t operator()(const unsigned char* r) const {
        return gleich(context, r, search);
    }
};
}  // namespace

bool TThreadFindEnt::SearchMappedBy(const TMappedFile::tRecordSpan& span,
                                    const unsigned char* search, int32_t count, int32_t& found,
                                    const unsigned char*& record) {
    // The compare is chosen once for the search: the key's inline, a probe reading only the
    // key's bytes of its record, or the file's Gleich through its bound function.
    const TSearchKey key = fKey.For(search);
    const TSearchField& one = key.fields[0];
    switch (key.Single()) {
        case TSearchKey::skBytes:
            return SearchMapped(span, count, found, record,
                                TBytesCompare{one.offset, one.size, search + one.offset});
        case TSearchKey::skText:
            return SearchMapped(span, count, found, record,
                                TTextCompare{one, one.TextOf(search + one.offset)});
        default:
            break;
    }
    if (key.Named() && one.kind == TSearchKey::skText)
        return SearchMapped(span, count, found, record,
                            TLeadTextCompare{key, one.TextOf(search + one.offset), search});
    if (key.Named()) return SearchMapped(span, count, found, record, TFieldsCompare{key, search});
    return SearchMapped(span, count, found, record,
                        TGleichCompare{fGleich ? fGleich : &NoGleich, fGleichContext, search});
}

bool TThreadFindEnt::SearchProbing(int32_t count, int32_t& found, const unsigned char*& record) {
    int32_t lo = 1, hi = count;
    for (uint8_t step = 1;; step = uint8_t(std::min(255, step + 1))) {
        const int32_t mid = (lo + hi) / 2;
        record = static_cast<const unsigned char*>(Probe(mid, step));
        if (!record) return false;
        int32_t d = Compare(record, fLastPointSr.data());
        if (d == 0 && fSearchfirst) d = 1;
        if (const int end = NextStep(lo, hi, mid, d, found)) return end > 0;
    }
}

void TThreadFindEnt::KeepSearch(const void* searchRecord) {
    if (searchRecord == fLastPointSr.data()) return;
    // A file's key is all its Gleich reads of the copy.
    if (!fKey.Named()) {
        std::memmove(fLastPointSr.data(), searchRecord, size_t(fRecordSize));
        return;
    }
    for (uint32_t i = 0; i < fKey.count; ++i) {
        const TSearchField& f = fKey.fields[i];
        std::memmove(fLastPointSr.data() + f.offset,
                     static_cast<const unsigned char*>(searchRecord) + f.offset, f.Extent());
    }
}

void* TThreadFindEnt::DoFindEnt(const void* searchRecord, bool fatal, int32_t count) {
    (void)fatal;  // the subclasses' finds raise their own fatal errors
    // The search over the mapping compares against the caller's record where it lies; the
    // cursor's copy, which FindNextEnt compares against, is then made only when it is kept: a
    // failed search zero-fills it. Taken before the hit is copied out: the caller may search
    // with the last hit.
    bool kept = false;
    const auto keepSearch = [&] {
        if (!kept) KeepSearch(searchRecord);
        kept = true;
    };
    SetLastEnt(0);
    if (count <= 0) {
        keepSearch();
        return nullptr;
    }
    ++fLastEntTime;
    int32_t found = 0;
    bool ok;
    try {
        // A search over pages the share failed to bring in is done again once they are back.
        for (;;) {
            const TMappedFile::tRecordSpan span =
                fMapped ? fMapped->BeginSearch() : TMappedFile::tRecordSpan();
            const unsigned char* record = nullptr;
            if (span.Data() && uint32_t(count) <= span.Count()) {
                ok = SearchMappedBy(span, static_cast<const unsigned char*>(searchRecord), count,
                                    found, record);
                if (ok) keepSearch();
            } else {
                keepSearch();
                fSpan = span;  // the page cache reads what the mapping holds from it
                ok = SearchProbing(count, found, record);
                fSpan = TMappedFile::tRecordSpan();
            }
            // Copied before the search ends: the record may lie in the mapping.
            if (ok) std::memcpy(fLastPoint.data(), record, size_t(fRecordSize));
            if (!fMapped || fMapped->EndSearch(uint32_t(std::max(found, 1) - 1))) break;
        }
    } catch (...) {
        // A file cut short, or the file's compare raising: the search record stays the
        // cursor's as before any search.
        fSpan = TMappedFile::tRecordSpan();
        keepSearch();
        throw;
    }
    if (!ok) {
        // With a key, Gleich reads nothing else of the copy.
        if (fKey.Named()) {
            for (uint32_t i = 0; i < fKey.count; ++i)
                std::memset(fLastPointSr.data() + fKey.fields[i].offset, 0,
                            fKey.fields[i].Extent());
        } else {
            std::fill(fLastPointSr.begin(), fLastPointSr.end(), 0);
        }
        return nullptr;
    }
    SetLastEnt(found);
    return fLastPoint.data();
}

void* TThreadFindEnt::DoFindNextEnt(int32_t count) {
    const int32_t last = LastEnt();
    if (last == 0 || last >= count) return nullptr;
    SetLastEnt(last + 1);
    ReadRecord(last + 1, fLastPointEp.data());
    const int32_t d = Compare(fLastPointEp.data(), fLastPointSr.data());
    return d == 0 || d == 1 ? fLastPointEp.data() : nullptr;
}

void* TThreadFindEnt::DoFindLink(void* record, int32_t count, const QString& alias) {
    const int32_t last = LastEnt();
    if (std::find(fFindLinkEnts.begin(), fFindLinkEnts.end(), last) != fFindLinkEnts.end()) {
        if (fCheckLinkMode == clm_no)
            ShowMessageInMainThread(
                QStringLiteral("recursive links in door hardware database not allowed: ") + alias);
        else if (fCheckLinkMode == clm_ok)
            fCheckLinkMode = clm_recursive;
        return record;
    }
    fFindLinkEnts.push_front(last);
    std::vector<unsigned char> savedSearch(static_cast<size_t>(fRecordSize));
    const auto clone = [this](const void* s, void* t) {
        if (fCloneEntTrigger)
            fCloneEntTrigger(s, t);
        else
            std::memmove(t, s, size_t(fRecordSize));
    };
    clone(fLastPointSr.data(), savedSearch.data());
    const size_t level = fFindLinkEnts.size() - 1;
    if (fLinkSr.size() <= level) fLinkSr.emplace_back(size_t(fRecordSize), 0);
    unsigned char* answer = fLinkSr[level].data();
    clone(record, answer);
    // The target is searched from a copy: a link found deeper reuses the link-name buffer.
    const std::vector<unsigned char> target(LinkName(), LinkName() + fRecordSize);
    void* t = DoFindEnt(target.data(), false, count);
    clone(savedSearch.data(), fLastPointSr.data());
    if (t && fGetLinkRecTrigger) fGetLinkRecTrigger(answer, t);
    SetLastEnt(fFindLinkEnts.front());
    fFindLinkEnts.pop_front();
    return answer;
}
