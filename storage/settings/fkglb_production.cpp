/*
 * Fills the production part of TTechvorGlbXML from the settings document and publishes which
 * sections and attributes it knows. Key tables tie attribute names to fields;
 * ReadGlobalProductionSections finds each section under the root and applies its table through
 * ReadKeys, while ReadPbz, ReadSaege and ReadProjectVars handle the nested parts.
 * PublishedSections draws its names from the same tables, so a new attribute needs one row, but a
 * new section must be added to both the reader and the published list. Lists are appended to and
 * not cleared, so the record passed in should start with empty lists.
 */
#include "storage/settings/fkglb_production.h"

#include <cstdint>
#include <utility>

#include "foundation/PATHES.h"
#include "foundation/winlog.h"
#include "storage/settings/fktypes.h"
#include "storage/settings/fkxml.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace {

using G = TTechvorGlbXML;

// ---- Plain sections ------------------------------------------------------------------------

const std::vector<TKey<TGlbTobit>>& TobitKeys() {
    using R = TGlbTobit;
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid. This holds for the other key tables too. The string in a row is the
    // name in the stored file: a field can be renamed freely, but a changed string no longer finds
    // the stored value.
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "Servername", r.Servername, 0, 0),
        KEY(R, Text, "Filename", r.filename, 0, 0),
    };
    return keys;
}

// The rows work on the whole settings record instead of a section struct, because INFOSERVERURL
// stands in the same element but belongs to r.InfoServer and not to r.schnittstellen.
const std::vector<TKey<G>>& SchnittstellenKeys() {
    static const std::vector<TKey<G>> keys = {
        KEY(G, Text, "KKP", r.schnittstellen.KKP, 0, 0),
        KEY(G, Text, "MEGACAD", r.schnittstellen.MEGACAD, 0, 0),
        KEY(G, Text, "WINISO2D", r.schnittstellen.WINISO2D, 0, 0),
        KEY(G, Text, "KFMEXPORTXML_DATE", r.schnittstellen.KFMEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "REBATEKALKEXPORTXML_DATE", r.schnittstellen.REBATEKALKEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "REBATERABEXPORTXML_DATE", r.schnittstellen.REBATERABEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "REBATEKKFMEXPORTXML_DATE", r.schnittstellen.REBATEKKFMEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "GLASSISOEXPORTXML_DATE", r.schnittstellen.GLASSISOEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "GLASSPANEXPORTXML_DATE", r.schnittstellen.GLASSPANEXPORTXML_DATE, 0, 0),
        KEY(G, Text, "GLASSNOREXPORTXML_DATE", r.schnittstellen.GLASSNOREXPORTXML_DATE, 0, 0),
        KEY(G, Text, "INFOSERVERURL", r.InfoServer.InfoServerUrl, 0, 0),
    };
    return keys;
}

// The password is read with the Mime kind and the other entries with Text. The kind has to match
// the way the value was stored, so it can't be swapped for Text without making stored values
// unreadable.
const std::vector<TKey<TGlbIft>>& IftKeys() {
    using R = TGlbIft;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "energyLabelLogo", r.energyLabelLogo, 0, 0),
        KEY(R, Text, "username", r.username, 0, 0),
        KEY(R, Text, "ClientId", r.ClientId, 0, 0),
        KEY(R, Text, "AuthorizedRepresentative", r.AuthorizedRepresentative, 0, 0),
        KEY(R, Mime, "password", r.password, 0, 0),
    };
    return keys;
}

// DIRECTORY's default, the local temporary folder, is set after the table.
const std::vector<TKey<TGlbXMLArticleExport>>& ArticleExportKeys() {
    using R = TGlbXMLArticleExport;
    // NAME has a text default and so uses KEYT, while the other rows carry two numbers. A
    // DRAWINGSSCALE that comes out as 0 is turned into 1 after the table has run.
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "DIRECTORY", r.DIRECTORY, 0, 0),
        KEYT(R, "NAME", r.NAME, "ARTICLEEXPORT"),
        KEY(R, Text, "PRINTGUIDELINE", r.PRINTGUIDELINE, 0, 0),
        KEY(R, Bool, "WITHDRAWINGS", r.WITHDRAWINGS, 0, 0),
        KEY(R, Int, "DRAWINGSFORMAT", r.DRAWINGSFORMAT, 0, 0),
        KEY(R, Int, "DRAWINGSSCALE", r.DRAWINGSSCALE, 0, 0),
        KEY(R, Int, "FILTER", r.FILTER, 0, 0),
    };
    return keys;
}

