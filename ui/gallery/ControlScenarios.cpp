// The gallery's input controls and panels.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>

#include "cad/files/PraxDLLCallbacks.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "ui/forms/AutoSizePanel.h"
#include "ui/forms/QuorBottomPanel.h"
#include "ui/forms/QuorControlPanel.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/winobj.h"
#include "ui/gallery/Scenarios.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListItems.h"

namespace {

// Titles and units, a read-only grey edit, check boxes with the grey state, glyph buttons.
int Edits(const QString& outDir) {
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("Eingaben"));
    form.SetBounds(100, 80, 520, 300);
    // One row for each edit; the last two show the read-only and the disabled state.
    const struct {
        const char* title;
        const char* unit;
        const char* text;
        bool readOnly, enabled;
    } rows[] = {{"Breite", "mm", "1250", false, true},
                {"Höhe", "mm", "1480", false, true},
                {"Bezeichnung", "", "Fensterrahmen Kiefer", false, true},
                {"Nummer", "", "100-4711", true, true},
                {"Gesperrt", "Stk.", "12", false, false}};
    int y = 12;
    for (const auto& r : rows) {
        auto* edit = new TQuorWinEdit(&form);
        edit->setParent(&form);
        edit->setGeometry(116, y, 170, 21);
        edit->SetTitle(QString::fromUtf8(r.title));
        edit->SetExtension(QString::fromUtf8(r.unit));
        edit->SetText(QString::fromUtf8(r.text));
        edit->SetReadOnly(r.readOnly);
        edit->SetEnabled(r.enabled);
        // Five rows of 28 from 12 leave y at 152, where the check boxes go on with a step of 22.
        y += 28;
    }
    const struct {
        const char* caption;
        TCheckBoxState state;
        bool differentValues, enabled;
    } boxes[] = {{"Aktiv", cbChecked, false, true},
                 {"Nicht bestellbar", cbUnchecked, false, true},
                 {"Gesperrt (verschiedene Werte)", cbGrayed, true, true},
                 {"Nur lesen", cbChecked, false, false}};
    for (const auto& b : boxes) {
        auto* box = new TQuorWinCheckbox(&form);
        box->setParent(&form);
        box->setGeometry(20, y, 260, ScaleDpi(17));
        box->SetCaption(QString::fromUtf8(b.caption));
        box->SetState(b.state);
        // The mode for differing values is set after the state, and just for the grey box.
        if (b.differentValues) box->SetDifferentValuesMode(true);
        box->SetEnabled(b.enabled);
        y += 22;
    }
    auto* ok = new TQuorWinBitBtn(&form);
    ok->setParent(&form);
    ok->setGeometry(350, 12, 150, 28);
    ok->SetCaptionWithHotkey(QStringLiteral("~OÜbernehmen"));
    ok->setIcon(QIcon(TransparentResourceGlyph(QStringLiteral("TQUORBASELISTVIEW_OK"))));
    auto* abort = new TQuorWinBitBtn(&form);
    abort->setParent(&form);
    abort->setGeometry(350, 46, 150, 28);
    abort->SetCaption(QStringLiteral("&Abbrechen"));
    abort->setIcon(QIcon(TransparentResourceGlyph(QStringLiteral("TQUORBASELISTVIEW_ABORT"))));
    const char* glyphs[] = {"LVNAV_NEW", "LVNAV_COPY", "LVNAV_DEL", "BTNDOTS"};
    int x = 350;
    for (const char* g : glyphs) {
        auto* speed = new TQuorWinSpeedButton(&form);
        speed->setParent(&form);
        speed->setGeometry(x, 84, 25, 25);
        speed->SetGlyph(TransparentResourceGlyph(QLatin1String(g)));
        // This compares pointers, not text: g is a copy of an array element, so the test is false
        // for the last glyph alone, which keeps its raised frame.
        speed->SetFlat(g != glyphs[3]);
        x += 28;
    }
    return ShootGalleryWindow(&form, outDir, QStringLiteral("edits"));
}

