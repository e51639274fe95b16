#include "storage/settings/fkglb_orders.h"

#include "storage/settings/fkxml.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace {

using GK = TGlbXmlKalk;
const std::vector<TKey<GK>>& KalkulationKeys() {
    static const std::vector<TKey<GK>> keys = [] {
        std::vector<TKey<GK>> k = {
            KEY(GK, Text, "StandardKalkdat", r.StandardKalkdat, 0, 0),
            KEY(GK, Bool, "LfdMProfilAnzeigen", r.LfdMProfilAnzeigen, 0, 0),
            KEY(GK, Bool, "ShowLohnAV2", r.ShowLohnAV2, 0, 0),
            KEY(GK, Bool, "ShowLohnAV3", r.ShowLohnAV3, 0, 0),
            KEY(GK, Bool, "VorschlagNehmenAV2", r.VorschlagNehmenAV2, 0, 0),
            KEY(GK, Bool, "VorschlagNehmenAV3", r.VorschlagNehmenAV3, 0, 0),
            KEY(GK, Bool, "ZeitOhnePosMultAV2", r.ZeitOhnePosMultAV2, 0, 0),
            KEY(GK, Bool, "ZeitOhnePosMultAV3", r.ZeitOhnePosMultAV3, 0, 0),
            KEY(GK, Bool, "AutoUpdateApportionCosts", r.AutoUpdateApportionCosts, 1, 0),
            KEY(GK, Text, "LohnAV2", r.LohnAV2, 0, 0),
            KEY(GK, Text, "LohnAV3", r.LohnAV3, 0, 0),
            KEY(GK, Int, "Umlagekosten", r.UmlageKosten, 0, 0),
        };
        for (int i = 0; i < 21; ++i)
            k.push_back(
                KEYN(GK, Bool, "LohnInKalkdat" + QString::number(i + 1), r.LohnInKalkdat[i], 0, 0));
        for (int i = 0; i < 11; ++i) {
            const QString n = QString::number(i + 5);
            k.push_back(KEYN(GK, Text, "LohnFertigung" + n, r.LohnFertigung[i], 0, 0));
            k.push_back(KEYN(GK, Bool, "ZeitOhnePosMult" + n, r.ZeitOhnePosMultFertigung[i], 0, 0));
            k.push_back(KEYN(GK, Bool, "ShowLohnFertigung" + n, r.ShowLohnFertigung[i], 0, 0));
            k.push_back(KEYN(GK, Bool, "VorschlagNehmenFertigung" + n,
                             r.VorschlagNehmenFertigung[i], 0, 0));
        }
        return k;
    }();
    return keys;
}

void ReadOfferOptions(TQuorXMLNode* node, TGlbXmlOfferOption& o) {
    o = TGlbXmlOfferOption{};
    if (!node) {
        o.OfferLayoutProfilSystem = 1;
        for (int i : {9, 14, 22}) o.OfferAreaLayout[i] = 3;
        for (int i : {20, 21, 23}) o.OfferAreaLayout[i] = 1;
        return;
    }
    const auto children = ChildElements(node);
    if (children.empty()) return;
    TQuorXMLNode* f = children.front();
    o.Index = f->GetIntAttributeDef("Index", 0);
    o.OfferLayoutHeadline = f->GetIntAttributeDef("Format", 0);
    o.OfferGesamtLayout = f->GetIntAttributeDef("GesamtLayout", 0);
    o.OfferLayoutProfilSystem = f->GetIntAttributeDef("ProfilSystem", 0);
    o.OfferLayoutOberflaeche = f->GetIntAttributeDef("Oberflaeche", 0);
    o.OfferLayoutUWert = f->GetIntAttributeDef("UWert", 0);
    o.LayoutFontColor = f->GetIntAttributeDef("FontColor", 0);
    o.LayoutFontName = f->GetTextAttributeDef("FontName", QString());
    o.LayoutFontSize = f->GetDoubAttributeDef("FontSize", 0);
    for (int i = 0; i < 4; ++i)
        o.OfferDiscountLocal[i] = f->GetBoolAttributeDef("Rabatt" + QString::number(i + 1), false);
    o.OfferHideSeries = f->GetBoolAttributeDef("SerieAnzeigen", false);
    o.OfferHideMeasures = f->GetBoolAttributeDef("AbmessungenAnzeigen", false);
    o.OfferHidePosAutoDescription = f->GetBoolAttributeDef("OfferHidePosAutoDescription", false);
    o.OfferHidePosDescription = f->GetBoolAttributeDef("OfferHidePosDescription", false);
    o.SplitMaterialAndWageCosts = f->GetBoolAttributeDef("SplitMaterialAndWageCosts", true);
    o.OfferNoSeperateHeadline = f->GetIntAttributeDef("UEberschriftAnzeigen", 0);
    for (TQuorXMLNode* area : ChildElements(f)) {
        const int32_t t = area->GetIntAttributeDef("Type", -1);
        if (t < 0 || t > 23) continue;  // the arrays hold the areas 0..23 only
        o.OfferAreaPrice[t] = area->GetByteAttributeDef("Preis", 0);
        o.OfferAreaLayout[t] = area->GetByteAttributeDef("Layout", 0);
        o.OfferAreaDiscount[t] = area->GetIntAttributeDef("Rabatt", 0);
    }
}

