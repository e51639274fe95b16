/*
 * Fills an empty base folder with made-up master data: suppliers and their colours, customer
 * colours, articles with drawings, and customer settings for some articles. One seeded generator
 * is handed by reference through the supplier, drawing and article builders, so the order of the
 * calls decides the numbers; an added or dropped draw changes what comes after it. While the
 * articles are written, the current article file, the backup switch and the archive entry time are
 * replaced process-wide settings that have to be put back. A folder that already holds master data
 * is left as it is.
 */
#include "tools/demodata/DemoData.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <vector>

#include "cad/model/CadArray.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmEntry.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinFile.h"
#include "storage/zip/ZipEntryTime.h"

namespace {

// The same numbers on every machine and library (std's distributions are not fixed).
class TDemoRandom {
public:
    explicit TDemoRandom(uint64_t seed) : fState(seed) {}
    uint64_t Next() {
        // The state only advances by a fixed step and the mixing works on a copy, so the nth
        // number depends on the seed and n alone. The arithmetic is unsigned and wraps at 64 bits
        // by definition.
        uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included, and hi must not be below lo: hi = lo - 1 would divide by zero.
    // Int(2, 4) has a span of 3, so the remainder 0 to 2 gives 2 to 4.
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    // Cents, so that prices print short.
    double Price(int lo, int hi) { return Int(lo * 100, hi * 100) / 100.0; }

private:
    uint64_t fState;
};

// A screen colour as stored: red in the low byte, blue in the high one.
constexpr int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The order of the rows in kColours matters: an article takes its colours from the top, two to
// five of them, so 107 and 108 exist at the suppliers but on no article.
struct TDemoColour {
    int32_t number;  // 102 ...: supplier colour; the surface kind of its article colours
    const char* shortName;
    const char* name;
    int32_t rgb;
    // A foil's decor number: the text of its article colours, naming the foil's sub-colour.
    const char* decor;
};

// The RAL colours with the values of the RAL table.
const TDemoColour kColours[] = {
    {102, "9016", "RAL 9016 Verkehrsweiß", Rgb(240, 241, 234), nullptr},
    {103, "7016", "RAL 7016 Anthrazitgrau", Rgb(56, 62, 66), nullptr},
    {104, "9005", "RAL 9005 Tiefschwarz", Rgb(14, 14, 16), nullptr},
    {105, "8017", "RAL 8017 Schokoladenbraun", Rgb(67, 47, 41), nullptr},
    {106, "EI-G", "Eiche golden (Folie)", Rgb(156, 107, 48), "2178-001"},
    {107, "NU-D", "Nussbaum dunkel (Folie)", Rgb(91, 58, 41), "2178-007"},
    {108, "E6C0", "Eloxal E6/C0 natur", Rgb(192, 192, 192), nullptr},
};

struct TDemoSupplier {
    const char* key;
    const char* name;
    const char* currency;
    tTeilart kind;
    int articles;
    const char* noun;
};

// The first row also gets the customer colours, and WriteCustomerArticles spells out article
// numbers of ALV, BRI and DMX. A changed key or a smaller article count has to be followed there.
const TDemoSupplier kSuppliers[] = {
    {"ALV", "Alvoran Profilsysteme (Demo)", "EUR", tTeilart::taProfil, 40, "Profil"},
    {"BRI", "Brisant Beschlagtechnik (Demo)", "EUR", tTeilart::taBeschlag, 25, "Beschlag"},
    {"CYT", "Cytrena Dichtungen (Demo)", "CHF", tTeilart::taDichtung, 15, "Dichtung"},
    {"DMX", "Demaxo Zubehör (Demo)", "EUR", tTeilart::taZubehoerStk, 20, "Zubehör"},
};

// Used instead of the four above, never together with them. From index 90000 on its article
// numbers have seven digits (100000 + 90000 * 10 = 1000000).
const TDemoSupplier kLargeSupplier = {
    "BIG", "Bigmass Profile (Demo)", "EUR", tTeilart::taProfil, 100000, "Profil"};

QString Stamm(const QString& base) { return CombinePath(base, QStringLiteral("stamm")); }

// Builds the colour reference for both the supplier's sub-colour and the article's colour, so that
// the two agree on number and decor text.
t1Oberfl Surface(const TDemoColour& c) {
    t1Oberfl o{};
    o.art = int16_t(c.number);
    // A plain colour is named by its number alone; a text picks one of a foil's sub-colours.
    if (c.decor) o.SetBez(ShortString<16>(QByteArray(c.decor)));
    return o;
}

std::shared_ptr<TSupplier> MakeSupplier(const TDemoSupplier& d, TDemoRandom& rnd) {
    auto s = std::make_shared<TSupplier>();
    s->SetKey(d.key);
    s->SetShortName(QString::fromUtf8(d.key));
    s->SetDescription(QString::fromUtf8(d.name));
    s->SetCurrency(d.currency);
    s->SetIsHardwareSupplier(d.kind == tTeilart::taBeschlag);
    for (const TDemoColour& c : kColours) {
        auto colour = std::make_shared<TSupplierColor>();
        colour->SetShortDescription(QString::fromUtf8(c.shortName));
        colour->SetDescription(QString::fromUtf8(c.name));
        colour->SetExtension(QStringLiteral("-") + QString::fromUtf8(c.shortName));
        colour->SetRGB(c.rgb);
        colour->SetRGBValid(true);
        colour->SetValidPriceVariants(0);
        TStHerstColPreis prices{};
        prices.MinBestellpreis = float(rnd.Int(20, 80));
        // A braced list is evaluated from left to right, which fixes the order of the two draws;
        // as arguments of a function call their order would be up to the compiler.
        prices.Ruestkosten[0] = {float(rnd.Int(30, 120)), int16_t(rnd.Int(1, 4))};
        colour->SetPrices(prices);
        if (c.decor) {
            // The decor that the article colours name by its number (the sub-colour's name is
            // the text of its colour reference), seen as the foil's colour.
            auto sub = std::make_shared<TSupplierSubColor>();
            sub->SetColor(Surface(c));
            sub->SetRgbValue(c.rgb);
            sub->SetIsRGBValueValid(true);
            colour->GetSubColorList().Add(sub);
        }
        s->GetColors().SetColor(c.number, colour);
    }
    auto rule = std::make_shared<TBodyOrderNumber>();
    // The first letter of the key sets the GUIDs apart: 'A' is 0x41 and gives 0x5A1D0041.
    // Suppliers written to one file therefore need different first letters.
    rule->SetGuid(TGUID{0x5A1D0000u + uint32_t(d.key[0]),
                        0x1234,
                        0x4ABC,
                        {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}});
    rule->SetBody(TBody::White);
    rule->SetAlias(QStringLiteral("Weiß"));
    rule->SetOrderNumber(QStringLiteral("-W"));
    s->GetOrderNumberGeneration().BodyOrderNumbers().push_back(rule);
    for (float length : {6000.f, 6500.f}) {
        auto ext = std::make_shared<TSupplierStockLengthExtension>();
        ext->SetStockLength(length);
        // 6000 gives the extension "-60" and 6500 gives "-65". Lengths less than 100 apart could
        // end up with the same one.
        ext->SetExtension(QStringLiteral("-") + QString::number(int(length / 100)));
        s->SetStockLengthExtension(length, ext);
    }
    return s;
}

// A profile section: its outline and a few chambers, all lines (entity stream of the drawing).
QByteArray ProfileDrawing(TDemoRandom& rnd, const QString& name) {
    tCadArray d(name);
    auto line = [&](double x0, double y0, double x1, double y1) {
        tCadRealEnt e;
        InitDefaultLineEnt(e);
        e.p0 = tKoord{x0, y0};
        e.p1 = tKoord{x1, y1};
        tCadExtraEnt x{};
        x.typ = EXTRA_NONE;
        d.AddEnt(e, x);
    };
    // Width, height and chamber count are three draws, taken only for articles that have a
    // drawing. Changing which articles are drawn thus shifts the random values of the articles
    // after them.
    const double w = rnd.Int(50, 90), h = rnd.Int(60, 120);
    auto box = [&](double x0, double y0, double x1, double y1) {
        line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0);
    };
    box(0, 0, w, h);
    const int chambers = rnd.Int(2, 4);
    for (int i = 0; i < chambers; ++i) {
        // The width less 3 at each side is split into equal slots, and each box keeps 1.5 from its
        // slot's ends. With w = 66 and 3 chambers a slot is 20 wide, so the boxes run from 4.5 to
        // 21.5, 24.5 to 41.5 and 44.5 to 61.5. The tightest case, w = 50 with 4 chambers, still
        // leaves boxes 8 wide.
        const double x0 = 3 + i * (w - 6) / chambers;
        box(x0 + 1.5, 3, x0 + (w - 6) / chambers - 1.5, h - 3);
    }
    TMemoryStream stream;
    d.SaveToStream(stream, true);
    return stream.Bytes();
}

// Numbers go up in tens from 100000, so index 1 of ALV is "ALV 100010". The article, its
// references and its archive entry are tied together by this text.
QByteArray Key(const TDemoSupplier& s, int i) {
    return QByteArray(s.key) + ' ' + QByteArray::number(100000 + i * 10);
}

// The index is the position within the supplier and decides kind, price class and drawing; the key
// decides the order of writing. The supplier pointer refers to one of the constant tables and is
// not owned.
struct TArticleSpec {
    const TDemoSupplier* supplier;
    int index;
    QByteArray key;
};

// Fills a plain record first, creates the entry from it, then adds colours, hours and references
// to the entry. keysOfSupplier must hold the supplier's keys in index order: at least one for an
// auxiliary profile, three for the set.
std::shared_ptr<TKfmEntry> MakeArticle(const TArticleSpec& a, TDemoRandom& rnd, int32_t cadnr,
                                       const std::vector<QByteArray>& keysOfSupplier) {
    const TDemoSupplier& s = *a.supplier;
    tStKfm r;
    // Clears the whole record, so that a field not assigned below is zero instead of whatever was
    // on the stack.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Nummer = a.key;
    r.Waehr = s.currency;
    r.Teilart = s.kind;
    // Every fifth article of the accessories is a cut one, one a set, the rest pieces.
    if (s.kind == tTeilart::taZubehoerStk && a.index % 5 == 4)
        r.Teilart = tTeilart::taZubehoerMeter;
    // Indexes 9, 19, 29 and so on. WriteDemoMasterData repeats this test to leave these articles
    // without a drawing, so both places must change together.
    if (s.kind == tTeilart::taProfil && a.index % 10 == 9) r.Teilart = tTeilart::taHilfsprofil;
    r.BezeichnungLang =
        (QStringLiteral("%1 %2").arg(QString::fromUtf8(s.noun)).arg(a.index + 1)).toUtf8().left(60);
    r.PreisKlasse = QByteArray("PK") + QByteArray::number(a.index % 3 + 1);
    r.GrundVE = float(rnd.Int(1, 10));
    r.Gewicht = float(rnd.Int(100, 2500)) / 1000.f;
    // Looks at the article's own kind after the two exceptions above, not at the supplier's:
    // accessory number 4 was turned into a metre article and gets bar lengths too.
    const bool cut = r.Teilart == tTeilart::taProfil || r.Teilart == tTeilart::taHilfsprofil ||
                     r.Teilart == tTeilart::taDichtung || r.Teilart == tTeilart::taZubehoerMeter;
    if (cut) {
        r.optiStablaenge[0] = 6000;
        r.optiStablaenge[1] = 6500;
        r.UnitOfMeasure = me_metre;
    } else {
        r.UnitOfMeasure = me_piece;
    }
    r.Profilhoehe = float(rnd.Int(40, 120));
    // 0 means no drawing, -1 a drawing in the archive, and a positive number the loose file of
    // that number.
    r.CADNR = cadnr;
    auto e = TKfmEntry::Create(r);
    const int colours = r.Teilart == tTeilart::taHilfsprofil ? 0 : rnd.Int(2, 5);
    for (int c = 0; c < colours; ++c) {
        const TDemoColour& colour = kColours[size_t(c)];
        IKfmColorEntryPtr entry = e->AddColor();
        entry->SetColor(Surface(colour));
        entry->SetPrice(rnd.Price(2, 60));
        entry->SetPackingUnit(cut ? 6 : 1);
        // Even rows take 6000 and odd rows 6500, the two bar lengths entered in the record above.
        if (cut) entry->SetBarLength(c % 2 ? 6500 : 6000);
        entry->SetIsStockItem(c < 2);
    }
    IKfmLabourHourPtr hours = e->AddLabourHour();
    hours->SetTimeIndex(1);
    hours->SetMinutesPerPiece(rnd.Int(1, 20) / 2.0);
    if (cut) hours->SetMinutesPerMeter(rnd.Int(1, 10) / 2.0);
    // The auxiliary profile names the frame profile it is made of; the last accessory is a
    // set of the first three.
    if (r.Teilart == tTeilart::taHilfsprofil)
        e->AddKfmReference()->SetKfmReferenceKey(tStKey(keysOfSupplier[0]));
    // Asks for the supplier's kind because the last of the 20 accessories, index 19, has become a
    // metre article (19 % 5 == 4) and a test of r.Teilart would miss it.
    if (s.kind == tTeilart::taZubehoerStk && a.index == s.articles - 1)
        for (int k = 0; k < 3; ++k)
            e->AddSetArticle()->SetKfmSetArticleKey(tStKey(keysOfSupplier[size_t(k)]));
    return e;
}

// The archive entry's file GUID, from the article number: the same on every run.
QString FileGuidOf(const QByteArray& key) {
    // The hash serves only as a repeatable identifier: 16 bytes, written as 32 upper-case hex
    // digits without dashes.
    return QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex().toUpper());
}

