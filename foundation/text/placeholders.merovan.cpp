/*
 * Supplies the values for the placeholder engine: numbers are mostly resolved by a companion
 * library loaded at run time, while country codes and RAL colours come from the tables here. The
 * engine calls GetPlaceHolderValue, which picks the number or the name form of PlaceholderToA;
 * both end in TranslatePlaceholderText, which turns the German source text into the wanted
 * language. Library handle, translator and country dictionary are shared by all tools objects and
 * guarded by two locks. They are created on first use, dropped by FreeResources and created again
 * when next needed. getPlaceholders lists the known placeholders from the same sources.
 */
#include "foundation/text/placeholders.merovan.h"

#include <dlfcn.h>

#include <QRegularExpression>
#include <mutex>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/quorver.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/text/TrText.Merovan.h"
#include "platform/win/FileRoutines.h"

namespace {

using TPlaceholderIndexToA = uint8_t (*)(int32_t index, char16_t* buffer, int32_t* length,
                                         int32_t* group, int32_t* id);

// A row carries no text id: its id is kFirstCountryId plus its index. Inserting, removing or
// moving a row therefore shifts the ids of the rows after it and gives them the wrong
// translations. The name is the German source text, and the code must match the placeholder name
// exactly, upper case included.
struct TCountry {
    const char* code;
    const char16_t* name;
};
// In the order of the standard's English short names; text ids 201153 upwards.
const TCountry kCountries[] = {
    {"AF", u"Afghanistan"},
    {"AX", u"Åland"},
    {"AL", u"Albanien"},
    {"DZ", u"Algerien"},
    {"AS", u"Amerikanisch-Samoa"},
    {"AD", u"Andorra"},
    {"AO", u"Angola"},
    {"AI", u"Anguilla"},
    {"AQ", u"Antarktika"},
    {"AG", u"Antigua und Barbuda"},
    {"AR", u"Argentinien"},
    {"AM", u"Armenien"},
    {"AW", u"Aruba"},
    {"AU", u"Australien"},
    {"AT", u"Österreich"},
    {"AZ", u"Aserbaidschan"},
    {"BS", u"Bahamas"},
    {"BH", u"Bahrain"},
    {"BD", u"Bangladesch"},
    {"BB", u"Barbados"},
    {"BY", u"Weißrussland"},
    {"BE", u"Belgien"},
    {"BZ", u"Belize"},
    {"BJ", u"Benin"},
    {"BM", u"Bermuda"},
    {"BT", u"Bhutan"},
    {"BO", u"Bolivien, Plurinationaler Staat"},
    {"BQ", u"Besondere Gemeinde (Niederlande)"},
    {"BA", u"Bosnien und Herzegowina"},
    {"BW", u"Botsuana"},
    {"BV", u"Bouvet-Insel"},
    {"BR", u"Brasilien"},
    {"IO", u"Britisches Territorium im Indischen Ozean"},
    {"BN", u"Brunei Darussalam"},
    {"BG", u"Bulgarien"},
    {"BF", u"Burkina Faso"},
    {"BI", u"Burundi"},
    {"CV", u"Kap Verde"},
    {"KH", u"Kambodscha"},
    {"CM", u"Kamerun"},
    {"CA", u"Kanada"},
    {"KY", u"Cayman Islands"},
    {"CF", u"Zentralafrikanische Republik"},
    {"TD", u"Tschad"},
    {"CL", u"Chile"},
    {"CN", u"Volksrepublik China"},
    {"CX", u"Weihnachtsinsel (Australien)"},
    {"CC", u"Kokos-(Keeling-)Inseln"},
    {"CO", u"Kolumbien"},
    {"KM", u"Komoren"},
    {"CG", u"Kongo"},
    {"CD", u"Demokratische Republik Kongo"},
    {"CK", u"Cookinseln"},
    {"CR", u"Costa Rica"},
    {"CI", u"Côte d'Ivoire"},
    {"HR", u"Kroatien"},
    {"CU", u"Kuba"},
    {"CW", u"Curaçao"},
    {"CY", u"Republik Zypern"},
    {"CZ", u"Tschechien"},
    {"DK", u"Dänemark"},
    {"DJ", u"Dschibuti"},
    {"DM", u"Dominica"},
    {"DO", u"Dominikanische Republik"},
    {"EC", u"Ecuador"},
    {"EG", u"Ägypten"},
    {"SV", u"El Salvador"},
    {"GQ", u"Äquatorialguinea"},
    {"ER", u"Eritrea"},
    {"EE", u"Estland"},
    {"ET", u"Äthiopien"},
    {"FK", u"Falklandinseln (Malwinen)"},
    {"FO", u"Färöer-Inseln"},
    {"FJ", u"Fidschi"},
    {"FI", u"Finnland"},
    {"FR", u"Frankreich"},
    {"GF", u"Französisch-Guyana"},
    {"PF", u"Französisch-Polynesien"},
    {"TF", u"Französische Süd- und Antarktisgebiete"},
    {"GA", u"Gabun"},
    {"GM", u"Gambia"},
    {"GE", u"Georgien"},
    {"DE", u"Deutschland"},
    {"GH", u"Ghana"},
    {"GI", u"Gibraltar"},
    {"GR", u"Griechenland"},
    {"GL", u"Grönland"},
    {"GD", u"Grenada"},
    {"GP", u"Guadeloupe"},
    {"GU", u"Guam"},
    {"GT", u"Guatemala"},
    {"GG", u"Guernsey"},
    {"GN", u"Guinea"},
    {"GW", u"Guinea-Bissau"},
    {"GY", u"Guyana"},
    {"HT", u"Haiti"},
    {"HM", u"Heard und McDonaldinseln"},
    {"VA", u"Heiliger Stuhl (Staat Vatikanstadt)"},
    {"HN", u"Honduras"},
    {"HK", u"Hongkong"},
    {"HU", u"Ungarn"},
    {"IS", u"Island"},
    {"IN", u"Indien"},
    {"ID", u"Indonesien"},
    {"IR", u"Iran, Islamische Republik"},
    {"IQ", u"Irak"},
    {"IE", u"Irland"},
    {"IM", u"Insel Man"},
    {"IL", u"Israel"},
    {"IT", u"Italien"},
    {"JM", u"Jamaika"},
    {"JP", u"Japan"},
    {"JE", u"Jersey"},
    {"JO", u"Jordanien"},
    {"KZ", u"Kasachstan"},
    {"KE", u"Kenia"},
    {"KI", u"Kiribati"},
    {"KP", u"Korea, Demokratische Volksrepublik"},
    {"KR", u"Korea, Republik"},
    {"KW", u"Kuwait"},
    {"KG", u"Kirgisistan"},
    {"LA", u"Laos, Demokratische Volksrepublik"},
    {"LV", u"Lettland"},
    {"LB", u"Libanon"},
    {"LS", u"Lesotho"},
    {"LR", u"Liberia"},
    {"LY", u"Libyen"},
    {"LI", u"Liechtenstein"},
    {"LT", u"Litauen"},
    {"LU", u"Luxemburg"},
    {"MO", u"Macao"},
    {"MK", u"Mazedonien"},
    {"MG", u"Madagaskar"},
    {"MW", u"Malawi"},
    {"MY", u"Malaysia"},
    {"MV", u"Malediven"},
    {"ML", u"Mali"},
    {"MT", u"Malta"},
    {"MH", u"Marshallinseln"},
    {"MQ", u"Martinique"},
    {"MR", u"Mauretanien"},
    {"MU", u"Mauritius"},
    {"YT", u"Mayotte"},
    {"MX", u"Mexiko"},
    {"FM", u"Mikronesien, Föderierte Staaten von"},
    {"MD", u"Moldawien"},
    {"MC", u"Monaco"},
    {"MN", u"Mongolei"},
    {"ME", u"Montenegro"},
    {"MS", u"Montserrat"},
    {"MA", u"Marokko"},
    {"MZ", u"Mosambik"},
    {"MM", u"Myanmar"},
    {"NA", u"Namibia"},
    {"NR", u"Nauru"},
    {"NP", u"Nepal"},
    {"NL", u"Niederlande"},
    {"NC", u"Neukaledonien"},
    {"NZ", u"Neuseeland"},
    {"NI", u"Nicaragua"},
    {"NE", u"Niger"},
    {"NG", u"Nigeria"},
    {"NU", u"Niue"},
    {"NF", u"Norfolkinsel"},
    {"MP", u"Nördliche Marianen"},
    {"NO", u"Norwegen"},
    {"OM", u"Oman"},
    {"PK", u"Pakistan"},
    {"PW", u"Palau"},
    {"PS", u"Staat Palästina"},
    {"PA", u"Panama"},
    {"PG", u"Papua-Neuguinea"},
    {"PY", u"Paraguay"},
    {"PE", u"Peru"},
    {"PH", u"Philippinen"},
    {"PN", u"Pitcairn"},
    {"PL", u"Polen"},
    {"PT", u"Portugal"},
    {"PR", u"Puerto Rico"},
    {"QA", u"Katar"},
    {"RE", u"Réunion"},
    {"RO", u"Rumänien"},
    {"RU", u"Russische Föderation"},
    {"RW", u"Ruanda"},
    {"BL", u"Saint-Barthélemy"},
    {"SH", u"St. Helena, Ascension und Tristan da Cunha"},
    {"KN", u"St. Kitts und Nevis"},
    {"LC", u"St. Lucia"},
    {"MF", u"Saint Martin (Französischer Teil)"},
    {"PM", u"St. Pierre und Miquelon"},
    {"VC", u"St. Vincent und die Grenadinen"},
    {"WS", u"Samoa"},
    {"SM", u"San Marino"},
    {"ST", u"São Tomé und Príncipe"},
    {"SA", u"Saudi-Arabien"},
    {"SN", u"Senegal"},
    {"RS", u"Serbien"},
    {"SC", u"Seychellen"},
    {"SL", u"Sierra Leone"},
    {"SG", u"Singapur"},
    {"SX", u"Saint-Martin (Niederländischer Teil)"},
    {"SK", u"Slowakei"},
    {"SI", u"Slowenien"},
    {"SB", u"Salomoninseln"},
    {"SO", u"Somalia"},
    {"ZA", u"Südafrika"},
    {"GS", u"South Georgia und die Südlichen Sandwichinseln"},
    {"SS", u"Südsudan"},
    {"ES", u"Spanien"},
    {"LK", u"Sri Lanka"},
    {"SD", u"Sudan"},
    {"SR", u"Suriname"},
    {"SJ", u"Svalbard und Jan Mayen"},
    {"SZ", u"Swasiland"},
    {"SE", u"Schweden"},
    {"CH", u"Schweiz"},
    {"SY", u"Syrien, Arabische Republik"},
    {"TW", u"Republik China"},
    {"TJ", u"Tadschikistan"},
    {"TZ", u"Tansania, Vereinigte Republik"},
    {"TH", u"Thailand"},
    {"TL", u"Timor-Leste"},
    {"TG", u"Togo"},
    {"TK", u"Tokelau"},
    {"TO", u"Tonga"},
    {"TT", u"Trinidad und Tobago"},
    {"TN", u"Tunesien"},
    {"TR", u"Türkei"},
    {"TM", u"Turkmenistan"},
    {"TC", u"Turks- und Caicosinseln"},
    {"TV", u"Tuvalu"},
    {"UG", u"Uganda"},
    {"UA", u"Ukraine"},
    {"AE", u"Vereinigte Arabische Emirate"},
    {"GB", u"Vereinigtes Königreich"},
    {"US", u"Vereinigte Staaten"},
    {"UM", u"United States Minor Outlying Islands"},
    {"UY", u"Urugay"},
    {"UZ", u"Usbekistan"},
    {"VU", u"Vanuatu"},
    {"VE", u"Venezuela, Bolivarische Republik"},
    {"VN", u"Vietnam"},
    {"VG", u"Britische Jungferninseln"},
    {"VI", u"Amerikanische Jungferninseln"},
    {"WF", u"Wallis und Futuna"},
    {"EH", u"Westsahara"},
    {"YE", u"Jemen"},
    {"ZM", u"Sambia"},
    {"ZW", u"Simbabwe"},
};
// Countries() and the name form of PlaceholderToA both count up from here in table order, so the
// two loops must stay in step. AF gets 201153, AX 201154 and AL 201155.
constexpr int kFirstCountryId = 201153;

// The id is stored in each row because it cannot be computed from the number: the numbers have
// gaps, and the ids jump from 204643 for 9023 to 204838 for 9024.
struct TRal {
    int number;
    const char16_t* name;
    int id;
};
const TRal kRal[] = {
    {1000, u"Grünbeige", 204434},
    {1001, u"Beige", 204435},
    {1002, u"Sandgelb", 204436},
    {1003, u"Signalgelb", 204437},
    {1004, u"Goldgelb", 204438},
    {1005, u"Honiggelb", 204439},
    {1006, u"Maisgelb", 204440},
    {1007, u"Narzissengelb", 204441},
    {1011, u"Braunbeige", 204442},
    {1012, u"Zitronengelb", 204443},
    {1013, u"Perlweiß", 204444},
    {1014, u"Elfenbein", 204445},
    {1015, u"Hellelfenbein", 204446},
    {1016, u"Schwefelgelb", 204447},
    {1017, u"Safrangelb", 204448},
    {1018, u"Zinkgelb", 204449},
    {1019, u"Graubeige", 204450},
    {1020, u"Olivgelb", 204451},
    {1021, u"Rapsgelb", 204452},
    {1023, u"Verkehrsgelb", 204453},
    {1024, u"Ockergelb", 204454},
    {1026, u"Leuchtgelb", 204455},
    {1027, u"Currygelb", 204456},
    {1028, u"Melonengelb", 204457},
    {1032, u"Ginstergelb", 204458},
    {1033, u"Dahliengelb", 204459},
    {1034, u"Pastellgelb", 204460},
    {1035, u"Perlbeige", 204461},
    {1036, u"Perlgold", 204462},
    {1037, u"Sonnengelb", 204463},
    {2000, u"Gelborange", 204464},
    {2001, u"Rotorange", 204465},
    {2002, u"Blutorange", 204466},
    {2003, u"Pastellorange", 204467},
    {2004, u"Reinorange", 204468},
    {2005, u"Leuchtorange", 204469},
    {2007, u"Leuchthellorange", 204470},
    {2008, u"Hellrotorange", 204471},
    {2009, u"Verkehrsorange", 204472},
    {2010, u"Signalorange", 204473},
    {2011, u"Tieforange", 204474},
    {2012, u"Lachsorange", 204475},
    {2013, u"Perlorange", 204476},
    {3000, u"Feuerrot", 204477},
    {3001, u"Signalrot", 204478},
    {3002, u"Karminrot", 204479},
    {3003, u"Rubinrot", 204480},
    {3004, u"Purpurrot", 204481},
    {3005, u"Weinrot", 204482},
    {3007, u"Schwarzrot", 204483},
    {3009, u"Oxidrot", 204484},
    {3011, u"Braunrot", 204485},
    {3012, u"Beigerot", 204486},
    {3013, u"Tomatenrot", 204487},
    {3014, u"Altrosa", 204488},
    {3015, u"Hellrosa", 204489},
    {3016, u"Korallenrot", 204490},
    {3017, u"Rosé", 204491},
    {3018, u"Erdbeerrot", 204492},
    {3020, u"Verkehrsrot", 204493},
    {3022, u"Lachsrot", 204494},
    {3024, u"Leuchtrot", 204495},
    {3026, u"Leuchthellrot", 204496},
    {3027, u"Himbeerrot", 204497},
    {3031, u"Orientrot", 204498},
    {3032, u"Perlrubinrot", 204499},
    {3033, u"Perlrosa", 204500},
    {4001, u"Rotlila", 204501},
    {4002, u"Rotviolett", 204502},
    {4003, u"Erikaviolett", 204503},
    {4004, u"Bordeauxviolett", 204504},
    {4005, u"Blaulila", 204505},
    {4006, u"Verkehrspurpur", 204506},
    {4007, u"Purpurviolett", 204507},
    {4008, u"Signalviolett", 204508},
    {4009, u"Pastellviolett", 204509},
    {4010, u"Telemagenta", 204510},
    {4011, u"Perlviolett", 204511},
    {4012, u"Perlbrombeer", 204512},
    {5000, u"Violettblau", 204513},
    {5001, u"Grünblau", 204514},
    {5002, u"Ultramarinblau", 204515},
    {5003, u"Saphirblau", 204516},
    {5004, u"Schwarzblau", 204517},
    {5005, u"Signalblau", 204518},
    {5007, u"Brillantblau", 204519},
    {5008, u"Graublau", 204520},
    {5009, u"Azurblau", 204521},
    {5010, u"Enzianblau", 204522},
    {5011, u"Stahlblau", 204523},
    {5012, u"Lichtblau", 204524},
    {5013, u"Kobaltblau", 204525},
    {5014, u"Taubenblau", 204526},
    {5015, u"Himmelblau", 204527},
    {5017, u"Verkehrsblau", 204528},
    {5018, u"Türkisblau", 204529},
    {5019, u"Capriblau", 204530},
    {5020, u"Ozeanblau", 204531},
    {5021, u"Wasserblau", 204532},
    {5022, u"Nachtblau", 204533},
    {5023, u"Fernblau", 204534},
    {5024, u"Pastellblau", 204535},
    {5025, u"Perlenzian", 204536},
    {5026, u"Perlnachtblau", 204537},
    {6000, u"Patinagrün", 204538},
    {6001, u"Smaragdgrün", 204539},
    {6002, u"Laubgrün", 204540},
    {6003, u"Olivgrün", 204541},
    {6004, u"Blaugrün", 204542},
    {6005, u"Moosgrün", 204543},
    {6006, u"Grauoliv", 204544},
    {6007, u"Flaschengrün", 204545},
    {6008, u"Braungrün", 204546},
    {6009, u"Tannengrün", 204547},
    {6010, u"Grasgrün", 204548},
    {6011, u"Resedagrün", 204549},
    {6012, u"Schwarzgrün", 204550},
    {6013, u"Schilfgrün", 204551},
    {6014, u"Gelboliv", 204552},
    {6015, u"Schwarzoliv", 204553},
    {6016, u"Türkisgrün", 204554},
    {6017, u"Maigrün", 204555},
    {6018, u"Gelbgrün", 204556},
    {6019, u"Weißgrün", 204557},
    {6020, u"Chromoxidgrün", 204558},
    {6021, u"Blaßgrün", 204559},
    {6022, u"Braunoliv", 204560},
    {6024, u"Verkehrsgrün", 204561},
    {6025, u"Farngrün", 204562},
    {6026, u"Opalgrün", 204563},
    {6027, u"Lichtgrün", 204564},
    {6028, u"Kieferngrün", 204565},
    {6029, u"Minzgrün", 204566},
    {6032, u"Signalgrün", 204567},
    {6033, u"Minttürkis", 204568},
    {6034, u"Pastelltürkis", 204569},
    {6035, u"Perlgrün", 204570},
    {6036, u"Perlopalgrün", 204571},
    {7000, u"Fehgrau", 204572},
    {7001, u"Silbergrau", 204573},
    {7002, u"Olivgrau", 204574},
    {7003, u"Moosgrau", 204575},
    {7004, u"Signalgrau", 204576},
    {7005, u"Mausgrau", 204577},
    {7006, u"Beigegrau", 204578},
    {7008, u"Khakigrau", 204579},
    {7009, u"Grüngrau", 204580},
    {7010, u"Zeltgrau", 204581},
    {7011, u"Eisengrau", 204582},
    {7012, u"Basaltgrau", 204583},
    {7013, u"Braungrau", 204584},
    {7015, u"Schiefergrau", 204585},
    {7016, u"Anthrazitgrau", 204586},
    {7021, u"Schwarzgrau", 204587},
    {7022, u"Umbragrau", 204588},
    {7023, u"Betongrau", 204589},
    {7024, u"Graphitgrau", 204590},
    {7026, u"Granitgrau", 204591},
    {7030, u"Steingrau", 204592},
    {7031, u"Blaugrau", 204593},
    {7032, u"Kieselgrau", 204594},
    {7033, u"Zementgrau", 204595},
    {7034, u"Gelbgrau", 204596},
    {7035, u"Lichtgrau", 204597},
    {7036, u"Platingrau", 204598},
    {7037, u"Staubgrau", 204599},
    {7038, u"Achatgrau", 204600},
    {7039, u"Quarzgrau", 204601},
    {7040, u"Fenstergrau", 204602},
    {7042, u"Verkehrsgrau A", 204603},
    {7043, u"Verkehrsgrau B", 204604},
    {7044, u"Seidengrau", 204605},
    {7045, u"Telegrau 1", 204606},
    {7046, u"Telegrau 2", 204607},
    {7047, u"Telegrau 4", 204608},
    {7048, u"Perlmausgrau", 204609},
    {8000, u"Grünbraun", 204610},
    {8001, u"Ockerbraun", 204611},
    {8002, u"Signalbraun", 204612},
    {8003, u"Lehmbraun", 204613},
    {8004, u"Kupferbraun", 204614},
    {8007, u"Rehbraun", 204615},
    {8008, u"Olivbraun", 204616},
    {8011, u"Nußbraun", 204617},
    {8012, u"Rotbraun", 204618},
    {8014, u"Sepiabraun", 204619},
    {8015, u"Kastanienbraun", 204620},
    {8016, u"Mahagonibraun", 204621},
    {8017, u"Schokoladenbraun", 204622},
    {8019, u"Graubraun", 204623},
    {8022, u"Schwarzbraun", 204624},
    {8023, u"Orangebraun", 204625},
    {8024, u"Beigebraun", 204626},
    {8025, u"Blaßbraun", 204627},
    {8028, u"Terrabraun", 204628},
    {8029, u"Perlkupfer", 204629},
    {9001, u"Crèmeweiß", 204630},
    {9002, u"Grauweiß", 204631},
    {9003, u"Signalweiß", 204632},
    {9004, u"Signalschwarz", 204633},
    {9005, u"Tiefschwarz", 204634},
    {9006, u"Weißaluminium", 204635},
    {9007, u"Graualuminium", 204636},
    {9010, u"Reinweiß", 204637},
    {9011, u"Graphitschwarz", 204638},
    {9016, u"Verkehrsweiß", 204639},
    {9017, u"Verkehrsschwarz", 204640},
    {9018, u"Papyrusweiß", 204641},
    {9022, u"Perlhellgrau", 204642},
    {9023, u"Perldunkelgrau", 204643},
    {9024, u"Kalkulatorischer Verschnitt", 204838},
};

// One instance serves the whole process. libraryLock may be taken again by the thread that holds
// it, but stateLock may not: code holding stateLock must not call TranslatePlaceholderText for a
// language other than lg_Standard or lg_Deutsch, because that call locks it too.
struct TClassState {
    std::recursive_mutex libraryLock;  // guards the companion library
    void* handle = nullptr;
    TPlaceholderIndexToA indexToA = nullptr;
    // Empty means the default library in the directory of the module.
    QString fileName;
    std::mutex stateLock;  // translator and dictionaries
    // Holds a translator for one language only, the last one that needed it.
    std::unique_ptr<TMerovanTranslator> translator;
    std::unique_ptr<TPlaceholderDictionary> countries;
    std::unique_ptr<TPlaceholderDictionary> ral;
};

// The local static is built on the first call, even when several threads arrive together, so users
// in other units do not depend on the order of static initialisation.
TClassState& ClassState() {
    static TClassState state;
    return state;
}

std::mutex gLotDesignationLock;
TLotDesignationProvider gLotDesignation;

// Copies the provider under the lock and calls it after releasing it. A provider that is slow, or
// that itself sets a new provider, then neither blocks other threads nor deadlocks. Without a
// provider the result is empty, which callers take as "use the built-in word".
QString LotDesignation() {
    TLotDesignationProvider provider;
    {
        std::lock_guard lock(gLotDesignationLock);
        provider = gLotDesignation;
    }
    return provider ? provider() : QString();
}

// Has three paths. lg_Standard goes to the program's own translation functions, chosen by
// UseAlternativeTextLanguage. lg_Deutsch returns the text as it is, since the source texts are
// German. Other languages go through the shared translator.
QString TranslatePlaceholderText(const QString& text, int group, int id, tLanguageEnum language) {
    if (language == lg_Standard)
        return UseAlternativeTextLanguage ? TranslateTextAlternative(text, group, id)
                                          : TranslateText(text, group, id);
    if (language == lg_Deutsch) return text;
    TClassState& s = ClassState();
    // Held until GetText has returned, because another thread asking for a different language, or
    // FreeResources, would otherwise destroy the translator while it is in use.
    std::lock_guard guard(s.stateLock);
    // A change of language discards the translator, so alternating between two languages builds a
    // new one on each call. Callers with many texts do better to finish one language first.
    if (s.translator && s.translator->language1() != language) s.translator.reset();
    if (!s.translator) {
        s.translator =
            std::make_unique<TMerovanTranslator>(GetPathKonstant(), lg_Standard, lg_Standard);
        s.translator->Setlanguage1(language);
    }
    return s.translator->GetText(0, group, id, text);
}

// A built-in text of the program in German, English or French: what a language file does
// not translate comes in its own language when the program has one for it.
QString ProgramText(const QString& german, const QString& english, const QString& french, int id,
                    tLanguageEnum language) {
    const QString text = TranslatePlaceholderText(german, 99, id, language);
    // A result equal to the German text counts as "not translated". If French is asked for and the
    // German comes back, the switch below supplies the French wording; for lg_Deutsch it ends in
    // the default branch and stays German.
    if (text != german) return text;
    // lg_Standard names no language of its own, so the program's current language decides which
    // built-in wording fits.
    switch (language == lg_Standard ? ProgramLanguage : language) {
        case lg_Englisch:
        case lg_Amerikanisch:
        case lg_australisch:
            return english;
        case lg_Franzoesisch:
        case lg_Belgisch:
            return french;
        default:
            return german;
    }
}

QString ProgramFooterLine(tLanguageEnum language) {
    QString line =
        ProgramText(QStringLiteral("Erstellt mit Karvell"), QStringLiteral("Created with Karvell"),
                    QStringLiteral("Cr\u00E9\u00E9 avec Karvell"), 204900, language);
    tFileVersionRec version;
    // When the version cannot be read, the line simply ends after the program name, without a
    // trailing blank.
    if (GetProgramVersion(version)) line += QLatin1Char(' ') + version.ToString();
    return line;
}

QString PublisherWebLine(tLanguageEnum language) {
    return ProgramText(QStringLiteral("Weitere Informationen unter www.karvell.de"),
                       QStringLiteral("More information at www.karvell.de"),
                       QStringLiteral("Plus d'informations sur www.karvell.de"), 204901, language);
}

// The English text goes through the shared translator and so takes stateLock. A caller must not
// hold that lock here.
std::unique_ptr<TPlaceholderValue> ValueOf(const QString& text, int group, int id) {
    auto value = std::make_unique<TPlaceholderValue>();
    value->TranslatedText = TranslatePlaceholderText(text, group, id, lg_Standard);
    value->OriginalText = text;
    value->EnglishText = TranslatePlaceholderText(text, group, id, lg_Englisch);
    return value;
}

// The library's text for a number; false when it does not know it or cannot be bound.
bool AskLibrary(int32_t i, QString& text, int32_t& group, int32_t& id) {
    TClassState& s = ClassState();
    // Covers the calls into the library as well as the binding, so that FreeResources cannot
    // unload it while its function is running.
    std::lock_guard guard(s.libraryLock);
    // Binding happens with the first number asked for. A failure leaves the pointer null, so the
    // next call tries again and reports the error again; text, group and id are then left as the
    // caller set them.
    if (!s.indexToA) {
        if (!s.handle) {
            const QString name = s.fileName.isEmpty() ? CombinePath(ExtractDirPart(GetModulePath()),
                                                                    QStringLiteral("libPraxPh.so"))
                                                      : s.fileName;
            // RTLD_NOW makes unresolved function symbols fail here, where the error can be
            // reported, instead of in a later call. RTLD_LOCAL keeps the library's symbols from
            // being used to resolve those of libraries loaded later.
            s.handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (!s.handle) {
                ReportError(QStringLiteral("Unable to link PraxPH.dll"), QString());
                return false;
            }
        }
        // If the symbol is missing the handle stays open, so the next attempt skips the loading
        // and only repeats this lookup.
        s.indexToA = reinterpret_cast<TPlaceholderIndexToA>(dlsym(s.handle, "PlaceholderIndexToA"));
        if (!s.indexToA) {
            ReportError(QStringLiteral("PlaceholderIndexToA missing in PraxPh.dll"), QString());
            return false;
        }
    }
    int32_t length = 0;
    // The function is asked twice: first without a buffer to learn the length in UTF-16 units,
    // then with a buffer of that size. The string must therefore be sized between the two calls.
    bool found = s.indexToA(i, nullptr, &length, &group, &id) != 0;
    // A negative length is treated as 0. The second call is then skipped, the text stays empty,
    // and the answer of the first call decides whether the number is known.
    text = QString(qsizetype(std::max(length, 0)), QChar(0));
    if (length > 0)
        found = s.indexToA(i, reinterpret_cast<char16_t*>(text.data()), &length, &group, &id) != 0;
    return found;
}

// The reference points into the shared state and is valid only until FreeResources. Keys are the
// bare codes, such as "AF"; getPlaceholders adds the marker.
const TPlaceholderDictionary& Countries() {
    TClassState& s = ClassState();
    {
        std::lock_guard guard(s.stateLock);
        if (s.countries) return *s.countries;
    }
    // Built without holding stateLock, because ValueOf needs that lock for the English text and
    // would block on it forever.
    auto dict = std::make_unique<TPlaceholderDictionary>();
    int id = kFirstCountryId;
    for (const TCountry& c : kCountries)
        dict->Add(QString::fromLatin1(c.code), ValueOf(QString::fromUtf16(c.name), 99, id++));
    std::lock_guard guard(s.stateLock);
    // Two threads may have built a dictionary at the same time. The first one stored is kept and
    // the other dropped, since a reference to the first may already be in use.
    if (!s.countries) s.countries = std::move(dict);
    return *s.countries;
}

}  // namespace

