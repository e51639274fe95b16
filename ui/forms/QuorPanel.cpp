/*
 * Implements a panel with an optional frame, a title band, a minimize button, a check box, further
 * title buttons and a mark around the active child. Most setters store a value and repaint; those
 * that change the space for children also call RealignPanel, since ClientRect subtracts frame,
 * band and spacings. ApplyCheckable, RefreshGlyph and LayoutTitleButtons place the band's controls
 * and mirror them for right-to-left forms. The full height is remembered while the panel is
 * minimized. Loaded reads the minimized and checked state from the autosave document through
 * AutoLoad, and AutoSave writes them back with the size once a change flag is up.
 */
#include "ui/forms/QuorPanel.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/gfx/GraphicTools.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/XmlValueText.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/undmImages.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winobj.h"

namespace {

// While true, SetMinimized also works on panels whose state came from the autosave document. It is
// one switch for all panels and is raised in OverrideMinimizedStateManually for the length of one
// call.
bool gMinimizedOverride = false;

// These attribute names are the stored format, shared by AutoLoad and AutoSave; with a changed
// name, entries already written would no longer be found.
const QString kPanelWidth = QStringLiteral("WIDTH");
const QString kPanelHeight = QStringLiteral("HEIGHT");
const QString kMinimized = QStringLiteral("MINIMIZED");
const QString kChecked = QStringLiteral("CHECKED");

QPixmap ResourcePixmap(const char* name) { return TransparentResourceGlyph(QLatin1String(name)); }

// The pixmaps are loaded at the first call and not at program start, because a QPixmap needs the
// running application object.
const QPixmap& ArrowPixmap(bool right) {
    static const QPixmap left = ResourcePixmap("PFEILLINKS");
    static const QPixmap rightArrow = ResourcePixmap("PFEILRECHTS");
    return right ? rightArrow : left;
}

// An integer attribute that is present and reads as one.
bool ReadIntAttribute(TQuorXMLNode* node, const QString& name, int& value) {
    QString text;
    // When the attribute is missing or reads as no number, such as "12x", value keeps what the
    // caller put in, which serves as the default.
    if (!node->GetAttributeExact(name, text)) return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

bool ReadBool(TQuorXMLNode* node, const QString& name, bool& value) {
    QString text;
    return node->GetAttributeExact(name, text) && xmltext::TryReadBool(text.trimmed(), value);
}

void LogRefusedSave(const QString& what, const std::exception& e) {
    SendLogLine(QStringLiteral("Panel \"%1\" nicht gespeichert: %2").arg(what, ExceptionMessage(e)),
                1);
}

}  // namespace

bool MinimizedOverrideActive() { return gMinimizedOverride; }

// ---------------------------------------------------------------------------------------------

TQuorCustomPanelBase::TQuorCustomPanelBase(TComponent* owner)
    : TPanel(owner), fFrameColor(TMerovanColors::FrameColor()) {
    // Created without an owner and put below the panel as a plain child widget; the destructor
    // deletes it. It exists from here on even while hidden, so the painting and setter code uses
    // it without a null check.
    fBtnMinimize = new TQuorWinSpeedButton(nullptr);
    fBtnMinimize->setParent(this);
    fBtnMinimize->setObjectName(QStringLiteral("btnPanelMinimize"));
    // ArrangeControls leaves the button out by this very name, so the two places have to stay
    // alike.
    fBtnMinimize->SetName(QStringLiteral("btnPanelMinimize"));
    fBtnMinimize->SetFlat(true);
    fBtnMinimize->SetVisible(false);
    fBtnMinimize->OnClick = [this](TObject*) { MinimizeClick(); };
    // The focus moves without a message to the panel: follow it here.
    fFocusWatch = QObject::connect(qApp, &QApplication::focusChanged, this,
                                   [this](QWidget*, QWidget*) { CheckActiveControl(); });
    // When the application loses the foreground the mark is removed, as the focus is then
    // elsewhere.
    fStateWatch = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                   [this](Qt::ApplicationState state) {
                                       if (state != Qt::ApplicationActive) ApplicationDeactivated();
                                   });
}

// The connections are cut first: deleting the check box or the button can move the focus, and the
// handler would then work on a panel that is already being taken apart.
TQuorCustomPanelBase::~TQuorCustomPanelBase() {
    QObject::disconnect(fFocusWatch);
    QObject::disconnect(fStateWatch);
    fTimer.reset();
    // Writes nothing but the minimized state, and just when it has changed since the last
    // successful AutoSave, which lowers the flag.
    if (fMinimizeable && fMinimizeableChanged) {
        // An exception leaving a destructor would end the program, so a refused save is logged
        // instead.
        try {
            if (TQuorXMLNode* entry = AutosaveEntry(true)) {
                entry->SetBoolAttribute(kMinimized, fMinimized);
                fIsMinimizedStateFromAutosaveXML = true;
            }
        } catch (const std::exception& e) {
            LogRefusedSave(Name(), e);
        }
    }
    delete fCheckBox;
    // Cleared because methods such as RefreshGlyph test these pointers and must not meet a deleted
    // control.
    fCheckBox = nullptr;
    delete fBtnMinimize;
    fBtnMinimize = nullptr;
}

// ---- Title band ------------------------------------------------------------------------------

void TQuorCustomPanelBase::SetTitle(const QString& value) {
    if (value == fTitle) return;
    fTitle = value;
    RefreshGlyph();
    update();
    // Going from an empty to a filled title, or back, can add or remove the band and so moves the
    // top of the client area.
    RealignPanel();
}

void TQuorCustomPanelBase::SetSmallTitle(bool value) {
    if (value == fSmallTitle) return;
    fSmallTitle = value;
    update();
    RealignPanel();
    // The check box is placed before the glyph is refreshed, because RefreshGlyph reads the box's
    // position to put the button beside it.
    ApplyCheckable();
    RefreshGlyph();
}

void TQuorCustomPanelBase::SetUpperCaseTitle(bool value) {
    fUpperCaseTitle = value;
    update();
}

void TQuorCustomPanelBase::SetTitleBK(TColor value) {
    fTitleBK = value;
    update();
}

void TQuorCustomPanelBase::SetTitlePicture(const QPixmap& picture) {
    fTitlePicture = picture;
    update();
}

// The large band has a fixed height of 29, scaled if the panel is dpi-aware. The small one follows
// the title font: with a font height of 13 at 96 dpi it is 13 + 5 = 18.
int TQuorCustomPanelBase::TitleHeight() const {
    if (!fSmallTitle) return ScaleDpiIfAware(29);
    TFont f = Font();
    SetTitleFont(f);
    return QFontMetrics(f.ToQFont()).height() + ScaleDpiIfAware(5);
}

// Decides whether ClientRect reserves the band. A panel without a title still gets the room if it
// can be minimized or has custom buttons; Paint draws the band itself only for a title.
bool TQuorCustomPanelBase::HasTitleBand() const {
    return !fTitle.isEmpty() || !fCustomTitleButtons.empty() || fMinimizeable;
}

