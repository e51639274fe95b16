#include "app/fmMain.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "app/MasterDataSummary.h"
#include "app/TranslationResources.h"
#include "foundation/quorver.h"

namespace {
constexpr TColor kTitleColor = 6697728;
}

TfmMain::TfmMain(TComponent* owner) : TQuorForm(owner) {
    setObjectName(QStringLiteral("fmMain"));
    SetCaption(QStringLiteral("Karvell"));
    SetBorderStyle(bsSizeable);
    SetPosition(poScreenCenter);
    resize(800, 560);
    SetColor(clWindow);
    // The main window keeps Enter and Esc for its own controls.
    SetEnterInNextField(false);
    SetESCAbort(false);

    pnlTitle = new TQuorPanel(this);
    pnlTitle->SetParent(this);
    pnlTitle->resize(800, 72);
    pnlTitle->SetColor(kTitleColor);
    pnlTitle->SetAlign(alTop);

    lblProgram = new TLabel(this);
    lblProgram->SetParent(pnlTitle);
    QFont big = lblProgram->font();
    big.setPixelSize(28);
    big.setBold(true);
    lblProgram->setFont(big);
    lblProgram->SetFontColor(clWhite);
    lblProgram->SetCaption(QStringLiteral("Karvell"));
    lblProgram->move(20, 16);

    lblVersion = new TLabel(this);
    lblVersion->SetParent(pnlTitle);
    lblVersion->SetFontColor(clWhite);
    tFileVersionRec version;
    if (GetProgramVersion(version)) lblVersion->SetCaption(version.ToString());
    lblVersion->move(24 + lblProgram->width(), 36);

    pnlClient = new TQuorPanel(this);
    pnlClient->SetParent(this);
    pnlClient->SetColor(clWindow);
    pnlClient->SetAlign(alClient);

    lblMasterData = new TLabel(this);
    lblMasterData->SetParent(pnlClient);
    lblMasterData->SetCaption(MasterDataSummary());
    lblMasterData->move(20, 20);

    setDragNDropEnabled(this, true);
}

void TfmMain::FilesDropped(const TStringList& fileNames) {
    if (fileNames.Count() == 0) return;
    QStringList names = fileNames.ToQStringList();
    ShowTranslatedMessage(TranslationResources().Find(17) + names.join(QStringLiteral(", ")), 0,
                          this);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* e) {
    TDragNDropHandler handler(e->mimeData());
    handler.DetermineDroppedFiles();
    e->acceptProposedAction();
    FilesDropped(handler.Filenames());
}
