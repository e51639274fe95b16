/*
 * Fills a TTechvorUserXml from the user settings document. Most of the work is done by key tables
 * that pair an attribute name with a record member and two fallback numbers; the reader runs the
 * root table, then the plain sections, and afterwards the steps that a table cannot express, such
 * as counted arrays, sets, panel places and corrections. Those later steps build on values the
 * tables have already stored, so their order matters. The same tables supply the published lists
 * of sections and key names, and the panel table is shared between threads under a lock until it
 * is released.
 */
#include "storage/settings/fkuser.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace {
using U = TTechvorUserXml;

// Process-wide values that decide defaults of the element input; nothing in this system
// changes them from their starting values.
constexpr int32_t ProgramVariantCode = 0;
constexpr bool LocalizedVersion = false;

// The counted arrays of the structural analysis hold a few glass spans and bearings; the bound
// keeps a damaged count from exhausting memory.
constexpr int32_t kMaxStatikEntries = 1000;

// The two numbers at the end of an entry are fallbacks: the first applies when the element exists
// without the attribute, the second when the element itself is missing. For the root both agree,
// so CurrentColorStyle is 7 either way and the other numbers are 0.
const std::vector<TKey<U>>& UserRootKeys() {
    static const std::vector<TKey<U>> keys = {
        KEY(U, Bool, "HasDeactivatedV7Reports", r.HasSetAlternativeDefaultSorting, 0, 0),
        KEY(U, Int, "Language", r.language, 0, 0),
        KEY(U, Int, "StmLanguage", r.stmlanguage, 0, 0),
        KEY(U, Byte, "InchVersion", r.InchVersion, 0, 0),
        KEY(U, Byte, "InchWithFraction", r.InchWithFraction, 0, 0),
        KEY(U, Bool, "StmLanguageAutoSet", r.StmLanguageAutoSet, 0, 0),
        KEY(U, Byte, "CurrentColorStyle", r.colorstyle, 7, 7),
        KEY(U, Text, "ControlFont", r.controlFont, 0, 0),
        KEY(U, Byte, "CEDataTermsOfUseAcceptedState", r.CEDataTermsOfUseAcceptedState, 0, 0),
        KEY(U, Byte, "SendAnonymousCrashData", r.SendAnonymousCrashData, 0, 0),
    };
    return keys;
}

using TSectionTables = std::vector<std::pair<QString, std::vector<TKey<U>>>>;

