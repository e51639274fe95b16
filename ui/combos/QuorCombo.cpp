/*
 * Builds a combo box from a prefix label, an edit, a button and a separate drop-down window that
 * exists just while the list is open. DropDown asks CreateDropDownWnd for that window, connects
 * its callbacks, places it and starts watching focus, application messages and the parent form's
 * OnClose; DropUp takes all of this back in a fixed order and destroys the window. Keys, clicks
 * outside, lost focus and posted messages lead to DropUp, whose flag tells an aborted choice from
 * an accepted one. A file-wide pointer remembers the open combo, so that opening another one
 * closes it first. Title, extension and connected controls live outside the panel and are kept in
 * step through layout events and the window procedure.
 */
#include "ui/combos/QuorCombo.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/undmImages.h"
#include "ui/forms/winlabel.h"
#include "ui/forms/winobj.h"
#include "ui/lists/QuorPreview.h"

namespace {

// The combo that is open or opening. DropDown sets it; DropUp, a failed opening and the destructor
// clear it.
TQuorCombo* gOpenCombo = nullptr;
// The system colour of an inactive window's border.
constexpr TColor clInactiveBorder = TColor(0xFF00000B);

// Milliseconds that wrap as the system's tick count does; never 0, which marks a cleared time.
uint32_t TickCount() {
    // Keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned differences stay
    // right across the wrap: 5 - 0xFFFFFFFB gives 10.
    const uint32_t t = uint32_t(QDateTime::currentMSecsSinceEpoch());
    return t ? t : 1;
}

// Raises the window where the platform can (the offscreen one cannot and says so).
void RaiseWindow(QWidget* w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
}

bool IsStayOnTop(const QWidget* w) {
    // The live window is asked first because SetStayOnTop changes the hint there, which leaves the
    // widget's own flags as they were.
    if (const QWindow* h = w->windowHandle()) return h->flags().testFlag(Qt::WindowStaysOnTopHint);
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// On the live window when it exists: changing a visible widget's flags would hide it.
void SetStayOnTop(QWidget* w, bool on) {
    if (QWindow* h = w->windowHandle()) {
        h->setFlag(Qt::WindowStaysOnTopHint, on);
        if (on && w->isVisible()) RaiseWindow(w);
    } else {
        w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

// Null is accepted, as focusWidget() gives it when the form has no focused child. The answer is
// then false, which callers take as a reason to accept, not abort.
bool IsButton(const QWidget* w) { return w && w->inherits("QAbstractButton"); }

}  // namespace

// Where the platform activates every window it shows, the window that had the activation
// asks for it back; the requests are served in order, so it ends active.
void KeepActivation(QWidget* owner) {
    if (owner && owner->isVisible()) owner->activateWindow();
}

void KeepWithWindow(QWidget* window, QWidget* owner) {
    if (!window || !owner) return;
    // Called for its side effect: winId() makes Qt create the native window, and windowHandle()
    // can be null until then.
    window->winId();
    owner->winId();
    if (QWindow* h = window->windowHandle()) h->setTransientParent(owner->windowHandle());
}

namespace {}  // namespace

// ---- TQuorComboEdit ------------------------------------------------------------------------

TQuorComboEdit::TQuorComboEdit(TComponent* owner, TQuorCombo* combo)
    : TQuorEdit(owner), fCombo(combo) {
    // The combo draws the frame around it.
    SetCanAdoptBorderStyle(false);
}

void TQuorComboEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
        case QM_WANTSENTER:
        case QM_WANTSESCAPE:
            // While open, Enter and Esc belong to the drop-down.
            message.Result = fCombo && fCombo->GetDroppedDown() ? 1 : 0;
            return;
        case CM_COLORCHANGED:
            TQuorEdit::WndProc(message);
            // The combo's colour wins over the edit's own. Testing for a difference keeps this
            // handler and the combo's CM_COLORCHANGED handler from answering each other without
            // end.
            if (fCombo && Color() != fCombo->Color()) SetColor(fCombo->Color());
            return;
        default:
            TQuorEdit::WndProc(message);
    }
}

TAdvHintInfo TQuorComboEdit::OfficeHint() const {
    return fCombo ? fCombo->OfficeHint() : TAdvHintInfo();
}

bool TQuorComboEdit::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const TAdvHintInfo hint = OfficeHint();
        // An empty hint falls through to the base class, so an ordinary tool tip still works.
        if (!hint.IsEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint.ToolTipText(), this);
            return true;
        }
    }
    return TQuorEdit::event(e);
}

void TQuorComboEdit::changeEvent(QEvent* e) {
    TQuorEdit::changeEvent(e);
    // Runs after the base class, so a colour set there in response to the read-only change is
    // replaced by the combo's.
    if (e->type() == QEvent::ReadOnlyChange && fCombo && Color() != fCombo->Color())
        SetColor(fCombo->Color());
}

void TQuorComboEdit::DoExit() {
    // Losing the focus because the whole window went inactive does not count as leaving the field.
    // The exit is swallowed and fAway makes DoEnter swallow the matching enter, so switching to
    // another window and back runs neither the combo's exit nor its enter handling.
    if (window() && !window()->isActiveWindow()) {
        fAway = true;
        return;
    }
    TQuorEdit::DoExit();
}

void TQuorComboEdit::DoEnter() {
    if (fAway) {
        fAway = false;
        return;
    }
    TQuorEdit::DoEnter();
}

void TQuorComboEdit::KeyDown(int& key, TShiftState shift) {
    TQuorEdit::KeyDown(key, shift);
    // The base class came first, so a handler that has set the key to 0 ends the processing here.
    if (!fCombo || key == 0) return;
    if ((key == VK_RETURN || key == VK_ESCAPE) && fCombo->GetDroppedDown()) {
        // The form never hands these on while it previews keys: they are typed here.
        int ch = key;
        // EditKeyPress gets a copy and closes the drop-down. If the copy is still Enter
        // afterwards, the move to the next field is posted, so it happens once this key is
        // finished. The original key is consumed either way.
        fCombo->EditKeyPress(ch);
        if (ch == VK_RETURN) PostMessage(fCombo, QM_NEXTFIELD);
        key = 0;
    } else if (key == VK_BACK) {
        // Backspace is offered to EditKeyPress as character 8. If that comes back as 0 the key is
        // dropped; otherwise the edit deletes as usual.
        int ch = 8;
        fCombo->EditKeyPress(ch);
        if (ch == 0) key = 0;
    } else if (key == VK_TAB) {
        const bool back = shift.Contains(TShiftStateFlag::ssShift);
        // The key is consumed and the focus moved by hand through the window's controls, backwards
        // with Shift. Without a next control the focus stays here.
        key = 0;
        if (QWidget* form = window())
            if (TControl* next = FindNextControl(form, this, !back, true)) next->SetFocus();
    }
}

// ---- TQuorComboBottomControl ---------------------------------------------------------------

TQuorComboBottomControl::TQuorComboBottomControl(TComponent* owner) : TPanel(owner) {
    // Stays hidden until ArrangeBottomConts puts it into a drop-down and shows it.
    SetVisible(false);
    SetBevelOuter(bvNone);
}

void TQuorComboBottomControl::SetCombo(TQuorCombo* combo) {
    FCombo = combo;
    update();
}

