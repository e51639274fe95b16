#pragma once
// Menus: menu items with captions, short-cuts and sub-menus, the main menu of a form and the
// pop-up menu, shown through QMenu and QMenuBar.

#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <vector>

#include "platform/vcl/Controls.h"

class TMenu;

// One item; the items below it are freed with it. An item freed first leaves its parent.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut shortCut);
    bool Checked() const { return fChecked; }
    void SetChecked(bool value);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool value);
    QString Hint() const { return fHint; }
    void SetHint(const QString& hint) { fHint = hint; }
    // Caption and Hint.
    void GetTextProperties(TTextProperties& list) override;
    // "-" makes the item a separator.
    bool IsLine() const { return fCaption == QLatin1String("-"); }

    int Count() const { return int(fItems.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return fParent; }
    // The menu whose item tree holds this item, or none for a loose item.
    TMenu* GetParentMenu() const;
    int MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out (it is not freed).
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();
    // The item (here or below) with the short-cut, enabled and visible, or none.
    TMenuItem* FindShortCut(TShortCut shortCut);

    // Runs OnClick as choosing the item does.
    void Click();
    TNotifyEvent OnClick;

    // Fills a Qt menu with the items below this one.
    void BuildMenu(QMenu* menu);

private:
    friend class TMenu;
    void Changed();
    TMenu* fMenu = nullptr;  // set on the root item of a menu
    QString fCaption;
    TShortCut fShortCut = scNone;
    bool fChecked = false;
    bool fEnabled = true;
    bool fVisible = true;
    QString fHint;
    TMenuItem* fParent = nullptr;
    std::vector<TMenuItem*> fItems;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner = nullptr);
    ~TMenu() override;
    TMenuItem* Items() const { return fItems; }
    // Clicks the item with the short-cut; answers whether one was found.
    bool IsShortCut(int key, TShiftState shift);

private:
    TMenuItem* fItems;
};

// The menu bar of a form: the form shows it above its client area.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner = nullptr) : TMenu(owner) {}
    ~TMainMenu() override;
    // A bar for the window, made anew from the items.
    QMenuBar* BuildBar(QWidget* window);
    // Shows the items anew in the bar already shown, as they are now; an entry of the bar may
    // call it while it runs.
    void Rebuild();

private:
    void FillBar();
    QPointer<QMenuBar> fBar;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner = nullptr) : TMenu(owner) {}
    ~TPopupMenu() override;
    // Shows the menu at the screen position; the chosen item runs its OnClick.
    void Popup(int x, int y);
    // The menu shown by the last Popup, while it is open.
    QMenu* ShownMenu() const { return fMenu; }
    TNotifyEvent OnPopup;

private:
    QPointer<QMenu> fMenu;
};
