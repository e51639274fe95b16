/*
 * Exercises the process-wide handle table through its public calls and through the entity hooks,
 * with real lists, streams and a small nested object. The tests take the table's count first,
 * build objects, copy and release them, then expect the same count again, so a leaked object shows
 * up as a difference. As that count covers the whole process, a test must release what it adds and
 * must not run beside other users of the table.
 */
#include "cad/model/CadHandleTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cad/model/CAD.Routines.h"

namespace {
// A nested object that holds handles of its own, as a nested drawing does.
struct Nest {
    uint32_t inner = 0;
    Nest() = default;
    // The table's general cloner ends up in this constructor, so cloning one object calls
    // CadHandles::Clone again from inside. That works because the table copies outside its lock;
    // the lock is not recursive, and a nested call under it would spin forever.
    Nest(const Nest& other) : inner(CadHandles::Clone(other.inner)) {}
    // Runs from within CadHandles::Release of the outer object, also outside the lock. An inner of
    // 0 is ignored.
    ~Nest() { CadHandles::Release(inner); }
};

// A list of 0 records is still an object and gets a nonzero handle.
uint32_t NewList(int records) {
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("POLY"));
    for (int i = 0; i < records; ++i) {
        tPolyPoint p{uint8_t(i), double(i), 0, 0};
        list->AddEnt(&p);
    }
    return CadHandles::Add(std::move(list));
}

// An entity with an extra record of the given kind whose every handle field is set.
void MakeEntity(uint8_t kind, tCadRealEnt& ent, tCadExtraEnt& extra) {
    InitCadRealEnt(ent, CAD_EXTRA, 3, 1);
    InitCadExtraEnt(extra);
    // The kind decides which offsets ExtraHandleOffsets answers, so it has to match the fields
    // filled below; a handle in another kind's field would be neither cloned nor freed.
    extra.typ = kind;
    switch (kind) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE:
            extra.poly = NewList(3);
            extra.pinfo = NewList(1);
            extra.fillents = NewList(2);
            extra.TextureReference = CadHandles::Add(std::make_unique<TMemoryStream>("ref"));
            break;
        case EXTRA_BIGTEXT:
            extra.bigtext = CadHandles::Add(std::make_unique<TMemoryStream>("text"));
            break;
        case EXTRA_AREA:
            extra.berblob = CadHandles::Add(std::make_unique<TMemoryStream>(QByteArray(100, 'b')));
            break;
        case EXTRA_BLOCK: {
            auto nest = std::make_unique<Nest>();
            // The inner list has its own table entry, so a block adds eight objects to the count:
            // seven from its fields and this one.
            nest->inner = NewList(4);
            extra.xdataents = CadHandles::Add(std::move(nest));
            auto longs = std::make_unique<tLongArray>(QStringLiteral("L"));
            longs->AddVal(42);
            extra.xdatalongs = CadHandles::Add(std::move(longs));
            auto doubs = std::make_unique<tDoubArray>(QStringLiteral("D"));
            doubs->AddVal(2.5);
            extra.xdatadoubs = CadHandles::Add(std::move(doubs));
            auto bools = std::make_unique<tBoolArray>(QStringLiteral("B"));
            bools->AddVal(true);
            extra.xdatabools = CadHandles::Add(std::move(bools));
            auto strings = std::make_unique<tStringArray>(QStringLiteral("S"));
            strings->AddVal(QStringLiteral("wert"));
            extra.xdatastrings = CadHandles::Add(std::move(strings));
            auto streams = std::make_unique<tCadStreamList>();
            streams->Add(std::make_unique<TMemoryStream>("s1"));
            extra.xdatastreams = CadHandles::Add(std::move(streams));
            extra.xdata = CadHandles::Add(std::make_unique<tOpenArray>(66, QStringLiteral("X")));
            break;
        }
        case EXTRA_FOIL:
            extra.finfo = NewList(2);
            break;
        case EXTRA_ELEVATION:
            extra.Elevation.fElements = NewList(1);
            break;
        case EXTRA_CROSSSECTION:
            extra.CrossSection.fElements = NewList(1);
            break;
    }
}
}  // namespace

