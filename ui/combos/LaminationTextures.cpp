/*
 * Finds the foil picture of a lamination surface in three lookups: the supplier by its key, that
 * supplier's order-number rule by GUID, and the surface colour by the rule's surface id and RAL
 * flag. FindSurface runs this chain, and the texture getters build a graphic, a stream, a name or
 * a resolution from the record it fills. A supplier once found is kept, while the rule and the
 * record are looked up anew on each call. TryToResolveColorCombination goes the other way, from a
 * sub-colour and a side to the GUID for a new provider.
 */
#include "ui/combos/LaminationTextures.h"

#include "masterdata/articles/Oberfl.h"
#include "masterdata/suppliers/SurfaceColors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "storage/language/quorresources.h"

ISupplierPtr FindSupplierOfKey(const tStHerstKey& key) {
    TSupplierXMLFile* file = GetSupplierXMLFile();
    if (!file || key.Length() == 0) return nullptr;
    return file->GetSupplier(key, false);
}

TLaminationTexture::TLaminationTexture(const TGUID& aId, std::unique_ptr<TQuorGraphic> aGraphic,
                                       int aDpi, const QString& aName)
    : fDpi(aDpi), fGraphic(std::move(aGraphic)), fName(aName), fId(aId) {}

// Defined here because the header only forward-declares TQuorGraphic, and unique_ptr needs the
// complete type to delete it.
TLaminationTexture::~TLaminationTexture() = default;

TLaminationTextureProvider::TLaminationTextureProvider(const TGUID& aSurfaceId,
                                                       const tStHerstKey& aSupplierKey)
    : fSurfaceId(aSurfaceId), fSupplierKey(aSupplierKey.Bytes().left(3)) {}

bool TLaminationTextureProvider::FindSurface(tStSurfaceColor& record) {
    // Only a hit is kept; after a miss the next call searches again.
    if (!fSupplier) fSupplier = FindSupplierOfKey(fSupplierKey);
    if (!fSupplier) return false;
    ISurfaceOrderNumberPtr decor;
    if (!fSupplier->GetOrderNumberGeneration().FindSurfaceOrderNumberByGuid(fSurfaceId, decor) ||
        !decor)
        return false;
    TSurfaceColorFileBase* file = GetSurfaceColorFile();
    if (!file) return false;
    return FindSurfaceColor(*file, decor->GetSurfaceID(), decor->GetIsRALColor(), record);
}

std::unique_ptr<TLaminationTexture> TLaminationTextureProvider::GetTexture() {
    tStSurfaceColor record;
    if (!FindSurface(record)) return nullptr;
    // Relies on FindSurface, which returns true only after it has seen a colour file.
    TSurfaceColorFileBase& file = *GetSurfaceColorFile();
    std::unique_ptr<TQuorGraphic> graphic = GetFoilGraphic(file, record);
    if (!graphic) return nullptr;
    return std::make_unique<TLaminationTexture>(
        fSurfaceId, std::move(graphic), int(record.Resolution), GetFoilImageName(file, record));
}

std::unique_ptr<TMemoryStream> TLaminationTextureProvider::GetTextureMemStream() {
    tStSurfaceColor record;
    if (!FindSurface(record)) return nullptr;
    return GetFoilGraphicStream(*GetSurfaceColorFile(), record);
}

std::unique_ptr<TLaminationTexture> TLaminationTextureProvider::GetTextureFromStream(
    TMemoryStream* aStream) {
    tStSurfaceColor record;
    // The surface is needed even though the picture comes from the stream, because the record
    // supplies the resolution and the image name.
    if (!aStream || !FindSurface(record)) return nullptr;
    TSurfaceColorFileBase& file = *GetSurfaceColorFile();
    std::unique_ptr<TQuorGraphic> graphic = GetFoilGraphicFromStream(file, record, aStream);
    if (!graphic) return nullptr;
    return std::make_unique<TLaminationTexture>(
        fSurfaceId, std::move(graphic), int(record.Resolution), GetFoilImageName(file, record));
}

QString TLaminationTextureProvider::GetTextureName() {
    tStSurfaceColor record;
    if (!FindSurface(record)) return QString();
    return GetFoilImageName(*GetSurfaceColorFile(), record);
}

int16_t TLaminationTextureProvider::GetTextureDpi() {
    tStSurfaceColor record;
    if (!FindSurface(record)) return 0;
    const int32_t dpi = record.Resolution;
    // A resolution outside 16 bits gives 0 and not a wrapped number: 40000 would otherwise turn
    // into -25536.
    return dpi < INT16_MIN || dpi > INT16_MAX ? 0 : int16_t(dpi);
}

bool TLaminationTextureProvider::TryToResolveColorCombination(
    const tStHerstKey& aSupplier, const t1Oberfl& aColor, int aSide,
    std::unique_ptr<TLaminationTextureProvider>& aProvider) {
    // Cleared first, so each false return leaves the caller without a provider, even if one was
    // passed in.
    aProvider.reset();
    if (aColor.art < 1000 || aColor.art > 9999) return false;
    const ISupplierPtr supplier = FindSupplierOfKey(aSupplier);
    if (!supplier) return false;
    const ISupplierSubColorPtr sub =
        GetSupplierColorOrDefault(supplier, aColor)->GetSubColorList().FindColor(aColor);
    if (!sub) return false;
    // A side other than 1 or 2 gives 0, which the next check treats as no decor.
    const int32_t decorNumber = aSide == 1   ? sub->GetDecorInside()
                                : aSide == 2 ? sub->GetDecorOutside()
                                             : 0;
    if (decorNumber == 0) return false;
    ISurfaceOrderNumberPtr decor;
    if (!supplier->GetOrderNumberGeneration().FindSurfaceOrderNumber(decorNumber, TGUID{}, decor) ||
        !decor || decor->GetGuid() == TGUID{})
        return false;
    aProvider = std::make_unique<TLaminationTextureProvider>(decor->GetGuid(), aSupplier);
    return true;
}
