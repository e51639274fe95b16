#pragma once
// QuorForm: the sized form every dialog and window of the framework derives from, with the
// framework's keys: Enter moves to the next field, Esc aborts.

#include <functional>

#include "ui/forms/winbase.h"

class TQuorSizedForm : public TQuorBaseForm {
public:
    explicit TQuorSizedForm(TComponent* owner);

    // Enter moves the focus to the next field (True at creation).
    bool EnterInNextField() const { return fEnterInNextField; }
    void SetEnterInNextField(bool value) { fEnterInNextField = value; }
    // Moving onto a button with Enter clicks it (False at creation).
    bool ButtonClickDirekt() const { return fButtonClickDirekt; }
    void SetButtonClickDirekt(bool value) { fButtonClickDirekt = value; }
    // Esc gives mrAbort and closes the form (True at creation).
    bool ESCAbort() const { return fESCAbort; }
    void SetESCAbort(bool value) { fESCAbort = value; }

    // Moves to the next field; with ButtonClickDirekt a button reached so is clicked.
    void FocusInNextField();

protected:
    void KeyPress(int& key) override;

private:
    bool ActiveControlClaims(uint32_t message);

    bool fEnterInNextField = true;
    bool fButtonClickDirekt = false;
    bool fESCAbort = true;
};

// A sized form with room for a main menu.
class TQuorForm : public TQuorSizedForm {
public:
    explicit TQuorForm(TComponent* owner) : TQuorSizedForm(owner) {}
};
