/*
 * Maintains two kinds of link between components: owner to owned, and pairs that tell each other
 * when one is freed. Both ends of a link are updated together, so a destroyed component stays in
 * nobody's list. Destruction tells the linked components first, then the owner, then frees what it
 * owns, and leaves the owner's list last.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

// The owner hears opInsert from here, while the derived parts of the new component are not yet
// constructed.
TComponent::TComponent(TComponent* owner) { SetOwner(owner); }

void TComponent::SendFreeNotifications() {
    while (!fFreeNotifies.empty()) {
        TComponent* other = fFreeNotifies.back();
        // Both entries go before the call, so a Notification that changes the links finds them
        // consistent.
        fFreeNotifies.pop_back();
        auto& theirs = other->fFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
}

TComponent::~TComponent() {
    // Those told of this component forget it before it goes.
    SendFreeNotifications();
    if (fOwner) fOwner->Notification(this, opRemove);
    DestroyComponents();
    SetOwner(nullptr);
}

void TComponent::DestroyComponents() {
    // Freeing one may free others through their Qt parent; each leaves the list itself.
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        fComponents.pop_back();
        // With no owner set, the destructor neither notifies this component nor searches its list.
        c->fOwner = nullptr;
        delete c;
    }
}

TComponent* TComponent::FindComponent(const QString& name) const {
    // Unnamed components have an empty name, which would otherwise match the first of them.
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
    if (fOwner) {
        fOwner->fComponents.push_back(this);
        fOwner->Notification(this, opInsert);
    }
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), other) == fFreeNotifies.end()) {
        fFreeNotifies.push_back(other);
        other->fFreeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    fFreeNotifies.erase(std::remove(fFreeNotifies.begin(), fFreeNotifies.end(), other),
                        fFreeNotifies.end());
    auto& theirs = other->fFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::GetTextProperties(TTextProperties&) {}
