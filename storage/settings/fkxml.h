#pragma once
// The settings files "FKGLB.XML" (global, shared by all users) and "FKUSER.XML" (per
// company): each is read once per process into one record that every caller shares.
//
//   const TTechvorGlbXML* glb = GetTechvorGlbXML();
//
// Lock order: UserSettingsLock before GlobalSettingsLock (the user reader asks the global
// settings; the global reader never takes the user lock).

#include <QString>
#include <QVector>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/SyncBarrier.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"
#include "storage/settings/MaterialDarstellung.h"
#include "storage/settings/fkglb_orders.h"
#include "storage/settings/fkglb_production.h"
#include "storage/settings/fkuser.h"
#include "storage/xml/quorxmlneu.h"

class TXmlResourceBarrier : public TObject {
public:
    TXmlResourceBarrier() = default;
    // Holds the lock as long as the caller keeps the barrier.
    ISyncBarrierPtr Lock() { return tSyncBarrier::Create(&fCriticalSection); }
    TCriticalSection& CriticalSection() { return fCriticalSection; }

private:
    TCriticalSection fCriticalSection;
};

TXmlResourceBarrier& GlobalSettingsLock();
TXmlResourceBarrier& UserSettingsLock();

// ---- Global settings record ----------------------------------------------------------------

struct TGlbXmlAusdrucke {
    bool valid, WerkMitZeit, WerkMitZeitDetailliert, ProjektPlanGlasOhneStk,
        ProjektPlanGlasOhneStaerke, ProjektPlanGlasOhneFlaeche, ProjektPlanGlasOhneAbm,
        ProjektPlanGlasOhneAufbau, AngebotOhneUeberschrift, MontMitZeit, MitWasserzeichen,
        OptiVerschnittNichtSpeichern, LagerListeLinienDurch, ShowDirInPrintout,
        NewProcessForPrintout, NewProcessForPrintoutDisabledByUpdate,
        PosKurzInfoNichtFuerEinzelPosListe, OptiStaebeEinzeln, OptiEtikettenNachPos,
        ArbeitszeitenMitKosten, OptiRahmenFlGetrennt, PosNumerierungWerk, FNameAlsPNummer,
        SchnittIVals9045, MasstabNichtAufAngebot, ImmerOhnePosGewicht, RestlaengenAufMatAna,
        NotPosGewichtAufWerk, NotPosGewichtAufMontplan, TabellenAsTabs, GlasMM, SonderglasAI,
        PosMultiWerk, UhrzeitimSeitenKopf, AusdruckSWIntern, AusdruckSWPosPlan, AusdruckSWAngebot,
        PapierschachtNichtSetzen, WPDontChangePrinterDefaults, WPDefaultPapersizeLetter,
        ProfBestInRoh, optibildnurschematisch, optiBildImmerDarstellen, BemasswerkGueltig;
    std::array<bool, 4> IstZuschlag;
    tWerkMitRiegelStgBarcode WerkMitRiegelStgBarcode;
    tWerkMitZeiterfassungBarcode WerkMitZeiterfassungBarcode;
    TProjektPlanIsoGlasBez ProjektPlanIsoGlasBez;
    TUWertausgabeFormat UWertausgabeUKFormat;
    int32_t BemassWerk;
    // Written by the converter of old article files while others read it.
    std::atomic<float> DefaultResidualLength;
    float BarcodeRatio;
    QString Wasserzeichen;
    std::array<QString, 4> BezRabatte;
};

struct TAssemblyNameConfiguration {
    bool __auto, __gleich, __gleichobj, __gleichoff;
    std::array<QString, 10> fasschr, faspf, fasri;
    int32_t anzahloff;
    QString trenneroff, fens, fenswaag, fensschr, fensfl;
};

