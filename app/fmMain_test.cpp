// The workbench over the demo master data, written by the demo-data generator into a
// temporary program folder.
#include "app/fmMain.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>

#include "app/ArticleDrawings.h"
#include "app/ArticleInfo.h"
#include "app/ProgramEnd.h"
#include "app/TranslationResources.h"
#include "app/WorkbenchLists.h"
#include "app/WorkbenchTexts.h"
#include "app/test_ModalDriver.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/core/st_base.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "testsupport/TestPaths.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListHandlers.h"
#include "ui/lists/TreeListItems.h"
#include "ui/testing/ModalScript.h"

namespace {

constexpr int VK_F6 = VK_F1 + 5;

// One program folder of demo data for the whole binary; the program runs inside it.
class DemoFolder {
public:
    static DemoFolder& Get() {
        static DemoFolder folder;
        return folder;
    }
    QString Path() const { return fDir.Path(); }
    bool ok = false;

private:
    DemoFolder() {
        QProcess gen;
        gen.start(TestPath("KARVELL_DEMODATA_EXE"), {fDir.Path()});
        ok = gen.waitForFinished(120000) && gen.exitCode() == 0;
    }
    TTestFolder fDir;
};

// What the tests of a long list set, put back at their end.
struct TLongListKnobs {
    int from = TfmMain::LargeListFrom;
    ~TLongListKnobs() {
        TfmMain::LargeListFrom = from;
        TfmMain::DataAfterFirstPaint = false;
        OnWbLongLoad = nullptr;
    }
};

// The master data of the demo folder, the autosave document of each test in a folder of its
// own, and the program's language German.
class Workbench : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DemoFolder::Get().ok) << "the demo-data generator did not run: "
                                          << TestPath("KARVELL_DEMODATA_EXE").toStdString();
        DialogsStart();
        TDefaultSettingsResourceProvider::InitializeDIContainer();
        fOldCwd = QDir::currentPath();
        QDir::setCurrent(DemoFolder::Get().Path());
        MasterDataStart(QDir(DemoFolder::Get().Path()).filePath(QStringLiteral("stamm")));
        SetAutosaveDocument(NewAutosave());
        TranslationResources().SetLanguage(1);
        // A screen with room for the window as designed, unless a test makes it smaller.
        UseScreen(QSize(1920, 1080));
    }
    void TearDown() override {
        form.reset();
        Screen->SetMonitorsOverride({});
        SetAutosaveDocument(nullptr);
        MasterDataEnd();
        QDir::setCurrent(fOldCwd);
    }
    // The shared document in the state folder, its working copy in a folder of its own.
    std::unique_ptr<TAutosaveXml> NewAutosave() { return AutosaveIn(fState.Path()); }
    static std::unique_ptr<TAutosaveXml> AutosaveIn(const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/local"));
        return std::make_unique<TAutosaveXml>(folder + QStringLiteral("/AUTOSAVE.XML"),
                                              folder + QStringLiteral("/local"));
    }
    TfmMain& Open() {
        form = std::make_unique<TfmMain>(nullptr);
        return *form;
    }
    void Restart() {
        form->SaveState();
        form.reset();
        // The document is read anew from the file the first form wrote.
        SetAutosaveDocument(NewAutosave());
        Open();
    }
    // Every article of the file whose number starts with the key, read record by record.
    static std::set<int32_t> RecordsOfSupplier(const QString& key) {
        std::set<int32_t> records;
        tFileKfm* f = GetKfmFile();
        tStKfm r;
        for (int32_t n = 1; n <= f->GetSize(); ++n) {
            f->ReadEnt(n, &r);
            if (DosBytesToText(r.Nummer.View()).left(3).trimmed() == key.trimmed())
                records.insert(n);
        }
        return records;
    }
    static int32_t RecordOf(const char* key) {
        GetKfmFile()->FindEnt(tStKey(key), true);
        return GetKfmFile()->LastEnt();
    }
    QString Status(int panel) const { return form->sbMain->PanelText(panel); }
    // The last choice of the tests of a long list: BRI's fourth article, the list by weight;
    // the records listed then.
    std::vector<int32_t> ChooseBrisFourthByWeight() {
        TfmMain& f = Open();
        EXPECT_TRUE(f.ChooseSupplier("BRI"));
        f.lvArticles->ColClick(wbcWeight);
        const std::vector<int32_t> listed = f.ListedRecords();
        EXPECT_GT(listed.size(), 3u);
        if (listed.size() > 3) {
            EXPECT_TRUE(f.ChooseArticle(listed[3]));
        }
        return listed;
    }
    // The one screen, with a task bar of 40 pixels at its foot.
    static QRect UseScreen(QSize size) {
        TMonitor m;
        m.BoundsRect = QRect(QPoint(0, 0), size);
        m.WorkareaRect = QRect(0, 0, size.width(), size.height() - 40);
        m.Primary = true;
        Screen->SetMonitorsOverride({m});
        return m.WorkareaRect;
    }

    std::unique_ptr<TfmMain> form;
    TTestFolder fState;
    QString fOldCwd;
};

TEST_F(Workbench, ASupplierListsExactlyTheArticlesOfItsKey) {
    TfmMain& f = Open();
    const auto& suppliers = f.Data().Suppliers();
    ASSERT_EQ(suppliers.size(), 4u);
    int all = 0;
    for (const TWbSupplier& s : suppliers) {
        SCOPED_TRACE(s.key.toStdString());
        ASSERT_TRUE(f.ChooseSupplier(s.key));
        const std::set<int32_t> expected = RecordsOfSupplier(s.key);
        const std::vector<int32_t> listed = f.ListedRecords();
        EXPECT_EQ(std::set<int32_t>(listed.begin(), listed.end()), expected);
        EXPECT_EQ(listed.size(), expected.size());
        EXPECT_EQ(Status(TfmMain::sbSupplierArticles),
                  QStringLiteral("%1 Artikel bei %2").arg(expected.size()).arg(s.display));
        all += int(expected.size());
    }
    EXPECT_EQ(all, GetKfmFile()->GetSize());
    EXPECT_EQ(Status(TfmMain::sbSuppliers), "4 Lieferanten");

    // A group lists the supplier's articles of its part kind only.
    const QString alv = suppliers[size_t(f.Data().SupplierIndex("ALV"))].key;
    const std::vector<uint8_t> kinds = f.Data().PartKinds(alv);
    ASSERT_GE(kinds.size(), 2u);
    ASSERT_TRUE(f.ChooseSupplier(alv, kinds[1]));
    ASSERT_FALSE(f.ListedRecords().empty());
    tStKfm r;
    for (int32_t n : f.ListedRecords()) {
        GetKfmFile()->ReadEnt(n, &r);
        EXPECT_EQ(uint8_t(r.Teilart), kinds[1]);
    }
    EXPECT_LT(f.ListedRecords().size(), RecordsOfSupplier(alv).size());
    EXPECT_EQ(f.tvSuppliers->Selected()->Caption(), PartKindText(kinds[1]));
}

TEST_F(Workbench, TreeListsFindArticlesOfTheArticleFileByKey) {
    tStKfm r;
    GetKfmFile()->ReadEnt(1, &r);
    const QString key = DosBytesToText(r.Nummer.View());
    const QString display = GetKfmRecordDisplayNumber(r.Nummer);
    ASSERT_FALSE(display.isEmpty());
    const std::pair<QString, std::optional<QString>> cases[] = {
        {key, display},
        {QStringLiteral("ZZZ-unbekannt"), std::nullopt},
        {QString(), std::nullopt},
        {key + QStringLiteral("-länger-als-ein-Schlüssel"), std::nullopt}};
    for (const auto& [k, expected] : cases)
        EXPECT_EQ(ArticleDisplayNumber(k), expected) << k.toStdString();
}

TEST_F(Workbench, AnArticlesColoursAreTheReaders) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const int32_t record = RecordOf("ALV 100000");
    ASSERT_TRUE(f.ChooseArticle(record));
    EXPECT_EQ(f.CurrentArticle(), record);
    auto entry = std::dynamic_pointer_cast<TKfmEntry>(GetKfmFile()->ReadKfmEntry(record));
    ASSERT_GE(entry->Getcolscount(), 2);
    ASSERT_EQ(f.lvColours->RowCount(), entry->Getcolscount());
    const std::vector<TWbColour> shown = f.Data().Colours(record);
    for (int i = 0; i < entry->Getcolscount(); ++i) {
        IKfmColorEntryPtr c = entry->GetColorEntry(i + 1);
        QString text;
        GetOberflText(QStringLiteral("ALV"), c->GetColor(), false, text);
        EXPECT_EQ(f.lvColours->RowText(i, 0), text);
        EXPECT_DOUBLE_EQ(shown[size_t(i)].price, c->GetPrice());
        // A bar length in whole millimetres, as "6,000", not "6,000.000".
        ASSERT_GT(shown[size_t(i)].barLength, 0);
        EXPECT_EQ(f.lvColours->RowText(i, 2),
                  QLocale().toString(qlonglong(shown[size_t(i)].barLength)));
        TColor rgb = 0;
        EXPECT_EQ(shown[size_t(i)].hasSwatch,
                  GetOberflRGB(QStringLiteral("ALV"), c->GetColor(), rgb));
        if (shown[size_t(i)].hasSwatch) {
            EXPECT_EQ(shown[size_t(i)].swatch, rgb);
        }
    }
    // An article without a drawing says so in the preview at once.
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    ASSERT_TRUE(f.ChooseArticle(f.ListedRecords().front()));
    f.PreviewTimerFired();
    EXPECT_TRUE(f.pvDrawing->Empty());
    EXPECT_TRUE(f.pvDrawing->Label()->Visible());
    EXPECT_EQ(f.pvDrawing->Label()->Caption(), "Keine Vorschau");
    // An article without colours empties the list.
    ASSERT_TRUE(f.ChooseSupplier("DMX"));
    const int32_t set = RecordOf("DMX 100190");
    ASSERT_TRUE(f.ChooseArticle(set));
    EXPECT_EQ(f.lvColours->RowCount(), int(f.Data().Colours(set).size()));
}

TEST_F(Workbench, HeaderClicksSortByTheReadersValuesAndTypingFindsANumber) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    auto expectOrder = [&](int column, bool numeric) {
        const std::vector<int32_t> shown = f.ListedRecords();
        for (size_t i = 1; i < shown.size(); ++i) {
            const auto a = f.Data().SortKey(shown[i - 1], TWbArticleColumn(column));
            const auto b = f.Data().SortKey(shown[i], TWbArticleColumn(column));
            if (numeric)
                EXPECT_LE(a.value, b.value) << i;
            else
                EXPECT_LE(WbCollator().compare(a.text, b.text), 0) << i;
        }
    };
    f.lvArticles->ColClick(wbcDescription);
    expectOrder(wbcDescription, false);
    f.lvArticles->ColClick(wbcPrice);
    expectOrder(wbcPrice, true);
    const auto cheapest = f.Data().Article(f.ListedRecords().front());
    ASSERT_TRUE(cheapest);
    // The price a row shows is the reader's price of the article's first colour.
    auto entry = std::dynamic_pointer_cast<TKfmEntry>(GetKfmFile()->ReadKfmEntry(cheapest->record));
    EXPECT_EQ(cheapest->price, entry->Getcolscount() > 0
                                   ? std::optional<double>(entry->GetColorEntry(1)->GetPrice())
                                   : std::nullopt);

    f.lvArticles->ColClick(wbcNumber);
    EXPECT_TRUE(f.lvArticles->TypeAhead(QStringLiteral("10012")));
    EXPECT_EQ(f.CurrentArticle(), RecordOf("ALV 100120"));
    EXPECT_FALSE(f.lvArticles->TypeAhead(QStringLiteral("9")));
    EXPECT_EQ(f.CurrentArticle(), RecordOf("ALV 100120"));
}

TEST_F(Workbench, SearchSelectsTheArticleAndSwitchesSupplier) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("DMX"));
    const int32_t alv = RecordOf("ALV 100000");
    struct Case {
        const char* typed;
        const char* supplierBefore;
        int32_t expected;
    } cases[] = {
        {"ALV 100000", "DMX", alv},                 // the key switches the supplier
        {"alv100000", "DMX", alv},                  // upper-cased, without a blank
        {"100000", "ALV", alv},                     // the current supplier first
        {"100190", "CYT", RecordOf("ALV 100190")},  // CYT has no such number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(f.ChooseSupplier(c.supplierBefore));
        EXPECT_TRUE(f.Search(QString::fromLatin1(c.typed)));
        EXPECT_EQ(f.CurrentArticle(), c.expected);
        tStKfm r;
        GetKfmFile()->ReadEnt(c.expected, &r);
        EXPECT_EQ(f.CurrentSupplier().trimmed(), DosBytesToText(r.Nummer.View()).left(3));
    }
    // Not found: the choice stays and the status bar says so; no dialog comes up.
    const QString supplier = f.CurrentSupplier();
    const int32_t article = f.CurrentArticle();
    EXPECT_FALSE(f.Search(QStringLiteral("ALV 999999")));
    EXPECT_EQ(f.CurrentSupplier(), supplier);
    EXPECT_EQ(f.CurrentArticle(), article);
    EXPECT_EQ(Status(TfmMain::sbMessage), "Artikel \"ALV 999999\" nicht gefunden");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The texts in English and French where no language file translates them.
    TranslationResources().SetLanguage(2);
    f.Search(QStringLiteral("nix"));
    EXPECT_EQ(Status(TfmMain::sbMessage), "Article \"nix\" not found");
    TranslationResources().SetLanguage(3);
    f.Search(QStringLiteral("nix"));
    EXPECT_EQ(Status(TfmMain::sbMessage), QString::fromUtf8("Article « nix » introuvable"));
}

bool ShowAndActivate(TForm& w);

// Drags a split's splitter by the mouse, by dx pixels.
void DragSplitter(TQUORAutoSizePanel* panel, int dx) {
    auto* splitter = dynamic_cast<TQuorSplitter*>(panel->Spacer());
    ASSERT_NE(splitter, nullptr);
    const QPoint at(splitter->width() / 2, splitter->height() / 2);
    QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(dx, 0),
                     splitter->mapToGlobal(at + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, at + QPoint(dx, 0));
}

