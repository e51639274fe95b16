#include "storage/zip/ZipSpan.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include "platform/win/WinFile.h"
#include "storage/zip/ZipUnit.h"

namespace detail {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kSpanSig = 0x08074b50;
constexpr uint32_t kSingleSpanSig = 0x30304b50;  // "PK00": split, but it fit into one part
constexpr int kEndSize = 22;
constexpr int kCentralSize = 46;
constexpr int kLocalSize = 30;

uint16_t U16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<uint16_t>(b.constData() + at);
}
uint32_t U32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}
void Put16(QByteArray& b, qsizetype at, uint16_t v) { qToLittleEndian(v, b.data() + at); }
void Put32(QByteArray& b, qsizetype at, uint32_t v) { qToLittleEndian(v, b.data() + at); }

[[noreturn]] void Fail(const QString& text) { throw EQuorZipError(text); }

QByteArray ReadRange(QFile& f, int64_t at, int64_t length) {
    QByteArray b;
    if (length < 0 || !f.seek(at) || (b = f.read(length)).size() != length)
        Fail(QStringLiteral("Cannot read %1").arg(f.fileName()));
    return b;
}

// The end record at the end of `tail` (the file's last bytes), or -1.
qsizetype FindEnd(const QByteArray& tail) {
    for (qsizetype i = tail.size() - kEndSize; i >= 0; --i)
        if (U32(tail, i) == kEndSig && i + kEndSize + U16(tail, i + 20) == tail.size()) return i;
    return -1;
}

QByteArray Tail(QFile& f) {
    const int64_t size = f.size();
    const int64_t n = std::min<int64_t>(size, kEndSize + 0xFFFF);
    return ReadRange(f, size - n, n);
}

struct TPartWriter {
    QString archive;
    int64_t splitSize;
    QByteArray current;
    int index = 0;
    std::vector<QString> written;

    int64_t Room() const { return splitSize - current.size(); }
    void Save(const QString& name) {
        if (!WinSaveFileAtomic(name, current)) Fail(QStringLiteral("Cannot save %1").arg(name));
        written.push_back(name);
    }
    void NextPart() {
        // Only the last part's name is final before the count is known: z01, z02, ... do not
        // depend on it.
        Save(SpanPartName(archive, index, index + 2));
        current.clear();
        ++index;
    }
    // A header or a record: never across two parts.
    void PutWhole(const QByteArray& b) {
        if (b.size() > Room() && !current.isEmpty()) NextPart();
        current += b;
    }
    void PutSpanned(QFile& f, int64_t from, int64_t to) {
        while (from < to) {
            if (Room() <= 0) NextPart();
            const int64_t n = std::min(Room(), to - from);
            current += ReadRange(f, from, n);
            from += n;
        }
    }
};

}  // namespace