// The sections whose keys go straight into the record: path, then its keys with their
// defaults when the element exists and their values when it is missing.
const TSectionTables& PlainSections() {
    // Built once, on the first call, and then shared; the language guarantees that concurrent
    // first calls wait for the initialisation. The order of the entries is both the order of
    // reading and the order in which UserSettingsSections publishes the paths.
    static const TSectionTables sections = [] {
        TSectionTables s;
        s.push_back(
            {"IUpdate",
             {
                 KEY(U, Bool, "Accept", r.IUpdate.Accept, 0, 0),
                 KEY(U, Bool, "AutoCheck", r.IUpdate.AutoCheck, 0, 0),
                 KEY(U, DateTime, "NextCheck", r.IUpdate.NextCheck, 0, 0),
                 KEY(U, DateTime, "NextActivationCheck", r.IUpdate.NextActivationCheck, 0, 0),
             }});
        // Both printer indices fall back to -1, which keeps "nothing stored" apart from a stored
        // index 0. The thumbnail flag of the same element is left out because the file holds it
        // negated; ReadUserSettingsFromDocument reads it through PrintPreviewFlagKeys.
        s.push_back(
            {"PrintPreview",
             {
                 KEY(U, Int, "LastZoom", r.PrintPreview.LastZoom, 0, 0),
                 KEY(U, Int, "PrinterIndex", r.PrintPreview.printerIndex, -1, -1),
                 KEY(U, Int, "PrinterIndexLabels", r.PrintPreview.printerIndexLabels, -1, -1),
                 KEY(U, Bool, "ZweiSeiten", r.PrintPreview.ZweiSeiten, 0, 0),
             }});
        // The fallbacks differ on purpose of the two cases: a Print element without the attribute
        // gives false, no Print element at all gives true.
        s.push_back({"Print",
                     {KEY(U, Bool, "TitleBlockTransparent", r.Print.TitleBlockTransparent, 0, 1)}});
        // MitBestaetigung is not final here. ReadUserSettingsFromDocument sets it to true
        // afterwards as long as NotFirstMitBest is false, so the stored value counts only once
        // that flag is set.
        s.push_back({"SendReport",
                     {
                         KEY(U, Int, "Typ", r.SendReport.Typ, 0, 0),
                         KEY(U, Int, "Anrede", r.SendReport.BestAnrede, 0, 0),
                         KEY(U, Text, "BestName", r.SendReport.BestName, 0, 0),
                         KEY(U, Text, "BestVorname", r.SendReport.BestVorname, 0, 0),
                         KEY(U, Text, "BestEMail", r.SendReport.BestEMail, 0, 0),
                         KEY(U, Bool, "NotFirstMitBest", r.SendReport.NotFirstMitBest, 0, 0),
                         KEY(U, Bool, "MitBestaetigung", r.SendReport.MitBestaetigung, 0, 0),
                     }});
        // A missing WinIso2D takes the thermal defaults afterwards; inside an existing one a
        // missing child leaves its part at 0.
        s.push_back(
            {"WinIso2D/Graphics",
             {
                 KEY(U, Bool, "CreateIsothermals", r.WinIso2D.Graphics.CreateIsothermals, 0, 0),
                 KEY(U, Bool, "CreateMaterialfields", r.WinIso2D.Graphics.CreateMaterialfields, 0,
                     0),
                 KEY(U, Bool, "CreateTemperaturefields",
                     r.WinIso2D.Graphics.CreateTemperaturefields, 0, 0),
                 KEY(U, Bool, "CreateHeatflowfields", r.WinIso2D.Graphics.CreateHeatflowfields, 0,
                     0),
             }});
        s.push_back({"WinIso2D/Temperatures",
                     {
                         KEY(U, Int, "Outside", r.WinIso2D.Temperatures.Outside, 0, 0),
                         KEY(U, Int, "Inside", r.WinIso2D.Temperatures.Inside, 0, 0),
                     }});
        s.push_back({"WinIso2D/UValue",
                     {KEY(U, Bool, "TakeOverUfValue", r.WinIso2D.UValue.TakeOverUfValue, 0, 0)}});
        s.push_back(
            {"Beschichtung",
             {
                 KEY(U, Bool, "mitProfilSkizze", r.Beschichtung.mitProfilSkizze, 0, 0),
                 KEY(U, Bool, "immerKomplettprofil", r.Beschichtung.immerKomplettprofil, 0, 0),
                 KEY(U, Bool, "NeueFarbeNeueSeite", r.Beschichtung.NeueFarbeNeueSeite, 0, 0),
                 KEY(U, Bool, "letzterStabFixLen", r.Beschichtung.LetzterStabFixLen, 0, 0),
             }});
        s.push_back({"Zeiten",
                     {
                         KEY(U, Bool, "mitKosten", r.Zeiten.mitKosten, 0, 0),
                         KEY(U, Byte, "sortBy", r.Zeiten.SortBy, 0, 0),
                     }});
        s.push_back({"Verbindungsliste",
                     {KEY(U, Bool, "mitProfilSkizze", r.VerbListe.mitProfilSkizze, 0, 0)}});
        s.push_back({"Bestellung",
                     {
                         KEY(U, Bool, "mitProfilSkizze", r.Bestellung.mitProfilSkizze, 0, 0),
                         KEY(U, Bool, "mitZubehoerSkizze", r.Bestellung.mitZubehoerSkizze, 0, 0),
                         KEY(U, Bool, "mitLagerSkizze", r.Bestellung.mitLagerSkizze, 0, 0),
                         KEY(U, Bool, "mitBeschlagSkizze", r.Bestellung.mitBeschlagSkizze, 0, 0),
                     }});
        s.push_back({"Werkauftrag",
                     {
                         KEY(U, Byte, "WerkAHTyp", r.werk.WerkAHTyp, 0, 0),
                         KEY(U, Int, "NummernAufPosplan", r.werk.NummernAufPosPlan, 0, 0),
                         KEY(U, Int, "StabplanAufWerk", r.werk.StabplanAufWerk, 0, 0),
                     }});
        s.push_back({"Cad2Bmp", {KEY(U, Text, "vorgaben", r.Cad2bmp.Vorgaben, 0, 0)}});
        s.push_back(
            {"CrossSectionPlan",
             {KEY(U, Bool, "RespectOrientation", r.CrossSectionPlan.RespectOrientation, 0, 0)}});
        s.push_back({"FebeschImport",
                     {
                         KEY(U, Int, "typ", r.febeschimport.typ, 0, 0),
                         KEY(U, Text, "fn", r.febeschimport.fn, 0, 0),
                         KEY(U, Text, "fnbesch", r.febeschimport.fnbesch, 0, 0),
                         KEY(U, Text, "herst", r.febeschimport.herst, 0, 0),
                         KEY(U, Text, "waehr", r.febeschimport.waehr, 0, 0),
                     }});
        s.push_back(
            {"VCS",
             {
                 KEY(U, Bool, "IgnoreDoorPackages", r.VCS.IgnoreDoorPackages, 0, 0),
                 KEY(U, Bool, "DoorpackagesInPiecelist", r.VCS.DoorpackagesInPiecelist, 0, 0),
                 KEY(U, Bool, "AllowButtJointIfPossible", r.VCS.AllowButtJointIfPossible, 0, 0),
             }});
        // ProfilBestProFarbe is the one entry here with two different fallbacks: true inside an
        // existing Kalkulation, false without one. The projectremark text is stored at full length
        // first and cut to 255 characters after the sections are done.
        s.push_back(
            {"Kalkulation",
             {
                 KEY(U, Int, "profilbestmitpreis", r.kalk.ProfilBestMitPreis, 0, 0),
                 KEY(U, Int, "obermitpreis", r.kalk.OberMitPreis, 0, 0),
                 KEY(U, Int, "wppageview", r.kalk.WPPageView, 0, 0),
                 KEY(U, Int16, "AluRahmenMass", r.kalk.AluRahmenMass, 0, 0),
                 KEY(U, Int16, "SchwZeigen", r.kalk.SchwZeigen, 0, 0),
                 KEY(U, Int16, "AngeLayout", r.kalk.AngeLayout, 0, 0),
                 KEY(U, Int16, "uwart", r.kalk.uwart, 0, 0),
                 KEY(U, Int16, "pdfoption", r.kalk.PDFOption, 0, 0),
                 KEY(U, Bool, "uwmitverlust", r.kalk.uwmitverlust, 0, 0),
                 KEY(U, Bool, "VerbListMitUsedLen", r.kalk.VerbListMitUsedLen, 0, 0),
                 KEY(U, Bool, "AluRahmenZeichnungEinzeln", r.kalk.AluRahmenZeichnungEinzeln, 0, 0),
                 KEY(U, Bool, "MatAnaMitGlas", r.kalk.MatAnaMitGlas, 0, 0),
                 KEY(U, Bool, "MatAnaProLieferant", r.kalk.MatAnaProLieferant, 0, 0),
                 KEY(U, Bool, "zuschnittohnepos", r.kalk.zuschnittohnepos, 0, 0),
                 KEY(U, Bool, "MatAnaOhneBenoetigt", r.kalk.MatAnaOhneBenoetigt, 0, 0),
                 KEY(U, Bool, "ProfilBestMitUsedLen", r.kalk.ProfilBestMitUsedLen, 0, 0),
                 KEY(U, Bool, "ProfilBestMitSerie", r.kalk.ProfilBestMitSerie, 0, 0),
                 KEY(U, Bool, "ProfilBestProFarbe", r.kalk.ProfilBestProFarbe, 1, 0),
                 KEY(U, Bool, "LagerBestellenAusblenden", r.kalk.LagerBestellenAusblenden, 0, 0),
                 KEY(U, Bool, "SeitenwechselNeuesGlas", r.kalk.SeitenwechselNeuesGlas, 0, 0),
                 KEY(U, Bool, "OhneGlasAusblenden", r.kalk.OhneGlasAusblenden, 0, 0),
                 KEY(U, Bool, "AuchAlternPos", r.kalk.AuchAlternPos, 0, 0),
                 KEY(U, Bool, "LvPosAlsKurzbeschr", r.kalk.LvPosAlsKurzbeschr, 0, 0),
                 KEY(U, Bool, "AngeNurGesamtPreis", r.kalk.AngeNurGesamtPreis, 0, 0),
                 KEY(U, Bool, "KalkMitZubeOpti", r.kalk.KalkMitZubeOpti, 0, 0),
                 KEY(U, Bool, "Echtfarben", r.kalk.Echtfarben, 0, 0),
                 KEY(U, Bool, "OptiMulti", r.kalk.__OptiMulti, 0, 0),
                 KEY(U, Bool, "posplanmitserie", r.kalk.posplanmitserie, 0, 0),
                 KEY(U, Bool, "posplanmitober", r.kalk.posplanmitober, 0, 0),
                 KEY(U, Bool, "posplanmitflaeche", r.kalk.posplanmitflaeche, 0, 0),
                 KEY(U, Bool, "posplanmitsummary", r.kalk.posplanmitsummary, 0, 0),
                 KEY(U, Bool, "posplanmitumfang", r.kalk.posplanmitumfang, 0, 0),
                 KEY(U, Bool, "posplanmitrahmen", r.kalk.posplanmitrahmen, 0, 0),
                 KEY(U, Bool, "posplanglname", r.kalk.posplanglname, 0, 0),
                 KEY(U, Bool, "posplanglaufbau", r.kalk.posplanglaufbau, 0, 0),
                 KEY(U, Bool, "posplanNeueSeite", r.kalk.posplanNeueSeite, 0, 0),
                 KEY(U, Bool, "AusblendeInfo", r.kalk.AusblendeInfo, 0, 0),
                 KEY(U, Byte, "fPosPlanRoundFraction", r.kalk.fPosPlanRoundFraction, 0, 0),
                 KEY(U, DateTime, "deliverydate", r.kalk.DeliveryDate, 0, 0),
                 KEY(U, Text, "projectremark", r.kalk.ProjectRemark, 0, 0),
             }});
        // The buttons 1..count are read after the count.
        s.push_back(
            {"HM",
             {
                 KEY(U, Bool, "ObjLibFullExpand", r.HM.ObjLibFullExpand, 0, 0),
                 KEY(U, Bool, "DontShowButtonsConverted", r.HM.DontShowButtonsConverted, 0, 0),
                 KEY(U, Byte, "PoslisteStyle", r.HM.PoslisteStyle, 0, 0),
                 KEY(U, Int, "Ansicht", r.HM.PoslisteAnsicht, 0, 0),
                 KEY(U, Int, "count", r.HM.DontShowButtons.count, 0, 0),
             }});
        // printglas, printbeschlag and printdichtung are on when Cid is missing but off when Cid
        // exists without them. Writing a Cid element with a single unrelated attribute therefore
        // turns the three off on the next read, unless they are written too.
        s.push_back({"Cid",
                     {
                         KEY(U, Int, "UebergabeACAD", r.cid.UebergabeACAD, 0, 0),
                         KEY(U, Int, "LastAction", r.cid.LastAction, 0, 0),
                         KEY(U, Text, "Blockname", r.cid.Blockname, 0, 0),
                         KEY(U, Text, "bemstilacad", r.cid.bemstilacad, 0, 0),
                         KEY(U, Text, "bemstilacadfile", r.cid.bemstilacadfile, 0, 0),
                         KEY(U, Bool, "Auftragsnummer", r.cid.Auftragsnummer, 0, 0),
                         KEY(U, Bool, "Angebotsnummer", r.cid.Angebotsnummer, 0, 0),
                         KEY(U, Bool, "lfdnr", r.cid.lfdnr, 0, 0),
                         KEY(U, Bool, "lfdnrsub", r.cid.lfdnrsub, 0, 0),
                         KEY(U, Bool, "ShowAllProfileLabels", r.cid.ShowAllProfileLabels, 0, 0),
                         KEY(U, Bool, "DisplayAllViews", r.cid.DisplayAllViews, 0, 0),
                         KEY(U, Bool, "lfdnreins", r.cid.lfdnreins, 0, 0),
                         KEY(U, Bool, "tverb", r.cid.tverb, 0, 0),
                         KEY(U, Bool, "AutoNum", r.cid.autonum, 0, 0),
                         KEY(U, Bool, "askrotate", r.cid.askrotate, 0, 0),
                         KEY(U, Bool, "askscale", r.cid.askscale, 0, 0),
                         KEY(U, Bool, "printglas", r.cid.printglas, 0, 1),
                         KEY(U, Bool, "printbeschlag", r.cid.printbeschlag, 0, 1),
                         KEY(U, Bool, "printdichtung", r.cid.printdichtung, 0, 1),
                         KEY(U, Bool, "bemohnewandan", r.cid.bemohnewandan, 0, 0),
                         KEY(U, Bool, "bemohnetuerbesch", r.cid.bemohnetuerbesch, 0, 0),
                         KEY(U, Bool, "zusbeschmitartnr", r.cid.zusbeschmitartnr, 0, 0),
                         KEY(U, Bool, "bemanprof", r.cid.bemanprof, 0, 0),
                         KEY(U, Bool, "ohnetuerbesch", r.cid.ohnetuerbesch, 0, 0),
                         KEY(U, Bool, "glasohnestrich", r.cid.glasohnestrich, 0, 0),
                         KEY(U, Bool, "griffh", r.cid.griffh, 0, 0),
                         KEY(U, Bool, "VerticalSectionPositionRight_ViewDirectionLeft",
                             r.cid.VerRightViewDirLeft, 0, 0),
                         KEY(U, Bool, "Show_Insertion_Information_Labels",
                             r.cid.ShowInsertionInformation, 0, 0),
                         KEY(U, Bool, "ExportOpeningIndicationSymbols",
                             r.cid.ExportOpeningIndicationSymbols, 0, 0),
                         KEY(U, Bool, "NotShowFixedGlazing", r.cid.NotShowFixedGlazing, 0, 0),
                         KEY(U, Sing, "rotate", r.cid.rotate, 0, 0),
                         KEY(U, Sing, "scale", r.cid.scale, 0, 0),
                         KEY(U, Sing, "artnrgroesse", r.cid.artnrgroesse, 0, 0),
                         KEY(U, Sing, "labelgroesse", r.cid.labelgroesse, 0, 0),
                         KEY(U, Sing, "standfloeffnung", r.cid.StandflOeffnung, 0, 0),
                         KEY(U, Sing, "AbstandSchnitt", r.cid.AbstandSchnitt, 0, 0),
                         KEY(U, Sing, "DimSizeView", r.cid.DimSizeView, 0, 0),
                     }});
        s.push_back(
            {"Projektplan",
             {
                 KEY(U, Int16, "AusgabeHM", r.Projektplan.AusgabeHM, 0, 0),
                 KEY(U, Int, "PlatzierungText", r.Projektplan.PlatzierungText, 0, 0),
                 KEY(U, Bool, "InsHorCID", r.Projektplan.InsHorCID, 0, 0),
                 KEY(U, Bool, "InsVerCID", r.Projektplan.InsVerCID, 0, 0),
                 KEY(U, Bool, "GlasAbgerissen", r.Projektplan.GlasAbgerissen, 0, 0),
                 KEY(U, Bool, "IgnoreSettingsFromXML", r.Projektplan.IgnoreSettingsFromXML, 0, 0),
             }});
        s.push_back(
            {"Stabkarten",
             {
                 KEY(U, Bool, "ProfAuswahl", r.Stabkarten.ProfAuswahl, 0, 0),
                 KEY(U, Bool, "bearbList", r.Stabkarten.bearbList, 0, 0),
                 KEY(U, Bool, "gruppen", r.Stabkarten.gruppen, 0, 0),
                 KEY(U, Bool, "Multipage", r.Stabkarten.MultiPage, 0, 0),
                 KEY(U, Bool, "Index", r.Stabkarten.Index, 0, 0),
                 KEY(U, Bool, "AlleSeiten", r.Stabkarten.AlleSeiten, 0, 0),
                 KEY(U, Bool, "NurEchteFNamen", r.Stabkarten.NurEchteFNamen, 0, 0),
                 KEY(U, Bool, "gleich", r.Stabkarten.gleich, 0, 0),
                 KEY(U, Bool, "gleichobj", r.Stabkarten.gleichobj, 0, 0),
                 KEY(U, Bool, "gleichoff", r.Stabkarten.gleichoff, 0, 0),
                 KEY(U, Bool, "FasMitIso", r.Stabkarten.FasMitIso, 0, 0),
                 KEY(U, Bool, "FasMitGlasDicht", r.Stabkarten.FasMitGlasDicht, 0, 0),
                 KEY(U, Bool, "FasMitMatPaket", r.Stabkarten.FasMitMatPaket, 0, 0),
                 KEY(U, Bool, "FasMitTVerb", r.Stabkarten.FasMitTVerb, 0, 0),
                 KEY(U, Bool, "FasMitTVerbArtNr", r.Stabkarten.FasMitTVerbArtNr, 0, 0),
                 KEY(U, Bool, "FasKomplett", r.Stabkarten.FasKomplett, 0, 0),
                 KEY(U, Bool, "abgerissen", r.Stabkarten.abgerissen, 0, 0),
                 KEY(U, Bool, "zusammengefasst", r.Stabkarten.zusammengefasst, 0, 0),
                 KEY(U, Bool, "ohneachsreferenz", r.Stabkarten.ohneachsreferenz, 0, 0),
                 KEY(U, Bool, "noHoleSizes", r.Stabkarten.noHoleSizes, 0, 0),
                 KEY(U, Bool, "RiegelLichte", r.Stabkarten.RiegelLichte, 0, 0),
                 KEY(U, Bool, "ohnebearb", r.Stabkarten.ohnebearb, 0, 0),
                 KEY(U, Bool, "mitbarcode", r.Stabkarten.mitbarcode, 0, 0),
                 KEY(U, Bool, "LaengenBemassEinfach", r.Stabkarten.LaengenBemassEinfach, 0, 0),
                 KEY(U, Int, "MassArt", r.Stabkarten.MassArt, 0, 0),
                 KEY(U, Int, "Ausgabe", r.Stabkarten.Ausgabe, 0, 0),
                 KEY(U, Int16, "AusgabeHM", r.Stabkarten.AusgabeHM, 0, 0),
                 KEY(U, Int, "Darstellung", r.Stabkarten.Darstellung, 0, 0),
                 KEY(U, Int, "FNamenLabels", r.Stabkarten.FNamenLabels, 0, 0),
                 KEY(U, Sing, "textsize", r.Stabkarten.textsize, 0, 0),
                 KEY(U, Sing, "labelsize", r.Stabkarten.labelsize, 0, 0),
                 KEY(U, Sing, "barcodesize", r.Stabkarten.barcodesize, 0, 0),
             }});
        // Holds just the switches that are attributes of Statik itself. Its children glasdialog,
        // dialog0 and dialog1 have their own records and, for the dialogs, counted arrays, so
        // ReadStatik handles them.
        s.push_back({"Statik",
                     {
                         KEY(U, Bool, "ohnequerkraft", r.statik.ohnequerkraft, 0, 0),
                         KEY(U, Bool, "ohneprofilstatik", r.statik.ohneprofilstatik, 0, 0),
                         KEY(U, Bool, "ohneglasstatik", r.statik.ohneglasstatik, 0, 0),
                         KEY(U, Bool, "ohnebiegemoment", r.statik.ohnebiegemoment, 0, 0),
                         KEY(U, Bool, "ohneauflager", r.statik.ohneauflager, 0, 0),
                         KEY(U, Bool, "ohneverschiebung", r.statik.ohneverschiebung, 0, 0),
                         KEY(U, Bool, "ohneWinddetails", r.statik.ohneWinddetails, 0, 0),
                         KEY(U, Bool, "etadetails", r.statik.etadetails, 0, 0),
                     }});
        // The path names a child inside Elementeingabe and is resolved by ByPath. FensPlan and
        // FasPlan are 1 when this child exists without them and 0 when it is missing.
        s.push_back({"Elementeingabe/Bemassung",
                     {
                         KEY(U, Int, "FensPlan", r.ee.dimensioning.FensPlan, 1, 0),
                         KEY(U, Int, "FasPlan", r.ee.dimensioning.FasPlan, 1, 0),
                         KEY(U, Bool, "gueltig", r.ee.dimensioning.gueltig, 0, 0),
                     }});
        s.push_back({"Elementeingabe/Fertigungsnamen",
                     {
                         KEY(U, Bool, "gueltig", r.ee.fertnamen.gueltig, 0, 0),
                         KEY(U, Bool, "auto", r.ee.fertnamen.auto_, 0, 0),
                         KEY(U, Bool, "gleich", r.ee.fertnamen.gleich, 0, 0),
                         KEY(U, Bool, "gleichobj", r.ee.fertnamen.gleichobj, 0, 0),
                         KEY(U, Bool, "gleichoff", r.ee.fertnamen.gleichoff, 0, 0),
                     }});
        // Inside an existing element input without this child the colour is "no colour"; a
        // missing element input clears the font afterwards.
        s.push_back({"Elementeingabe/StandardFont",
                     {
                         KEY(U, Text, "Family", r.ee.defaultFont.Name, 0, 0),
                         KEY(U, Int, "Size", r.ee.defaultFont.Size, 0, 0),
                         KEY(U, Int, "Color", r.ee.defaultFont.Color, 0, kNoColour),
                     }});
        // Heights, widths and scroll speeds of 0 or below are replaced afterwards.
        s.push_back({"Jobhall",
                     {
                         KEY(U, Int, "PosPrevHeight", r.pc.height, 150, 150),
                         KEY(U, Int, "PosPrevWidth", r.pc.width, 150, 150),
                         KEY(U, Int, "ScrollSpeed", r.pc.ScrollSpeed, 15, 15),
                         KEY(U, Int, "View", r.pc.Ansicht, 0, 0),
                         KEY(U, Int, "Layout", r.pc.Layout, 0, 0),
                         KEY(U, Int, "FixedInfoSide", r.pc.FixedInfoSide, 0, 0),
                         KEY(U, Bool, "AlreadyLoggedIn", r.AlreadyLoggedIn, 1, 0),
                         KEY(U, Bool, "ShowAllDimensioning", r.pc.ShowAllDimensioning, 1, 1),
                         KEY(U, Bool, "StdPosBeschreibung", r.pc.StdPosBeschreibung, 1, 1),
                         KEY(U, Bool, "UValue", r.pc.UValue, 1, 1),
                         KEY(U, Bool, "ShowCreatedOn", r.pc.ShowCreatedOn, 1, 1),
                         KEY(U, Bool, "ShowLastChange", r.pc.ShowLastChange, 1, 1),
                         KEY(U, Bool, "ShowPosPreview", r.pc.ShowPosPreview, 1, 1),
                         KEY(U, Bool, "ShowNewPosLink", r.pc.ShowNewPosLink, 1, 1),
                         KEY(U, Bool, "ShowNewTextPosLink", r.pc.ShowNewTextPosLink, 1, 1),
                         KEY(U, Bool, "ShowNewMatPosLink", r.pc.ShowNewMatPosLink, 1, 1),
                         KEY(U, Bool, "ShowView", r.pc.ShowView, 1, 1),
                         KEY(U, Bool, "OnlyPartialCW", r.pc.OnlyPartialCW, 1, 0),
                         KEY(U, Bool, "ShowInsertionsSeperate", r.pc.ShowInsertionsSeperate, 0, 0),
                         KEY(U, Bool, "DontShowArt", r.pc.DontShowArt, 0, 0),
                         KEY(U, Bool, "DontShowSize", r.pc.DontShowSize, 0, 0),
                         KEY(U, Bool, "DontShowDescription", r.pc.DontShowDescription, 0, 0),
                         KEY(U, Bool, "DontShowOberfl", r.pc.DontShowOberfl, 0, 0),
                         KEY(U, Bool, "DontShowSeries", r.pc.DontShowSeries, 0, 0),
                         KEY(U, Bool, "PosOfferText", r.pc.PosOfferText, 0, 0),
                         KEY(U, Bool, "OfferTextWithPrices", r.pc.OfferTextWithPrices, 0, 0),
                         KEY(U, Bool, "PosComments", r.pc.PosComments, 0, 0),
                         KEY(U, Bool, "CalcPrice", r.pc.CalcPrice, 0, 0),
                         KEY(U, Bool, "OfferPrice", r.pc.OfferPrice, 0, 0),
                         KEY(U, Bool, "OfferTextsContinuously", r.pc.OfferTextsContinuously, 0, 0),
                         KEY(U, Bool, "ShowNewDoorPackLink", r.pc.ShowNewDoorPackLink, 0, 0),
                         KEY(U, Bool, "ShowNewBibPosLink", r.pc.ShowNewBibPosLink, 0, 0),
                         KEY(U, Bool, "ShowDoorpackagesNo", r.pc.ShowDoorpackagesNo, 0, 0),
                         KEY(U, Bool, "ShowNewGridPosLink", r.pc.ShowNewGridPosLink, 0, 0),
                         KEY(U, Bool, "ShowSegments", r.pc.ShowSegments, 0, 0),
                     }});
        // An existing element without sizes gives 200 by 200 and a scroll speed of 12, a missing
        // one 150 by 150 and 15. Stored values of 0 or below are replaced later, and that step
        // uses the numbers of the existing element.
        s.push_back({"ProjectManagement",
                     {
                         KEY(U, Int, "View", r.pv.Ansicht, 0, 0),
                         KEY(U, Bool, "ShowProjectPreview", r.pv.ShowProjectPreview, 1, 1),
                         KEY(U, Bool, "DontShowArt", r.pv.DontShowArt, 0, 0),
                         KEY(U, Bool, "DontShowSize", r.pv.DontShowSize, 0, 0),
                         KEY(U, Bool, "DontShowDescription", r.pv.DontShowDescription, 0, 0),
                         KEY(U, Bool, "DontShowOberfl", r.pv.DontShowOberfl, 0, 0),
                         KEY(U, Bool, "DontShowSeries", r.pv.DontShowSeries, 0, 0),
                         KEY(U, Int, "PosPrevHeight", r.pv.Height, 200, 150),
                         KEY(U, Int, "PosPrevWidth", r.pv.Width, 200, 150),
                         KEY(U, Int, "ScrollSpeed", r.pv.ScrollSpeed, 12, 15),
                     }});
        // Without its element, area i gets sort order i, so the three areas keep the order 0, 1,
        // 2. An existing area element without SortOrder gets 0 instead.
        for (int i = 0; i < 3; ++i)
            s.push_back({"ProjectManagement/Area" + QString::number(i),
                         {KEYN(U, Int, "SortOrder", r.pv.areas[i], 0, double(i))}});
        return s;
    }();
    return sections;
}

