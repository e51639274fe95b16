#pragma once
// ComCtrls: the page control and its tab sheets, the progress bar and the status bar. The tabs run
// along the top; the pages fill the area below them, only the active one visible (the others have
// Visible False, as the class library's inactive pages do). The header control: a strip of
// sections beside another control.

#include <QHeaderView>
#include <QProgressBar>
#include <QTabBar>
#include <vector>

#include "platform/vcl/Controls.h"

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    void GetTextProperties(TTextProperties& list) override;
    // Puts the sheet on the page control as its last page (none takes it off).
    TPageControl* PageControl() const { return fPageControl; }
    void SetPageControl(TPageControl* pageControl);
    bool TabVisible() const { return fTabVisible; }
    void SetTabVisible(bool value);
    int PageIndex() const;

private:
    friend class TPageControl;
    TPageControl* fPageControl = nullptr;
    QString fCaption;
    bool fTabVisible = true;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    int PageCount() const { return int(fPages.size()); }
    TTabSheet* Pages(int index) const { return fPages.at(size_t(index)); }
    TTabSheet* ActivePage() const { return fActivePage; }
    // Shows the page and hides the one shown before; OnChange follows a change.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The area below the tabs.
    QRect ClientRect() const override;
    QTabBar* TabBar() const { return fTabs; }

    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTabs();
    void PlacePages();

    QTabBar* fTabs;
    std::vector<TTabSheet*> fPages;
    TTabSheet* fActivePage = nullptr;
    bool fUpdatingTabs = false;
};

// A progress bar; a range of 0..0 runs it as a marquee (the style animates it).
class TProgressBar : public TVclWidget<QProgressBar> {
public:
    explicit TProgressBar(TComponent* owner);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    // Held inside the range.
    void SetPosition(int v);
    int Step() const { return fStep; }
    void SetStep(int v) { fStep = v; }
    // While on, the bar runs without a position; off restores the range it had.
    bool Marquee() const { return fMarquee; }
    void SetMarquee(bool on);

private:
    int fStep = 10;
    bool fMarquee = false;
    int fSavedMax = 100;
};

// A status bar of text panels along the bottom of its parent.
class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* owner);
    struct TPanel {
        QString Text;
        int Width = 50;
    };
    int PanelCount() const { return int(fPanels.size()); }
    void AddPanel(int width) { fPanels.push_back({QString(), width}); }
    QString PanelText(int index) const { return fPanels.at(size_t(index)).Text; }
    int PanelWidth(int index) const { return fPanels.at(size_t(index)).Width; }
    void SetPanelText(int index, const QString& text);
    void SetPanelWidth(int index, int width);
    // The bar takes the system font (and its height) rather than its parent's.
    bool UseSystemFont() const { return fUseSystemFont; }
    void SetUseSystemFont(bool value) { fUseSystemFont = value; }

protected:
    void Paint() override;

private:
    std::vector<TPanel> fPanels;
    bool fUseSystemFont = true;
};

// One section of a header control. An owner-drawn section is painted by OnDrawSection.
struct THeaderSection {
    QString Text;
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool OwnerDraw = false;
};

class THeaderControl;
using TSectionNotifyEvent = std::function<void(THeaderControl* sender, int section)>;
using TDrawSectionEvent = std::function<void(THeaderControl* sender, int section, QPainter& painter,
                                             const QRect& rect, bool pressed)>;

// A header strip of its own, not bound to a view's columns. A section of width 0 is hidden, so
// its divider cannot be grabbed.
class THeaderControl : public TVclWidget<QHeaderView> {
public:
    explicit THeaderControl(TComponent* owner);
    ~THeaderControl() override;
    int SectionCount() const { return int(fSections.size()); }
    // The section as it stands, its width the one on screen.
    THeaderSection Section(int index) const;
    // Replaces every section; keeps the strip (and a drag on it) when the count stays.
    void SetSections(const std::vector<THeaderSection>& sections);
    void SetSectionWidth(int index, int width);
    // The section the pointer holds down, or -1.
    int PressedSection() const { return fPressed; }
    void GetTextProperties(TTextProperties& list) override;

    // Raised on a click, and on a width the user drags (not on one set by code).
    TSectionNotifyEvent OnSectionClick;
    TSectionNotifyEvent OnSectionResize;
    TDrawSectionEvent OnDrawSection;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    class TModel;
    void ApplyWidth(int index);
    TModel* fModel;
    std::vector<THeaderSection> fSections;
    int fPressed = -1;
    bool fSetting = false;
};
