#pragma once
// TKfmEntry: an article in memory: its 708-byte record and, read from the sub-entry files of
// the article file it came from when first needed, its colours (or aux profile references
// or sub-articles), discount groups, set articles, labour hours, remark, PT/PA information,
// base-body and placeholder replacements, and the customer's data of the article.
//
// Entries are made with MakeKfmEntry (they hand themselves to the handlers).

#include <QHash>
#include <array>
#include <cstring>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/OberflMasterFiles.h"
#include "masterdata/articles/st_main.kfmEntryWithColorList.h"
#include "platform/rtl/SysUtils.h"

class tFileKfm;
class TSupplierXMLFile;  // the supplier file; not read by the entry yet

enum class tCustomerSearchState : uint8_t { notResolved, Resolved };

class tOpenArray;

// A labour hour as the short labour-time record of the calculation (99 bytes).
#pragma pack(push, 1)
struct tStExtZeit {
    uint8_t res0[2];
    int16_t timeIndex;
    float minutesPerPiece;
    float minutesPerMeter;       // articles measured by length
    float minutesPerMeterOther;  // every other kind; read back also as minutes per m²
    int16_t Anzahl;
    uint8_t AbQm1000;
    uint8_t BisQm1000;
    float abLaenge, bisLaenge, abHoehe, bisHoehe;
    int16_t subser;
    ShortString<20> comment;
    float abKg, bisKg;
    uint16_t AbQm10, BisQm10;
    int16_t projectVarValue;
    int16_t projectVarIndex;
    uint8_t res75[8];
    uint8_t verarbeitungsOrt;
    uint8_t res84[15];
};
#pragma pack(pop)
static_assert(sizeof(tStExtZeit) == 99);
static_assert(offsetof(tStExtZeit, comment) == 38);
static_assert(offsetof(tStExtZeit, abKg) == 59);
static_assert(offsetof(tStExtZeit, projectVarIndex) == 73);
static_assert(offsetof(tStExtZeit, verarbeitungsOrt) == 83);

// Set by an embedding program: deleted articles stay deleted even when the customer
// reactivated them. False at start.
extern bool IgnoreCustomerReactivation;

// Set by an embedding program that numbers articles itself: the displayable number of an
// article key. Unset at start: the article file's record decides.
extern std::function<QString(const tStKey& key)> ArticleNumberProvider;

// Part kinds measured by length (their labour hours give minutes per metre).
bool IsLengthMeasuredTeilart(tTeilart kind);

class IKfmEntry;
using IKfmEntryPtr = std::shared_ptr<IKfmEntry>;

// The 0-based place of a 1-based index into a record array of n elements; ERangeError
// outside 1..n.
inline int32_t KfmArrayIndex(int32_t index, int32_t n) {
    if (index < 1 || index > n) throw ERangeError(QStringLiteral("Range check error"));
    return index - 1;
}

// The ten labour-time slots of the record.
using tStZeiten = std::array<tStZeitRec, 10>;
static_assert(sizeof(tStZeiten) == 90);

// Plain fields of the record: a reader answers the field, a writer changes only the field.
#define KFM_READ(T, Name, F) \
    virtual T Name() const { return T(kfmRecord().F); }
#define KFM_READ_AT(T, Name, F, N) \
    virtual T Name(int32_t index) const { return kfmRecord().F[KfmArrayIndex(index, N)]; }
#define KFM_READ_MASK(Name, F, M) \
    virtual bool Name() const { return (kfmRecord().F & (M)) != 0; }
#define KFM_WRITE(T, Name, F) \
    virtual void Name(T value) { KfmRecordForWrite().F = decltype(tStKfm::F)(value); }
#define KFM_WRITE_AT(T, Name, F, N)                             \
    virtual void Name(int32_t index, T value) {                 \
        KfmRecordForWrite().F[KfmArrayIndex(index, N)] = value; \
    }
#define KFM_WRITE_MASK(Name, F, M)                                 \
    virtual void Name(bool value) {                                \
        tStKfm& r = KfmRecordForWrite();                           \
        r.F = decltype(tStKfm::F)(value ? r.F | (M) : r.F & ~(M)); \
    }

