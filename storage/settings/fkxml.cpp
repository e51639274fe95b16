/*
 * Opens the global and the user settings files, keeps each as one shared document, and turns it
 * into a record that the rest of the program reads through a getter. A getter takes its lock,
 * builds the record on the first call and hands out the same pointer afterwards. Opening works on
 * a local copy and falls back to a backup or to default settings when the file is damaged. Most
 * attributes are read through static key tables, which also supply the key names for each section;
 * values with special rules are read by hand after them. The user lock must be taken before the
 * global one.
 */
#include "storage/settings/fkxml.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/placeholders.merovan.h"
#include "foundation/winlog.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace fkxml_detail {
namespace {
TKeyTrace gKeyTrace;
}
// Returned by reference, so a later SetKeyTrace also changes what an earlier caller sees through
// it.
const TKeyTrace& KeyTrace() { return gKeyTrace; }
void SetKeyTrace(TKeyTrace trace) { gKeyTrace = std::move(trace); }
}  // namespace fkxml_detail

namespace {

// The open documents stay until the reset. The functions that open them take no lock themselves,
// so the caller has to hold the lock that belongs to the document.
std::unique_ptr<TQuorXMLNeu> gGlobalDoc;
std::unique_ptr<TQuorXMLNeu> gUserDoc;
// Built once and not replaced until the reset, which is why the getters can hand out plain
// pointers that outlive their lock.
std::unique_ptr<TTechvorGlbXML> gGlobalRec;
std::unique_ptr<TTechvorUserXml> gUserRec;
// Atomic because no single lock covers it: the user reader sets it while holding the user lock,
// and the global reader loads it under the global lock.
std::atomic<bool> gInchWithFractionDefault{true};

// Swaps the extension for a longer one, so that pref/FKGLB.XML with .xml.bak becomes
// pref/FKGLB.xml.bak. A name without an extension just gets the new one appended.
QString ReplaceXmlExtension(const QString& file, const QString& ext) {
    const int dot = file.lastIndexOf('.');
    // A dot counts only after the last separator of either kind. In a.b/FKGLB the dot belongs to
    // the folder and must not cut the path.
    const int slash = std::max(file.lastIndexOf('/'), file.lastIndexOf('\\'));
    return (dot > slash ? file.left(dot) : file) + ext;
}

// Copies through a temporary file beside the destination, so a reader never sees half a file.
void CopyThroughTemp(const QString& source, const QString& destination) {
    // Lies in the destination's folder, so the last step is a rename there and not a second copy.
    const QString tmp = destination + QStringLiteral(".tmp");
    CopyFileNet(source, tmp);
    RenameFileNet(tmp, destination, true);
}

// The message may be asked for from a drawing thread: it goes to the UI thread and the
// reader goes on.
void PostWarning(const QString& text) {
    // Without an application object there is no UI thread to send to, so the message is then shown
    // directly.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The lambda holds its own copy of the text, because the caller's string may be gone when
        // the UI thread gets to it. The call is queued and returns at once, so a reader that holds
        // a settings lock does not wait for the user to close the message.
        QMetaObject::invokeMethod(
            app, [text] { ShowMessageDlg(text, 0, QString(), false); }, Qt::QueuedConnection);
    } else {
        ShowMessageDlg(text, 0, QString(), false);
    }
}

// Loads the file into a throwaway document just to learn whether it can be read. OpenSettingsXml
// uses this to tell a damaged working copy from a damaged shared file.
bool ParsesAsXml(const QString& file, const QString& rootName) {
    TQuorXMLNeu probe(QString(), rootName, QStringLiteral("UTF-16"), nullptr);
    return probe.LoadFromFile(file, true);
}

using G = TTechvorGlbXML;
using GA = TGlbXmlAusdrucke;
using GE = TGlbXmlElementeingabe;

