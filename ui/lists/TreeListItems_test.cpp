/*
 * Checks the tree model in two ways. A randomized run applies the same operation to the model and
 * to a plain reference tree, then walks both side by side and compares structure, flags, IDs,
 * counts and navigation after each step. The fixed scenarios below it pin single results: which
 * change flags are reported and how often, the texts of refusals, sort stability, filters and
 * selection rules. Most of them build the root without a control; one supplies a small host for
 * owner-data mode and focus.
 */
#include "ui/lists/TreeListItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

namespace {

// A plain tree kept beside the model in the randomized test.
struct RefNode {
    QString caption;
    bool hidden = false, expanded = false, selected = false;
    QString id;
    // A plain back link; ownership runs downwards through children. The reference root has no
    // parent, so walks upwards end there.
    RefNode* parent = nullptr;
    std::vector<std::unique_ptr<RefNode>> children;
};

// Holds the model, the reference tree and fRef, which leads from each model item to its node. The
// root list has no entry there and is paired with fRefRoot instead. Each operation in Step has to
// keep all three in agreement, since Check compares them right afterwards.
class RandomModelTest {
public:
    explicit RandomModelTest(unsigned seed) : fRng(seed), fRoot(nullptr) {
        fRoot.OnCompare().Add([](TObject*, TTreeListItemBase* a, TTreeListItemBase* b, int& r) {
            // Compares just the first letter, so "b#3" and "b#7" count as equal. The many ties are
            // what makes an unstable sort show up.
            r = QString::compare(a->Caption().left(1), b->Caption().left(1));
        });
        fRoot.OnChange = [this](TObject*, const TTreeListParts&) { ++fChanges; };
    }

    // Runs the steps; answers an empty text or what went wrong, with the steps so far.
    std::string Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            Step();
            const std::string err = Check();
            // Stops at the first difference; later steps would work on trees that have already
            // drifted apart and report follow-up errors.
            if (!err.empty()) {
                std::ostringstream out;
                out << err << "\nsteps:\n";
                for (const auto& s : fLog) out << "  " << s << "\n";
                return out.str();
            }
            // Trims after the check, so the log holds 40 steps between rounds and a failure report
            // can show 41, the failing one last.
            if (fLog.size() > 40) fLog.erase(fLog.begin());
        }
        return {};
    }

