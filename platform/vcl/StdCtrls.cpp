#include "platform/vcl/StdCtrls.h"

TLabel::TLabel(TComponent* owner) : TVclWidget<QLabel>(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    if (fAutoSize) adjustSize();
}

void TLabel::SetAutoSize(bool value) {
    fAutoSize = value;
    if (fAutoSize) adjustSize();
}

TButton::TButton(TComponent* owner) : TVclWidget<QPushButton>(owner) {
    setAutoDefault(false);
    QObject::connect(this, &QPushButton::clicked, [this] { CallHandler([this] { Clicked(); }); });
}

void TButton::Click() { click(); }

void TButton::Clicked() {
    if (fModalResult != mrNone)
        if (TControl* form = ControlOf(window())) form->TakeModalResult(fModalResult);
    if (OnClick) OnClick(this);
}

TComboBox::TComboBox(TComponent* owner) : TVclWidget<QComboBox>(owner) { setEditable(true); }

void TComboBox::SetStyle(TComboBoxStyle style) {
    fStyle = style;
    setEditable(style == csDropDown);
}

void TComboBox::AddItem(const QString& text, intptr_t object) {
    addItem(text, QVariant::fromValue<qlonglong>(object));
}

intptr_t TComboBox::ItemObject(int index) const {
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return intptr_t(itemData(index).toLongLong());
}
