/*
 * Runs the button bar at the bottom of a form. SetAutoButtons creates and deletes the standard
 * buttons to match a set, CalcWidths sizes them from caption and glyph, and ArrangeButtons places
 * them together with foreign "custom" buttons, mirrored on right-to-left forms. Changes of size,
 * alignment, content control or caption lead back to ArrangeButtons, which recomputes positions
 * from stored values. A click goes through ButtonClick to the handler in fEvents, and CheckEnabled
 * derives from those handlers which buttons are usable. The style overrides the top line, fixed
 * height and colour settings, so their setters consult it first.
 */
#include "ui/forms/QuorBottomPanel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winobj.h"

// Order along the bar in reading direction. SetAutoButtons walks this array to create and delete,
// so a button missing here would never appear.
const std::array<TQuorBottomButton, kBottomButtonCount> kBottomLayoutOrder = {
    bbNotes, bbUndo,     bbLast,  bbNext,      bbMainMenu,  bbProgExit, bbSettings,
    bbHelp,  bbIAChange, bbPrint, bbSmallLast, bbSmallNext, bbClose};
// The Tab key follows its own order, starting at bbNext rather than at the edge of the bar. It has
// to name the same buttons as the layout order.
const std::array<TQuorBottomButton, kBottomButtonCount> kBottomTabOrder = {
    bbNext, bbMainMenu, bbSmallNext, bbSmallLast, bbProgExit, bbClose, bbSettings,
    bbHelp, bbIAChange, bbPrint,     bbLast,      bbNotes,    bbUndo};

namespace {

QPixmap BarBitmap(const char* name) {
    return TransparentResourceGlyph(QStringLiteral("BOTTOMPANEL_") + QLatin1String(name));
}

// An accelerator in front when the translation has none.
QString WithAccelerator(const QString& text) {
    // An ampersand at any position counts: "Sch&ließen" stays as it is, "Weiter" becomes
    // "&Weiter".
    return text.contains(QLatin1Char('&')) ? text : QLatin1Char('&') + text;
}

// Scales each colour byte by 177/255 with rounding: 255 becomes 177, 128 becomes 89, 0 stays 0. It
// works on the plain bytes, so system colours have to go through ColorToRGB first.
TColor Darker(TColor c) {
    const auto part = [c](int shift) {
        return int(std::lround(((c >> shift) & 0xFF) * 177 / 255.0));
    };
    return TColor(part(0) | (part(8) << 8) | (part(16) << 16));
}

// These buttons start at the leading edge of the bar; the others form one block that follows
// fAlignment.
bool IsLeftGroup(TQuorBottomButton b) { return b == bbSettings || b == bbHelp || b == bbIAChange; }

}  // namespace

// Fills captions and hints before any button exists; SetAutoButtons reads them when it creates
// one. Buttons given only a hint here show just their glyph unless a caption is set.
TQuorBottomPanelV2::TQuorBottomPanelV2(TComponent* owner) : TQuorCustomPanelBase(owner) {
    SetBevelOuter(bvNone);
    SetAlign(alBottom);
    fCaptions[bbLast] = WithAccelerator(TranslateText(QStringLiteral("&Zurück"), 99, 10771));
    fCaptions[bbNext] = WithAccelerator(TranslateText(QStringLiteral("&Weiter"), 99, 10772));
    fCaptions[bbClose] = TranslateText(QStringLiteral("Sch&ließen"), 99, 10777);
    fCaptions[bbProgExit] = TranslateText(QStringLiteral("Programm beenden"), 99, 10774);
    fCaptions[bbNotes] = TranslateText(QStringLiteral("Notizen"), 99, 16324);
    fHints[bbSettings] = TranslateText(QStringLiteral("Einstellungen"), 99, 15871);
    fHints[bbIAChange] = TranslateText(QStringLiteral("Innen/Außen tauschen"), 99, 15872);
    fHints[bbHelp] = TranslateText(QStringLiteral("Hilfe"), 99, 15873);
}