// What the readers of articles ask of an article entry, in the order of the interface's
// slots; the last few are this program's own. The three writers among them (alias, bar
// length, shell key) are reachable with read access too.
class IKfmEntryReadonly : public virtual IEntryWithColorListAndSetArticles {
public:
    static constexpr TGUID IID{
        0x9A425A9E, 0x79BA, 0x4AB2, {0xA7, 0x66, 0xD1, 0xE9, 0x3F, 0xC5, 0x3D, 0x8D}};
    int32_t Getcolscount() override = 0;
    KFM_READ(tStBezeich, GetNummerAlias, NummerAlias)
    // Characters 1 to 3 of the number, trimmed and upper-cased.
    virtual tStHerstKey GetHersteller() const = 0;
    virtual tTeilart GetTeilart() const = 0;
    KFM_READ_AT(float, GetoptiStablaenge, optiStablaenge, 3)
    virtual int32_t GetoptiStablaengeCount() const = 0;
    virtual int32_t GetSchalenCount() const { return 2; }
    KFM_READ_AT(tStKey, GetSchale, Schalen, 2)
    virtual TShortString GetBezeichnungLang() = 0;
    KFM_WRITE(tStBezeich, SetNummerAlias, NummerAlias)
    KFM_WRITE_AT(float, SetoptiStablaenge, optiStablaenge, 3)
    KFM_WRITE_AT(tStKey, SetSchale, Schalen, 2)
    virtual int32_t GetStegCount() const { return 4; }
    virtual tStKey GetSteg(int32_t index) const = 0;
    virtual bool GetIsLagerware() const { return !kfmRecord().KeineLagerware; }
    KFM_READ(float, GetEndAbzugGes, EndAbzugGes)
    virtual float GetUsableResidualLength() = 0;
    KFM_READ(tStKey, GetPreisKlasse, PreisKlasse)
    virtual bool Getgeloescht() = 0;
    virtual bool GetReactivated() = 0;
    KFM_READ(bool, GetGeloeschtInVar, GeloeschtInVar)
    virtual bool GetInactive() = 0;
    KFM_READ(bool, GetMirroredInReports, MirroredInReports)
    KFM_READ(tStWaehrKey, GetWaehr, Waehr)
    KFM_READ(float, GetGrundVE, GrundVE)
    virtual tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const = 0;
    KFM_READ(bool, GetnurKundenverbund, nurKundenverbund)
    virtual int16_t GetPBZSawing() = 0;
    virtual int16_t GetPBZMachining() = 0;
    KFM_READ(float, GetGewicht, Gewicht)
    KFM_READ(float, GetKalkGewicht, KalkGewicht)
    KFM_READ(float, GetInternGewicht, InternGewicht)
    KFM_READ(int16_t, GetAbwicklung, Abwicklung)
    KFM_READ(int16_t, GetAbwicklungEloxal, AbwicklungEloxal)
    KFM_READ(float, GetAbwicklungKasten, AbwicklungKasten)
    KFM_READ(int16_t, GetSichtflaeche, Sichtflaeche)
    KFM_READ(string10, GetGruppeKGVerbund, GruppeKGVerbund)
    KFM_READ(string10, GetGruppeKGBearb, GruppeKGBearb)
    KFM_READ(string10, GetGruppeKGAufschlag, GruppeKGAufschlag)
    KFM_READ(int32_t, GetObjektProfilNr, ObjektProfilNr)
    KFM_READ(bool, Getzweifarbigaufteilung, zweifarbigaufteilung)
    virtual int16_t GetOberAbwicklung(int32_t index) const {
        return kfmRecord().Ober[KfmArrayIndex(index, 2)].abwicklung;
    }
    virtual int16_t GetOberSichtflaeche(int32_t index) const {
        return kfmRecord().Ober[KfmArrayIndex(index, 2)].sichtflaeche;
    }
    KFM_READ_AT(int16_t, GetAbwicklungAnod, AbwicklungAnod, 2)
    KFM_READ(tStKey, GetschaleM, schaleM)
    KFM_READ(float, GetIxWert, IxWert)
    virtual double GetIxWertEffective() = 0;
    KFM_READ(float, GetIxWert15, IxWert15)
    KFM_READ(float, GetIxWert20, IxWert20)
    KFM_READ(float, GetIxWert25, IxWert25)
    KFM_READ(float, GetIxWert30, IxWert30)
    KFM_READ(float, GetIxWert35, IxWert35)
    KFM_READ(float, GetIyWert, IyWert)
    virtual double GetIyWertEffective() = 0;
    KFM_READ(float, GetMetalSheetWideningHeight, MetalSheetWideningHeight)
    KFM_READ(float, GetWxWert, WxWert)
    virtual double GetWxWertEffective() = 0;
    KFM_READ(float, GetWyWert, WyWert)
    virtual double GetWyWertEffective() = 0;
    KFM_READ(tKfmArtAusdruck, GetArtAusdruck, ArtAusdruck)
    KFM_READ(bool, GetProfilStueckelbar, ProfilStueckelbar)
    KFM_READ(float, GetNettoZuschlagVerbinden, NettoZuschlagVerbinden)
    KFM_READ(float, GetNettoZuschlagMaterial, NettoZuschlagMaterial)
    KFM_READ(bool, GetisPaar, isPaar)
    virtual bool GetIsPaarEffective() const = 0;
    KFM_READ(float, GetUnterAnzahl, UnterAnzahl)
    KFM_READ(float, GetUnterAnzahl2, UnterAnzahl)
    virtual uint8_t GetProcessingSite() = 0;
    KFM_READ(int32_t, GetCADNR, CADNR)
    KFM_READ(bool, GetImmerStabKomplett, ImmerStabKomplett)
    KFM_READ(bool, GetVKArtikel, VKArtikel)
    virtual int32_t GetPriceType() = 0;
    KFM_READ(float, GetHolzB, HolzB)
    KFM_READ(float, GetHolzH, HolzH)
    KFM_READ(float, GetProfilhoehe, Profilhoehe)
    virtual bool GetUseProfileComposite() = 0;
    virtual IAuxProfileReferencePtr GetKfmReference(int32_t index) = 0;
    virtual IKfmSubArticlePtr GetKfmSubArticle(int32_t index) = 0;
    virtual int32_t GetPBZPCount() const { return 8; }
    virtual float GetPBZPX(int32_t index) const {
        return kfmRecord().PBZP.P[KfmArrayIndex(index, 8)].X;
    }
    virtual float GetPBZPY(int32_t index) const {
        return kfmRecord().PBZP.P[KfmArrayIndex(index, 8)].Y;
    }
    KFM_READ(tDichtungZuschnitt, GetDichtungMitZuschnitt, DichtungMitZuschnitt)
    virtual bool GetautoLoadColorsFromFile() const = 0;
    KFM_READ(bool, GetSwapAnlageAI, SwapAnlageAI)
    KFM_READ(bool, GetSwapAnlageOU, SwapAnlageOU)
    KFM_READ(bool, GetSwapNeigenSchw, SwapNeigenSchw)
    virtual bool GetkeineOberfl() const = 0;
    virtual QString GetProductGroup() = 0;
    KFM_READ(bool, GetLaengenBestellen, LaengenBestellen)
    virtual int32_t GetKfmReferenceCount() = 0;
    virtual int32_t GetLabourHourCount() = 0;
    virtual int32_t GetKfmSubArticleCount() = 0;
    KFM_READ_AT(uint8_t, GetSchalenAnzahl, SchalenAnzahl, 2)
    KFM_READ(uint8_t, GetSchaleMAnzahl, SchaleMAnzahl)
    KFM_READ_AT(uint8_t, GetStegAnzahl, StegAnzahl, 4)
    KFM_READ(bool, GetAussenImmerEloxal, AussenImmerEloxal)
    KFM_READ(float, GetOptiEndAbzugGesEloxal, OptiEndAbzugGesEloxal)
    KFM_READ(bool, GetTotalDeductionAllowNull, TotalDeductionAllowNull)
    virtual bool GetIgnoreFoil() = 0;
    virtual bool GetIgnoreBarLength(int32_t index) = 0;
    KFM_READ(bool, GetAufFluegelliste, AufFluegelliste)
    virtual tKfmArtAusdruck GetArtAusdruckEffective() const {
        return GetEffectiveArtAusdruck(kfmRecord());
    }
    virtual double GetkleinBEffective() = 0;
    virtual bool GetkleinBgueltigEffective() = 0;
    KFM_READ(bool, GetIsolierungGeschlossen, IsolierungGeschlossen)
    KFM_READ(tKfmMaterial, GetMaterial, Material)
    virtual bool GetIgnoreInOffer() = 0;
    KFM_READ_MASK(GetPBZPManuell1, PBZPManuell, 1)
    KFM_READ_MASK(GetPBZPManuell2, PBZPManuell, 2)
    KFM_READ_MASK(GetPBZPManuell4, PBZPManuell, 4)
    KFM_READ(uint8_t, GetFlag, Flag)
    KFM_READ_AT(tStZeitRec, GetZeit, Zeit, 10)
    virtual uint8_t GetZeitIndex(int32_t index) const {
        return kfmRecord().Zeit[KfmArrayIndex(index, 10)].ZeitIndex;
    }
    virtual float GetZeitMinStk(int32_t index) const {
        return kfmRecord().Zeit[KfmArrayIndex(index, 10)].MinStk;
    }
    virtual float GetZeitMinM(int32_t index) const {
        return kfmRecord().Zeit[KfmArrayIndex(index, 10)].MinM;
    }
    KFM_READ(int32_t, GetInternCADTime, InternCADTime)
    KFM_READ(float, GetZuschlagDichtungPz, ZuschlagDichtungPz)
    KFM_READ(float, GetHolzRand, HolzRand)
    KFM_READ(tStHolzArt, GetHolzArt, HolzArt)
    KFM_READ(bool, GetIAinPBZLageMarkieren, IAinPBZLageMarkieren)
    KFM_READ(tPBZP, GetPBZP, PBZP)
    virtual bool GetOverrideDescription() = 0;
    // The sub-entry files of the aux-profile-reference and sub-article handlers; none
    // without a handler.
    virtual tFileKfmSubEntry* GetKfmReferenceFile() const = 0;
    virtual tFileKfmSubEntry* GetKfmSubArticleFile() const = 0;
    virtual tStZeiten GetZeiten() const {
        tStZeiten z;
        std::memcpy(static_cast<void*>(z.data()), kfmRecord().Zeit, sizeof z);
        return z;
    }
    KFM_READ(bool, GetChgFlag, ChgFlag)
    KFM_READ_MASK(GetBereich1, Bereiche, 1)
    KFM_READ_MASK(GetBereich2, Bereiche, 2)
    KFM_READ_MASK(GetBereich4, Bereiche, 4)
    KFM_READ_MASK(GetBereich8, Bereiche, 8)
    KFM_READ_MASK(GetBereich16, Bereiche, 16)
    KFM_READ_MASK(GetBereich32, Bereiche, 32)
    KFM_READ_MASK(GetBereich64, Bereiche, 64)
    KFM_READ_MASK(GetBereich128, Bereiche, 128)
    KFM_READ(bool, GetHinweisInEE, HinweisInEE)
    KFM_READ(uint8_t, GetCableType, CableType)
    KFM_READ(uint8_t, GetCableNoOfWires, CableNoOfWires)
    KFM_READ(uint8_t, GetCableShieldingType, CableShieldingType)
    KFM_READ(float, GetCableDiameter, CableDiameter)
    virtual QString GetRemark() = 0;
    KFM_READ(bool, GetGehrungMitEinkantAussen, GehrungMitEinkantAussen)
    KFM_READ(tStKfmDrehpunktKoord, GetTechDrehpunktOben, TechDrehpunktOben)
    KFM_READ(tStKfmDrehpunktKoord, GetTechDrehpunktUnten, TechDrehpunktUnten)
    KFM_READ(tKfm_ME, GetUnitOfMeasure, UnitOfMeasure)
    virtual bool GetVCSRecCAD(tVCSRec& vcs) const {
        vcs = kfmRecord().VCScad;
        return true;
    }
    virtual bool GetIsHashcodeNumber() const = 0;
    KFM_READ(bool, GetDontShowDummyNumber, DontShowDummyNumber)
    virtual QString GetDescriptionForPrint() = 0;
    virtual QString GetDescriptionForEE() = 0;
    virtual QString GetDescription() = 0;
    virtual IKfmLabourHourPtr GetLabourHour(int32_t index) = 0;
    virtual IKfmPtPaInfoPtr GetPtPaInfo() = 0;
    virtual bool GetPtPaInfoDeprecated() const = 0;
    virtual ICustomerKfmEntryPtr GetCustomerEntry() = 0;
    virtual bool HasShellKeys() = 0;
    virtual bool GetZweifarbigEffective() = 0;
    virtual bool HasIsolatorKeys() = 0;
    virtual tStKey GetSchaleInnen() = 0;
    virtual tStKey GetSchaleAussen() = 0;
    virtual tStKey GetSchaleMitte() = 0;
    virtual tStKey GetSchaleByIndex(int32_t index) = 0;
    virtual int32_t GetSchaleInnenAnzahl() = 0;
    virtual int32_t GetSchaleAussenAnzahl() = 0;
    virtual int32_t GetSchaleMitteAnzahl() = 0;
    virtual int32_t GetSchaleAnzahlByIndex(int32_t index) = 0;
    virtual int32_t GetIsolatorCount() = 0;
    virtual tStKey GetIsolatorKey(int32_t index, uint8_t verbundKennzeichnung) = 0;
    virtual int32_t GetIsolatorAnzahl(int32_t index) = 0;
    KFM_READ(tSetArticleInformation, GetSetArticleInformation, SetArticleInformation)
    KFM_READ(tSetOption, GetSetOption, SetOption)
    virtual bool GetMustBeIncludedInSet() const {
        return kfmRecord().SetOption == tSetOption::MustBeIncluded;
    }
    virtual bool GetIsSetArticle() const = 0;
    virtual bool GetIsSet() const = 0;
    virtual IKfmBaseBodyReplacementPtr GetBaseBodyReplacement(int32_t index) = 0;
    virtual int32_t GetBaseBodyReplacementCount() = 0;
    virtual IKfmPlaceholderReplacementPtr GetPlaceholderReplacement(int32_t index) = 0;
    virtual int32_t GetPlaceholderReplacementCount() = 0;
    // By GUID bytes, over the replacements in memory (nothing is loaded).
    virtual const QHash<QByteArray, IKfmPlaceholderReplacementPtr>&
    GetPlaceholderReplacementDict() = 0;
    virtual IKfmBaseBodyReplacementPtr GetReplacementForBody(const TGUID& aId) = 0;
    virtual bool isAuxiliaryProfile() const = 0;
    virtual bool isInternalArticle() const = 0;
    virtual bool isDummyArticle() const = 0;
    virtual bool isEconomicArticle() const = 0;
    virtual IKfmEntryPtr cloneAsKfmEntry() = 0;
    virtual QString getDisplayableNumber() const = 0;
    virtual QString getDisplayableNumberEE() = 0;
    virtual QString getDisplayableNumberForColorIndex(int32_t colorIndex) = 0;
    virtual bool hasVerbundKennzeichnung() = 0;
    virtual bool canBeOptimized() const { return IsCutOptimizedArticle(kfmRecord()); }
    virtual void FillStExtZeitOpenArray(tOpenArray& aZeitArray) = 0;
    virtual int32_t GetColNrForAmount(int16_t oberflArt, double stk) = 0;

