#pragma once
// The process-wide CAD handle table. Records keep their 4-byte pointer fields, which here
// hold 32-bit handles (0 = none) to objects owned by this table: outline lists, text buffers,
// streams, texture references, nested drawings. The table is thread-safe; an object itself
// is used by one thread at a time.
//
// The default entity copy hook gives every handle of a copied extra record a deep copy of its
// own, and the default release hook frees them, so that each record owns what it points to.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "cad/model/CAD.Definitions.h"
#include "platform/rtl/Streams.h"
#include "storage/files/OpenArray.h"

// How the table copies an object of type T. Specialise it for types that copy otherwise.
template <class T>
struct tCadHandleCloner {
    static std::unique_ptr<T> Clone(const T& source) {
        if constexpr (requires { source.Clone(); }) {
            return source.Clone();
        } else if constexpr (std::is_same_v<T, tOpenArray>) {
            return tOpenArray::InitClone(source);
        } else if constexpr (std::is_base_of_v<tOpenArray, T> &&
                             std::is_constructible_v<T, QString>) {
            auto copy = std::make_unique<T>(source.GetName());
            copy->AddVram(source);
            copy->SetTag(source.Tag());
            return copy;
        } else {
            static_assert(std::is_copy_constructible_v<T>, "no way to copy this handle object");
            return std::make_unique<T>(source);
        }
    }
};

template <>
struct tCadHandleCloner<TMemoryStream> {
    static std::unique_ptr<TMemoryStream> Clone(const TMemoryStream& source);
};

// The streams of a block reference (xdatastreams).
class tCadStreamList {
public:
    int Count() const { return int(fStreams.size()); }
    // 1-based.
    TMemoryStream* Get(int n) const { return fStreams.at(size_t(n - 1)).get(); }
    void Add(std::unique_ptr<TMemoryStream> stream) { fStreams.push_back(std::move(stream)); }
    std::unique_ptr<tCadStreamList> Clone() const;

private:
    std::vector<std::unique_ptr<TMemoryStream>> fStreams;
};

class CadHandles {
public:
    struct Ops {
        const std::type_info* type;
        void (*destroy)(void*);
        void* (*clone)(const void*);
        tOpenArray* (*asList)(void*);
    };

    // Takes the object over; answers its new handle (never 0). A null object gives 0.
    template <class T>
    static uint32_t Add(std::unique_ptr<T> object) {
        if (!object) return 0;
        return AddRaw(object.release(), &OpsOf<T>());
    }
    // The object of handle h when it is a T, else null. tOpenArray finds every list type.
    template <class T>
    static T* Get(uint32_t h) {
        const Ops* ops = nullptr;
        void* object = Lookup(h, ops);
        if (!object) return nullptr;
        if (*ops->type == typeid(T)) return static_cast<T*>(object);
        if constexpr (std::is_same_v<T, tOpenArray>) {
            if (ops->asList) return ops->asList(object);
        }
        return nullptr;
    }
    // A deep copy under a new handle; 0 for 0 or an unknown handle.
    static uint32_t Clone(uint32_t h);
    // Frees the object; 0 and unknown handles are ignored.
    static void Release(uint32_t h);
    // The same for n handles in their order, under one lock.
    static void ReleaseMany(const uint32_t* handles, size_t n);
    static bool Contains(uint32_t h);
    static size_t Count();

private:
    template <class T>
    static const Ops& OpsOf() {
        static const Ops ops{
            &typeid(T), [](void* p) { delete static_cast<T*>(p); },
            [](const void* p) -> void* {
                return tCadHandleCloner<T>::Clone(*static_cast<const T*>(p)).release();
            },
            [](void* p) -> tOpenArray* {
                if constexpr (std::is_base_of_v<tOpenArray, T>)
                    return static_cast<T*>(p);
                else
                    return nullptr;
            }};
        return ops;
    }
    static uint32_t AddRaw(void* object, const Ops* ops);
    static void* Lookup(uint32_t h, const Ops*& ops);
};

// The offsets of one record kind, held in place: the loader and the free ask per record.
class tExtraHandleOffsets {
public:
    tExtraHandleOffsets(std::initializer_list<int> offsets) {
        for (int o : offsets) fOffsets[fCount++] = o;
    }
    const int* begin() const { return fOffsets; }
    const int* end() const { return fOffsets + fCount; }
    bool empty() const { return fCount == 0; }
    operator std::vector<int>() const { return {begin(), end()}; }

private:
    int fOffsets[7] = {};
    int fCount = 0;
};

// Byte offsets of the handle fields of an extra record, by its kind (none for kinds without
// pointers). The fields are unaligned: read and write them through the two helpers. Inline: the
// load and the free ask for every record.
inline tExtraHandleOffsets ExtraHandleOffsets(const tCadExtraEnt& extra) {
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
inline uint32_t GetExtraHandle(const tCadExtraEnt& extra, int offset) {
    uint32_t h;
    std::memcpy(&h, reinterpret_cast<const uint8_t*>(&extra) + offset, 4);
    return h;
}
inline void SetExtraHandle(tCadExtraEnt& extra, int offset, uint32_t h) {
    std::memcpy(reinterpret_cast<uint8_t*>(&extra) + offset, &h, 4);
}

// The default hooks: every handle of a kind-7 entity's extra gets a copy of its own / is freed.
void DefaultCadEntCopyHook(tCadRealEnt& ent, tCadExtraEnt& extra, bool deep);
void DefaultCadEntReleaseHook(tCadRealEnt& ent, tCadExtraEnt& extra);
// The same on an extra record alone.
void CloneExtraHandles(tCadExtraEnt& extra);
void ReleaseExtraHandles(tCadExtraEnt& extra);
