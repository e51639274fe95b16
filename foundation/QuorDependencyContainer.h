#pragma once
// Quor.Dependency.Container: the one registry of services. A module registers a class with
// the interfaces it implements; others resolve an interface by its GUID and get an object,
// or null when nothing is registered. The first registration that lists the interface
// decides, even when it is disabled or gives nothing.
//
//   TQuorDIContainer::GetInstance()->RegisterComponent<TPathProvider>()
//       .Implements<IPathProvider>().AsSingleton();
//   auto paths = TQuorDIContainer::GetInstance()->Resolve<IPathProvider>();
//
// Registration and resolution take no lock: register during module start.

#include <atomic>

#include "foundation/QuorCollectionsLists.h"
#include "foundation/RttiReflection.h"
#include "foundation/winlog.h"

enum TQuorDIRegistrationType { CreateNewInstance, Singleton };

// One process-wide instance of T, made on first use; safe to ask from several threads (the
// loser of a race frees its object).
template <class T>
class TSingleton {
public:
    static T* GetInstance() {
        T* instance = fInstance.load(std::memory_order_acquire);
        if (instance) return instance;
        (void)&fReaper;
        T* made = new T();
        if (fInstance.compare_exchange_strong(instance, made, std::memory_order_acq_rel))
            return made;
        delete made;
        return instance;
    }
    static TQuorConstructor GetConstructor(const TQuorTypeInfo* typeInfo) {
        return GetFirstConstructor(typeInfo);
    }
    // The class end: frees the instance between the finalization trace lines.
    static void ClassDestroy() {
        const QString name = QStringLiteral("TSingleton<%1>").arg(TypeInfoOf<T>()->Name);
        LogFinalizationStart(name, 1);
        delete fInstance.exchange(nullptr);
        LogFinalizationEnd(name);
    }

private:
    static inline std::atomic<T*> fInstance{nullptr};
    // What no module shut-down freed (a process without the module registry, such as a
    // test) goes at exit.
    struct TReaper {
        ~TReaper() { delete fInstance.exchange(nullptr); }
    };
    static inline TReaper fReaper;
};

class TQuorDIContainer : public TObject, public TSingleton<TQuorDIContainer> {
public:
    class TQuorDIRegistration : public TObject {
    public:
        // EInsufficientRtti for no type information, EInvalidOpException for a non-class.
        explicit TQuorDIRegistration(const TQuorTypeInfo* typeInfo);

        template <class I>
        TQuorDIRegistration& Implements() {
            if constexpr (!QuorInterface<I>) {
                throw EInvalidOpException(QStringLiteral("Implements<T> only allows Interfaces"));
            } else {
                FImplementingInterfaces->Add(I::IID);
                return *this;
            }
        }
        TQuorDIRegistration& AsSingleton() {
            FType = Singleton;
            return *this;
        }
        TQuorDIRegistration& AsCustomCreate(std::function<std::shared_ptr<TObject>()> factory) {
            FCustomConstructor = std::move(factory);
            return *this;
        }
        TQuorDIRegistration& SetName(const QString& name) {
            FName = name;
            return *this;
        }
        TQuorDIRegistration& Enabled(std::function<bool()> predicate) {
            FEnabled = std::move(predicate);
            return *this;
        }
        bool ImplementsInterface(const TGUID& guid) const {
            return FImplementingInterfaces->Contains(guid);
        }
        // The registration's object, or null (disabled, or the class has no constructor).
        std::shared_ptr<TObject> GetInstance(const QVariantList& args = {});
        static TQuorConstructor GetConstructor(const TQuorTypeInfo* typeInfo) {
            return GetFirstConstructor(typeInfo);
        }

        const QString& Name() const { return FName; }
        TQuorDIRegistrationType Type() const { return FType; }
        const TQuorTypeInfo* TypeInfo() const { return FTypeInfo; }

    private:
        QString FName;
        TQuorDIRegistrationType FType = CreateNewInstance;
        const TQuorTypeInfo* FTypeInfo;
        std::function<std::shared_ptr<TObject>()> FCustomConstructor;
        IListPtr<TGUID> FImplementingInterfaces;
        // A kept object; a factory that must keep ownership elsewhere hands out a
        // non-owning pointer, which the container then never frees.
        std::shared_ptr<TObject> FSingletonInstance;
        std::function<bool()> FEnabled;
    };

    TQuorDIContainer();

    template <class T>
    TQuorDIRegistration& RegisterComponent() {
        if constexpr (QuorInterface<T>) {
            throw EInvalidOpException(QStringLiteral("RegisterComponent only allows classes"));
        } else {
            auto* registration = new TQuorDIRegistration(TypeInfoOf<T>());
            FRegistrations->Add(registration);
            return *registration;
        }
    }

    // Removes and frees the first registration that lists I.
    template <class I>
    void Unregister() {
        const int count = FRegistrations->GetCount();
        for (int i = 0; i < count; ++i) {
            if (FRegistrations->GetItem(i)->ImplementsInterface(I::IID)) {
                FRegistrations->Delete(i);
                return;
            }
        }
    }

    // An I (an interface, or a class registered as exactly that class), or null. A non-empty
    // name skips every registration of another name. EInvalidCast when the deciding
    // registration's object does not implement I.
    template <class I>
    std::shared_ptr<I> Resolve(const QString& name = QString(), const QVariantList& args = {}) {
        const int count = FRegistrations->GetCount();
        for (int i = 0; i < count; ++i) {
            TQuorDIRegistration* registration = FRegistrations->GetItem(i);
            if (!name.isEmpty() && name != registration->Name()) continue;
            bool matches;
            if constexpr (QuorInterface<I>)
                matches = registration->ImplementsInterface(I::IID);
            else
                matches = registration->TypeInfo() == TypeInfoOf<I>();
            if (!matches) continue;
            std::shared_ptr<TObject> object = registration->GetInstance(args);
            if (!object) return nullptr;
            auto result = std::dynamic_pointer_cast<I>(object);
            if (!result) throw EInvalidCast(SInvalidCast());
            return result;
        }
        return nullptr;
    }

    int RegistrationCount() { return FRegistrations->GetCount(); }

private:
    IListPtr<TQuorDIRegistration*> FRegistrations;
};
