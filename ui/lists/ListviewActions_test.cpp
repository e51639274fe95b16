/*
 * Drives the rules of the list view actions first through a fake view held in memory, then through
 * real list views on forms with real key events, clicks and menus. The fake keeps the rows, a set
 * of selected rows and counters. The actions object reads and changes these through the view
 * interface, and the tests compare what is left. Message boxes are answered by scripts queued
 * before the action that opens them. The data clipboard is shared by the whole process, so both
 * fixtures clear it before and after a test. An actions object keeps a reference to its view, so
 * the view has to be built first and outlive it.
 */
#include "ui/lists/ListviewActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <cstring>
#include <functional>
#include <set>

#include "cad/files/StammFileCadBase.h"
#include "foundation/Basics.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QUORBaseListItems.h"
#include "ui/lists/QUORBaseListView.h"
#include "ui/testing/ModalScript.h"

namespace {

// Size of one key block in bytes. Clipboard entries pass only between lists whose key size is
// equal, so the views here share this value and one test departs from it on purpose.
constexpr int kActionKeySize = 8;

// A list view without a window: the model, a selection set and the dialog answers.
struct FakeView : TListviewActionView {
    // Routes the item list's own selection calls into sel, so that a row selected through its item
    // and one selected through the view interface end in the same set. The callbacks hold this, so
    // a view must stay where it was built.
    explicit FakeView(const QString& clipboardBase) : base(clipboardBase) {
        items.OnIsItemSelected = [this](TObject*, TQUORBaseListItem* it, bool& s) {
            s = sel.count(it) > 0;
        };
        items.OnSelectItem = [this](TObject*, TQUORBaseListItem* it) {
            // Single selection is kept here: without the clear, selecting a second row through its
            // item would leave two rows selected.
            if (!multi) sel.clear();
            sel.insert(it);
        };
        items.OnUnSelectItem = [this](TObject*, TQUORBaseListItem* it) { sel.erase(it); };
    }
    TComponent* ActionSender() override { return &component; }
    bool ActionEnabled() const override { return enabled; }
    bool Aktiv() const override { return aktiv; }
    bool IsReadOnly() const override { return readOnly; }
    bool MultiSelect() const override { return multi; }
    // Walks the rows instead of taking the size of sel, so a pointer that a deleted row left
    // behind in the set is not counted.
    int SelCount() override {
        int n = 0;
        for (int i = 0; i < items.count(); ++i) n += sel.count(items.GetItem(i)) > 0;
        return n;
    }
    // Answers the selected row with the lowest index. The set itself is ordered by pointer, so its
    // first element would be an arbitrary row.
    TQUORBaseListItem* Selected() override {
        for (int i = 0; i < items.count(); ++i)
            if (sel.count(items.GetItem(i))) return items.GetItem(i);
        return nullptr;
    }
    TQUORBaseListItems* Items() override { return &items; }
    QString ClipboardBaseName() const override { return base; }
    void BeginUpdate() override { items.BeginUpdate(); }
    void EndUpdate() override { items.EndUpdate(); }
    void BeginPlatformUpdate() override {}
    void EndPlatformUpdate() override {}
    // Counted so that a test can tell one notification per operation from one per row: pasting two
    // rows must give 1.
    void DoChangeItems() override { ++changes; }
    void DeselectAll() override { sel.clear(); }
    // Replaces the selection even with multi-select; null leaves it empty.
    void SetSelected(TQUORBaseListItem* it) override {
        sel.clear();
        if (it) sel.insert(it);
    }
    // Takes the rows as given, without looking at multi, so it can leave several rows selected in
    // a single-select view.
    void SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) override {
        sel = std::set<TQUORBaseListItem*>(rows.begin(), rows.end());
    }
    void ItemChangeNotify(TQUORBaseListItem*) override {}
    void ItemNeedData(TQUORBaseListItem*) override {}
    void ItemMakeVisible(TQUORBaseListItem*, bool) override {}
    bool EditSelectedDlg() override { return false; }
    // Plays the user in the insert dialog: confirms insertAnswers times, then cancels. The
    // cancelled call is counted too, so with insertAnswers at 3 a loop that runs to the cancel
    // leaves dialogs at 4. Tests set dialogs back to 0 before a new run, otherwise the old count
    // would use up the answers.
    bool InsertItemDlg() override {
        ++dialogs;
        if (dialogs > insertAnswers) return false;
        items.Add()->SetText(QStringLiteral("neu %1").arg(dialogs));
        // Enter in the dialog chain must not start an edit.
        int key = VK_RETURN;
        // Once true the flag stays true, so an Enter claimed in any round is still seen after the
        // loop has ended.
        enterClaimedInLoop = enterClaimedInLoop || actions->KeyDown(key, {});
        return true;
    }
    void TakeFocus() override {}
    bool Checkboxes() const override { return checkboxes; }
    bool AutoFavourites() const override { return autoFavourites; }
    TListviewActionConfig& ActionConfig() override { return config; }

    // Numbers rows by the count after adding, so texts and keys start at 1 and carry on from rows
    // already present: two rows added to three become "Fenster 4" and "Fenster 5". After a Clear
    // the numbering starts at 1 again.
    void AddRows(int n) {
        for (int i = 0; i < n; ++i) {
            TQUORBaseListItem* it = items.Add();
            it->SetText(QStringLiteral("Fenster %1").arg(items.count()));
            // The first byte tells the rows apart, the second is a fixed mark and the other six
            // are zero. The number is cut to a byte, so keys repeat from the 257th row on.
            uint8_t key[kActionKeySize] = {uint8_t(items.count()), 0xA5};
            it->SetkeyInfo(key);
        }
    }
    // Takes row indexes from 0 and ignores multi, so a test that selects several rows sets multi
    // itself.
    void Select(std::initializer_list<int> rows) {
        sel.clear();
        for (int r : rows) sel.insert(items.GetItem(r));
    }
    QStringList Texts() {
        QStringList out;
        for (int i = 0; i < items.count(); ++i) out << items.GetItem(i)->Text();
        return out;
    }