// Setting an empty provider brings back the built-in words for 1176 and 1281.
void SetLotDesignationProvider(TLotDesignationProvider provider) {
    std::lock_guard lock(gLotDesignationLock);
    gLotDesignation = std::move(provider);
}

TMerovanPlaceholderTools::TMerovanPlaceholderTools() = default;
TMerovanPlaceholderTools::~TMerovanPlaceholderTools() = default;

// Creates only the shared state. The library is not loaded before a number is asked for that needs
// it.
void TMerovanPlaceholderTools::InitPlaceHolderTools() { ClassState(); }

// Takes the two locks one after the other, never both at once. The library file name is kept, so a
// later call loads the same library again, and dictionaries already cached in tools objects stay
// as they are.
void TMerovanPlaceholderTools::FreeResources() {
    TClassState& s = ClassState();
    {
        std::lock_guard guard(s.libraryLock);
        if (s.handle) dlclose(s.handle);
        s.handle = nullptr;
        // The function pointer leads into the unloaded library, so it must be cleared together
        // with the handle; a null value is also what makes AskLibrary bind again.
        s.indexToA = nullptr;
    }
    std::lock_guard guard(s.stateLock);
    s.translator.reset();
    s.countries.reset();
    s.ral.reset();
}

// Takes effect at the next load. While a library is loaded the new name changes nothing until
// FreeResources has closed it.
void TMerovanPlaceholderTools::SetCompanionLibraryFileName(const QString& fileName) {
    TClassState& s = ClassState();
    std::lock_guard guard(s.libraryLock);
    s.fileName = fileName;
}

