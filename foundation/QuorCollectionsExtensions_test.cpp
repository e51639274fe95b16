/*
 * Exercises lazy queries over integer sequences: skipping, taking, filtering, joining and
 * reversing. Plain lists serve as input where only the resulting items matter; a source that
 * counts its advances serves where a test must show how far a query reads. Queries do their work
 * while an enumerator is advanced, so counters are compared around ToArray and MoveNext. The last
 * tests settle which results copy their items, which follow later changes to the list, and that a
 * query keeps its source alive.
 */
#include "foundation/QuorCollectionsExtensions.h"

#include <gtest/gtest.h>

#include "foundation/QuorCollectionsLists.h"

namespace {

// A source that counts how often it is advanced.
class CountingSource : public TEnumerableBase<int> {
public:
    explicit CountingSource(std::vector<int> items) : fItems(std::move(items)) {}
    // Counts every MoveNext, including the one that finds the end, so reading three items to the
    // end gives 4.
    int moves = 0;
    int enumerations = 0;
    // Shared by all enumerators of this source, so it shows the item fetched last by any of them;
    // a second enumeration overwrites it.
    int current = 0;

    IEnumeratorPtr<int> GetEnumerator() override {
        ++enumerations;
        struct E : TEnumeratorBase<int> {
            CountingSource* s;
            size_t next = 0;
            explicit E(CountingSource* s) : s(s) {}
            bool MoveNext() override {
                ++s->moves;
                if (next >= s->fItems.size()) return false;
                s->current = s->fItems[next++];
                return true;
            }
            int GetCurrent() override { return s->current; }
        };
        return std::make_shared<E>(this);
    }

private:
    std::vector<int> fItems;
};

std::shared_ptr<CountingSource> Source(std::vector<int> items) {
    return std::make_shared<CountingSource>(std::move(items));
}

IListPtr<int> ListOf(std::vector<int> items) {
    auto list = std::make_shared<TList<int>>();
    list->AddRange(items);
    return list;
}

}  // namespace