// Changes just the font passed in: TitleHeight hands over a copy to measure with, PaintTitle the
// canvas font, which it restores afterwards. Both have to use this method, or the measured height
// would not match the drawn text.
void TQuorCustomPanelBase::SetTitleFont(TFont& font) const {
    if (TMerovanColors::ControlFontName().toUpper() != QLatin1String("MS SANS SERIF")) {
        int size = font.Size();
        if (SubstituteFontName(font.Name, size)) font.SetSize(size);
    }
    font.Color = TMerovanColors::TitleTextColor();
    // In the grey style a white panel gets a black title in place of the scheme's title colour.
    if (TMerovanColors::ColorStyle() == cs_2016_grey && Color() == 0xFFFFFF) font.Color = clBlack;
    const bool flat = IsFlatColorStyle();
    if (fSmallTitle) {
        font.SetSize(8);
        font.Name = flat ? QStringLiteral("Segoe UI") : QStringLiteral("MS Sans Serif");
    } else {
        font.SetSize(14);
        font.Name = flat ? QStringLiteral("Segoe UI") : QStringLiteral("Calibri");
    }
    // Capitals are drawn in normal weight, other titles in bold; this also changes the text width
    // that PaintTitle uses for right-to-left titles.
    if (fUpperCaseTitle)
        font.Style.Exclude(TFontStyle::fsBold);
    else
        font.Style.Include(TFontStyle::fsBold);
}

// ---- Frame, spacing, fill ----------------------------------------------------------------

void TQuorCustomPanelBase::SetFrame(bool value) {
    if (value == fFrame) return;
    fFrame = value;
    update();
    RealignPanel();
}

// One bit for each side: 1 top, 2 right, 4 left, 8 bottom. The bits have an effect only while the
// frame itself is switched on.
void TQuorCustomPanelBase::SetFrameFlags(uint8_t value) {
    if (value == fFrameFlags) return;
    fFrameFlags = value;
    update();
    RealignPanel();
}

void TQuorCustomPanelBase::SetFrameColor(TColor value) {
    fFrameColor = value;
    update();
}

void TQuorCustomPanelBase::SetFillBack(bool value) {
    fFillBack = value;
    update();
}

// Index 0 is the space at the top, 1 left, 2 right and 3 bottom, as ClientRect reads them. The
// index is not checked, so callers must keep to 0 to 3.
void TQuorCustomPanelBase::SetSpace(int index, int value) {
    if (fSpace[index] == value) return;
    fSpace[index] = value;
    update();
    RealignPanel();
}

// Gives the area left for children. From a base area of 200x100 with a frame on all sides, a band
// of 29 and no spacings, it leaves 1,30 with 198x69. Children are aligned in it, so whatever
// changes one of these parts has to realign the panel.
QRect TQuorCustomPanelBase::ClientRect() const {
    QRect r = TPanel::ClientRect();
    if (fFrame) {
        if (fFrameFlags & 4) r.setLeft(r.left() + 1);
        if (fFrameFlags & 1) r.setTop(r.top() + 1);
        if (fFrameFlags & 2) r.setRight(r.right() - 1);
        if (fFrameFlags & 8) r.setBottom(r.bottom() - 1);
    }
    if (HasTitleBand()) r.setTop(r.top() + TitleHeight());
    r.setTop(r.top() + fSpace[0]);
    r.setBottom(r.bottom() - fSpace[3]);
    r.setLeft(r.left() + fSpace[1]);
    r.setRight(r.right() - fSpace[2]);
    return r;
}

// ---- Gradient and background ---------------------------------------------------------------

void TQuorCustomPanelBase::SetFarbverlauf(bool v) {
    fFarbverlauf = v;
    update();
}

void TQuorCustomPanelBase::SetFarbverlaufVertical(bool v) {
    fFarbverlaufVertical = v;
    update();
}

void TQuorCustomPanelBase::SetEndColor(TColor v) {
    fEndColor = v;
    update();
}

void TQuorCustomPanelBase::SetPraxStyle(bool v) {
    fPraxStyle = v;
    // Switching the style off leaves the gradient and colours as they are; the earlier ones are
    // not remembered.
    if (!v) return;
    fFarbverlauf = true;
    fFarbverlaufVertical = false;
    SetColor(TMerovanColors::TitleGradientStartColor());
    fEndColor = TMerovanColors::TitleGradientEndColor();
    update();
}

void TQuorCustomPanelBase::SetBackground(const QImage& picture) {
    fBackground = picture;
    update();
}

void TQuorCustomPanelBase::SetBackgroundScale(TBackgroundScale v) {
    fBackgroundScale = v;
    update();
}

// Sides count left, top, right, bottom from 0, the order in which PaintBackground builds its
// strips. This differs from the order of the spacings.
void TQuorCustomPanelBase::SetBackgroundColor(int side, TColor c) {
    fBackgroundColors[side] = c;
    update();
}

QRect TQuorCustomPanelBase::BackgroundTarget() const {
    // Without a picture the result is empty, which stops PaintBackground and keeps the divisions
    // below from meeting a zero.
    if (fBackground.width() <= 0 || fBackground.height() <= 0) return {};
    const double sx = double(Width()) / fBackground.width();
    const double sy = double(Height()) / fBackground.height();
    // A picture of 100x50 on a panel of 200x200 has the factors 2 and 4. bgsExpand takes 4 and
    // gives 400x200 from the top left corner, cut off at the right; otherwise 2 gives 200x100,
    // centred at 0,50.
    const double f = fBackgroundScale == bgsExpand ? std::max(sx, sy) : std::min(sx, sy);
    const int w = int(std::lround(fBackground.width() * f));
    const int h = int(std::lround(fBackground.height() * f));
    if (fBackgroundScale == bgsExpand) return {0, 0, w, h};
    return {int(std::lround(Width() / 2.0 - fBackground.width() * f / 2)),
            int(std::lround(Height() / 2.0 - fBackground.height() * f / 2)), w, h};
}

void TQuorCustomPanelBase::PaintBackground(TCanvas& c) {
    const QRect target = BackgroundTarget();
    if (target.isEmpty()) return;
    if (fBackgroundScale == bgsReduce) {
        c.Brush.Color = Color();
        c.FillRect(rect());
        const TColor* m = fBackgroundColors;
        // The picture fills the panel in one direction, so apart from rounding just one pair of
        // strips has any size. For a target of 0,50 200x100 on 200x200 these are the top strip and
        // the bottom one from 150, each 50 high.
        const QRect strips[] = {{0, 0, target.left(), Height()},
                                {0, 0, Width(), target.top()},
                                {target.right() + 1, 0, Width() - target.right() - 1, Height()},
                                {0, target.bottom() + 1, Width(), Height() - target.bottom() - 1}};
        for (int i = 0; i < 4; ++i) {
            if (strips[i].isEmpty()) continue;
            c.Brush.Color = m[i];
            c.FillRect(strips[i]);
        }
    }
    c.DrawImage(target, fBackground);
}

// ---- Painting ------------------------------------------------------------------------------