TQuorBottomPanelV2::~TQuorBottomPanelV2() {
    // The watches use the panel as context, so Qt would drop them only in the QObject destructor.
    // A content control dying before that would call SetContentControl on a panel whose own
    // members are already gone.
    for (auto& c : fContentWatch) QObject::disconnect(c);
}

bool TQuorBottomPanelV2::IsStandard(TButton* b) const {
    return std::find(fButtons.begin(), fButtons.end(), b) != fButtons.end();
}

// Works on the difference: buttons no longer in the set are deleted, existing ones stay untouched,
// and missing ones are built from the stored captions and hints.
void TQuorBottomPanelV2::SetAutoButtons(TQuorBottomButtons buttons) {
    if (buttons == fAutoButtons) return;
    fAutoButtons = buttons;
    const bool rtl = IsRightToLeftForm(this);
    bool changed = false;
    for (TQuorBottomButton b : kBottomLayoutOrder) {
        if (!buttons.Contains(b)) {
            if (fButtons[b]) {
                delete fButtons[b];
                fButtons[b] = nullptr;
                changed = true;
            }
            continue;
        }
        if (fButtons[b]) continue;
        auto* btn = new TQuorWinBitBtn(nullptr);
        QString caption = fCaptions[b];
        // Without a caption of its own the main menu button borrows the one of bbClose; fCaptions
        // itself stays empty.
        if (b == bbMainMenu && caption.isEmpty()) caption = fCaptions[bbClose];
        btn->SetCaption(caption);
        btn->SetHint(fHints[b]);
        btn->SetShowHint(!fHints[b].isEmpty());
        QPixmap glyph;
        bool glyphRight = false;
        // Number of pictures side by side in the bitmap. Only the first is used, so with 2 a
        // bitmap 40 wide gives an icon 20 wide.
        int images = 1;
        switch (b) {
            case bbLast:
                // On a right-to-left form back and next swap both their arrows and the side of the
                // glyph, so that each arrow still points outwards.
                glyph = BarBitmap(rtl ? "NEXT" : "LAST");
                glyphRight = rtl;
                break;
            case bbNext:
                glyph = BarBitmap(rtl ? "LAST" : "NEXT");
                glyphRight = !rtl;
                break;
            case bbSettings:
                glyph = BarBitmap("SETTINGS");
                break;
            case bbHelp:
                glyph = BarBitmap("HELP");
                break;
            case bbPrint:
                glyph = BarBitmap("PRINT");
                break;
            case bbUndo:
                glyph = BarBitmap("UNDO");
                break;
            case bbIAChange: {
                glyph = BarBitmap("IACHANGE");
                QPainter p(&glyph);
                QFont f = btn->font();
                f.setBold(true);
                p.setFont(f);
                const int ascent = QFontMetrics(f).ascent();
                // drawText takes the baseline, so adding the ascent makes 1 and 5 the upper edges
                // of the letters. The painter ends with this block, before the pixmap is copied
                // below.
                p.drawText(0, 1 + ascent, TranslateText(QStringLiteral("I"), 99, 16359));
                p.drawText(20, 5 + ascent, TranslateText(QStringLiteral("A"), 99, 16360));
                break;
            }
            case bbSmallLast:
            case bbSmallNext:
                // The comparison with rtl swaps the pair: bbSmallLast gets SMALLLAST on a
                // left-to-right form and SMALLNEXT on a right-to-left one.
                glyph = BarBitmap((b == bbSmallLast) != rtl ? "SMALLLAST" : "SMALLNEXT");
                images = 2;
                break;
            default:
                break;
        }
        if (!glyph.isNull()) {
            const QPixmap first = glyph.copy(0, 0, glyph.width() / images, glyph.height());
            btn->setIcon(QIcon(first));
            btn->setIconSize(first.size());
            // Hands the width to CalcWidths, where a button without this property counts as having
            // no glyph.
            btn->setProperty("karvellGlyphWidth", first.width());
            // The glyph's side is the button's own, whatever the form reads.
            btn->setLayoutDirection(glyphRight ? Qt::RightToLeft : Qt::LeftToRight);
        }
        btn->SetParent(this);
        btn->SetTag(int(b));
        btn->OnClick = [this, b](TObject*) { ButtonClick(b); };
        // Qt keeps a child hidden when it is added to a parent that is already visible, hence the
        // explicit show.
        btn->show();
        fButtons[b] = btn;
        changed = true;
    }
    // Renumbers all existing buttons from 0, so that added and deleted ones leave no gaps.
    int order = 0;
    for (TQuorBottomButton b : kBottomTabOrder)
        if (fButtons[b]) fButtons[b]->SetTabOrder(order++);
    // The first of these that exists becomes the active button; if there is none, fActiveButton is
    // left alone.
    for (TQuorBottomButton b : {bbNext, bbSmallNext, bbMainMenu, bbClose})
        if (fButtons[b]) {
            fActiveButton = b;
            break;
        }
    if (changed) CalcWidths();
    CheckEnabled();
    update();
}

