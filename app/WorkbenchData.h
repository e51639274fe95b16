#pragma once
// WorkbenchData: what the main window shows of the master data, read through the supplier
// file and the article file and never written. Articles are addressed by their record number
// in the article file; a supplier's articles are one run of records (the file is sorted by
// number, and every number starts with its supplier's key), found by two binary searches, so
// choosing a supplier costs the same for ten articles as for a hundred thousand.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/gfx/Graphics.h"

class TSupplierXMLFile;
class tFileKfm;
struct tStKfm;
class TKfmEntry;

struct TWbSupplier {
    QString key;      // the three-character key as stored (blank-padded)
    QString display;  // the key as shown ("HUD" for the independent supplier)
    QString name;
};

// One row of the article list.
struct TWbArticle {
    int32_t record = 0;
    QByteArray key;  // the article key's bytes
    QString number;  // display number, without the supplier key
    QString description;
    uint8_t partKind = 0;
    QString unit;
    std::optional<double> price;  // of the first colour; none when no colour could be read
    double weight = 0;
    QString orderNumber;  // of the first colour
    QString status;
    TColor statusColor = clWindowText;
    bool hasDrawing = false;  // a numbered drawing or one in the archive
};

struct TWbColour {
    QString text;
    TColor swatch = clNone;
    bool hasSwatch = false;
    double price = 0;
    double barLength = 0;
};

// The columns of the article list, by which it sorts.
enum TWbArticleColumn : uint8_t {
    wbcNumber,
    wbcDescription,
    wbcPartKind,
    wbcUnit,
    wbcPrice,
    wbcWeight,
    wbcOrderNumber,
    wbcStatus,
    wbcArticleColumnCount
};

class TWorkbenchData {
public:
    // The files are the program's (or a test's); either may be missing.
    TWorkbenchData(TSupplierXMLFile* suppliers, tFileKfm* articles);

    // Reads the supplier list anew. A damaged supplier or article file leaves its part empty
    // and its message in Problems(); nothing is raised.
    void Reload();
    const std::vector<TWbSupplier>& Suppliers() const { return fSuppliers; }
    // -1 for an unknown key (compared upper-cased, blanks trimmed).
    int SupplierIndex(const QString& key) const;
    const QStringList& Problems() const { return fProblems; }
    // The supplier file exists but could not be read (its suppliers are missing).
    bool SupplierFileDamaged() const { return fSupplierFileDamaged; }
    static QString SupplierFileName() { return QStringLiteral("supplier.xml"); }
    bool HasArticleFile() const { return fArticles != nullptr; }

    // The record numbers [first, last] of the supplier's articles; empty (first > last) for
    // none. A read error ends the search with what was found and is added to Problems().
    std::pair<int32_t, int32_t> ArticleRange(const QString& supplierKey);
    // The record numbers of the supplier's articles, optionally of one part kind.
    std::vector<int32_t> ArticleRecords(const QString& supplierKey,
                                        std::optional<uint8_t> partKind = std::nullopt);
    // The part kinds among the supplier's articles, in ascending order.
    std::vector<uint8_t> PartKinds(const QString& supplierKey);
    // Every article of the file (its record count).
    int32_t ArticleCount();
    // The articles of the file that are not deleted (reads every record); none when stopped
    // first.
    std::optional<int32_t> LiveArticleCount(std::stop_token stop = {});

    // The row of a record; none when it cannot be read.
    std::optional<TWbArticle> Article(int32_t record, bool withColourValues = true);
    // The text a cell of the article list shows.
    static QString CellText(const TWbArticle& article, TWbArticleColumn column);
    // What a record sorts by in a column: the text its cell shows, for price and weight the
    // number behind it instead (none for a price that could not be read). Read once per
    // record and column and kept until the master data is read anew.
    struct TSortKey {
        QString text;
        double value = 0;
        bool hasValue = false;
    };
    const TSortKey& SortKey(int32_t record, TWbArticleColumn column);
    // Reads the keys of the records in the column that are not known yet, in the order of the
    // file and without making article entries (the customer file looked for once). progress is
    // told how many are read now and then; its false ends the reading, and so does ours.
    bool ReadSortKeys(const std::vector<int32_t>& records, TWbArticleColumn column,
                      const std::function<bool(size_t read)>& progress);
    std::vector<TWbColour> Colours(int32_t record);

    // An article number typed by the user, with or without the supplier key in front ("ALV
    // 100000", "ALV100000", "100000"): the supplier it names (else the current one first,
    // then every other) and the article's record. None when no article has the number.
    struct TFound {
        QString supplierKey;
        int32_t record = 0;
    };
    std::optional<TFound> Find(const QString& text, const QString& currentSupplierKey);
    // The record of an article key; 0 when absent.
    int32_t RecordOfKey(const QByteArray& key);

private:
    std::optional<int32_t> FindNumber(const TWbSupplier& supplier, const QString& number);
    void Report(const QString& text);
    // A read of the article file that failed is a problem: the file cannot be reached where the
    // share holding it cannot be reached now, else it is damaged.
    void ReportArticleFailure(const std::exception& e);
    // Each file of the article file that a look finds damaged is a problem; the first that
    // cannot be reached is one, and the rest, behind the same share, are not looked at.
    void CheckArticleFiles();
    TWbArticle FromRecord(int32_t record, const tStKfm& r);
    // The number as the lists show it.
    QString NumberText(const tStKfm& r) const;
    void ReadFirstColour(TKfmEntry& entry, TWbArticle& a);

    struct TKnownKey {
        TSortKey key;
        bool known = false;
    };
    // Reads the keys of one column, record by record.
    class TKeyReader;
    // By record number, for every record of the file.
    std::vector<TKnownKey>& KnownKeys(TWbArticleColumn column);

    TSupplierXMLFile* fSupplierFile;
    tFileKfm* fArticles;
    std::vector<TWbSupplier> fSuppliers;
    QStringList fProblems;
    bool fSupplierFileDamaged = false;
    // By column, by record number.
    std::vector<TKnownKey> fKeys[wbcArticleColumnCount];
    TSortKey fNoKey;
};

// The part kind's name in the program language.
QString PartKindText(uint8_t partKind);
// A price as the lists show it.
QString WbMoneyText(double value);
