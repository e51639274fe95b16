// The list view control: the row-count adapter, columns, header clicks, painting and pointer
// input, and its layout, printing and export.
#include "ui/lists/QUORBaseListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "cad/paint/quorcad.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/quorxmlneu.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QuorPreview.h"
#include "ui/testing/ModalScript.h"

namespace {

// Gives each test a fresh form with one list on it and an autosave document in a temporary folder.
// The names fmList and lvDemo matter, because the layout tests look for elements of these names.
// AddRows, Columns and Render are the shared steps; most tests call Columns first and then fill in
// rows.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The document is in place before the form and the view exist, so a layout access at any
        // point of a test goes to the temporary file.
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
        form = std::make_unique<TForm>(nullptr);
        form->SetName(QStringLiteral("fmList"));
        form->SetBounds(0, 0, 500, 300);
        view = new TQUORListView(form.get(), form.get());
        view->SetName(QStringLiteral("lvDemo"));
        // Switched off so that the tests decide themselves when a layout is loaded or saved.
        view->SetAutoSave(false);
        view->SetBounds(0, 0, 400, 200);
    }
    void TearDown() override {
        // The form goes first, while the autosave document still exists, because a view may save
        // its layout when it is freed. The resolution is put back for tests that changed it.
        form.reset();
        SetScreenPixelsPerInch(96);
        SetAutosaveDocument(nullptr);
    }
    // Numbers the rows by the total count, so a second call continues where the first ended: after
    // 10 rows the next text is R010. With 3 columns a row gets two sub items, such as r0c1 and
    // r0c2. The update bracket joins the additions into one change.
    void AddRows(int n, int columns = 3) {
        TQUORBaseListItems* items = view->Items();
        items->BeginUpdate();
        for (int i = 0; i < n; ++i) {
            TQUORBaseListItem* it = items->Add();
            it->SetText(
                QStringLiteral("R%1").arg(items->GetAllCount() - 1, 3, 10, QLatin1Char('0')));
            for (int c = 1; c < columns; ++c)
                it->SubItems().Add(QStringLiteral("r%1c%2").arg(items->GetAllCount() - 1).arg(c));
        }
        items->EndUpdate();
    }
    void Columns(int n, int width = 80) {
        for (int i = 0; i < n; ++i) view->AddColumn(QStringLiteral("C%1").arg(i), width);
    }
    // Draws the view into a white image of its own size, so painting can be started and its pixels
    // read directly in a test.
    QImage Render() {
        QImage img(view->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        view->render(&img);
        return img;
    }
    TTestFolder dir;
    std::unique_ptr<TForm> form;
    TQUORListView* view = nullptr;
};

// Selects the fifth of ten rows, adds five and deletes the last one. The model has to report this
// as rows added and removed, since a Qt model reset would drop the selection; the counter of
// resets therefore has to stay at 0.
TEST_F(ListViewTest, CountChangesAreTailChangesAndKeepTheSelection) {
    Columns(3);
    AddRows(10);
    ASSERT_EQ(view->PlatformCount(), 10);
    view->SetSelected(view->Items()->GetItem(4));
    int resets = 0;
    QObject::connect(view->RowModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    AddRows(5);
    EXPECT_EQ(view->PlatformCount(), 15);
    EXPECT_EQ(view->GetSelected(), view->Items()->GetItem(4));
    view->Items()->Delete(view->Items()->GetItem(14));
    EXPECT_EQ(view->PlatformCount(), 14);
    EXPECT_EQ(view->GetSelected()->Text(), QStringLiteral("R004"));
    EXPECT_EQ(resets, 0);
    // Headlines and empty rows are never the selection.
    view->Items()->GetItem(4)->IsHeadLine = true;
    EXPECT_EQ(view->GetSelected(), nullptr);
}

// The view may know fewer rows than the collection holds while an update is open. Painting has to
// keep to the number it was told.
TEST_F(ListViewTest, PaintingReadsOnlyTheRowsTheViewWasGiven) {
    Columns(2);
    AddRows(3);
    int loads = 0;
    view->Items()->OnLoad = [&](TObject*) { ++loads; };
    // Rows added while the collection is updating and a pending load: the paint must neither
    // load nor show more rows than it was told about.
    view->Items()->BeginUpdate();
    // Added inside the open update, so the view still counts 3 rows; the fourth arrives with
    // EndUpdate.
    view->Items()->Add()->SetText(QStringLiteral("late"));
    view->Items()->SetLoadNeeded(true);
    form->show();
    Render();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(view->PlatformCount(), 3);
    view->Items()->SetLoadNeeded(false);
    view->Items()->EndUpdate();
    EXPECT_EQ(view->PlatformCount(), 4);
}

// A long list of rows added with a tag only, their texts given when painted: what the
// interface set before the paint stays, and a row never painted is deleted and sorted like the
// others (a sort by a column asks every row for its texts first).
TEST_F(ListViewTest, RowsGetTheirTextsWhenPaintedAndSortAndGoBefore) {
    Columns(2);
    // Fills a row on demand from its tag, but leaves a row alone that already has a text. That is
    // why the row named \"mine\" ends up without a second text.
    view->OnItemNeedData = [](TObject*, TQUORBaseListItem* item) {
        if (!item->Text().isEmpty()) return;
        item->SetText(QStringLiteral("R%1").arg(item->Tag, 4, 10, QLatin1Char('0')));
        item->SubItems().SetStrings(0, QString::number(item->Tag % 7));
    };
    TQUORBaseListItems* items = view->Items();
    items->BeginUpdate();
    // The tag equals the index at first, so later checks can tell which row stands where after
    // deleting and sorting.
    for (int i = 0; i < 3000; ++i) items->Add()->Tag = i;
    items->EndUpdate();
    items->GetItem(1)->SetText(QStringLiteral("mine"));
    items->GetItem(2)->SetColor(clRed);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Render();
    EXPECT_EQ(items->GetItem(0)->GetCol(1), "0");
    EXPECT_EQ(items->GetItem(1)->Text(), "mine");
    EXPECT_EQ(items->GetItem(2)->Text(), "R0002");
    EXPECT_EQ(items->GetItem(2)->Color(), clRed);
    // Far below the visible part and not painted yet, so its text is still empty; it is deleted in
    // exactly that state.
    EXPECT_EQ(items->GetItem(2000)->Text(), "");
    items->Delete(items->GetItem(2000));
    ASSERT_EQ(view->PlatformCount(), 2999);
    // The rows behind the deleted one move up by one, so index 2000 now holds the row with tag
    // 2001.
    EXPECT_EQ(items->GetItem(2000)->Tag, 2001);

    view->SetSortColumnClick(true);
    QHeaderView* h = view->header();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
    ASSERT_EQ(view->SortColumn(), 1);
    // Row 1 kept its own caption and so has no second text; then the rows by that text, each
    // group in the order added.
    std::vector<int> tags;
    for (int i = 0; i < 4; ++i) tags.push_back(items->PeekItem(i)->Tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 7, 14}));
    // The second text is the tag modulo 7, so the last group is \"6\". Its highest tag below 3000
    // is 2995, as 7 * 427 + 6 = 2995, and with 2999 rows it stands at index 2998.
    EXPECT_EQ(items->PeekItem(2998)->Tag, 2995);
    EXPECT_EQ(items->GetItem(2998)->GetCol(1), "6");
    items->Delete(items->GetItem(5));
    EXPECT_EQ(view->PlatformCount(), 2998);
    // One more row is gone, so the last row moves from index 2998 to 2997.
    EXPECT_EQ(items->IndexOf(items->FindTag(2995)), 2997);
    Render();
}

