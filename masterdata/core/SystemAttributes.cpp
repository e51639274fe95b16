/*
 * Builds the catalogues of systems and attributes from two static tables and answers lookups by id
 * with a text, an inactive flag or a sort index. Constructing a catalogue passes the table rows
 * through Text, so the texts are fixed at that moment, and the row order becomes the display
 * order. Texts and flags are found by scanning the list, while sort indexes come from a map filled
 * alongside it. The selection functions turn stored id pairs into readable text and construct both
 * catalogues anew on each call.
 */
#include "masterdata/core/SystemAttributes.h"

#include <algorithm>

#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/SysUtils.h"
#include "storage/settings/QczServiceSwitch.h"

namespace {

using C = TSystemAttributeCategory;

// The key is the id that stored selections refer to, so it has to stay the same when a row moves
// or its text changes; group and id only pick the translation.
struct SystemRow {
    int16_t key;
    const char* text;
    int group;
    int id;
    C category;
};

// In the order of their sort index.
const SystemRow kSystems[] = {
    {8, "Einbruchhemmung", 99, 207760, C::sicherheit},
    {10, "Brandschutz", 99, 207761, C::sicherheit},
    {24, "SKG Zertifizierung", 99, 210677, C::sicherheit},
    {9, "Durchschusshemmung", 99, 209198, C::sicherheit},
    {18, "Materialart", 99, 208841, C::allgemein},
    {16, "Serientyp", 4, 41684, C::allgemein},
    {19, "Isolierung", 99, 208843, C::profile},
    {20, "Barrierefrei", 99, 209204, C::profile},
    {23, "Rahmenvariante", 99, 209670, C::profile},
    {21, "Alu-Vorsatzschale", 99, 209194, C::profile},
    {13, "Profile", 99, 209195, C::profile},
    {1, "Profile Grundelement", 99, 207913, C::profile},
    {3, "Flügelart Fenstereinsatz", 99, 207915, C::einsaetze},
    {27, "Fensterfüllung", 99, 2112016, C::einsaetze},
    {2, "Profile Fenstereinsatz", 99, 207914, C::einsaetze},
    {26, "Flügelart Türeinsatz", 99, 207918, C::einsaetze},
    {17, "Türfüllung", 99, 209669, C::einsaetze},
    {5, "Profile Türeinsatz", 99, 207917, C::einsaetze},
    {12, "Verbund", 99, 207762, C::einsaetze},
    {6, "Beanspruchung Türeinsatz", 99, 2112017, C::einsaetze},
    {14, "Profile Schiebeeinsatz", 99, 208690, C::einsaetze},
    {22, "Profile Falteinsatz", 99, 209196, C::einsaetze},
    {4, "Fensterbeschlag", 99, 207916, C::beschlaege},
    {7, "Türbeschlag", 99, 207919, C::beschlaege},
    {15, "Schiebebeschlag", 99, 208691, C::beschlaege},
    {25, "Schließtechnik Schiebebeschlag", 99, 210805, C::beschlaege},
    {11, "Schutzklasse", 99, 207921, C::beschlaege},
};

// An id is unique only within its system: (8, 1) and (10, 1) are different attributes. Rows may be
// reordered to change the display, but renumbering them would change the meaning of stored pairs.
struct AttributeRow {
    int16_t system;
    int16_t id;
    const char* text;
    int group;  // 0 with id 0: used as it is
    int textId;
    bool inactive;
};

// Short form for an active row whose text is in translation group 99; AG is for rows with another
// group or an inactive flag.
#define A(s, i, t, tid) \
    { s, i, t, 99, tid, false }
#define AG(s, i, t, g, tid, inact) \
    { s, i, t, g, tid, inact }
// Expands to three rows, so these contours have the same ids in each system that uses it. A fourth
// row here would need an id other than 4 and 5, which CONTOUR5 already gives out.
#define CONTOUR(s) A(s, 1, "Eckig", 207776), A(s, 2, "Schräg", 207777), A(s, 3, "Rund", 207778)
#define CONTOUR5(s) CONTOUR(s), A(s, 4, "Stahlkontur", 207812), A(s, 5, "Blocksystem", 207813)
#define FUELLUNG(s)                                                                       \
    A(s, 1, "Einsatzfüllung", 208845), A(s, 2, "Einseitig überdeckende Füllung", 208846), \
        A(s, 3, "Beidseitig überdeckende Füllung", 208847)
// Shared by systems 4, 7 and 25. In system 7 the ids 5, 3 and 4 follow, which therefore get the
// sort indexes 3, 4 and 5.
#define SCHLIESS(s) \
    A(s, 1, "Mechanische Schließtechnik", 207763), A(s, 2, "Elektronische Schließtechnik", 207764)

// Each system's attributes in the order of their sort index, systems in the order of theirs.
const AttributeRow kAttributes[] = {
    A(8, 1, "Keine Einbruchhemmung", 207922),
    A(8, 2, "RC 1", 207770),
    A(8, 3, "RC 2", 207771),
    A(8, 4, "RC 3", 207772),
    A(8, 5, "RC 4", 207773),
    A(8, 6, "RC 5", 207774),
    A(8, 7, "RC 6", 207775),
    A(8, 8, "Erhöhte Sicherheit", 209200),
    A(10, 4, "Kein Brandschutz", 209199),
    A(10, 1, "EI30", 207766),
    A(10, 2, "EI60", 207767),
    A(10, 3, "EI90", 207768),
    A(24, 1, "SKG *", 210678),
    A(24, 2, "SKG **", 210679),
    A(24, 3, "SKG ***", 210680),
    A(9, 7, "Keine Durchschusshemmung", 2112019),
    A(9, 1, "FB1", 207928),
    A(9, 2, "FB2", 207929),
    A(9, 3, "FB3", 207930),
    A(9, 4, "FB4", 207931),
    A(9, 5, "FB5", 207932),
    A(9, 6, "FB6", 207933),
    A(18, 1, "Aluminium", 208851),
    A(18, 2, "Stahl", 208852),
    A(18, 3, "Kunststoff", 208853),
    A(18, 7, "Kunststoff-Aluminium (verstärkte Kammer)", 2112018),
    A(18, 4, "Holz", 208854),
    A(18, 5, "Holz-Aluminium", 208855),
    A(18, 6, "Glasfaserverstärkter Kunststoff", 209208),
    AG(16, 1, "Festfeld", 1, 2042, false),
    A(16, 2, "Fenster", 208268),
    A(16, 3, "Tür", 204877),
    A(16, 4, "Fassade", 207693),
    AG(16, 5, "Hebe-Schiebe-Tür", 5, 12531, true),
    AG(16, 6, "Schiebe-Tür", 5, 12616, true),
    A(16, 12, "Falt-Fenster", 209210),
    A(16, 13, "Falt-Tür", 209211),
    A(16, 7, "Fensterfassade", 208856),
    A(16, 8, "Wintergarten", 202437),
    AG(16, 9, "Verbundfenster", 5, 47140, false),
    A(16, 14, "Schiebeanlagen", 211204),
    A(16, 15, "Schiebeanlagen Rahmenverglasung", 211205),
    A(16, 16, "Schiebeanlagen Pocket", 211206),
    AG(16, 17, "Beschattung", 0, 0, false),
    A(19, 1, "Keine Isolierung", 208848),
    A(19, 2, "Isoliert", 209205),
    A(19, 4, "Wärmegedämmt", 209206),
    A(19, 3, "Hochwärmegedämmt", 209207),
    A(20, 1, "Nicht Barrierefrei", 209203),
    A(20, 2, "Barrierefrei", 209204),
    A(23, 1, "Anschlagdichtungssystem", 209671),
    A(23, 2, "Mitteldichtungssystem", 209672),
    A(21, 1, "Ohne Alu-Vorsatzschale", 209201),
    A(21, 2, "Mit Alu-Vorsatzschale", 209202),
    CONTOUR5(13),
    A(13, 6, "Freie Auswahl", 209209),
    CONTOUR5(1),
    AG(1, 6, "NL-Rahmen", 0, 0, false),
    A(3, 1, "Standardflügel", 207925),
    A(3, 2, "Verdecktliegender Flügel", 207924),
    FUELLUNG(27),
    CONTOUR5(2),
    AG(26, 1, "Flächenbündig", 5, 8838, false),
    AG(26, 2, "Flächenversetzt", 5, 8839, false),
    FUELLUNG(17),
    CONTOUR5(5),
    A(12, 1, "Fest", 207779),
    A(12, 2, "Lose", 207780),
    A(6, 1, "Standardflügel", 207925),
    A(6, 2, "Hohe Beanspruchung", 207926),
    CONTOUR5(14),
    CONTOUR(22),
    SCHLIESS(4),
    SCHLIESS(7),
    AG(7, 5, "Keine Antipanikfunktion", 99, 208940, true),
    AG(7, 3, "Antipanik EN 179", 99, 208369, true),
    AG(7, 4, "Antipanik EN 1125", 99, 208370, true),
    A(15, 1, "Hebeschiebtür", 208692),
    A(15, 2, "Schiebetür", 208693),
    SCHLIESS(25),
    A(11, 5, "Keine Schutzklasse", 208907),
    A(11, 1, "SK1", 207814),
    A(11, 2, "SK2", 207815),
    A(11, 3, "SK3", 207816),
    A(11, 4, "SK4", 207817),
};

#undef A
#undef AG
#undef CONTOUR
#undef CONTOUR5
#undef FUELLUNG
#undef SCHLIESS

static_assert(sizeof(kSystems) / sizeof(kSystems[0]) == 27);
// Counts the rows after macro expansion: CONTOUR5 gives five, FUELLUNG three and SCHLIESS two. The
// number has to change together with the table, or the build stops.
static_assert(sizeof(kAttributes) / sizeof(kAttributes[0]) == 114);

// Only a row with both group and id 0 skips the translation; "Beschattung" and "NL-Rahmen" are
// such rows and keep their German text in every language. The literals contain umlauts, hence
// fromUtf8.
QString Text(const char* german, int group, int id) {
    const QString t = QString::fromUtf8(german);
    return id == 0 && group == 0 ? t : TranslateText(t, group, id);
}

}  // namespace

