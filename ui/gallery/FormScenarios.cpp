// The sized forms in the gallery: remembered geometry, a modal child inside its parent and a
// fixed dialog on a screen too small for it.

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/unShowProgress.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winlabel.h"
#include "ui/gallery/Scenarios.h"

namespace {

// Sets only the position and keeps the label's own size. The caption goes in first, so a size that
// follows the text is the one kept.
TLabel* AddLabel(TWinControl* parent, const QString& text, int x, int y) {
    auto* label = new TLabel(parent);
    label->SetParent(parent);
    label->SetCaption(text);
    label->SetBounds(x, y, label->Width(), label->Height());
    return label;
}

// The box starts 110 pixels right of the title and is 220 wide, so a row takes up x to x + 330.
// The label sits 3 pixels lower than the box to line up with its text.
void AddTitledEdit(TWinControl* parent, const QString& title, int x, int y) {
    AddLabel(parent, title, x, y + 3);
    auto* edit = new TComboBox(parent);
    edit->SetParent(parent);
    edit->SetBounds(x + 110, y, 220, 22);
}

QString BoundsText(const TControl& c) {
    return QStringLiteral("%1,%2,%3,%4").arg(c.Left()).arg(c.Top()).arg(c.Width()).arg(c.Height());
}

}  // namespace

namespace {

// The presence of AUTOSAVE.XML decides what happens. Without it the form is shown, moved and its
// bounds are saved; with it the form is only loaded. The effect is therefore seen by running the
// scenario twice with the same output folder, and deleting the file starts over.
int GeometryScenario(const QString& outDir) {
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    const QString file = QDir(outDir).filePath(QStringLiteral("AUTOSAVE.XML"));
    // Asked before anything can write the file: after Save the answer would be true in a first run
    // too.
    const bool secondRun = QFileInfo::exists(file);
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(file, outDir));
    int result = 0;
    {
        // The inner block ends the form's life while the autosave document is still installed; the
        // document is taken away only afterwards.
        TQuorSizedForm form(nullptr, QStringLiteral("fmDemo"));
        form.SetCaption(QStringLiteral("Gespeicherte Lage"));
        // Differs on purpose from the bounds saved below. If a second run prints 100,100,400,300
        // instead of 40,30,700,500, nothing was restored.
        form.SetBounds(100, 100, 400, 300);
        const bool loaded = form.AutoLoad(true, true, true);
        if (!secondRun) {
            form.Show();
            form.SetBounds(40, 30, 700, 500);
            // AutoSave only hands the bounds to the document in memory; the Save after it writes
            // the file that the next run finds.
            form.AutoSave();
            GetAutosaveXml()->Save();
        }
        AddLabel(
            &form,
            QStringLiteral("%1: %2 (aus der Datei: %3)")
                .arg(secondRun ? QStringLiteral("Zweiter Lauf") : QStringLiteral("Erster Lauf"),
                     BoundsText(form), loaded ? QStringLiteral("ja") : QStringLiteral("nein")),
            16, 16);
        std::printf("%s\n", qPrintable(BoundsText(form)));
        result = ShootGalleryWindow(&form, outDir, QStringLiteral("geometry"));
    }
    SetAutosaveDocument(nullptr);
    return result;
}

// ShowModalChild does not return until the child is closed, so the shot cannot simply follow it. A
// timer queued beforehand fires inside the modal loop, takes the picture and closes the child.
int ModalChildScenario(const QString& outDir) {
    TQuorSizedForm parent(nullptr, QStringLiteral("fmMain"));
    parent.SetCaption(QStringLiteral("Hauptfenster"));
    parent.SetBounds(60, 40, 720, 480);
    TMainMenu parentMenu(&parent);
    auto* file = new TMenuItem(&parentMenu);
    file->SetCaption(QStringLiteral("&Datei"));
    parentMenu.Items()->Add(file);
    parent.SetMenu(&parentMenu);
    AddLabel(&parent, QStringLiteral("Inhalt des Hauptfensters"), 16, 40);
    parent.Show();

    TQuorSizedForm child(nullptr, QStringLiteral("fmOrder"));
    child.SetCaption(QStringLiteral("Auftrag bearbeiten"));
    TMainMenu childMenu(&child);
    for (const char* caption : {"&Auftrag", "&Positionen", "&Hilfe"}) {
        auto* item = new TMenuItem(&childMenu);
        item->SetCaption(QString::fromUtf8(caption));
        childMenu.Items()->Add(item);
    }
    child.SetMenu(&childMenu);
    AddTitledEdit(&child, QStringLiteral("Auftragsnummer"), 16, 16);
    AddTitledEdit(&child, QStringLiteral("Kunde"), 16, 48);
    AddTitledEdit(&child, QStringLiteral("Liefertermin"), 16, 80);
    auto* ok = new TButton(&child);
    ok->SetParent(&child);
    ok->SetCaption(QStringLiteral("OK"));
    ok->SetBounds(16, 130, 90, 26);

    int result = 0;
    // The lambda refers to locals of this function. They are still alive when it fires, because
    // ShowModalChild is then still running.
    QTimer::singleShot(0, [&] {
        result = ShootGalleryWindow(&parent, outDir, QStringLiteral("modal-child"));
        // Ends the modal loop; without it the run would wait for someone to close the child.
        child.SetModalResult(mrOk);
    });
    parent.ShowModalChild(&child);
    return result;
}

