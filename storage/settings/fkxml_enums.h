#pragma once
// The enumerations of the settings records, with the values the files store. Each has the
// width of the field that holds it, so a value reads and stays exactly as the file gives it.
// Enumerations whose names are plain words are scoped.

#include <cstdint>

#include "foundation/Basics.h"  // TMerovanColorStyle

// ---- Global settings ("FKGLB.XML") ---------------------------------------------------------

// AngebotOptionen UEberschriftAnzeigen.
enum TGlbXmlOfferOptionHeadlineFormat : int32_t {
    oofh_Umbruch,
    oofh_KeinUmbruch,
    oofh_Leerzeile,
    oofh_nichtAnzeigen,
    oofh_halbeLeerzeile
};
// Kostenart Zuordnung.
enum tStKostenArtZuord : int32_t {
    kaz_Element,
    kaz_Glas,
    kaz_Lohn,
    kaz_Netto,
    kaz_Kosten,
    kaz_Gewinn,
    kaz_VK,
    kaz_Montage,
    kaz_Paneel,
    kaz_glasMaterial,
    kaz_MC_VK
};
// Kalkulation Umlagekosten.
enum TGlbXmlKalkUmlageKosten : int32_t { uk_direkt, uk_subentries };
// Elementeingabe BemStyle; also the dimension style of the drawing records (one byte).
enum TBemassArt : uint8_t { bm_Kreise, bm_Pfeile, bm_Linien, bm_Ohne };
// Elementeingabe FensPlan, FasPlan (global and user).
enum tEEPlanTyp : int32_t {
    ept_undef,
    ept_rahmen,
    ept_achse,
    ept_maxfalz,
    ept_ansicht,
    ept_ansi,
    ept_ansa,
    ept_us
};
enum TEEPosBemassung : int32_t { epb_untenrechts, epb_obenlinks };
enum TEEGlasObjektId : int32_t { goi_deaktiv, goi_lfdnr, goi_unique };
enum tFestfeldEinfaedelungVorgabe : int32_t {
    fev_ohne,
    fev_immerlinks,
    fev_immerrechts,
    fev_vontuer_sonstlinks,
    fev_vontuer_sonstrechts
};
enum tGlasdarstellungOhneGlasMitGL : int32_t {
    gl_farbverlaufdunkel,
    gl_farbverlaufhell,
    gl_ohnefarbe
};
// SSO ssoendtype.
enum TSSOShutdownType : int32_t { sso_always_shutdown, sso_never_shutdown, sso_ask_shutdown };
// Audrucke.
enum tWerkMitRiegelStgBarcode : int32_t { wrb_ohne, wrb_prs, wrb_fpm };
enum tWerkMitZeiterfassungBarcode : int32_t {
    wzb_ohne,
    wzb_39auf10pos5,
    wzb_39auf5,
    wzb_39full,
    wzb_39Aauf2_4_Los
};
enum TProjektPlanIsoGlasBez : int32_t { pib_name, pib_info1, pib_info2, pib_kurzinfo };
enum TUWertausgabeFormat : int32_t { uwa_En, uwa_Uk, uwa_Ift, uwa_US };
// baz/settings BPlanArtSort, BPlanArtSort2.
enum tSortierungBegleitplan : int32_t {
    sbp_position,
    sbp_profilnummer,
    sbp_barcode,
    sbp_verwendung,
    sbp_laenge,
    sbp_wieausgabedatei
};
// XMLArticleExport FILTER.
enum TIntfcXMLActicleFilter : int32_t { ikef_all, ikef_system, ikef_own };
// OVU ArticleSortType.
enum TOVUArticleSortTypeOld : int32_t { ovusort_none, ovusort_number };
enum TDichtungsautomatTyp : int32_t { dat_ohne, dat_lemuth };
enum TEckPresseTyp : int32_t { ept_ohne, ept_EP424 };
// Mobile/Device appType.
enum class TAppType : int32_t { All, VadovuzAr, CalculationApp };
// WaremaConfigurator/Login Instance and Language.
enum class TApiInstance : int32_t { Local, Test, Live };
enum class TApiLanguage : int32_t { German, English, French };

// ---- User settings ("FKUSER.XML") ----------------------------------------------------------

enum class TCETermsOfUseState : uint8_t { Disabled, Accepted, DisabledByUser };
enum class TAnonymousCrashDataState : uint8_t {
    NotInitialized,
    Disabled,
    Accepted,
    DisabledWithConfirmation
};
// Werkauftrag.
enum TNummernAufPosPlan : int32_t { nap_alle, nap_keine, nap_grundglasflg };
enum TStabplanAufWerk : int32_t { saw_keine, saw_alle };
// SendReport Typ.
enum TQuorSendTyp : int32_t { s_none, s_mapi, s_ole };
// The root's InchVersion and InchWithFraction (true and false are words of the language).
enum class TInchVersionEnum : uint8_t { notDefined, Inch, mm };
enum class TInchWithFractionEnum : uint8_t { notDefined, True, False };
// Jobhall.
enum TFixedSide : int32_t { fs_left, fs_right };
enum TListLayout : int32_t { ll_layout1, ll_layout2, ll_layout3 };
// Cid UebergabeACAD.
enum TUebergabeACAD : int32_t { uacad_neuezeichnung, uacad_block };
// Projektplan PlatzierungText.
enum tCidPosToVrMode : int32_t { pvm_invalid, pvm_std, pvm_right, pvm_below };
// Stabkarten.
enum tStabkartenMassArt : int32_t { sma_anschlag, sma_einfuege, sma_kette, sma_poskote, sma_ohne };
enum tStabkartenAusgabe : int32_t { ska_cad, ska_dxf, ska_autocad, ska_drucken, ska_result };
enum TStabplanDarstellung : int32_t {
    sd_4seiten,
    sd_4seitenNurMitBearb,
    sd_2seiten,
    sd_2seiten1Querschnitt
};
// Elementeingabe.
enum class TInfoWindowPosition : int32_t {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    ShowInStatusBar
};
enum tEingabeEEAnsA : int32_t { eee_innen, eee_aussen, eee_fasa_fensi };
enum TVorgabeGlasHand : uint8_t { vgh_PreisStk, vgh_PreisFlaeche };
// The article markings (the article records keep one; Elementeingabe ArticleAttribute1..6
// hides them).
enum tKFMArtikelKennzeichnung : uint8_t {
    ak_undefiniert,
    ak_reparaturartikel,
    ak_auslaufartikel,
    ak_aufanfrage,
    ak_sonderbestellung,
    ak_keineLagerware,
    ak_reaktivierterArtikel,
};
