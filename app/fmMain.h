#pragma once
// fmMain: the program's main window.

#include "platform/rtl/StringList.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"

class TfmMain : public TQuorForm {
public:
    explicit TfmMain(TComponent* owner);

    TQuorPanel* pnlTitle;
    TLabel* lblProgram;
    TLabel* lblVersion;
    TQuorPanel* pnlClient;
    // Which master-data folder the program opened and what it holds.
    TLabel* lblMasterData;

    // Files dropped on the window; nothing can be opened yet, so every file is reported as
    // not supported.
    void FilesDropped(const TStringList& fileNames);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};
