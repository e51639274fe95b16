/*
 * Drives the container from registration to resolved object using small local classes, and checks
 * lifetimes, the choice among several registrations, errors and ownership. Nearly every case
 * builds its own container on the stack, so registrations don't leak from one case to the next.
 * The exception is the process-wide instance, which has to be destroyed before it is tested
 * because it may outlive earlier users. A last case checks the conversion of variants to date
 * values.
 */
#include "foundation/QuorDependencyContainer.h"

#include <gtest/gtest.h>

#include "foundation/test_LogReceiver.h"

namespace {

class IGreeter {
public:
    static constexpr TGUID IID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual ~IGreeter() = default;
    virtual QString Greet() = 0;
};
class IOther {
public:
    // Differs from the ID of IGreeter in the first field alone, so a lookup has to compare that
    // field to tell the two apart.
    static constexpr TGUID IID{0x44444444, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual ~IOther() = default;
};

class TGreeter : public TObject, public IGreeter {
public:
    static inline int made = 0;
    TGreeter() { ++made; }
    QString Greet() override { return QStringLiteral("hello"); }
};
class TOtherGreeter : public TObject, public IGreeter {
public:
    QString Greet() override { return QStringLiteral("other"); }
};
// Claims nothing of IGreeter.
class TPlain : public TObject {};
// Takes the resolution's arguments.
class TWithArgs : public TObject, public IGreeter {
public:
    explicit TWithArgs(const QVariantList& args) : fArgs(args) {}
    // value(0) gives an invalid QVariant when no arguments were passed, so the text is then empty
    // rather than an index error.
    QString Greet() override { return fArgs.value(0).toString(); }
    QVariantList fArgs;
};
class TNoConstructor : public TObject, public IGreeter {
public:
    explicit TNoConstructor(int) {}
    QString Greet() override { return {}; }
};
class TFailing : public TObject, public IGreeter {
public:
    // Static, so the count survives the object whose constructor threw; the second construction
    // sees 2 and succeeds.
    static inline int attempts = 0;
    TFailing() {
        if (++attempts == 1) throw EAbort(QStringLiteral("first"));
    }
    QString Greet() override { return QStringLiteral("second"); }
};

}  // namespace

TEST(Container, SingletonAndNewInstanceLifetimes) {
    TQuorDIContainer c;
    c.RegisterComponent<TGreeter>().Implements<IGreeter>().AsSingleton();
    auto a = c.Resolve<IGreeter>();
    auto b = c.Resolve<IGreeter>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Greet(), QStringLiteral("hello"));

    TQuorDIContainer d;
    d.RegisterComponent<TGreeter>().Implements<IGreeter>();
    // Both temporaries live until the comparison is done, so the second object can't reuse the
    // address of the first.
    EXPECT_NE(d.Resolve<IGreeter>(), d.Resolve<IGreeter>());
    // Nothing registered: empty, no error.
    EXPECT_EQ(d.Resolve<IOther>(), nullptr);
}

TEST(Container, TheFirstMatchingRegistrationDecides) {
    TQuorDIContainer c;
    c.RegisterComponent<TGreeter>().Implements<IGreeter>().Enabled([] { return false; });
    c.RegisterComponent<TOtherGreeter>().Implements<IGreeter>();
    EXPECT_EQ(c.Resolve<IGreeter>(), nullptr);  // a disabled first match hides the next

    TQuorDIContainer named;
    named.RegisterComponent<TGreeter>().Implements<IGreeter>();
    named.RegisterComponent<TOtherGreeter>().Implements<IGreeter>().SetName(
        QStringLiteral("JIRAAccessor"));
    EXPECT_EQ(named.Resolve<IGreeter>(QStringLiteral("JIRAAccessor"))->Greet(),
              QStringLiteral("other"));
    // Names are compared with case, so this one skips both registrations and the loop ends in
    // null.
    EXPECT_EQ(named.Resolve<IGreeter>(QStringLiteral("jiraaccessor")), nullptr);
    // An empty name filters nothing, so the first registration that lists the interface decides,
    // with or without a name of its own.
    EXPECT_EQ(named.Resolve<IGreeter>()->Greet(), QStringLiteral("hello"));

    // Unregister removes only the first of two.
    named.Unregister<IGreeter>();
    EXPECT_EQ(named.RegistrationCount(), 1);
    EXPECT_EQ(named.Resolve<IGreeter>()->Greet(), QStringLiteral("other"));
    // No remaining registration lists IOther, so the call changes nothing and raises nothing.
    named.Unregister<IOther>();
    EXPECT_EQ(named.RegistrationCount(), 1);

    // A class is resolved by its exact class.
    TQuorDIContainer byClass;
    // No Implements here: a class is matched by its type information, not through the interface
    // list.
    byClass.RegisterComponent<TGreeter>();
    EXPECT_NE(byClass.Resolve<TGreeter>(), nullptr);
    EXPECT_EQ(byClass.Resolve<TOtherGreeter>(), nullptr);
}