// Element input: some defaults follow the program's language and variant.
std::vector<TKey<U>> UserElementeingabeKeys() {
    // The table is built anew on each call because this value depends on ProgramLanguage; a static
    // table would keep the language of the first call. The comparison becomes 1.0 or 0.0, the form
    // in which the entries below take their fallbacks.
    const double energyLabel = ProgramLanguage == lg_Deutsch;
    // With the variant code at 0 both this and the next comparison give 1. AskForHistoryComment is
    // then true inside an existing element but false without one, since its second fallback is a
    // fixed 0, while IgnoreVentSizeWarning is true in both cases.
    const double askHistory = ProgramVariantCode != 21;
    const double ignoreVentSize = ProgramVariantCode != 33;
    const double mountingHoles = LocalizedVersion;
    // Several fallbacks depend on whether Elementeingabe exists: showglascolored gives 1 with the
    // element and 0 without it, SectionHintDelay 0 and 2, VorgabeGlasHand 0 and 1. ZusatzHerst
    // carries a single text fallback, one blank, and ReadElementeingabe sets the same blank when
    // the element is missing.
    return {
        KEY(U, Bool, "GlEinMitLabels", r.ee.GlEinMitLabels, 0, 0),
        KEY(U, Bool, "ShowMatPackdata", r.ee.ShowMatPackdata, 0, 0),
        KEY(U, Bool, "ShowMessages", r.ee.ShowMessages, 0, 0),
        KEY(U, Bool, "OnlySelectedProfiles", r.ee.OnlySelectedProfiles, 0, 0),
        KEY(U, Bool, "HKotenInM", r.ee.HKotenInM, 0, 0),
        KEY(U, Bool, "OberkanteRiegelTeilhoehen", r.ee.OberkanteRiegelTeilhoehen, 0, 0),
        KEY(U, Bool, "ZusprofNotAuto", r.ee.ZusprofNotAuto, 0, 0),
        KEY(U, Bool, "HerstbezNachSerie", r.ee.HerstbezNachSerie, 0, 0),
        KEY(U, Bool, "ESGWarnung", r.ee.ESGWarnung, 0, 0),
        KEY(U, Bool, "StorefrontSizeWarnung", r.ee.StorefrontSizeWarnung, 0, 0),
        KEY(U, Bool, "quicklib", r.ee.quicklib, 0, 0),
        KEY(U, Bool, "showprofilcol", r.ee.showprofilcol, 0, 0),
        KEY(U, Bool, "showvertsection", r.ee.showvertsection, 0, 0),
        KEY(U, Bool, "showhorzsection", r.ee.showhorzsection, 0, 0),
        KEY(U, Bool, "showsectionGlasAbgerissen", r.ee.showsectionGlasAbgerissen, 0, 0),
        KEY(U, Bool, "showsectionWithDim", r.ee.showsectionWithDim, 0, 0),
        KEY(U, Bool, "showglascol", r.ee.showglascol, 0, 0),
        KEY(U, Bool, "showrulers", r.ee.showrulers, 0, 0),
        KEY(U, Bool, "showpaneltoolbars", r.ee.showpaneltoolbars, 0, 0),
        KEY(U, Bool, "showrulers_baz", r.ee.showrulers_baz, 0, 0),
        KEY(U, Bool, "showpaneltoolbars_baz", r.ee.showpaneltoolbars_baz, 0, 0),
        KEY(U, Bool, "showbiegemoment", r.ee.showbiegemoment, 0, 0),
        KEY(U, Bool, "showbiegelinie", r.ee.showbiegelinie, 0, 0),
        KEY(U, Bool, "showquerkraftlinie", r.ee.showquerkraftlinie, 0, 0),
        KEY(U, Bool, "dontshowprofilnr", r.ee.dontshowprofilnr, 0, 0),
        KEY(U, Bool, "dontshowhelplines", r.ee.dontshowhelplines, 0, 0),
        KEY(U, Bool, "dontshowdooropening", r.ee.dontshowdooropening, 0, 0),
        KEY(U, Bool, "MassTypeEEMM", r.ee.EinheitEEMM, 0, 0),
        KEY(U, Bool, "verticaldimfrombottom", r.ee.verticaldimfrombottom, 0, 0),
        KEY(U, Bool, "VorlageFestA", r.ee.VorlageFestA, 0, 0),
        KEY(U, Bool, "VorgabeNichtVerwenden", r.ee.VorgabeNichtVerwenden, 0, 0),
        KEY(U, Bool, "LichtMassEingabe", r.ee.LichtMassEingabe, 0, 0),
        KEY(U, Bool, "UseMutlipleIOE", r.ee.UseMutlipleIOE, 0, 0),
        KEY(U, Bool, "KabelplanAktiv", r.ee.KabelplanAktiv, 0, 0),
        KEY(U, Bool, "NoElectricPlacement", r.ee.NoElectricPlacement, 0, 0),
        KEY(U, Bool, "ShowPriceDialogAfterUpdate", r.ee.ShowPriceDialogAfterUpdate, 0, 0),
        KEY(U, Bool, "ShowUwDialog", r.ee.ShowUwDialog, 1, 1),
        KEY(U, Bool, "ShowPriceDialog", r.ee.ShowPriceDialog, 1, 1),
        KEY(U, Bool, "ShowSunShading", r.ee.ShowSunShading, 1, 1),
        KEY(U, Bool, "showglascolored", r.ee.showglascolored, 1, 0),
        KEY(U, Bool, "dontshowinsertiontitles", r.ee.DontShowInsertionTitles, 1, 1),
        KEY(U, Bool, "EnergyLabel", r.ee.iftenergylabel, energyLabel, energyLabel),
        KEY(U, Bool, "AskForHistoryComment", r.ee.AskForHistoryComment, askHistory, 0),
        KEY(U, Bool, "IgnoreVentSizeWarning", r.ee.IgnoreVentSizeWarning, ignoreVentSize,
            ignoreVentSize),
        KEY(U, Bool, "ShowMountingHoles", r.ee.ShowMountingHoles, mountingHoles, mountingHoles),
        KEY(U, Bool, "ShowSectionHint", r.ee.ShowSectionHint, 1, 1),
        KEY(U, Int, "InfoWindowPosition", r.ee.InfoWindowPosition, 0, 0),
        KEY(U, Int, "EinfTasteBib", r.ee.EinfTasteBib, 0, 0),
        KEY(U, Int, "VadovuzArAns", r.ee.VadovuzArAnsA, 1, 1),
        KEY(U, Int, "show3d", r.ee.Show3D, 0, 0),
        KEY(U, Int, "VorlageSheet", r.ee.vorlagesheet, 0, 0),
        KEY(U, Int, "lastfall", r.ee.lastfall, 0, 0),
        KEY(U, Int, "PosBeschrTxtStyle", r.ee.PosBeschrTxtStyle, 0, 0),
        KEY(U, Int, "PosBeschrTxtOri", r.ee.PosBeschrTxtOri, 0, 0),
        KEY(U, Int, "PosBeschrAnzeigen", r.ee.PosBeschrAnzeigen, 0, 0),
        KEY(U, Int, "PosBeschrLabelArt", r.ee.PosBeschrLabelArt, 0, 0),
        KEY(U, Int, "PosTextblAnzeigen", r.ee.PosTextblAnzeigen, 0, 0),
        KEY(U, Int, "PosSchnittAnzeigen", r.ee.PosSchnittAnzeigen, 0, 0),
        KEY(U, Int, "PosBemassAnzeigen", r.ee.PosBemassAnzeigen, 0, 0),
        KEY(U, Int, "ActiveJobText", r.ee.ActiveJobText, 0, 0),
        KEY(U, Int, "ZusatzTeilart", r.ee.ZusatzTeilart, 1, 1),
        KEY(U, Int, "SectionPanelSize", r.ee.SectionPanelSize, -200, -200),
        KEY(U, Int, "SectionHintDelay", r.ee.SectionHintDelay, 0, 2),
        KEY(U, Byte, "VorgabeGlasHand", r.ee.VorgabeGlasHand, 0, 1),
        KEY(U, Sing, "MassSchnitt", r.ee.MassSchnitt, 0, 0),
        KEY(U, Sing, "PosBeschrPt", r.ee.PosBeschrPt, 0, 0),
        KEY(U, Sing, "PosBeschrWinkel", r.ee.PosBeschrWinkel, 0, 0),
        KEY(U, Sing, "PosBemassAbstandBezugskante", r.ee.PosBemassAbstandBezugskante, 0, 0),
        KEY(U, Sing, "SectionPosHoriz", r.ee.SectionPosHoriz, -1000000.0, -1000000.0),
        KEY(U, Sing, "SectionPosVert", r.ee.SectionPosVert, -1000000.0, -1000000.0),
        KEY(U, Doub, "ueberhoehungbiegelinie", r.ee.ueberhoehungbiegelinie, 0, 0),
        KEY(U, Doub, "ueberhoehungbiegemoment", r.ee.ueberhoehungbiegemoment, 0, 0),
        KEY(U, Doub, "ueberhoehungquerkraft", r.ee.ueberhoehungquerkraft, 0, 0),
        KEY(U, Text, "smubrandschutzplakettelogin", r.ee.smubrandschutzplakettelogin, 0, 0),
        KEY(U, Text, "vorschlagposnummer1", r.ee.vorschlagposnummer1, 0, 0),
        KEYT(U, "ZusatzHerst", r.ee.ZusatzHerst, " "),
    };
}