QString SpanPartName(const QString& archive, int index, int count) {
    if (index == count - 1) return archive;
    const qsizetype slash = archive.lastIndexOf(u'/');
    const QString file = archive.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    return archive.left(slash + 1) + (dot > 0 ? file.left(dot) : file) +
           QStringLiteral(".z%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

int SplitArchive(const QString& archive, int64_t splitSize) {
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) Fail(QStringLiteral("Cannot read %1").arg(archive));
    const int64_t wholeSize = f.size();
    if (splitSize <= 0 || wholeSize <= splitSize) return 1;
    const QByteArray tail = Tail(f);
    const qsizetype endAt = FindEnd(tail);
    if (endAt < 0) Fail(QStringLiteral("Not a zip archive: %1").arg(archive));
    const QByteArray end = tail.mid(endAt);
    const uint16_t entries = U16(end, 10);
    const uint32_t cdSize = U32(end, 12), cdOffset = U32(end, 16);
    if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF ||
        (endAt >= 20 && U32(tail, endAt - 20) == kZip64LocatorSig))
        Fail(QStringLiteral("Archives beyond 4 GiB or 65,535 entries are not split: %1")
                 .arg(archive));
    QByteArray cd = ReadRange(f, cdOffset, cdSize);

    struct TEntry {
        qsizetype record;   // offset of its record in the central directory
        uint32_t local;     // its local header in the whole archive
        uint16_t disk = 0;  // where it goes
        uint32_t offset = 0;
    };
    std::vector<TEntry> list;
    for (qsizetype at = 0; at < cd.size();) {
        if (at + kCentralSize > cd.size() || U32(cd, at) != kCentralSig)
            Fail(QStringLiteral("Damaged central directory: %1").arg(archive));
        if (U32(cd, at + 42) == 0xFFFFFFFF || U32(cd, at + 20) == 0xFFFFFFFF)
            Fail(QStringLiteral("Archives beyond 4 GiB are not split: %1").arg(archive));
        list.push_back({at, U32(cd, at + 42)});
        at += kCentralSize + U16(cd, at + 28) + U16(cd, at + 30) + U16(cd, at + 32);
    }
    std::vector<size_t> byOffset(list.size());
    for (size_t i = 0; i < list.size(); ++i) byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(),
              [&](size_t a, size_t b) { return list[a].local < list[b].local; });

    TPartWriter w{archive, splitSize, {}, 0, {}};
    w.current.resize(4);
    Put32(w.current, 0, kSpanSig);
    for (size_t k = 0; k < byOffset.size(); ++k) {
        TEntry& e = list[byOffset[k]];
        const int64_t next = k + 1 < byOffset.size() ? list[byOffset[k + 1]].local : cdOffset;
        const QByteArray fixed = ReadRange(f, e.local, kLocalSize);
        if (U32(fixed, 0) != kLocalSig)
            Fail(QStringLiteral("Damaged local header: %1").arg(archive));
        const int64_t headerEnd = int64_t(e.local) + kLocalSize + U16(fixed, 26) + U16(fixed, 28);
        w.PutWhole(ReadRange(f, e.local, headerEnd - e.local));
        e.disk = uint16_t(w.index);
        e.offset = uint32_t(w.current.size() - (headerEnd - e.local));
        w.PutSpanned(f, headerEnd, next);
    }
    int cdDisk = -1;
    uint32_t cdStart = 0;
    std::vector<int> recordDisk;
    for (const TEntry& e : list) {
        const qsizetype len =
            kCentralSize + U16(cd, e.record + 28) + U16(cd, e.record + 30) + U16(cd, e.record + 32);
        QByteArray record = cd.mid(e.record, len);
        Put16(record, 34, e.disk);
        Put32(record, 42, e.offset);
        w.PutWhole(record);
        if (cdDisk < 0) {
            cdDisk = w.index;
            cdStart = uint32_t(w.current.size() - len);
        }
        recordDisk.push_back(w.index);
    }
    QByteArray newEnd = end;
    if (newEnd.size() > w.Room() && !w.current.isEmpty()) w.NextPart();
    if (cdDisk < 0) {
        cdDisk = w.index;
        cdStart = uint32_t(w.current.size());
    }
    const int last = w.index;
    Put16(newEnd, 4, uint16_t(last));
    Put16(newEnd, 6, uint16_t(cdDisk));
    Put16(newEnd, 8, uint16_t(std::count(recordDisk.begin(), recordDisk.end(), last)));
    Put32(newEnd, 16, cdStart);
    w.current += newEnd;
    f.close();
    w.Save(archive);
    // Parts of an earlier split with more parts would be taken for this archive's.
    for (int k = last;; ++k) {
        const QString stale = SpanPartName(archive, k, k + 2);
        if (!QFile::exists(stale)) break;
        WinDeleteFile(stale);
    }
    return last + 1;
}

bool IsSpannedArchive(const QString& archive) {
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly) || f.size() < kEndSize) return false;
    try {
        QByteArray tail = ReadRange(f, f.size() - kEndSize, kEndSize);
        qsizetype at = FindEnd(tail);
        if (at < 0) {
            tail = Tail(f);
            at = FindEnd(tail);
        }
        return at >= 0 && U16(tail, at + 4) > 0;
    } catch (const EQuorZipError&) {
        return false;
    }
}