// The entries of the drawing archive bear this time, not the time they were written.
struct TFixedArchiveEntryTime {
    // Sets the fixed time and keeps the former value in one step; the destructor puts it back,
    // also when an exception leaves the scope. UTC keeps the value independent of the machine's
    // time zone.
    TFixedArchiveEntryTime()
        : fOld(ZipStreamEntryTime.exchange(
              QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).toSecsSinceEpoch())) {}
    ~TFixedArchiveEntryTime() { ZipStreamEntryTime = fOld; }
    int64_t fOld;
};

// A few of the customer's own settings for articles (the customer article file).
int WriteCustomerArticles(const QString& stamm) {
    TCustomerKfmXMLFile file(stamm);
    std::vector<TCustomerKfmEntry> entries(4);
    // The keys in this function must match what Key() yields: here index 1 of ALV, then index 2,
    // index 3 of BRI and index 5 of DMX.
    entries[0].SetKey(tStKey("ALV 100010"));
    entries[0].SetOverrideDescription(true);
    entries[0].SetDescription(QStringLiteral("Blendrahmen schmal (eigene Bezeichnung)"));
    entries[1].SetKey(tStKey("ALV 100020"));
    entries[1].SetUseProfileComposite(true);
    entries[1].SetIgnoreBarLength(2, true);
    entries[2].SetKey(tStKey("BRI 100030"));
    entries[2].SetInactive(true);
    entries[3].SetKey(tStKey("DMX 100050"));
    entries[3].SetIgnoreInOffer(true);
    entries[3].SetProductGroup(QStringLiteral("Kleinteile"));
    for (const TCustomerKfmEntry& e : entries) file.WriteCustomerEntry(e);
    file.Close();
    return int(entries.size());
}

