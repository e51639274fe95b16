// The list view: 100,000 rows with a favourites section, a headline, hotspots, check glyphs
// and a selection without focus; and its layout kept in the autosave document.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QTimer>

#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "ui/forms/QuorForm.h"
#include "ui/gallery/Scenarios.h"
#include "ui/lists/QUORBaseListView.h"

namespace {

// Creates the "local" folder before the document is given its path. mkpath also makes missing
// parents, so dir itself need not exist yet.
void UseListAutosaveIn(const QString& dir) {
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    QDir().mkpath(QDir(dir).filePath(QStringLiteral("local")));
    SetAutosaveDocument(
        std::make_unique<TAutosaveXml>(QDir(dir).filePath(QStringLiteral("AUTOSAVE.XML")),
                                       QDir(dir).filePath(QStringLiteral("local"))));
}

// FillDemo picks from this with i % 8 and numbers the rounds with i / 8 + 1, so both must change
// if an entry is added or removed. The texts hold umlauts and are read as UTF-8.
const char* const kParts[] = {"Rahmen 70 mm", "Flügel 78 mm", "Kämpfer",  "Sprosse 26 mm",
                              "Glasleiste",   "Stulp",        "Schwelle", "Pfosten"};

// All values are computed from the row index, so each run gives the same rows and callers can look
// one up by caption. Row 10 becomes "Kämpfer 2", 179190, "20,10" and "bestellen".
void FillDemo(TQUORListView& view, int rows, bool decorate) {
    view.AddColumn(QStringLiteral("Bezeichnung"), 200);
    view.AddColumn(QStringLiteral("Nummer"), 90);
    view.AddColumn(QStringLiteral("Preis"), 80);
    view.AddColumn(QStringLiteral("Lager"), 70);
    TQUORBaseListItems* items = view.Items();
    // The update bracket spans the whole fill, headline and favourites included, so that the view
    // need not react to each of the many rows.
    items->BeginUpdate();
    for (int i = 0; i < rows; ++i) {
        TQUORBaseListItem* it = items->Add();
        it->SetText(QString::fromUtf8(kParts[i % 8]) + QStringLiteral(" %1").arg(i / 8 + 1));
        // Scatters the numbers within 100000 to 999999, so that this column is not already in
        // order. The product must fit an int: it does for the 100,000 rows used here and up to an
        // index of about 271,000.
        it->SubItems().Add(QStringLiteral("%1").arg(100000 + (i * 7919) % 900000));
        // The second part is padded to two digits: row 105 gives 10 + 15 and 5, shown as "25,05".
        it->SubItems().Add(
            QStringLiteral("%1,%2").arg(10 + i % 90).arg(i % 100, 2, 10, QLatin1Char('0')));
        it->SubItems().Add(i % 5 == 0 ? QStringLiteral("bestellen") : QString::number(i % 37));
        if (!decorate) continue;
        // Different divisors make the marks overlap in varied ways: row 15 is checked, has a
        // hotspot and is invalid, but is not highlighted.
        it->SetChecked(i % 3 == 0);
        if (i % 5 == 0) it->SetOnColumnHotspot(3, [](TObject*, int) {});
        if (i % 11 == 4) it->Invalid = true;
        if (i % 7 == 2) it->Highlighted = true;
    }
    if (decorate) {
        TQUORBaseListItem* head = items->Insert(0);
        head->SetText(QStringLiteral("Profile"));
        head->IsHeadLine = true;
        head->SetBkgColor(clSilver);
        for (int i : {1, 2, 3}) {
            TQUORBaseListItem* fav = items->AddFavourite();
            fav->Assign(items->GetAllItem(i * 3));
            // Set after Assign, so the star is put before the caption taken over from the source
            // row.
            fav->SetText(QStringLiteral("★ ") + fav->Text());
        }
    }
    items->EndUpdate();
}

int Listview100k(const QString& outDir) {
    UseListAutosaveIn(outDir);
    TForm form(nullptr);
    form.SetName(QStringLiteral("fmList"));
    form.SetCaption(QStringLiteral("Artikel"));
    form.SetBounds(60, 60, 560, 400);
    auto* view = new TQUORListView(&form, &form);
    view->SetName(QStringLiteral("lvDemo"));
    // The pointer position further down is worked out from the widths FillDemo sets, so a
    // remembered layout must not change them.
    view->SetAutoSave(false);
    view->SetBounds(0, 0, 560, 370);
    view->SetCheckboxes(true);
    view->SetColumnHotspot(true);
    view->SetShowFavourites(true);
    FillDemo(*view, 100000, true);
    view->ColumnSetAlignment(2, taRightJustify);
    view->ColumnSetAlignment(3, taCenter);
    // This is the row with index 10 in FillDemo. The result is used directly, so the fill has to
    // produce this caption.
    view->Items()->FindCaption(QStringLiteral("Kämpfer 2"), false)->SetSelected(true);
    // A second control takes the focus: the selection shows in its inactive colours.
    auto* other = new TQUORListView(&form, &form);
    other->SetBounds(0, 372, 560, 28);
    other->setFocus();
    // The pointer stands over a hotspot cell.
    form.show();
    // Lets the pending show and layout events run first, since the cell rectangle below depends on
    // them.
    QApplication::processEvents();
    const int row =
        view->Items()->IndexOf(view->Items()->FindCaption(QStringLiteral("Rahmen 70 mm 1"), false));
    const QRect r = view->visualRect(view->RowModel()->index(row, 0));
    // The first three columns take 370 pixels, so x = 390 lies 20 pixels inside the fourth. The
    // row is the one with index 0, which got a hotspot there because 0 % 5 is 0.
    const QPoint p(200 + 90 + 80 + 20, r.center().y());
    // Sent straight to the viewport, so the hover does not depend on where the real pointer
    // stands.
    QMouseEvent move(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    return ShootGalleryWindow(&form, outDir, QStringLiteral("listview-100k"));
}

// Photographs the next modal window (with the screen around it) as name, then presses its
// button named button. Answers the shot's result.
int ShootNextModal(const QString& outDir, const QString& name, const QString& button,
                   const std::function<void()>& open) {
    // Stays 2 if open returns without a modal window having been seen, so that case counts as a
    // failure.
    int rc = 2;
    // open blocks while its dialog is up, so the work is done by a timer that keeps looking until
    // a modal window is visible.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Must come before the shot, which runs the event loop while it waits; another tick there
        // would start a second shot.
        poll.stop();
        rc = ShootGalleryWindow(modal, outDir, name);
        for (TButton* b : modal->findChildren<TButton*>())
            if (b->Name() == button) b->Click();
    });
    poll.start();
    open();
    return rc;
}