    QString base;
    TComponent component;
    TQUORBaseListItems items{nullptr, 0, kActionKeySize};
    std::set<TQUORBaseListItem*> sel;
    TListviewActionConfig config;
    // The defaults describe a usable list: enabled, active, writable, single selection. A test
    // changes only what it is about.
    bool enabled = true, aktiv = true, readOnly = false, multi = false, checkboxes = false;
    bool autoFavourites = false;
    int changes = 0, dialogs = 0, insertAnswers = 0;
    bool enterClaimedInLoop = false;
    // Must be set before a dialog is confirmed, because InsertItemDlg calls KeyDown through it
    // without a null check.
    TQUORListViewActions* actions = nullptr;
};

struct ActionsFixture : ::testing::Test {
    void SetUp() override {
        DialogsStart();
        // A record left by an earlier test in the same process would make paste valid where the
        // tests expect it not to be.
        DataClipboard::Clear();
        view.actions = &actions;
    }
    void TearDown() override { DataClipboard::Clear(); }
    FakeView view{QStringLiteral("TfmKunden:lvKunden")};
    // Declared after view, so it is built from a finished view and destroyed before it.
    TQUORListViewActions actions{view};
};

// Answers an empty string for a window that is not a message form, so an unexpected dialog shows
// up as an empty entry in the list of questions.
QString ActionMessageOf(QWidget* w) {
    auto* f = dynamic_cast<TQuorMessageForm*>(w);
    return f ? f->MessageLabel()->Caption() : QString();
}

// Builds a scripted answer that notes the message and then clicks the button with the given object
// name. The text is read first because the click may end the dialog. The answer keeps a reference
// to asked and the bare pointer button, so the list must outlive the script and the name should be
// a literal.
ModalScript::TAnswer Press(QStringList& asked, const char* button) {
    return [&asked, button](QWidget* w) {
        asked << ActionMessageOf(w);
        w->findChild<TButton*>(QString::fromLatin1(button))->Click();
    };
}

// Insert, edit, delete, copy, cut, clipboard copy, paste.
using TValidity = std::array<bool, kListviewActionCount>;

// Asks with regard to the selection, in the order of the enum, so the result can be compared with
// a row of seven values.
TValidity ValidityOf(TQUORListViewActions& a) {
    TValidity v{};
    for (int i = 0; i < kListviewActionCount; ++i)
        v[size_t(i)] = a.ActionIsValid(TBaseListviewActions(i), true);
    return v;
}

