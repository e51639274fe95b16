// The gallery's combo boxes.

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "ui/combos/QuorBaseGroupListCombo.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/gallery/Scenarios.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListItems.h"

namespace {

// Takes the whole screen as it stands: the drop-down is a window of its own.
int ShootScreen(const QString& outDir, const QString& name) {
    // Window id 0 stands for the entire screen, so separate top-level windows are in the picture
    // as well.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    // A grab that yields nothing and a failed save both return 2; success returns 0 after printing
    // the path.
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "Could not save %s\n", qPrintable(file));
        return 2;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}

// A grouped list filtered while typing: "fenster" typed, the drop-down open below the combo
// with the matching entries of the open group, the edit still holding the caret.
int ComboFilter(const QString& outDir) {
    TQuorForm form(nullptr);
    form.SetCaption(QStringLiteral("Zubehör"));
    form.SetBorderStyle(bsDialog);
    form.SetBounds(120, 90, 520, 330);
    form.SetColor(clWhite);

    auto* combo = new TQuorBaseGroupListCombo(&form);
    combo->SetParent(&form);
    combo->SetTitle(QStringLiteral("Zubehör:"));
    combo->SetBounds(130, 30, 220, 21);
    combo->SetFilterList(true);
    combo->SetExtension(QStringLiteral("je Element"));
    const struct {
        const char* group;
        std::vector<const char*> entries;
    } groups[] = {
        {"Fenster",
         {"Fensterbank innen", "Fensterbank außen", "Fenstergriff abschließbar", "Fenstergriff",
          "Fensterfalzlüfter"}},
        {"Türen", {"Türgriff", "Türschwelle flach", "Türschließer"}},
        {"Rollladen",
         {"Rollladenkasten", "Rollladenpanzer", "Gurtwickler mit Fensterdurchführung"}},
    };
    for (const auto& g : groups) {
        // The cast to the group type relies on the factory passed to Add, so the two must be
        // changed together.
        auto* group = static_cast<TQuorAreaItem*>(
            combo->Items()->Add(QString::fromUtf8(g.group), TQuorAreaItem::Factory()));
        // The group row is a heading: it can't be chosen, while its entries, added without a
        // factory, can.
        group->SetCanSelect(false);
        for (const char* e : g.entries) group->Children()->Add(QString::fromUtf8(e));
        group->SetExpanded(true);
    }
    auto* next = new TQuorWinEdit(&form);
    next->SetParent(&form);
    next->SetTitle(QStringLiteral("Menge:"));
    next->SetBounds(130, 70, 80, 21);
    next->SetText(QStringLiteral("1"));

    form.Show();
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form);
    // The focus is set once the window has had time to become active, and the keys go to the
    // combo's inner edit, not to the combo itself.
    combo->SetFocus();
    QTest::keyClicks(combo->Edit(), QStringLiteral("fenster"));
    // The wait keeps the event loop running, so the drop-down can open and paint before the screen
    // is taken.
    QTest::qWait(300);
    const int rc = ShootScreen(outDir, QStringLiteral("combo-filter"));
    // The list is closed after the picture is taken and before the form goes out of scope.
    combo->DropUp(true);
    return rc;
}

}  // namespace

const std::vector<std::pair<QString, TGalleryScenario>>& ComboScenarios() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::pair<QString, TGalleryScenario>> list = {
        {QStringLiteral("combo-filter"), ComboFilter},
    };
    return list;
}