TEST(CadHandleTable, TypedLookupCloneAndRelease) {
    const size_t before = CadHandles::Count();
    auto longs = std::make_unique<tLongArray>(QStringLiteral("L"));
    longs->AddVal(7);
    const uint32_t h = CadHandles::Add(std::move(longs));
    EXPECT_NE(h, 0u);
    EXPECT_EQ(CadHandles::Add(std::unique_ptr<tLongArray>()), 0u);
    ASSERT_NE(CadHandles::Get<tLongArray>(h), nullptr);
    // The stored type is tLongArray, so the exact type comparison fails here and the asList
    // conversion supplies the base pointer. Other types have no such fallback, hence the nulls
    // below.
    EXPECT_NE(CadHandles::Get<tOpenArray>(h), nullptr);  // every list is a tOpenArray
    EXPECT_EQ(CadHandles::Get<tDoubArray>(h), nullptr);
    EXPECT_EQ(CadHandles::Get<TMemoryStream>(h), nullptr);
    const uint32_t c = CadHandles::Clone(h);
    ASSERT_NE(c, h);
    tLongArray* copy = CadHandles::Get<tLongArray>(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVal(1), 7);
    copy->AddVal(8);
    EXPECT_EQ(CadHandles::Get<tLongArray>(h)->GetSize(), 1);
    EXPECT_EQ(CadHandles::Clone(0), 0u);
    // This number lies in the table's last page, far beyond the handles handed out, so the look-up
    // finds no object and Clone answers 0.
    EXPECT_EQ(CadHandles::Clone(0xFFFFFFF0u), 0u);
    CadHandles::Release(h);
    CadHandles::Release(h);  // twice: ignored
    EXPECT_FALSE(CadHandles::Contains(h));
    EXPECT_EQ(CadHandles::Get<tLongArray>(h), nullptr);
    CadHandles::Release(c);
    EXPECT_EQ(CadHandles::Count(), before);
}

// Every pointer kind is copied by the default copy hook and freed by the release hook;
// LeakSanitizer reports whatever is left.
TEST(CadHandleTable, DefaultHooksCopyAndFreeEveryPointerKind) {
    // The baseline is compared after each kind, so a leak is reported with the kind that caused
    // it.
    const size_t before = CadHandles::Count();
    for (uint8_t kind : {EXTRA_POLY, EXTRA_OUTLINE, EXTRA_BIGTEXT, EXTRA_AREA, EXTRA_BLOCK,
                         EXTRA_FOIL, EXTRA_ELEVATION, EXTRA_CROSSSECTION}) {
        tCadRealEnt ent;
        tCadExtraEnt extra;
        MakeEntity(kind, ent, extra);
        const std::vector<int> fields = ExtraHandleOffsets(extra);
        ASSERT_FALSE(fields.empty());
        const size_t made = CadHandles::Count();
        tCadRealEnt ent2 = ent;
        // A plain copy duplicates the handle numbers, so for a moment both records name the same
        // objects; the copy hook then overwrites each number with that of a clone.
        tCadExtraEnt copy = extra;
        // The default hook ignores the deep flag, so false must still give the copy its own
        // objects.
        CallCadEntCopyHook(ent2, copy, false);
        for (int f : fields) {
            EXPECT_NE(GetExtraHandle(copy, f), GetExtraHandle(extra, f)) << int(kind);
            EXPECT_TRUE(CadHandles::Contains(GetExtraHandle(copy, f))) << int(kind);
        }
        EXPECT_GT(CadHandles::Count(), made);
        // The original goes first: had the two records shared an object, it would be freed here
        // and the copy would be left with a dead handle.
        CallCadEntReleaseHook(ent, extra);
        for (int f : fields) EXPECT_EQ(GetExtraHandle(extra, f), 0u);
        CallCadEntReleaseHook(ent2, copy);
        EXPECT_EQ(CadHandles::Count(), before) << int(kind);
    }
    // A copy of an area blob is its own stream with the same bytes.
    tCadRealEnt ent;
    tCadExtraEnt extra;
    MakeEntity(EXTRA_AREA, ent, extra);
    tCadExtraEnt copy = extra;
    CloneExtraHandles(copy);
    CadHandles::Get<TMemoryStream>(copy.berblob)->SetSize(3);
    EXPECT_EQ(CadHandles::Get<TMemoryStream>(extra.berblob)->Size(), 100);
    ReleaseExtraHandles(extra);
    ReleaseExtraHandles(copy);
    EXPECT_EQ(CadHandles::Count(), before);
}

