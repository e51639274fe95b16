#pragma once
// ComCtrls: the page control and its tab sheets. The tabs run along the top; the pages fill
// the area below them, only the active one visible (the others have Visible False, as the
// class library's inactive pages do).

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