// The table for the printout section, built once on first use. A row ties an attribute name and
// its type to a field of the record, so a new setting that needs no special rule is added as one
// more row.
const std::vector<TKey<GA>>& AusdruckeKeys() {
    static const std::vector<TKey<GA>> keys = [] {
        std::vector<TKey<GA>> k = {
            KEY(GA, Bool, "valid", r.valid, 0, 0),
            KEY(GA, Bool, "WerkMitZeit", r.WerkMitZeit, 0, 0),
            KEY(GA, Bool, "WerkMitZeitDetailliert", r.WerkMitZeitDetailliert, 0, 0),
            KEY(GA, Bool, "ProjektPlanGlasOhneStk", r.ProjektPlanGlasOhneStk, 0, 0),
            KEY(GA, Bool, "ProjektPlanGlasOhneStaerke", r.ProjektPlanGlasOhneStaerke, 0, 0),
            KEY(GA, Bool, "ProjektPlanGlasOhneFlaeche", r.ProjektPlanGlasOhneFlaeche, 0, 0),
            KEY(GA, Bool, "ProjektPlanGlasOhneAbm", r.ProjektPlanGlasOhneAbm, 0, 0),
            KEY(GA, Bool, "ProjektPlanGlasOhneAufbau", r.ProjektPlanGlasOhneAufbau, 0, 0),
            KEY(GA, Bool, "AngebotOhneUeberschrift", r.AngebotOhneUeberschrift, 0, 0),
            KEY(GA, Bool, "MontMitZeit", r.MontMitZeit, 0, 0),
            KEY(GA, Bool, "MitWasserzeichen", r.MitWasserzeichen, 0, 0),
            KEY(GA, Bool, "OptiVerschnittNichtSpeichern", r.OptiVerschnittNichtSpeichern, 0, 1),
            KEY(GA, Bool, "LagerListeLinienDurch", r.LagerListeLinienDurch, 0, 1),
            KEY(GA, Bool, "ShowDirInPrintout", r.ShowDirInPrintout, 0, 0),
            KEY(GA, Bool, "NewProcessForPrintout", r.NewProcessForPrintout, 1, 0),
            KEY(GA, Bool, "NewProcessForPrintoutDisabledByUpdate",
                r.NewProcessForPrintoutDisabledByUpdate, 0, 0),
            KEY(GA, Bool, "PosKurzInfoNichtFuerEinzelPosListe",
                r.PosKurzInfoNichtFuerEinzelPosListe, 0, 0),
            KEY(GA, Bool, "OptiStaebeEinzeln", r.OptiStaebeEinzeln, 0, 0),
            KEY(GA, Bool, "OptiEtikettenNachPos", r.OptiEtikettenNachPos, 0, 0),
            KEY(GA, Bool, "ArbeitszeitenMitKosten", r.ArbeitszeitenMitKosten, 0, 0),
            KEY(GA, Bool, "OptiRahmenFlGetrennt", r.OptiRahmenFlGetrennt, 0, 0),
            KEY(GA, Bool, "PosNumerierungWerk", r.PosNumerierungWerk, 0, 0),
            KEY(GA, Bool, "FNameAlsPNummer", r.FNameAlsPNummer, 0, 0),
            KEY(GA, Bool, "SchnittIVals9045", r.SchnittIVals9045, 0, 0),
            KEY(GA, Bool, "MasstabNichtAufAngebot", r.MasstabNichtAufAngebot, 0, 0),
            KEY(GA, Bool, "ImmerOhnePosGewicht", r.ImmerOhnePosGewicht, 0, 0),
            KEY(GA, Bool, "RestlaengenAufMatAna", r.RestlaengenAufMatAna, 0, 0),
            KEY(GA, Bool, "NotPosGewichtAufWerk", r.NotPosGewichtAufWerk, 0, 0),
            KEY(GA, Bool, "NotPosGewichtAufMontplan", r.NotPosGewichtAufMontplan, 0, 0),
            KEY(GA, Bool, "TabellenAsTabs", r.TabellenAsTabs, 0, 0),
            KEY(GA, Bool, "GlasMM", r.GlasMM, 0, 0),
            KEY(GA, Bool, "SonderglasAI", r.SonderglasAI, 0, 0),
            KEY(GA, Bool, "PosMultiWerk", r.PosMultiWerk, 0, 0),
            KEY(GA, Bool, "UhrzeitImSeitenkopf", r.UhrzeitimSeitenKopf, 0, 0),
            KEY(GA, Bool, "AusdruckSWIntern", r.AusdruckSWIntern, 0, 0),
            KEY(GA, Bool, "AusdruckSWPosPlan", r.AusdruckSWPosPlan, 0, 0),
            KEY(GA, Bool, "AusdruckSWAngebot", r.AusdruckSWAngebot, 0, 0),
            KEY(GA, Bool, "PapierschachtNichtSetzen", r.PapierschachtNichtSetzen, 0, 0),
            KEY(GA, Bool, "WPDontChangePrinterDefaults", r.WPDontChangePrinterDefaults, 0, 0),
            KEY(GA, Bool, "WPDefaultPapersizeLetter", r.WPDefaultPapersizeLetter, 0, 0),
            KEY(GA, Bool, "ProfBestInRoh", r.ProfBestInRoh, 0, 0),
            KEY(GA, Bool, "OptiBildNurSchematisch", r.optibildnurschematisch, 0, 0),
            KEY(GA, Bool, "OptiBildImmerDarstellen", r.optiBildImmerDarstellen, 1, 1),
            KEY(GA, Bool, "BemassWerkGueltig", r.BemasswerkGueltig, 0, 0),
            KEY(GA, Int, "WerkMitRiegelStgBarcode", r.WerkMitRiegelStgBarcode, 0, 0),
            KEY(GA, Int, "WerkMitZeiterfassungBarcode", r.WerkMitZeiterfassungBarcode, 0, 0),
            KEY(GA, Int, "ProjektPlanIsoGlasBez", r.ProjektPlanIsoGlasBez, 0, 0),
            KEY(GA, Int, "UWertausgabeUKFormat", r.UWertausgabeUKFormat, 0, 0),
            KEY(GA, Int, "BemassWerk", r.BemassWerk, 0, 0),
            KEY(GA, Sing, "BarcodeRatio", r.BarcodeRatio, 2.0, 0),
            KEY(GA, Text, "Wasserzeichen", r.Wasserzeichen, 0, 0),
        };
        // The file counts from 1 and the arrays from 0: IstZuschlag1 fills IstZuschlag[0], and
        // BezRabatte4 fills BezRabatte[3].
        for (int i = 0; i < 4; ++i) {
            k.push_back(
                KEYN(GA, Bool, "IstZuschlag" + QString::number(i + 1), r.IstZuschlag[i], 0, 0));
            k.push_back(
                KEYN(GA, Text, "BezRabatte" + QString::number(i + 1), r.BezRabatte[i], 0, 0));
        }
        return k;
    }();
    return keys;
}

