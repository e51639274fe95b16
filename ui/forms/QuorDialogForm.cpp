/*
 * Runs a modal edit of a record that is held as plain bytes in fPtr. execute sets the state, fills
 * the controls, runs the modal loop and, after mrOk, writes the controls back to fPtr. Loading,
 * writing and clearing each go to their own event if one is assigned and otherwise to UpdateValues
 * with a direction; copying falls back to a byte copy. The OK button and a Yes to the save
 * question both pass through DoOk, which tries the write on a scratch buffer first. SetRecSize
 * must come before execute, since without a buffer no values are moved.
 */
#include "ui/forms/QuorDialogForm.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <algorithm>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"

int MaxDialogHeight = 1000;

TQuorSizedDialogForm::TQuorSizedDialogForm(TComponent* owner) : TQuorSizedForm(owner) {}

TQuorSizedDialogForm::~TQuorSizedDialogForm() = default;

bool TQuorSizedDialogForm::Editing() const {
    return fState == dsEdit || fState == dsInsert || fState == dsCopy;
}

// Both buffers are dropped together and fLastValid is cleared, so a fresh zero-filled fLast is not
// mistaken for an accepted record.
void TQuorSizedDialogForm::SetRecSize(int value) {
    fPtr.clear();
    fLast.clear();
    fLastValid = false;
    fRecSize = value;
    if (value > 0) {
        fPtr.assign(size_t(value), std::byte{0});
        fLast.assign(size_t(value), std::byte{0});
    }
}

// OnChange fires on each call with true, even if the flag was already set; clearing the flag is
// silent but still refreshes the enabled states.
void TQuorSizedDialogForm::SetChanged(bool value) {
    fChanged = value;
    if (value && OnChange) OnChange(this);
    DoCheckEnabled();
}

void TQuorSizedDialogForm::DoCheckEnabled() {
    if (OnCheckEnabled) OnCheckEnabled(this);
    // Outside insert and copy both flags are needed: in dsEdit with fPrimaryEnabled set but
    // fPrimaryEnabledIsOK not, the key controls stay disabled.
    const bool on =
        fState == dsInsert || fState == dsCopy || (fPrimaryEnabledIsOK && fPrimaryEnabled);
    for (QWidget* p : fPrimarys)
        if (p) {
            if (TControl* c = ControlOf(p))
                c->SetEnabled(on);
            else
                p->setEnabled(on);
        }
}

void TQuorSizedDialogForm::SetOkBtn(TButton* value) {
    fOkBtn = value;
    // Takes over the button's OnClick, so a handler assigned before this call is replaced.
    if (value) value->OnClick = [this](TObject* s) { OkBtnClicked(s); };
    DoCheckEnabled();
}

void TQuorSizedDialogForm::SetAbortBtn(TButton* value) {
    fAbortBtn = value;
    if (value) value->OnClick = [this](TObject* s) { AbortBtnClicked(s); };
    DoCheckEnabled();
}

void TQuorSizedDialogForm::SetCloseBtn(TButton* value) {
    // Setting the same button again leaves its OnClick alone, so a handler assigned in the
    // meantime survives.
    if (value != fCloseBtn) {
        fCloseBtn = value;
        if (value) value->OnClick = [this](TObject* s) { CloseBtnClicked(s); };
    }
    DoCheckEnabled();
}

namespace {
// Callers count from 1 to 5, while the array slots run from 0 to 4.
void CheckPrimaryIndex(int index) {
    if (index < 1 || index > 5) throw ERangeError(QStringLiteral("Range check error"));
}
}  // namespace

QWidget* TQuorSizedDialogForm::GetPrimary(int index) const {
    CheckPrimaryIndex(index);
    return fPrimarys[size_t(index - 1)];
}

void TQuorSizedDialogForm::SetPrimary(int index, QWidget* value) {
    CheckPrimaryIndex(index);
    fPrimarys[size_t(index - 1)] = value;
}

bool TQuorSizedDialogForm::IsPrimaryControl(const QWidget* control) const {
    // Unused slots hold null, so without the first test a null control would be found among them.
    return control && std::find(fPrimarys.begin(), fPrimarys.end(), control) != fPrimarys.end();
}

void TQuorSizedDialogForm::SetPrimaryEnabled(bool v) {
    // The early return also ends the recursion when an OnCheckEnabled handler sets this same
    // value, since DoCheckEnabled calls that handler.
    if (v == fPrimaryEnabled) return;
    fPrimaryEnabled = v;
    DoCheckEnabled();
}

void TQuorSizedDialogForm::SetPrimaryEnabledIsOK(bool v) {
    if (v == fPrimaryEnabledIsOK) return;
    fPrimaryEnabledIsOK = v;
    DoCheckEnabled();
}

void TQuorSizedDialogForm::SetState(TDialogState state, bool noFocus) {
    if (state == fState) return;
    fState = state;
    // Must run before the focus is set, because FocusFirstControl skips key controls that are
    // disabled.
    DoCheckEnabled();
    if (noFocus) return;
    if (Editing()) FocusFirstControl();
    if (fDialogControl && !ActiveControl()) fDialogControl->setFocus();
}