TEST_F(ActionsFixture, ValidityPerState) {
    view.AddRows(3);
    view.multi = true;
    EXPECT_EQ(ValidityOf(actions), TValidity{}) << "nothing to run an action with";
    view.config.AutoItemEdit = true;
    view.config.AutoItemClipboard = true;
    // Gives the copy action something to run; without a handler or a built-in behaviour an action
    // is not valid, as the check above shows.
    view.config.OnCopyAction = [](TObject*, TQUORBaseListItem*) {};
    // Columns follow the order given at TValidity. With two rows selected the expected row is
    // 1,0,1,0,1,1,0: edit and copy need a single row, while delete, cut and clipboard copy take
    // several. Paste is 0 throughout because the clipboard is still empty.
    const struct {
        const char* state;
        std::function<void()> set;
        TValidity expected;
    } cases[] = {
        {"none selected", [&] { view.Select({}); }, {1, 0, 0, 0, 0, 0, 0}},
        {"one selected", [&] { view.Select({1}); }, {1, 1, 1, 1, 1, 1, 0}},
        {"two selected",
         [&] {
             view.Select({0, 2});
         },
         {1, 0, 1, 0, 1, 1, 0}},
        {"DontChange", [&] { view.config.DontChange = true; }, {0, 0, 0, 0, 0, 1, 0}},
        {"IsReadOnly", [&] { view.readOnly = true; }, {0, 0, 0, 1, 0, 1, 0}},
        {"not Aktiv", [&] { view.aktiv = false; }, {0, 0, 1, 1, 1, 1, 0}},
        {"disabled", [&] { view.enabled = false; }, {0, 0, 0, 0, 0, 0, 0}},
        {"OnActionValid refuses delete",
         [&] {
             // The handler receives the answer of the built-in rules and narrows it. Refusing
             // delete does not take cut away: its column stays 1 in the expected row.
             view.config.OnActionValid = [](TObject*, TQUORBaseListItem*, TBaseListviewActions a,
                                            bool& valid) { valid = valid && a != lva_Delete; };
         },
         {1, 1, 0, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Every case starts again from one selected row and the default flags, so a case shows the
        // effect of its own change and not of the one before.
        view.Select({1});
        view.config.DontChange = false;
        view.readOnly = false;
        view.aktiv = true;
        view.enabled = true;
        view.config.OnActionValid = nullptr;
        c.set();
        EXPECT_EQ(ValidityOf(actions), c.expected);
    }
    // Paste needs an acceptable entry in the clipboard; without selection it stays valid.
    view.Select({1});
    // The row must be selected for the copy to have something to take; the selection is dropped
    // afterwards to show that paste does not depend on it.
    actions.RunAction(lva_CopyClipboard);
    view.Select({});
    EXPECT_TRUE(actions.ActionIsValid(lva_PasteClipboard, true));
    EXPECT_TRUE(actions.ActionIsValid(lva_Edit, false)) << "without regard to the selection";
}

TEST_F(ActionsFixture, InsertLoopStopsOnCancelAbortOrLimit) {
    view.config.AutoItemEdit = true;
    int key = VK_INSERT;
    // Two dialogs would be confirmed, so a count of 1 comes from the missing loop setting and not
    // from a cancel.
    view.insertAnswers = 2;
    actions.KeyDown(key, {});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view.dialogs, 1) << "without InsertItemLoop one dialog";

    view.config.InsertItemLoop = true;
    view.dialogs = 0;
    view.insertAnswers = 3;
    actions.RunAction(lva_Insert);
    EXPECT_EQ(view.dialogs, 4) << "three confirmed, the fourth cancelled";
    EXPECT_FALSE(view.enterClaimedInLoop);
    EXPECT_FALSE(actions.IsInInsertItemLoop());

    view.dialogs = 0;
    view.insertAnswers = 100;
    // Four rows exist by now, one from the key and three from the loop. The limit of 7 therefore
    // ends the loop after three more dialogs, although the fake would confirm a hundred.
    view.config.MaxItems = 7;
    actions.RunAction(lva_Insert);
    EXPECT_EQ(view.items.count(), 7);
    EXPECT_EQ(view.dialogs, 3);

    // At the limit: the information only, and no dialog.
    QStringList asked;
    ModalScript script;
    // Queued before the action, since the message opens and has to be answered while RunAction is
    // still running.
    script.Answer(Press(asked, "OK"));
    view.dialogs = 0;
    actions.RunAction(lva_Insert);
    EXPECT_EQ(asked,
              QStringList{QStringLiteral("Es können keine weiteren Einträge hinzugefügt werden.")});
    EXPECT_EQ(view.dialogs, 0);

    // An abort from a handler ends the loop after the current dialog.
    view.config.MaxItems = 0;
    view.dialogs = 0;
    view.config.OnUpdateButtons = nullptr;
    // Confirms without adding a row and never cancels, and its limit is left at 0, so nothing but
    // the abort can end this loop.
    struct Aborting : FakeView {
        using FakeView::FakeView;
        bool InsertItemDlg() override {
            ++dialogs;
            actions->AbortInsertItemLoop();
            return true;
        }
    } aborting{QStringLiteral("x")};
    TQUORListViewActions other(aborting);
    // The overridden dialog calls the abort through this pointer, so it has to be set before the
    // action runs.
    aborting.actions = &other;
    aborting.config.AutoItemEdit = aborting.config.InsertItemLoop = true;
    other.RunAction(lva_Insert);
    EXPECT_EQ(aborting.dialogs, 1);
}

TEST_F(ActionsFixture, DeleteQuestionsAndTheSelectionAfterwards) {
    view.AddRows(5);
    view.config.AutoItemEdit = true;
    QStringList asked;
    ModalScript script;

    // The row's text, then what OnCaptionForDeletion names, then the plain question.
    view.Select({2});
    script.Answer(Press(asked, "No"));
    actions.RunAction(lva_Delete);
    EXPECT_EQ(view.items.count(), 5) << "No keeps the row";
    script.Answer(Press(asked, "Yes"));
    actions.RunAction(lva_Delete);
    EXPECT_EQ(view.Texts(), (QStringList{"Fenster 1", "Fenster 2", "Fenster 4", "Fenster 5"}));
    // Row 2 was deleted and "Fenster 4" moved up to index 2, so the selection stays at the same
    // index and not on the same item.
    EXPECT_EQ(view.Selected(), view.items.GetItem(2)) << "the row that moved up";
    // A text of blanks counts as no text, which leads to the plain question without a name.
    view.items.GetItem(0)->SetText(QStringLiteral("  "));
    view.Select({0});
    script.Answer(Press(asked, "Yes"));
    actions.RunAction(lva_Delete);
    EXPECT_EQ(view.Selected(), nullptr) << "deleting row 0 leaves no selection";
    // Row 0 now reads "Fenster 2", yet the question names "Nr. 7": the callback goes before the
    // row's own text.
    view.config.OnCaptionForDeletion = [](TQUORBaseListItem*) { return QStringLiteral("Nr. 7"); };
    view.Select({0});
    script.Answer(Press(asked, "No"));
    actions.RunAction(lva_Delete);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Eintrag \"Fenster 3\" wirklich löschen?"),
                                  QStringLiteral("Eintrag \"Fenster 3\" wirklich löschen?"),
                                  QStringLiteral("Eintrag wirklich löschen?"),
                                  QStringLiteral("Eintrag \"Nr. 7\" wirklich löschen?")}));

    // Several rows: one question with the count, handlers from the highest row down.
    asked.clear();
    view.config.OnCaptionForDeletion = nullptr;
    view.multi = true;
    view.items.Clear();
    view.AddRows(5);
    // These are "Fenster 1", "Fenster 3" and "Fenster 4". Working from the highest index down
    // keeps the lower indexes valid while rows disappear.
    view.Select({0, 2, 3});
    std::vector<std::pair<QString, TQuorListViewMultiDeleteInfo>> handled;
    // With a handler set, removing the row is the handler's job. Text and multi-delete state are
    // noted first: the item is gone after the Delete, and the state is back at lmvd_none once the
    // action ends.
    view.config.OnDeleteAction = [&](TObject*, TQUORBaseListItem* it) {
        handled.emplace_back(it->Text(), actions.MultideleteInfo());
        view.items.Delete(it);
    };
    // Answers are used in order: the first run gets No and must not reach the handler, the second
    // gets Yes.
    script.Answer(Press(asked, "No")).Answer(Press(asked, "Yes"));
    actions.RunAction(lva_Delete);
    EXPECT_TRUE(handled.empty());
    actions.RunAction(lva_Delete);
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Sollen die 3 markierten Einträge wirklich "
                                                   "gelöscht werden.")));
    using P = std::pair<QString, TQuorListViewMultiDeleteInfo>;
    EXPECT_EQ(handled, (std::vector<P>{{"Fenster 4", lmvd_first},
                                       {"Fenster 3", lmvd_remaining},
                                       {"Fenster 1", lmvd_remaining}}));
    EXPECT_EQ(actions.MultideleteInfo(), lmvd_none);
    EXPECT_EQ(view.Texts(), (QStringList{"Fenster 2", "Fenster 5"}));
    // The highest deleted index was 3, but two rows remain, so the selection falls back to index
    // 1.
    EXPECT_EQ(view.Selected(), view.items.GetItem(1)) << "the highest index, or the last row";

    // Without DeleteRequest nothing is asked.
    view.config.DeleteRequest = false;
    view.Select({0});
    actions.RunAction(lva_Delete);
    EXPECT_EQ(view.Texts(), QStringList{"Fenster 5"});
    // Confirms that the queued answers were used up by the questions above.
    EXPECT_EQ(script.Pending(), 0);
}

