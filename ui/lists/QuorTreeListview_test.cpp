/*
 * Drives the tree list control through its public calls and events and compares what comes back:
 * captions, tags, menu entries, selection and call counts. A fixture fills a view with tagged
 * groups and parts, tests hang lambdas on the view's events, and the lambdas record their calls in
 * locals that are compared afterwards. Dialog answers are queued before the call that opens the
 * dialog, because that call waits for them. Work that the view puts off, such as enabling buttons
 * after a selection, is checked after a pass of the event loop. A second fixture shows the window
 * so that mouse clicks can reach it.
 */
#include "ui/lists/QuorTreeListview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "cad/files/PraxDLLCallbacks.h"
#include "foundation/Basics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winlabel.h"
#include "ui/forms/winobj.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/TreeListItems.h"
#include "ui/testing/ModalScript.h"

namespace {

// The search goes through all descendants by Qt object name, so the button may sit inside a nested
// panel. It gives null if no TButton has the name, and callers click the result directly, so the
// names passed must match the dialog's object names.
TButton* ButtonNamed(QWidget* form, const char* name) {
    return form->findChild<TButton*>(QString::fromLatin1(name));
}

// Any other window gives an empty string, so a wrong dialog shows up as a text mismatch in the
// comparison that follows.
QString MessageOf(QWidget* w) {
    auto* f = dynamic_cast<TQuorMessageForm*>(w);
    return f ? f->MessageLabel()->Caption() : QString();
}

// Three groups of two parts each; groups tagged 10, 20, 30, parts 11, 12, 21, ...
struct ListFixture : public ::testing::Test {
    void SetUp() override {
        DialogsStart();
        view.resize(300, 300);
        view.AddColumn(QStringLiteral("Name"), 150);
        view.AddColumn(QStringLiteral("Wert"), 100);
        view.SetAutoSave(false);
        for (int g = 1; g <= 3; ++g) {
            TTreeListItemBase* group = view.Items()->Add(QStringLiteral("Gruppe %1").arg(g));
            group->SetTag(g * 10);
            groups.push_back(group);
            for (int p = 1; p <= 2; ++p) {
                TTreeListItemBase* part =
                    group->Children()->Add(QStringLiteral("Teil %1.%2 Fenster").arg(g).arg(p));
                // The filter test relies on this text: its second column has the "weiß" that a
                // search finds, while the caption in the first column has the words "Teil" and
                // "Fenster".
                part->SetColText(1, QStringLiteral("Kiefer weiß"));
                part->SetTag(g * 10 + p);
            }
        }
    }
    TQuorTreeListviewBase view{nullptr};
    // Borrowed pointers to items the view holds. Once the view's list is emptied they no longer
    // name its items, so a test that clears the list must refill this before using it.
    std::vector<TTreeListItemBase*> groups;
};

// Two things decide validity: a handler for the action and the number of selected rows. The table
// shows the second: insert works with 0, 1 or 2 rows, edit and copy need exactly one, delete needs
// at least one.
TEST_F(ListFixture, ActionValidity) {
    EXPECT_EQ(view.ActionCaption(lva_Insert), "&Neuer Eintrag");
    EXPECT_EQ(view.ActionCaption(lva_PasteClipboard), QStringLiteral("&Einfügen"));
    EXPECT_EQ(view.ActionShortcut(lva_CopyClipboard), TShortCut(scCtrl | 'C'));
    // With nothing selected the tag reads -1, so an item tagged -1 could not be told from no
    // selection.
    EXPECT_EQ(view.SelectedTag(), -1);
    for (int a = 0; a < kListviewActionCount; ++a)
        EXPECT_FALSE(view.ActionIsValid(TBaseListviewActions(a), false)) << a;
    view.OnActionInsert = [](TObject*) {};
    view.OnActionEdit = [](TObject*, TTreeListItemBase*) {};
    view.OnActionDelete = [](TObject*, TTreeListItemBase*) {};
    view.OnActionCopy = [](TObject*, TTreeListItemBase*) {};
    // Without multiple selection the table's last case could not hold two selected rows at once.
    view.SetMultiSelect(true);
    const struct {
        int selected;
        bool insert, edit, del, copy;
    } cases[] = {
        {0, true, false, false, false}, {1, true, true, true, true}, {2, true, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Clearing first makes the count in the table the true number of selected rows, whatever
        // the case before it left behind.
        view.Items()->SetSelected(nullptr);
        for (int i = 0; i < c.selected; ++i) groups[size_t(i)]->SetSelected(true);
        EXPECT_EQ(view.ActionIsValid(lva_Insert, true), c.insert);
        EXPECT_EQ(view.ActionIsValid(lva_Edit, true), c.edit);
        EXPECT_EQ(view.ActionIsValid(lva_Delete, true), c.del);
        EXPECT_EQ(view.ActionIsValid(lva_Copy, true), c.copy);
        // The clipboard actions stay invalid although insert, edit, delete and copy have handlers,
        // so they don't borrow their validity from those.
        for (TBaseListviewActions clip : {lva_CutClipboard, lva_CopyClipboard, lva_PasteClipboard})
            EXPECT_FALSE(view.ActionIsValid(clip, true));
    }
    view.Items()->SetSelected(nullptr);
    groups[0]->SetSelected(true);
    EXPECT_EQ(view.SelectedTag(), 10);
    // The handler gets the list's own verdict by reference and has the last word. Insert was valid
    // with one selected row in the table above, so the false below comes from this veto.
    view.OnActionValid = [](TObject*, TTreeListItemBase*, TBaseListviewActions a, bool& v) {
        if (a == lva_Insert) v = false;
    };
    EXPECT_FALSE(view.ActionIsValid(lva_Insert, true));
    // The veto goes away before the next check, so that the read-only setting alone accounts for
    // the result: the four action handlers are still set and a row is still selected.
    view.OnActionValid = nullptr;
    view.SetDontChange(true);
    for (int a = 0; a < kListviewActionCount; ++a)
        EXPECT_FALSE(view.ActionIsValid(TBaseListviewActions(a), false)) << a;
}

// The delete handler runs after a confirmed question, and the test follows three cases: refused,
// confirmed for one item, and confirmed for several marked items.
TEST_F(ListFixture, DeleteConfirmationsAndOrder) {
    std::vector<intptr_t> deleted;
    std::vector<TQuorListViewMultiDeleteInfo> infos;
    view.OnActionDelete = [&](TObject*, TTreeListItemBase* item) {
        deleted.push_back(item->Tag());
        // The info is read inside the handler because it changes from call to call and is back at
        // lmvd_none once the run is over.
        infos.push_back(view.MultideleteInfo());
    };
    int changes = 0;
    view.OnChangeItems = [&](TObject*) { ++changes; };
    view.SetSelected(groups[1]);
    QStringList asked;
    ModalScript script;
    // Answers are used up in the order they are queued: the first run of the action meets "No",
    // the second "Yes".
    script
        .Answer([&](QWidget* w) {
            asked << MessageOf(w);
            ButtonNamed(w, "No")->Click();
        })
        .Answer([&](QWidget* w) {
            asked << MessageOf(w);
            ButtonNamed(w, "Yes")->Click();
        });
    view.ActionRun(lva_Delete);
    EXPECT_TRUE(deleted.empty());
    view.ActionRun(lva_Delete);
    EXPECT_EQ(deleted, (std::vector<intptr_t>{20}));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Eintrag \"Gruppe 2\" wirklich löschen?"),
                                  QStringLiteral("Eintrag \"Gruppe 2\" wirklich löschen?")}));
    // Two runs but one change: the refused delete reports nothing, and neither does selecting the
    // group.
    EXPECT_EQ(changes, 1);

    // Several: one question, children first, the last item of a list first.
    deleted.clear();
    infos.clear();
    view.SetMultiSelect(true);
    view.Items()->SetSelected(nullptr);
    groups[0]->SetSelected(true);
    groups[0]->Children()->GetItem(1)->SetSelected(true);
    groups[2]->SetSelected(true);
    script.Answer([&](QWidget* w) {
        asked << MessageOf(w);
        ButtonNamed(w, "Yes")->Click();
    });
    view.ActionRun(lva_Delete);
    EXPECT_EQ(asked.last(),
              QStringLiteral("Sollen die markierten Einträge wirklich gelöscht werden."));
    // The marked tags are 10, 12 and 30. The last group comes first, giving 30; then inside group
    // 1 the child 12 goes before its parent 10, so a child is handled while its parent is still
    // there.
    EXPECT_EQ(deleted, (std::vector<intptr_t>{30, 12, 10}));
    // The first call of a multiple delete is marked, which lets a handler do something once for
    // the whole run.
    EXPECT_EQ(infos, (std::vector<TQuorListViewMultiDeleteInfo>{lmvd_first, lmvd_remaining,
                                                                lmvd_remaining}));
    EXPECT_EQ(view.MultideleteInfo(), lmvd_none);
    // Without the request nobody is asked.
    view.SetDeleteRequest(false);
    // The script has no answer left, so an unchanged count shows that no dialog was answered
    // during the run.
    const int answered = script.Answered();
    view.ActionRun(lva_Delete);
    EXPECT_EQ(script.Answered(), answered);
}

