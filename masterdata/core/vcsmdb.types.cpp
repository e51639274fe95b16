/*
 * Converts between the stored texts of version-control rows and their typed values, and orders and
 * guards access to them. Rows keep their values as texts in a map, and the field accessors pass
 * names through one normalising function, so "Key_" and "KEY" reach the same entry. A history
 * row's key is written in two forms together and read back from the coded one first; the sorted
 * buffer compares rows by that key. A single mutex with a recorded owner thread serialises guarded
 * work across the process, and the time helpers write local time with its offset and read it back
 * as UTC.
 */
#include "masterdata/core/vcsmdb.types.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "foundation/winlog.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// Indexed by the numeric event value, so the order must follow TEventType exactly: index 6 is
// "error" for EVT_Error, index 7 "cad-error" for EVT_CadError. A new event needs its text at the
// same position; too few entries would still compile and leave null pointers at the end.
constexpr std::array<const char*, kEventTypeCount> kEventTexts = {"",
                                                                  "done",
                                                                  "ignore",
                                                                  "confirm-delete",
                                                                  "delete-ok",
                                                                  "commit-delete",
                                                                  "error",
                                                                  "cad-error",
                                                                  "commit-ok",
                                                                  "confirm",
                                                                  "delete-confirmed",
                                                                  "confirmed",
                                                                  "conflicted",
                                                                  "updated",
                                                                  "update2master",
                                                                  "rollback",
                                                                  "update",
                                                                  "update-delete",
                                                                  "commit",
                                                                  "new",
                                                                  "changed",
                                                                  "changedonserver",
                                                                  "locked",
                                                                  "deleted",
                                                                  "committed",
                                                                  "invalid"};