void TQuorCustomPanelBase::paintEvent(QPaintEvent* e) {
    TPanel::paintEvent(e);
    TCanvas canvas(this);
    // PaintTitle derives its font from the canvas font, so the panel's own font has to be set
    // before Paint.
    canvas.Font = Font();
    Paint(canvas);
}

// The layers are drawn from back to front: fill, gradient, picture, frame, title and finally the
// mark. Each covers the ones before, so the order can't be changed freely.
void TQuorCustomPanelBase::Paint(TCanvas& c) {
    const int w = Width(), h = Height();
    if (fFillBack || fSpace[0] > 0 || fSpace[1] > 0 || fSpace[2] > 0 || fSpace[3] > 0) {
        c.Brush.Color = Color();
        c.FillRect(QRect(0, 0, w, h));
    }
    // Either flag switches the gradient on; the vertical one also picks its direction, and wins if
    // both are set.
    if (fFarbverlauf || fFarbverlaufVertical)
        GradientFillRect(c, QRect(0, 0, w, h), Color(), true, fFarbverlaufVertical ? 0 : 1,
                         fEndColor);
    PaintBackground(c);
    // Left, top, right, bottom with the right and bottom edges outside, as the title needs.
    int l = 0, t = 0, r = w, b = h;
    if (fFrame) {
        const TColor fc =
            isEnabled() ? TMerovanColors::FrameColor() : TMerovanColors::DisabledFrameColor();
        c.Brush.Color = fc;
        c.Pen.Color = fc;
        // A side without its bit is moved one pixel outside the panel, where the frame line is not
        // seen. At a width of 200 without the right side, r becomes 201 and the line falls on
        // column 200. The step inwards after drawing brings r back to 200, so the title reaches
        // the edge there.
        if (!(fFrameFlags & 4)) l = -1;
        if (!(fFrameFlags & 1)) t = -1;
        if (!(fFrameFlags & 2)) r = w + 1;
        if (!(fFrameFlags & 8)) b = h + 1;
        c.FrameRect(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
        ++l, ++t, --r, --b;
    }
    if (!fTitle.isEmpty()) PaintTitle(c, QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
    if (fHighlight && fHighlightControl) {
        for (const QRect& hr : HighlightRects(fHighlightControl)) {
            if (fPfeile) {
                // A rectangle that ends before the control's left edge is the left one of the
                // pair; it gets the arrow pointing right, towards the control.
                const bool left = hr.right() < fHighlightControl->Left();
                c.Painter().drawPixmap(hr.topLeft(), ArrowPixmap(left));
            } else {
                c.Brush.Color = fHighlightColor;
                c.FrameRect(hr);
            }
        }
    }
}

void TQuorCustomPanelBase::PaintTitle(TCanvas& c, const QRect& area) {
    // area has inclusive edges as usual with QRect, so one is added to get the outer right edge
    // that the widths below are counted from.
    const int l = area.left(), t = area.top(), r = area.right() + 1;
    const int th = TitleHeight();
    const int bandBottom = t + th - 1;
    // The caller goes on using the canvas, so the font is put back after the text is drawn.
    const TFont saved = c.Font;
    SetTitleFont(c.Font);
    const bool smallFlat = IsFlatColorStyle() && fSmallTitle;
    if (!isEnabled()) {
        c.Brush.Color = 0x808080;
        c.FillRect(QRect(QPoint(l, t), QPoint(r - 1, bandBottom)));
    } else if (IsFlatColorStyle()) {
        // kTitleBKScheme stands for the scheme's gradient; another value is used as a plain
        // colour. The branch for non-flat styles below doesn't look at fTitleBK.
        if (fTitleBK == kTitleBKScheme) {
            GradientFillRect(c, QRect(QPoint(l, t), QPoint(r - 1, bandBottom)),
                             TMerovanColors::TitleGradientStartColor(), true, 1,
                             TMerovanColors::TitleGradientEndColor());
        } else {
            c.Brush.Color = fTitleBK;
            c.FillRect(QRect(QPoint(l, t), QPoint(r - 1, bandBottom)));
        }
    } else {
        // White lines at the left and top with a darker line below make the band look raised; the
        // gradient is kept inside these lines.
        c.Pen.Color = clWhite;
        c.MoveTo(l, bandBottom);
        c.LineTo(l, t);
        c.LineTo(r, t);
        c.Pen.Color = TMerovanColors::FrameColor();
        c.MoveTo(l, bandBottom);
        c.LineTo(r, bandBottom);
        GradientFillRect(c, QRect(QPoint(l + 1, t + 1), QPoint(r - 1, bandBottom - 2)),
                         TMerovanColors::TitleGradientStartColor(), true, 1,
                         TMerovanColors::TitleGradientEndColor());
    }
    // The form's own direction: a form keeps the one it was shown in.
    const bool rtl = IsRightToLeftForm(this);
    // textX is the distance from the side where reading starts. Right to left, a box at 179 with a
    // width of 17 and r = 200 gives 200 - 179 - 17 = 4, the same as a box at 4 from the left.
    int textX = GetTitleIndent();
    // The text starts beyond the check box, which right to left stands at the right edge.
    if (fCheckable && fCheckBox)
        textX = (rtl ? r - fCheckBox->Left() - fCheckBox->Width() : fCheckBox->Left()) +
                GetTitleIndent() + 8;
    // The same 5 pixels are added in RefreshGlyph, which puts the button in front of the text in
    // this layout; both have to agree.
    if (fBtnMinimize->Visible() && smallFlat) textX += 5;
    const QString text = fUpperCaseTitle ? fTitle.toUpper() : fTitle;
    const int y = (th - c.TextHeight(text)) / 2 + 1;
    const int x = rtl ? r - c.TextWidth(text) - textX : textX;
    // Without the clear brush the text would be drawn on a filled box and cover the gradient
    // behind it.
    c.Brush.Style = bsClear;
    c.TextOut(x, y, text);
    c.Brush.Style = bsSolid;
    c.Font = saved;
    // The picture stands beside the minimize button, at the left when the title reads from
    // the right.
    const int button = fBtnMinimize->Visible() && !smallFlat ? (th - 2) + 2 : 0;
    // With r = 200, a band of 29 and a picture 16 wide, the button takes 29 and the picture starts
    // at 200 - 29 - 16 - 2 = 153. In the small flat layout the button stands at the text, so
    // nothing is kept free for it here.
    if (!fTitlePicture.isNull())
        c.Painter().drawPixmap(rtl ? l + button + 2 : r - button - fTitlePicture.width() - 2,
                               (t + bandBottom) / 2 - fTitlePicture.height() / 2, fTitlePicture);
}

// ---- Minimize ------------------------------------------------------------------------------

int TQuorCustomPanelBase::MinimizedHeight() const {
    // The band plus the frame line above it, if there is one. The callers add 2 more: a band of 29
    // with a frame gives 30 here and an applied height of 32.
    return TitleHeight() + (fFrame && (fFrameFlags & 1) ? 1 : 0);
}

void TQuorCustomPanelBase::SetMinimizeable(bool v) {
    if (v == fMinimizeable) return;
    fMinimizeable = v;
    fBtnMinimize->SetVisible(v);
    RefreshGlyph();
    update();
    RealignPanel();
}

void TQuorCustomPanelBase::SetMinimized(bool v) {
    // A state read from or written to the autosave document wins over plain calls from the
    // program; these are ignored unless the override is active.
    if (fIsMinimizedStateFromAutosaveXML && !gMinimizedOverride) return;
    if (v != fMinimized) fMinimizeableChanged = true;
    // The height is taken just while the panel is open. Minimizing a second time would otherwise
    // remember the small height, and the panel could not open again.
    if (!fMinimized) fOrigHeight = Height();
    fMinimized = v;
    const int target = v ? MinimizedHeight() + 2 : OriginalHeight();
    // Has to be worked out before the resize. Minimizing from 200 to 32 reports -168, opening
    // again 168.
    const int heightDiff = target - Height();
    const int oldWidth = Width();
    // The full height is requested in both directions; with fMinimized already set, SetBounds
    // keeps it as the height to return to and applies the small one.
    SetHeight(OriginalHeight());
    if (Width() != oldWidth) RealignPanel();
    RefreshGlyph();
    update();
    if (OnMinimize) OnMinimize(this);
    bool handled = false;
    if (OnChangeMinimized) OnChangeMinimized(this, v, heightDiff, handled);
}

// Gets past the stored state, for a click of the user and for AutoLoad. The destructor of the
// local struct puts the old value back even if a handler throws, and nested calls return to true
// instead of false.
void TQuorCustomPanelBase::OverrideMinimizedStateManually(bool v) {
    const bool old = gMinimizedOverride;
    gMinimizedOverride = true;
    struct TRestore {
        bool value;
        ~TRestore() { gMinimizedOverride = value; }
    } restore{old};
    SetMinimized(v);
}

void TQuorCustomPanelBase::SetBounds(int left, int top, int width, int height) {
    if (fMinimized) {
        // The larger height is kept, so a call with the small height of 32 doesn't spoil a
        // remembered 200, while one with 250 raises it.
        fOrigHeight = std::max(OriginalHeight(), height);
        height = MinimizedHeight() + 2;
    }
    // Tells Resize that this height comes from here, so that it doesn't take it for one set by the
    // parent's alignment.
    fApplyingHeight = true;
    TPanel::SetBounds(left, top, width, height);
    fApplyingHeight = false;
}

void TQuorCustomPanelBase::MinimizeClick() {
    // A handler replaces the toggling altogether and has to change the state itself if it wants
    // to.
    if (OnMinimizeBtnClick)
        OnMinimizeBtnClick(fBtnMinimize);
    else
        OverrideMinimizedStateManually(!fMinimized);
}

void TQuorCustomPanelBase::SetMinimizeImages(bool v) {
    fMinimizeImages = v;
    RefreshGlyph();
}

void TQuorCustomPanelBase::SetMarked(bool v) {
    if (v == fMarked) return;
    fMarked = v;
    RefreshGlyph();
}

int TQuorCustomPanelBase::GlyphImageIndex() const {
    // The images in the list are sorted differently from the directions: 1, 2, 3, 4 become 0, 2,
    // 1, 3.
    static constexpr int kIndex[] = {0, 2, 1, 3};
    return kIndex[std::clamp(fLastGlyphDirection, 1, 4) - 1];
}

void TQuorCustomPanelBase::DrawGlyph(int direction) {
    // From now on RefreshGlyph repeats the direction given here instead of deriving it from the
    // minimized and marked state.
    fDrawGlyphManual = true;
    DrawGlyphNow(direction);
}

void TQuorCustomPanelBase::RefreshGlyph() {
    if (!fBtnMinimize) return;
    // The button's place follows the band's layout.
    const int th = TitleHeight();
    const bool smallFlat = IsFlatColorStyle() && fSmallTitle;
    // The directions are 1 minimized, 2 minimized and marked, 3 open, 4 open and marked. The glyph
    // is drawn before the placing below, since its width sets the button's width in the small flat
    // layout.
    if (fDrawGlyphManual)
        DrawGlyphNow(fLastGlyphDirection);
    else
        DrawGlyphNow(fMinimized ? (fMarked ? 2 : 1) : (fMarked ? 4 : 3));
    // Placed as from the left, then mirrored when the title reads from the right (where the
    // check box stands at the right edge), so that the button never covers the check box.
    const bool rtl = IsRightToLeftForm(this);
    // Distance of the box from the side where reading starts: right to left, a client width of 200
    // with the box at 173 and 17 wide gives 10.
    const int boxLeft = !fCheckable || !fCheckBox ? 0
                        : rtl ? ClientWidth() - fCheckBox->Left() - fCheckBox->Width()
                              : fCheckBox->Left();
    int left, width;
    if (smallFlat) {
        width = std::max(1, fBtnMinimize->Glyph().width());
        int textX = GetTitleIndent();
        if (fCheckable && fCheckBox) textX = boxLeft + GetTitleIndent() + 8;
        textX += 5;
        // The button ends 2 pixels before the box, or before the text if there is none. A box at
        // 10 and a glyph 8 wide put it at 0; mirrored in a client width of 200 that becomes 192.
        left = (fCheckable && fCheckBox ? boxLeft : textX) - width - 2;
        if (rtl) left = ClientWidth() - left - width;
    } else {
        // In the other layouts the button is a square at the far end of the band. At a width of
        // 200 with a right frame line and a band of 29, it is 27 wide and starts at 199 - 27 =
        // 172.
        width = th - 2;
        if (rtl) {
            left = fFrame && (fFrameFlags & 4) ? 1 : 0;
        } else {
            int r = Width();
            if (fFrame) r -= (fFrameFlags & 2) ? 1 : 0;
            left = r - width;
        }
    }
    const QRect bounds(left, 1, width, th - 2);
    if (fBtnMinimize->BoundsRect() != bounds) fBtnMinimize->SetBounds(left, 1, width, th - 2);
    fBtnMinimize->raise();
}

// Takes the picture from one of three sources: a resource for the small flat band, an image list
// for other bands, or a drawn triangle when images are off or no list is found.
void TQuorCustomPanelBase::DrawGlyphNow(int direction) {
    fLastGlyphDirection = std::clamp(direction, 1, 4);
    const QSize oldSize = fBtnMinimize->Glyph().size();
    const bool up = fLastGlyphDirection >= 3;
    const bool smallFlat = IsFlatColorStyle() && fSmallTitle;
    if (fMinimizeImages && smallFlat) {
        static const char* kNames[] = {"QUORLISTBOX_EXPAND_WIN", "QUORLISTBOX_EXPAND_WIN_MARKED",
                                       "QUORLISTBOX_COLLAPSE_WIN",
                                       "QUORLISTBOX_COLLAPSE_WIN_MARKED"};
        const QPixmap glyph = ResourcePixmap(kNames[fLastGlyphDirection - 1]);
        // Glyph and image list exclude each other, so each branch clears the one it doesn't use;
        // the button would otherwise still hold the picture of an earlier style.
        fBtnMinimize->SetImageList(nullptr);
        fBtnMinimize->SetGlyph(glyph);
        fBtnMinimize->SetOrigin(QPoint(0, (fBtnMinimize->Height() - glyph.height()) / 2));
    } else if (TImageList* list = !fMinimizeImages ? nullptr
                                  : fSmallTitle
                                      ? GetDmImages()->List(QStringLiteral("OtherIcons16x16"))
                                      : GetDmImages()->OtherIcons24x24()) {
        fBtnMinimize->SetGlyph(QPixmap());
        fBtnMinimize->SetImageList(list);
        fBtnMinimize->SetImageIndex(GlyphImageIndex());
        fBtnMinimize->SetOrigin(QPoint((fBtnMinimize->Width() - list->Width()) / 2,
                                       (fBtnMinimize->Height() - list->Height()) / 2));
        fBtnMinimize->update();
    } else {
        // A triangle pointing down (minimized: opens) or up (open: closes).
        fBtnMinimize->SetImageList(nullptr);
        // A button of 27x27 gives a pixmap of 19x16. In the large band at 96 dpi the triangle then
        // spans x from 5 to 11 and y from 6 to 9. The lower bound of 4 keeps the pixmap valid on a
        // button that has no real size yet.
        const int gw = std::max(4, fBtnMinimize->Width() - 8);
        const int gh = std::max(4, fBtnMinimize->Height() - 11);
        QPixmap glyph(gw, gh);
        glyph.fill(Qt::transparent);
        int x0, x1, y0, y1;
        if (fSmallTitle) {
            x0 = 1, x1 = gw - 1, y0 = 1, y1 = gh - 1;
        } else {
            x0 = (gw - ScaleDpi(8)) / 2;
            x1 = x0 + ScaleDpi(8) - 2;
            y0 = (gh - ScaleDpi(4)) / 2;
            y1 = y0 + ScaleDpi(4) - 1;
        }
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const QPoint down[] = {{x0, y0}, {(x0 + x1) / 2, y1}, {x1, y0}};
        const QPoint upward[] = {{x0, y1}, {(x0 + x1) / 2, y0}, {x1, y1}};
        p.drawPolygon(up ? upward : down, 3);
        // The painter has to let go of the pixmap before it is handed to the button.
        p.end();
        fBtnMinimize->SetGlyph(glyph);
        fBtnMinimize->SetOrigin(QPoint(-1, -1));
    }
    if (fBtnMinimize->Glyph().size() != oldSize && smallFlat) ApplyCheckable();
}

void TQuorCustomPanelBase::Resize() {
    // Alignment to the left, right or the whole client area is left out: there the parent sets the
    // height, and cutting it back would work against the parent.
    if (fMinimized && !fApplyingHeight && Height() != MinimizedHeight() + 2 &&
        (Align() == alNone || Align() == alTop || Align() == alBottom)) {
        // The parent's alignment set a height: keep it for the restore.
        fOrigHeight = std::max(OriginalHeight(), Height());
        // Calls the base class directly, because the remembered height was just set. The resize
        // that follows finds the small height in place and doesn't come here again.
        TPanel::SetBounds(Left(), Top(), Width(), MinimizedHeight() + 2);
    }
    fSizeChanged = true;
    TPanel::Resize();
    LayoutTitleButtons();
    RefreshGlyph();
    // Fitting can change the size and so lead back here; it ends because FitToControls does
    // nothing once the size is right.
    if (fFitWidthToControls || fFitHeightToControls)
        FitToControls(fFitWidthToControls, fFitHeightToControls && !fMinimized, fFitMarginWidth,
                      fFitMarginHeight);
}

void TQuorCustomPanelBase::FlipChildren(bool allLevels) {
    TPanel::FlipChildren(allLevels);
    // The base class has just mirrored the children, the band's controls among them. Their places
    // are worked out anew from the form's direction, the box first because the button stands
    // beside it.
    if (fCheckable) ApplyCheckable();
    LayoutTitleButtons();
    RefreshGlyph();
}

void TQuorCustomPanelBase::ChangeScale(int m, int d) {
    if (!fScaled || d == 0) return;
    // The remembered height is scaled along, or a minimized panel would open at its old size: 200
    // scaled by 144 / 96 becomes 300.
    fOrigHeight = MulDiv(OriginalHeight(), m, d);
    TPanel::ChangeScale(m, d);
}

void TQuorCustomPanelBase::changeEvent(QEvent* e) {
    TPanel::changeEvent(e);
    // The colours of frame and band depend on the enabled state.
    if (e->type() == QEvent::EnabledChange) update();
}

// ---- Check box -----------------------------------------------------------------------------

void TQuorCustomPanelBase::SetCheckable(bool v) {
    fCheckable = v;
    ApplyCheckable();
}

void TQuorCustomPanelBase::ApplyCheckable() {
    if (fCheckable) {
        if (!fCheckBox) {
            fCheckBox = new TTransparentCheckbox(nullptr);
            fCheckBox->setParent(this);
            fCheckBox->SetBounds(0, 1, 17, fCheckBox->Height());
            fCheckBox->OnClick = [this](TObject*) { CheckboxClick(); };
            fCheckBox->show();
        }
        // The small flat band needs more room before the box, since the minimize button stands
        // there.
        const int indent = IsFlatColorStyle() && fSmallTitle ? 10 : 4;
        const int left =
            IsRightToLeftForm(this) ? ClientWidth() - fCheckBox->Width() - indent : indent;
        fCheckBox->SetBounds(left, 1, fCheckBox->Width(), fCheckBox->Height());
        fCheckBox->raise();
    } else {
        // The tick goes with the box: Checked is then false, and a box created later starts anew.
        delete fCheckBox;
        fCheckBox = nullptr;
    }
    update();
}

bool TQuorCustomPanelBase::Checked() const {
    return fCheckable && fCheckBox && fCheckBox->Checked();
}

void TQuorCustomPanelBase::SetChecked(bool v) {
    if (fCheckBox) fCheckBox->SetChecked(v);
}

void TQuorCustomPanelBase::CheckboxClick() {
    if (OnCheckboxClick) OnCheckboxClick(this);
    // The handler has run by now and may have removed the box, so the pointer is tested again
    // here.
    if (fDisableOnCheck && fCheckBox) {
        const bool on = fCheckBox->Checked();
        for (QWidget* w : findChildren<QWidget*>()) {
            // The box itself has to stay usable, or the children could not be switched on again;
            // the minimize button stays usable too. Windows that are children of the panel are
            // left alone.
            if (w == fCheckBox || w == fBtnMinimize || w->isWindow()) continue;
            if (TControl* c = ControlOf(w))
                c->SetEnabled(on);
            else
                w->setEnabled(on);
        }
    }
    // Every change of the box counts, so that the stored state follows it.
    fCheckboxChanged = true;
}

void TQuorCustomPanelBase::SetDisableOnCheck(bool v) {
    fDisableOnCheck = v;
    // Applies the current tick to the children at once. This also calls OnCheckboxClick and marks
    // the state as changed. Switching the option off leaves the children as they are.
    CheckboxClick();
}

bool TQuorCustomPanelBase::CheckBoxEnabled() const { return fCheckBox && fCheckBox->isEnabled(); }

void TQuorCustomPanelBase::SetCheckBoxEnabled(bool v) {
    if (fCheckBox) fCheckBox->SetEnabled(v);
}

// ---- Configuration and title buttons -------------------------------------------------------

void TQuorCustomPanelBase::SetShowConfigPanel(bool v) {
    if (v == ShowConfigPanel()) return;
    if (v) {
        fConfigBtn = new TQuorWinSpeedButton(nullptr);
        fConfigBtn->setParent(this);
        fConfigBtn->SetBounds(fConfigBtn->Left(), 3, 24, 24);
        fConfigBtn->SetFlat(true);
        fConfigBtn->SetImageList(GetDmImages()->OtherIcons24x24());
        fConfigBtn->SetImageIndex(18);
        fConfigBtn->SetOrigin(QPoint(0, 0));
        // The handler may be set before or after the button appears: it is taken over here, and
        // SetOnConfigClick passes a later one on.
        fConfigBtn->OnClick = fOnConfigClick;
        fConfigBtn->show();
    } else {
        delete fConfigBtn;
        fConfigBtn = nullptr;
    }
    LayoutTitleButtons();
}

void TQuorCustomPanelBase::SetOnConfigClick(TNotifyEvent handler) {
    fOnConfigClick = std::move(handler);
    if (fConfigBtn) fConfigBtn->OnClick = fOnConfigClick;
}

void TQuorCustomPanelBase::LayoutTitleButtons() {
    if (!fConfigBtn && fCustomTitleButtons.empty()) return;
    const int th = TitleHeight();
    // With the right margin set, twice the band's height is kept free at the end of the band.
    int m = fCustomTitleButtons.RightMargin() ? 2 * th : 0;
    const QRect cr = ClientRect();
    // Laid out from the right edge; mirrored to the left one when the title reads from the
    // right, where the check box stands.
    const bool rtl = IsRightToLeftForm(this);
    const auto place = [&](TControl* c, int left, int top, int width, int height) {
        // Mirrors within the client area: from 1 to 198, a button at 172 with a width of 24 moves
        // to 4, which leaves 3 pixels on either side.
        c->SetBounds(rtl ? cr.left() + cr.right() + 1 - left - width : left, top, width, height);
    };
    int x = cr.right() + 1 - ScaleDpi(2);
    if (fConfigBtn) {
        place(fConfigBtn, x - ScaleDpi(24), fConfigBtn->Top(), ScaleDpi(24), ScaleDpi(24));
        m = std::max(ScaleDpi(2) + fConfigBtn->Width(), m);
    }
    x -= m;
    int gap = 0;
    // Runs backwards, so the last button stands outermost. A null entry is a separator: at 96 dpi
    // it takes 10 pixels less the gap of 2 already left, so the buttons on its two sides stand
    // exactly 10 apart.
    for (auto it = fCustomTitleButtons.rbegin(); it != fCustomTitleButtons.rend(); ++it) {
        TControl* c = *it;
        if (!c) {
            x -= ScaleDpi(10) - gap;
            gap = 0;
            continue;
        }
        x -= c->Width();
        // The band lies above the client area, hence the offset from cr.top(). With a band of 29,
        // cr.top() at 30 and a button 20 high, the result is 3 + 3 = 6. A configuration button
        // sets the top for all others.
        const int top =
            fConfigBtn ? fConfigBtn->Top()
                       : (th - ScaleDpi(2) - c->Height()) / 2 + (cr.top() - (th - ScaleDpi(2)));
        place(c, x, top, c->Width(), c->Height());
        gap = ScaleDpi(2);
        x -= gap;
    }
}

// ---- Stored state --------------------------------------------------------------------------

QString TQuorCustomPanelBase::AutosaveSection() const {
    // The owner's name comes first, then that of the window around the panel. An empty result
    // means that nothing is loaded or saved.
    if (Owner() && !Owner()->Name().isEmpty()) return Owner()->Name();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow()) {
            if (TControl* form = ControlOf(w)) return form->Name();
            return {};
        }
    return {};
}

TQuorXMLNode* TQuorCustomPanelBase::AutosaveEntry(bool create) {
    const QString section = AutosaveSection();
    // Both names are needed as element names: the section holds one entry for each panel name, so
    // two panels of the same name in one section share their state.
    if (section.isEmpty() || Name().isEmpty()) return nullptr;
    TAutosaveXml* xml = GetAutosaveXml();
    TQuorXMLNode* root = xml ? xml->DocumentNode() : nullptr;
    if (!root) return nullptr;
    if (!create) {
        // Reading must not add elements to the document, so a missing section or entry ends in
        // nullptr here.
        TQuorXMLNode* s = root->GetElementByTagName(section);
        return s ? s->GetElementByTagName(Name()) : nullptr;
    }
    return root->GetElementByTagNameorCreate(section)->GetElementByTagNameorCreate(Name());
}

bool TQuorCustomPanelBase::AutoLoad(bool readWidth, bool readHeight) {
    TQuorXMLNode* entry = nullptr;
    try {
        entry = AutosaveEntry(false);
    } catch (const std::exception& e) {
        SendLogLine(
            QStringLiteral("Panel \"%1\" nicht gelesen: %2").arg(Name(), ExceptionMessage(e)), 1);
    }
    if (!entry) {
        // With no entry yet, the next AutoSave is made to write one even if nothing is changed
        // until then.
        fSizeChanged = true;
        return false;
    }
    // Starts from the full height, since Height() of a minimized panel is just that of the band.
    int w = Width(), h = OriginalHeight();
    // Sizes at or above the screen's come from another screen or a slip of the hand.
    const auto apply = [](TQuorXMLNode* node, const QString& name, int limit, int& value) {
        int stored = 0;
        if (!ReadIntAttribute(node, name, stored)) return;
        // On a screen 1280 wide a stored 1280 is ignored and 1279 is taken. Values below 20,
        // negative ones too, become 20, so the panel can still be seen.
        if (limit > 0 && stored >= limit) return;
        value = std::max(stored, 20);
    };
    if (readWidth) apply(entry, kPanelWidth, Screen ? Screen->Width() : 0, w);
    if (readHeight) apply(entry, kPanelHeight, Screen ? Screen->Height() : 0, h);
    fIsMinimizedStateFromAutosaveXML = entry->HasAttribute(kMinimized);
    // Without the attributes a panel comes back open and its box ticked.
    bool minimized = false;
    ReadBool(entry, kMinimized, minimized);
    bool checked = true;
    ReadBool(entry, kChecked, checked);
    // The size goes first, so that minimizing afterwards remembers the loaded height as the one to
    // open to.
    if (readWidth || readHeight) SetBounds(Left(), Top(), w, h);
    // The flag set above would make SetMinimized ignore this call, so it has to go through the
    // override.
    if (fMinimizeable) OverrideMinimizedStateManually(minimized);
    if (fCheckable) SetChecked(checked);
    // Applying the stored values may have raised these two flags; they are lowered because size
    // and tick now match the entry.
    fCheckboxChanged = false;
    fSizeChanged = false;
    return true;
}

void TQuorCustomPanelBase::AutoSave() {
    if (!fSizeChanged && !fMinimizeableChanged && !fCheckboxChanged) return;
    try {
        TQuorXMLNode* entry = AutosaveEntry(true);
        if (!entry) return;
        entry->SetIntAttribute(kPanelWidth, Width());
        // The height to come back to, also while minimized.
        entry->SetIntAttribute(kPanelHeight, OriginalHeight());
        // Written just after a real change. An untouched panel gets no attribute, and so the
        // program can still set its state through SetMinimized.
        if (fMinimizeableChanged) entry->SetBoolAttribute(kMinimized, fMinimized);
        entry->SetBoolAttribute(kChecked, Checked());
        fIsMinimizedStateFromAutosaveXML = entry->HasAttribute(kMinimized);
        // Lowered after everything is written: if an attribute is refused, the flags stay up and
        // the next AutoSave tries again.
        fSizeChanged = fMinimizeableChanged = fCheckboxChanged = false;
    } catch (const std::exception& e) {
        LogRefusedSave(AutosaveSection() + QLatin1Char('/') + Name(), e);
    }
}

void TQuorCustomPanelBase::Loaded() {
    TPanel::Loaded();
    SubstituteComponentFont(this);
    // The title band draws the panel's text, so the caption of the base class is emptied.
    SetCaption(QString());
    if (!fMinimized) fOrigHeight = Height();
    // Restores the minimized and checked state alone; stored sizes are applied when a caller asks
    // for them.
    AutoLoad(false, false);
}

// ---- Highlight -----------------------------------------------------------------------------

void TQuorCustomPanelBase::SetHighlight(bool v) {
    fHighlight = v;
    // Returns at once if the mark was just switched off. The marked control is then kept, but
    // Paint no longer draws it.
    CheckActiveControl();
    update();
}

void TQuorCustomPanelBase::SetHighlightColor(TColor v) {
    fHighlightColor = v;
    update();
}

void TQuorCustomPanelBase::SetPfeile(bool v) {
    fPfeile = v;
    update();
}

void TQuorCustomPanelBase::SetMouseHighlight(bool v) {
    fMouseHighlight = v;
    if (!v) {
        fTimer.reset();
        return;
    }
    if (fTimer) return;
    fTimer = std::make_unique<TTimer>();
    fTimer->SetInterval(20);
    // The mouse is polled every 20 milliseconds, as its moves over a child go to that child and
    // not to the panel.
    fTimer->SetOnTimer([this](TObject*) { CheckMouseControl(QCursor::pos()); });
}

void TQuorCustomPanelBase::CheckMouseControl(QPoint globalPos) {
    // Most ticks end here while the mouse rests, which keeps the polling cheap.
    if (globalPos == fMousePos) return;
    fMousePos = globalPos;
    const QPoint local = mapFromGlobal(globalPos);
    TControl* found = nullptr;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isVisible() || !w->isEnabled() || !w->geometry().contains(local)) continue;
        // The search goes on after a hit: Qt keeps children in stacking order, so the last hit is
        // the one on top.
        if (TControl* c = ControlOf(w)) found = c;
    }
    if (!found || dynamic_cast<TLabel*>(found)) {
        // Over a label or an empty spot the mark goes back to the control with the focus. Without
        // this reset, CheckActiveControl would see an unchanged focus and return.
        fActiveControl = nullptr;
        CheckActiveControl();
        return;
    }
    if (found != fMouseControl) {
        fMouseControl = found;
        SetHighlightControl(found);
    }
}