TEST_F(Workbench, ARestartBringsBackTheChoiceTheSplitsAndTheWindow) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    const int32_t article = f.ListedRecords().at(3);
    ASSERT_TRUE(f.ChooseArticle(article));
    f.resize(800, 540);  // inside the offscreen screen
    f.lvArticles->ColClick(wbcWeight);
    // The split between tree and lists is dragged 60 pixels to the right.
    ASSERT_TRUE(ShowAndActivate(f));
    const int before = f.pnlTree->Width();
    DragSplitter(f.pnlMainLeft, 60);
    const int treeWidth = f.pnlTree->Width();
    ASSERT_EQ(treeWidth, before + 60);
    Restart();
    ASSERT_TRUE(ShowAndActivate(*form));
    EXPECT_EQ(form->CurrentSupplier().trimmed(), "BRI");
    EXPECT_EQ(form->CurrentArticle(), article);
    EXPECT_EQ(form->size(), QSize(800, 540));
    EXPECT_EQ(form->pnlTree->Width(), treeWidth);
    EXPECT_EQ(form->tvSuppliers->Selected()->Caption(), "BRI");
    EXPECT_EQ(form->lvArticles->SortColumn(), int(wbcWeight));
    EXPECT_EQ(form->lvArticles->ColumnSortImage(wbcWeight), 0);  // its arrow shows

    // Vanished or invalid keys fall back to the first supplier and its first article.
    TQuorXMLNode* last = GetAutosaveXml()
                             ->DocumentNode()
                             ->GetElementByTagName(QStringLiteral("fmMain"))
                             ->GetElementByTagName(QStringLiteral("LastSelection"));
    ASSERT_NE(last, nullptr);
    for (const char* key : {"ZZZ", "", "\x01\x02"}) {
        SCOPED_TRACE(key);
        last = GetAutosaveXml()
                   ->DocumentNode()
                   ->GetElementByTagName(QStringLiteral("fmMain"))
                   ->GetElementByTagName(QStringLiteral("LastSelection"));
        last->SetTextAttribute(QStringLiteral("SUPPLIER"), QString::fromLatin1(key));
        last->SetTextAttribute(QStringLiteral("ARTICLE"), QString::fromLatin1(key) + " 100000");
        GetAutosaveXml()->Save();
        form.reset();
        SetAutosaveDocument(NewAutosave());
        Open();
        EXPECT_EQ(form->CurrentSupplier(), form->Data().Suppliers().front().key);
        EXPECT_EQ(form->CurrentArticle(), form->ListedRecords().front());
        form->SaveState();
    }
}

TEST_F(Workbench, TheSplitsComeBackExactlyAsTheyWereLeft) {
    TfmMain& f = Open();
    f.resize(800, 540);  // inside the offscreen screen
    ASSERT_TRUE(ShowAndActivate(f));
    DragSplitter(f.pnlMainLeft, 37);
    DragSplitter(f.pnlMainRight, -23);
    const int tree = f.pnlTree->Width(), lists = f.pnlLists->Width(),
              preview = f.pnlPreview->Width();
    // Saved, restored and saved again, over and over: nothing moves. The last start is on a
    // machine where the local working copy's folder does not exist yet.
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE(restart);
        if (restart == 3) {
            form->SaveState();
            form.reset();
            QDir(fState.File(QStringLiteral("local"))).removeRecursively();
            SetAutosaveDocument(std::make_unique<TAutosaveXml>(
                fState.File(QStringLiteral("AUTOSAVE.XML")), fState.File(QStringLiteral("local"))));
            Open();
        } else {
            Restart();
        }
        ASSERT_TRUE(ShowAndActivate(*form));
        EXPECT_EQ(form->size(), QSize(800, 540));
        EXPECT_EQ(form->pnlTree->Width(), tree);
        EXPECT_EQ(form->pnlLists->Width(), lists);
        EXPECT_EQ(form->pnlPreview->Width(), preview);
    }
}

TEST_F(Workbench, TheKeyboardReachesEveryPaneAndTheTreeWaitsForAPause) {
    TfmMain& f = Open();
    f.Show();
    f.activateWindow();
    const bool active = QTest::qWaitForWindowActive(&f, 10000);
    ASSERT_TRUE(active) << (QApplication::activeWindow()
                                ? qPrintable(QApplication::activeWindow()->objectName())
                                : "none")
                        << " modal "
                        << (QApplication::activeModalWidget()
                                ? qPrintable(QApplication::activeModalWidget()->objectName())
                                : "none");
    f.tvSuppliers->SetFocus();
    std::vector<int> reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        reached.push_back(f.FocusedPane());
    }
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3, 0}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(f.FocusedPane(), 3);

    // Arrows move the tree at once, the list only after the pause.
    f.tvSuppliers->SetFocus();
    const QString before = f.CurrentSupplier();
    QTest::keyClick(f.tvSuppliers, Qt::Key_Down);
    QTest::keyClick(f.tvSuppliers, Qt::Key_Down);
    EXPECT_TRUE(f.TreeChoicePending());
    EXPECT_EQ(f.CurrentSupplier(), before);
    f.TreeChoiceTimerFired();
    EXPECT_EQ(f.CurrentSupplier(), f.Data().Suppliers()[2].key);

    // Enter in the search jumps, Esc empties it.
    f.edSearch->SetFocus();
    f.edSearch->SetText(QStringLiteral("ALV 100000"));
    QTest::keyClick(f.edSearch, Qt::Key_Return);
    EXPECT_EQ(f.CurrentArticle(), RecordOf("ALV 100000"));
    QTest::keyClick(f.edSearch, Qt::Key_Escape);
    EXPECT_TRUE(f.edSearch->Text().isEmpty());
    EXPECT_TRUE(f.isVisible());
}

TEST_F(Workbench, OnlyTheLastOfAQuickRunOfMovesIsRendered) {
    std::mutex lock;
    std::vector<QByteArray> read;
    InstallArticleDrawingLoader([&](const QByteArray& key) {
        std::lock_guard g(lock);
        read.push_back(key);
        return QByteArray();  // no drawing: nothing to paint, the request is what counts
    });
    TfmMain& f = Open();
    f.PreviewTimerFired();
    ASSERT_TRUE(f.pvDrawing->Thread()->WaitIdle(20000));
    {
        std::lock_guard g(lock);
        read.clear();
    }
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    for (size_t i = 0; i < 5; ++i) ASSERT_TRUE(f.ChooseArticle(f.ListedRecords().at(i)));
    EXPECT_TRUE(f.PreviewPending());
    f.PreviewTimerFired();
    ASSERT_TRUE(f.pvDrawing->Thread()->WaitIdle(20000));
    RemoveArticleDrawingLoader();
    tStKfm r;
    GetKfmFile()->ReadEnt(f.ListedRecords().at(4), &r);
    std::lock_guard g(lock);
    EXPECT_EQ(read, (std::vector<QByteArray>{r.Nummer.Bytes()}));
    EXPECT_EQ(f.pvDrawing->CadTable().at(0).at(1), GetKfmRecordDisplayNumber(r.Nummer));
}

// A header is clicked where a user clicks it: on its viewport, in the middle of the section.
void ClickHeader(TQUORBaseListView* list, int column) {
    QHeaderView* h = list->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                    h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

bool ShowAndActivate(TForm& w) {
    // As the program shows its window.
    w.Show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w, 10000);
}

// The records in the order the list paints them (no sort runs for asking).
std::vector<int32_t> ShownRecords(TQUORBaseListView* list) {
    std::vector<int32_t> shown;
    for (int i = 0; i < list->Items()->GetAllCount(); ++i)
        if (TQUORBaseListItem* it = list->Items()->PeekItem(i)) shown.push_back(it->Tag);
    return shown;
}

// A click on the row of the record, scrolled into view first as a user would.
void ClickRecord(TWbArticleList* list, int32_t record) {
    for (int row = 0; row < list->Items()->GetAllCount(); ++row) {
        TQUORBaseListItem* it = list->Items()->PeekItem(row);
        if (!it || it->Tag != record) continue;
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(index).center());
        return;
    }
    ADD_FAILURE() << "record " << record << " is not listed";
}

// Every file of the folder with its bytes.
std::map<QString, QByteArray> FolderBytes(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        files[QDir(root).relativeFilePath(name)] = TTestFolder::Read(name);
    }
    return files;
}

TEST_F(Workbench, APreviewShowsOnlyTheStateOfTheArticleChosenLast) {
    // The drawings are read up front; the render thread's reader waits at a gate, so that
    // moves overtake it the way they do on a slow disk.
    std::mutex lock;
    std::condition_variable gateOpened;
    bool gateOpen = false;
    std::vector<QByteArray> read;
    std::map<QByteArray, QByteArray> drawings;
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    std::vector<int32_t> drawn, plain;
    for (int32_t n : f.ListedRecords()) {
        const auto a = f.Data().Article(n, false);
        ASSERT_TRUE(a);
        (a->hasDrawing ? drawn : plain).push_back(n);
        if (!a->hasDrawing) continue;
        std::unique_ptr<TStream> st = GetKfmFile()->FindCadStream(a->key);
        ASSERT_TRUE(st);
        st->SetPosition(0);
        drawings[a->key] = st->ReadAll();
    }
    ASSERT_GE(drawn.size(), 2u);
    ASSERT_GE(plain.size(), 1u);
    InstallArticleDrawingLoader([&](const QByteArray& key) {
        std::unique_lock g(lock);
        read.push_back(key);
        gateOpened.wait(g, [&] { return gateOpen; });
        return drawings[key];
    });
    auto settle = [&] {
        if (f.PreviewPending()) f.PreviewTimerFired();
        EXPECT_TRUE(f.pvDrawing->Thread()->WaitIdle(20000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    auto keyOf = [&](int32_t n) { return f.Data().Article(n, false)->key; };

    // A drawing is read, a second one waits behind it, and the user moves on to an article
    // without a drawing: that says so at once, and neither drawing shows up later.
    ASSERT_TRUE(f.ChooseArticle(drawn[0]));
    f.PreviewTimerFired();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() == 1u; }, 20000));
    ASSERT_TRUE(f.ChooseArticle(drawn[1]));
    f.PreviewTimerFired();
    ASSERT_TRUE(f.ChooseArticle(plain[0]));
    EXPECT_FALSE(f.PreviewPending());
    EXPECT_TRUE(f.pvDrawing->Empty());
    EXPECT_TRUE(f.pvDrawing->Label()->isVisible() || !f.isVisible());
    {
        std::lock_guard g(lock);
        gateOpen = true;
    }
    gateOpened.notify_all();
    settle();
    EXPECT_TRUE(f.pvDrawing->Empty());
    EXPECT_TRUE(f.pvDrawing->Shown().isNull());
    EXPECT_TRUE(f.pvDrawing->CadTable().empty());
    EXPECT_EQ(read, (std::vector<QByteArray>{keyOf(drawn[0])}));

    // Many quick moves by the arrow keys, with renders finishing among them: whatever the
    // run ends on is what the preview shows.
    ASSERT_TRUE(ShowAndActivate(f));
    for (int32_t last : {drawn.back(), plain.back(), drawn.front(), plain.front()}) {
        SCOPED_TRACE(last);
        ASSERT_TRUE(f.ChooseArticle(f.ListedRecords().front()));
        f.lvArticles->SetFocus();
        const int rows = int(f.ListedRecords().size());
        for (int i = 0; i < rows; ++i) {
            QTest::keyClick(f.lvArticles, Qt::Key_Down);
            if (i % 3 == 0 && f.PreviewPending()) f.PreviewTimerFired();
            if (i % 7 == 0) QCoreApplication::processEvents();
        }
        for (int i = 0; i < rows && f.CurrentArticle() != last; ++i)
            QTest::keyClick(f.lvArticles, Qt::Key_Up);
        ASSERT_EQ(f.CurrentArticle(), last);
        settle();
        const auto a = f.Data().Article(last, false);
        EXPECT_EQ(f.pvDrawing->Empty(), !a->hasDrawing);
        if (a->hasDrawing) {
            EXPECT_FALSE(f.pvDrawing->Shown().isNull());
            ASSERT_FALSE(f.pvDrawing->CadTable().empty());
            EXPECT_EQ(f.pvDrawing->CadTable().at(0).at(1), a->number);
            std::lock_guard g(lock);
            EXPECT_EQ(read.back(), a->key);
        } else {
            EXPECT_TRUE(f.pvDrawing->Label()->isVisible());
            EXPECT_TRUE(f.pvDrawing->CadTable().empty());
        }
    }
    RemoveArticleDrawingLoader();
}

// The dark pixels of a header section: where its sort mark and its title lie.
struct TSectionInk {
    int markLeft = -1, markRight = -1;  // the mark: the first run of ink from the left
    int textLeft = -1;                  // the title: the next ink after a gap
};
TSectionInk SectionInk(QHeaderView* h, int section) {
    const QImage img = h->viewport()->grab().toImage();
    const int from = h->sectionViewportPosition(section);
    std::vector<bool> ink(size_t(h->sectionSize(section)), false);
    for (int x = 0; x < int(ink.size()); ++x)
        for (int y = 2; y < img.height() - 2; ++y)
            if (qGray(img.pixel(from + x, y)) < 60) ink[size_t(x)] = true;
    TSectionInk r;
    int x = 0;
    while (x < int(ink.size()) && !ink[size_t(x)]) ++x;
    r.markLeft = x;
    while (x < int(ink.size()) && ink[size_t(x)]) ++x;
    r.markRight = x - 1;
    while (x < int(ink.size()) && !ink[size_t(x)]) ++x;
    r.textLeft = x < int(ink.size()) ? x : -1;
    return r;
}

TEST_F(Workbench, EachClickOnTheSortColumnTurnsTheOrderShownAndStored) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    auto shownPrices = [&] {
        std::vector<double> v;
        for (int32_t n : ShownRecords(f.lvArticles)) {
            const auto a = f.Data().Article(n);
            v.push_back(a && a->price ? *a->price : -1);
        }
        return v;
    };
    // The ascending and descending orders alternate click by click, in what is painted.
    for (int click = 1; click <= 4; ++click) {
        SCOPED_TRACE(click);
        ClickHeader(f.lvArticles, wbcPrice);
        const bool up = click % 2 == 1;
        EXPECT_EQ(f.lvArticles->SortColumn(), int(wbcPrice));
        EXPECT_EQ(f.lvArticles->Items()->SortUp(), up);
        EXPECT_EQ(f.lvArticles->ColumnSortImage(wbcPrice), up ? 0 : 1);
        const std::vector<double> shown = shownPrices();
        EXPECT_NE(shown.front(), shown.back());
        if (up)
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        else
            EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
    }
    // The sort mark stands before the title, as in the supplier tree.
    const TSectionInk mark = SectionInk(f.lvArticles->header(), wbcPrice);
    EXPECT_LE(mark.markLeft, 8);
    EXPECT_LE(mark.markRight - mark.markLeft, 10);
    EXPECT_GE(mark.textLeft, mark.markRight + 3);
    // What the next start shows is what was shown.
    const std::vector<int32_t> before = ShownRecords(f.lvArticles);
    Restart();
    ASSERT_TRUE(ShowAndActivate(*form));
    EXPECT_EQ(form->lvArticles->SortColumn(), int(wbcPrice));
    EXPECT_EQ(form->lvArticles->ColumnSortImage(wbcPrice), 1);
    EXPECT_EQ(ShownRecords(form->lvArticles), before);

    // Another column takes the mark; the colour list sorts by its price column.
    ClickHeader(form->lvArticles, wbcDescription);
    EXPECT_EQ(form->lvArticles->ColumnSortImage(wbcDescription), 0);
    EXPECT_EQ(form->lvArticles->ColumnSortImage(wbcPrice), -1);
    int32_t many = 0;
    for (int32_t n : form->ListedRecords())
        if (form->Data().Colours(n).size() >= 3) many = n;
    ASSERT_GT(many, 0);
    ASSERT_TRUE(form->ChooseArticle(many));
    for (bool up : {true, false}) {
        ClickHeader(form->lvColours, 1);
        EXPECT_EQ(form->lvColours->ColumnSortImage(1), up ? 0 : 1);
        std::vector<double> colourPrices;
        for (int i = 0; i < form->lvColours->Items()->GetAllCount(); ++i)
            colourPrices.push_back(
                QLocale().toDouble(form->lvColours->Items()->PeekItem(i)->GetCol(1)));
        ASSERT_EQ(colourPrices.size(), form->Data().Colours(many).size());
        if (up)
            EXPECT_TRUE(std::is_sorted(colourPrices.begin(), colourPrices.end()));
        else
            EXPECT_TRUE(std::is_sorted(colourPrices.rbegin(), colourPrices.rend()));
    }
}

