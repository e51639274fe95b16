/*
 * Keeps the colour entries of articles in a file of fixed-size records and replaces the records of
 * one article as a unit. A replacement is first compared with what is stored, then either queued
 * in a plan of the current thread or written to a journal before the records move. Opening the
 * file, for reading or writing, looks for a journal left on disk, carries it out and deletes it,
 * so an interrupted replacement gets finished. In memory an entry wraps one such record, compares
 * itself with others and asks a resolver for customer-specific data. The list sorts entries by
 * key, colour and starting amount.
 */
#include "masterdata/articles/st_main.kfmColorEntries.h"

#include <QDataStream>
#include <cmath>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/StammWrite.h"
#include "platform/win/WinFile.h"
#include "storage/files/OpenArray.h"

// ---- tFileKfmSubEntry ----------------------------------------------------------------------

tStKey tFileKfmSubEntry::GetKfmKey(const void* record) {
    (void)record;
    // A derived file must override this, because DeleteArticleRecordsFrom uses it to see where an
    // article's records end.
    throw Exception(QStringLiteral("GetKfmKey not implemented."));
}

// The journal of an article's replacement (little-endian): "KVSJ", version 1 (u32), record
// size (u32), record count (u32), the article key (17 bytes), then the records. It is written
// under a temporary name and renamed, so a journal under its own name is complete; its writer
// holds a lock on its first byte while the records move.
namespace {
constexpr char kJournalMagic[4] = {'K', 'V', 'S', 'J'};
constexpr uint32_t kJournalVersion = 1;
// With the 17-byte key this makes 33 bytes, so a journal of two records of 100 bytes must be
// exactly 233 bytes long. RedoArticleJournal checks this sum.
constexpr qsizetype kJournalHead = 4 + 4 + 4 + 4 + qsizetype(sizeof(tStKey));

}  // namespace

namespace kfmjournal {

TLockedJournal::~TLockedJournal() {
    // Without a handle there is nothing to release, and the destructor leaves the disk alone.
    if (fHandle == INVALID_HANDLE_VALUE) return;
    // The handle does not share deletion, so it has to be closed before the file can be deleted.
    // Closing it also gives up the lock.
    WinCloseHandle(fHandle);
    WinDeleteFile(fName);
}

bool TLockedJournal::Begin(const QString& name, const QByteArray& bytes) {
    // False means that no journal could be written; the caller must then not touch the records.
    if (!WinSaveFileAtomic(name, bytes)) return false;
    fName = name;
    // Sharing for reading and writing lets another process open the journal and find out from the
    // lock that its writer is still busy.
    fHandle = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_EXISTING);
    if (fHandle != INVALID_HANDLE_VALUE) WinLockFileEx(fHandle, 0, 1, true, true);
    return true;
}

// Returns an open, locked handle that the caller must close, or INVALID_HANDLE_VALUE if there is
// no journal, it cannot be opened or its writer holds the lock. A valid handle with empty bytes
// means a journal that could not be used, for example one of size 0 or one read only in part.
THandle TakeLeftBehind(const QString& name, QByteArray& bytes) {
    bytes.clear();
    if (!FileExistsEx(name)) return INVALID_HANDLE_VALUE;
    THandle h = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return h;
    // Locked: its writer is still at work.
    if (!WinLockFileEx(h, 0, 1, true, true)) {
        WinCloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    int64_t size = 0;
    // The limit of 2147483648 bytes keeps the size within the 32-bit count that WinReadFile takes,
    // so the casts below lose nothing.
    if (WinGetFileSizeEx(h, &size) && size > 0 && size < (int64_t(1) << 31)) {
        bytes.resize(qsizetype(size));
        uint32_t done = 0;
        if (!WinReadFile(h, bytes.data(), uint32_t(size), &done) || done != uint32_t(size))
            bytes.clear();
    }
    return h;
}

// Only a probe: the lock is taken and given up again at once. The answer can be outdated a moment
// later, which is why RedoArticleJournal takes the journal anew.
bool LeftBehind(const QString& name) {
    QByteArray bytes;
    const THandle h = TakeLeftBehind(name, bytes);
    if (h == INVALID_HANDLE_VALUE) return false;
    WinCloseHandle(h);
    return true;
}

void RedoBeforeReading(tStammFile& file, const QString& journal) {
    if (file.IsOpen() || !LeftBehind(journal)) return;
    try {
        // Opening for writing is what carries out the journal, as tFileKfmSubEntry::OpenRW does it
        // after the base class has opened the file. A file that is already open is left alone by
        // the test above.
        file.OpenRW();
        file.Close();
    } catch (const Exception& e) {
        // The failure is logged and not passed on, so a reader without write access can still open
        // the file.
        SendLogLine(QStringLiteral("%1 is left: %2").arg(journal, e.Message()), 22);
    }
}

}  // namespace kfmjournal

