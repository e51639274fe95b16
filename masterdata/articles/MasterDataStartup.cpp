/*
 * Builds the process-wide master-data objects at program start and takes them down at the end.
 * MasterDataStart creates the file objects, publishes a raw pointer to each one through a global,
 * then fills the hooks through which other modules ask for colours, suppliers and article
 * drawings. MasterDataEnd undoes these steps in the opposite order, so that a user of the files is
 * stopped before the files are freed. The single gMasterData pointer owns the file objects and
 * also serves as the sign that the start has run.
 */
#include "masterdata/articles/MasterDataStartup.h"

#include <memory>

#include "cad/files/QuorCadZip.Hooks.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/OberflMasterFiles.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_vars.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "storage/files/ShareLock.h"

namespace {
// Owns the file objects behind the global pointers; the globals only borrow them.
struct TMasterData {
    std::unique_ptr<tFileKfm> articles;
    std::unique_ptr<tFileKfmRestrictions> restrictions;
    std::unique_ptr<tFilePreisklassen> priceClasses;
    std::unique_ptr<tFileAuxiliarySystems> auxiliarySystems;
    std::unique_ptr<tFileOberflBeschichter> coaters;
    std::unique_ptr<tFileOberflFarbgruppen> coaterGroups;
    std::unique_ptr<tFileOberflFarben> coaterColors;
    // The coater functions as they stood before the start, put back at the end.
    TCoaterMasterFiles coaterFilesBefore;
};

// The coater files' finds, except where a stand-in was installed before the start.
void InstallCoaterMasterFiles(const TCoaterMasterFiles& files) {
    // Each function is decided on its own: with only FindGroup installed beforehand, that one
    // stays and the other four come from the files.
    TCoaterMasterFiles& c = CoaterMasterFiles;
    if (!c.FindColor) c.FindColor = files.FindColor;
    if (!c.FindGroup) c.FindGroup = files.FindGroup;
    if (!c.FindCoater) c.FindCoater = files.FindCoater;
    if (!c.ColorCount) c.ColorCount = files.ColorCount;
    if (!c.ReadColor) c.ReadColor = files.ReadColor;
}
std::unique_ptr<TMasterData> gMasterData;

TKfmSupplierLookup SupplierFileLookup() {
    TKfmSupplierLookup l;
    // The supplier file is asked for anew at each call, not captured. No file, a file not on disk
    // and an unknown supplier all answer with no value.
    l.CurrentPriceVariant = [](const QString& key) -> std::optional<int32_t> {
        TSupplierXMLFile* f = GetSupplierXMLFile();
        if (!f || !f->FileExists()) return std::nullopt;
        // Only the first three characters are used as the supplier key, so "ABC 12" asks for
        // "ABC".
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

// What the surface-colour texts ask of the coater colours.
TOberflCoaterLookup CoaterLookup() {
    TOberflCoaterLookup l;
    // The name is written only when the colour is found; on false the caller's text is unchanged.
    l.Name = [](const TGUID& id, bool withDescription, QString& name) {
        const tStOberflaechenFarbe* r = TCoaterColorAccess::CoaterColorFromID(id);
        if (!r) return false;
        name = DosShortStringToText(r->Bezeichnung);
        if (withDescription)
            name = JoinWithSeparator(name, r->GetDetailsAsString(), QStringLiteral(", "));
        return true;
    };
    l.Color = [](const TGUID& id, TColor& color) {
        const tStOberflaechenFarbe* r = TCoaterColorAccess::CoaterColorFromID(id);
        if (r) color = r->RGB;
        return r != nullptr;
    };
    l.Compare = [](const TGUID& a, const TGUID& b) {
        return int(TCoaterColorAccess::CompareColor(a, b));
    };
    return l;
}
}  // namespace

void MasterDataStart(const QString& folder) {
    // A repeated start is ignored, even when it names another folder.
    if (gMasterData) return;
    const QString path = folder.isEmpty() ? GetPathStamm() : folder;
    // The folder as it is now: a save never makes anew in another folder under its name what it
    // held (a share dropped from under its mount point).
    NoteMasterDataFolder(path);
    TStammfileRegistration::Init();
    CreateSupplierDefaultInstances();
    SupplierToolsStart();
    auto m = std::make_unique<TMasterData>();
    m->articles = std::make_unique<tFileKfm>(path);
    // Published before the next file object is made, as for the files below, so later steps
    // already find it.
    SetKfmFile(m->articles.get());
    m->restrictions = std::make_unique<tFileKfmRestrictions>(path);
    KfmRestrictionsFile = m->restrictions.get();
    m->priceClasses = std::make_unique<tFilePreisklassen>(path);
    PreisklassenFile = m->priceClasses.get();
    m->auxiliarySystems = std::make_unique<tFileAuxiliarySystems>(path);
    AuxiliarySystemsFile = m->auxiliarySystems.get();
    // The coater registry reads these from its start on.
    m->coaters = std::make_unique<tFileOberflBeschichter>(path);
    OberflBeschichterFile = m->coaters.get();
    m->coaterGroups = std::make_unique<tFileOberflFarbgruppen>(path);
    OberflFarbgruppenFile = m->coaterGroups.get();
    m->coaterColors = std::make_unique<tFileOberflFarben>(path);
    OberflFarbenFile = m->coaterColors.get();
    // Must be copied before the install below, or the end would put back functions that work on
    // freed files.
    m->coaterFilesBefore = CoaterMasterFiles;
    InstallCoaterMasterFiles(
        CoaterMasterFilesOver(OberflBeschichterFile, OberflFarbgruppenFile, OberflFarbenFile));
    // From here on MasterDataStarted answers true and MasterDataEnd has something to undo.
    gMasterData = std::move(m);
    TCoaterColorAccess::InitializeResources();
    OberflCoaterLookup = CoaterLookup();
    // The bool result can be dropped: the called function empties sub first and fills it only on
    // success, so null means not found.
    FindSupplierColorForLaminationColorHook = [](const TGUID& id, const tStHerstKey& key) {
        ISupplierSubColorPtr sub;
        FindSupplierColorForLaminationColor(id, DosShortStringToText(key), sub);
        return sub;
    };
    KfmSupplierLookup = SupplierFileLookup();
    KfmImplStart();
    // The drawing archives ask the version-control mode of the master data.
    SetVCSClientWithoutServiceHook(IsVCSClientWithoutService);
    // Last: the variants read the article and supplier files.
    InitVariants(path);
}

void MasterDataEnd() {
    if (!gMasterData) return;
    ForgetMasterDataFolders();
    // The variants go first because they read the article and supplier files.
    DoneVariants();
    SetVCSClientWithoutServiceHook(nullptr);
    KfmImplEnd();
    KfmSupplierLookup = TKfmSupplierLookup();
    FindSupplierColorForLaminationColorHook = nullptr;
    OberflCoaterLookup = TOberflCoaterLookup();
    TCoaterColorAccess::FinalizeResources();
    // Done while the coater files still exist, as the installed functions work over them.
    CoaterMasterFiles = gMasterData->coaterFilesBefore;
    // Here and below the global is cleared before its object is freed, so it does not point at a
    // dead object in between.
    OberflFarbenFile = nullptr;
    gMasterData->coaterColors.reset();
    OberflFarbgruppenFile = nullptr;
    gMasterData->coaterGroups.reset();
    OberflBeschichterFile = nullptr;
    gMasterData->coaters.reset();
    AuxiliarySystemsFile = nullptr;
    gMasterData->auxiliarySystems.reset();
    PreisklassenFile = nullptr;
    gMasterData->priceClasses.reset();
    KfmRestrictionsFile = nullptr;
    gMasterData->restrictions.reset();
    SetKfmFile(nullptr);
    gMasterData->articles.reset();
    gMasterData.reset();
    SupplierToolsEnd();
    DestroySupplierDefaultInstances();
    TStammfileRegistration::Done();
}

bool MasterDataStarted() { return gMasterData != nullptr; }

void RegisterMasterDataModules() {
    // The lambda supplies the default argument, an empty folder, which a plain function pointer
    // would not carry; MasterDataEnd takes none and fits as it is.
    RegisterModule({QStringLiteral("MasterData"), [] { MasterDataStart(); }, MasterDataEnd,
                    QStringLiteral("MasterData"), 0});
}
