/*
 * Plain records for the parsed global settings, plus the entry points that fill them.
 * ReadGlobalProductionSections takes the root node and distributes its sections over the records
 * held in one TTechvorGlbXML; the two name queries tell which sections and attributes the key
 * tables read. The records declare no constructors or initialisers, so numbers and flags are
 * indeterminate unless the holder is value-initialised, as make_unique does in the tests. Several
 * attributes are converted or replaced on the way in, so a field need not equal the text in the
 * file.
 */
#pragma once
// The global settings of drawing, interfaces, production stations, saws, imports,
// connections and partner configurators ("FKGLB.XML" sections Tobit, Saege1..3,
// Schnittkonstruktion, baz, ProjectVars, Mobile, OVU, GlasImport, ...).

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "storage/settings/fkxml_enums.h"
#include "storage/settings/glasses.configurator.types.h"

class TQuorXMLNode;
struct TTechvorGlbXML;

struct TGlbActiveDirectoryArea {
    bool CustomUserSearchEnabled;
    QString LDAPPath, UserObjectClass, PreferredIdentificationAttribute;
};

struct TAlternDatImpSett {
    int32_t Nummer, beiFarbe, Gruppe, AbLaenge, AltNummer, Oberfl, Sysherst, HauptnummerSysHerst;
};

struct TGlbTobit {
    QString Servername, filename;
};

struct TSaegeEcut {
    QString VerzDxf, verzSpann, SpannnlagenDB;
};
struct TSaegeBjm {
    QString pathbmp, pathemf, labellayout;
    int32_t sketch, pixelx, pixely;
};
struct TSaegeWinkel {
    float winkel, LaengerUm;
};
struct TSaegeXML {
    // Comes from the child element named like the saw itself: within Saege2 the child Saege2
    // counts and a child Saege1 is passed over.
    TSaegeEcut ecut;
    TSaegeBjm bjm;
    bool GlasleistenDoppelt, RahmenFlgDoppelt, AlleUngleich4590Stumpf, GrosseKleineWinkelStumpf,
        Kappschnittuebergeben;
    // A decimal comma is accepted: '2,5' gives 2.5.
    float Ungleich4590LaengerUm;
    TSaegeWinkel WinkelUnter, WinkelUeber;
    int32_t AnzahlFaecher;
};

struct TGlbIft {
    QString energyLabelLogo, username, ClientId, AuthorizedRepresentative;
    // Held decoded: the attribute stores Base64 of Windows-1252 bytes.
    QString password;  // secret: never logged or shown
};

struct TGlbSchnittstellen {
    QString KKP, MEGACAD, WINISO2D, KFMEXPORTXML_DATE, REBATEKALKEXPORTXML_DATE,
        REBATERABEXPORTXML_DATE, REBATEKKFMEXPORTXML_DATE, GLASSISOEXPORTXML_DATE,
        GLASSPANEXPORTXML_DATE, GLASSNOREXPORTXML_DATE;
};

struct TGlbXMLArticleExport {
    // A present section without these attributes gives the GetPathLocTmp folder and the name
    // ARTICLEEXPORT; a missing section leaves both empty.
    QString DIRECTORY, NAME, PRINTGUIDELINE;
    bool WITHDRAWINGS;
    // A missing or zero DRAWINGSSCALE becomes 1.
    int32_t DRAWINGSFORMAT, DRAWINGSSCALE;
    TIntfcXMLActicleFilter FILTER;
};

// A missing section and a missing attribute give different values: NextOrderNo is 0 without the
// section but 1 when the section lacks it, and DrestelMarke is "FW" against an empty string.
struct TOVUSettingsOld {
    bool Active;
    QString DatabaseServer, DatabaseName, FTPUsername;
    QString FTPPassword;  // secret
    QString FTPDomain, FTPPath, EMAILUsername;
    QString EMAILPassword;  // secret
    QString EMAILServer, EMAILRecipient, EMAILSenderAddress, EMAILSenderName, DrestelMarke,
        DrestelProjectCode, CustomerName, CustomerID, ReplyEMail, ExportPath;
    uint8_t DrestelStaette;
    int32_t EMAILPort, NextOrderNo, CurrentOrderCount;
    TOVUArticleSortTypeOld ArticleSortType;
    int32_t VisibleSideForLProfiles;
    bool PartDelivAllowed, DiscountCodeAvailable, ShowInstallerField, GrossPriceInPRintout;
    TDateTime LastOrderDate;
};

struct tCIDLayerInfo {
    int32_t nr, col;
    QString bez, bezs;
};
struct TGlbCid {
    tCIDLayerInfo layeruk, layerprof, layerfasprof, layerfasisol, layerfasdruck, layerfasdeckel,
        layerholz, layerdicht, layerpaneel, layerglas, layerbemass, layertexte, layerwandan,
        layerzub, layerposplan, layerposbem, layerposinfo, layertuerbesch;
};