// Drops the found flag, so for an unknown number the caller sees only the substitute text.
QString TMerovanPlaceholderTools::PlaceholderToA(int32_t i) {
    bool found = false;
    return PlaceholderToA(i, found, lg_Standard);
}

QString TMerovanPlaceholderTools::PlaceholderToA(int32_t i, bool& found, tLanguageEnum aLanguage) {
    found = true;
    // These two numbers, like 1303 and 1304 below, are answered without the library and always
    // count as found. A designation from the provider is returned as it stands for both numbers
    // and for every language, lg_Deutsch included.
    if (i == 1176 || i == 1281) {
        // The batch designation of the global settings, else the built-in word.
        const QString bezLos = LotDesignation();
        if (!bezLos.isEmpty()) return bezLos;
        return i == 1176 ? TranslatePlaceholderText(QStringLiteral("Los"), 1, 16285, aLanguage)
                         : TranslatePlaceholderText(QStringLiteral("Lose"), 5, 48873, aLanguage);
    }
    if (i == 1303) return ProgramFooterLine(aLanguage);
    if (i == 1304) return PublisherWebLine(aLanguage);
    QString text;
    int32_t group = 0;
    int32_t id = 0;
    found = AskLibrary(i, text, group, id);
    if (found) return TranslatePlaceholderText(text, group, id, aLanguage);
    // An unknown number still yields visible text: 77 becomes "Unbekannt #77" in German. Callers
    // that must tell the difference have to look at found, not at whether the text is empty.
    return TranslatePlaceholderText(QStringLiteral("Unbekannt"), 5, 46354, aLanguage) +
           QStringLiteral(" #") + QString::number(i);
}

