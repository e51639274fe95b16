/*
 * Puts a form-wide handler in front of the change handlers of registered components, and
 * implements several small controls that draw themselves. A change reported by a component reaches
 * OnComponentChange first and then the handler stored in the component's entry. In the controls,
 * setters and mouse events record state and ask for a repaint, and Paint turns that state into a
 * picture. The positions come from SourceRect, Layout and BoxRect, so drawing and geometry have to
 * be changed together.
 */
#include "ui/forms/winobj.h"

#include <QBitmap>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTabWidget>

#include "foundation/Basics.h"
#include "ui/forms/winbasics.h"

// Searches from the front, so of two entries for one component the older one answers. The pointer
// leads into the vector and is invalid once a later registration makes it grow.
TQuorCustomFormWrapper::TEntry* TQuorCustomFormWrapper::FirstEntry(const TObject* aComponent) {
    for (TEntry& e : fRegComponents)
        if (e.c == aComponent) return &e;
    return nullptr;
}

TNotifyEvent TQuorCustomFormWrapper::RegisterComp(TComponent* aComponent, TNotifyEvent aOnChange) {
    fRegComponents.push_back(TEntry{aComponent, std::move(aOnChange)});
    // The handler keeps a plain pointer to this wrapper, so components must stop using it when the
    // wrapper is destroyed.
    return THandler{this};
}

TNotifyEvent TQuorCustomFormWrapper::UpdateComp(TComponent* aComponent, TNotifyEvent aOnChange) {
    // Looks inside the given event for this wrapper's own handler. Storing that as the component's
    // own would make ComponentChanged call itself without end. A handler of another wrapper is
    // accepted, so wrappers can be chained.
    const auto* given = aOnChange.target<THandler>();
    if (!given || given->wrapper != this)
        if (TEntry* e = FirstEntry(aComponent)) e->oc = std::move(aOnChange);
    return THandler{this};
}

TNotifyEvent TQuorCustomFormWrapper::UnregisterComp(TComponent* aComponent) {
    TEntry* e = FirstEntry(aComponent);
    if (!e) return nullptr;
    TNotifyEvent own = std::move(e->oc);
    // The entry stays, so the indexes of the others do not move.
    *e = TEntry{};
    return own;
}

void TQuorCustomFormWrapper::ComponentChanged(TObject* Sender) {
    // While this flag is set, neither the form-wide event nor the component's own handler runs.
    if (fIsCheckingMultipleValues) return;
    if (OnComponentChange) OnComponentChange(Sender);
    if (TEntry* e = FirstEntry(Sender))
        if (e->oc) {
            // Called through a copy, because the handler may register or unregister components and
            // so move or clear the entry while it runs.
            const TNotifyEvent own = e->oc;
            own(Sender);
        }
}

// ---- Small controls ------------------------------------------------------------------------