TEST_F(Workbench, ADescriptionSortFollowsTheTextsTheRowsShowWithTheirNumbersByValue) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    ClickHeader(f.lvArticles, wbcDescription);
    // The texts as the reader describes the articles, the customer's own among them.
    QStringList shown;
    for (int32_t n : ShownRecords(f.lvArticles))
        shown << std::dynamic_pointer_cast<TKfmEntry>(GetKfmFile()->ReadKfmEntry(n))
                     ->GetDescription();
    ASSERT_TRUE(shown.contains(QStringLiteral("Blendrahmen schmal (eigene Bezeichnung)")));
    // "Profil 3" before "Profil 29", "Profil 9" before "Profil 10", not character by character.
    for (const auto& [before, after] :
         {std::pair("Profil 3", "Profil 29"), std::pair("Profil 9", "Profil 10"),
          std::pair("Profil 1", "Profil 11")}) {
        ASSERT_TRUE(shown.contains(before) && shown.contains(after));
        EXPECT_LT(shown.indexOf(before), shown.indexOf(after)) << before << " / " << after;
    }
    const QCollator collator = WbCollator();
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_LE(collator.compare(shown[i - 1], shown[i]), 0)
            << shown[i - 1].toStdString() << " / " << shown[i].toStdString();
    // Turned, the numbers run down by value.
    ClickHeader(f.lvArticles, wbcDescription);
    QStringList turned;
    for (int32_t n : ShownRecords(f.lvArticles)) turned << f.Data().SortKey(n, wbcDescription).text;
    EXPECT_LT(turned.indexOf("Profil 29"), turned.indexOf("Profil 3"));
    // The row shows that text.
    const int32_t own = RecordOf("ALV 100010");
    ASSERT_TRUE(f.ChooseArticle(own));
    QCoreApplication::processEvents();
    f.lvArticles->viewport()->repaint();
    EXPECT_EQ(f.lvArticles->GetSelected()->GetCol(wbcDescription),
              QStringLiteral("Blendrahmen schmal (eigene Bezeichnung)"));
}

// The colours in the language's order, their numbers by value: in each language Ä stands with
// A and É with E, "9" before "10", case aside; prices and lengths by their values.
TEST(WorkbenchColours, ColoursSortInTheLanguagesOrderAndByValue) {
    const std::vector<TWbColour> colours = {
        {QStringLiteral("zinkgrau"), clNone, false, 100, 6500},
        {QStringLiteral("Farbe 10"), clNone, false, 9.5, 6000},
        {QStringLiteral("Érable"), clNone, false, 10, 7000},
        {QStringLiteral("Farbe 9"), clNone, false, 12, 5800},
        {QStringLiteral("Äpfelgrün"), clNone, false, 1.25, 6000},
        {QStringLiteral("Eiche"), clNone, false, 1000, 4000},
    };
    for (const uint8_t language : {1, 2, 3}) {
        SCOPED_TRACE(language);
        TranslationResources().SetLanguage(language);
        TWbColourList list(nullptr, nullptr);
        list.resize(500, 300);
        list.show();
        list.SetColours(colours);
        const auto column = [&](int c) {
            QStringList texts;
            for (int row = 0; row < list.RowCount(); ++row) texts << list.RowText(row, c);
            return texts;
        };
        ClickHeader(&list, 0);
        EXPECT_EQ(column(0),
                  (QStringList{"Äpfelgrün", "Eiche", "Érable", "Farbe 9", "Farbe 10", "zinkgrau"}));
        ClickHeader(&list, 0);
        EXPECT_EQ(column(0).front(), "zinkgrau");
        ClickHeader(&list, 1);
        EXPECT_EQ(column(0),
                  (QStringList{"Äpfelgrün", "Farbe 10", "Érable", "Farbe 9", "zinkgrau", "Eiche"}));
        ClickHeader(&list, 2);
        EXPECT_EQ(column(0).front(), "Eiche");
        EXPECT_EQ(column(0).back(), "Érable");
    }
    TranslationResources().SetLanguage(1);
}

// A sort reads its keys for the whole list without the articles' entries: they are what the
// rows show, read one by one through the entries, in every column, for every supplier and for
// each of its groups (whose articles leave gaps in the files).
TEST_F(Workbench, TheKeysASortReadsAreWhatItsRowsShow) {
    TWorkbenchData data(GetSupplierXMLFile(), GetKfmFile());
    data.Reload();
    TWorkbenchData rows(GetSupplierXMLFile(), GetKfmFile());
    rows.Reload();
    int priced = 0, own = 0;
    for (const TWbSupplier& s : data.Suppliers()) {
        std::vector<std::vector<int32_t>> lists{data.ArticleRecords(s.key)};
        for (uint8_t kind : data.PartKinds(s.key))
            lists.push_back(data.ArticleRecords(s.key, kind));
        for (const std::vector<int32_t>& records : lists) {
            TWorkbenchData fresh(GetSupplierXMLFile(), GetKfmFile());
            for (int c = 0; c < wbcArticleColumnCount; ++c)
                ASSERT_TRUE(fresh.ReadSortKeys(records, TWbArticleColumn(c), nullptr));
            for (int32_t n : records) {
                SCOPED_TRACE(testing::Message() << s.key.toStdString() << " " << n);
                const auto a = rows.Article(n);
                ASSERT_TRUE(a);
                for (int c = 0; c < wbcArticleColumnCount; ++c) {
                    const auto column = TWbArticleColumn(c);
                    const TWorkbenchData::TSortKey& k = fresh.SortKey(n, column);
                    if (column == wbcPrice) {
                        EXPECT_EQ(k.hasValue, a->price.has_value());
                        if (a->price) {
                            EXPECT_EQ(k.value, *a->price);
                        }
                        priced += a->price ? 1 : 0;
                    } else if (column == wbcWeight) {
                        EXPECT_EQ(k.value, a->weight);
                    } else {
                        EXPECT_EQ(k.text, TWorkbenchData::CellText(*a, column)) << c;
                        own += column == wbcDescription && k.text.contains("eigene") ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(priced, 0);
    EXPECT_GT(own, 0);  // the customer's own description
    EXPECT_TRUE(data.Problems().isEmpty()) << data.Problems().join(' ').toStdString();
}

TEST_F(Workbench, AColumnsKeysAreReadOnceUntilTheDataIsReadAnew) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const int oldWait = WbStatusWaitTime;
    WbStatusWaitTime = 0;
    // Every reading of keys shows its status window at once here.
    int loads = 0;
    OnWbLongLoad = [&](TWinStatus&) { ++loads; };
    ClickHeader(f.lvArticles, wbcPrice);
    EXPECT_EQ(loads, 1);
    ClickHeader(f.lvArticles, wbcNumber);
    ClickHeader(f.lvArticles, wbcPrice);
    ClickHeader(f.lvArticles, wbcPrice);
    // The numbers were read for the unsorted list, the prices once.
    const int read = loads;
    EXPECT_EQ(read, 1);
    f.Refresh();
    ClickHeader(f.lvArticles, wbcNumber);
    ClickHeader(f.lvArticles, wbcPrice);
    EXPECT_GT(loads, read);  // read anew
    OnWbLongLoad = nullptr;
    WbStatusWaitTime = oldWait;
}

TEST_F(Workbench, TheWindowFitsTheWorkAreaFirstAndWhenRestoredOnASmallerScreen) {
    for (const QSize screen : {QSize(800, 480), QSize(1024, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(screen.width());
        const QRect area = UseScreen(screen);
        form.reset();
        TfmMain& f = Open();
        ASSERT_TRUE(ShowAndActivate(f));
        // Title, menu bar and status bar in reach: the whole window inside the work area.
        EXPECT_TRUE(area.contains(f.frameGeometry()))
            << f.frameGeometry().x() << "," << f.frameGeometry().y() << " "
            << f.frameGeometry().width() << "x" << f.frameGeometry().height();
        const QSize frame = f.frameGeometry().size() - f.size();
        EXPECT_EQ(f.size(), QSize(std::min(1180, area.width() - frame.width()),
                                  std::min(720, area.height() - frame.height())));
    }
    // Left on a large screen, started on a small one.
    UseScreen(QSize(1920, 1080));
    form.reset();
    Open();
    form->resize(1180, 720);
    form->move(600, 300);
    ASSERT_TRUE(ShowAndActivate(*form));
    form->SaveState();
    form.reset();
    const QRect small = UseScreen(QSize(800, 480));
    SetAutosaveDocument(NewAutosave());
    Open();
    ASSERT_TRUE(ShowAndActivate(*form));
    EXPECT_TRUE(small.contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
        << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(QDir(dir).filePath(QStringLiteral("main-800x480.png")));
}

TEST_F(Workbench, StatusPanelsFitTheirTextsAndAMessageStaysInItsPanel) {
    TranslationResources().SetLanguage(3);
    TfmMain& f = Open();
    f.resize(1180, 720);
    ASSERT_TRUE(ShowAndActivate(f));
    TQuorStatusBar* bar = f.sbMain;
    const QFontMetrics fm(bar->Font().ToQFont());
    // "Gestion des versions : désactivée" and the counts are whole.
    for (int panel :
         {int(TfmMain::sbSuppliers), int(TfmMain::sbSupplierArticles), int(TfmMain::sbVcs)}) {
        SCOPED_TRACE(panel);
        ASSERT_FALSE(Status(panel).isEmpty());
        EXPECT_GE(bar->PanelWidth(panel), fm.horizontalAdvance(Status(panel)) + 8);
    }
    // The folder has the room the others leave, and with it room for its text.
    int widths = 0;
    for (int panel = 0; panel < bar->PanelCount(); ++panel) widths += bar->PanelWidth(panel);
    EXPECT_EQ(widths, bar->width());
    EXPECT_GE(bar->PanelWidth(TfmMain::sbFolder),
              fm.horizontalAdvance(Status(TfmMain::sbFolder)) + 8);

    // A long message typed into the search: its text lies inside its panel, and the other
    // panels keep theirs.
    f.edSearch->SetFocus();
    QTest::keyClicks(f.edSearch, QStringLiteral("ALV 1234567890123456789012345678901234567890"));
    QTest::keyClick(f.edSearch, Qt::Key_Return);
    ASSERT_TRUE(Status(TfmMain::sbMessage).contains(QStringLiteral("introuvable")));
    QCoreApplication::processEvents();
    int messageLeft = 0;
    for (int panel = 0; panel < TfmMain::sbMessage; ++panel) messageLeft += bar->PanelWidth(panel);
    EXPECT_GE(bar->PanelWidth(TfmMain::sbVcs), fm.horizontalAdvance(Status(TfmMain::sbVcs)) + 8);
    for (int i = 1; i < bar->PanelCount(); ++i)
        if (i != TfmMain::sbMessage) bar->SetPanelText(i, QString());
    bar->SetPanelText(TfmMain::sbFolder, QString());
    const QImage shot = bar->grab().toImage();
    int ink = 0, outside = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++(x > messageLeft ? ink : outside);
    EXPECT_GT(ink, 0);
    // Only the dividers stand left of the message.
    EXPECT_LE(outside, 6 * shot.height());
    form.reset();
    TranslationResources().SetLanguage(1);
}

TEST_F(Workbench, AClickBelowTheRowsKeepsTheArticleAndTheColoursStartAtTheirFirstRow) {
    TfmMain& f = Open();
    UseScreen(QSize(800, 480));
    f.resize(800, 440);
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    QCoreApplication::processEvents();
    const std::vector<int32_t> listed = f.ListedRecords();
    // Two articles of several colours each.
    std::vector<int32_t> many;
    for (int32_t n : listed)
        if (f.Data().Colours(n).size() >= 4) many.push_back(n);
    ASSERT_GE(many.size(), 2u);
    ClickRecord(f.lvArticles, many[0]);
    ASSERT_EQ(f.CurrentArticle(), many[0]);
    const int colours = f.lvColours->RowCount();
    ASSERT_GE(colours, 4);

    // The rows of the colour list: its last one clicked, scrolled to first.
    const QModelIndex lastColour = f.lvColours->model()->index(colours - 1, 0);
    f.lvColours->scrollTo(lastColour);
    QTest::mouseClick(f.lvColours->viewport(), Qt::LeftButton, Qt::NoModifier,
                      f.lvColours->visualRect(lastColour).center());
    ASSERT_EQ(f.lvColours->GetSelected(), f.lvColours->Items()->PeekItem(colours - 1));

    // Another article: its colours from their first row on.
    ClickRecord(f.lvArticles, many[1]);
    ASSERT_EQ(f.CurrentArticle(), many[1]);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.lvColours->verticalScrollBar()->value(), 0);
    EXPECT_EQ(f.lvColours->currentIndex().row(), 0);
    const TQUORBaseListItem* selected = f.lvColours->GetSelected();
    EXPECT_TRUE(!selected || selected == f.lvColours->Items()->PeekItem(0));

    // A click on the list's empty room: the article stays chosen, its colours shown.
    f.lvArticles->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex lastRow = f.lvArticles->model()->index(int(listed.size()) - 1, 0);
    const QPoint below(f.lvArticles->viewport()->width() / 2,
                       f.lvArticles->visualRect(lastRow).bottom() + 6);
    ASSERT_LT(below.y(), f.lvArticles->viewport()->height());
    QTest::mouseClick(f.lvArticles->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.CurrentArticle(), many[1]);
    EXPECT_EQ(f.lvColours->RowCount(), int(f.Data().Colours(many[1]).size()));
}

// Drags the divider at the right edge of the header section by dx pixels.
void DragDivider(QHeaderView* h, int section, int dx) {
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) - 1,
                    h->height() / 2);
    QWidget* port = h->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 1; step <= 4; ++step) {
        const QPoint to = at + QPoint(dx * step / 4, 0);
        QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, at + QPoint(dx, 0));
    QCoreApplication::processEvents();
}

// The ink of a text drawn alone in the font: from its first dark column to its last.
int InkWidth(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text) + 20, fm.height() + 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(10, fm.ascent() + 2), text);
    }
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 215) {
                if (first < 0) first = x;
                last = x;
            }
    return first < 0 ? 0 : last - first + 1;
}