namespace {
// Null means that ReplaceArticleRecords writes at once; otherwise it only adds to this vector. The
// pointer belongs to one thread and does not own the vector, so whoever sets a plan must reset it
// to null before the vector goes away.
thread_local std::vector<tFileKfmSubEntry::TPlanned>* tlsReplacementPlan = nullptr;
}  // namespace

void tFileKfmSubEntry::SetReplacementPlan(std::vector<TPlanned>* plan) {
    tlsReplacementPlan = plan;
}

void tFileKfmSubEntry::ReplaceArticleRecords(const tStKey& key, const QList<QByteArray>& records) {
    // WriteArticleRecords copies RSize bytes out of each array, so a shorter one would be read
    // past its end. The check runs before anything is stored or planned.
    for (const QByteArray& r : records)
        if (r.size() != RSize)
            throw Exception(QStringLiteral("ReplaceArticleRecords: record size ") +
                            QString::number(r.size()) + QStringLiteral(" <> ") +
                            QString::number(RSize));
    // The article's stored records: a save that changes nothing leaves the file alone.
    const bool oldNoReset = NoReset;
    // Stays on during the walk over the article's records and gets its old value back on both ways
    // out, as in WriteArticleRecords.
    NoReset = true;
    QList<QByteArray> stored;
    try {
        // Reading stops one record beyond the new count, which is enough to see a difference. With
        // 3 new records at most 4 are read, however many the article has.
        for (void* p = FindFirstEnt(TShortString(key.View()), false);
             p && stored.size() <= records.size(); p = FindNextEnt())
            stored.append(QByteArray(static_cast<const char*>(p), RSize));
    } catch (...) {
        NoReset = oldNoReset;
        throw;
    }
    NoReset = oldNoReset;
    // Compares bytes and order, so the same records in another sequence count as a change.
    if (stored == records) return;
    if (tlsReplacementPlan) {
        // The plan keeps a bare pointer to this file object, which must therefore live until the
        // plan has been carried out. Neither journal nor records are written here.
        tlsReplacementPlan->push_back({this, key, records});
        return;
    }
    QByteArray bytes;
    bytes.reserve(kJournalHead + qsizetype(records.size()) * RSize);
    // The three numbers are stored in the byte order of the machine, which on Windows is the
    // little-endian order RedoArticleJournal reads.
    const uint32_t head[3] = {kJournalVersion, uint32_t(RSize), uint32_t(records.size())};
    bytes.append(kJournalMagic, 4);
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(&key), sizeof key);
    for (const QByteArray& r : records) bytes.append(r);
    // Lives until the method ends, so the lock covers the whole of WriteArticleRecords and the
    // journal is deleted only after it.
    kfmjournal::TLockedJournal journal;
    if (!journal.Begin(ArticleJournalName(), bytes))
        throw EInOutError(QStringLiteral("Cannot write the journal ") + ArticleJournalName());
    WriteArticleRecords(key, records);
}

