#include "storage/settings/fkuser.h"

#include "storage/settings/fkxml.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace {
using U = TTechvorUserXml;
}  // namespace

namespace {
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

const std::vector<TKey<U>>& UserSectionKeys(const QString& s) {
    static const std::vector<TKey<U>> iupdate = {
        KEY(U, Bool, "Accept", r.IUpdate.Accept, 0, 0),
        KEY(U, Bool, "AutoCheck", r.IUpdate.AutoCheck, 0, 0),
        KEY(U, DateTime, "NextCheck", r.IUpdate.NextCheck, 0, 0),
        KEY(U, DateTime, "NextActivationCheck", r.IUpdate.NextActivationCheck, 0, 0),
    };
    static const std::vector<TKey<U>> preview = {
        KEY(U, Int, "LastZoom", r.PrintPreview.LastZoom, 0, 0),
        KEY(U, Int, "PrinterIndex", r.PrintPreview.printerIndex, -1, -1),
        KEY(U, Int, "PrinterIndexLabels", r.PrintPreview.printerIndexLabels, -1, -1),
        KEY(U, Bool, "ZweiSeiten", r.PrintPreview.ZweiSeiten, 0, 0),
    };
    static const std::vector<TKey<U>> print = {
        KEY(U, Bool, "TitleBlockTransparent", r.Print.TitleBlockTransparent, 0, 1)};
    static const std::vector<TKey<U>> send = {
        KEY(U, Int, "Typ", r.SendReport.Typ, 0, 0),
        KEY(U, Int, "Anrede", r.SendReport.BestAnrede, 0, 0),
        KEY(U, Text, "BestName", r.SendReport.BestName, 0, 0),
        KEY(U, Text, "BestVorname", r.SendReport.BestVorname, 0, 0),
        KEY(U, Text, "BestEMail", r.SendReport.BestEMail, 0, 0),
        KEY(U, Bool, "NotFirstMitBest", r.SendReport.NotFirstMitBest, 0, 0),
        KEY(U, Bool, "MitBestaetigung", r.SendReport.MitBestaetigung, 0, 0),
    };
    static const std::vector<TKey<U>> graphics = {
        KEY(U, Bool, "CreateIsothermals", r.WinIso2D.CreateIsothermals, 0, 1),
        KEY(U, Bool, "CreateMaterialfields", r.WinIso2D.CreateMaterialfields, 0, 1),
        KEY(U, Bool, "CreateTemperaturefields", r.WinIso2D.CreateTemperaturefields, 0, 1),
        KEY(U, Bool, "CreateHeatflowfields", r.WinIso2D.CreateHeatflowfields, 0, 1),
    };
    static const std::vector<TKey<U>> temps = {
        KEY(U, Int, "Outside", r.WinIso2D.Outside, 0, -5),
        KEY(U, Int, "Inside", r.WinIso2D.Inside, 0, 20),
    };
    static const std::vector<TKey<U>> uvalue = {
        KEY(U, Bool, "TakeOverUfValue", r.WinIso2D.TakeOverUfValue, 0, 1)};
    static const std::vector<TKey<U>> beschichtung = {
        KEY(U, Bool, "mitProfilSkizze", r.Beschichtung.mitProfilSkizze, 0, 0),
        KEY(U, Bool, "immerKomplettprofil", r.Beschichtung.immerKomplettprofil, 0, 0),
        KEY(U, Bool, "NeueFarbeNeueSeite", r.Beschichtung.NeueFarbeNeueSeite, 0, 0),
        KEY(U, Bool, "letzterStabFixLen", r.Beschichtung.LetzterStabFixLen, 0, 0),
    };
    static const std::vector<TKey<U>> zeiten = {
        KEY(U, Bool, "mitKosten", r.Zeiten.mitKosten, 0, 0),
        KEY(U, Byte, "sortBy", r.Zeiten.SortBy, 0, 0),
    };
    static const std::vector<TKey<U>> verb = {
        KEY(U, Bool, "mitProfilSkizze", r.VerbListe.mitProfilSkizze, 0, 0)};
    static const std::vector<TKey<U>> bestellung = {
        KEY(U, Bool, "mitProfilSkizze", r.Bestellung.mitProfilSkizze, 0, 0),
        KEY(U, Bool, "mitZubehoerSkizze", r.Bestellung.mitZubehoerSkizze, 0, 0),
        KEY(U, Bool, "mitLagerSkizze", r.Bestellung.mitLagerSkizze, 0, 0),
        KEY(U, Bool, "mitBeschlagSkizze", r.Bestellung.mitBeschlagSkizze, 0, 0),
    };
    static const std::vector<TKey<U>> werk = {
        KEY(U, Byte, "WerkAHTyp", r.werk.WerkAHTyp, 0, 0),
        KEY(U, Int, "NummernAufPosplan", r.werk.NummernAufPosPlan, 0, 0),
        KEY(U, Int, "StabplanAufWerk", r.werk.StabplanAufWerk, 0, 0),
    };
    static const std::vector<TKey<U>> cad2bmp = {
        KEY(U, Text, "vorgaben", r.Cad2bmp.Vorgaben, 0, 0)};
    static const std::vector<TKey<U>> cross = {
        KEY(U, Bool, "RespectOrientation", r.CrossSectionPlan.RespectOrientation, 0, 0)};
    static const std::vector<TKey<U>> febesch = {
        KEY(U, Int, "typ", r.febeschimport.typ, 0, 0),
        KEY(U, Text, "fn", r.febeschimport.fn, 0, 0),
        KEY(U, Text, "fnbesch", r.febeschimport.fnbesch, 0, 0),
        KEY(U, Text, "herst", r.febeschimport.herst, 0, 0),
        KEY(U, Text, "waehr", r.febeschimport.waehr, 0, 0),
    };
    static const std::vector<TKey<U>> vcs = {
        KEY(U, Bool, "IgnoreDoorPackages", r.VCS.IgnoreDoorPackages, 0, 0),
        KEY(U, Bool, "DoorpackagesInPiecelist", r.VCS.DoorpackagesInPiecelist, 0, 0),
        KEY(U, Bool, "AllowButtJointIfPossible", r.VCS.AllowButtJointIfPossible, 0, 0),
    };
    static const std::vector<TKey<U>> none;
    if (s == "Beschichtung") return beschichtung;
    if (s == "Zeiten") return zeiten;
    if (s == "Verbindungsliste") return verb;
    if (s == "Bestellung") return bestellung;
    if (s == "Werkauftrag") return werk;
    if (s == "Cad2Bmp") return cad2bmp;
    if (s == "CrossSectionPlan") return cross;
    if (s == "FebeschImport") return febesch;
    if (s == "VCS") return vcs;
    if (s == "IUpdate") return iupdate;
    if (s == "PrintPreview") return preview;
    if (s == "Print") return print;
    if (s == "SendReport") return send;
    if (s == "WinIso2D/Graphics") return graphics;
    if (s == "WinIso2D/Temperatures") return temps;
    if (s == "WinIso2D/UValue") return uvalue;
    return none;
}
const QStringList kUserSections = {"IUpdate",
                                   "PrintPreview",
                                   "Print",
                                   "SendReport",
                                   "WinIso2D/Graphics",
                                   "WinIso2D/Temperatures",
                                   "WinIso2D/UValue",
                                   "Beschichtung",
                                   "Zeiten",
                                   "Verbindungsliste",
                                   "Bestellung",
                                   "Werkauftrag",
                                   "Cad2Bmp",
                                   "CrossSectionPlan",
                                   "FebeschImport",
                                   "VCS"};
}  // namespace