// NextOrderNo and PartDelivAllowed end in 1, 0, where the other rows end in 0, 0; the order of the
// two numbers matters. The fallbacks for DrestelMarke and CurrentOrderCount are not here but in
// ReadGlobalProductionSections.
const std::vector<TKey<TOVUSettingsOld>>& OvuKeys() {
    using R = TOVUSettingsOld;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Bool, "Active", r.Active, 0, 0),
        KEY(R, Text, "DatabaseServer", r.DatabaseServer, 0, 0),
        KEY(R, Text, "DatabaseName", r.DatabaseName, 0, 0),
        KEY(R, Text, "FTPUsername", r.FTPUsername, 0, 0),
        KEY(R, Text, "FTPPassword", r.FTPPassword, 0, 0),
        KEY(R, Text, "FTPDomain", r.FTPDomain, 0, 0),
        KEY(R, Text, "FTPPath", r.FTPPath, 0, 0),
        KEY(R, Text, "EMAILUsername", r.EMAILUsername, 0, 0),
        KEY(R, Text, "EMAILPassword", r.EMAILPassword, 0, 0),
        KEY(R, Text, "EMAILServer", r.EMAILServer, 0, 0),
        KEY(R, Text, "EMAILRecipient", r.EMAILRecipient, 0, 0),
        KEY(R, Text, "EMAILSenderAddress", r.EMAILSenderAddress, 0, 0),
        KEY(R, Text, "EMAILSenderName", r.EMAILSenderName, 0, 0),
        KEY(R, Text, "DrestelMarke", r.DrestelMarke, 0, 0),
        KEY(R, Text, "DrestelProjectCode", r.DrestelProjectCode, 0, 0),
        KEY(R, Text, "CustomerName", r.CustomerName, 0, 0),
        KEY(R, Text, "CustomerID", r.CustomerID, 0, 0),
        KEY(R, Text, "ReplyEMail", r.ReplyEMail, 0, 0),
        KEY(R, Text, "ExportPath", r.ExportPath, 0, 0),
        KEY(R, Byte, "DrestelStaette", r.DrestelStaette, 0, 0),
        KEY(R, Int, "EMAILPort", r.EMAILPort, 0, 0),
        KEY(R, Int, "NextOrderNo", r.NextOrderNo, 1, 0),
        KEY(R, Int, "CurrentOrderCount", r.CurrentOrderCount, 0, 0),
        KEY(R, Int, "ArticleSortType", r.ArticleSortType, 0, 0),
        KEY(R, Int, "VisibleSideForLProfiles", r.VisibleSideForLProfiles, 0, 0),
        KEY(R, Bool, "PartDelivAllowed", r.PartDelivAllowed, 1, 0),
        KEY(R, Bool, "DiscountCodeAvailable", r.DiscountCodeAvailable, 0, 0),
        KEY(R, Bool, "ShowInstallerField", r.ShowInstallerField, 0, 0),
        KEY(R, Bool, "GrossPriceInPrintout", r.GrossPriceInPRintout, 0, 0),
        KEY(R, DateTime, "LastOrderDate", r.LastOrderDate, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbFirmenkopf>>& FirmenkopfKeys() {
    using R = TGlbFirmenkopf;
    // The attribute names count from 1 and the array from 0, so adresse1 fills r.adresse[0] and
    // adresse5 fills r.adresse[4].
    static const std::vector<TKey<R>> keys = [] {
        std::vector<TKey<R>> k;
        for (int i = 0; i < 5; ++i)
            k.push_back(KEYN(R, Int, "adresse" + QString::number(i + 1), r.adresse[i], 0, 0));
        return k;
    }();
    return keys;
}

const std::vector<TKey<TGlbXmlDichtungsautomat>>& DichtautomatKeys() {
    using R = TGlbXmlDichtungsautomat;
    static const std::vector<TKey<R>> keys = [] {
        std::vector<TKey<R>> k = {
            KEY(R, Int, "typ", r.typ, 0, 0),
            KEY(R, Text, "verz", r.verz, 0, 0),
        };
        // Unlike the addresses of the letterhead table above, these names count from 0 like the
        // array: lemuthdnr0 fills dichtnr[0] and lemuthdnr8 fills dichtnr[8].
        for (int i = 0; i < 9; ++i)
            k.push_back(KEYN(R, Text, "lemuthdnr" + QString::number(i), r.lemuth.dichtnr[i], 0, 0));
        return k;
    }();
    return keys;
}

const std::vector<TKey<TGlbXmlEckPresse>>& EckpresseKeys() {
    using R = TGlbXmlEckPresse;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "typ", r.typ, 0, 0),
        KEY(R, Text, "verz", r.verz, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbGlasImport>>& GlasImportKeys() {
    using R = TGlbGlasImport;
    static const std::vector<TKey<R>> keys = [] {
        std::vector<TKey<R>> k = {
            KEY(R, Text, "Filename", r.filename, 0, 0),
            KEY(R, Int, "Art", r.Art, 0, 0),
        };
        // Each column has two attributes with the same number, its value and its valid flag, for
        // example datacol12 and datacolvalid12 for index 12. With 87 columns, numbered 0 to 86,
        // this adds 174 rows to the two above.
        for (int i = 0; i < 87; ++i) {
            k.push_back(KEYN(R, Int, "datacol" + QString::number(i), r.datacols[i], 0, 0));
            k.push_back(
                KEYN(R, Bool, "datacolvalid" + QString::number(i), r.datacolsvalid[i], 0, 0));
        }
        return k;
    }();
    return keys;
}

const std::vector<TKey<TAlternDatImpSett>>& AlternDatenKeys() {
    using R = TAlternDatImpSett;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "Nummer", r.Nummer, 0, 0),
        KEY(R, Int, "BeiFarbe", r.beiFarbe, 0, 0),
        KEY(R, Int, "gruppe", r.Gruppe, 0, 0),
        KEY(R, Int, "AbLaenge", r.AbLaenge, 0, 0),
        KEY(R, Int, "AltNummer", r.AltNummer, 0, 0),
        KEY(R, Int, "Oberfl", r.Oberfl, 0, 0),
        KEY(R, Int, "SysHerst", r.Sysherst, 0, 0),
        KEY(R, Int, "HauptnummerSysHerst", r.HauptnummerSysHerst, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbActiveDirectoryArea>>& ActiveDirectoryKeys() {
    using R = TGlbActiveDirectoryArea;
    // PreferedIdentificationAttribute is written with one r in the file and with two in the field.
    // The string must keep the file's spelling.
    static const std::vector<TKey<R>> keys = {
        KEY(R, Bool, "CustomUserSearchEnabled", r.CustomUserSearchEnabled, 0, 0),
        KEY(R, Text, "LDAPPath", r.LDAPPath, 0, 0),
        KEY(R, Text, "UserObjectClass", r.UserObjectClass, 0, 0),
        KEY(R, Text, "PreferedIdentificationAttribute", r.PreferredIdentificationAttribute, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbXmlConvert>>& ConvertKeys() {
    using R = TGlbXmlConvert;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Bool, "glassTransConverted", r.glassTransConverted, 0, 0),
        KEY(R, Byte, "addressdb", r.addressdb, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbMobile>>& MobileKeys() {
    using R = TGlbMobile;
    static const std::vector<TKey<R>> keys = {KEY(R, Text, "webserviceUrl", r.webserviceUrl, 0, 0)};
    return keys;
}

const std::vector<TKey<TGlbMobileDevice>>& DeviceKeys() {
    using R = TGlbMobileDevice;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "name", r.name, 0, 0),
        KEY(R, Text, "id", r.id, 0, 0),
        KEY(R, Int, "appType", r.appType, 0, 0),
    };
    return keys;
}

// A login as it stands in the file: the maker picks the entry of logins.
struct TDoorfillingLoginXml {
    // Kept outside login because it is not part of the stored entry: it is only the index at which
    // ReadGlobalProductionSections places the login.
    int32_t type;
    TDoorfillingLogin login;
};
const std::vector<TKey<TDoorfillingLoginXml>>& DoorfillingLoginKeys() {
    using R = TDoorfillingLoginXml;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "type", r.type, -1, -1),  // a login without a maker is skipped
        KEY(R, Text, "Token", r.login.Token, 0, 0),
        KEY(R, Text, "URL", r.login.URL, 0, 0),
        KEY(R, Text, "FILEDIRECTORY", r.login.FILEDIRECTORY, 0, 0),
        KEY(R, Text, "ADDITIONAL_INFO", r.login.ADDITIONAL_INFO, 0, 0),
    };
    return keys;
}

// Covers only the Login element. UseTestEnviroment belongs to the same TGlassesConfigurator but
// comes from the sibling element Settings and has its own table below.
const std::vector<TKey<TGlassesConfigurator>>& GlassesLoginKeys() {
    using R = TGlassesConfigurator;
    static const std::vector<TKey<R>> keys = {KEY(R, Text, "Key", r.Key, 0, 0)};
    return keys;
}

// Stored as an integer; any value but 0 switches the test environment on.
struct TGlassesSettingsXml {
    int32_t UseTestEnviroment;
};
const std::vector<TKey<TGlassesSettingsXml>>& GlassesSettingsKeys() {
    using R = TGlassesSettingsXml;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "UseTestEnviroment", r.UseTestEnviroment, 0, 0)};
    return keys;
}

// The attribute username goes into the field name, and the password again uses the Mime kind.
const std::vector<TKey<TGlbDecisionfinder>>& DecisionhelperKeys() {
    using R = TGlbDecisionfinder;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "username", r.name, 0, 0),
        KEY(R, Text, "url", r.URL, 0, 0),
        KEY(R, Mime, "password", r.password, 0, 0),
        KEY(R, Int16, "port", r.Port, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TGlbWindowHwSizeLimtCharts>>& SizeLimitChartKeys() {
    using R = TGlbWindowHwSizeLimtCharts;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "RefSystem", r.RefSystem, 0, 0),
        KEY(R, Text, "RefVent", r.RefVent, 0, 0),
    };
    return keys;
}