// Flags that become set members.
struct TFlags {
    // Scratch space for flags that do not map one to one onto a record member. The article table
    // uses six places, the font table three and the preview table one; callers start from a zeroed
    // object, so unused places stay false.
    std::array<bool, 6> on;
};
const std::vector<TKey<TFlags>>& ArticleAttributeKeys() {
    static const std::vector<TKey<TFlags>> keys = [] {
        std::vector<TKey<TFlags>> k;
        // The file numbers the attributes from 1, the array from 0: "ArticleAttribute1" goes to
        // on[0] and "ArticleAttribute6" to on[5].
        for (int i = 0; i < 6; ++i)
            k.push_back(
                KEYN(TFlags, Bool, "ArticleAttribute" + QString::number(i + 1), r.on[i], 0, 0));
        return k;
    }();
    return keys;
}
// The order bold, italic, underline has to match the bits array in ReadElementeingabe, which pairs
// on[i] with bits[i].
const std::vector<TKey<TFlags>>& FontStyleKeys() {
    static const std::vector<TKey<TFlags>> keys = {
        KEY(TFlags, Bool, "StyleBold", r.on[0], 0, 0),
        KEY(TFlags, Bool, "StyleItalic", r.on[1], 0, 0),
        KEY(TFlags, Bool, "StyleUnderline", r.on[2], 0, 0),
    };
    return keys;
}
const std::vector<TKey<TFlags>>& PrintPreviewFlagKeys() {
    static const std::vector<TKey<TFlags>> keys = {
        KEY(TFlags, Bool, "DontShowThumbs", r.on[0], 0, 0)};
    return keys;
}

