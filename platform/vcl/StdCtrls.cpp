/*
 * Puts the class library's captions, clicks, list objects and text properties on top of Qt's
 * label, button, check box and combo box. A button press arrives as Qt's clicked signal and runs
 * through CallHandler into Clicked, which deals with the modal result and then OnClick. Each
 * GetTextProperties lets its base class add entries first; the entries capture the control and
 * read or write it when called, so they must not be used after it is gone.
 */
#include "platform/vcl/StdCtrls.h"

TLabel::TLabel(TComponent* owner) : TVclWidget<QLabel>(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    if (fAutoSize) adjustSize();
}

// Switching on fits the label at once; switching off keeps the size it has.
void TLabel::SetAutoSize(bool value) {
    fAutoSize = value;
    if (fAutoSize) adjustSize();
}

// The old control's registration is withdrawn before the new one is made. Null just drops the
// link.
void TLabel::SetFocusControl(TControl* control) {
    if (fFocusControl) RemoveFreeNotification(fFocusControl);
    fFocusControl = control;
    if (fFocusControl) FreeNotification(fFocusControl);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TVclWidget<QLabel>::Notification(component, operation);
    // The control is being freed, so the pointer must not outlive it.
    if (operation == opRemove && component == fFocusControl) fFocusControl = nullptr;
}

void TLabel::GetTextProperties(TTextProperties& list) {
    TVclWidget<QLabel>::GetTextProperties(list);
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

TButton::TButton(TComponent* owner) : TVclWidget<QPushButton>(owner) {
    // In a dialog Qt makes push buttons auto-default, which lets them answer the Enter key; this
    // turns that off.
    setAutoDefault(false);
    QObject::connect(this, &QPushButton::clicked, [this] { CallHandler([this] { Clicked(); }); });
}

// Goes through Qt, so it takes the same path as a mouse click and does nothing on a disabled
// button.
void TButton::Click() { click(); }

void TButton::GetTextProperties(TTextProperties& list) {
    TVclWidget<QPushButton>::GetTextProperties(list);
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

void TCheckBox::GetTextProperties(TTextProperties& list) {
    TVclWidget<QCheckBox>::GetTextProperties(list);
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

// The form gets the modal result before OnClick runs. If the window is no control of ours, only
// OnClick runs.
void TButton::Clicked() {
    if (fModalResult != mrNone)
        if (TControl* form = ControlOf(window())) form->TakeModalResult(fModalResult);
    if (OnClick) OnClick(this);
}

TComboBox::TComboBox(TComponent* owner) : TVclWidget<QComboBox>(owner) { setEditable(true); }

void TComboBox::SetStyle(TComboBoxStyle style) {
    fStyle = style;
    // Only csDropDown lets the user type a text of their own.
    setEditable(style == csDropDown);
}

void TComboBox::AddItem(const QString& text, intptr_t object) {
    // The number is kept as the entry's user data, where ItemObject reads it back; an entry
    // without one gives 0.
    addItem(text, QVariant::fromValue<qlonglong>(object));
}

intptr_t TComboBox::ItemObject(int index) const {
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return intptr_t(itemData(index).toLongLong());
}

void TComboBox::GetTextProperties(TTextProperties& list) {
    TVclWidget<QComboBox>::GetTextProperties(list);
    list.push_back(TTextProperty::Lines(
        QStringLiteral("Items"),
        [this] {
            QStringList items;
            for (int i = 0; i < count(); ++i) items << itemText(i);
            return items;
        },
        [this](const QStringList& items) {
            // Replaces texts in place, so the objects and the number of entries stay. With three
            // entries and two new texts the third keeps its own; surplus texts are ignored.
            for (int i = 0; i < count() && i < items.size(); ++i) setItemText(i, items[i]);
        }));
    // Without an edit field there is no free text, only the entries above.
    if (isEditable())
        list.push_back(TTextProperty::Text(
            QStringLiteral("Text"), [this] { return currentText(); },
            [this](const QString& v) { setEditText(v); }));
}