// ---- Drawing layers ------------------------------------------------------------------------

const std::vector<TKey<tCIDLayerInfo>>& LayerKeys() {
    using R = tCIDLayerInfo;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "Nr", r.nr, 0, 0),
        KEY(R, Int, "Col", r.col, 0, 0),
        KEY(R, Text, "Bez", r.bez, 0, 0),
        KEY(R, Text, "BezS", r.bezs, 0, 0),
    };
    return keys;
}

// Ties an element name to the member of TGlbCid it fills. The reading loop and the published list
// both walk kLayers, so a further layer needs just one more row there, and all layers share
// LayerKeys.
struct TLayerElement {
    const char* tag;
    tCIDLayerInfo TGlbCid::*field;
};
const TLayerElement kLayers[] = {
    {"LayerUK", &TGlbCid::layeruk},
    {"LayerProf", &TGlbCid::layerprof},
    {"LayerFasProf", &TGlbCid::layerfasprof},
    {"LayerFasIsol", &TGlbCid::layerfasisol},
    {"LayerFasDruck", &TGlbCid::layerfasdruck},
    {"LayerFasDeckel", &TGlbCid::layerfasdeckel},
    {"LayerHolz", &TGlbCid::layerholz},
    {"LayerDicht", &TGlbCid::layerdicht},
    {"LayerPaneel", &TGlbCid::layerpaneel},
    {"LayerGlas", &TGlbCid::layerglas},
    {"LayerBemass", &TGlbCid::layerbemass},
    {"LayerTexte", &TGlbCid::layertexte},
    {"LayerWandAn", &TGlbCid::layerwandan},
    {"LayerZub", &TGlbCid::layerzub},
    {"LayerPosPlan", &TGlbCid::layerposplan},
    {"LayerPosBem", &TGlbCid::layerposbem},
    {"LayerPosInfo", &TGlbCid::layerposinfo},
    {"LayerTuerbesch", &TGlbCid::layertuerbesch},
};