// Reads the parts of the element input that need more than the plain table. It has to run after
// PlainSections, because that pass has already written the font's name, size and colour, and the
// last step here may have to discard them.
void ReadElementeingabe(TQuorXMLNode* root, U& r) {
    TQuorXMLNode* ee = Child(root, "Elementeingabe");
    ReadKeys(ee, r, UserElementeingabeKeys());
    // Collected as separate flags first, because the file stores them one by one while the record
    // holds one set. A true ArticleAttribute3 is on[2] and adds the bit numbered
    // ak_reparaturartikel + 2. Bits are merely added, so the set has to be empty when the record
    // comes in.
    TFlags article{};
    ReadKeys(ee, article, ArticleAttributeKeys());
    // ArticleAttribute1..6 are the markings ak_reparaturartikel..ak_reaktivierterArtikel.
    for (int i = 0; i < 6; ++i)
        if (article.on[i])
            r.ee.HideArticleAttributes |= uint8_t(1u << (ak_reparaturartikel + i));
    TFlags style{};
    // The style flags sit in the same element as Family, Size and Color from the plain sections,
    // but they end as bits of one Style value. As with the article markings, a false flag clears
    // nothing.
    ReadKeys(ByPath(root, "Elementeingabe/StandardFont"), style, FontStyleKeys());
    const uint8_t bits[] = {kFontStyleBold, kFontStyleItalic, kFontStyleUnderline};
    for (int i = 0; i < 3; ++i)
        if (style.on[i]) r.ee.defaultFont.Style |= bits[i];
    // Tests the element input itself, not the font child. Without it the plain pass has left
    // kNoColour in the font's colour, and the assignment below replaces the whole font by a fresh
    // one. When the element exists and only StandardFont is missing, kNoColour stays.
    if (!ee) {
        r.ee.ZusatzHerst = " ";
        r.ee.defaultFont = tTechVorFont{};
    }
}

// ---- Reports ---------------------------------------------------------------------------------

const std::vector<TKey<tTechVorReports>>& ReportOptionKeys() {
    using R = tTechVorReports;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "ID", r.reportid, 0, 0),
        KEY(R, Int, "GroupID", r.groupid, 0, 0),
        KEY(R, Text, "OptionTag", r.option, 0, 0),
        KEY(R, Text, "Value", r.value, 0, 0),
    };
    return keys;
}
const std::vector<TKey<tTechSortReport>>& ReportSortKeys() {
    using R = tTechSortReport;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "ID", r.ID, 0, 0),
        KEY(R, Int, "Value", r.Value, 0, 0),
        KEY(R, Int, "Kind", r.Kind, 0, 0),
    };
    return keys;
}

// Goes through the children in the order of the document and appends to two lists, so that order
// survives and repeated entries stay. Other tags are skipped. The caller passes the result of its
// lookup unchecked, so ChildElements has to accept a missing ReportOptions.
void ReadReportOptions(TQuorXMLNode* node, U& r) {
    for (TQuorXMLNode* c : ChildElements(node)) {
        const QString tag = c->TagName();  // these names count with their case
        if (tag == QLatin1String("Option")) {
            tTechVorReports o{};
            ReadKeys(c, o, ReportOptionKeys());
            // The ID falls back to 0, so an Option without an ID is dropped here along with one
            // that has 0 or a negative number. Sort orders below are kept whatever their ID is.
            if (o.reportid > 0) r.Reports.options.push_back(o);
        } else if (tag == QLatin1String("SortOrder")) {
            tTechSortReport s{};
            ReadKeys(c, s, ReportSortKeys());
            r.Reports.SortOrder.push_back(s);
        }
    }
}

// ---- Structural analysis -------------------------------------------------------------------

const std::vector<TKey<tTechVorStatikGlasDialog>>& GlasDialogKeys() {
    using G = tTechVorStatikGlasDialog;
    // Both fallbacks are 0 throughout, so a missing glass dialog and one without attributes give
    // the same record.
    static const std::vector<TKey<G>> keys = {
        KEY(G, Doub, "abstand", r.abstand, 0, 0),
        KEY(G, Doub, "hoehe", r.hoehe, 0, 0),
        KEY(G, Doub, "glasbreite", r.glasbreite, 0, 0),
        KEY(G, Doub, "glashoehe", r.glashoehe, 0, 0),
        KEY(G, Doub, "dicke1", r.dicke1, 0, 0),
        KEY(G, Doub, "dickei", r.dickei, 0, 0),
        KEY(G, Doub, "dickem", r.dickem, 0, 0),
        KEY(G, Doub, "dickea", r.dickea, 0, 0),
        KEY(G, Doub, "szr", r.szr, 0, 0),
        KEY(G, Doub, "szr2", r.szr2, 0, 0),
        KEY(G, Int, "einfachglas", r.einfachglas, 0, 0),
        KEY(G, Int, "glasart1", r.glasart1, 0, 0),
        KEY(G, Int, "glasarti", r.glasarti, 0, 0),
        KEY(G, Int, "glasartm", r.glasartm, 0, 0),
        KEY(G, Int, "glasarta", r.glasarta, 0, 0),
        KEY(G, Bool, "langeseite", r.langeseite, 0, 0),
    };
    return keys;
}

// The counts of a dialog's arrays.
struct TMftCounts {
    // Kept apart from the dialog record because they are needed just while reading; afterwards the
    // length of each vector says how many entries there are.
    int32_t glasl, glasr, lager;
};