// Overwrites the article's stored records one by one, then deletes the surplus or sorts in the
// rest. With 3 stored and 5 new records, 3 are overwritten and 2 inserted; with 5 stored and 3
// new, the last 2 are deleted. Since overwriting goes by position, the new records must already be
// in the file's order. The method starts from whatever is stored, so a journal can be replayed
// over a half-finished run.
void tFileKfmSubEntry::WriteArticleRecords(const tStKey& key, const QList<QByteArray>& records) {
    const bool oldNoReset = NoReset;
    NoReset = true;
    try {
        QByteArray buffer(RSize, '\0');
        void* p = FindFirstEnt(TShortString(key.View()), false);
        qsizetype i = 0;
        for (; i < records.size() && p; ++i) {
            std::memcpy(buffer.data(), records[i].constData(), size_t(RSize));
            kfmwrite::WriteEnt(*this, LastEnt(), buffer.constData());
            p = FindNextEnt();
        }
        // A record left here means the new ones ran out first, and LastEnt is the first surplus
        // record. With an empty list the loop above does not run, so all records of the article
        // go.
        if (p) {
            DeleteArticleRecordsFrom(LastEnt(), key);
        } else {
            // Each new record at its sorted place: no whole-file sort, nothing moved twice.
            for (; i < records.size(); ++i) {
                std::memcpy(buffer.data(), records[i].constData(), size_t(RSize));
                kfmwrite::SortinEnt(*this, buffer.constData());
            }
        }
    } catch (...) {
        NoReset = oldNoReset;
        throw;
    }
    NoReset = oldNoReset;
}

// Deletes from record n onwards until another article's record or the end of the file comes. The
// index does not advance, because the next record moves up into place n. With n = 7 in a file of 8
// and both records belonging to the article, the second deletion leaves 6 records and the loop
// ends.
void tFileKfmSubEntry::DeleteArticleRecordsFrom(int32_t n, const tStKey& key) {
    const QString keyText = AnsiShortStringToText(key);
    if (n < 1 || n > GetSize()) return;
    QByteArray buffer(RSize, '\0');
    ReadEnt(n, buffer.data());
    // The article key is compared as text without regard to case.
    while (AnsiShortStringToText(GetKfmKey(buffer.constData()))
               .compare(keyText, Qt::CaseInsensitive) == 0) {
        kfmwrite::DeleteEnt(*this, n);
        if (n > GetSize()) break;
        ReadEnt(n, buffer.data());
        if (keyText.isEmpty()) break;  // a zeroed record would match an empty key
    }
}

void tFileKfmSubEntry::OpenRW() {
    // The base class opens first, because replaying the journal writes into this file.
    TSubEntryFile::OpenRW();
    RedoArticleJournal();
}

void tFileKfmSubEntry::Open() {
    // A reader never reads half of a replacement whose writer died.
    kfmjournal::RedoBeforeReading(*this, ArticleJournalName());
    TSubEntryFile::Open();
}

void tFileKfmSubEntry::RedoArticleJournal() {
    const QString name = ArticleJournalName();
    QByteArray bytes;
    const THandle h = kfmjournal::TakeLeftBehind(name, bytes);
    // Nothing to do, or another writer is still moving its records; its journal must not be
    // replayed or deleted here.
    if (h == INVALID_HANDLE_VALUE) return;
    // The head read as a stream: a journal too short for it fails the read, not the bounds.
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    char magic[4] = {};
    quint32 head[3] = {0, 0, 0};
    tStKey key;
    in.readRawData(magic, sizeof magic);
    in >> head[0] >> head[1] >> head[2];
    in.readRawData(reinterpret_cast<char*>(&key), sizeof key);
    // The journal counts only if the magic, version and record size match and its length fits the
    // record count exactly. One missing byte is enough to reject it, so no partial record can
    // reach the file.
    const bool whole = in.status() == QDataStream::Ok &&
                       std::memcmp(magic, kJournalMagic, sizeof magic) == 0 &&
                       head[0] == kJournalVersion && head[1] == uint32_t(RSize) &&
                       bytes.size() == kJournalHead + qsizetype(head[2]) * RSize;
    try {
        if (whole) {
            QList<QByteArray> records;
            records.reserve(qsizetype(head[2]));
            for (uint32_t i = 0; i < head[2]; ++i)
                records.append(bytes.mid(kJournalHead + qsizetype(i) * RSize, RSize));
            WriteArticleRecords(key, records);
        }
    } catch (...) {
        // Only the handle is closed here. The journal stays on disk, so the next opening can try
        // again.
        WinCloseHandle(h);
        throw;
    }
    // A journal of another record size or cut short was not written by this file: dropped.
    WinCloseHandle(h);
    // Reached after a successful replay as well as for a rejected journal, so neither is looked at
    // again on the next opening.
    WinDeleteFile(name);
}

