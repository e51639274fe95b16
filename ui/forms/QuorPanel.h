#pragma once
// QuorPanel: the framework's panel family. A panel can carry a title band with a check box,
// a minimize button, a configuration button and the caller's title buttons; it minimizes to
// its band and restores, frames chosen edges, paints a gradient or a scaled background
// picture, highlights the child control that has the focus or lies under the mouse, fits
// itself to its children or flows them into columns, and remembers its size, minimized and
// check state in the autosave document ("<owner>/<panel>" WIDTH, HEIGHT, MINIMIZED, CHECKED).

#include <QImage>
#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/ExtCtrls.h"

class TQuorWinSpeedButton;
class TTransparentCheckbox;
class TQuorXMLNode;

using TOnChangeMinimized =
    std::function<void(TObject* sender, bool minimized, int heightDiff, bool& handled)>;

enum TBackgroundScale { bgsReduce, bgsExpand };

// The caller's title buttons, right to left from the band's end; a null entry is a gap.
class TQuorPanelTitleButtons : public std::vector<TControl*> {
public:
    bool RightMargin() const { return fRightMargin; }
    void SetRightMargin(bool v) { fRightMargin = v; }

private:
    bool fRightMargin = true;
};

// The title background that means: take the colour scheme's title gradient.
constexpr TColor kTitleBKScheme = 0x1FFFFFFF;

class TQuorCustomPanelBase : public TPanel {
public:
    explicit TQuorCustomPanelBase(TComponent* owner);
    ~TQuorCustomPanelBase() override;

    // ---- Title band
    QString Title() const { return fTitle; }
    virtual void SetTitle(const QString& value);
    bool SmallTitle() const { return fSmallTitle; }
    void SetSmallTitle(bool value);
    bool UpperCaseTitle() const { return fUpperCaseTitle; }
    void SetUpperCaseTitle(bool value);
    TColor TitleBK() const { return fTitleBK; }
    void SetTitleBK(TColor value);
    const QPixmap& TitlePicture() const { return fTitlePicture; }
    void SetTitlePicture(const QPixmap& picture);
    // The band's height: a(29), or the small title's text height + a(5).
    int TitleHeight() const;
    // Whether the band takes room: a title, title buttons or a minimize button.
    bool HasTitleBand() const;
    virtual int GetTitleIndent() const { return 10; }
    // Font name, size, colour and weight of the title.
    virtual void SetTitleFont(TFont& font) const;

