/*
 * Draws a text label through a TCanvas instead of Qt's own label painting. Painting runs from
 * paintEvent through Paint to DoDrawText, and AdjustBounds measures through the same DoDrawText,
 * so the size fits the text that is really drawn, shortened or not. Setters that affect the size
 * call AdjustBounds after storing their value. An access key travels from the QShortcut to
 * DialogChar, which moves the focus to the linked control. The title label at the end uses the
 * notices of changed and shortened text to keep its hint.
 */
#include "ui/forms/winlabel.h"

#include <QEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QStyle>

#include "ui/forms/winbasics.h"

// Called with the label on a change of parent and after loading; it may stay unset.
TControlStyleHook ControlStyleHook;

namespace {
const QString kEllipsis = QStringLiteral("...");
}  // namespace

TColor LabelInfoColor() { return TMerovanColors::InfoColor(); }
TColor LabelLinkColor() { return TMerovanColors::LinkColor(); }
TColor LabelRedLinkColor() { return TMerovanColors::RedLinkColor(); }

// The default tab distance is scaled to the screen's resolution, while SetTabWidth takes its value
// as it is. KestruneDrawText works with it; DoDrawText leaves tabs to DT_EXPANDTABS.
TQuorWinLabel::TQuorWinLabel(TComponent* owner) : TLabel(owner), fTabWidth(ScaleDpi(15)) {}

void TQuorWinLabel::SetCaption(const QString& caption) {
    if (caption == text()) return;
    // The text must be set first: the shortcut, TextChanged and the measuring below all read it
    // back.
    setText(caption);
    UpdateShortcut();
    TextChanged();
    AdjustBounds();
    update();
}

void TQuorWinLabel::GetTextProperties(TTextProperties& list) {
    TControl::GetTextProperties(list);
    // Writing goes through SetCaption, so shortcut and size follow. The functions hold this
    // label's pointer and must not be used after it is gone.
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

void TQuorWinLabel::SetAutoSize(bool value) {
    fAutoSize = value;
    // The base class's own sizing stays off, so that it does not compete with AdjustBounds.
    TLabel::SetAutoSize(false);
    AdjustBounds();
}

void TQuorWinLabel::SetWordWrap(bool value) {
    if (value == wordWrap()) return;
    setWordWrap(value);
    AdjustBounds();
    update();
}

void TQuorWinLabel::SetDesign(TQuorLabelDesign value) {
    if (value == fDesign) return;
    fDesign = value;
    update();
}

void TQuorWinLabel::SetTabWidth(int value) {
    if (value == fTabWidth) return;
    fTabWidth = value;
    update();
}

void TQuorWinLabel::SetKestrunePaint(bool value) {
    fKestrunePaint = value;
    update();
}

void TQuorWinLabel::SetCutTextLength(bool value) {
    if (value == fCutTextLength) return;
    fCutTextLength = value;
    // With auto size but no CutTextAutoSizeWidth the text is not shortened, so its size cannot
    // change here. Without auto size AdjustBounds returns at once.
    if (!fAutoSize || fCutTextAutoSizeWidth > 0) AdjustBounds();
    update();
}

void TQuorWinLabel::SetCutTextAutoSizeWidth(int value) {
    if (value == fCutTextAutoSizeWidth) return;
    fCutTextAutoSizeWidth = value;
    if (fAutoSize) AdjustBounds();
    update();
}

void TQuorWinLabel::SetShowAccelChar(bool value) {
    fShowAccelChar = value;
    // The width changes as well: the "&" is either taken as a prefix or drawn as a character.
    UpdateShortcut();
    AdjustBounds();
    update();
}

// Used for measuring and painting alike, so both break and align the text in the same way. Left
// alignment needs no flag, as DT_LEFT is 0.
unsigned TQuorWinLabel::DrawTextFlags() const {
    unsigned flags = DT_EXPANDTABS;
    if (wordWrap()) flags |= DT_WORDBREAK;
    if (!fShowAccelChar) flags |= DT_NOPREFIX;
    // Right to left the left-justified text stands at the right, and the other way round.
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    if (a & Qt::AlignRight)
        flags |= DT_RIGHT;
    else if (a & Qt::AlignHCenter)
        flags |= DT_CENTER;
    if (layoutDirection() == Qt::RightToLeft) flags |= DT_RTLREADING;
    return flags;
}

// Gives the full text unless DrawnText has set fInDrawText. Shortening applies to a single line
// and, with auto size, only when a width limit is set, since otherwise the label simply grows.
QString TQuorWinLabel::GetLabelText() {
    QString shown = text();
    if (!fInDrawText || !fCutTextLength || wordWrap()) return shown;
    if (fAutoSize && fCutTextAutoSizeWidth < 1) return shown;
    const int available = fAutoSize ? fCutTextAutoSizeWidth : Width();
    TCanvas measure;
    measure.Font = Font();
    const unsigned flags = DT_CALCRECT | DT_SINGLELINE | (fShowAccelChar ? 0u : DT_NOPREFIX);
    auto widthOf = [&](const QString& s) {
        QRect r(0, 0, available, 0);
        measure.DrawText(s, r, flags);
        return r.width();
    };
    bool cut = false;
    if (widthOf(shown) > available) {
        cut = true;
        // Widths grow with the length: the longest beginning that fits with "...".
        int lo = 0, hi = int(shown.size()) - 1;
        // The middle is rounded up: with lo 3 and hi 4 it is 4, so either branch ends the search,
        // whereas 3 could repeat forever. The full length is left out because it did not fit. When
        // nothing fits, lo stays 0 and "..." stands alone.
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (widthOf(shown.left(mid) + kEllipsis) <= available)
                lo = mid;
            else
                hi = mid - 1;
        }
        shown = shown.left(lo) + kEllipsis;
    }
    // Reported only on a change. This can happen in the middle of painting or measuring, so an
    // override of TextCutChanged should not alter the text or the bounds.
    if (cut != fTextIsCutted) {
        fTextIsCutted = cut;
        TextCutChanged(cut);
    }
    return shown;
}

