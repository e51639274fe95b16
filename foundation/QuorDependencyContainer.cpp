/*
 * Checks the type information a registration is built on, then makes its objects: a factory goes
 * before the class's constructor, and a singleton's object is kept for later calls.
 */
#include "foundation/QuorDependencyContainer.h"

TQuorDIContainer::TQuorDIRegistration::TQuorDIRegistration(const TQuorTypeInfo* typeInfo)
    : FTypeInfo(typeInfo) {
    if (!typeInfo) throw EInsufficientRtti(QStringLiteral("ATypeInfo can`t be nil"));
    if (typeInfo->Kind != TQuorTypeInfo::tkClass)
        throw EInvalidOpException(QStringLiteral("ATypeInfo must be kind of Class"));
    FImplementingInterfaces = std::make_shared<TList<TGUID>>();
}

std::shared_ptr<TObject> TQuorDIContainer::TQuorDIRegistration::GetInstance(
    const QVariantList& args) {
    // Asked on every call, so a predicate can also hide a singleton already kept.
    if (FEnabled && !FEnabled()) return nullptr;
    if (FType == Singleton && FSingletonInstance) return FSingletonInstance;
    std::shared_ptr<TObject> object;
    if (FCustomConstructor) {
        object = FCustomConstructor();
    } else if (TQuorConstructor constructor = GetConstructor(FTypeInfo)) {
        object = constructor(args);
    }
    // Kept only once creation has succeeded: after an exception or a null result the next call
    // tries again.
    if (FType == Singleton && object) FSingletonInstance = object;
    return object;
}

TQuorDIContainer::TQuorDIContainer()
    : FRegistrations(std::make_shared<TObjectList<TQuorDIRegistration>>(true)) {}