bool IsInchWithFraction(const TTechvorUserXml& user) {
    if (user.InchWithFraction == 1) return true;
    if (user.InchWithFraction == 2) return false;
    return GetTechvorGlbXML()->formatting.DefaultInchWithFraction;
}

void ReadUserSettingsFromDocument(TQuorXMLNeu& doc, TTechvorUserXml& r) {
    TQuorXMLNode* root = doc.DocumentNode();
    ReadKeys(root, r, UserRootKeys());
    if (r.controlFont.isEmpty()) r.controlFont = "MS SANS SERIF";
    // May read the global settings (GlobalSettingsLock after UserSettingsLock).
    SetProgramInchWithFractionDefault(IsInchWithFraction(r));

    for (const QString& s : kUserSections) {
        TQuorXMLNode* n = ByPath(root, s);
        // Inside an existing WinIso2D a missing child leaves its part at 0.
        const bool isoPresent = s.startsWith("WinIso2D") && Child(root, "WinIso2D");
        if (!n && isoPresent) {
            std::vector<TKey<U>> zero = UserSectionKeys(s);
            for (auto& k : zero) k.defMissing = 0;
            ReadKeys(nullptr, r, zero);
        } else {
            ReadKeys(n, r, UserSectionKeys(s));
        }
    }
    TQuorXMLNode* pp = Child(root, "PrintPreview");
    r.PrintPreview.ShowThumbs = pp ? !pp->GetBoolAttributeDef("DontShowThumbs", false) : true;
    if (!r.SendReport.NotFirstMitBest) r.SendReport.MitBestaetigung = true;

    TQuorXMLNode* jh = Child(root, "Jobhall");
    if (jh) {
        auto positive = [jh](const char* name, int32_t missing, int32_t nonPositive) {
            int32_t v = 0;
            if (!jh->GetIntAttribute(QString::fromLatin1(name), v)) return missing;
            return v > 0 ? v : nonPositive;
        };
        r.pc.height = positive("PosPrevHeight", 150, 150);
        r.pc.width = positive("PosPrevWidth", 150, 150);
        r.pc.ScrollSpeed = positive("ScrollSpeed", 15, 12);
        r.pc.Ansicht = jh->GetIntAttributeDef("View", 0);
        r.pc.Layout = jh->GetIntAttributeDef("Layout", 0);
        r.pc.FixedInfoSide = jh->GetIntAttributeDef("FixedInfoSide", 0);
        r.AlreadyLoggedIn = jh->GetBoolAttributeDef("AlreadyLoggedIn", true);
    } else {
        r.pc.height = r.pc.width = 150;
        r.pc.ScrollSpeed = 15;
        r.InchVersion = r.InchWithFraction = 0;
    }
}

QStringList UserSettingsSections() { return QStringList{""} + kUserSections; }

QStringList UserSettingsKeyNames(const QString& s) {
    if (s.isEmpty()) return NamesOf(UserRootKeys());
    return NamesOf(UserSectionKeys(s));
}