QString TQuorWinLabel::DrawnText() {
    // The former value is put back, not false, so a nested call does not end the outer one's
    // drawing state.
    const bool was = fInDrawText;
    fInDrawText = true;
    QString shown = GetLabelText();
    fInDrawText = was;
    return shown;
}

// With DT_CALCRECT the measured size comes back in rect. Measuring skips the embossed branch, so a
// disabled label is as large as an enabled one.
void TQuorWinLabel::DoDrawText(TCanvas& canvas, QRect& rect, unsigned flags) {
    const QString shown = DrawnText();
    if ((flags & DT_CALCRECT) == 0 && !Enabled() && !IsOffice2016ColorStyle()) {
        // The embossed look of a disabled text.
        const TColor color = canvas.Font.Color;
        // The light copy, one pixel down and right, must come first so that the darker text covers
        // it.
        QRect r = rect.translated(1, 1);
        canvas.Font.Color = clBtnHighlight;
        canvas.DrawText(shown, r, flags);
        canvas.Font.Color = clBtnShadow;
        canvas.DrawText(shown, rect, flags);
        canvas.Font.Color = color;
        return;
    }
    canvas.DrawText(shown, rect, flags);
}

void TQuorWinLabel::AdjustBounds() {
    if (!fAutoSize) return;
    TCanvas measure;
    measure.Font = Font();
    // Without word wrap the measured width starts at 0 and grows to the text; with it the present
    // width is the limit and the height follows.
    QRect r(0, 0, wordWrap() ? Width() : 0, 0);
    DoDrawText(measure, r, DrawTextFlags() | DT_CALCRECT);
    // Keeps the aligned edge in place: a label at 100, 80 wide, whose text needs 50 moves to 130
    // when right-aligned, so its right edge stays at 180, and to 115 when centred.
    int left = Left();
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    if (a & Qt::AlignRight)
        left += Width() - r.width();
    else if (a & Qt::AlignHCenter)
        left += (Width() - r.width()) / 2;
    SetBounds(left, Top(), r.width(), r.height());
}

// Works on a copy, so the control's own font keeps its colour and style. Later rules win: the
// disabled colour replaces that of the design, and fIsInfoText replaces both.
TFont TQuorWinLabel::PaintFont() const {
    TFont font = Font();
    switch (fDesign) {
        case ldInfo:
            font.Color = LabelInfoColor();
            break;
        case ldLink:
            font.Style.Include(TFontStyle::fsUnderline);
            font.Color = LabelLinkColor();
            break;
        case ldRedLink:
            font.Style.Include(TFontStyle::fsUnderline);
            font.Color = LabelRedLinkColor();
            break;
        case ldCustom:
            break;
    }
    if (IsOffice2016ColorStyle() && !Enabled()) font.Color = TMerovanColors::DisabledTextColor();
    if (fIsInfoText) font.Color = LabelInfoColor();
    return font;
}

void TQuorWinLabel::Paint(TCanvas& canvas) {
    canvas.Font = PaintFont();
    canvas.Brush.Style = bsClear;
    if (fKestrunePaint) {
        KestruneDrawText(canvas);
        return;
    }
    QRect r = rect();
    DoDrawText(canvas, r, DrawTextFlags());
}

