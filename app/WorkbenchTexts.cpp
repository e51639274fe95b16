/*
 * Turns text ids into the main window's texts and puts texts in the order the program language
 * gives them. A text starts from its German row in the table, goes through the program's
 * translation and, when that changes nothing, is taken from the English or French column. The same
 * language number picks the locale, which shapes the counts in the texts and the collation. The
 * sort keys are a class of their own: texts are added one after another, and two of them are then
 * compared by their places in that sequence. Shortcut key names and part kinds come from the same
 * table, the former handed to Qt through a translator.
 */
#include "app/WorkbenchTexts.h"

#include <unicode/ucol.h>

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cstring>

#include "app/TranslationResources.h"
#include "app/WorkbenchData.h"
#include "foundation/text/LanguageTr.h"

namespace {

// The texts point to literals that live as long as the program, so a row owns nothing. Rows are
// found by id, so their order in the table is free.
struct TWbTextRow {
    int id;
    const char16_t* german;
    const char16_t* english;
    const char16_t* french;
};

// clang-format off
const TWbTextRow kTexts[] = {
    {wbMenuFile, u"&Datei", u"&File", u"&Fichier"},
    {wbMenuExit, u"&Beenden", u"E&xit", u"&Quitter"},
    {wbMenuView, u"&Ansicht", u"&View", u"&Affichage"},
    {wbMenuRefresh, u"&Aktualisieren", u"&Refresh", u"&Actualiser"},
    {wbMenuSearch, u"&Suchen", u"&Search", u"&Rechercher"},
    {wbMenuExtras, u"E&xtras", u"&Tools", u"&Outils"},
    {wbMenuServiceMenu, u"&Service-Menü", u"&Service menu", u"Menu de &service"},
    {wbMenuHelp, u"&Hilfe", u"&Help", u"Aid&e"},
    {wbMenuVersion, u"&Version", u"&Version", u"&Version"},
    {wbSearchTitle, u"Suchen:", u"Search:", u"Rechercher :"},
    {wbFilterTitle, u"Filter:", u"Filter:", u"Filtre :"},
    {wbStatusFolder, u"Stammdaten: %1", u"Master data: %1", u"Données de base : %1"},
    {wbStatusSuppliers, u"%1 Lieferanten", u"%1 suppliers", u"%1 fournisseurs"},
    {wbStatusArticlesOfSupplier, u"%1 Artikel bei %2", u"%1 articles of %2", u"%1 articles de %2"},
    {wbStatusArticlesInAll, u"%1 Artikel gesamt", u"%1 articles in all", u"%1 articles au total"},
    {wbStatusArticlesCounting, u"Artikel werden gezählt…", u"Counting articles…", u"Comptage des articles…"},
    {wbStatusVcs, u"Versionsverwaltung: %1", u"Version control: %1", u"Gestion des versions : %1"},
    {wbVcsOff, u"aus", u"off", u"désactivée"},
    {wbVcsClient, u"Client", u"client", u"client"},
    {wbVcsServer, u"Server", u"server", u"serveur"},
    {wbNotFound, u"Artikel \"%1\" nicht gefunden", u"Article \"%1\" not found", u"Article « %1 » introuvable"},
    {wbFound, u"Artikel %1 bei %2", u"Article %1 of %2", u"Article %1 de %2"},
    {wbNoFolder, u"Der Stammdatenordner %1 fehlt.", u"The master-data folder %1 is missing.", u"Le dossier des données de base %1 est absent."},
    {wbNoMasterData, u"Der Stammdatenordner %1 enthält keine Stammdaten.", u"The master-data folder %1 holds no master data.", u"Le dossier des données de base %1 ne contient aucune donnée."},
    {wbDamagedFile, u"Die Stammdatei %1 ist beschädigt: %2", u"The master-data file %1 is damaged: %2", u"Le fichier de données de base %1 est endommagé : %2"},
    {wbColNumber, u"Nummer", u"Number", u"Numéro"},
    {wbColDescription, u"Bezeichnung", u"Description", u"Désignation"},
    {wbColPartKind, u"Teileart", u"Part kind", u"Type de pièce"},
    {wbColUnit, u"Einheit", u"Unit", u"Unité"},
    {wbColPrice, u"Preis", u"Price", u"Prix"},
    {wbColWeight, u"Gewicht", u"Weight", u"Poids"},
    {wbColOrderNumber, u"Bestellnummer", u"Order number", u"Référence de commande"},
    {wbColStatus, u"Status", u"Status", u"Statut"},
    {wbColColour, u"Farbe", u"Colour", u"Couleur"},
    {wbColBarLength, u"Stablänge", u"Bar length", u"Longueur de barre"},
    {wbColSupplier, u"Lieferant", u"Supplier", u"Fournisseur"},
    {wbStatusActive, u"aktiv", u"active", u"actif"},
    {wbStatusDeleted, u"gelöscht", u"deleted", u"supprimé"},
    {wbStatusHidden, u"nicht anzeigen", u"hidden", u"masqué"},
    {wbStatusDevelopment, u"Entwicklung", u"development", u"développement"},
    {wbStatusSystem, u"System", u"system", u"système"},
    {wbUnitMetre, u"m", u"m", u"m"},
    {wbUnitPiece, u"Stk", u"pc", u"pce"},
    {wbLoadingArticles, u"Artikel werden geladen…", u"Loading articles…", u"Chargement des articles…"},
    {wbCountingArticles, u"Alle Artikel werden gezählt…", u"Counting all articles…", u"Comptage de tous les articles…"},
    {wbVersionCaption, u"Karvell %1", u"Karvell %1", u"Karvell %1"},
    {wbNoArticles, u"Keine Artikel", u"No articles", u"Aucun article"},
    {wbNotWellFormed, u"kein wohlgeformtes XML ab Zeile %1, Spalte %2", u"not well-formed XML from line %1, column %2", u"XML mal formé à partir de la ligne %1, colonne %2"},
    {wbPartialRecord, u"%1 Bytes sind keine ganze Zahl von Datensätzen zu je %2 Bytes", u"%1 bytes are not a whole number of records of %2 bytes", u"%1 octets ne font pas un nombre entier d'enregistrements de %2 octets"},
    {wbStatusSupplier, u"1 Lieferant", u"1 supplier", u"1 fournisseur"},
    {wbStatusArticleOfSupplier, u"1 Artikel bei %2", u"1 article of %2", u"1 article de %2"},
    {wbStatusArticleInAll, u"1 Artikel gesamt", u"1 article in all", u"1 article au total"},
    {wbNoPreview, u"Keine Vorschau", u"No preview", u"Pas d'aperçu"},
    {wbCancel, u"Abbrechen", u"Cancel", u"Annuler"},
    {wbKeyCtrl, u"Strg", u"Ctrl", u"Ctrl"},
    {wbKeyShift, u"Umschalt", u"Shift", u"Maj"},
    {wbKeyAlt, u"Alt", u"Alt", u"Alt"},
    {wbSuppliersUnreadable, u"Die Lieferanten konnten nicht gelesen werden: %1 ist beschädigt.", u"The suppliers could not be read: %1 is damaged.", u"Les fournisseurs n'ont pas pu être lus : %1 est endommagé."},
    {wbDamagedDrawing, u"Die Zeichnung %1 ist beschädigt und wird nicht angezeigt.", u"The drawing %1 is damaged and is not shown.", u"Le dessin %1 est endommagé et n'est pas affiché."},
    {wbDamagedArchiveDrawing, u"Die Zeichnung des Artikels im Zeichnungsarchiv %1 ist beschädigt und wird nicht angezeigt.", u"The article's drawing in the drawing archive %1 is damaged and is not shown.", u"Le dessin de l'article dans l'archive de dessins %1 est endommagé et n'est pas affiché."},
    {wbDamagedArchive, u"Das Zeichnungsarchiv %1 ist beschädigt; die Zeichnung wird nicht angezeigt.", u"The drawing archive %1 is damaged; the drawing is not shown.", u"L'archive de dessins %1 est endommagée ; le dessin n'est pas affiché."},
    {wbNoSupplierShown, u"Kein Lieferant passt zu \"%1\".", u"No supplier matches \"%1\".", u"Aucun fournisseur ne correspond à « %1 »."},
    {wbStatusSuppliersShown, u"%1 von %2 Lieferanten", u"%1 of %2 suppliers", u"%1 sur %2 fournisseurs"},
    {wbMenuSortArticles, u"A&rtikel sortieren nach", u"Sort &articles by", u"&Trier les articles par"},
    {wbMenuSortColours, u"&Farben sortieren nach", u"Sort &colours by", u"Trier les &couleurs par"},
    {wbSortAscending, u"Aufsteigend", u"Ascending", u"Croissant"},
    {wbSortDescending, u"Absteigend", u"Descending", u"Décroissant"},
    {wbCopy, u"&Kopieren", u"&Copy", u"&Copier"},
    {wbCopyNumber, u"&Nummer kopieren", u"Copy &number", u"Copier le &numéro"},
    {wbCopyingRows, u"Zeilen werden kopiert…", u"Copying rows…", u"Copie des lignes…"},
    {wbUnreadableFolder, u"Der Stammdatenordner %1 kann nicht gelesen werden: %2", u"The master-data folder %1 cannot be read: %2", u"Le dossier des données de base %1 ne peut pas être lu : %2"},
    {wbReadOnlyMasterData, u"Die Stammdaten in %1 sind nur zum Lesen geöffnet: %2", u"The master data in %1 are open read-only: %2", u"Les données de base de %1 sont ouvertes en lecture seule : %2"},
    {wbReadOnlyNotWritable, u"in den Ordner kann nicht geschrieben werden.", u"the folder cannot be written.", u"le dossier n'est pas accessible en écriture."},
    {wbReadOnlyNoExclusiveCreate, u"die Freigabe legt Dateien nicht exklusiv an; zwei Arbeitsplätze könnten einander überschreiben.", u"the share does not create files exclusively, so two workstations could overwrite each other.", u"le partage ne crée pas les fichiers en exclusivité ; deux postes pourraient s'écraser mutuellement."},
    {wbUnreachableFile, u"Die Stammdatei %1 ist nicht erreichbar: %2", u"The master-data file %1 cannot be reached: %2", u"Le fichier de données de base %1 est inaccessible : %2"},
    {wbBadRecord, u"Datensatz %1 ist ungültig", u"record %1 is not valid", u"l'enregistrement %1 n'est pas valide"},
    {wbPartKindBase + 0, u"Unbekannt", u"Unknown", u"Inconnu"},
    {wbPartKindBase + 1, u"Isolierprofil", u"Insulated profile", u"Profilé isolé"},
    {wbPartKindBase + 2, u"Profil", u"Profile", u"Profilé"},
    {wbPartKindBase + 3, u"Schale", u"Shell", u"Coque"},
    {wbPartKindBase + 4, u"Steg", u"Web", u"Barrette"},
    {wbPartKindBase + 5, u"Dichtung", u"Gasket", u"Joint"},
    {wbPartKindBase + 6, u"Verbinder", u"Connector", u"Connecteur"},
    {wbPartKindBase + 7, u"Zubehör (Meter)", u"Accessory (metre)", u"Accessoire (mètre)"},
    {wbPartKindBase + 8, u"Zubehör (Stück)", u"Accessory (piece)", u"Accessoire (pièce)"},
    {wbPartKindBase + 9, u"Zubehör (Zuschnitt)", u"Accessory (cut)", u"Accessoire (coupe)"},
    {wbPartKindBase + 10, u"Beschlag Fenstersystem", u"Window system hardware", u"Quincaillerie fenêtre"},
    {wbPartKindBase + 11, u"Hinweis", u"Note", u"Remarque"},
    {wbPartKindBase + 12, u"Kabel", u"Cable", u"Câble"},
    {wbPartKindBase + 13, u"Konfektioniertes Kabel", u"Assembled cable", u"Câble confectionné"},
    {wbPartKindBase + 14, u"Zubehör (Paar)", u"Accessory (pair)", u"Accessoire (paire)"},
    {wbPartKindBase + 15, u"Werkzeug", u"Tool", u"Outil"},
    {wbPartKindBase + 16, u"Schrauben", u"Screws", u"Vis"},
    {wbPartKindBase + 17, u"Beschlag Türsystem", u"Door system hardware", u"Quincaillerie porte"},
    {wbPartKindBase + 18, u"Beschlag", u"Hardware", u"Quincaillerie"},
    {wbPartKindBase + 19, u"Hilfsartikel", u"Auxiliary article", u"Article auxiliaire"},
    {wbPartKindBase + 20, u"Beschlag Hebeschiebetür", u"Lift-and-slide hardware", u"Quincaillerie levant-coulissant"},
    {wbPartKindBase + 21, u"Dichtungsrahmen", u"Gasket frame", u"Cadre de joint"},
    {wbPartKindBase + 22, u"Verbinderprofil", u"Connector profile", u"Profilé de liaison"},
    {wbPartKindBase + 23, u"Zubehör (kg)", u"Accessory (kg)", u"Accessoire (kg)"},
    {wbPartKindBase + 24, u"Zubehör (Liter)", u"Accessory (litre)", u"Accessoire (litre)"},
    {wbPartKindBase + 25, u"Undefiniert", u"Undefined", u"Non défini"},
    {wbPartKindBase + 26, u"Blech", u"Sheet metal", u"Tôle"},
    {wbPartKindBase + 27, u"Dämmung", u"Insulation", u"Isolation"},
    {wbPartKindBase + 28, u"Hilfsprofil", u"Auxiliary profile", u"Profilé auxiliaire"},
    {wbPartKindBase + 29, u"Holzprofil", u"Timber profile", u"Profilé bois"},
    {wbPartKindBase + 30, u"Zubehör (m²)", u"Accessory (m²)", u"Accessoire (m²)"},
    {wbPartKindBase + 31, u"Riegelstange", u"Locking bar", u"Tringle de verrouillage"},
    {wbPartKindBase + 32, u"Zubehör-Set", u"Accessory set", u"Kit d'accessoires"},
    {wbPartKindBase + 33, u"Glas (m²)", u"Glass (m²)", u"Verre (m²)"},
    {wbPartKindBase + 34, u"Paneel (m²)", u"Panel (m²)", u"Panneau (m²)"},
    {wbPartKindBase + 35, u"Beschlag-Set", u"Hardware set", u"Kit de quincaillerie"},
};
// clang-format on

const TWbTextRow* Row(int id) {
    // Built at the first call and kept. The hash holds pointers into kTexts, which stays in place
    // for the whole run. Were an id listed twice, the later row would win, since insert replaces
    // the value.
    static const QHash<int, const TWbTextRow*> rows = [] {
        QHash<int, const TWbTextRow*> h;
        for (const TWbTextRow& r : kTexts) h.insert(r.id, &r);
        return h;
    }();
    // An id without a row gives a null pointer, which the callers test for.
    return rows.value(id);
}

}  // namespace

