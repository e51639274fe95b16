#include "ui/forms/QuorForm.h"

#include "platform/vcl/StdCtrls.h"

TQuorSizedForm::TQuorSizedForm(TComponent* owner) : TQuorBaseForm(owner) {
    SetKeyPreview(true);
    SetPosition(poMainFormCenter);
}

bool TQuorSizedForm::ActiveControlClaims(uint32_t message) {
    TControl* c = ControlOf(ActiveControl());
    return c && c->Perform(message) > 0;
}

void TQuorSizedForm::FocusInNextField() {
    SelectNext(true);
    if (!fButtonClickDirekt) return;
    if (auto* button = dynamic_cast<TButton*>(ActiveControl())) button->Click();
}

void TQuorSizedForm::KeyPress(int& key) {
    if (key == VK_RETURN) {
        if (!fEnterInNextField) return;
        if (ActiveControlClaims(QM_WANTSENTER)) return;
        key = 0;
        if (ModalResult() == mrNone) FocusInNextField();
    } else if (key == VK_ESCAPE && fESCAbort && isVisible()) {
        key = 0;
        if (ActiveControlClaims(QM_WANTSESCAPE)) return;
        SetModalResult(mrAbort);
        Close();
    }
}