QString TMerovanPlaceholderTools::PlaceholderToA(const QString& index, tLanguageEnum aLanguage) {
    bool found = false;
    return PlaceholderToA(index, found, aLanguage);
}

QString TMerovanPlaceholderTools::PlaceholderToA(const QString& index, bool& aFound,
                                                 tLanguageEnum aLanguage) {
    aFound = true;
    // The index comes without the marker. "RAL9010" gives 9010 and the text with id 204637. A
    // number missing from the table ends the search as not found, while "RAL" without a number
    // goes on to the country codes, where no two-letter code matches it.
    if (index.startsWith(QLatin1String("RAL"))) {
        bool ok = false;
        const int n = index.mid(3).toInt(&ok);
        if (ok) {
            for (const TRal& r : kRal)
                if (r.number == n)
                    return TranslatePlaceholderText(QString::fromUtf16(r.name), 99, r.id,
                                                    aLanguage);
            aFound = false;
            return QString();
        }
    }
    int id = kFirstCountryId;
    for (const TCountry& c : kCountries) {
        if (index == QLatin1String(c.code))
            return TranslatePlaceholderText(QString::fromUtf16(c.name), 99, id, aLanguage);
        // Must advance for each row that does not match, since the id follows from the position in
        // the table: AL, the third row, is reached with 201155.
        ++id;
    }
    aFound = false;
    return QString();
}