// Tries the enabled key controls first, then GetFirstFocusControl, then the tab order. Without any
// key control it does nothing, which leaves the focus to fDialogControl in SetState.
void TQuorSizedDialogForm::FocusFirstControl() {
    // Ends as the highest slot in use: with keys 1 and 3 assigned it is 2, and the tab order
    // search starts behind key 3.
    int last = -1;
    for (int i = 0; i < 5; ++i)
        if (fPrimarys[size_t(i)]) last = i;
    if (last < 0) return;
    for (QWidget* p : fPrimarys)
        if (p && p->isEnabled()) {
            p->setFocus();
            return;
        }
    QWidget* target = GetFirstFocusControl(fState);
    if (!target) {
        // The control after the last primary key in tab order, containers left out.
        const std::vector<TControl*> order = TabOrderList(this, false);
        auto it = std::find_if(order.begin(), order.end(),
                               [&](TControl* c) { return c->Widget() == fPrimarys[size_t(last)]; });
        if (it != order.end())
            for (++it; it != order.end(); ++it) {
                QWidget* w = (*it)->Widget();
                if (dynamic_cast<TPanel*>(w) || dynamic_cast<QTabWidget*>(w) ||
                    dynamic_cast<TWinControl*>(w))
                    continue;
                target = w;
                break;
            }
    }
    if (target) target->setFocus();
}

bool TQuorSizedDialogForm::execute(bool newRec) { return execute(newRec ? dsInsert : dsEdit); }

bool TQuorSizedDialogForm::execute(TDialogState state, TQuorSizedForm* parent) {
    // Set before loading, so that the load and clear handlers already see the new state.
    SetState(state, false);
    if (!fPtr.empty() && fState != dsNone) {
        // While this is set CloseQuery refuses to close, so it has to be reset on an exception
        // too.
        fLoading = true;
        try {
            if (fState == dsInsert) {
                if (fFromLast && fLastValid)
                    LoadValues(fLast);
                else
                    NewValues(fPtr);
            } else {
                LoadValues(fPtr);
            }
        } catch (...) {
            fLoading = false;
            throw;
        }
        fLoading = false;
    } else if (!AllowExecuteWithoutRecord()) {
        return false;
    }
    DoCheckEnabled();
    // Filling the controls may have marked the dialog as changed; the user must start with a clear
    // flag.
    SetChanged(false);
    if (!parent && DesignWarnings && BorderStyle() == bsDialog &&
        Height() > ScaleDpi(MaxDialogHeight)) {
        QString limit =
            TranslateText(QStringLiteral("Es darf maximal # Pixel hoch sein."), 5, 48118);
        // Replaced after the translation, so each translated text can place the number where it
        // needs it.
        limit.replace(QLatin1Char('#'), QString::number(ScaleDpi(MaxDialogHeight)));
        ShowMessageDlg(TranslateText(QStringLiteral("Das Dialog-Fenster ist zu hoch."), 5, 48117) +
                           QStringLiteral("\r\n") + limit,
                       mtInformation);
    }
    const int result = parent ? parent->ShowModalChild(this) : ShowModal();
    const bool ok = result == mrOk;
    // DoOk has only filled a scratch buffer; this is where the accepted values reach fPtr. It
    // needs the state, so dsNone is set afterwards.
    if (ok && !fPtr.empty() && fState != dsNone) {
        WriteValues(fPtr);
        if (fFromLast) {
            CloneValues(fPtr, fLast);
            fLastValid = true;
        }
    }
    // Without this the next execute with the same state would return early in SetState and set
    // neither enabled states nor focus.
    SetState(dsNone, false);
    return ok;
}

bool TQuorSizedDialogForm::DoOk() {
    if (fRecSize < 1) return true;
    std::vector<std::byte> scratch(size_t(fRecSize), std::byte{0});
    // Lets a write handler tell this trial run from the final write by looking at States.
    fStates.Include(dsCheck);
    bool ok = false;
    try {
        // Starts from the current record, so bytes that the controls do not cover keep their
        // values during the check.
        GetValues(scratch);
        ok = WriteValues(scratch);
    } catch (...) {
        fStates.Exclude(dsCheck);
        throw;
    }
    if (ok) {
        fChanged = false;
        SetModalResult(mrOk);
    }
    fStates.Exclude(dsCheck);
    return ok;
}

void TQuorSizedDialogForm::OkBtnClicked(TObject*) {
    if (!DoOk()) return;
    if (fOKButtonClosesDialog) {
        SetModalResult(mrOk);
    } else {
        SetChanged(false);
        // DoOk has already set mrOk, so it must be taken back here for the dialog to stay open.
        SetModalResult(mrNone);
    }
}

void TQuorSizedDialogForm::AbortBtnClicked(TObject*) {
    // With the flag cleared first, CloseQuery has no reason to ask the save question.
    SetChanged(false);
    SetModalResult(mrAbort);
}