private:
    // Answers 0..n - 1. The guard is needed because a distribution from 0 to -1 is undefined.
    int Rand(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(fRng); }

    std::vector<TTreeListItemBase*> AllItems() {
        std::vector<TTreeListItemBase*> all;
        // Collects parents before children. A std::function is used because the lambda calls
        // itself, and ChildrenIfAny keeps the walk from creating lists in the items it visits.
        std::function<void(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* l) {
            for (TTreeListItemBase* it : *l) {
                all.push_back(it);
                if (it->ChildrenIfAny()) walk(it->ChildrenIfAny());
            }
        };
        walk(&fRoot);
        return all;
    }
    TTreeListItemBase* RandomItem() {
        auto all = AllItems();
        // Draws from the flat list, so each item is equally likely at whatever depth it sits.
        return all.empty() ? nullptr : all[size_t(Rand(int(all.size())))];
    }
    // A list and its reference children.
    std::pair<TTreeListItemsBase*, RefNode*> RandomList() {
        // One draw in three takes the root list, and so does an empty tree. Otherwise Children()
        // creates the list if needed, which also puts items with an empty children list before the
        // checks.
        TTreeListItemBase* it = Rand(3) == 0 ? nullptr : RandomItem();
        if (!it) return {&fRoot, &fRefRoot};
        return {it->Children(), fRef.at(it)};
    }
    // Drops a node and its descendants from fRef and fIds. The model items may already be freed,
    // so the map is searched by node and the item pointers are not followed. The nodes themselves
    // must still be alive, hence callers run this before they release them. An empty id is no key
    // in fIds, so erasing it does nothing.
    void ForgetSubtree(RefNode* n) {
        for (auto it = fRef.begin(); it != fRef.end();) {
            if (it->second == n)
                fIds.erase(n->id), it = fRef.erase(it);
            else
                ++it;
        }
        for (auto& c : n->children) ForgetSubtree(c.get());
    }
    static bool AllAncestorsExpanded(const TTreeListItemBase*) { return true; }
    // The node must have a parent, so the reference root may not be passed.
    static int RefIndex(RefNode* n) {
        auto& v = n->parent->children;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].get() == n) return int(i);
        return -1;
    }
    // Takes the node out and hands its ownership to the caller, who puts it elsewhere for a move
    // or lets it go for a deletion.
    std::unique_ptr<RefNode> Detach(RefNode* n) {
        auto& v = n->parent->children;
        const int i = RefIndex(n);
        // Moved out before the erase, which would otherwise destroy the node along with its slot.
        auto own = std::move(v[size_t(i)]);
        v.erase(v.begin() + i);
        return own;
    }
    void DeselectAllRef() {
        for (auto& [it, n] : fRef) n->selected = false;
    }
    // Walks up from maybeChild. A node counts as part of its own subtree, which covers a move of
    // an item into its own children list.
    bool InSubtree(RefNode* maybeChild, RefNode* n) {
        for (RefNode* p = maybeChild; p; p = p->parent)
            if (p == n) return true;
        return false;
    }

    void Step() {
        std::ostringstream s;
        // Insert has three of the thirteen numbers, so the tree tends to grow against deletion and
        // shrinking. A case that finds nothing to work on returns early and leaves no log entry.
        const int op = Rand(13);
        switch (op) {
            case 0:
            case 1:
            case 2: {  // insert
                auto [list, ref] = RandomList();
                // One more than the count, so that the position behind the last item is drawn too:
                // four items give 0..4.
                const int idx = Rand(list->Count() + 1);
                // A sort letter from a to d and a running number, for example "c#12"; the number
                // keeps captions unique, so a failure text names one item.
                const QString cap = QStringLiteral("%1#%2").arg(QChar('a' + Rand(4))).arg(fNext++);
                TTreeListItemBase* it = list->Insert(idx);
                it->SetCaption(cap);
                auto node = std::make_unique<RefNode>();
                node->caption = cap;
                node->parent = ref;
                // The address is taken before the node is moved below. Moving the unique_ptr does
                // not move the node, so the entry stays right.
                fRef[it] = node.get();
                ref->children.insert(ref->children.begin() + idx, std::move(node));
                s << "insert " << cap.toStdString() << " at " << idx;
                break;
            }
            case 3: {  // delete
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                // Node and caption are fetched before the deletion, because the item cannot be
                // read after it.
                RefNode* n = fRef.at(it);
                s << "delete " << it->Caption().toStdString();
                it->Delete();
                // Has to come before Detach: the pointer that Detach returns is not kept, so the
                // node and its subtree are freed at the end of that statement.
                ForgetSubtree(n);
                Detach(n);
                break;
            }
            case 4: {  // move
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                auto [list, ref] = RandomList();
                RefNode* n = fRef.at(it);
                s << "move " << it->Caption().toStdString() << " into list of "
                  << (ref == &fRefRoot ? std::string("root") : ref->caption.toStdString());
                if (it->Parent() == list) {
                    // The item is already in the list, so a move does not change the count and the
                    // last valid position is Count() - 1.
                    const int to = Rand(list->Count());
                    s << " to " << to;
                    list->Insert(to, it);
                    // Detaching first makes the position count without the item, as Insert does:
                    // in a b c, moving a to 2 gives b c a. The hidden flag stays in this branch.
                    auto own = Detach(n);
                    ref->children.insert(ref->children.begin() + to, std::move(own));
                } else if (InSubtree(ref, n)) {
                    s << " (refused)";
                    // The refusal itself is under test: a missing exception or a different text is
                    // stored in fError, which Check answers before it compares anything. The
                    // reference tree is left alone, so a half-done move would show as well.
                    try {
                        list->Insert(0, it);
                        fError = "move into own subtree not refused";
                    } catch (const Exception& e) {
                        if (e.Message() !=
                            "Unable to move item because destination is a child of it!")
                            fError = "wrong text: " + e.Message().toStdString();
                    }
                } else {
                    const int to = Rand(list->Count() + 1);
                    s << " at " << to;
                    list->Insert(to, it);
                    auto own = Detach(n);
                    // Changing the list makes the item visible again. Expanded state, selection,
                    // ID and children travel along and are therefore not touched here.
                    own->hidden = false;
                    own->parent = ref;
                    ref->children.insert(ref->children.begin() + to, std::move(own));
                }
                break;
            }
            case 5: {  // exchange
                auto [list, ref] = RandomList();
                if (list->Count() < 2) return;
                // Both positions may be the same, and the exchange must then leave the list as it
                // was.
                const int a = Rand(list->Count()), b = Rand(list->Count());
                s << "exchange " << a << " " << b;
                list->Exchange(a, b);
                std::swap(ref->children[size_t(a)], ref->children[size_t(b)]);
                break;
            }
            case 6: {  // expand
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                const bool v = Rand(2);
                s << "expand " << it->Caption().toStdString() << " " << v;
                // Applied to items without children as well; the flag has to be stored there too.
                it->SetExpanded(v);
                fRef.at(it)->expanded = v;
                break;
            }
            case 7: {  // hide
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                // True in two draws of three, so that enough rows stay visible for the navigation
                // checks to have something to walk.
                const bool v = Rand(3) != 0;
                s << "visible " << it->Caption().toStdString() << " " << v;
                it->SetVisible(v);
                fRef.at(it)->hidden = !v;
                break;
            }
            case 8: {  // select
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                const bool v = Rand(3) != 0;
                s << "select " << it->Caption().toStdString() << " " << v;
                // In single selection, choosing a new item drops the old one: with a selected and
                // b chosen, all marks are cleared here and b is set below. Choosing the selected
                // item again, or deselecting, leaves the other marks alone.
                if (v && !fRoot.MultiSelect() && !fRef.at(it)->selected) DeselectAllRef();
                it->SetSelected(v);
                fRef.at(it)->selected = v;
                break;
            }
            case 9: {  // sort
                auto [list, ref] = RandomList();
                const bool up = Rand(2);
                s << "sort " << up;
                list->Sort(up);
                // Recursive, because Sort on one list also sorts the lists below it.
                std::function<void(RefNode*)> sortRef = [&](RefNode* n) {
                    std::stable_sort(
                        n->children.begin(), n->children.end(), [up](const auto& a, const auto& b) {
                            const int c = QString::compare(a->caption.left(1), b->caption.left(1));
                            // Descending turns the comparison round instead of reversing the
                            // result, so ties keep their order: b#1 a#2 b#3 becomes b#1 b#3 a#2,
                            // whereas a reversed ascending sort would give b#3 b#1 a#2.
                            return up ? c < 0 : c > 0;
                        });
                    for (auto& c : n->children) sortRef(c.get());
                };
                sortRef(ref);
                break;
            }
            case 10: {  // ID
                TTreeListItemBase* it = RandomItem();
                if (!it) return;
                // One draw in four clears the ID; the others share six values, id0 to id5, so
                // clashes between items are frequent.
                const QString id = Rand(4) == 0 ? QString() : QStringLiteral("id%1").arg(Rand(6));
                s << "id " << it->Caption().toStdString() << " '" << id.toStdString() << "'";
                RefNode* n = fRef.at(it);
                auto holder = fIds.find(id);
                // A clash needs another holder. Setting an item's own ID once more must succeed
                // and goes to the other branch.
                if (!id.isEmpty() && holder != fIds.end() && holder->second != n) {
                    try {
                        it->SetID(id);
                        fError = "duplicate ID not refused";
                    } catch (const Exception& e) {
                        if (e.Message() != "Item-ID already in use.") fError = "wrong ID text";
                    }
                } else {
                    it->SetID(id);
                    // The old entry goes before the new one is written. When an item gets the ID
                    // it already has, the opposite order would remove the entry just stored.
                    fIds.erase(n->id);
                    n->id = id;
                    if (!id.isEmpty()) fIds[id] = n;
                }
                break;
            }
            case 11: {  // multi-select switch
                const bool v = Rand(2);
                s << "multiselect " << v;
                int sel = 0;
                for (auto& [it, n] : fRef) sel += n->selected;
                // Leaving multi-selection with two or more items selected empties the selection,
                // while a single one survives. The count is taken from the reference before the
                // switch.
                if (!v && fRoot.MultiSelect() && sel > 1) DeselectAllRef();
                fRoot.SetMultiSelect(v);
                break;
            }
            case 12: {  // shrink a list through Count
                auto [list, ref] = RandomList();
                if (list->Count() == 0) return;
                // Below the current count, so this case shrinks the list by at least one item.
                const int n = Rand(list->Count());
                s << "count " << n;
                list->SetCount(n);
                while (int(ref->children.size()) > n) {
                    // Cleared from the maps while the node still exists, as pop_back frees it.
                    ForgetSubtree(ref->children.back().get());
                    ref->children.pop_back();
                }
                break;
            }
        }
        fLog.push_back(s.str());
    }

    // Compares in stages: errors noted by Step, both trees side by side, totals and IDs, and last
    // the navigation. It answers the first difference found, or an empty text.
    std::string Check() {
        if (!fError.empty()) return fError;
        int total = 0, selected = 0;
        std::vector<RefNode*> order;  // visible rows of expanded branches
        std::string err;
        std::function<void(TTreeListItemsBase*, RefNode*, bool)> walk =
            [&](TTreeListItemsBase* list, RefNode* ref, bool shown) {
                // Compared before the loop, since the loop indexes the reference children by model
                // positions and would run past a shorter vector.
                if (list->Count() != int(ref->children.size())) {
                    err = "count differs";
                    return;
                }
                int hidden = 0;
                // The test of err also ends the outer loops once a nested walk has found a
                // difference.
                for (int i = 0; i < list->Count() && err.empty(); ++i) {
                    TTreeListItemBase* it = list->GetItem(i);
                    RefNode* n = ref->children[size_t(i)].get();
                    ++total;
                    // The count comes first because at() would throw for an item the map does not
                    // know.
                    if (fRef.count(it) == 0 || fRef.at(it) != n)
                        err = "item order differs";
                    else if (it->Parent() != list)
                        err = "parent link broken";
                    else if (it->Index() != i || list->IndexOf(it) != i)
                        err = "index broken";
                    else if (it->Caption() != n->caption)
                        err = "caption differs";
                    else if (it->Visible() == n->hidden)
                        err = "visibility differs";
                    else if (it->Expanded() != n->expanded)
                        err = "expanded differs";
                    else if (it->Selected() != n->selected)
                        err = "selection differs";
                    else if (it->ID() != n->id)
                        err = "ID differs";
                    else if (it->HasChildren() != !n->children.empty())
                        err = "children differ";
                    if (!err.empty()) {
                        err += " at " + n->caption.toStdString();
                        return;
                    }
                    hidden += n->hidden;
                    selected += n->selected;
                    // A row is seen when the item is not hidden and each ancestor is both visible
                    // and expanded; shown carries the ancestors' part down.
                    if (shown && !n->hidden) order.push_back(n);
                    // Goes into hidden and collapsed branches too, with shown false: their items
                    // are compared and counted but give no expected row.
                    if (it->ChildrenIfAny())
                        walk(it->ChildrenIfAny(), n, shown && !n->hidden && n->expanded);
                    else if (!n->children.empty())
                        err = "children missing";
                }
                if (err.empty() && list->VisibleCount() != list->Count() - hidden)
                    err = "visible count differs";
            };
        walk(&fRoot, &fRefRoot, true);
        if (!err.empty()) return err;
        if (fRoot.TotalItemCount() != total) return "total item count differs";
        // Guards the bookkeeping of the test itself, so that a slip in Step is not taken for an
        // error of the model.
        if (int(fRef.size()) != total) return "reference map out of step";
        if (fRoot.SelCount() != selected) return "selection dictionary differs";
        // Together with the lookups below, the equal number rules out leftover IDs of deleted or
        // renamed items.
        if (fRoot.GetItemIDs(nullptr) != int(fIds.size())) return "ID count differs";
        for (auto& [id, n] : fIds) {
            TTreeListItemBase* it = fRoot.GetItemByID(id);
            if (!it || fRef.at(it) != n) return "ID lookup differs";
        }
        // Navigation through the visible rows, both ways.
        std::vector<RefNode*> forward;
        // GetFirst has no flag for expanded branches; its third one asks for visible items. The
        // steps after it use the expanded and visible flags, which is how the expected rows were
        // collected.
        for (TTreeListItemBase* it = fRoot.GetFirst(false, false, true); it;
             it = it->GetNextItem(true, false, false, true))
            forward.push_back(fRef.at(it));
        if (forward != order) return "GetNextItem order differs";
        TTreeListItemBase* last = fRoot.GetLast(true, false, true);
        // With no visible row both sides must be nil.
        if ((last ? fRef.at(last) : nullptr) != (order.empty() ? nullptr : order.back()))
            return "GetLast differs";
        std::vector<RefNode*> backward;
        for (TTreeListItemBase* it = last; it; it = it->GetPreviousItem(true, false, false, true))
            backward.push_back(fRef.at(it));
        // The walk started at the last row, so it is turned round before the comparison.
        std::reverse(backward.begin(), backward.end());
        if (backward != order) return "GetPreviousItem order differs";
        return {};
    }

    // The only source of chance here, so a seed fixes the whole sequence of steps.
    std::mt19937 fRng;
    TTreeListItemsRoot fRoot;
    RefNode fRefRoot;
    // Both maps point to nodes without owning them; fRefRoot owns the tree.
    std::unordered_map<TTreeListItemBase*, RefNode*> fRef;
    std::map<QString, RefNode*> fIds;
    std::vector<std::string> fLog;
    std::string fError;
    int fNext = 0;
    int fChanges = 0;
};