TEST_F(ActionsFixture, DataClipboardBetweenTwoLists) {
    view.AddRows(3);
    view.multi = true;
    view.config.AutoItemClipboard = true;
    FakeView other(QStringLiteral("tfmkunden:LVKUNDEN"));  // the same name in another case
    TQUORListViewActions otherActions(other);
    other.config.AutoItemClipboard = true;
    other.config.AutoSelectPastedItems = true;
    // The control name is the same and the form class differs, which is enough to make it another
    // clipboard name.
    FakeView foreign(QStringLiteral("TfmLieferanten:lvKunden"));
    TQUORListViewActions foreignActions(foreign);
    foreign.config.AutoItemClipboard = true;

    EXPECT_FALSE(otherActions.ActionIsValid(lva_PasteClipboard, true));
    view.Select({0, 2});
    int key = 'C';
    actions.KeyDown(key, TShiftState{TShiftStateFlag::ssCtrl, TShiftStateFlag::ssShift});
    EXPECT_EQ(DataClipboard::RecordCount(), 0) << "Ctrl+Shift+C does nothing";
    // Passes the same variable again, so this also relies on the refused call having left the key
    // at 'C' and not consumed it.
    actions.KeyDown(key, TShiftState{TShiftStateFlag::ssCtrl});
    EXPECT_EQ(key, 0);
    // Two rows were copied, but they form one record with two entries.
    EXPECT_EQ(DataClipboard::RecordCount(), 1);
    EXPECT_TRUE(otherActions.HasClipboardEntries());
    EXPECT_EQ(otherActions.GetClipboardEntries().size(), 2u);

    key = 'V';
    otherActions.KeyDown(key, TShiftState{TShiftStateFlag::ssCtrl});
    ASSERT_EQ(other.items.count(), 2);
    // Source rows 0 and 2 must arrive as rows 0 and 1, in their order. The keys are compared byte
    // for byte because they are what the clipboard carries.
    EXPECT_EQ(std::memcmp(other.items.GetItem(0)->KeyInfo(), view.items.GetItem(0)->KeyInfo(),
                          kActionKeySize),
              0);
    EXPECT_EQ(std::memcmp(other.items.GetItem(1)->KeyInfo(), view.items.GetItem(2)->KeyInfo(),
                          kActionKeySize),
              0);
    EXPECT_EQ(other.changes, 1);
    // This view is single-select, and its other ways of selecting keep one row, so two rows can
    // only have come through SelectedRestore.
    EXPECT_EQ(other.sel.size(), 2u) << "the pasted rows are selected";

    // Another form class receives nothing unless OnAutoPasteValid accepts.
    EXPECT_FALSE(foreignActions.ActionIsValid(lva_PasteClipboard, true));
    foreign.config.OnAutoPasteValid = [](TObject*, const QString& name, std::span<std::byte>,
                                         bool& valid) {
        // Replaces the default answer, which is false here because the names differ. The name
        // passed in is that of the list that copied, not of the one that pastes.
        valid = name == QStringLiteral("TfmKunden:lvKunden");
    };
    foreignActions.RunAction(lva_PasteClipboard);
    EXPECT_EQ(foreign.items.count(), 2);

    // A name outside the code page and longer than a short string still finds its rows.
    const QString longName = QStringLiteral("TfmΩ:") + QString(300, QLatin1Char('x'));
    FakeView longA(longName), longB(longName.toUpper());
    TQUORListViewActions longActionsA(longA), longActionsB(longB);
    longA.config.AutoItemClipboard = longB.config.AutoItemClipboard = true;
    longA.AddRows(1);
    longA.Select({0});
    longActionsA.RunAction(lva_CopyClipboard);
    EXPECT_TRUE(longActionsB.HasClipboardEntries());
    // The long-named list has taken over the clipboard, so two rows are copied from view again.
    // The later count of 1 after the cut then shows that a record was replaced.
    view.Select({0, 2});
    actions.RunAction(lva_CopyClipboard);

    // Entries of another size never paste.
    FakeView wide(QStringLiteral("TfmKunden:lvKunden"));
    // Nine bytes against eight: the handler below accepts everything and the names match, so only
    // the size can refuse these entries.
    wide.items.SetKeyInfoSize(kActionKeySize + 1);
    TQUORListViewActions wideActions(wide);
    wide.config.AutoItemClipboard = true;
    wide.config.OnAutoPasteValid = [](TObject*, const QString&, std::span<std::byte>, bool& valid) {
        valid = true;
    };
    EXPECT_FALSE(wideActions.ActionIsValid(lva_PasteClipboard, true));

    // Cut: copy, then the delete action with its question.
    QStringList asked;
    ModalScript script;
    script.Answer(Press(asked, "Yes"));
    // Brings in the built-in delete that the second half of the cut runs.
    view.config.AutoItemEdit = true;
    view.Select({1});
    actions.RunAction(lva_CutClipboard);
    EXPECT_EQ(view.Texts(), (QStringList{"Fenster 1", "Fenster 3"}));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Eintrag \"Fenster 2\" wirklich löschen?")});
    EXPECT_EQ(otherActions.GetClipboardEntries().size(), 1u) << "a copy replaces the record";
}