// A hidden column has width 0 in the header while the view remembers its real width. Setting a
// width in that state changes the remembered value, which comes back into the header when the
// column is shown.
TEST_F(ListViewTest, HiddenColumnsKeepTheirWidth) {
    Columns(3);
    view->SetColumnWidth(1, 120);
    view->ColumnSetVisible(1, false);
    EXPECT_FALSE(view->ColumnIsVisible(1));
    EXPECT_EQ(view->HeaderView()->sectionSize(1), 0);
    EXPECT_EQ(view->ColumnGetWidth(1), 120);
    view->ColumnSetWidth(1, -2);  // an auto-size code survives while hidden
    EXPECT_EQ(view->ColumnGetWidth(1), -2);
    view->ColumnSetWidth(1, 90);
    view->StoreColumnSizes();
    EXPECT_EQ(view->ColumnSizes(), (std::vector<int>{80, 90, 80}));
    view->ColumnSetVisible(1, true);
    EXPECT_EQ(view->HeaderView()->sectionSize(1), 90);
}

// The drag starts at 99, at the right edge of the first 100 pixel column, and ends at 4. Followed
// exactly, that would leave about 5 pixels; the view has to stop at 20, both in the column and in
// the stored sizes.
TEST_F(ListViewTest, DividerDragEndsAtLeastTwentyPixelsWide) {
    Columns(2, 100);
    form->show();
    QHeaderView* h = view->HeaderView();
    QWidget* vp = h->viewport();
    const int y = h->height() / 2;
    // Builds the events by hand to control the positions. As in Qt's own events, a move names no
    // changed button and lists the held one separately.
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, y), vp->mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, 99, Qt::LeftButton);
    send(QEvent::MouseMove, 60, Qt::LeftButton);
    send(QEvent::MouseMove, 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 4, Qt::NoButton);
    EXPECT_EQ(view->ColumnGetWidth(0), 20);
    EXPECT_EQ(view->ColumnSizes().front(), 20);
}

// Clicks through a table of steps and compares the sort column, the direction, the marks of all
// three columns and the first row after each click.
TEST_F(ListViewTest, HeaderClicksCycleAscendingDescendingUnsorted) {
    Columns(3);
    AddRows(5);
    view->SetSortColumnClick(true);
    view->SetColumnFirstSortDir(2, cs_Down);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Clicked where a user clicks: on the header's viewport, in the middle of the section.
    QHeaderView* h = view->header();
    auto click = [h](int column) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    };
    struct Step {
        int click, sortColumn;
        bool up;
        std::vector<int> marks;
        const char* firstShown;  // unsorted keeps the order it had
    };
    // Marks are 0 for ascending, 1 for descending and -1 for none. Column 0 goes up, down,
    // unsorted and up again; column 2 begins with down because of its first direction. In the
    // unsorted step R004 stays on top, since the rows keep the order they had.
    const Step steps[] = {{0, 0, true, {0, -1, -1}, "R000"},   {0, 0, false, {1, -1, -1}, "R004"},
                          {0, -1, true, {-1, -1, -1}, "R004"}, {0, 0, true, {0, -1, -1}, "R000"},
                          {2, 2, false, {-1, -1, 1}, "R004"},  {1, 1, true, {-1, 0, -1}, "R000"}};
    for (const Step& s : steps) {
        click(s.click);
        EXPECT_EQ(view->SortColumn(), s.sortColumn) << s.click;
        // An unsorted list has no direction worth checking, so SortUp is compared just for sorted
        // steps.
        if (s.sortColumn >= 0) {
            EXPECT_EQ(view->Items()->SortUp(), s.up) << s.click;
        }
        // What is painted agrees with the mark, without a later sort to mend it.
        EXPECT_EQ(view->Items()->PeekItem(0)->Text(), QString::fromLatin1(s.firstShown)) << s.click;
        std::vector<int> marks;
        for (int c = 0; c < 3; ++c) marks.push_back(view->ColumnSortImage(c));
        EXPECT_EQ(marks, s.marks) << s.click;
    }
    EXPECT_EQ(view->Items()->GetItem(0)->Text(), QStringLiteral("R000"));
    view->SetSortColumnClick(false);
    click(0);
    // With sorting by click switched off the click on column 0 changes nothing, and the column of
    // the last step stays.
    EXPECT_EQ(view->SortColumn(), 1);
}