QPixmap TransparentResourceGlyph(const QString& name) {
    const QImage image(QStringLiteral(":/bitmaps/%1.bmp").arg(name));
    if (image.isNull()) return {};
    QPixmap p = QPixmap::fromImage(image);
    // Row 0 is the top, so height minus 1 addresses the bottom row: (0, 15) in an image 16 pixels
    // high. Pixels of exactly that colour become transparent wherever they lie, also inside the
    // picture.
    p.setMask(QBitmap::fromImage(
        image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
    return p;
}

void SetEnabledDeep(QWidget* root, bool enabled) {
    ForEachControl(root, [enabled](QWidget* w, void*) {
        if (TControl* c = ControlOf(w))
            c->SetEnabled(enabled);
        else
            w->setEnabled(enabled);
    });
}

// Climbs through all ancestors, because QTabWidget keeps its pages in an inner stack and is not
// their direct parent.
QTabWidget* TQuorTabSheet::PageControl() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
    return nullptr;
}

void TQuorTabSheet::SetMarked(bool value) {
    fMarked = value;
    if (QTabWidget* tabs = PageControl()) tabs->update();
}

void TQuorTabSheet::SetControlsEnabled(bool enabled) { SetEnabledDeep(this, enabled); }

void TQuorTabSheet::MakeActive() {
    if (QTabWidget* tabs = PageControl()) tabs->setCurrentWidget(this);
}

// Asks for the tab and not for the sheet, since a page that is not the current one is hidden
// although its tab can be seen. Only a sheet outside a tab widget answers with its own visibility.
bool TQuorTabSheet::IsTabVisible() const {
    QTabWidget* tabs = PageControl();
    if (!tabs) return Visible();
    const int i = tabs->indexOf(const_cast<TQuorTabSheet*>(this));
    return i >= 0 && tabs->isTabVisible(i);
}

TQuorImageButton::TQuorImageButton(TComponent* owner) : TGraphicControl(owner) {
    SetColor(clWindow);
    SetBounds(0, 0, 20, 20);
}

// Compares pointers only, so a picture altered in place causes no repaint here. The replaced
// picture is not deleted.
void TQuorImageButton::SetGlyph(TGraphic*& field, TGraphic* g) {
    if (field == g) return;
    field = g;
    update();
}

void TQuorImageButton::SetGlyphLeft(int v) {
    if (v == fGlyphLeft) return;
    fGlyphLeft = v;
    update();
}

void TQuorImageButton::SetGlyphTop(int v) {
    if (v == fGlyphTop) return;
    fGlyphTop = v;
    update();
}

// Disabled outranks pressed, and pressed outranks mouse-over. A state without a picture does not
// fall back to the normal one: the result is null and Paint draws nothing.
TGraphic* TQuorImageButton::CurrentGlyph() const {
    if (!isEnabled()) return fDisabledGlyph;
    if (fPressed) return fPressedGlyph;
    if (fMouseOver) return fMouseOverGlyph;
    return fNormal;
}

QRect TQuorImageButton::SourceRect() const {
    TGraphic* g = CurrentGlyph();
    if (!g) return {};
    // With a client width of 20, GlyphLeft 0 and a picture 32 wide, w is 19 and the part starts at
    // column (32 - 19) / 2 = 6. For a picture narrower than w the start is negative, which keeps
    // it centred.
    const int w = ClientRect().right() + 1 - fGlyphLeft - 1;
    const int h = ClientHeight() - fGlyphTop - 1;
    return {(g->Width() - w) / 2, (g->Height() - h) / 2, w, h};
}

void TQuorImageButton::Paint() {
    TGraphic* g = CurrentGlyph();
    if (!g) return;
    Canvas().Brush.Color = Color();
    Canvas().FillRect(ClientRect());
    // The picture is first laid over the button's colour in a bitmap, so its transparent parts
    // show that colour; then only the centred part is copied.
    TBitmap bmp;
    bmp.SetSize(g->Width(), g->Height());
    bmp.Canvas().Brush.Color = Color();
    bmp.Canvas().FillRect(QRect(0, 0, g->Width(), g->Height()));
    bmp.Canvas().Draw(0, 0, *g);
    const QRect src = SourceRect();
    Canvas().CopyRect(QRect(fGlyphLeft, fGlyphTop, src.width(), src.height()), bmp.Canvas(), src);
    if (fRoundRect) {
        Canvas().Pen.Color = fRoundRectColor;
        Canvas().Brush.Style = bsClear;
        Canvas().RoundRect(fGlyphLeft, fGlyphTop, Width() - 1, Height() - 1, 6, 6);
        Canvas().Brush.Style = bsSolid;
    }
}

void TQuorImageButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    fPressed = true;
    update();
    if (OnClick) {
        // Paints the pressed picture at once, since update() would only queue it until after
        // OnClick, however long that takes. The flag is set before the call so that the Click of
        // the release is swallowed.
        repaint();
        fClickedOnPress = true;
        OnClick(this);
    }
}

void TQuorImageButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    fPressed = false;
    update();
}

void TQuorImageButton::Click() {
    if (fClickedOnPress) {
        fClickedOnPress = false;
        return;
    }
    TGraphicControl::Click();
}

void TQuorImageButton::enterEvent(QEnterEvent* e) {
    TGraphicControl::enterEvent(e);
    fMouseOver = true;
    update();
}

void TQuorImageButton::leaveEvent(QEvent* e) {
    TGraphicControl::leaveEvent(e);
    fMouseOver = false;
    // A release outside may bring no Click to use up the flag, and left set it would swallow a
    // later one.
    fClickedOnPress = false;
    update();
}

TQuorCustomVerticalLabel::TQuorCustomVerticalLabel(TComponent* owner) : TGraphicControl(owner) {
    setAttribute(Qt::WA_TranslucentBackground, false);
    SetBounds(0, 0, 90, 90);
    SetAlign(alBottom);
    SetColor(TMerovanColors::PanelColor());
    TFont f;
    f.Name = QStringLiteral("Arial");
    f.SetSize(14);
    f.Style.Include(TFontStyle::fsBold);
    f.Color = TMerovanColors::CaptionTextColor();
    // Calls the base setter directly, since there is no caption yet for the override to measure.
    TGraphicControl::SetFont(f);
}

