#pragma once
// winobj: the form wrapper, which sits between input controls and their change handlers so a
// form can watch every change in one place.

#include <vector>

#include "platform/vcl/Controls.h"

class TQuorCustomFormWrapper : public TComponent {
public:
    explicit TQuorCustomFormWrapper(TComponent* owner = nullptr) : TComponent(owner) {}

    // Registers the control with its own handler; answers the handler the control must use
    // from now on.
    TNotifyEvent RegisterComp(TComponent* aComponent, TNotifyEvent aOnChange);
    // Answers the control's own handler back and clears its entry; none when not registered.
    TNotifyEvent UnregisterComp(TComponent* aComponent);
    int RegComponentCount() const { return int(fRegComponents.size()); }
    TComponent* GetRegComponent(int index) const { return fRegComponents.at(index).c; }
    bool IsCheckingMultipleValues() const { return fIsCheckingMultipleValues; }
    void SetIsCheckingMultipleValues(bool v) { fIsCheckingMultipleValues = v; }

    virtual void ComponentChanged(TObject* Sender);
    // Whether the control edits the primary key of the record.
    virtual bool IsPrimary(TControl* /*aControl*/) { return false; }

    TNotifyEvent OnComponentChange;

private:
    struct TEntry {
        TComponent* c = nullptr;
        TNotifyEvent oc;
    };
    TEntry* FirstEntry(const TObject* aComponent);
    std::vector<TEntry> fRegComponents;
    bool fIsCheckingMultipleValues = false;
};
