/*
 * Serves supplier and article data to the main window from two files handed in from outside.
 * Reload comes first: it fills the supplier list that the searches by supplier key or typed number
 * go through, and drops the sort keys kept per column. A supplier key is turned into a run of
 * record numbers, and a single record number into a row, its colours or a sort key; sort keys
 * avoid building the row where the record itself is enough. Exceptions from reading records are
 * caught and become messages in one shared problem list, so callers get an empty or shortened
 * result.
 */
#include "app/WorkbenchData.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>

#include "app/WorkbenchTexts.h"
#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/core/st_base.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"

namespace {

// Brings a key to exactly three bytes so that keys compare byte by byte: "hu" becomes "HU " and a
// full article number is cut to its supplier prefix. An empty key becomes three blanks.
QByteArray Key3(QByteArrayView key) {
    QByteArray k = key.first(std::min<qsizetype>(3, key.size())).toByteArray().toUpper();
    while (k.size() < 3) k.append(' ');
    return k;
}

// Trims and upper-cases only; a longer text is not cut to three characters, so it simply matches
// no three-character key.
QString Trimmed3(const QString& key) { return key.trimmed().toUpper(); }

// The network error a file answers now (the share holding it cannot be reached), or 0. With
// open, the file is also opened: a share may answer a file's attributes from its cache while
// it cannot give the file itself.
uint32_t NetworkErrorOf(const QString& path, bool open) {
    // Both error codes are fetched straight after the call that failed, because a later system
    // call could overwrite them. An error that is not a network error, such as a missing file,
    // gives 0.
    TWinFileInfo info;
    if (!WinGetFileInfo(path, &info)) {
        const uint32_t code = GetLastError();
        return IsNetworkError(code) ? code : 0;
    }
    if (!open) return 0;
    const THandle h = WinCreateFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) {
        WinCloseHandle(h);
        return 0;
    }
    const uint32_t code = GetLastError();
    return IsNetworkError(code) ? code : 0;
}

QString UnreachableText(const QString& path, uint32_t code) {
    return WbText(wbUnreachableFile, QFileInfo(path).fileName(), SysErrorMessageOnPath(code, path));
}

// The record's mark as the file colours it; clWindowText for none.
TColor StatusColor(tFileKfm& file, const tStKfm& record) {
    TEntStyle style;
    return file.GetEntStyle(&record, style) ? TColor(style.Color) : clWindowText;
}

QString StatusText(TColor color) {
    if (color == clWindowText) return WbText(wbStatusActive);
    if (int32_t(color) == StEntColorDeleted) return WbText(wbStatusDeleted);
    if (int32_t(color) == StEntColorNichtAnzeigen) return WbText(wbStatusHidden);
    if (int32_t(color) == StEntColorEntwicklung) return WbText(wbStatusDevelopment);
    // Whatever colour is left after the known ones counts as a system state, so a newly introduced
    // mark shows as that until it gets its own branch above.
    return WbText(wbStatusSystem);
}

QString UnitText(const tStKfm& record) {
    // The record's own unit wins and aa_me steps in only when it is undefined. The unit cache in
    // TKeyReader::Read indexes by the same choice; change both together, or rows would share a
    // wrong text.
    switch (record.UnitOfMeasure != me_undefined ? record.UnitOfMeasure : record.aa_me) {
        case me_metre:
            return WbText(wbUnitMetre);
        case me_piece:
            return WbText(wbUnitPiece);
        default:
            return QString();
    }
}

}  // namespace

// Both pointers are only kept, never deleted here, so the files must outlive this object. Either
// may be null, which is why the public methods test them before use.
TWorkbenchData::TWorkbenchData(TSupplierXMLFile* suppliers, tFileKfm* articles)
    : fSupplierFile(suppliers), fArticles(articles) {}

void TWorkbenchData::Report(const QString& text) {
    // The same failure can come up for row after row of a list; a text already in the list is not
    // added again.
    if (!fProblems.contains(text)) fProblems.append(text);
}