void TQuorComboBottomControl::SetName(const QString& name) {
    // Compared before the base call, which changes the name. A real rename then clears the
    // caption, so a name copied into it does not show; a mere change of case, such as Abc to ABC,
    // leaves the caption alone.
    const bool renamed = Name().compare(name, Qt::CaseInsensitive) != 0;
    TPanel::SetName(name);
    if (renamed) SetCaption(QString());
}

QString TQuorComboBottomControl::DesignText() const {
    if (FCombo && !FCombo->Name().isEmpty())
        return QStringLiteral("Bottomcontrol :") + FCombo->Name();
    return QStringLiteral("Bottomcontrol");
}

// ---- TQuorCombo ----------------------------------------------------------------------------

TQuorCombo* TQuorCombo::OpenCombo() { return gOpenCombo; }

TQuorCombo::TQuorCombo(TComponent* AOwner) : TPanel(AOwner) {
    SetBevelOuter(bvNone);
    FAutoPopup = new TPopupMenu(this);
    FTitleDist = ScaleDpi(96);
    FTitleColor = FontColor();
    SetBounds(Left(), Top(), 150, Height());

    FPrevText = new TQuorWinLabel(this);
    FPrevText->SetParent(this);
    FPrevText->SetCaption(QString());
    FPrevText->SetBounds(0, 0, 0, FPrevText->Height());
    FPrevText->OnClick = [this](TObject*) { EditClick(); };

    XPStyle = UseXPStyle();
    // During construction C++ calls this class's own CreateEdit, even when a derived class
    // overrides it.
    FEdit = CreateEdit();
    FEdit->SetParent(this);
    FEdit->SetColor(clWindow);
    FEdit->setFrame(false);
    FEdit->OnClick = [this](TObject*) { EditClick(); };
    FEdit->OnDblClick = [this](TObject*) { EditDblClick(); };
    FEdit->OnChange = [this](TObject*) { Change(); };
    FEdit->OnKeyPress = [this](TObject*, int& key) { EditKeyPress(key); };
    FEdit->OnKeyDown = [this](TObject*, int& key, TShiftState shift) { EditKeyDown(key, shift); };
    FEdit->OnEnter = [this](TObject*) {
        DoEnterCombo();
        if (OnEnter) OnEnter(this);
    };
    FEdit->OnExit = [this](TObject*) { EditExit(); };
    // Focus given to the panel lands in the edit, which is why the combo's enter and exit events
    // are driven by those of the edit.
    setFocusProxy(FEdit);
    SetColor(FEdit->Color());

    fButtonWidth = ScaleDpi(17);
    if (UseImageButton()) {
        auto* b = new TQuorImageButton(this);
        b->OnClick = [this](TObject*) { ButtonClick(); };
        b->SetGlyphLeft(1);
        b->SetGlyphTop(1);
        b->SetRoundRect(!IsOffice2016ColorStyle());
        FButton = b;
    } else {
        auto* b = new TQuorWinSpeedButton(this);
        // Without focus of its own the button leaves the edit focused. Otherwise the click would
        // run EditExit first, closing the drop-down before ButtonClick could toggle it.
        b->setFocusPolicy(Qt::NoFocus);
        b->OnClick = [this](TObject*) { ButtonClick(); };
        FButton = b;
    }
    FButton->SetParent(this);
    FButton->SetTop(1);
    // In XP style paintEvent draws the frame itself, so no border is wanted from the layout.
    fBorderStyle = XPStyle ? bsNone : bsSingle;
    SetBounds(Left(), Top(), Width(), ScaleDpi(21));
    UpdateButtonGlyphs();
    ArrangeInner();
}

TQuorCombo::~TQuorCombo() {
    if (fWrapper) {
        fWrapper->UnregisterComp(this);
        fWrapper = nullptr;
    }
    if (FDropDownWnd) {
        // The owner's handlers are dropped first, so that closing does not call out from a combo
        // that is being destroyed.
        OnDropUp = nullptr;
        OnDropUpEx = nullptr;
        DropUp(true);
        // DropUp normally destroys the window and sets the pointer to null, which makes this
        // delete harmless. It matters for a window that does not carry the opened tag yet, which
        // DropUp ignores.
        delete FDropDownWnd;
        FDropDownWnd = nullptr;
    }
    if (gOpenCombo == this) gOpenCombo = nullptr;
    // The labels are children of the combo's parent and have no owner, so they would outlive the
    // combo.
    delete lbTitle;
    delete lbExtension;
}

bool TQuorCombo::UseXPStyle() const {
    int kind = 0;
    return DetectXPColorScheme(kind);
}

TQuorBaseEdit* TQuorCombo::CreateEdit() { return new TQuorComboEdit(this, this); }

// ---- Text

QString TQuorCombo::GetText() const { return FEdit->Text(); }

void TQuorCombo::SetText(const QString& value) {
    QString shown = value;
    // Cuts characters from the end until the text together with the dots fits. With 100 available
    // and dots 9 wide, the text itself may keep about 91. GetText then returns the shortened text,
    // not the value passed in.
    if (fEllipsisPosition == epEndEllipsis && !value.isEmpty()) {
        const int avail =
            FEdit->width() + (FDots || FToolWindow ? (FButton ? FButton->Width() : 0) : 8);
        const QFontMetrics fm(FEdit->font());
        const QString dots = QStringLiteral("...");
        if (fm.horizontalAdvance(shown + dots) > avail) {
            while (!shown.isEmpty() && fm.horizontalAdvance(shown + dots) > avail) shown.chop(1);
            shown += dots;
        }
    }
    FEdit->SetText(shown);
    // The hints receive the full value, so a text cut above can still be read there.
    if (fShowTextAsHint) {
        SetShowHint(true);
        SetHint(value);
        FEdit->SetShowHint(true);
        FEdit->SetHint(value);
    }
}

QString TQuorCombo::Dostext() const {
    QString s = GetText();
    // Exchanges the first # and no further one: a#b#c reads as aüb#c. SetDostext makes the
    // opposite exchange, also for the first match alone.
    const int i = s.indexOf(QLatin1Char('#'));
    if (i >= 0) s[i] = QChar(0x00FC);
    return s;
}

void TQuorCombo::SetDostext(const QString& value) {
    QString s = value;
    const int i = s.indexOf(QChar(0x00FC));
    if (i >= 0) s[i] = QLatin1Char('#');
    SetText(s);
}

void TQuorCombo::Clear() { FEdit->SetText(QString()); }

QString TQuorCombo::TextHint() const { return FEdit->placeholderText(); }
void TQuorCombo::SetTextHint(const QString& value) { FEdit->setPlaceholderText(value); }
int TQuorCombo::SelStart() const { return FEdit->cursorPosition(); }
void TQuorCombo::SetSelStart(int value) { FEdit->setCursorPosition(value); }
QString TQuorCombo::EditHint() const { return FEdit->Hint(); }
void TQuorCombo::SetEditHint(const QString& value) {
    FEdit->SetHint(value);
    SetHint(value);
}

// Types a character from code by the same route as the keyboard. EditKeyPress may change it or set
// it to 0, which ends the matter; what remains moves to the next field (Enter), deletes backwards
// (8) or is inserted (from 32 on). Other control characters are dropped.
void TQuorCombo::ApplyKey(QChar Key) {
    int k = Key.unicode();
    EditKeyPress(k);
    if (k == 0) return;
    if (k == VK_RETURN) {
        PostMessage(this, QM_NEXTFIELD);
    } else if (k == 8) {
        FEdit->backspace();
    } else if (k >= 32) {
        FEdit->insert(QString(QChar(k)));
    }
}