QByteArray JoinSpannedArchive(const QString& archive) {
    QFile lastFile(archive);
    if (!lastFile.open(QIODevice::ReadOnly)) Fail(QStringLiteral("Cannot read %1").arg(archive));
    const QByteArray tail = Tail(lastFile);
    const qsizetype endInTail = FindEnd(tail);
    if (endInTail < 0) Fail(QStringLiteral("Not a zip archive: %1").arg(archive));
    const int last = U16(tail, endInTail + 4);
    const int cdDisk = U16(tail, endInTail + 6);
    const uint32_t cdSize = U32(tail, endInTail + 12), cdOffset = U32(tail, endInTail + 16);
    if (cdDisk > last || (endInTail >= 20 && U32(tail, endInTail - 20) == kZip64LocatorSig))
        Fail(QStringLiteral("Split archive not supported: %1").arg(archive));
    const int count = last + 1;

    // Every part is there before anything is read from the entries.
    std::vector<QString> names{size_t(count)};
    std::vector<int64_t> starts(size_t(count) + 1, int64_t(0));
    for (int k = 0; k < count; ++k) {
        names[size_t(k)] = SpanPartName(archive, k, count);
        const QFileInfo fi(names[size_t(k)]);
        if (!fi.isFile())
            Fail(QStringLiteral("Part of the split archive is missing: %1").arg(names[size_t(k)]));
        starts[size_t(k) + 1] = starts[size_t(k)] + fi.size();
    }
    QByteArray joined;
    joined.reserve(qsizetype(starts.back()));
    for (int k = 0; k < count; ++k) {
        QFile part(names[size_t(k)]);
        if (!part.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Cannot read %1").arg(names[size_t(k)]));
        joined += part.readAll();
    }
    if (joined.size() != starts.back()) Fail(QStringLiteral("Cannot read %1").arg(archive));
    // The spanning signature goes: offsets in the joined archive count from its first header.
    int shift = 0;
    if (joined.size() >= 4 && (U32(joined, 0) == kSpanSig || U32(joined, 0) == kSingleSpanSig)) {
        joined.remove(0, 4);
        shift = 4;
    }
    const auto at = [&](int disk, uint32_t offset) {
        return starts[size_t(disk)] + offset - shift;
    };
    const auto partAt = [&](int64_t pos) {
        return int(std::upper_bound(starts.begin(), starts.end(), pos + shift) - starts.begin()) -
               1;
    };
    const auto cutShort = [&](int disk) {
        Fail(QStringLiteral("Part of the split archive is cut short or damaged: %1")
                 .arg(names[size_t(std::clamp(disk, 0, last))]));
    };

    const int64_t endPos = at(last, 0) + int64_t(lastFile.size() - tail.size()) + endInTail;
    const int64_t cdPos = at(cdDisk, cdOffset);
    if (cdPos < 0 || cdPos + cdSize > endPos) cutShort(cdDisk);
    struct TEntry {
        int64_t pos;
        int64_t expectedEnd;
    };
    std::vector<TEntry> entries;
    uint16_t total = 0;
    for (int64_t r = cdPos; r < cdPos + cdSize; ++total) {
        if (r + kCentralSize > cdPos + cdSize || U32(joined, r) != kCentralSig) cutShort(partAt(r));
        const int disk = U16(joined, r + 34);
        const uint32_t local = U32(joined, r + 42);
        const uint32_t compressed = U32(joined, r + 20);
        if (disk > last || compressed == 0xFFFFFFFF || local == 0xFFFFFFFF) cutShort(disk);
        const int64_t pos = at(disk, local);
        if (pos < 0 || pos + kLocalSize > cdPos || U32(joined, pos) != kLocalSig) cutShort(disk);
        int64_t end = pos + kLocalSize + U16(joined, pos + 26) + U16(joined, pos + 28) + compressed;
        if (U16(joined, pos + 6) & 8) {  // a data descriptor follows, with or without signature
            end += (end + 4 <= cdPos && U32(joined, end) == kSpanSig) ? 16 : 12;
        }
        entries.push_back({pos, end});
        Put16(joined, r + 34, 0);
        Put32(joined, r + 42, uint32_t(pos));
        r += kCentralSize + U16(joined, r + 28) + U16(joined, r + 30) + U16(joined, r + 32);
    }
    // Each entry must end where the next begins: a part cut short moves every later byte.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.pos < b.pos; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t next = i + 1 < entries.size() ? entries[i + 1].pos : cdPos;
        if (entries[i].expectedEnd <= next) continue;
        // The shortest part that ends inside the entry is the one cut.
        int cut = partAt(entries[i].pos);
        for (int k = partAt(entries[i].pos); k < partAt(next) && k < last; ++k)
            if (starts[size_t(k) + 1] - starts[size_t(k)] <
                starts[size_t(cut) + 1] - starts[size_t(cut)])
                cut = k;
        cutShort(cut);
    }
    Put16(joined, endPos + 4, 0);
    Put16(joined, endPos + 6, 0);
    Put16(joined, endPos + 8, total);
    Put16(joined, endPos + 10, total);
    Put32(joined, endPos + 16, uint32_t(cdPos));
    return joined;
}

}  // namespace detail