// The sort index is the row's position counted from 1, which keeps 0 free for unknown systems. Key
// 8 gets 1, key 10 gets 2 and key 24 gets 3. The built-in systems all start as active.
TDefaultGlobalSystems::TDefaultGlobalSystems() {
    int32_t sort = 0;
    for (const SystemRow& r : kSystems)
        AddSystem(r.key, Text(r.text, r.group, r.id), false, ++sort, r.category);
}

// Keys are not checked for duplicates. Adding a key a second time appends another entry, but the
// text and flag lookups still find the first one, while the sort index is overwritten by the later
// call.
void TDefaultGlobalSystems::AddSystem(int16_t key, const QString& text, bool inactive,
                                      int32_t sortIndex, TSystemAttributeCategory category) {
    auto s = std::make_unique<TDefaultGlobalSystem>();
    s->Key = key;
    s->Value = text;
    s->Inactive = inactive;
    s->Category = category;
    fList.push_back(std::move(s));
    fSystemIDToSortIndexDict[key] = sortIndex;
}

QString TDefaultGlobalSystems::GetSystemValueFromID(int16_t systemId) const {
    for (const auto& s : fList)
        if (s->Key == systemId) return s->Value;
    return QString();
}

// An unknown system counts as active, so a false result does not prove that the id exists.
bool TDefaultGlobalSystems::SystemAttributeInactive(int16_t systemId) const {
    for (const auto& s : fList)
        if (s->Key == systemId) return s->Inactive;
    return false;
}