// Whether the pixels of the rectangle show the text whole: ink as wide as the text's own, and
// clear of the right edge (a cut text runs into it or lost a glyph).
bool InkWhole(const QImage& shot, const QRect& r, const QFont& font, const QString& text) {
    if (r.right() >= shot.width()) return false;
    const int background = qGray(shot.pixel(r.right() - 1, r.top() + 1));
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            if (std::abs(qGray(shot.pixel(x, y)) - background) > 40) {
                if (first < 0) first = x;
                last = x;
            }
    return first >= 0 && last < r.right() - 1 && last - first + 1 >= InkWidth(font, text) - 1;
}

// Whether the header paints the section's title whole (after its sort mark).
bool TitleWhole(TQUORBaseListView* list, int section) {
    QHeaderView* h = list->header();
    const QImage img = h->viewport()->grab().toImage();
    const int from = h->sectionViewportPosition(section);
    const int start = list->ColumnSortImage(section) >= 0 ? SectionInk(h, section).textLeft : 1;
    const QRect r(from + std::max(start, 1), 2, h->sectionSize(section) - std::max(start, 1) - 1,
                  img.height() - 4);
    return InkWhole(img, r, h->font(), list->ColumnCaption(section));
}

// Whether a cell in view shows its text whole.
bool CellWhole(TQUORBaseListView* list, const QImage& shot, int row, int column) {
    const QString text = list->Items()->PeekItem(row)->GetCol(column);
    if (text.isEmpty()) return true;
    // The rows are painted in the control's own font.
    return InkWhole(shot, list->visualRect(list->model()->index(row, column)),
                    list->Font().ToQFont(), text);
}

TEST_F(Workbench, ColumnsShowTheirTitlesAndTextsAndAnEmptyColumnGivesItsRoom) {
    for (const uint8_t language : {1, 2, 3}) {
        for (const QSize size : {QSize(1180, 720), QSize(800, 480)}) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(size.width()));
            TranslationResources().SetLanguage(language);
            UseScreen(size + QSize(0, 40));
            form.reset();
            TfmMain& f = Open();
            ASSERT_TRUE(ShowAndActivate(f));
            for (const char* supplier : {"ALV", "DMX"}) {
                ASSERT_TRUE(f.ChooseSupplier(supplier));
                // Sorted by status: its title with the sort mark.
                ClickHeader(f.lvArticles, wbcStatus);
                QCoreApplication::processEvents();
                TWbArticleList* list = f.lvArticles;
                const QImage shot = list->viewport()->grab().toImage();
                const int rowsInView = list->RowAt(QPoint(0, list->viewport()->height() - 1));
                const int rows = rowsInView < 0 ? list->PlatformCount() : rowsInView;
                bool anyCut = false;
                for (int c = 0; c < list->ColumnCount(); ++c) {
                    const bool mayCut =
                        c == wbcDescription || c == wbcPartKind || c == wbcOrderNumber;
                    bool empty = true;
                    const QRect cell = list->visualRect(list->model()->index(0, c));
                    if (cell.right() >= shot.width()) continue;  // scrolled to
                    for (int row = 0; row < rows; ++row) {
                        empty = empty && list->Items()->PeekItem(row)->GetCol(c).isEmpty();
                        const bool whole = CellWhole(list, shot, row, c);
                        EXPECT_TRUE(whole || mayCut)
                            << list->ColumnCaption(c).toStdString() << " row " << row << ": "
                            << list->Items()->PeekItem(row)->GetCol(c).toStdString();
                        anyCut = anyCut || !whole;
                    }
                    if (!empty) {
                        EXPECT_TRUE(TitleWhole(list, c)) << list->ColumnCaption(c).toStdString();
                    }
                }
                // At the designed size every column is in view, the part kinds whole; a text is
                // cut only once the empty order numbers gave their room.
                QHeaderView* h = list->header();
                if (size.width() == 1180) {
                    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
                    for (int row = 0; row < rows; ++row)
                        EXPECT_TRUE(CellWhole(list, shot, row, wbcPartKind)) << row;
                    if (anyCut) {
                        EXPECT_LT(h->sectionSize(wbcOrderNumber),
                                  list->ColumnTitleWidth(wbcOrderNumber));
                    }
                } else {
                    // Scrolled to only when no text can give more.
                    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
                    for (int c : {int(wbcDescription), int(wbcPartKind)})
                        EXPECT_LE(h->sectionSize(c), list->ColumnTitleWidth(c) + 1);
                }
            }
        }
    }
    TranslationResources().SetLanguage(1);
}

TEST_F(Workbench, ColumnsAndTheColourPaneFollowTheWindowAndKeepTheWidthsTheUserSets) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    ASSERT_TRUE(ShowAndActivate(f));
    QHeaderView* h = f.lvArticles->header();
    auto columnsEnd = [&] {
        return h->sectionViewportPosition(wbcStatus) + h->sectionSize(wbcStatus);
    };
    int lastDescription = 0;
    for (const QSize size : {QSize(1180, 720), QSize(1600, 900)}) {
        SCOPED_TRACE(size.width());
        f.resize(size);
        QCoreApplication::processEvents();
        // Every column in view, together as wide as the list.
        EXPECT_EQ(columnsEnd(), f.lvArticles->viewport()->width());
        EXPECT_GT(h->sectionSize(wbcDescription), lastDescription);
        lastDescription = h->sectionSize(wbcDescription);
    }
    // The colours take a share of the height: a low window keeps rows for the articles.
    const int tall = f.pnlColours->Height();
    f.resize(800, 440);
    QCoreApplication::processEvents();
    EXPECT_LT(f.pnlColours->Height(), tall);
    const int rowHeight = f.lvArticles->visualRect(f.lvArticles->model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(f.lvArticles->viewport()->height() / rowHeight, 12);

    // The user widens the description: it keeps that width while the window changes and
    // after a new start; the other columns share the rest.
    f.resize(1600, 900);
    QCoreApplication::processEvents();
    const int before = h->sectionSize(wbcDescription);
    DragDivider(h, wbcDescription, 60);
    const int set = h->sectionSize(wbcDescription);
    EXPECT_NEAR(set, before + 60, 2);
    EXPECT_EQ(columnsEnd(), f.lvArticles->viewport()->width());
    f.resize(1840, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(h->sectionSize(wbcDescription), set);
    EXPECT_EQ(columnsEnd(), f.lvArticles->viewport()->width());
    Restart();
    form->resize(1700, 950);
    ASSERT_TRUE(ShowAndActivate(*form));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->lvArticles->header()->sectionSize(wbcDescription), set);
    TWbArticleList* list = form->lvArticles;
    QHeaderView* header = list->header();
    const auto ends = [&] {
        return header->sectionViewportPosition(wbcStatus) + header->sectionSize(wbcStatus);
    };
    // Widened further, it takes the others' room while they show their titles and their short
    // texts whole, and only then is the list scrolled.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    DragDivider(header, wbcDescription, 40);
    EXPECT_EQ(ends(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    DragDivider(header, wbcDescription, 1500);
    QCoreApplication::processEvents();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    const QImage shot = list->viewport()->grab().toImage();
    for (int c = 0; c < list->ColumnCount(); ++c) {
        const QRect cell = list->visualRect(list->model()->index(0, c));
        if (c == wbcDescription || c == wbcOrderNumber || cell.right() >= shot.width()) continue;
        if (c == wbcPartKind) {
            EXPECT_LE(header->sectionSize(c), list->ColumnTitleWidth(c) + 1);
            continue;
        }
        for (int row = 0; row < 10; ++row) EXPECT_TRUE(CellWhole(list, shot, row, c)) << c;
    }
}

// The suppliers the tree shows, by their captions.
QStringList ShownSuppliers(TfmMain& f) {
    QStringList shown;
    for (int i = 0; i < f.tvSuppliers->Items()->Count(); ++i)
        if (TTreeListItemBase* it = f.tvSuppliers->Items()->GetItem(i); it->Visible())
            shown << it->Caption();
    return shown;
}

TEST_F(Workbench, TheListsAndTheStatusBarFollowTheSuppliersTheFilterShows) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const auto records = [](const QString& key) {
        const std::set<int32_t> r = RecordsOfSupplier(key);
        return std::vector<int32_t>(r.begin(), r.end());
    };
    const auto listed = [&] {
        std::vector<int32_t> l = f.ListedRecords();
        std::sort(l.begin(), l.end());
        return l;
    };
    // The filter hides the chosen supplier: the one it shows is chosen and listed.
    f.edFilter->SetFocus();
    QTest::keyClicks(f.edFilter, "CY");
    EXPECT_EQ(ShownSuppliers(f), QStringList{"CYT"});
    ASSERT_NE(f.tvSuppliers->Selected(), nullptr);
    EXPECT_EQ(f.tvSuppliers->Selected()->Caption(), "CYT");
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "CYT");
    EXPECT_EQ(listed(), records("CYT"));
    EXPECT_EQ(Status(TfmMain::sbSupplierArticles), "15 Artikel bei CYT");
    EXPECT_EQ(Status(TfmMain::sbSuppliers), "1 von 4 Lieferanten");
    ASSERT_TRUE(f.ChooseArticle(f.ListedRecords().at(3)));
    const int32_t article = f.CurrentArticle();
    // None shown: nothing listed, and the list says why.
    QTest::keyClicks(f.edFilter, "X");
    EXPECT_TRUE(ShownSuppliers(f).isEmpty());
    EXPECT_EQ(f.tvSuppliers->Selected(), nullptr);
    EXPECT_TRUE(f.CurrentSupplier().isEmpty());
    EXPECT_TRUE(f.ListedRecords().empty());
    EXPECT_EQ(f.CurrentArticle(), 0);
    EXPECT_EQ(f.lvColours->RowCount(), 0);
    EXPECT_EQ(Status(TfmMain::sbSupplierArticles), "");
    EXPECT_EQ(Status(TfmMain::sbSuppliers), "0 von 4 Lieferanten");
    EXPECT_TRUE(f.lblEmpty->isVisible());
    EXPECT_EQ(f.lblEmpty->Caption(), "Kein Lieferant passt zu \"CYX\".");
    // Shown again, the supplier comes back with its article.
    QTest::keyClick(f.edFilter, Qt::Key_Backspace);
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "CYT");
    EXPECT_EQ(f.CurrentArticle(), article);
    EXPECT_FALSE(f.lblEmpty->isVisible());
    // Emptied, the filter shows every supplier and the choice stays.
    QTest::keyClick(f.edFilter, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.edFilter, Qt::Key_Delete);
    EXPECT_EQ(ShownSuppliers(f).size(), 4);
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "CYT");
    EXPECT_EQ(f.CurrentArticle(), article);
    EXPECT_EQ(Status(TfmMain::sbSuppliers), "4 Lieferanten");

    // A group the filter hides leaves its supplier chosen, whole.
    const std::vector<uint8_t> kinds = f.Data().PartKinds("ALV");
    ASSERT_GE(kinds.size(), 2u);
    ASSERT_TRUE(f.ChooseSupplier("ALV", kinds[1]));
    QTest::keyClicks(f.edFilter, "alvoran");
    EXPECT_EQ(ShownSuppliers(f), QStringList{"ALV"});
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "ALV");
    EXPECT_FALSE(f.CurrentPartKind().has_value());
    EXPECT_EQ(f.tvSuppliers->Selected()->Caption(), "ALV");
    EXPECT_EQ(listed(), records("ALV"));
    // F5 keeps the filter; a search for an article of a hidden supplier empties it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(ShownSuppliers(f), QStringList{"ALV"});
    EXPECT_EQ(Status(TfmMain::sbSuppliers), "1 von 4 Lieferanten");
    f.edSearch->SetFocus();
    QTest::keyClicks(f.edSearch, "BRI 100020");
    QTest::keyClick(f.edSearch, Qt::Key_Return);
    EXPECT_TRUE(f.edFilter->Text().isEmpty());
    EXPECT_EQ(ShownSuppliers(f).size(), 4);
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "BRI");
    EXPECT_EQ(f.tvSuppliers->Selected()->Caption(), "BRI");
    EXPECT_EQ(f.CurrentArticle(), RecordOf("BRI 100020"));
}

// The menu open now (a popup of the window, or a menu of its bar).
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

void CloseMenus() {
    while (QWidget* w = QApplication::activePopupWidget()) w->close();
}

QStringList Entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The entry of the open menu whose text without its key mark is the caption.
QAction* MenuEntry(const QString& caption) {
    QMenu* menu = OpenMenu();
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (QString(a->text()).remove(QLatin1Char('&')) == caption) return a;
    return nullptr;
}

// Chooses the entry of the open menu by the key its text marks, as a user types it.
void TypeMenuKey(const QString& caption) {
    QAction* a = MenuEntry(caption);
    ASSERT_NE(a, nullptr) << caption.toStdString() << " in "
                          << Entries(OpenMenu()).join('|').toStdString();
    const QKeySequence key = QKeySequence::mnemonic(a->text());
    ASSERT_FALSE(key.isEmpty()) << a->text().toStdString();
    QTest::keyClick(OpenMenu(), key[0].key());
}

// A right click where the window system delivers it: through the window, so that the
// platform makes its context-menu request too. The menu it opened, if any.
QMenu* RightClick(TfmMain& f, QWidget* at, QPoint pos) {
    CloseMenus();
    QTest::mouseClick(f.windowHandle(), Qt::RightButton, {}, at->mapTo(&f, pos));
    return OpenMenu();
}