// The service menu of F11, photographed from inside its modal loop.
int ServiceMenu(const QString& outDir) {
    // The hub has to be started before EventHub() is used and is ended once the menu has closed.
    HubStart();
    // 3 means that no picture was taken: it stays when the timer finds no menu form.
    int rc = 3;
    // ScreenPrint blocks in the menu's modal loop, so the picture has to be queued beforehand. The
    // zero timer fires as soon as that loop handles events, while rc is still alive for the
    // reference capture.
    QTimer::singleShot(0, [&] {
        if (!ServiceMenuForm) return;
        rc = ShootGalleryWindow(ServiceMenuForm, outDir, QStringLiteral("service-menu"));
        // Setting a modal result ends the loop; without it ScreenPrint would wait for a user.
        ServiceMenuForm->SetModalResult(mrAbort);
    });
    EventHub()->ScreenPrint();
    HubEnd();
    return rc;
}

// The autosave document of the folder, with a local working copy below it.
void UseAutosaveIn(const QString& dir) {
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    // mkpath also creates missing parent folders, so the folder itself need not exist yet.
    QDir().mkpath(QDir(dir).filePath(QStringLiteral("local")));
    // The document is handed over as a unique_ptr and belongs to the settings code from here on; a
    // later call with nullptr takes it away again.
    SetAutosaveDocument(
        std::make_unique<TAutosaveXml>(QDir(dir).filePath(QStringLiteral("AUTOSAVE.XML")),
                                       QDir(dir).filePath(QStringLiteral("local"))));
}