// The text comes as it stands in the table, with %1 to %3 unfilled; an unknown id gives a null
// string.
QString WbGermanText(int id) {
    const TWbTextRow* r = Row(id);
    return r ? QString::fromUtf16(r->german) : QString();
}

// An id without a row gives a null string before any translation is tried; PartKindText relies on
// this to notice a kind it has no name for.
QString WbText(int id, const QString& p1, const QString& p2, const QString& p3) {
    const TWbTextRow* r = Row(id);
    if (!r) return QString();
    const QString german = QString::fromUtf16(r->german);
    // A language file that knows the id wins; German is the program's own language.
    const QString translated = TranslateText(german, kWbTextGroup, id, p1, p2, p3);
    // The numbers are those WbLocale uses: 1 German, 2 English, 3 French. For a language other
    // than 2 and 3 the table has nothing to add, so the result of TranslateText stands.
    const uint8_t language = TranslationResources().Language();
    if (language != 2 && language != 3) return translated;
    // The German is filled with the same parameters before the comparison, because the translated
    // text has them filled in too: "5 Lieferanten" against the bare "%1 Lieferanten" would pass
    // for a translation. Equal texts mean that nothing was translated, and the table's column is
    // used: in language 2, "&Datei" coming back unchanged becomes "&File". A translation spelled
    // exactly like the German counts as none.
    QString filled = german;
    FillTextParameters(filled, p1, p2, p3);
    if (translated != filled) return translated;
    QString own = QString::fromUtf16(language == 3 ? r->french : r->english);
    FillTextParameters(own, p1, p2, p3);
    return own;
}