// Collects characters into runs that end at a tab or line break and places each run as a whole, so
// wrapping happens between runs and not between words. Alignment, access keys and shortening play
// no part here.
void TQuorWinLabel::KestruneDrawText(TCanvas& canvas) {
    QString s = text();
    // Either character alone breaks the line below, so an unreduced pair would give two breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    const int lineHeight = canvas.TextHeight(QStringLiteral("X"));
    const int width = Width();
    const bool wrap = wordWrap();
    int x = 0, y = 0;
    QString run;
    auto flush = [&] {
        if (run.isEmpty()) return;
        const int w = canvas.TextWidth(run);
        // At x 60 in a width of 100 a run of 50 moves to the next line. At x 0 it stays, as a new
        // line would gain nothing.
        if (wrap && x > 0 && x + w > width) {
            x = 0;
            y += lineHeight;
        }
        if (wrap || x < width) canvas.TextOut(x, y, run);
        x += w;
        // A run wider than the label pushes what follows onto a new line.
        if (wrap && w > width) {
            x = 0;
            y += lineHeight;
        }
        run.clear();
    };
    for (const QChar ch : s) {
        if (ch == QLatin1Char('\t')) {
            flush();
            // Goes to the next multiple: with a tab width of 15, x 20 becomes 30. A position
            // already on a stop stays there, and a width of 0 is kept away from the division.
            if (fTabWidth > 0 && x % fTabWidth != 0) x = (x / fTabWidth + 1) * fTabWidth;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            flush();
            x = 0;
            y += lineHeight;
        } else {
            run += ch;
        }
    }
    // The last run has no tab or line break behind it to put it out.
    flush();
}

void TQuorWinLabel::paintEvent(QPaintEvent*) {
    TCanvas canvas(this);
    fIsPainting = true;
    try {
        Paint(canvas);
    } catch (...) {
        // The flag must fall on an exception too, or the label would count as painting from then
        // on.
        fIsPainting = false;
        throw;
    }
    fIsPainting = false;
}

bool TQuorWinLabel::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Enter:
            if (OnMouseEnter) CallHandler([this] { OnMouseEnter(this); });
            break;
        case QEvent::Leave:
            if (OnMouseLeave) CallHandler([this] { OnMouseLeave(this); });
            break;
        case QEvent::ParentChange:
            SubstituteComponentFont(this);
            if (ControlStyleHook) ControlStyleHook(this);
            break;
        default:
            break;
    }
    // Every event still goes to the base class, which dispatches it to paintEvent and changeEvent
    // among others.
    return TLabel::event(e);
}

void TQuorWinLabel::changeEvent(QEvent* e) {
    TLabel::changeEvent(e);
    // Another font gives the same text another size.
    if (e->type() == QEvent::FontChange) AdjustBounds();
}

void TQuorWinLabel::Loaded() {
    TLabel::Loaded();
    // Done again after loading, since the loaded properties may have replaced the font set at the
    // change of parent.
    SubstituteComponentFont(this);
    if (ControlStyleHook) ControlStyleHook(this);
}

// OnHotkeyPressed is called even without a linked control, but true is answered only when the
// focus was passed on.
bool TQuorWinLabel::DialogChar(QChar ch) {
    if (!Enabled() || !fShowAccelChar || !IsCaptionHotkey(text(), ch)) return false;
    if (OnHotkeyPressed) CallHandler([this] { OnHotkeyPressed(this); });
    if (fFocusControl) {
        TControl* c = ControlOf(fFocusControl);
        // A plain Qt widget has no TControl to ask, so its enabled and visible states decide.
        if (c ? c->CanFocus() : fFocusControl->isEnabled() && fFocusControl->isVisible()) {
            fFocusControl->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return false;
}

void TQuorWinLabel::UpdateShortcut() {
    // The old shortcut must go first: with two on the same key Qt reports an ambiguous activation
    // and does not emit activated.
    delete fShortcut;
    fShortcut = nullptr;
    if (!fShowAccelChar) return;
    // "&Open" gives Alt+O; a text without a mnemonic gives an empty sequence and no shortcut.
    const QKeySequence seq = QKeySequence::mnemonic(text());
    if (seq.isEmpty()) return;
    fShortcut = new QShortcut(seq, this);
    fShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(fShortcut, &QShortcut::activated, this, [this] {
        // Takes the character behind the first "&", the same one IsCaptionHotkey compares with,
        // from the text as it is at the key press.
        const int i = text().indexOf(QLatin1Char('&'));
        if (i >= 0 && i + 1 < text().size()) DialogChar(text().at(i + 1));
    });
}

TQuorWinTitleLabel::TQuorWinTitleLabel(TComponent* owner) : TQuorWinLabel(owner) {
    SetCutTextLength(true);
}

// The hint is shown only while the text is cut, when the label alone does not tell it all.
void TQuorWinTitleLabel::TextCutChanged(bool value) { SetShowHint(value); }

// The hint holds the full caption without a closing colon: "Name:" gives "Name".
void TQuorWinTitleLabel::TextChanged() {
    QString hint = Caption();
    if (hint.endsWith(QLatin1Char(':'))) hint.chop(1);
    SetHint(hint);
}