void TQuorCustomVerticalLabel::SetAngle(TQuorVerticalLabelAngle a) {
    // Indexed by the enum value, so the order must match TQuorVerticalLabelAngle: ag90 is 2 and
    // gives 900.
    static constexpr int kMul[] = {0, 450, 900, 1350, 1800, 2250, 2700, 3150};
    fAngle = a;
    fAngleMul = kMul[int(a)];
    update();
}

void TQuorCustomVerticalLabel::IntToAngle(int value) {
    // 135 becomes 135 / 45 = 3, which is ag135; 360 is ignored and not wrapped to 0.
    if (value < 0 || value > 315 || value % 45 != 0) return;
    SetAngle(TQuorVerticalLabelAngle(value / 45));
}

void TQuorCustomVerticalLabel::SetCaption(const QString& c) {
    fCaption = c;
    if (fAutoSize) {
        const QFontMetrics fm(Font().ToQFont());
        const int tw = fm.horizontalAdvance(c), th = fm.height();
        // Text written upwards or downwards swaps its extents: 80 by 16 needs a label 16 wide and
        // 80 high.
        const bool upright = fAngle == ag90 || fAngle == ag270;
        const int h = upright ? tw : th, w = upright ? th : tw;
        if (Height() != h) SetHeight(h);
        if (Width() != w) SetWidth(w);
    }
    update();
}

void TQuorCustomVerticalLabel::SetTransparent(bool v) {
    fTransparent = v;
    setAttribute(Qt::WA_TranslucentBackground, v);
    update();
}

void TQuorCustomVerticalLabel::SetAutoSize(bool v) {
    fAutoSize = v;
    // Setting the same caption again runs the sizing that belongs to the new mode.
    SetCaption(fCaption);
}

void TQuorCustomVerticalLabel::SetFont(const TFont& font) {
    TGraphicControl::SetFont(font);
    SetCaption(fCaption);
}

// Splits the caption at each "®" and moves a pen along the writing direction by the width of each
// run. "AB®C" gives "AB", the sign in size 7, and "C" behind both.
std::vector<TQuorCustomVerticalLabel::TRun> TQuorCustomVerticalLabel::Layout(
    TCanvas& canvas) const {
    static const QString kReg = QStringLiteral("®");
    std::vector<TRun> runs;
    // At ag90 the text climbs from the bottom edge, at ag270 it descends from the top right
    // corner.
    QPoint pos = fAngle == ag90    ? QPoint(0, Height())
                 : fAngle == ag270 ? QPoint(Width(), 0)
                                   : QPoint();
    const int size = Font().Size();
    auto advance = [&](int w) {
        switch (fAngle) {
            case ag0:
                pos.rx() += w;
                break;
            case ag90:
                pos.ry() -= w;
                break;
            case ag180:
                pos.rx() -= w;
                break;
            case ag270:
                pos.ry() += w;
                break;
            default:
                break;
        }
    };
    canvas.Font = Font();
    const int hA = canvas.TextHeight(QStringLiteral("A"));
    QString run;
    for (int i = 0; i < fCaption.size(); ++i) {
        const QChar ch = fCaption[i];
        const bool last = i == fCaption.size() - 1;
        if (ch != kReg[0]) run += ch;
        if (ch == kReg[0] || last) {
            if (!run.isEmpty()) {
                // The size must be set before measuring, as the pen has to advance by the width
                // the run is drawn with.
                canvas.Font.SetSize(size);
                runs.push_back({run, size, pos});
                advance(canvas.TextWidth(run));
                run.clear();
            }
            if (ch == kReg[0]) {
                canvas.Font.SetSize(7);
                const int hR = canvas.TextHeight(kReg);
                QPoint at = pos;
                if (fAngle == ag0 || fAngle == ag180)
                    at.ry() += hA - hR;
                else if (fAngle == ag90)
                    at.rx() += hA - hR;
                else if (fAngle == ag270)
                    at.rx() += hR - hA;
                runs.push_back({kReg, 7, at});
                advance(canvas.TextWidth(kReg));
                canvas.Font.SetSize(size);
            }
        }
    }
    return runs;
}

