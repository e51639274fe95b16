/*
 * Turns surface colours, held as a kind code plus either a short text or a GUID, into display
 * texts, screen colours, sort results and key texts. Codes above 101 belong to a supplier and are
 * resolved through the supplier file; code 18 goes through OberflCoaterLookup, code 19 through the
 * supplier's order-number rules and the lamination colours, and the rest through fixed texts or
 * the RAL table. GetOberflText and GetOberflRGB are the two main paths and share FindSupplier and
 * GetSupplierColorOrDefault. Both may call themselves, because one colour can be described by
 * others.
 */
#include "masterdata/articles/Oberfl.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "cad/model/ral.h"
#include "foundation/ArticleNumber.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/text/placeholders.merovan.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/rtl/Guid.h"

// Empty until the master-data start fills it and empty again after the end, so each function in it
// is tested before it is called.
TOberflCoaterLookup OberflCoaterLookup;

// Fixed program-wide values; the modules that make lamination colours use the same.
const TGUID kLaminationAsBaseElementId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x01}};
// Differs from the id above only in its last byte. GetOberflText tests for both ids before it
// looks up a lamination colour.
const TGUID kLaminationAsPositionId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x02}};

namespace {
// Brings any comparison result to the -2, 0 or 2 that CompareOberfl also gives for differing
// codes; -37 becomes -2.
int32_t Sign2(int c) { return c < 0 ? -2 : (c > 0 ? 2 : 0); }

QString Bez(const t1Oberfl& o) { return ShortStringToText(o.Bez(), true, false); }

QString G5(const char* text, int id) { return TranslateText(QString::fromUtf8(text), 5, id); }
QString G99(const char* text, int id) { return TranslateText(QString::fromUtf8(text), 99, id); }

// The id is the number of the text within its translation group. Codes 20 to 22 share one text
// here; GetOberflText tells them apart when details are wanted.
struct TFixedText {
    int16_t code;
    const char* text;
    int16_t group;  // 0: untranslated
    int32_t id;
};
// The codes whose base text is one fixed text.
constexpr TFixedText kFixedTexts[] = {
    {1, "ROH", 5, 12458},
    {17, "ROH", 5, 12458},
    {2, "EV1", 5, 12457},
    {3, "C34", 5, 46055},
    {5, "E2", 5, 12464},
    {10, "E2/EV1", 5, 12461},
    {11, "E2/C34", 5, 12460},
    {12, "E6/EV1", 5, 12463},
    {13, "E6/C34", 5, 12462},
    {14, "keine", 5, 12579},
    {16, "<wie Projekt>", 5, 46642},
    {20, "Alle m² Profilfarben", 99, 210148},
    {21, "Alle m² Profilfarben", 99, 210148},
    {22, "Alle m² Profilfarben", 99, 210148},
    {50, "Ohne", 5, 12582},
    {51, "EV1 silberfarben", 5, 46056},
    {52, "DB dunkelbronze", 5, 12456},
    {54, "Edelstahl", 5, 12584},
    {55, "Schwarz", 5, 12583},
    {56, "silberfarben", 5, 12585},
    {57, "Dunkelbraun", 5, 12590},
    {58, "Roh Eloxal", 5, 12586},
    {59, "Roh Beschichtung", 5, 12587},
    {60, "Verzinkt", 5, 12588},
    {61, "Sonder", 5, 12589},
    {62, "Messing", 5, 12549},
    {63, "goldfarben", 5, 12603},
    {64, "Weiss", 5, 12650},
    {65, "Grau", 5, 12651},
    {66, "Bernstein", 5, 45188},
    {67, "Satiniert", 5, 45189},
    {68, "bronzefarben", 5, 45665},
    {69, "chromfarben", 5, 45737},
    {70, "Verchromt", 5, 45738},
    {71, "Vernickelt", 5, 45739},
    {72, "Edelstahl-Effekt", 5, 45775},
    {73, "Anolok", 0, 0},
    {74, "Paint", 0, 0},
    {75, "Braun", 5, 45779},
    {76, "EV2 neusilberfarben", 5, 46057},
    {77, "EV3 messingfarben", 5, 46058},
    {78, "C31 edelstahlfarbig", 5, 46059},
    {79, "C32 hellbronze", 5, 46060},
    {80, "C33 mittelbronze", 5, 46061},
    {81, "C35 schwarz", 5, 46063},
    {82, "Messing brüniert", 5, 46064},
    {83, "Bronze", 5, 46065},
    {84, "C34 dunkelbronze", 5, 46062},
    {85, "Dichtungsrahmen", 99, 20199},
};

// Null means the code has no fixed text. Each code stands in the table once, so the order of the
// rows does not matter.
const TFixedText* FixedText(int16_t code) {
    for (const TFixedText& t : kFixedTexts)
        if (t.code == code) return &t;
    return nullptr;
}

// Prefix and text, or the fallback alone when the text is empty.
QString PrefixedOr(const QString& prefix, const QString& bez, const QString& fallback) {
    return bez.isEmpty() ? fallback : prefix + bez;
}

// Null covers four cases: no supplier file object, no key in the text, no file on disk and an
// unknown supplier. Callers handle them alike, as a colour without a supplier.
ISupplierPtr FindSupplier(const QString& supplierKey) {
    TSupplierXMLFile* f = GetSupplierXMLFile();
    const QString key = SupplierKeyOfNumberStr(supplierKey);
    if (!f || key.isEmpty() || !f->FileExists()) return nullptr;
    return f->GetSupplier(tStHerstKey(TextToDosBytes(key, false)), false);
}

// Supplier DYT: a reference text beginning with the second code under a colour named by the
// first shows the text alone.
constexpr const char* kDytPairs[][2] = {
    {"49", "FS"},   {"49", "99"},   {"96", "P6"},   {"99", "PR"},   {"59", "79"},   {"99", "FS"},
    {"I88", "I61"}, {"I88", "I71"}, {"I88", "I72"}, {"I88", "I81"}, {"I88", "I82"}, {"I88", "I91"},
    {"I24", "I16"}, {"I24", "I19"}, {"I24", "I20"}, {"I24", "I34"}, {"I24", "I54"}, {"I24", "I64"},
    {"I24", "IAL"}, {"I24", "IAR"}, {"I24", "IBL"}, {"I24", "ITM"}, {"89", "FS"},   {"59", "89"},
    {"P79", "P37"}, {"P79", "P68"}, {"P79", "P89"}, {"P37", "P58"}, {"P37", "P59"}, {"P37", "P79"},
    {"P37", "P89"}, {"P58", "P68"}, {"P58", "P79"}, {"P59", "P69"},
};

// The first pair whose second code begins the reference text decides, so the order of the pairs
// matters. With the name "I24" and a text starting with "I16" the pair {"I24", "I16"} gives true;
// a text that no pair fits keeps the name.
bool DytClearsName(const QString& name, const QString& refText) {
    for (const auto& p : kDytPairs)
        if (refText.startsWith(QLatin1String(p[1]))) return name == QLatin1String(p[0]);
    return false;
}

// The screen colours of the EV1 and C34 colour families.
const tRalEnt& NaturalSilverEntry() {
    // Built once at the first call and kept for the life of the program, so the reference stays
    // valid.
    static const tRalEnt e = [] {
        tRalEnt r;
        r.r2 = 0xC8, r.g2 = 0xC8, r.b2 = 0xC4;
        return r;
    }();
    return e;
}
const tRalEnt& DarkBronzeEntry() {
    static const tRalEnt e = [] {
        tRalEnt r;
        r.r2 = 0x4A, r.g2 = 0x3B, r.b2 = 0x2C;
        return r;
    }();
    return e;
}
}  // namespace