// The generated edit dialog of a list with four columns: the separate window, then the form
// laid over the selected row.
int ListviewEditDialog(const QString& outDir) {
    TQuorSizedForm form(nullptr);
    form.SetName(QStringLiteral("fmArtikel"));
    form.SetCaption(QStringLiteral("Artikel"));
    form.SetBounds(60, 60, 560, 300);
    auto* view = new TQUORListView(&form, &form);
    view->SetName(QStringLiteral("lvArtikel"));
    view->SetAutoSave(false);
    view->SetBounds(0, 0, 560, 300);
    FillDemo(*view, 40, false);
    view->ColumnSetAlignment(2, taRightJustify);
    view->SetAutoItemEdit(true);
    view->SetSelected(view->Items()->GetItem(3));
    form.show();
    QApplication::processEvents();
    int rc = ShootNextModal(outDir, QStringLiteral("listview-edit-dialog"),
                            QStringLiteral("Abbrechen"), [&] { view->RunAction(lva_Edit); });
    view->SetAutoItemEditDialogType(TQuorAutoEditDlgType::InList);
    // The results are combined bit by bit, so the scenario answers 0 only if both shots were
    // saved.
    rc |= ShootNextModal(outDir, QStringLiteral("listview-edit-inlist"),
                         QStringLiteral("TQUORBASELISTVIEW_ABORT"),
                         [&] { view->RunAction(lva_Edit); });
    return rc;
}

}  // namespace

// The order matters: install the document, let the block free the view, then save and read the
// file back. An empty string means the file could not be opened.
QString RunListLayoutRoundTrip(const QString& autosaveDir) {
    UseListAutosaveIn(autosaveDir);
    {
        TForm form(nullptr);
        form.SetName(QStringLiteral("fmList"));
        auto* view = new TQUORListView(&form, &form);
        view->SetName(QStringLiteral("lvDemo"));
        view->SetSortColumnClick(true);
        FillDemo(*view, 100000, false);
        // Differs from the 200 set by FillDemo, so a saved 180 shows that the change was kept.
        view->SetColumnWidth(0, 180);
        // Emits the header's own signal, as a click on the third column would; sorting by click is
        // switched on above for this.
        view->HeaderView()->sectionClicked(2);
        // AutoSave is on: the layout goes into the document when the view is freed.
    }
    GetAutosaveXml()->Save();
    QStringDecoder utf16(QStringDecoder::Utf16);
    QFile f(QDir(autosaveDir).filePath(QStringLiteral("AUTOSAVE.XML")));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return utf16(f.readAll());
}

const std::vector<std::pair<QString, TGalleryScenario>>& ListScenarios() {
    static const std::vector<std::pair<QString, TGalleryScenario>> list = {
        {QStringLiteral("listview-100k"), Listview100k},
        {QStringLiteral("listview-edit-dialog"), ListviewEditDialog},
    };
    return list;
}
