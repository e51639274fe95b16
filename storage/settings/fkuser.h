#pragma once
// The user settings of one company ("FKUSER.XML", root "FK"): languages, the look of the
// program, the Jobhall view, printouts, CAD transfer, element input, structural analysis and
// the thermal calculation.
//
// Lock order: the reader runs under UserSettingsLock and may take GlobalSettingsLock; the
// getters below that read the user record must not be called under GlobalSettingsLock.

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <set>
#include <tuple>

#include "platform/rtl/DateTime.h"
#include "storage/settings/fktypes.h"
#include "storage/settings/fkxml_enums.h"

class TQuorXMLNeu;
class TQuorXMLNode;

struct tTechVorIUpdate {
    bool Accept, AutoCheck;
    TDateTime NextActivationCheck, NextCheck;
};

struct tTechVorReports {
    int32_t reportid, groupid;
    QString option, value;
};
struct tTechSortReport {
    int32_t ID, Value, Kind;
};
using TTechSortReportsArr = QVector<tTechSortReport>;

struct tTechVorKalk {
    int32_t ProfilBestMitPreis, OberMitPreis, WPPageView;
    int16_t AluRahmenMass, SchwZeigen, AngeLayout, uwart, PDFOption;
    bool uwmitverlust, VerbListMitUsedLen, AluRahmenZeichnungEinzeln, MatAnaMitGlas,
        MatAnaProLieferant, zuschnittohnepos, MatAnaOhneBenoetigt, ProfilBestMitUsedLen,
        ProfilBestMitSerie, ProfilBestProFarbe, LagerBestellenAusblenden, SeitenwechselNeuesGlas,
        OhneGlasAusblenden, AuchAlternPos, LvPosAlsKurzbeschr, AngeNurGesamtPreis, KalkMitZubeOpti,
        Echtfarben, __OptiMulti, posplanmitserie, posplanmitober, posplanmitflaeche,
        posplanmitsummary, posplanmitumfang, posplanmitrahmen, posplanglname, posplanglaufbau,
        posplanNeueSeite, AusblendeInfo;
    uint8_t fPosPlanRoundFraction;
    TDateTime DeliveryDate;
    QString ProjectRemark;  // at most 255 characters
};

constexpr int32_t kHmButtonCount = 100;
struct tTechVorHM {
    struct {
        int32_t count;                                // 0..100
        std::array<int32_t, kHmButtonCount> Buttons;  // Button1..Button<count>
    } DontShowButtons;
    bool DontShowButtonsConverted, ObjLibFullExpand;
    uint8_t PoslisteStyle;
    int32_t PoslisteAnsicht;
};

struct tTechVorCid {
    TUebergabeACAD UebergabeACAD;
    int32_t LastAction;
    QString Blockname, bemstilacad, bemstilacadfile;
    bool Auftragsnummer, Angebotsnummer, lfdnr, lfdnrsub, ShowAllProfileLabels, DisplayAllViews,
        lfdnreins, tverb, autonum, askrotate, askscale, printglas, printbeschlag, printdichtung,
        bemohnewandan, bemohnetuerbesch, zusbeschmitartnr, bemanprof, ohnetuerbesch, glasohnestrich,
        griffh, VerRightViewDirLeft, ShowInsertionInformation, ExportOpeningIndicationSymbols,
        NotShowFixedGlazing;
    float rotate, scale, artnrgroesse, labelgroesse, StandflOeffnung, AbstandSchnitt, DimSizeView;
};

// The font style set.
enum : uint8_t { kFontStyleBold = 1, kFontStyleItalic = 2, kFontStyleUnderline = 4 };
constexpr int32_t kNoColour = 0x1FFFFFFF;
struct tTechVorFont {
    QString Name;
    int32_t Size, Color;
    uint8_t Style;  // kFontStyle... bits
};

