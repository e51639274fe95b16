#include "masterdata/articles/MasterDataStartup.h"

#include <memory>

#include "foundation/ModuleRegistry.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

namespace {
struct TMasterData {
    std::unique_ptr<tFileKfm> articles;
    std::unique_ptr<tFileKfmRestrictions> restrictions;
    std::unique_ptr<tFileAuxiliarySystems> auxiliarySystems;
};
std::unique_ptr<TMasterData> gMasterData;

TKfmSupplierLookup SupplierFileLookup() {
    TKfmSupplierLookup l;
    l.CurrentPriceVariant = [](const QString& key) -> std::optional<int32_t> {
        TSupplierXMLFile* f = GetSupplierXMLFile();
        if (!f || !f->FileExists()) return std::nullopt;
        ISupplierPtr s = f->GetSupplier(tStHerstKey(key.left(3).toLatin1()), false);
        if (!s) return std::nullopt;
        return s->GetCurrentPriceVariant();
    };
    l.SupplierCount = [] {
        TSupplierXMLFile* f = GetSupplierXMLFile();
        return f && f->FileExists() ? f->GetSize() : 0;
    };
    return l;
}
}  // namespace

void MasterDataStart(const QString& folder) {
    if (gMasterData) return;
    const QString path = folder.isEmpty() ? GetPathStamm() : folder;
    TStammfileRegistration::Init();
    TXmlFileCustomerSupplierColor::CreateDefaultInstance();
    TSupplierXMLFile::CreateDefaultInstance();
    auto m = std::make_unique<TMasterData>();
    m->articles = std::make_unique<tFileKfm>(path);
    SetKfmFile(m->articles.get());
    m->restrictions = std::make_unique<tFileKfmRestrictions>(path);
    KfmRestrictionsFile = m->restrictions.get();
    m->auxiliarySystems = std::make_unique<tFileAuxiliarySystems>(path);
    AuxiliarySystemsFile = m->auxiliarySystems.get();
    gMasterData = std::move(m);
    KfmSupplierLookup = SupplierFileLookup();
    KfmImplStart();
}

void MasterDataEnd() {
    if (!gMasterData) return;
    KfmImplEnd();
    KfmSupplierLookup = TKfmSupplierLookup();
    AuxiliarySystemsFile = nullptr;
    gMasterData->auxiliarySystems.reset();
    KfmRestrictionsFile = nullptr;
    gMasterData->restrictions.reset();
    SetKfmFile(nullptr);
    gMasterData->articles.reset();
    gMasterData.reset();
    TSupplierXMLFile::DestroyDefaultInstance();
    TXmlFileCustomerSupplierColor::DestroyDefaultInstance();
    TStammfileRegistration::Done();
}

bool MasterDataStarted() { return gMasterData != nullptr; }

void RegisterMasterDataModules() {
    RegisterModule({QStringLiteral("MasterData"), [] { MasterDataStart(); }, MasterDataEnd,
                    QStringLiteral("MasterData"), 0});
}