// ---- Production stations -------------------------------------------------------------------

const std::vector<TKey<TSCCamNummerXml>>& CamNummerKeys() {
    using R = TSCCamNummerXml;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "herst", r.herst, 0, 0),
        KEY(R, Text, "orig", r.orig, 0, 0),
        KEY(R, Text, "nr", r.nr, 0, 0),
        KEY(R, Text, "bsp", r.bsp, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TPBZSettings>>& PbzSettingsKeys() {
    using R = TPBZSettings;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Bool, "AuchProfOhneBearb", r.AuchProfOhneBearb, 0, 0),
        KEY(R, Bool, "AlleGrundprofile", r.AlleGrundprofile, 0, 0),
        KEY(R, Bool, "AlleFluegelprofile", r.AlleFluegelprofile, 0, 0),
        KEY(R, Bool, "AlleZusatzprofile", r.AlleZusatzprofile, 0, 0),
        KEY(R, Bool, "AlleGlasFalzprofile", r.AlleGlasFalzprofile, 0, 0),
        KEY(R, Bool, "BPlanNeueSeite", r.BPlan_NeueSeite, 0, 0),
        KEY(R, Bool, "SummarizeSameProfiles", r.SummarizeSameProfiles, 0, 0),
        KEY(R, Bool, "KommissionFragen", r.KommissionFragen, 0, 0),
        KEY(R, Bool, "ForceNotchCollision", r.ForceCollision, 0, 0),
        KEY(R, Bool, "CircleWorkMapConverted", r.CircleWorkMapConverted, 0, 0),
        KEY(R, Bool, "UstdRevisionConverted", r.UstdRevisionConverted, 0, 0),
        KEY(R, Text, "CncMachiningsMarker", r.CncMachiningsMarker, 0, 0),
        KEY(R, Int, "BPlanArtSort", r.BPlanArtSort, 0, 0),
        KEY(R, Int, "BPlanArtSort2", r.BPlanArtSort2, 0, 0),
    };
    return keys;
}

// Only the valid flag is an attribute of this element. The priority lists of the same struct come
// from child elements and are filled by ReadPbz through kStationLists.
const std::vector<TKey<TPBZBetriebsstandard>>& BetriebsstandardKeys() {
    using R = TPBZBetriebsstandard;
    static const std::vector<TKey<R>> keys = {KEY(R, Bool, "valid", r.valid, 0, 0)};
    return keys;
}

// Entries are read wide and checked before they go into their 16-bit and byte fields.
struct TToolsetXml {
    // With 32-bit fields an oversized number is still visible to ToToolset. Read straight into the
    // target fields, a toolset of 256 could turn into 0 and a cncid of 40000 into -25536, both of
    // which look like valid entries.
    int32_t cncid, toolset, prio;
};
const std::vector<TKey<TToolsetXml>>& ToolsetKeys() {
    using R = TToolsetXml;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Int, "cncid", r.cncid, 0, 0),
        KEY(R, Int, "toolset", r.toolset, 0, 0),
        KEY(R, Int, "prio", r.prio, 0, 0),
    };
    return keys;
}

// An exclude has no priority, and its toolset comes from the attribute cncid_toolset, not toolset
// as in the priority lists.
struct TExcludeXml {
    QString herst;
    int32_t cncid, toolset;
};
const std::vector<TKey<TExcludeXml>>& ExcludeKeys() {
    using R = TExcludeXml;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "herst", r.herst, 0, 0),
        KEY(R, Int, "cncid", r.cncid, 0, 0),
        KEY(R, Int, "cncid_toolset", r.toolset, 0, 0),
    };
    return keys;
}