// Uses find because operator[] would insert an entry for an unknown id, which a const method
// cannot do.
int32_t TDefaultGlobalSystems::GetSortIndexForSystemID(int16_t systemId) const {
    const auto it = fSystemIDToSortIndexDict.find(systemId);
    return it == fSystemIDToSortIndexDict.end() ? 0 : it->second;
}

// The order of the rows matters here: Add numbers the attributes of a system in the order they
// arrive.
TDefaultGlobalSystemAttributes::TDefaultGlobalSystemAttributes() {
    for (const AttributeRow& r : kAttributes)
        Add(r.system, r.id, Text(r.text, r.group, r.textId), r.inactive);
}

void TDefaultGlobalSystemAttributes::Add(int16_t systemId, int16_t id, const QString& text,
                                         bool inactive) {
    auto a = std::make_unique<TDefaultGlobalSystemAttribute>();
    a->ID = id;
    a->SystemID = systemId;
    a->Value = text;
    a->Inactive = inactive;
    fList.push_back(std::move(a));
    // The counter of a system starts at 0 when first used, so its first attribute gets 1. System
    // 10 is listed with the ids 4, 1, 2, 3, so EI30 with id 1 gets sort index 2.
    fSystemAttributeIDToSortIndexDict[{systemId, id}] = ++fNextSortIndex[systemId];
}