// Element input; the language-dependent defaults are set after the table.
const std::vector<TKey<GE>>& ElementeingabeKeys() {
    // The lambda lets the loops below add the numbered names before the vector becomes const.
    static const std::vector<TKey<GE>> keys = [] {
        std::vector<TKey<GE>> k = {
            KEY(GE, Bool, "valid", r.valid, 0, 0),
            KEY(GE, Bool, "ManuellIDForLE", r.ManuellIDForLE, 0, 0),
            KEY(GE, Bool, "ProcessingPoints", r.ProcessingPoints, 0, 0),
            KEY(GE, Bool, "BemDurch", r.BemDurch, 0, 1),
            KEY(GE, Bool, "SymboleGross", r.SymboleGross, 0, 1),
            KEY(GE, Bool, "SymboleAufGriff", r.SymboleAufGriff, 0, 1),
            KEY(GE, Bool, "MountingHoles", r.MountingHoles, 0, 0),
            KEY(GE, Bool, "FasplanAchse", r.FasplanAchseAlt, 0, 0),
            KEY(GE, Bool, "FensPlanFalz", r.FensPlanFalzAlt, 0, 0),
            KEY(GE, Bool, "PosBemassungAnPos", r.PosBemassungAnPos, 0, 0),
            KEY(GE, Bool, "FasAchseAchse", r.FasAchseAchse, 0, 1),
            KEY(GE, Bool, "BemVspBezug", r.BemVspBezug, 0, 0),
            KEY(GE, Bool, "BemNachkommaStd", r.BemNachkommaStd, 0, 0),
            KEY(GE, Bool, "BemMetrischImperial", r.BemMetrischImperial, 0, 0),
            KEY(GE, Bool, "BeiRasImmerFest", r.BeiRasImmerFest, 0, 0),
            KEY(GE, Bool, "VKArtikelZeigen", r.VKArtikelZeigen, 0, 0),
            KEY(GE, Bool, "FuellungenFarbig", r.FuellungenFarbig, 1, 1),
            KEY(GE, Bool, "FasOhneHK", r.FasOhneHK, 0, 0),
            KEY(GE, Bool, "PfostenTeilKeineLinie", r.PfostenTeilKeineLinie, 0, 0),
            KEY(GE, Bool, "KeineGlasPaneelHand", r.KeineGlasPaneelHand, 0, 0),
            KEY(GE, Bool, "inchdimasfractions", r.inchdimasfractions, 0, 0),
            KEY(GE, Bool, "showinchsymbol", r.showinchsymbol, 0, 0),
            KEY(GE, Bool, "FasRiegelNichtZusammenfassen", r.FasRiegelNichtZusammenfassen, 0, 0),
            KEY(GE, Bool, "Jobtext1NotValid", r.Jobtext1NotValid, 0, 0),
            KEY(GE, Bool, "GlassDisplayWithoutGradient", r.GlassDisplayWithoutGradient, 0, 0),
            KEY(GE, Bool, "GlassDisplayGradientDisabledByUpdate",
                r.GlassDisplayGradientDisabledByUpdate, 0, 0),
            KEY(GE, Bool, "EPLWizardUsesWPF", r.EPLWizardUsesWPF, 0, 0),
            KEY(GE, Byte, "BemStyle", r.bemstyle, 0, 0),
            KEY(GE, Int, "FensPlan", r._FensPlan, 0, 0),
            KEY(GE, Int, "FasPlan", r._FasPlan, 0, 0),
            KEY(GE, Int, "PosBemassung", r.PosBemassung, 0, 0),
            KEY(GE, Int, "BemSchrUnten", r.BemSchrUnten, 0, 0),
            KEY(GE, Int, "MaxDivisor", r.MaxDivisor, 0, 0),
            KEY(GE, Int, "glasobjektid", r.GlasObjektId, 0, 0),
            KEY(GE, Int, "glasstellen", r.GlasStellen, 0, 0),
            KEY(GE, Int, "FestfeldEinfaedelung", r.FestfeldEinfaedelung, 0, 0),
            KEY(GE, Int, "GlasdarstellungOhneGlasMitGL", r.GlasdarstellungOhneGlasMitGL, 0, 0),
            KEY(GE, Int16, "ZeitBisSicher", r.Zeit_bis_Sicher, 0, 1),
            KEY(GE, Sing, "PosBemassungAbstand", r.PosBemassungAbstand, 0, 0),
            KEY(GE, Sing, "KupierenAb", r.KupierenAb, 0, 0),
            KEY(GE, Sing, "TuerGriffH", r.TuerGriffH, 0, 0),
            KEY(GE, Sing, "OeffnungsWinkelFuerLDM", r.OeffnungsWinkelFuerLDM, 0, 0),
            KEY(GE, Sing, "BeschlaegeMitTiefeUnterNichtBeruecksichtigen",
                r.BeschlaegeMitTiefeUnterNichtBeruecksichtigen, 0, 0),
            KEY(GE, Sing, "BeschlagPos_Rahmenbreite", r.BeschlagPos_Rahmenbreite, 0, 0),
            KEY(GE, Sing, "BeschlagPos_Fluegelbreite", r.BeschlagPos_Fluegelbreite, 0, 0),
            KEY(GE, Sing, "BeschlagPos_Fluegelueberschlag", r.BeschlagPos_Fluegelueberschlag, 0, 0),
            KEY(GE, Sing, "BeschlagPos_Klotzung", r.BeschlagPos_Klotzung, 0, 0),
            KEY(GE, Sing, "BeschlagPos_Glasdicke", r.BeschlagPos_Glasdicke, 0, 0),
            KEY(GE, Text, "BezLos", r.BezLos, 0, 0),
            KEY(GE, Text, "ExtensionFD", r.ExtensionFD, 0, 0),
            KEY(GE, Text, "ExtensionDLO", r.ExtensionDLO, 0, 0),
            KEY(GE, Text, "ExtensionVD", r.ExtensionVD, 0, 0),
            KEY(GE, Text, "ExtensionDO", r.ExtensionDO, 0, 0),
        };
        // These names start at 2, so Jobtext2Valid fills JobtextValid[0]. The first job text has
        // no such key; its state is stored the other way round as Jobtext1NotValid in the table
        // above.
        for (int i = 0; i < 4; ++i) {
            k.push_back(KEYN(GE, Bool, "Jobtext" + QString::number(i + 2) + "Valid",
                             r.JobtextValid[i], 0, 0));
            k.push_back(KEYN(GE, Bool, "VerarbeitungsortWerkstatt" + QString::number(i + 2),
                             r.VerarbeitungsorteVisible[i], 0, 0));
        }
        // Five entries numbered from 1, so Jobtext1Bez fills JobtextBez[0]. The index therefore
        // means another job text here than in JobtextValid, where 0 stands for the second one.
        for (int i = 0; i < 5; ++i) {
            k.push_back(
                KEYN(GE, Bool,
                     "VerarbeitungsortWerkstattZweiKlotzbrueckenProSeite" + QString::number(i + 1),
                     r.VerarbeitungsortWerkstattZweiKlotzbrueckenProSeite[i], 0, 0));
            k.push_back(
                KEYN(GE, Text, "Jobtext" + QString::number(i + 1) + "Bez", r.JobtextBez[i], 0, 0));
        }
        // This series alone counts from 0 in the file as well, so number and index are equal.
        for (int i = 0; i < 6; ++i)
            k.push_back(KEYN(GE, Text, "VerarbeitungsortName" + QString::number(i),
                             r.VerarbeitungsortNamen[i], 0, 0));
        return k;
    }();
    return keys;
}

