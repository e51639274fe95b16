/*
 * Finds a scenario by name, runs it and supplies the screen shot the runners use.
 * RunGalleryScenario looks the name up in a table that joins the three runners defined here with
 * the lists of the other scenario sources, makes the output folder and passes the runner's result
 * on. A runner keeps its windows alive until ShootGalleryWindow returns, because the picture is
 * taken from the screen and not from the window object. The table is built on first use and then
 * kept.
 */
#include "ui/gallery/Scenarios.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <functional>
#include <map>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/winbase.h"
#include "ui/forms/winbasics.h"

namespace {

// Nine gradient swatches, one per kind, with the kind's number.
class TGradientStrip : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    // The division drops the remainder: at a width of 608 each swatch gets 67 pixels, 63 of them
    // painted, and 5 stay empty at the right. The lowest 18 pixels are left for the numbers.
    void Paint() override {
        const int w = Width() / 9;
        for (int kind = 0; kind < 9; ++kind) {
            const QRect r(kind * w + 2, 0, w - 4, Height() - 18);
            GradientFillRect(Canvas(), r, RGB(0x1F, 0x5F, 0xBF), true, kind, clWhite);
            // A clear brush keeps the text from getting a filled box behind it.
            Canvas().Brush.Style = bsClear;
            Canvas().TextOut(r.left() + r.width() / 2 - 4, Height() - 16, QString::number(kind));
        }
    }
};

}  // namespace

// Needs an existing outDir, as saving a pixmap does not create folders. RunGalleryScenario sees to
// that before it calls a runner.
int ShootGalleryWindow(QWidget* window, const QString& outDir, const QString& name) {
    window->show();
    window->raise();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window);
    // Gives the windows time to finish painting. The event loop runs meanwhile, so timers and
    // queued calls of the caller can fire during the shot.
    QTest::qWait(300);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 stands for the whole screen, so other open windows are in the picture too. The
    // scenarios that place several windows side by side rely on this.
    const QPixmap shot = screen->grabWindow(0);
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "Could not save %s\n", qPrintable(file));
        return 2;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}

