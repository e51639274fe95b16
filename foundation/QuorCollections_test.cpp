/*
 * Tests the generic lists, the sequence operations on them and the boxed views that show the same
 * items as TValue. Helpers turn behaviour into comparable text: one records list events as lines,
 * one turns an exception into class name and message, and one type logs its own destruction. Event
 * tests fill a list, attach the log, make a change and compare the lines, which settles the order
 * of events as well as their kind. The string list that receives destruction lines is declared
 * before the objects that write to it, because they may do so as late as the end of the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/QuorCollectionsLists.h"
#include "platform/rtl/Guid.h"

namespace {

// T cannot be deduced from empty braces, so empty lists name it: ListOfItems<int>({}).
template <class T>
IListPtr<T> ListOfItems(std::initializer_list<T> items) {
    auto list = std::make_shared<TList<T>>();
    list->AddRange(std::vector<T>(items));
    return list;
}

// Texts that themselves begin with a class name show two of them, as in "EArgumentNilException:
// EArgumentNullException: predicate". Exceptions not derived from Exception pass through.
template <class F>
QString MessageOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("no exception");
}

// Records the events of a list as "changed/notify item action" lines.
struct EventLog {
    QStringList lines;
    // The handlers write to this log, so it has to outlive the list's last event. T cannot be
    // deduced from a lambda, hence Attach<int> at the calls.
    template <class T>
    void Attach(IList<T>& list, std::function<QString(const T&)> name) {
        list.SetOnChanged([this, name](IList<T>*, const T& item, TCollectionChangedAction a) {
            // Indexed by the enum value, so the order has to match the enum's declaration.
            static const char* const kActions[] = {"caAdded", "caRemoved", "caReplaced", "caMoved",
                                                   "caReseted"};
            lines << QStringLiteral("%1 %2").arg(QLatin1String(kActions[a]), name(item));
        });
        list.SetOnNotify([this, name](IList<T>*, const T& item, TCollectionNotification a) {
            static const char* const kActions[] = {"cnAdded", "cnRemoved", "cnExtracted"};
            lines << QStringLiteral("%1 %2").arg(QLatin1String(kActions[a]), name(item));
        });
    }
};

// Shows when an object is freed by writing a line into a log it does not own; the log has to
// outlive it.
struct Tracked {
    explicit Tracked(QString n, QStringList* log) : name(std::move(n)), log(log) {}
    ~Tracked() { *log << QStringLiteral("freed ") + name; }
    QString name;
    QStringList* log;
};

}  // namespace

TEST(List, CapacityDoublesFromTheFirstNeedAndClearResetsIt) {
    auto list = std::make_shared<TList<int>>();
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i) {
        list->Add(i);
        capacities.push_back(list->GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
    list->Clear();
    EXPECT_EQ(list->GetCapacity(), 0);
    EXPECT_EQ(list->GetCount(), 0);

    EventLog log;
    log.Attach<int>(*list, [](const int& i) { return QString::number(i); });
    list->Clear();
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(List, IndexChecksLeaveTheListUnchanged) {
    auto list = ListOfItems({1, 2, 3});
    list->Insert(3, 4);  // at Count: appends
    EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 2, 3, 4}));
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"Insert past Count", [&] { list->Insert(5, 9); }, "EArgumentOutOfRangeException: index"},
        {"GetItem -1", [&] { list->GetItem(-1); }, "EArgumentOutOfRangeException: index"},
        {"SetItem Count", [&] { list->SetItem(4, 0); }, "EArgumentOutOfRangeException: index"},
        {"Delete Count", [&] { list->Delete(4); }, "EArgumentOutOfRangeException: index"},
        {"InsertRange", [&] { list->InsertRange(6, std::vector<int>{1}); },
         "EArgumentOutOfRangeException: index"},
        {"Exchange first", [&] { list->Exchange(4, 0); }, "EArgumentOutOfRangeException: index1"},
        {"Exchange second", [&] { list->Exchange(0, -1); }, "EArgumentOutOfRangeException: index2"},
    };
    for (const Case& c : cases) {
        // The raised text already contains a class name and MessageOf puts the exception's class
        // name in front, hence the doubled prefix.
        EXPECT_EQ(MessageOf(c.call),
                  QStringLiteral("EArgumentOutOfRangeException: ") + QLatin1String(c.message))
            << c.what;
        // The checks come before any change, so a refused call leaves no trace, in particular no
        // half-done Exchange when only the second index is bad.
        EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 2, 3, 4})) << c.what;
    }
    list->DeleteRange(0, 0);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_THROW(list->DeleteRange(1, 5), EArgumentOutOfRangeException);
    EXPECT_THROW(list->DeleteRange(-1, 1), EArgumentOutOfRangeException);
    EXPECT_EQ(list->GetCount(), 4);
}

TEST(List, EventOrderOfChanges) {
    EventLog log;  // outlives the list, whose destruction still reports
    auto list = std::make_shared<TList<int>>();
    list->AddRange(std::vector<int>{10, 20, 30, 40});
    log.Attach<int>(*list, [](const int& i) { return QString::number(i); });

    list->SetItem(1, 21);
    // Removal and insertion are both reported after the slot has changed, the old item first.
    EXPECT_THAT(log.lines,
                ::testing::ElementsAre("caRemoved 20", "cnRemoved 20", "caAdded 21", "cnAdded 21"));
    log.lines.clear();
    list->Exchange(0, 2);  // 30 21 10 40
    EXPECT_THAT(log.lines, ::testing::ElementsAre("caMoved 10", "caMoved 30"));
    log.lines.clear();
    // Two exchanges, 30 with 40 and 21 with 10, raise two caMoved events each; OnNotify stays
    // silent on moves.
    list->Reverse();
    EXPECT_EQ(log.lines.size(), 4);
    EXPECT_EQ(list->ToArray(), (std::vector<int>{40, 10, 21, 30}));
    log.lines.clear();
    list->Move(0, 2);
    EXPECT_EQ(list->ToArray(), (std::vector<int>{10, 21, 40, 30}));
    list->Move(3, 0);
    EXPECT_EQ(list->ToArray(), (std::vector<int>{30, 10, 21, 40}));
    EXPECT_THAT(log.lines, ::testing::ElementsAre("caMoved 40", "caMoved 30"));
    log.lines.clear();
    list->DeleteRange(1, 2);
    EXPECT_THAT(log.lines, ::testing::ElementsAre("caRemoved 10", "cnRemoved 10", "caRemoved 21",
                                                  "cnRemoved 21"));
    log.lines.clear();
    // Extraction raises cnExtracted alone, without a change event; the absent 99 gives the default
    // 0 and no event.
    EXPECT_EQ(list->Extract(40), 40);
    EXPECT_EQ(list->Extract(99), 0);
    EXPECT_THAT(log.lines, ::testing::ElementsAre("cnExtracted 40"));
    log.lines.clear();
    list->Sort();
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(List, HandlersSeeTheListAfterTheChange) {
    auto list = ListOfItems({1, 2, 3});
    std::vector<int> seen;
    list->SetOnChanged([&](IList<int>* sender, const int&, TCollectionChangedAction) {
        seen = sender->ToArray();
    });
    list->Delete(0);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    list->SetOnChanged([](IList<int>*, const int&, TCollectionChangedAction) {
        throw EAbort(QStringLiteral("handler"));
    });
    // The exception reaches the caller of Add, but the item stays, since handlers run after the
    // insertion. The same handler raises again when the list is destroyed, where the destructor
    // swallows it.
    EXPECT_THROW(list->Add(7), EAbort);
    EXPECT_EQ(list->ToArray(), (std::vector<int>{2, 3, 7}));
}

TEST(ObjectList, FreesOnRemovalAfterTheHandlersButNotOnExtract) {
    QStringList log;
    auto list = std::make_shared<TObjectList<Tracked>>(true);
    EventLog events;
    // The handler reads the object's name, so an object must still be alive when its removal is
    // reported.
    events.Attach<Tracked*>(*list, [](Tracked* const& t) { return t->name; });
    events.lines.clear();
    auto* a = new Tracked(QStringLiteral("a"), &log);
    auto* b = new Tracked(QStringLiteral("b"), &log);
    list->Add(a);
    list->Add(b);
    events.lines.clear();

    list->Delete(0);
    QStringList order = events.lines + log;
    EXPECT_THAT(order, ::testing::ElementsAre("caRemoved a", "cnRemoved a", "freed a"));
    events.lines.clear();
    log.clear();

    // Extract passes ownership back to the caller, so the test deletes b itself and then empties
    // the log of the line this writes.
    EXPECT_EQ(list->Extract(b), b);
    EXPECT_THAT(events.lines, ::testing::ElementsAre("cnExtracted b"));
    EXPECT_TRUE(log.isEmpty());
    delete b;
    log.clear();

    // Destroying the list frees what it still holds; owns-objects off frees nothing.
    list->Add(new Tracked(QStringLiteral("c"), &log));
    // Also reports c's removal to the handlers, so it has to come before events, declared after
    // the list, goes out of scope.
    list.reset();
    EXPECT_THAT(log, ::testing::ElementsAre("freed c"));

    // d lives on the stack, so a delete by this list would be an error; the log must still end at
    // c.
    auto borrowing = std::make_shared<TObjectList<Tracked>>(false);
    Tracked d(QStringLiteral("d"), &log);
    borrowing->Add(&d);
    borrowing->Clear();
    EXPECT_THAT(log, ::testing::ElementsAre("freed c"));
}

TEST(ObjectList, SetItemWithTheObjectItHoldsDoesNotFreeIt) {
    QStringList log;
    auto list = std::make_shared<TObjectList<Tracked>>(true);
    auto* a = new Tracked(QStringLiteral("a"), &log);
    list->Add(a);
    // The slot holds a again by the time its old entry is reported as removed, so the list finds
    // it there and keeps it.
    list->SetItem(0, a);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(list->GetItem(0)->name, QStringLiteral("a"));  // still alive (ASan would tell)
    // Now a is no longer in the list, so its removal frees it. b is freed with the list at the end
    // of the test, after the check.
    list->SetItem(0, new Tracked(QStringLiteral("b"), &log));
    EXPECT_THAT(log, ::testing::ElementsAre("freed a"));
}

TEST(Sequence, FirstLastSingleAndElementAt) {
    auto list = ListOfItems({1, 2, 3});
    auto empty = ListOfItems<int>({});
    auto is2 = [](const int& i) { return i == 2; };
    auto above1 = [](const int& i) { return i > 1; };
    EXPECT_EQ(list->Where(above1)->Single(is2), 2);
    EXPECT_EQ(list->Single(TPredicate<int>(is2)), 2);
    // Single tells three failures apart by text: an empty sequence, no match, and more than one
    // match.
    EXPECT_EQ(MessageOf([&] { list->Single(TPredicate<int>(above1)); }),
              "EInvalidOpException: More than one element satisfies the condition in predicate.");
    EXPECT_EQ(MessageOf([&] { empty->Single(TPredicate<int>(is2)); }),
              "EInvalidOpException: This sequence is empty.");
    EXPECT_EQ(MessageOf([&] { list->Single(TPredicate<int>([](const int&) { return false; })); }),
              "EInvalidOpException: No element satisfies the condition in predicate.");
    EXPECT_EQ(MessageOf([&] { list->Single(); }),
              "EInvalidOpException: This sequence contains more than one element.");
    // The default covers only the absent element; several elements are still an error.
    EXPECT_EQ(MessageOf([&] { list->SingleOrDefault(); }),
              "EInvalidOpException: This sequence contains more than one element.");
    EXPECT_EQ(empty->SingleOrDefault(), 0);
    EXPECT_EQ(empty->SingleOrDefault(TPredicate<int>(is2)), 0);
    EXPECT_EQ(MessageOf([&] { empty->First(); }), "EInvalidOpException: First");
    EXPECT_EQ(MessageOf([&] { list->Last(TPredicate<int>([](const int& i) { return i > 5; })); }),
              "EInvalidOpException: Last");
    EXPECT_EQ(list->Last(TPredicate<int>(is2)), 2);
    EXPECT_EQ(empty->FirstOrDefault(7), 7);
    EXPECT_EQ(MessageOf([&] { list->First(TPredicate<int>()); }),
              "EArgumentNilException: EArgumentNullException: predicate");

    EXPECT_EQ(MessageOf([&] { list->ElementAt(3); }),
              "EArgumentOutOfRangeException: EArgumentOutOfRangeException: index");
    EXPECT_EQ(list->ElementAtOrDefault(3), 0);
    // A general sequence: -1 raises before anything is read.
    int reads = 0;
    // The condition accepts everything and counts its calls, which shows how much of the sequence
    // has been read.
    auto counted = list->Where([&](const int&) {
        ++reads;
        return true;
    });
    EXPECT_THROW(counted->ElementAt(-1), EArgumentOutOfRangeException);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(counted->ElementAt(1), 2);
}

TEST(Sequence, MinMaxKeepTheFirstOfEqualExtremes) {
    struct Item {
        int key;
        char tag;
    };
    // Compares keys only, so b and c tie for the minimum and a and d for the maximum; the tag
    // shows which of them was returned.
    auto byKey = [](const Item& a, const Item& b) { return a.key - b.key; };
    auto list = std::make_shared<TList<Item>>(byKey);
    list->AddRange(std::vector<Item>{{3, 'a'}, {1, 'b'}, {1, 'c'}, {3, 'd'}});
    EXPECT_EQ(list->Min().tag, 'b');
    EXPECT_EQ(list->Max().tag, 'a');
    EXPECT_THROW(ListOfItems<int>({})->Max(), EInvalidOpException);
}

TEST(Sequence, EqualsToAllAnyContains) {
    auto a = ListOfItems({1, 2});
    auto b = ListOfItems({1, 2, 3});
    // One list is the beginning of the other, compared both ways, so reaching the end of either
    // side first must count as a difference.
    EXPECT_FALSE(a->EqualsTo(b));
    EXPECT_FALSE(b->EqualsTo(a));
    EXPECT_TRUE(a->EqualsTo(ListOfItems({1, 2})));
    EXPECT_TRUE(ListOfItems<int>({})->EqualsTo(ListOfItems<int>({})));
    EXPECT_THROW(a->EqualsTo(nullptr), EArgumentNilException);
    // On an empty sequence All holds whatever the condition, and Any does not.
    EXPECT_TRUE(ListOfItems<int>({})->All([](const int&) { return false; }));
    EXPECT_FALSE(ListOfItems<int>({})->Any([](const int&) { return true; }));
    EXPECT_TRUE(b->Any([](const int& i) { return i == 3; }));

    int x = 1;
    auto objects = std::make_shared<TList<int*>>();
    objects->Add(&x);
    objects->Add(nullptr);
    EXPECT_TRUE(objects->Contains(nullptr));  // the list searches for a null element
    // With a comparer passed in, a null item is refused, even though the list holds one.
    EXPECT_EQ(MessageOf([&] {
                  objects->Contains(nullptr, [](int* const& p, int* const& q) { return p == q; });
              }),
              "EArgumentNilException: EArgumentNullException: item");
    // Where turns the list into a general sequence, whose Contains refuses null as well.
    auto sequence = objects->Where([](int* const&) { return true; });
    EXPECT_THROW(sequence->Contains(nullptr), EArgumentNilException);
    EXPECT_TRUE(sequence->Contains(&x));
}

TEST(ListEnumerator, BoundsAndLiveView) {
    auto list = ListOfItems({1});
    auto e = list->GetEnumerator();
    EXPECT_THROW(e->GetCurrent(), EArgumentOutOfRangeException);
    EXPECT_THROW(e->Reset(), ENotSupportedException);
    std::vector<int> visited;
    while (e->MoveNext()) {
        visited.push_back(e->GetCurrent());
        // The condition limits this to one append; adding at each step would keep the loop
        // running.
        if (visited.size() == 1) list->Add(2);  // appended during the enumeration: visited
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2}));
}

TEST(List, SortAndSearch) {
    auto list = ListOfItems({5, 3, 9, 3, 1, 8, 2, 7});
    EXPECT_EQ(list->IndexOf(3), 1);
    EXPECT_EQ(list->LastIndexOf(3), 3);
    EXPECT_EQ(list->IndexOf(4), -1);
    list->Sort();
    EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 2, 3, 3, 5, 7, 8, 9}));
    list->Sort([](const int& a, const int& b) { return b - a; });
    EXPECT_EQ(list->ToArray(), (std::vector<int>{9, 8, 7, 5, 3, 3, 2, 1}));
    // Removes only the first of the two 3s, so the count falls from 8 to 7.
    EXPECT_TRUE(list->Remove(3));
    EXPECT_FALSE(list->Remove(4));
    EXPECT_EQ(list->GetCount(), 7);

    auto guids = std::make_shared<TList<TGUID>>();
    const TGUID g = CreateGUID();
    guids->Add(CreateGUID());
    guids->Add(g);
    EXPECT_TRUE(guids->Contains(g));
    EXPECT_EQ(guids->FirstOrDefault([](const TGUID&) { return false; }), GUID_NULL);
}

// The boxed views: the same items as the generic list, seen and changed through TValue.
template <class T>
struct BoxedSample;
// Items are unsorted so that Sort has work to do. Wrong() is a text that reads as a number: it has
// to be refused, not converted to 3.
template <>
struct BoxedSample<int> {
    static std::vector<int> Items() { return {3, 1, 2}; }
    static TValue Wrong() { return TValue(QStringLiteral("3")); }
};
template <>
struct BoxedSample<QString> {
    static std::vector<QString> Items() { return {"c", "a", "b"}; }
    static TValue Wrong() { return TValue(3); }
};

template <class T>
class BoxedView : public ::testing::Test {};
using BoxedTypes = ::testing::Types<int, QString>;
TYPED_TEST_SUITE(BoxedView, BoxedTypes);

TYPED_TEST(BoxedView, SeesAndChangesTheSameItems) {
    using T = TypeParam;
    const std::vector<T> items = BoxedSample<T>::Items();
    auto list = std::make_shared<TList<T>>();
    list->AddRange(items);
    const IListPtr<TValue> boxed = list->AsList();
    const ICollectionPtr<TValue> collection = list->AsCollection();

    EXPECT_EQ(boxed->GetCount(), 3);
    EXPECT_EQ(collection->GetCount(), 3);
    EXPECT_EQ(boxed->GetElementType(), TypeInfoOf<T>());
    EXPECT_EQ(boxed->GetElementType(), list->GetElementType());
    // The view reports the underlying list as its object, and its own AsList returns the view
    // itself without wrapping it again.
    EXPECT_EQ(boxed->AsObject(), list->AsObject());
    EXPECT_EQ(boxed->AsList(), boxed);
    auto e = boxed->GetEnumerator();
    for (const T& item : items) {
        ASSERT_TRUE(e->MoveNext());
        EXPECT_EQ(e->GetCurrent(), detail::Box(item));
    }
    EXPECT_FALSE(e->MoveNext());

    // Changes through one view show in the other.
    boxed->Add(detail::Box(items[1]));
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetItem(3), items[1]);
    // For int the list goes from {3, 1, 2, 1} to {1, 2, 1} with this removal, to {2, 1, 2, 1} with
    // the insertion and to {1, 1, 2, 2} with the sort.
    EXPECT_TRUE(collection->Remove(detail::Box(items[0])));
    EXPECT_EQ(boxed->GetItem(0), detail::Box(items[1]));
    list->Insert(0, items[2]);
    EXPECT_EQ(boxed->IndexOf(detail::Box(items[2])), 0);
    EXPECT_TRUE(boxed->Contains(detail::Box(items[1])));
    EXPECT_EQ(boxed->Min(), detail::Box(std::min({items[0], items[1], items[2]})));
    boxed->Sort();
    const std::vector<T> sorted = list->ToArray();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(boxed->ToList()->GetCount(), list->GetCount());

    std::vector<TValue> seen;
    // A handler set on the view gets the view as sender and boxed items, though the change below
    // is made on the generic list.
    boxed->SetOnChanged([&](IList<TValue>* sender, const TValue& item, TCollectionChangedAction) {
        EXPECT_EQ(sender, boxed.get());
        seen.push_back(item);
    });
    list->Add(items[0]);
    EXPECT_EQ(seen, std::vector<TValue>{detail::Box(items[0])});

    // A box that holds no T: the cast error, and nothing changes.
    const int count = list->GetCount();
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { boxed->Add(BoxedSample<T>::Wrong()); },
             [&] { boxed->SetItem(0, BoxedSample<T>::Wrong()); },
             [&] { boxed->IndexOf(BoxedSample<T>::Wrong()); },
             [&] {
                 // The first box is valid, yet the count must not change: a wrong box anywhere in
                 // the range has to stop the call before anything is added.
                 boxed->AddRange({detail::Box(items[0]), BoxedSample<T>::Wrong()});
             },
             [&] { collection->Remove(TValue()); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EInvalidCast& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8("Ungültige Typumwandlung"));
        }
    }
    EXPECT_EQ(list->GetCount(), count);
    EXPECT_THROW(boxed->ToSet(), EArgumentNilException);  // the library has no set class
}

TEST(BoxedView, ObjectListsBoxTheirPointers) {
    QStringList log;
    Tracked a("a", &log), b("b", &log);
    auto list = std::make_shared<TObjectList<Tracked>>(false);
    list->Add(&a);
    const IListPtr<TValue> boxed = list->AsList();
    boxed->Add(QVariant::fromValue(&b));
    EXPECT_EQ(list->GetItem(1), &b);
    EXPECT_EQ(boxed->GetItem(0).value<Tracked*>(), &a);
    boxed->Add(TValue());  // an empty box is a null object
    EXPECT_EQ(list->GetItem(2), nullptr);
    // An empty box passes for pointers, while the int and QString views above refuse it; a box
    // with a number is refused here as well.
    EXPECT_THROW(boxed->Add(TValue(1)), EInvalidCast);
}