int SmallScreenScenario(const QString& outDir) {
    TMonitor small;
    small.BoundsRect = QRect(0, 0, 800, 600);
    small.WorkareaRect = QRect(0, 0, 800, 600);
    small.Primary = true;
    // The override belongs to the shared Screen object, so both windows live in the block below
    // and are gone before the empty list replaces it.
    Screen->SetMonitorsOverride({small});
    int result = 0;
    {
        // The 800 x 600 screen, drawn so that the shot shows what the dialog had to fit.
        TForm desk(nullptr);
        desk.SetBorderStyle(bsNone);
        desk.SetBounds(0, 0, 800, 600);
        desk.SetColor(RGB(0x3A, 0x6E, 0xA5));
        desk.Show();

        TQuorSizedForm dialog(nullptr, QStringLiteral("fmWide"));
        dialog.SetCaption(QStringLiteral("Breiter Dialog (900 x 500)"));
        dialog.SetBounds(0, 0, 900, 500);
        dialog.SetBorderStyle(bsDialog);
        // The last of the twelve rows starts at 16 + 11 * 34 = 390. The right-hand column reaches
        // 500 + 330 = 830 and the label below starts at 820, both beyond the 800 pixels of the
        // screen, so the dialog has something to cope with.
        for (int row = 0; row < 12; ++row) {
            AddTitledEdit(&dialog, QStringLiteral("Feld %1").arg(row + 1), 16, 16 + row * 34);
            AddTitledEdit(&dialog, QStringLiteral("Rechts %1").arg(row + 1), 500, 16 + row * 34);
        }
        AddLabel(&dialog, QStringLiteral("rechter Rand"), 820, 460);
        dialog.CheckForScrollBars(false);
        dialog.Show();
        // Moves the dialog to the corner of the drawn desk but keeps the size it has after being
        // shown.
        dialog.SetBounds(0, 0, dialog.Width(), dialog.Height());
        result = ShootGalleryWindow(&dialog, outDir, QStringLiteral("small-screen"));
    }
    Screen->SetMonitorsOverride({});
    return result;
}

// Two text lines, the bar at 60 %, remaining and elapsed time, transfer figures and Abort.
int StatusWindowScenario(const QString& outDir) {
    // A simulated clock: the tick source reads this local, so adding 45000 below lets 45 seconds
    // pass without waiting, in step with the 00:00:45 set as a caption.
    uint32_t now = 100000;
    SetStatusTickSource([&now] { return now; });
    int result = 0;
    {
        TWinStatus status(QStringLiteral("Exportiere Stammdaten in die Versionsverwaltung"),
                          QStringLiteral("Datei ARTIKEL.DAT (12 von 20)"), false);
        status.SetTyp(sta_inet);
        status.SetShowTimeNeeded(true);
        status.SetShowTransferrate(true);
        status.SetAbortAllowed(true);
        status.SetMaxSize(48 * 1048576);
        status.SetTransfered(ByteSizeToText(false, int64_t(28.8 * 1048576)));
        status.SetWaitTime(-1);
        status.SetMax(20);
        now += 45000;
        status.setFileSize(int64_t(28.8 * 1048576));
        // 12 of 20 gives the 60 %; the transfer figures agree with it, as 28.8 of 48 is the same
        // share.
        status.SetPosition(12);
        status.Form()->lblTimeLast->SetCaption(QStringLiteral("00:00:45"));
        status.Show();
        result = ShootGalleryWindow(status.Form(), outDir, QStringLiteral("status-window"));
    }
    // The source holds a reference to a local, so it must be removed before this function returns.
    // The status window is already destroyed here.
    SetStatusTickSource(nullptr);
    return result;
}

// Unlike the modal child this needs no timer: the shot is taken after Execute has returned. The
// form behind is opened first so that the picture shows both.
int WaitFormScenario(const QString& outDir) {
    TForm behind(nullptr);
    behind.SetBounds(300, 250, 600, 400);
    AddLabel(&behind, QStringLiteral("Fenster hinter dem Warteformular (gesperrt)"), 16, 16);
    behind.Show();
    TfmShowProgress wait(nullptr);
    wait.Execute(QStringLiteral("Lese Lieferantenstammdaten..."), true);
    return ShootGalleryWindow(&wait, outDir, QStringLiteral("wait-form"));
}

}  // namespace

// The list is a local static, built on the first call, so it does not depend on the order in which
// source files are initialised, and the reference stays valid afterwards.
const std::vector<std::pair<QString, TGalleryScenario>>& FormScenarios() {
    static const std::vector<std::pair<QString, TGalleryScenario>> scenarios = {
        {QStringLiteral("geometry"), GeometryScenario},
        {QStringLiteral("modal-child"), ModalChildScenario},
        {QStringLiteral("small-screen"), SmallScreenScenario},
        {QStringLiteral("status-window"), StatusWindowScenario},
        {QStringLiteral("wait-form"), WaitFormScenario},
    };
    return scenarios;
}
