#include "storage/settings/fkglb_production.h"

#include "storage/settings/fkxml.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

namespace {

using G = TTechvorGlbXML;

const std::vector<TKey<G>>& SchnittstellenKeys() {
    static const std::vector<TKey<G>> keys = {
        KEY(G, Text, "INFOSERVERURL", r.InfoServer.InfoServerUrl, 0, 0),
    };
    return keys;
}

}  // namespace

void ReadGlobalProductionSections(TQuorXMLNode* root, TTechvorGlbXML& r) {
    ReadKeys(Child(root, "Schnittstellen"), r, SchnittstellenKeys());
}

QStringList GlobalProductionSections() { return {"Schnittstellen"}; }

QStringList GlobalProductionKeyNames(const QString& section) {
    if (section == "Schnittstellen") return NamesOf(SchnittstellenKeys());
    return {};
}