TEST_F(ListFixture, InsertStopsAtMaxItemsWithOneMessage) {
    int inserts = 0;
    view.OnActionInsert = [&](TObject*) { ++inserts; };
    // The list already holds three groups, so a limit of 3 leaves no room and the insert ends in
    // the message instead of the handler.
    view.SetMaxItems(3);
    QString message;
    ModalScript script;
    script.Answer([&](QWidget* w) {
        message = MessageOf(w);
        ButtonNamed(w, "OK")->Click();
    });
    int key = VK_INSERT;
    view.ProcessActionKey(key, {});
    // The key comes in by reference and 0 means it was used up. A refused insert uses it up too,
    // since the message has dealt with it.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(inserts, 0);
    EXPECT_EQ(script.Answered(), 1);
    EXPECT_EQ(message, QStringLiteral("Es können keine weiteren Einträge hinzugefügt werden."));
    // A limit of 0 means no limit: the same list that refused the insert now lets it through.
    view.SetMaxItems(0);
    key = VK_INSERT;
    view.ProcessActionKey(key, {});
    EXPECT_EQ(inserts, 1);
    // A key whose action is not valid goes on.
    key = VK_RETURN;
    view.ProcessActionKey(key, {});
    EXPECT_EQ(key, VK_RETURN);
}