// English is the British one and French that of France, which decides the separators in numbers as
// well as the collation. For other language numbers the application's default locale serves.
QLocale WbLocale() {
    switch (TranslationResources().Language()) {
        case 1:
            return QLocale(QLocale::German, QLocale::Germany);
        case 2:
            return QLocale(QLocale::English, QLocale::UnitedKingdom);
        case 3:
            return QLocale(QLocale::French, QLocale::France);
        default:
            return QLocale();
    }
}

// Each call makes a new collator for the language of that moment. The constructor of TWbSortKeys
// repeats both settings, for Qt's collator and for ICU's; a change here has to be made there too,
// or the two orders part.
QCollator WbCollator() {
    QCollator c(WbLocale());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

// The collator is set up as QCollator sets up ICU's for WbCollator(): normalized, case ignored
// (secondary strength), numbers by value, punctuation not ignored.
TWbSortKeys::TWbSortKeys(const QLocale& locale) : fQt(locale) {
    // Qt's collator is set up in every case, so each early way out of this constructor leaves a
    // working one behind. A null fCollator is the sign by which the other methods turn to Qt's
    // keys.
    fQt.setCaseSensitivity(Qt::CaseInsensitive);
    fQt.setNumericMode(true);
    if (locale.language() == QLocale::C) return;
    UErrorCode status = U_ZERO_ERROR;
    // ICU writes locale names with underscores where BCP 47 has hyphens, so "en-GB" is asked for
    // as "en_GB". The temporary Latin-1 bytes live until the call has returned.
    fCollator = ucol_open(
        locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData(),
        &status);
    // Only errors count here. ICU's warnings, such as falling back to a more general locale, pass
    // the test and keep the collator.
    if (U_FAILURE(status)) {
        fCollator = nullptr;
        return;
    }
    // ICU calls return at once when the status already holds an error, so one check after the four
    // settings catches a failure in any of them.
    ucol_setAttribute(fCollator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(fCollator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(fCollator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(fCollator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // A collator with only some of its settings would order differently from WbCollator, so it is
    // given up for Qt's keys. The pointer is cleared so that the destructor does not close it
    // again.
    if (U_FAILURE(status)) {
        ucol_close(fCollator);
        fCollator = nullptr;
    }
}

// The object is the sole owner of the ICU collator, which is why the class cannot be copied.
TWbSortKeys::~TWbSortKeys() {
    if (fCollator) ucol_close(fCollator);
}

// Only spares reallocations: Add makes room itself when the estimate falls short. For 100,000
// texts the block starts at 4,800,000 bytes. The vectors take count as a total, while Grow adds
// its room to the bytes in use; on a fresh object this comes to the same.
void TWbSortKeys::Reserve(size_t count) {
    fKeys.reserve(count);
    if (!fCollator) fQtKeys.reserve(count);
    // Most keys of short texts take some 40 bytes.
    Grow(count * 48);
}

// Makes sure that room bytes are free behind the used ones. At least doubling keeps the copying
// small over many keys: with 48 bytes, 40 of them used, and 26 wanted, the new block has max(96,
// 66) = 96. The block may move, so keys are remembered by offset and pointers into it must be
// taken again afterwards.
void TWbSortKeys::Grow(size_t room) {
    // fUsed never exceeds fCapacity, so the unsigned difference cannot wrap.
    if (fCapacity - fUsed >= room) return;
    const size_t capacity = std::max(fCapacity * 2, fUsed + room);
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    // Before the first block fBytes is null, and memcpy must not be given a null pointer even for
    // no bytes.
    if (fUsed) std::memcpy(bytes.get(), fBytes.get(), fUsed);
    fBytes = std::move(bytes);
    fCapacity = capacity;
}

// Every way through adds exactly one key, even for an empty text or a failure in ICU, so a text's
// index is the number of Add and Repeat calls before it.
void TWbSortKeys::Add(QStringView text) {
    if (!fCollator) {
        fQtKeys.push_back(fQt.sortKey(text.toString()));
        return;
    }
    // A string view need not end in a zero, so the length goes along with the characters.
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    // ICU counts in 32-bit integers, so the length is capped at what they hold, as is the room
    // below.
    const auto length = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
    // A first guess of two bytes per UTF-16 unit and 16 to spare: a text of 10 units asks for 36
    // bytes.
    Grow(size_t(length) * 2 + 16);
    // ICU is offered all the free space of the block, not just the guess, so a second try is
    // needed only when the key outgrows that.
    auto room = int32_t(std::min<size_t>(fCapacity - fUsed, INT32_MAX));
    // The answer is the size the whole key needs, its closing zero included, even when that is
    // more than the room given.
    int32_t size = ucol_getSortKey(fCollator, chars, length, fBytes.get() + fUsed, room);
    if (size > room) {
        // Too small a room leaves the bytes undefined: made again in one large enough.
        Grow(size_t(size));
        // Grow may have replaced the block, so the room and the address are both worked out again.
        room = int32_t(std::min<size_t>(fCapacity - fUsed, INT32_MAX));
        size = ucol_getSortKey(fCollator, chars, length, fBytes.get() + fUsed, room);
    }
    // A key ICU could not make (it answers 0) sorts first, as an empty one.
    if (size < 0 || size > room) size = 0;
    // The key begins at the old end of the used bytes, so the entry is stored before fUsed moves
    // on. A key of size 0 takes no bytes, and the next one starts at the same offset.
    fKeys.push_back({fUsed, uint32_t(size)});
    fUsed += size_t(size);
}

// With ICU only the offset and size are stored again: both entries share the same bytes, and no
// key is made twice. i must be the index of a key already added. The standard lets push_back take
// an element of its own vector, even when it has to reallocate.
void TWbSortKeys::Repeat(size_t i) {
    if (fCollator)
        fKeys.push_back(fKeys[i]);
    else
        fQtKeys.push_back(fQtKeys[i]);
}

// Both indexes must be those of keys already added. Only the sign of the result has a meaning, as
// memcmp and Qt's compare promise no particular values.
int TWbSortKeys::Compare(size_t a, size_t b) const {
    if (!fCollator) return fQtKeys[a].compare(fQtKeys[b]);
    const TKey& x = fKeys[a];
    const TKey& y = fKeys[b];
    // Each key ends in its only zero byte: the shorter of two equal beginnings is a prefix.
    const int c = std::memcmp(fBytes.get() + x.at, fBytes.get() + y.at, std::min(x.size, y.size));
    // An empty key has no bytes to compare, so the sizes decide: it comes before every key that
    // has bytes, and two empty ones are equal.
    if (c != 0) return c;
    return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
}

// Only exactly 1 takes the singular, so 0 reads "0 Lieferanten". The plural's number is grouped as
// the locale writes it, 1500 being "1.500" in German. p2 fills %2 in either text, such as the
// supplier in "%1 Artikel bei %2".
QString WbCountText(int count, int singular, int plural, const QString& p2) {
    return count == 1 ? WbText(singular, QString::number(count), p2)
                      : WbText(plural, WbLocale().toString(count), p2);
}

namespace {

// Qt names the keys of a shortcut through the translation of its context "QShortcut".
class TWbShortcutTranslator : public QTranslator {
public:
    // The base class calls a translator without a loaded file empty; this one has its texts in
    // code and says otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string tells Qt that this translator has no answer, so it goes on to the others
        // and at last to the source text. Every context but "QShortcut" has to end here, or the
        // word "Shift" elsewhere in the program would be changed too.
        if (qstrcmp(context, "QShortcut") != 0) return QString();
        // The text is looked up at each request, not kept, so it follows the program language of
        // that moment.
        if (qstrcmp(source, "Ctrl") == 0) return WbText(wbKeyCtrl);
        if (qstrcmp(source, "Shift") == 0) return WbText(wbKeyShift);
        if (qstrcmp(source, "Alt") == 0) return WbText(wbKeyAlt);
        return QString();
    }
};

}  // namespace

// Works once: later calls find the translator and return. Called before the application object
// exists, it does nothing and leaves the pointer null, so a later call can still install it. The
// application becomes the parent and deletes it at its end.
void InstallWbShortcutTexts() {
    static TWbShortcutTranslator* translator = nullptr;
    if (translator || !QCoreApplication::instance()) return;
    translator = new TWbShortcutTranslator;
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
}

// The table names kinds 0 to 35: kind 2 is id 52102, "Profil" in German. A kind beyond them has no
// row and is shown as its number, so 40 gives "40".
QString PartKindText(uint8_t partKind) {
    const QString text = WbText(wbPartKindBase + partKind);
    return text.isEmpty() ? QString::number(partKind) : text;
}