// Builds a control in one step. Owner and parent are separate arguments, because a control inside
// a panel has the panel as its parent and often the form as its owner. T needs a constructor
// taking the owner, plus SetParent and SetBounds; the bounds are relative to the parent.
template <class T>
T* Add(QWidget* parent, TComponent* owner, int l, int t, int w, int h) {
    auto* c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

// The edits share one column at x 110, so a caller picks just the row.
TQuorWinEdit* AddEdit(QWidget* parent, TComponent* owner, int y, const char* title,
                      const char* text) {
    auto* e = Add<TQuorWinEdit>(parent, owner, 110, y, 120, 21);
    e->SetTitle(QString::fromUtf8(title));
    e->SetText(QString::fromUtf8(text));
    return e;
}

// The output folder serves both as the autosave folder and as the place for the picture. A run
// with change set therefore stores settings that a later run into the same folder loads again. The
// result of the shot becomes the exit code.
int PanelsScenario(const QString& outDir, bool change) {
    const TPanelsState state = RunPanelsForm(outDir, change, outDir);
    std::printf("pnlInfo minimized %d, split %.1f %%\n", int(state.infoMinimized), state.percent);
    return state.shot;
}

int Panels(const QString& outDir) { return PanelsScenario(outDir, false); }
int PanelsSave(const QString& outDir) { return PanelsScenario(outDir, true); }

// A side control panel with areas, buttons and edits beside a work area.
int ControlPanel(const QString& outDir) {
    UseAutosaveIn(outDir);
    TQuorSizedForm form(nullptr);
    form.SetName(QStringLiteral("fmControlPanel"));
    form.SetCaption(QStringLiteral("Steuerleiste"));
    form.SetBounds(60, 40, 620, 460);
    auto* cp = Add<TquorControlPanel>(&form, &form, 0, 0, 240, 460);
    cp->SetAlign(alLeft);
    // The areas are filled between BeginUpdate and EndUpdate, and arrange() is called when
    // everything is in place.
    cp->BeginUpdate();
    TQuorControlPanelArea* view = cp->AddAreaPnl(QStringLiteral("Ansicht"));
    for (const char* caption : {"Liste", "Symbole", "Vorschau"}) {
        // The boxes may all start at y 0, since their alTop alignment stacks them inside the area.
        auto* box = Add<TQuorWinCheckbox>(view, cp, 8, 0, 200, 20);
        box->SetCaption(QString::fromUtf8(caption));
        // Checks the captions that don't start with S, so "Symbole" stays empty between two ticked
        // boxes.
        box->SetChecked(caption[0] != 'S');
        box->SetAlign(alTop);
        cp->AddControl(box, 0, nullptr, view);
    }
    TQuorControlPanelArea* filter = cp->AddAreaPnl(QStringLiteral("Filter"));
    for (const char* caption : {"Gesperrte zeigen", "Nur eigene"}) {
        auto* box = Add<TQuorWinCheckbox>(filter, cp, 8, 0, 200, 20);
        box->SetCaption(QString::fromUtf8(caption));
        box->SetAlign(alTop);
        cp->AddControl(box, 0, nullptr, filter);
    }
    TQuorControlPanelArea* closed = cp->AddAreaPnl(QStringLiteral("Export"));
    auto* exportBox = Add<TQuorWinCheckbox>(closed, cp, 8, 0, 200, 20);
    exportBox->SetCaption(QStringLiteral("Mit Bildern"));
    exportBox->SetAlign(alTop);
    cp->AddControl(exportBox, 0, nullptr, closed);
    // The area is folded after its check box has been added, so the panel shows a closed area that
    // does have content.
    closed->OverrideMinimizedStateManually(true);
    auto* ok = new TQuorWinBitBtn(cp);
    ok->SetCaption(QStringLiteral("Aktualisieren"));
    ok->SetBounds(0, 0, 100, 26);
    auto* reset = new TQuorWinBitBtn(cp);
    reset->SetCaption(QStringLiteral("Zurücksetzen"));
    reset->SetBounds(0, 0, 100, 26);
    // Both buttons go in with one call, reset as the partner of ok. Neither is given a parent
    // here, and their positions are left at 0, 0.
    cp->AddControl(ok, 0, reset);
    cp->AddBitBtn(100, QStringLiteral("Neu laden"), nullptr);
    cp->EndUpdate();
    cp->arrange();
    auto* work = Add<TQuorPanel>(&form, &form, 240, 0, 380, 460);
    // alClient takes what the left-aligned control panel leaves free, here 620 - 240 = 380 of the
    // width.
    work->SetAlign(alClient);
    work->SetTitle(QStringLiteral("Artikel"));
    return ShootGalleryWindow(&form, outDir, QStringLiteral("control-panel"));
}

// A picture, a window drawing (read from its file) with its text and with its table, and the
// empty panel with its message.
void AddLines(tCadArray& ca, std::initializer_list<std::array<double, 4>> lines, uint8_t pat = 3) {
    // Each line is given as x0, y0, x1, y1. The pattern applies to the whole call; the opening
    // marks pass 1 in place of the default 3.
    for (const auto& l : lines) {
        tCadRealEnt e;
        // The entity is initialised before its end points are written, so the values set here are
        // the ones that get stored.
        InitCadRealEnt(e, CAD_LINE, pat, 0);
        e.p0 = tKoord{l[0], l[1]};
        e.p1 = tKoord{l[2], l[3]};
        ca.AddSimpleEnt(e);
    }
}

void AddRect(tCadArray& ca, double x0, double y0, double x1, double y1) {
    // The sides run round the rectangle, each starting where the one before ended, and the fourth
    // returns to x0, y0.
    AddLines(ca, {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}});
}

