#pragma once
// QuorDialogForm: the sized form that edits one fixed-size record. execute loads the record
// into the controls, the modal loop lets the user change them, OK validates by writing the
// controls into a scratch copy, and an accepted dialog writes them into the record. The last
// accepted record can seed the next new one; primary-key controls are enabled only while
// inserting or copying.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/EnumSet.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"

class TButton;

using TDialogStates = TEnumSet<TDialogState>;
// A record of RecSize bytes.
using TDialogRecord = std::span<std::byte>;
using TQuorDialogEvent = std::function<void(TObject* sender, TDialogRecord rec)>;
using TQuorDialogFunctionEvent =
    std::function<void(TObject* sender, TDialogRecord rec, bool& result)>;
using TQuorDialogUpdateValueEvent =
    std::function<void(TObject* sender, tUpdateDir dir, TDialogRecord rec, bool& result)>;
using TQuorDialogCloneEvent =
    std::function<void(TObject* sender, std::span<const std::byte> src, TDialogRecord dest)>;

// The largest height (pixels at 96 dpi) a dialog should have.
extern int MaxDialogHeight;

class TQuorSizedDialogForm : public TQuorSizedForm, public TDialogStateSource {
public:
    explicit TQuorSizedDialogForm(TComponent* owner);
    ~TQuorSizedDialogForm() override;

    TDialogState DialogState() const override { return fState; }
    bool IsPrimaryControl(const QWidget* control) const override;
    TDialogState State() const { return fState; }
    TDialogStates States() const { return fStates; }
    bool IsEditing() const { return fState == dsEdit; }
    bool IsInserting() const { return fState == dsInsert; }
    bool IsCopying() const { return fState == dsCopy; }
    virtual bool Editing() const;

    int RecSize() const { return fRecSize; }
    // Frees both buffers; a size above 0 gives two zero-filled buffers of that size.
    virtual void SetRecSize(int value);
    // The record buffer (empty without a size).
    TDialogRecord Ptr() { return fPtr; }
    bool Loading() const { return fLoading; }
    // The entry being edited, for the caller's handlers; the dialog holds it until it goes.
    const std::shared_ptr<void>& entryToEdit() const { return fEntryToEdit; }
    void SetentryToEdit(std::shared_ptr<void> entry) { fEntryToEdit = std::move(entry); }
    bool Changed() const { return fChanged; }
    virtual void SetChanged(bool value);
    virtual void SetCadChanged(bool value) { SetChanged(value); }
    bool LastValid() const { return fLastValid; }

    TButton* OkBtn() const { return fOkBtn; }
    virtual void SetOkBtn(TButton* value);
    TButton* AbortBtn() const { return fAbortBtn; }
    virtual void SetAbortBtn(TButton* value);
    TButton* CloseBtn() const { return fCloseBtn; }
    virtual void SetCloseBtn(TButton* value);
    bool AltOEnter() const { return fAltOEnter; }
    void SetAltOEnter(bool v) { fAltOEnter = v; }

    // Primary-key controls 1 to 5; other indexes raise ERangeError.
    virtual QWidget* GetPrimary(int index) const;
    virtual void SetPrimary(int index, QWidget* value);
    bool PrimaryEnabled() const { return fPrimaryEnabled; }
    void SetPrimaryEnabled(bool v);
    bool PrimaryEnabledIsOK() const { return fPrimaryEnabledIsOK; }
    void SetPrimaryEnabledIsOK(bool v);
    QWidget* DialogControl() const { return fDialogControl; }
    void SetDialogControl(QWidget* c) { fDialogControl = c; }

    bool ChangeRequest() const { return fChangeRequest; }
    void SetChangeRequest(bool v) { fChangeRequest = v; }
    bool Fromlast() const { return fFromLast; }
    void SetFromlast(bool v) { fFromLast = v; }
    bool OKButtonClosesDialog() const { return fOKButtonClosesDialog; }
    void SetOKButtonClosesDialog(bool v) { fOKButtonClosesDialog = v; }

    void UpdateEnabled() { DoCheckEnabled(); }
    virtual void SetState(TDialogState state, bool noFocus);

    // dsInsert for a new record, else dsEdit.
    bool execute(bool newRec);
    bool execute(TDialogState state) { return execute(state, nullptr); }
    // Shows the dialog (inside parent as its modal child when given); True when accepted.
    virtual bool execute(TDialogState state, TQuorSizedForm* parent);
    // Validates the controls against a scratch copy of the record.
    virtual bool DoOk();

    virtual void ReLoadValues();
    virtual bool ReWriteValues();
    virtual void GetValues(TDialogRecord e);
    virtual void SetValues(std::span<const std::byte> e);
    virtual void SetLastValues(std::span<const std::byte> e);
    virtual void GetLastValues(TDialogRecord e);
    virtual void LoadValues(TDialogRecord e);
    virtual bool WriteValues(TDialogRecord e);
    virtual void NewValues(TDialogRecord e);
    virtual bool UpdateValues(tUpdateDir dir, TDialogRecord e);
    virtual void CloneValues(std::span<const std::byte> src, TDialogRecord dest);

    // Asks the save question for a changed dialog; False keeps it open.
    virtual bool CloseQuery();

    TQuorDialogEvent OnLoadValues;
    TQuorDialogFunctionEvent OnWriteValues;
    TQuorDialogUpdateValueEvent OnUpdateValues;
    TQuorDialogCloneEvent OnCloneValues;
    TQuorDialogEvent OnNewValues;
    TNotifyEvent OnCheckEnabled;
    TNotifyEvent OnChange;

protected:
    virtual void DoCheckEnabled();
    virtual QWidget* GetFirstFocusControl(TDialogState) { return nullptr; }
    virtual bool AllowExecuteWithoutRecord() { return true; }
    virtual void OkBtnClicked(TObject* sender);
    virtual void AbortBtnClicked(TObject* sender);
    virtual void CloseBtnClicked(TObject* sender);
    void KeyDown(int& key, TShiftState shift) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FocusFirstControl();

    int fRecSize = 0;
    bool fOKButtonClosesDialog = true;
    TDialogState fState = dsNone;
    TDialogStates fStates;
    TButton* fCloseBtn = nullptr;
    TButton* fOkBtn = nullptr;
    TButton* fAbortBtn = nullptr;
    bool fAltOEnter = false;
    bool fChanged = false;
    bool fLastValid = false;
    std::vector<std::byte> fLast;
    std::vector<std::byte> fPtr;
    bool fLoading = false;
    std::shared_ptr<void> fEntryToEdit;
    QWidget* fDialogControl = nullptr;
    std::array<QWidget*, 5> fPrimarys{};
    bool fPrimaryEnabled = false;
    bool fPrimaryEnabledIsOK = false;
    bool fChangeRequest = true;
    bool fFromLast = false;
    bool fInCloseQuery = false;
};
