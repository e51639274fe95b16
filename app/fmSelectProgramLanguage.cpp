/*
 * Asks the user for the program language in a small modal dialog and hands the choice to the
 * translation resources. ChooseProgramLanguage drives the sequence: it builds the form, lets the
 * caller's hook adjust it, runs execute and applies the result only after OK. The constructor
 * creates the controls but leaves the combo empty; execute fills it on each run and preselects the
 * locale's language. Each combo entry carries its language code as item object, so the choice is
 * read from there and not from the list position.
 */
#include "app/fmSelectProgramLanguage.h"

#include <QLocale>
#include <QPainter>
#include <memory>

#include "app/TranslationResources.h"

namespace {

constexpr TColor kDialogColor = 11167292;
constexpr TColor kTitleColor = 6697728;
constexpr int kFlagWidth = 22;
constexpr int kFlagHeight = 13;

QPixmap GermanFlag() {
    QPixmap pm(kFlagWidth, kFlagHeight);
    QPainter p(&pm);
    const int band = kFlagHeight / 3;
    p.fillRect(0, 0, kFlagWidth, band, QColor(0, 0, 0));
    p.fillRect(0, band, kFlagWidth, band, QColor(0xDD, 0, 0));
    // The last band takes the rows left by the integer division: 13 / 3 gives 4, so black and red
    // get 4 rows each and gold gets 5.
    p.fillRect(0, 2 * band, kFlagWidth, kFlagHeight - 2 * band, QColor(0xFF, 0xCE, 0));
    return pm;
}

// Paint order matters, since later strokes cover earlier ones: white diagonals, thinner red ones
// on them, then the upright cross over both.
QPixmap BritishFlag() {
    QPixmap pm(kFlagWidth, kFlagHeight);
    pm.fill(QColor(0x01, 0x21, 0x69));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xC8, 0x10, 0x2E);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(0, 0, kFlagWidth, kFlagHeight);
    p.drawLine(0, kFlagHeight, kFlagWidth, 0);
    p.setPen(QPen(red, 1));
    p.drawLine(0, 0, kFlagWidth, kFlagHeight);
    p.drawLine(0, kFlagHeight, kFlagWidth, 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(kFlagWidth / 2 - 2, 0, 5, kFlagHeight, Qt::white);
    p.fillRect(0, kFlagHeight / 2 - 2, kFlagWidth, 5, Qt::white);
    // One pixel narrower on each side than the white bar, which leaves a white edge: white fills
    // columns 9 to 13, red 10 to 12.
    p.fillRect(kFlagWidth / 2 - 1, 0, 3, kFlagHeight, red);
    p.fillRect(0, kFlagHeight / 2 - 1, kFlagWidth, 3, red);
    return pm;
}

TLabel* TitleLabel(TComponent* owner, QWidget* parent, int top, const QString& caption) {
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetFontColor(clWhite);
    label->SetCaption(caption);
    // The flags span x 12 to 33, so a caption starting at 44 clears them.
    label->move(44, top);
    return label;
}

}  // namespace

uint8_t DefaultProgramLanguage() {
    // QLocale() is the application's default locale, which is the system's unless
    // QLocale::setDefault was called. Only the language counts, not the country.
    switch (QLocale().language()) {
        case QLocale::German:
            return kLanguageGerman;
        case QLocale::French:
            return kLanguageFrench;
        default:
            return kLanguageEnglish;
    }
}

TfmSelectProgramLanguage::TfmSelectProgramLanguage(TComponent* owner) : TQuorForm(owner) {
    setObjectName(QStringLiteral("fmSelectProgramLanguage"));
    SetCaption(QStringLiteral("Sprache / Language"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(308);
    SetClientHeight(138);

    pnlTitle = new TQuorPanel(this);
    pnlTitle->SetParent(this);
    pnlTitle->SetBounds(0, 0, 308, 49);
    pnlTitle->SetColor(kTitleColor);

    imgGerman = new TImage(this);
    imgGerman->SetParent(pnlTitle);
    imgGerman->SetBounds(12, 8, kFlagWidth, kFlagHeight);
    imgGerman->SetPicture(GermanFlag());
    imgBritish = new TImage(this);
    imgBritish->SetParent(pnlTitle);
    imgBritish->SetBounds(12, 27, kFlagWidth, kFlagHeight);
    imgBritish->SetPicture(BritishFlag());
    lblGerman = TitleLabel(this, pnlTitle, 7, QStringLiteral("Bitte wählen Sie eine Sprache:"));
    lblEnglish = TitleLabel(this, pnlTitle, 26, QStringLiteral("Please select a language:"));

    cbLanguage = new TComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->SetStyle(csDropDownList);
    cbLanguage->SetParent(this);
    cbLanguage->SetBounds(16, 64, 281, cbLanguage->sizeHint().height());

    btnOk = new TButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->SetParent(this);
    btnOk->SetCaption(QStringLiteral("&OK"));
    // execute accepts mrOk alone; any other modal result, such as mrAbort from the other button,
    // counts as cancelled.
    btnOk->SetModalResult(mrOk);
    btnOk->SetBounds(72, 104, 75, 25);

    btnAbort = new TButton(this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->SetParent(this);
    btnAbort->SetCaption(QStringLiteral("&Abbrechen"));
    btnAbort->SetModalResult(mrAbort);
    btnAbort->SetBounds(160, 104, 75, 25);

    // The creation handler.
    SetButtonClickDirekt(true);
    SetColor(kDialogColor);
    cbLanguage->setFocus();
}

bool TfmSelectProgramLanguage::execute(uint8_t& language) {
    // Whatever the caller passed in is overwritten here, before the dialog is shown, so a
    // cancelled dialog changes it too.
    language = DefaultProgramLanguage();
    FillLanguageList(this, language);
    cbLanguage->setFocus();
    if (ShowModal() != mrOk) return false;
    const int index = cbLanguage->ItemIndex();
    // With nothing selected the index is negative and the locale's language stays.
    if (index >= 0) language = uint8_t(cbLanguage->ItemObject(index));
    return true;
}

void FillLanguageList(TfmSelectProgramLanguage* form, uint8_t language) {
    TComboBox* combo = form->cbLanguage;
    combo->ClearItems();
    combo->AddItem(QStringLiteral("English"), kLanguageEnglish);
    combo->AddItem(QStringLiteral("Deutsch"), kLanguageGerman);
    combo->AddItem(QStringLiteral("Français"), kLanguageFrench);
    // List order differs from code order, so the position is searched: code 3 gives index 2, and
    // an unmatched code stays at 0.
    int selected = 0;
    for (int i = 0; i < combo->ItemCount(); ++i)
        if (combo->ItemObject(i) == language) selected = i;
    combo->SetItemIndex(selected);
}

bool ChooseProgramLanguage(TComponent* owner, uint8_t& language,
                           const std::function<void(TfmSelectProgramLanguage*)>& prepare) {
    auto dialog = std::make_unique<TfmSelectProgramLanguage>(owner);
    // The combo is still empty at this point, and execute clears it before filling, so entries
    // added by the hook would be lost.
    if (prepare) prepare(dialog.get());
    if (!dialog->execute(language)) return false;
    TranslationResources().SetLanguage(language);
    return true;
}