TEST(TreeListItemsRandom, ModelMatchesReferenceTreeThroughRandomOperations) {
    // Fixed seeds make a failure repeatable with the same standard library. The generator is
    // defined by the standard but the distribution's results are not, so another library may run
    // other steps.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        RandomModelTest t(seed);
        const std::string err = t.Run(1500);
        // An expectation rather than an assertion, so the remaining seeds still run after a
        // failure.
        EXPECT_TRUE(err.empty()) << "seed " << seed << ": " << err;
    }
}

// ---------------------------------------------------------------------------------------------

struct Counted {
    TTreeListItemsRoot root{nullptr};
    // One entry for each OnChange call: the size tells how often the root reported, the entries
    // with which flags.
    std::vector<TTreeListParts> changes;
    Counted() {
        root.OnChange = [this](TObject*, const TTreeListParts& p) { changes.push_back(p); };
    }
};

TEST(TreeListItems, FlagsCollectedOnceAtOutermostEndUpdateEvenAfterException) {
    Counted c;
    c.root.BeginUpdate();
    for (int i = 0; i < 50; ++i) c.root.Add(QStringLiteral("x"));
    // A change of another kind inside the same bracket: 50 insertions and this one must arrive as
    // one notification.
    c.root.GetItem(3)->SetChecked(true);
    EXPECT_TRUE(c.changes.empty());
    c.root.EndUpdate();
    ASSERT_EQ(c.changes.size(), 1u);
    EXPECT_TRUE(c.changes[0].Contains(TTreeListPart::ItemsSize));
    EXPECT_TRUE(c.changes[0].Contains(TTreeListPart::Repaint));

    c.changes.clear();
    try {
        // The bracket lives inside the try block, so unwinding ends the update before the handler
        // is entered.
        TTreeListRootUpdate update(&c.root);
        c.root.GetItem(0)->SetCaption(QStringLiteral("y"));
        throw Exception(QStringLiteral("boom"));
    } catch (const Exception&) {
    }
    EXPECT_FALSE(c.root.Updating());
    ASSERT_EQ(c.changes.size(), 1u);
    // Compared for equality, not just containment: flags of the first update, such as ItemsSize,
    // must not be left over.
    EXPECT_EQ(c.changes[0], (TTreeListParts{TTreeListPart::Repaint, TTreeListPart::Sort}));
}

