/*
 * Provides the edits, check boxes and buttons of the dialogs and moves their values to and from
 * program variables. The direction decides what an exchange does: ud_get reads the control, ud_set
 * fills it and ud_clear empties it. An edit first checks whether it is a primary field that the
 * dialog's state forbids to read back. Its title and unit are separate labels on the edit's
 * parent, so moving, resizing and showing the edit lays them out again. A form wrapper, when set,
 * supplies the change or click handler and gives one back when it is removed.
 */
#include "ui/forms/WinEdits.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/vcl/Dialogs.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/winlabel.h"

// Only reading back is restricted: ud_get needs an insert or copy state, while ud_set and ud_clear
// pass in any state.
bool CanUpdatePrimaries(tUpdateDir dir, TDialogState state) {
    return dir != ud_get || state == dsInsert || state == dsCopy;
}

// The search begins at the control itself and the nearest source wins. Without one the answer is
// dsNone, which makes CanUpdatePrimaries refuse ud_get.
TDialogState DialogStateOf(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* source = dynamic_cast<TDialogStateSource*>(w)) return source->DialogState();
    return dsNone;
}

// The nearest source decides alone, even when it says no; sources further out are not asked. It is
// asked about the original control, not about the ancestor reached on the way.
bool IsDialogPrimary(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* source = dynamic_cast<TDialogStateSource*>(w))
            return source->IsPrimaryControl(control);
    return false;
}