// ---- Properties

void TQuorCombo::SetToolWindow(bool value) {
    FToolWindow = value;
    UpdateButtonGlyphs();
}

void TQuorCombo::SetPreview(TQUORPreview* value) {
    // The notification is moved along with the pointer, so that Notification can clear FPreview
    // when the preview is destroyed elsewhere.
    if (FPreview) RemoveFreeNotification(FPreview);
    FPreview = value;
    if (FPreview) FreeNotification(FPreview);
}

void TQuorCombo::SetStyle(TComboBoxStyle value) { FStyle = value; }

void TQuorCombo::SetReadonly(bool value) {
    // Stored first, because IsEditable and UpdateColors below read it.
    FReadonly = value;
    FEdit->setReadOnly(value);
    if (FButton) FButton->SetEnabled(IsEditable());
    UpdateColors();
}

void TQuorCombo::SetShowReadonlyGray(bool value) {
    FShowReadonlyGray = value;
    UpdateColors();
}

void TQuorCombo::UpdateColors() {
    // Grey when disabled, or when read-only and grey was asked for. The edit and the button take
    // the colour over in the CM_COLORCHANGED handler.
    SetColor(!Enabled() || (FReadonly && FShowReadonlyGray) ? clBtnFace : clWindow);
}

bool TQuorCombo::IsEditable() const { return Enabled() && !FReadonly; }

void TQuorCombo::SetMaxLength(int value) {
    FMaxLength = value;
    FEdit->SetMaxLength(value);
}

bool TQuorCombo::EditTabstop() const { return FEdit->TabStop(); }
void TQuorCombo::SetEditTabstop(bool value) { FEdit->SetTabStop(value); }

void TQuorCombo::SetSmall(bool value) {
    // Works in one direction: false returns without undoing anything.
    if (!value) return;
    fSmall = true;
    if (!XPStyle) {
        fBorderStyle = bsNone;
        SetBevelOuter(bvLowered);
    }
    SetHeight(ScaleDpi(15));
    fButtonWidth = ScaleDpi(14);
    UpdateButtonGlyphs();
    ArrangeInner();
}

void TQuorCombo::SetDots(bool value) {
    FDots = value;
    UpdateButtonGlyphs();
}

void TQuorCombo::SetBorderStyle(TBorderStyle value) {
    fBorderStyle = value;
    ArrangeInner();
    update();
}

bool TQuorCombo::Flat() const {
    if (auto* b = dynamic_cast<TQuorWinSpeedButton*>(FButton)) return b->Flat();
    return false;
}

void TQuorCombo::SetFlat(bool value) {
    if (auto* b = dynamic_cast<TQuorWinSpeedButton*>(FButton)) b->SetFlat(value);
}

void TQuorCombo::SetItemImageWidth(int value) {
    fItemImageWidth = value;
    ArrangeInner();
}

void TQuorCombo::SetWrapper(TQuorCustomFormWrapper* value) {
    // Returning for the same wrapper avoids registering twice, which would chain the change
    // handler to itself.
    if (fWrapper == value) return;
    if (fWrapper) {
        // The old wrapper gives back the handler for OnChange before the new one receives it, so
        // the new wrapper chains to that handler and not to the old wrapper.
        OnChange = fWrapper->UnregisterComp(this);
        RemoveFreeNotification(fWrapper);
    }
    fWrapper = value;
    if (fWrapper) {
        FreeNotification(fWrapper);
        OnChange = fWrapper->RegisterComp(this, OnChange);
    }
}

QString TQuorCombo::ButtonGlyphName() const {
    if (FDots || FToolWindow) return QStringLiteral("BTNDOTS");
    return GetDroppedDown() ? QStringLiteral("BTNCHECKPOPUP3") : QStringLiteral("BTNCHECKPOPUP2");
}

void TQuorCombo::UpdateButtonGlyphs() {
    if (auto* img = dynamic_cast<TQuorImageButton*>(FButton)) {
        // The four images of a button lie in a row: normal, pressed, mouse over, disabled. The
        // arrow uses 1 to 4, the dots use 5 to 8.
        const int base = FDots ? 5 : 1;
        img->SetNormalGlyph(GetComboButtonBitmap(fSmall, base));
        img->SetPressedGlyph(GetComboButtonBitmap(fSmall, base + 1));
        img->SetMouseOverGlyph(GetComboButtonBitmap(fSmall, base + 2));
        img->SetDisabledGlyph(GetComboButtonBitmap(fSmall, base + 3));
    } else if (auto* sb = dynamic_cast<TQuorWinSpeedButton*>(FButton)) {
        // The glyph name depends on whether the list is open, so DropDown and DropUp call this
        // method again once that state has changed.
        sb->SetGlyph(TransparentResourceGlyph(ButtonGlyphName()));
    }
}

void TQuorCombo::SetName(const QString& name) {
    // Read before the edit is renamed, since the text may still show the earlier name.
    const QString oldEditName = FEdit->Name();
    TPanel::SetName(name);
    FEdit->SetName(name + QStringLiteral("_EDIT"));
    if (FButton) FButton->SetName(name + QStringLiteral("_BTN"));
    const QString t = FEdit->Text();
    // A text equal to one of the names is taken for a design-time default and cleared. For a combo
    // named Ort, that covers Ort, Ort_EDIT and the edit's former name.
    if (!t.isEmpty() && (t == FEdit->Name() || t == oldEditName || t == name))
        FEdit->SetText(QString());
}

void TQuorCombo::Loaded() {
    TPanel::Loaded();
    SubstituteComponentFont(this);
    // The size is set after the substitution, so 9 holds whatever font was chosen. Small combos
    // keep the size they have.
    if (!fSmall) {
        TFont f = Font();
        f.SetSize(9);
        SetFont(f);
    }
    for (TControl* l : {static_cast<TControl*>(lbTitle), static_cast<TControl*>(lbExtension)})
        if (l) {
            l->SetFontColor(FontColor());
            SubstituteComponentFont(l);
            if (ControlStyleHook) ControlStyleHook(l);
        }
}

// ---- Layout

QRect TQuorCombo::ClientRect() const {
    QRect r = TPanel::ClientRect();
    // Leaves out the one-pixel frame that paintEvent draws in XP style.
    if (XPStyle) r.adjust(1, 1, -1, -1);
    return r;
}