using GF = TAssemblyNameConfiguration;
// The templates for assembly names, read from an element nested in Elementeingabe.
const std::vector<TKey<GF>>& FertigungsnamenKeys() {
    static const std::vector<TKey<GF>> keys = [] {
        std::vector<TKey<GF>> k = {
            KEY(GF, Bool, "auto", r.__auto, 0, 0),
            KEY(GF, Bool, "gleich", r.__gleich, 0, 0),
            KEY(GF, Bool, "gleichobj", r.__gleichobj, 0, 0),
            KEY(GF, Bool, "gleichoff", r.__gleichoff, 0, 0),
            KEY(GF, Int, "anzahloff", r.anzahloff, 0, 0),
            KEY(GF, Text, "trenneroff", r.trenneroff, 0, 0),
            KEY(GF, Text, "fens", r.fens, 0, 0),
            KEY(GF, Text, "fenswaag", r.fenswaag, 0, 0),
            KEY(GF, Text, "fensschr", r.fensschr, 0, 0),
            KEY(GF, Text, "fensfl", r.fensfl, 0, 0),
        };
        // Ten numbered templates of each of the three kinds. HasAssemblyNames and
        // AssemblyNamesUsePosition run over the same ten, so the three bounds must change
        // together.
        for (int i = 0; i < 10; ++i) {
            const QString n = QString::number(i + 1);
            k.push_back(KEYN(GF, Text, "fasschr" + n, r.fasschr[i], 0, 0));
            k.push_back(KEYN(GF, Text, "faspf" + n, r.faspf[i], 0, 0));
            k.push_back(KEYN(GF, Text, "fasri" + n, r.fasri[i], 0, 0));
        }
        return k;
    }();
    return keys;
}

// These attributes sit on the root element itself, which the section lists name with an empty
// string.
const std::vector<TKey<G>>& RootKeys() {
    static const std::vector<TKey<G>> keys = {
        KEY(G, Int, "Companylanguage", r.companylanguage, 0, 0),
        KEY(G, Bool, "UseCalcFabUnit", r.UseCalcFabUnit, 0, 0),
    };
    return keys;
}

using GV = TGlbVcs;
// Covers just the attributes of VCS. Its Hersteller children form a list of any length and are
// collected by ReadGlobalSettingsFromDocument.
const std::vector<TKey<GV>>& VcsKeys() {
    static const std::vector<TKey<GV>> keys = {
        KEY(GV, Text, "lastcommit", r.lastcommit, 0, 0),
        KEY(GV, Text, "onlyherst", r.onlyherst, 0, 0),
        KEY(GV, Text, "SupplierName", r.SupplierName, 0, 0),
        KEY(GV, Int, "SupplierID", r.SupplierID, 0, 0),
        KEY(GV, Int, "updatecnt", r.updatecnt, 0, 0),
        KEY(GV, Int, "UserID", r.UserID, 0, 0),
        KEY(GV, DateTime, "lastupdate", r.lastupdate, 0, 0),
        KEY(GV, Bool, "UserExtern", r.UserExtern, 0, 0),
        KEY(GV, Bool, "UsesQcz", r.UsesQcz, 0, 0),
    };
    return keys;
}

// Gives the table for a section path. All these tables write to the whole global record, so one
// loop can read sections whose fields lie in different parts of it. The passwords of PROXY and
// ACCOUNT are not in here because they are stored MIME-encoded and need another read call.
const std::vector<TKey<G>>& SmallSectionKeys(const QString& section) {
    static const std::vector<TKey<G>> sso = {
        KEY(G, Int, "ssotimeout", r.sso.ssoShutdownTimeout, 0, 30),
        KEY(G, Int, "ssoendtype", r.sso.ssoShutdownType, 0, 1),
    };
    static const std::vector<TKey<G>> opti = {
        KEY(G, Int, "schnittbreite", r.Opti2D.schnittbreite, 0, 0),
        KEY(G, Bool, "drehbar", r.Opti2D.drehbar, 1, 1),
        KEY(G, Bool, "fastopti", r.Opti2D.fastopti, 0, 0),
        KEY(G, Bool, "prefervorgstk", r.Opti2D.PreferVorgStk, 0, 0),
        KEY(G, Sing, "verwrest", r.Opti2D.verwrest, 0, 0),
    };
    static const std::vector<TKey<G>> report = {
        KEY(G, Int, "OwnAddress", r.Report.OwnAddress, 0, 0)};
    static const std::vector<TKey<G>> euro = {KEY(G, Text, "dispname", r.EURO.Dispname, 0, 0)};
    static const std::vector<TKey<G>> temp = {KEY(G, Doub, "lastClearDate", r.clearTempDate, 0, 0)};
    static const std::vector<TKey<G>> inet = {
        KEY(G, Bool, "NATKeepAliveEnabled", r.InetArea.NATKeepAliveEnabled, 0, 0)};
    static const std::vector<TKey<G>> proxy = {
        KEY(G, Int, "PROXYPORT", r.InetArea.Proxy.Port, 0, 0),
        KEY(G, Int, "CONNECTIONTYPE", r.InetArea.Proxy.ConnectionType, 0, 0),
        KEY(G, Bool, "ACTIVE", r.InetArea.Proxy.Active, 0, 0),
        KEY(G, Text, "PROXYBUSERNAME", r.InetArea.Proxy.Username, 0, 0),
        KEY(G, Text, "PROXYSERVER", r.InetArea.Proxy.Server, 0, 0),
    };
    static const std::vector<TKey<G>> account = {
        KEY(G, Text, "USERNAME", r.InetArea.Account.Username, 0, 0)};
    static const std::vector<TKey<G>> solarlux = {
        KEY(G, Text, "User", r.SolarluxConfigurator.User, 0, 0),
        KEY(G, Text, "Password", r.SolarluxConfigurator.Password, 0, 0),
        KEY(G, Text, "Url", r.SolarluxConfigurator.Url, 0, 0),
    };
    static const std::vector<TKey<G>> warema = {
        KEY(G, Text, "ClientID", r.WaremaConfigurator.ClientID, 0, 0),
        KEY(G, Text, "ClientSecret", r.WaremaConfigurator.ClientSecret, 0, 0),
        KEY(G, Int, "Instance", r.WaremaConfigurator.Instance, 0, 0),
        KEY(G, Int, "Language", r.WaremaConfigurator.Language, 0, 0),
    };
    // Returned for a path that is not known, so the caller gets an empty table and no special
    // result to test for.
    static const std::vector<TKey<G>> none;
    // A new small section needs its table, a line here and an entry in kSmallSections. Without the
    // entry it is neither read nor listed.
    if (section == "SSO") return sso;
    if (section == "Opti2D") return opti;
    if (section == "Report") return report;
    if (section == "EURO") return euro;
    if (section == "TempSettings") return temp;
    if (section == "Inetarea") return inet;
    if (section == "Inetarea/PROXY") return proxy;
    if (section == "Inetarea/ACCOUNT") return account;
    if (section == "SolarluxConfigurator/Login") return solarlux;
    if (section == "WaremaConfigurator/Login") return warema;
    return none;
}