QPoint RowCentre(TQUORBaseListView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// The entries of the data clipboard a list of the name and key size would paste.
std::vector<QByteArray> DataClipboardKeys(const QString& name, int size) {
    std::vector<QByteArray> keys;
    DataClipboard::Walk(
        name, size, nullptr, nullptr, [&](int, const QString&, std::span<std::byte> e, bool valid) {
            if (valid)
                keys.emplace_back(reinterpret_cast<const char*>(e.data()), qsizetype(e.size()));
            return true;
        });
    return keys;
}

// An article's row as the list shows it: its cells tab-separated.
QString ArticleRowText(TWorkbenchData& data, int32_t record) {
    const auto a = data.Article(record);
    QStringList cells;
    for (int c = 0; c < wbcArticleColumnCount; ++c)
        cells << TWorkbenchData::CellText(*a, TWbArticleColumn(c));
    return cells.join('\t');
}

TEST_F(Workbench, TheListsMenusAndCtrlCCopyTheChosenRowsAndTheirKeys) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    TWbArticleList* list = f.lvArticles;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto keyOf = [&](const QByteArray& entry) {
        TWbArticleClipKey k;
        EXPECT_EQ(entry.size(), qsizetype(sizeof k));
        std::memcpy(&k, entry.constData(), sizeof k);
        return k.article.Bytes();
    };
    // A right click on a row chooses it and offers its copies.
    QMenu* menu = RightClick(f, list->viewport(), RowCentre(list, 2));
    ASSERT_NE(menu, nullptr);
    const int32_t third = f.ListedRecords().at(2);
    EXPECT_EQ(f.CurrentArticle(), third);
    EXPECT_EQ(Entries(menu), (QStringList{"&Kopieren", "&Nummer kopieren"}));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(MenuEntry("Kopieren")).center());
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(clipboard->text(), ArticleRowText(f.Data(), third));
    const std::vector<QByteArray> one =
        DataClipboardKeys(list->GetClipboardName(), list->ClipKeySize());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(keyOf(one[0]), f.Data().Article(third)->key);

    // Several rows chosen by Shift and a click, in the order shown, by Ctrl+C; sorted anew,
    // the order is the one shown then.
    ClickHeader(list, wbcDescription);
    ClickHeader(list, wbcDescription);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(list, 3));
    const std::vector<int32_t> shown = ShownRecords(list);
    const std::vector<int32_t> chosen(shown.begin() + 1, shown.begin() + 4);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QStringList rows;
    for (int32_t n : chosen) rows << ArticleRowText(f.Data(), n);
    EXPECT_EQ(clipboard->text(), rows.join('\n'));
    const std::vector<QByteArray> three =
        DataClipboardKeys(list->GetClipboardName(), list->ClipKeySize());
    ASSERT_EQ(three.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(keyOf(three[i]), f.Data().Article(chosen[i])->key);
    // A long copy shows the status window; cancelled, both clipboards keep what they held.
    clipboard->setText("held");
    const int oldWait = WbStatusWaitTime;
    WbStatusWaitTime = 0;
    int loads = 0;
    OnWbLongLoad = [&](TWinStatus& status) {
        ++loads;
        const TModalDriver confirm = WhenModal([](QWidget* w) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : w, Qt::Key_Return);
        });
        QTest::mouseClick(status.Form()->btnAbort, Qt::LeftButton);
    };
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    OnWbLongLoad = nullptr;
    WbStatusWaitTime = oldWait;
    // The window takes the activation back from the status window through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &f);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(clipboard->text(), "held");
    EXPECT_EQ(DataClipboardKeys(list->GetClipboardName(), list->ClipKeySize()).size(), 3u);
    // The numbers alone, of the rows chosen; the right click on a chosen row keeps them.
    menu = RightClick(f, list->viewport(), RowCentre(list, 2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(list->SelCount(), 3);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(MenuEntry("Nummer kopieren")).center());
    QStringList numbers;
    for (int32_t n : chosen) numbers << f.Data().Article(n)->number;
    EXPECT_EQ(clipboard->text(), numbers.join('\n'));

    // A colour: its row as shown, its key the article's and the colour's place among the
    // article's colours, whatever order the list shows them in.
    int32_t many = 0;
    for (int32_t n : f.ListedRecords())
        if (f.Data().Colours(n).size() >= 3) many = n;
    ASSERT_GT(many, 0);
    ClickRecord(list, many);
    ASSERT_EQ(f.CurrentArticle(), many);
    TWbColourList* colours = f.lvColours;
    ClickHeader(colours, 1);
    ClickHeader(colours, 1);
    menu = RightClick(f, colours->viewport(), RowCentre(colours, 0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(menu), QStringList{"&Kopieren"});
    CloseMenus();
    QTest::keyClick(colours, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), colours->RowText(0, 0) + '\t' + colours->RowText(0, 1) + '\t' +
                                     colours->RowText(0, 2));
    const std::vector<QByteArray> colourKeys =
        DataClipboardKeys(colours->GetClipboardName(), colours->ClipKeySize());
    ASSERT_EQ(colourKeys.size(), 1u);
    TWbColourClipKey ck;
    ASSERT_EQ(colourKeys[0].size(), qsizetype(sizeof ck));
    std::memcpy(&ck, colourKeys[0].constData(), sizeof ck);
    EXPECT_EQ(ck.article.Bytes(), f.Data().Article(many)->key);
    const std::vector<TWbColour> all = f.Data().Colours(many);
    const int32_t place = ck.colour;
    ASSERT_GE(place, 1);
    ASSERT_LE(size_t(place), all.size());
    EXPECT_EQ(all[size_t(place - 1)].text, colours->RowText(0, 0));
    EXPECT_NE(place, 1) << "sorted by price, the first row shown is not the first colour";
}

TEST_F(Workbench, ASuppliersMenuAndCtrlCCopyItsRow) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    TQuorTreeListviewBase* tree = f.tvSuppliers;
    TTreeListItemBase* bri = tree->Items()->GetItem(f.Data().SupplierIndex("BRI"));
    const QString briRow =
        "BRI\t" + f.Data().Suppliers()[size_t(f.Data().SupplierIndex("BRI"))].name;
    const QPoint at = tree->ClientRectOf(tree->ItemDisplayRect(bri, drBounds)).center();
    QMenu* menu = RightClick(f, tree->viewport(), at);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(menu), QStringList{"&Kopieren"});
    QAction* copy = MenuEntry("Kopieren");
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), briRow);
    // The keys copy the supplier chosen in the tree.
    tree->SetFocus();
    ASSERT_TRUE(f.ChooseSupplier("CYT"));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "CYT\t" + f.Data().Suppliers()[size_t(f.Data().SupplierIndex("CYT"))].name);
}

TEST_F(Workbench, TheViewMenuSortsEachListByKeysAsItsHeaderDoes) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    TWbArticleList* list = f.lvArticles;
    list->SetFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.FocusedPane() == 2; }, 10000));
    // Alt+A opens the View menu, the submenu's key the sort of one list.
    const auto openSortMenu = [&](int menuText) {
        CloseMenus();
        QCoreApplication::processEvents();  // the menus a sort replaced are deleted
        // The offscreen platform gives the window no activation back when a menu closes.
        if (!QApplication::focusWidget()) {
            f.activateWindow();
            if (!QTest::qWaitForWindowActive(&f, 10000)) return false;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        if (!OpenMenu()) return false;
        TypeMenuKey(QString(WbText(menuText)).remove('&'));
        return MenuEntry(WbText(wbSortAscending)) != nullptr;
    };
    const auto prices = [&] {
        std::vector<double> v;
        for (int32_t n : ShownRecords(list)) v.push_back(f.Data().SortKey(n, wbcPrice).value);
        return v;
    };
    // Unsorted, no column is checked and there is no direction to choose.
    ASSERT_TRUE(openSortMenu(wbMenuSortArticles));
    EXPECT_FALSE(MenuEntry(WbText(wbSortAscending))->isEnabled());
    EXPECT_FALSE(MenuEntry(WbText(wbColNumber))->isChecked());
    // A column as its header's first click sorts it, with the header's mark.
    TypeMenuKey(WbText(wbColPrice));
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(list->SortColumn(), int(wbcPrice));
    EXPECT_EQ(list->ColumnSortImage(wbcPrice), 0);
    std::vector<double> p = prices();
    EXPECT_NE(p.front(), p.back());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    // The menu shows it; the other direction turns it as a second click does.
    ASSERT_TRUE(openSortMenu(wbMenuSortArticles));
    EXPECT_TRUE(MenuEntry(WbText(wbColPrice))->isChecked());
    EXPECT_TRUE(MenuEntry(WbText(wbSortAscending))->isChecked());
    EXPECT_FALSE(MenuEntry(WbText(wbSortDescending))->isChecked());
    TypeMenuKey(WbText(wbSortDescending));
    EXPECT_EQ(list->SortColumn(), int(wbcPrice));
    EXPECT_EQ(list->ColumnSortImage(wbcPrice), 1);
    p = prices();
    EXPECT_TRUE(std::is_sorted(p.rbegin(), p.rend()));
    // Choosing the sort column again changes nothing.
    ASSERT_TRUE(openSortMenu(wbMenuSortArticles));
    TypeMenuKey(WbText(wbColPrice));
    EXPECT_EQ(list->ColumnSortImage(wbcPrice), 1);
    // A header click is what the menu shows next.
    ClickHeader(list, wbcDescription);
    ASSERT_TRUE(openSortMenu(wbMenuSortArticles));
    EXPECT_TRUE(MenuEntry(WbText(wbColDescription))->isChecked());
    EXPECT_FALSE(MenuEntry(WbText(wbColPrice))->isChecked());
    // The colours have their own.
    int32_t many = 0;
    for (int32_t n : f.ListedRecords())
        if (f.Data().Colours(n).size() >= 3) many = n;
    ASSERT_TRUE(f.ChooseArticle(many));
    ASSERT_TRUE(openSortMenu(wbMenuSortColours));
    TypeMenuKey(WbText(wbColBarLength));
    EXPECT_EQ(f.lvColours->SortColumn(), 2);
    EXPECT_EQ(f.lvColours->ColumnSortImage(2), 0);
    EXPECT_EQ(list->SortColumn(), int(wbcDescription));
    CloseMenus();
}

TEST_F(Workbench, AStatusMessageLastsUntilTheNextChoice) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const std::function<void()> nextChoices[] = {
        [&] {
            const int32_t other = f.ListedRecords().at(2);
            f.ChooseArticle(f.CurrentArticle() == other ? f.ListedRecords().at(3) : other);
        },
        [&] { f.ChooseSupplier("BRI"); },
        [&] { f.Refresh(); },
    };
    for (const auto& next : nextChoices) {
        ASSERT_TRUE(f.ChooseSupplier("ALV"));
        EXPECT_FALSE(f.Search(QStringLiteral("ALV 999999")));
        ASSERT_FALSE(Status(TfmMain::sbMessage).isEmpty());
        next();
        EXPECT_EQ(Status(TfmMain::sbMessage), QString());
        EXPECT_TRUE(f.Search(QStringLiteral("ALV 100000")));
        ASSERT_FALSE(Status(TfmMain::sbMessage).isEmpty());
        next();
        EXPECT_EQ(Status(TfmMain::sbMessage), QString());
    }
}

TEST_F(Workbench, ChangingGroupOrSupplierKeepsTheChosenArticleWhereItIsListed) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const QString alv = f.CurrentSupplier();
    const std::vector<uint8_t> kinds = f.Data().PartKinds(alv);
    ASSERT_GE(kinds.size(), 2u);
    // An article of the group's kind that is not the group's first row.
    ASSERT_TRUE(f.ChooseSupplier(alv, kinds[0]));
    ASSERT_GE(f.ListedRecords().size(), 3u);
    const int32_t inGroup = f.ListedRecords().at(2);
    ASSERT_TRUE(f.ChooseSupplier(alv));
    ASSERT_TRUE(f.ChooseArticle(inGroup));
    ASSERT_TRUE(f.ChooseSupplier(alv, kinds[0]));
    EXPECT_EQ(f.CurrentArticle(), inGroup);
    ASSERT_TRUE(f.ChooseSupplier(alv));
    EXPECT_EQ(f.CurrentArticle(), inGroup);
    // Not in the new list: the first row.
    ASSERT_TRUE(f.ChooseSupplier(alv, kinds[1]));
    EXPECT_EQ(f.CurrentArticle(), f.ListedRecords().front());
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    EXPECT_EQ(f.CurrentArticle(), f.ListedRecords().front());
}

TEST_F(Workbench, ALongListIsFilledBehindTheStatusWindowOnceTheWindowIsPainted) {
    const std::vector<int32_t> listed = ChooseBrisFourthByWeight();
    ASSERT_GT(listed.size(), 3u);
    const int32_t article = listed[3];
    const size_t colours = form->lvColours->RowCount();
    ASSERT_GT(colours, 0u);
    // BRI's articles count as many; what the status window saw as it came up.
    const TLongListKnobs restore;
    TfmMain::LargeListFrom = 2;
    struct TSeen {
        QString text1, text2;
        bool painted;
        size_t rows;
    };
    std::vector<TSeen> seen;
    OnWbLongLoad = [&](TWinStatus& status) {
        QWindow* w = form->windowHandle();
        seen.push_back(
            {status.Text1(), status.Text2(), w && w->isExposed(), form->ListedRecords().size()});
        // Keys meanwhile go nowhere: this F5 reads nothing anew.
        if (w && w->isExposed()) QTest::keyClick(form->lvArticles, Qt::Key_F5);
    };
    const auto filled = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->ListPending(); }, 10000));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text1, WbText(wbLoadingArticles));
        EXPECT_EQ(seen[0].text2, "BRI");
        EXPECT_TRUE(seen[0].painted);
        EXPECT_EQ(seen[0].rows, 0u);
        EXPECT_EQ(form->ListedRecords(), listed);
        EXPECT_EQ(form->CurrentArticle(), article);
        EXPECT_EQ(size_t(form->lvColours->RowCount()), colours);
        seen.clear();
    };
    Restart();
    // Built, the window has its tree, choice and counts; the list waits for it to be painted.
    EXPECT_TRUE(form->ListPending());
    EXPECT_TRUE(form->ListedRecords().empty());
    EXPECT_EQ(form->CurrentSupplier().trimmed(), "BRI");
    EXPECT_EQ(form->tvSuppliers->Selected()->Caption(), "BRI");
    EXPECT_EQ(form->CurrentArticle(), article);
    EXPECT_TRUE(Status(TfmMain::sbSupplierArticles).contains(WbLocale().toString(listed.size())));
    ASSERT_TRUE(ShowAndActivate(*form));
    filled();
    EXPECT_EQ(form->lvArticles->SortColumn(), int(wbcWeight));
    // The window takes the activation back from the status window, the list its focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->FocusedPane() == 2; }, 10000));
    // F5 paints the window anew at once and fills the list after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_TRUE(form->ListPending());
    EXPECT_TRUE(form->ListedRecords().empty());
    filled();
    // Closed before its list is filled, the window keeps the choice for the next start.
    Restart();
    ASSERT_TRUE(form->ListPending());
    TfmMain::LargeListFrom = restore.from;
    Restart();
    EXPECT_FALSE(form->ListPending());
    EXPECT_EQ(form->CurrentArticle(), article);
}