TEST_F(ListFixture, FilteringFindingAndLoading) {
    TTreeListItemBase* part11 = groups[0]->Children()->GetItem(0);
    // Both words in one cell: shown; spread over two cells: hidden.
    part11->SetColText(1, QStringLiteral("Eiche"));
    // The group is collapsed on purpose, so that finding it expanded below shows that the filter
    // opened it for its matching child.
    groups[0]->SetExpanded(false);
    // The search is split into words that must all occur, in any order and letter case: "fenster
    // TEIL 1.2" finds "Teil 1.2 Fenster". The parent stays visible for its matching child, while
    // group 2 has no "1.2" in any caption and vanishes.
    view.Filtern(ift_filter, QStringLiteral("fenster TEIL 1.2"));
    EXPECT_TRUE(groups[0]->Children()->GetItem(1)->Visible());
    EXPECT_FALSE(part11->Visible());
    EXPECT_TRUE(groups[0]->Visible());
    EXPECT_TRUE(groups[0]->Expanded());
    EXPECT_FALSE(groups[1]->Visible());
    // The first cell of this part holds "1.1" and the second "Eiche". Neither cell has both words,
    // so the item is hidden.
    view.Filtern(ift_filter, QStringLiteral("eiche 1.1"));
    EXPECT_FALSE(part11->Visible()) << "the words stand in different cells";
    // Ignoring letter case doesn't make "SS" equal to "ß": "WEISS" misses "Kiefer weiß", and the
    // next search with "weiß" finds it.
    view.Filtern(ift_filter, QStringLiteral("WEISS"));
    EXPECT_FALSE(groups[1]->Visible());
    view.Filtern(ift_filter, QStringLiteral("weiß"));
    EXPECT_TRUE(groups[1]->Visible());
    view.Filtern(ift_alle, QString());
    EXPECT_TRUE(part11->Visible());
    // An extra filter gets the item and the verdict so far by reference, so it can bring back an
    // item that the normal filter hid.
    view.ExtraFilters().push_back([](TTreeListItemBase* item, bool& v) {
        if (item->Tag() == 22) v = true;
    });
    // This mode hides everything by itself. The extra filter brings back item 22, and its parent,
    // group 2, becomes visible with it, while group 1 stays hidden.
    view.Filtern(ift_keine, QString());
    EXPECT_FALSE(groups[0]->Visible());
    EXPECT_TRUE(groups[1]->Visible());
    EXPECT_TRUE(groups[1]->Children()->GetItem(1)->Visible());
    view.ExtraFilters().clear();
    view.Filtern(ift_alle, QString());

    // The tag search goes below the top level: 21 is the first part of group 2.
    EXPECT_EQ(view.FindTag(21), groups[1]->Children()->GetItem(0));
    EXPECT_EQ(view.FindTag(99), nullptr);
    EXPECT_TRUE(view.SelectTag(30));
    EXPECT_EQ(view.SelectedTag(), 30);
    EXPECT_FALSE(view.SelectTag(99));

    int loads = 0;
    // The nested read inside the handler must return without loading, or loading would call itself
    // without end. The counter stays at 1 to show it.
    view.OnLoad = [&](TObject*) {
        ++loads;
        view.Items()->Add(QStringLiteral("neu"));
        view.LoadedItems();  // a nested read does not load again
    };
    // Asking for a reload empties the list right away but doesn't load. Items() shows the empty
    // list as it is; LoadedItems() runs the load, once, and later reads use the result.
    view.ReloadNeeded();
    EXPECT_EQ(view.Items()->Count(), 0);
    EXPECT_TRUE(view.IsReloadNeeded());
    EXPECT_EQ(view.LoadedItems()->Count(), 1);
    EXPECT_EQ(loads, 1);
    view.LoadedItems();
    EXPECT_EQ(loads, 1);
}

TEST_F(ListFixture, RecordArrayExchange) {
    // The record is copied as raw bytes. Four bytes of number and four of code make 8 with no
    // padding, the size named in the error text below.
    struct TKey {
        int32_t nr;
        char code[4];
    };
    // The key size is set while the list is empty, so the fixture's items have to go first.
    view.Items()->Clear();
    view.Items()->SetKeyInfoSize(int(sizeof(TKey)));
    for (int i = 0; i < 3; ++i) {
        TKey k{(i + 1) * 100, {'A', char('a' + i), 0, 0}};
        view.Items()->Add(QStringLiteral("K%1").arg(i))->SetKeyInfo(&k);
    }
    // The array has room for two of the three records. The -1 and 'x' filling would show a record
    // that was not written; reading stops at two, with 100 and 200, and the third item is left
    // out.
    std::vector<TKey> out(2, TKey{-1, {'x', 'x', 'x', 'x'}});
    view.UpdateArrayVar(std::as_writable_bytes(std::span(out)), sizeof(TKey), 2, nullptr, ud_get);
    EXPECT_EQ(out[0].nr, 100);
    EXPECT_EQ(out[1].nr, 200);
    std::vector<TKey> in = {{7, {}}, {8, {}}, {9, {}}};
    // Writing replaces the list's items with the array's records, except those the callback turns
    // down through its flag. Of 7, 8 and 9 the 8 is dropped, so item 1 holds 9.
    view.UpdateArrayVar(
        std::as_writable_bytes(std::span(in)), sizeof(TKey), 3,
        [](TObject*, std::span<std::byte> e, bool& ok) {
            ok = reinterpret_cast<const TKey*>(e.data())->nr != 8;
        },
        ud_set);
    ASSERT_EQ(view.Items()->Count(), 2);
    TKey k{};
    view.Items()->GetItem(1)->GetKeyInfo(&k);
    EXPECT_EQ(k.nr, 9);
    // The limit takes the array's capacity of 3, not the two items that were kept.
    EXPECT_EQ(view.MaxItems(), 3);
    // A wrong record size is reported and copies nothing.
    QString reported;
    // The hook is shared by the whole program and this lambda refers to a local, so the earlier
    // hook must be put back before the test ends.
    const TErrorReportHook old =
        SetErrorReportHook([&](const QString& proc, const QString& text, const std::exception*) {
            reported = proc + ": " + text;
        });
    // Entries of 4 bytes don't match the 8-byte keys. The array keeps its fives and the list its
    // two items, so the mismatch is caught before anything is copied either way.
    std::vector<int32_t> small(4, 5);
    view.UpdateArrayVar(std::as_writable_bytes(std::span(small)), 4, 4, nullptr, ud_get);
    SetErrorReportHook(old);
    EXPECT_EQ(reported,
              QStringLiteral("TQUORBaseListview.UpdateArrayVar: entsize(4)<>keyinfosize(8)"));
    EXPECT_EQ(small, (std::vector<int32_t>(4, 5)));
    EXPECT_EQ(view.Items()->Count(), 2);
}

