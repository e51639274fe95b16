#include "platform/vcl/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) { SetOwner(owner); }

TComponent::~TComponent() {
    DestroyComponents();
    SetOwner(nullptr);
}

void TComponent::DestroyComponents() {
    // Freeing one may free others through their Qt parent; each leaves the list itself.
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        fComponents.pop_back();
        c->fOwner = nullptr;
        delete c;
    }
}

TComponent* TComponent::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (TComponent* c : fComponents)
        if (c->fName.compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponent::SetOwner(TComponent* owner) {
    if (owner == fOwner) return;
    if (fOwner) {
        auto& list = fOwner->fComponents;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    fOwner = owner;
    if (fOwner) fOwner->fComponents.push_back(this);
}