    virtual const tStKfm& kfmRecord() const = 0;
    virtual TCustomerKfmXMLFile* CustomerKfmFile() const = 0;
    virtual tCustomerSearchState CustomerSearchState() const = 0;

protected:
    // The record the writers change.
    virtual tStKfm& KfmRecordForWrite() = 0;
};
using IKfmEntryReadonlyPtr = std::shared_ptr<IKfmEntryReadonly>;

// An article entry with its writers, list and file operations, in the order of the
// interface's slots.
class IKfmEntry : public virtual IKfmEntryReadonly {
public:
    static constexpr TGUID IID{
        0xE4F0BADF, 0x63C8, 0x4846, {0xAC, 0xB0, 0xFC, 0x79, 0x77, 0x76, 0x42, 0x0C}};
    virtual void SetSteg(int32_t index, const tStKey& key) = 0;
    virtual void SetIsLagerware(bool value) { KfmRecordForWrite().KeineLagerware = !value; }
    KFM_WRITE(float, SetEndAbzugGes, EndAbzugGes)
    virtual void SetUsableResidualLength(float value) = 0;
    virtual void SetBezeichnungLang(const TShortString& value) = 0;
    KFM_WRITE(tStKey, SetPreisKlasse, PreisKlasse)
    KFM_WRITE(tTeilart, SetTeilart, Teilart)
    KFM_WRITE(bool, Setgeloescht, geloescht)
    KFM_WRITE(bool, SetMirroredInReports, MirroredInReports)
    virtual void SetReactivated(bool value) = 0;
    KFM_WRITE(bool, SetGeloeschtInVar, GeloeschtInVar)
    virtual void SetInactive(bool value) = 0;
    KFM_WRITE(tStWaehrKey, SetWaehr, Waehr)
    KFM_WRITE(float, SetGrundVE, GrundVE)
    virtual void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) = 0;
    KFM_WRITE(bool, SetnurKundenverbund, nurKundenverbund)
    virtual void SetPBZSawing(int16_t value) = 0;
    virtual void SetPBZMachining(int16_t value) = 0;
    KFM_WRITE(float, SetGewicht, Gewicht)
    KFM_WRITE(float, SetKalkGewicht, KalkGewicht)
    KFM_WRITE(float, SetInternGewicht, InternGewicht)
    KFM_WRITE(int16_t, SetAbwicklung, Abwicklung)
    KFM_WRITE(int16_t, SetAbwicklungEloxal, AbwicklungEloxal)
    KFM_WRITE(float, SetAbwicklungKasten, AbwicklungKasten)
    KFM_WRITE(int16_t, SetSichtflaeche, Sichtflaeche)
    KFM_WRITE(string10, SetGruppeKGVerbund, GruppeKGVerbund)
    KFM_WRITE(string10, SetGruppeKGBearb, GruppeKGBearb)
    KFM_WRITE(string10, SetGruppeKGAufschlag, GruppeKGAufschlag)
    KFM_WRITE(int32_t, SetObjektProfilNr, ObjektProfilNr)
    KFM_WRITE(bool, Setzweifarbigaufteilung, zweifarbigaufteilung)
    virtual void SetOberAbwicklung(int32_t index, int16_t value) {
        KfmRecordForWrite().Ober[KfmArrayIndex(index, 2)].abwicklung = value;
    }
    virtual void SetOberSichtflaeche(int32_t index, int16_t value) {
        KfmRecordForWrite().Ober[KfmArrayIndex(index, 2)].sichtflaeche = value;
    }
    KFM_WRITE_AT(int16_t, SetAbwicklungAnod, AbwicklungAnod, 2)
    KFM_WRITE(tStKey, SetschaleM, schaleM)
    KFM_WRITE(float, SetIxWert, IxWert)
    KFM_WRITE(float, SetIxWert15, IxWert15)
    KFM_WRITE(float, SetIxWert20, IxWert20)
    KFM_WRITE(float, SetIxWert25, IxWert25)
    KFM_WRITE(float, SetIxWert30, IxWert30)
    KFM_WRITE(float, SetIxWert35, IxWert35)
    KFM_WRITE(float, SetIyWert, IyWert)
    KFM_WRITE(float, SetMetalSheetWideningHeight, MetalSheetWideningHeight)
    KFM_WRITE(float, SetWxWert, WxWert)
    KFM_WRITE(float, SetWyWert, WyWert)
    KFM_WRITE(tKfmArtAusdruck, SetArtAusdruck, ArtAusdruck)
    KFM_WRITE(bool, SetProfilStueckelbar, ProfilStueckelbar)
    KFM_WRITE(float, SetNettoZuschlagVerbinden, NettoZuschlagVerbinden)
    KFM_WRITE(float, SetNettoZuschlagMaterial, NettoZuschlagMaterial)
    KFM_WRITE(bool, SetisPaar, isPaar)
    KFM_WRITE(float, SetUnterAnzahl, UnterAnzahl)
    virtual void SetProcessingSite(uint8_t value) = 0;
    KFM_WRITE(int32_t, SetCADNR, CADNR)
    KFM_WRITE(bool, SetImmerStabKomplett, ImmerStabKomplett)
    KFM_WRITE(bool, SetVKArtikel, VKArtikel)
    virtual void SetPriceType(uint8_t value) = 0;
    KFM_WRITE(float, SetHolzB, HolzB)
    KFM_WRITE(float, SetHolzH, HolzH)
    KFM_WRITE(float, SetProfilhoehe, Profilhoehe)
    virtual void SetUseProfileComposite(bool value) = 0;
    virtual void SetKfmReference(int32_t index, const IAuxProfileReferencePtr& value) = 0;
    virtual void SetKfmSubArticle(int32_t index, const IKfmSubArticlePtr& value) = 0;
    virtual void SetPBZPX(int32_t index, float value) {
        KfmRecordForWrite().PBZP.P[KfmArrayIndex(index, 8)].X = value;
    }
    virtual void SetPBZPY(int32_t index, float value) {
        KfmRecordForWrite().PBZP.P[KfmArrayIndex(index, 8)].Y = value;
    }
    KFM_WRITE(tDichtungZuschnitt, SetDichtungMitZuschnitt, DichtungMitZuschnitt)
    virtual void SetautoLoadColorsFromFile(bool value) = 0;
    KFM_WRITE(bool, SetSwapAnlageAI, SwapAnlageAI)
    KFM_WRITE(bool, SetSwapAnlageOU, SwapAnlageOU)
    KFM_WRITE(bool, SetSwapNeigenSchw, SwapNeigenSchw)
    KFM_WRITE(bool, SetkeineOberfl, keineOberfl)
    virtual void SetProductGroup(const QString& value) = 0;
    KFM_WRITE(bool, SetLaengenBestellen, LaengenBestellen)
    KFM_WRITE_AT(uint8_t, SetSchalenAnzahl, SchalenAnzahl, 2)
    KFM_WRITE(uint8_t, SetSchaleMAnzahl, SchaleMAnzahl)
    KFM_WRITE_AT(uint8_t, SetStegAnzahl, StegAnzahl, 4)
    KFM_WRITE(bool, SetAussenImmerEloxal, AussenImmerEloxal)
    KFM_WRITE(float, SetOptiEndAbzugGesEloxal, OptiEndAbzugGesEloxal)
    KFM_WRITE(bool, SetTotalDeductionAllowNull, TotalDeductionAllowNull)
    virtual void SetIgnoreFoil(bool value) = 0;
    virtual void SetIgnoreBarLength(int32_t index, bool value) = 0;
    KFM_WRITE(bool, SetAufFluegelliste, AufFluegelliste)
    KFM_WRITE(float, SetkleinB, kleinB)
    KFM_WRITE(bool, SetkleinBgueltig, kleinBgueltig)
    KFM_WRITE(bool, SetIsolierungGeschlossen, IsolierungGeschlossen)
    KFM_WRITE(tKfmMaterial, SetMaterial, Material)
    virtual void SetIgnoreInOffer(bool value) = 0;
    KFM_WRITE_MASK(SetPBZPManuell1, PBZPManuell, 1)
    KFM_WRITE_MASK(SetPBZPManuell2, PBZPManuell, 2)
    KFM_WRITE_MASK(SetPBZPManuell4, PBZPManuell, 4)
    KFM_WRITE(bool, SetIstLeerprofil, IstLeerprofil)
    KFM_WRITE(uint8_t, SetFlag, Flag)
    KFM_WRITE_AT(tStZeitRec, SetZeit, Zeit, 10)
    virtual void SetZeitIndex(int32_t index, uint8_t value) {
        KfmRecordForWrite().Zeit[KfmArrayIndex(index, 10)].ZeitIndex = value;
    }
    virtual void SetZeitMinStk(int32_t index, float value) {
        KfmRecordForWrite().Zeit[KfmArrayIndex(index, 10)].MinStk = value;
    }
    virtual void SetZeitMinM(int32_t index, float value) {
        KfmRecordForWrite().Zeit[KfmArrayIndex(index, 10)].MinM = value;
    }
    KFM_WRITE(int32_t, SetInternCADTime, InternCADTime)
    KFM_WRITE(float, SetZuschlagDichtungPz, ZuschlagDichtungPz)
    KFM_WRITE(float, SetHolzRand, HolzRand)
    KFM_WRITE(tStHolzArt, SetHolzArt, HolzArt)
    KFM_WRITE(bool, SetIAinPBZLageMarkieren, IAinPBZLageMarkieren)
    KFM_WRITE(tPBZP, SetPBZP, PBZP)
    virtual void SetOverrideDescription(bool value) = 0;
    // The handler's file changes for every entry bound to it; the lists stay as they are.
    virtual void SetKfmReferenceFile(tFileKfmSubEntry* value) = 0;
    virtual void SetKfmSubArticleFile(tFileKfmSubEntry* value) = 0;
    virtual void SetZeiten(const tStZeiten& value) {
        std::memcpy(static_cast<void*>(KfmRecordForWrite().Zeit), value.data(), sizeof value);
    }
    KFM_WRITE(bool, SetChgFlag, ChgFlag)
    KFM_WRITE_MASK(SetBereich1, Bereiche, 1)
    KFM_WRITE_MASK(SetBereich2, Bereiche, 2)
    KFM_WRITE_MASK(SetBereich4, Bereiche, 4)
    KFM_WRITE_MASK(SetBereich8, Bereiche, 8)
    KFM_WRITE_MASK(SetBereich16, Bereiche, 16)
    KFM_WRITE_MASK(SetBereich32, Bereiche, 32)
    KFM_WRITE_MASK(SetBereich64, Bereiche, 64)
    KFM_WRITE_MASK(SetBereich128, Bereiche, 128)
    KFM_WRITE(bool, SetHinweisInEE, HinweisInEE)
    KFM_WRITE(uint8_t, SetCableType, CableType)
    KFM_WRITE(uint8_t, SetCableNoOfWires, CableNoOfWires)
    KFM_WRITE(uint8_t, SetCableShieldingType, CableShieldingType)
    KFM_WRITE(float, SetCableDiameter, CableDiameter)
    virtual void SetRemark(const QString& remark) = 0;
    KFM_WRITE(bool, SetGehrungMitEinkantAussen, GehrungMitEinkantAussen)
    KFM_WRITE(tStKfmDrehpunktKoord, SetTechDrehpunktOben, TechDrehpunktOben)
    KFM_WRITE(tStKfmDrehpunktKoord, SetTechDrehpunktUnten, TechDrehpunktUnten)
    KFM_WRITE(tKfm_ME, SetUnitOfMeasure, UnitOfMeasure)
    KFM_WRITE(const tVCSRec&, SetVCSRecCAD, VCScad)
    virtual void ClearKfmReferenceList() = 0;
    virtual void ClearSubArticleList() = 0;
    virtual void clearSchalen() {
        std::memset(static_cast<void*>(KfmRecordForWrite().Schalen), 0, sizeof(tStKfm::Schalen));
    }
    virtual void clearStege() {
        tStKfm& r = KfmRecordForWrite();
        std::memset(static_cast<void*>(r.Steg), 0, sizeof r.Steg);
        std::memset(static_cast<void*>(r.steg34), 0, sizeof r.steg34);
    }
    virtual void clearLabourHours() = 0;
    virtual void ClearBaseBodyReplacementList() = 0;
    virtual void ClearPlaceholderReplacementList() = 0;
    virtual bool colorsAreEmpty() { return Getcolscount() == 0; }
    virtual void SaveKfmReferencesToFile() = 0;
    virtual void AddKfmReferencesToFile() = 0;
    virtual void SortKfmReferencesIntoFile() = 0;
    virtual void DeleteKfmReferencesFromFile() = 0;
    virtual void AddKfmReference(const IAuxProfileReferencePtr& e) = 0;
    virtual IAuxProfileReferencePtr AddKfmReference() = 0;
    virtual void SaveKfmSubArticlesToFile() = 0;
    virtual void AddKfmSubArticlesToFile() = 0;
    virtual void SortKfmSubArticlesIntoFile() = 0;
    virtual void DeleteKfmSubArticlesFromFile() = 0;
    virtual void AddKfmSubArticle(const IKfmSubArticlePtr& e) = 0;
    virtual IKfmSubArticlePtr AddKfmSubArticle() = 0;
    // All zero without a key, a price-class file or a price class of the key (fatal: the
    // not-found error instead).
    virtual tStPreisklasse getDiscountgroupForColorIndex(int32_t colorIndex,
                                                         bool throwFatalErrorIfNotFound) = 0;
    virtual tStKey getDiscountgroupKeyForColorIndex(int32_t colorIndex) = 0;
    virtual tKFMArtikelKennzeichnung getArtikelKennzeichnungForColorIndex(int32_t colorIndex) = 0;
    virtual double getBarLengthForColorIndex(int32_t barLengthIndex, int32_t colorIndex) = 0;
    virtual void setDisplayableNumber(const QString& value, const QString& supplierKey) = 0;
    virtual QString getDisplayableNumberWithoutSupplierKey() const = 0;
    virtual QString getDisplayableNumberWithSupplierName() const = 0;
    virtual TShortString getDisplayableNumberAsShortString() const = 0;
    virtual TShortString getDisplayableNumberForColorIndexAsShortString(int32_t colorIndex) = 0;
    // The record's description in UTF-8 (60 bytes at most), whatever the customer's data.
    virtual void SetBezeichnungLangText(const QString& value) {
        KfmRecordForWrite().BezeichnungLang = value.toUtf8();
    }
    virtual bool isAuxiliaryArticle() const = 0;
    virtual QList<double> GetAllBarLengthList() const = 0;
    KFM_WRITE(tSetArticleInformation, SetSetArticleInformation, SetArticleInformation)
    KFM_WRITE(tSetOption, SetSetOption, SetOption)
    KFM_WRITE(bool, SetIsHashcodeNumber, isUTF8)
    KFM_WRITE(bool, SetDontShowDummyNumber, DontShowDummyNumber)
    virtual void SaveLabourHoursToFile() = 0;
    virtual void AddLabourHoursToFile() = 0;
    virtual void SortLabourHoursIntoFile() = 0;
    virtual void DeleteLabourHoursFromFile() = 0;
    virtual IKfmLabourHourPtr AddLabourHour() = 0;
    virtual void AddLabourHour(const IKfmLabourHourPtr& e) = 0;
    // Removes labour hour index (1-based) from the list as it is; the list's range error
    // outside 1..count.
    virtual void DeleteLabourHour(int32_t index) = 0;
    virtual void CloneLabourHours(const IKfmEntryPtr& aFromKfmEntry) = 0;
    virtual void SaveRemarkPartsToFile() = 0;
    virtual void AddRemarkPartsToFile() = 0;
    virtual void SortRemarkPartsIntoFile() = 0;
    virtual void DeleteRemarkPartsFromFile() = 0;
    virtual void SavePtPaInfoToFile() = 0;
    virtual void AddPtPaInfoToFile() = 0;
    virtual void SortPtPaInfoIntoFile() = 0;
    virtual void DeletePtPaInfoFromFile() = 0;
    virtual void SaveBaseBodyReplacementsToFile() = 0;
    virtual void AddBaseBodyReplacementsToFile() = 0;
    virtual void SortBaseBodyReplacementsIntoFile() = 0;
    virtual void DeleteBaseBodyReplacementsFromFile() = 0;
    virtual void AddBaseBodyReplacement(const IKfmBaseBodyReplacementPtr& e) = 0;
    virtual IKfmBaseBodyReplacementPtr AddBaseBodyReplacement() = 0;
    virtual void SavePlaceholderReplacementsToFile() = 0;
    virtual void AddPlaceholderReplacementsToFile() = 0;
    virtual void SortPlaceholderReplacementsIntoFile() = 0;
    virtual void DeletePlaceholderReplacementsFromFile() = 0;
    virtual void AddPlaceholderReplacement(const IKfmPlaceholderReplacementPtr& e) = 0;
    virtual IKfmPlaceholderReplacementPtr AddPlaceholderReplacement() = 0;
    virtual void SetLabourHour(int32_t index, const IKfmLabourHourPtr& value) = 0;
    virtual std::unique_ptr<tOpenArray> GetLabourHoursAsTStExtZeitOpenArray() = 0;
    virtual void SetLabourHoursFromTStExtZeitOpenArray(const tOpenArray& aZeitArray) = 0;
    virtual bool MaterialEqualsVerbundKennzeichung(uint8_t verbundKennzeichnung) const = 0;
    virtual int32_t MaterialCount() = 0;
    virtual bool isCoatableArticle() const = 0;
    virtual bool HasColorEntryLike(const IKfmColorEntryPtr& entry) = 0;
    virtual void SetBaseBodyReplacement(int32_t index, const IKfmBaseBodyReplacementPtr& value) = 0;
    virtual void SetPlaceholderReplacement(int32_t index,
                                           const IKfmPlaceholderReplacementPtr& value) = 0;
    virtual void TryToResolveCustomerDataAndCreateIfNotExists() = 0;

    // Counts of shells, webs and isolators follow their keys.
    virtual void NormaliseShellCounts() = 0;
};