void TWorkbenchData::Reload() {
    fSuppliers.clear();
    fProblems.clear();
    fSupplierFileDamaged = false;
    // Keys are indexed by record number, and a changed file may hold other articles under the same
    // numbers. Clearing them also ends the life of every reference SortKey has handed out.
    for (auto& keys : fKeys) keys = {};
    // A customer file put beside the articles since is read from now on.
    if (fArticles && fArticles->CustomerKfmXMLFile()) fArticles->CustomerKfmXMLFile()->Rescan();
    // Stands before the supplier part, which has early returns, so that the article files are
    // checked even without a supplier file.
    CheckArticleFiles();
    if (!fSupplierFile) return;
    QString failure;
    try {
        // A supplier file that does not exist is no damage: the list stays empty, without a
        // message and with the flag unset.
        if (!fSupplierFile->FileExists()) return;
        const int32_t n = fSupplierFile->GetSize();
        // Records are counted from 1, so the last one is n itself.
        for (int32_t i = 1; i <= n; ++i) {
            auto s = std::dynamic_pointer_cast<ISupplier>(fSupplierFile->ReadEnt(i));
            // An entry of another type is passed over rather than ending the list.
            if (!s) continue;
            const QByteArray key = s->GetKey().Bytes();
            fSuppliers.push_back(
                {DosBytesToText(Key3(key)), s->GetKeyForDisplay(), s->GetDescription()});
        }
    } catch (const std::exception& e) {
        failure = ExceptionMessage(e);
    }
    // Two signs of damage count: an exception caught above, or the parser's own failure flag,
    // which is asked even when nothing was thrown.
    if (failure.isEmpty() && !fSupplierFile->ParseFailed()) return;
    fSupplierFileDamaged = true;
    const QString name = SupplierFileName();
    // A position in the file helps the user most, so it is preferred; without a line number the
    // exception's text is used, and the parser's text when there was no exception.
    if (const int line = fSupplierFile->ParseErrorLine(); line > 0)
        Report(WbText(wbDamagedFile, name,
                      WbText(wbNotWellFormed, QString::number(line),
                             QString::number(fSupplierFile->ParseErrorColumn()))));
    else
        Report(
            WbText(wbDamagedFile, name, failure.isEmpty() ? fSupplierFile->ParseError() : failure));
}

void TWorkbenchData::ReportArticleFailure(const std::exception& e) {
    const QString path = fArticles->GetFileName();
    // Opens the file as well, since attributes alone might still be answered while the contents
    // are out of reach. The network is asked after the failure, so a share that has come back by
    // then leaves the file reported as damaged.
    if (const uint32_t code = NetworkErrorOf(path, true))
        Report(UnreachableText(path, code));
    else
        Report(WbText(wbDamagedFile, fArticles->StammName(), ExceptionMessage(e)));
}

void TWorkbenchData::CheckArticleFiles() {
    if (!fArticles) return;
    // The article file itself goes first, then its sub-entry files, so an unreachable share
    // usually shows at the first look.
    std::vector<tStammFile*> files{fArticles};
    for (tFileKfmSubEntry* f : fArticles->SubEntryFiles()) files.push_back(f);
    for (tStammFile* f : files) {
        const QString path = f->GetFileName();
        // Before a look that would wait for it: a missing file is no answer from a lost share.
        if (const uint32_t code = NetworkErrorOf(path, false)) {
            Report(UnreachableText(path, code));
            return;
        }
        try {
            const TStammFileDamage d = f->FindDamage();
            // Only these two kinds of damage give a message; any other result of the look passes
            // silently.
            if (d.kind == TStammFileDamage::sdPartialRecord)
                Report(WbText(wbDamagedFile, d.fileName,
                              WbText(wbPartialRecord, WbLocale().toString(qlonglong(d.size)),
                                     WbLocale().toString(d.recordSize))));
            else if (d.kind == TStammFileDamage::sdBadRecord)
                Report(WbText(wbDamagedFile, d.fileName,
                              WbText(wbBadRecord, WbLocale().toString(d.record))));
        } catch (const std::exception& e) {
            // The look itself may fail on a share that still answered for the attributes, so the
            // file is now opened to tell the two cases apart. A network error ends the loop, while
            // damage to one file lets the next be checked.
            if (const uint32_t code = NetworkErrorOf(path, true)) {
                Report(UnreachableText(path, code));
                return;
            }
            Report(WbText(wbDamagedFile, QFileInfo(path).fileName(), ExceptionMessage(e)));
        }
    }
}