// The priority list of each production-station kind, 1..15 (Pbzkl_GetXmlTagname).
TPBZPrioArray TPBZBetriebsstandard::*const kStationLists[] = {
    nullptr,
    &TPBZBetriebsstandard::sawid,
    &TPBZBetriebsstandard::bazid,
    &TPBZBetriebsstandard::RahmenFluegelmontageid,
    &TPBZBetriebsstandard::infoid,
    &TPBZBetriebsstandard::schweissid,
    &TPBZBetriebsstandard::dichtid,
    &TPBZBetriebsstandard::Beschlagmontageid,
    &TPBZBetriebsstandard::logistikid,
    &TPBZBetriebsstandard::verklebestationid,
    &TPBZBetriebsstandard::riegelstangenzuschnittid,
    &TPBZBetriebsstandard::glasleistenzuschnittid,
    &TPBZBetriebsstandard::verglasungsstationid,
    &TPBZBetriebsstandard::endkontrolleid,
    &TPBZBetriebsstandard::bereitstellungid,
    &TPBZBetriebsstandard::hochzeitid,
};
// One more than the highest kind, since index 0 of kStationLists is only a placeholder; loops
// therefore run from 1 to 15. A new kind needs its list at the matching index, a tag name from
// Pbzkl_GetXmlTagname and a higher value here.
constexpr int kStationKinds = 16;

// Wraps the call with its output parameter so that the reader and the published list build their
// paths from the same tag.
QString StationTag(int kind) {
    QString tag;
    Pbzkl_GetXmlTagname(uint8_t(kind), tag);
    return tag;
}

// Both limits belong to the range: -32768 and 32767 pass, 32768 does not.
bool FitsInt16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// None when a number does not fit its field; the entry is then skipped with one log line.
bool ToToolset(int32_t cncid, int32_t toolset, int32_t prio, const QString& where, int position,
               TPBZToolsetRec& out) {
    // Toolset is checked against the unsigned byte range 0 to 255, the other two against the
    // signed 16-bit range. One bad number rejects the whole entry, as a partly filled one would
    // point to a different machine setting.
    if (!FitsInt16(cncid) || !FitsInt16(prio) || toolset < 0 || toolset > 255) {
        SendLogLine("FKGLB.XML: " + where + " entry " + QString::number(position) +
                        " skipped, cncid " + QString::number(cncid) + ", toolset " +
                        QString::number(toolset) + " or prio " + QString::number(prio) +
                        " out of range",
                    1);
        return false;
    }
    // The casts can't lose anything after the check above. On rejection this point is not reached
    // and out keeps its former content, so the caller must not use it after false.
    out.cncid = int16_t(cncid);
    out.toolset = uint8_t(toolset);
    out.prio = int16_t(prio);
    return true;
}

// Reads the baz section in three parts: the number list and settings, one priority list per
// station kind, and the excludes. Entries are appended in document order, and the children of the
// list elements are taken whatever their names are.
void ReadPbz(TQuorXMLNode* node, TGlbPbz& pbz) {
    for (TQuorXMLNode* c : ChildElements(Child(node, "sccamnr"))) {
        TSCCamNummerXml e{};
        ReadKeys(c, e, CamNummerKeys());
        pbz.sccamnr.push_back(e);
    }
    ReadKeys(Child(node, "settings"), pbz.settings, PbzSettingsKeys());

    TQuorXMLNode* standard = Child(node, "betriebsstandard");
    ReadKeys(standard, pbz.Betriebsstandard, BetriebsstandardKeys());
    TQuorXMLNode* prio = Child(standard, "prio");
    // Starts at 1 because entry 0 of kStationLists is a null member pointer, which must not be
    // applied.
    for (int kind = 1; kind < kStationKinds; ++kind) {
        const QString tag = StationTag(kind);
        // A reference to the list chosen by kind, so the push_back below changes the record
        // itself. For kind 1 this is sawid, read from the element that StationTag(1) names.
        TPBZPrioArray& list = pbz.Betriebsstandard.*kStationLists[kind];
        int position = 0;
        for (TQuorXMLNode* c : ChildElements(Child(prio, tag))) {
            ++position;
            TToolsetXml x{};
            // An entry with no prio and one with prio 0 look the same after this call, and both
            // get their position. Three entries with prio 0, 5 and 0 end up with 1, 5 and 3;
            // explicit values are neither sorted nor checked for duplicates.
            ReadKeys(c, x, ToolsetKeys());
            // Counted in the file, so that a skipped entry does not shift the numbers after it.
            if (x.prio == 0) x.prio = position;
            TPBZToolsetRec e{};
            // The path with the tag and the position go into the log line, so a skipped entry can
            // be found in the file by counting children from 1.
            if (ToToolset(x.cncid, x.toolset, x.prio, "baz/betriebsstandard/prio/" + tag, position,
                          e))
                list.push_back(e);
        }
    }

    // Here the position serves the log line alone; excludes get no priority derived from it.
    int position = 0;
    for (TQuorXMLNode* c : ChildElements(Child(node, "excludes"))) {
        ++position;
        TExcludeXml x{};
        ReadKeys(c, x, ExcludeKeys());
        TPBZExclude e{};
        e.herst = x.herst;
        // The 0 stands in for the priority that excludes lack. It passes the range check, so only
        // cncid and toolset can cause a skip, and it is what e.cnc.prio holds afterwards.
        if (ToToolset(x.cncid, x.toolset, 0, "baz/excludes", position, e.cnc))
            pbz.excludes.push_back(e);
    }
}

