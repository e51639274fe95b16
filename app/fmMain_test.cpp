// The workbench over the demo master data, written by the demo-data generator into a
// temporary program folder.
#include "app/fmMain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>
#include <mutex>
#include <set>

#include "app/ArticleDrawings.h"
#include "app/ArticleInfo.h"
#include "app/TranslationResources.h"
#include "app/WorkbenchLists.h"
#include "app/WorkbenchTexts.h"
#include "app/test_ModalDriver.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/vcl/Menus.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListItems.h"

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
        gen.start(QStringLiteral(KARVELL_DEMODATA_EXE), {fDir.Path()});
        ok = gen.waitForFinished(120000) && gen.exitCode() == 0;
    }
    TTestFolder fDir;
};

// The master data of the demo folder, the autosave document of each test in a folder of its
// own, and the program's language German.
class Workbench : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DemoFolder::Get().ok)
            << "the demo-data generator did not run: " << KARVELL_DEMODATA_EXE;
        DialogsStart();
        TDefaultSettingsResourceProvider::InitializeDIContainer();
        fOldCwd = QDir::currentPath();
        QDir::setCurrent(DemoFolder::Get().Path());
        MasterDataStart(QDir(DemoFolder::Get().Path()).filePath(QStringLiteral("stamm")));
        SetAutosaveDocument(NewAutosave());
        TranslationResources().SetLanguage(1);
    }
    void TearDown() override {
        form.reset();
        SetAutosaveDocument(nullptr);
        MasterDataEnd();
        QDir::setCurrent(fOldCwd);
    }
    // The shared document in the state folder, its working copy in a folder of its own.
    std::unique_ptr<TAutosaveXml> NewAutosave() {
        QDir().mkpath(fState.File(QStringLiteral("local")));
        return std::make_unique<TAutosaveXml>(fState.File(QStringLiteral("AUTOSAVE.XML")),
                                              fState.File(QStringLiteral("local")));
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
                EXPECT_LE(QString::compare(a.text, b.text, Qt::CaseInsensitive), 0) << i;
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
    EXPECT_DOUBLE_EQ(cheapest->price,
                     entry->Getcolscount() > 0 ? entry->GetColorEntry(1)->GetPrice() : 0.0);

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

TEST_F(Workbench, ARestartBringsBackTheChoiceTheSplitsAndTheWindow) {
    TfmMain& f = Open();
    ASSERT_TRUE(f.ChooseSupplier("BRI"));
    const int32_t article = f.ListedRecords().at(3);
    ASSERT_TRUE(f.ChooseArticle(article));
    f.resize(700, 500);
    f.lvArticles->ColClick(wbcWeight);
    f.pnlMainLeft->TopLeftPanel()->SetWidth(333);
    f.pnlMainLeft->ResizeNeeded();
    const int treeWidth = f.pnlTree->Width();
    Restart();
    EXPECT_EQ(form->CurrentSupplier().trimmed(), "BRI");
    EXPECT_EQ(form->CurrentArticle(), article);
    EXPECT_EQ(form->size(), QSize(700, 500));
    EXPECT_EQ(form->pnlTree->Width(), treeWidth);
    EXPECT_EQ(form->tvSuppliers->Selected()->Caption(), "BRI");
    EXPECT_EQ(form->lvArticles->SortColumn(), int(wbcWeight));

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
    std::function<void()> expectDialog = [&] {
        WhenModal([&](QWidget* w) {
            if (auto* m = dynamic_cast<TQuorMessageForm*>(w)) shown << m->MessageLabel()->Caption();
            w->close();
        });
    };
    expectDialog();
    {
        TfmMain f(nullptr, data);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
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