// ---- classes and order ---------------------------------------------------------------------

bool OberflHasBez(int32_t code) {
    // Codes whose text takes part in CompareOberfl. The ranges have gaps: 101 is out and 102 in,
    // 600 to 1000 are out although they are supplier codes, and 10000 itself is out while 10001 is
    // in.
    return code == 4 || (code >= 6 && code <= 9) || code == 53 || code == 74 ||
           (code >= 102 && code <= 599) || (code >= 1001 && code <= 9999) || code > 10000;
}

// Colours of these two kinds are identified by Id(); for them the text of Bez() is not what
// counts.
bool IsGuidOberfl(const t1Oberfl& o) { return o.art == 18 || o.art == 19; }
bool IsHerstOberfl(int32_t code) { return code > 101; }
bool IsCustomerOberflCode(int32_t code) { return code > 10000; }

// Sorts by code first and only then by what identifies a colour of that kind: its text, the coater
// colours' own order, the lamination colours' order or the GUID. The result is -2, 0 or 2. Both
// texts are trimmed and put in upper case, so case and outer blanks make no difference.
int32_t CompareOberfl(const t1Oberfl& a, const t1Oberfl& b) {
    const int16_t ca = a.art, cb = b.art;
    if (ca != cb) return ca < cb ? -2 : 2;
    if (OberflHasBez(ca))
        return Sign2(ShortString<16>::CompareBytes(UpperTrimDos(a.Bez().View()),
                                                   UpperTrimDos(b.Bez().View())));
    if (ca == 18 && OberflCoaterLookup.Compare)
        return Sign2(OberflCoaterLookup.Compare(a.Id(), b.Id()));
    if (ca == 19) return Sign2(TCoaterColorAccess::CompareLaminationColor(a.Id(), b.Id()));
    // Without the coater module the GUIDs decide.
    if (IsGuidOberfl(a))
        return Sign2(GUIDToString(a.Id()).compare(GUIDToString(b.Id()), Qt::CaseInsensitive));
    // Kinds without an identifying text are equal as soon as their codes are, whatever bytes the
    // text holds.
    return 0;
}