    // ---- Frame, spacing, fill
    bool Frame() const { return fFrame; }
    void SetFrame(bool value);
    // Bits 1 top, 2 right, 4 left, 8 bottom.
    uint8_t FrameFlags() const { return fFrameFlags; }
    void SetFrameFlags(uint8_t value);
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor value);
    bool FillBack() const { return fFillBack; }
    void SetFillBack(bool value);
    int SpaceTop() const { return fSpace[0]; }
    int SpaceLeft() const { return fSpace[1]; }
    int SpaceRight() const { return fSpace[2]; }
    int SpaceBottom() const { return fSpace[3]; }
    void SetSpaceTop(int v) { SetSpace(0, v); }
    void SetSpaceLeft(int v) { SetSpace(1, v); }
    void SetSpaceRight(int v) { SetSpace(2, v); }
    void SetSpaceBottom(int v) { SetSpace(3, v); }
    // Inside the frame's edges, below the title band and the spacings.
    QRect ClientRect() const override;

    // ---- Gradient and background picture
    bool Farbverlauf() const { return fFarbverlauf; }
    void SetFarbverlauf(bool v);
    bool FarbverlaufVertical() const { return fFarbverlaufVertical; }
    void SetFarbverlaufVertical(bool v);
    TColor EndColor() const { return fEndColor; }
    void SetEndColor(TColor v);
    bool PraxStyle() const { return fPraxStyle; }
    void SetPraxStyle(bool v);
    const QImage& Background() const { return fBackground; }
    void SetBackground(const QImage& picture);
    TBackgroundScale BackgroundScale() const { return fBackgroundScale; }
    void SetBackgroundScale(TBackgroundScale v);
    // 0 left, 1 top, 2 right, 3 bottom: the margins a reduced picture leaves.
    TColor BackgroundColor(int side) const { return fBackgroundColors[side]; }
    void SetBackgroundColor(int side, TColor c);
    // The four margins by name (sides 0 to 3).
    TColor BackgroundColorLeft() const { return BackgroundColor(0); }
    void SetBackgroundColorLeft(TColor c) { SetBackgroundColor(0, c); }
    TColor BackgroundColorTop() const { return BackgroundColor(1); }
    void SetBackgroundColorTop(TColor c) { SetBackgroundColor(1, c); }
    TColor BackgroundColorRight() const { return BackgroundColor(2); }
    void SetBackgroundColorRight(TColor c) { SetBackgroundColor(2, c); }
    TColor BackgroundColorBottom() const { return BackgroundColor(3); }
    void SetBackgroundColorBottom(TColor c) { SetBackgroundColor(3, c); }
    // Where the background picture lands (the panel's size, Background's scale).
    QRect BackgroundTarget() const;

    // ---- Minimize
    bool Minimizeable() const { return fMinimizeable; }
    void SetMinimizeable(bool v);
    bool Minimized() const { return fMinimized; }
    // Ignored once the state came from the autosave document, unless overridden manually.
    void SetMinimized(bool v);
    void OverrideMinimizedStateManually(bool v);
    bool MinimizedStateFromAutosave() const { return fIsMinimizedStateFromAutosaveXML; }
    int OriginalHeight() const { return fOrigHeight != 0 ? fOrigHeight : Height(); }
    int MinimizedHeight() const;
    bool MinimizeImages() const { return fMinimizeImages; }
    void SetMinimizeImages(bool v);
    bool Marked() const { return fMarked; }
    void SetMarked(bool v);
    // Draws glyph 1 to 4 and keeps it from then on.
    void DrawGlyph(int direction);
    int GlyphDirection() const { return fLastGlyphDirection; }
    // The image of the icon lists for the glyph drawn now: 0, 2, 1, 3 for directions 1 to 4.
    int GlyphImageIndex() const;
    TQuorWinSpeedButton* MinimizeButton() const { return fBtnMinimize; }
    // The panel's bounds; while minimized the height is kept for the restore.
    void SetBounds(int left, int top, int width, int height);
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

    TNotifyEvent OnMinimize;
    TNotifyEvent OnMinimizeBtnClick;
    TOnChangeMinimized OnChangeMinimized;

    // ---- Check box in the band
    bool Checkable() const { return fCheckable; }
    void SetCheckable(bool v);
    bool Checked() const;
    void SetChecked(bool v);
    bool DisableOnCheck() const { return fDisableOnCheck; }
    void SetDisableOnCheck(bool v);
    bool CheckBoxEnabled() const;
    void SetCheckBoxEnabled(bool v);
    bool CheckboxChanged() const { return fCheckboxChanged; }
    void SetCheckboxChanged(bool v) { fCheckboxChanged = v; }
    TTransparentCheckbox* CheckBox() const { return fCheckBox; }
    TNotifyEvent OnCheckboxClick;

    // ---- Configuration and title buttons
    bool ShowConfigPanel() const { return fConfigBtn != nullptr; }
    void SetShowConfigPanel(bool v);
    TQuorWinSpeedButton* ConfigButton() const { return fConfigBtn; }
    TNotifyEvent OnConfigClick() const { return fOnConfigClick; }
    void SetOnConfigClick(TNotifyEvent handler);
    TQuorPanelTitleButtons& CustomTitleButtons() { return fCustomTitleButtons; }
    void LayoutTitleButtons();

    // ---- Stored state
    // Reads "<section>/<name>"; False when there is no entry. A missing or unreadable size
    // keeps the present one.
    bool AutoLoad(bool readWidth, bool readHeight);
    // Writes the entry when the size, the minimized or the check state changed.
    void AutoSave();
    // The owner's name, else the parent form's; empty: nothing is stored.
    QString AutosaveSection() const;
    bool SizeChanged() const { return fSizeChanged; }
    bool Scaled() const { return fScaled; }
    void SetScaled(bool v) { fScaled = v; }
    void Loaded() override;

    // ---- Highlight and child layout
    bool Highlight() const { return fHighlight; }
    void SetHighlight(bool v);
    TColor HighlightColor() const { return fHighlightColor; }
    void SetHighlightColor(TColor v);
    bool Pfeile() const { return fPfeile; }
    void SetPfeile(bool v);
    bool KeepHighlight() const { return fKeepHighlight; }
    void SetKeepHighlight(bool v) { fKeepHighlight = v; }
    bool MouseHighlight() const { return fMouseHighlight; }
    void SetMouseHighlight(bool v);
    TControl* HighlightControl() const { return fHighlightControl; }
    // The direct child holding the control; none when a panel stands between.
    void SetHighlightControl(TControl* c);
    // Where the highlight of the control is drawn: a frame, or the two arrows' areas; none
    // for controls other than check boxes and speed buttons.
    std::vector<QRect> HighlightRects(TControl* c) const;
    // Follows the focus (the application's focus changes call it).
    void CheckActiveControl();
    // The application lost the focus: no mark.
    void ApplicationDeactivated();
    // Looks for the control under the cursor (the mouse highlight's timer calls it).
    void CheckMouseControl(QPoint globalPos);

    bool FitWidthToControls() const { return fFitWidthToControls; }
    bool FitHeightToControls() const { return fFitHeightToControls; }
    void SetFitWidthToControls(bool v);
    void SetFitHeightToControls(bool v);
    int FitWidthMargin() const { return fFitMarginWidth; }
    int FitHeightMargin() const { return fFitMarginHeight; }
    void SetFitWidthMargin(int v);
    void SetFitHeightMargin(int v);
    // True when the panel was resized.
    bool FitToControls(bool fitWidth, bool fitHeight, int marginX, int marginY);
    // Flows the children into columns (vertical) or rows up to maxSize; True when a visible
    // control was placed.
    bool ArrangeControls(bool vertical, bool horizontal, int maxSize, int margin);
    void SetControlsEnabled(bool enabled);
    // Fits (when asked to) and aligns the children.
    void RealignPanel();