QString TMerovanPlaceholderTools::GetPlaceHolderValue(const QString& aPlaceholder) {
    if (!aPlaceholder.startsWith(QLatin1Char('&'))) return QString();
    const QString rest = aPlaceholder.mid(1);
    bool ok = false;
    const int32_t number = rest.toInt(&ok);
    // toInt would also accept a sign or leading blanks, hence the check for a digit in front. A
    // number too large for 32 bits fails the conversion and is then looked up as a name, which
    // does not exist.
    if (ok && !rest.isEmpty() && rest.front().isDigit()) return PlaceholderToA(number);
    bool found = false;
    const QString result = PlaceholderToA(rest, found, lg_Standard);
    // An unknown name is put back unchanged, so "&XY" stays readable in the text. Recording ends
    // at the same time: the list is destroyed in the middle of the scan, which is why Scan asks
    // for it again after each value, and it stays off until a caller switches it on. Unknown
    // numbers do not come here, as they have a substitute text.
    if (!found && result.isEmpty()) {
        SetfillUsedPlaceholders(false);
        return aPlaceholder;
    }
    return result;
}

std::unique_ptr<TPlaceholderDictionary> TMerovanPlaceholderTools::getPlaceholders() {
    // The dictionary is built once for each object, with the translations valid at that moment.
    if (!fPlaceholderDictionary) {
        auto dict = std::make_unique<TPlaceholderDictionary>();
        bool found = false;
        // Up to 1000 gaps are passed over; after that each round needs the previous number to be
        // known. If 1000 and 1001 are known and 1002 is not, 1002 is still asked, left out, and
        // the loop ends. A number above 1001 thus gets in only when each one from 1000 up to it is
        // known.
        for (int32_t i = 1; i <= 1000 || found; ++i) {
            auto value = std::make_unique<TPlaceholderValue>();
            value->TranslatedText = PlaceholderToA(i, found, lg_Standard);
            value->OriginalText = PlaceholderToA(i, found, lg_Deutsch);
            value->EnglishText = PlaceholderToA(i, found, lg_Englisch);
            // Each of the three calls sets found anew, so the last one decides. Without this check
            // the "Unbekannt" texts of the gaps would become entries.
            if (found) dict->Add(QStringLiteral("&") + QString::number(i), std::move(value));
        }
        // The shared country dictionary owns its values, so this one needs clones of its own.
        for (const auto& [key, value] : Countries().Items())
            dict->Add(QStringLiteral("&") + key, value->Clone());
        for (const TRal& r : kRal) {
            // Leaves out 9024, which therefore does not appear in this list although
            // PlaceholderToA resolves "RAL9024".
            if (r.number > 9023) continue;
            const QString name = QStringLiteral("RAL") + QString::number(r.number);
            dict->Add(QStringLiteral("&") + name, ValueOf(QString::fromUtf16(r.name), 99, r.id));
        }
        // Stored only when complete: if building throws, the member stays empty and the next call
        // starts afresh.
        fPlaceholderDictionary = std::move(dict);
    }
    // The caller gets a deep copy and may change or delete it without touching the cached
    // dictionary.
    auto copy = std::make_unique<TPlaceholderDictionary>();
    for (const auto& [key, value] : fPlaceholderDictionary->Items()) copy->Add(key, value->Clone());
    return copy;
}

// Tests the form only, not whether the name is known. The marker must stand at the start or after
// a character other than "&" and be followed by a digit or capital: "A&5" matches, "&&5" and "&x"
// do not.
bool TMerovanPlaceholderTools::StringHasPlaceholder(const QString& str) {
    static const QRegularExpression re(QStringLiteral("(([^\\&]|^)[\\&]{1}([0-9]|[A-Z])+)"));
    return re.match(str).hasMatch();
}

QString TMerovanPlaceHolderHandler::ReplacePlaceholders(const QString& aPlaceholderString) {
    // One tools object serves all calls. Recording is never switched on for it, so no positions
    // are kept from one text to the next.
    static TMerovanPlaceholderTools tools;
    return tools.ReplacePlaceholders(aPlaceholderString);
}