TEST(Query, SkipCounts) {
    auto source = ListOf({1, 2, 3});
    EXPECT_EQ(source->Skip(0)->ToArray(), (std::vector<int>{1, 2, 3}));
    // A negative count skips nothing, as 0 does.
    EXPECT_EQ(source->Skip(-3)->ToArray(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source->Skip(2)->ToArray(), (std::vector<int>{3}));
    // Skipping past the end is no error when the query is built or advanced; only reading the
    // current item raises.
    auto e = source->Skip(5)->GetEnumerator();
    EXPECT_FALSE(e->MoveNext());
    EXPECT_THROW(e->GetCurrent(), EInvalidOpException);
    EXPECT_THROW(source->Skip(1)->GetEnumerator()->GetCurrent(), EInvalidOpException);
}

TEST(Query, TakeNeverReadsBeyondItsCount) {
    for (int count : {0, -1}) {
        auto source = Source({1, 2, 3});
        EXPECT_TRUE(source->Take(count)->ToArray().empty());
        EXPECT_EQ(source->moves, 0) << count;
    }
    auto source = Source({1, 2, 3});
    EXPECT_EQ(source->Take(2)->ToArray(), (std::vector<int>{1, 2}));
    // The end after two items must come from Take's own count, without advancing the source to 3.
    EXPECT_EQ(source->moves, 2);
    EXPECT_THROW(source->Take(1)->GetEnumerator()->Reset(), ENotSupportedException);
}

TEST(Query, TakeWhileStopsAtTheFirstFailure) {
    auto source = Source({1, 2, 3, 1});
    int calls = 0;
    auto e = source
                 ->TakeWhile([&](const int& i) {
                     ++calls;
                     return i < 3;
                 })
                 ->GetEnumerator();
    std::vector<int> taken;
    while (e->MoveNext()) taken.push_back(e->GetCurrent());
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    // Tested items are 1, 2 and the failing 3; the final 1 would pass but is not reached.
    EXPECT_EQ(calls, 3);
    // After the first failure the enumerator stays finished: another MoveNext neither advances the
    // source nor calls the condition.
    const int moves = source->moves;
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(source->moves, moves);
    EXPECT_THROW(e->GetCurrent(), EInvalidOpException);

    std::vector<int> positions;
    EXPECT_EQ(ListOf({5, 6, 7})
                  ->TakeWhile([&](const int&, int index) {
                      positions.push_back(index);
                      return index < 2;
                  })
                  ->ToArray(),
              (std::vector<int>{5, 6}));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
}

TEST(Query, TakeUntilYieldsTheMatchAndReadsOneMore) {
    auto source = Source({1, 2, 3});
    EXPECT_EQ(source->TakeUntil([](const int& i) { return i == 2; })->ToArray(),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(source->current, 3);  // advanced to 3 before stopping
    EXPECT_EQ(
        ListOf({4, 5, 6})->TakeUntil([](const int&, int index) { return index == 0; })->ToArray(),
        (std::vector<int>{4}));
}

TEST(Query, SkipWhile) {
    EXPECT_EQ(
        ListOf({9, 8, 7, 6})->SkipWhile([](const int&, int index) { return index < 2; })->ToArray(),
        (std::vector<int>{7, 6}));
    // The final 1 is below 3 too but is kept, because skipping ends for good at 5.
    EXPECT_EQ(ListOf({1, 2, 5, 1})->SkipWhile([](const int& i) { return i < 3; })->ToArray(),
              (std::vector<int>{5, 1}));
    EXPECT_TRUE(ListOf({1, 2})->SkipWhile([](const int&) { return true; })->ToArray().empty());
}

TEST(Query, WhereIsLazyAndReevaluatedPerEnumeration) {
    int calls = 0;
    auto isOdd = [&](const int& i) {
        ++calls;
        return i % 2 == 1;
    };
    EXPECT_FALSE(ListOf({})->Where(isOdd)->GetEnumerator()->MoveNext());
    EXPECT_EQ(calls, 0);
    auto odd = ListOf({1, 2, 3})->Where(isOdd);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(odd->ToArray(), (std::vector<int>{1, 3}));
    EXPECT_EQ(odd->GetCount(), 2);
    // Two enumerations of three items, one for ToArray and one for GetCount, call the condition 3
    // + 3 times; no result is cached.
    EXPECT_EQ(calls, 6);
    // Where passes Reset on to the list's enumerator, which refuses it.
    EXPECT_THROW(odd->GetEnumerator()->Reset(), ENotSupportedException);
    EXPECT_THROW(odd->Where(TPredicate<int>()), EArgumentNilException);
}

TEST(Query, ConcatAndItsCount) {
    auto both = ListOf({})->Concat(ListOf({7, 8}));
    EXPECT_EQ(both->ToArray(), (std::vector<int>{7, 8}));
    EXPECT_EQ(both->GetCount(), 2);
    EXPECT_FALSE(both->GetIsEmpty());
    int last = 0;
    EXPECT_TRUE(ListOf({1})->Concat(ListOf({}))->TryGetLast(last));
    EXPECT_EQ(last, 1);
    EXPECT_TRUE(ListOf({})->Concat(ListOf({}))->GetIsEmpty());
    EXPECT_THROW(both->Concat(nullptr), EArgumentNilException);
}

TEST(Query, ReversedOfASequenceIsASnapshotOfAListIsLive) {
    auto list = ListOf({1, 2, 3});
    // Reversed on a filtered sequence copies the items at the call, so the 4 added next is missing
    // from it.
    auto snapshot = list->Where([](const int&) { return true; })->Reversed();
    list->Add(4);
    EXPECT_EQ(snapshot->ToArray(), (std::vector<int>{3, 2, 1}));

    auto live = list->Reversed();
    EXPECT_EQ(live->ToArray(), (std::vector<int>{4, 3, 2, 1}));
    auto e = live->GetEnumerator();
    ASSERT_TRUE(e->MoveNext());
    // The enumerator stands on position 3 of {1, 2, 3, 4}. Two deletions leave {3, 4}, the next
    // step goes to position 2 without a check, and reading it raises.
    list->Delete(0);
    list->Delete(0);
    ASSERT_TRUE(e->MoveNext());  // position 2 of a list of two
    EXPECT_THROW(e->GetCurrent(), EArgumentOutOfRangeException);
}

TEST(Query, ResultsKeepTheirSourceAlive) {
    IEnumerablePtr<int> query;
    {
        auto list = ListOf({1, 2, 3});
        query = list->Skip(1)->Take(1);
    }
    EXPECT_EQ(query->ToArray(), (std::vector<int>{2}));
}