// The program's start paints the window's frame first: at its first paint the tree is empty;
// the suppliers, the last choice and the long list behind the status window follow. A window
// closed before it read the master data leaves the stored choice as it was.
TEST_F(Workbench, AtTheStartTheFrameIsPaintedBeforeTheMasterDataIsRead) {
    const std::vector<int32_t> listed = ChooseBrisFourthByWeight();
    ASSERT_GT(listed.size(), 3u);
    const int32_t article = listed[3];
    const TLongListKnobs restore;
    TfmMain::LargeListFrom = 2;
    TfmMain::DataAfterFirstPaint = true;
    Restart();
    EXPECT_TRUE(form->DataPending());
    EXPECT_EQ(form->tvSuppliers->Items()->Count(), 0);
    // What the window shows when it is first painted.
    class TFirstPaint : public QObject {
    public:
        explicit TFirstPaint(TfmMain* form) : fForm(form) {}
        std::optional<int> suppliers;
        bool dataPending = false;

    protected:
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Expose && !suppliers) {
                suppliers = fForm->tvSuppliers->Items()->Count();
                dataPending = fForm->DataPending();
            }
            return false;
        }

    private:
        TfmMain* fForm;
    } firstPaint(form.get());
    form->winId();
    form->windowHandle()->installEventFilter(&firstPaint);
    ASSERT_TRUE(ShowAndActivate(*form));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !form->DataPending() && !form->ListPending() && !form->ListedRecords().empty();
        },
        10000));
    form->windowHandle()->removeEventFilter(&firstPaint);
    ASSERT_TRUE(firstPaint.suppliers.has_value());
    EXPECT_EQ(*firstPaint.suppliers, 0);
    EXPECT_TRUE(firstPaint.dataPending);
    EXPECT_GT(form->tvSuppliers->Items()->Count(), 0);
    EXPECT_EQ(form->CurrentSupplier().trimmed(), "BRI");
    EXPECT_EQ(form->ListedRecords(), listed);
    EXPECT_EQ(form->CurrentArticle(), article);
    // Closed before the master data is read, the window keeps the choice for the next start.
    Restart();
    ASSERT_TRUE(form->DataPending());
    TfmMain::DataAfterFirstPaint = false;
    TfmMain::LargeListFrom = restore.from;
    Restart();
    EXPECT_EQ(form->CurrentArticle(), article);
    EXPECT_EQ(form->lvArticles->SortColumn(), int(wbcWeight));
}

// The program's end runs in a process of its own: an ended application stays ended.
class WorkbenchDeathTest : public Workbench {};

// The window manager's close while a long list is filled behind the status window: the
// program's loop ends (the status window no longer stands in its way), the list stops at its
// next step and the preview's thread stops, and the choice and the sort of the list are kept
// for the next start.
TEST_F(WorkbenchDeathTest, ClosedWhileItsListIsFilledTheProgramEndsAndKeepsTheChoice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<int32_t> listed = ChooseBrisFourthByWeight();
    ASSERT_GT(listed.size(), 3u);
    const int32_t article = listed[3];
    EXPECT_EXIT(
        {
            TfmMain::LargeListFrom = 2;
            WbStatusWaitTime = 0;
            Restart();
            const auto fail = [](const char* why) {
                fprintf(stderr, "%s\n", why);
                std::_Exit(1);
            };
            if (!form->ListPending()) fail("the list does not wait");
            int filling = 0;
            OnWbLongLoad = [&](TWinStatus&) {
                ++filling;
                QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
            };
            QTimer::singleShot(30000, [&] { fail("the program did not end"); });
            Application->SetMainForm(form.get());
            Application->Run();
            if (filling != 1) fail("closed before the list was filled");
            if (form->isVisible()) fail("the window stays");
            // The close came at the fill's first step: no row was made after it.
            if (!form->ListedRecords().empty()) fail("the fill went on after the close");
            if (!form->pvDrawing->Thread() || !form->pvDrawing->Thread()->Stopped())
                fail("the preview's thread runs on");
            OnWbLongLoad = nullptr;
            TfmMain::LargeListFrom = 1000000;
            form.reset();
            SetAutosaveDocument(NewAutosave());
            Open();
            if (form->CurrentArticle() != article) fail("the choice is lost");
            if (form->lvArticles->SortColumn() != int(wbcWeight)) fail("the sort is lost");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The window closed while its preview reads a drawing that does not come (its share no longer
// answers): the program's end does not wait for the reader, tears down nothing it reads and
// ends at once, and the state the window saved as it closed is on the disk.
TEST_F(WorkbenchDeathTest, ItsEndDoesNotWaitForADrawingStillBeingRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const std::vector<int32_t> listed = f.ListedRecords();
    const auto drawn = std::find_if(listed.rbegin(), listed.rend(), [&](int32_t n) {
        return f.Data().Article(n, false)->hasDrawing;
    });
    ASSERT_NE(drawn, listed.rend());
    const int32_t article = *drawn;
    ASSERT_NE(article, listed.front());
    ASSERT_TRUE(f.ChooseArticle(article));
    // The process that ends (this test run anew) saves into this run's state folder.
    if (qEnvironmentVariableIsEmpty("KARVELL_TEST_STATE"))
        qputenv("KARVELL_TEST_STATE", fState.Path().toLocal8Bit());
    EXPECT_EXIT(
        {
            SetAutosaveDocument(AutosaveIn(QString::fromLocal8Bit(qgetenv("KARVELL_TEST_STATE"))));
            const auto fail = [](const char* why) {
                fprintf(stderr, "%s\n", why);
                std::_Exit(1);
            };
            std::atomic<bool> reading{false};
            std::latch never(1);
            InstallArticleDrawingLoader([&](const QByteArray&) {
                reading = true;
                never.wait();
                return QByteArray();
            });
            form->PreviewTimerFired();
            if (!QTest::qWaitFor([&] { return reading.load(); }, 20000))
                fail("the drawing is not read");
            QTimer::singleShot(30000, [&] { fail("the program did not end"); });
            // The window manager's close, once the window stands.
            QTimer::singleShot(0, [&] {
                if (!form->windowHandle()) fail("no window to close");
                QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
            });
            Application->SetMainForm(form.get());
            Application->Run();
            if (!form->pvDrawing->Thread()->Stopped()) fail("the preview's thread runs on");
            JoinThreadsOrEnd(0);
            fail("the end waited for the reader");
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv("KARVELL_TEST_STATE");
    // This process's window keeps its layout elsewhere as it goes: the file stays as the ended
    // process left it.
    TTestFolder elsewhere;
    SetAutosaveDocument(AutosaveIn(elsewhere.Path()));
    form.reset();
    SetAutosaveDocument(NewAutosave());
    EXPECT_EQ(Open().CurrentArticle(), article) << "the state saved at the close is lost";
}

TEST_F(Workbench, TheListHasTheFocusAtStartAndEveryFocusedPaneShowsARow) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.FocusedPane() == 2; }, 10000));
    const int32_t first = f.CurrentArticle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f.CurrentArticle(), f.ListedRecords().at(1));
    EXPECT_NE(f.CurrentArticle(), first);
    // One Tab leads from the search to the list, one on to the colours.
    f.edSearch->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f.FocusedPane(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f.FocusedPane(), 3);
    ASSERT_GT(f.lvColours->RowCount(), 0);
    EXPECT_NE(f.lvColours->GetSelected(), nullptr);
}

TEST_F(Workbench, ASwatchIsPaintedInTheRalColourOfItsNumber) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    f.resize(1180, 720);
    ASSERT_TRUE(ShowAndActivate(f));
    // The RAL table the demo's colours come from: number to red, green, blue.
    std::map<QString, QColor> table;
    {
        QFile csv(QDir(SharedTestData()).filePath(QStringLiteral("../data/ral/ral-classic.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
        while (!csv.atEnd()) {
            const QStringList f = QString::fromUtf8(csv.readLine()).trimmed().split(u',');
            if (f.size() >= 5 && f[0] != QStringLiteral("nr"))
                table[f[0]] = QColor(f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
    }
    ASSERT_TRUE(table.count(QStringLiteral("8017")));
    // The foil "Eiche golden": its short name and the decor number its article colours carry.
    const ISupplierPtr alv = GetSupplierXMLFile()->GetSupplier(tStHerstKey("ALV"), true);
    ASSERT_TRUE(alv);
    const ISupplierColorPtr oak = alv->GetColors().GetColor(106);
    ASSERT_TRUE(oak);
    ASSERT_EQ(oak->GetSubColorList().Count(), 1);
    const QString oakText =
        oak->GetShortDescription() + u' ' + oak->GetSubColorList()[0]->GetColorName();
    const TColor oakColour = TColor(oak->GetRGB());
    int checked = 0, foils = 0;
    bool chocolate = false;
    for (int32_t n : f.ListedRecords()) {
        ASSERT_TRUE(f.ChooseArticle(n));
        QCoreApplication::processEvents();
        const QImage shot = f.lvColours->viewport()->grab().toImage();
        for (int row = 0; row < f.lvColours->RowCount(); ++row) {
            const QString text = f.lvColours->RowText(row, 0);
            if (text.startsWith(oak->GetShortDescription())) {
                // Named once by each, painted in the decor's colour.
                EXPECT_EQ(text.toStdString(), oakText.toStdString());
                const QRect r = f.lvColours->visualRect(f.lvColours->model()->index(row, 0));
                EXPECT_EQ(shot.pixelColor(r.left() + 8, r.center().y()),
                          QColor(int(oakColour & 0xFF), int((oakColour >> 8) & 0xFF),
                                 int((oakColour >> 16) & 0xFF)));
                ++foils;
                continue;
            }
            // A plain RAL colour is named by its number.
            const QString number =
                text.startsWith(QStringLiteral("RAL ")) ? text.mid(4, 4) : text.left(4);
            const auto ral = table.find(number);
            if (text.size() < 4 || ral == table.end()) continue;
            if (number == QStringLiteral("8017")) chocolate = true;
            SCOPED_TRACE(text.toStdString());
            const std::vector<TWbColour> colours = f.Data().Colours(n);
            ASSERT_TRUE(colours[size_t(row)].hasSwatch);
            // The stored screen colour holds red in its low byte.
            const QColor& expected = ral->second;
            const TColor stored = colours[size_t(row)].swatch;
            EXPECT_EQ(
                QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF)),
                expected);
            const QRect r = f.lvColours->visualRect(f.lvColours->model()->index(row, 0));
            EXPECT_EQ(shot.pixelColor(r.left() + 8, r.center().y()), expected);
            ++checked;
        }
        if (checked >= 4 && chocolate && foils > 0) break;
    }
    EXPECT_GT(foils, 0);
    EXPECT_GE(checked, 4);
    EXPECT_TRUE(chocolate);  // the brown that was drawn navy
}

TEST_F(Workbench, EndingOverAMissingFolderNeverWaitsForTheMasterData) {
    TTestFolder empty;
    MasterDataEnd();
    MasterDataStart(empty.File(QStringLiteral("gone/stamm")));
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TfmMain& f = Open();
    EXPECT_TRUE(f.ListedRecords().empty());
    ASSERT_TRUE(ShowAndActivate(f));
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(clock->Slept(), 0);
}

// A master-data folder that answers with an I/O error (a share that fails) is told as one that
// cannot be read, not as missing; on a share that does not create files exclusively the master
// data are open read-only, and the status says why.
TEST_F(Workbench, StatusTellsAnUnreadableFolderAndReadOnlyMasterData) {
    TTestFolder dir;
    QDir().mkpath(dir.File(QStringLiteral("stamm")));
    QDir::setCurrent(dir.Path());
    const QString stamm = QDir(GetPathStamm()).absolutePath();
    TScopedWinClock clock(std::make_shared<TManualClock>());
    MasterDataEnd();
    FailWinFileOperation(1, ERROR_UNEXP_NET_ERR, TWinFileOp::Any, 1 << 30, stamm);
    MasterDataStart(stamm);
    {
        TfmMain& f = Open();
        const QString native = QDir::toNativeSeparators(stamm);
        EXPECT_EQ(f.lblEmpty->Caption(),
                  QStringLiteral("Der Stammdatenordner %1 kann nicht gelesen werden: %2")
                      .arg(native, SysErrorMessageOnPath(ERROR_UNEXP_NET_ERR, stamm)));
        form.reset();
    }
    ClearWinFileFaults();
    MasterDataEnd();
    TTestShare share(stamm);
    FailWinFileOperation(1, ERROR_NOT_SUPPORTED, TWinFileOp::Open, 1 << 30,
                         QStringLiteral(".karvell-probe"));
    MasterDataStart(stamm);
    TfmMain& f = Open();
    ClearWinFileFaults();
    EXPECT_TRUE(Status(TfmMain::sbMessage)
                    .startsWith(QStringLiteral("Die Stammdaten in %1 sind nur zum Lesen geöffnet: "
                                               "die Freigabe legt Dateien nicht exklusiv an")
                                    .arg(QDir::toNativeSeparators(stamm))))
        << Status(TfmMain::sbMessage).toStdString();
    form.reset();
    MasterDataEnd();
}

TEST_F(Workbench, ACancelledLoadEndsItAndLeavesTheListUnsorted) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    const std::vector<int32_t> before = f.ListedRecords();
    const int oldWait = WbStatusWaitTime;
    WbStatusWaitTime = 0;
    int loads = 0;
    QString defaultButton;
    bool focusInDialog = false;
    OnWbLongLoad = [&](TWinStatus& status) {
        ++loads;
        const TModalDriver confirm = WhenModal([&](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isDefault()) defaultButton = b->text();
            const QWidget* focus = QApplication::focusWidget();
            focusInDialog = focus && w->isAncestorOf(focus);
            QTest::keyClick(focus ? const_cast<QWidget*>(focus) : w, Qt::Key_Return);
        });
        QTest::mouseClick(status.Form()->btnAbort, Qt::LeftButton);
    };
    ClickHeader(f.lvArticles, wbcPrice);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    OnWbLongLoad = nullptr;
    WbStatusWaitTime = oldWait;
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(f.lvArticles->SortAborted());
    EXPECT_EQ(f.lvArticles->SortColumn(), -1);
    EXPECT_EQ(f.lvArticles->ColumnSortImage(wbcPrice), -1);
    EXPECT_EQ(f.ListedRecords(), before);
    EXPECT_TRUE(focusInDialog);
    EXPECT_FALSE(defaultButton.isEmpty());
    // A new click reads again and sorts.
    ClickHeader(f.lvArticles, wbcPrice);
    EXPECT_EQ(f.lvArticles->SortColumn(), int(wbcPrice));
    EXPECT_FALSE(f.lvArticles->SortAborted());
}

// While a long load stands, the window's keys and clicks go nowhere (a header's click would sort
// the rows being made, a key in the tree list another supplier under it); a fill the program
// begins meanwhile is what the list shows, the one it replaced ends at its next step.
TEST_F(Workbench, ALongLoadTakesNoInputOfItsWindowAndAFillBegunMeanwhileIsWhatShows) {
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    const std::vector<int32_t> dmx = f.Data().ArticleRecords(QStringLiteral("DMX"), std::nullopt);
    ASSERT_FALSE(dmx.empty());
    const int oldWait = WbStatusWaitTime;
    WbStatusWaitTime = 0;
    const TLongListKnobs restore;
    int loads = 0;
    OnWbLongLoad = [&](TWinStatus&) {
        if (++loads != 1) return;
        QTest::keyClick(f.tvSuppliers, Qt::Key_Down);
        ClickHeader(f.lvArticles, wbcPrice);
        QTimer::singleShot(0, &f, [&] { f.ChooseSupplier("DMX"); });
    };
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    WbStatusWaitTime = oldWait;
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(f.CurrentSupplier().trimmed(), "DMX");
    EXPECT_EQ(f.tvSuppliers->Selected()->Caption(), "DMX");
    EXPECT_EQ(f.lvArticles->SortColumn(), -1);
    std::vector<int32_t> listed = f.ListedRecords();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, dmx);
    EXPECT_TRUE(Status(TfmMain::sbSupplierArticles).contains(WbLocale().toString(dmx.size())));
    // The tree's pause has nothing waiting either.
    EXPECT_FALSE(f.TreeChoicePending());
}