// Can only continue the system of the last entry, so a catalogue that starts empty and is filled
// this way holds a single system. With the service switch off, a system id passed after the first
// attribute is ignored without an error.
void TDefaultGlobalSystemAttributes::AddNext(const QString& text, bool inactive, int16_t systemId) {
    const TDefaultGlobalSystemAttribute* last = fList.empty() ? nullptr : fList.back().get();
    if (QczServiceSwitch.load()) {
        if (systemId != 0 && last)
            throw EArgumentException(QStringLiteral(
                "Dont pass a system id if the system id can be determined by last attribute"));
        if (systemId == 0 && !last)
            throw EArgumentException(QStringLiteral("Cant determine SystemID."));
    }
    // The next id of the system is one above its highest: the built-in lists are not in id
    // order (system 11 ends with 4 after 5).
    const int16_t system = last ? last->SystemID : systemId;
    // Starting at 0 gives the first attribute of an empty catalogue the id 1. On the built-in
    // catalogue the last system is 11 with highest id 5, so the new id is 6; counting on from the
    // last entry's id 4 would give 5 a second time.
    int16_t highest = 0;
    for (const auto& a : fList)
        if (a->SystemID == system) highest = std::max(highest, a->ID);
    Add(system, int16_t(highest + 1), text, inactive);
}

// The result belongs to the catalogue. Since the list holds pointers, it stays valid when further
// attributes are added, but not after the catalogue is destroyed.
const TDefaultGlobalSystemAttribute* TDefaultGlobalSystemAttributes::Find(
    int16_t systemId, int16_t attributeId) const {
    for (const auto& a : fList)
        if (a->SystemID == systemId && a->ID == attributeId) return a.get();
    return nullptr;
}

QString TDefaultGlobalSystemAttributes::GetAttributeValueFromID(int16_t systemId,
                                                                int16_t attributeId) const {
    const TDefaultGlobalSystemAttribute* a = Find(systemId, attributeId);
    return a ? a->Value : QString();
}

// An unknown pair counts as active, as with the systems.
bool TDefaultGlobalSystemAttributes::SystemAttributeInactive(int16_t systemId,
                                                             int16_t attributeId) const {
    const TDefaultGlobalSystemAttribute* a = Find(systemId, attributeId);
    return a ? a->Inactive : false;
}

int32_t TDefaultGlobalSystemAttributes::GetSortIndexForSystemAttribute(int16_t systemId,
                                                                       int16_t attributeId) const {
    const auto it = fSystemAttributeIDToSortIndexDict.find({systemId, attributeId});
    return it == fSystemAttributeIDToSortIndexDict.end() ? 0 : it->second;
}

QString TDefaultGlobalSystemAttributes::GetSelectionText(
    const TStSystemAttributeSelection* selections) {
    // Building both catalogues sends 139 texts through the translation, so calling this in a loop
    // over many records is costly.
    const TDefaultGlobalSystems systems;
    const TDefaultGlobalSystemAttributes attributes;
    QString text;
    int16_t previous = 0;
    // The index is tested before the entry is read, so a full array of 100 needs no empty entry at
    // its end. A shorter array must have one.
    for (int i = 0; i < 100 && !selections[i].IsEmpty(); ++i) {
        const TStSystemAttributeSelection& s = selections[i];
        QString separator = QStringLiteral(", ");
        // The system name is written only when the system changes. For (8, 3), (8, 4), (10, 1) the
        // first entry adds the name and ": ", the second only ", ", and the third starts a new
        // system after "; ". Entries of one system must therefore be adjacent, or its name appears
        // again.
        if (s.SystemId != previous) {
            text = JoinWithSeparator(text, systems.GetSystemValueFromID(s.SystemId),
                                     QStringLiteral("; "));
            separator = QStringLiteral(": ");
            previous = s.SystemId;
        }
        text = JoinWithSeparator(
            text, attributes.GetAttributeValueFromID(s.SystemId, s.SystemAttributeID), separator);
    }
    return text;
}