TEST(TreeListItems, StableSortKeepsOrderOfEqualKeysBothWays) {
    TTreeListItemsRoot root(nullptr);
    root.OnCompare().Add([](TObject*, TTreeListItemBase* a, TTreeListItemBase* b, int& r) {
        r = int(a->Tag() - b->Tag());
    });
    // Key 1 sits at 1 3 5 9, key 2 at 0 2 6 and key 3 at 4 7 8. The expected orders join these
    // groups upwards or downwards, with each group unchanged inside.
    const int keys[] = {2, 1, 2, 1, 3, 1, 2, 3, 3, 1};
    for (int i = 0; i < 10; ++i) {
        TTreeListItemBase* it = root.Add(QString::number(i));
        it->SetTag(keys[i]);
    }
    struct Case {
        bool up;
        const char* order;
    } cases[] = {{true, "1 3 5 9 0 2 6 4 7 8"}, {false, "4 7 8 0 2 6 1 3 5 9"}};
    for (const Case& c : cases) {
        // Start from the original order each time.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                if (root.GetItem(j)->Caption() == QString::number(i)) root.Move(j, i);
        root.Sort(c.up);
        QStringList got;
        for (TTreeListItemBase* it : root) got << it->Caption();
        EXPECT_EQ(got.join(' ').toStdString(), c.order) << "up " << c.up;
        // Items carry their position, so a sort has to renumber them as well as reorder the list.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(root.GetItem(i)->Index(), i);
    }
    TTreeListItemsRoot plain(nullptr);
    for (int i = 0; i < 5; ++i) plain.Add(QString::number(i));
    // Without a compare event there is no order to apply, so even a descending sort must not
    // reverse the list.
    plain.Sort(false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plain.GetItem(i)->Caption(), QString::number(i));
}