TEST(Container, ResolutionErrors) {
    TQuorDIContainer c;
    // Implements records the ID without checking that the class derives from the interface. The
    // mismatch shows only in Resolve, where the dynamic cast of the finished object gives null and
    // EInvalidCast is raised.
    c.RegisterComponent<TPlain>().Implements<IGreeter>();
    try {
        c.Resolve<IGreeter>();
        FAIL();
    } catch (const EInvalidCast& e) {
        EXPECT_EQ(e.Message(), SInvalidCast());
    }

    TQuorDIContainer failing;
    // The exception leaves GetInstance before the singleton is stored, so the second Resolve
    // constructs again instead of returning a broken or empty object.
    failing.RegisterComponent<TFailing>().Implements<IGreeter>().AsSingleton();
    EXPECT_THROW(failing.Resolve<IGreeter>(), EAbort);
    EXPECT_EQ(failing.Resolve<IGreeter>()->Greet(), QStringLiteral("second"));  // tried again

    TQuorDIContainer none;
    none.RegisterComponent<TNoConstructor>().Implements<IGreeter>();
    EXPECT_EQ(none.Resolve<IGreeter>(), nullptr);
}

TEST(Container, ConfigurationErrors) {
    struct Case {
        std::function<void()> call;
        QString className, message;
    } cases[] = {
        {[] { TQuorDIContainer::TQuorDIRegistration r(TypeInfoOf<IGreeter>()); },
         QStringLiteral("EInvalidOpException"), QStringLiteral("ATypeInfo must be kind of Class")},
        {[] { TQuorDIContainer::TQuorDIRegistration r(nullptr); },
         QStringLiteral("EInsufficientRtti"), QStringLiteral("ATypeInfo can`t be nil")},
        {[] { TQuorDIContainer().RegisterComponent<IGreeter>(); },
         QStringLiteral("EInvalidOpException"),
         QStringLiteral("RegisterComponent only allows classes")},
        {[] { TQuorDIContainer().RegisterComponent<TGreeter>().Implements<TPlain>(); },
         QStringLiteral("EInvalidOpException"),
         QStringLiteral("Implements<T> only allows Interfaces")},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only when the call returned without an exception; the message tells which
            // case it was.
            ADD_FAILURE() << c.message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.className);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    TQuorDIContainer c;
    EXPECT_THROW(c.RegisterComponent<IGreeter>(), EInvalidOpException);
    // The interface check comes before the registration is created, so the list is still empty.
    EXPECT_EQ(c.RegistrationCount(), 0);  // nothing appended by a failing call
}

TEST(Container, FactoriesArgumentsAndKeptObjects) {
    TQuorDIContainer c;
    c.RegisterComponent<TWithArgs>().Implements<IGreeter>();
    EXPECT_EQ(c.Resolve<IGreeter>(QString(), {QStringLiteral("hi")})->Greet(),
              QStringLiteral("hi"));

    // A factory may hand out an object the container must never free.
    static TOtherGreeter shared;
    TQuorDIContainer f;
    f.RegisterComponent<TOtherGreeter>().Implements<IGreeter>().AsSingleton().AsCustomCreate(
        [] { return std::shared_ptr<TObject>(&shared, [](TObject*) {}); });
    // The cast is needed because Resolve returns a pointer to the IGreeter part, which need not
    // have the address of the whole object.
    EXPECT_EQ(f.Resolve<IGreeter>().get(), static_cast<IGreeter*>(&shared));

    // A kept object lives while the registration does, and longer while someone holds it.
    std::weak_ptr<IGreeter> kept;
    {
        TQuorDIContainer k;
        k.RegisterComponent<TGreeter>().Implements<IGreeter>().AsSingleton();
        // The shared pointer returned by Resolve dies at the end of this statement, leaving the
        // registration as the only owner. Destroying the container frees the registration and with
        // it the object.
        kept = k.Resolve<IGreeter>();
        EXPECT_FALSE(kept.expired());
    }
    EXPECT_TRUE(kept.expired());
}

TEST(Container, ProcessWideInstanceAndItsFinalization) {
    TestLogReceiver window;
    TQuorDIContainer::ClassDestroy();
    // The ClassDestroy above writes trace lines too. They are fetched here so that the comparison
    // below sees a single Start and End pair.
    window.Records();
    TQuorDIContainer* first = TQuorDIContainer::GetInstance();
    EXPECT_EQ(TQuorDIContainer::GetInstance(), first);
    TQuorDIContainer::ClassDestroy();
    EXPECT_EQ(window.Lines(),
              (std::vector<QString>{
                  QStringLiteral("Finalization (Class Destructor) of "
                                 "TSingleton<TQuorDIContainer> - Start"),
                  QStringLiteral("Finalization of TSingleton<TQuorDIContainer> - End"),
              }));
}

// Dates count in days from 1899-12-30, so 1899-12-31 is 1, and the fraction is the time of day:
// 45000.5 is noon. An empty variant gives 0, while text that is no date raises.
TEST(Reflection, ValueToDateTime) {
    EXPECT_EQ(TValueToDateTime(QVariant()), 0);
    EXPECT_EQ(TValueToDateTime(QVariant(45000.5)), 45000.5);
    EXPECT_EQ(TValueToDateTime(QVariant(QDate(1899, 12, 31))), 1);
    EXPECT_THROW(TValueToDateTime(QVariant(QStringLiteral("heute"))), EInvalidCast);
}