TEST_F(ActionsFixture, PasteStopsAtMaxItems) {
    view.AddRows(3);
    view.multi = true;
    view.config.AutoItemClipboard = true;
    view.Select({0, 1, 2});
    actions.RunAction(lva_CopyClipboard);
    FakeView target(QStringLiteral("TfmKunden:lvKunden"));
    target.AddRows(4);
    TQUORListViewActions targetActions(target);
    target.config.AutoItemClipboard = true;
    // Four rows and a limit of 5 leave room for one of the three entries.
    target.config.MaxItems = 5;
    QStringList asked;
    ModalScript script;
    // Two messages follow each other, first that the limit is reached and then how many entries
    // were pasted, so two answers are needed.
    script.Answer(Press(asked, "OK")).Answer(Press(asked, "OK"));
    targetActions.RunAction(lva_PasteClipboard);
    EXPECT_EQ(target.items.count(), 5);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Es können keine weiteren Einträge hinzugefügt "
                                                 "werden."),
                                  QStringLiteral("Nur 1 Einträge wurden aus Zwischenablage "
                                                 "eingefügt, da keine weiteren hinzugefügt "
                                                 "werden konnten.")}));
}

TEST_F(ActionsFixture, ContextMenuEntries) {
    view.AddRows(2);
    view.items.SetShowFavourites(true);
    view.autoFavourites = true;
    view.checkboxes = true;
    view.config.AutoItemEdit = true;
    view.config.AutoItemClipboard = true;
    view.autoFavourites = true;
    // An action without a caption gets no menu item, even though edit is valid with one row
    // selected.
    view.config.Captions[lva_Edit].clear();
    view.Select({0});
    // Fills a new menu for each call, so entries of an earlier call cannot mix in, and gives back
    // captions only because the items go with the menu.
    const auto entries = [&] {
        TPopupMenu menu;
        actions.FillContextMenu(&menu);
        QStringList out;
        for (int i = 0; i < menu.Items()->Count(); ++i) out << menu.Items()->Items(i)->Caption();
        return out;
    };
    // A process-wide switch that adds the print and export entries at the end of the menu; it is
    // turned off again below so that later tests do not see them.
    DeveloperWarnings = true;
    // Copy is missing because it has no handler, and paste because the clipboard is empty.
    EXPECT_EQ(entries(),
              (QStringList{"&Neuer Eintrag", "&Löschen", "-", "&Ausschneiden", "&Kopieren", "-",
                           QStringLiteral("Zu den Favoriten hinzufügen"), "Alle markieren",
                           "Alle entmarkieren", "-", "Liste ausdrucken", "-",
                           "Liste als Textdatei exportieren"}));
    DeveloperWarnings = false;
    // For a favourite the menu offers removal instead of adding. The callback can withhold that
    // entry, and without a callback it is offered.
    view.items.GetItem(0)->SetOnlyFavourite(true);
    view.config.OnRemoveFromFavAllowed = [](TQUORBaseListItem*) { return false; };
    EXPECT_FALSE(entries().contains(QStringLiteral("Von den Favoriten entfernen")));
    view.config.OnRemoveFromFavAllowed = nullptr;
    EXPECT_TRUE(entries().contains(QStringLiteral("Von den Favoriten entfernen")));
}

TEST_F(ActionsFixture, TypeAheadAndLookUp) {
    for (const char* t : {"Zarge", "Abdeckung", "abstand", "Bank"}) view.items.Add()->SetText(t);
    view.items.GetItem(3)->SubItems().Add(QStringLiteral("Kiefer weiß"));
    view.config.AutoGotoKey = true;
    // A handled key is set to 0, so the variable is loaded anew before every call. Time is passed
    // in as a number, which lets the test set the pauses exactly.
    int key = 'a';
    actions.KeyPress(key, 1000);
    EXPECT_EQ(key, 0);
    key = 'B';
    // The pauses are 400 ms, so the letters add up to "abs". "ab" still fits "Abdeckung" and
    // "abstand", and the third letter decides for the later row. Case does not matter.
    actions.KeyPress(key, 1400);
    key = 's';
    actions.KeyPress(key, 1800);
    EXPECT_EQ(view.Selected()->Text(), "abstand") << "\"abs\" typed within 500 ms each";
    key = 'B';
    actions.KeyPress(key, 2400);
    EXPECT_EQ(view.Selected()->Text(), "Bank") << "after 600 ms a new search for \"B\"";

    // With -1 the search reaches the sub-items as well: "weiß" stands in the second column of
    // "Bank", in the middle of its text, and the blanks around the search text are ignored.
    view.config.LookUpColumn = -1;
    EXPECT_TRUE(actions.LookUp(QStringLiteral(" weiß ")));
    EXPECT_EQ(view.Selected()->Text(), "Bank");
    view.config.LookUpColumn = 0;
    EXPECT_FALSE(actions.LookUp(QStringLiteral("weiß")));
    // A look-up without a match clears the selection instead of keeping the last hit.
    EXPECT_EQ(view.Selected(), nullptr);
    EXPECT_TRUE(actions.LookUp(QStringLiteral("deck")));
    EXPECT_EQ(view.Selected()->Text(), "Abdeckung");
}

}  // namespace