// A two-sash window 1250 x 1480: frame, mullion, sashes, glass and the opening marks (turn-tilt
// hinged left, turn hinged right).
QString WriteWindowDrawing(const QString& folder) {
    tCadArray ca(QStringLiteral("FE-2"));
    // Coordinates are millimetres from one corner. The frame is 70 wide on each side, which puts
    // its inner edge at 70 to 1180 and 70 to 1410.
    AddRect(ca, 0, 0, 1250, 1480);
    AddRect(ca, 70, 70, 1180, 1410);
    // The mullion is 70 wide and centred: (590 + 660) / 2 = 625, half of 1250.
    AddLines(ca, {{590, 70, 590, 1410}, {660, 70, 660, 1410}});
    // The sashes mirror each other about the middle: each is 480 wide, 90 from the outer edge and
    // 20 from the mullion. The glass lies another 60 further in.
    AddRect(ca, 90, 90, 570, 1390);
    AddRect(ca, 680, 90, 1160, 1390);
    AddRect(ca, 150, 150, 510, 1330);
    AddRect(ca, 740, 150, 1100, 1330);
    // Pairs of lines meet in a point: at 740, half way between 150 and 1330, on the left edge of
    // the left glass; at x 330, the middle of that glass, for the tilt; and on the right edge of
    // the other glass. A change to the glass rectangles has to be repeated here.
    AddLines(ca,
             {{510, 1330, 150, 740},
              {510, 150, 150, 740},
              {150, 150, 330, 1330},
              {510, 150, 330, 1330},
              {740, 1330, 1100, 740},
              {740, 150, 1100, 740}},
             1);
    // The short strokes sit in the middle of the sash members beside the mullion: 540 between 510
    // and 570, 710 between 680 and 740.
    AddLines(ca, {{540, 690, 540, 800}, {710, 690, 710, 800}});
    TMemoryStream s;
    ca.SaveToStream(s, true);
    const QString file = folder + QStringLiteral("/FE-2.cad");
    QFile f(file);
    // The file object closes and flushes when the function returns, so the drawing is complete on
    // disk before a preview opens it. The path is returned even if opening fails.
    if (f.open(QIODevice::WriteOnly)) f.write(s.Bytes());
    return file;
}

int Preview(const QString& outDir) {
    // The folder is deleted with this object. It is declared before the form, so the previews that
    // name files in it are destroyed first.
    QTemporaryDir folder;
    const QString drawing = WriteWindowDrawing(folder.path());
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("Vorschau"));
    form.SetBounds(10, 60, 1500, 300);
    QImage picture(320, 200, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 320, 200);
    g.setColorAt(0, QColor(0x2F, 0x6F, 0xBF));
    g.setColorAt(1, QColor(0xF0, 0xE0, 0xA0));
    // A new QImage has undefined pixels; the gradient covers all of them before the text is drawn.
    p.fillRect(picture.rect(), g);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Foto"));
    // The painter would otherwise stay active on the picture until the function returns; it must
    // be finished before the picture is given to the previews.
    p.end();
    auto* a = Add<TQUORPreview>(&form, &form, 10, 10, 240, 280);
    a->SetGraphic(picture);
    auto* b = Add<TQUORPreview>(&form, &form, 260, 10, 240, 280);
    b->SetCadNameAndText(drawing,
                         QStringLiteral("Fenster 2-flügelig\nDreh-Kipp links, Dreh rechts"), 60);
    auto* t = Add<TQUORPreview>(&form, &form, 510, 10, 240, 280);
    // This preview gets its table first and its drawing second; the last one below does it the
    // other way round.
    t->SetCadTable({{QStringLiteral("Breite "), QStringLiteral("1250 mm")},
                    {QStringLiteral("Höhe "), QStringLiteral("1480 mm")},
                    {QStringLiteral("Glas "), QStringLiteral("4/16/4 Ug 1,1")}});
    t->SetCadName(drawing);
    auto* c = Add<TQUORPreview>(&form, &form, 760, 10, 230, 280);
    c->SetPreviewMsg(true);
    // Nothing writes this file into the fresh folder, so the preview has no drawing to show and
    // the message switched on above comes into play.
    c->SetCadName(folder.path() + QStringLiteral("/fehlt.cad"));
    // A row that has only its text lines.
    auto* m = Add<TQUORPreview>(&form, &form, 1000, 10, 240, 280);
    m->SetGraphic(picture);
    m->SetText(QStringList{QStringLiteral("Fenster 2-flügelig"),
                           QStringLiteral("Dreh-Kipp links, Dreh rechts"),
                           QStringLiteral("Glas 4/16/4, Ug 1,1 W/m²K")});
    // A row with its table and text but no drawing, shown after a row with a drawing.
    auto* r = Add<TQUORPreview>(&form, &form, 1250, 10, 240, 280);
    r->SetCadName(drawing);
    r->SetCadTable({{QStringLiteral("Breite "), QStringLiteral("900 mm")},
                    {QStringLiteral("Höhe "), QStringLiteral("2100 mm")}});
    r->SetText(QStringList{QStringLiteral("Haustür ohne Zeichnung")});
    // Called last, when drawing, table and text are all set, because it switches parts of a filled
    // preview on and off.
    r->CheckVisible(false, true, false, true);
    return ShootGalleryWindow(&form, outDir, QStringLiteral("preview"));
}