#undef KFM_READ
#undef KFM_READ_AT
#undef KFM_READ_MASK
#undef KFM_WRITE
#undef KFM_WRITE_AT
#undef KFM_WRITE_MASK

class TKfmEntry : public TEntryWithColorListAndSetArticles,
                  public virtual IKfmEntry,
                  public ICustomerKfmColorEntryResolver {
public:
    // An all-zero record bound to the handlers of the process-wide article file (every kind
    // switched off without one); no supplier file means the process-wide one.
    explicit TKfmEntry(TSupplierXMLFile* fileHersteller = nullptr);
    ~TKfmEntry() override;

    // With the record.
    static std::shared_ptr<TKfmEntry> Create(const tStKfm& record);
    // With the record of the number in the process-wide article file; all zero when none.
    static std::shared_ptr<TKfmEntry> Create(const tStKey& nummer);
    static std::shared_ptr<TKfmEntry> Create() { return std::make_shared<TKfmEntry>(); }
    // Both variables end with clones of each other's entries.
    static void SwapKfmEntries(IKfmEntryPtr& kfm1, IKfmEntryPtr& kfm2);

    // IStammEntry
    void SetRecord(const void* record) override;
    void GetRecord(void* record) override;
    IStammEntryPtr clone() override;
    void assign(const IStammEntryPtr& source) override;
    void Clear() override;
    bool equals(const IStammEntryPtr& other) override;
    void SetVCSRec(const tVCSRec& vcs) override { fKfmRecord.VCS = vcs; }
    bool GetVCSRec(tVCSRec& vcs) override;

    // Record
    tStKey Getnummer() override { return fKfmRecord.Nummer; }
    void Setnummer(const tStKey& key) override;
    void SetSubEntryKeys(const tStKey& key) override;
    const tStKfm& kfmRecord() const override { return fKfmRecord; }
    tStKfm& MutableRecord() { return fKfmRecord; }
    tTeilart GetTeilart() const override;
    bool GetIsSetArticle() const override;
    IKfmEntryPtr cloneAsKfmEntry() override;
    tStHerstKey GetHersteller() const override;
    int32_t Getcolscount() override { return TEntryWithColorList::Getcolscount(); }
    bool GetautoLoadColorsFromFile() const override { return autoLoadColorsFromFile(); }
    void SetautoLoadColorsFromFile(bool value) override { SetAutoLoadColorsFromFile(value); }

    // Lazy loading
    void LoadStaleSubEntries(int32_t kind) override;
    void LoadColors() override;
    void LoadSubArticles();
    void LoadAuxProfileRefs();
    void LoadLabourHours();
    void LoadRemarkParts();
    void LoadPtPaInfo();
    void LoadBaseBodyReplacements();
    void LoadPlaceholderReplacements();
    void AttachColorEntry(const IKfmColorEntryPtr& colorEntry) override;

    // Remark
    QString GetRemark() override;
    void SetRemark(const QString& remark) override;
    // The remark in pieces of at most 50 UTF-8 bytes, numbered from 0.
    std::unique_ptr<TKfmRemarkPartsList> SplitRemarkIntoParts();

    // PT/PA
    IKfmPtPaInfoPtr GetPtPaInfo() override;
    // The PT/PA information as the only element, or an empty list when it is empty.
    std::unique_ptr<TKfmPtPaInfoList> PreparePtPaInfoListForHandler();
    void NormaliseShellCounts() override;

    // Element lists (indexes from 1)
    void AddKfmReference(const IAuxProfileReferencePtr& e) override;
    IAuxProfileReferencePtr AddKfmReference() override;
    void ClearKfmReferenceList() override;
    int32_t GetKfmReferenceCount() override;
    IAuxProfileReferencePtr GetKfmReference(int32_t index) override;
    void SetKfmReference(int32_t index, const IAuxProfileReferencePtr& value) override;
    void AddKfmSubArticle(const IKfmSubArticlePtr& e) override;
    IKfmSubArticlePtr AddKfmSubArticle() override;
    void ClearSubArticleList() override;
    int32_t GetKfmSubArticleCount() override;
    IKfmSubArticlePtr GetKfmSubArticle(int32_t index) override;
    void SetKfmSubArticle(int32_t index, const IKfmSubArticlePtr& value) override;
    void AddLabourHour(const IKfmLabourHourPtr& e) override;
    IKfmLabourHourPtr AddLabourHour() override;
    void clearLabourHours() override;
    TKfmLabourHourList& LabourHourList();
    int32_t GetLabourHourCount() override { return int32_t(LabourHourList().size()); }
    IKfmLabourHourPtr GetLabourHour(int32_t index) override;
    void SetLabourHour(int32_t index, const IKfmLabourHourPtr& value) override;
    void DeleteLabourHour(int32_t index) override;
    void AddBaseBodyReplacement(const IKfmBaseBodyReplacementPtr& e) override;
    IKfmBaseBodyReplacementPtr AddBaseBodyReplacement() override;
    void ClearBaseBodyReplacementList() override;
    int32_t GetBaseBodyReplacementCount() override;
    IKfmBaseBodyReplacementPtr GetBaseBodyReplacement(int32_t index) override;
    void SetBaseBodyReplacement(int32_t index, const IKfmBaseBodyReplacementPtr& value) override;
    void AddPlaceholderReplacement(const IKfmPlaceholderReplacementPtr& e) override;
    IKfmPlaceholderReplacementPtr AddPlaceholderReplacement() override;
    void ClearPlaceholderReplacementList() override;
    int32_t GetPlaceholderReplacementCount() override;
    IKfmPlaceholderReplacementPtr GetPlaceholderReplacement(int32_t index) override;
    void SetPlaceholderReplacement(int32_t index,
                                   const IKfmPlaceholderReplacementPtr& value) override;
    const QHash<QByteArray, IKfmPlaceholderReplacementPtr>& GetPlaceholderReplacementDict()
        override;
    // The first replacement of the GUID, or none.
    IKfmPlaceholderReplacementPtr FindPlaceholderReplacement(const TGUID& guid);
    tFileKfmSubEntry* GetKfmReferenceFile() const override;
    void SetKfmReferenceFile(tFileKfmSubEntry* value) override;
    tFileKfmSubEntry* GetKfmSubArticleFile() const override;
    void SetKfmSubArticleFile(tFileKfmSubEntry* value) override;

    // Sub-entry files
    void SaveKfmReferencesToFile() override;
    void AddKfmReferencesToFile() override;
    void SortKfmReferencesIntoFile() override;
    void DeleteKfmReferencesFromFile() override;
    void SaveKfmSubArticlesToFile() override;
    void AddKfmSubArticlesToFile() override;
    void SortKfmSubArticlesIntoFile() override;
    void DeleteKfmSubArticlesFromFile() override;
    void SaveLabourHoursToFile() override;
    void AddLabourHoursToFile() override;
    void SortLabourHoursIntoFile() override;
    void DeleteLabourHoursFromFile() override;
    void SaveRemarkPartsToFile() override;
    void AddRemarkPartsToFile() override;
    void SortRemarkPartsIntoFile() override;
    void DeleteRemarkPartsFromFile() override;
    void SavePtPaInfoToFile() override;
    void AddPtPaInfoToFile() override;
    void SortPtPaInfoIntoFile() override;
    void DeletePtPaInfoFromFile() override;
    void SaveBaseBodyReplacementsToFile() override;
    void AddBaseBodyReplacementsToFile() override;
    void SortBaseBodyReplacementsIntoFile() override;
    void DeleteBaseBodyReplacementsFromFile() override;
    void SavePlaceholderReplacementsToFile() override;
    void AddPlaceholderReplacementsToFile() override;
    void SortPlaceholderReplacementsIntoFile() override;
    void DeletePlaceholderReplacementsFromFile() override;

    // Customer data
    void TryToResolveCustomerData();
    void TryToResolveCustomerDataAndCreateIfNotExists() override;
    void CreateCustomerEntry();
    ICustomerKfmEntryPtr GetCustomerEntry() override;
    TCustomerKfmXMLFile* CustomerKfmFile() const override { return fCustomerKfmFile; }
    void SetCustomerKfmFile(TCustomerKfmXMLFile* f) { fCustomerKfmFile = f; }
    tCustomerSearchState CustomerSearchState() const override { return fCustomerSearchState; }
    TCustomerKfmColorEntry* FindCustomerColorEntry(const QByteArray& colorKey,
                                                   const t1Oberfl& color, int32_t fromAmountId,
                                                   uint8_t composite) override;
    TCustomerKfmColorEntry* FindOrCreateCustomerColorEntry(const QByteArray& colorKey,
                                                           const t1Oberfl& color,
                                                           int32_t fromAmountId,
                                                           uint8_t composite) override;

    // Handlers (the article file binds them)
    TAuxProfileRefHandler* fAuxProfileRefHandler = nullptr;
    TKfmLabourHoursHandler* fLabourHoursHandler = nullptr;
    TKfmRemarkPartsHandler* fRemarkPartsHandler = nullptr;
    TKfmSubArticlesHandler* fSubArticlesHandler = nullptr;
    TKfmPtPaInfoHandler* fPtPaInfoHandler = nullptr;
    TKfmBaseBodyReplacementHandler* fBaseBodyReplacementHandler = nullptr;
    TKfmPlaceholderReplacementHandler* fPlaceholderReplacementHandler = nullptr;

    // ---- Derived values (st_main.kfmEntryValues.cpp) ----
    bool isAuxiliaryArticle() const override { return GetTeilart() == tTeilart::taHilfsartikel; }
    bool isAuxiliaryProfile() const override { return GetTeilart() == tTeilart::taHilfsprofil; }
    bool isCoatableArticle() const override;
    bool GetkeineOberfl() const override;
    bool isDummyArticle() const override;
    bool isEconomicArticle() const override;
    bool isInternalArticle() const override { return IsRecordInternalArticle(fKfmRecord); }
    static bool IsRecordInternalArticle(const tStKfm& record) { return record.Flag & 1; }
    bool GetIsSet() const override;
    bool GetIsHashcodeNumber() const override;
    bool GetIsPaarEffective() const override;
    tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const override;
    void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) override;
    // A deleted article that the customer reactivated is not deleted.
    bool Getgeloescht() override;
    void SetReactivated(bool value) override;
    // Values kept in the customer data: readers answer false, 0 or empty without a customer
    // entry (the residual length: the program's default); writers create the entry.
    float GetUsableResidualLength() override;
    // Stored only while the customer's residual length is switched on (else 0).
    void SetUsableResidualLength(float value) override;
    void SetUsableResidualLength(bool override, float value);
    bool GetReactivated() override;
    bool GetInactive() override;
    void SetInactive(bool value) override;
    int16_t GetPBZSawing() override;
    void SetPBZSawing(int16_t value) override;
    int16_t GetPBZMachining() override;
    void SetPBZMachining(int16_t value) override;
    uint8_t GetProcessingSite() override;
    void SetProcessingSite(uint8_t value) override;
    int32_t GetPriceType() override;
    void SetPriceType(uint8_t value) override;
    bool GetUseProfileComposite() override;
    void SetUseProfileComposite(bool value) override;
    // At most 6 characters.
    QString GetProductGroup() override;
    void SetProductGroup(const QString& value) override;
    bool GetIgnoreFoil() override;
    void SetIgnoreFoil(bool value) override;
    bool GetIgnoreBarLength(int32_t index) override;
    void SetIgnoreBarLength(int32_t index, bool value) override;
    bool GetIgnoreInOffer() override;
    void SetIgnoreInOffer(bool value) override;
    bool GetOverrideDescription() override;
    void SetOverrideDescription(bool value) override;
    // The customer's description when it overrides the record's.
    TShortString GetBezeichnungLang() override;
    // Into the customer's description when it overrides the record's, else into the record.
    void SetBezeichnungLang(const TShortString& value) override;
    // The description, an aux profile's made of its references' (each article once on a
    // chain, so references in a cycle end).
    static QString GetRecordDescription(const std::shared_ptr<TKfmEntry>& entry, bool translate);
    // The description of an article key: the process-wide file's article's, else the key.
    static QString GetRecordDescription(const tStKey& key, bool translate);
    QString GetDescription() override;
    // GetDescription of the record's entry from the record and its customer entry (none
    // without one) alone; none where it takes more: an aux profile without a text of its own
    // is described by the profiles it references.
    static std::optional<QString> DescriptionOfRecord(const tStKfm& record,
                                                      const TCustomerKfmEntry* customer);
    // Writes the number into the record: the file's key for it (a hash code for a number the
    // key cannot hold, the number then in NummerAlias).
    static void SetRecordNumber(tStKfm& record, const QString& number, tFileKfm* file,
                                const QString& supplierKey);
    // The same with the process-wide article file.
    static void SetRecordNumber(tStKfm& record, const QString& number, const QString& supplierKey);
    // The displayable number of a record: decoded, the supplier's number rules applied, the
    // supplier-independent key shown as "HUD".
    static QString GetRecordNumber(const tStKfm& record);
    QString getDisplayableNumber() const override;
    TShortString getDisplayableNumberAsShortString() const override;
    // The number of a record as a key string: not decoded, the supplier-independent key kept.
    static TShortString GetRecordNumberAsShortString(const tStKfm& record);
    QString getDisplayableNumberWithoutSupplierKey() const override;
    // The supplier's short name, a blank and the number without its supplier key.
    QString getDisplayableNumberWithSupplierName() const override;
    // As the article lists show it: the shown aux references (the first in full, the rest
    // without their supplier key), else the number with the supplier's name when there are
    // several suppliers, else without the supplier key.
    QString getDisplayableNumberEE() override;
    // The colour entry's own key when it has one, else the article's number.
    QString getDisplayableNumberForColorIndex(int32_t colorIndex) override;
    TShortString getDisplayableNumberForColorIndexAsShortString(int32_t colorIndex) override;
    // Note articles: their remark; else the translated description; an aux profile with one
    // reference: the referenced article's.
    QString GetDescriptionForEE() override;
    QString GetDescriptionForPrint() override;
    // The displayable number of an article key: a special article number without its
    // marker, else the provider's number, else the number of the process-wide file's
    // record, else the key decoded.
    static QString GetRecordNumber(const tStKey& key);
    // The same for the key of a record of the process-wide file, without finding the record
    // again.
    static QString GetRecordNumberOfStored(const tStKfm& record);
    tStKey getDiscountgroupKeyForColorIndex(int32_t colorIndex) override;
    tStPreisklasse getDiscountgroupForColorIndex(int32_t colorIndex,
                                                 bool throwFatalErrorIfNotFound) override;
    tKFMArtikelKennzeichnung getArtikelKennzeichnungForColorIndex(int32_t colorIndex) override;
    double getBarLengthForColorIndex(int32_t barLengthIndex, int32_t colorIndex) override;
    // The index (from 1) of the colour of the kind with the largest from-amount not above
    // stk; 0 when none.
    int32_t GetColNrForAmount(int16_t oberflArt, double stk) override;
    bool hasVerbundKennzeichnung() override;
    // A colour of the same type, composite marking, from-amount and gasket.
    bool HasColorEntryLike(const IKfmColorEntryPtr& entry) override;
    bool MaterialEqualsVerbundKennzeichung(uint8_t verbundKennzeichnung) const override;
    int32_t MaterialCount() override;
    int32_t GetoptiStablaengeCount() const override;
    QList<double> GetAllBarLengthList() const override;
    // The record's value, or for an aux profile with one reference whose own value is zero,
    // the referenced profile's.
    double GetIxWertEffective() override;
    double GetIyWertEffective() override;
    double GetWxWertEffective() override;
    double GetWyWertEffective() override;
    double GetkleinBEffective() override;
    bool GetkleinBgueltigEffective() override;
    // Webs 1 to 4 (Steg 1, 2 and steg34 1, 2); a key is stored with at most 16 characters.
    tStKey GetSteg(int32_t index) const override;
    void SetSteg(int32_t index, const tStKey& key) override;
    // The record splits, or else the PT/PA information does.
    bool GetZweifarbigEffective() override;
    // From the PT/PA skins when they split, else from the record when it splits, else none.
    tStKey GetSchaleInnen() override;
    tStKey GetSchaleAussen() override;
    tStKey GetSchaleMitte() override;
    int32_t GetSchaleInnenAnzahl() override;
    int32_t GetSchaleAussenAnzahl() override;
    int32_t GetSchaleMitteAnzahl() override;
    // 1 inside, 2 outside; empty or 0 for any other index.
    tStKey GetSchaleByIndex(int32_t index) override;
    int32_t GetSchaleAnzahlByIndex(int32_t index) override;
    // 5 when PT/PA splits, else 4.
    int32_t GetIsolatorCount() override;
    // A PT composite uses the slot's second web key, every other marking the first.
    tStKey GetIsolatorKey(int32_t index, uint8_t verbundKennzeichnung) override;
    int32_t GetIsolatorAnzahl(int32_t index) override;
    bool HasShellKeys() override;
    bool HasIsolatorKeys() override;
    // km_PTSteg (8), km_PASteg (7) or km_undefiniert (0).
    static uint8_t GetMaterialForVerbundKennzeichnung(uint8_t verbundKennzeichnung);
    // The first base-body replacement of the body, or none.
    IKfmBaseBodyReplacementPtr GetReplacementForBody(const TGUID& aId) override;
    std::unique_ptr<tOpenArray> GetLabourHoursAsTStExtZeitOpenArray() override;
    void FillStExtZeitOpenArray(tOpenArray& aZeitArray) override;
    void SetLabourHoursFromTStExtZeitOpenArray(const tOpenArray& aZeitArray) override;
    // Copies of the other entry's labour hours under this entry's number.
    void CloneLabourHours(const IKfmEntryPtr& aFromKfmEntry) override;
    // Writes the number into the record with the process-wide file; a changed key renumbers
    // the sub-entries.
    void setDisplayableNumber(const QString& value, const QString& supplierKey) override;

    bool LabourHoursDeprecated() const { return fLabourHoursDeprecated; }
    bool RemarkPartsDeprecated() const { return fRemarkPartsDeprecated; }
    bool PtPaInfoDeprecated() const { return fPtPaInfoDeprecated; }
    bool GetPtPaInfoDeprecated() const override { return fPtPaInfoDeprecated; }
    bool BaseBodyReplacementDeprecated() const { return fBaseBodyReplacementDeprecated; }
    bool PlaceholderReplacementDeprecated() const { return fPlaceholderReplacementDeprecated; }