TEST(TreeListItems, MovesRefusedWithTheirTexts) {
    TTreeListItemsRoot a(nullptr), b(nullptr);
    TTreeListItemBase* p = a.Add(QStringLiteral("p"));
    TTreeListItemBase* child = p->Children()->Add(QStringLiteral("c"));
    TTreeListItemBase* other = b.Add(QStringLiteral("o"));
    // Two destinations inside the item's own subtree, one two levels down and one its own children
    // list, and one under another root.
    struct Case {
        TTreeListItemBase* item;
        TTreeListItemsBase* dest;
        const char* text;
    } cases[] = {
        {p, child->Children(), "Unable to move item because destination is a child of it!"},
        {p, p->Children(), "Unable to move item because destination is a child of it!"},
        {other, &a, "Unable to move item because RootItems differ!"},
    };
    for (const Case& c : cases) {
        try {
            c.dest->Add(c.item);
            ADD_FAILURE() << "not refused: " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().toStdString(), c.text);
        }
    }
    // A refusal has to come before any change, so counts and parent links must be as they were in
    // both trees.
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(p->ChildCount(), 1);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(child->Parent(), p->Children());
}

TEST(TreeListItems, MovedHiddenItemBecomesVisible) {
    TTreeListItemsRoot root(nullptr);
    TTreeListItemBase* a = root.Add(QStringLiteral("a"));
    TTreeListItemBase* b = root.Add(QStringLiteral("b"));
    b->SetVisible(false);
    EXPECT_EQ(root.VisibleCount(), 1);
    // The move drops the hidden flag and takes b out of the root's hidden count. The root goes
    // from two items with one hidden to one with none, so its visible count stays 1; a forgotten
    // count would give 0.
    a->Children()->Add(b);
    EXPECT_TRUE(b->Visible());
    EXPECT_EQ(root.VisibleCount(), 1);
    EXPECT_EQ(a->Children()->VisibleCount(), 1);
}