// Stricter than CompareOberfl: the text counts for every code except the GUID kinds, so two
// colours of code 2 with different texts differ here but are equal there. Only the sign of the
// result has a meaning.
int32_t CompareOberflKey(const t1Oberfl& a, const t1Oberfl& b) {
    const int16_t ca = a.art, cb = b.art;
    // Widened to 32 bits first, so even 32767 minus -32768, which is 65535, does not overflow.
    if (ca != cb) return int32_t(ca) - int32_t(cb);
    if (IsGuidOberfl(a))
        return GUIDToString(a.Id()).compare(GUIDToString(b.Id()), Qt::CaseInsensitive);
    return DosShortStringToText(a.Bez()).compare(DosShortStringToText(b.Bez()),
                                                 Qt::CaseInsensitive);
}

// ---- texts ---------------------------------------------------------------------------------

void GetOberflBaseText(const t1Oberfl& o, bool showNone, bool withCoaterDescription,
                       QString& text) {
    (void)showNone;  // code 0 is empty with or without it
    const QString bez = Bez(o);
    switch (o.art) {
        case 0:
            text.clear();
            return;
        case 4:
        case 53:
            // The text "9016" gives "RAL 9016"; an empty one gives "RAL" without a trailing blank.
            text = PrefixedOr(QStringLiteral("RAL "), bez, UntranslatedText(QStringLiteral("RAL")));
            return;
        case 6:
            text = bez;
            return;
        case 7:
            text = PrefixedOr(QStringLiteral("p:"), bez, G5("painted", 45663));
            return;
        case 8:
            text = PrefixedOr(QStringLiteral("a:"), bez, G5("anodized", 45664));
            return;
        case 9:
            text = PrefixedOr(QStringLiteral("NCS "), bez, UntranslatedText(QStringLiteral("NCS")));
            return;
        case 18: {
            QString name;
            // Without the look-up, as before the master-data start, or with an unknown id the user
            // sees the fixed text for an unknown coater colour.
            if (OberflCoaterLookup.Name &&
                OberflCoaterLookup.Name(o.Id(), withCoaterDescription, name))
                text = name;
            else
                text = G99("Unbekannte Beschichterfarbe", 204127);
            return;
        }
        case 19:
            text.clear();  // only a supplier names it
            return;
        default:
            break;
    }
    // Code 74 also ends here and shows its fixed text, although OberflHasBez counts it among the
    // codes with a text.
    if (const TFixedText* t = FixedText(o.art)) {
        text = t->group == 0 ? UntranslatedText(QString::fromUtf8(t->text))
                             : TranslateText(QString::fromUtf8(t->text), t->group, t->id);
        return;
    }
    text = QStringLiteral("?? ") + QString::number(o.art);
}

QString GetOberflBaseText(const t1Oberfl& o) {
    QString t;
    GetOberflBaseText(o, false, false, t);
    return t;
}

QString ReplaceMerovanPlaceholders(const QString& text, int mode) {
    (void)mode;  // the process-wide handler knows one mode only
    return TMerovanPlaceHolderHandler::ReplacePlaceholders(text);
}

