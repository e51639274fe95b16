#pragma once
// Dialogs: the task dialog, a message form of ours with a main icon and custom buttons.

#include <QString>
#include <vector>

#include "platform/vcl/Controls.h"

enum TTaskDialogIcon { tdiNone, tdiWarning, tdiError, tdiInformation, tdiShield };

struct TTaskDialogButtonItem {
    QString Caption;
    TModalResult ModalResult = mrNone;
};

// Shows a modal message form: caption, main icon, the text, and the custom buttons in their
// order from left to right. ModalResult is the result of the pressed button; closing the
// window instead gives mrCancel and Execute answers False.
class TTaskDialog : public TComponent {
public:
    explicit TTaskDialog(TComponent* owner = nullptr) : TComponent(owner) {}

    QString Caption;
    QString Text;
    TTaskDialogIcon MainIcon = tdiNone;
    std::vector<TTaskDialogButtonItem> Buttons;

    bool Execute();
    TModalResult ModalResult() const { return fModalResult; }

private:
    TModalResult fModalResult = mrNone;
};