void TQuorCombo::ArrangeInner() {
    // Size and font changes can arrive while the constructor has not yet made both parts.
    if (!FEdit || !FButton) return;
    const QRect r = ClientRect();
    const bool prefix = !FPrevText->Caption().isEmpty();
    // An empty prefix takes no room, and the edit starts where the label would.
    if (!prefix) FPrevText->SetWidth(0);
    const int images = HasItemImages() ? fItemImageWidth : 0;
    if (XPStyle) {
        const int x = r.left() + images;
        FPrevText->SetLeft(x + 2);
        const int editLeft = FPrevText->Left() + (prefix ? FPrevText->Width() : 0);
        // For a client rectangle 148 wide starting at 1, a button of 17 and neither images nor
        // prefix, the edit starts at 3 and gets 148 - 3 - 17 = 128; the button follows at 131. A
        // negative rest is cut to 0, so a narrow combo gives up the edit before the button.
        const int editWidth = r.width() - editLeft - fButtonWidth;
        const int editTop = r.top() + (fSmall ? 0 : 2);
        FEdit->SetBounds(editLeft, editTop, std::max(0, editWidth), r.height() - editTop);
        FPrevText->SetTop(editTop);
        FButton->SetBounds(editLeft + std::max(0, editWidth), r.top(), fButtonWidth,
                           r.height() - r.top());
    } else {
        FPrevText->SetBounds(images ? images : 1, 1, FPrevText->Width(), FPrevText->Height());
        if (fBorderStyle == bsSingle)
            FButton->SetBounds(r.width() - fButtonWidth, 0, fButtonWidth, r.height());
        else
            FButton->SetBounds(r.width() - fButtonWidth - 1, 1, fButtonWidth, r.height() - 2);
        const int editLeft = FPrevText->Left() + (prefix ? FPrevText->Width() : 0);
        // With a width of 150, a button of 17 and the edit at 1, the edit gets 131 and ends right
        // before the button of a borderless combo at 132.
        FEdit->SetBounds(editLeft, FPrevText->Top(),
                         std::max(0, r.width() - editLeft - fButtonWidth - 1), r.height());
    }
}

void TQuorCombo::resizeEvent(QResizeEvent* e) {
    TPanel::resizeEvent(e);
    ArrangeInner();
    ArrangeLabels();
}

void TQuorCombo::moveEvent(QMoveEvent* e) {
    TPanel::moveEvent(e);
    // The labels are siblings on the parent and do not move with the combo by themselves.
    ArrangeLabels();
}

void TQuorCombo::changeEvent(QEvent* e) {
    TPanel::changeEvent(e);
    // The labels belong to the parent, so a new parent means making them again there.
    if (e->type() == QEvent::ParentChange) {
        MakeLabels();
        ArrangeLabels();
    }
}

void TQuorCombo::paintEvent(QPaintEvent* e) {
    if (!XPStyle) {
        TPanel::paintEvent(e);
        if (fBorderStyle == bsSingle) {
            QPainter p(this);
            p.setPen(ColorToQColor(clBtnShadow));
            // The outline of drawRect reaches one pixel beyond the given width and height, so 1 is
            // taken off to keep it inside the control.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return;
    }
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), ColorToQColor(Color()));
    p.setPen(ColorToQColor(Enabled() ? TMerovanColors::ComboBorderColor() : clInactiveBorder));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Deletes both labels and makes new ones for texts that are not empty, provided there is a parent.
// Caption and position come from ArrangeLabels, so callers run that afterwards.
void TQuorCombo::MakeLabels() {
    delete lbTitle;
    lbTitle = nullptr;
    delete lbExtension;
    lbExtension = nullptr;
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (!FTitle.isEmpty()) {
        lbTitle = new TQuorWinTitleLabel(nullptr);
        lbTitle->SetParent(parent);
        lbTitle->SetFocusControl(this);
        lbTitle->SetFont(Font());
        lbTitle->SetFontColor(FTitleColor);
        lbTitle->SetVisible(Visible());
        lbTitle->setEnabled(Enabled());
        if (ControlStyleHook) ControlStyleHook(lbTitle);
    }
    if (!FExtension.isEmpty()) {
        lbExtension = new TQuorWinLabel(nullptr);
        lbExtension->SetParent(parent);
        lbExtension->SetFont(Font());
        lbExtension->SetVisible(Visible());
        lbExtension->setEnabled(Enabled());
        if (ControlStyleHook) ControlStyleHook(lbExtension);
    }
}

void TQuorCombo::ArrangeLabels() {
    if (lbExtension) {
        lbExtension->SetCaption(FExtension);
        lbExtension->SetLeft(Left() + Width() + 5);
        lbExtension->SetTop(Top() + Height() / 2 - lbExtension->Height() / 2);
    }
    if (lbTitle) {
        lbTitle->SetCaption(FTitle);
        lbTitle->SetCutTextLength(!FAutoTitleDist);
        if (FAutoTitleDist) {
            lbTitle->SetAutoSize(true);
            lbTitle->AdjustBounds();
            // In automatic mode the distance follows the title: a label 60 wide gives 65, which
            // leaves a gap of 5 before the combo.
            FTitleDist = lbTitle->Width() + 5;
        }
        const int d = DpiAware() ? FTitleDist : ScaleDpi(FTitleDist);
        if (!FAutoTitleDist) {
            lbTitle->SetAutoSize(false);
            // A fixed distance limits the label instead: 96 gives a label 91 wide, and a longer
            // title is cut.
            lbTitle->SetWidth(std::max(0, d - 5));
        }
        // In right-to-left layout the title stands on the other side. Subtracting its width from
        // the distance leaves the same gap of 5.
        if (IsProgramLanguageRightToLeft() && layoutDirection() == Qt::RightToLeft)
            lbTitle->SetLeft(Left() + Width() + d - lbTitle->Width());
        else
            lbTitle->SetLeft(Left() - d);
        lbTitle->SetTop(Top() + Height() / 2 - lbTitle->Height() / 2);
    } else if (FAutoTitleDist) {
        FTitleDist = 0;
    }
}

void TQuorCombo::SetTitle(const QString& value) {
    const bool had = !FTitle.isEmpty();
    FTitle = value;
    // The labels need remaking just when the title appears or disappears; a changed text is set by
    // ArrangeLabels.
    if (had != !value.isEmpty()) MakeLabels();
    ArrangeLabels();
    update();
}

void TQuorCombo::SetExtension(const QString& value) {
    const bool had = !FExtension.isEmpty();
    FExtension = value;
    if (had != !value.isEmpty()) MakeLabels();
    ArrangeLabels();
    update();
}

void TQuorCombo::SetTitleDist(int value) {
    FTitleDist = value;
    ArrangeLabels();
    update();
}

void TQuorCombo::SetAutoTitleDist(bool value) {
    FAutoTitleDist = value;
    ArrangeLabels();
    update();
}

void TQuorCombo::SetTitleColor(TColor value) {
    FTitleColor = value;
    if (lbTitle) lbTitle->SetFontColor(value);
}

QString TQuorCombo::GetPrevText() const { return FPrevText->Caption(); }

void TQuorCombo::SetPrevText(const QString& value) {
    FPrevText->SetCaption(value);
    if (!value.isEmpty()) FPrevText->AdjustBounds();
    ArrangeInner();
}

// Ties a control to the combo's Visible and Enabled state, now and on later changes through
// WndProc. The index runs from 1 to 5 and others are ignored; null empties the slot. The control
// is not owned, and Notification clears the slot when it is destroyed.
void TQuorCombo::SetConnectedControl(int index, TControl* control) {
    if (index < 1 || index > 5) return;
    TControl*& slot = FConnLabels[size_t(index - 1)];
    if (slot) RemoveFreeNotification(slot);
    slot = control;
    if (control) {
        FreeNotification(control);
        control->SetVisible(Visible());
        control->SetEnabled(Enabled());
    }
}

