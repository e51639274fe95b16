#include "masterdata/core/st_base.ThreadLists.h"

#include <algorithm>
#include <cstring>

#include "foundation/Basics.h"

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
    for (auto& entry : fList) entry.second->Close();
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

// ---- TThreadFindEnt ------------------------------------------------------------------------

namespace {

constexpr uint32_t kEntryHeader = 10;
constexpr uint32_t kNone = UINT32_MAX;

uint32_t PageCacheSize(int32_t recordSize) {
    const int64_t size = int64_t(recordSize) * 250;
    return uint32_t(std::clamp<int64_t>(size, 16384, 131072));
}

template <typename T>
T Field(const unsigned char* entry, int offset) {
    T v;
    std::memcpy(&v, entry + offset, sizeof v);
    return v;
}

template <typename T>
void SetField(unsigned char* entry, int offset, T v) {
    std::memcpy(entry + offset, &v, sizeof v);
}

}  // namespace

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
      fUseZeroIndex(useZeroIndex) {
    fPrev.assign(fAnzEnt, kNone);
    fNext.assign(fAnzEnt, kNone);
    fFilled.assign(fAnzEnt, 0);
    fHolder.reserve(fAnzEnt);
    fHead.fill(kNone);
    fTail.fill(kNone);
    SetLastEnt(0);
}

int32_t TThreadFindEnt::CachedRecord(uint32_t i) const {
    const unsigned char* e = fLastPage.data() + size_t(i) * fEntSize;
    return e[9] ? Field<int32_t>(e, 0) : -1;
}

unsigned char* TThreadFindEnt::LinkName() {
    if (fLinkName.empty()) fLinkName.assign(size_t(fRecordSize), 0);
    return fLinkName.data();
}

void TThreadFindEnt::ResetPages() {
    for (uint32_t i = 0; i < fUsed; ++i) std::memset(Entry(i), 0, kEntryHeader);
    fHolder.clear();
    fUsed = 0;
    fHead.fill(kNone);
    fTail.fill(kNone);
    fWeightsInUse.fill(0);
}

void TThreadFindEnt::Link(uint32_t i, uint8_t weight, uint32_t clock) {
    // Clocks only grow: the entry goes last, before those of the same clock and a lower index.
    uint32_t after = fTail[weight];
    while (after != kNone && after < i && Field<uint32_t>(Entry(after), 4) == clock)
        after = fPrev[after];
    const uint32_t before = after == kNone ? fHead[weight] : fNext[after];
    fPrev[i] = after;
    fNext[i] = before;
    (after == kNone ? fHead[weight] : fNext[after]) = i;
    (before == kNone ? fTail[weight] : fPrev[before]) = i;
    fWeightsInUse[weight >> 6] |= uint64_t(1) << (weight & 63);
}

void TThreadFindEnt::Unlink(uint32_t i) {
    const uint8_t weight = Entry(i)[8];
    const uint32_t p = fPrev[i];
    const uint32_t n = fNext[i];
    (p == kNone ? fHead[weight] : fNext[p]) = n;
    (n == kNone ? fTail[weight] : fPrev[n]) = p;
    if (fHead[weight] == kNone) fWeightsInUse[weight >> 6] &= ~(uint64_t(1) << (weight & 63));
}

// The entry with the highest age x weight, the last of equals: per weight the first in victim
// order, and among the weights the best score, the higher entry on a tie.
uint32_t TThreadFindEnt::Victim(uint32_t now) {
    uint64_t best = 0;
    uint32_t victim = kNone;
    for (uint32_t word = 0; word < fWeightsInUse.size(); ++word)
        for (uint64_t bits = fWeightsInUse[word]; bits; bits &= bits - 1) {
            const uint32_t weight = word * 64 + uint32_t(__builtin_ctzll(bits));
            uint32_t candidate = fHead[weight];
            if (weight == 0)  // every score is 0: the highest entry
                for (uint32_t k = fNext[candidate]; k != kNone; k = fNext[k])
                    candidate = std::max(candidate, k);
            const uint64_t score =
                uint64_t(now - Field<uint32_t>(Entry(candidate), 4)) * uint64_t(weight);
            if (victim == kNone || score > best || (score == best && candidate > victim)) {
                best = score;
                victim = candidate;
            }
        }
    return victim;
}