// A single column fills the viewport. When 200 rows bring a vertical scroll bar the viewport
// shrinks, and the column has to follow without calling up a horizontal bar.
TEST_F(ListViewTest, SingleColumnFitConvergesWhenAScrollBarAppears) {
    Columns(1, 50);
    form->show();
    // Runs the event loop several times, because handling one event can post the next, as when a
    // resize leads to a new fit.
    auto settle = [] {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    };
    Render();
    settle();
    EXPECT_EQ(view->ColumnGetWidth(0), view->viewport()->width());
    const int before = view->viewport()->width();
    AddRows(200, 1);
    Render();
    settle();
    Render();
    settle();
    ASSERT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_LT(view->viewport()->width(), before);
    EXPECT_EQ(view->ColumnGetWidth(0), view->viewport()->width());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

TEST_F(ListViewTest, ColumnGeometry) {
    // The last column fills the rest; flipping mirrors widths and captions.
    form->show();
    Columns(3, 60);
    view->SetLastColumnFull(true);
    // The last column gets what is left of the viewport after a reserve of ScaleDpi(20): with two
    // columns of 60 that is this value less 120.
    const int avail = view->viewport()->width() - ScaleDpi(20);
    EXPECT_EQ(view->ColumnGetWidth(2), avail - 120);
    // The first column now takes the whole available width, so nothing is left to fill and the
    // last column keeps its 10.
    view->SetColumnWidth(0, avail);
    view->SetColumnWidth(2, 10);
    view->FitLastColumn();
    EXPECT_EQ(view->ColumnGetWidth(2), 10);
    view->ClearColumns();
    view->SetLastColumnFull(false);
    view->AddColumn(QStringLiteral("A"), 10);
    view->AddColumn(QStringLiteral("B"), 20);
    view->AddColumn(QStringLiteral("C"), 30);
    // Widths 10, 20, 30 for A, B, C become 30, 20, 10 for C, B, A; the captions travel with their
    // widths.
    view->FlipColumns();
    EXPECT_EQ(view->ColumnCaption(0), QStringLiteral("C"));
    EXPECT_EQ(view->ColumnGetWidth(0), 30);
    EXPECT_EQ(view->ColumnCaption(2), QStringLiteral("A"));
    EXPECT_EQ(view->ColumnGetWidth(2), 10);
}

TEST_F(ListViewTest, EmptyModelAndCursor) {
    Columns(2);
    // A pointer value that is not null and is not dereferenced. It shows whether the event really
    // came with a null item or did not come at all.
    TQUORBaseListItem* seen = reinterpret_cast<TQUORBaseListItem*>(1);
    view->OnSelectItem = [&](TObject*, TQUORBaseListItem* item, bool) { seen = item; };
    AddRows(1);
    view->Items()->Clear();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(view->GetSelected(), nullptr);
    EXPECT_EQ(view->CheckCount(), 0);
    // An empty list counts as all checked, although its check count is 0.
    EXPECT_TRUE(view->IsAllChecked());
    EXPECT_EQ(view->GetAllItemsHeight(true, true), view->GetHeaderHeight());
    // On an empty list moving the cursor must simply do nothing.
    view->MoveCursor(false);
    AddRows(3);
    view->SetSelected(view->Items()->GetItem(2));
    // False moves down and true moves up. At the last row a move down stays there; the move up
    // then goes from row 2 to row 1.
    view->MoveCursor(false);
    EXPECT_EQ(view->GetSelected(), view->Items()->GetItem(2));
    view->MoveCursor(true);
    EXPECT_EQ(view->GetSelected(), view->Items()->GetItem(1));
}

// A navigator belongs to one view at a time. The second view has to refuse it with a message that
// names the navigator, and afterwards the first view still owns it.
TEST_F(ListViewTest, NavigatorOfAnotherViewIsRefused) {
    TQuorListviewNavigator nav(form.get());
    nav.SetName(QStringLiteral("navA"));
    auto* other = new TQUORListView(form.get(), form.get());
    other->SetNavigator(&nav);
    try {
        view->SetNavigator(&nav);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Navigator bereits anderer Klasse zugeordnet: navA"));
    }
    EXPECT_EQ(view->Navigator(), nullptr);
    EXPECT_EQ(nav.Listview(), other);
    // The navigator is a local and ends with the test, while the view lives on until TearDown, so
    // the two are separated here.
    other->SetNavigator(nullptr);
}

TEST_F(ListViewTest, ClicksOnCheckBoxesAndHotspots) {
    Columns(2, 100);
    AddRows(2);
    view->SetCheckboxes(true);
    view->SetColumnHotspot(true);
    form->show();
    Render();
    std::vector<int> clicked, hot;
    view->OnClickItemColumn = [&](TObject*, TQUORBaseListItem*, int c) { clicked.push_back(c); };
    TQUORBaseListItem* a = view->Items()->GetItem(0);
    TQUORBaseListItem* b = view->Items()->GetItem(1);
    // This row does not let its box be changed by the click, so the second click has to leave it
    // unchecked.
    b->AllowUnCheck = false;
    a->SetOnColumnHotspot(1, [&](TObject*, int c) { hot.push_back(c); });
    // Sends press and release to the viewport at the height of the row; x decides which column is
    // hit. With columns of 100, x = 10 is the check box in column 0 and x = 150 lies in column 1.
    auto clickAt = [&](int row, int x) {
        const QRect r = view->visualRect(view->RowModel()->index(row, 0));
        const QPoint p(x, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, p, view->viewport()->mapToGlobal(p),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, view->viewport()->mapToGlobal(p),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
    };
    const int boxX = 6 + 4;  // the inset, then into the glyph
    clickAt(0, boxX);
    EXPECT_TRUE(a->Checked());
    clickAt(1, boxX);
    EXPECT_FALSE(b->Checked());
    clickAt(0, 150);
    // A click on a check box is reported as a click on column 0 as well, even when the box does
    // not change. The hotspot answers in its own column alone.
    EXPECT_EQ(clicked, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(hot, (std::vector<int>{1}));
}

// With columns of 100 the three positions 50, 150 and 250 fall into columns 0, 1 and 2. Column 1
// refuses double clicks, and the handler reports column 2 as done, so just the first click leads
// to an edit.
TEST_F(ListViewTest, DoubleClicksEditUnlessTheColumnSaysNo) {
    Columns(3, 100);
    AddRows(2);
    form->show();
    std::vector<int> columns;
    int edits = 0;
    view->OnEditAction = [&](TObject*, TQUORBaseListItem*) { ++edits; };
    view->OnDblClickItemColumn = [&](TObject*, TQUORBaseListItem*, int c, bool& done) {
        columns.push_back(c);
        // Setting done to true tells the view that the double click has been dealt with and no
        // edit should follow.
        done = c == 2;
    };
    view->SetColumnNoDblClick(1, true);
    view->SetSelected(view->Items()->GetItem(0));
    auto dbl = [&](int x) {
        const QRect r = view->visualRect(view->RowModel()->index(0, 0));
        const QPoint p(x, r.center().y());
        QMouseEvent e(QEvent::MouseButtonDblClick, p, view->viewport()->mapToGlobal(p),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    };
    dbl(50);   // edits
    dbl(150);  // the column says no: neither event nor edit
    dbl(250);  // the event is done: no edit
    EXPECT_EQ(columns, (std::vector<int>{0, 2}));
    EXPECT_EQ(edits, 1);
    view->OnDblClick = [](TObject*) {};  // a handler of its own takes double clicks over
    dbl(50);
    EXPECT_EQ(edits, 1);
}

// Checks names with a space and an umlaut, which have to come out of the URLs as plain local paths
// in the order given. Calls without a handler or with an empty list must raise no event, so one
// drop remains.
TEST_F(ListViewTest, DroppedFilesArriveOnceInDropOrder) {
    Columns(1);
    std::vector<QStringList> drops;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b c.dxf")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/ä.png"))});
    EXPECT_EQ(TQUORBaseListView::DroppedFiles(mime),
              (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b c.dxf"),
                           QStringLiteral("/tmp/ä.png")}));
    view->DropFiles(TQUORBaseListView::DroppedFiles(mime));  // no handler: nothing
    view->SetOnDropFiles([&](TObject*, const QStringList& files) { drops.push_back(files); });
    // Assigning the handler is what makes the viewport accept drops.
    EXPECT_TRUE(view->viewport()->acceptDrops());
    view->DropFiles(TQUORBaseListView::DroppedFiles(mime));
    view->DropFiles({});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b c.dxf"),
                                     QStringLiteral("/tmp/ä.png")}));
}