// ---- Saws ----------------------------------------------------------------------------------

const std::vector<TKey<TSaegeXML>>& SaegeKeys() {
    using R = TSaegeXML;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Bool, "Kappschnittuebergeben", r.Kappschnittuebergeben, 0, 0),
        KEY(R, Bool, "GrosseKleineWinkelStumpf", r.GrosseKleineWinkelStumpf, 0, 0),
        KEY(R, Bool, "AlleUngleich4590Stumpf", r.AlleUngleich4590Stumpf, 0, 0),
        KEY(R, Bool, "GlasleistenDoppelt", r.GlasleistenDoppelt, 0, 0),
        KEY(R, Bool, "RahmenFlgDoppelt", r.RahmenFlgDoppelt, 0, 0),
        KEY(R, Sing, "Ungleich4590LaengerUm", r.Ungleich4590LaengerUm, 0, 0),
        KEY(R, Int, "AnzahlFaecher", r.AnzahlFaecher, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TSaegeWinkel>>& SaegeWinkelKeys() {
    using R = TSaegeWinkel;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Sing, "Winkel", r.winkel, 0, 0),
        KEY(R, Sing, "LaengerUm", r.LaengerUm, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TSaegeEcut>>& SaegeEcutKeys() {
    using R = TSaegeEcut;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "VerzDXF", r.VerzDxf, 0, 0),
        KEY(R, Text, "VerzSpann", r.verzSpann, 0, 0),
        KEY(R, Text, "SpannnlagenDB", r.SpannnlagenDB, 0, 0),
    };
    return keys;
}

const std::vector<TKey<TSaegeBjm>>& SaegeBjmKeys() {
    using R = TSaegeBjm;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "labellayout", r.labellayout, 0, 0),
        KEY(R, Text, "pathemf", r.pathemf, 0, 0),
        KEY(R, Text, "pathbmp", r.pathbmp, 0, 0),
        KEY(R, Int, "sketch", r.sketch, 0, 0),
        KEY(R, Int, "pixelx", r.pixelx, 0, 0),
        KEY(R, Int, "pixely", r.pixely, 0, 0),
    };
    return keys;
}

// Reads one saw with its four child elements. The tag is needed besides the node because one of
// the children carries the name of the saw itself.
void ReadSaege(TQuorXMLNode* node, const QString& tag, TSaegeXML& s) {
    ReadKeys(node, s, SaegeKeys());
    ReadKeys(Child(node, "WinkelUnter"), s.WinkelUnter, SaegeWinkelKeys());
    ReadKeys(Child(node, "WinkelUeber"), s.WinkelUeber, SaegeWinkelKeys());
    // The ecut settings of Saege2 stand in an element Saege2 inside the element Saege2, so the
    // name to look for changes with the saw.
    ReadKeys(Child(node, tag), s.ecut, SaegeEcutKeys());
    ReadKeys(Child(node, "bjm"), s.bjm, SaegeBjmKeys());
}

// ---- Project variables ---------------------------------------------------------------------

const std::vector<TKey<TGlbProjectVariable>>& ProjectVariableKeys() {
    using R = TGlbProjectVariable;
    static const std::vector<TKey<R>> keys = {
        KEY(R, Text, "OrigText", r.OrigText, 0, 0),
        KEY(R, Bool, "Choice", r.Choice, 0, 0),
        KEY(R, Int, "Value", r.Value, 0, 0),
        KEY(R, Text, "Option", r.Option, 0, 0),
    };
    return keys;
}

// Merges two layouts into one list: first the ten numbered slots under ProjectVars, then the
// repeated elements under ProjectVarsNew. If a document has both, the numbered ones come first and
// duplicates are kept.
void ReadProjectVars(TQuorXMLNode* root, TGlbProjectVariables& vars) {
    TQuorXMLNode* old = Child(root, "ProjectVars");
    for (int i = 1; i <= 10; ++i) {
        TQuorXMLNode* c = Child(old, "ProjectVars" + QString::number(i));
        // Slots may have gaps: a missing ProjectVars3 does not stop ProjectVars4 from being read.
        // The list closes up over the gap, so an index in vars is not the slot number.
        if (!c) continue;
        TGlbProjectVariable v{};
        ReadKeys(c, v, ProjectVariableKeys());
        // The numbered layout has fixed slots, and one without OrigText counts as unused. The
        // repeated elements below are taken even with an empty text.
        if (!v.OrigText.isEmpty()) vars.push_back(v);
    }
    for (TQuorXMLNode* c : ChildElements(Child(root, "ProjectVarsNew"), "ProjectVariable")) {
        TGlbProjectVariable v{};
        ReadKeys(c, v, ProjectVariableKeys());
        vars.push_back(v);
    }
}

// ---- Published lists -----------------------------------------------------------------------