protected:
    tStKfm& KfmRecordForWrite() override { return fKfmRecord; }

private:
    std::shared_ptr<TKfmEntry> SelfEntry() {
        return std::static_pointer_cast<TKfmEntry>(shared_from_this());
    }
    std::shared_ptr<IKfmEntry> SelfKfm() { return SelfEntry(); }
    void MigrateInlineLabourTimes();
    // The referenced profile of an aux profile with exactly one reference, or none.
    std::shared_ptr<TKfmEntry> SingleReferencedProfile();
    double EffectiveValue(float own, float tStKfm::*field);
    bool PtPaSplits();
    bool RecordSplits() const { return fKfmRecord.zweifarbigaufteilung != 0; }
    void ResetPtPaInfo();
    void JoinRemarkParts(const TKfmRemarkPartsList& list);
    void RebuildPlaceholderReplacementDict();

    // Hands the colour entries a weak way back to this entry.
    ICustomerKfmColorEntryResolverPtr Resolver();

    tStKfm fKfmRecord;
    ICustomerKfmColorEntryResolverPtr fResolver;
    TSupplierXMLFile* ffilehersteller = nullptr;
    TAuxProfileRefList fAuxProfileRefList;
    TKfmLabourHourList fLabourHourList;
    bool fLabourHoursDeprecated = false;
    bool fRemarkPartsDeprecated = false;
    bool fPtPaInfoDeprecated = true;
    IKfmPtPaInfoPtr fPtPaInfo;
    TKfmBaseBodyReplacementList fBaseBodyReplacementList;
    bool fBaseBodyReplacementDeprecated = true;
    TKfmPlaceholderReplacementList fPlaceholderReplacementList;
    QHash<QByteArray, IKfmPlaceholderReplacementPtr> fPlaceholderReplacementDict;
    bool fPlaceholderReplacementDictValid = true;
    bool fPlaceholderReplacementDeprecated = true;
    TKfmSubArticleList fSubArticlesList;
    QString fRemark;
    ICustomerKfmEntryPtr fCustomerEntry;
    tCustomerSearchState fCustomerSearchState = tCustomerSearchState::notResolved;
    TCustomerKfmXMLFile* fCustomerKfmFile = nullptr;
};

inline std::shared_ptr<TKfmEntry> MakeKfmEntry() { return std::make_shared<TKfmEntry>(); }