// The sections that are read by a single walk down their path. WaremaConfigurator/Login is left
// out because that element may occur several times and has a loop of its own.
const QStringList kSmallSections = {"SSO",
                                    "Opti2D",
                                    "Report",
                                    "EURO",
                                    "TempSettings",
                                    "Inetarea",
                                    "Inetarea/PROXY",
                                    "Inetarea/ACCOUNT",
                                    "SolarluxConfigurator/Login"};

// Reads how one material is drawn. A missing element leaves everything zero and valid false, so
// callers can pass the result of Child unchecked.
void ReadMaterial(TQuorXMLNode* node, TMaterialDarstellung& m) {
    // Works only as long as the type holds plain values. A member such as a QString would be
    // destroyed by this and by the memcpy in GetSystemFillFromSettings.
    std::memset(&m, 0, sizeof(m));
    if (!node) return;
    m.valid = node->GetBoolAttributeDef("valid", false);
    m.Farbe = node->GetIntAttributeDef("Farbe", 0);
    m.Fuellung = node->GetIntAttributeDef("Fuellung", 0);
    m.filldist = node->GetSingAttributeDef("Filldist", 0);
    m.winkel = node->GetSingAttributeDef("Winkel", 0);
}

// Collects the series entries of the info server. They are appended, so the record must be a fresh
// one or the entries would double.
void ReadInfoServer(TQuorXMLNode* node, TInfoServerSettings& s) {
    for (TQuorXMLNode* fpc : ChildElements(Child(node, "MES-FPC"), "FPC")) {
        TInfoServerFpcSerie e{};
        // Longer keys are cut and not refused: 16 characters for the series key, 255 for the rule
        // package.
        e.SerienKey = fpc->GetTextAttributeDef("SystemKey", QString()).left(16);
        e.RulePackageKey = fpc->GetTextAttributeDef("RulePackage", QString()).left(255);
        e.SubSystemIndex = fpc->GetInt16AttributeDef("SubSystemIndex", 0);
        e.RulePackageIndex = fpc->GetInt16AttributeDef("RulePackageIndex", 0);
        // Reading the GUID raises on text it cannot parse. The exception is caught per entry, so
        // this entry and those after it are still read.
        try {
            fpc->GetGUIDAttribute("FpcSetId", e.FpcSetId);
        } catch (const Exception&) {
            // One bad entry must not cost the whole settings file.
            e.FpcSetId = TGUID{};
            SendLogLine(
                "FKGLB.XML: unreadable FpcSetId of the series " + e.SerienKey + " taken as missing",
                1);
        }
        // An entry with an unreadable FpcSetId is added too, with a zero GUID and its other values
        // intact.
        s.InfoServerFpcSerien.push_back(e);
    }
}

// Reads the element input section, where node may be null. The tables come first, then the
// defaults that depend on the language, and last the values derived from older attributes.
void ReadGlbElementeingabe(TQuorXMLNode* node, TGlbXmlElementeingabe& ee) {
    ReadKeys(node, ee, ElementeingabeKeys());
    ReadKeys(Child(node, "Fertigungsnamen"), ee.FertNamen, FertigungsnamenKeys());
    // Gives the same default for a missing element and for a missing attribute, which suits
    // defaults that are known only at run time.
    auto boolDef = [node](const char* name, bool def) {
        return node ? node->GetBoolAttributeDef(name, def) : def;
    };
    // On by default unless the program language is American. This one follows the program
    // language, while the two below follow the region: a program set to German in a Turkish region
    // asks for the height first.
    ee.cedata = boolDef("CEData", ProgramLanguage != lg_Amerikanisch);
    ee.AskHeightBeforeWidth = boolDef("AskHeightBeforeWidth", RegionLanguage == lg_Tuerkisch);
    ee.iftInsertionRecommondation =
        boolDef("InsertionRecommondation", RegionLanguage == lg_Deutsch);
    // Places in the CAD model's line-pattern table (GetPatternIndex of cad/model): the solid
    // line (mask -1) and the mask 0x00FFFFFF.
    const int32_t towards = 3;
    const int32_t away = 5;
    auto pattern = [&](const char* name, int32_t def) {
        return node ? node->GetIntAttributeDef(name, def) : def;
    };
    // The four patterns are read independently, so a file that stores one of them leaves the
    // others at 3 (towards) or 5 (away).
    ee.SymbolLinePatternInsideTowards = pattern("SymbolLinePatternInsideTowards", towards);
    ee.SymbolLinePatternOutsideTowards = pattern("SymbolLinePatternOutsideTowards", towards);
    ee.SymbolLinePatternInsideAway = pattern("SymbolLinePatternInsideAway", away);
    ee.SymbolLinePatternOutsideAway = pattern("SymbolLinePatternOutsideAway", away);
    // Files without a plan type may still carry the older yes/no attributes, which then decide:
    // FensPlanFalz set gives ept_maxfalz, otherwise ept_rahmen. This needs the values from the
    // table and so must follow ReadKeys. Without the element the types stay as the table left
    // them.
    if (node) {
        if (ee._FensPlan == ept_undef) ee._FensPlan = ee.FensPlanFalzAlt ? ept_maxfalz : ept_rahmen;
        if (ee._FasPlan == ept_undef) ee._FasPlan = ee.FasplanAchseAlt ? ept_achse : ept_rahmen;
    }
    // Set whatever the attribute says: it marks that the section has been read, even if the
    // element was missing.
    ee.valid = true;
}

}  // namespace

// ---- Public ---------------------------------------------------------------------------------

TXmlResourceBarrier& GlobalSettingsLock() {
    static TXmlResourceBarrier lock;
    return lock;
}
TXmlResourceBarrier& UserSettingsLock() {
    static TXmlResourceBarrier lock;
    return lock;
}

