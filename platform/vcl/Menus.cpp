/*
 * Holds menu items as a plain tree and turns them into Qt menus only when a bar or pop-up is
 * built. The setters just store values, so a shown menu keeps its old look until Rebuild or Popup
 * fills it from the tree again. A chosen entry goes from its QAction through the set of live items
 * to Click, while IsShortCut searches the tree itself and needs no Qt menu. A parent's list and
 * its items' parent pointers change together in Insert and Remove, and the destructors rely on
 * that.
 */
#include "platform/vcl/Menus.h"

#include <QAction>
#include <algorithm>
#include <unordered_set>

namespace {
// The items alive now: an open menu asks before it runs a chosen item.
std::unordered_set<const TMenuItem*>& Alive() {
    // Made on first use, so items constructed during static initialisation find it ready.
    static std::unordered_set<const TMenuItem*> items;
    return items;
}
}  // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { Alive().insert(this); }

// The item leaves the live set before anything else, so an entry still shown for it does nothing.
// Its children go next, each taking itself out of fItems, and last it leaves its own parent.
TMenuItem::~TMenuItem() {
    Alive().erase(this);
    Clear();
    if (fParent) fParent->Remove(this);
}

void TMenuItem::Changed() {}

void TMenuItem::SetCaption(const QString& caption) { fCaption = caption; }

void TMenuItem::SetShortCut(TShortCut shortCut) { fShortCut = shortCut; }

void TMenuItem::SetChecked(bool value) { fChecked = value; }

void TMenuItem::SetEnabled(bool value) { fEnabled = value; }

void TMenuItem::SetVisible(bool value) { fVisible = value; }

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fItems[size_t(index)];
}

// Counts hidden items and separators too; -1 for an item without a parent.
int TMenuItem::MenuIndex() const {
    if (!fParent) return -1;
    const auto& list = fParent->fItems;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// Moves an item that already has a parent. The index is clamped after the removal because that may
// shorten this very list: with A, B, C, Insert(3, A) first leaves B, C, then clamps 3 to 2 and
// gives B, C, A.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this) return;
    if (item->fParent) item->fParent->Remove(item);
    index = std::clamp(index, 0, Count());
    fItems.insert(fItems.begin() + index, item);
    item->fParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end()) return;
    fItems.erase(it);
    item->fParent = nullptr;
}

// The item's destructor takes it out of the list; a bad index throws in Items.
void TMenuItem::Delete(int index) { delete Items(index); }

// Each delete shrinks fItems through the child's call of Remove, which is what ends the loop.
void TMenuItem::Clear() {
    while (!fItems.empty()) delete fItems.back();
}

// Searches depth first in menu order, so the first match wins. A hidden or disabled item shuts off
// everything below it. scNone is refused at once, since it would match the first item without a
// short-cut.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
    if (shortCut == scNone) return nullptr;
    for (TMenuItem* item : fItems) {
        if (!item->fVisible || !item->fEnabled) continue;
        if (item->fShortCut == shortCut) return item;
        if (TMenuItem* below = item->FindShortCut(shortCut)) return below;
    }
    return nullptr;
}

void TMenuItem::Click() {
    if (fEnabled && OnClick) OnClick(this);
}

void TMenuItem::BuildMenu(QMenu* menu) {
    for (TMenuItem* item : fItems) {
        if (!item->fVisible) continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        // An item with children becomes a sub-menu and gets no click connection, so its own
        // OnClick is not run from here.
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(item->fCaption);
            sub->setEnabled(item->fEnabled);
            item->BuildMenu(sub);
            continue;
        }
        QAction* action = menu->addAction(item->fCaption);
        action->setEnabled(item->fEnabled);
        // Checkable only while checked. Qt flips the mark of such an action when it is chosen, but
        // fChecked stays as it is until a handler calls SetChecked.
        action->setCheckable(item->fChecked);
        action->setChecked(item->fChecked);
        action->setShortcut(ShortCutToKeySequence(item->fShortCut));
        // The form looks up its short-cuts itself; the text only shows them.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setToolTip(item->fHint);
        // The item may be freed while the menu is still open.
        TMenuItem* target = item;
        QObject::connect(action, &QAction::triggered, action, [target] {
            if (Alive().count(target)) CallHandler([target] { target->Click(); });
        });
    }
}

// The root item has no owner and is never shown itself; the menu frees it, and with it the whole
// tree.
TMenu::TMenu(TComponent* owner) : TComponent(owner), fItems(new TMenuItem(nullptr)) {
    fItems->fMenu = this;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* item = this;
    while (item->fParent) item = item->fParent;
    return item->fMenu;
}

TMenu::~TMenu() { delete fItems; }

// True means that an item was found, even if it has no OnClick.
bool TMenu::IsShortCut(int key, TShiftState shift) {
    TMenuItem* item = fItems->FindShortCut(ShortCut(key, shift));
    if (!item) return false;
    item->Click();
    return true;
}

// The window owns the bar as its Qt parent and may have deleted it already; the QPointer is then
// null and the delete does nothing.
TMainMenu::~TMainMenu() { delete fBar.data(); }

QMenuBar* TMainMenu::BuildBar(QWidget* window) {
    delete fBar.data();
    fBar = new QMenuBar(window);
    FillBar();
    return fBar;
}

void TMainMenu::FillBar() {
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* top = Items()->Items(i);
        if (!top->Visible()) continue;
        if (top->Count() == 0) {
            QAction* a = fBar->addAction(top->Caption());
            a->setEnabled(top->Enabled());
            QObject::connect(a, &QAction::triggered, a, [top] {
                if (Alive().count(top)) CallHandler([top] { top->Click(); });
            });
            continue;
        }
        QMenu* menu = fBar->addMenu(top->Caption());
        menu->setEnabled(top->Enabled());
        top->BuildMenu(menu);
    }
}

void TMainMenu::Rebuild() {
    if (!fBar) return;
    // The bar stays the one its form places and leaves room for. Its old menus go once the
    // event has ended: the entry that rebuilds the bar may be running in one of them.
    for (QAction* a : fBar->actions()) {
        // actions() returned a list of its own, so removing entries does not disturb the loop.
        fBar->removeAction(a);
        // A menu made by the bar's addMenu has the bar as parent and takes its action along; only
        // a plain entry needs its action deleted directly.
        if (QMenu* menu = a->menu(); menu && menu->parent() == fBar)
            menu->deleteLater();
        else if (a->parent() == fBar)
            a->deleteLater();
    }
    FillBar();
    const int height = fBar->sizeHint().height();
    // Only a changed height, such as a bar that now wraps or became empty, makes the form lay out
    // again.
    if (height == fBar->height()) return;
    fBar->resize(fBar->width(), height);
    if (TControl* form = ControlOf(fBar->parentWidget())) form->Realign();
}

TPopupMenu::~TPopupMenu() { delete fMenu.data(); }

void TPopupMenu::Popup(int x, int y) {
    // Runs before the build, so a handler can still change the items that are about to show.
    if (OnPopup) OnPopup(this);
    delete fMenu.data();
    fMenu = new QMenu;
    // Closing the menu deletes it, which clears fMenu. popup() returns at once, so the choice
    // arrives later through the action.
    fMenu->setAttribute(Qt::WA_DeleteOnClose);
    Items()->BuildMenu(fMenu);
    fMenu->popup(QPoint(x, y));
}

void TMenuItem::GetTextProperties(TTextProperties& list) {
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
    list.push_back(TTextProperty::Text(
        QStringLiteral("Hint"), [this] { return Hint(); },
        [this](const QString& v) { SetHint(v); }));
}