std::vector<QRect> TQuorCustomPanelBase::HighlightRects(TControl* c) const {
    if (!c || !c->Parent()) return {};
    // Check boxes and these buttons are the kinds that get a visible mark; for other controls the
    // list is empty and Paint draws nothing.
    if (!dynamic_cast<TCheckBox*>(c) && !dynamic_cast<TQuorWinSpeedButton*>(c)) return {};
    const QRect b = c->BoundsRect();
    if (!fPfeile) return {b.adjusted(-1, -1, 1, 1)};
    const QPixmap& right = ArrowPixmap(true);
    const QPixmap& left = ArrowPixmap(false);
    const int cy = b.top() + b.height() / 2;
    // For a control at 50,20 with 80x16 and arrows of 10x8, the rectangles start at 40,24 and
    // 130,24. Paint uses just their top left corners for the arrows.
    return {QRect(b.left() - right.width(), cy - right.height() / 2, right.width(), b.height()),
            QRect(b.right() + 1, cy - left.height() / 2, left.width(), b.height())};
}

void TQuorCustomPanelBase::SetHighlightControl(TControl* c) {
    if (c == fHighlightControl) return;
    TControl* direct = nullptr;
    if (c) {
        QWidget* w = c->Widget();
        bool panelBetween = false;
        // Climbs from the control to the direct child of this panel that holds it, so that the
        // part with the focus inside a composite control marks the whole. A further panel below
        // that direct child prevents the mark. A control outside this panel ends with null.
        while (w && w->parentWidget() != this) {
            w = w->parentWidget();
            if (w && w->parentWidget() != this && dynamic_cast<TPanel*>(w)) panelBetween = true;
        }
        if (w && !panelBetween) direct = ControlOf(w);
    }
    // Two inner controls can belong to the same direct child; moving between them then needs no
    // repaint.
    if (direct == fHighlightControl) return;
    fHighlightControl = direct;
    // The old mark goes and the new one comes with the next paint.
    update();
}