// The width up to the end of the extension, used to answer QM_CONTENTWIDTH: a combo of 150 with an
// extension of 20 gives 175. The title is not counted.
int TQuorCombo::OccupiedWidth() const {
    int w = Width();
    if (lbExtension && lbExtension->Visible()) w += 5 + lbExtension->Width();
    return w;
}

// ---- Bottom controls

void TQuorCombo::SetBottomControl(TQuorComboBottomControl* value) {
    if (value == FBottomControl) return;
    // Closing first takes the old control out of the drop-down's strip before it is replaced.
    if (FDropDownWnd) DropUp(true);
    if (FBottomControl) {
        RemoveFreeNotification(FBottomControl);
        DelBottomCont(FBottomControl);
    }
    FBottomControl = value;
    if (value) {
        FreeNotification(value);
        value->SetCombo(this);
        value->SetAutoSize(true);
        AddBottomCont(value);
    }
}

bool TQuorCombo::HasBottomCont(TControl* control) const {
    return std::find(FBottomConts.begin(), FBottomConts.end(), control) != FBottomConts.end();
}

TControl* TQuorCombo::AddBottomCont(TControl* control) {
    // Duplicates are ignored. The list does not own its controls; a new one appears in the
    // drop-down with the next ArrangeBottomConts.
    if (control && !HasBottomCont(control)) {
        FBottomConts.push_back(control);
        FreeNotification(control);
    }
    return control;
}

void TQuorCombo::DelBottomCont(TControl* control) {
    auto it = std::find(FBottomConts.begin(), FBottomConts.end(), control);
    if (it == FBottomConts.end()) return;
    FBottomConts.erase(it);
    // When closed there is nothing to take out, as DropUp has already removed the controls from
    // the strip.
    if (GetDroppedDown()) control->SetParent(nullptr);
}

TControl* TQuorCombo::GetBottomCont(int index) const {
    return index >= 0 && index < BottomContCount() ? FBottomConts[size_t(index)] : nullptr;
}

// Stacks the controls in the drop-down's bottom strip with 2 pixels between them. Two controls of
// height 20 stand at 2 and 24, and the strip becomes 48 high. It runs at opening and on each
// resize of the window; without a window it does nothing.
void TQuorCombo::ArrangeBottomConts() {
    if (!FDropDownWnd) return;
    TPanel* strip = FDropDownWnd->Bottom();
    int y = 2;
    for (TControl* c : FBottomConts) {
        c->SetParent(strip);
        c->SetBounds(2, y, c->Width(), c->Height());
        c->SetVisible(true);
        y += c->Height() + 2;
    }
    strip->SetHeight(FBottomConts.empty() ? 0 : y + 2);
    // Done last, once the strip has its final height. The 4 is the margin of 2 on both sides.
    for (TControl* c : FBottomConts) c->SetWidth(strip->ClientWidth() - 4);
}

// ---- Info block

void TQuorCombo::SetInfoSize(int value) {
    // Setting the size discards the old content, even for the same size. The new block starts
    // zeroed, and 0 or a negative size leaves no block at all.
    FInfoSize = std::max(0, value);
    FInfo.reset(FInfoSize > 0 ? new uint8_t[size_t(FInfoSize)]() : nullptr);
}

void TQuorCombo::SetInfo(const void* block) {
    // The caller's block must hold at least FInfoSize bytes, as the untyped pointer carries no
    // size to check. Without a block on either side nothing is copied.
    if (FInfo && block) std::memcpy(FInfo.get(), block, size_t(FInfoSize));
}

void TQuorCombo::GetInfo(void* block) const {
    if (FInfo && block) std::memcpy(block, FInfo.get(), size_t(FInfoSize));
}

void TQuorCombo::ClearInfo() {
    if (FInfo) std::memset(FInfo.get(), 0, size_t(FInfoSize));
}

// ---- Notifications and messages

void TQuorCombo::Notification(TComponent* component, TOperation operation) {
    TPanel::Notification(component, operation);
    if (operation != opRemove) return;
    // The component is being destroyed, so its address is compared here and nothing on it is
    // called.
    if (component == FBottomControl) FBottomControl = nullptr;
    if (component == fWrapper) fWrapper = nullptr;
    if (component == FPreview) FPreview = nullptr;
    FBottomConts.erase(std::remove(FBottomConts.begin(), FBottomConts.end(), component),
                       FBottomConts.end());
    for (TControl*& c : FConnLabels)
        if (c == component) c = nullptr;
}

void TQuorCombo::WndProc(TMessage& message) {
    switch (message.Msg) {
        case QM_OPENDROPDOWN:
            // Reset before opening, so that a later focus change can post the message again.
            DropDownMsgSended = false;
            // Tested again on arrival, because the focus may have moved on since the message was
            // posted.
            if (!GetDroppedDown() && ComboFocused() && isVisible()) {
                fInAutoDropDown = true;
                DropDown();
                fInAutoDropDown = false;
            }
            return;
        case QM_CLOSEDROPDOWN:
            // An LParam of 1 means abort, as the drop-down's OnCloseQuery posts it.
            DropUp(message.LParam == 1);
            return;
        case QM_NEXTFIELD:
            if (auto* form = dynamic_cast<TQuorSizedForm*>(window()))
                if (form->EnterInNextField()) form->FocusInNextField();
            return;
        case QM_CONTENTWIDTH:
            message.Result = OccupiedWidth();
            return;
        case QM_CONTENTHEIGHT:
            message.Result = Height();
            return;
        case CM_VISIBLECHANGED:
            // The base class goes first, so that the labels and connected controls copy the new
            // state.
            TPanel::WndProc(message);
            if (lbTitle) lbTitle->SetVisible(Visible());
            if (lbExtension) lbExtension->SetVisible(Visible());
            for (TControl* c : FConnLabels)
                if (c) c->SetVisible(Visible());
            return;
        case CM_ENABLEDCHANGED:
            TPanel::WndProc(message);
            // Asks IsEditable and not Enabled, so enabling a read-only combo leaves its button
            // disabled.
            if (FButton) FButton->SetEnabled(IsEditable());
            FEdit->SetEnabled(Enabled());
            if (lbTitle) lbTitle->setEnabled(Enabled());
            if (lbExtension) lbExtension->setEnabled(Enabled());
            for (TControl* c : FConnLabels)
                if (c) c->SetEnabled(Enabled());
            UpdateColors();
            return;
        case CM_COLORCHANGED:
            TPanel::WndProc(message);
            if (FEdit && FEdit->Color() != Color()) FEdit->SetColor(Color());
            if (XPStyle && FButton) FButton->SetColor(Color());
            update();
            return;
        case CM_FONTCHANGED:
            TPanel::WndProc(message);
            ArrangeInner();
            update();
            return;
        default:
            TPanel::WndProc(message);
    }
}

// ---- Focus

bool TQuorCombo::ComboFocused() const {
    // While another application is active nothing here counts as focused, which lets FocusWatch
    // close the list.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    if (FEdit->hasFocus()) return true;
    return FDropDownWnd && FDropDownWnd->WndFocused();
}

// Opens through a posted message, so the focus change can finish first. SetFocus and DoEnterCombo
// can both come here for one change; the flag keeps the second from posting again.
void TQuorCombo::PostAutoDropDown() {
    if (FAutoDropDown && !GetDroppedDown() && !DropDownMsgSended) {
        DropDownMsgSended = true;
        PostMessage(this, QM_OPENDROPDOWN);
    }
}

