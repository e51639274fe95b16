#include "ui/forms/winobj.h"

TQuorCustomFormWrapper::TEntry* TQuorCustomFormWrapper::FirstEntry(const TObject* aComponent) {
    for (TEntry& e : fRegComponents)
        if (e.c == aComponent) return &e;
    return nullptr;
}

TNotifyEvent TQuorCustomFormWrapper::RegisterComp(TComponent* aComponent, TNotifyEvent aOnChange) {
    fRegComponents.push_back(TEntry{aComponent, std::move(aOnChange)});
    return [this](TObject* sender) { ComponentChanged(sender); };
}

TNotifyEvent TQuorCustomFormWrapper::UnregisterComp(TComponent* aComponent) {
    TEntry* e = FirstEntry(aComponent);
    if (!e) return nullptr;
    TNotifyEvent own = std::move(e->oc);
    // The entry stays, so the indexes of the others do not move.
    *e = TEntry{};
    return own;
}

void TQuorCustomFormWrapper::ComponentChanged(TObject* Sender) {
    if (fIsCheckingMultipleValues) return;
    if (OnComponentChange) OnComponentChange(Sender);
    if (TEntry* e = FirstEntry(Sender))
        if (e->oc) {
            const TNotifyEvent own = e->oc;
            own(Sender);
        }
}
