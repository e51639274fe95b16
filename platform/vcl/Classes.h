#pragma once
// Classes: components with an owner apart from their parent, and the notify event.

#include <QString>
#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TOperation { opInsert, opRemove };

// A text property of a component, listed for the form translator (see Controls.h).
struct TTextProperty;
using TTextProperties = std::vector<TTextProperty>;

// A component owns the components created with it as owner and frees them when it is freed;
// a freed component leaves its owner's list. Ownership is independent of the Qt parent: a
// control may be owned by its form and parented to a panel of it.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    TComponent* Owner() const { return fOwner; }
    int ComponentCount() const { return int(fComponents.size()); }
    TComponent* Components(int index) const { return fComponents.at(size_t(index)); }
    // The owned component of that name (without regard to case), or none.
    TComponent* FindComponent(const QString& name) const;
    // Moves the component to another owner (none allowed).
    void SetOwner(TComponent* owner);
    // Frees every owned component, the last created first.
    void DestroyComponents();

    // The component hears through Notification when the other is freed (both ways).
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);
    // Called once the component's properties are all set.
    virtual void Loaded() {}
    // Appends the component's texts, string lists and fonts by their property names.
    virtual void GetTextProperties(TTextProperties& list);

    const QString& Name() const { return fName; }
    void SetName(const QString& name) { fName = name; }
    intptr_t Tag() const { return fTag; }
    void SetTag(intptr_t tag) { fTag = tag; }

protected:
    // A component this one was told of is inserted or about to be freed.
    virtual void Notification(TComponent* component, TOperation operation);
    // Tells those told of this component that it goes. The destructor does it last; a class
    // whose members others point into calls it first, while they still exist.
    void SendFreeNotifications();

private:
    TComponent* fOwner = nullptr;
    std::vector<TComponent*> fFreeNotifies;
    std::vector<TComponent*> fComponents;
    QString fName;
    intptr_t fTag = 0;
};