TEST_F(ListFixture, PreviewAskedOnceForTheLastOfQuickSelections) {
    TQUORPreview preview(nullptr);
    view.SetPreview(&preview);
    std::vector<intptr_t> asked;
    view.OnNeedPreview = [&](TObject*, TTreeListItemBase* item, TQUORPreview* p, bool&) {
        EXPECT_EQ(p, &preview);
        asked.push_back(item->Tag());
    };
    // Three selections in quick succession leave one request waiting, and it is for the last
    // group: the handler sees 30 and not 10 or 20.
    for (TTreeListItemBase* g : groups) view.SetSelected(g);
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(view.PreviewPending());
    // Firing the timer by hand spares the test a real wait and keeps the result independent of the
    // machine's speed.
    view.PreviewTimerFired();
    EXPECT_EQ(asked, (std::vector<intptr_t>{30}));
    // A preview with its own thread is asked at once.
    preview.SetUseThread(true);
    view.SetSelected(groups[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.back(), 10);
    int cleared = 0;
    view.OnSetNoPreview = [&](TObject*) { ++cleared; };
    // With no item there is nothing to preview: the preview is emptied and the handler for that
    // case is called once.
    view.ShowPreview(nullptr, false);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(preview.Empty());
    // The preview is a local and dies before the fixture's view, so the view lets go of it first.
    view.SetPreview(nullptr);
}

TEST(AreaItems, RowsButtonsAndColumnText) {
    TQuorTreeListviewBase view(nullptr);
    view.SetAutoSave(false);
    view.AddColumn(QStringLiteral("Name"), 150);
    // The factory passed to Add decides the class of the new item. The dynamic_cast below confirms
    // that this static_cast is right.
    auto* area = static_cast<TQuorAreaItem*>(
        view.Items()->Add(QStringLiteral("Profile"), TQuorAreaItem::Factory()));
    ASSERT_NE(dynamic_cast<TQuorAreaItem*>(area), nullptr);
    EXPECT_TRUE(area->Expanded());
    EXPECT_TRUE(area->FullRow());
    auto* inner = static_cast<TQuorAreaItem*>(
        area->Children()->Add(QStringLiteral("Innen"), TQuorAreaItem::Factory()));
    // Each case starts with height 17 and button position 40. A top-level area with a line in the
    // Office2016 or Windows style grows by 10 to 27 and moves its button to 6. The Default style,
    // and an area inside another, grow by 6 to 23 and leave the button alone. Without the line
    // nothing changes.
    const struct {
        TQuorAreaItem* item;
        TVisualItemStyle style;
        bool line;
        int height, buttonLeft;
    } cases[] = {{area, TVisualItemStyle::Office2016, true, 27, 6},
                 {area, TVisualItemStyle::Windows, true, 27, 6},
                 {area, TVisualItemStyle::Default, true, 23, 40},
                 {area, TVisualItemStyle::Windows, false, 17, 40},
                 {inner, TVisualItemStyle::Windows, true, 23, 40}};
    for (const auto& c : cases) {
        c.item->SetStyle(c.style);
        c.item->SetShowLine(c.line);
        // Both values are changed in place, so they start afresh for each case.
        int h = 17, left = 40;
        c.item->AdjustHeight(h);
        c.item->AdjustButtonLeft(left);
        EXPECT_EQ(h, c.height) << int(c.style) << c.line;
        EXPECT_EQ(left, c.buttonLeft) << int(c.style) << c.line;
    }
    EXPECT_FALSE(area->IsCheckable(nullptr));
    area->SetIsCheckable(true);
    EXPECT_TRUE(area->IsCheckable(nullptr));
    // The answer follows the data until it is set explicitly: it turns true once a second column
    // has a text, and setting No overrides that even though the text is still there.
    EXPECT_FALSE(area->ColTextByColumnIndex());
    area->SetColText(1, QStringLiteral("x"));
    EXPECT_TRUE(area->ColTextByColumnIndex());
    area->SetSortColumnTextBySortIndex(TSortColumnTextBySortIndex::No);
    EXPECT_FALSE(area->ColTextByColumnIndex());
}

TEST_F(ListFixture, ButtonsFollowTheActions) {
    TButton edit(nullptr), del(nullptr);
    int edits = 0;
    view.OnActionEdit = [&](TObject*, TTreeListItemBase*) { ++edits; };
    // Attaching a button sets its enabled state at once, with no event pass: edit has a handler
    // but no selected row, delete has no handler.
    view.SetButton(lva_Edit, &edit);
    view.SetButton(lva_Delete, &del);
    EXPECT_FALSE(edit.Enabled()) << "nothing selected";
    EXPECT_FALSE(del.Enabled()) << "no delete event";
    view.SetSelected(groups[1]);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit.Enabled());
    edit.Click();
    EXPECT_EQ(edits, 1);
    // Detaching also takes the click handler off the button, so a later click can't reach the
    // list.
    view.SetButton(lva_Edit, nullptr);
    EXPECT_FALSE(bool(edit.OnClick));
}