void TQuorCustomPanelBase::ApplicationDeactivated() {
    // Forgotten so that the same control is marked again when the application returns and the
    // focus comes back to it.
    fActiveControl = nullptr;
    SetHighlightControl(nullptr);
}

void TQuorCustomPanelBase::CheckActiveControl() {
    if (!fHighlight) return;
    QWidget* active = QApplication::focusWidget();
    if (active == fActiveControl) return;
    // The focus has arrived at the control that is already marked, so the mark can stay as it is.
    if (fActiveControl && fHighlightControl && active == fHighlightControl->Widget()) return;
    fActiveControl = active;
    // The focus counts if it lies inside this panel on a visible control. Otherwise the mark is
    // removed, unless fKeepHighlight asks for it to stay on the last one.
    if (active && IsControlInside(active, this) && IsControlVisibleDeep(active))
        SetHighlightControl(ControlOf(active));
    else if (!fKeepHighlight)
        SetHighlightControl(nullptr);
}

// ---- Child layout --------------------------------------------------------------------------

void TQuorCustomPanelBase::SetFitWidthToControls(bool v) {
    fFitWidthToControls = v;
    if (v) RealignPanel();
}

void TQuorCustomPanelBase::SetFitHeightToControls(bool v) {
    fFitHeightToControls = v;
    if (v) RealignPanel();
}