TEST_F(ListViewTest, SelectedRowWithoutFocusUsesTheInactiveColours) {
    Columns(1, 200);
    AddRows(2, 1);
    view->SetInactiveColor(RGB(0xD0, 0xD0, 0xD0));
    form->show();
    view->SetSelected(view->Items()->GetItem(0));
    view->clearFocus();
    const QImage img = Render();
    const QRect r = view->visualRect(view->RowModel()->index(0, 0));
    // The sample lies right of the short text and inside the column of 200, one pixel below the
    // row's top, so it shows the background and not a glyph.
    const QPoint p = view->viewport()->mapTo(view, QPoint(190, r.top() + 1));
    EXPECT_EQ(img.pixelColor(p), QColor(0xD0, 0xD0, 0xD0));
    // Hidden items are only their background.
    view->SetHideItems(true);
    const QImage hidden = Render();
    const QRect r1 = view->visualRect(view->RowModel()->index(1, 0));
    const QRect text = QRect(view->viewport()->mapTo(view, r1.topLeft()), r1.size());
    bool plain = true;
    // Compares the first 60 pixels of each line with the second pixel of the same line. A glyph
    // left over from the text would differ from its line's background.
    for (int x = text.left(); x < text.left() + 60; ++x)
        for (int y = text.top(); y <= text.bottom(); ++y)
            plain = plain && hidden.pixelColor(x, y) == hidden.pixelColor(text.left() + 1, y);
    EXPECT_TRUE(plain);
}

// A minimal source: the constructor calls Init, and CreateItems supplies a collection whose second
// size is 4, which the view later reports as its key info size.
class TDemoSource : public TQuorBaseListSource {
public:
    explicit TDemoSource(TComponent* owner) : TQuorBaseListSource(owner) { Init(); }
    std::unique_ptr<TQUORBaseListItems> CreateItems() override {
        return std::make_unique<TQUORBaseListItems>(nullptr, 0, 4);
    }
};

// Follows a source through its life: it brings its rows, columns and sort setting to a view, is
// refused by a second view, is given back, and in the end is deleted while still attached. After
// each release the view must stand on its own items again.
TEST_F(ListViewTest, ASourceBringsRowsColumnsAndSortingAndTakesThemBack) {
    auto* source = new TDemoSource(form.get());
    source->SetName(QStringLiteral("srcDemo"));
    source->SortColumnClick = true;
    for (const char* c : {"Nummer", "Text"}) {
        TQuorListColumn* col = source->Columns().Add();
        col->SetCaption(QString::fromLatin1(c));
        col->SetWidth(70);
    }
    // The rows are not there before the source is attached; they are loaded on demand, and the
    // count of 3 shows that attaching was enough.
    source->OnLoad = [&](TObject*) {
        for (const char* t : {"b", "a", "c"})
            source->Items()->Add()->SetText(QString::fromLatin1(t));
    };
    view->SetSource(source);
    EXPECT_EQ(view->Items(), source->Items());
    EXPECT_EQ(view->PlatformCount(), 3);
    EXPECT_EQ(view->ColumnCount(), 2);
    EXPECT_EQ(view->ColumnCaption(1), QStringLiteral("Text"));
    EXPECT_EQ(view->ColumnGetWidth(0), 70);
    EXPECT_TRUE(view->SortColumnClick());
    EXPECT_EQ(view->KeyInfoSize(), 4);
    // A source serves one view at a time.
    auto* other = new TQUORListView(form.get(), form.get());
    // The refused view has to stay as it was, with no source and its own items.
    EXPECT_THROW(other->SetSource(source), Exception);
    EXPECT_EQ(other->Source(), nullptr);
    EXPECT_EQ(other->Items(), other->MyListItems());
    view->SetSource(nullptr);
    EXPECT_EQ(view->Items(), view->MyListItems());
    EXPECT_EQ(view->ColumnCount(), 0);
    EXPECT_EQ(view->PlatformCount(), 0);
    EXPECT_FALSE(view->SortColumnClick());
    // Works now because the first view has released the source; its rows come along a second time.
    other->SetSource(source);
    EXPECT_EQ(other->PlatformCount(), 3);
    // The bound preview takes the source's wish to show every entity of a drawing.
    auto* preview = new TQUORPreview(form.get());
    view->SetPreview(preview);
    source->PreviewShowAllEnts = true;
    other->SetSource(nullptr);
    view->SetSource(source);
    EXPECT_TRUE(preview->ShowAllEnts());
    // A source freed before its view unbinds it while its items still exist.
    delete source;
    EXPECT_EQ(view->Source(), nullptr);
    EXPECT_EQ(view->Items(), view->MyListItems());
    EXPECT_EQ(view->PlatformCount(), 0);
}

// The steps make one condition after another unfavourable: read-only, inactive, disabled. In each
// of them the button face colour has to show, and once all conditions are good again the yellow
// set from outside returns, so it must not be overwritten meanwhile.
TEST_F(ListViewTest, BackgroundFollowsActiveEnabledAndReadOnly) {
    view->SetColor(clYellow);  // from outside: the new enabled colour
    struct Step {
        bool aktiv, enabled, readOnly;
        TColor colour;
    };
    const Step steps[] = {{true, true, true, clBtnFace},
                          {false, true, false, clBtnFace},
                          {true, false, false, clBtnFace},
                          {true, true, false, clYellow}};
    for (const Step& s : steps) {
        view->SetAktiv(s.aktiv);
        view->SetEnabled(s.enabled);
        view->SetIsReadOnly(s.readOnly);
        EXPECT_EQ(view->Color(), s.colour) << s.aktiv << s.enabled << s.readOnly;
    }
}

// Calls the timer's handler directly, so that a test need not wait for the interval.
void Tick(TTimer* t) { t->OnTimer()(t); }