// The framework tree list with groups and its context menu open.
int FrameworkTreelist(const QString& outDir) {
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("Artikel"));
    form.SetBounds(60, 60, 520, 380);
    // View and form are both on the stack. The view is declared later and so destroyed first,
    // which takes it off the form before the form deletes its children.
    TQuorTreeListviewBase view(&form, &form);
    view.SetAutoSave(false);
    view.setGeometry(0, 0, 520, 380);
    view.AddColumn(QStringLiteral("Bezeichnung"), 260);
    view.AddColumn(QStringLiteral("Nummer"), 120);
    view.AddColumn(QStringLiteral("Preis"), 100);
    // The handlers may be empty, since the menu is photographed and closed without any entry being
    // triggered.
    view.OnActionInsert = [](TObject*) {};
    view.OnActionEdit = [](TObject*, TTreeListItemBase*) {};
    view.OnActionDelete = [](TObject*, TTreeListItemBase*) {};
    view.ExtraActionAdd(QStringLiteral("Etikett drucken"), lva_Edit, [](TObject*, uintptr_t) {});
    view.AllowedViewStyles = {tvsReport, tvsIcon};
    const char* groups[] = {"Fensterprofile", "Beschläge", "Glas"};
    const char* parts[] = {"Rahmen 70 mm", "Flügel 78 mm", "Kämpfer", "Sprosse 26 mm"};
    int n = 4711;
    for (const char* g : groups) {
        auto* group = static_cast<TQuorAreaItem*>(
            view.Items()->Add(QString::fromUtf8(g), TQuorAreaItem::Factory()));
        // As with the folding below, the group is recognised by comparing pointers into the array,
        // not by its text.
        group->SetStyle(g == groups[1] ? TVisualItemStyle::Windows : TVisualItemStyle::Office2016);
        for (const char* part : parts) {
            TTreeListItemBase* it = group->Children()->Add(QString::fromUtf8(part));
            it->SetColText(1, QString::number(n++));
            // n has already moved on in the line above, so the first part, number 4711, is priced
            // from 4712: 4712 % 90 + 10 = 42, giving "42,50 €". The whole part stays within 10 to
            // 99.
            it->SetColText(2, QStringLiteral("%1,50 €").arg(n % 90 + 10));
        }
        group->SetExpanded(g != groups[2]);
    }
    // Picks the second part of the first group, "Flügel 78 mm" with number 4712.
    TTreeListItemBase* selected = view.Items()->GetItem(0)->Children()->GetItem(1);
    view.SetSelected(selected);
    // Article information for the part's number, as a host program offers it.
    view.OnGetItemReferences = [](TTreeListItemBase* item) {
        // Column 1 holds the number, so the selected part gives the reference "K:4712".
        return QStringList{QStringLiteral("K:") + item->GetColText(1)};
    };
    // The finder accepts every key and returns it unchanged, so each reference counts as found. It
    // is a global setting, like the host callbacks, and both are taken back at the end.
    SetTreeListArticleFinder([](const QString& key) -> std::optional<QString> { return key; });
    TPraxDLLCallbacks host;
    host.ContextMenu = [](const QString&) { return 0; };
    SetPraxDLLCallbacks(host);
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    QMenu menu;
    view.FillContextMenu(&menu, selected);
    int rc = 3;
    // exec() below blocks, so the picture is taken from a timer inside the menu's own loop; 300 ms
    // give the menu time to appear. With the menu as context, the timer is dropped if the menu
    // goes away first.
    QTimer::singleShot(300, &menu, [&] {
        // Activating the form would close the menu: the screen is taken as it stands.
        const QString file = QDir(outDir).filePath(QStringLiteral("framework-treelist.png"));
        rc = QGuiApplication::primaryScreen()->grabWindow(0).save(file) ? 0 : 2;
        if (rc == 0) std::printf("%s\n", qPrintable(file));
        // Closing the menu lets exec() return; rc is then 0 for a saved picture or 2 for a failed
        // one.
        menu.close();
    });
    menu.exec(form.mapToGlobal(QPoint(200, 90)));
    // These settings outlive the function, so they are reset before another scenario can run into
    // them.
    ClearPraxDLLCallbacks();
    SetTreeListArticleFinder(nullptr);
    return rc;
}

}  // namespace

