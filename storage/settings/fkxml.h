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

#include "cad/model/CAD.Definitions.h"
#include "foundation/SyncBarrier.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"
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
    int32_t WerkMitRiegelStgBarcode, WerkMitZeiterfassungBarcode, ProjektPlanIsoGlasBez,
        UWertausgabeUKFormat, BemassWerk;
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
    int32_t bemstyle, _FensPlan, _FasPlan, PosBemassung, BemSchrUnten, MaxDivisor, GlasObjektId,
        GlasStellen, SymbolLinePatternInsideTowards, SymbolLinePatternInsideAway,
        SymbolLinePatternOutsideTowards, SymbolLinePatternOutsideAway, FestfeldEinfaedelung,
        GlasdarstellungOhneGlasMitGL;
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

struct TGlbXmlKalkKostenart {
    int32_t nummer;
    QByteArray text;  // UTF-8, at most 30 bytes
    int32_t zuord;
    bool inkalkdat;
};
bool KostenartIsSet(const TGlbXmlKalkKostenart& k);

struct TGlbXmlKalkExcel {
    int32_t index;
    QString bez;
    bool valid, IsDefault, formel, FragPosZeile, vertikal;
    int32_t auchPos;
    QString Sheet, Vorlage;
};

struct TGlbXmlKalk {
    QString StandardKalkdat;
    bool LfdMProfilAnzeigen, ShowLohnAV2, ShowLohnAV3, VorschlagNehmenAV2, VorschlagNehmenAV3,
        ZeitOhnePosMultAV2, ZeitOhnePosMultAV3, AutoUpdateApportionCosts;
    QString LohnAV2, LohnAV3;
    std::array<bool, 21> LohnInKalkdat;
    std::array<QString, 11> LohnFertigung;
    std::array<bool, 11> ZeitOhnePosMultFertigung, ShowLohnFertigung, VorschlagNehmenFertigung;
    int32_t UmlageKosten;
    std::array<TGlbXmlKalkKostenart, 31> kostenarten;  // 1..30
    QVector<TGlbXmlKalkExcel> excel;
};