// Separators become "-", so one comparison covers the wording, the order and the grouping. A
// submenu appears by its title alone.
QStringList Entries(QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(ListFixture, ContextMenuEntries) {
    view.OnActionInsert = [](TObject*) {};
    view.OnActionEdit = [](TObject*, TTreeListItemBase*) {};
    int runs = 0;
    // The extra entry is tied to the edit action and therefore stands right behind it. The last
    // argument, 5, is handed to the callback: the menu click brings the sum to 5 and Ctrl+P to 10.
    view.ExtraActionAdd(
        QStringLiteral("Drucken"), lva_Edit, [&](TObject*, uintptr_t info) { runs += int(info); },
        nullptr, TShortCut(scCtrl | 'P'), 5);
    view.AllowedViewStyles = {tvsReport, tvsIcon};
    view.SetSelected(groups[0]);
    QMenu menu;
    view.FillContextMenu(&menu, groups[0]);
    EXPECT_EQ(view.ContextMenuItem(), groups[0]);
    // The positions used below count separators too: 3 is "Drucken", 5 is "Eintrag aufklappen" and
    // 9 is "Ansicht". A change to this list shifts them.
    EXPECT_EQ(Entries(menu), (QStringList{QStringLiteral("&Neuer Eintrag"), QStringLiteral("-"),
                                          QStringLiteral("&Bearbeiten"), QStringLiteral("Drucken"),
                                          QStringLiteral("-"), QStringLiteral("Eintrag aufklappen"),
                                          QStringLiteral("Alle Bereiche zuklappen"),
                                          QStringLiteral("Alle Bereiche aufklappen"),
                                          QStringLiteral("-"), QStringLiteral("Ansicht")}));
    menu.actions()[3]->trigger();
    EXPECT_EQ(runs, 5);
    int key = 'P';
    view.ProcessActionKey(key, TShiftState{TShiftStateFlag::ssCtrl});
    EXPECT_EQ(runs, 10);
    menu.actions()[5]->trigger();
    EXPECT_TRUE(groups[0]->Expanded());
    QMenu* styles = menu.actions()[9]->menu();
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(Entries(*styles), (QStringList{QStringLiteral("Liste"), QStringLiteral("Kacheln")}));
    EXPECT_TRUE(styles->actions()[0]->isChecked());
    // A read-only list offers no standard entries.
    view.SetDontChange(true);
    QMenu readOnly;
    view.FillContextMenu(&readOnly, groups[0]->Children()->GetItem(0));
    EXPECT_FALSE(Entries(readOnly).contains(QStringLiteral("&Neuer Eintrag")));
    // The extra entry stays in a read-only list even though the edit action it is tied to is no
    // longer valid.
    EXPECT_TRUE(Entries(readOnly).contains(QStringLiteral("Drucken")));
}

// What a right click on the control shows, delivered through its window as the platform does.
struct ShownFixture : public ListFixture {
    void SetUp() override {
        ListFixture::SetUp();
        view.OnActionEdit = [](TObject*, TTreeListItemBase*) {};
        view.show();
        // Clicks are sent to the native window, so it has to be on screen before a test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.LayoutHandlers();
    }
    // A menu left open would still be the active popup when the next test looks for its own.
    void TearDown() override { CloseMenu(); }
    static QMenu* Shown() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    // The loop is needed because popups can be stacked, as a submenu is on its menu. It is static
    // so that tests without this fixture can use it too.
    static void CloseMenu() {
        while (QWidget* w = QApplication::activePopupWidget()) w->close();
    }
    QPoint OnItem(TTreeListItemBase* item) {
        return view.ClientRectOf(view.ItemDisplayRect(item, drBounds)).center();
    }
    QPoint OnHeader(int x) { return QPoint(x, view.HeaderHandler()->Bounds().center().y()); }
    // A right click at the point of the viewport; the menu it opened, if any.
    QMenu* RightClick(QPoint inViewport) {
        // An open popup would catch the click itself, and an old menu could be taken for the new
        // one.
        CloseMenu();
        // The click goes to the window rather than the viewport, so the point is converted from
        // viewport to view coordinates first.
        QTest::mouseClick(view.windowHandle(), Qt::RightButton, {},
                          view.viewport()->mapTo(&view, inViewport));
        return Shown();
    }
};

TEST_F(ShownFixture, RightClicksShowTheStandardMenuThenTheCallersEntries) {
    std::vector<TTreeListItemBase*> askedFor;
    view.OnAutoPopupItems = [&](TObject* sender, TTreeListItemBase* item, QMenu* menu) {
        EXPECT_EQ(sender, &view);
        askedFor.push_back(item);
        menu->addAction(QStringLiteral("Eigener Eintrag"));
    };
    QMenu* menu = RightClick(OnItem(groups[1]));
    ASSERT_NE(menu, nullptr);
    // There is no insert entry because the fixture sets a handler for edit alone. The handler's
    // own entry comes after the standard ones.
    EXPECT_EQ(Entries(*menu),
              (QStringList{
                  QStringLiteral("&Bearbeiten"), QStringLiteral("-"),
                  QStringLiteral("Eintrag aufklappen"), QStringLiteral("Alle Bereiche zuklappen"),
                  QStringLiteral("Alle Bereiche aufklappen"), QStringLiteral("Eigener Eintrag")}));
    EXPECT_EQ(view.Selected(), groups[1]) << "the right click selected the row";
    EXPECT_EQ(view.ContextMenuItem(), groups[1]);
    // Below the rows: no item, the standard menu without item entries.
    const QRect last = view.ClientRectOf(view.ItemDisplayRect(groups[2], drBounds));
    // A point 30 pixels below the last row hits no item, and the handler is still called, with
    // null, so callers' handlers must expect that.
    menu = RightClick(QPoint(40, last.bottom() + 30));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(askedFor.back(), nullptr);
    EXPECT_EQ(Entries(*menu).last(), QStringLiteral("Eigener Eintrag"));
    EXPECT_FALSE(Entries(*menu).contains(QStringLiteral("Eintrag aufklappen")));
    // The menu key opens it for the selected item.
    CloseMenu();
    view.SetSelected(groups[2]);
    // For a keyboard request the item comes from the selection and not from the point (5, 5) in
    // the event.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          view.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&view, &key);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(askedFor.back(), groups[2]);
    EXPECT_EQ(askedFor.size(), 3u);
}

TEST_F(ShownFixture, OnContextPopupAndTheControlsOwnMenuComeFirst) {
    std::vector<QPoint> asked;
    bool claim = true;
    view.OnContextPopup = [&](TObject*, QPoint at, bool& handled) {
        asked.push_back(at);
        // The flag is captured by reference, so the test can switch from taking the request to
        // passing it on without setting a new handler.
        handled = claim;
    };
    const QPoint at = OnItem(groups[0]);
    EXPECT_EQ(RightClick(at), nullptr) << "the handler took the request";
    ASSERT_EQ(asked.size(), 1u);
    // The handler gets the point in the viewport's coordinates, the same ones the click was
    // computed in.
    EXPECT_EQ(asked[0], at);
    claim = false;
    TPopupMenu own;
    auto* entry = new TMenuItem(&own);
    entry->SetCaption(QStringLiteral("Menü des Steuerelements"));
    own.Items()->Add(entry);
    view.SetPopupMenu(&own);
    // With a menu of its own the standard entries stay out: the control's menu shows.
    QMenu* menu = RightClick(at);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, own.ShownMenu());
    EXPECT_EQ(Entries(*menu), QStringList{QStringLiteral("Menü des Steuerelements")});
    // Unless the caller's OnAutoPopupItems puts entries in the item menu.
    view.OnAutoPopupItems = [](TObject*, TTreeListItemBase*, QMenu* m) {
        m->addAction(QStringLiteral("Nur dies"));
    };
    menu = RightClick(at);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), QStringList{QStringLiteral("Nur dies")});
    // Three right clicks, three questions: this event comes before both the control's own menu and
    // the item menu, whether or not it takes the request.
    EXPECT_EQ(asked.size(), 3u);
    // A menu that goes is let go.
    view.OnAutoPopupItems = nullptr;
    CloseMenu();
    {
        TPopupMenu brief;
        view.SetPopupMenu(&brief);
    }
    EXPECT_EQ(view.PopupMenu(), nullptr);
}

