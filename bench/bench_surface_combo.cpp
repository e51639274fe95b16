// The surface-colour combo with every RAL colour and 5,000 coater colours: load the list and
// open the drop-down, beside a QComboBox over a QStandardItemModel of the same 5,210 rows
// (caption, colour swatch) opened the same way.
// karvell-libs: ui_combos masterdata_articles
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QStandardItemModel>
#include <cstring>
#include <optional>
#include <vector>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "cad/model/ral.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "masterdata/suppliers/coatercolors.h"
#include "platform/win/test_TempDir.h"
#include "ui/combos/QuorWinGroupOberCombo.h"
#include "ui/forms/QuorForm.h"

namespace {

const int kCoaterColors = benchsize::Size(5000, 200);

// The number goes into D1 and the kind into the last byte, the rest staying zero. The hooks below
// tell colours (0xC0), groups (0xA0) and coaters (0xB0) apart by that byte.
TGUID NumberedGuid(uint32_t n, uint8_t kind) {
    TGUID g{};
    g.D1 = n;
    g.D4[7] = kind;
    return g;
}

// 5,000 active coater colours in 50 groups of one coater, in the coater master hooks.
struct TCoaterMaster {
    // Colour number n sits at index n - 1. Both colour hooks rely on this, so the order must not
    // change once the constructor has filled it.
    std::vector<tStOberflaechenFarbe> colors;
    // The hooks capture this, so the object has to stay at its address for as long as they are
    // installed.
    TCoaterMaster() {
        for (int i = 0; i < kCoaterColors; ++i) {
            tStOberflaechenFarbe r;
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            r.GUID = GUIDToString(NumberedGuid(uint32_t(i + 1), 0xC0)).toLatin1();
            r.Bezeichnung = QByteArray("Beschichtung ") + QByteArray::number(i + 1);
            // A hundred colours to a group: i from 0 to 99 gives group 1, and 4999 gives group 50.
            r.FGrpGUID = NumberedGuid(uint32_t(i / 100 + 1), 0xA0);
            // The unsigned product wraps and its low 24 bits are kept, which scatters the colours:
            // i = 1 gives 0x3779B1. As the multiplier is odd, no two entries share a colour.
            r.RGB = TColor(i * 2654435761u & 0xFFFFFF);
            colors.push_back(r);
        }
        CoaterMasterFiles.ColorCount = [this] { return int(colors.size()); };
        // Positions count from 1, so 1 reads colors[0]; 0 and anything past the size give no
        // record.
        CoaterMasterFiles.ReadColor = [this](int n) -> std::optional<tStOberflaechenFarbe> {
            if (n < 1 || n > int(colors.size())) return std::nullopt;
            return colors[size_t(n - 1)];
        };
        // Needs no search, because D1 is the position: 42 leads to colors[41]. Another kind of
        // GUID, or a number out of range, finds nothing.
        CoaterMasterFiles.FindColor =
            [this](const TGUID& g) -> std::optional<tStOberflaechenFarbe> {
            if (g.D4[7] != 0xC0 || g.D1 < 1 || g.D1 > colors.size()) return std::nullopt;
            return colors[g.D1 - 1];
        };
        // Answers for any GUID of the group kind without looking at its number, and places every
        // group under coater 1.
        CoaterMasterFiles.FindGroup =
            [](const TGUID& g) -> std::optional<tStOberflaechenFarbgruppe> {
            if (g.D4[7] != 0xA0) return std::nullopt;
            tStOberflaechenFarbgruppe r;
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            r.BeschichterGUID = NumberedGuid(1, 0xB0);
            return r;
        };
        CoaterMasterFiles.FindCoater =
            [](const TGUID& g) -> std::optional<tStOberflaechenBeschichter> {
            if (g.D4[7] != 0xB0) return std::nullopt;
            tStOberflaechenBeschichter r;
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            return r;
        };
    }
    // Puts default hooks back, as the installed ones would otherwise point to a destroyed object.
    ~TCoaterMaster() { CoaterMasterFiles = TCoaterMasterFiles(); }
};

// Sets up master data in a temporary folder and undoes it at the end. Members are initialised in
// the order declared, so the folder exists and the old working directory is noted before the
// constructor body changes it.
struct TMasterData {
    TTestFolder dir;
    QString oldCwd = QDir::currentPath();
    std::shared_ptr<IStammFileVcsLogs> logs =
        SetStammFileVcsLogs(std::make_shared<IStammFileVcsLogs>());
    // Optional so that the hooks can be installed after the start and removed before the end of
    // the master data, independent of the lifetime of the other members.
    std::optional<TCoaterMaster> coaters;
    TMasterData() {
        QDir::setCurrent(dir.Path());
        QDir(dir.Path()).mkpath(QStringLiteral("stamm"));
        MasterDataStart(dir.File(QStringLiteral("stamm")));
        coaters.emplace();  // after the start, which installs the (empty) coater files
    }
    // Undoes the constructor in reverse. The working directory is moved back here, ahead of the
    // folder's own removal, which happens when dir is destroyed after this body.
    ~TMasterData() {
        coaters.reset();
        MasterDataEnd();
        SetStammFileVcsLogs(logs);
        QDir::setCurrent(oldCwd);
    }
};

// The combo keeps a pointer to selections, and the form uses the master data. Locals are destroyed
// in reverse, so both are declared before the form to outlive it.
void BM_SurfaceCombo5k(benchmark::State& state) {
    TMasterData master;
    TCoaterColorSelections selections;
    TQuorForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* combo = new TQuorWinGroupOberCombo(&form);
    combo->SetParent(&form);
    combo->SetBounds(10, 10, 200, 22);
    combo->SetCoaterColorSelections(&selections);
    combo->SetTypOberList(otObflProfile);
    form.Show();
    int entries = 0;
    for (auto _ : state) {
        combo->ReLoadNeeded();
        combo->DropDown();
        entries = combo->ColorCount();
        // Closes the list again, so that the next iteration starts from a closed combo.
        combo->DropUp(true);
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_SurfaceCombo5k)->Unit(benchmark::kMillisecond);

// Installs just the coater hooks, without the master-data start used above. Filling the model,
// sorting it and opening the popup are all timed, to match the reload and drop-down of the other
// side.
void BM_SurfaceCombo5k_PeerQComboBox(benchmark::State& state) {
    TCoaterMaster coaters;
    QWidget window;
    window.resize(400, 300);
    auto* combo = new QComboBox(&window);
    combo->setGeometry(10, 10, 200, 22);
    window.show();
    int entries = 0;
    for (auto _ : state) {
        // The combo is passed as parent because setModel deletes the old model only when the combo
        // is its parent; otherwise one model per iteration would pile up.
        auto* model = new QStandardItemModel(combo);
        const tRalRow* rows = RalRows();
        for (int i = 0; i < kRalCount; ++i) {
            auto* item = new QStandardItem(QStringLiteral("RAL %1").arg(rows[i].nr));
            item->setData(QColor(rows[i].r2, rows[i].g2, rows[i].b2), Qt::DecorationRole);
            item->setData(QString::fromUtf8(rows[i].name), Qt::ToolTipRole);
            model->appendRow(item);
        }
        for (int n = 1; n <= CoaterColorFileSize(); ++n) {
            tStOberflaechenFarbe r;
            if (!ReadOberflFarbeEnt(n, r)) continue;
            auto* item = new QStandardItem(QString::fromLatin1(r.Bezeichnung.Bytes()));
            // Red is in the low byte of the colour value: 0x3779B1 becomes red 177, green 121,
            // blue 55.
            item->setData(
                QColor(int(r.RGB & 0xFF), int(r.RGB >> 8 & 0xFF), int(r.RGB >> 16 & 0xFF)),
                Qt::DecorationRole);
            model->appendRow(item);
        }
        // Sorts by caption as text, so "Beschichtung 10" comes before "Beschichtung 2".
        model->sort(0);
        combo->setModel(model);  // frees the previous model, which the combo owns
        combo->showPopup();
        entries = model->rowCount();
        combo->hidePopup();
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_SurfaceCombo5k_PeerQComboBox)->Unit(benchmark::kMillisecond);

}  // namespace

KARVELL_QT_BENCHMARK_MAIN()
