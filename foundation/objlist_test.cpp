#include "foundation/objlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Rec {
    int id;
    char tag[8];
};

Rec R(int id) {
    Rec r{};
    r.id = id;
    std::snprintf(r.tag, sizeof r.tag, "r%d", id);
    return r;
}

int IdAt(const TQuorList& l, int i) {
    Rec r{};
    l.Get(i, &r);
    return r.id;
}

}  // namespace

TEST(QuorList, AddressesStayValidAcrossInsertAndDelete) {
    TQuorList l(sizeof(Rec), "recs");
    Rec first = R(100);
    l.Add(&first);
    auto* p = static_cast<Rec*>(l.GetPointer(0));
    for (int i = 0; i < 5; ++i) {
        Rec r = R(i);
        l.Insert(0, &r);
    }
    l.Delete(0);
    l.Delete(2);
    EXPECT_EQ(p->id, 100);
    EXPECT_STREQ(p->tag, "r100");
    EXPECT_EQ(l.GetPointer(l.Count() - 1), p);
    // Order of the others kept: inserted 4,3,2,1,0 at the front, then 4 and 1 deleted.
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(IdAt(l, 0), 3);
    EXPECT_EQ(IdAt(l, 1), 2);
    EXPECT_EQ(IdAt(l, 2), 0);
}

TEST(QuorList, CopiesInAndOut) {
    TQuorList l(sizeof(Rec), "recs");
    Rec r = R(1);
    l.Add(&r);
    r.id = 99;  // the caller's copy stays the caller's
    EXPECT_EQ(IdAt(l, 0), 1);
    l.Put(0, &r);
    EXPECT_EQ(IdAt(l, 0), 99);
    auto* fresh = static_cast<Rec*>(l.GetNewPointer());
    *fresh = R(7);
    EXPECT_EQ(IdAt(l, 1), 7);
}

TEST(QuorList, AddNullStoresZeroBytes) {
    TQuorList l(12, "z");
    l.AddNull();
    unsigned char buf[12];
    std::memset(buf, 0xAB, sizeof buf);
    l.Get(0, buf);
    for (unsigned char b : buf) EXPECT_EQ(b, 0);
    EXPECT_EQ(l.RecSize(), 12);
}

TEST(QuorList, IndexErrorsNameTheIndexAndChangeNothing) {
    TQuorList l(sizeof(Rec), "recs");
    Rec r = R(1);
    l.Add(&r);
    l.Add(&r);
    struct Case {
        const char* what;
        std::function<void()> op;
        int index;
    } cases[] = {
        {"Delete(Count)", [&] { l.Delete(2); }, 2},
        {"Delete(-1)", [&] { l.Delete(-1); }, -1},
        {"Get(Count)", [&] { l.Get(2, &r); }, 2},
        {"Put(-1)", [&] { l.Put(-1, &r); }, -1},
        {"GetPointer(5)", [&] { l.GetPointer(5); }, 5},
        {"Insert(Count+1)", [&] { l.Insert(3, &r); }, 3},
    };
    for (const auto& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const EListError& e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(c.index))
                << c.what;
        }
        EXPECT_EQ(l.Count(), 2) << c.what;
    }
    l.Insert(2, &r);  // Count appends
    EXPECT_EQ(l.Count(), 3);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

// Many records span many slabs; every address seen stays valid and distinct while others go
// and come, and a deleted record's place serves the next one added.
TEST(QuorList, AddressesHoldAcrossSlabsAndReuse) {
    for (int size : {0, 1, 3, 8, 708, 70000}) {
        TQuorList l(size, "many");
        const int n = size > 1000 ? 20 : 3000;
        std::vector<unsigned char> rec(static_cast<size_t>(std::max(size, 1)));
        std::vector<void*> seen;
        for (int i = 0; i < n; ++i) {
            std::memset(rec.data(), i & 0xFF, rec.size());
            l.Add(rec.data());
            seen.push_back(l.GetPointer(i));
        }
        std::vector<void*> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << size;
        for (int k = 0; k < n / 2; ++k) l.Delete(k);  // the even ones
        ASSERT_EQ(l.Count(), n / 2) << size;
        for (int i = 0; i < l.Count(); ++i) {
            EXPECT_EQ(l.GetPointer(i), seen[size_t(2 * i + 1)]) << size;
            if (size > 0) {
                EXPECT_EQ(*static_cast<unsigned char*>(l.GetPointer(i)), (2 * i + 1) & 0xFF)
                    << size;
            }
        }
        void* freed = seen[size_t(n - 2)];  // the last one deleted
        l.Add(rec.data());
        EXPECT_EQ(l.GetPointer(l.Count() - 1), freed) << size;
        l.Clear();
        EXPECT_EQ(l.Count(), 0);
        l.AddNull();
        EXPECT_EQ(l.Count(), 1);
    }
}