void tFileKfmSubEntry::RaiseNotFound(const QString& text, const TShortString& key,
                                     const void* searchRecord) {
    const QString q(QLatin1Char('"'));
    const QString message = text + q + DosHashShortStringToText(key) + q;
    // The search record, when there is one, goes into the error; otherwise the bare key must do.
    if (searchRecord) RaiseFindEntFatal(message, searchRecord);
    RaiseFindEntFatalForKey(message, key);
}

void tFileKfmSubEntry::FillEntInfo(TStEntInfo& info, QByteArrayView nummer, int32_t lengthnummer,
                                   const QString& description, uint16_t fields) {
    // Resets the whole structure first, so that no values of an earlier record remain in members
    // not set below.
    info = TStEntInfo();
    info.nummer = nummer;
    info.lengthnummer = lengthnummer;
    info.description = description;
    info.fields = fields;
}

// ---- Composite markings --------------------------------------------------------------------

namespace {
// A German text and the number under which TranslateText looks for its translation.
struct TMarkingText {
    const char* text;
    int id;
};
// UTF-8 texts by marking value.
const TMarkingText kMarkingTexts[] = {
    {"Ohne", 20331},
    {"Hersteller-Verbund PT-Steg", 210561},
    {"Hersteller-Verbund PA-Steg", 210562},
    {"Werksverbund PA-Steg", 20334},
    {"Kundenverbund PT-Steg", 20335},
    {"Kundenverbund PA-Steg", 20336},
    {"Stahl alle", 204175},
    {"Edelstahl alle", 204176},
    {"unbekannt", 20337},
    {"Aluminium", 202945},
    {"Cor-Ten", 202946},
    {"Cor-Ten oxidiert", 202947},
    {"Edelstahl 1.43", 202948},
    {"Edelstahl 1.43 geschliffen Korn 220-240", 202949},
    {"Edelstahl 1.43 geschliffen Korn 320-400", 202950},
    {"Edelstahl 1.44", 202951},
    {"Edelstahl 1.44 geschliffen Korn 220-240", 202952},
    {"Edelstahl 1.44 geschliffen Korn 320-400", 202953},
    {"Edelstahl poliert 1.44", 202954},
    {"Edelstahl satiniert 1.43", 202955},
    {"Edelstahl Scotch Brite 1.44", 202956},
    {"Messing brüniert", 202957},
    {"Messing natur", 202958},
    {"Stahl bandverzinkt", 202959},
    {"Stahl blank", 202960},
    {"Stahl feuerverzinkt", 202961},
    {"Stahl galvanisch verzinkt / gelb chromatisiert", 202962},
    {"Stahl Zink-Magnesium", 202963},
    {"Grundkörper Weiß", 202964},
    {"Grundkörper Creme", 202965},
    {"Grundkörper Braun", 202966},
    {"Grundkörper Ocker/Lehm", 202967},
    {"Grundkörper Beige", 202968},
    {"Grundkörper Karamell", 202969},
    {"Grundkörper Grau", 202970},
    {"Grundkörper Recyclat", 202971},
    {"Grundkörper Bunt/beliebig", 202972},
    {"Grundkörper Schwarz", 202973},
    {"Grundkörper Sonderrezeptur", 202974},
    {"PT-Steg ohne Schaum", 2111997},
    {"PA-Steg ohne Schaum", 2111998},
    {"PT-Steg mit Schaum", 2111999},
    {"PA-Steg mit Schaum", 2112000},
};
// The position in the table is the stored marking value, 0 to 42. New texts belong at the end: one
// inserted in the middle would give existing records a different meaning.
static_assert(std::size(kMarkingTexts) == 43);

QString KeyText(const TKfmColorEntryKey& k) { return DosShortStringToText(k); }
}  // namespace

void GetVerbundKennzeichnungText(uint8_t marking, QString& text) {
    // Values beyond the table get the text at index 8, "unbekannt". So 9 gives "Aluminium", while
    // 43 or 200 gives "unbekannt".
    const TMarkingText& t =
        marking < std::size(kMarkingTexts) ? kMarkingTexts[marking] : kMarkingTexts[8];
    text = TranslateText(QString::fromUtf8(t.text), 99, t.id);
}