public:
    // The band's own controls keep their places; the others are mirrored.
    void FlipChildren(bool allLevels) override;
    // Only a Scaled panel scales, its height to restore to with it.
    void ChangeScale(int m, int d) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    virtual void Paint(TCanvas& canvas);
    void Resize() override;
    void changeEvent(QEvent* e) override;
    // The band's check box was clicked.
    virtual void CheckboxClick();
    void RefreshGlyph();
    virtual void MinimizeClick();

private:
    void SetSpace(int index, int value);
    void DrawGlyphNow(int direction);
    void ApplyCheckable();
    TQuorXMLNode* AutosaveEntry(bool create);
    void PaintTitle(TCanvas& c, const QRect& r);
    void PaintBackground(TCanvas& c);

    bool fIsMinimizedStateFromAutosaveXML = false;
    bool fMinimized = false;
    TQuorWinSpeedButton* fConfigBtn = nullptr;
    bool fKeepHighlight = false;
    bool fMinimizeable = false;
    bool fMinimizeImages = true;
    bool fCheckable = false;
    int fFitMarginWidth = 8, fFitMarginHeight = 8;
    bool fFitWidthToControls = false, fFitHeightToControls = false;
    bool fDisableOnCheck = false;
    bool fMinimizeableChanged = false;
    TNotifyEvent fOnConfigClick;
    TColor fTitleBK = kTitleBKScheme;
    bool fUpperCaseTitle = false;
    bool fMarked = false;
    uint8_t fFrameFlags = 255;
    int fSpace[4] = {0, 0, 0, 0};
    bool fFrame = false;
    bool fFillBack = false;
    TColor fFrameColor;
    QString fTitle;
    QPixmap fTitlePicture;
    bool fSmallTitle = false;
    bool fHighlight = false;
    bool fPfeile = false;
    TColor fHighlightColor = 255;
    TControl* fHighlightControl = nullptr;
    QWidget* fActiveControl = nullptr;
    bool fMouseHighlight = false;
    std::unique_ptr<TTimer> fTimer;
    QPoint fMousePos{-1, -1};
    TControl* fMouseControl = nullptr;
    TColor fEndColor = clWhite;
    bool fPraxStyle = false;
    bool fFarbverlauf = false;
    bool fFarbverlaufVertical = false;
    QImage fBackground;
    TBackgroundScale fBackgroundScale = bgsExpand;
    TColor fBackgroundColors[4] = {0, 0, 0, 0};
    bool fSizeChanged = false;
    int fOrigHeight = 0;
    TQuorWinSpeedButton* fBtnMinimize = nullptr;
    bool fDrawGlyphManual = false;
    int fLastGlyphDirection = 1;
    TTransparentCheckbox* fCheckBox = nullptr;
    TQuorPanelTitleButtons fCustomTitleButtons;
    bool fScaled = true;
    bool fCheckboxChanged = false;
    bool fApplyingHeight = false;
    QMetaObject::Connection fFocusWatch, fStateWatch;
};

class TQuorCustomPanel : public TQuorCustomPanelBase {
public:
    using TQuorCustomPanelBase::TQuorCustomPanelBase;
};

// The standard panel: no bevels, the frame on.
class TQuorPanel : public TQuorCustomPanel {
public:
    explicit TQuorPanel(TComponent* owner);
};

// A panel that highlights the focused check box or speed button from the start.
class TQuorHighlightPanel : public TQuorPanel {
public:
    explicit TQuorHighlightPanel(TComponent* owner);
};

// The manual override of the stored minimized state is on (nesting restores it).
bool MinimizedOverrideActive();