// Element names of repeated children that may carry any name; the lists use these.
const char* const kCamNummerTag = "Nummer";
// Used for the published paths only. ReadPbz accepts children of any name, so a changed value here
// alters what is announced, not what is read.
const char* const kToolsetTag = "entry";
const char* const kExcludeTag = "exclude";

QString SaegeTag(int i) { return "Saege" + QString::number(i); }

// Pairs each section path with its attribute names, with slashes between nested elements. The
// paths are written by hand and must follow the lookups in the reading functions, as nothing ties
// the two together. The list is built once, on first use.
const std::vector<std::pair<QString, QStringList>>& PublishedSections() {
    static const std::vector<std::pair<QString, QStringList>> sections = [] {
        std::vector<std::pair<QString, QStringList>> s = {
            {"Tobit", NamesOf(TobitKeys())},
            {"Schnittstellen", NamesOf(SchnittstellenKeys())},
            {"ift", NamesOf(IftKeys())},
            {"XMLArticleExport", NamesOf(ArticleExportKeys())},
            {"OVU", NamesOf(OvuKeys())},
            {"firmenkopf", NamesOf(FirmenkopfKeys())},
            {"dichtautomat", NamesOf(DichtautomatKeys())},
            {"eckpresse", NamesOf(EckpresseKeys())},
            {"GlasImport", NamesOf(GlasImportKeys())},
            {"ImportAlternDaten", NamesOf(AlternDatenKeys())},
            {"ActiveDirectoryArea", NamesOf(ActiveDirectoryKeys())},
            {"Convert", NamesOf(ConvertKeys())},
            {"Mobile", NamesOf(MobileKeys())},
            {"Mobile/Device", NamesOf(DeviceKeys())},
            {"DoorfillingConfigurator/Login", NamesOf(DoorfillingLoginKeys())},
            {"GlassesConfigurators/GlassesConfiguratorType2/Login", NamesOf(GlassesLoginKeys())},
            {"GlassesConfigurators/GlassesConfiguratorType2/Settings",
             NamesOf(GlassesSettingsKeys())},
            {"Decisionhelper", NamesOf(DecisionhelperKeys())},
            {"WindowHwSizeLimtCharts", NamesOf(SizeLimitChartKeys())},
            {QString("baz/sccamnr/") + kCamNummerTag, NamesOf(CamNummerKeys())},
            {"baz/settings", NamesOf(PbzSettingsKeys())},
            {"baz/betriebsstandard", NamesOf(BetriebsstandardKeys())},
            {QString("baz/excludes/") + kExcludeTag, NamesOf(ExcludeKeys())},
        };
        for (const TLayerElement& l : kLayers)
            s.push_back({QString("Schnittkonstruktion/") + l.tag, NamesOf(LayerKeys())});
        // Adds fifteen paths, one per station kind, each made of the prio path, the station's tag
        // and the entry name. They all share the attribute names of ToolsetKeys.
        for (int kind = 1; kind < kStationKinds; ++kind)
            s.push_back({"baz/betriebsstandard/prio/" + StationTag(kind) + "/" + kToolsetTag,
                         NamesOf(ToolsetKeys())});
        // Adds five paths per saw. For i = 2 these are Saege2, its two angle elements,
        // Saege2/Saege2 for the ecut settings and Saege2/bjm, the same children that ReadSaege
        // visits.
        for (int i = 1; i <= 3; ++i) {
            const QString t = SaegeTag(i);
            s.push_back({t, NamesOf(SaegeKeys())});
            s.push_back({t + "/WinkelUnter", NamesOf(SaegeWinkelKeys())});
            s.push_back({t + "/WinkelUeber", NamesOf(SaegeWinkelKeys())});
            s.push_back({t + "/" + t, NamesOf(SaegeEcutKeys())});
            s.push_back({t + "/bjm", NamesOf(SaegeBjmKeys())});
        }
        // The ten numbered slots and the repeated element share one table, so both layouts publish
        // the same attributes.
        for (int i = 1; i <= 10; ++i)
            s.push_back(
                {"ProjectVars/ProjectVars" + QString::number(i), NamesOf(ProjectVariableKeys())});
        s.push_back({"ProjectVarsNew/ProjectVariable", NamesOf(ProjectVariableKeys())});
        return s;
    }();
    return sections;
}

}  // namespace