TEST(CadHandleTable, HooksCanBeReplacedAndSkipped) {
    const size_t before = CadHandles::Count();
    tCadRealEnt ent;
    tCadExtraEnt extra;
    MakeEntity(EXTRA_FOIL, ent, extra);
    SetCadEntCopyHook(nullptr);
    tCadExtraEnt copy = extra;
    CallCadEntCopyHook(ent, copy, true);  // skipped: shares the list
    // The braces make temporaries of the values, since the handle fields are unaligned and
    // EXPECT_EQ takes its arguments by reference.
    EXPECT_EQ(uint32_t{copy.finfo}, uint32_t{extra.finfo});
    // The default goes back in because the other tests count on copies that own their objects.
    SetCadEntCopyHook(&DefaultCadEntCopyHook);
    // A non-kind-7 entity carries no objects.
    tCadRealEnt line;
    InitDefaultLineEnt(line);
    CallCadEntReleaseHook(line, extra);
    EXPECT_TRUE(CadHandles::Contains(extra.finfo));
    // One release is enough, as copy holds the same number and owns nothing.
    CallCadEntReleaseHook(ent, extra);
    EXPECT_EQ(CadHandles::Count(), before);
}

TEST(CadHandleTable, EightThreadsAtOnce) {
    const size_t before = CadHandles::Count();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 300; ++round) {
                tCadRealEnt ent;
                tCadExtraEnt extra;
                // Even rounds build a poly, odd ones a block, whose nested list makes cloning and
                // releasing re-enter the table while other threads use it.
                MakeEntity(round % 2 ? EXTRA_BLOCK : EXTRA_POLY, ent, extra);
                tCadExtraEnt copy = extra;
                CallCadEntCopyHook(ent, copy, true);
                if (round % 2 == 0 && CadHandles::Get<tOpenArray>(copy.poly)->GetSize() != 3)
                    ++failures;
                if (round % 2 == 1 && CadHandles::Get<tLongArray>(copy.xdatalongs)->GetVal(1) != 42)
                    ++failures;
                CallCadEntReleaseHook(ent, extra);
                CallCadEntReleaseHook(ent, copy);
            }
            (void)t;
        });
    }
    // Joined before the checks, or the count would include objects that running threads still
    // hold.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CadHandles::Count(), before);
}

// Handles run over many pages of the table: each names its own object until it is released,
// released ones name nothing, and a batch release frees each object once.
TEST(CadHandleTable, HandlesAcrossPagesAndBatchReleases) {
    const size_t before = CadHandles::Count();
    std::vector<uint32_t> handles;
    // With 4096 entries to a page, 20000 handles in a row touch at least five pages. The record
    // count follows the index, so a survivor can be recognised by its size.
    for (int i = 0; i < 20000; ++i) handles.push_back(NewList(i % 3));
    EXPECT_EQ(CadHandles::Count(), before + handles.size());
    std::vector<uint32_t> batch;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (i % 3 == 0)
            CadHandles::Release(handles[i]);
        else if (i % 3 == 1)
            batch.push_back(handles[i]);
    }
    batch.push_back(0);
    batch.push_back(handles[0]);     // released already
    // The batch now has 6670 handles, taken 256 at a time in 27 rounds. This repeat falls in the
    // last one, when its entry is long empty, so it is skipped.
    batch.push_back(batch.front());  // twice in the batch
    CadHandles::ReleaseMany(batch.data(), batch.size());
    for (size_t i = 0; i < handles.size(); ++i) {
        const tOpenArray* list = CadHandles::Get<tOpenArray>(handles[i]);
        if (i % 3 == 2) {
            ASSERT_NE(list, nullptr) << i;
            EXPECT_EQ(list->GetSize(), int(i % 3)) << i;
        } else {
            ASSERT_EQ(list, nullptr) << i;
        }
    }
    const uint32_t fresh = NewList(1);
    // The counter moves on past released numbers, so a stale handle does not come to name a new
    // object until the counter wraps.
    for (uint32_t h : handles) ASSERT_NE(fresh, h);
    // Handles not handed out yet, in the newest page and beyond it, name nothing.
    for (uint32_t ahead : {1u, 2u, 100u, 5000u}) {
        // Within the page of fresh, the look-up stops at the count of written entries, as the
        // memory behind it is uninitialised. An offset of 5000 exceeds a page's 4096 entries and
        // so reaches a page not yet made.
        EXPECT_FALSE(CadHandles::Contains(fresh + ahead)) << ahead;
        EXPECT_EQ(CadHandles::Get<tOpenArray>(fresh + ahead), nullptr) << ahead;
    }
    CadHandles::Release(fresh);
    for (size_t i = 2; i < handles.size(); i += 3) CadHandles::Release(handles[i]);
    EXPECT_EQ(CadHandles::Count(), before);
}
