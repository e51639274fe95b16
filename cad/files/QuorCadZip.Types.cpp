/*
 * Fills, copies and resets the description of one CAD search. Each setter for a kind of search
 * stores the search type together with the keys that kind needs, and leaves all other fields as
 * they were. The search type therefore tells which fields belong to the current request, and the
 * last such setter called decides it.
 */
#include "cad/files/QuorCadZip.Types.h"

void TCadSearchInfo::Clear() {
    fnummer.clear();
    fEntryGuidForAdd.clear();
    fsearchtype = csrst_undefined;
    fResolveDrawingCallback = nullptr;
    fUseEntryGuidForAdd = false;
    fDontBanPreviewLayer = false;
}

// Copies field by field into a new object, so a field added to the class needs a line here too.
// The callback goes along: the copy resolves drawings through the same one.
ICadSearchInfoPtr TCadSearchInfo::Clone() const {
    auto copy = std::make_shared<TCadSearchInfo>();
    copy->fsearchtype = fsearchtype;
    copy->SetNummer(fnummer);
    copy->SetArt(fart);
    copy->SetResolveDrawingCallback(fResolveDrawingCallback);
    copy->SetUseEntryGuidForAdd(fUseEntryGuidForAdd);
    copy->SetEntryGuidForAdd(fEntryGuidForAdd);
    copy->SetSystem(fSystem);
    copy->SetSubIndex(fsubIndex);
    copy->SetSerieMaterialPaket(fserieMaterialPaket);
    copy->SetSubIndexMaterialPaket(fsubIndexMaterialPaket);
    copy->SetTechUnterkSystem(ftechUnterkSystem);
    copy->SetLueftHerst(flueftHerst);
    copy->SetRegelpaketSerie(fregelpaketSerie);
    copy->SetDontBanPreviewLayer(fDontBanPreviewLayer);
    return copy;
}

void TCadSearchInfo::SetKfm(const TShortString& aNummer) {
    fsearchtype = csrst_Kfm;
    fnummer = aNummer.Bytes();
}

// The system goes into fSystem, not into ftechUnterkSystem, which SetTechUnterK fills.
void TCadSearchInfo::SetKfmWithTechData(const TShortString& aSystem, const TShortString& aNummer,
                                        uint8_t aArt) {
    fsearchtype = csrst_KfmWithTechData;
    fSystem = aSystem.Bytes();
    fnummer = aNummer.Bytes();
    fart = aArt;
}

void TCadSearchInfo::SetTuerbesch(const TShortString& aNummer, uint8_t aArt, int32_t aSubIndex) {
    fsearchtype = csrst_Tuerbesch;
    fnummer = aNummer.Bytes();
    fart = aArt;
    fsubIndex = aSubIndex;
}

void TCadSearchInfo::SetSerie(const TShortString& aNummer) {
    fsearchtype = csrst_Serie;
    fnummer = aNummer.Bytes();
}

// Series and sub-index have fields of their own here, so fsubIndex from an earlier SetTuerbesch
// stays unchanged.
void TCadSearchInfo::SetMaterialPaket(const TShortString& aNummer, const TShortString& aSerie,
                                      int32_t aSubIndex) {
    fsearchtype = csrst_MaterialPaket;
    fnummer = aNummer.Bytes();
    fserieMaterialPaket = aSerie.Bytes();
    fsubIndexMaterialPaket = aSubIndex;
}

void TCadSearchInfo::SetTechUnterK(const TShortString& aSystem, const TShortString& aNummer) {
    fsearchtype = csrst_TechUnterK;
    ftechUnterkSystem = aSystem.Bytes();
    fnummer = aNummer.Bytes();
}

void TCadSearchInfo::SetGlasLuefter(const TShortString& aLueftHerst, const TShortString& aNummer) {
    fsearchtype = csrst_GlasLuefter;
    flueftHerst = aLueftHerst.Bytes();
    fnummer = aNummer.Bytes();
}

void TCadSearchInfo::SetRegelPaket(const TShortString& aSerie, const TShortString& aNummer) {
    fsearchtype = csrst_RegelPaket;
    fregelpaketSerie = aSerie.Bytes();
    fnummer = aNummer.Bytes();
}
