// The gallery's input controls and panels.

#include <QTimer>

#include "platform/vcl/Forms.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/winobj.h"
#include "ui/gallery/Scenarios.h"

namespace {

// Titles and units, a read-only grey edit, check boxes with the grey state, glyph buttons.
int Edits(const QString& outDir) {
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("Eingaben"));
    form.SetBounds(100, 80, 520, 300);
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
        speed->SetFlat(g != glyphs[3]);
        x += 28;
    }
    return ShootGalleryWindow(&form, outDir, QStringLiteral("edits"));
}

// The service menu of F11, photographed from inside its modal loop.
int ServiceMenu(const QString& outDir) {
    HubStart();
    int rc = 3;
    QTimer::singleShot(0, [&] {
        if (!ServiceMenuForm) return;
        rc = ShootGalleryWindow(ServiceMenuForm, outDir, QStringLiteral("service-menu"));
        ServiceMenuForm->SetModalResult(mrAbort);
    });
    EventHub()->ScreenPrint();
    HubEnd();
    return rc;
}

}  // namespace

const std::vector<std::pair<QString, TGalleryScenario>>& ControlScenarios() {
    static const std::vector<std::pair<QString, TGalleryScenario>> list = {
        {QStringLiteral("edits"), Edits},
        {QStringLiteral("service-menu"), ServiceMenu},
    };
    return list;
}
