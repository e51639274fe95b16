#include "cad/model/CadHandleTable.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {
struct Entry {
    void* object;
    const CadHandles::Ops* ops;
};

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, Entry> entries;
    uint32_t next = 1;
};

Table& TheTable() {
    static Table table;
    return table;
}
}  // namespace

std::unique_ptr<TMemoryStream> tCadHandleCloner<TMemoryStream>::Clone(const TMemoryStream& source) {
    return std::make_unique<TMemoryStream>(source.Bytes());
}

std::unique_ptr<tCadStreamList> tCadStreamList::Clone() const {
    auto copy = std::make_unique<tCadStreamList>();
    for (const auto& s : fStreams)
        copy->Add(s ? tCadHandleCloner<TMemoryStream>::Clone(*s) : nullptr);
    return copy;
}

uint32_t CadHandles::AddRaw(void* object, const Ops* ops) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // A handle is never 0 and never one in use, also after the counter wraps.
    while (t.next == 0 || t.entries.count(t.next)) ++t.next;
    const uint32_t h = t.next++;
    t.entries.emplace(h, Entry{object, ops});
    return h;
}

void* CadHandles::Lookup(uint32_t h, const Ops*& ops) {
    if (h == 0) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(h);
    if (it == t.entries.end()) return nullptr;
    ops = it->second.ops;
    return it->second.object;
}

uint32_t CadHandles::Clone(uint32_t h) {
    const Ops* ops = nullptr;
    void* object = Lookup(h, ops);
    if (!object) return 0;
    // Copied outside the lock: copying a nested drawing clones handles of its own.
    void* copy = ops->clone(object);
    return copy ? AddRaw(copy, ops) : 0;
}

void CadHandles::Release(uint32_t h) {
    if (h == 0) return;
    Entry entry{nullptr, nullptr};
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(h);
        if (it == t.entries.end()) return;
        entry = it->second;
        t.entries.erase(it);
    }
    // Freed outside the lock: a nested drawing releases handles of its own.
    entry.ops->destroy(entry.object);
}

bool CadHandles::Contains(uint32_t h) {
    const Ops* ops = nullptr;
    return Lookup(h, ops) != nullptr;
}

size_t CadHandles::Count() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

std::vector<int> ExtraHandleOffsets(const tCadExtraEnt& extra) {
    switch (extra.typ) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE:
            return {offsetof(tCadExtraEnt, pinfo), offsetof(tCadExtraEnt, poly),
                    offsetof(tCadExtraEnt, fillents), offsetof(tCadExtraEnt, TextureReference)};
        case EXTRA_BIGTEXT:
            return {offsetof(tCadExtraEnt, bigtext)};
        case EXTRA_AREA:
            return {offsetof(tCadExtraEnt, berblob)};
        case EXTRA_BLOCK:
            return {offsetof(tCadExtraEnt, xdataents),    offsetof(tCadExtraEnt, xdatalongs),
                    offsetof(tCadExtraEnt, xdatadoubs),   offsetof(tCadExtraEnt, xdatabools),
                    offsetof(tCadExtraEnt, xdatastrings), offsetof(tCadExtraEnt, xdatastreams),
                    offsetof(tCadExtraEnt, xdata)};
        case EXTRA_FOIL:
            return {offsetof(tCadExtraEnt, finfo)};
        case EXTRA_ELEVATION:
        case EXTRA_CROSSSECTION:
            return {ElevationElementsOffset(extra)};
        default:
            return {};
    }
}

uint32_t GetExtraHandle(const tCadExtraEnt& extra, int offset) {
    uint32_t h;
    std::memcpy(&h, reinterpret_cast<const uint8_t*>(&extra) + offset, 4);
    return h;
}

void SetExtraHandle(tCadExtraEnt& extra, int offset, uint32_t h) {
    std::memcpy(reinterpret_cast<uint8_t*>(&extra) + offset, &h, 4);
}

void CloneExtraHandles(tCadExtraEnt& extra) {
    for (int offset : ExtraHandleOffsets(extra))
        SetExtraHandle(extra, offset, CadHandles::Clone(GetExtraHandle(extra, offset)));
}

void ReleaseExtraHandles(tCadExtraEnt& extra) {
    for (int offset : ExtraHandleOffsets(extra)) {
        CadHandles::Release(GetExtraHandle(extra, offset));
        SetExtraHandle(extra, offset, 0);
    }
}

void DefaultCadEntCopyHook(tCadRealEnt& ent, tCadExtraEnt& extra, bool /*deep*/) {
    // Shallow copies would leave two owners of one handle; every copy owns its objects.
    if (ent.typ == CAD_EXTRA) CloneExtraHandles(extra);
}

void DefaultCadEntReleaseHook(tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (ent.typ == CAD_EXTRA) ReleaseExtraHandles(extra);
}
