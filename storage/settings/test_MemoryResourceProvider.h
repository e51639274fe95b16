#pragma once
// Tests and fuzz targets: settings resources served from memory instead of the files.

#include <QByteArray>
#include <QString>
#include <memory>

#include "foundation/QuorDependencyContainer.h"
#include "storage/settings/SettingsResourceProvider.h"

class TMemoryResourceProvider : public TObject, public ISettingsResourceProvider {
public:
    using ISettingsResourceProvider::GetResource;
    std::unique_ptr<TMemoryStream> GetResource(const QString& fileName, TGetResourceOptions,
                                               int32_t& errorCode) override {
        ++requests;
        lastName = fileName;
        errorCode = code;
        return code == 0 ? std::make_unique<TMemoryStream>(contents) : nullptr;
    }
    void SaveResource(const QString&, TStream&) override {}

    // A new provider in place of the container's settings resource provider.
    static std::shared_ptr<TMemoryResourceProvider> Install() {
        auto provider = std::make_shared<TMemoryResourceProvider>();
        auto* container = TQuorDIContainer::GetInstance();
        container->Unregister<ISettingsResourceProvider>();
        std::shared_ptr<TObject> held = provider;
        container->RegisterComponent<TMemoryResourceProvider>()
            .Implements<ISettingsResourceProvider>()
            .AsCustomCreate([held] { return held; });
        return provider;
    }

    int requests = 0;
    int32_t code = 0;  // the error code answered; 0 serves contents
    QByteArray contents;
    QString lastName;
};