// A tree list that gives each column a menu of its own.
class TColumnMenuList : public TQuorTreeListviewBase {
public:
    using TQuorTreeListviewBase::TQuorTreeListviewBase;
    std::vector<TTreeListColumn*> asked;
    bool fill = false;

protected:
    void DoColumnPopup(TTreeListColumn* column, QMenu* menu, bool& handled) override {
        // The base class runs first, so its own handling is done before this override adds an
        // entry.
        TQuorTreeListviewBase::DoColumnPopup(column, menu, handled);
        asked.push_back(column);
        // The column may be null; then nothing is added and the flag stays as the base class left
        // it.
        if (fill && column) {
            menu->addAction(QStringLiteral("Spalte ") + column->Caption());
            handled = true;
        }
    }
};

TEST(QuorTreeListview, TheHeadersMenuIsAskedPerColumn) {
    TColumnMenuList view(nullptr);
    view.resize(300, 200);
    view.SetAutoSave(false);
    TTreeListColumn* name = view.AddColumn(QStringLiteral("Name"), 150);
    TTreeListColumn* value = view.AddColumn(QStringLiteral("Wert"), 100);
    view.Items()->Add(QStringLiteral("Fenster"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.LayoutHandlers();
    // The columns are 150 and 100 wide, so x = 40 falls in "Name" and x = 200 in "Wert".
    const auto rightClick = [&](int x) {
        ShownFixture::CloseMenu();
        const QPoint p(x, view.HeaderHandler()->Bounds().center().y());
        QTest::mouseClick(view.windowHandle(), Qt::RightButton, {},
                          view.viewport()->mapTo(&view, p));
        return ShownFixture::Shown();
    };
    EXPECT_EQ(rightClick(40), nullptr) << "an empty header menu shows nothing";
    view.SetShowPopupColumnVisibility(true);
    QMenu* menu = rightClick(200);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), (QStringList{QStringLiteral("Name"), QStringLiteral("Wert")}));
    // From here the override adds its entry and sets the flag, and the two column entries of the
    // standard menu give way to it.
    view.fill = true;
    menu = rightClick(200);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), QStringList{QStringLiteral("Spalte Wert")}) << "emptied first";
    EXPECT_EQ(view.asked, (std::vector<TTreeListColumn*>{name, value, value}));
    ShownFixture::CloseMenu();
}