struct TGlbXmlOfferOption {
    int32_t Index, OfferLayoutHeadline, OfferGesamtLayout, OfferLayoutProfilSystem,
        OfferLayoutOberflaeche, OfferLayoutUWert, LayoutFontColor;
    QString LayoutFontName;
    double LayoutFontSize;
    std::array<bool, 4> OfferDiscountLocal;
    bool OfferHideSeries, OfferHideMeasures, OfferHidePosAutoDescription, OfferHidePosDescription,
        SplitMaterialAndWageCosts;
    int32_t OfferNoSeperateHeadline;
    std::array<uint8_t, 24> OfferAreaPrice, OfferAreaLayout;
    std::array<int32_t, 24> OfferAreaDiscount;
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
struct TGlbInetArea {
    TGlbInetAreaProxy Proxy;
    struct {
        QString Username, Password;
    } Account;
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
    int32_t Instance, Language;
};
struct TSolarluxSettings {
    QString User, Password, Url;
};

struct TTechvorGlbXML {
    int32_t companylanguage;
    TGlbInetArea InetArea;
    TGlbXmlKalk kalk;
    TGlbXmlOfferOption fOfferOption;
    bool UseCalcFabUnit;
    TGlbVcs vcs;
    TGlbMaterialdarstellung Materialdarstellung;
    struct {
        int32_t ssoShutdownTimeout, ssoShutdownType;
    } sso;
    TGlbXmlElementeingabe ee;
    TGlbXmlAusdrucke ausdrucke;
    std::array<int32_t, 44> APItemTypes;
    struct {
        QString Dispname;
    } EURO;
    struct {
        int32_t schnittbreite;
        bool drehbar, fastopti, PreferVorgStk;
        float verwrest;
    } Opti2D;
    struct {
        int32_t OwnAddress;
    } Report;
    struct {
        bool DefaultInchWithFraction;
    } formatting;
    TInfoServerSettings InfoServer;
    TWaremaSettings WaremaConfigurator;
    TSolarluxSettings SolarluxConfigurator;
    TDateTime clearTempDate;
};

// ---- User settings record ------------------------------------------------------------------

struct TTechvorUserXml {
    int32_t language, stmlanguage;
    QString controlFont;
    uint8_t CEDataTermsOfUseAcceptedState, SendAnonymousCrashData;
    uint8_t colorstyle;
    uint8_t InchVersion;       // 0 notDefined, 1 Inch, 2 mm
    uint8_t InchWithFraction;  // 0 notDefined, 1 true, 2 false
    bool HasSetAlternativeDefaultSorting, StmLanguageAutoSet;
    struct {
        bool Accept, AutoCheck;
        TDateTime NextActivationCheck, NextCheck;
    } IUpdate;
    struct {
        int32_t LastZoom, printerIndex, printerIndexLabels;
        bool ZweiSeiten, ShowThumbs;
    } PrintPreview;
    struct {
        bool TitleBlockTransparent;
    } Print;
    struct {
        int32_t Typ;
        bool NotFirstMitBest, MitBestaetigung;
        int32_t BestAnrede;
        QString BestName, BestVorname, BestEMail;
    } SendReport;
    struct {
        bool CreateIsothermals, CreateMaterialfields, CreateTemperaturefields, CreateHeatflowfields;
        int32_t Outside, Inside;
        bool TakeOverUfValue;
    } WinIso2D;
    struct {
        bool mitProfilSkizze, immerKomplettprofil, NeueFarbeNeueSeite, LetzterStabFixLen;
    } Beschichtung;
    struct {
        bool mitKosten;
        uint8_t SortBy;
    } Zeiten;
    struct {
        bool mitProfilSkizze;
    } VerbListe;
    struct {
        bool mitProfilSkizze, mitZubehoerSkizze, mitLagerSkizze, mitBeschlagSkizze;
    } Bestellung;
    struct {
        uint8_t WerkAHTyp;
        int32_t NummernAufPosPlan, StabplanAufWerk;
    } werk;
    struct {
        QString Vorgaben;
    } Cad2bmp;
    struct {
        bool RespectOrientation;
    } CrossSectionPlan;
    struct {
        int32_t typ;
        QString waehr, herst, fnbesch, fn;
    } febeschimport;
    struct {
        bool IgnoreDoorPackages, DoorpackagesInPiecelist, AllowButtJointIfPossible;
    } VCS;
    bool AlreadyLoggedIn;
    struct {
        int32_t ScrollSpeed, Ansicht, width, height, Layout, FixedInfoSide;
    } pc;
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
TTechvorUserXml* GetTechvorUserXml();

void ReadGlobalSettingsXml(std::unique_ptr<TTechvorGlbXML>& out, const QString& fileName);
void ReadUserSettingsXml(std::unique_ptr<TTechvorUserXml>& out);

// Reads a record from a document already open (the fuzz target and the readers use it).
void ReadGlobalSettingsFromDocument(TQuorXMLNeu& doc, bool fileWasMissing, TTechvorGlbXML& rec);
void ReadUserSettingsFromDocument(TQuorXMLNeu& doc, TTechvorUserXml& rec);

// The attribute names of each section's plain keys, in table order.
QStringList GlobalSettingsKeyNames(const QString& section);
QStringList UserSettingsKeyNames(const QString& section);
QStringList GlobalSettingsSections();
QStringList UserSettingsSections();

bool IsInchWithFraction(const TTechvorUserXml& user);
// The program-wide inch-fraction default (true at start); the user reader sets it.
bool ProgramInchWithFractionDefault();

// The providers that the global settings install into the CAD model.
void GetSystemFillFromSettings(int32_t fillType, TMaterialDarstellung& info);
double GetBarcodeRatioFromSettings();
bool HasAssemblyNames(const TTechvorGlbXML& glb, bool facades);
bool AssemblyNamesUsePosition(const TAssemblyNameConfiguration& names);

// Module start (locks, system-fill provider) and end.
void RegisterFkXmlModule();

// Tests only: forget the documents and records so that the next getter reads again.
void ResetSettingsXmlForTests();