void TQuorCombo::SetFocus() {
    if (!IsControlEnabledDeep(this)) {
        if (DesignWarnings)
            ShowMessageDlg(Name() + QStringLiteral(" kann nicht fokussiert werden, da nicht "
                                                   "visible/enabled."),
                           int(mtError));
        return;
    }
    // Comes before the CanFocus test, since a hidden control cannot take the focus.
    if (!IsControlVisibleDeep(this)) ShowAndFocusControl(this, false);
    if (FEdit->CanFocus()) FEdit->setFocus(Qt::OtherFocusReason);
    PostAutoDropDown();
}

void TQuorCombo::DoEnterCombo() {
    if (!FEdit->hasFocus() && FEdit->CanFocus()) FEdit->setFocus(Qt::OtherFocusReason);
    PostAutoDropDown();
}

void TQuorCombo::EditExit() {
    if (GetDroppedDown()) {
        TForm* form = GetParentForm(this);
        // If the form's focus is on a button, or there is no form, the choice is aborted; moving
        // to another field accepts it. DoExitCombo follows, so OnExit finds the list closed.
        DropUp(!form || IsButton(form->focusWidget()));
    }
    DoExitCombo();
}

void TQuorCombo::DoExitCombo() {
    LogExit();
    if (OnExit) OnExit(this);
}

void TQuorCombo::LogExit() {
    QStringList parts;
    // A combo showing Berlin logs "Berlin / Exit", an empty one just "Exit". The title is added as
    // the place when the combo has no name to identify it.
    if (!FEdit->Text().isEmpty()) parts << FEdit->Text();
    parts << QStringLiteral("Exit");
    QString place;
    if (Name().isEmpty() && !FTitle.isEmpty())
        place = QStringLiteral("Title: \"") + FTitle + QLatin1Char('"');
    LogControlAction(this, parts.join(QStringLiteral(" / ")), place);
}

bool TQuorCombo::CheckValueEntered() {
    if (FNoValueExit || !GetText().isEmpty()) return true;
    MessageDlgEx(TranslateText(QStringLiteral("Bitte geben Sie einen Wert ein!"), 99, 10255),
                 mtConfirmation, TMsgDlgButtons{mbOK}, 0, mbOK);
    return false;
}

// Runs every 10 milliseconds while the list is open and aborts it once the focus is neither in the
// edit nor in the drop-down's windows. DontDropUp suspends the check, for example while an
// OnDropDown handler shows a dialog.
void TQuorCombo::FocusWatch() {
    if (DontDropUp || !FAppEvnts || !FAppEvnts->OnMessage) return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || !ComboFocused())
        DropUp(true);
}

// ---- Input

void TQuorCombo::EditClick() {
    // Harmless on an open list, since DropDown returns when there is a window already.
    if (fDropDownOnEditClicked) DropDown();
    if (fDoSelectAllOnClick) FEdit->selectAll();
}

void TQuorCombo::EditDblClick() {
    // The first click of a double click may have opened the list, so it is not closed within the
    // double-click interval. Opened at 1000 with an interval of 400, a double click at 1200 leaves
    // it open and clears the time; the next one at 5000 compares with 0 and closes it.
    if (TickCount() - fDropDownTime > uint32_t(QApplication::doubleClickInterval()))
        DropUp(false);
    else
        fDropDownTime = 0;
}

void TQuorCombo::ButtonClick() {
    if (FDropDownWnd) {
        DropUp(false);
    } else {
        DropDown();
        if (FEdit->CanFocus()) FEdit->setFocus(Qt::OtherFocusReason);
    }
}

bool TQuorCombo::HasItemImages() const { return OnNeedItemImage || OnNeedItemImageList; }

bool TQuorCombo::GetDroppedDown() const { return FDropDownWnd && FDropDownWnd->DroppedDown(); }

void TQuorCombo::DoMouseWheel(TObject*, TShiftState, int, QPoint, bool&) {}

void TQuorCombo::EditKeyPress(int& Key) {
    // The owner's handler sees the key first and may replace it or set it to 0.
    if (OnKeyPress) OnKeyPress(this, Key);
    if (Key == VK_RETURN) {
        if (GetDroppedDown()) {
            DropUp(false);
            auto* form = dynamic_cast<TQuorSizedForm*>(window());
            // Enter has done its work by closing the list. It is passed on when the form uses
            // Enter to move to the next field, or is no TQuorSizedForm.
            if (form && !form->EnterInNextField()) Key = 0;
        }
    } else if (Key == VK_ESCAPE) {
        // With the list closed Esc is left untouched, so it stays available to the form.
        if (GetDroppedDown()) {
            DropUp(true);
            Key = 0;
        }
    } else if (Key == VK_TAB) {
        Key = 0;
    }
}

void TQuorCombo::EditKeyDown(int& Key, TShiftState) {
    // Accepts before Tab moves the focus. Otherwise EditExit would decide, and abort when a button
    // comes next.
    if (Key == VK_TAB && GetDroppedDown()) DropUp(false);
}

void TQuorCombo::Change() {
    if (OnChange) OnChange(this);
}

void TQuorCombo::DoDropDown() {
    // The former value is put back instead of false, so a suspension that was already in force
    // outlasts the handler.
    const bool was = DontDropUp;
    DontDropUp = true;
    if (OnDropDown) OnDropDown(this);
    DontDropUp = was;
}

void TQuorCombo::DoDropUp(bool Abort) {
    if (OnDropUp) OnDropUp(this);
    if (OnDropUpEx) OnDropUpEx(this, Abort);
}

void TQuorCombo::DropDownWndDropUp(bool Abort) {
    // WndDropUp clears the window's open state before it calls back, so a closing that began in
    // DropUp ends here. What passes this test is a closing that the window itself started.
    if (!FDropDownWnd || !FDropDownWnd->DroppedDown()) return;
    if (!Abort) DoUpdateText();
    DropUp(Abort);
}

void TQuorCombo::DropDownWndSelect() { DoUpdateText(); }

QPoint TQuorCombo::ScreenTopLeft() const { return mapToGlobal(QPoint(0, 0)); }

// ---- Opening and closing