const std::vector<TKey<tTechVorStatikDialog>>& DialogKeys() {
    using D = tTechVorStatikDialog;
    // Single values only. The numbered attributes of the same element depend on its counts and are
    // read by ReadStatikDialog after this table.
    static const std::vector<TKey<D>> keys = {
        KEY(D, Bool, "isprofile", r.isprofile, 0, 0),
        KEY(D, Bool, "ElementArtFas", r.ElementArtFas, 0, 0),
        KEY(D, Bool, "langeseite", r.langeseite, 0, 0),
        KEY(D, Text, "ixprofile", r.ixprofile, 0, 0),
        KEY(D, Text, "ixeinschub", r.ixeinschub, 0, 0),
        KEY(D, Text, "emodulfreimat", r.emodulfreimat, 0, 0),
        KEY(D, Int, "emodulmat", r.emodulmat, 0, 0),
        KEY(D, Int, "traegertyp", r.traegertyp, 0, 0),
        KEY(D, Doub, "freiix", r.freiix, 0, 0),
        KEY(D, Doub, "freiwx", r.freiwx, 0, 0),
        KEY(D, Doub, "freiiy", r.freiiy, 0, 0),
        KEY(D, Doub, "emodulfrei", r.emodulfrei, 0, 0),
        KEY(D, Doub, "glasdicke", r.glasdicke, 0, 0),
        KEY(D, Doub, "riegelgewicht", r.riegelgewicht, 0, 0),
        KEY(D, Doub, "klotzabstand", r.klotzabstand, 0, 0),
        KEY(D, Doub, "abstand", r.abstand, 0, 0),
        KEY(D, Doub, "hoehe", r.hoehe, 0, 0),
        KEY(D, Doub, "laenge", r.laenge, 0, 0),
        KEY(D, Doub, "feld1", r.feld1, 0, 0),
        KEY(D, Doub, "feld2", r.feld2, 0, 0),
        KEY(D, Doub, "mftlaenge", r.mftlaenge, 0, 0),
    };
    return keys;
}
const std::vector<TKey<TMftCounts>>& MftCountKeys() {
    // A missing count gives 0 and thereby an empty array, even if numbered attributes are present
    // in the element.
    static const std::vector<TKey<TMftCounts>> keys = {
        KEY(TMftCounts, Int, "mftglaslanz", r.glasl, 0, 0),
        KEY(TMftCounts, Int, "mftglasranz", r.glasr, 0, 0),
        KEY(TMftCounts, Int, "mftlageranz", r.lager, 0, 0),
    };
    return keys;
}

// Brings a count from the file into the range 0 to 1000 before it is used for reserve and as a
// loop limit: -5 becomes 0, 3 stays 3 and 5000 becomes 1000.
int32_t BoundedCount(int32_t n) { return std::clamp<int32_t>(n, 0, kMaxStatikEntries); }

// side "l" or "r": mftglas<side>y0_<i>, mftglas<side>y1_<i>, mftglas<side>br_<i>.
void ReadMftGlas(TQuorXMLNode* node, const QString& side, int32_t n,
                 QVector<tTechVorMftGlas>& out) {
    using M = tTechVorMftGlas;
    // Limited before reserve, which would otherwise ask for memory according to the number in the
    // file.
    n = BoundedCount(n);
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString pre = "mftglas" + side;
        const QString num = "_" + QString::number(i);
        // Made inside the loop because the names contain the index: side "l" with i = 2 gives
        // mftglasly0_2, mftglasly1_2 and mftglaslbr_2. Indices in the file start at 0 here, unlike
        // the buttons and article attributes.
        const std::vector<TKey<M>> keys = {
            KEY(M, Doub, pre + "y0" + num, r.y0, 0, 0),
            KEY(M, Doub, pre + "y1" + num, r.y1, 0, 0),
            KEY(M, Doub, pre + "br" + num, r.br, 0, 0),
        };
        M g{};
        ReadKeys(node, g, keys);
        // Appended even when none of the three attributes exists, as an entry of zeros. Entry i of
        // the vector therefore belongs to index i of the file, provided the vector was empty at
        // the start.
        out.push_back(g);
    }
}

// The single values and the counts come first, then the three arrays whose lengths the counts
// decide. The arrays are appended to, so the dialog has to arrive with empty vectors; a second
// read into the same record would double them.
void ReadStatikDialog(TQuorXMLNode* node, tTechVorStatikDialog& d) {
    ReadKeys(node, d, DialogKeys());
    TMftCounts n{};
    ReadKeys(node, n, MftCountKeys());
    ReadMftGlas(node, "l", n.glasl, d.mftglasl);
    ReadMftGlas(node, "r", n.glasr, d.mftglasr);
    const int32_t lager = BoundedCount(n.lager);
    d.mftlager.reserve(lager);
    for (int i = 0; i < lager; ++i) {
        double v = 0;
        // The bearings are plain numbers without a record around them, so the key is made for
        // double itself and its member expression is simply r. A gap in the numbering gives 0 and
        // keeps the later positions in place.
        ReadKey(node, v, KEY(double, Doub, "mftlager_" + QString::number(i), r, 0, 0));
        d.mftlager.push_back(v);
    }
}

void ReadStatik(TQuorXMLNode* root, U& r) {
    // May be null. The lookups below then start from a null parent, the dialogs receive their
    // fallbacks of 0, and the zero counts leave the arrays empty.
    TQuorXMLNode* st = Child(root, "Statik");
    ReadKeys(Child(st, "glasdialog"), r.statik.glasdialog, GlasDialogKeys());
    for (int i = 0; i < 2; ++i)
        ReadStatikDialog(Child(st, "dialog" + QString::number(i)), r.statik.dialog[i]);
}

// ---- HM ----------------------------------------------------------------------------------------

const std::vector<TKey<U>>& HmButtonKeys() {
    static const std::vector<TKey<U>> keys = [] {
        std::vector<TKey<U>> k;
        // Prepares the names for the full array once, "Button1" for Buttons[0] and so on, so that
        // ReadHmButtons can pick entries by index without putting names together on each read.
        for (int i = 0; i < kHmButtonCount; ++i)
            k.push_back(KEYN(U, Int, "Button" + QString::number(i + 1),
                             r.HM.DontShowButtons.Buttons[i], 0, 0));
        return k;
    }();
    return keys;
}

// The array holds 100 buttons: a larger count reads 100 and keeps 100.
void ReadHmButtons(TQuorXMLNode* root, U& r) {
    auto& b = r.HM.DontShowButtons;
    // The count comes from the HM entry of PlainSections, which therefore has to be read before.
    // The limited value is written back, so later users of the record can loop up to count without
    // leaving the array; a negative count becomes 0.
    b.count = std::clamp<int32_t>(b.count, 0, kHmButtonCount);
    TQuorXMLNode* hm = Child(root, "HM");
    // The limit above also keeps this index inside the key table, which has kHmButtonCount
    // entries. Buttons from count onwards are not touched.
    for (int i = 0; i < b.count; ++i) ReadKey(hm, r, HmButtonKeys()[i]);
}

// ---- Jobhall panels --------------------------------------------------------------------------

using O = TTechVorPCListOption;
// Positions in the table made by PanelKeys, in the same order: kLeft = 1 has to be the entry
// "Left", kVisible = 3 the entry "Visible". ReadPanelLayout takes attribute names by these
// positions, so a key inserted or moved there has to be followed here.
enum { kSortOrder, kLeft, kListIndex, kVisible, kDisabled };

// The attribute names of a panel, kept until the module's end.
std::mutex gPanelKeysLock;
// Shared ownership lets FinalizeUserSettingsReader drop this reference while a read on another
// thread still works with its own copy.
std::shared_ptr<const std::vector<TKey<O>>> gPanelKeys;

// Creates the table on first use and again after it has been released. Both the test and the
// creation happen under the lock, so two threads cannot build it at the same time, and the caller
// receives an owning copy that stays valid after the lock is gone.
std::shared_ptr<const std::vector<TKey<O>>> PanelKeys() {
    std::lock_guard<std::mutex> guard(gPanelKeysLock);
    if (!gPanelKeys)
        gPanelKeys = std::make_shared<const std::vector<TKey<O>>>(std::vector<TKey<O>>{
            KEY(O, Int, "SortOrder", r.SortOrder, 0, 0),
            KEY(O, Bool, "Left", r.Left, 0, 0),
            KEY(O, Int, "ListIndex", r.listIndex, 0, 0),
            KEY(O, Bool, "Visible", r.Visible, 1, 1),
            KEY(O, Bool, "Disabled", r.Disabled, 0, 0),
        });
    return gPanelKeys;
}

// The address, position and recycle-bin panels are always shown.
bool AlwaysVisible(int t) { return t == pt_adress || t == pt_position || t == pt_recyclebin; }

// The list in which a panel starts on the second screen when the file says nothing about it. 0
// means that no list is laid down; for the panel types that PlacePanel handles, such as
// pt_projectimage, it then becomes 2, or 1 for a panel on the left.
int32_t SecondScreenIndex(int t) {
    switch (t) {
        case pt_position:
        case pt_umlagepos:
            return 1;
        case pt_cncconfig:
        case pt_restfixverbund:
        case pt_projectentries:
        case pt_fillingcolours:
        case pt_ProcessingPoint:
        case pt_wallconnections:
            return 3;
        case pt_adress:
        case pt_documents:
        case pt_projecttext:
        case pt_recyclebin:
            return 4;
        case pt_pospreview:
        case pt_positioninfo:
            return 5;
        default:
            return 0;
    }
}