namespace {

// Two real list views of the same name on two forms of one class, one on another class.
struct RealViewsFixture : ::testing::Test {
    void SetUp() override {
        DialogsStart();
        DataClipboard::Clear();
        for (auto* f : {&formA, &formB}) f->SetBounds(40, 40, 400, 300);
        // Both lists get the same clipboard name, because it is built from the form's class and
        // the control's name and not from the form instance.
        a = Make(&formA, QStringLiteral("lvTeile"));
        b = Make(&formB, QStringLiteral("lvTeile"));
        formA.Show();
        for (int i = 0; i < 3; ++i) {
            TQUORBaseListItem* it = a->Items()->Add();
            it->SetText(QStringLiteral("Teil %1").arg(i + 1));
            // The first byte is the row number from 1, by which the paste test recognises which
            // row arrived.
            const uint8_t key[kActionKeySize] = {uint8_t(i + 1), 0x5A};
            it->SetkeyInfo(key);
        }
        // The rows were put straight into the item list, so the view is told once after the last
        // of them.
        a->ItemsChanged();
    }
    void TearDown() override { DataClipboard::Clear(); }
    // The form is passed as the owner, so the tests never delete the list. Name and key size
    // together decide which lists can exchange rows.
    TQUORListView* Make(TQuorSizedForm* form, const QString& name) {
        auto* v = new TQUORListView(form, form, 0, kActionKeySize);
        v->SetName(name);
        v->SetAutoSave(false);
        v->SetBounds(0, 0, 380, 280);
        v->AddColumn(QStringLiteral("Teil"), 200);
        v->SetAutoItemClipboard(true);
        return v;
    }
    // The library hands keys only to the focused control.
    static void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        w->window()->show();
        w->window()->activateWindow();
        w->setFocus();
        // Activation and focus arrive as events, so they are processed before the focus is checked
        // and the key is sent.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), w);
        QKeyEvent press(QEvent::KeyPress, key, mods);
        // sendEvent handles the key before it returns and does not take the event over, so the
        // event can live on the stack.
        QApplication::sendEvent(w, &press);
    }
    TQuorSizedForm formA{nullptr}, formB{nullptr};
    TQUORListView* a = nullptr;
    TQUORListView* b = nullptr;
};

TEST_F(RealViewsFixture, CopyAndPasteByKeysAndTheMenu) {
    EXPECT_EQ(a->GetClipboardName(), QStringLiteral("TQuorSizedForm:lvTeile"));
    a->SetSelected(a->Items()->GetItem(0));
    a->Items()->GetItem(2)->SetSelected(true);
    ASSERT_EQ(a->SelCount(), 2);
    Key(a, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(b->HasClipboardEntries());
    ASSERT_EQ(b->GetClipboardEntries().size(), 2u);
    // The second entry comes from the third row, whose key starts with 3.
    EXPECT_EQ(uint8_t(b->GetClipboardEntries()[1][0]), 3);

    // The generated menu of the receiving list offers paste; its entry pastes.
    b->PopupContextMenu(QPoint(10, 10));
    TMenuItem* paste = nullptr;
    for (int i = 0; i < b->AutoPopup()->Items()->Count(); ++i)
        if (b->AutoPopup()->Items()->Items(i)->Caption() == QStringLiteral("&Einfügen"))
            paste = b->AutoPopup()->Items()->Items(i);
    // Closes the menu if it is on screen; its items remain and can still be clicked from code.
    if (QMenu* shown = b->AutoPopup()->ShownMenu()) shown->close();
    ASSERT_NE(paste, nullptr);
    paste->Click();
    ASSERT_EQ(b->Items()->count(), 2);
    EXPECT_EQ(b->Items()->GetItem(1)->KeyInfo()[0], 3);

    // Another form class receives nothing.
    TQuorForm other(nullptr);
    TQUORListView* c = Make(&other, QStringLiteral("lvTeile"));
    EXPECT_FALSE(c->ActionIsValid(lva_PasteClipboard, true));
    Key(c, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c->Items()->count(), 0);

    // Delete asks with the count of the rows.
    QStringList asked;
    ModalScript script;
    script.Answer(Press(asked, "No"));
    a->SetAutoItemEdit(true);
    // The two rows selected at the start are still selected, hence the question with the count; No
    // keeps all three rows.
    Key(a, Qt::Key_Delete);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Sollen die 2 markierten Einträge wirklich "
                                                "gelöscht werden.")});
    EXPECT_EQ(a->Items()->count(), 3);
}

}  // namespace

