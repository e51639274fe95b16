// The gallery's surface-colour combo, on a small master-data folder of its own.

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "masterdata/suppliers/coatercolors.h"
#include "ui/combos/QuorWinGroupOberCombo.h"
#include "ui/combos/test_SurfaceFixture.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/gallery/Scenarios.h"

namespace {

// A profile colour combo near the bottom of the screen, open (so above the combo) with the
// supplier's colours and sub-colours, a foil texture (the combination opened), all RAL colours and
// coater colours, RAL 1000 highlighted and its preview floating beside the drop-down.
int ComboSurfaceColour(const QString& outDir) {
    SurfaceFixture fixture;
    TCoaterColorSelections selections;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    TQuorForm form(nullptr);
    form.SetCaption(QStringLiteral("Position 3: Fenster 2-flüglig"));
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poDesigned);
    form.SetBounds(screen.left() + 140, screen.bottom() - 150, 560, 110);
    form.SetColor(clWhite);

    auto* combo = new TQuorWinGroupOberCombo(&form);
    combo->SetParent(&form);
    combo->SetTitle(QStringLiteral("Innen:"));
    combo->SetBounds(150, 24, 240, 21);
    combo->SetTypOberList(otObflProfile);
    combo->SetHersteller(QStringLiteral("ABC"));
    combo->SetShowHerstellerFarben(true);
    combo->SetShowHerstellerSubFarben(true);
    combo->SetCoaterColorSelections(&selections);
    combo->SetDropdownWidthMax(420);

    auto* outside = new TQuorWinEdit(&form);
    outside->SetParent(&form);
    outside->SetTitle(QString::fromUtf8("Außen:"));
    outside->SetBounds(150, 60, 240, 21);
    outside->SetText(QStringLiteral("wie innen"));

    form.Show();
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form);
    combo->SetFocus();
    combo->SetKey(MakeOberfl(4, QStringLiteral("1000")));
    // The colour combination open, so its sub-colour shows the foil texture.
    if (TTreeListItemBase* oak = combo->FindKey(MakeOberfl(1001), QStringLiteral("ABC")))
        oak->Expand(false);
    combo->DropDown();
    QTest::qWait(500);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = QDir(outDir).filePath(QStringLiteral("combo-surface-colour.png"));
    int rc = 0;
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "Could not save %s\n", qPrintable(file));
        rc = 2;
    } else {
        std::printf("%s\n", qPrintable(file));
    }
    combo->DropUp(true);
    combo->SetCoaterColorSelections(nullptr);
    return rc;
}

}  // namespace

const std::vector<std::pair<QString, TGalleryScenario>>& SurfaceComboScenarios() {
    static const std::vector<std::pair<QString, TGalleryScenario>> list = {
        {QStringLiteral("combo-surface-colour"), ComboSurfaceColour},
    };
    return list;
}