TEST(TreeListItems, InfoSizeChangesRefusedOnFilledList) {
    TTreeListItemsRoot root(nullptr);
    root.SetInfoSize(8);
    root.SetKeyInfoSize(4);
    TTreeListItemBase* it = root.Add();
    // Eight bytes, the size of the info block, so one copy each way fills it exactly.
    const uint64_t v = 0x1122334455667788ull;
    it->SetInfo(&v);
    uint64_t back = 0;
    it->GetInfo(&back);
    EXPECT_EQ(back, v);
    try {
        root.SetInfoSize(16);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTreeListItemsRoot.SetInfoSize: Änderung der "
                                              "Info-Grösse bei gefüllter Liste nicht möglich."));
    }
    try {
        root.SetKeyInfoSize(2);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TTreeListItemsRoot.SetKeyInfoSize: Änderung der Key-Info-Grösse "
                                 "bei gefüllter Liste nicht möglich."));
    }
    // The refused call must leave the size alone; once Clear has emptied the list the same call
    // succeeds.
    EXPECT_EQ(root.InfoSize(), 8);
    root.Clear();
    root.SetInfoSize(16);
    EXPECT_EQ(root.InfoSize(), 16);
}

TEST(TreeListItems, NavigationWithEachFilter) {
    // a, a/a1 (hidden), a/a2 (not selectable), b (collapsed) / b1, c (not focusable)
    TTreeListItemsRoot root(nullptr);
    auto* a = root.Add(QStringLiteral("a"));
    auto* a1 = a->Children()->Add(QStringLiteral("a1"));
    // Add without a factory creates a TTreeListItem, so the cast holds; SetCanSelect is declared
    // there and not in the base class.
    auto* a2 = static_cast<TTreeListItem*>(a->Children()->Add(QStringLiteral("a2")));
    auto* b = root.Add(QStringLiteral("b"));
    b->Children()->Add(QStringLiteral("b1"));
    auto* c = root.Add(QStringLiteral("c"));
    a->SetExpanded(true);
    a1->SetVisible(false);
    a2->SetCanSelect(false);
    root.OnIsFocusAllowed = [c](TObject*, TTreeListItemBase* it, bool& allow) { allow = it != c; };
    const auto walk = [&](bool exp, bool sel, bool foc, bool vis) {
        QStringList out;
        // Starts at the first item without applying the filters to it, which is fine here because
        // a passes all of them.
        for (TTreeListItemBase* it = root.GetItem(0); it; it = it->GetNextItem(exp, sel, foc, vis))
            out << it->Caption();
        return out.join(' ').toStdString();
    };
    // Each row switches on one filter and loses one item or more: expanded drops b1, selectable
    // a2, focusable c, visible a1. With all four set, a and b remain.
    struct Case {
        bool exp, sel, foc, vis;
        const char* order;
    } cases[] = {
        {false, false, false, false, "a a1 a2 b b1 c"}, {true, false, false, false, "a a1 a2 b c"},
        {false, true, false, false, "a a1 b b1 c"},     {false, false, true, false, "a a1 a2 b b1"},
        {false, false, false, true, "a a2 b b1 c"},     {true, true, true, true, "a b"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(walk(k.exp, k.sel, k.foc, k.vis), k.order) << k.exp << k.sel << k.foc << k.vis;
    // Going back from c enters b's children from behind, although b is collapsed, because the
    // expanded filter is off. The next check turns it on and gets b.
    EXPECT_EQ(c->GetPreviousItem(false, false, false, false)->Caption(), "b1");
    EXPECT_EQ(c->GetPreviousItem(true, false, false, false)->Caption(), "b");
    // Skips a2, which is not selectable, and a1, which is hidden, and so reaches the parent a.
    EXPECT_EQ(b->GetPreviousItem(true, true, false, true)->Caption(), "a");
    EXPECT_EQ(root.GetLast(false, false, true)->Caption(), "c");
    EXPECT_EQ(root.GetFirst(true, true, true)->Caption(), "a");
}

TEST(TreeListItems, IdsReusedAndRefused) {
    TTreeListItemsRoot root(nullptr);
    auto* a = root.Add(QStringLiteral("a"));
    auto* b = root.Add(QStringLiteral("b"));
    a->SetID(QStringLiteral("x"));
    EXPECT_THROW(b->SetID(QStringLiteral("x")), Exception);
    EXPECT_EQ(b->ID(), QString());
    // Taking a new ID must release the old one, so that b can have x on the next line.
    a->SetID(QStringLiteral("y"));
    b->SetID(QStringLiteral("x"));
    EXPECT_EQ(root.GetItemByID(QStringLiteral("x")), b);
    EXPECT_EQ(root.GetItemByID(QStringLiteral("y")), a);
    a->Delete();
    EXPECT_EQ(root.GetItemByID(QStringLiteral("y")), nullptr);
    b->SetID(QStringLiteral("y"));
    // Just b's y is left: x was released by b's change and a's entry went with the item.
    EXPECT_EQ(root.GetItemIDs(nullptr), 1);
}

TEST(TreeListItems, ColumnTextsCreateSubItemsOnlyForText) {
    TTreeListItemsRoot root(nullptr);
    auto* it = root.Add(QStringLiteral("c"));
    EXPECT_EQ(it->GetColText(3), QString());
    EXPECT_FALSE(it->HasSubItems());
    // Neither reading a missing column nor writing an empty text to it may create cells.
    it->SetColText(3, QString());
    EXPECT_FALSE(it->HasSubItems());
    it->SetColText(3, QStringLiteral("t"));
    // Column 3 is the third cell, since column 0 is the caption; the two cells before it are
    // created along with it.
    EXPECT_EQ(it->SubItems()->Count(), 3);
    EXPECT_EQ(it->GetColText(3), "t");
    EXPECT_EQ(it->GetColText(0), "c");
}

TEST(TreeListItems, ExpandHideAndSelectionSignals) {
    Counted c;
    auto* leaf = c.root.Add(QStringLiteral("leaf"));
    auto* parent = c.root.Add(QStringLiteral("p"));
    auto* child = parent->Children()->Add(QStringLiteral("c"));
    // The insertions above reported changes of their own, so the record is emptied before the
    // steps that are checked.
    c.changes.clear();
    // No children means no rows to show: the flag is kept but nothing is reported.
    leaf->SetExpanded(true);
    EXPECT_TRUE(leaf->Expanded());
    EXPECT_TRUE(c.changes.empty());
    parent->SetExpanded(true);
    ASSERT_EQ(c.changes.size(), 1u);
    EXPECT_EQ(c.changes[0], TTreeListParts{TTreeListPart::ItemsSize});
    c.root.OnSetExpanded = [](TObject*, TTreeListItemBase*, bool& allow) { allow = false; };
    // The handler says no, so the item stays expanded and the call gives no other sign.
    parent->SetExpanded(false);
    EXPECT_TRUE(parent->Expanded());
    c.root.OnSetExpanded = nullptr;
    parent->SetExpanded(false);
    c.changes.clear();
    child->SetVisible(false);  // inside a collapsed branch
    EXPECT_TRUE(c.changes.empty());
    // The count follows the hiding even though no notification was sent.
    EXPECT_EQ(parent->Children()->VisibleCount(), 0);
    leaf->SetVisible(false);
    ASSERT_EQ(c.changes.size(), 1u);
    EXPECT_EQ(c.changes[0], TTreeListParts{TTreeListPart::ItemsSize});
    child->Delete();
    EXPECT_EQ(parent->ChildCount(), 0);

    // Single selection moves; SiblingOnly refuses another list.
    auto* second = parent->Children()->Add(QStringLiteral("s"));
    leaf->SetVisible(true);
    leaf->SetSelected(true);
    parent->SetSelected(true);
    EXPECT_FALSE(leaf->Selected());
    EXPECT_EQ(c.root.SelCount(), 1);
    c.root.SetMultiSelect(true);
    // The selected parent and leaf share the root list, so both fit. The item named second lives
    // in parent's children list, and its selection is refused without an exception.
    c.root.SetMultiSelectStyle({TTreeMultiSelectStyles::SiblingOnly});
    leaf->SetSelected(true);
    second->SetSelected(true);
    EXPECT_FALSE(second->Selected());
    EXPECT_EQ(c.root.SelCount(), 2);
    static_cast<TTreeListItem*>(second)->SetCanSelect(false);
    EXPECT_FALSE(second->IsSelectable());
    // Deleting a selected item empties its place in the selection.
    leaf->Delete();
    EXPECT_EQ(c.root.SelCount(), 1);
    EXPECT_EQ(c.root.Selected(), parent);
}

TEST(TreeListItems, SelectableRangeBackwardsFromDeeperItemIncludesEnds) {
    TTreeListItemsRoot root(nullptr);
    root.SetMultiSelect(true);
    auto* a = root.Add(QStringLiteral("a"));
    auto* b = root.Add(QStringLiteral("b"));
    auto* b1 = b->Children()->Add(QStringLiteral("b1"));
    auto* b2 = b->Children()->Add(QStringLiteral("b2"));
    b1->SetVisible(false);
    (void)a;
    TTreeListItemBaseList range;
    // Runs upwards from a child to an earlier top-level item: b1 is hidden and drops out, b lies
    // between the ends and belongs to the range.
    root.GetSelectableInRange(b2, a, range);
    QStringList got;
    for (auto* it : range) got << it->Caption();
    EXPECT_EQ(got.join(' '), "b2 b a");
}

TEST(TreeListItems, OwnerDataPlaceholderAndDestroyCheck) {
    // The smallest control that serves this test: it remembers focus and counter, switches
    // owner-data mode on and gives neutral answers otherwise. Declared before the root, it also
    // outlives it.
    struct Host : TTreeListModelHost {
        TTreeListItemBase* FocusedItem() const override { return focused; }
        void SetFocusedItem(TTreeListItemBase* i) override { focused = i; }
        void ScrollToItem(TTreeListItemBase*) override {}
        QRect ItemDisplayRect(TTreeListItemBase*, TDisplayCode) override { return {}; }
        QPoint ItemPositionGet(TTreeListItemBase*) override { return {}; }
        void ItemPositionSet(TTreeListItemBase*, QPoint) override {}
        int IgnoreNotifySelected() const override { return ignore; }
        void SetIgnoreNotifySelected(int v) override { ignore = v; }
        bool OwnerData() const override { return true; }
        bool CompatibilityToListView() const override { return false; }
        bool Destroying() const override { return false; }
        void HandleNeeded() override {}
        TTreeListItemBase* focused = nullptr;
        int ignore = 0;
    } host;
    TTreeListItemsRoot root(&host);
    root.SetCount(3);
    // Three items exist, so position 8 is answered by the placeholder, while position 2 below is a
    // real item.
    EXPECT_EQ(root.GetItem(8)->Index(), 8);
    EXPECT_EQ(root.GetItem(2)->Index(), 2);
    root.GetItem(1)->SetFocused(true);
    EXPECT_EQ(host.focused, root.GetItem(1));
    // Declared after the root, both checks are destroyed before it and can still unregister there.
    TTreeListItemDestroyCheck check(root.GetItem(1));
    TTreeListItemDestroyCheck keep(root.GetItem(0));
    // Deletes the item that is both focused and watched; the check on item 0 must not be
    // triggered.
    root.Delete(1);
    EXPECT_TRUE(check.Destroyed());
    EXPECT_FALSE(keep.Destroyed());
    // Whatever the deletion did to the counter must be undone by the time it returns.
    EXPECT_EQ(host.ignore, 0);
}

}  // namespace