// Freed slabs serve the next lists of a thread: lists made side by side after others went, on
// the thread that freed them and on one that made them, keep every record their own.
TEST(QuorList, ListsAfterFreedListsKeepTheirRecords) {
    auto fill = [](TQuorList& l, int n, int base) {
        for (int i = 0; i < n; ++i) {
            const Rec r = R(base + i);
            l.Add(&r);
        }
    };
    auto check = [](const TQuorList& l, int n, int base) {
        ASSERT_EQ(l.Count(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(IdAt(l, i), base + i) << i;
    };
    auto made = std::make_unique<TQuorList>(int(sizeof(Rec)), "made on another thread");
    std::thread([&] {
        {
            TQuorList gone(int(sizeof(Rec)), "gone");
            fill(gone, 30000, 0);  // several full slabs
        }
        fill(*made, 30000, 500000);
    }).join();
    for (int round = 0; round < 3; ++round) {
        TQuorList a(int(sizeof(Rec)), "a"), b(int(sizeof(Rec)), "b");
        for (int i = 0; i < 20000; ++i) {
            const Rec ra = R(i), rb = R(100000 + i);
            a.Add(&ra);
            b.Add(&rb);
        }
        check(a, 20000, 0);
        check(b, 20000, 100000);
        check(*made, 30000, 500000);
        if (round == 1) made.reset();  // its slabs go to this thread's cache
        if (!made) {
            made = std::make_unique<TQuorList>(int(sizeof(Rec)), "again");
            fill(*made, 30000, 500000);
        }
    }
}

// Emptied, a list keeps room for the next records and stores them as a new list would.
TEST(QuorList, EmptiedListsRefill) {
    TQuorList l(int(sizeof(Rec)), "buffer");
    l.Empty();
    for (int n : {3, 40, 2, 5000, 0, 70}) {
        for (int i = 0; i < n; ++i) {
            const Rec r = R(n + i);
            l.Add(&r);
        }
        ASSERT_EQ(l.Count(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(IdAt(l, i), n + i) << n;
        std::vector<void*> seen;
        for (int i = 0; i < n; ++i) seen.push_back(l.GetPointer(i));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << n;
        l.Empty();
        EXPECT_EQ(l.Count(), 0);
        EXPECT_THROW(l.GetPointer(0), EListError);
    }
}

// A run added at once takes a freed place, the rest of the newest slab and new slabs, each
// record a place of its own.
TEST(QuorList, RunsOfRecordsGetPlacesOfTheirOwn) {
    TQuorList l(sizeof(Rec), "runs");
    for (int i = 0; i < 3; ++i) {
        Rec r = R(i);
        l.Add(&r);
    }
    l.Delete(1);
    l.AddUndefined(5000);
    ASSERT_EQ(l.Count(), 5002);
    for (int i = 2; i < l.Count(); ++i) {
        Rec r = R(i);
        std::memcpy(l.Records()[i], &r, sizeof r);
    }
    EXPECT_EQ(IdAt(l, 0), 0);
    EXPECT_EQ(IdAt(l, 1), 2);
    for (int i = 2; i < l.Count(); ++i) ASSERT_EQ(IdAt(l, i), i) << i;
    l.AddUndefined(0);
    EXPECT_EQ(l.Count(), 5002);
}

// A list with room keeps its first records in the caller's memory; beyond it, and after
// deletes, inserts, Empty and Clear, it behaves as a list without.
TEST(QuorList, ListsWithRoomGrowOutOfItAndBack) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        constexpr size_t kRoom = 6;
        std::vector<unsigned char> room(TQuorList::RoomBytes(int(sizeof(Rec)), kRoom, packed));
        const auto inRoom = [&](const void* p) {
            const auto* b = static_cast<const unsigned char*>(p);
            return b >= room.data() && b < room.data() + room.size();
        };
        TQuorList l(int(sizeof(Rec)), "room", room.data(), kRoom, 4, packed);
        ASSERT_EQ(l.Count(), 4);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(inRoom(l.GetPointer(i)));
            const Rec r = R(i);
            std::memcpy(l.GetPointer(i), &r, sizeof r);
        }
        if (packed) {
            EXPECT_EQ(static_cast<unsigned char*>(l.GetPointer(1)) -
                          static_cast<unsigned char*>(l.GetPointer(0)),
                      ptrdiff_t(sizeof(Rec)));
        }
        // Records in the room keep no index until one is asked for; an index asked for
        // names the same places, and the records that follow take the room's rest.
        l.AddUndefined(1);
        const Rec fifth = R(4);
        std::memcpy(l.GetPointer(4), &fifth, sizeof fifth);
        if (packed) {
            for (int i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Records()[i], l.GetPointer(i));
        }
        for (int i = 5; i < 40; ++i) {
            const Rec r = R(i);
            l.Add(&r);
        }
        for (int i = 0; i < 40; ++i) ASSERT_EQ(IdAt(l, i), i);
        EXPECT_TRUE(inRoom(l.GetPointer(5)));
        EXPECT_FALSE(inRoom(l.GetPointer(6)));
        l.Delete(2);
        const Rec inserted = R(99);
        l.Insert(0, &inserted);
        ASSERT_EQ(l.Count(), 40);
        EXPECT_EQ(IdAt(l, 0), 99);
        EXPECT_EQ(IdAt(l, 2), 1);
        EXPECT_EQ(IdAt(l, 3), 3);
        EXPECT_EQ(IdAt(l, 39), 39);
        for (const bool clear : {false, true}) {
            if (clear)
                l.Clear();
            else
                l.Empty();
            EXPECT_EQ(l.Count(), 0);
            for (int i = 0; i < 10; ++i) {
                const Rec r = R(100 + i);
                l.Add(&r);
            }
            EXPECT_TRUE(inRoom(l.GetPointer(0)));
            for (int i = 0; i < 10; ++i) ASSERT_EQ(IdAt(l, i), 100 + i);
        }
    }
}
