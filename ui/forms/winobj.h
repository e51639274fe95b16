#pragma once
// winobj: the form wrapper, which sits between input controls and their change handlers so a
// form can watch every change in one place.

#include <QPixmap>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/vcl/Controls.h"

class TQuorCustomFormWrapper : public TComponent {
public:
    explicit TQuorCustomFormWrapper(TComponent* owner = nullptr) : TComponent(owner) {}
    // The controls hear of it while their handlers can still be handed back.
    ~TQuorCustomFormWrapper() override { SendFreeNotifications(); }

    // Registers the control with its own handler; answers the handler the control must use
    // from now on.
    TNotifyEvent RegisterComp(TComponent* aComponent, TNotifyEvent aOnChange);
    // Answers the control's own handler back and clears its entry; none when not registered.
    TNotifyEvent UnregisterComp(TComponent* aComponent);
    // A control whose handler was replaced after it registered: the new handler becomes its
    // own (unless it is the wrapper's); answers the wrapper's handler.
    TNotifyEvent UpdateComp(TComponent* aComponent, TNotifyEvent aOnChange);
    int RegComponentCount() const { return int(fRegComponents.size()); }
    TComponent* GetRegComponent(int index) const { return fRegComponents.at(index).c; }
    bool IsCheckingMultipleValues() const { return fIsCheckingMultipleValues; }
    void SetIsCheckingMultipleValues(bool v) { fIsCheckingMultipleValues = v; }

    virtual void ComponentChanged(TObject* Sender);
    // Whether the control edits the primary key of the record.
    virtual bool IsPrimary(TControl* /*aControl*/) { return false; }

    TNotifyEvent OnComponentChange;

private:
    struct THandler {
        TQuorCustomFormWrapper* wrapper;
        void operator()(TObject* sender) const { wrapper->ComponentChanged(sender); }
    };
    struct TEntry {
        TComponent* c = nullptr;
        TNotifyEvent oc;
    };
    TEntry* FirstEntry(const TObject* aComponent);
    std::vector<TEntry> fRegComponents;
    bool fIsCheckingMultipleValues = false;
};

// ---- Small controls ------------------------------------------------------------------------

// Enabled of the control and of every control inside it, at every depth.
void SetEnabledDeep(QWidget* root, bool enabled);

// The bitmap resource of that name, transparent in the colour of its bottom-left pixel (as
// bitmaps drawn transparently are); null when there is none.
QPixmap TransparentResourceGlyph(const QString& name);

class QTabWidget;

// A page that can be marked; the page control draws marked tabs itself.
class TQuorTabSheet : public TWinControl {
public:
    explicit TQuorTabSheet(TComponent* owner) : TWinControl(owner) {}
    bool Marked() const { return fMarked; }
    void SetMarked(bool value);
    QTabWidget* PageControl() const;
    // Enabled of the sheet and of every control on it, at every depth.
    void SetControlsEnabled(bool enabled);
    void MakeActive();
    bool IsTabVisible() const;

private:
    bool fMarked = false;
};