TPanelsState RunPanelsForm(const QString& autosaveDir, bool change, const QString& shotDir) {
    UseAutosaveIn(autosaveDir);
    TPanelsState state;
    {
        // The form has a block of its own so that it and its panels are destroyed while the
        // autosave document is still installed; the document is removed after the block.
        TQuorSizedForm form(nullptr);
        form.SetName(QStringLiteral("fmPanels"));
        form.SetCaption(QStringLiteral("Panels"));
        form.SetBounds(40, 30, 900, 640);
        form.SetColor(clWhite);

        // Left column: a minimizeable info panel, a check-box panel, framed edges, gradient.
        auto* info = Add<TQuorPanel>(&form, &form, 10, 10, 280, 120);
        // Both panels whose settings are loaded and saved below, this one and pnlSplit, are given
        // a name.
        info->SetName(QStringLiteral("pnlInfo"));
        info->SetTitle(QStringLiteral("Info"));
        info->SetMinimizeable(true);
        AddEdit(info, &form, 40, "Kunde", "Meier GmbH");
        AddEdit(info, &form, 70, "Auftrag", "2026-0815");

        auto* extra = Add<TQuorPanel>(&form, &form, 10, 140, 280, 120);
        extra->SetName(QStringLiteral("pnlExtra"));
        extra->SetTitle(QStringLiteral("Zuschlag"));
        extra->SetCheckable(true);
        AddEdit(extra, &form, 40, "Prozent", "12");
        AddEdit(extra, &form, 70, "Betrag", "35,00");
        // Set when both edits are already inside the panel.
        extra->SetDisableOnCheck(true);

        auto* small = Add<TQuorPanel>(&form, &form, 10, 270, 280, 90);
        small->SetTitle(QStringLiteral("Kleiner Titel"));
        small->SetSmallTitle(true);
        small->SetMinimizeable(true);
        auto* note = Add<TLabel>(small, &form, 10, 40, 250, 20);
        note->SetCaption(QStringLiteral("Rahmen oben und unten, Verlauf"));
        small->SetFrameFlags(1 | 8);
        small->SetFarbverlauf(true);
        small->SetEndColor(0xF0E0D0);

        auto* closed = Add<TQuorPanel>(&form, &form, 10, 370, 280, 120);
        closed->SetTitle(QStringLiteral("Minimiert"));
        closed->SetMinimizeable(true);
        closed->SetMinimized(true);

        // Middle: highlight with arrows, and the split.
        auto* high = Add<TQuorHighlightPanel>(&form, &form, 300, 10, 280, 170);
        high->SetTitle(QStringLiteral("Hervorhebung"));
        high->SetFrame(true);
        high->SetPfeile(true);
        high->SetKeepHighlight(true);
        TQuorWinCheckbox* marked = nullptr;
        int y = 44;
        for (const char* caption : {"Sprossen", "Rollladen", "Insektenschutz"}) {
            auto* box = Add<TQuorWinCheckbox>(high, &form, 40, y, 200, 20);
            box->SetCaption(QString::fromUtf8(caption));
            // The first box is the fallback and a caption starting with R replaces it, so
            // "Rollladen", the second box at y 74, ends up highlighted.
            if (!marked || caption[0] == 'R') marked = box;
            y += 30;
        }
        high->SetHighlightControl(marked);

        auto* split = Add<TQUORAutoSizePanel>(&form, &form, 300, 190, 280, 300);
        split->SetName(QStringLiteral("pnlSplit"));
        split->SetVertical(true);
        split->SetSplitter(true);
        // The halves fill the 300 of the split with a margin and gap of 5: 5 to 145 and 150 to
        // 295.
        auto* top = Add<TQuorPanel>(split, &form, 5, 5, 270, 140);
        top->SetTitle(QStringLiteral("Oben"));
        top->SetSmallTitle(true);
        auto* bottom = Add<TQuorPanel>(split, &form, 5, 150, 270, 145);
        bottom->SetTitle(QStringLiteral("Unten"));
        bottom->SetSmallTitle(true);
        // Both panels are already children of the split when they are assigned to its sides.
        split->SetBottomRightPanel(bottom);
        split->SetTopLeftPanel(top);

        // Right: the master-data bar inside a panel; the wizard bar at the form's bottom.
        auto* stamm = Add<TQuorPanel>(&form, &form, 590, 10, 300, 120);
        stamm->SetTitle(QStringLiteral("Stammdaten"));
        auto* stammBar = Add<TQuorBottomPanelV2>(stamm, &form, 0, 0, 300, 30);
        stammBar->SetStyle(obpsStamm);
        stammBar->SetAutoButtons({bbClose, bbHelp, bbPrint});
        stammBar->SetEvent(bbPrint, [](TObject*) {});
        stammBar->SetEvent(bbHelp, [](TObject*) {});
        auto* wizard = Add<TQuorBottomPanelV2>(&form, &form, 0, 600, 900, 40);
        wizard->SetStyle(obpsWizard);
        wizard->SetAutoButtons({bbLast, bbNext, bbClose, bbSettings, bbHelp});
        wizard->SetEvent(bbNext, [](TObject*) {});
        wizard->SetEvent(bbLast, [](TObject*) {});
        wizard->SetEvent(bbHelp, [](TObject*) {});

        // Loading comes after the whole layout is built, so stored values replace the ones set in
        // code and the panels they apply to already have their content.
        info->AutoLoad(true, true);
        split->SetAutosaveSettings(true);
        if (change) {
            // The changes follow the loading, otherwise the stored values would overwrite them.
            info->OverrideMinimizedStateManually(true);
            split->SetProzentTL(35);
            info->AutoSave();
            split->AutoSave();
            // The AutoSave calls above hand over the two panels' settings; this call saves the
            // document that collects them.
            GetAutosaveXml()->Save();
        }
        // Read while the panels still exist and after any loading or change, so the result
        // describes what the picture shows.
        state.infoMinimized = info->Minimized();
        state.percent = split->ProzentTL();
        if (!shotDir.isEmpty())
            state.shot = ShootGalleryWindow(&form, shotDir, QStringLiteral("panels"));
    }
    // Takes the document away again, so that later forms don't work with this folder's settings.
    SetAutosaveDocument(nullptr);
    return state;
}