void TQuorCustomPanelBase::SetFitWidthMargin(int v) {
    fFitMarginWidth = v;
    if (fFitWidthToControls) RealignPanel();
}

void TQuorCustomPanelBase::SetFitHeightMargin(int v) {
    fFitMarginHeight = v;
    if (fFitHeightToControls) RealignPanel();
}

void TQuorCustomPanelBase::RealignPanel() {
    // Fitting comes before the realignment, which then works with the final size. The height is
    // not fitted while minimized, as it would open the panel to the size of its children.
    if (fFitWidthToControls || fFitHeightToControls)
        FitToControls(fFitWidthToControls, fFitHeightToControls && !fMinimized, fFitMarginWidth,
                      fFitMarginHeight);
    Realign();
}

bool TQuorCustomPanelBase::FitToControls(bool fitWidth, bool fitHeight, int marginX, int marginY) {
    const TAlign a = Align();
    // An aligned panel gets its width at the top or bottom, its height at the left or right, and
    // both as client from the parent, so these can't be fitted here.
    if (a == alTop || a == alBottom || a == alClient) fitWidth = false;
    if (a == alLeft || a == alRight || a == alClient) fitHeight = false;
    if (!fitWidth && !fitHeight) return false;
    bool any = false;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && ControlOf(w) && w != fBtnMinimize) any = true;
    // A panel with nothing but its own minimize button keeps its size instead of shrinking to
    // nothing.
    if (!any) return false;
    QPoint extent;
    int rightWidth = 0, bottomHeight = 0;
    GetContentExtent(this, extent, rightWidth, bottomHeight);
    // The extent is of the children; the band, frame and spacings come on top.
    const QRect cr = ClientRect();
    const int nonClientW = Width() - cr.width(), nonClientH = Height() - cr.height();
    // Children reaching to 151, a client area starting at 1, 2 pixels of frame and a margin of 5
    // give 151 - 1 + 2 + 5 = 157 when nothing is aligned to the right.
    int w = fitWidth ? extent.x() - cr.left() + nonClientW + rightWidth + marginX : Width();
    int h = fitHeight ? extent.y() - cr.top() + nonClientH + bottomHeight + marginY : Height();
    const TSizeConstraints& k = Constraints();
    // A limit of 0 means none. The maximum is applied last and so wins over a larger minimum.
    if (k.MinWidth > 0) w = std::max(w, k.MinWidth);
    if (k.MinHeight > 0) h = std::max(h, k.MinHeight);
    if (k.MaxWidth > 0) w = std::min(w, k.MaxWidth);
    if (k.MaxHeight > 0) h = std::min(h, k.MaxHeight);
    // This early end also stops the chain from SetBounds through Resize back to here.
    if (w == Width() && h == Height()) return false;
    SetBounds(Left(), Top(), w, h);
    return true;
}