void TThreadFindEnt::ReadRecord(int32_t n, void* target) {
    if (fSpan.Data() && n >= 1 && uint32_t(n) <= fSpan.Count())
        std::memcpy(target, fSpan[uint32_t(n - 1)], size_t(fRecordSize));
    else if (fReadEntTrigger)
        fReadEntTrigger(n, target);
}

void* TThreadFindEnt::GetEntP(int32_t n, uint8_t step) {
    const auto now = static_cast<uint32_t>(fLastEntTime);
    uint32_t i;
    if (const auto held = fHolder.find(n); held != fHolder.end()) {
        i = held->second;
        Unlink(i);
    } else {
        if (fUsed < fAnzEnt) {
            i = fUsed++;
        } else if (fAnzEnt > 0) {
            i = Victim(now);
            Unlink(i);
            fHolder.erase(Field<int32_t>(Entry(i), 0));
        } else {
            ReportError(QStringLiteral("tStammFile.GetEntP"),
                        QStringLiteral("File:%1 Nr:%2 Step:%3 AnzEnt:%4")
                            .arg(fFileName)
                            .arg(n)
                            .arg(step)
                            .arg(fAnzEnt));
            return nullptr;
        }
        fHolder.emplace(n, i);
        fFilled[i] = 0;
    }
    unsigned char* slot = Entry(i);
    SetField<int32_t>(slot, 0, n);
    SetField<uint32_t>(slot, 4, now);
    slot[8] = step;
    slot[9] = 1;
    Link(i, step, now);
    // A mapped file is read in place; the entry keeps its place in the cache all the same.
    if (const unsigned char* mapped = MappedRecord(n)) return const_cast<unsigned char*>(mapped);
    if (!fFilled[i]) {
        ReadRecord(n, slot + kEntryHeader);
        fFilled[i] = 1;
    }
    return slot + kEntryHeader;
}

void* TThreadFindEnt::DoFindEnt(const void* searchRecord, bool fatal, int32_t count) {
    (void)fatal;  // the subclasses' finds raise their own fatal errors
    if (searchRecord != fLastPointSr.data())
        std::memmove(fLastPointSr.data(), searchRecord, size_t(fRecordSize));
    SetLastEnt(0);
    if (count <= 0) return nullptr;
    ++fLastEntTime;
    if (fMapped) fSpan = fMapped->BeginSearch();
    int32_t lo = 1, hi = count, found = 0;
    const unsigned char* record = nullptr;
    bool ok = true;
    for (uint8_t step = 1;; step = uint8_t(std::min(255, step + 1))) {
        const int32_t mid = (lo + hi) / 2;
        record = static_cast<const unsigned char*>(GetEntP(mid, step));
        if (!record) {
            ok = false;
            break;
        }
        int32_t d = fGleichTrigger ? fGleichTrigger(record, fLastPointSr.data()) : 0;
        if (d == 0 && fSearchfirst) d = 1;
        if (d == 0 || ((lo == hi || lo + 1 == hi) && d == 1)) {
            found = mid;
            break;
        }
        if (lo == hi) {
            ok = false;
            break;
        }
        if (lo + 1 == hi)
            lo = hi;
        else if (d < 0)
            lo = mid;
        else
            hi = mid;
    }
    // Copied before the search ends: the record may lie in the mapping.
    if (ok) std::memcpy(fLastPoint.data(), record, size_t(fRecordSize));
    if (fMapped) {
        fSpan = TMappedFile::tRecordSpan();
        fMapped->EndSearch(uint32_t(std::max(found, 1) - 1));
    }
    if (!ok) {
        std::fill(fLastPointSr.begin(), fLastPointSr.end(), 0);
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
    const int32_t d = fGleichTrigger ? fGleichTrigger(fLastPointEp.data(), fLastPointSr.data()) : 0;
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