namespace {

// Buttons and menu items bound by their names run the action of that name.
TEST_F(RealViewsFixture, ButtonsAndMenuItemsByTheirNames) {
    TQUORListView* v = a;
    using TBind = std::function<void(TQuorWinBitBtn*, TMenuItem*)>;
    // Two pairs of names are easy to mix up: CopyItem stands for lva_Copy, which works on the
    // item, and plain Copy for lva_CopyClipboard. The checks after the loop pin this down.
    const std::pair<TBaseListviewActions, TBind> names[] = {
        {lva_Insert, [v](auto* b, auto* m) { v->SetButtonInsert(b), v->SetMenuInsert(m); }},
        {lva_Edit, [v](auto* b, auto* m) { v->SetButtonEdit(b), v->SetMenuEdit(m); }},
        {lva_Delete, [v](auto* b, auto* m) { v->SetButtonDelete(b), v->SetMenuDelete(m); }},
        {lva_Copy, [v](auto* b, auto* m) { v->SetButtonCopyItem(b), v->SetMenuCopyItem(m); }},
        {lva_CutClipboard, [v](auto* b, auto* m) { v->SetButtonCut(b), v->SetMenuCut(m); }},
        {lva_CopyClipboard, [v](auto* b, auto* m) { v->SetButtonCopy(b), v->SetMenuCopy(m); }},
        {lva_PasteClipboard, [v](auto* b, auto* m) { v->SetButtonPaste(b), v->SetMenuPaste(m); }},
    };
    for (const auto& [action, bind] : names) {
        auto* button = new TQuorWinBitBtn(&formA);
        auto* item = new TMenuItem(&formA);
        bind(button, item);
        EXPECT_EQ(a->Button(action), button) << action;
        EXPECT_EQ(a->Menu(action), item) << action;
    }
    EXPECT_EQ(a->ButtonCopy(), a->Button(lva_CopyClipboard));
    EXPECT_EQ(a->MenuCopyItem(), a->Menu(lva_Copy));
    // A click on the copy button puts the selected row on the data clipboard.
    a->SetSelected(a->Items()->GetItem(1));
    a->UpdateActionControls();
    TQuorWinBitBtn* copy = a->ButtonCopy();
    copy->SetBounds(0, 285, 80, 10);
    copy->show();
    ASSERT_TRUE(copy->Enabled());
    // Checked just before the click, so that the entries found afterwards can only come from the
    // button.
    EXPECT_FALSE(b->HasClipboardEntries());
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_TRUE(b->HasClipboardEntries());
}

TEST_F(RealViewsFixture, BoundControlsLookUpEditAndEnter) {
    // A bound button follows its action's state and runs it.
    auto* insert = new TQuorWinBitBtn(&formA);
    auto* del = new TQuorWinBitBtn(&formA);
    a->SetButton(lva_Insert, insert);
    a->SetButton(lva_Delete, del);
    a->SetSelected(nullptr);
    EXPECT_FALSE(insert->Enabled()) << "no AutoItemEdit yet";
    EXPECT_FALSE(del->Enabled());
    // Changing a setting refreshes the bound buttons by itself; no update call stands between this
    // line and the check.
    a->SetAutoItemEdit(true);
    EXPECT_TRUE(insert->Enabled());
    EXPECT_FALSE(del->Enabled()) << "nothing selected";
    a->SetSelected(a->Items()->GetItem(1));
    // After a change of the selection the test asks for the refresh explicitly before it reads the
    // button.
    a->UpdateActionControls();
    EXPECT_TRUE(del->Enabled());
    a->SetDontChange(true);
    EXPECT_FALSE(insert->Enabled());
    a->SetDontChange(false);
    delete del;  // the view forgets a freed button
    // The pointer must be null after the button is freed, otherwise the next update would touch a
    // deleted control.
    EXPECT_EQ(a->Button(lva_Delete), nullptr);

    // Typing into the look-up edit selects the first row holding the text.
    auto* edit = new TQuorWinEdit(&formA);
    edit->SetText(QStringLiteral("alt"));
    a->SetLookUpEdit(edit);
    EXPECT_TRUE(edit->Text().isEmpty()) << "assigning clears the edit";
    // Setting the text from code starts the look-up just as typing does; "teil 3" finds "Teil 3"
    // because case is ignored.
    edit->SetText(QStringLiteral("teil 3"));
    EXPECT_EQ(a->GetSelected(), a->Items()->GetItem(2));
    edit->SetText(QStringLiteral("fehlt"));
    EXPECT_EQ(a->GetSelected(), nullptr);

    // Enter opens the edit dialog a moment later (after the key's own handling).
    a->SetSelected(a->Items()->GetItem(0));
    bool opened = false;
    ModalScript script;
    script.Answer([&](QWidget* w) {
        opened = true;
        w->close();
    });
    Key(a, Qt::Key_Return);
    // The edit starts from a timer after the key has returned, so the test keeps the event loop
    // running until the dialog was answered, for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(opened, 5000);
}

}  // namespace

namespace {

TEST_F(RealViewsFixture, ToolbarFollowsThePresentActions) {
    auto* bar = new TWinControl(&formA);
    bar->SetParent(&formA);
    a->SetToolbar(bar);
    const auto captions = [&] {
        QStringList out;
        // Collects the children of the bar, hidden ones and those waiting for deletion included,
        // so a button left over from an earlier build would spoil the comparison.
        for (TQuorWinSpeedButton* b : bar->findChildren<TQuorWinSpeedButton*>())
            out << b->Caption();
        return out;
    };
    // Nothing is selected here, yet cut and copy have buttons: the toolbar goes by whether an
    // action is present, without regard to the selection.
    EXPECT_EQ(captions(), (QStringList{"&Ausschneiden", "&Kopieren"}))
        << "the clipboard actions; paste has nothing to paste";
    a->OnCopyAction = [](TObject*, TQUORBaseListItem*) {};
    a->UpdateActionControls();
    // The new button stands before the older two, so the buttons follow the order of the actions
    // and not the order in which they became available.
    EXPECT_EQ(captions(), (QStringList{"Eintrag &kopieren", "&Ausschneiden", "&Kopieren"}));
}

}  // namespace