void WriteFileOrThrow(const QString& name, const QByteArray& bytes) {
    ForceDirectoryPath(ExtractDirPart(name));
    if (!WinSaveFileAtomic(name, bytes))
        throw EInOutError(QStringLiteral("Error writing file ") + name);
}

}  // namespace

// Either file alone is enough, so a partly filled folder also counts as present and is not
// completed by another run.
bool DemoDataPresent(const QString& base) {
    const QString stamm = Stamm(base);
    return FileExistsEx(CombinePath(stamm, QStringLiteral("KFM114.DAT"))) ||
           FileExistsEx(CombinePath(stamm, QStringLiteral("supplier.xml")));
}

TDemoDataCounts WriteDemoMasterData(const QString& base, const TDemoDataOptions& options) {
    TDemoDataCounts counts;
    if (DemoDataPresent(base)) return counts;
    TDemoRandom rnd(options.seed);
    const QString stamm = Stamm(base);
    ForceDirectoryPath(stamm);
    std::vector<const TDemoSupplier*> suppliers;
    if (options.large)
        suppliers.push_back(&kLargeSupplier);
    else
        for (const TDemoSupplier& s : kSuppliers) suppliers.push_back(&s);

    {
        TSupplierXMLFile file(stamm);
        file.CreateFile();
        file.OpenRw();
        for (const TDemoSupplier* s : suppliers) file.SortInEnt(MakeSupplier(*s, rnd));
        file.Close();
        counts.suppliers = int(suppliers.size());
    }
    {
        // A customer's own colours for the first supplier.
        TXmlFileCustomerSupplierColor file(CombinePath(
            CombinePath(base, QStringLiteral("kndstamm")), QStringLiteral("custcols.xml")));
        ForceDirectoryPath(CombinePath(base, QStringLiteral("kndstamm")));
        std::vector<ICustomerSupplierColorPtr> colours;
        for (int i = 0; i < 2; ++i) {
            auto c = std::make_shared<TCustomerSuppliercolor>();
            c->SetColorNumber(10001 + i);
            c->SetShortDescription(i ? QStringLiteral("KD-2") : QStringLiteral("KD-1"));
            c->SetDescription(i ? QStringLiteral("Kundenfarbe Salbeigrün")
                                : QStringLiteral("Kundenfarbe Sandbeige"));
            c->SetRGB(i ? Rgb(126, 140, 110) : Rgb(214, 199, 161));
            c->SetRGBValid(true);
            colours.push_back(c);
        }
        file.SaveColorsOfSupplier(tStHerstKey(suppliers.front()->key), colours);
        file.Close();
        counts.customerColours = int(colours.size());
    }

    std::vector<TArticleSpec> specs;
    for (const TDemoSupplier* s : suppliers)
        for (int i = 0; i < s->articles; ++i) specs.push_back({s, i, Key(*s, i)});
    // Byte order keeps a supplier's articles together. In the small set it equals the index order,
    // but in the large one "BIG 1000000" (index 90000) comes before "BIG 100010" (index 1), so
    // drawing numbers follow the text, not the index.
    std::sort(specs.begin(), specs.end(),
              [](const TArticleSpec& a, const TArticleSpec& b) { return a.key < b.key; });

    tFileKfm* previous = GetKfmFile();
    // A new folder has nothing to back up.
    const bool backups = StammBackupsDisabled;
    StammBackupsDisabled = true;
    // Lives until the function returns, so it still applies when the archive is closed further
    // down.
    const TFixedArchiveEntryTime entryTime;
    tFileKfm kfm(stamm);
    // The global now points to a local object and must be set back before this function is left,
    // on success and on failure alike.
    SetKfmFile(&kfm);
    try {
        kfm.CreateFile();
        kfm.Close();
        kfm.OpenRW();
        int32_t cadnr = 0;
        const QString drawings =
            CombinePath(CombinePath(base, QStringLiteral("cad")), QStringLiteral("dateien"));
        const TDemoSupplier* current = nullptr;
        std::vector<QByteArray> keysOfSupplier;
        for (const TArticleSpec& a : specs) {
            if (a.supplier != current) {
                current = a.supplier;
                keysOfSupplier.clear();
                // Built from the indexes, not from the sorted list, so the first entries are the
                // supplier's first articles. The limit of ten spares the large set a list of
                // 100000 keys.
                for (int i = 0; i < std::min(current->articles, 10); ++i)
                    keysOfSupplier.push_back(Key(*current, i));
            }
            const bool profile = current->kind == tTeilart::taProfil && a.index % 10 != 9;
            // Most profiles have a drawing; in the large set every hundredth.
            const bool drawn =
                profile && a.index % 8 != 7 && (!options.large || a.index % 100 == 0);
            // Some drawings lie in the archive beside the article file (number -1).
            const bool archived = drawn && a.index % 8 == 1;
            // In the small set profile 0 becomes 000001.CAD, profile 1 goes to the archive (1 % 8
            // == 1), profile 2 becomes 000002.CAD, and 7 and 9 have none. In the large set only
            // multiples of 100 are drawn; they leave 0 or 4 when divided by 8, so none is
            // archived.
            int32_t number = 0;
            QByteArray drawing;
            if (drawn) drawing = ProfileDrawing(rnd, QString::fromLatin1(a.key));
            if (archived) {
                number = -1;
            } else if (drawn) {
                // Counts loose files only, so their numbers run without gaps past archived and
                // undrawn articles.
                number = ++cadnr;
                const QString name = CombinePath(
                    drawings, QStringLiteral("%1.CAD").arg(number, 6, 10, QLatin1Char('0')));
                WriteFileOrThrow(name, drawing);
            }
            kfm.AddKfmEntry(MakeArticle(a, rnd, number, keysOfSupplier));
            if (archived) {
                IKfmCadArchive* archive = kfm.CadArchive(true);
                if (!archive)
                    throw EInOutError(QStringLiteral("Error writing file ") + kfm.QCZName());
                TMemoryStream stream(drawing);
                // The key and the -1 repeat what the article entry was given.
                archive->AddEntry(a.key, -1, FileGuidOf(a.key), stream);
                ++counts.archivedDrawings;
            }
        }
        // The archive is asked for only when a drawing went into it, and is closed before the
        // article file.
        if (IKfmCadArchive* archive = counts.archivedDrawings ? kfm.CadArchive() : nullptr)
            archive->Close();
        kfm.Close();
        counts.articles = int(specs.size());
        counts.drawings = cadnr;
    } catch (...) {
        // Puts the settings back and passes the same exception on. Files written up to then stay
        // on disk.
        SetKfmFile(previous);
        StammBackupsDisabled = backups;
        throw;
    }
    SetKfmFile(previous);
    StammBackupsDisabled = backups;
    // The large set has none of the articles these settings name.
    if (!options.large) counts.customerArticles = WriteCustomerArticles(stamm);
    return counts;
}

QString DemoDataSummary(const TDemoDataCounts& c, const QString& base) {
    const auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // The small set reads "4 suppliers, 100 articles, 28 drawings, 2 customer colours in" and the
    // base folder. The 4 archived drawings and the customer's article settings are not mentioned.
    return QStringList{count(c.suppliers, "supplier", "suppliers"),
                       count(c.articles, "article", "articles"),
                       count(c.drawings, "drawing", "drawings"),
                       count(c.customerColours, "customer colour", "customer colours")}
               .join(QStringLiteral(", ")) +
           QStringLiteral(" in ") + base;
}
