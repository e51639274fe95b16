#pragma once
// Foil pictures of lamination surfaces: the surface a supplier's decor rule names, its picture
// from the foils archive as a texture, and the decor behind a supplier colour's sub-colour.

#include <QString>
#include <memory>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/suppliers/st_main.supplierIF.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

class TQuorGraphic;
struct tStSurfaceColor;

// The supplier of a key in the program's supplier file; none without the file or the key.
ISupplierPtr FindSupplierOfKey(const tStHerstKey& key);

class TLaminationTexture {
public:
    TLaminationTexture(const TGUID& aId, std::unique_ptr<TQuorGraphic> aGraphic, int aDpi,
                       const QString& aName);
    ~TLaminationTexture();
    TLaminationTexture(const TLaminationTexture&) = delete;
    TLaminationTexture& operator=(const TLaminationTexture&) = delete;

    TQuorGraphic* Graphic() const { return fGraphic.get(); }
    int Dpi() const { return fDpi; }
    const QString& Name() const { return fName; }
    const TGUID& Id() const { return fId; }

private:
    int fDpi;
    std::unique_ptr<TQuorGraphic> fGraphic;
    QString fName;
    TGUID fId;
};

// One lamination surface (the GUID of a supplier's decor rule) of one supplier. Every getter
// finds the surface first: the supplier, its decor rule of the GUID, the surface colour of the
// rule's number; any of them missing gives none, an empty name or 0.
class TLaminationTextureProvider {
public:
    // Keeps the first three characters of the key.
    TLaminationTextureProvider(const TGUID& aSurfaceId, const tStHerstKey& aSupplierKey);

    const TGUID& SurfaceId() const { return fSurfaceId; }
    std::unique_ptr<TLaminationTexture> GetTexture();
    std::unique_ptr<TMemoryStream> GetTextureMemStream();
    std::unique_ptr<TLaminationTexture> GetTextureFromStream(TMemoryStream* aStream);
    QString GetTextureName();
    int16_t GetTextureDpi();

    // The surface behind the sub-colour of a supplier colour (kinds 1000 to 9999) on side 1
    // (inside) or 2 (outside); false and no provider unless the supplier, the sub-colour, its
    // decor number on that side and a decor rule with a GUID exist.
    static bool TryToResolveColorCombination(
        const tStHerstKey& aSupplier, const t1Oberfl& aColor, int aSide,
        std::unique_ptr<TLaminationTextureProvider>& aProvider);

private:
    bool FindSurface(tStSurfaceColor& record);

    TGUID fSurfaceId;
    tStHerstKey fSupplierKey;
    ISupplierPtr fSupplier;
};