// A copy of the demo's master-data folder with one file damaged.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& fi :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(fi.fileName());
        if (fi.isDir())
            CopyFolder(fi.filePath(), target);
        else
            QFile::copy(fi.filePath(), target);
    }
}

// Started while the share of the master data cannot be reached (its link down; or answering
// attributes from its cache but no file): the article file is told once as a file that cannot
// be reached, naming it and the share, and not as damaged; nor are the master data called
// read-only for it. With the link down the supplier file cannot be read either: the window then
// says that the folder cannot be read, naming the share.
TEST_F(Workbench, AtStartWithTheShareUnreachableTheArticleFileIsToldUnreachable) {
    const QString demoStamm = QDir(DemoFolder::Get().Path()).filePath(QStringLiteral("stamm"));
    for (const bool attributesCached : {false, true}) {
        SCOPED_TRACE(attributesCached);
        TTestFolder copy;
        const QString stamm = copy.File(QStringLiteral("stamm"));
        CopyFolder(demoStamm, stamm);
        MasterDataEnd();
        QDir::setCurrent(copy.Path());
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TTestShare share(stamm);
        share.Mount(QStringLiteral("anna@127.0.0.1:/srv/master"));
        const uint32_t code = WinErrorFromErrno(ENOTCONN);
        if (attributesCached)
            FailWinFileOperation(1, code, TWinFileOp::Open, 1 << 30, stamm);
        else
            share.DropLink(ENOTCONN);
        MasterDataStart(stamm);
        QStringList shown;
        ModalScript script;
        for (int i = 0; i < 2; ++i)
            script.Answer([&](QWidget* w) {
                if (auto* m = dynamic_cast<TQuorMessageForm*>(w))
                    shown << m->MessageLabel()->Caption();
                if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR");
                    !dir.isEmpty() && !attributesCached)
                    w->grab().save(
                        QDir(dir).filePath(QStringLiteral("share-unreachable-message.png")));
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->isDefault()) QTest::mouseClick(b, Qt::LeftButton);
            });
        const QString says =
            QStringLiteral(
                "Die Stammdatei KFM114.DAT ist nicht erreichbar: %1 The share "
                "\"anna@127.0.0.1:/srv/master\" (mounted at %2) cannot be reached.")
                .arg(SysErrorMessage(code), stamm);
        {
            TfmMain f(nullptr);
            f.resize(1180, 720);
            ASSERT_TRUE(ShowAndActivate(f));
            ASSERT_TRUE(QTest::qWaitFor([&] { return script.Answered() == 1; }, 5000));
            QTest::qWait(20);
            EXPECT_EQ(script.Answered(), 1) << shown.join('\n').toStdString();
            EXPECT_EQ(shown, QStringList{says});
            EXPECT_EQ(f.Data().Problems(), QStringList{says});
            const QString status =
                attributesCached
                    ? says
                    : QStringLiteral("Der Stammdatenordner %1 kann nicht gelesen werden: %2 The "
                                     "share \"anna@127.0.0.1:/srv/master\" (mounted at %1) "
                                     "cannot be reached.")
                          .arg(stamm, SysErrorMessage(code));
            EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage), status);
            if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); !dir.isEmpty())
                f.grab().save(QDir(dir).filePath(
                    attributesCached ? QStringLiteral("share-unreachable-at-start-cached.png")
                                     : QStringLiteral("share-unreachable-at-start.png")));
        }
        ClearWinFileFaults();
        share.Reconnect();
        MasterDataEnd();
    }
}

TEST_F(Workbench, EachDamagedFileIsToldOnceAndTheRestStaysUsable) {
    const QString demoStamm = QDir(DemoFolder::Get().Path()).filePath(QStringLiteral("stamm"));
    const QByteArray articles = TTestFolder::Read(demoStamm + QStringLiteral("/KFM114.DAT"));
    const QByteArray colours = TTestFolder::Read(demoStamm + QStringLiteral("/KFMC112.DAT"));
    const QByteArray suppliers = TTestFolder::Read(demoStamm + QStringLiteral("/supplier.xml"));
    ASSERT_GT(articles.size(), 12345);
    ASSERT_FALSE(colours.isEmpty());
    // Cut in half, inside a record.
    const int colourRecord = GetKfmFile()->ColorFile()->GetRSize();
    ASSERT_GT(colourRecord, 1);
    qsizetype halfColours = colours.size() / 2;
    if (halfColours % colourRecord == 0) halfColours += colourRecord / 2;
    QByteArray noise(articles.size(), '\0');
    uint32_t x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    QByteArray garbled(suppliers.size(), '\0');
    for (char& c : garbled) c = char((x = x * 1103515245u + 12345u) >> 24);
    const struct Case {
        const char* file;
        QByteArray bytes;
        QString says;
        bool suppliersLeft;
    } cases[] = {
        {"KFM114.DAT", articles.left(12345), QStringLiteral("12.345 Bytes sind keine ganze Zahl"),
         true},
        {"KFM114.DAT", noise, QStringLiteral("Datensatz 1 ist ungültig"), true},
        {"KFMC112.DAT", colours.left(halfColours), QStringLiteral("keine ganze Zahl"), true},
        {"supplier.xml", suppliers.left(suppliers.size() / 2),
         QStringLiteral("kein wohlgeformtes XML ab Zeile"), false},
        {"supplier.xml", garbled, QStringLiteral("kein wohlgeformtes XML ab Zeile 1,"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.says.toStdString());
        // The program runs in the copy, as it would in a damaged installation.
        TTestFolder copy;
        const QString stamm = copy.File(QStringLiteral("stamm"));
        CopyFolder(demoStamm, stamm);
        copy.Put(QStringLiteral("stamm/") + QString::fromLatin1(c.file), c.bytes);
        MasterDataEnd();
        QDir::setCurrent(copy.Path());
        MasterDataStart(stamm);
        // The message is answered the way a user does, by its default button; a second one
        // stays unanswered and fails the test.
        QString shown;
        ModalScript script;
        script.Answer([&](QWidget* w) {
            if (auto* m = dynamic_cast<TQuorMessageForm*>(w)) shown = m->MessageLabel()->Caption();
            QPushButton* ok = nullptr;
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isDefault()) ok = b;
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                ADD_FAILURE() << "no default button", w->close();
        });
        {
            TfmMain f(nullptr);
            // Nothing is said before the window is up.
            EXPECT_EQ(script.Answered(), 0);
            ASSERT_TRUE(ShowAndActivate(f));
            ASSERT_TRUE(QTest::qWaitFor([&] { return script.Answered() == 1; }, 5000));
            // Working on tells nothing again.
            f.ChooseSupplier(QStringLiteral("BRI"));
            f.Search(QStringLiteral("ALV 100010"));
            QTest::qWait(20);
            EXPECT_EQ(script.Answered(), 1);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Die Stammdatei %1 ist beschädigt: ")
                                             .arg(QString::fromLatin1(c.file))))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
            EXPECT_EQ(f.Data().Suppliers().size(), c.suppliersLeft ? 4u : 0u);
            if (!c.suppliersLeft) {
                EXPECT_EQ(f.lblEmpty->Caption(), shown);
                // A number that exists cannot be found: the search says why.
                f.edSearch->SetFocus();
                QTest::keyClicks(f.edSearch, QStringLiteral("ALV 100010"));
                QTest::keyClick(f.edSearch, Qt::Key_Return);
                EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage),
                          QStringLiteral("Die Lieferanten konnten nicht gelesen werden: "
                                         "supplier.xml ist beschädigt."));
            }
            if (QString::fromLatin1(c.file) == QStringLiteral("KFMC112.DAT")) {
                // An article whose colours were lost shows no price rather than 0.
                int lost = 0;
                for (const TWbSupplier& supplier : f.Data().Suppliers()) {
                    f.ChooseSupplier(supplier.key);
                    for (int32_t n : f.ListedRecords()) {
                        const auto a = f.Data().Article(n);
                        ASSERT_TRUE(a);
                        if (!f.Data().Colours(n).empty() ||
                            a->partKind == uint8_t(tTeilart::taHilfsprofil))
                            continue;
                        ClickRecord(f.lvArticles, n);
                        f.lvArticles->viewport()->repaint();
                        ASSERT_EQ(f.CurrentArticle(), n);
                        EXPECT_EQ(f.lvArticles->GetSelected()->GetCol(wbcPrice), QString())
                            << a->number.toStdString();
                        ++lost;
                    }
                }
                EXPECT_GT(lost, 0);
            }
            f.hide();
        }
        MasterDataEnd();
        QDir::setCurrent(DemoFolder::Get().Path());
        MasterDataStart(demoStamm);
    }
}

TEST_F(Workbench, ADamagedDrawingIsToldNamingItsFileAndNothingOfItIsDrawn) {
    const QString demo = DemoFolder::Get().Path();
    InstallArticleDrawingLoader();
    // The drawings of the demo: a numbered file and the entries of the archive.
    int32_t numberedCad = 0;
    std::vector<QByteArray> archived;
    {
        tStKfm r;
        for (int32_t n = 1; n <= GetKfmFile()->GetSize(); ++n) {
            GetKfmFile()->ReadEnt(n, &r);
            if (r.Nummer.Bytes() == "ALV 100000") numberedCad = r.CADNR;
            if (r.CADNR == -1) archived.push_back(r.Nummer.Bytes());
        }
    }
    ASSERT_GT(numberedCad, 0);
    ASSERT_GE(archived.size(), 2u);
    const QString numbered =
        QDir(demo).relativeFilePath(QDir::cleanPath(GetNumberedCadFileName(numberedCad)));
    const QString archive = QStringLiteral("stamm/KFM114.QCZ");
    const QByteArray zip = TTestFolder::Read(QDir(demo).filePath(archive));
    // The archive's central directory and the data of its index, the last entry.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(end, 0);
    uint32_t directory = 0;
    std::memcpy(&directory, zip.constData() + end + 16, 4);
    const qsizetype index = zip.lastIndexOf(QByteArray("PK\x03\x04", 4), qsizetype(directory));
    ASSERT_GT(index, 0);
    auto flipped = [&](qsizetype from, qsizetype count) {
        QByteArray b = zip;
        for (qsizetype i = from; i < from + count && i < b.size(); ++i) b[i] = char(b[i] ^ 0x5A);
        return b;
    };
    const QByteArray cad = TTestFolder::Read(QDir(demo).filePath(numbered));
    ASSERT_GT(cad.size(), 100);
    const struct Case {
        const char* what;
        QString file;
        QByteArray bytes;
        QByteArray article;
        QString says;
    } cases[] = {
        {"drawing cut in half", numbered, cad.left(cad.size() / 2), "ALV 100000",
         QStringLiteral("Die Zeichnung %1 ist beschädigt").arg(QFileInfo(numbered).fileName())},
        {"archive cut short", archive, zip.left(zip.size() / 2), archived[0],
         QStringLiteral("Das Zeichnungsarchiv KFM114.QCZ ist beschädigt")},
        {"central directory changed", archive, flipped(qsizetype(directory), end - directory),
         archived[0], QStringLiteral("Das Zeichnungsarchiv KFM114.QCZ ist beschädigt")},
        {"index changed", archive, flipped(index + 48, 40), archived[0],
         QStringLiteral("Das Zeichnungsarchiv KFM114.QCZ ist beschädigt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestFolder copy;
        CopyFolder(demo, copy.Path());
        copy.Put(c.file, c.bytes);
        MasterDataEnd();
        QDir::setCurrent(copy.Path());
        MasterDataStart(copy.File(QStringLiteral("stamm")));
        const std::map<QString, QByteArray> before = FolderBytes(copy.Path());
        {
            TfmMain f(nullptr);
            f.resize(1180, 720);
            ASSERT_TRUE(ShowAndActivate(f));
            ASSERT_TRUE(f.ChooseSupplier(QStringLiteral("ALV")));
            auto choose = [&](const QByteArray& key) {
                ClickRecord(f.lvArticles, f.Data().RecordOfKey(key));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !f.PreviewPending(); }, 5000));
                ASSERT_TRUE(f.pvDrawing->Thread()->WaitIdle(20000));
                QTest::qWait(20);
            };
            choose(c.article);
            // Nothing of it is drawn; the preview and the status bar say which file it is.
            EXPECT_TRUE(f.pvDrawing->Empty());
            EXPECT_TRUE(f.pvDrawing->Shown().isNull());
            EXPECT_TRUE(f.pvDrawing->Label()->isVisible());
            EXPECT_TRUE(f.pvDrawing->Label()->Caption().startsWith(c.says))
                << f.pvDrawing->Label()->Caption().toStdString();
            EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage), f.pvDrawing->Label()->Caption());
            if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR");
                !dir.isEmpty() && QByteArray(c.what) == "archive cut short")
                f.grab().save(QDir(dir).filePath(QStringLiteral("damaged-archive.png")));
            if (c.file == archive) {
                // The archive's next drawing says so in the preview; the status bar has told.
                choose(archived[1]);
                EXPECT_TRUE(f.pvDrawing->Empty());
                EXPECT_TRUE(f.pvDrawing->Label()->Caption().startsWith(c.says));
                EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage), QString());
            }
            // The rest stays usable: another article's drawing is drawn.
            const QByteArray other = c.file == archive ? QByteArray("ALV 100000") : archived[0];
            choose(other);
            EXPECT_FALSE(f.pvDrawing->Empty());
            EXPECT_FALSE(f.pvDrawing->Shown().isNull());
            f.hide();
        }
        MasterDataEnd();
        QDir::setCurrent(demo);
        MasterDataStart(QDir(demo).filePath(QStringLiteral("stamm")));
        EXPECT_EQ(FolderBytes(copy.Path()), before);
    }
    RemoveArticleDrawingLoader();
}