// Returns the document, opening it on the first call. A missing file gives an empty document. For
// a damaged one it tries a fresh working copy, then the backup, and finally default settings. The
// caller must hold the matching lock. Once a document is open, fileName is no longer looked at.
TQuorXMLNeu* OpenSettingsXml(std::unique_ptr<TQuorXMLNeu>& doc, const QString& rootName,
                             const QString& fileName, TQuorXMLNode** node, const QString& tagName) {
    // Cleared first, so the caller gets null and not an old pointer when no tag is asked for.
    if (node) *node = nullptr;
    if (doc) {
        // An open document is only searched, so node can stay null here. The first opening further
        // down creates the element if it is missing.
        if (node && !tagName.isEmpty() && doc->DocumentNode())
            *node = doc->DocumentNode()->GetElementByTagName(tagName);
        return doc.get();
    }
    const QString utf16 = QStringLiteral("UTF-16");
    // One local folder per company, so that two companies never share a working copy.
    const QString localDir =
        CombinePath(GetPathLocTmp(), "settings/" + QString::number(GetCompanyNumber()));
    const QString local = CombinePath(localDir, QFileInfo(fileName).fileName());
    const QString backup = ReplaceXmlExtension(fileName, ".xml.bak");
    const QString errCopy = ReplaceXmlExtension(fileName, ".xml.err");

    std::unique_ptr<TQuorXMLNeu> d;
    bool loaded = true;
    const bool existed = FileExistsEx(fileName);
    if (existed) {
        ForceDirectoryPath(localDir);
        // An unchanged file is not copied again; a difference in time or size is enough to fetch
        // it.
        if (!FileExistsEx(local) || FileTimeSizeDiffers(fileName, local))
            CopyThroughTemp(fileName, local);
        d = std::make_unique<TQuorXMLNeu>(QString(), rootName, utf16, nullptr);
        // Returns false for unreadable content, which leaves room for the repairs below. The
        // constructor that is given a file name raises instead.
        loaded = d->LoadFromFile(local, true);
    } else {
        // With no shared file an old working copy must go, or settings that no longer exist would
        // lie around locally.
        EraseFileIfExists(local);
        // A missing file is a normal first start: loaded stays true, so neither the repair nor the
        // warning runs.
        d = TQuorXMLNeu::CreateNew(QString(), rootName, utf16, true);
    }

    // The shared file is parsed only after the working copy has failed, so a normal start pays
    // nothing for this check.
    if (!loaded && existed && ParsesAsXml(fileName, rootName)) {
        // Only the working copy was damaged: take a fresh one; the shared file is good.
        SendLogLine("Settings: local copy " + local + " was unreadable, copied again", 1);
        CopyThroughTemp(fileName, local);
        // Raises if the fresh copy cannot be read either, so the next line is reached only with a
        // loaded document.
        d = std::make_unique<TQuorXMLNeu>(local, rootName, utf16, nullptr);
        loaded = true;
    }
    // Reached when the shared file itself is unreadable. Its content is first put aside in the
    // .xml.err copy, because the backup may overwrite it in the next step.
    if (!loaded) {
        // Keep what the shared file held before anything replaces it.
        if (existed) CopyFileChecked(fileName, errCopy, true, false);
        const QString first = "Die Einstellungen in der Datei \"" + local + "\" waren ungültig.\r";
        QString message;
        if (FileExistsEx(backup) && existed) {
            // The backup replaces the shared file first and the working copy second, so both hold
            // the same content again and other users get the repaired settings too.
            CopyThroughTemp(backup, fileName);
            CopyThroughTemp(backup, local);
            // Lets go of the failed document before the same local file is opened again.
            d.reset();
            d = std::make_unique<TQuorXMLNeu>(local, rootName, utf16, nullptr);  // raises
            message = first + "Aus diesem Grund wurde die letzte Sicherung geladen!";
        } else {
            // Without a backup the program goes on with an empty document, from which the readers
            // produce their defaults. The damaged shared file is not replaced here.
            message = first + "Die Standardeinstellungen wurden wiederhergestellt.";
            d = TQuorXMLNeu::CreateNew(local, rootName, utf16, true);
        }
        PostWarning(message);
    }
    d->SetEncoding(utf16);
    if (node && !tagName.isEmpty() && d->DocumentNode())
        *node = d->DocumentNode()->GetElementByTagNameorCreate(tagName);
    // Stored only at the very end. If a step above raises, doc stays empty and the next call
    // starts over instead of returning a half-opened document.
    doc = std::move(d);
    return doc.get();
}

TQuorXMLNeu* OpenGlobalSettingsXml(const QString& fileName, const QString& tagName,
                                   TQuorXMLNode** node, QString& fullFileName, bool& missing) {
    // Without a name the file is taken from the folder of company 0, whereas the user settings
    // come from the folder of the current company.
    fullFileName = fileName.isEmpty() ? CombinePath(GetPathPref(0), "FKGLB.XML") : fileName;
    // Looked up on each call, even when the document is already open. The reader needs it to tell
    // a first start from a file that merely lacks some keys.
    missing = !FileExistsEx(fullFileName);
    return OpenSettingsXml(gGlobalDoc, "FKGLB", fullFileName, node, tagName);
}

TQuorXMLNeu* OpenUserSettingsXml(const QString& tagName, TQuorXMLNode** node,
                                 QString& fullFileName) {
    fullFileName = CombinePath(GetPathPrefOfCompany(), "FKUSER.XML");
    return OpenSettingsXml(gUserDoc, "FK", fullFileName, node, tagName);
}