namespace {

// One dialog built twice, in German and in Hebrew: the Hebrew one reads from the right with
// everything mirrored; the panel's title buttons show the pictures of the image lists.
class TMirrorDemo : public TQuorForm {
public:
    // All positions are given once, as for reading from the left; the constructor holds no
    // mirrored numbers. The flag chooses the texts, while the direction depends on
    // ProgramLanguage, which the caller must set beforehand.
    explicit TMirrorDemo(bool hebrew) : TQuorForm(nullptr) {
        auto text = [hebrew](const char* de, const char* he) {
            return QString::fromUtf8(hebrew ? he : de);
        };
        setObjectName(QStringLiteral("fmMirrorDemo"));
        SetCaption(text("Fenster bearbeiten", "עריכת חלון"));
        SetBorderStyle(bsDialog);
        // Keeps the position the caller sets with SetBounds, which places the two dialogs side by
        // side.
        SetPosition(poDesigned);
        SetClientWidth(430);
        SetClientHeight(300);
        auto* side = new TQuorPanel(this);
        side->SetParent(this);
        // The height of 10 is a starting value; the alLeft alignment stretches the strip along the
        // dialog.
        side->SetBounds(0, 0, 90, 10);
        side->SetAlign(alLeft);
        side->SetColor(RGB(0x2F, 0x55, 0x8C));
        auto* sideLabel = new TLabel(this);
        sideLabel->SetParent(side);
        sideLabel->SetFontColor(clWhite);
        sideLabel->SetCaption(text("Maße", "מידות"));
        // The caption is set first, so the width and height read here are those the label has with
        // its text; the call just moves it.
        sideLabel->SetBounds(10, 12, sideLabel->Width(), sideLabel->Height());
        const struct {
            const char *title, *unit, *value;
            const char *heTitle, *heUnit;
        } rows[] = {{"Breite", "mm", "1250", "רוחב", "מ״מ"},
                    {"Höhe", "mm", "1480", "גובה", "מ״מ"},
                    {"Bezeichnung", "", "Fenster 2-flg.", "תיאור", ""}};
        int y = 14;
        for (const auto& r : rows) {
            auto* edit = new TQuorWinEdit(this);
            edit->SetParent(this);
            edit->SetBounds(200, y, 150, 21);
            // 200 - 96 = 104, the same left edge as the check box and the panel below.
            edit->SetTitleDist(96);
            edit->SetTitle(text(r.title, r.heTitle));
            edit->SetExtension(text(r.unit, r.heUnit));
            edit->SetText(QString::fromUtf8(r.value));
            y += 28;
        }
        auto* box = new TQuorWinCheckbox(this);
        box->SetParent(this);
        box->SetCaption(text("Mit Sprosse", "עם שפרוס"));
        // After three rows y is 14 + 3 * 28 = 98, so the box sits at 100 and the panel runs from
        // 128 to 238, above the bottom bar.
        box->SetBounds(104, y + 2, 200, 17);
        box->SetChecked(true);
        auto* panel = new TQuorPanel(this);
        panel->SetParent(this);
        panel->SetBounds(104, y + 30, 310, 110);
        panel->SetTitle(text("Beschläge", "פרזול"));
        panel->SetCheckable(true);
        panel->SetMinimizeable(true);
        panel->SetShowConfigPanel(true);
        auto* note = new TLabel(this);
        note->SetParent(panel);
        note->SetCaption(text("Drehkipp, verdeckt", "ציר נסתר"));
        note->SetBounds(12, 44, note->Width(), note->Height());
        auto* bar = new TQuorBottomPanelV2(this);
        bar->SetParent(this);
        bar->SetAlign(alBottom);
        bar->SetHeight(ScaleDpi(41));
        bar->SetAutoButtons(TQuorBottomButtons{bbLast, bbNext, bbClose});
    }
};

int RightToLeft(const QString& outDir) {
    TMirrorDemo german(false);
    german.SetBounds(20, 60, german.Width(), german.Height());
    german.show();
    // The language is a global, switched after the German dialog is built and shown and before the
    // Hebrew one is constructed; switched later, the Hebrew dialog would be built under the wrong
    // language.
    ProgramLanguage = lg_Hebraeisch;
    TMirrorDemo hebrew(true);
    // The German dialog starts at 20, so an offset of 40 plus its width leaves a gap of 20 between
    // the two.
    hebrew.SetBounds(40 + german.Width(), 60, hebrew.Width(), hebrew.Height());
    const int rc = ShootGalleryWindow(&hebrew, outDir, QStringLiteral("right-to-left"));
    // Set back to German for the scenarios that follow, whatever the result of the shot.
    ProgramLanguage = lg_Deutsch;
    return rc;
}

}  // namespace

const std::vector<std::pair<QString, TGalleryScenario>>& ControlScenarios() {
    // The keys name the scenarios, not always the pictures: both "panels" and "panels-save" take
    // their shot under the name "panels", so in one folder the later run replaces the earlier
    // picture.
    static const std::vector<std::pair<QString, TGalleryScenario>> list = {
        {QStringLiteral("edits"), Edits},
        {QStringLiteral("service-menu"), ServiceMenu},
        {QStringLiteral("panels"), Panels},
        {QStringLiteral("panels-save"), PanelsSave},
        {QStringLiteral("control-panel"), ControlPanel},
        {QStringLiteral("preview"), Preview},
        {QStringLiteral("framework-treelist"), FrameworkTreelist},
        {QStringLiteral("right-to-left"), RightToLeft},
    };
    return list;
}