TEST_F(Workbench, EveryTextOfTheWindowIsInItsLanguageAndFitsItsPlace) {
    const struct {
        uint8_t language;
        const char* suppliers;
        const char* oneSupplier;
        const char* noPreview;
        const char* cancel;
        const char* find;
        const char* copy;
    } cases[] = {
        {1, "4 Lieferanten", "1 Lieferant", "Keine Vorschau", "Abbrechen", "Strg+F", "&Kopieren"},
        {2, "4 suppliers", "1 supplier", "No preview", "Cancel", "Ctrl+F", "&Copy"},
        {3, "4 fournisseurs", "1 fournisseur", "Pas d'aperçu", "Annuler", "Ctrl+F", "&Copier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TranslationResources().SetLanguage(c.language);
        TfmMain& f = Open();
        EXPECT_EQ(Status(TfmMain::sbSuppliers), QString::fromUtf8(c.suppliers));
        EXPECT_EQ(WbCountText(1, wbStatusSupplier, wbStatusSuppliers),
                  QString::fromUtf8(c.oneSupplier));
        EXPECT_EQ(f.pvDrawing->Label()->Caption(), QString::fromUtf8(c.noPreview));
        EXPECT_EQ(WbText(wbCancel), QString::fromUtf8(c.cancel));
        EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText),
                  QString::fromUtf8(c.find));
        // The lists' copy in the window's language, not the framework's German.
        for (TQUORBaseListView* list : {static_cast<TQUORBaseListView*>(f.lvArticles),
                                        static_cast<TQUORBaseListView*>(f.lvColours)})
            EXPECT_EQ(list->GetCaptions(lva_CopyClipboard), QString::fromUtf8(c.copy));
        // The edits' titles stand whole inside their panels, the headers show their titles.
        for (TQuorWinEdit* e : {f.edSearch, f.edFilter}) {
            EXPECT_GE(e->TitleLabel()->x(), 0) << e->Title().toStdString();
            EXPECT_LE(e->TitleLabel()->x() + e->TitleLabel()->width(), e->x());
        }
        form.reset();
    }
    TranslationResources().SetLanguage(1);
}

TEST_F(Workbench, InARightToLeftLanguageTheWindowIsMirrored) {
    ProgramLanguage = lg_Hebraeisch;
    TranslationResources().SetLanguage(2);
    TfmMain& f = Open();
    ASSERT_TRUE(ShowAndActivate(f));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.BiDiMode(), bdRightToLeft);
    // The tree stands right of the lists, the drawing left of them.
    const auto x = [&](QWidget* w) { return w->mapTo(&f, QPoint(0, 0)).x(); };
    EXPECT_GT(x(f.pnlTree), x(f.pnlLists));
    EXPECT_LT(x(f.pnlPreview), x(f.pnlLists));
    if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); !dir.isEmpty())
        f.grab().save(QDir(dir).filePath(QStringLiteral("main-window-rtl.png")));
    // A row's values stand under their headers: with the number column alone the first row's
    // text lies in that column, which the mirrored header shows at the right.
    QHeaderView* h = f.lvArticles->header();
    for (int i = 0; i < h->count(); ++i)
        if (i != wbcNumber) h->hideSection(i);
    QCoreApplication::processEvents();
    const QImage shot = f.lvArticles->viewport()->grab().toImage();
    const QRect row = f.lvArticles->visualRect(f.lvArticles->model()->index(0, 0));
    const int from = h->sectionViewportPosition(wbcNumber), to = from + h->sectionSize(wbcNumber);
    int ink = 0, outside = 0;
    for (int y = std::max(0, row.top()); y <= row.bottom() && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++(x >= from && x < to ? ink : outside);
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0);

    // Dark pixels of a widget's rendering between two rows, by column.
    const auto inkColumns = [](QWidget* w, int top, int bottom) {
        const QImage img = w->grab().toImage();
        std::vector<int> columns;
        for (int y = std::max(0, top); y < bottom && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 100) columns.push_back(x);
        return columns;
    };
    // The status bar's panels run from the right: the folder's, the first, is the rightmost
    // and its text, alone in the bar, reads from that panel's right edge.
    TQuorStatusBar* bar = f.sbMain;
    for (int i = 1; i < bar->PanelCount(); ++i) bar->SetPanelText(i, QString());
    ASSERT_FALSE(bar->PanelText(TfmMain::sbFolder).isEmpty());
    const std::vector<int> text = inkColumns(bar, 2, bar->height() - 2);
    ASSERT_FALSE(text.empty());
    const auto [leftmost, rightmost] = std::minmax_element(text.begin(), text.end());
    EXPECT_GE(*leftmost, bar->width() - bar->PanelWidth(TfmMain::sbFolder));
    EXPECT_GE(*rightmost, bar->width() - 12);

    // The supplier tree mirrors its columns and its tree: the supplier column stands at the
    // right with the descriptions left of it, and a click on an expand button where it shows
    // opens and closes the supplier.
    const QString alvKey = f.Data().Suppliers()[size_t(f.Data().SupplierIndex("ALV"))].key;
    const std::vector<uint8_t> kinds = f.Data().PartKinds(alvKey);
    ASSERT_FALSE(kinds.empty());
    ASSERT_TRUE(f.ChooseSupplier(alvKey, kinds[0]));  // its groups are shown
    QCoreApplication::processEvents();
    if (const QString dir = qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); !dir.isEmpty())
        f.grab().save(QDir(dir).filePath(QStringLiteral("main-window-rtl-tree.png")));
    TTreeListviewBase* tree = f.tvSuppliers;
    QWidget* port = tree->viewport();
    TTreeListColumn* supplierColumn = tree->Columns()->GetItem(0);
    TTreeListColumn* descriptionColumn = tree->Columns()->GetItem(1);
    int supplierLeft = 0, descriptionLeft = 0;
    ASSERT_TRUE(tree->HeaderHandler()->GetColumnDrawPos(supplierColumn, supplierLeft));
    ASSERT_TRUE(tree->HeaderHandler()->GetColumnDrawPos(descriptionColumn, descriptionLeft));
    const QRect supplierCells =
        tree->ClientRectOf(QRect(supplierLeft, 0, supplierColumn->Width(), port->height()));
    const QRect descriptionCells =
        tree->ClientRectOf(QRect(descriptionLeft, 0, descriptionColumn->Width(), port->height()));
    EXPECT_EQ(supplierCells.right(), port->width() - 1);
    EXPECT_EQ(descriptionCells.right() + 1, supplierCells.left());
    TTreeListItemBase* alv = tree->Selected();
    while (alv && alv->ParentItem()) alv = alv->ParentItem();
    ASSERT_TRUE(alv);
    const QRect alvRow = tree->ClientRectOf(tree->ItemDisplayRect(alv, drBounds));
    int buttonLeft = 0;
    TListItemsHandlerBase* items = tree->ItemsHandler();
    ASSERT_TRUE(items->GetExpandBtnLeft(alv, items->GetItemIndent(alv), buttonLeft));
    const QPoint size = items->GetExpandBtnSize();
    const QPoint button =
        tree->ClientRectOf(QRect(buttonLeft, alvRow.top(), size.x(), alvRow.height())).center();
    EXPECT_GT(button.x(), supplierCells.center().x());
    const bool expanded = alv->Expanded();
    QTest::mouseClick(port, Qt::LeftButton, {}, button);
    QCoreApplication::processEvents();
    EXPECT_NE(alv->Expanded(), expanded);
    // The supplier column alone fills the tree: its key and button read from the right edge.
    descriptionColumn->SetVisible(false);
    QCoreApplication::processEvents();
    const std::vector<int> key = inkColumns(port, alvRow.top(), alvRow.bottom() + 1);
    ASSERT_FALSE(key.empty());
    EXPECT_GT(*std::min_element(key.begin(), key.end()), port->width() - 60);
    form.reset();
    ProgramLanguage = lg_Deutsch;
    TranslationResources().SetLanguage(1);
}

TEST_F(Workbench, PanesShareAChangedWidthInProportionDownToAUsableMinimum) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("ALV"));
    f.show();
    int lastPreview = 0;
    for (const QSize size : {QSize(800, 500), QSize(1024, 600), QSize(1920, 1200)}) {
        SCOPED_TRACE(size.width());
        f.resize(size);
        QCoreApplication::processEvents();
        EXPECT_NEAR(f.pnlTree->Width() / double(f.pnlMainLeft->Width()), 0.24, 0.03);
        EXPECT_NEAR(f.pnlLists->Width() / double(f.pnlRest->Width()), 0.66, 0.03);
        EXPECT_GT(f.pnlPreview->Width(), lastPreview);
        lastPreview = f.pnlPreview->Width();
        // Number and description stay in view.
        EXPECT_LE(f.lvArticles->header()->sectionSize(wbcNumber) +
                      f.lvArticles->header()->sectionSize(wbcDescription),
                  f.lvArticles->viewport()->width());
    }
    f.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(f.width(), 800);
    EXPECT_GE(f.height(), 500);
}

// A long list's sort in steps orders as one stable sort does at every size its runs and merges
// meet, and a step that says stop ends it with every element still there once.
TEST(WorkbenchSortInSteps, OrdersAsAStableSortAndStopsWhenAStepSaysSo) {
    std::mt19937 random(7);
    const auto less = [](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) {
        return a.first < b.first;
    };
    for (const size_t n : {0, 1, 2047, 2048, 2049, 3 * 4096 + 5}) {
        // Many equal keys, each tagged with its place: the tags show the stability.
        std::vector<std::pair<int, size_t>> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = {int(random() % 50), i};
        auto expected = v;
        std::stable_sort(expected.begin(), expected.end(), less);
        EXPECT_TRUE(StableSortInSteps(v, less, [] { return true; })) << n;
        EXPECT_EQ(v, expected) << n;
    }
    std::vector<int> v(10000);
    std::iota(v.rbegin(), v.rend(), 0);
    int steps = 0;
    EXPECT_FALSE(StableSortInSteps(v, std::less<>(), [&] { return ++steps < 3; }));
    EXPECT_EQ(steps, 3);
    std::sort(v.begin(), v.end());
    std::vector<int> all(10000);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(v, all);
}

TEST(WorkbenchNumbers, NumbersAreListedAndSortedByTheirValue) {
    StammBackupsDisabled = true;
    TTestFolder dir;
    MasterDataStart(dir.Path());
    tFileKfm* file = GetKfmFile();
    file->CreateFile();
    file->OpenRW();
    // The file's order is that of the bytes.
    const char* keys[] = {"ALV 100000", "ALV 1000000", "ALV 1000010",
                          "ALV 100010", "ALV 99",      "BRI 1"};
    for (const char* k : keys) {
        tStKfm r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = k;
        r.geloescht = k[0] == 'B';
        file->AddKfmEntry(TKfmEntry::Create(r));
    }
    file->Close();
    {
        // The total of the status bar counts the articles that are not deleted.
        TTestFolder state;
        SetAutosaveDocument(std::make_unique<TAutosaveXml>(
            state.File(QStringLiteral("AUTOSAVE.XML")), state.Path()));
        TranslationResources().SetLanguage(1);
        TDefaultSettingsResourceProvider::InitializeDIContainer();
        TfmMain f(nullptr, std::make_shared<TWorkbenchData>(nullptr, file));
        EXPECT_EQ(f.Data().ArticleCount(), 6);
        f.CountAllArticles();
        EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbAllArticles), "5 Artikel gesamt");
        SetAutosaveDocument(nullptr);
    }
    {
        TWorkbenchData data(nullptr, file);
        TWbArticleList list(nullptr, nullptr, data);
        list.resize(600, 300);
        list.SetRecords(data.ArticleRecords(QStringLiteral("ALV")));
        auto numbers = [&] {
            QStringList shown;
            for (int32_t n : list.Records()) shown << data.Article(n, false)->number;
            return shown.join(QLatin1Char(' '));
        };
        EXPECT_EQ(numbers(), "99 100000 100010 1000000 1000010");
        EXPECT_EQ(list.SortColumn(), -1);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        ClickHeader(&list, wbcNumber);
        EXPECT_EQ(list.SortColumn(), int(wbcNumber));
        EXPECT_EQ(numbers(), "99 100000 100010 1000000 1000010");
        ClickHeader(&list, wbcNumber);
        EXPECT_EQ(numbers(), "1000010 1000000 100010 100000 99");
        // Type-ahead finds a number in the list's order.
        EXPECT_TRUE(list.TypeAhead(QStringLiteral("10000")));
        EXPECT_EQ(data.Article(list.SelectedRecord(), false)->number, "1000010");
    }
    MasterDataEnd();
}

TEST(WorkbenchWithoutData, AMissingOrEmptyFolderIsSaidInTheListAndTheStatusBar) {
    TTestFolder state;
    SetAutosaveDocument(
        std::make_unique<TAutosaveXml>(state.File(QStringLiteral("AUTOSAVE.XML")), state.Path()));
    TranslationResources().SetLanguage(1);
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    TfmMain f(nullptr, std::make_shared<TWorkbenchData>(nullptr, nullptr));
    EXPECT_TRUE(f.lblEmpty->Visible());
    EXPECT_FALSE(f.lblEmpty->Caption().isEmpty());
    EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage), f.lblEmpty->Caption());
    EXPECT_TRUE(f.ListedRecords().empty());
    EXPECT_EQ(f.CurrentArticle(), 0);
    SetAutosaveDocument(nullptr);
}

TEST(WorkbenchWithoutData, ADamagedSupplierFileIsReportedOnce) {
    TTestFolder dir;
    dir.Put(QStringLiteral("stamm/supplier.xml"),
            "<?xml version=\"1.0\"?><Suppliers><Supplier Key=");
    SetAutosaveDocument(
        std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
    TranslationResources().SetLanguage(1);
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    DialogsStart();
    TSupplierXMLFile suppliers(dir.File(QStringLiteral("stamm")));
    auto data = std::make_shared<TWorkbenchData>(&suppliers, nullptr);
    QStringList shown;
    ModalScript script;
    script.Answer([&](QWidget* w) {
        if (auto* m = dynamic_cast<TQuorMessageForm*>(w)) shown << m->MessageLabel()->Caption();
        w->close();
    });
    {
        TfmMain f(nullptr, data);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, 20000));
        EXPECT_TRUE(
            shown[0].startsWith(QStringLiteral("Die Stammdatei supplier.xml ist beschädigt")))
            << shown[0].toStdString();
        EXPECT_EQ(f.sbMain->PanelText(TfmMain::sbMessage), shown[0]);
        // Working on reports nothing again.
        f.ChooseSupplier(QStringLiteral("ALV"));
        f.Search(QStringLiteral("ALV 1"));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.size(), 1);
    }
    SetAutosaveDocument(nullptr);
}

}  // namespace