// Fills the record from an open document without touching a file. The record should be new,
// because the supplier and info server lists are appended to. The order matters: corrections and
// first-start values come after the tables that would overwrite them.
void ReadGlobalSettingsFromDocument(TQuorXMLNeu& doc, bool fileWasMissing, TTechvorGlbXML& r) {
    TQuorXMLNode* root = doc.DocumentNode();
    ReadKeys(root, r, RootKeys());
    for (const QString& s : kSmallSections) ReadKeys(ByPath(root, s), r, SmallSectionKeys(s));
    // Stored MIME-encoded, so the plain text rows of the key table cannot read it. Without the
    // element the password stays empty.
    if (TQuorXMLNode* p = ByPath(root, "Inetarea/PROXY"))
        r.InetArea.Proxy.Password = p->GetMimeTextAttribute("PASSWORD");
    if (TQuorXMLNode* a = ByPath(root, "Inetarea/ACCOUNT"))
        r.InetArea.Account.Password = a->GetMimeTextAttribute("PASSWORD");
    for (TQuorXMLNode* l : ChildElements(Child(root, "WaremaConfigurator"), "Login"))
        ReadKeys(l, r, SmallSectionKeys("WaremaConfigurator/Login"));  // the last one wins
    // The display name is held to three characters; a longer entry in the file is cut.
    r.EURO.Dispname = r.EURO.Dispname.left(3);

    TQuorXMLNode* vcs = Child(root, "VCS");
    ReadKeys(vcs, r.vcs, VcsKeys());
    // Keeps the file's order and also takes entries with missing attributes, which then hold empty
    // strings.
    for (TQuorXMLNode* h : ChildElements(vcs, "Hersteller")) {
        r.vcs.hersteller.push_back({h->GetTextAttributeDef("Master", QString()),
                                    h->GetTextAttributeDef("Hkey", QString())});
    }

    TQuorXMLNode* md = Child(root, "Materialdarstellung");
    auto& m = r.Materialdarstellung;
    // A material without its element gets a zeroed entry with valid false, so each of these fields
    // is set in any case.
    ReadMaterial(Child(md, "ALU"), m.Alu);
    ReadMaterial(Child(md, "STAHL"), m.Stahl);
    ReadMaterial(Child(md, "STEG"), m.Steg);
    ReadMaterial(nullptr, m.StegPA);  // has no key
    ReadMaterial(Child(md, "DICHTUNG"), m.Dichtung);
    ReadMaterial(Child(md, "SCHAUM"), m.Schaum);
    ReadMaterial(Child(md, "KUNSTSTOFF"), m.Kunststoff);
    ReadMaterial(Child(md, "HOLZ"), m.Holz);
    ReadMaterial(Child(md, "Versiegelung"), m.Versiegelung);
    ReadMaterial(Child(md, "HinterFuellung"), m.HinterFuellung);
    ReadMaterial(Child(md, "MatBeton"), m.MatBeton);
    ReadMaterial(Child(md, "MatPutz"), m.MatPutz);

    // The name is spelled like this in the files. Changing it here would leave the stored printout
    // settings unread.
    TQuorXMLNode* aus = Child(root, "Audrucke");
    ReadKeys(aus, r.ausdrucke, AusdruckeKeys());
    // 1000 applies both when the element is missing and when only the attribute is.
    r.ausdrucke.DefaultResidualLength =
        aus ? aus->GetSingAttributeDef("DefaultResidualLength", 1000.0f) : 1000.0f;
    // A ratio of zero or less cannot be used for bars, so a stored 0 or -1 becomes 2.0.
    if (aus && r.ausdrucke.BarcodeRatio <= 0) r.ausdrucke.BarcodeRatio = 2.0f;
    r.ausdrucke.valid = true;

    ReadGlbElementeingabe(Child(root, "Elementeingabe"), r.ee);
    // Applies only when there was no file at all. An existing file without these keys keeps the
    // values from the tables, so the look of an installation in use does not change. It has to
    // follow both reads above, which set the same fields.
    if (fileWasMissing) {
        r.ee.bemstyle = bm_Linien;
        r.ausdrucke.UhrzeitimSeitenKopf = true;
    }

    ReadGlobalOrderSections(root, r);
    ReadGlobalProductionSections(root, r);

    // Types that the file does not name stay 0.
    r.APItemTypes.fill(0);
    for (TQuorXMLNode* it : ChildElements(Child(root, "APItemTypes"), "itemtype")) {
        const int32_t t = it->GetIntAttributeDef("type", -1);
        // Guards the array index: a missing type reads as -1 and is dropped like 44 or more. If a
        // type occurs twice, the later entry wins.
        if (t >= 0 && t < 44) r.APItemTypes[t] = it->GetIntAttributeDef("value", 0);
    }

    TQuorXMLNode* fmt = Child(root, "Formatting");
    // Three cases: with Formatting and its child the stored value counts, with Formatting but no
    // child the result is false, and without Formatting the program-wide default is used as it
    // stands at this moment.
    r.formatting.DefaultInchWithFraction =
        fmt ? Child(fmt, "InchWithFraction") &&
                  Child(fmt, "InchWithFraction")->GetBoolAttributeDef("Value", false)
            : gInchWithFractionDefault.load();
    if (TQuorXMLNode* is = Child(root, "InfoServer")) ReadInfoServer(is, r.InfoServer);
}

// Fills a new record and moves it over only when complete. If reading raises, out keeps what it
// held before.
void ReadGlobalSettingsXml(std::unique_ptr<TTechvorGlbXML>& out, const QString& fileName) {
    QString full;
    bool missing = false;
    TQuorXMLNeu* doc = OpenGlobalSettingsXml(fileName, QString(), nullptr, full, missing);
    auto rec = std::make_unique<TTechvorGlbXML>();
    ReadGlobalSettingsFromDocument(*doc, missing, *rec);
    out = std::move(rec);
}

// The first call opens and reads the file under the lock, later ones just fetch the pointer. The
// record belongs to this module, so callers must not delete it.
TTechvorGlbXML* GetTechvorGlbXML() {
    ISyncBarrierPtr lock = GlobalSettingsLock().Lock();
    if (!gGlobalRec) ReadGlobalSettingsXml(gGlobalRec, QString());
    return gGlobalRec.get();
}

// Lists the paths that GlobalSettingsKeyNames accepts. The login section is added by hand because
// kSmallSections leaves it out.
QStringList GlobalSettingsSections() {
    return QStringList{"", "Audrucke", "Elementeingabe", "Elementeingabe/Fertigungsnamen", "VCS"} +
           kSmallSections + QStringList{"WaremaConfigurator/Login"} + GlobalOrderSections() +
           GlobalProductionSections();
}