void TQuorBottomPanelV2::SetButtonCaption(TQuorBottomButton b, const QString& value) {
    // The caption is kept even when the button does not exist yet, and is used once it is created.
    if (fCaptions[b] == value) return;
    fCaptions[b] = value;
    if (fButtons[b]) {
        fButtons[b]->SetCaption(value);
        CalcWidths();
    }
}

void TQuorBottomPanelV2::CalcWidths() {
    for (int i = 0; i < kBottomButtonCount; ++i) {
        TQuorWinBitBtn* btn = fButtons[i];
        if (!btn) continue;
        const QFontMetrics fm(btn->font());
        // Text plus 10, but never narrower than high; a glyph then adds its width. Unscaled, a
        // text of 50 with a glyph of 16 gives 76, which the minimum of 103 raises again for bbLast
        // and bbNext.
        int w = std::max(fm.horizontalAdvance(StripPrefix(btn->Caption())) + ScaleDpi(10),
                         btn->Height());
        const int glyphWidth = btn->property("karvellGlyphWidth").toInt();
        if (glyphWidth > 0) w = std::max(w + glyphWidth, btn->Height());
        if (i == bbLast || i == bbNext || (i == bbClose && fStyle == obpsWizard))
            w = std::max(w, ScaleDpi(103));
        btn->SetBounds(btn->Left(), btn->Top(), w, btn->Height());
    }
    ArrangeButtons();
}

// The argument is not needed: ArrangeButtons reads the direction from the form and computes
// mirrored positions itself, so flipping the children as well would mirror them twice.
void TQuorBottomPanelV2::FlipChildren(bool) { ArrangeButtons(); }

int TQuorBottomPanelV2::SpaceAfter(TQuorBottomButton b) const {
    // bbLast and bbNext are neighbours in the layout order and form a pair, so the small gap
    // applies only while bbNext is in the set.
    return b == bbLast && fAutoButtons.Contains(bbNext) ? fBtnSpaceSmall : fBtnSpaceBig;
}

