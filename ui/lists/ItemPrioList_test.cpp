// The load queue's item list against a plain list doing the same: thousands of items added,
// removed anywhere and taken from the front in a random mix, so that the table grows, removals
// shift entries back and the passed front is cut off.
#include "ui/lists/ItemPrioList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

TTreeListItemBase* Item(std::vector<char>& pool, int i) {
    return reinterpret_cast<TTreeListItemBase*>(pool.data() + size_t(i) * 8);
}

TEST(FastItemList, KeepsOrderAndMembershipThroughAnyMixOfAddsRemovalsAndTakes) {
    const int kItems = 5000;
    std::vector<char> pool(size_t(kItems) * 8);
    std::mt19937 random(3);
    TFastItemList list;
    std::list<TTreeListItemBase*> model;
    std::unordered_map<TTreeListItemBase*, std::list<TTreeListItemBase*>::iterator> where;
    const auto take = [&](TTreeListItemBase* it) {
        model.erase(where.at(it));
        where.erase(it);
    };
    for (int step = 0; step < 60000; ++step) {
        TTreeListItemBase* it = Item(pool, int(random() % kItems));
        const bool present = where.count(it) > 0;
        switch (random() % 4) {
            case 0:
            case 1:
                ASSERT_EQ(list.Add(it), !present) << step;
                if (!present) where[it] = model.insert(model.end(), it);
                break;
            case 2:
                list.Remove(it);
                if (present) take(it);
                break;
            default:
                ASSERT_EQ(list.First(), model.empty() ? nullptr : model.front()) << step;
                if (!model.empty()) {
                    list.Remove(model.front());
                    take(model.front());
                }
        }
        ASSERT_EQ(list.Count(), int(model.size())) << step;
        ASSERT_EQ(list.Contains(it), where.count(it) > 0) << step;
    }
    // Drained from the front, it hands out the rest in their order.
    for (TTreeListItemBase* expected : model) {
        ASSERT_EQ(list.First(), expected);
        list.Remove(expected);
    }
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ItemPrioList, PrioritisedFirstThenWaitingWithinTheLimitAndRepeatedLoadsCounted) {
    std::vector<char> pool(64 * 8);
    TItemPrioList q;
    q.SetMaxProgressItems(2);
    for (int i = 0; i < 5; ++i) q.AddItem(Item(pool, i));
    q.SetToPrio(Item(pool, 3));
    q.SetToPrio(Item(pool, 9));  // not waiting: not prioritised
    EXPECT_EQ(q.GetNextItem(false), Item(pool, 3));
    EXPECT_EQ(q.GetNextItem(true), nullptr) << "nothing else prioritised";
    EXPECT_EQ(q.GetNextItem(false), Item(pool, 0));
    EXPECT_EQ(q.GetNextItem(false), nullptr) << "two outstanding";
    // Queued again while loading: handed out a second time, finished twice.
    q.AddItem(Item(pool, 0));
    EXPECT_FALSE(q.ItemLoadFinished(Item(pool, 7)));
    EXPECT_TRUE(q.ItemLoadFinished(Item(pool, 3)));
    q.RemoveItem(Item(pool, 1));
    EXPECT_EQ(q.GetNextItem(false), Item(pool, 2));
    EXPECT_TRUE(q.ItemLoadFinished(Item(pool, 2)));
    EXPECT_EQ(q.GetNextItem(false), Item(pool, 4));
    EXPECT_TRUE(q.ItemLoadFinished(Item(pool, 4)));
    EXPECT_EQ(q.GetNextItem(false), Item(pool, 0));
    EXPECT_EQ(q.ProgressCount(), 2);
    EXPECT_FALSE(q.ItemLoadFinished(Item(pool, 0)));
    EXPECT_TRUE(q.ItemLoadFinished(Item(pool, 0)));
    EXPECT_EQ(q.ProgressCount(), 0);
    EXPECT_EQ(q.WaitingCount(), 0);
}

}  // namespace
