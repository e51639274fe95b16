/*
 * Moves settings files as whole byte blocks between disk and memory streams through the network
 * file routines, and registers the class that does so as the provider other code resolves from the
 * container.
 */
#include "storage/settings/SettingsResourceProvider.h"

#include "foundation/QuorDependencyContainer.h"
#include "storage/files/XmlFileIO.h"

std::unique_ptr<TMemoryStream> TDefaultSettingsResourceProvider::GetResource(
    const QString& fileName, TGetResourceOptions options, int32_t& errorCode) {
    QByteArray bytes;
    uint32_t code = 0;
    const bool read = xmlfileio::ReadWholeFileNet(
        fileName, options.Contains(TGetResourceOption::AllowFileNotFound), bytes, code);
    errorCode = read ? 0 : int32_t(code);
    if (!read) return nullptr;
    return std::make_unique<TMemoryStream>(std::move(bytes));
}

void TDefaultSettingsResourceProvider::SaveResource(const QString& fileName,
                                                    TStream& fileContents) {
    // A stream just written usually stands at its end; without the rewind, ReadAll would give only
    // what follows the position and the file would lose its start.
    fileContents.SetPosition(0);
    const QByteArray bytes = fileContents.ReadAll();
    xmlfileio::SaveWholeFileNet(fileName, bytes, false, false, xmlfileio::SaveTimeOutText::Writing);
}

void TDefaultSettingsResourceProvider::InitializeDIContainer() {
    TQuorDIContainer* container = TQuorDIContainer::GetInstance();
    container->Unregister<ISettingsResourceProvider>();
    container->RegisterComponent<TDefaultSettingsResourceProvider>()
        .Implements<ISettingsResourceProvider>()
        .AsSingleton();
}