// A button drawn from four pictures (not owned); the click fires on the press.
class TQuorImageButton : public TGraphicControl {
public:
    explicit TQuorImageButton(TComponent* owner);
    TGraphic* NormalGlyph() const { return fNormal; }
    void SetNormalGlyph(TGraphic* g) { SetGlyph(fNormal, g); }
    void SetPressedGlyph(TGraphic* g) { SetGlyph(fPressedGlyph, g); }
    void SetMouseOverGlyph(TGraphic* g) { SetGlyph(fMouseOverGlyph, g); }
    void SetDisabledGlyph(TGraphic* g) { SetGlyph(fDisabledGlyph, g); }
    int GlyphLeft() const { return fGlyphLeft; }
    void SetGlyphLeft(int v);
    int GlyphTop() const { return fGlyphTop; }
    void SetGlyphTop(int v);
    bool RoundRect() const { return fRoundRect; }
    void SetRoundRect(bool v) {
        fRoundRect = v;
        update();
    }
    TColor RoundRectColor() const { return fRoundRectColor; }
    // The picture shown now, and the part of it that lands at (GlyphLeft, GlyphTop).
    TGraphic* CurrentGlyph() const;
    QRect SourceRect() const;
    bool Pressed() const { return fPressed; }
    bool MouseOver() const { return fMouseOver; }
    // The press fired OnClick already; the release clicks nothing more.
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void SetGlyph(TGraphic*& field, TGraphic* g);
    TGraphic* fNormal = nullptr;
    TGraphic* fPressedGlyph = nullptr;
    TGraphic* fMouseOverGlyph = nullptr;
    TGraphic* fDisabledGlyph = nullptr;
    bool fMouseOver = false;
    bool fPressed = false;
    int fGlyphLeft = 0;
    int fGlyphTop = 0;
    bool fRoundRect = false;
    bool fClickedOnPress = false;
    TColor fRoundRectColor = 0xC8C8C8;
};

enum TQuorVerticalLabelAngle { ag0, ag45, ag90, ag135, ag180, ag225, ag270, ag315 };

// A label that draws its caption turned by one of eight angles; "®" is written small and
// raised.
class TQuorCustomVerticalLabel : public TGraphicControl {
public:
    explicit TQuorCustomVerticalLabel(TComponent* owner);
    TQuorVerticalLabelAngle Angle() const { return fAngle; }
    void SetAngle(TQuorVerticalLabelAngle a);
    // Tenths of a degree.
    int AngleMul() const { return fAngleMul; }
    // 0, 45, ... 315; other values are ignored.
    void IntToAngle(int value);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& c);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    bool Text3D() const { return fText3D; }
    void SetText3D(bool v) { fText3D = v; }
    void SetFont(const TFont& font) override;
    // The runs the caption is written in: text and point size, with their pen positions.
    struct TRun {
        QString Text;
        int Size;
        QPoint Pos;
    };
    std::vector<TRun> Layout(TCanvas& canvas) const;

protected:
    void Paint() override;

private:
    TQuorVerticalLabelAngle fAngle = ag45;
    int fAngleMul = 450;
    QString fCaption;
    bool fTransparent = false;
    bool fAutoSize = false;
    bool fText3D = false;
};
using TQuorVerticalLabel = TQuorCustomVerticalLabel;

enum TLeftRight { taLeftJustifyLR, taRightJustifyLR };

// A check box without a window of its own, drawn on its parent (panel titles use it).
class TTransparentCheckbox : public TGraphicControl {
public:
    explicit TTransparentCheckbox(TComponent* owner);
    static QSize GlyphSize() { return {13, 13}; }
    bool Checked() const { return fChecked; }
    // A change from code fires OnClick; a click toggles and fires it once.
    void SetChecked(bool v);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& c);
    TLeftRight Alignment() const { return fAlignment; }
    void SetAlignment(TLeftRight a) {
        fAlignment = a;
        update();
    }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    void Click() override;
    bool MouseEntered() const { return fMouseEntered; }
    // Where the box and the text stand.
    QRect BoxRect() const;

protected:
    void Paint() override;
    void DblClick() override { Click(); }
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ApplyAutoSize();
    TLeftRight fAlignment = taRightJustifyLR;
    bool fChecked = false;
    bool fInClick = false;
    bool fMouseEntered = false;
    bool fAutoSize = false;
    QString fCaption;
};

// An empty control that reports its destruction.
class TPlaceHolderControl : public TCustomControl {
public:
    explicit TPlaceHolderControl(TComponent* owner) : TCustomControl(owner) {
        setFocusPolicy(Qt::NoFocus);
    }
    ~TPlaceHolderControl() override {
        if (OnDestroy) OnDestroy(this);
    }
    TNotifyEvent OnDestroy;
};
