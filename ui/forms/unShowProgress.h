#pragma once
// unShowProgress: the borderless "Bitte warten..." form with a picture, a headline and a status
// line; it can disable every other window of the program while it is shown.

#include <QPointer>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfmShowProgress : public TForm {
public:
    explicit TfmShowProgress(TComponent* sender, int width = 0);
    // Enables again the windows Execute disabled.
    ~TfmShowProgress() override;

    QString Status() const { return lblStatus->Caption(); }
    // Also the caption; processes messages.
    void SetStatus(const QString& status);
    QString Headline() const { return lblHeadline->Caption(); }
    void SetHeadline(const QString& headline) { lblHeadline->SetCaption(headline); }

    // Shows the form (with disableTasks every other window is disabled until it is freed),
    // lets it draw, pauses 200 ms and lets it draw again.
    void Execute(const QString& status, bool disableTasks);

    TPanel* Panel1;
    TImage* Image1;
    TLabel* lblHeadline;
    TLabel* lblStatus;

    // The pause of Execute; tests set 0.
    static int PauseMs;

private:
    std::vector<QPointer<QWidget>> fWindowList;
};