// Matches the stored key or the displayed one, so "hu" finds a supplier stored as "HU ". With
// several matches the first in file order wins.
int TWorkbenchData::SupplierIndex(const QString& key) const {
    const QString k = Trimmed3(key);
    // Without this test an empty search would match a supplier whose key or display text is blank.
    if (k.isEmpty()) return -1;
    for (size_t i = 0; i < fSuppliers.size(); ++i)
        if (Trimmed3(fSuppliers[i].key) == k || Trimmed3(fSuppliers[i].display) == k) return int(i);
    return -1;
}

int32_t TWorkbenchData::ArticleCount() {
    if (!fArticles) return 0;
    try {
        // Zero stands for no file, a missing file and a failed read alike. Callers rely on it:
        // with a count of 0 they never touch fArticles, which may be null.
        return fArticles->Exist() ? fArticles->GetSize() : 0;
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
        return 0;
    }
}

std::optional<int32_t> TWorkbenchData::LiveArticleCount(std::stop_token stop) {
    const int32_t n = ArticleCount();
    int32_t live = 0;
    tStKfm r;
    try {
        for (int32_t i = 1; i <= n; ++i) {
            // The stop is looked at on records 1024, 2048 and so on, which keeps the check cheap;
            // a file with fewer than 1024 records is counted to its end regardless.
            if ((i & 1023) == 0 && stop.stop_requested()) return std::nullopt;
            fArticles->ReadEnt(i, &r);
            if (!fArticles->GetEntGeloescht(&r)) ++live;
        }
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
    // After a read error this is the count up to the failing record, unlike a stop, which gives no
    // number at all.
    return live;
}

std::pair<int32_t, int32_t> TWorkbenchData::ArticleRange(const QString& supplierKey) {
    const int32_t size = ArticleCount();
    // The pair {1, 0} is the empty range: first lies above last, so loops over it do not run.
    if (size == 0) return {1, 0};
    // Goes through the same Key3 as the records' numbers, so that case and padding cannot make
    // equal prefixes differ.
    const QByteArray want = Key3(TextToDosBytes(supplierKey, false));
    tStKfm r;
    // The first record whose supplier prefix is not below / above the wanted one.
    auto bound = [&](bool upper) {
        // Searches the half-open range from 1 to size + 1. With prefixes ALV, ALV, HUD, HUD, HUD
        // and HUD wanted, the lower bound is 3 and the upper one 6, giving {3, 5}. It depends on
        // the records being sorted by these prefix bytes. The end position is never read, because
        // mid stays below hi.
        int32_t lo = 1, hi = size + 1;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            fArticles->ReadEnt(mid, &r);
            const int c = TShortString::CompareBytes(Key3(r.Nummer.View()), want);
            if (c < 0 || (upper && c == 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    try {
        const int32_t first = bound(false);
        // For a supplier without articles both bounds meet at the same record, so last comes out
        // one below first and the range is empty.
        return {first, bound(true) - 1};
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
        return {1, 0};
    }
}

std::vector<int32_t> TWorkbenchData::ArticleRecords(const QString& supplierKey,
                                                    std::optional<uint8_t> partKind) {
    const auto [first, last] = ArticleRange(supplierKey);
    std::vector<int32_t> records;
    if (first > last) return records;
    if (!partKind) {
        // Without a part kind no further record is read: the range {3, 5} directly becomes 3, 4,
        // 5.
        records.resize(size_t(last - first + 1));
        std::iota(records.begin(), records.end(), first);
        return records;
    }
    tStKfm r;
    try {
        for (int32_t n = first; n <= last; ++n) {
            fArticles->ReadEnt(n, &r);
            if (uint8_t(r.Teilart) == *partKind) records.push_back(n);
        }
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
    // A read error keeps the matches found before it.
    return records;
}

std::vector<uint8_t> TWorkbenchData::PartKinds(const QString& supplierKey) {
    const auto [first, last] = ArticleRange(supplierKey);
    // One flag for each value a byte can take: duplicates fall together, and walking the table
    // afterwards yields the kinds in ascending order without a sort.
    bool seen[256] = {};
    tStKfm r;
    try {
        for (int32_t n = first; n <= last; ++n) {
            fArticles->ReadEnt(n, &r);
            seen[uint8_t(r.Teilart)] = true;
        }
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
    std::vector<uint8_t> kinds;
    for (int k = 0; k < 256; ++k)
        if (seen[k]) kinds.push_back(uint8_t(k));
    return kinds;
}

// Used for the row and for the sort key alike, so the number column sorts by the very text it
// shows.
QString TWorkbenchData::NumberText(const tStKfm& r) const {
    // The program's own file's record need not be found again by its key.
    if (fArticles == GetKfmFile() && KfmRecordNumberHook)
        return StripSupplierKeyStr(TKfmEntry::GetRecordNumberOfStored(r), true, true);
    return GetKfmRecordDisplayNumber(r.Nummer);
}

// Works from the record alone. The description set here is provisional, as Article replaces it
// when an entry can be had, and price and order number stay unset. Needs a non-null fArticles.
TWbArticle TWorkbenchData::FromRecord(int32_t record, const tStKfm& r) {
    TWbArticle a;
    a.record = record;
    a.key = r.Nummer.Bytes();
    a.number = NumberText(r);
    a.partKind = uint8_t(r.Teilart);
    a.unit = UnitText(r);
    a.weight = r.Gewicht;
    a.hasDrawing = r.CADNR != 0;
    a.statusColor = StatusColor(*fArticles, r);
    a.status = StatusText(a.statusColor);
    a.description = StoredShortStringToText(r.BezeichnungLang);
    return a;
}

std::optional<TWbArticle> TWorkbenchData::Article(int32_t record, bool withColourValues) {
    if (!fArticles) return std::nullopt;
    try {
        tStKfm r;
        fArticles->ReadEnt(record, &r);
        TWbArticle a = FromRecord(record, r);
        auto entry = std::dynamic_pointer_cast<TKfmEntry>(fArticles->ReadKfmEntry(record));
        // The customer's own description where there is one.
        if (entry) a.description = entry->GetDescription();
        // The colours need further reading; callers that want only the key or description pass
        // false and save it.
        if (withColourValues && entry) ReadFirstColour(*entry, a);
        return a;
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
        return std::nullopt;
    }
}

void TWorkbenchData::ReadFirstColour(TKfmEntry& entry, TWbArticle& a) {
    // A damaged colour file loses the article's colours: no price rather than 0.
    try {
        // An article without colours keeps its price unset, which the list shows as a blank cell
        // and not as 0.00.
        if (entry.Getcolscount() > 0) {
            IKfmColorEntryPtr c = entry.GetColorEntry(1);
            a.price = c->GetPrice();
            a.orderNumber = c->GetOrderNumber();
        }
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
}

// Uses the default locale with two decimals: 1234.5 reads 1,234.50 in US English.
QString WbMoneyText(double value) { return QLocale().toString(value, 'f', 2); }

QString TWorkbenchData::CellText(const TWbArticle& a, TWbArticleColumn column) {
    switch (column) {
        case wbcNumber:
            return a.number;
        case wbcDescription:
            return a.description;
        case wbcPartKind:
            return PartKindText(a.partKind);
        case wbcUnit:
            return a.unit;
        case wbcPrice:
            // A price of 0 is shown as a number and only an unset one is blank; a weight of 0, by
            // contrast, is blank.
            return a.price ? WbMoneyText(*a.price) : QString();
        case wbcWeight:
            return a.weight == 0 ? QString() : QLocale().toString(a.weight, 'f', 3);
        case wbcOrderNumber:
            return a.orderNumber;
        case wbcStatus:
            return a.status;
        case wbcArticleColumnCount:
            break;
    }
    return QString();
}

// What a column sorts by, read from the article record and, for the first colour's price and
// order number, the colour file, without the article's entry; the few descriptions that take
// more than the record come from the entry.
class TWorkbenchData::TKeyReader {
public:
    // Dereferences data.fArticles, so SortKey and ReadSortKeys both return beforehand when it is
    // null. The customer file is fetched only for the description column, the one place that uses
    // it.
    TKeyReader(TWorkbenchData& data, TWbArticleColumn column)
        : fData(data),
          fColumn(column),
          fColours(*data.fArticles),
          fCustomer(column == wbcDescription ? data.fArticles->CustomerKfmXMLFile() : nullptr),
          fLookOnce(fCustomer) {}

    void Read(int32_t record, TSortKey& key) {
        tFileKfm& file = *fData.fArticles;
        tStKfm r;
        try {
            file.ReadEnt(record, &r);
        } catch (const std::exception& e) {
            fData.ReportArticleFailure(e);
            // The key stays at its defaults, an empty text and no value. The caller has already
            // marked it known, so a bad record is not read again at each comparison.
            return;
        }
        switch (fColumn) {
            case wbcNumber:
                key.text = fData.NumberText(r);
                break;
            case wbcDescription:
                key.text = Description(record, r);
                break;
            case wbcPartKind:
                key.text =
                    Cached(uint8_t(r.Teilart), [&] { return PartKindText(uint8_t(r.Teilart)); });
                break;
            case wbcUnit:
                key.text =
                    Cached(uint8_t(r.UnitOfMeasure != me_undefined ? r.UnitOfMeasure : r.aa_me),
                           [&] { return UnitText(r); });
                break;
            case wbcPrice:
            case wbcOrderNumber:
                // A damaged colour file loses the article's colours, as in its row.
                try {
                    // Without a first colour the key keeps hasValue false, which sorts such rows
                    // apart from a real price of 0.
                    if (const TKfmColorEntryRec* c = fColours.Of(r)) {
                        if (fColumn == wbcOrderNumber) {
                            key.text = DosShortStringToText(c->OrderNumber);
                        } else {
                            key.value = c->price;
                            key.hasValue = true;
                        }
                    }
                } catch (const std::exception& e) {
                    fData.ReportArticleFailure(e);
                }
                break;
            case wbcWeight:
                // Always counts as a value: a weight of 0 sorts as the number 0, although its cell
                // is blank.
                key.value = r.Gewicht;
                key.hasValue = true;
                break;
            case wbcStatus: {
                const TColor color = StatusColor(file, r);
                // Colours do not fit a table indexed by a byte, so the few that occur are kept in
                // a short list and searched one by one.
                auto known = std::find_if(fStates.begin(), fStates.end(),
                                          [&](const auto& s) { return s.first == color; });
                if (known == fStates.end())
                    known = fStates.insert(fStates.end(), {color, StatusText(color)});
                key.text = known->second;
                break;
            }
            case wbcArticleColumnCount:
                break;
        }
    }

private:
    // Tries the cheap way first, from the record and the customer's entry if there is one. Only
    // when that yields no text is the whole article built, without its colours.
    QString Description(int32_t record, const tStKfm& r) {
        try {
            const ICustomerKfmEntryPtr customer =
                fCustomer ? fCustomer->FindCustomerEntry(r.Nummer) : nullptr;
            if (auto d = TKfmEntry::DescriptionOfRecord(r, customer.get())) return *d;
        } catch (const std::exception& e) {
            fData.ReportArticleFailure(e);
            return QString();
        }
        const auto a = fData.Article(record, false);
        return a ? a->description : QString();
    }
    // Texts of a few values each (part kinds, units) are made once.
    template <typename Make>
    const QString& Cached(uint8_t value, Make&& make) {
        // Indexed by part kind or by unit; the two cannot mix because a reader serves a single
        // column. Returning the stored string also lets rows share one text buffer, by which
        // TWbArticleList::RankRows recognises repeated texts and collates them once.
        std::optional<QString>& text = fTexts[value];
        if (!text) text = make();
        return *text;
    }

    TWorkbenchData& fData;
    const TWbArticleColumn fColumn;
    TKfmFirstColours fColours;
    TCustomerKfmXMLFile* fCustomer;
    // Must stay declared after fCustomer: members are initialised in the order of declaration, and
    // this one is built from that pointer.
    TCustomerKfmXMLFile::TLookOnce fLookOnce;
    std::optional<QString> fTexts[256];
    std::vector<std::pair<TColor, QString>> fStates;
};

std::vector<TWorkbenchData::TKnownKey>& TWorkbenchData::KnownKeys(TWbArticleColumn column) {
    std::vector<TKnownKey>& keys = fKeys[column];
    // One slot more than there are records, so that record numbers index directly and slot 0 stays
    // unused: 5 records give 6 slots. A filled table is not resized before Reload, because the
    // article list holds pointers to the keys in it.
    if (keys.empty()) keys.resize(size_t(ArticleCount()) + 1);
    return keys;
}

const TWorkbenchData::TSortKey& TWorkbenchData::SortKey(int32_t record, TWbArticleColumn column) {
    // Requests that can have no key get a shared empty one, so that a reference can be returned in
    // every case.
    if (column >= wbcArticleColumnCount || record <= 0 || !fArticles) return fNoKey;
    std::vector<TKnownKey>& keys = KnownKeys(column);
    if (size_t(record) >= keys.size()) return fNoKey;
    TKnownKey& k = keys[size_t(record)];
    if (!k.known) {
        // Set before the read, so a failed attempt counts as done too.
        k.known = true;
        // Builds a reader for just one key. For many rows call ReadSortKeys first, which shares
        // one reader and its caches among them.
        TKeyReader(*this, column).Read(record, k.key);
    }
    return k.key;
}

bool TWorkbenchData::ReadSortKeys(const std::vector<int32_t>& records, TWbArticleColumn column,
                                  const std::function<bool(size_t read)>& progress) {
    if (column >= wbcArticleColumnCount || !fArticles || records.empty()) return true;
    std::vector<TKnownKey>& keys = KnownKeys(column);
    // The records wanted, in the order of the file: a supplier's are one run of it.
    const auto [low, high] = std::minmax_element(records.begin(), records.end());
    // Cuts the span to the records the table covers; numbers outside it are ignored here and get
    // the empty key from SortKey.
    const int32_t first = std::max(*low, 1);
    const int32_t last = std::min<int32_t>(*high, int32_t(keys.size()) - 1);
    if (first > last) return true;
    // Sorts by marking: records 7, 4, 9 give a span from 4 to 9 with marks at offsets 0, 3 and 5,
    // then read as 4, 7, 9. A record listed twice is read once.
    std::vector<bool> wanted(size_t(last - first + 1), false);
    for (int32_t n : records)
        if (n >= first && n <= last && !keys[size_t(n)].known) wanted[size_t(n - first)] = true;
    TKeyReader reader(*this, column);
    size_t read = 0;
    for (int32_t n = first; n <= last; ++n) {
        if (!wanted[size_t(n - first)]) continue;
        // Asked before the first read and then after every 256 reads; keys already known are not
        // counted. On false, what was read stays known, so a later call goes on from there.
        if ((read & 255) == 0 && progress && !progress(read)) return false;
        TKnownKey& k = keys[size_t(n)];
        k.known = true;
        reader.Read(n, k.key);
        ++read;
    }
    return true;
}

std::vector<TWbColour> TWorkbenchData::Colours(int32_t record) {
    std::vector<TWbColour> colours;
    if (!fArticles || record <= 0) return colours;
    try {
        auto entry = std::dynamic_pointer_cast<TKfmEntry>(fArticles->ReadKfmEntry(record));
        if (!entry) return colours;
        // Colour names and swatches are looked up by supplier and colour together, so the
        // supplier's key is first taken from the article's number.
        const QString supplier = SupplierKeyOfNumberStr(DosBytesToText(entry->Getnummer().View()));
        for (int32_t i = 1; i <= entry->Getcolscount(); ++i) {
            IKfmColorEntryPtr c = entry->GetColorEntry(i);
            TWbColour w;
            const t1Oberfl o = c->GetColor();
            GetOberflText(supplier, o, false, w.text);
            w.hasSwatch = GetOberflRGB(supplier, o, w.swatch);
            w.price = c->GetPrice();
            w.barLength = c->GetBarLength();
            // A colour without a bar length of its own takes the article's.
            if (w.barLength <= 0) w.barLength = entry->GetoptiStablaenge(1);
            colours.push_back(std::move(w));
        }
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
    // After a failure the list holds the colours completed before it.
    return colours;
}

int32_t TWorkbenchData::RecordOfKey(const QByteArray& key) {
    if (!fArticles || key.isEmpty() || ArticleCount() == 0) return 0;
    try {
        // Zeroed first, so that no leftover bytes take part in the search; only the number is
        // filled in.
        tStKfm search{};
        search.Nummer = key;
        if (!fArticles->FindEnt(&search, false)) return 0;
        // LastEnt belongs to the search just made, so no other access to the file may come between
        // the two calls.
        return fArticles->LastEnt();
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
        return 0;
    }
}

// Works in two steps: the typed number and the supplier give the full article key, and that key
// gives the record. Does not test fArticles itself; Find has done so through ArticleCount.
std::optional<int32_t> TWorkbenchData::FindNumber(const TWbSupplier& supplier,
                                                  const QString& number) {
    if (number.isEmpty()) return std::nullopt;
    try {
        const TShortString key =
            fArticles->FindEntHash(supplier.key.trimmed(), TextToDosBytes(number, true));
        // An empty key means that this supplier has no such number.
        if (key.Length() == 0) return std::nullopt;
        const int32_t record = RecordOfKey(key.Bytes());
        if (record > 0) return record;
    } catch (const std::exception& e) {
        ReportArticleFailure(e);
    }
    return std::nullopt;
}

std::optional<TWorkbenchData::TFound> TWorkbenchData::Find(const QString& text,
                                                           const QString& currentSupplierKey) {
    const QString t = text.trimmed();
    if (t.isEmpty() || ArticleCount() == 0) return std::nullopt;
    // A known supplier key in front decides the supplier.
    if (t.size() > 3) {
        // For "ALV 100000" the first three characters name the supplier and the trimmed rest,
        // "100000", is the number.
        const int s = SupplierIndex(t.left(3));
        if (s >= 0) {
            // A miss here does not end the search: the first three characters may belong to the
            // number itself, so the whole text is tried with each supplier below.
            if (auto r = FindNumber(fSuppliers[size_t(s)], t.mid(3).trimmed()))
                return TFound{fSuppliers[size_t(s)].key, *r};
        }
    }
    // With three suppliers and the second one current, the order is 1, 0, 2. As the first hit
    // wins, a number that several suppliers use is found at the current one.
    std::vector<int> order;
    const int current = SupplierIndex(currentSupplierKey);
    if (current >= 0) order.push_back(current);
    for (int i = 0; i < int(fSuppliers.size()); ++i)
        if (i != current) order.push_back(i);
    for (int i : order)
        if (auto r = FindNumber(fSuppliers[size_t(i)], t))
            return TFound{fSuppliers[size_t(i)].key, *r};
    return std::nullopt;
}