// Reads the sections one after the other into r. Most are a single lookup and table; the
// corrections after a ReadKeys call must stay behind it, because the table writes the same fields.
void ReadGlobalProductionSections(TQuorXMLNode* root, TTechvorGlbXML& r) {
    ReadKeys(Child(root, "Tobit"), r.tobit, TobitKeys());
    ReadKeys(Child(root, "Schnittstellen"), r, SchnittstellenKeys());
    ReadKeys(Child(root, "ift"), r.ift, IftKeys());

    TQuorXMLNode* ax = Child(root, "XMLArticleExport");
    ReadKeys(ax, r.XMLArticleExport, ArticleExportKeys());
    // The folder is asked for at run time and so can't be a constant in the table. It is applied
    // only if the element exists; this second read of DIRECTORY overwrites what the table put
    // there.
    if (ax) r.XMLArticleExport.DIRECTORY = ax->GetTextAttributeDef("DIRECTORY", GetPathLocTmp());
    // Stands outside the check for the element, so a scale of 0 becomes 1 whether it was stored as
    // 0 or the element is missing.
    if (r.XMLArticleExport.DRAWINGSSCALE == 0) r.XMLArticleExport.DRAWINGSSCALE = 1;

    TQuorXMLNode* ovu = Child(root, "OVU");
    ReadKeys(ovu, r.OVUold, OvuKeys());
    // Applies only when the whole OVU element is missing. An element without the attribute
    // DrestelMarke keeps the result of the table.
    if (!ovu) r.OVUold.DrestelMarke = "FW";
    // A count of 0 is never left in the record: both a stored 0 and a missing value become 1.
    if (r.OVUold.CurrentOrderCount == 0) r.OVUold.CurrentOrderCount = 1;

    TQuorXMLNode* sk = Child(root, "Schnittkonstruktion");
    // The member pointer picks the layer within r.cid, so each element fills its own field with
    // the shared LayerKeys table.
    for (const TLayerElement& l : kLayers) ReadKeys(Child(sk, l.tag), r.cid.*l.field, LayerKeys());

    ReadKeys(Child(root, "firmenkopf"), r.firmenkopf, FirmenkopfKeys());
    ReadKeys(Child(root, "dichtautomat"), r.dichtautomat, DichtautomatKeys());
    ReadKeys(Child(root, "eckpresse"), r.eckpresse, EckpresseKeys());
    ReadKeys(Child(root, "GlasImport"), r.GlasImport, GlasImportKeys());
    ReadKeys(Child(root, "ImportAlternDaten"), r.AlternDatenImport, AlternDatenKeys());
    ReadKeys(Child(root, "ActiveDirectoryArea"), r.ActiveDirectoryArea, ActiveDirectoryKeys());
    ReadKeys(Child(root, "Convert"), r.convert, ConvertKeys());

    TQuorXMLNode* mobile = Child(root, "Mobile");
    ReadKeys(mobile, r.mobile, MobileKeys());
    for (TQuorXMLNode* d : ChildElements(mobile, "Device")) {
        // A new entry for each device, so that nothing from the device before can carry over.
        TGlbMobileDevice e{};
        ReadKeys(d, e, DeviceKeys());
        r.mobile.devices.push_back(e);
    }

    for (TQuorXMLNode* l : ChildElements(Child(root, "DoorfillingConfigurator"), "Login")) {
        TDoorfillingLoginXml x{};
        ReadKeys(l, x, DoorfillingLoginKeys());
        // The type comes from the file and is used as an index, so both ends are checked; -1, the
        // value for a missing type, fails here as well. If two logins name the same type, the
        // later one replaces the earlier.
        if (x.type >= 0 && x.type < int32_t(r.doorfillingconfigurator.logins.size()))
            r.doorfillingconfigurator.logins[x.type] = x.login;
    }

    // Only the second maker's configurator has settings of its own.
    TQuorXMLNode* glasses = ByPath(root, "GlassesConfigurators/GlassesConfiguratorType2");
    // A reference into the record, so both the key from Login and the flag from Settings land in
    // the same configurator.
    TGlassesConfigurator& gc =
        r.GlassesConfigurators[GlassSupplierIndex(TGlassSupplier::GlassMaker2)];
    ReadKeys(Child(glasses, "Login"), gc, GlassesLoginKeys());
    TGlassesSettingsXml gs{};
    ReadKeys(Child(glasses, "Settings"), gs, GlassesSettingsKeys());
    // Set in every case, even without a Settings element; gs then holds 0 and the flag is off. A
    // stored 2 or -1 switches it on just like 1.
    gc.UseTestEnviroment = gs.UseTestEnviroment != 0;

    ReadKeys(Child(root, "Decisionhelper"), r.decisionfinder, DecisionhelperKeys());
    ReadKeys(Child(root, "WindowHwSizeLimtCharts"), r.WindowHwSizeLimtCharts, SizeLimitChartKeys());

    ReadPbz(Child(root, "baz"), r.pbz);
    // Saw numbers are used directly as indexes: Saege1 goes to r.Saege[1] and Saege3 to
    // r.Saege[3], and index 0 is left untouched.
    for (int i = 1; i <= 3; ++i) ReadSaege(Child(root, SaegeTag(i)), SaegeTag(i), r.Saege[i]);
    ReadProjectVars(root, r.ProjectVars);
}

// Returns the paths in the order in which PublishedSections lists them. Each one can be passed on
// to GlobalProductionKeyNames as it is.
QStringList GlobalProductionSections() {
    QStringList paths;
    for (const auto& s : PublishedSections()) paths << s.first;
    return paths;
}

// The path must match exactly, letter case included, so "Baz/settings" finds nothing although
// "baz/settings" does. An unknown section gives an empty list and no error.
QStringList GlobalProductionKeyNames(const QString& section) {
    for (const auto& s : PublishedSections())
        if (s.first == section) return s.second;
    return {};
}