void TQuorBottomPanelV2::ArrangeButtons() {
    const bool rtl = IsRightToLeftForm(this);
    const int clientWidth = ClientWidth();
    auto edgeOf = [this](TControl* c, bool right) {
        // The control's edge in this panel's coordinates, through the form they share.
        QWidget* cw = c->Widget();
        // mapTo needs an ancestor of the control, so a content control has to live in the same
        // window as the panel.
        const QPoint p = cw->mapTo(window(), QPoint(right ? cw->width() : 0, 0));
        return mapFrom(window(), p).x();
    };
    // R and L bound the usable strip. A content control takes precedence, then a margin other than
    // 0, then 11 scaled pixels; 0 therefore means "no margin set", not "flush with the edge".
    int R = fContentControl[1]         ? edgeOf(fContentControl[1], false)
            : fContentMarginRight != 0 ? Width() - fContentMarginRight
                                       : Width() - ScaleDpi(11);
    int L = fContentControl[0]        ? edgeOf(fContentControl[0], true)
            : fContentMarginLeft != 0 ? fContentMarginLeft
                                      : ScaleDpi(11);
    auto place = [&](TQuorBottomButton b, int& p) {
        TQuorWinBitBtn* btn = fButtons[b];
        int w = std::max(btn->Width(), btn->Height());
        // p counts from the leading edge in both directions. With a client width of 600, a button
        // of 100 at p = 11 lands at 11, or at 489 when mirrored.
        const int left = rtl ? clientWidth - w - p : p;
        btn->SetBounds(left, btn->Top(), w, btn->Height());
        p += w + SpaceAfter(b);
    };
    // Moves L past the left group, so whatever starts at L below comes after it.
    for (TQuorBottomButton b : kBottomLayoutOrder)
        if (IsLeftGroup(b) && fButtons[b]) place(b, L);
    int W = 0;
    if (fAlignment != TBarAlignment::taLeftJustify) {
        int last = 0;
        for (TQuorBottomButton b : kBottomLayoutOrder)
            if (!IsLeftGroup(b) && fButtons[b]) {
                W += std::max(fButtons[b]->Width(), fButtons[b]->Height()) + SpaceAfter(b);
                last = SpaceAfter(b);
            }
        // The block ends with its last button, so the gap added after that one is taken off again.
        W -= last;
    }
    // Centring uses the middle of the whole bar, not the middle between L and R.
    int x = fAlignment == TBarAlignment::taLeftJustify    ? L
            : fAlignment == TBarAlignment::taRightJustify ? R - W
                                                          : clientWidth / 2 - W / 2;
    if (!fCustomButtons.empty() && fArrangeCustomButtons) {
        const TCustomBtnItem& first = fCustomButtons.front();
        const TCustomBtnItem& last = fCustomButtons.back();
        // Custom buttons move as one group that keeps its inner distances. With recorded positions
        // 20 and 110 and a last width of 80 the span is 170; a firstLeft of 11 gives the offset -9
        // and the positions 11 and 101. Starting from the recorded Left, not the current one,
        // keeps repeated calls from drifting.
        const int span = last.Left + last.Btn->Width() - first.Left;
        int firstLeft = L;
        switch (fAlignmentCustomButtons) {
            case TBarAlignment::taLeftJustify:
                firstLeft = L;
                break;
            case TBarAlignment::taRightJustify:
                // W is 0 when there is no standard block to stay clear of, and also when that
                // block is left-justified; the free strip then reaches to R.
                firstLeft = (W != 0 ? x - fBtnSpaceBig : R) - span;
                break;
            case TBarAlignment::taCenter:
                firstLeft = W != 0 ? L + ((x - L) - span) / 2 : L + ((R - L) - span) / 2;
                break;
        }
        const int offset = firstLeft - first.Left;
        for (const TCustomBtnItem& item : fCustomButtons)
            item.Btn->SetBounds(item.Left + offset, item.Btn->Top(), item.Btn->Width(),
                                item.Btn->Height());
        // A left-justified standard block starts behind the custom buttons instead of on top of
        // them.
        if (fAlignment == TBarAlignment::taLeftJustify)
            x = last.Btn->Left() + last.Btn->Width() + fBtnSpaceBig;
    }
    for (TQuorBottomButton b : kBottomLayoutOrder)
        if (fButtons[b]) {
            const int H = fButtons[b]->Height();
            // The first standard button found sets height and top for all child buttons of this
            // class, custom ones included. In a bar 34 high with buttons of 25 the top is 5 with
            // the top line and 4 without.
            const int top = fTopLine ? (Height() - H - 1) / 2 + 1 : (Height() - H) / 2;
            for (QObject* o : children())
                if (auto* btn = dynamic_cast<TQuorWinBitBtn*>(o))
                    btn->SetBounds(btn->Left(), top, btn->Width(), H);
            break;
        }
    // Has to come last: x may have moved behind the custom buttons, and the height that serves as
    // minimum width has just been set.
    for (TQuorBottomButton b : kBottomLayoutOrder)
        if (!IsLeftGroup(b) && fButtons[b]) place(b, x);
}