// Accepts ASCII digits only and exactly n of them, so the toInt calls on parts of a checked text
// cannot fail.
bool IsDigits(const QString& s, qsizetype n) {
    if (s.size() != n) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

// A value beyond the table, possible through a cast from a stored number, gives an empty text and
// no read past the end.
QString EventTypeText(TEventType e) {
    return size_t(e) < kEventTexts.size() ? QString::fromLatin1(kEventTexts[size_t(e)]) : QString();
}

TEventType ActionTextToEnum(const QString& text) {
    if (text.isEmpty()) return EVT_None;
    for (int v = 1; v < kEventTypeCount; ++v) {
        // Never compared exactly: this value is recognised by the containment test made one step
        // earlier, at EVT_Error. For "x cad-error: plan" values 1 to 6 do not match exactly, then
        // the contained text at 6 gives EVT_CadError.
        if (v == EVT_CadError) continue;
        if (text == QLatin1String(kEventTexts[size_t(v)])) return TEventType(v);
        if (v == EVT_Error && text.contains(QLatin1String("cad-error"))) return EVT_CadError;
    }
    throw Exception(QStringLiteral("Could not resolve EventType: ") + text);
}

// The name must carry its trailing underscore here, unlike in FieldKey: "stmver_" matches,
// "Stmver" does not.
bool IsVCSIntegerFieldname(const QString& name) {
    for (const char* f :
         {"Recno_", "LocalRev_", "ServerRev_", "Stmver_", "ServerLocalRev_", "Recsize_"})
        if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsVCSByteFieldname(const QString& name) {
    for (const char* f : {"ChangeType_", "ActionEnum_", "StatusEnum_"})
        if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TVCSRecord::FieldKey(const QString& name) {
    // Column names are ASCII: lowered here in one pass, and a name already in its stored form
    // is shared, not copied.
    const qsizetype n = name.size() - (name.endsWith(QLatin1Char('_')) ? 1 : 0);
    const char16_t* in = reinterpret_cast<const char16_t*>(name.constData());
    qsizetype plain = 0;
    while (plain < n && in[plain] < 0x80 && !(in[plain] >= u'A' && in[plain] <= u'Z')) ++plain;
    // Nothing needs lowering, so at most the underscore is cut: "key_" has n = 3 and gives "key",
    // while "_" has n = 0 and gives an empty key.
    if (plain == n) return n == name.size() ? name : name.left(n);
    // Any non-ASCII character sends the whole name through Qt's Unicode lowering, as with "KÄSE_"
    // to "käse". The underscore is removed afterwards because lowering may change the length,
    // which would make n wrong.
    if (std::any_of(in + plain, in + n, [](char16_t c) { return c >= 0x80; })) {
        QString key = name.toLower();
        if (key.endsWith(QLatin1Char('_'))) key.chop(1);
        return key;
    }
    // The buffer starts uninitialised, so the loop must write all n characters. Adding 32 turns an
    // ASCII capital into its small letter; "KeyAlias_" has n = 8 and becomes "keyalias".
    QString key(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i] >= u'A' && in[i] <= u'Z' ? char16_t(in[i] + 32) : in[i];
    return key;
}

void TVCSRecord::ClearFields() {
    if (!fAttrs.isEmpty()) fChanged = true;
    fAttrs.clear();
}

bool TVCSRecord::FieldnameExists(const QString& name) const {
    return fAttrs.contains(FieldKey(name));
}

// An absent field and a field stored as empty both read as empty here; TryGetField or
// FieldnameExists tells them apart.
QString TVCSRecord::GetField(const QString& name) const { return fAttrs.value(FieldKey(name)); }

bool TVCSRecord::TryGetField(const QString& name, QString& value) const {
    const auto it = fAttrs.constFind(FieldKey(name));
    if (it == fAttrs.constEnd()) {
        // The output is emptied on a miss so that a caller reusing the variable does not keep the
        // previous field's value.
        value.clear();
        return false;
    }
    value = it.value();
    return true;
}

// Replaces an existing value under the same normalised name and marks the row changed even if the
// value is equal.
void TVCSRecord::SetField(const QString& name, const QString& value) {
    fAttrs.insert(FieldKey(name), value);
    fChanged = true;
}

// Both forms must be written together. Key() prefers "keymime", so setting "key" alone through
// SetField on a row that has both would leave Key() returning the old key.
void TVCSRecordRec::SetKey(const QString& key) {
    SetField(QStringLiteral("key"), key);
    SetField(QStringLiteral("keymime"), QString::fromLatin1(TextToAnsiBytes(key).toBase64()));
}

QString TVCSRecordRec::Key() const {
    const QString mime = GetField(QStringLiteral("keymime"));
    // Rows without the coded form fall back to the plain text. An empty key also takes this path,
    // since its Base64 text is empty.
    if (mime.isEmpty()) return GetField(QStringLiteral("key"));
    return AnsiBytesToText(QByteArray::fromBase64(mime.toLatin1()));
}

// The integer part of the result counts days and the fraction is the time of day, so the two parts
// can simply be added: "123000" contributes 0.5 + 1/48. A part of the wrong length or with a
// non-digit is left out, and the other still counts.
TDateTime TVCSCommitInfo::GetDateTime() const {
    TDateTime result = 0;
    if (IsDigits(FDate, 8))
        result +=
            EncodeDate(FDate.left(4).toInt(), FDate.mid(4, 2).toInt(), FDate.mid(6, 2).toInt());
    if (IsDigits(fTime, 6))
        result +=
            EncodeTime(fTime.left(2).toInt(), fTime.mid(2, 2).toInt(), fTime.mid(4, 2).toInt(), 0);
    return result;
}

int CompareVCSRecordKeys(const QString& fileA, const QString& keyA, const QString& fileB,
                         const QString& keyB) {
    const int byFile = fileA.compare(fileB, Qt::CaseInsensitive);
    if (byFile != 0) return byFile;
    return keyA.compare(keyB, Qt::CaseSensitive);
}

// Keeps pointers, not copies of the rows, so the rows must outlive their use here. Changing a key
// after filling breaks the order FindKey relies on; fill again in that case. Rows with equal keys
// keep their incoming order.
void TVCSRecordRecBuffer::Fill(const std::vector<TVCSRecordRec*>& rows) {
    fRows = rows;
    std::stable_sort(fRows.begin(), fRows.end(), [this](TVCSRecordRec* a, TVCSRecordRec* b) {
        return CompareVCSRecordKeys(fStammfilename, a->Key(), fStammfilename, b->Key()) < 0;
    });
    fValid = true;
}

// With the keys A, C, Tür, a, b, looking for "a" tests position 2 ("Tür", smaller), then position
// 3 and returns 3. An empty buffer starts with hi = -1 and returns -1 at once. Among equal keys it
// returns whichever the halving meets first.
int TVCSRecordRecBuffer::FindKey(const QString& key) const {
    int lo = 0, hi = int(fRows.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c =
            CompareVCSRecordKeys(fStammfilename, fRows[size_t(mid)]->Key(), fStammfilename, key);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

QString VCSShownUserName(const QString& user) {
    const qsizetype at = user.indexOf(QLatin1Char('@'));
    // The test is > 0 and not >= 0, so "@x" stays whole instead of becoming an empty name.
    return at > 0 ? user.left(at) : user;
}

QString VCSChangeInfo(const QString& date, const QString& time, const QString& user) {
    return date + QLatin1Char(' ') + time + QStringLiteral(", ") + VCSShownUserName(user);
}

namespace {

std::mutex gSemaphore;
// Atomic because it is read before the mutex is taken. A thread can find its own id here only if
// it stored it itself, so a concurrent change by another thread cannot give a false match.
std::atomic<std::thread::id> gSemaphoreOwner{};

QString ThreadText() {
    std::ostringstream s;
    s << std::this_thread::get_id();
    return QString::fromStdString(s.str());
}

}  // namespace

TVCSMDBSemaphore::TVCSMDBSemaphore(const QString& tx, const QString& file) : fTx(tx), fFile(file) {
    // The lines are made only for a log window that takes them: every database step passes.
    const bool log = LogWindowFound();
    const QString text = log ? QStringLiteral("VCSMDBSemaphoreEnter ") + tx + QLatin1Char(' ') +
                                   file + QStringLiteral(" ThreadID=") + ThreadText()
                             : QString();
    // Locking a std::mutex twice from one thread is undefined behaviour, so the nested guard
    // returns with fEntered still false and leaves the release to the outer guard.
    if (gSemaphoreOwner.load() == std::this_thread::get_id()) {
        if (log) SendLogLine(text + QStringLiteral(" already held by this thread"), 61);
        return;
    }
    if (log) SendLogLine(text + QStringLiteral(" Trying to Enter..."), 61);
    gSemaphore.lock();
    // Stored only once the lock is held; otherwise a waiting thread would overwrite the real
    // holder's id.
    gSemaphoreOwner.store(std::this_thread::get_id());
    fEntered = true;
    if (log) SendLogLine(text + QStringLiteral(" ENTERED"), 61);
}

TVCSMDBSemaphore::~TVCSMDBSemaphore() {
    if (!fEntered) return;
    // The owner is cleared before unlocking. After the unlock another thread may already have
    // stored its id, and clearing then would erase it.
    gSemaphoreOwner.store(std::thread::id());
    gSemaphore.unlock();
    // Logged after the release, so other threads do not wait while the line is built and sent.
    if (LogWindowFound())
        SendLogLine(QStringLiteral("VCSMDBSemaphoreLeave ") + fTx + QLatin1Char(' ') + fFile +
                        QStringLiteral(" ThreadID=") + ThreadText() + QStringLiteral(" LEFT"),
                    61);
}

QString VCSIso8601Now() {
    const QDateTime now = QDateTime::currentDateTime();
    // Offset and text come from the same reading of the clock, so they agree even around a
    // daylight-saving change.
    const int offset = now.offsetFromUtc();
    QString text = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (offset == 0) return text + QLatin1Char('Z');
    // The sign is written separately, so hours and minutes are taken from the absolute offset:
    // -12600 seconds gives 210 minutes and "-03:30".
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A text without an offset is taken by Qt as local time and converted as such. With "+02:00",
// 10:00 becomes 08:00.
TDateTime VCSIso8601ToUtc(const QString& text) {
    const QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid()) return 0;
    const QDateTime utc = t.toUTC();
    const QDate d = utc.date();
    const QTime tm = utc.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(),
                          tm.msec());
}