// ---- TKfmColorEntry ------------------------------------------------------------------------

std::function<void(const IEntryWithColorListPtr&, IKfmColorEntryPtr&)> CreateKfmColorEntry =
    [](const IEntryWithColorListPtr& parent, IKfmColorEntryPtr& entry) {
        // The default factory. An entry is attached to its parent before the caller receives it;
        // without a parent it stays on its own.
        entry = std::make_shared<TKfmColorEntry>();
        if (parent) parent->AttachColorEntry(entry);
    };

// Copies the record and takes over the resolver, so the copy finds the same customer entries. It
// is not attached to a parent.
ISubEntryPtr TKfmColorEntry::clone() const {
    auto e = std::make_shared<TKfmColorEntry>();
    e->fRecord = fRecord;
    e->fResolver = fResolver;
    return e;
}

void TKfmColorEntry::assign(const ISubEntryPtr& other) {
    // The other entry must be a colour entry, since the result of the cast is used without a test.
    auto o = SubEntryCast<IKfmColorEntry>(other);
    o->GetRecord(&fRecord);
    // Other implementations of the interface supply only their record, and this entry then keeps
    // the resolver it had.
    if (auto c = std::dynamic_pointer_cast<TKfmColorEntry>(other)) fResolver = c->fResolver;
}

// The stock flag for a customer is not in this record. It is looked up by key, colour, amount id
// and marking, and without a resolver or a matching customer entry the answer is false.
bool TKfmColorEntry::GetIsCustomerStockItem() const {
    if (!fResolver) return false;
    const TCustomerKfmColorEntry* c = fResolver->FindCustomerColorEntry(
        fRecord.key.Bytes(), fRecord.color, fRecord.fromAmountId, fRecord.verbundKennzeichnung);
    return c && c->GetIsStockItem();
}

void TKfmColorEntry::SetIsCustomerStockItem(bool value) {
    if (!fResolver) return;
    // May create a customer entry, even when the value is false. Without a resolver the call has
    // no effect.
    if (TCustomerKfmColorEntry* c = fResolver->FindOrCreateCustomerColorEntry(
            fRecord.key.Bytes(), fRecord.color, fRecord.fromAmountId, fRecord.verbundKennzeichnung))
        c->SetIsStockItem(value);
}

tKFMArtikelKennzeichnung TKfmColorEntry::GetArtikelKennzeichnung() const {
    // An article that is not a stock item reports ak_keineLagerware, whatever the record holds.
    return GetIsStockItem() ? fRecord.artikelKennzeichnung : ak_keineLagerware;
}

void TKfmColorEntry::SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) {
    fRecord.artikelKennzeichnung = value;
    // The option is set together with the marking, so the two agree: ak_keineLagerware switches it
    // on and other values switch it off.
    SetOption(kKfmColorOptionNoStockItem, value == ak_keineLagerware);
}

QString TKfmColorEntry::GetOrderNumber() const { return DosShortStringToText(fRecord.OrderNumber); }

bool TKfmColorEntry::SameKeyText(const IKfmColorEntryPtr& other) const {
    return KeyText(fRecord.key).compare(KeyText(other->GetKey()), Qt::CaseInsensitive) == 0;
}

// The colour kind must match first. Colours with a GUID are then compared by id alone, so a
// different name does not matter; others are compared by name without regard to case.
bool TKfmColorEntry::isSameColorType(const IKfmColorEntryPtr& other) const {
    const t1Oberfl a = fRecord.color, b = other->GetColor();
    if (a.art != b.art) return false;
    if (IsGuidOberfl(a)) return a.Id() == b.Id();
    return DosShortStringToText(a.Bez()).compare(DosShortStringToText(b.Bez()),
                                                 Qt::CaseInsensitive) == 0;
}