void TQuorCombo::DropDown() {
    // Nothing happens while a window exists, while an opening is in progress (a handler below may
    // call this again) or when read-only.
    if (FDropDownWnd || fInDropDown || FReadonly) return;
    if (gOpenCombo && gOpenCombo != this) {
        gOpenCombo->DropUp(true);
        // Closing the other combo runs its handlers, and one of them may have opened this combo in
        // the meantime.
        if (FDropDownWnd) return;
    }
    struct TGuard {
        // The destructor resets the flag on each way out, including the early returns and an
        // exception.
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{fInDropDown};
    fInDropDown = true;

    fDropDownTime = TickCount();
    if (OnBeforeDropDown) OnBeforeDropDown(this);
    gOpenCombo = this;

    TForm* form = GetParentForm(this);
    fParentStayOnTop = form && IsStayOnTop(form);
    fParentsStayOnTop.clear();
    if (fParentStayOnTop) {
        // The active parent form heads the screen's form list: every other one comes after.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TForm*>(top); f && f != form && IsStayOnTop(f)) {
                // Other forms that stay on top would cover the list. They lose the hint while it
                // is open and are remembered as guarded pointers, since one may be destroyed
                // before RestoreParentForm.
                fParentsStayOnTop.emplace_back(f);
                SetStayOnTop(f, false);
            }
    }

    // Fired before the window is created, so a handler can still change what the window will show.
    DoDropDown();
    {
        // The window stands where the combo puts it, never centred on the main form.
        KeepNewFormPosition = true;
        struct TRestore {
            ~TRestore() { KeepNewFormPosition = false; }
        } restore;
        CreateDropDownWnd();
    }
    if (!FDropDownWnd) {
        // No window was made, so the claim as open combo and the changes to the forms are taken
        // back.
        if (gOpenCombo == this) gOpenCombo = nullptr;
        RestoreParentForm();
        return;
    }
    TQuorComboDropdownWnd* wnd = FDropDownWnd;
    if (fParentStayOnTop) {
        // The parent hands its stay-on-top state to the drop-down, which then stands above it.
        SetStayOnTop(form, false);
        wnd->SetStaysOnTop(true);
    }
    wnd->SetCaption(FDropDownCaption);
    wnd->OnResize = [this](TObject*) { ArrangeBottomConts(); };
    ArrangeBottomConts();
    wnd->OnDropUpWnd = [this](TObject*, bool abort) { DropDownWndDropUp(abort); };
    wnd->OnSelectWnd = [this](TObject*) { DropDownWndSelect(); };
    wnd->OnCloseQuery = [this] {
        // Refuses the close and posts an abort instead, so the window is not destroyed from within
        // its own close event.
        PostMessage(this, QM_CLOSEDROPDOWN, 0, 1);
        return false;
    };

    QPoint p = ScreenTopLeft();
    // -1 means the coordinate is not set and the combo's own position is used.
    if (FDropdownLeft != -1) p.setX(FDropdownLeft);
    if (FDropDownTop != -1) p.setY(FDropDownTop);
    // With an enabled edit the window opens without activation, so typing goes on in the edit. The
    // flag is needed for showing alone and is reset afterwards.
    wnd->SetDontActivate(IsControlEnabledDeep(FEdit));
    // Without a set position the window drops below the combo and is at least as wide; otherwise
    // it appears at that point in its own width.
    if (FDropdownLeft == -1 && FDropDownTop == -1)
        wnd->WndDropDownAt(QRect(p, size()), std::max(Width(), wnd->Width()), true,
                           FDropDownHeight);
    else
        wnd->WndDropDownAtPos(p, wnd->Width(), true, FDropDownHeight);
    // Showing the window runs handlers. If FDropDownWnd changed meanwhile, wnd may be gone and
    // must not be used.
    if (FDropDownWnd != wnd) return;
    const bool keepFocus = wnd->DontActivate();
    wnd->SetDontActivate(false);
    if (keepFocus && FEdit->CanFocus()) FEdit->setFocus(Qt::OtherFocusReason);

    if (!FTimer) {
        FTimer = new TTimer(this);
        FTimer->SetInterval(10);
    }
    FTimer->SetOnTimer([this](TObject*) { FocusWatch(); });
    FTimer->SetEnabled(true);
    if (!FAppEvnts) FAppEvnts = new TApplicationEvents(this);
    FAppEvnts->OnMessage = [this](TMsg& msg, bool& handled) { AppMessage(msg, handled); };
    if (form) {
        // An earlier form gets its handler back before the next one is saved. Otherwise
        // OldFormClose could end up holding our own handler, which would call itself.
        if (auto* previous = dynamic_cast<TForm*>(fClosingForm.data()))
            previous->OnClose = OldFormClose;
        OldFormClose = form->OnClose;
        fClosingForm = form;
        form->OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    }
    UpdateButtonGlyphs();
    // Set last: DropUp ignores a window without this tag, so it is not torn down while still being
    // set up.
    wnd->SetTag(kDropDownOpenedTag);
}

// Gives the forms back their OnClose handler and stay-on-top hints. A second call finds the
// remembered state cleared and changes nothing.
void TQuorCombo::RestoreParentForm() {
    // A form that is going (its form part gone already) keeps nothing of ours.
    if (auto* closing = dynamic_cast<TForm*>(fClosingForm.data())) {
        // Put back as a copy: the handler running now may be ours.
        auto old = OldFormClose;
        closing->OnClose = old;
    }
    fClosingForm = nullptr;
    OldFormClose = nullptr;
    if (fParentStayOnTop) {
        for (const QPointer<QWidget>& f : fParentsStayOnTop)
            if (f) SetStayOnTop(f, true);
        // Comes after the other forms, because SetStayOnTop also raises the window and the combo's
        // own form should end in front.
        if (TForm* form = GetParentForm(this)) SetStayOnTop(form, true);
        fParentsStayOnTop.clear();
    }
    fParentStayOnTop = false;
}

void TQuorCombo::DropUp(bool Abort) {
    // The tag also stops nested calls: it is cleared below before any closing handler of the
    // window runs.
    if (!FDropDownWnd || FDropDownWnd->Tag() != kDropDownOpenedTag) return;
    TQuorComboDropdownWnd* wnd = FDropDownWnd;
    if (gOpenCombo == this) gOpenCombo = nullptr;
    RestoreParentForm();
    if (FAppEvnts) FAppEvnts->OnMessage = nullptr;
    if (FTimer) FTimer->SetEnabled(false);
    wnd->SetTag(0);
    wnd->WndDropUp(Abort);
    // Taken out before the window is destroyed, as Qt would delete them along with their parent.
    for (TControl* c : FBottomConts) {
        c->SetVisible(false);
        c->SetParent(nullptr);
    }
    if (FEdit->hasFocus() && FEdit->CanFocus()) FEdit->setFocus(Qt::OtherFocusReason);
    // The window still exists here, so an override can read from it.
    AfterDropUp();
    FDropDownWnd = nullptr;
    wnd->hide();
    // One of the window's own methods is still running further up the call stack, so its deletion
    // waits for the event loop.
    if (wnd->fBusy > 0)
        wnd->deleteLater();
    else
        delete wnd;
    UpdateButtonGlyphs();
    // Last of all, so the owner's handlers find a closed combo and may open it again.
    DoDropUp(Abort);
}

void TQuorCombo::FormClose(TObject* sender, TCloseAction& action) {
    if (OldFormClose) {
        // Called through a copy, since the handler may close the list, and that clears
        // OldFormClose while it runs.
        auto old = OldFormClose;
        old(sender, action);
    }
    // The form goes: OnDropUp stays silent for this closing, OnDropUpEx still hears it.
    const TNotifyEvent onDropUp = OnDropUp;
    OnDropUp = nullptr;
    DropUp(true);
    OnDropUp = onDropUp;
}

