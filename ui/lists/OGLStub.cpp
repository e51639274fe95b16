/*
 * Registers the do-nothing stub factory in the service container and supplies stubs from whichever
 * factory is registered, falling back to a dummy, so callers get a non-null pointer.
 */
#include "ui/lists/OGLStub.h"

void TOGLDummyStubFactory::InitializeDIContainer() {
    TQuorDIContainer* container = TQuorDIContainer::GetInstance();
    container->Unregister<IOGLStubFactory>();
    container->RegisterComponent<TOGLDummyStubFactory>()
        .Implements<IOGLStubFactory>()
        .AsSingleton();
}

std::shared_ptr<IOGLStub> NewOGLStub() {
    std::shared_ptr<IOGLStub> stub;
    if (auto factory = TQuorDIContainer::GetInstance()->Resolve<IOGLStubFactory>())
        stub = factory->CreateStub();
    if (!stub) stub = std::make_shared<TOGLDummyStub>();
    return stub;
}
