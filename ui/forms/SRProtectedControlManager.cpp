/*
 * Keeps two lists of watched widgets, single controls and whole forms, and answers from them
 * whether a component is protected and which rectangles of a form must be covered. A control is
 * stored as its widget, so lookups compare widget addresses. A listed form also covers the
 * components it owns. Callers share one manager, created on the first call of
 * ProtectedControlManager.
 */
#include "ui/forms/SRProtectedControlManager.h"

#include <algorithm>

#include "platform/rtl/RtlExceptions.h"
#include "platform/vcl/Forms.h"

namespace {
using TWidgetList = std::vector<QPointer<QWidget>>;

// An entry turns null when its widget is destroyed. Only Add sweeps such entries out, so code that
// reads the lists has to expect nulls.
void Prune(TWidgetList& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.isNull(); }),
               list.end());
}

// A null w would match an entry whose widget is gone, which is why Add tests w first.
bool Contains(const TWidgetList& list, const QWidget* w) {
    return std::any_of(list.begin(), list.end(), [w](const auto& p) { return p.data() == w; });
}

void Add(TWidgetList& list, QWidget* w) {
    Prune(list);
    if (w && !Contains(list, w)) list.emplace_back(w);
}

// Add admits no duplicates, so erasing the first match removes the widget completely.
void RemoveFirst(TWidgetList& list, const QWidget* w) {
    if (!w) return;
    auto it = std::find_if(list.begin(), list.end(), [w](const auto& p) { return p.data() == w; });
    if (it != list.end()) list.erase(it);
}

// Windowed children contribute everything below them first, then themselves.
void CollectControls(QWidget* parent, std::vector<QWidget*>& out) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Skipping a window or a widget without a control also skips everything inside it.
        if (!w || w->isWindow() || !ControlOf(w)) continue;
        CollectControls(w, out);
        out.push_back(w);
    }
}
}  // namespace

TForm* OwningFormOf(const TComponent* aComponent) {
    // The walk starts at the owner, so a form passed in is not its own answer.
    for (TComponent* o = aComponent ? aComponent->Owner() : nullptr; o; o = o->Owner())
        if (auto* form = dynamic_cast<TForm*>(o)) return form;
    return nullptr;
}

void TSRProtectedControlManager::RegisterControl(TControl* aControl) {
    if (aControl) Add(FProtectedFields, aControl->Widget());
}

void TSRProtectedControlManager::RegisterControls(const std::vector<TControl*>& aControls) {
    for (TControl* c : aControls) RegisterControl(c);
}

void TSRProtectedControlManager::RegisterForm(TForm* aForm) { Add(FProtectedForms, aForm); }

void TSRProtectedControlManager::UnregisterControl(TControl* aControl) {
    if (aControl) RemoveFirst(FProtectedFields, aControl->Widget());
}

void TSRProtectedControlManager::UnregisterControls(const std::vector<TControl*>& aControls) {
    for (TControl* c : aControls) UnregisterControl(c);
}

void TSRProtectedControlManager::UnregisterForm(TForm* aForm) {
    RemoveFirst(FProtectedForms, aForm);
}

bool TSRProtectedControlManager::IsProtectedControl(const TComponent* aControl) const {
    if (!aControl) return false;
    if (TForm* form = OwningFormOf(aControl); form && Contains(FProtectedForms, form)) return true;
    auto* control = dynamic_cast<const TControl*>(aControl);
    return control && Contains(FProtectedFields, control->Widget());
}

std::vector<QRect> TSRProtectedControlManager::GetProtectedRects(TForm* aForm) const {
    if (!aForm) throw EArgumentNilException(QStringLiteral("Argument null: aForm"));
    std::vector<QRect> rects;
    const QRect client = aForm->ClientRect();
    if (Contains(FProtectedForms, aForm)) {
        rects.emplace_back(0, 0, client.width(), client.height());
        return rects;
    }
    std::vector<QWidget*> all;
    CollectControls(aForm, all);
    for (const auto& p : FProtectedFields) {
        QWidget* w = p.data();
        // Passes over freed widgets and those that stand on another form.
        if (!w || std::find(all.begin(), all.end(), w) == all.end()) continue;
        // Widget coordinates of the form start above its client area when it shows a menu.
        QPoint origin = w->parentWidget()->mapTo(aForm, QPoint(0, 0)) - client.topLeft();
        // geometry() is relative to the parent, so the parent's origin is added. A control at (10,
        // 5) in a panel at (100, 50), with the client area starting at y 20, lands at (110, 35).
        rects.push_back(w->geometry().translated(origin));
    }
    return rects;
}

TSRProtectedControlManager& ProtectedControlManager() {
    static TSRProtectedControlManager manager;
    return manager;
}