namespace {
// The pointer is only borrowed, so the caller keeps the supplier pointer while using it.
TSupplierOrderNumberGeneration* RulesOf(const ISupplierPtr& s) {
    return s ? &s->GetOrderNumberGeneration() : nullptr;
}

// A lamination colour named by the supplier's rule with its GUID, else by the texts of its
// extras.
void LaminationText(const QString& supplierKey, const TGUID& id, QString& text) {
    // The order is body rule, gasket rule, surface rule, then the extras, and the first hit ends
    // the search. On a miss the text is left as it came, which is empty, because GetOberflText
    // clears it. Without a supplier even the extras are not tried.
    const ISupplierPtr s = FindSupplier(supplierKey);
    TSupplierOrderNumberGeneration* rules = RulesOf(s);
    if (!rules) return;
    IBodyOrderNumberPtr body;
    IGasketOrderNumberPtr gasket;
    ISurfaceOrderNumberPtr surface;
    if (rules->FindBodyOrderNumber(id, body)) {
        text = body->GetDisplayText();
        return;
    }
    if (rules->FindGasketOrderNumber(id, gasket)) {
        text = gasket->GetDisplayText();
        return;
    }
    if (rules->FindSurfaceOrderNumberByGuid(id, surface)) {
        text = TranslateNumberedText(SupplierKeyOfNumberStr(supplierKey).toUtf8(),
                                     surface->GetDisplayText().toUtf8(), surface->GetSurfaceID(),
                                     surface->GetSurfaceColorFlag());
        return;
    }
    const TCoaterColor* c = TCoaterColorAccess::LaminationColorFromID(supplierKey, id);
    if (!c) return;
    // Extras naming a colour already being described add nothing (stored data may loop).
    thread_local std::vector<TGUID> chain;
    // Stops endless recursion. If colour A has an extra naming B and B one naming A, the inner
    // call for A finds its id in the chain and adds nothing. The chain belongs to the thread, so
    // two threads describing the same colour do not disturb each other.
    if (std::find(chain.begin(), chain.end(), id) != chain.end()) return;
    chain.push_back(id);
    // Takes the id off again however the function is left, also by an exception; otherwise the
    // colour would have no text later in this thread.
    struct TPop {
        ~TPop() { chain.pop_back(); }
    } pop;
    // Copied first: the texts of the extras may look up lamination colours themselves.
    std::vector<t1Oberfl> parts;
    for (const auto& e : c->Extras()) {
        t1Oberfl p{};
        // This one extra holds a key text such as "4;9016"; the others hold a GUID, read as a
        // further lamination colour.
        if (e->Id() == kCoaterExtraKeyFormId) {
            ParseOberflKey(e->StrValue(), p);
        } else {
            TGUID g{};
            // A text that is no GUID gives the zero GUID, whatever the failed conversion may have
            // written.
            if (!TryStringToGUID(e->StrValue(), g)) g = TGUID{};
            p.art = 19;
            p.SetId(g);
        }
        parts.push_back(p);
    }
    for (const t1Oberfl& p : parts) {
        QString t;
        // May come back to this function through code 19, which is why the chain above is needed.
        GetOberflText(supplierKey, p, false, t, true, false, false);
        // Several extras are strung together with commas, in the order in which the colour stores
        // them.
        text = JoinWithSeparator(text, t, QStringLiteral(", "));
    }
}
}  // namespace