void TQuorCustomVerticalLabel::Paint() {
    TCanvas& c = Canvas();
    if (!fTransparent) {
        c.Brush.Color = Color();
        c.FillRect(ClientRect());
    }
    c.Brush.Style = bsClear;
    for (const TRun& r : Layout(c)) {
        QPainter& p = c.Painter();
        p.save();
        TFont f = Font();
        f.SetSize(r.Size);
        p.setFont(f.ToQFont());
        p.setPen(ColorToQColor(Font().Color));
        p.translate(r.Pos);
        // Qt turns clockwise for positive angles while these count the other way, hence the minus:
        // 900 becomes -90 degrees and the text runs upwards.
        p.rotate(-fAngleMul / 10.0);
        // drawText expects the baseline, so the ascent is added to make the run's position the top
        // left corner of its text.
        p.drawText(QPoint(0, QFontMetrics(p.font()).ascent()), r.Text);
        p.restore();
    }
    c.Brush.Style = bsSolid;
}

TTransparentCheckbox::TTransparentCheckbox(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 97, 17);
}

void TTransparentCheckbox::SetChecked(bool v) {
    if (v == fChecked) return;
    fChecked = v;
    // The new state is stored first, so the handler already reads it. During a click the event is
    // left to the inherited Click, which keeps it from firing twice.
    if (!fInClick && OnClick) OnClick(this);
    update();
}

void TTransparentCheckbox::Click() {
    if (!isEnabled()) return;
    fInClick = true;
    SetChecked(!fChecked);
    fInClick = false;
    TGraphicControl::Click();
}

void TTransparentCheckbox::SetCaption(const QString& c) {
    fCaption = c;
    ApplyAutoSize();
    update();
}

void TTransparentCheckbox::SetAutoSize(bool v) {
    fAutoSize = v;
    ApplyAutoSize();
}

void TTransparentCheckbox::ApplyAutoSize() {
    if (!fAutoSize) return;
    const QSize g = GlyphSize();
    if (fCaption.isEmpty()) {
        SetBounds(Left(), Top(), g.width(), g.height());
        return;
    }
    const QFontMetrics fm(Font().ToQFont());
    // A caption 50 wide gives 13 + 50 + 5 = 68; the gap of 5 must equal the one in Paint.
    SetBounds(Left(), Top(), g.width() + fm.horizontalAdvance(fCaption) + 5,
              std::max(g.height(), fm.height()));
}

QRect TTransparentCheckbox::BoxRect() const {
    const QSize g = GlyphSize();
    const int top = (Height() - g.height()) / 2;
    // Read from the right, the sides swap.
    const bool boxFirst = (fAlignment == taRightJustifyLR) != UseRightToLeftAlignment();
    // In a control 97 by 17 the box stands at left 0 or at 97 - 13 = 84, with its top at (17 - 13)
    // / 2 = 2.
    const int left = boxFirst ? 0 : Width() - g.width();
    return {left, top, g.width(), g.height()};
}

void TTransparentCheckbox::Paint() {
    TCanvas& c = Canvas();
    c.Font = Font();
    if (!isEnabled()) c.Font.Color = clInactiveCaptionText;
    const QRect box = BoxRect();
    c.Brush.Style = bsClear;
    if (!fCaption.isEmpty()) {
        const int th = c.TextHeight(fCaption);
        // QRect::right() is the last column inside, 12 for a box at 0, so the text starts at 12 +
        // 1 + 5 = 18.
        const int x = box.left() == 0 ? box.right() + 1 + 5 : 0;
        c.TextOut(x, (Height() - th) / 2, fCaption);
    }
    c.Brush.Style = bsSolid;
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = box;
    // Replaces the state that initFrom derived from the widget, so the style sees only the flags
    // set here.
    opt.state = (fChecked ? QStyle::State_On : QStyle::State_Off);
    if (isEnabled()) opt.state |= QStyle::State_Enabled;
    if (fMouseEntered && isEnabled()) opt.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &c.Painter(), this);
}

void TTransparentCheckbox::enterEvent(QEnterEvent* e) {
    TGraphicControl::enterEvent(e);
    fMouseEntered = true;
    // A disabled box shows no mouse-over, so it needs no repaint, but the flag is still kept for
    // when it is enabled under the mouse.
    if (isEnabled()) update();
}

void TTransparentCheckbox::leaveEvent(QEvent* e) {
    TGraphicControl::leaveEvent(e);
    fMouseEntered = false;
    if (isEnabled()) update();
}

void TTransparentCheckbox::changeEvent(QEvent* e) {
    TGraphicControl::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
}