void ReadKalk(TQuorXMLNode* node, TGlbXmlKalk& k) {
    ReadKeys(node, k, KalkulationKeys());
    for (int i = 1; i <= 30; ++i) {
        TQuorXMLNode* c = Child(node, "Kostenart" + QString::number(i));
        auto& ka = k.kostenarten[i];
        ka = TGlbXmlKalkKostenart{};
        if (!c) continue;
        ka.text = c->GetTextAttributeDef("Text", QString()).toUtf8().left(30);
        ka.zuord = c->GetIntAttributeDef("Zuordnung", 0);
        ka.nummer = c->GetIntAttributeDef("Nummer", 0);
        if (ka.nummer == 0) ka.nummer = i;
        ka.inkalkdat = c->GetBoolAttributeDef("inkalkdat", false);
    }
    if (!node) return;
    for (TQuorXMLNode* c : ChildElements(node)) {
        if (c->TagName().compare("ExcelAusgabe", Qt::CaseInsensitive) != 0) continue;
        TGlbXmlKalkExcel e{};
        e.bez = c->GetTextAttributeDef("Bez", QString());
        e.valid = c->GetBoolAttributeDef("Anzeigen", false);
        e.IsDefault = c->GetBoolAttributeDef("IsDefault", false);
        e.formel = c->GetBoolAttributeDef("Formel", false);
        e.FragPosZeile = c->GetBoolAttributeDef("FragPosZeile", false);
        e.vertikal = c->GetBoolAttributeDef("vertikal", false);
        e.auchPos = c->GetIntAttributeDef("AuchPosweise", 0);
        e.Sheet = c->GetTextAttributeDef("Sheet", QString());
        e.Vorlage = c->GetTextAttributeDef("Vorlage", QString());
        k.excel.push_back(e);
    }
    if (k.excel.isEmpty()) k.excel.push_back(TGlbXmlKalkExcel{});
}

}  // namespace

bool KostenartIsSet(const TGlbXmlKalkKostenart& k) { return k.nummer > 0 || !k.text.isEmpty(); }

void ReadGlobalOrderSections(TQuorXMLNode* root, TTechvorGlbXML& r) {
    ReadKalk(Child(root, "Kalkulation"), r.kalk);
    if (r.kalk.StandardKalkdat.isEmpty() || r.kalk.StandardKalkdat == "_")
        r.kalk.StandardKalkdat = QString(QChar(1));
    ReadOfferOptions(Child(root, "AngebotOptionen"), r.fOfferOption);
}

QStringList GlobalOrderSections() { return {"Kalkulation"}; }

QStringList GlobalOrderKeyNames(const QString& section) {
    if (section == "Kalkulation") return NamesOf(KalkulationKeys());
    return {};
}