struct TGlbXmlElementeingabe {
    bool valid, ManuellIDForLE, ProcessingPoints, cedata, AskHeightBeforeWidth,
        iftInsertionRecommondation, BemDurch, SymboleGross, SymboleAufGriff, MountingHoles,
        FasplanAchseAlt, FensPlanFalzAlt, PosBemassungAnPos, FasAchseAchse, BemVspBezug,
        BemNachkommaStd, BemMetrischImperial, BeiRasImmerFest, VKArtikelZeigen, FuellungenFarbig,
        FasOhneHK, PfostenTeilKeineLinie, KeineGlasPaneelHand, inchdimasfractions, showinchsymbol,
        FasRiegelNichtZusammenfassen, Jobtext1NotValid, GlassDisplayWithoutGradient,
        GlassDisplayGradientDisabledByUpdate, EPLWizardUsesWPF;
    std::array<bool, 4> JobtextValid;              // Jobtext2Valid..Jobtext5Valid
    std::array<bool, 4> VerarbeitungsorteVisible;  // VerarbeitungsortWerkstatt2..5
    std::array<bool, 5> VerarbeitungsortWerkstattZweiKlotzbrueckenProSeite;
    TBemassArt bemstyle;
    tEEPlanTyp _FensPlan, _FasPlan;
    TEEPosBemassung PosBemassung;
    int32_t BemSchrUnten, MaxDivisor;
    TEEGlasObjektId GlasObjektId;
    int32_t GlasStellen, SymbolLinePatternInsideTowards, SymbolLinePatternInsideAway,
        SymbolLinePatternOutsideTowards, SymbolLinePatternOutsideAway;
    tFestfeldEinfaedelungVorgabe FestfeldEinfaedelung;
    tGlasdarstellungOhneGlasMitGL GlasdarstellungOhneGlasMitGL;
    int16_t Zeit_bis_Sicher;
    float PosBemassungAbstand, KupierenAb, TuerGriffH, OeffnungsWinkelFuerLDM,
        BeschlaegeMitTiefeUnterNichtBeruecksichtigen, BeschlagPos_Rahmenbreite,
        BeschlagPos_Fluegelbreite, BeschlagPos_Fluegelueberschlag, BeschlagPos_Klotzung,
        BeschlagPos_Glasdicke;
    QString BezLos, ExtensionFD, ExtensionDLO, ExtensionVD, ExtensionDO;
    std::array<QString, 5> JobtextBez;
    std::array<QString, 6> VerarbeitungsortNamen;
    TAssemblyNameConfiguration FertNamen;
};

// Alu, Stahl, Steg, StegPA, Dichtung, Schaum, Kunststoff, Holz, Versiegelung, HinterFuellung,
// MatBeton, MatPutz.
struct TGlbMaterialdarstellung {
    TMaterialDarstellung Alu, Stahl, Steg, StegPA, Dichtung, Schaum, Kunststoff, Holz, Versiegelung,
        HinterFuellung, MatBeton, MatPutz;
};

struct TGlbHersteller {
    QString master, hkey;
};
struct TGlbVcs {
    QString lastcommit, onlyherst, SupplierName;
    int32_t SupplierID, updatecnt, UserID;
    TDateTime lastupdate;
    bool UserExtern, UsesQcz;
    QVector<TGlbHersteller> hersteller;
};

struct TGlbInetAreaProxy {
    int32_t Port, ConnectionType;
    bool Active;
    QString Username, Server, Password;
};
struct TGlbInetAreaAccount {
    QString Username, Password;
};
struct TGlbInetArea {
    TGlbInetAreaProxy Proxy;
    TGlbInetAreaAccount Account;
    bool NATKeepAliveEnabled;
};

struct TInfoServerFpcSerie {
    QString SerienKey;  // at most 16 characters
    int16_t SubSystemIndex, RulePackageIndex;
    QString RulePackageKey;  // at most 255 characters
    TGUID FpcSetId;
};
struct TInfoServerSettings {
    QString InfoServerUrl;
    QVector<TInfoServerFpcSerie> InfoServerFpcSerien;
};

struct TWaremaSettings {
    QString ClientID, ClientSecret;
    TApiInstance Instance;
    TApiLanguage Language;
};
struct TSolarluxSettings {
    QString User, Password, Url;
};

// APItemTypes: one value per item type 0..43.
using TAPITemTypeArray = std::array<int32_t, 44>;