struct tTechVorEE {
    bool GlEinMitLabels, ShowMatPackdata, ShowMessages, OnlySelectedProfiles, HKotenInM,
        OberkanteRiegelTeilhoehen, ZusprofNotAuto, HerstbezNachSerie, ESGWarnung,
        StorefrontSizeWarnung, quicklib, showprofilcol, showvertsection, showhorzsection,
        showsectionGlasAbgerissen, showsectionWithDim, showglascol, showrulers, showpaneltoolbars,
        showrulers_baz, showpaneltoolbars_baz, showbiegemoment, showbiegelinie, showquerkraftlinie,
        dontshowprofilnr, dontshowhelplines, dontshowdooropening, EinheitEEMM,
        verticaldimfrombottom, VorlageFestA, VorgabeNichtVerwenden, LichtMassEingabe,
        UseMutlipleIOE, KabelplanAktiv, NoElectricPlacement, ShowPriceDialogAfterUpdate;
    bool ShowUwDialog, ShowPriceDialog, ShowSunShading, showglascolored, DontShowInsertionTitles,
        iftenergylabel, AskForHistoryComment, IgnoreVentSizeWarning, ShowMountingHoles,
        ShowSectionHint;
    TInfoWindowPosition InfoWindowPosition;
    int32_t EinfTasteBib;
    tEingabeEEAnsA VadovuzArAnsA;
    int32_t Show3D, vorlagesheet, lastfall, PosBeschrTxtStyle, PosBeschrTxtOri, PosBeschrAnzeigen,
        PosBeschrLabelArt, PosTextblAnzeigen, PosSchnittAnzeigen, PosBemassAnzeigen, ActiveJobText,
        ZusatzTeilart, SectionPanelSize, SectionHintDelay;
    TVorgabeGlasHand VorgabeGlasHand;
    float MassSchnitt, PosBeschrPt, PosBeschrWinkel, PosBemassAbstandBezugskante, SectionPosHoriz,
        SectionPosVert;  // -1000000.0: not placed
    double ueberhoehungbiegelinie, ueberhoehungbiegemoment, ueberhoehungquerkraft;
    QString smubrandschutzplakettelogin, vorschlagposnummer1, ZusatzHerst;
    struct {
        tEEPlanTyp FensPlan, FasPlan;
        bool gueltig;
    } dimensioning;
    struct {
        bool gueltig, auto_, gleich, gleichobj, gleichoff;
    } fertnamen;
    // Set of tKFMArtikelKennzeichnung: bit n for the article marking n (1..6).
    uint8_t HideArticleAttributes;
    tTechVorFont defaultFont;
};

struct tTechVorMftGlas {
    double y0, y1, br;
};
struct tTechVorStatikGlasDialog {
    double abstand, hoehe, glasbreite, glashoehe, dicke1, dickei, dickem, dickea, szr, szr2;
    int32_t einfachglas, glasart1, glasarti, glasartm, glasarta;
    bool langeseite;
};
struct tTechVorStatikDialog {
    bool isprofile, ElementArtFas, langeseite;
    QString ixprofile, ixeinschub, emodulfreimat;
    int32_t emodulmat, traegertyp;
    double freiix, freiwx, freiiy, emodulfrei, glasdicke, riegelgewicht, klotzabstand, abstand,
        hoehe, laenge, feld1, feld2, mftlaenge;
    QVector<tTechVorMftGlas> mftglasl, mftglasr;
    QVector<double> mftlager;
};
struct tTechVorStatik {
    bool ohnequerkraft, ohneprofilstatik, ohneglasstatik, ohnebiegemoment, ohneauflager,
        ohneverschiebung, ohneWinddetails, etadetails;
    tTechVorStatikGlasDialog glasdialog;
    std::array<tTechVorStatikDialog, 2> dialog;
};

struct tTechVorProjektplan {
    int16_t AusgabeHM;
    tCidPosToVrMode PlatzierungText;
    bool InsHorCID, InsVerCID, GlasAbgerissen, IgnoreSettingsFromXML;
};

struct tTechVorStabkarten {
    bool ProfAuswahl, bearbList, gruppen, MultiPage, Index, AlleSeiten, NurEchteFNamen, gleich,
        gleichobj, gleichoff, FasMitIso, FasMitGlasDicht, FasMitMatPaket, FasMitTVerb,
        FasMitTVerbArtNr, FasKomplett, abgerissen, zusammengefasst, ohneachsreferenz, noHoleSizes,
        RiegelLichte, ohnebearb, mitbarcode, LaengenBemassEinfach;
    tStabkartenMassArt MassArt;
    tStabkartenAusgabe Ausgabe;
    int16_t AusgabeHM;
    TStabplanDarstellung Darstellung;
    int32_t FNamenLabels;
    float textsize, labelsize, barcodesize;
};

// One position-list panel of a Jobhall profile.
struct TTechVorPCListOption {
    int32_t SortOrder;
    bool Left;
    int32_t listIndex;
    bool Disabled, Visible;
};
constexpr int kPosListTypeCount = 20;
using TTechVorListOptArray =
    std::array<TTechVorPCListOption, kPosListTypeCount>;  // by TPoslistType

struct TProfileRecord {
    TTechVorListOptArray ListOptions;
    QString Name;
    bool Active;
};
using TProfileRecords = QVector<TProfileRecord>;

struct tTechVorPC {
    TFixedSide FixedInfoSide;
    TListLayout Layout;
    int32_t ScrollSpeed, Ansicht, width, height;
    bool ShowAllDimensioning, StdPosBeschreibung, UValue, ShowCreatedOn, ShowLastChange,
        ShowPosPreview, ShowNewPosLink, ShowNewTextPosLink, ShowNewMatPosLink, ShowView,
        OnlyPartialCW, ShowInsertionsSeperate, DontShowArt, DontShowSize, DontShowDescription,
        DontShowOberfl, DontShowSeries, PosOfferText, OfferTextWithPrices, PosComments, CalcPrice,
        OfferPrice, OfferTextsContinuously, ShowNewDoorPackLink, ShowNewBibPosLink,
        ShowDoorpackagesNo, ShowNewGridPosLink, ShowSegments;
    TProfileRecords Profiles;
};