// With an interval of 0 the preview comes at once. With 200 two quick selections lead to a single
// preview, that of the second row, when the timer fires.
TEST_F(ListViewTest, PreviewFollowsTheSelectionAfterItsDelay) {
    Columns(1);
    AddRows(3, 1);
    auto* preview = new TQUORPreview(form.get());
    view->SetPreview(preview);
    QStringList shown;
    view->OnNeedPreview = [&](TObject*, TQUORBaseListItem* item, TQUORPreviewTarget*, bool& h) {
        shown.push_back(item->Text());
        h = true;
    };
    TQUORBaseListItems* items = view->Items();
    view->SetPreviewInterval(0);
    view->SetSelected(items->GetItem(0));
    EXPECT_EQ(shown, QStringList{QStringLiteral("R000")});
    view->SetPreviewInterval(200);
    view->SetSelected(items->GetItem(1));
    view->SetSelected(items->GetItem(2));
    // Still the one preview from before: the two new selections are waiting for the timer.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(view->PreviewTimer()->Enabled());
    EXPECT_EQ(view->PreviewTimer()->Interval(), 200);
    Tick(view->PreviewTimer());
    EXPECT_EQ(shown.back(), QStringLiteral("R002"));
    EXPECT_FALSE(view->PreviewTimer()->Enabled());
    // Deleting the row that waits cancels its preview.
    view->SetSelected(items->GetItem(1));
    ASSERT_EQ(view->PreviewWaiting(), items->GetItem(1));
    items->Delete(items->GetItem(1));
    EXPECT_EQ(view->PreviewWaiting(), nullptr);
    EXPECT_FALSE(view->PreviewTimer()->Enabled());
    // R000 and R002 were shown; the deleted row must not be added.
    EXPECT_EQ(shown.size(), 2);
}

// A drawing of one line, as a drawing stream.
std::unique_ptr<TStream> LineDrawing() {
    tCadArray ca(QStringLiteral("L"));
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, 3, 0);
    e.p0 = tKoord{0, 0};
    e.p1 = tKoord{100, 100};
    ca.AddSimpleEnt(e);
    auto s = std::make_unique<TMemoryStream>();
    ca.SaveToStream(*s, true);
    // Saving leaves the position at the end, so it is set back for a reader to start at the first
    // byte.
    s->SetPosition(0);
    return s;
}

// Each row shows its own preview as the user goes through the list: a picture, a row with only
// its text lines, a drawing with its text, a text with a table whose drawing is missing.
TEST_F(ListViewTest, RowPreviewsFollowClicksAndKeys) {
    Columns(1);
    AddRows(7, 1);
    auto* preview = new TQUORPreview(form.get());
    preview->SetParent(form.get());
    preview->SetBounds(400, 0, 100, 120);
    view->SetPreview(preview);
    view->SetPreviewInterval(0);
    TQUORBaseListItems* items = view->Items();
    // A plain blue picture makes the check simple: the middle pixel of the preview tells whether
    // this file is shown.
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString bmp = dir.File(QStringLiteral("bild.bmp"));
    ASSERT_TRUE(blue.save(bmp, "BMP"));
    items->GetItem(0)->SetPreview(bmp);
    items->GetItem(1)->TextPreview().Add(QStringLiteral("Drehkipp"));
    items->GetItem(1)->TextPreview().Add(QStringLiteral("weiß"));
    TQUORBaseListItem* drawn = items->GetItem(2);
    drawn->SetCadText(QStringLiteral("Blendrahmen"));
    // This flag belongs to one row's record. It is expected in the preview here and must be gone
    // again on the next row.
    drawn->CadSearchRec()->SetDontBanPreviewLayer(true);
    drawn->CadSearchRec()->SetResolveDrawingCallback(
        [](const ICadSearchInfoPtr&, TObject*) { return LineDrawing(); });
    TQUORBaseListItem* tabled = items->GetItem(3);
    tabled->SetCadText(QStringLiteral("ohne Zeichnung"));
    tabled->SetCadTable(std::make_shared<std::vector<QStringList>>(
        std::vector<QStringList>{{QStringLiteral("Breite"), QStringLiteral("1250")}}));
    // The callback delivers no stream, as for a drawing that cannot be found, so the row has its
    // text and its table left to show.
    tabled->CadSearchRec()->SetResolveDrawingCallback(
        [](const ICadSearchInfoPtr&, TObject*) { return std::unique_ptr<TStream>(); });
    TQUORBaseListItem* named = items->GetItem(4);
    {
        std::unique_ptr<TStream> drawing = LineDrawing();
        // The file object ends with this block, so the drawing is written and closed before a row
        // refers to it.
        QFile f(dir.File(QStringLiteral("plan.CAD")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(static_cast<TMemoryStream&>(*drawing).Bytes());
    }
    named->SetCadPath(dir.File(QStringLiteral("plan.CAD")));
    named->SetCadText(QStringLiteral("Schnitt A-A"));
    named->SetCadTable(std::make_shared<std::vector<QStringList>>(
        std::vector<QStringList>{{QStringLiteral("Höhe"), QStringLiteral("1480")}}));
    const auto noDrawing = [](const ICadSearchInfoPtr&, TObject*) {
        return std::unique_ptr<TStream>();
    };
    TQUORBaseListItem* tableOnly = items->GetItem(5);
    tableOnly->SetCadTable(std::make_shared<std::vector<QStringList>>(
        std::vector<QStringList>{{QStringLiteral("Breite"), QStringLiteral("900")}}));
    tableOnly->CadSearchRec()->SetResolveDrawingCallback(noDrawing);
    TQUORBaseListItem* textAndTable = items->GetItem(6);
    textAndTable->TextPreview().Add(QStringLiteral("Festverglasung"));
    textAndTable->SetCadTable(std::make_shared<std::vector<QStringList>>(
        std::vector<QStringList>{{QStringLiteral("Breite"), QStringLiteral("600")}}));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Clicks into the middle of a row as a user would. The preview interval is 0, so the preview
    // is expected right after the click.
    const auto clickRow = [&](int row) {
        const QRect r = view->visualRect(view->RowModel()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    };
    QPlainTextEdit* memo = preview->Memo();

    clickRow(0);
    ASSERT_FALSE(preview->Shown().isNull());
    EXPECT_EQ(preview->Shown().pixelColor(preview->Shown().rect().center()), QColor(Qt::blue));
    EXPECT_FALSE(memo->isVisibleTo(preview));

    clickRow(1);
    EXPECT_TRUE(memo->isVisibleTo(preview));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Drehkipp\nweiß"));
    EXPECT_EQ(memo->geometry(), preview->ClientRect()) << "the text alone fills the panel";
    EXPECT_FALSE(preview->Image()->isVisibleTo(preview)) << "the old picture is gone";
    EXPECT_TRUE(preview->Shown().isNull());

    // From row 1 the key leads to row 2, the one with a drawing; the preview has to follow the
    // keyboard as it follows the mouse.
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->Selected(), drawn);
    ASSERT_NE(preview->QuorImg(), nullptr);
    EXPECT_TRUE(preview->QuorImg()->DontBanEntLayer());
    EXPECT_TRUE(memo->isVisibleTo(preview));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Blendrahmen"));
    EXPECT_EQ(memo->geometry().bottom(), preview->ClientRect().bottom()) << "under the drawing";
    EXPECT_LT(memo->height(), preview->ClientHeight());

    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->Selected(), tabled);
    EXPECT_EQ(preview->QuorImg(), nullptr) << "no drawing of the row before";
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ohne Zeichnung"));
    EXPECT_TRUE(memo->isVisibleTo(preview));
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview)) << "the table";
    EXPECT_FALSE(preview->DontBanEntLayer());

    // A drawing by its name takes the row's text as lines under it, not as the memo.
    clickRow(4);
    ASSERT_NE(preview->QuorImg(), nullptr);
    EXPECT_EQ(preview->TextLines(), QStringList{QStringLiteral("Schnitt A-A")});
    EXPECT_FALSE(memo->isVisibleTo(preview));

    // Rows that bring only a table (and a text) show neither the drawing nor the text lines of
    // the row before: below the table's line the drawing area is blank.
    const auto inkBelowTable = [&] {
        const QImage area = preview->Cad()->grab().toImage();
        const int tableBottom = QFontMetrics(preview->font()).height() + 2;
        int ink = 0;
        for (int y = tableBottom; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (QColor(area.pixel(x, y)).lightness() < 200) ++ink;
        return ink;
    };
    // Row 4 stands between the others on purpose: it puts a drawing with text lines into the
    // preview, which row 6 then has to clear. Row 5 has the same start from the click on row 4
    // further up. Row 4 itself is not checked here.
    for (int row : {5, 4, 6}) {
        SCOPED_TRACE(row);
        clickRow(row);
        ASSERT_EQ(view->Selected(), items->GetItem(row));
        if (row == 4) continue;
        EXPECT_EQ(preview->QuorImg(), nullptr);
        EXPECT_TRUE(preview->TextLines().isEmpty());
        EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
        // Of the two rows checked just row 6 has text of its own, so the memo belongs to it alone.
        EXPECT_EQ(memo->isVisibleTo(preview), row == 6);
        EXPECT_EQ(inkBelowTable(), 0);
    }
}