void TQuorBottomPanelV2::ButtonClick(TQuorBottomButton b) {
    // A handler replaces the built-in action completely. Without one, bbMainMenu and bbClose close
    // the form, with mrAbort set beforehand. CheckEnabled runs after the handler returns, so the
    // handler must not destroy the panel.
    if (fEvents[b]) {
        fEvents[b](this);
    } else if (b == bbMainMenu || b == bbClose) {
        if (auto* form = dynamic_cast<TForm*>(window())) {
            form->SetModalResult(mrAbort);
            form->Close();
        }
    }
    CheckEnabled();
}

void TQuorBottomPanelV2::SetEvent(TQuorBottomButton b, TNotifyEvent e) {
    fEvents[b] = std::move(e);
    CheckEnabled();
}

void TQuorBottomPanelV2::CheckEnabled() {
    if (fLoading) return;
    for (int i = 0; i < kBottomButtonCount; ++i) {
        if (!fButtons[i]) continue;
        const auto b = TQuorBottomButton(i);
        // A button without a handler is disabled, except the two with a built-in action.
        // OnButtonValid gets this default and has the last word.
        bool valid = bool(fEvents[i]) || b == bbMainMenu || b == bbClose;
        if (OnButtonValid) OnButtonValid(this, b, valid);
        fButtons[i]->SetEnabled(valid);
    }
}

void TQuorBottomPanelV2::AddCustomButton(TButton* button) {
    if (!button || IsStandard(button)) return;
    for (const TCustomBtnItem& item : fCustomButtons)
        if (item.Btn == button) return;
    // Keeps the list sorted by Left, since ArrangeButtons takes front and back as the outer edges
    // of the group. The position at this moment is recorded as the button's place within the
    // group.
    auto at = std::find_if(fCustomButtons.begin(), fCustomButtons.end(),
                           [&](const TCustomBtnItem& i) { return i.Left >= button->Left(); });
    fCustomButtons.insert(at, TCustomBtnItem{button, button->Left()});
    ArrangeButtons();
}

void TQuorBottomPanelV2::RemoveCustomButton(TButton* button) {
    if (IsStandard(button)) return;
    const auto before = fCustomButtons.size();
    std::erase_if(fCustomButtons, [&](const TCustomBtnItem& i) { return i.Btn == button; });
    if (fCustomButtons.size() != before) ArrangeButtons();
}

void TQuorBottomPanelV2::SetContentControl(int index, TControl* c) {
    if (fContentControl[index] == c) return;
    // The old watch has to go first, or the death of the former control would clear the new one.
    // Index 0 is the control left of the bar's buttons, 1 the one to the right; when it is
    // destroyed, the layout falls back to the margin.
    QObject::disconnect(fContentWatch[index]);
    fContentControl[index] = c;
    if (c)
        fContentWatch[index] =
            QObject::connect(c->Widget(), &QObject::destroyed, this,
                             [this, index] { SetContentControl(index, nullptr); });
    ArrangeButtons();
}

void TQuorBottomPanelV2::SetStyle(TQuorBottomPanelStyle style) {
    if (style == fStyle) return;
    // The former style is needed so that only leaving the wizard style restores the close caption;
    // other changes keep a caption set by the caller.
    const TQuorBottomPanelStyle old = fStyle;
    fStyle = style;
    if (style == obpsWizard)
        SetButtonCaption(bbClose, TranslateText(QStringLiteral("&Abbrechen"), 99, 19352));
    else if (old == obpsWizard)
        SetButtonCaption(bbClose, TranslateText(QStringLiteral("Sch&ließen"), 99, 10777));
    // Passing the current values back in looks idle, but the setters force what the new style
    // demands, so fStyle has to be assigned before. SetBounds then applies the fixed height, and
    // CalcWidths the minimum width bbClose has only in the wizard style.
    SetTopLine(fTopLine);
    SetFixedHeight(fFixedHeight);
    SetSameColor(fSameColor);
    SetBounds(Left(), Top(), Width(), Height());
    CalcWidths();
    update();
}