// Collects the texts of one run of equal system ids and stores them when the run ends. The map is
// sorted by system text and then id, so iterating it does not give the order of the selection.
std::unique_ptr<QMap<std::pair<QString, int16_t>, QString>>
TDefaultGlobalSystemAttributes::GetSelectionTextAsDict(
    const TStSystemAttributeSelection* selections) {
    const TDefaultGlobalSystems systems;
    const TDefaultGlobalSystemAttributes attributes;
    auto result = std::make_unique<QMap<std::pair<QString, int16_t>, QString>>();
    int16_t previous = 0;
    QString collected;
    // Stores the run collected so far. A previous system of 0 means that no run has begun, which
    // is the case at the first entry and for an empty selection.
    auto addRun = [&] {
        if (previous == 0) return;
        const std::pair<QString, int16_t> key{systems.GetSystemValueFromID(previous), previous};
        // Insert would silently replace the earlier run. With (8, 3), (10, 1), (8, 4) the
        // exception comes when the second run of system 8 is stored, and no partial map is
        // returned.
        if (result->contains(key)) throw EListError(QStringLiteral("Duplicates not allowed"));
        result->insert(key, collected);
    };
    for (int i = 0; i < 100 && !selections[i].IsEmpty(); ++i) {
        const TStSystemAttributeSelection& s = selections[i];
        if (s.SystemId != previous) {
            // Must come before previous and collected are reset, since it stores the finished run
            // from both.
            addRun();
            previous = s.SystemId;
            collected.clear();
        }
        collected = JoinWithSeparator(
            collected, attributes.GetAttributeValueFromID(s.SystemId, s.SystemAttributeID),
            QStringLiteral(", "));
    }
    // The last run has no system change after it, so it is stored here. An empty selection gives
    // an empty map, not null.
    addRun();
    return result;
}

// Joins with "; " where GetSelectionText puts ": " between system and attribute. Both catalogues
// are built for this single pair.
QString TStSystemAttributeSelection::DisplayText() const {
    const TDefaultGlobalSystems systems;
    const TDefaultGlobalSystemAttributes attributes;
    return JoinWithSeparator(systems.GetSystemValueFromID(SystemId),
                             attributes.GetAttributeValueFromID(SystemId, SystemAttributeID),
                             QStringLiteral("; "));
}

// Contains no translated text, so it is the same in every language: (10, 1) gives "10_1".
QString TStSystemAttributeSelection::IdText() const {
    return QString::number(SystemId) + QLatin1Char('_') + QString::number(SystemAttributeID);
}

// A null source leaves the list as it is; it does not clear it.
void TStSystemAttributeSelectionList::Assign(const TStSystemAttributeSelectionList* other) {
    if (other == nullptr || other == this) return;
    fItems = other->fItems;
}

std::unique_ptr<TStSystemAttributeSelectionList> TStSystemAttributeSelectionList::Clone() const {
    auto c = std::make_unique<TStSystemAttributeSelectionList>();
    c->Assign(this);
    return c;
}

// The order counts: the same pairs in another sequence are not equal. Null is never equal, not
// even to an empty list.
bool TStSystemAttributeSelectionList::Equals(const TStSystemAttributeSelectionList* other) const {
    return other != nullptr && other->fItems == fItems;
}

// No end marker is written, so the caller should pass a cleared array. Three items copied over an
// array that held five would leave the old fourth and fifth looking like part of the selection.
// Items beyond 100 are dropped.
void TStSystemAttributeSelectionList::ToPosArray(TStSystemAttributeSelectionArray& out) const {
    for (size_t i = 0; i < fItems.size() && i < 100; ++i) out[i] = fItems[i];
}