namespace {

// Execute returns when the dialog is closed, so a caller can move the focus afterwards.
void ShowEditMessage(const QString& text, TTaskDialogIcon icon) {
    TTaskDialog dlg;
    dlg.Text = text;
    dlg.MainIcon = icon;
    dlg.Buttons = {{QStringLiteral("OK"), mrOk}};
    dlg.Execute();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Base edit

TQuorBaseEdit::TQuorBaseEdit(TComponent* owner) : TVclWidget<QLineEdit>(owner) {
    resize(width(), ScaleDpi(21));
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

// Zero or a negative value means no limit. In UTF-8 mode the limit counts bytes, which the line
// edit's own limit in characters cannot express, so Change does the cutting there. The call at the
// end applies a new limit to text already present and also fires OnChange.
void TQuorBaseEdit::SetMaxLength(int value) {
    fMaxLength = std::max(0, value);
    if (!fUtf8) setMaxLength(fMaxLength > 0 ? fMaxLength : 32767);
    Change();
}

// fIsSmall is remembered because ApplyStyle would otherwise switch the frame on again when a flat
// border is taken away.
void TQuorBaseEdit::SetSmall() {
    setFrame(false);
    resize(width(), ScaleDpi(15));
    fIsSmall = true;
}

// Runs after each change of the text, by the user or by code. The setText below emits textChanged
// and so comes back here; fInChange ends that inner call, so one cut leads to one OnChange, which
// already sees the shortened text.
void TQuorBaseEdit::Change() {
    if (fInChange) return;
    fInChange = true;
    // Bytes are compared, not characters: "Größe" has 5 characters but 7 bytes and is cut at a
    // limit of 5. A text equal to the component's name is left as it is, whatever its length.
    if (fUtf8 && fMaxLength > 0 && text() != Name() && Utf8Length(text()) > fMaxLength) {
        setText(QString::fromUtf8(Utf8Cut(text(), fMaxLength)));
        setCursorPosition(int(text().size()));
    }
    // Released before the handler runs, so that a handler which sets the text itself gets the cut
    // and a call of its own.
    fInChange = false;
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// Edit with title and unit

TQuorWinEdit::TQuorWinEdit(TComponent* owner) : TQuorBaseEdit(owner), fTitleDist(ScaleDpi(96)) {
    UpdateColors();
    ApplyStyle();
}

// The edit owns the label, but the label's parent is the edit's parent, because it stands outside
// the edit's rectangle. Visibility and enabling are copied here once; later changes are passed on
// by showEvent, hideEvent and changeEvent.
TLabel* TQuorWinEdit::MakeLabel() {
    auto* label = new TLabel(this);
    label->setParent(parentWidget());
    label->setVisible(isVisible());
    label->setEnabled(isEnabled());
    label->setFont(font());
    return label;
}

void TQuorWinEdit::SetCanAdoptBorderStyle(bool value) {
    fCanAdoptBorderStyle = value;
    ApplyStyle();
}

// Can be called at any time: frame and margins change only when the flat state does, while the
// style hook runs on each call. LayoutLabels calls it after making a label, so that a late label
// gets the same styling.
void TQuorWinEdit::ApplyStyle() {
    const bool flat = IsOffice2016ColorStyle() && fCanAdoptBorderStyle;
    if (flat != fFlatBorder) {
        fFlatBorder = flat;
        // The flat border takes the place of the style's frame; a small edit has none.
        setFrame(!flat && !IsSmall());
        // The extra pixel on the left and right keeps the text off the line that paintEvent draws.
        setTextMargins(flat ? 1 : 0, 0, flat ? 1 : 0, 0);
        update();
    }
    if (ControlStyleHook) ControlStyleHook(this);
    for (TLabel* l : {fTitleLabel, fExtensionLabel}) {
        if (!l) continue;
        // Set before the hook runs, so the hook can still replace the colour.
        l->SetFontColor(FontColor());
        SubstituteComponentFont(l);
        if (ControlStyleHook) ControlStyleHook(l);
    }
}

void TQuorWinEdit::Loaded() {
    TQuorBaseEdit::Loaded();
    ApplyStyle();
}

void TQuorWinEdit::paintEvent(QPaintEvent* e) {
    TQuorBaseEdit::paintEvent(e);
    if (!fFlatBorder) return;
    QPainter p(this);
    p.setPen(ColorToQColor(clBtnShadow));
    // A one-pixel pen draws the right and bottom lines just outside the given size, so the
    // rectangle is made one pixel smaller to stay within the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TQuorWinEdit::SetTitle(const QString& value) {
    fTitle = value;
    LayoutLabels();
}

void TQuorWinEdit::SetExtension(const QString& value) {
    fExtension = value;
    LayoutLabels();
}

void TQuorWinEdit::SetTitleDist(int value) {
    fTitleDist = value;
    LayoutLabels();
}

void TQuorWinEdit::SetAutoTitleDist(bool value) {
    fAutoTitleDist = value;
    LayoutLabels();
}

// A label is made when its text first becomes non-empty. It then stays, with an empty caption if
// the text is cleared later.
void TQuorWinEdit::LayoutLabels() {
    const bool made =
        (!fExtension.isEmpty() && !fExtensionLabel) || (!fTitle.isEmpty() && !fTitleLabel);
    if (!fExtension.isEmpty() && !fExtensionLabel) fExtensionLabel = MakeLabel();
    if (!fTitle.isEmpty() && !fTitleLabel) fTitleLabel = MakeLabel();
    if (made) ApplyStyle();
    const bool rtl = IsRightToLeftForm(this) && layoutDirection() == Qt::RightToLeft;
    const QRect r = geometry();
    if (fExtensionLabel) {
        // The edit may have been given another parent since the label was made; the positions
        // below only hold when both share one.
        if (fExtensionLabel->parentWidget() != parentWidget())
            fExtensionLabel->setParent(parentWidget());
        fExtensionLabel->SetCaption(fExtension);
        // The gap is 5 pixels on either side. For an edit at 200 with width 100 the unit starts at
        // 305; mirrored, with the edit at 100, the unit's last pixel is 94.
        const int left = rtl ? r.left() - fExtensionLabel->width() - 5 : r.left() + r.width() + 5;
        fExtensionLabel->move(left, r.top() + r.height() / 2 - fExtensionLabel->height() / 2);
    }
    if (fTitleLabel) {
        if (fTitleLabel->parentWidget() != parentWidget()) fTitleLabel->setParent(parentWidget());
        // Auto-size is switched on before the caption is set, so the label takes its natural width
        // and height. The automatic distance is measured from that width, and a fixed distance
        // keeps the height.
        fTitleLabel->SetAutoSize(true);
        fTitleLabel->SetCaption(fTitle);
        if (fAutoTitleDist) fTitleDist = fTitleLabel->width() + 5;
        const int d = DpiAware() ? fTitleDist : ScaleDpi(fTitleDist);
        if (!fAutoTitleDist) {
            // The title is cut to the room before the edit.
            fTitleLabel->SetAutoSize(false);
            fTitleLabel->resize(std::max(0, d - 5), fTitleLabel->height());
        }
        // With a distance of 96 and the edit at 200, the title starts at 104 and is 91 wide,
        // ending 5 pixels before the edit. Mirrored, with the edit covering 100 to 199, it starts
        // at 200 + 96 - 91 = 205.
        const int left = rtl ? r.left() + r.width() + d - fTitleLabel->width() : r.left() - d;
        fTitleLabel->move(left, r.top() + r.height() / 2 - fTitleLabel->height() / 2);
    } else if (fAutoTitleDist) {
        // Without a title no room is kept for one.
        fTitleDist = 0;
    }
}

// QRect::right is the last pixel inside, hence the added 1. An edit at 200 whose 20 pixel wide
// unit starts at 305 gives 324 + 1 - 200 = 125.
int TQuorWinEdit::OccupiedWidth() const {
    if (!fExtensionLabel) return width();
    return fExtensionLabel->geometry().right() + 1 - geometry().left();
}

// Answers the content-width query with the unit included, which the edit's own width would leave
// out.
void TQuorWinEdit::WndProc(TMessage& message) {
    if (message.Msg == QM_CONTENTWIDTH) {
        message.Result = OccupiedWidth();
        return;
    }
    TQuorBaseEdit::WndProc(message);
}

// The index runs from 1 to 5, while the array starts at 0.
TControl* TQuorWinEdit::ConnLabel(int index) const {
    if (index < 1 || index > 5) throw ERangeError(QStringLiteral("Range check error"));
    return fConnLabels[index - 1];
}

void TQuorWinEdit::SetConnLabel(int index, TControl* control) {
    if (index < 1 || index > 5) throw ERangeError(QStringLiteral("Range check error"));
    TControl*& slot = fConnLabels[index - 1];
    if (slot == control) return;
    if (slot) RemoveFreeNotification(slot);
    slot = control;
    if (control) FreeNotification(control);
}

void TQuorWinEdit::Notification(TComponent* component, TOperation operation) {
    TQuorBaseEdit::Notification(component, operation);
    if (operation != opRemove) return;
    for (TControl*& c : fConnLabels)
        if (c == component) c = nullptr;
    // UnregisterComp returns the handler to go on with, so it has to be called before the pointer
    // is cleared.
    if (component == fWrapper) {
        OnChange = fWrapper->UnregisterComp(this);
        fWrapper = nullptr;
    }
    // A label can be freed by others; cleared pointers keep LayoutLabels and ApplyStyle from
    // touching it.
    if (component == fTitleLabel) fTitleLabel = nullptr;
    if (component == fExtensionLabel) fExtensionLabel = nullptr;
}

bool TQuorWinEdit::event(QEvent* e) {
    // Only the edit's own Visible moves the linked controls, not a parent being hidden.
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        const bool shown = e->type() == QEvent::ShowToParent;
        for (TControl* c : fConnLabels)
            if (c) c->SetVisible(shown);
    }
    return TQuorBaseEdit::event(e);
}

void TQuorWinEdit::SetRightAlign(bool value) {
    fRightAlign = value;
    // setAlignment replaces the whole alignment, so the vertical centring is given again.
    setAlignment((value ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TQuorWinEdit::SetViewEnabled(bool value) {
    fViewEnabled = value;
    SetEnabled(Enabled());
}

// The wrapper is asked before the base method, because that one calls OnChange.
void TQuorWinEdit::Change() {
    // A handler assigned after the wrapper was set is the wrapper's to call.
    if (fWrapper) OnChange = fWrapper->UpdateComp(this, OnChange);
    TQuorBaseEdit::Change();
}

// The labels are siblings of the edit, not children, so Qt does not move them along.
void TQuorWinEdit::moveEvent(QMoveEvent* e) {
    TQuorBaseEdit::moveEvent(e);
    LayoutLabels();
}

void TQuorWinEdit::resizeEvent(QResizeEvent* e) {
    TQuorBaseEdit::resizeEvent(e);
    LayoutLabels();
}

void TQuorWinEdit::changeEvent(QEvent* e) {
    TQuorBaseEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        for (TLabel* l : {fTitleLabel, fExtensionLabel})
            if (l) l->setEnabled(isEnabled());
        // The edit's own Enabled, not a parent's, passes to the linked controls.
        const bool own = !testAttribute(Qt::WA_ForceDisabled);
        // Disabling a parent also brings EnabledChange here but does not set WA_ForceDisabled. The
        // comparison with the remembered value then leaves the linked controls alone.
        if (own != fExplicitlyEnabled) {
            fExplicitlyEnabled = own;
            for (TControl* c : fConnLabels)
                if (c) c->SetEnabled(own);
        }
        UpdateColors();
        ApplyStyle();
    } else if (e->type() == QEvent::ParentChange || e->type() == QEvent::LayoutDirectionChange) {
        LayoutLabels();
    }
}

void TQuorWinEdit::showEvent(QShowEvent* e) {
    TQuorBaseEdit::showEvent(e);
    // Moves of a hidden edit reach it only now.
    LayoutLabels();
    for (TLabel* l : {fTitleLabel, fExtensionLabel})
        if (l) l->show();
}

void TQuorWinEdit::hideEvent(QHideEvent* e) {
    TQuorBaseEdit::hideEvent(e);
    // This also runs when a parent is hidden and leaves the labels explicitly hidden. Showing the
    // parent would not bring them back, so showEvent shows them itself.
    for (TLabel* l : {fTitleLabel, fExtensionLabel})
        if (l) l->hide();
}

void TQuorWinEdit::SetActiveColor(TColor v) {
    fActiveColor = v;
    UpdateColors();
}

void TQuorWinEdit::SetInactiveColor(TColor v) {
    fInactiveColor = v;
    UpdateColors();
}

void TQuorWinEdit::SetShowReadonlyGray(bool v) {
    fShowReadonlyGray = v;
    UpdateColors();
}

void TQuorWinEdit::SetReadOnly(bool v) {
    setReadOnly(v);
    UpdateColors();
}

void TQuorWinEdit::SetEditEnabled(bool v) { SetEnabled(v); }

// A disabled edit is gray in any case, a read-only one only with fShowReadonlyGray. The palette's
// Base is set as well because a line edit fills its background from it.
void TQuorWinEdit::UpdateColors() {
    const bool gray = !isEnabled() || (isReadOnly() && fShowReadonlyGray);
    const TColor c = gray ? fInactiveColor : fActiveColor;
    SetColor(c);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorToQColor(c));
    setPalette(pal);
}

bool TQuorWinEdit::IntGetValid() {
    // Cleared first, so the message of an earlier failure does not remain beside a good value.
    fNotValidText.clear();
    if (fNeedEdit && CollapseBlanks(text()).isEmpty()) {
        fNotValidText =
            TranslateText(QStringLiteral("Es muß ein Wert eingegeben werden!"), 99, 8478);
        return false;
    }
    return true;
}

// A disabled edit counts as valid, since the user could not correct it. The message and the jump
// back to the edit come only with fNotValidMessage; without it the caller just gets false.
bool TQuorWinEdit::Valid() {
    if (!isEnabled()) return true;
    const bool ok = IntGetValid();
    if (!ok && fNotValidMessage) {
        ShowEditMessage(fNotValidText, tdiWarning);
        ShowAndFocusControl(this, true);
    }
    return ok;
}

// Looser than IntGetValid: it ignores fNeedEdit and looks at the raw text, so a single blank is
// enough to leave the field.
bool TQuorWinEdit::FocusCanInNextField() {
    if (fNoValueExit || !text().isEmpty()) return true;
    ShowEditMessage(TranslateText(QStringLiteral("Bitte geben Sie einen Wert ein!"), 99, 8483),
                    tdiInformation);
    return false;
}

// The old wrapper gives its handler back before the new one registers, so the new one receives
// that handler. Setting the same wrapper again does nothing, which avoids a second registration.
void TQuorWinEdit::SetWrapper(TQuorCustomFormWrapper* value) {
    if (value == fWrapper) return;
    if (fWrapper) {
        OnChange = fWrapper->UnregisterComp(this);
        RemoveFreeNotification(fWrapper);
    }
    fWrapper = value;
    if (fWrapper) {
        FreeNotification(fWrapper);
        OnChange = fWrapper->RegisterComp(this, OnChange);
    }
}

bool TQuorWinEdit::IsPrimary() {
    return (fWrapper && fWrapper->IsPrimary(this)) || IsDialogPrimary(this);
}

// False in one case only: ud_get on a primary edit while the dialog is neither inserting nor
// copying. The variable then keeps its value, while ud_set still shows it in the edit.
bool TQuorWinEdit::CanExchange(tUpdateDir dir) {
    return !(dir == ud_get && IsPrimary()) || CanUpdatePrimaries(dir, DialogStateOf(this));
}

void TQuorBaseEdit::LogExit() { LogControlAction(this, QStringLiteral("Exit")); }

void TQuorBaseEdit::DoExit() {
    LogExit();
    TVclWidget<QLineEdit>::DoExit();
}

// An edit without a name is identified in the log by its title.
void TQuorWinEdit::LogExit() {
    if (Name().isEmpty() && !fTitle.isEmpty())
        LogControlAction(this, QStringLiteral("Exit"),
                         QStringLiteral("Title: \"") + fTitle + QStringLiteral("\""));
    else
        TQuorBaseEdit::LogExit();
}

void TQuorWinEdit::ApplyKey(QChar key) { ApplyStr(QString(key)); }

// Replaces the whole text, not just a selection, and puts the cursor at the end so that typing
// goes on after it. ApplyKey therefore leaves exactly the one character when no limit interferes.
void TQuorWinEdit::ApplyStr(const QString& s) {
    setText(s);
    setCursorPosition(int(text().size()));
}

// A refused exchange changes neither side. ud_clear empties both the variable and the edit.
void TQuorWinEdit::UpdateVar(QString& v, tUpdateDir dir) {
    if (!CanExchange(dir)) return;
    switch (dir) {
        case ud_get:
            v = text();
            break;
        case ud_set:
            setText(v);
            break;
        case ud_clear:
            v.clear();
            clear();
            break;
    }
}

// The result is returned instead of written. Unlike in UpdateVar, ud_clear empties only the edit
// and returns the old value, so a caller that assigns the result keeps its content.
QString TQuorWinEdit::UpdateString(const QString& value, tUpdateDir dir) {
    if (!CanExchange(dir)) return value;
    switch (dir) {
        case ud_get:
            return text();
        case ud_set:
            setText(value);
            return value;
        case ud_clear:
            clear();
            return value;
    }
    return value;
}

QByteArray TQuorWinEdit::UpdateUTF8String(const QByteArray& value, tUpdateDir dir) {
    // Checked here although UpdateString checks too: on a refused ud_get that one returns the
    // decoded old value, which would then be cut and encoded anew. This way the caller's bytes
    // come back unchanged.
    if (!CanExchange(dir)) return value;
    const QString shown = UpdateString(StoredShortStringToText(value), dir);
    return dir == ud_get ? Utf8Cut(shown, 255) : value;
}

// A maxBytes of zero or less means no limit when reading.
void TQuorWinEdit::UpdateVarUTF8(QByteArray& v, tUpdateDir dir, int maxBytes, bool dosFlag) {
    if (!CanExchange(dir)) return;
    switch (dir) {
        case ud_get:
            v = maxBytes > 0 ? Utf8Cut(text(), maxBytes) : text().toUtf8();
            break;
        case ud_set:
            setText(ShortStringToText(v, dosFlag, false));
            break;
        case ud_clear:
            v.clear();
            clear();
            break;
    }
}

// A maxBytes of 0 reads nothing here, whereas UpdateVarUTF8 takes it as no limit.
void TQuorWinEdit::UpdateVarAnsiBytes(QByteArray& v, tUpdateDir dir, int maxBytes) {
    if (!CanExchange(dir)) return;
    switch (dir) {
        case ud_get:
            v = TextToAnsiBytes(text()).left(maxBytes);
            break;
        case ud_set:
            setText(AnsiBytesToText(v));
            break;
        case ud_clear:
            v.clear();
            clear();
            break;
    }
}

void TQuorWinEdit::UpdateVarKeyBytes(QByteArray& v, tUpdateDir dir, int maxBytes) {
    // Stands before the check, so even a refused exchange makes this switch.
    Setutf8(false);
    if (!CanExchange(dir)) return;
    switch (dir) {
        case ud_get:
            v = TextToDosBytes(text(), false).left(maxBytes);
            break;
        case ud_set:
            setText(StoredShortStringToText(v));
            break;
        case ud_clear:
            v.clear();
            clear();
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Check box

TQuorWinCheckbox::TQuorWinCheckbox(TComponent* owner) : TCheckBox(owner) {
    resize(width(), ScaleDpi(15));
    // Qt emits clicked after the box has toggled, so the log shows the new state. The tag is added
    // when it is not 0.
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        CallHandler([this] {
            QString extra =
                Checked() ? QStringLiteral("Checked: True") : QStringLiteral("Checked: False");
            if (Tag() != 0) extra += QStringLiteral(" / Tag: ") + QString::number(Tag());
            LogControlAction(this, QStringLiteral("Click"), extra);
            // A handler assigned after the wrapper was set is the wrapper's to call.
            if (fWrapper) OnClick = fWrapper->UpdateComp(this, OnClick);
            if (OnClick) OnClick(this);
        });
    });
}

TCheckBoxState TQuorWinCheckbox::State() const {
    switch (checkState()) {
        case Qt::Checked:
            return cbChecked;
        case Qt::PartiallyChecked:
            return cbGrayed;
        default:
            return cbUnchecked;
    }
}

// Tristate stays on once the box has been grayed, so the user's clicks can reach the grayed state
// from then on.
void TQuorWinCheckbox::SetState(TCheckBoxState s) {
    if (s == cbGrayed) setTristate(true);
    setCheckState(s == cbChecked  ? Qt::Checked
                  : s == cbGrayed ? Qt::PartiallyChecked
                                  : Qt::Unchecked);
}

// Leaving the mode does not touch the state shown; a grayed box stays gray until something sets
// it.
void TQuorWinCheckbox::SetDifferentValuesMode(bool v) {
    fDifferentValuesMode = v;
    if (v) SetState(cbGrayed);
}

void TQuorCustomWinMemo::WndProc(TMessage& message) {
    if (message.Msg == QM_WANTSENTER) {
        message.Result = 1;
        return;
    }
    TVclWidget<QPlainTextEdit>::WndProc(message);
}

void TQuorWinCheckbox::SetWrapper(TQuorCustomFormWrapper* value) {
    if (value == fWrapper) return;
    if (fWrapper) {
        OnClick = fWrapper->UnregisterComp(this);
        RemoveFreeNotification(fWrapper);
    }
    fWrapper = value;
    if (fWrapper) {
        FreeNotification(fWrapper);
        OnClick = fWrapper->RegisterComp(this, OnClick);
    }
}

void TQuorWinCheckbox::Notification(TComponent* component, TOperation operation) {
    TCheckBox::Notification(component, operation);
    if (operation == opRemove && component == fWrapper) {
        // As in the edit, the handler is taken back while the pointer is still set.
        OnClick = fWrapper->UnregisterComp(this);
        fWrapper = nullptr;
    }
}

// Limits clicks to the glyph and caption, so the empty rest of a wide box does not toggle it. With
// a caption of 30 pixels and no scaling the reach is 48: in a box 200 wide that is x 0 to 47, or
// 152 to 199 from right to left.
bool TQuorWinCheckbox::hitButton(const QPoint& pos) const {
    const int reach = fontMetrics().horizontalAdvance(text()) + ScaleDpi(18);
    if (layoutDirection() == Qt::RightToLeft)
        return pos.x() >= width() - reach && pos.x() < width();
    return pos.x() >= 0 && pos.x() < reach && rect().contains(pos);
}

bool TQuorWinCheckbox::UpdateVar(bool& v, tUpdateDir dir) { return UpdateVar(v, false, dir); }

// Comparing with invers flips the value in both directions: with invers set, true shows an
// unchecked box, and that box reads as true again. Clearing checks an inverse box, which matches
// the false stored in the variable. The result says that the direction was handled, not that v
// changed.
bool TQuorWinCheckbox::UpdateVar(bool& v, bool invers, tUpdateDir dir) {
    switch (dir) {
        case ud_get:
            // While the box stands for differing values, reading leaves v as it was.
            if (KeepsDifferentValues(dir)) return true;
            v = Checked() != invers;
            return true;
        case ud_set:
            SetChecked(v != invers);
            return true;
        case ud_clear:
            SetChecked(invers);
            v = false;
            return true;
    }
    return false;
}

// Returns the value to store. ud_clear unchecks the box but hands aValue back, so the caller's
// value survives clearing.
bool TQuorWinCheckbox::UpdateBoolean(bool aValue, tUpdateDir dir) {
    switch (dir) {
        case ud_get:
            return KeepsDifferentValues(dir) ? aValue : Checked();
        case ud_set:
            SetChecked(aValue);
            return aValue;
        case ud_clear:
            SetChecked(false);
            return aValue;
    }
    return false;
}

// A checked box stands for false: ud_set with false checks it, and ud_get on it returns false.
bool TQuorWinCheckbox::UpdateBooleanInverse(bool aValue, tUpdateDir dir) {
    switch (dir) {
        case ud_get:
            return KeepsDifferentValues(dir) ? aValue : !Checked();
        case ud_set:
            SetChecked(!aValue);
            return aValue;
        case ud_clear:
            SetChecked(false);
            return aValue;
    }
    return false;
}

// The box is checked only if all bits of aBit are set: value 5 with mask 4 checks it, with mask 6
// it does not. aValue is a copy, so the caller has to assign the result.
uint32_t TQuorWinCheckbox::UpdateBitValue(uint32_t aValue, uint32_t aBit, tUpdateDir dir) {
    if (dir == ud_set) {
        SetChecked((aValue & aBit) == aBit);
        return aValue;
    }
    UpdateBits(aValue, aBit, dir);
    return aValue;
}

// ---------------------------------------------------------------------------------------------
// Buttons

QString TakeCaptionHotkey(QString& caption) {
    // The mark and its key both leave the caption: "Speichern~S" returns "S" and leaves
    // "Speichern". A mark at the very end has no key; the caption then stays unchanged and the
    // result is empty.
    const qsizetype i = caption.indexOf(QLatin1Char('~'));
    if (i < 0 || i + 1 >= caption.size()) return {};
    const QString key = caption.mid(i + 1, 1);
    caption.remove(i, 2);
    return key;
}

void TQuorWinBitBtn::SetCaptionWithHotkey(const QString& caption) {
    QString c = caption;
    fHotkey = TakeCaptionHotkey(c);
    SetCaption(c);
}

// Returns the character after the first ampersand in the case it is written, so "S&peichern" gives
// 'p'. Without one, or with nothing after it, the result is the null character.
QChar TQuorWinBitBtn::ShortCut() const {
    const QString c = Caption();
    const qsizetype i = c.indexOf(QLatin1Char('&'));
    if (i < 0 || i + 1 >= c.size()) return QChar(0);
    return c[i + 1];
}

// Works in screen coordinates from the button's top left corner. For a button of 80 x 25 at (100,
// 200), pulBottom gives (100, 225) and pulRight gives (180, 200).
QPoint PopupPointOf(const QWidget* button, TPopupLocation location) {
    QPoint p = button->mapToGlobal(QPoint(0, 0));
    switch (location) {
        case pulBottom:
            p.ry() += button->height();
            break;
        case pulTop:
            p.ry() -= button->height();
            break;
        case pulLeft:
            p.rx() -= button->width();
            break;
        case pulRight:
            p.rx() += button->width();
            break;
    }
    return p;
}

TQuorWinBitBtn::TQuorWinBitBtn(TComponent* owner) : TButton(owner) {
    // The class library's click runs first; the line follows it.
    QObject::connect(this, &QPushButton::clicked, this,
                     [this] { LogControlAction(this, QStringLiteral("Click")); });
}

// The list belongs to others and may be freed first. The free notification lets Notification clear
// the pointer before the next painting.
void TQuorWinBitBtn::SetImages(TImageList* list) {
    if (list == fImages) return;
    if (fImages) RemoveFreeNotification(fImages);
    fImages = list;
    if (fImages) FreeNotification(fImages);
    update();
}

void TQuorWinBitBtn::SetImageIndex(int index) {
    if (index == fImageIndex) return;
    fImageIndex = index;
    update();
}

void TQuorWinBitBtn::SetImageIndexDisabled(int index) {
    if (index == fImageIndexDisabled) return;
    fImageIndexDisabled = index;
    update();
}

void TQuorWinBitBtn::Notification(TComponent* component, TOperation operation) {
    TButton::Notification(component, operation);
    if (operation == opRemove && component == fImages) fImages = nullptr;
}

// The image goes on top of the finished button, so the base class has to paint first.
void TQuorWinBitBtn::paintEvent(QPaintEvent* e) {
    TButton::paintEvent(e);
    TCanvas canvas(this);
    DrawImageIndex(canvas);
}

void TQuorWinBitBtn::DrawImageIndex(TCanvas& canvas) {
    // The image is centred and would cover a caption or an icon, so it is drawn only when there is
    // neither.
    if (!fImages || !Caption().isEmpty() || !icon().isNull()) return;
    // A separate image for the disabled state is drawn in the enabled look, as it already has its
    // own appearance. Otherwise the normal image is drawn as disabled.
    const bool disabledImage = !isEnabled() && fImageIndexDisabled >= 0;
    const int index = disabledImage ? fImageIndexDisabled : fImageIndex;
    const QRect r = rect();
    // Centred in the button: images 16 wide in a button 30 wide start at x 7.
    fImages->Draw(canvas, r.left() + (r.width() - fImages->Width()) / 2,
                  r.top() + (r.height() - fImages->Height()) / 2, index,
                  isEnabled() || disabledImage);
}

QPoint TQuorWinBitBtn::PopupPoint(TPopupLocation location) const {
    return PopupPointOf(this, location);
}

void TQuorWinBitBtn::ShowPopup(TPopupMenu* pm, TPopupLocation location) {
    if (!pm) return;
    const QPoint p = PopupPoint(location);
    pm->Popup(p.x(), p.y());
}

TQuorWinSpeedButton::TQuorWinSpeedButton(TComponent* owner) : TVclWidget<QToolButton>(owner) {
    setAutoRaise(true);
    // A click then leaves the focus in the control that has it.
    setFocusPolicy(Qt::NoFocus);
    QObject::connect(this, &QToolButton::clicked, [this] {
        CallHandler([this] {
            LogControlAction(this, QStringLiteral("Click"));
            if (OnClick) OnClick(this);
        });
    });
}

void TQuorWinSpeedButton::SetFlat(bool v) {
    fFlat = v;
    setAutoRaise(v);
}

void TQuorWinSpeedButton::SetGlyph(const QPixmap& glyph) {
    fGlyph = glyph;
    update();
}

// slot refers to one of the three list fields and is overwritten before the test. If the old list
// is still found in a field, it stands in another slot and has to stay watched.
void TQuorWinSpeedButton::Watch(TImageList*& slot, TImageList* list) {
    if (slot == list) return;
    TImageList* old = slot;
    slot = list;
    // One list may stand in several slots: it is watched while it stands in one.
    if (old && old != fImageList && old != fImageListDisabled && old != fImageListSelected)
        RemoveFreeNotification(old);
    if (list) FreeNotification(list);
}

void TQuorWinSpeedButton::Notification(TComponent* component, TOperation operation) {
    TVclWidget<QToolButton>::Notification(component, operation);
    if (operation != opRemove) return;
    // One list may fill several slots, so the loop checks them all instead of stopping at the
    // first.
    for (TImageList** slot : {&fImageList, &fImageListDisabled, &fImageListSelected})
        if (*slot == component) *slot = nullptr;
}

void TQuorWinSpeedButton::SetImageIndex(int index) {
    if (index == fImageIndex) return;
    fImageIndex = index;
    update();
}

void TQuorWinSpeedButton::SetImageIndexDisabled(int index) { fImageIndexDisabled = index; }

void TQuorWinSpeedButton::SetMargin(int value) {
    if (value == fMargin) return;
    fMargin = value;
    UpdateLayout();
}

void TQuorWinSpeedButton::resizeEvent(QResizeEvent* e) {
    TVclWidget<QToolButton>::resizeEvent(e);
    UpdateLayout();
}

// The list image is drawn over the button and glyph. A disabled button prefers its own list with
// the normal index, then another index in the normal list, and last the normal image in disabled
// look. The list for the selected look is used only while an enabled button is down.
void TQuorWinSpeedButton::paintEvent(QPaintEvent* e) {
    PaintGlyph(e);
    if (!fImageList) return;
    TImageList* list = fImageList;
    int index = fImageIndex;
    bool enabled = true;
    if (!isEnabled()) {
        if (fImageListDisabled)
            list = fImageListDisabled;
        else if (fImageIndexDisabled >= 0)
            index = fImageIndexDisabled;
        else
            enabled = false;
    } else if (isDown() && fImageListSelected) {
        list = fImageListSelected;
    }
    // A negative x in fOrigin means that no fixed place is set and the image is centred.
    const QPoint at = fOrigin.x() < 0
                          ? QPoint((width() - list->Width()) / 2, (height() - list->Height()) / 2)
                          : fOrigin;
    TCanvas canvas(this);
    list->Draw(canvas, at.x(), at.y(), index, enabled);
}

// Without a glyph the style paints the whole button. With one, a flat button gets its background
// only under the mouse or while pressed.
void TQuorWinSpeedButton::PaintGlyph(QPaintEvent* e) {
    if (fGlyph.isNull()) {
        QToolButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    if (!fFlat || underMouse() || isDown()) {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // Icon and text are taken out so that the style draws only the button itself; the glyph
        // follows below.
        opt.icon = QIcon();
        opt.text.clear();
        style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    }
    const QPoint at = fOrigin.x() < 0
                          ? QPoint((width() - fGlyph.width()) / 2, (height() - fGlyph.height()) / 2)
                          : fOrigin;
    if (!isEnabled()) p.setOpacity(0.4);
    p.drawPixmap(at, fGlyph);
}

QPoint TQuorWinSpeedButton::PopupPoint(TPopupLocation location) const {
    return PopupPointOf(this, location);
}

void TQuorWinSpeedButton::ShowPopup(TPopupMenu* pm, TPopupLocation location) {
    if (!pm) return;
    const QPoint p = PopupPoint(location);
    pm->Popup(p.x(), p.y());
}

// Hands over a factory, so that message dialogs can create this check box, whose clicks are
// logged, without knowing its class.
void WinEditsStart() {
    SetMessageCheckBoxClass(
        [](TComponent* owner) -> TCheckBox* { return new TQuorWinCheckbox(owner); });
}