bool TKfmColorEntry::isSameFromAmount(const IKfmColorEntryPtr& other) const {
    // A tolerance for floating-point amounts: 10.000001 and 10.000002 count as the same, 10.00 and
    // 10.01 do not.
    return std::fabs(GetFromAmount() - other->GetFromAmount()) < 1e-5;
}
bool TKfmColorEntry::isSameFromAmountId(const IKfmColorEntryPtr& other) const {
    return GetFromAmountId() == other->GetFromAmountId();
}
bool TKfmColorEntry::isSameVerbundKennzeichnung(const IKfmColorEntryPtr& other) const {
    return GetVerbundKennzeichnung() == other->GetVerbundKennzeichnung();
}
bool TKfmColorEntry::isSameGasket(const IKfmColorEntryPtr& other) const {
    return GetGasketGUID() == other->GetGasketGUID();
}
bool TKfmColorEntry::isSameBaseBody(const IKfmColorEntryPtr& other) const {
    return GetBaseBodyGuid() == other->GetBaseBodyGuid();
}

// Identity of an entry within its article: colour, amount id, marking and key. The article key is
// not compared, so entries of different articles can match.
bool TKfmColorEntry::isSamePrimaries(const IKfmColorEntryPtr& other) const {
    return isSameColorType(other) && isSameFromAmountId(other) &&
           isSameVerbundKennzeichnung(other) && SameKeyText(other);
}

// Unlike isSamePrimaries, this compares the amount itself instead of its id and also requires the
// same gasket and base body.
bool TKfmColorEntry::isSameColorConfig(const IKfmColorEntryPtr& other) const {
    return isSameColorType(other) && isSameFromAmount(other) && isSameVerbundKennzeichnung(other) &&
           isSameGasket(other) && isSameBaseBody(other) && SameKeyText(other);
}

// The customer stock flag is looked up through the resolver during the call, so an unchanged
// record can give a different text later.
QString TKfmColorEntry::AsString() const {
    const auto num = [](double v) { return FloatToTextTrimmed(0, 2, false, 0, v); };
    const t1Oberfl c = fRecord.color;
    // Colours with a GUID show their id, others their name, matching what isSameColorType
    // compares.
    const QString colorText =
        IsGuidOberfl(c) ? GUIDToString(c.Id()) : DosShortStringToText(c.Bez());
    QString marking;
    GetVerbundKennzeichnungText(fRecord.verbundKennzeichnung, marking);
    return QStringLiteral("Key: ") + KeyText(fRecord.key) + QStringLiteral(", Color: (") +
           QString::number(c.art) + QStringLiteral(", ") + colorText + QStringLiteral(")") +
           QStringLiteral(", Price: ") + num(GetPrice()) + QStringLiteral(", PackingUnit: ") +
           num(GetPackingUnit()) + QStringLiteral(", fromAmount: ") + num(GetFromAmount()) +
           QStringLiteral(", discountGroup: ") + DosShortStringToText(fRecord.discountGroup) +
           QStringLiteral(", priceOnRequest: ") + BoolToJaNein(GetPriceOnRequest()) +
           QStringLiteral(", isStockItem: ") + BoolToJaNein(GetIsStockItem()) +
           QStringLiteral(", isCustomerStockItem: ") + BoolToJaNein(GetIsCustomerStockItem()) +
           QStringLiteral(", barLength: ") + num(GetBarLength()) +
           QStringLiteral(", OrderNumber: ") + GetOrderNumber() + QStringLiteral(", Gasket: ") +
           marking;
}

// ---- TKfmColorList -------------------------------------------------------------------------

void TKfmColorList::SortEntries() {
    // The amount decides only between entries of equal key and colour, for example 1 before 10
    // before 100. Amounts closer than 1e-5 count as equal, as in isSameFromAmount.
    SortBy([](const IKfmColorEntryPtr& a, const IKfmColorEntryPtr& b) {
        int32_t c = CompareSearchKey(a->GetKey().Bytes(), b->GetKey().Bytes());
        if (c == 0) c = CompareOberflKey(a->GetColor(), b->GetColor());
        if (c == 0) {
            const double x = a->GetFromAmount(), y = b->GetFromAmount();
            c = std::fabs(x - y) < 1e-5 ? 0 : (x < y ? -1 : 1);
        }
        return c;
    });
}

QStringList TKfmColorList::getEntriesAsStringList() const {
    QStringList l;
    for (const IKfmColorEntryPtr& e : *this) l.append(e->AsString());
    return l;
}