// No section fills it.
struct TGlbLvz {
    std::array<ShortString<17>, 20> serientexte;
};

#pragma pack(push, 1)
// Packed to 5 bytes, so the second record of an array starts at byte 5 and its cncid is
// misaligned: copy the fields rather than bind references to them. Entries whose numbers do not
// fit these types are dropped on reading, not truncated.
struct TPBZToolsetRec {
    int16_t cncid, prio;
    uint8_t toolset;
};
#pragma pack(pop)
static_assert(sizeof(TPBZToolsetRec) == 5);
using TPBZPrioArray = QVector<TPBZToolsetRec>;

struct TSCCamNummerXml {
    QString herst, orig, nr, bsp;
};
struct TPBZExclude {
    QString herst;
    TPBZToolsetRec cnc;  // prio unused
};
struct TPBZSettings {
    // Two members differ from their attributes: BPlanNeueSeite fills BPlan_NeueSeite and
    // ForceNotchCollision fills ForceCollision.
    bool AuchProfOhneBearb, AlleGrundprofile, AlleFluegelprofile, AlleZusatzprofile,
        AlleGlasFalzprofile, BPlan_NeueSeite, SummarizeSameProfiles, KommissionFragen,
        ForceCollision, CircleWorkMapConverted, UstdRevisionConverted;
    QString CncMachiningsMarker;
    tSortierungBegleitplan BPlanArtSort, BPlanArtSort2;
};
// One priority list per production-station kind.
struct TPBZBetriebsstandard {
    bool valid;
    // Some tags differ from the member they fill: verpackung goes to bereitstellungid and riegel
    // to Beschlagmontageid.
    TPBZPrioArray sawid, bazid, RahmenFluegelmontageid, infoid, schweissid, dichtid,
        Beschlagmontageid, logistikid, verklebestationid, riegelstangenzuschnittid,
        glasleistenzuschnittid, verglasungsstationid, endkontrolleid, bereitstellungid, hochzeitid;
};
struct TGlbPbz {
    QVector<TSCCamNummerXml> sccamnr;
    TPBZSettings settings;
    TPBZBetriebsstandard Betriebsstandard;
    QVector<TPBZExclude> excludes;
};

struct TGlbFirmenkopf {
    std::array<int32_t, 5> adresse;
};

struct TGlbXmlDichtungsautomat {
    TDichtungsautomatTyp typ;
    QString verz;
    struct {
        std::array<QString, 9> dichtnr;
    } lemuth;
};

struct TGlbXmlEckPresse {
    TEckPresseTyp typ;
    QString verz;
};

struct TGlbGlasImport {
    QString filename;
    int32_t Art;
    std::array<int32_t, 87> datacols;
    std::array<bool, 87> datacolsvalid;
};

// Numbered entries of ProjectVars come first and need a non-empty OrigText; those of
// ProjectVarsNew follow and may have an empty one.
struct TGlbProjectVariable {
    QString Option;
    bool Choice;
    int32_t Value;
    QString OrigText;
};
using TGlbProjectVariables = QVector<TGlbProjectVariable>;

struct TGlbXmlConvert {
    bool glassTransConverted;
    uint8_t addressdb;
};

// No section fills it.
struct TAdditionalAddress {};
using TAdditionalAddresses = QVector<TAdditionalAddress>;

struct TGlbMobileDevice {
    QString name, id;
    TAppType appType;
};
struct TGlbMobile {
    QString webserviceUrl;
    QVector<TGlbMobileDevice> devices;
};

struct TDoorfillingLogin {
    QString Token;  // secret
    QString URL, FILEDIRECTORY, ADDITIONAL_INFO;
};
struct TGlbDoorfillingConfigurator {
    // The type attribute of a Login picks the slot; a missing type or one outside 0..10 drops the
    // entry.
    std::array<TDoorfillingLogin, 11> logins;  // by door-filling maker 0..10
};

struct TGlassesConfigurator {
    QString Key;  // secret
    // Parsed as an integer: '-1' gives true, but the word 'true' gives false.
    bool UseTestEnviroment;
};

struct TGlbDecisionfinder {
    QString name, URL;
    QString password;  // secret
    int16_t Port;
};

struct TGlbWindowHwSizeLimtCharts {
    QString RefSystem, RefVent;
};

// Reads the sections above from the root "FKGLB" (none: every section missing).
void ReadGlobalProductionSections(TQuorXMLNode* root, TTechvorGlbXML& r);
// The section paths whose attributes the key tables read, and the attribute names of one.
QStringList GlobalProductionSections();
QStringList GlobalProductionKeyNames(const QString& section);