namespace {

int Shoot(QWidget* window, const QString& outDir, const QString& name) {
    return ShootGalleryWindow(window, outDir, name);
}

int BaseForm(const QString& outDir) {
    TQuorBaseForm form(nullptr);
    form.SetCaption(QStringLiteral("Basisformular"));
    form.SetBounds(120, 80, 640, 420);
    auto* info = new TLabel(&form);
    info->SetParent(&form);
    info->SetBounds(16, 12, 600, 20);
    info->SetCaption(QStringLiteral("Farbschema %1, Formularfarbe %2, Steuerelement-Schrift %3")
                         .arg(TMerovanColors::ColorStyle())
                         .arg(QString::number(form.Color(), 16))
                         .arg(form.Font().Name));
    auto* strip = new TGradientStrip(&form);
    strip->SetParent(&form);
    strip->SetBounds(16, 40, 608, 110);
    const TColor colors[] = {0,        128,      32768,    32896,  8388608,     8388736,  8421376,
                             8421504,  12632256, 255,      65280,  65535,       16711680, 16711935,
                             16776960, 16777215, 13882323, clNone, RGB(1, 2, 3)};
    int i = 0;
    for (TColor c : colors) {
        auto* swatch = new TPanel(&form);
        swatch->SetParent(&form);
        swatch->SetBevelOuter(bvLowered);
        // Four swatches to a row: the last, i = 18, lands in column 2 of row 4, at 320,354. There
        // is room for one more; a sixth row would start at 402 and run past the form's height of
        // 420.
        swatch->SetBounds(16 + (i % 4) * 152, 162 + (i / 4) * 48, 28, 28);
        // clNone stands for no colour and cannot be painted, so its swatch takes the button face
        // colour, while the label still names the original value.
        swatch->SetColor(c == clNone ? clBtnFace : c);
        auto* name = new TLabel(&form);
        name->SetParent(&form);
        QString text;
        ColorToName(c, true, text);
        name->SetCaption(text);
        name->SetBounds(50 + (i % 4) * 152, 168 + (i / 4) * 48, 110, 18);
        ++i;
    }
    return Shoot(&form, outDir, QStringLiteral("base-form"));
}

// The four kinds, a long text, extra check boxes and the don't-show-again box, side by side.
int MessageDialogs(const QString& outDir) {
    // Owns the dialogs and keeps them open until the shot is done; they are destroyed together on
    // return.
    std::vector<std::unique_ptr<TQuorMessageForm>> forms;
    // Builds one dialog, places it and shows it without waiting for an answer. The
    // don't-show-again box is added before the configured ones. Afterwards forms.back() is the new
    // dialog, which the callers use to place the next.
    auto add = [&](TMsgDlgConfig& config, int x, int y) {
        auto form = CreateMessageForm(config);
        if (!config.DontShowAgainID.isEmpty())
            AddMessageCheckBox(form.get(), QStringLiteral("Zukünftig nicht mehr anzeigen"),
                               config.DontShowAgainDefault);
        for (const auto& c : config.Checkboxes)
            AddMessageCheckBox(form.get(), c->Caption, c->Checked);
        // Set before moving, so that the form keeps the given position instead of choosing its own
        // when shown.
        form->SetPosition(poDesigned);
        form->move(x, y);
        form->show();
        forms.push_back(std::move(form));
    };
    const std::pair<TMsgDlgType, const char*> kinds[] = {
        {mtWarning, "Die Datei ist schreibgeschützt."},
        {mtError, "Die Stammdaten konnten nicht gelesen werden."},
        {mtInformation, "Der Export ist fertig."},
        {mtConfirmation, "Sollen die Änderungen gespeichert werden?"}};
    int x = 10;
    for (const auto& [type, text] : kinds) {
        TMsgDlgConfig config;
        config.DlgType = type;
        config.Msg = QString::fromUtf8(text);
        config.Buttons =
            type == mtConfirmation ? TMsgDlgButtons{mbYes, mbNo, mbCancel} : TMsgDlgButtons{mbOK};
        add(config, x, 10);
        // The width depends on the text and buttons, so it is read from the finished dialog; 10
        // pixels stay free between neighbours.
        x += forms.back()->width() + 10;
    }
    TMsgDlgConfig longText;
    // Twelve repetitions make a line far too long for one row, which forces the wrapping.
    for (int i = 0; i < 12; ++i)
        longText.Msg += QStringLiteral("Ein langer Hinweis, der umbrochen wird. ");
    longText.DlgType = mtInformation;
    longText.Buttons = {mbOK, mbHelp};
    add(longText, 10, 200);
    TMsgDlgConfig boxes;
    boxes.Msg = QStringLiteral("Drucken?");
    boxes.DlgType = mtConfirmation;
    boxes.Buttons = {mbYes, mbNo};
    boxes.DontShowAgainID = QStringLiteral("print");
    boxes.DontShowAgainDefault = true;
    boxes.AddCheckBox(QStringLiteral("Mit Deckblatt"))->Checked = true;
    boxes.AddCheckBox(QStringLiteral("Alle Positionen"));
    // The long dialog starts at 10, so adding 30 to its width leaves a gap of 20.
    add(boxes, forms.back()->width() + 30, 200);
    return Shoot(forms.back().get(), outDir, QStringLiteral("message-dialogs"));
}

// The dialog is not run modally: its form goes straight to the shot, which shows it, so nobody has
// to answer it.
int FatalError(const QString& outDir) {
    TFatalError dialog(dstFatalError,
                       QStringLiteral("tStammFile.ReadEnt\rSatz 12 ist beschädigt.\r\rThe "
                                      "program is aborted."),
                       mtError, -1, -1, nullptr);
    return Shoot(dialog.Form(), outDir, QStringLiteral("fatal-error"));
}

const std::map<QString, std::function<int(const QString&)>>& Table() {
    static const std::map<QString, std::function<int(const QString&)>> table = [] {
        std::map<QString, std::function<int(const QString&)>> t = {
            {QStringLiteral("base-form"), BaseForm},
            {QStringLiteral("fatal-error"), FatalError},
            {QStringLiteral("message-dialogs"), MessageDialogs},
        };
        // emplace keeps an existing entry, so if two lists use the same name the one added first
        // wins and the other is dropped silently. New scenarios need a name of their own.
        for (const auto& [name, run] : FormScenarios()) t.emplace(name, run);
        for (const auto& [name, run] : ControlScenarios()) t.emplace(name, run);
        for (const auto& [name, run] : ListScenarios()) t.emplace(name, run);
        for (const auto& [name, run] : ComboScenarios()) t.emplace(name, run);
        for (const auto& [name, run] : SurfaceComboScenarios()) t.emplace(name, run);
        return t;
    }();
    return table;
}

}  // namespace

// The names come out in sorted order, because the map is ordered by its key.
QStringList GalleryScenarios() {
    QStringList names;
    for (const auto& [name, run] : Table()) names << name;
    return names;
}

// An unknown name gives 1 and leaves the disk untouched. Otherwise the result is the runner's own,
// such as the 2 of a shot that could not be saved.
int RunGalleryScenario(const QString& name, const QString& outDir) {
    auto it = Table().find(name);
    if (it == Table().end()) {
        std::fprintf(stderr, "Unknown scenario %s; known: %s\n", qPrintable(name),
                     qPrintable(GalleryScenarios().join(QStringLiteral(", "))));
        return 1;
    }
    QDir().mkpath(outDir);
    return it->second(outDir);
}