// Used for a document without a Jobhall; inside an existing one, ReadPanelLayout takes the type
// number as sort order instead. pt_cncconfig, for example, gets 3 on the second screen and 5 on
// the first. Types not named here get -1.
int32_t DefaultPanelSortOrder(int t, bool secondScreen) {
    switch (t) {
        case pt_adress:
        case pt_umlagepos:
        case pt_pospreview:
            return 0;
        case pt_documents:
        case pt_position:
            return 1;
        case pt_cncconfig:
            return secondScreen ? 3 : 5;
        case pt_restfixverbund:
            return secondScreen ? 0 : 2;
        case pt_projecttext:
            return 2;
        case pt_recyclebin:
            return secondScreen ? 3 : 6;
        case pt_positioninfo:
            return secondScreen ? 0 : 1;
        case pt_projectentries:
            return secondScreen ? 1 : 3;
        case pt_fillingcolours:
            return secondScreen ? 2 : 4;
        default:
            return -1;
    }
}

// The layout of a profile when the file has no Jobhall at all.
void SetDefaultPanelLayout(TTechVorListOptArray& options, bool secondScreen) {
    // Has to outlive the loop: it collects the places taken so far, and PlacePanel compares each
    // later panel with it.
    TPosListTypeInfos places;
    for (int t = 0; t < kPosListTypeCount; ++t) {
        O o{};
        o.SortOrder = DefaultPanelSortOrder(t, secondScreen);
        if (secondScreen) {
            o.listIndex = SecondScreenIndex(t);
            // Only visibility is withdrawn from the project image here. On the first screen below
            // it is disabled as well, which also keeps it from occupying a place.
            o.Visible = t != pt_projectimage;
        } else {
            o.Disabled = t == pt_projecttext || t == pt_projectimage;
            // On the first screen visibility is simply the opposite of Disabled, so project text
            // and project image start hidden and the other panels shown.
            o.Visible = !o.Disabled;
            o.Left = t == pt_positioninfo;
            o.listIndex = (t == pt_position || t == pt_umlagepos || t == pt_positioninfo) ? 1 : 2;
        }
        // Comes before the copy into options because it may change the list index, the side and
        // the Disabled flag of o.
        PlacePanel(TPoslistType(t), o, secondScreen, places);
        options[t] = o;
    }
}

using P = TProfileRecord;
const std::vector<TKey<P>>& ProfileKeys() {
    // The panels of a profile are child elements and not attributes, so they are missing here and
    // come from ReadPanelLayout.
    static const std::vector<TKey<P>> keys = {
        KEY(P, Text, "Name", r.Name, 0, 0),
        KEY(P, Bool, "Active", r.Active, 0, 0),
    };
    return keys;
}

// Leaves at least two profiles in the list, whatever the file contains: two built-in ones without
// a Jobhall, the stored ones with it, one made from the Jobhall's own panels when it has no
// Profile child, and a second-screen profile added whenever a single one would remain.
void ReadProfiles(TQuorXMLNode* jobhall, tTechVorPC& pc) {
    // The profiles are appended below, so old entries have to go first for a repeated read to give
    // the same list.
    pc.Profiles.clear();
    if (!jobhall) {
        for (int i = 0; i < 2; ++i) {
            P p{};
            // The second pass, i = 1, lays out the second screen. Both profiles carry the same
            // translated name; the first is the active one.
            SetDefaultPanelLayout(p.ListOptions, i == 1);
            p.Name = TranslateText("Standard", 2, 4049);
            p.Active = i == 0;
            pc.Profiles.push_back(p);
        }
        return;
    }
    for (TQuorXMLNode* c : ChildElements(jobhall, "Profile")) {
        P p{};
        // The size before appending tells the position: with one profile in the list this is the
        // second element, and panels it lacks get the second-screen defaults. The first profile
        // and those from the third on get the first-screen defaults.
        ReadPanelLayout(c, p.ListOptions, pc.Profiles.size() == 1);
        ReadKeys(c, p, ProfileKeys());
        pc.Profiles.push_back(p);
    }
    // A Jobhall without Profile children is itself taken as the first profile: its panel elements
    // are looked up directly below it. There are no Name and Active attributes of a profile to
    // read then, so both are set here.
    if (pc.Profiles.isEmpty()) {
        P p{};
        ReadPanelLayout(jobhall, p.ListOptions, false);
        p.Name = TranslateText("1. Bildschirm Konfiguration", 5, 49322);
        p.Active = true;
        pc.Profiles.push_back(p);
    }
    // Also reached after the step above, which leaves exactly one entry. The null node makes each
    // panel count as missing, so the layout consists of second-screen defaults, and the profile is
    // not marked active.
    if (pc.Profiles.size() == 1) {
        P p{};
        ReadPanelLayout(nullptr, p.ListOptions, true);
        p.Name = TranslateText("2. Bildschirm Konfiguration", 5, 49323);
        pc.Profiles.push_back(p);
    }
}

// ---- The published lists ---------------------------------------------------------------------

QStringList PanelTagNames() {
    QStringList tags;
    for (int t = 0; t < kPosListTypeCount; ++t) {
        QString tag;
        // The same lookup gives ReadPanelLayout its element names, so the published paths cannot
        // drift away from what is read.
        GetPosListTypeTagName(uint8_t(t), tag);
        tags << tag;
    }
    return tags;
}

// The sections read by hand-made steps around their tables, with their key names.
const std::vector<std::pair<QString, QStringList>>& OtherSections() {
    static const std::vector<std::pair<QString, QStringList>> sections = [] {
        std::vector<std::pair<QString, QStringList>> s;
        // The table depends on the program's language at the time of this first call, but just its
        // names are kept, and those are the same in every language. That is why this list may be
        // static although the table is not.
        s.push_back({"Elementeingabe",
                     NamesOf(UserElementeingabeKeys()) + NamesOf(ArticleAttributeKeys())});
        // This path is in PlainSections too, with Family, Size and Color. UserSettingsKeyNames
        // joins the two parts, and UserSettingsSections lists the path once.
        s.push_back({"Elementeingabe/StandardFont", NamesOf(FontStyleKeys())});
        s.push_back({"PrintPreview", NamesOf(PrintPreviewFlagKeys())});
        s.push_back({"ReportOptions/Option", NamesOf(ReportOptionKeys())});
        s.push_back({"ReportOptions/SortOrder", NamesOf(ReportSortKeys())});
        s.push_back({"Statik/glasdialog", NamesOf(GlasDialogKeys())});
        for (const char* d : {"Statik/dialog0", "Statik/dialog1"})
            s.push_back({d, NamesOf(DialogKeys()) + NamesOf(MftCountKeys())});
        s.push_back({"Jobhall/Profile", NamesOf(ProfileKeys())});
        // Yields one path per panel type, each with the five attribute names of the shared panel
        // table.
        for (const QString& tag : PanelTagNames())
            s.push_back({"Jobhall/Profile/" + tag, NamesOf(*PanelKeys())});
        return s;
    }();
    return sections;
}

}  // namespace

// ---- Panels ----------------------------------------------------------------------------------

void PlacePanel(TPoslistType type, TTechVorPCListOption& o, bool secondScreen,
                TPosListTypeInfos& places) {
    // Only these four panel types compete for a place of their own. The others return unchanged,
    // so several of them may share a list index, and an index of 0 stays 0 for them.
    if (type != pt_pospreview && type != pt_positioninfo && type != pt_projectimage &&
        type != pt_installationplace)
        return;
    // A disabled panel neither takes a place nor is moved. Being invisible is no reason to skip: a
    // panel with Visible false and Disabled false still occupies its place.
    if (o.Disabled) return;
    TPosListTypeInfo place{o.listIndex, o.Left, false};
    // An index of 0 means "not chosen" and becomes list 1 for a panel on the left, otherwise list
    // 2. This has to happen before the search, or an unchosen place would not collide with the
    // real one it stands for.
    if (place.Index == 0) place.Index = place.Left ? 1 : 2;
    // The place is taken, so the alternatives are tried in order. On the first screen, a second
    // panel wanting list 2 not on the left moves to list 1 not on the left, and a third one to
    // list 1 on the left.
    if (places.count(place)) {
        std::vector<TPosListTypeInfo> fallbacks;
        // The second screen has two more lists to offer, 4 and then 3, and they are tried before
        // the places common to both screens.
        if (secondScreen) fallbacks = {{4, false, false}, {3, false, false}};
        fallbacks.insert(fallbacks.end(), {{1, false, false}, {1, true, false}, {2, false, false}});
        // Finds the first alternative that is still free. If there is none, the panel is disabled
        // and keeps the place it asked for, which remains with its earlier owner.
        auto free = std::find_if(fallbacks.begin(), fallbacks.end(),
                                 [&](const TPosListTypeInfo& p) { return !places.count(p); });
        if (free != fallbacks.end())
            place = *free;
        else
            o.Disabled = true;
    }
    // Written back even without a collision, so that an index of 0 leaves here as 1 or 2.
    o.listIndex = place.Index;
    o.Left = place.Left;
    // Entered only for a panel that keeps its place; the next call with the same set then sees it
    // as occupied.
    if (!o.Disabled) places.insert(place);
}