// ---- tFileKfmColorEntry --------------------------------------------------------------------

tFileKfmColorEntry::tFileKfmColorEntry(const QString& path,
                                       const std::vector<tStOldFormat>* oldFormats,
                                       const QString& fileName)
    : tFileKfmSubEntry(path, fileName.isEmpty() ? QStringLiteral("KFMC112.DAT") : fileName,
                       int32_t(sizeof(TKfmColorEntryRec))) {
    // A list passed in replaces the built-in old format instead of adding to it; an empty list
    // therefore registers none.
    if (oldFormats) {
        for (const tStOldFormat& f : *oldFormats)
            AddOldFormat(QString::fromUtf8(f.filename.Bytes()), f.rsize,
                         QString::fromUtf8(f.recname.Bytes()), f.bisversion.hauptversion,
                         f.bisversion.nebenversion, f.bisversion.Ausgabe,
                         f.bisversion.Compilierung);
    } else {
        // The older file has records of 167 bytes, and the four numbers are its last version,
        // 11.2.1.23.
        AddOldFormat(QStringLiteral("KFMCOLS.DAT"), 167, QStringLiteral("TKfmColorEntryRec90"), 11,
                     2, 1, 23);
    }
}

void* tFileKfmColorEntry::FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) {
    // The base class is called for its own bookkeeping; its result is not used.
    TSubEntryFile::FindFirstEnt(mainKey, fatalErrorIfNotFound);
    TKfmColorEntryRec search{};
    // The article key is the only specific value. The other fields are zero and the key is "*", so
    // the search does not name a particular colour.
    search.kfmKey = ArticleKey(mainKey);
    search.key = "*";
    void* p = FindEnt(&search, false);
    if (!p && fatalErrorIfNotFound)
        RaiseNotFound(QStringLiteral("Farbeintrag für Kfm-Eintrag "), mainKey);
    // Null with the flag off simply means that the article has no entries; WriteArticleRecords
    // then sorts all new records in.
    return p;
}

tStKey tFileKfmColorEntry::GetKfmKey(const void* record) {
    // The owning article's key, not the entry's own key, which is in the field named key.
    return static_cast<const TKfmColorEntryRec*>(record)->kfmKey;
}

void tFileKfmColorEntry::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const TKfmColorEntryRec*>(record);
    const t1Oberfl color = r->color;
    const int16_t fromAmountId = r->fromAmountId;
    // Article key and entry key together are cut to 67 bytes before the numbers follow, so long
    // keys cannot push these out. Article "A1" with key "B", colour kind 2, amount id 10 and
    // marking 0 gives "A1;B;2;10;0".
    QByteArray k = (r->kfmKey.Bytes() + ';' + r->key.Bytes()).left(67);
    k += ';' + QByteArray::number(color.art) + ';' + QByteArray::number(fromAmountId) + ';' +
         QByteArray::number(r->verbundKennzeichnung);
    key = k.left(255);
}

QString tFileKfmColorEntry::GetEntStr(const void* record) {
    const auto* r = static_cast<const TKfmColorEntryRec*>(record);
    return DosShortStringToText(r->kfmKey) + QStringLiteral(", ") + DosShortStringToText(r->key);
}

void tFileKfmColorEntry::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const TKfmColorEntryRec*>(record);
    // The number shown is the entry's own key; the article key appears only in the description.
    FillEntInfo(info, r->key.View(), r->key.Length(), GetEntStr(record), 0x5100);
}

QString tFileKfmColorEntry::GetItemName() {
    return TranslateText(QStringLiteral("Kfm-Farbe "), 5, 49190);
}

// ---- TKfmColorEntryHandler -----------------------------------------------------------------

IKfmColorEntryPtr TKfmColorEntryHandler::CreateSubEntry(const IEntryWithColorListPtr& aMainEntry) {
    IKfmColorEntryPtr e;
    if (CreateKfmColorEntry) CreateKfmColorEntry(aMainEntry, e);
    // Covers an empty factory as well as one that delivers nothing, so callers always get an
    // entry. This fallback entry is not attached to aMainEntry.
    if (!e) e = std::make_shared<TKfmColorEntry>();
    return e;
}