// A supplier code with a known supplier is described by the supplier's colour, code 19 by its
// rules, and codes 20 to 22 by their type if details are wanted. What is left gets the base text.
void GetOberflText(const QString& supplierKey, const t1Oberfl& o, bool showNone, QString& text,
                   bool withCoaterDescription, bool preferCustomerName, bool withDetails) {
    text.clear();
    const bool withSupplier = !SupplierKeyOfNumberStr(supplierKey).isEmpty();
    if (withSupplier && IsHerstOberfl(o.art)) {
        if (ISupplierPtr s = FindSupplier(supplierKey)) {
            // Not null: an unknown colour comes back as an empty one, so its fields can be read
            // without a check.
            const ICustomerSupplierColorPtr c = GetSupplierColorOrDefault(s, o);
            // A sub-colour with its own description shows that instead of the details.
            QString subDescription;
            bool subFound = false;
            if (withDetails && o.Bez().Length() > 0)
                if (const ISupplierSubColorPtr sub = c->GetSubColorList().FindColor(o)) {
                    // The supplier is attached before the description is asked for.
                    sub->SetSubColorSupplier(s);
                    subDescription = sub->GetDescriptionText();
                    if (!subDescription.isEmpty()) {
                        subFound = true;
                        // Switches the choice below from the long description to the short one,
                        // since the sub-colour's description is appended anyway.
                        withDetails = false;
                    }
                }
            const QString description = c->GetDescription();
            const QString shortDescription = c->GetShortDescription();
            const QByteArray key = SupplierKeyOfNumberStr(supplierKey).toUtf8();
            const auto translatedDescription = [&] {
                return ReplaceMerovanPlaceholders(TranslateColorTextKind0(key, description, o.art),
                                                  0);
            };
            QString name;
            // Tries in turn the long description if details are wanted, the short description, the
            // customer's extension if preferred, and the long description once more as a last
            // resort. A short description of blanks only counts as empty.
            if (withDetails && !description.isEmpty())
                name = translatedDescription();
            else if (!CollapseBlanks(shortDescription).isEmpty())
                name = TranslateColorTextKind1(key, shortDescription, o.art);
            else if (preferCustomerName && !CollapseBlanks(c->GetExtension()).isEmpty())
                name = c->GetExtension();
            else
                name = translatedDescription();
            const QString refText = DosShortStringToText(o.Bez());
            // Cleared when the class name should not show, so that the reference text stands
            // alone.
            if (c->GetSubColsWithoutClass() ||
                (SupplierKeyOfNumberStr(supplierKey) == QLatin1String("DYT") &&
                 DytClearsName(name, refText)))
                name.clear();
            // With the name "Blue" and the text "123" this gives "Blue 123", and after clearing
            // just "123". Colour combinations do not show the reference text.
            if (!refText.isEmpty() && !IsColorCombination(c->GetColorNumber()))
                name = name.isEmpty() ? refText : name + QLatin1Char(' ') + refText;
            // For a combination the sub-colour's description replaces the name; for other colours
            // it follows the name after a blank.
            if (subFound) {
                const QString d = ReplaceMerovanPlaceholders(subDescription, 0);
                name = IsColorCombination(c->GetColorNumber()) ? d : name + QLatin1Char(' ') + d;
            }
            text = name;
            return;
        }
        // The code belongs to a supplier who cannot be found, so only the general text is left.
        GetOberflBaseText(o, showNone, withCoaterDescription, text);
        return;
    }
    // Code 19 lies below the supplier range, so it gets here even with a supplier key. The two
    // fixed ids stand for a reference to another colour and need no supplier.
    if (o.art == 19) {
        if (o.Id() == kLaminationAsBaseElementId)
            text = G99("wie Grundelement", 209218);
        else if (o.Id() == kLaminationAsPositionId)
            text = G99("wie Position", 209217);
        else
            LaminationText(supplierKey, o.Id(), text);
        return;
    }
    if (withDetails && o.art >= 20 && o.art <= 22) {
        // The index and the text number both follow the code: 21 gives entry 1, "Typ: RAL", with
        // number 210146.
        static const char* const kTypes[] = {"Typ: RAL + Eloxal", "Typ: RAL", "Typ: Eloxal"};
        text = G99(kTypes[o.art - 20], 210145 + (o.art - 20));
        return;
    }
    GetOberflBaseText(o, showNone, withCoaterDescription, text);
}

namespace {
// One remembered answer: the supplier key and the short name shown for it.
struct TDisplayKey {
    QByteArray key;
    QByteArray display;
};
// Guards gDisplayKeys, which GetSupplierShortNameOfNumber reads and changes.
std::mutex gDisplayKeysLock;
std::deque<TDisplayKey> gDisplayKeys;  // most recent first
}  // namespace

TShortString GetSupplierShortNameOfNumber(const TShortString& articleNumber) {
    const QByteArray key = SupplierKeyOfNumber(articleNumber).Bytes();
    // This key has a fixed name and is answered before the cache and the supplier file.
    if (key == QByteArray("\xFF\xFF\xFF")) return TShortString("HUD");
    {
        // The lock ends with this block, so it is not held while the supplier is read from the
        // file. Two threads may therefore both miss and enter the same key twice; the newer entry
        // then answers.
        std::lock_guard<std::mutex> g(gDisplayKeysLock);
        for (const TDisplayKey& d : gDisplayKeys)
            if (d.key == key) return TShortString(d.display);
    }
    TSupplierXMLFile* f = GetSupplierXMLFile();
    // Answers that fall back to the key are not remembered, so a supplier that appears later is
    // found.
    if (!f || !f->FileExists()) return TShortString(key);
    const ISupplierPtr s = f->GetSupplier(tStHerstKey(key), false);
    if (!s) return TShortString(key);
    const QString shortName = s->GetShortName();
    const QByteArray display = (shortName.isEmpty() ? key : shortName.toUtf8()).left(16);
    std::lock_guard<std::mutex> g(gDisplayKeysLock);
    gDisplayKeys.push_front({key.left(16), display});
    // The eleventh entry pushes out the oldest. A hit does not move an entry, so age counts from
    // when it was added.
    if (gDisplayKeys.size() > 10) gDisplayKeys.pop_back();
    return TShortString(display);
}

QString GetSupplierShortNameOfNumberStr(const TShortString& articleNumber) {
    return ShortStringToText(GetSupplierShortNameOfNumber(articleNumber), true, false);
}

void GetOberflTextForSupplier(const QString& numberText, const t1Oberfl& o, bool showNone,
                              QString& text) {
    GetOberflText(SupplierKeyOfNumberStr(numberText), o, showNone, text);
}