// Walks through the life of a hint: a pointer move starts the delay, the timer shows the window,
// and a second timer hides it. The timers are fired by hand.
TEST_F(ListViewTest, OwnHintsWaitForAStillPointer) {
    Columns(1, 200);
    AddRows(2, 1);
    view->Items()->GetItem(0)->SetHint(QStringLiteral("Rahmen 70 mm"));
    view->SetShowOwnHint(true);
    form->show();
    EXPECT_EQ(view->HintTimer()->Interval(), 1000);
    EXPECT_EQ(view->HintHideTimer()->Interval(), 5000);
    const QRect r = view->visualRect(view->RowModel()->index(0, 0));
    auto moveTo = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    };
    const QPoint at(40, r.center().y());
    moveTo(at);
    EXPECT_TRUE(view->HintTimer()->Enabled());
    // Straight down: the position is remembered, the delay not restarted.
    view->HintTimer()->SetEnabled(false);
    moveTo(at + QPoint(0, 1));
    EXPECT_FALSE(view->HintTimer()->Enabled());
    moveTo(at);
    QCursor::setPos(view->viewport()->mapToGlobal(at));
    view->HintTimer()->SetEnabled(true);
    // Some platforms do not let a program place the pointer. The hint needs it over the row, so
    // the rest is skipped there.
    if (QCursor::pos() != view->viewport()->mapToGlobal(at)) GTEST_SKIP() << "no pointer";
    QString asked;
    // The handler gets the row's own hint and may change it; the window has to show both parts
    // together.
    view->OnShowHint = [&](TQUORBaseListItem* item, int, int, QString& text) {
        asked = item->Text();
        text += QStringLiteral(" (Lager)");
    };
    Tick(view->HintTimer());
    EXPECT_EQ(asked, QStringLiteral("R000"));
    ASSERT_NE(view->HintWindow(), nullptr);
    EXPECT_TRUE(view->HintWindow()->isVisible());
    EXPECT_EQ(view->HintWindow()->text(), QStringLiteral("Rahmen 70 mm (Lager)"));
    EXPECT_LE(view->HintWindow()->width(), 150);
    EXPECT_TRUE(view->HintHideTimer()->Enabled());
    Tick(view->HintHideTimer());
    EXPECT_FALSE(view->HintWindow()->isVisible());
}

// ---- Stored layout ----------------------------------------------------------------------------
TQuorXMLNode* Child(TQuorXMLNode* n, const char* name) {
    return n ? n->GetElementByTagName(QString::fromLatin1(name)) : nullptr;
}

// Gives an empty text for a missing node as well as for a missing attribute.
QString Attr(TQuorXMLNode* n, const char* name) {
    QString v;
    if (n) n->GetAttributeExact(QString::fromLatin1(name), v);
    return v;
}

// Saves a layout with a changed width, a hidden column and a sort column, looks at the stored
// elements, and then reads them into a second view.
TEST_F(ListViewTest, LayoutIsSavedUnderFormAndControl) {
    Columns(4, 70);
    AddRows(5, 4);
    view->SetSortColumnClick(true);
    view->SetColumnWidth(0, 180);
    view->ColumnSetVisible(3, false);
    // Emits the header's signal directly, which stands in for a click on column 2.
    view->HeaderView()->sectionClicked(2);
    view->DoAutoSave();
    TQuorXMLNode* cols =
        Child(Child(Child(GetAutosaveXml()->DocumentNode(), "fmList"), "lvDemo"), "COLUMNS");
    ASSERT_NE(cols, nullptr);
    EXPECT_EQ(Attr(cols, "COUNT"), QStringLiteral("4"));
    EXPECT_EQ(Attr(cols, "DPI"), QStringLiteral("96"));
    EXPECT_EQ(Attr(Child(cols, "COLUMN0"), "WIDTH"), QStringLiteral("180"));
    // The hidden column is stored with its remembered 70 and not with the 0 it has in the header.
    EXPECT_EQ(Attr(Child(cols, "COLUMN3"), "WIDTH"), QStringLiteral("70"));
    TQuorXMLNode* items =
        Child(Child(Child(GetAutosaveXml()->DocumentNode(), "fmList"), "lvDemo"), "ITEMS");
    EXPECT_EQ(Attr(items, "SORTCOLUMN"), QStringLiteral("2"));
    EXPECT_FALSE(Attr(items, "SORTUP").isEmpty());

    // Read back into a fresh view of the same form.
    auto* again = new TQUORListView(form.get(), form.get());
    // The same name on the same form leads to the same element, which is why this view finds the
    // layout of the other one.
    again->SetName(QStringLiteral("lvDemo"));
    again->SetAutoSave(false);
    for (int i = 0; i < 4; ++i) again->AddColumn(QStringLiteral("C%1").arg(i), 50);
    again->SetSortColumnClick(true);
    again->DoAutoLoad();
    EXPECT_EQ(again->ColumnGetWidth(0), 180);
    EXPECT_EQ(again->SortColumn(), 2);
}