TEST_F(ListFixture, FindAndSelectByInfoAndKeyInfo) {
    // Block sizes are set on an empty list: the fixture's items come again.
    view.Items()->Clear();
    // The comparers below read exactly these sizes: 4 bytes for the number, 8 for the key text.
    view.Items()->SetInfoSize(4);
    view.Items()->SetKeyInfoSize(8);
    groups.clear();
    for (int g = 1; g <= 3; ++g) {
        TTreeListItemBase* group = view.Items()->Add(QStringLiteral("Gruppe %1").arg(g));
        group->SetTag(g * 10);
        groups.push_back(group);
        for (int p = 1; p <= 2; ++p)
            group->Children()->Add(QStringLiteral("Teil %1.%2").arg(g).arg(p))->SetTag(g * 10 + p);
    }
    int32_t tag = 0;
    for (TTreeListItemBase* g : groups) {
        for (TTreeListItemBase* it : {g, g->Children()->GetItem(0), g->Children()->GetItem(1)}) {
            const int32_t info = int32_t(it->Tag()) * 100;
            char key[8] = {};
            // "K" and five digits take six characters plus the terminator, for example "K00011"
            // for tag 11. The zeroed buffer settles the eighth byte, which matters because all
            // eight are compared.
            std::snprintf(key, sizeof key, "K%05d", int(it->Tag()));
            it->SetInfo(&info);
            it->SetKeyInfo(key);
            tag = int32_t(it->Tag());
        }
    }
    ASSERT_EQ(tag, 32);
    int compares = 0;
    // A comparer returns 0 for a match. It gets the item's bytes first and the wanted ones second,
    // and the list itself is the sender.
    const TTreeListItemDataCompareEvent byInt = [&](TObject* sender, const void* mine,
                                                    const void* wanted) {
        EXPECT_EQ(sender, &view);
        ++compares;
        return std::memcmp(mine, wanted, 4);
    };
    const TTreeListItemDataCompareEvent byKey = [](TObject*, const void* mine, const void* wanted) {
        return std::memcmp(mine, wanted, 8);
    };
    // The number stored is the tag times 100, so 2200 belongs to tag 22, the second part of group
    // 2.
    const int32_t child = 2200;
    EXPECT_EQ(view.FindInfo(&child, byInt), groups[1]->Children()->GetItem(1));
    EXPECT_GT(compares, 0);
    const int32_t missing = 4400;
    EXPECT_EQ(view.FindInfo(&missing, byInt), nullptr);
    EXPECT_FALSE(view.SelectInfo(&missing, byInt));
    EXPECT_EQ(view.Selected(), nullptr);
    EXPECT_TRUE(view.SelectInfo(&child, byInt));
    EXPECT_EQ(view.SelectedTag(), 22);
    // The explicit \0 together with the literal's own terminator makes 8 bytes, so the comparer
    // doesn't read past the end.
    EXPECT_EQ(view.FindKeyInfo("K00030\0", byKey), groups[2]);
    EXPECT_TRUE(view.SelectKeyInfo("K00011\0", byKey));
    EXPECT_EQ(view.SelectedTag(), 11);
    EXPECT_FALSE(view.SelectKeyInfo("K99999\0", byKey));
    EXPECT_EQ(view.SelectedTag(), 11) << "a miss leaves the selection";
    // Without a comparer nothing matches, even for a key that was found a moment ago.
    EXPECT_EQ(view.FindKeyInfo("K00011\0", nullptr), nullptr);
}

TEST_F(ListFixture, ArticleInformationEntries) {
    // References marked "K:" count as articles, in either letter case: group 1 gives A1 and A3 and
    // skips "x:A2". Group 2 names two, but the finder doesn't know FEHLT, which leaves one.
    view.OnGetItemReferences = [](TTreeListItemBase* item) {
        return item->Tag() == 10 ? QStringList{QStringLiteral("K:A1"), QStringLiteral("x:A2"),
                                               QStringLiteral("k:A3")}
                                 : QStringList{QStringLiteral("K:A1"), QStringLiteral("K:FEHLT")};
    };
    SetTreeListArticleFinder([](const QString& key) -> std::optional<QString> {
        if (key == QLatin1String("FEHLT")) return std::nullopt;
        return QStringLiteral("Nr. ") + key;
    });
    QStringList told;
    const auto lastOf = [](QMenu& m) { return m.actions().last(); };
    {
        QMenu noHost;
        view.FillContextMenu(&noHost, groups[0]);
        EXPECT_FALSE(Entries(noHost).contains(QStringLiteral("Artikel - Information")))
            << "no callback";
    }
    TPraxDLLCallbacks host;
    host.ContextMenu = [&](const QString& key) {
        told << key;
        return 1;
    };
    SetPraxDLLCallbacks(host);
    QMenu two;
    view.FillContextMenu(&two, groups[0]);
    QMenu* sub = lastOf(two)->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(lastOf(two)->text(), QStringLiteral("Artikel - Information"));
    EXPECT_EQ(Entries(*sub), (QStringList{QStringLiteral("Nr. A1"), QStringLiteral("Nr. A3")}));
    // Entry 1 is A3. The host receives the bare key, without the "k:" in front and without the
    // "Nr. " of the caption.
    sub->actions()[1]->trigger();
    // One article: a single entry with the number in its caption.
    QMenu one;
    view.FillContextMenu(&one, groups[1]);
    EXPECT_EQ(lastOf(one)->text(), QStringLiteral("Artikel - Information: Nr. A1"));
    lastOf(one)->trigger();
    EXPECT_EQ(told, (QStringList{QStringLiteral("A3"), QStringLiteral("A1")}));
    view.SetAllowArticleInfo(false);
    QMenu off;
    view.FillContextMenu(&off, groups[1]);
    EXPECT_FALSE(Entries(off).join(QString()).contains(QStringLiteral("Artikel")));
    // The callbacks and the finder outlast the test, and the callback refers to a local list, so
    // both are taken back here.
    ClearPraxDLLCallbacks();
    SetTreeListArticleFinder(nullptr);
}