// Leaves the name empty when the colour has none. RAL names are looked up in every program
// language, as that branch returns before the language test.
void GetOberflColorName(const t1Oberfl& o, QString& name) {
    name.clear();
    if (o.art == 4 || o.art == 53) {
        name = GetRalName(DosShortStringToText(o.Bez()));
        return;
    }
    // The special colours have German names only.
    static const struct {
        int16_t nr;
        const char* name;
    } kSpecial[] = {{12, "Natur, gebeizt"},
                    {13, "Dunkelbronze, gebeizt"},
                    {10, "Natur, gebürstet"},
                    {11, "Dunkelbronze, gebürstet"}};
    if (ProgramLanguage != lg_Deutsch) return;
    // Code 12 gives "Natur, gebeizt"; a code outside the four leaves the name empty.
    for (const auto& s : kSpecial)
        if (s.nr == o.art) name = QString::fromUtf8(s.name);
}

// ---- text forms ----------------------------------------------------------------------------

bool OberflFromDisplayString(const QString& text, QString& supplierKey, t1Oberfl& o) {
    // Clears the whole record, so the bytes after a short text are defined too.
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    supplierKey.clear();
    const auto setText = [&o](const QString& t) {
        o.SetBez(ShortString<16>(TextToDosBytes(t.left(16), false)));
    };
    if (text.startsWith(QLatin1String("H:"))) {
        // "H:ABC:1001:9016" gives supplier "ABC", code 1001 and text "9016". Missing parts read as
        // empty, so "H:ABC" ends with code 0 and the answer false.
        const QStringList parts = text.split(QLatin1Char(':'));
        supplierKey = parts.value(1);
        QString code = parts.value(2);
        code.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = code.toDouble(&ok);
        // The range is tested before the cast, as a value outside int16_t would be undefined. A
        // fraction is dropped: "1001,5" first becomes 1001.5, then 1001.
        o.art = ok && v >= -32768 && v <= 32767 ? int16_t(v) : 0;
        // Joins the rest again, so that a text which itself contains colons survives the split.
        setText(parts.mid(3).join(QLatin1Char(':')));
    } else if (text.startsWith(QLatin1String("RAL "))) {
        o.art = 4;
        setText(text.mid(4));
    } else if (text.startsWith(QLatin1String("NCS "))) {
        o.art = 9;
        setText(text.mid(4));
    } else if (text.startsWith(QLatin1String("P:"))) {
        o.art = 7;
        setText(text.mid(2));
    } else if (text.startsWith(QLatin1String("A:"))) {
        o.art = 8;
        setText(text.mid(2));
    } else if (!text.isEmpty()) {
        // Text with no known prefix is kept as free text under code 6, so any such non-empty input
        // is accepted.
        o.art = 6;
        setText(text);
    }
    return o.art != 0;
}

// The supplier look-up stands last because it may need the file. "RAL 9016" gives code 4 and is
// refused before that.
bool IsSupplierOberflString(const QString& text) {
    QString key;
    t1Oberfl o;
    return OberflFromDisplayString(text, key, o) && IsHerstOberfl(o.art) &&
           FindSupplier(key) != nullptr;
}

// "4;9016" gives code 4 with the text "9016", and "4" the code alone. Only the first semicolon
// separates, the text is cut to 16 characters, and a code that is no number or does not fit
// int16_t becomes 0.
void ParseOberflKey(const QString& text, t1Oberfl& o) {
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    if (text.isEmpty()) return;
    const int at = int(text.indexOf(QLatin1Char(';')));
    bool ok = false;
    const int v = (at < 0 ? text : text.left(at)).trimmed().toInt(&ok);
    o.art = ok && v >= -32768 && v <= 32767 ? int16_t(v) : 0;
    if (at >= 0) o.SetBez(ShortString<16>(TextToDosBytes(text.mid(at + 1).left(16), false)));
}

// Writes the form that ParseOberflKey reads; the semicolon is there even when the text is empty.
QString OberflKeyText(const t1Oberfl& o) {
    return QString::number(o.art) + QLatin1Char(';') + DosShortStringToText(o.Bez());
}

// ---- screen colour -------------------------------------------------------------------------

bool IsRalBasedOberfl(const QString& supplierKeyText, const t1Oberfl& o) {
    if (o.art == 4 || o.art == 53) return true;
    if (!IsHerstOberfl(o.art)) return false;
    const ISupplierPtr s = FindSupplier(supplierKeyText);
    if (!s) return false;
    switch (GetSupplierColorOrDefault(s, o)->GetColorType()) {
        case 3:
        case 4:
        case 10:
        case 12:
        case 13:
            return true;
        default:
            return false;
    }
}