struct TTechvorGlbXML {
    int32_t companylanguage;
    TGlbInetArea InetArea;
    TGlbActiveDirectoryArea ActiveDirectoryArea;
    TGlbXmlProfilBest ProfilBest;
    TGlbXmlGlasBest GlasBest;
    TGlbXmlBeschlagBest BeschlagBest;
    TGlbXmlZubehoerBest ZubehoerBest;
    TGlbXmlMaterialBest MaterialBest;
    TGlbXmlDichtRaBest DichtRaBest;
    TGlbXmlZuschnittliste Zuschnittsliste;
    TGlbXmlGlaskalk glaskalk;
    TGlbXmlRechnung rechnung;
    TGlbXmlKalk kalk;
    TGlbXmlOfferOption fOfferOption;
    TAlternDatImpSett AlternDatenImport;
    bool UseCalcFabUnit;
    TGlbVcs vcs;
    TGlbTobit tobit;
    std::array<TSaegeXML, 4> Saege;  // 1..3
    TGlbMaterialdarstellung Materialdarstellung;
    TGlbIft ift;
    TGlbSchnittstellen schnittstellen;
    TGlbXMLArticleExport XMLArticleExport;
    TOVUSettingsOld OVUold;
    TGlbCid cid;
    struct {
        int32_t ssoShutdownTimeout;
        TSSOShutdownType ssoShutdownType;
    } sso;
    TGlbXmlElementeingabe ee;
    TGlbXmlAusdrucke ausdrucke;
    TGlbLvz lvz;
    TGlbPbz pbz;
    TGlbFirmenkopf firmenkopf;
    TGlbXmlDichtungsautomat dichtautomat;
    TGlbXmlEckPresse eckpresse;
    TDateTime clearTempDate;
    TGlbGlasImport GlasImport;
    TAPITemTypeArray APItemTypes;
    struct {
        QString Dispname;  // at most 3 characters
    } EURO;
    struct {
        int32_t schnittbreite;
        bool drehbar, fastopti, PreferVorgStk;
        float verwrest;
    } Opti2D;
    struct {
        int32_t OwnAddress;
    } Report;
    TGlbProjectVariables ProjectVars;
    TGlbXmlConvert convert;
    TAdditionalAddresses addresses;
    TGlbMobile mobile;
    TGlbDoorfillingConfigurator doorfillingconfigurator;
    std::array<TGlassesConfigurator, 3> GlassesConfigurators;  // by TGlassSupplier
    TGlbDecisionfinder decisionfinder;
    struct {
        bool DefaultInchWithFraction;
    } formatting;
    TGlbWindowHwSizeLimtCharts WindowHwSizeLimtCharts;
    TInfoServerSettings InfoServer;
    TWaremaSettings WaremaConfigurator;
    TSolarluxSettings SolarluxConfigurator;
};

// ---- Opening ---------------------------------------------------------------------------------

// Opens the file into doc when doc is still empty (local copy, repair from the backup or
// defaults with a warning); answers doc and, with a tag name, the root's child of that name
// (created on the first opening only).
TQuorXMLNeu* OpenSettingsXml(std::unique_ptr<TQuorXMLNeu>& doc, const QString& rootName,
                             const QString& fileName, TQuorXMLNode** node, const QString& tagName);
TQuorXMLNeu* OpenGlobalSettingsXml(const QString& fileName, const QString& tagName,
                                   TQuorXMLNode** node, QString& fullFileName, bool& missing);
TQuorXMLNeu* OpenUserSettingsXml(const QString& tagName, TQuorXMLNode** node,
                                 QString& fullFileName);

// The shared records; built on the first call and never reloaded. A backup that cannot be
// parsed either raises EXmlIOError (the record stays absent, later calls try again).
TTechvorGlbXML* GetTechvorGlbXML();
// GetTechvorUserXml: fkuser.h.

void ReadGlobalSettingsXml(std::unique_ptr<TTechvorGlbXML>& out, const QString& fileName);
void ReadUserSettingsXml(std::unique_ptr<TTechvorUserXml>& out);

// Reads a record from a document already open (the fuzz target and the readers use it).
void ReadGlobalSettingsFromDocument(TQuorXMLNeu& doc, bool fileWasMissing, TTechvorGlbXML& rec);

// The attribute names of each section's plain keys, in table order.
QStringList GlobalSettingsKeyNames(const QString& section);
QStringList GlobalSettingsSections();

// The user's inch-fraction choice seen from the global record (asks the user record: not
// under GlobalSettingsLock).
bool IsInchWithFractionGlb(const TTechvorGlbXML& glb);

// What the global settings answer to the CAD model's hooks (cad/model/CadSettingsHooks.h).
void GetSystemFillFromSettings(int32_t fillType, TMaterialDarstellung& info);
double GetBarcodeRatioFromSettings();
bool HasAssemblyNames(const TTechvorGlbXML& glb, bool facades);
bool AssemblyNamesUsePosition(const TAssemblyNameConfiguration& names);

// Module start (locks, system-fill provider) and end.
void RegisterFkXmlModule();

// Tests only: forget the documents and records so that the next getter reads again.
void ResetSettingsXmlForTests();
