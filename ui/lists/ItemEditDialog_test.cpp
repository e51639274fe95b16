/*
 * Runs the generated item edit dialog of the list view and the tree list view under gtest and
 * checks rows, selection and stored records afterwards. A test adds columns, fills rows from them,
 * queues an answer in a ModalScript and then makes the call that opens the dialog; the answer has
 * to be queued first, because that call returns when the dialog has ended. Answers find the
 * generated controls by name: "TQuorEdit" plus the column index, the TQUORBASELISTVIEW_ names for
 * the buttons laid over the row, "OK" and "Abbrechen" in the separate window. The kind rule is
 * tested on bare requests, without a list.
 */
#include "ui/lists/ItemEditDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "foundation/Basics.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorDialogForm.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QUORBaseListView.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListItemEditor.h"
#include "ui/lists/TreeListItems.h"
#include "ui/testing/ModalScript.h"

namespace {

// Size in bytes of the KeyInfo block. The item collection, the view and the lookups of stored
// records take the same value and have to agree on it.
constexpr int kKeySize = 8;

class TTestListView : public TQUORBaseListView {
public:
    using TQUORBaseListView::TQUORBaseListView;

protected:
    std::unique_ptr<TQUORBaseListItems> CreateListItems() override {
        return std::make_unique<TQUORBaseListItems>(this, 0, kKeySize);
    }
};

// A form with a list view of three rows; columns as each test sets them.
struct DialogFixture : ::testing::Test {
    // The last-record stores are emptied first so that a record left by another test cannot
    // prefill a dialog here. The two names set below are the key under which FromLast records are
    // looked up later.
    void SetUp() override {
        DialogsStart();
        ClearAllLastStores();
        form.SetName(QStringLiteral("fmKunden"));
        form.SetBounds(50, 50, 640, 300);
        view->SetName(QStringLiteral("lvKunden"));
        view->SetParent(&form);
        view->SetBounds(0, 0, 620, 260);
        view->Init();
        view->SetKeyInfoSize(kKeySize);
        view->SetAutoSave(false);
        view->SetAutoItemEdit(true);
        form.Show();
    }
    // Call this after the columns are added, since the number of sub items comes from
    // ColumnCount(). Sub item c - 1 belongs to column c: with four columns the second row reads
    // "Fenster 2", "2.1", "2.2", "2.3".
    void Rows(int n) {
        for (int i = 0; i < n; ++i) {
            TQUORBaseListItem* it = view->Items()->Add();
            it->SetText(QStringLiteral("Fenster %1").arg(i + 1));
            it->SetColCount(view->ColumnCount() - 1);
            for (int c = 1; c < view->ColumnCount(); ++c)
                it->SubItems().SetStrings(c - 1, QStringLiteral("%1.%2").arg(i + 1).arg(c));
        }
        view->ItemsChanged();
    }
    // Goes by the item's sub items and not by visible columns, so the text of a hidden column is
    // part of the result.
    QStringList Row(int i) {
        TQUORBaseListItem* it = view->Items()->GetItem(i);
        QStringList out{it->Text()};
        for (int c = 0; c < it->SubItems().Count(); ++c) out << it->SubItems()[c];
        return out;
    }
    // The form stands before the view because members are initialised in this order and the view's
    // initialiser takes the form's address.
    TQuorSizedForm form{nullptr};
    TTestListView* view = new TTestListView(&form);
};

// Searches the whole tree of children below w and compares the component's Name(). The result is
// null when nothing matches, so an answer that cannot be sure of its dialog form checks it before
// use.
template <class T>
T* Named(QWidget* w, const QString& name) {
    for (T* c : w->findChildren<T*>())
        if (c->Name() == name) return c;
    return nullptr;
}

QStringList LabelTexts(QWidget* w) {
    QStringList out;
    for (TQuorWinLabel* l : w->findChildren<TQuorWinLabel*>()) out << l->Caption();
    return out;
}

// Calls the rule directly with made-up widths. The pairs 400/399 and 200/199 pin the boundary: a
// sum equal to the client width still fits. An explicit Extern or InList wins over both the widths
// and a set OnCreateDialog.
TEST(ItemEditDialogKind, TheKindRule) {
    const auto request = [](TItemEditFlavour f, TQuorAutoEditDlgType kind, std::vector<int> widths,
                            bool createDialog) {
        TItemEditRequest r;
        r.Flavour = f;
        r.Kind = kind;
        for (int w : widths) {
            TItemEditColumn c;
            c.Width = w;
            r.Columns.push_back(c);
        }
        // A callback that does nothing is enough: three columns of 50 at a width of 2000 change
        // from the separate window to the in-list form just because one is set.
        if (createDialog) r.OnCreateDialog = [](auto...) {};
        return r;
    };
    using K = TQuorAutoEditDlgType;
    const auto L = TItemEditFlavour::ListView, T = TItemEditFlavour::TreeList;
    const struct {
        TItemEditFlavour flavour;
        K kind;
        std::vector<int> widths;
        bool createDialog;
        int clientWidth;
        bool ext;
    } cases[] = {
        {L, K::Auto, {100, 100}, false, 400, false},  // each counts at least 200: 400 fits
        {L, K::Auto, {100, 100}, false, 399, true},
        {L, K::Auto, {250, 100}, false, 499, true},     // the second counts as wide as the first
        {L, K::Auto, {50, 50, 50}, false, 2000, true},  // three columns
        {L, K::Auto, {50, 50, 50}, true, 2000, false},  // OnItemCreateDialog: in the list
        {L, K::Extern, {50}, true, 2000, true},
        {L, K::InList, {50, 50, 50}, false, 10, false},
        {T, K::Auto, {100, 100}, false, 200, false},  // summed widths only
        {T, K::Auto, {100, 100}, false, 199, true},
        {T, K::Auto, {50, 50, 50}, false, 2000, true},
        {T, K::Auto, {50, 50, 50}, true, 2000, false},
    };
    for (const auto& c : cases) {
        // The cases share one expectation line, so the trace is what tells which of them failed.
        SCOPED_TRACE(testing::Message() << int(c.flavour) << " " << int(c.kind) << " "
                                        << c.widths.size() << " " << c.clientWidth);
        const TItemEditRequest r = request(c.flavour, c.kind, c.widths, c.createDialog);
        EXPECT_EQ(ItemEditDialogIsExtern(r, c.clientWidth), c.ext);
    }
}

// A handler that shows its texts in capitals, edits through a check box and prepares its column.
struct UpperHandler : IColumnEditHandler, IColumnInitialize {
    void GetDisplayText(TQUORBaseListItem*, QString& text) override { text = text.toUpper(); }
    // The check box gets the dialog as its owner. The test reads the pointer just while the dialog
    // is being answered.
    TControl* CreateEditControl(TQuorSizedDialogForm* dialog) override {
        return box = new TQuorWinCheckbox(dialog);
    }
    // Records the direction of each call and accepts, since a result of false would count as a
    // refusal.
    void UpdateValues(tUpdateDir dir, TQUORBaseListItem*, bool& result,
                      std::span<std::byte>) override {
        directions.push_back(dir);
        result = true;
    }
    void EditFinished() override { ++finished; }
    void InitializeColumn(int column) override { initialized.push_back(column); }
    TQuorWinCheckbox* box = nullptr;
    std::vector<tUpdateDir> directions;
    std::vector<int> initialized;
    int finished = 0;
};

// Follows one handler through its whole life: column preparation, display text, editor, record
// cycle and close. The test keeps its own shared pointer so that it can read the handler's
// counters after the dialog is gone.
TEST_F(DialogFixture, ColumnHandlerSuppliesTheEditorAndTakesPartInTheRecord) {
    view->AddColumn(QStringLiteral("Name"), 150);
    auto handler = std::make_shared<UpperHandler>();
    view->AddColumn(QStringLiteral("  Aktiv"), 120, handler);
    view->InitializeColumns();
    EXPECT_EQ(handler->initialized, std::vector<int>{1});
    Rows(1);
    view->ItemNeedData(view->Items()->GetItem(0));
    EXPECT_EQ(Row(0)[1], "1.1") << "digits stay";
    // Sub item 0 is column 1, the handler's column. ItemNeedData then passes the text through
    // GetDisplayText and the result lands in the item itself, which is where Row reads it.
    view->Items()->GetItem(0)->SubItems().SetStrings(0, QStringLiteral("ja"));
    view->ItemNeedData(view->Items()->GetItem(0));
    EXPECT_EQ(Row(0)[1], "JA");
    view->SetSelected(view->Items()->GetItem(0));
    ModalScript script;
    script.Answer([&](QWidget* w) {
        // The answer returns void, so the comma expression records the failure, closes the dialog
        // and returns in one go. Without the close the modal call would go on waiting.
        if (!handler->box) return ADD_FAILURE(), w->close(), void();
        EXPECT_EQ(handler->box->Caption(), "Aktiv") << "the caption without leading blanks";
        EXPECT_EQ(Named<TQuorEdit>(w, QStringLiteral("TQuorEdit1")), nullptr);
        // In the list view's rule both columns count as 200, together 400, which fits a list 620
        // wide. The dialog is therefore laid over the row and its OK button has this name.
        Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_OK"))->Click();
    });
    EXPECT_TRUE(view->EditSelectedDlg());
    EXPECT_FALSE(handler->directions.empty()) << "the record cycle asks the handler";
    EXPECT_EQ(handler->finished, 1);
    EXPECT_EQ(Row(0)[1], "JA") << "a handler's editor is not written back";
}

// Covers a whole insert in the in-list form: an empty new row, editors over their cells, and the
// typed texts arriving in the row after OK.
TEST_F(DialogFixture, InListInsertWritesTheDefaultEditsBack) {
    view->AddColumn(QStringLiteral("Name"), 150);
    view->AddColumn(QStringLiteral("Maß"), 120);
    Rows(2);
    // Shows that the answer got past its checks; expectations inside an answer that did not run
    // would go unnoticed.
    bool sawForm = false;
    ModalScript script;
    script.Answer([&](QWidget* w) {
        auto* dlg = dynamic_cast<TQuorSizedDialogForm*>(w);
        auto* e0 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit0"));
        auto* e1 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit1"));
        auto* ok = Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_OK"));
        // The pointers are used right below, so a dialog of the wrong form is reported and closed
        // here instead of being dereferenced.
        if (!dlg || !e0 || !e1 || !ok) {
            ADD_FAILURE() << "not the in-list dialog";
            return w->close(), void();
        }
        sawForm = true;
        EXPECT_EQ(dlg->BorderStyle(), bsNone) << "laid over the row";
        EXPECT_EQ(view->Editform(), dlg);
        EXPECT_TRUE(view->EditListitemIsInsert());
        EXPECT_TRUE(e0->Text().isEmpty()) << "a new row starts empty";
        EXPECT_EQ(e0->Width(), 150);
        EXPECT_LT(e0->Left(), e1->Left()) << "side by side over the cells";
        e0->SetText(QStringLiteral("Tür"));
        e1->SetText(QStringLiteral("80 x 200"));
        EXPECT_TRUE(Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_ABORT")));
        EXPECT_EQ(ok->Width(), ok->Height()) << "square glyph buttons";
        ok->Click();
    });
    view->RunAction(lva_Insert);
    EXPECT_TRUE(sawForm);
    // An assertion, because the lines below read row 2, which exists only if the insert was
    // accepted.
    ASSERT_EQ(view->Items()->count(), 3);
    EXPECT_EQ(Row(2), (QStringList{QStringLiteral("Tür"), "80 x 200"}));
    // An accepted row must not stay marked temporary, and the view must drop its pointers to the
    // form and the item once the edit is over.
    EXPECT_FALSE(view->Items()->GetItem(2)->Temporary);
    EXPECT_EQ(view->Editform(), nullptr);
    EXPECT_EQ(view->EditListitem(), nullptr);
}

// Three visible columns are enough for the separate window, whatever their widths. One of them
// gets its editor from the event and a fourth column is hidden, to show which texts are written
// back.
TEST_F(DialogFixture, SeparateWindowEditKeepsSuppliedEditorsAndHiddenColumns) {
    view->AddColumn(QStringLiteral("Name"), 150);
    view->AddColumn(QStringLiteral("  Breite"), 80);
    view->AddColumn(QStringLiteral("Höhe:"), 80);
    view->AddColumn(QStringLiteral("Intern"), 80);
    // Hiding does not renumber: the column keeps index 3, so a default editor for it would have to
    // be called TQuorEdit3.
    view->ColumnSetVisible(3, false);
    Rows(2);
    TQuorWinEdit* supplied = nullptr;
    view->OnItemCreateEdits = [&](TObject*, TQUORBaseListItem*, int column,
                                  TQuorSizedDialogForm* dlg, TQuorCustomFormWrapper*, const QRect&,
                                  bool&, TControl*& edit) {
        // Leaving edit untouched for the other columns lets the dialog make its default editors
        // there.
        if (column != 2) return;
        supplied = new TQuorWinEdit(dlg);
        supplied->SetText(QStringLiteral("vom Aufrufer"));
        edit = supplied;
    };
    // The edit action works on the selected item, so the selection has to be set before it runs.
    view->SetSelected(view->Items()->GetItem(1));
    ModalScript script;
    script.Answer([&](QWidget* w) {
        auto* dlg = dynamic_cast<TQuorSizedDialogForm*>(w);
        auto* e0 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit0"));
        auto* e1 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit1"));
        if (!dlg || !e0 || !e1 || !supplied) {
            ADD_FAILURE() << "not the separate dialog";
            return w->close(), void();
        }
        EXPECT_EQ(dlg->Caption(), "Bearbeiten...");
        EXPECT_EQ(dlg->BorderStyle(), bsDialog);
        EXPECT_EQ(dlg->DefaultMonitor(), dmActiveForm);
        QStringList labels = LabelTexts(w);
        // Sorted because the order in which child widgets are found says nothing about their place
        // in the dialog.
        labels.sort();
        EXPECT_EQ(labels, (QStringList{"Breite:", QStringLiteral("Höhe:"), "Name:"}))
            << "captions without leading blanks, one colon, none for the hidden column";
        EXPECT_EQ(Named<TQuorEdit>(w, QStringLiteral("TQuorEdit3")), nullptr);
        EXPECT_EQ(e0->Text(), "Fenster 2");
        EXPECT_EQ(e0->Left(), e1->Left()) << "stacked right of the widest label";
        EXPECT_LT(e0->Top(), e1->Top());
        EXPECT_EQ(e0->Width(), supplied->Width()) << "one width for all";
        e0->SetText(QStringLiteral("Fenster neu"));
        e1->SetText(QStringLiteral("99"));
        supplied->SetText(QStringLiteral("geändert"));
        Named<TButton>(w, QStringLiteral("OK"))->Click();
    });
    view->RunAction(lva_Edit);
    // Columns 0 and 1 had default editors and take the new texts. Column 2 keeps "2.2" although
    // its editor was changed to "geändert", because a supplied editor is the caller's to read; the
    // hidden column keeps "2.3".
    EXPECT_EQ(Row(1), (QStringList{"Fenster neu", "99", "2.2", "2.3"}));

    // Cancel changes nothing.
    script.Answer([&](QWidget* w) {
        Named<TQuorEdit>(w, QStringLiteral("TQuorEdit0"))->SetText(QStringLiteral("weg"));
        Named<TButton>(w, QStringLiteral("Abbrechen"))->Click();
    });
    EXPECT_FALSE(view->EditSelectedDlg());
    EXPECT_EQ(Row(1)[0], "Fenster neu");
}

// Eighty columns give far more stacked editors than the height limit can hold, so the window has
// to stay small while the editors go on below its edge.
TEST_F(DialogFixture, ManyColumnsScrollInsideTheHeightLimit) {
    for (int i = 0; i < 80; ++i) view->AddColumn(QStringLiteral("Feld %1").arg(i), 60);
    Rows(1);
    view->SetSelected(view->Items()->GetItem(0));
    ModalScript script;
    script.Answer([&](QWidget* w) {
        EXPECT_LE(w->height(), ScaleDpi(MaxDialogHeight));
        auto* last = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit79"));
        // mapTo turns the editor's corner into dialog coordinates, through the scrolled boxes in
        // between, so that it can be compared with the dialog's height.
        EXPECT_TRUE(last && last->mapTo(w, QPoint(0, 0)).y() > w->height())
            << "the last editor lies below the visible part: the box scrolls";
        if (auto* b = Named<TButton>(w, QStringLiteral("Abbrechen")))
            b->Click();
        else
            w->close();
    });
    EXPECT_FALSE(view->EditSelectedDlg());
}

TEST_F(DialogFixture, CancelledInsertRestoresRowsAndSelection) {
    view->AddColumn(QStringLiteral("Name"), 150);
    // With multiple selection on, SelCount can show whether the cancelled insert left a second row
    // selected.
    view->SetMultiSelect(true);
    Rows(3);
    view->SetSelected(view->Items()->GetItem(1));
    ModalScript script;
    script.Answer([&](QWidget* w) {
        EXPECT_EQ(view->Items()->count(), 4) << "the new row exists while the dialog runs";
        Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_ABORT"))->Click();
    });
    TQUORBaseListItem* item = nullptr;
    // After a cancel the out parameter has to be null, as the row made for the dialog is removed
    // again and a pointer to it would dangle.
    EXPECT_FALSE(view->InsertItemDlg(item));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(view->Items()->count(), 3);
    EXPECT_EQ(view->GetSelected(), view->Items()->GetItem(1));
    EXPECT_EQ(view->SelCount(), 1);

    // A handler that ends the dialog before it shows: not shown, nothing added.
    view->OnItemCreateDialog = [&](TObject*, TQUORBaseListItem*, TQuorSizedDialogForm*, TQuorPanel*,
                                   int, int, int,
                                   TQuorCustomFormWrapper*) { view->AbortEditDlg(); };
    // No answer is left in the script at this point, so the dialog must end without being shown.
    EXPECT_FALSE(view->InsertItemDlg());
    EXPECT_EQ(view->Items()->count(), 3);
}

// Two inserts in a row: the first is accepted and stores its record, the second starts from that
// record and is cancelled. The OnItemUpdateValues handler moves the code between the editor and
// the KeyInfo block.
TEST_F(DialogFixture, FromLastStoresTheRecordUnderFormAndControl) {
    view->AddColumn(QStringLiteral("Name"), 150);
    view->AddColumn(QStringLiteral("Kürzel"), 120);
    view->SetFromLast(true);
    view->SetStoreLast(true);
    // Two columns would fit over the row; forcing the separate window is what makes the buttons
    // "OK" and "Abbrechen" the ones to look for.
    view->SetAutoItemEditDialogType(TQuorAutoEditDlgType::Extern);
    // Column 1 edits the first bytes of the KeyInfo block.
    TQuorWinEdit* code = nullptr;
    view->OnItemCreateEdits = [&](TObject*, TQUORBaseListItem*, int column,
                                  TQuorSizedDialogForm* dlg, TQuorCustomFormWrapper*, const QRect&,
                                  bool&, TControl*& edit) {
        if (column != 1) return;
        code = new TQuorWinEdit(dlg);
        edit = code;
    };
    view->OnItemUpdateValues = [&](TObject*, TQUORBaseListItem*, tUpdateDir dir, void* e,
                                   bool& result) {
        char* rec = static_cast<char*>(e);
        // ud_set goes from record to editor. strnlen stops at the end of the block, so eight bytes
        // without a terminator are not read past.
        if (dir == ud_set) code->SetText(QString::fromLatin1(rec, int(strnlen(rec, kKeySize))));
        if (dir == ud_get) {
            // Clearing first leaves a terminator behind the text. At most seven bytes are copied:
            // "KF-01" fills five and leaves three zeros. Latin-1 has one byte per character, so
            // the text length serves as the byte count.
            std::memset(rec, 0, kKeySize);
            std::memcpy(rec, code->Text().toLatin1().constData(),
                        std::min<size_t>(kKeySize - 1, size_t(code->Text().size())));
        }
        result = true;
    };
    // Starts with a value that is neither empty nor the stored code, so a second dialog that did
    // not run cannot pass for a prefilled one.
    QString prefilled = QStringLiteral("unset");
    ModalScript script;
    script.Answer([&](QWidget* w) {
        EXPECT_EQ(dynamic_cast<TQuorSizedDialogForm*>(w)->Caption(),
                  QStringLiteral("Hinzufügen..."));
        code->SetText(QStringLiteral("KF-01"));
        Named<TButton>(w, QStringLiteral("OK"))->Click();
    });
    ASSERT_TRUE(view->InsertItemDlg());
    EXPECT_STREQ(reinterpret_cast<const char*>(view->Items()->GetItem(0)->KeyInfo()), "KF-01");
    // The record is found by form name, control name and size; these must match what the view used
    // when it stored it.
    const void* stored =
        GetLastStore(QStringLiteral("fmKunden"), QStringLiteral("lvKunden"), kKeySize);
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(static_cast<const char*>(stored), "KF-01");

    script.Answer([&](QWidget* w) {
        prefilled = code->Text();
        Named<TButton>(w, QStringLiteral("Abbrechen"))->Click();
    });
    EXPECT_FALSE(view->InsertItemDlg());
    EXPECT_EQ(prefilled, "KF-01") << "the next insert starts from the stored record";
    view->ClearLastStore();
    EXPECT_EQ(GetLastStore(QStringLiteral("fmKunden"), QStringLiteral("lvKunden"), kKeySize),
              nullptr);
}

}  // namespace

namespace {

// The counterpart for the tree list view, whose items and columns have an interface of their own.
struct TreeDialogFixture : ::testing::Test {
    void SetUp() override {
        DialogsStart();
        form.SetName(QStringLiteral("fmGruppen"));
        form.SetBounds(50, 50, 500, 300);
        view->SetName(QStringLiteral("tvGruppen"));
        view->SetParent(&form);
        view->SetBounds(0, 0, 480, 260);
        view->SetAutoSave(false);
        view->SetAutoItemEdit(true);
        form.Show();
    }
    // As in the other fixture, columns come first: a row gets one sub item for each column after
    // column 0, which holds the item's own text.
    void Rows(int n) {
        for (int i = 0; i < n; ++i) {
            TTreeListItemBase* it = view->Items()->Add(QStringLiteral("Gruppe %1").arg(i + 1));
            for (int c = 1; c < view->Columns()->Count(); ++c)
                it->SubItems()->Add(QStringLiteral("%1.%2").arg(i + 1).arg(c));
        }
    }
    QStringList Row(int i) {
        TTreeListItemBase* it = view->Items()->GetItem(i);
        QStringList out;
        for (int c = 0; c < view->Columns()->Count(); ++c) out << it->GetColText(c);
        return out;
    }
    TQuorSizedForm form{nullptr};
    TQuorTreeListviewBase* view = new TQuorTreeListviewBase(&form);
};

// Widths of 150 and 100 add up to 250 and fit a list 480 wide, so the inserts run over the row.
// With InsertItemLoop set, one action opens a new dialog after each accepted one, until a dialog
// is cancelled.
TEST_F(TreeDialogFixture, InsertLoopInTheListAndSeparateEdit) {
    view->AddColumn(QStringLiteral("Name"), 150);
    view->AddColumn(QStringLiteral("Wert"), 100);
    Rows(2);
    view->ItemEditor().InsertItemLoop = true;
    int shown = 0;
    ModalScript script;
    // Builds an answer that fills both editors and confirms. name and value are captured by copy
    // because confirm's parameters are gone by the time the dialog runs the answer.
    const auto confirm = [&](const char* name, const char* value) {
        return [&, name, value](QWidget* w) {
            ++shown;
            auto* e0 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit0"));
            auto* e1 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit1"));
            auto* dlg = dynamic_cast<TQuorSizedDialogForm*>(w);
            if (!dlg || !e0 || !e1) return ADD_FAILURE(), w->close(), void();
            EXPECT_EQ(dlg->BorderStyle(), bsNone) << "two columns that fit: over the row";
            e0->SetText(QString::fromUtf8(name));
            e1->SetText(QString::fromUtf8(value));
            Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_OK"))->Click();
        };
    };
    // The answers are used up in this order, one for each dialog of the loop.
    script.Answer(confirm("Beschläge", "3"))
        .Answer(confirm("Dichtungen", "7"))
        .Answer([&](QWidget* w) {
            ++shown;
            Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_ABORT"))->Click();
        });
    view->ActionRun(lva_Insert);
    EXPECT_EQ(shown, 3) << "the loop ends with the cancelled dialog";
    // Two rows from the start and two confirmed ones; the row of the cancelled third dialog is
    // gone again.
    ASSERT_EQ(view->Items()->Count(), 4);
    EXPECT_EQ(Row(2), (QStringList{QStringLiteral("Beschläge"), "3"}));
    EXPECT_EQ(Row(3), (QStringList{"Dichtungen", "7"}));

    // A third column: the separate window; an editor from OnItemCreateEdits is the caller's.
    view->AddColumn(QStringLiteral("Notiz"), 100);
    // The existing rows have no sub item for the new column yet, so each gets one by hand.
    for (int i = 0; i < view->Items()->Count(); ++i)
        view->Items()->GetItem(i)->SubItems()->Add(QStringLiteral("alt"));
    view->ItemEditor().OnItemCreateEdits = [](TObject*, TTreeListItemBase*, int column,
                                              TQuorSizedDialogForm* dlg, TQuorCustomFormWrapper*,
                                              const QRect&, bool&, TControl*& edit) {
        if (column == 2) edit = new TQuorWinEdit(dlg);
    };
    view->SetSelected(view->Items()->GetItem(0));
    script.Answer([&](QWidget* w) {
        auto* dlg = dynamic_cast<TQuorSizedDialogForm*>(w);
        auto* e0 = Named<TQuorEdit>(w, QStringLiteral("TQuorEdit0"));
        auto* supplied = w->findChild<TQuorWinEdit*>();
        if (!dlg || !e0 || !supplied) return ADD_FAILURE(), w->close(), void();
        EXPECT_EQ(dlg->Caption(), "Bearbeiten...");
        EXPECT_EQ(e0->Text(), "Gruppe 1");
        e0->SetText(QStringLiteral("Gruppe eins"));
        // The search by the base edit type may also return default editors. The cast leaves those
        // out, so "neu" goes into the supplied editor alone and column 2 has to stay "alt" below.
        for (TQuorWinEdit* e : w->findChildren<TQuorWinEdit*>())
            if (!dynamic_cast<TQuorEdit*>(e)) e->SetText(QStringLiteral("neu"));
        Named<TButton>(w, QStringLiteral("OK"))->Click();
    });
    view->ActionRun(lva_Edit);
    EXPECT_EQ(Row(0), (QStringList{"Gruppe eins", "1.1", "alt"}));
}

// The new item is there while the dialog runs; cancelling has to remove it and leave the selection
// on the third row.
TEST_F(TreeDialogFixture, CancelledInsertLeavesItemsAndSelection) {
    view->AddColumn(QStringLiteral("Name"), 150);
    Rows(3);
    view->SetSelected(view->Items()->GetItem(2));
    ModalScript script;
    script.Answer([&](QWidget* w) {
        EXPECT_EQ(view->Items()->Count(), 4);
        // Both branches end the dialog, so a missing button shows up as a failure and not as a
        // hanging test.
        if (auto* b = Named<TButton>(w, QStringLiteral("TQUORBASELISTVIEW_ABORT")))
            b->Click();
        else
            ADD_FAILURE(), w->close();
    });
    EXPECT_FALSE(view->InsertItemDlg(nullptr));
    EXPECT_EQ(view->Items()->Count(), 3);
    EXPECT_EQ(view->Selected(), view->Items()->GetItem(2));
}

}  // namespace
