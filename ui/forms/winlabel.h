#pragma once
// winlabel: the framework's label with its designs (info, link, red link), cutting of a text
// that does not fit (with "..."), its own text drawing with tab stops, and events for mouse
// enter and leave and for its accelerator key; and the title label that edits put on their
// left, whose hint shows the full text while it is cut.

#include <QShortcut>

#include "platform/vcl/StdCtrls.h"

enum TQuorLabelDesign { ldCustom, ldInfo, ldLink, ldRedLink };

// The label colours of the current colour scheme.
TColor LabelInfoColor();
TColor LabelLinkColor();
TColor LabelRedLinkColor();

class TQuorWinLabel : public TLabel {
public:
    explicit TQuorWinLabel(TComponent* owner);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool value);
    // The caption through this label's own setter (accelerator, bounds).
    void GetTextProperties(TTextProperties& list) override;

    TQuorLabelDesign Design() const { return fDesign; }
    void SetDesign(TQuorLabelDesign value);
    int TabWidth() const { return fTabWidth; }
    void SetTabWidth(int value);
    // The label draws its text itself, with tab stops every TabWidth pixels.
    bool KestrunePaint() const { return fKestrunePaint; }
    void SetKestrunePaint(bool value);
    // A text that does not fit ends in "..." (for an auto-sized label only with a width above 0).
    bool CutTextLength() const { return fCutTextLength; }
    void SetCutTextLength(bool value);
    int CutTextAutoSizeWidth() const { return fCutTextAutoSizeWidth; }
    void SetCutTextAutoSizeWidth(int value);
    // The text was cut when it was last drawn.
    bool TextIsCutted() const { return fTextIsCutted; }
    // "&" marks the accelerator and "&&" shows one "&" (on at creation).
    bool ShowAccelChar() const { return fShowAccelChar; }
    void SetShowAccelChar(bool value);
    // The control that takes the focus on the label's accelerator.
    QWidget* FocusControl() const { return fFocusControl; }
    void SetFocusControl(QWidget* control) { fFocusControl = control; }

    // The text as it is drawn: cut to the available width while drawing.
    QString GetLabelText();
    // The text the label draws at its current size.
    QString DrawnText();
    // The label's accelerator: answers whether the character was its own (and consumed).
    bool DialogChar(QChar ch);
    // Sizes an auto-sized label to its text.
    void AdjustBounds();

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnHotkeyPressed;

    void Loaded() override;

protected:
    // Called when the cut state changes.
    virtual void TextCutChanged(bool value) { (void)value; }
    // Called after every change of the caption.
    virtual void TextChanged() {}
    virtual void Paint(TCanvas& canvas);
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TFont PaintFont() const;
    unsigned DrawTextFlags() const;
    void DoDrawText(TCanvas& canvas, QRect& rect, unsigned flags);
    void KestruneDrawText(TCanvas& canvas);
    void UpdateShortcut();

    TQuorLabelDesign fDesign = ldCustom;
    bool fIsPainting = false;
    bool fCutTextLength = false;
    int fCutTextAutoSizeWidth = 0;
    bool fIsInfoText = false;
    bool fKestrunePaint = false;
    int fTabWidth;
    bool fTextIsCutted = false;
    bool fInDrawText = false;
    bool fAutoSize = true;
    bool fShowAccelChar = true;
    QPointer<QWidget> fFocusControl;
    QShortcut* fShortcut = nullptr;
};

// The label on an edit's left: cuts its text by default, and its hint is the full text
// (without a closing ":") shown exactly while the text is cut.
class TQuorWinTitleLabel : public TQuorWinLabel {
public:
    explicit TQuorWinTitleLabel(TComponent* owner);

protected:
    void TextCutChanged(bool value) override;
    void TextChanged() override;
};

// The program-wide hook called with every framework control after it applied its style;
// none is installed in this program.
using TControlStyleHook = std::function<void(TControl* control)>;
extern TControlStyleHook ControlStyleHook;