namespace {

TEST_F(RealViewsFixture, ProcessKeyMovesTheListFromAnEdit) {
    auto* edit = new TQuorWinEdit(&formA);
    edit->SetParent(&formA);
    a->SetLookUpKeyProcess(true);
    a->SetLookUpEdit(edit);
    a->SetSelected(a->Items()->GetItem(0));
    formA.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    int key = VK_DOWN;
    // Called directly while the edit has the focus. The arrow moves the list from row 0 to row 1
    // and is set to 0, so the edit does not act on it too.
    a->ProcessKey(key, {});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(a->GetSelected(), a->Items()->GetItem(1));
    key = 'X';
    a->ProcessKey(key, {});
    EXPECT_EQ(key, 'X') << "only the paging and arrow keys go over";
}

}  // namespace

namespace {

// A master-data file whose drawing archive holds every drawing it is asked for, or none.
struct DrawingFile : tStammFileCadBase {
    bool has = true;
    // An empty stream already counts as a drawing; null alone means there is none. The caller owns
    // the stream.
    std::unique_ptr<TStream> SearchCadStream(const ICadSearchInfoPtr&) override {
        return has ? std::make_unique<TMemoryStream>() : nullptr;
    }
};

TEST_F(RealViewsFixture, CadEntryForAnItemWithADrawing) {
    DrawingFile file;
    TQUORBaseListItem* item = a->Items()->GetItem(0);
    item->SetStammfileForCad(&file);
    item->SetCadSearchRec(NewCadSearchInfo());
    item->CadSearchRec()->SetNummer("4711");
    item->CadSearchRec()->SetSearchType(csrst_Kfm);
    bool aux = true;
    a->OnItemFindCad = [&](TObject*, TQUORBaseListItem*, bool& isAux, const ICadSearchInfoPtr&) {
        isAux = aux;
    };
    QStringList notices;
    // The hook keeps a reference to the local list, so it has to be removed before the test
    // returns.
    SetUserNoticeHook([&](const QString& text, int) { notices << text; });
    a->SetSelected(item);
    // Opens the menu anew on each call, because whether the entry exists is decided while the menu
    // is built. The item it answers is used before the next call.
    const auto cadEntry = [&]() -> TMenuItem* {
        a->PopupContextMenu(QPoint(5, 5));
        if (QMenu* shown = a->AutoPopup()->ShownMenu()) shown->close();
        for (int i = 0; i < a->AutoPopup()->Items()->Count(); ++i)
            if (a->AutoPopup()->Items()->Items(i)->Caption() == "Im CAD bearbeiten/anzeigen")
                return a->AutoPopup()->Items()->Items(i);
        return nullptr;
    };
    TMenuItem* entry = cadEntry();
    ASSERT_NE(entry, nullptr);
    // With isAux set, the click gives a notice with the item's number instead of opening a
    // drawing.
    entry->Click();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Das Hilfsprofil 4711 hat keine eigene "
                                                  "CAD-Zeichnung, sondern besteht aus mehreren "
                                                  "Einzelteilen.")});
    file.has = false;
    EXPECT_EQ(cadEntry(), nullptr) << "no drawing, no entry";
    SetUserNoticeHook(nullptr);
}

}  // namespace

namespace {

TEST_F(RealViewsFixture, AssignedMenuGetsTheAutoPopupEntriesOnce) {
    TPopupMenu own(&formA);
    auto* mine = new TMenuItem(&own);
    mine->SetCaption(QStringLiteral("Eigener Eintrag"));
    own.Items()->Add(mine);
    a->SetPopupMenu(&own);
    int calls = 0;
    a->OnAutoPopup = [&](TObject*, TQUORBaseListItem*, TPopupMenu* menu) {
        // The running number in the caption tells an entry added for this popup from one left over
        // from the last.
        ++calls;
        auto* extra = new TMenuItem(menu);
        extra->SetCaption(QStringLiteral("Zusatz %1").arg(calls));
        menu->Items()->Add(extra);
    };
    const auto captions = [&] {
        QStringList out;
        for (int i = 0; i < own.Items()->Count(); ++i) out << own.Items()->Items(i)->Caption();
        if (QMenu* shown = own.ShownMenu()) shown->close();
        return out;
    };
    a->PopupContextMenu(QPoint(5, 5));
    EXPECT_EQ(captions(), (QStringList{"Eigener Eintrag", "Zusatz 1"}));
    a->PopupContextMenu(QPoint(5, 5));
    EXPECT_EQ(captions(), (QStringList{"Eigener Eintrag", "Zusatz 2"}))
        << "last time's entries leave the menu";
    // Without a handler the menu is neither cleared nor refilled, so "Zusatz 2" from the previous
    // popup stays in it.
    a->OnAutoPopup = nullptr;
    a->PopupContextMenu(QPoint(5, 5));
    EXPECT_EQ(captions(), (QStringList{"Eigener Eintrag", "Zusatz 2"})) << "shown unchanged";
}

}  // namespace