// Lines the children up again in one direction and starts a new column or row when maxSize is
// passed. vertical alone picks the direction. The result tells whether a visible control was
// placed.
bool TQuorCustomPanelBase::ArrangeControls(bool vertical, bool /*horizontal*/, int maxSize,
                                           int margin) {
    std::vector<TControl*> list;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            if (TControl* c = ControlOf(w); c && c->Name() != QLatin1String("btnPanelMinimize"))
                list.push_back(c);
    if (list.empty()) return false;
    // A stable sort keeps controls at the same position in their previous order, so repeated calls
    // don't swap them.
    std::stable_sort(list.begin(), list.end(), [vertical](TControl* a, TControl* b) {
        return vertical ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    const int firstLeft = list.front()->Left(), firstTop = list.front()->Top();
    int x = firstLeft, y = firstTop, column = 0, row = 0, maxBottom = 0, maxRight = 0;
    bool havePrev = false, placed = false;
    int prevTop = 0, prevLeft = 0, prevWidth = 0, prevHeight = 0;
    for (TControl* c : list) {
        const int oldLeft = c->Left(), oldTop = c->Top();
        if (c->Visible()) {
            if (vertical) {
                // Keeps the original gap on top of the margin. With a first control at 10 and 20
                // high, a second at 40 and a margin of 5, y is 35 after the first; the gap of 10
                // puts the second at 45.
                if (havePrev) y += oldTop - prevTop - prevHeight;
                // With maxSize 60, a control 20 high at y 45 would end at 65, so it starts a new
                // column beside the widest one so far.
                if (y + c->Height() > maxSize) {
                    y = firstTop;
                    x += column + margin;
                    havePrev = false;
                    column = c->Width();
                }
            } else {
                if (havePrev) x += oldLeft - prevLeft - prevWidth;
                if (x + c->Width() > maxSize) {
                    x = firstLeft;
                    y += row + margin;
                    havePrev = false;
                    row = c->Height();
                }
            }
            c->SetBounds(x, y, c->Width(), c->Height());
            if (vertical)
                y += c->Height() + margin;
            else
                x += c->Width() + margin;
            column = std::max(column, c->Width());
            row = std::max(row, c->Height());
            maxBottom = std::max(maxBottom, c->Top() + c->Height() + margin);
            maxRight = std::max(maxRight, c->Left() + c->Width() + margin);
            placed = true;
            havePrev = true;
        }
        // Hidden controls are not moved but are noted here too. The next gap is measured from
        // them, so the space they took closes up.
        prevTop = oldTop;
        prevLeft = oldLeft;
        prevWidth = c->Width();
        prevHeight = c->Height();
    }
    const QRect cr = ClientRect();
    const int needW = maxRight + (Width() - cr.width()),
              needH = maxBottom + (Height() - cr.height());
    // The panel grows when the arranged children need more room, but it is not made smaller here.
    if (cr.width() < maxRight || cr.height() < maxBottom)
        SetBounds(Left(), Top(), std::max(Width(), needW), std::max(Height(), needH));
    return placed;
}

void TQuorCustomPanelBase::SetControlsEnabled(bool enabled) { SetEnabledDeep(this, enabled); }

// ---------------------------------------------------------------------------------------------

TQuorPanel::TQuorPanel(TComponent* owner) : TQuorCustomPanel(owner) {
    SetBevelOuter(bvNone);
    SetFrame(true);
    // A panel that isn't dpi-aware scales its initial size once by itself: at 144 dpi a width of
    // 200 becomes 300.
    if (!DpiAware() && ScreenPixelsPerInch() != 96)
        resize(MulDiv(width(), ScreenPixelsPerInch(), 96),
               MulDiv(height(), ScreenPixelsPerInch(), 96));
}

TQuorHighlightPanel::TQuorHighlightPanel(TComponent* owner) : TQuorPanel(owner) {
    SetHighlight(true);
    // Takes back the frame that the TQuorPanel constructor has just switched on.
    SetFrame(false);
    SetBevelOuter(bvNone);
}