struct tTechVorPV {
    bool ShowProjectPreview;
    int32_t Ansicht, ScrollSpeed, Height, Width;
    bool DontShowArt, DontShowSize, DontShowDescription, DontShowOberfl, DontShowSeries;
    std::array<int32_t, 3> areas;
};

struct TTechvorUserXml {
    int32_t language, stmlanguage;
    QString controlFont;
    tTechVorIUpdate IUpdate;
    TCETermsOfUseState CEDataTermsOfUseAcceptedState;
    TAnonymousCrashDataState SendAnonymousCrashData;
    struct {
        bool mitProfilSkizze, immerKomplettprofil, NeueFarbeNeueSeite, LetzterStabFixLen;
    } Beschichtung;
    struct {
        QVector<tTechVorReports> options;
        QVector<tTechVorReports> internaloptions;  // no key in the file
        TTechSortReportsArr SortOrder;
    } Reports;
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
        TNummernAufPosPlan NummernAufPosPlan;
        TStabplanAufWerk StabplanAufWerk;
    } werk;
    tTechVorKalk kalk;
    struct {
        int32_t LastZoom, printerIndex, printerIndexLabels;
        bool ZweiSeiten, ShowThumbs;
    } PrintPreview;
    struct {
        bool TitleBlockTransparent;
    } Print;
    tTechVorHM HM;
    struct {
        TQuorSendTyp Typ;
        bool NotFirstMitBest, MitBestaetigung;
        int32_t BestAnrede;
        QString BestName, BestVorname, BestEMail;
    } SendReport;
    struct {
        QString Vorgaben;
    } Cad2bmp;
    tTechVorCid cid;
    tTechVorEE ee;
    tTechVorStatik statik;
    tTechVorProjektplan Projektplan;
    struct {
        bool RespectOrientation;
    } CrossSectionPlan;
    tTechVorStabkarten Stabkarten;
    struct {
        int32_t typ;
        QString waehr, herst, fnbesch, fn;
    } febeschimport;
    struct {
        bool IgnoreDoorPackages, DoorpackagesInPiecelist, AllowButtJointIfPossible;
    } VCS;
    TMerovanColorStyle colorstyle;
    bool AlreadyLoggedIn;
    tTechVorPC pc;
    tTechVorPV pv;
    TWinIso2DSettings WinIso2D;
    TInchVersionEnum InchVersion;
    TInchWithFractionEnum InchWithFraction;
    bool HasSetAlternativeDefaultSorting, StmLanguageAutoSet;
};

// Reads a record from a document already open (the fuzz target and the reader use it).
// May read the global settings (GlobalSettingsLock after UserSettingsLock).
void ReadUserSettingsFromDocument(TQuorXMLNeu& doc, TTechvorUserXml& rec);

// The section paths whose attributes the key tables read ("" is the root), and the
// attribute names of one of them.
QStringList UserSettingsSections();
QStringList UserSettingsKeyNames(const QString& section);

// A panel place (index, left, disabled) of a position-list layout.
struct TPosListTypeInfo {
    int32_t Index;
    bool Left, Disabled;
    bool operator<(const TPosListTypeInfo& o) const {
        return std::tie(Index, Left, Disabled) < std::tie(o.Index, o.Left, o.Disabled);
    }
};
// The places already taken while one layout is read.
using TPosListTypeInfos = std::set<TPosListTypeInfo>;

// The panels of one profile from node (none: the screen's defaults). The second screen has
// its own defaults and fallback places.
void ReadPanelLayout(TQuorXMLNode* node, TTechVorListOptArray& options, bool secondScreen);
// Moves a free-standing panel (preview, position info, project image, installation place) to
// the first free place, or disables it when every place is taken; records the place.
void PlacePanel(TPoslistType type, TTechVorPCListOption& option, bool secondScreen,
                TPosListTypeInfos& places);

// Inch lengths / inch fractions: the user's choice, else the global presets or settings.
// Without a choice IsInchVersion reads "TVORGLB.DAT" (EFileAccessError when it cannot).
bool IsInchVersion(const TTechvorUserXml& user);
bool IsInchVersionOfUser();
bool IsInchWithFraction(const TTechvorUserXml& user);

// The shared user record (fkxml.cpp builds it on the first call under UserSettingsLock).
TTechvorUserXml* GetTechvorUserXml();
// The global settings' inch-fraction default ("Formatting/InchWithFraction"); reads the
// global record under GlobalSettingsLock.
bool GlobalInchWithFractionDefault();
// The program-wide inch-fraction default (true at start); the user reader sets it.
bool ProgramInchWithFractionDefault();
void SetProgramInchWithFractionDefault(bool value);

// The first active profile (index 0 / an empty profile when none is active).
int GetActiveProfileIndex(const tTechVorPC& pc);
void GetActiveProfile(const tTechVorPC& pc, TProfileRecord& profile);

// The module's end: frees the attribute names the panel reader keeps.
void FinalizeUserSettingsReader();