void TQuorBottomPanelV2::SetTopLine(bool v) {
    if (fStyle == obpsStamm) v = false;
    if (fStyle == obpsWizard) v = true;
    if (v == fTopLine) return;
    fTopLine = v;
    ArrangeButtons();
    update();
}

void TQuorBottomPanelV2::SetFixedHeight(bool v) {
    // Any style forces the fixed height. The bar itself changes height only at the next SetBounds.
    if (fStyle != obpsNone) v = true;
    if (v == fFixedHeight) return;
    fFixedHeight = v;
    ArrangeButtons();
}

void TQuorBottomPanelV2::SetSameColor(bool v) {
    if (fStyle == obpsStamm) v = true;
    if (fStyle == obpsWizard) v = false;
    if (v == fSameColor) return;
    fSameColor = v;
    update();
}

void TQuorBottomPanelV2::SetAlignment(TBarAlignment a) {
    if (a == fAlignment) return;
    fAlignment = a;
    ArrangeButtons();
}

void TQuorBottomPanelV2::SetAlignmentCustomButtons(TBarAlignment a) {
    if (a == fAlignmentCustomButtons) return;
    fAlignmentCustomButtons = a;
    ArrangeButtons();
}

void TQuorBottomPanelV2::SetArrangeCustomButtons(bool v) {
    if (v == fArrangeCustomButtons) return;
    // While off, custom buttons keep their horizontal position and the standard block does not
    // make room for them.
    fArrangeCustomButtons = v;
    ArrangeButtons();
}

void TQuorBottomPanelV2::GetFixedHeight(int& height) const {
    // The height is changed in place only for the two styles with a fixed size; otherwise the
    // caller's value passes through.
    if (!fFixedHeight || fLoading) return;
    if (fStyle == obpsStamm) height = ScaleDpi(30);
    if (fStyle == obpsWizard) height = ScaleDpi(34);
}

void TQuorBottomPanelV2::SetBounds(int left, int top, int width, int height) {
    GetFixedHeight(height);
    TQuorCustomPanelBase::SetBounds(left, top, width, height);
}

QRect TQuorBottomPanelV2::ClientRect() const {
    QRect r = TQuorCustomPanelBase::ClientRect();
    // Keeps the row of pixels that Paint uses for the line out of the client area.
    if (fTopLine) r.setTop(r.top() + 1);
    return r;
}

void TQuorBottomPanelV2::Loaded() {
    // The flag suspends CheckEnabled and the fixed height while the base class loads; both are
    // made up for below.
    fLoading = true;
    TQuorCustomPanelBase::Loaded();
    fLoading = false;
    // Adopts foreign buttons as custom ones. Each call rearranges the bar, but only buttons
    // already listed move sideways, so the remaining ones still have their original Left when
    // their turn comes.
    for (QObject* o : children())
        if (auto* b = dynamic_cast<TButton*>(o); b && !IsStandard(b)) AddCustomButton(b);
    if (fFixedHeight) SetBounds(Left(), Top(), Width(), Height());
    CheckEnabled();
}

void TQuorBottomPanelV2::Paint(TCanvas& c) {
    c.Brush.Color = Color();
    c.FillRect(QRect(0, 0, Width(), Height()));
    if (fTopLine) {
        c.Pen.Color = Darker(ColorToRGB(Color()));
        c.MoveTo(0, 0);
        c.LineTo(Width(), 0);
    }
}

void TQuorBottomPanelV2::Resize() {
    TQuorCustomPanelBase::Resize();
    // Right-justified, centred and mirrored positions depend on the width, so each resize lays the
    // bar out again.
    ArrangeButtons();
}

TControl* TQuorBottomPanelV2::FormActiveControl() const { return ActiveBitBtn(); }