namespace {
// Whether the surface-colour file knows the colour and gives it a surface type; RAL colours
// come from the RAL table when no file is installed.
bool SurfaceColorHasType(int32_t surfaceId, bool isRal) {
    // An installed hook decides alone: if it does not know the colour, the RAL table is not tried.
    if (FindSurfaceColorHook) {
        TSurfaceColorInfo info;
        return FindSurfaceColorHook(surfaceId, isRal, info) && info.SurfaceType != 0;
    }
    tRalEnt e;
    return isRal && FindRalEnt(QString::number(surfaceId), e);
}

// The screen colour of the supplier's rule with that GUID.
bool LaminationRGB(const ISupplierPtr& s, const TGUID& id, TColor& color) {
    TSupplierOrderNumberGeneration* rules = RulesOf(s);
    if (!rules) return false;
    ISurfaceOrderNumberPtr surface;
    if (rules->FindSurfaceOrderNumberByGuid(id, surface)) {
        // A surface rule without a usable surface ends the search; the body and gasket rules are
        // not tried for the same id.
        if (surface->GetSurfaceID() <= 0 ||
            !SurfaceColorHasType(surface->GetSurfaceID(), surface->GetIsRALColor()))
            return false;
        color = TColor(surface->GetColor());
        return true;
    }
    IBodyOrderNumberPtr body;
    IGasketOrderNumberPtr gasket;
    if (rules->FindBodyOrderNumber(id, body)) {
        color = TColor(body->GetColor());
        return true;
    }
    if (rules->FindGasketOrderNumber(id, gasket)) {
        color = TColor(gasket->GetColor());
        return true;
    }
    return false;
}
}  // namespace

// Several steps may each find a colour, and a later find replaces an earlier one. Without a find
// the colour is 0 and the answer false, so callers must test the answer: 0 is a possible colour as
// well.
bool GetOberflRGB(const QString& supplierKeyText, const t1Oberfl& o, TColor& color) {
    color = 0;
    bool found = false;
    const auto take = [&](TColor c) {
        color = c;
        found = true;
    };
    switch (o.art) {
        case 2:
        case 5:
        case 10:
        case 12:
            take(RalEntToColor(NaturalSilverEntry()));
            break;
        case 3:
        case 11:
        case 13:
            take(RalEntToColor(DarkBronzeEntry()));
            break;
        case 18: {
            TColor c = 0;
            if (OberflCoaterLookup.Color && OberflCoaterLookup.Color(o.Id(), c)) take(c);
            break;
        }
        default:
            break;
    }
    if (o.art == 19) {
        TColor c = 0;
        if (LaminationRGB(FindSupplier(supplierKeyText), o.Id(), c)) take(c);
    }
    // Here the text is the RAL number. For a supplier colour this is a first value, which the
    // supplier's own colour below may replace.
    if (o.art != 18 && o.art != 19 && IsRalBasedOberfl(supplierKeyText, o)) {
        tRalEnt e;
        if (FindRalEnt(DosShortStringToText(o.Bez()), e)) take(RalEntToColor(e));
    }
    if (IsHerstOberfl(o.art))
        if (const ISupplierPtr s = FindSupplier(supplierKeyText)) {
            const ICustomerSupplierColorPtr c = GetSupplierColorOrDefault(s, o);
            // A colour without a text stands for the whole class and takes the class colour; one
            // with a text needs the sub-colour of that text. Where the supplier gives no valid
            // value, the RAL find from above stays.
            if (o.Bez().Length() == 0) {
                if (c->GetRGBValid()) take(TColor(c->GetRGB()));
            } else {
                for (const ISupplierSubColorPtr& sub : c->GetSubColorList()) {
                    if (CompareOberfl(sub->GetColor(), o) != 0) continue;
                    if (IsColorCombination(c->GetColorNumber())) {
                        // A combination shows the colour of its body. The nested call has code 19,
                        // which is outside the supplier range, so the recursion goes just one
                        // level deep.
                        t1Oberfl body{};
                        body.art = 19;
                        body.SetId(sub->GetBody());
                        TColor bc = 0;
                        if (GetOberflRGB(supplierKeyText, body, bc)) take(bc);
                    } else if (sub->GetIsRGBValueValid()) {
                        take(TColor(sub->GetRgbValue()));
                    }
                    // The first matching sub-colour settles it, even when it has no colour of its
                    // own.
                    break;
                }
            }
        }
    return found;
}

// ---- supplier colours ----------------------------------------------------------------------