TEST_F(ListFixture, InListEditsHandOverTheirKeys) {
    TQuorWinEdit edit(nullptr);
    edit.setText(QStringLiteral("1250"));
    // The text "1250" has caret positions 0 to 4. Down and PageUp go to the list with the caret in
    // the middle; Left goes at 0 and Right at 4, where the caret can't move further. Home stays
    // with the edit even at 0.
    const struct {
        int key, caret;
        bool handed;
    } cases[] = {{Qt::Key_Down, 2, true},  {Qt::Key_PageUp, 2, true}, {Qt::Key_Left, 0, true},
                 {Qt::Key_Left, 2, false}, {Qt::Key_Right, 4, true},  {Qt::Key_Right, 3, false},
                 {Qt::Key_Home, 0, false}};
    for (const auto& c : cases) {
        edit.setCursorPosition(c.caret);
        int key = c.key;
        view.ProcessKey(key, TShiftState{}, &edit);
        EXPECT_EQ(key == 0, c.handed) << c.key << " at " << c.caret;
    }
    // The posted keys move the selection like keys of the control itself.
    view.SetSelected(groups[0]);
    int key = Qt::Key_Down;
    view.ProcessKey(key, TShiftState{}, &edit);
    QCoreApplication::processEvents();
    EXPECT_NE(view.Selected(), groups[0]);
}

TEST_F(ListFixture, WrapperHoldsTheChangeHandlerWhileItLives) {
    int own = 0, watched = 0;
    // This handler has to be set before the wrapper is attached: attaching puts a combined handler
    // in the same event, and assigning later would replace it.
    view.OnChangeItems = [&](TObject*) { ++own; };
    auto wrapper = std::make_unique<TQuorCustomFormWrapper>();
    wrapper->OnComponentChange = [&](TObject*) { ++watched; };
    view.SetWrapper(wrapper.get());
    view.OnChangeItems(&view);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(watched, 1);
    view.SetWrapper(nullptr);
    view.OnChangeItems(&view);
    EXPECT_EQ(watched, 1);
    view.SetWrapper(wrapper.get());
    // The wrapper dies while attached. The view must forget it and get its own handler back, or
    // the next call would reach a destroyed object.
    wrapper.reset();
    EXPECT_EQ(view.Wrapper(), nullptr);
    view.OnChangeItems(&view);
    // Three calls, three counts: attaching twice hasn't chained the view's own handler twice.
    EXPECT_EQ(own, 3);
}

TEST_F(ListFixture, SchemeColoursAndGroupsThatRefuseSelection) {
    EXPECT_EQ(view.ColorBGSelected(), TMerovanColors::TreeSelectedColor());
    EXPECT_EQ(view.ColorBGSelectedFocused(), TMerovanColors::TreeSelectedFocusedColor());
    EXPECT_EQ(view.ColorTextSelected(), TMerovanColors::TreeCaptionTextColor());
    EXPECT_EQ(view.ColorDisabled(), clBtnFace);
    auto* area = static_cast<TQuorAreaItem*>(
        view.Items()->Add(QStringLiteral("Beschläge"), TQuorAreaItem::Factory()));
    // While this is off, selecting the item has no effect; turning it on again lets the same call
    // succeed.
    area->SetCanSelect(false);
    view.SetSelected(area);
    EXPECT_FALSE(area->Selected());
    area->SetCanSelect(true);
    view.SetSelected(area);
    EXPECT_TRUE(area->Selected());
}

TEST(AreaItems, CaptionStaysLeftInARightAlignedFirstColumn) {
    TQuorTreeListviewBase view(nullptr);
    view.SetAutoSave(false);
    TTreeListColumn* first = view.AddColumn(QStringLiteral("Name"), 150);
    auto* area = static_cast<TQuorAreaItem*>(
        view.Items()->Add(QStringLiteral("Profile"), TQuorAreaItem::Factory()));
    QRect r(10, 0, 150, 20);
    bool doDefault = true;
    // With no painter the call just measures. While the column is left-aligned it leaves the work
    // to the default drawing.
    area->DoCustomDrawColumn(nullptr, first, true, r, doDefault);
    EXPECT_TRUE(doDefault) << "left-aligned: the default drawing";
    first->AlignmentContent = taRightJustify;
    area->DoCustomDrawColumn(nullptr, first, true, r, doDefault);
    EXPECT_FALSE(doDefault);
    // In a right-aligned column the rectangle keeps its left edge at 10 and shrinks from 150 to
    // roughly the caption's width.
    EXPECT_EQ(r.left(), 10);
    EXPECT_GT(r.width(), 10);
    EXPECT_LT(r.width(), 150);
    QImage image(160, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    QRect cell(0, 0, 160, 20);
    doDefault = true;
    area->DoCustomDrawColumn(&p, first, false, cell, doDefault);
    p.end();
    // The columns are scanned from left to right, so the last assignment is the rightmost dark
    // one; -1 would mean nothing was drawn.
    int inkRight = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (QColor(image.pixel(x, y)).lightness() < 128) inkRight = x;
    EXPECT_GT(inkRight, 0);
    // The cell is 160 wide, so right-aligned text would end near 160. Ink that ends before 100
    // shows the caption stayed on the left.
    EXPECT_LT(inkRight, 100) << "drawn from the left, not against the right edge";
}

}  // namespace