void TQuorSizedDialogForm::CloseBtnClicked(TObject*) { Close(); }

void TQuorSizedDialogForm::ReLoadValues() {
    fLoading = true;
    try {
        LoadValues(fPtr);
    } catch (...) {
        fLoading = false;
        throw;
    }
    fLoading = false;
}

bool TQuorSizedDialogForm::ReWriteValues() { return WriteValues(fPtr); }

// Copies the buffer and not the controls; input not yet written by WriteValues is missing from it.
void TQuorSizedDialogForm::GetValues(TDialogRecord e) {
    if (!fPtr.empty()) CloneValues(fPtr, e);
}

// Changes only the buffer; the controls show the new values once they are loaded, for instance by
// ReLoadValues.
void TQuorSizedDialogForm::SetValues(std::span<const std::byte> e) {
    if (fPtr.empty()) return;
    SetChanged(false);
    CloneValues(e, fPtr);
}

void TQuorSizedDialogForm::SetLastValues(std::span<const std::byte> e) {
    if (fLast.empty()) return;
    CloneValues(e, fLast);
    fLastValid = true;
}

void TQuorSizedDialogForm::GetLastValues(TDialogRecord e) {
    if (!fLast.empty()) CloneValues(fLast, e);
}

void TQuorSizedDialogForm::LoadValues(TDialogRecord e) {
    SetChanged(false);
    if (OnLoadValues)
        OnLoadValues(this, e);
    else
        UpdateValues(ud_set, e);
}

bool TQuorSizedDialogForm::WriteValues(TDialogRecord e) {
    if (OnWriteValues) {
        bool result = true;
        OnWriteValues(this, e, result);
        return result;
    }
    return UpdateValues(ud_get, e);
}

void TQuorSizedDialogForm::NewValues(TDialogRecord e) {
    if (fPtr.empty()) return;
    // Zeroed first, so that fields which the handler leaves out have a defined value.
    std::fill(e.begin(), e.end(), std::byte{0});
    if (OnNewValues)
        OnNewValues(this, e);
    else
        UpdateValues(ud_clear, e);
    SetChanged(false);
}

bool TQuorSizedDialogForm::UpdateValues(tUpdateDir dir, TDialogRecord e) {
    // Without a handler the result stays true, so a dialog with no write events passes the check
    // in DoOk.
    bool result = true;
    if (OnUpdateValues) OnUpdateValues(this, dir, e, result);
    return result;
}

void TQuorSizedDialogForm::CloneValues(std::span<const std::byte> src, TDialogRecord dest) {
    if (OnCloneValues) {
        OnCloneValues(this, src, dest);
        return;
    }
    // Limited by both spans and the record size: with a RecSize of 16 and a target of 8 bytes, 8
    // are copied. A record whose members own memory needs OnCloneValues, as a byte copy would only
    // duplicate the pointers.
    const size_t n = std::min({src.size(), dest.size(), size_t(std::max(fRecSize, 0))});
    if (n) std::memmove(dest.data(), src.data(), n);
}

bool TQuorSizedDialogForm::CloseQuery() {
    if (ModalResult() == mrOk) return true;
    // A dialog without a question to ask may close unless it is still loading.
    bool answer = !fLoading;
    if (Editing() && fChanged && fChangeRequest) {
        const int r =
            MessageDlgHead(TranslateText(QStringLiteral("Frage"), 5, 41888),
                           TranslateText(QStringLiteral("Änderungen speichern ?"), 5, 47760),
                           mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbAbort}, 0, mbYes);
        if (r == mrAbort) return false;
        // Yes closes only if the check passes; after a failed one the dialog stays open with the
        // user's input.
        if (r == mrYes) return DoOk();
        if (r == mrNo) {
            SetChanged(false);
            return true;
        }
    }
    return answer;
}

void TQuorSizedDialogForm::closeEvent(QCloseEvent* e) {
    // A close from within the question (or a second close box click) is not asked again.
    if (!fInCloseQuery) {
        fInCloseQuery = true;
        // Starts as false, so only a query that really returned true lets the close go on.
        bool allowed = false;
        CallHandler([&] { allowed = CloseQuery(); });
        fInCloseQuery = false;
        if (!allowed) {
            // Withdraws a result that was already set, so that the modal loop does not end despite
            // the refusal.
            SetModalResult(mrNone);
            e->ignore();
            return;
        }
    }
    TQuorSizedForm::closeEvent(e);
}

void TQuorSizedDialogForm::KeyDown(int& key, TShiftState shift) {
    // The base class runs first and may change key, which is passed by reference; the test below
    // sees its result.
    TQuorSizedForm::KeyDown(key, shift);
    if (key == 79 && shift == TShiftState{TShiftStateFlag::ssAlt} && fAltOEnter && fOkBtn &&
        fOkBtn->isEnabled() && fOkBtn->isVisible()) {
        // Moving the focus first makes the control being edited lose it before the values are
        // checked.
        fOkBtn->setFocus();
        fOkBtn->Click();
        key = 0;
    }
}