// Fills the entry of every panel type, from the panel's element if there is one and otherwise from
// defaults for the given screen. A null node is a valid input: ReadProfiles uses it to obtain pure
// second-screen defaults.
void ReadPanelLayout(TQuorXMLNode* node, TTechVorListOptArray& options, bool secondScreen) {
    // Held by value for the whole loop, so the table stays alive even if
    // FinalizeUserSettingsReader runs meanwhile.
    const auto keys = PanelKeys();
    TPosListTypeInfos places;
    for (int t = 0; t < kPosListTypeCount; ++t) {
        QString tag;
        GetPosListTypeTagName(uint8_t(t), tag);
        TQuorXMLNode* c = Child(node, tag);
        O o{};
        if (c) {
            ReadKeys(c, o, *keys);
            // Merely receives the value, which ReadKeys has already stored. What counts in the
            // calls below is the returned bool, which tells whether the attribute was there,
            // because these fallbacks depend on the panel type or on other attributes and do not
            // fit into the table.
            bool given = false;
            if (!c->GetBoolAttribute((*keys)[kLeft].name, given)) o.Left = t == pt_position;
            // Needs the final side, so it follows the line above. A position panel with neither
            // attribute becomes left and gets list 1; another panel without them gets list 2.
            // Negative indices are treated like 0.
            if (o.listIndex <= 0) o.listIndex = o.Left ? 1 : 2;
            // Remembered for the Disabled rule below, where a Visible that was written as false
            // has to be told apart from one that is missing.
            const bool visibleGiven = c->GetBoolAttribute((*keys)[kVisible].name, given);
            if (AlwaysVisible(t)) o.Visible = true;
            // Without its own attribute, Disabled follows from an explicit Visible: a panel stored
            // as not visible becomes disabled too and gives up its place. If Visible is missing,
            // the table has set it to true and the panel stays enabled. The three panels that must
            // be shown are exempt.
            if (!c->GetBoolAttribute((*keys)[kDisabled].name, given))
                o.Disabled = !AlwaysVisible(t) && visibleGiven && !o.Visible;
        } else if (secondScreen) {
            // A panel without an element sorts by its type number here, whereas
            // SetDefaultPanelLayout uses the hand-made order for a document without a Jobhall.
            o.SortOrder = t;
            o.listIndex = SecondScreenIndex(t);
            o.Visible = t != pt_projectimage;
        } else {
            o.SortOrder = t;
            // The project image starts disabled on the first screen, so PlacePanel leaves its
            // place to the others.
            o.Disabled = t == pt_projectimage;
            o.Left = t == pt_positioninfo;
            o.listIndex = (t == pt_position || t == pt_umlagepos) ? 1 : 2;
            o.Visible = t != pt_projectimage;
        }
        // Runs in ascending type order, which settles collisions: of two panels that want the same
        // place, the one with the lower type number keeps it and the later one moves. Changing the
        // order of the loop would change stored layouts.
        PlacePanel(TPoslistType(t), o, secondScreen, places);
        options[t] = o;
    }
}

// ---- Reader ----------------------------------------------------------------------------------

void ReadUserSettingsFromDocument(TQuorXMLNeu& doc, TTechvorUserXml& r) {
    // Expects a freshly initialised record. The tables overwrite their members, but report
    // options, statics arrays and the set bits are added to what is already there, so a record
    // read twice would hold them doubled or mixed.
    TQuorXMLNode* root = doc.DocumentNode();
    ReadKeys(root, r, UserRootKeys());
    // Covers both a missing attribute and one stored as an empty text, for which a table entry
    // with a fallback would not be enough.
    if (r.controlFont.isEmpty()) r.controlFont = "MS SANS SERIF";
    // May read the global settings (GlobalSettingsLock after UserSettingsLock).
    SetProgramInchWithFractionDefault(IsInchWithFraction(r));

    // Has to come before the steps below: they correct or continue values from this pass, such as
    // the button count, the thermal values, the panel sizes and the default font. A path that does
    // not exist still gets its table applied, with the fallbacks for a missing element.
    for (const auto& [path, keys] : PlainSections()) ReadKeys(ByPath(root, path), r, keys);

    // The plain pass has just written zeros and false for the missing element; this call puts the
    // thermal defaults over them. It tests WinIso2D itself, so an element with only one of its
    // children keeps the zeros in the others.
    if (!Child(root, "WinIso2D")) r.WinIso2D.SetDefaults();

    TQuorXMLNode* pp = Child(root, "PrintPreview");
    TFlags thumbs{};
    ReadKeys(pp, thumbs, PrintPreviewFlagKeys());
    // Turns the negated flag of the file into a positive one. Thumbnails are shown unless
    // DontShowThumbs is stored as true; the test for a missing element makes that case explicit.
    r.PrintPreview.ShowThumbs = !pp || !thumbs.on[0];

    // Until NotFirstMitBest is set, the confirmation is switched on regardless of what the file
    // says; after that the stored choice stands.
    if (!r.SendReport.NotFirstMitBest) r.SendReport.MitBestaetigung = true;
    // Shorter remarks stay as they are; longer ones lose what follows the first 255 characters.
    r.kalk.ProjectRemark.truncate(255);
    ReadHmButtons(root, r);
    ReadReportOptions(Child(root, "ReportOptions"), r);
    ReadElementeingabe(root, r);
    ReadStatik(root, r);

    // Needed only for an existing element, because the fallbacks of a missing one, 150, 150 and
    // 15, are positive anyway. A stored height of 0 or -20 becomes 200, while a stored 80 stays
    // 80.
    if (Child(root, "ProjectManagement")) {
        if (r.pv.Height <= 0) r.pv.Height = 200;
        if (r.pv.Width <= 0) r.pv.Width = 200;
        if (r.pv.ScrollSpeed <= 0) r.pv.ScrollSpeed = 12;
    }

    TQuorXMLNode* jh = Child(root, "Jobhall");
    // Runs with or without a Jobhall, but the table's own fallbacks are positive, so in effect it
    // replaces stored values of 0 or below. A stored scroll speed of 0 becomes 12, whereas a
    // missing one has already received 15.
    if (r.pc.height <= 0) r.pc.height = 150;
    if (r.pc.width <= 0) r.pc.width = 150;
    if (r.pc.ScrollSpeed <= 0) r.pc.ScrollSpeed = 12;
    // Without a Jobhall the inch choices go back to "not defined"; the program-wide
    // inch-fraction default keeps the value taken above.
    if (!jh) {
        // After this, IsInchVersion and IsInchWithFraction called with this record use the global
        // defaults, whatever the root attributes said.
        r.InchVersion = TInchVersionEnum::notDefined;
        r.InchWithFraction = TInchWithFractionEnum::notDefined;
    }
    // A null node is passed on deliberately: ReadProfiles answers it with the two built-in
    // profiles.
    ReadProfiles(jh, r.pc);
}

QStringList UserSettingsSections() {
    // The empty first entry stands for the root element, and UserSettingsKeyNames answers it with
    // the root keys.
    QStringList s{""};
    for (const auto& [path, keys] : PlainSections()) s << path;
    // The test keeps a path from appearing twice when it is in both lists, as
    // Elementeingabe/StandardFont is.
    for (const auto& [path, names] : OtherSections())
        if (!s.contains(path)) s << path;
    return s;
}

// Collects from both lists, since the keys of a section may be split between them: for
// Elementeingabe/StandardFont the result is Family, Size and Color followed by the three style
// names. An unknown section gives an empty list and no error.
QStringList UserSettingsKeyNames(const QString& section) {
    if (section.isEmpty()) return NamesOf(UserRootKeys());
    QStringList names;
    for (const auto& [path, keys] : PlainSections())
        if (path == section) names << NamesOf(keys);
    for (const auto& [path, n] : OtherSections())
        if (path == section) names << n;
    return names;
}

// ---- Getters ---------------------------------------------------------------------------------

bool IsInchVersion(const TTechvorUserXml& user) {
    // The user's own choice wins in both directions. Only an undefined one goes on to the global
    // settings, whose getter may read a file and raise EFileAccessError; a user with a choice
    // avoids that.
    if (user.InchVersion == TInchVersionEnum::Inch) return true;
    if (user.InchVersion == TInchVersionEnum::mm) return false;
    return GetTechVorGlb()->InchMode != 0;
}

bool IsInchVersionOfUser() { return IsInchVersion(*GetTechvorUserXml()); }

// The same three-way rule for fractions. The reader calls it as soon as the root keys are stored,
// so the result it publishes as the program's default comes from the attributes of the file,
// before a missing Jobhall resets them.
bool IsInchWithFraction(const TTechvorUserXml& user) {
    if (user.InchWithFraction == TInchWithFractionEnum::True) return true;
    if (user.InchWithFraction == TInchWithFractionEnum::False) return false;
    return GlobalInchWithFractionDefault();
}

// If several profiles are marked active, the first one wins. 0 is returned both for "the first is
// active" and for "none is", also with an empty list, so a caller has to check the size before
// using it as an index.
int GetActiveProfileIndex(const tTechVorPC& pc) {
    for (int i = 0; i < pc.Profiles.size(); ++i)
        if (pc.Profiles[i].Active) return i;
    return 0;
}

// Copies the first active profile. Unlike GetActiveProfileIndex it does not fall back to the first
// entry: without an active profile the result is a fresh, empty record, which also removes what
// the caller's object held before.
void GetActiveProfile(const tTechVorPC& pc, TProfileRecord& profile) {
    for (const TProfileRecord& p : pc.Profiles) {
        if (p.Active) {
            profile = p;
            return;
        }
    }
    profile = TProfileRecord{};
}

// Drops the shared panel table under the lock that PanelKeys uses. Reads still under way keep
// their own reference, and a later read simply builds the table again, so calling this early or
// twice does no harm.
void FinalizeUserSettingsReader() {
    std::lock_guard<std::mutex> guard(gPanelKeysLock);
    gPanelKeys.reset();
}