// Each case puts one damaged or unusual layout under the view and states the widths expected for
// its two columns, which start at 60. A value that cannot be used leaves its column at 60 without
// spoiling the other.
TEST_F(ListViewTest, BadLayoutsChangeNothingTheyCannotRead) {
    struct Case {
        const char* what;
        QString columns;  // inner XML of COLUMNS's element list
        QString attrs;    // COUNT and DPI
        std::vector<int> widths;
    };
    // Two cases change the number itself: -5 is raised to -2, the lowest code, and 150 saved at
    // 144 dpi becomes 150 * 96 / 144 = 100. A stored count of 3 for two columns makes the widths
    // as a whole unusable.
    const Case cases[] = {
        {"missing width",
         QStringLiteral("<COLUMN0/><COLUMN1 WIDTH=\"90\"/>"),
         QStringLiteral("COUNT=\"2\" DPI=\"96\""),
         {60, 90}},
        {"unreadable width",
         QStringLiteral("<COLUMN0 WIDTH=\"abc\"/><COLUMN1 WIDTH=\"\"/>"),
         QStringLiteral("COUNT=\"2\" DPI=\"96\""),
         {60, 60}},
        {"below -2",
         QStringLiteral("<COLUMN0 WIDTH=\"-5\"/>"),
         QStringLiteral("COUNT=\"2\" DPI=\"96\""),
         {-2, 60}},
        {"absurd width",
         QStringLiteral("<COLUMN0 WIDTH=\"1000000\"/>"),
         QStringLiteral("COUNT=\"2\" DPI=\"96\""),
         {60, 60}},
        {"other count",
         QStringLiteral("<COLUMN0 WIDTH=\"99\"/>"),
         QStringLiteral("COUNT=\"3\" DPI=\"96\""),
         {60, 60}},
        {"144 dpi",
         QStringLiteral("<COLUMN0 WIDTH=\"150\"/>"),
         QStringLiteral("COUNT=\"2\" DPI=\"144\""),
         {100, 60}},
    };
    view->AddColumn(QStringLiteral("A"), 60);
    view->AddColumn(QStringLiteral("B"), 60);
    for (const Case& c : cases) {
        TQuorXMLNode* root = GetAutosaveXml()->DocumentNode();
        // Removes the layout of the previous case, so that its values cannot pass for those of the
        // next one.
        root->RemoveChildren();
        view->SetColumnWidth(0, 60);
        view->SetColumnWidth(1, 60);
        view->ColumnSetVisible(0, false);  // hidden columns take stored widths as well
        TQuorXMLNode* node = root->GetElementByTagNameorCreate(QStringLiteral("fmList"))
                                 ->GetElementByTagNameorCreate(QStringLiteral("lvDemo"));
        TQuorXMLNode* cols = node->GetElementByTagNameorCreate(QStringLiteral("COLUMNS"));
        const QStringList attrs = c.attrs.split(QLatin1Char(' '));
        for (const QString& a : attrs) {
            // Splits a pair such as COUNT and its quoted number; the quotes are taken off below
            // because the attribute is set as plain text.
            const QStringList kv = a.split(QLatin1Char('='));
            QString v = kv[1];
            v.remove(QLatin1Char('"'));
            cols->SetTextAttribute(kv[0], v);
        }
        // Group 1 is the element's name, group 2 the whole attribute if there is one, and group 3
        // its value. Asking for group 2 keeps an empty width apart from a missing one.
        static const QRegularExpression el(QStringLiteral("<(COLUMN\\d)( WIDTH=\"([^\"]*)\")?/>"));
        for (auto m = el.globalMatch(c.columns); m.hasNext();) {
            const auto mm = m.next();
            TQuorXMLNode* e = cols->GetElementByTagNameorCreate(mm.captured(1));
            if (mm.capturedLength(2) > 0)
                e->SetTextAttribute(QStringLiteral("WIDTH"), mm.captured(3));
        }
        view->DoAutoLoad();
        EXPECT_EQ((std::vector<int>{view->ColumnGetWidth(0), view->ColumnGetWidth(1)}), c.widths)
            << c.what;
        view->ColumnSetVisible(0, true);
    }
}

// A program may run without an autosave document. Loading a layout and freeing a view with
// autosave on must then pass without an exception.
TEST_F(ListViewTest, AViewFreedWithoutAnAutosaveDocumentGoesQuietly) {
    SetAutosaveDocument(nullptr);
    auto* lone = new TQUORListView(form.get(), form.get());
    lone->SetName(QStringLiteral("lvLone"));
    lone->AddColumn(QStringLiteral("A"), 50);
    EXPECT_NO_THROW(lone->DoAutoLoad());
    EXPECT_NO_THROW(delete lone);  // saves its layout (AutoSave) on the way out
}

TEST_F(ListViewTest, LayoutNamesThatAreNoElementNamesAreRefused) {
    Columns(2);
    // A blank, a leading digit, angle brackets and an empty name: none of them can be an XML
    // element name, so neither saving nor loading may leave an element under the form.
    for (const char* name : {"lv Demo", "1lv", "lv<x>", ""}) {
        view->SetName(QString::fromLatin1(name));
        view->DoAutoSave();
        view->DoAutoLoad();
    }
    TQuorXMLNode* formNode = Child(GetAutosaveXml()->DocumentNode(), "fmList");
    EXPECT_TRUE(formNode == nullptr || formNode->ChildCount() == 0);
    form->SetName(QStringLiteral("fm:List"));
    view->SetName(QStringLiteral("lvDemo"));
    view->DoAutoSave();
    // The colon in the form's name is refused as well, so the number of form elements is the same
    // as before this save.
    EXPECT_EQ(GetAutosaveXml()->DocumentNode()->ChildCount(), formNode ? 1 : 0);
}