bool ResolveSupplierSubColor(const QString& supplierKey, t1Oberfl& o) {
    if (!IsHerstOberfl(o.art)) return false;
    const ISupplierPtr s = FindSupplier(supplierKey);
    if (!s) return false;
    const ICustomerSupplierColorPtr c = GetSupplierColorOrDefault(s, o);
    if (!c->GetSubColsWithoutClass()) return false;
    const QString shortDescription = c->GetShortDescription();
    const QString refText = Bez(o);
    // Sub-colour names may be written with or without a blank: "49" with the text "1234" is looked
    // for as "49 1234" and as "491234".
    const QString spaced = shortDescription + QLatin1Char(' ') + refText;
    const QString joined = shortDescription + refText;
    for (const ISupplierSubColorPtr& sub : c->GetSubColorList()) {
        const QString name = sub->GetColorName();
        if (name == spaced || name == joined) {
            // Takes over the sub-colour's whole value, code and text. refText was copied before,
            // so nothing still refers to the old content.
            o = sub->GetColor();
            return true;
        }
    }
    return false;
}

bool FindSupplierColorForLaminationColor(const TGUID& id, const QString& supplierKey,
                                         ISupplierSubColorPtr& subColor) {
    // Emptied first, so that null reliably means not found, which the hook set at the master-data
    // start depends on.
    subColor.reset();
    const TCoaterColor* lamination = TCoaterColorAccess::LaminationColorFromID(supplierKey, id);
    if (!lamination) return false;
    TSupplierXMLFile* f = GetSupplierXMLFile();
    if (!f) return false;
    const ISupplierPtr s = f->GetSupplier(
        tStHerstKey(TextToDosBytes(SupplierKeyOfNumberStr(supplierKey), false)), true);
    if (!s) return false;
    const TSupplierOrderNumberGeneration& rules = s->GetOrderNumberGeneration();
    // A missing extra and an unreadable one both give the zero GUID, so a part the lamination
    // lacks matches a sub-colour that lacks it too.
    const auto guidOf = [&](const TGUID& extraId) {
        TGUID g{};
        if (const TCoaterColorExtra* e = lamination->Extras().GetById(extraId))
            if (!TryStringToGUID(e->StrValue(), g)) g = TGUID{};
        return g;
    };
    // Turns an extra into the surface number of the supplier's rule; 0 stands for no extra or no
    // rule.
    const auto decorOf = [&](const TGUID& extraId) {
        ISurfaceOrderNumberPtr rule;
        const TGUID g = guidOf(extraId);
        return g != TGUID{} && rules.FindSurfaceOrderNumberByGuid(g, rule) ? rule->GetSurfaceID()
                                                                           : 0;
    };
    const int32_t inside = decorOf(kCoaterExtraDecorInsideId);
    const int32_t outside = decorOf(kCoaterExtraDecorOutsideId);
    const TGUID body = guidOf(kCoaterExtraBodyId);
    const TGUID gasket = guidOf(kCoaterExtraGasketId);
    for (const auto& [nr, c] : s->GetColors().Items()) {
        // Only combinations describe a colour by decor inside, decor outside, gasket and body; all
        // four must agree below.
        if (!c || !c->IsColorCombination()) continue;
        for (const ISupplierSubColorPtr& sub : c->GetSubColorList())
            if (sub->GetDecorInside() == inside && sub->GetDecorOutside() == outside &&
                sub->GetGasket() == gasket && sub->GetBody() == body) {
                // A copy, so the caller can change it without touching the supplier's own colour
                // list.
                subColor = sub->clone();
                return true;
            }
    }
    // When no combination fits, the first sub-colour of colour 1001 stands in. HasSubColors must
    // be tested before element 0 is read.
    if (const ICustomerSupplierColorPtr c = s->GetColor(1001); c && c->HasSubColors()) {
        subColor = c->GetSubColorList()[0]->clone();
        return true;
    }
    return false;
}

bool GetSupplierColorNrForLaminationColor(const TGUID& id, const QString& supplierKey,
                                          int16_t& code) {
    code = 0;
    ISupplierSubColorPtr sub;
    if (!FindSupplierColorForLaminationColor(id, supplierKey, sub)) return false;
    code = sub->GetColorType();
    return true;
}

ICustomerSupplierColorPtr GetSupplierColorOrDefault(const ISupplierPtr& supplier,
                                                    const t1Oberfl& o) {
    // The supplier's own look-up: colour numbers of "supplier.xml" are the kind codes, and a
    // lamination colour is first mapped to its colour number.
    ICustomerSupplierColorPtr c = supplier ? supplier->GetSupplierColor(o) : nullptr;
    // A fresh empty colour for a missing supplier or an unknown colour, so that callers can use
    // the result without a null check. It is not added to the supplier.
    return c ? c : std::make_shared<TCustomerSuppliercolor>();
}
