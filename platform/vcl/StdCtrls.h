#pragma once
// StdCtrls: labels, buttons, check boxes and combo boxes of the class library.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/vcl/Controls.h"

// A transparent text; sizes itself to its caption unless AutoSize is off.
class TLabel : public TVclWidget<QLabel> {
public:
    explicit TLabel(TComponent* owner);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    // The control its accelerator ("&" in the caption) brings forward; watched while set.
    TControl* FocusControl() const { return fFocusControl; }
    void SetFocusControl(TControl* control);
    void GetTextProperties(TTextProperties& list) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool fAutoSize = true;
    TControl* fFocusControl = nullptr;
};

// A push button; a click with a modal result hands it to the button's form first, then runs
// OnClick.
class TButton : public TVclWidget<QPushButton> {
public:
    explicit TButton(TComponent* owner);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    TModalResult ModalResult() const { return fModalResult; }
    void SetModalResult(TModalResult value) { fModalResult = value; }
    // Clicks the button as the user would.
    void Click() override;
    void GetTextProperties(TTextProperties& list) override;
    bool HandleDialogEnter() override {
        Click();
        return true;
    }

private:
    void Clicked();
    TModalResult fModalResult = mrNone;
};

// A check box with its caption ("&" marks the accelerator).
class TCheckBox : public TVclWidget<QCheckBox> {
public:
    explicit TCheckBox(TComponent* owner) : TVclWidget<QCheckBox>(owner) {}
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    void GetTextProperties(TTextProperties& list) override;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A combo box whose items each carry a number as their object.
class TComboBox : public TVclWidget<QComboBox> {
public:
    explicit TComboBox(TComponent* owner);
    TComboBoxStyle Style() const { return fStyle; }
    void SetStyle(TComboBoxStyle style);
    int ItemCount() const { return count(); }
    void AddItem(const QString& text, intptr_t object = 0);
    QString Item(int index) const { return itemText(index); }
    intptr_t ItemObject(int index) const;
    void ClearItems() { clear(); }
    // -1 when nothing is selected.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    QString Text() const { return currentText(); }
    // Items and Text.
    void GetTextProperties(TTextProperties& list) override;

private:
    TComboBoxStyle fStyle = csDropDown;
};