// Names come from the tables alone. Attributes read by hand, such as CEData or
// DefaultResidualLength, do not appear. A path that matches nothing ends in the empty table and
// gives an empty list.
QStringList GlobalSettingsKeyNames(const QString& s) {
    if (s.isEmpty()) return NamesOf(RootKeys());
    if (s == "Audrucke") return NamesOf(AusdruckeKeys());
    if (s == "Elementeingabe") return NamesOf(ElementeingabeKeys());
    if (s == "Elementeingabe/Fertigungsnamen") return NamesOf(FertigungsnamenKeys());
    if (s == "VCS") return NamesOf(VcsKeys());
    if (GlobalOrderSections().contains(s)) return GlobalOrderKeyNames(s);
    if (GlobalProductionSections().contains(s)) return GlobalProductionKeyNames(s);
    return NamesOf(SmallSectionKeys(s));
}

// ---- User settings ------------------------------------------------------------------------

void ReadUserSettingsXml(std::unique_ptr<TTechvorUserXml>& out) {
    QString full;
    TQuorXMLNeu* doc = OpenUserSettingsXml(QString(), nullptr, full);
    auto rec = std::make_unique<TTechvorUserXml>();
    ReadUserSettingsFromDocument(*doc, *rec);
    out = std::move(rec);
}

TTechvorUserXml* GetTechvorUserXml() {
    ISyncBarrierPtr lock = UserSettingsLock().Lock();
    // Runs with the user lock held, and the reader may go on to take the global lock from here.
    // This is where the lock order comes from.
    if (!gUserRec) ReadUserSettingsXml(gUserRec);
    return gUserRec.get();
}

bool GlobalInchWithFractionDefault() {
    return GetTechvorGlbXML()->formatting.DefaultInchWithFraction;
}

// The user's choice decides; the value in glb counts only if the user has made none. The call
// takes the user lock for a moment, so it must not be made while holding the global one.
bool IsInchWithFractionGlb(const TTechvorGlbXML& glb) {
    const TInchWithFractionEnum choice = GetTechvorUserXml()->InchWithFraction;
    if (choice == TInchWithFractionEnum::True) return true;
    if (choice == TInchWithFractionEnum::False) return false;
    return glb.formatting.DefaultInchWithFraction;
}

bool ProgramInchWithFractionDefault() { return gInchWithFractionDefault.load(); }
// Affects only a global record that is read later. One already built has taken over the old value
// and keeps it.
void SetProgramInchWithFractionDefault(bool value) { gInchWithFractionDefault = value; }

// ---- Providers -------------------------------------------------------------------------------

void GetSystemFillFromSettings(int32_t t, TMaterialDarstellung& info) {
    std::memset(&info, 0, sizeof(info));
    const auto& m = GetTechvorGlbXML()->Materialdarstellung;
    const TMaterialDarstellung* e = nullptr;
    if (t == 30)
        e = &m.Alu;
    else if (t == 31 || t == 53)
        e = &m.Stahl;
    else if (t == 32 || (t >= 50 && t <= 52))
        e = &m.Dichtung;
    else if (t == 33 || (t >= 63 && t <= 66))
        e = &m.Schaum;
    else if (t == 34)
        e = &m.Steg;
    else if (t == 43 || t == 61 || t == 62)
        e = &m.StegPA;
    else if (t == 35 || (t >= 54 && t <= 60))
        e = &m.Kunststoff;
    else if (t == 36)
        e = &m.Holz;
    else if (t == 37)
        e = &m.Versiegelung;
    else if (t == 38)
        e = &m.HinterFuellung;
    else if (t == 39)
        e = &m.MatBeton;
    else if (t == 40)
        e = &m.MatPutz;
    // For a number outside the list e is still null, and info stays zeroed with valid false.
    if (e) std::memcpy(&info, e, sizeof(info));
}

double GetBarcodeRatioFromSettings() { return GetTechvorGlbXML()->ausdrucke.BarcodeRatio; }

// Tells whether at least one name template is filled in. For facades one non-empty entry among the
// thirty is enough; otherwise the four window templates count.
bool HasAssemblyNames(const TTechvorGlbXML& glb, bool facades) {
    const auto& n = glb.ee.FertNamen;
    if (!facades)
        return !n.fens.isEmpty() || !n.fenswaag.isEmpty() || !n.fensschr.isEmpty() ||
               !n.fensfl.isEmpty();
    for (int i = 0; i < 10; ++i)
        if (!n.fasschr[i].isEmpty() || !n.faspf[i].isEmpty() || !n.fasri[i].isEmpty()) return true;
    return false;
}

bool AssemblyNamesUsePosition(const TAssemblyNameConfiguration& n) {
    // Matches the placeholder anywhere in the template and in any case, so W-%pos counts as well
    // as %POS.
    auto has = [](const QString& s) { return s.contains("%POS", Qt::CaseInsensitive); };
    for (int i = 0; i < 10; ++i)
        if (has(n.fasschr[i]) || has(n.faspf[i]) || has(n.fasri[i])) return true;
    return has(n.fenswaag) || has(n.fensschr) || has(n.fensfl);
}

// Hooks the settings into the program's start and end. Nothing is read here; the file is opened by
// the first getter call.
void RegisterFkXmlModule() {
    TModuleDescriptor d;
    d.Name = "fkxml";
    d.Start = [] {
        // Calling the two functions creates the locks at the start, before the settings are first
        // needed.
        GlobalSettingsLock();
        UserSettingsLock();
        // The provider fetches the record on each call and holds no pointer of its own, so it
        // still works after the record has been rebuilt.
        SetLotDesignationProvider([] { return GetTechvorGlbXML()->ee.BezLos; });
    };
    d.Finalize = [] {
        // Taken away at the end so that no one reaches the settings through the provider after
        // this module has finished.
        SetLotDesignationProvider(nullptr);
        FinalizeUserSettingsReader();
    };
    d.TraceName = "fkxml";
    RegisterModule(d);
}

// Drops records and documents so that the next getter reads the files afresh. Pointers and
// references handed out earlier are dead after this call.
void ResetSettingsXmlForTests() {
    // Both locks are needed because both sets of data go. They are taken in the same order as in
    // the reader, user before global.
    ISyncBarrierPtr u = UserSettingsLock().Lock();
    ISyncBarrierPtr g = GlobalSettingsLock().Lock();
    gGlobalRec.reset();
    gUserRec.reset();
    gGlobalDoc.reset();
    gUserDoc.reset();
}