void TQuorCombo::AppMessage(TMsg& msg, bool& handled) {
    if (!FDropDownWnd) return;
    switch (msg.message) {
        case WM_NCLBUTTONDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            QPoint p = QCursor::pos();
            // The position of the press is preferred, as the cursor may have moved since.
            if (msg.event && (msg.event->type() == QEvent::MouseButtonPress ||
                              msg.event->type() == QEvent::NonClientAreaMouseButtonPress))
                p = static_cast<QMouseEvent*>(msg.event)->globalPosition().toPoint();
            // Presses on the combo are left to its own click handlers. Closing here would make
            // ButtonClick open the list again at once.
            if (QRect(ScreenTopLeft(), size()).contains(p) ||
                FDropDownWnd->ContainsScreenPoint(p.x(), p.y()))
                return;
            TForm* form = GetParentForm(this);
            // A press on the window frame aborts, as does focus on a button or a missing form. The
            // event may overrule this, and the press itself still reaches its target because
            // handled stays untouched.
            bool abort = msg.message == WM_NCLBUTTONDOWN || !form || IsButton(form->focusWidget());
            if (OnBeforeDropupBecauseOfMouseDown) OnBeforeDropupBecauseOfMouseDown(this, abort);
            DropUp(abort);
            return;
        }
        case WM_MOUSEWHEEL: {
            auto* w = qobject_cast<QWidget*>(msg.hwnd);
            // Wheel messages count when they go to the combo's own window; those for the drop-down
            // are left to it.
            if (!w || w->window() != window() || !msg.event) return;
            auto* we = static_cast<QWheelEvent*>(msg.event);
            bool wheelHandled = false;
            DoMouseWheel(this, ShiftStateFromQt(we->modifiers(), we->buttons()),
                         we->angleDelta().y(), we->globalPosition().toPoint(), wheelHandled);
            if (wheelHandled) handled = true;
            return;
        }
        default:
            return;
    }
}

// ---- TQuorComboDropdownWnd -----------------------------------------------------------------

TQuorComboDropdownWnd::TQuorComboDropdownWnd(TQuorCombo* ACombo)
    : TQuorForm(nullptr), FCombo(ACombo) {
    SetESCAbort(true);
    SetKeyPreview(true);
    SetBorderStyle(bsNone);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    OnClose = [this](TObject*, TCloseAction&) { DoDropUp(true); };

    fBottom = new TPanel(this);
    fBottom->SetParent(this);
    fBottom->SetBevelOuter(bvNone);
    fBottom->SetColor(Color());
    fBottom->setFrameStyle(QFrame::Box | QFrame::Plain);
    fBottom->SetAlign(alBottom);
    fBottom->SetHeight(0);

    fPreviewGb = new TPanel(this);
    fPreviewGb->SetParent(this);
    fPreviewGb->SetBevelOuter(bvNone);
    fPreviewGb->SetAlign(alBottom);
    fPreviewGb->SetHeight(0);
}

TQuorComboDropdownWnd::~TQuorComboDropdownWnd() {
    delete FPreviewForm;
    FPreviewForm = nullptr;
}

void TQuorComboDropdownWnd::DoDropDown() {
    if (OnDropDownWnd) OnDropDownWnd(this);
}

void TQuorComboDropdownWnd::DoDropUp(bool Abort) {
    if (OnDropUpWnd) OnDropUpWnd(this, Abort);
}

void TQuorComboDropdownWnd::DoSelect() {
    if (OnSelectWnd) OnSelectWnd(this);
}

bool TQuorComboDropdownWnd::ContainsScreenPoint(int X, int Y) const {
    const QPoint p(X, Y);
    if (frameGeometry().contains(p)) return true;
    // The floating preview belongs to the list, so a press on it does not close the list as a
    // press outside would.
    return FPreviewForm && FPreviewForm->isVisible() && FPreviewForm->frameGeometry().contains(p);
}

void TQuorComboDropdownWnd::WndDropDownAtPos(QPoint Pos, int AWidth, bool DoShow, int AHeight) {
    if (fDroppedDown) return;
    // Set before the handler and the showing, so a repeated call in between returns at once.
    fDroppedDown = true;
    SetBounds(Pos.x(), Pos.y(), AWidth, AHeight);
    DoDropDown();
    if (DoShow) ShowDropDown();
}

void TQuorComboDropdownWnd::WndDropDownAt(const QRect& Rect, int AWidth, bool DoShow, int AHeight) {
    // Adds the height to the top because QRect::bottom() is one less: a top of 100 and a height of
    // 21 give 121, directly below the combo.
    WndDropDownAtPos(QPoint(Rect.left(), Rect.top() + Rect.height()), AWidth, DoShow, AHeight);
}

void TQuorComboDropdownWnd::WndDropUp(bool Abort) {
    if (!fDroppedDown) return;
    fDroppedDown = false;
    DoDropUp(Abort);
    hide();
    if (FPreviewForm && FPreviewForm->isVisible()) FPreviewForm->hide();
}

bool TQuorComboDropdownWnd::WndFocused() const {
    QWidget* active = Screen->ActiveForm();
    if (!active) return false;
    if (active == this) return true;
    // The service menu and the preview form are separate windows. Without counting them,
    // FocusWatch would close the list as soon as one became active.
    if (ServiceMenuForm && active == ServiceMenuForm) return true;
    return FPreviewForm && active == FPreviewForm;
}

void TQuorComboDropdownWnd::ShowDropDown() {
    if (!isVisible()) {
        Qt::WindowFlags f = Qt::Tool | Qt::FramelessWindowHint;
        if (fDontActivate) f |= Qt::WindowDoesNotAcceptFocus;
        if (fStayOnTop) f |= Qt::WindowStaysOnTopHint;
        // Changing the window flags can recreate the native window, so the geometry is saved and
        // set again afterwards.
        const QRect r = geometry();
        setWindowFlags(f);
        setAttribute(Qt::WA_ShowWithoutActivating, fDontActivate);
        setGeometry(r);
        // A child of the combo's window for the window system: it stacks above it, and a
        // modal form does not block it.
        if (FCombo) KeepWithWindow(this, FCombo->window());
    }
    // Handlers run by Show may close the list. While fBusy is above 0, DropUp postpones the
    // deletion, so the lines below still have a valid object.
    ++fBusy;
    CallHandler([this] { Show(); });
    --fBusy;
    // The stay-on-top request goes to the live window, as the window manager sees it.
    if (QWindow* h = windowHandle()) h->setFlag(Qt::WindowStaysOnTopHint, fStayOnTop);
    RaiseWindow(this);
    if (!fDontActivate)
        ForceForegroundWindow(this);
    else if (FCombo)
        KeepActivation(FCombo->window());
}

bool TQuorComboDropdownWnd::StaysOnTop() const { return IsStayOnTop(this); }

void TQuorComboDropdownWnd::SetStaysOnTop(bool value) {
    // Remembered as well, because ShowDropDown builds the window flags anew.
    fStayOnTop = value;
    SetStayOnTop(this, value);
}

void TQuorComboDropdownWnd::KeyPress(int& key) {
    ++fBusy;
    TQuorForm::KeyPress(key);
    --fBusy;
    // Enter has been handled by the window; for tool-window combos it goes no further.
    if (key == VK_RETURN && FCombo && FCombo->ToolWindow()) key = 0;
}

void TQuorComboDropdownWnd::closeEvent(QCloseEvent* e) {
    // The handler installed by the combo refuses each close and posts an abort, so such a close
    // ends here.
    if (OnCloseQuery && !OnCloseQuery()) {
        e->ignore();
        return;
    }
    ++fBusy;
    TQuorForm::closeEvent(e);
    --fBusy;
}

void TQuorComboDropdownWnd::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    ++fBusy;
    TQuorForm::MouseDown(button, shift, x, y);
    // A press a child left unused comes up here too: only the bare surface closes.
    if (!childAt(x, y)) DoDropUp(true);
    --fBusy;
}
