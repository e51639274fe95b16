/*
 * Builds the four company folders through one helper, to which each getter passes only its letter,
 * and registers the class in the container as the implementation of its interface.
 */
#include "masterdata/core/CompanyBehaviour.h"

#include "foundation/QuorDependencyContainer.h"
#include "storage/xml/multicompany.types.h"

namespace {

QString CompanyFolder(int32_t company, char letter) {
    const QString stamm = GetPathStammOfCompany(company);
    if (!TMultiCompanyData::GetCompanyByNumber(company)) return stamm;
    // The number follows stamm directly, so stamm must already end in a separator; company 12 with
    // letter 'B' appends "12/B/".
    return stamm + QString::number(company) + QLatin1Char('/') + QLatin1Char(letter) +
           QLatin1Char('/');
}

}  // namespace

void TQXCompanyBehaviour::GetCompanyFolderA(int32_t company, QString& folder) {
    folder = CompanyFolder(company, 'A');
}

void TQXCompanyBehaviour::GetCompanyFolderB(int32_t company, QString& folder) {
    folder = CompanyFolder(company, 'B');
}

void TQXCompanyBehaviour::GetCompanyFolderC(int32_t company, QString& folder) {
    folder = CompanyFolder(company, 'C');
}

void TQXCompanyBehaviour::GetCompanyFolderD(int32_t company, QString& folder) {
    folder = CompanyFolder(company, 'D');
}

void TQXCompanyBehaviour::InitializeDIContainer() {
    TQuorDIContainer* container = TQuorDIContainer::GetInstance();
    // Unregistering first lets a repeated call replace the registration instead of adding a second
    // one.
    container->Unregister<IQXCompanyBehaviour>();
    container->RegisterComponent<TQXCompanyBehaviour>()
        .Implements<IQXCompanyBehaviour>()
        .AsSingleton();
}