// ---- Printing and export ----------------------------------------------------------------------
TEST_F(ListViewTest, PrintFillsPagesInLandscapeWithEveryRow) {
    Columns(3, 400);  // wider together than the page at the view's scale
    AddRows(200);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.File(QStringLiteral("list.pdf"));
    printer.setOutputFileName(pdf);
    view->Print(QStringLiteral("Listenausdruck"), false, QPageLayout::Landscape, &printer);
    const QByteArray bytes = ReadTestFile(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // The character class after the word keeps the page tree object, written as Pages, out of the
    // count.
    static const QRegularExpression pageObj(QStringLiteral("/Type\\s*/Page[^s]"));
    const int pages = int(QString::fromLatin1(bytes).count(pageObj));
    EXPECT_GE(pages, 3);
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"));
    const auto m = box.match(QString::fromLatin1(bytes));
    ASSERT_TRUE(m.hasMatch());
    // The page box gives width and height in that order; a width greater than the height shows
    // that the landscape setting arrived.
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// An external header control replaces the list's own header. The test follows widths in both
// directions, then sorting by click, the drawn mark, and what happens when the control is
// exchanged, deleted or taken away.
TEST_F(ListViewTest, HeaderControlSectionsFollowTheColumns) {
    auto* hc = new THeaderControl(form.get());
    hc->SetParent(form.get());
    hc->SetBounds(0, 200, 400, 24);
    view->AddColumn(QStringLiteral("Name"), 80);
    view->AddColumn(QStringLiteral("Preis"), 60);
    view->AddColumn(QStringLiteral("Menge"), 40);
    AddRows(3);
    view->SetHeaderControl(hc);
    EXPECT_FALSE(view->ShowColumnHeaders());
    auto widths = [&] {
        std::vector<int> w;
        for (int i = 0; i < hc->SectionCount(); ++i) w.push_back(hc->Section(i).Width);
        return w;
    };
    // The first section is 3 pixels wider than its column: 80 gives 83, while the others match
    // exactly.
    EXPECT_EQ(widths(), (std::vector<int>{83, 60, 40}));
    EXPECT_EQ(hc->Section(1).Text, QStringLiteral("Preis"));
    EXPECT_TRUE(hc->Section(1).OwnerDraw);

    // Widths set through the list, a hidden column and one shown again, added and deleted ones.
    view->SetColumnWidth(2, 100);
    view->ColumnSetVisible(1, false);
    EXPECT_EQ(widths(), (std::vector<int>{83, 0, 100}));
    EXPECT_TRUE(hc->isSectionHidden(1));
    view->ColumnSetVisible(1, true);
    view->AddColumn(QStringLiteral("Datum"), 70);
    EXPECT_EQ(widths(), (std::vector<int>{83, 60, 100, 70}));
    view->DeleteColumn(0);
    // The former second column is now the first and takes over the extra 3 pixels, so 60 becomes
    // 63.
    EXPECT_EQ(widths(), (std::vector<int>{63, 100, 70}));

    // A section the user widens widens its column, and the width outlasts a change of the rows.
    hc->resizeSection(0, 123);
    EXPECT_EQ(view->ColumnGetWidth(0), 120);
    AddRows(1);
    EXPECT_EQ(view->ColumnGetWidth(0), 120);
    EXPECT_EQ(view->ColumnSizes().front(), 120);

    // A click sorts like the list's own header, and the section shows the mark.
    view->SetSortColumnClick(true);
    form->Show();
    const QPoint mid(hc->sectionViewportPosition(1) + hc->sectionSize(1) / 2, hc->height() / 2);
    QTest::mouseClick(hc->viewport(), Qt::LeftButton, {}, mid);
    EXPECT_EQ(view->SortColumn(), 1);
    EXPECT_EQ(view->ColumnSortImage(1), 0);
    // Counts pure black pixels in a strip 12 wide, from 4 to 15 pixels behind the section's left
    // edge, where the sort mark is drawn. A filled triangle gives at least 20, a section without
    // one fewer than 5.
    auto markPixels = [&](int section) {
        QImage img(hc->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        hc->render(&img);
        // Before the caption, as the tree lists show it.
        const int left = hc->sectionViewportPosition(section);
        int n = 0;
        for (int x = left + 4; x < left + 16; ++x)
            for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    };
    // The filled triangle against a pixel or two of a caption's glyph.
    EXPECT_GE(markPixels(1), 20);
    EXPECT_LT(markPixels(2), 5);

    // Another header control takes over; the first no longer reaches the list.
    auto* other = new THeaderControl(form.get());
    view->SetHeaderControl(other);
    // The first control must have lost its handlers, otherwise using it would still act on the
    // list.
    EXPECT_FALSE(hc->OnSectionClick || hc->OnSectionResize || hc->OnDrawSection);
    EXPECT_EQ(other->SectionCount(), 3);
    // Deleted while attached: the view has to forget the pointer and show its own header again.
    delete other;
    EXPECT_EQ(view->HeaderControl(), nullptr);
    EXPECT_TRUE(view->ShowColumnHeaders());
    view->SetHeaderControl(hc);
    view->SetHeaderControl(nullptr);
    EXPECT_TRUE(view->ShowColumnHeaders());
    EXPECT_FALSE(hc->OnDrawSection);
}

// Runs the export three times: with a name chosen in the dialog, with the dialog cancelled, and
// with a file that cannot be created. The messages are collected and compared at the end.
TEST_F(ListViewTest, ExportAsksForTheNameAndWritesTheRows) {
    view->AddColumn(QStringLiteral("A"), 50);
    view->AddColumn(QStringLiteral("B"), 50);
    view->AddColumn(QStringLiteral("C"), 50);
    TQUORBaseListItem* it = view->Items()->Add();
    it->SetText(QStringLiteral("x"));
    it->SubItems().Add(QStringLiteral("y"));
    it->SubItems().Add(QStringLiteral("z"));
    const QString target = dir.File(QStringLiteral("export.txt"));
    QString title;
    QStringList filters;
    ModalScript script;
    // Answers are given in the order in which the windows open, so the file dialog's comes before
    // that of the message that follows it.
    script.Answer([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        filters = d->nameFilters();
        d->selectFile(target);
        // Invoked by name, because accept is a protected slot of QFileDialog and cannot be called
        // from here directly.
        QMetaObject::invokeMethod(d, "accept");
    });
    QStringList told;
    auto note = [&](QWidget* w) {
        auto* f = dynamic_cast<TQuorMessageForm*>(w);
        told << (f ? f->MessageLabel()->Caption() : QString());
        w->close();
    };
    script.Answer(note);
    view->ExportToFile(QString());
    EXPECT_EQ(title, QStringLiteral("Als Textdatei exportieren"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Textdatei (*.txt)"),
                                    QStringLiteral("Alle Dateien (*.*)")}));
    // The captions form the first line and the row the second, with tabs between the fields and CR
    // LF at the line ends.
    EXPECT_EQ(ReadTestFile(target), QByteArray("A\tB\tC\r\nx\ty\tz\r\n"));
    // Cancelled: nothing is written.
    QFile::remove(target);
    script.Answer([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    view->ExportToFile(QString());
    EXPECT_FALSE(QFile::exists(target));
    // A name that cannot be written is reported, not claimed as made.
    const QString bad = dir.File(QStringLiteral("missing/export.txt"));
    script.Answer(note);
    view->ExportToFile(bad);
    // Two messages in all, one success and one failure; the cancelled export adds none.
    EXPECT_EQ(told, (QStringList{QStringLiteral("\"%1\" erfolgreich angelegt.").arg(target),
                                 QStringLiteral("Fehler beim Anlegen von \"%1\".").arg(bad)}));
}

}  // namespace
