/*
 * Cuts a finished zip archive into numbered parts and reads such parts back as one seekable
 * stream. Splitting copies the entries in the order of their data, then rewrites the part numbers
 * and offsets in the central directory and end record; the part under the archive's own name is
 * saved last. Opening goes the other way: it finds the parts through the end record, checks the
 * entries, and lays a rewritten directory and end record over the raw bytes, so that a reader sees
 * an unsplit archive.
 */
#include "storage/zip/ZipSpan.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/win/WinFile.h"
#include "storage/zip/ZipUnit.h"

namespace detail {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
// Opens the first part of a split archive, and is also the optional signature of a data
// descriptor.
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
    // A signature counts only if the comment length behind it reaches exactly the end of the file:
    // in a 100-byte tail with a 10-byte comment the record is at 68, as 68 + 22 + 10 = 100.
    for (qsizetype i = tail.size() - kEndSize; i >= 0; --i)
        if (U32(tail, i) == kEndSig && i + kEndSize + U16(tail, i + 20) == tail.size()) return i;
    return -1;
}

QByteArray Tail(QFile& f) {
    const int64_t size = f.size();
    const int64_t n = std::min<int64_t>(size, kEndSize + 0xFFFF);
    return ReadRange(f, size - n, n);
}

// Collects one part in memory. index is the part being filled, so after PutWhole it tells where
// the piece went.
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
        // A piece larger than splitSize still goes into an empty part and makes it exceed the
        // limit, after which Room() is negative.
        if (b.size() > Room() && !current.isEmpty()) NextPart();
        current += b;
    }
    void PutSpanned(QFile& f, int64_t from, int64_t to) {
        // Fills each part to the last byte. With splitSize 1000, 900 bytes already there and 2300
        // to copy, the pieces are 100, 1000, 1000 and 200.
        while (from < to) {
            if (Room() <= 0) NextPart();
            const int64_t n = std::min(Room(), to - from);
            current += ReadRange(f, from, n);
            from += n;
        }
    }
};

}  // namespace

// The last part bears the archive's own name: a/b.zip in three parts is a/b.z01, a/b.z02, a/b.zip.
// Two digits are a minimum, so index 99 gives .z100.
QString SpanPartName(const QString& archive, int index, int count) {
    if (index == count - 1) return archive;
    const qsizetype slash = archive.lastIndexOf(u'/');
    const QString file = archive.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    return archive.left(slash + 1) + (dot > 0 ? file.left(dot) : file) +
           QStringLiteral(".z%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// Returns the number of parts; 1 means the archive was left as it is. The original is replaced
// after all numbered parts are saved, so a failure before that leaves it intact.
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
    // All-ones fields or a locator in the 20 bytes before the end record mark Zip64, whose
    // additional records are not rewritten here.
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
    // The directory may list entries in another order than their data. Copying needs offset order,
    // because an entry ends where the next one starts; list keeps the directory order for the
    // records.
    std::vector<size_t> byOffset(list.size());
    for (size_t i = 0; i < list.size(); ++i) byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(),
              [&](size_t a, size_t b) { return list[a].local < list[b].local; });

    TPartWriter w{archive, splitSize, {}, 0, {}};
    // The signature counts in the offsets of the first part, so an entry written right behind it
    // gets offset 4.
    w.current.resize(4);
    Put32(w.current, 0, kSpanSig);
    for (size_t k = 0; k < byOffset.size(); ++k) {
        TEntry& e = list[byOffset[k]];
        // Copying up to the next header, or to the central directory after the last entry, takes a
        // data descriptor along without parsing it.
        const int64_t next = k + 1 < byOffset.size() ? list[byOffset[k + 1]].local : cdOffset;
        const QByteArray fixed = ReadRange(f, e.local, kLocalSize);
        if (U32(fixed, 0) != kLocalSig)
            Fail(QStringLiteral("Damaged local header: %1").arg(archive));
        const int64_t headerEnd = int64_t(e.local) + kLocalSize + U16(fixed, 26) + U16(fixed, 28);
        w.PutWhole(ReadRange(f, e.local, headerEnd - e.local));
        // Must follow PutWhole, which may have started a new part. With splitSize 1000, 980 bytes
        // in part 0 and a 40-byte header, part 0 is saved and the entry gets disk 1, offset 0.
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
        // The directory starts where its first record really landed, which is known only after
        // PutWhole.
        if (cdDisk < 0) {
            cdDisk = w.index;
            cdStart = uint32_t(w.current.size() - len);
        }
        recordDisk.push_back(w.index);
    }
    QByteArray newEnd = end;
    if (newEnd.size() > w.Room() && !w.current.isEmpty()) w.NextPart();
    // Without entries, the empty directory is given the position of the end record.
    if (cdDisk < 0) {
        cdDisk = w.index;
        cdStart = uint32_t(w.current.size());
    }
    const int last = w.index;
    // The fields set are this part's number, the directory's first part, the records in this part
    // and the directory's offset. Total count and directory size stay valid, since records keep
    // their lengths.
    Put16(newEnd, 4, uint16_t(last));
    Put16(newEnd, 6, uint16_t(cdDisk));
    Put16(newEnd, 8, uint16_t(std::count(recordDisk.begin(), recordDisk.end(), last)));
    Put32(newEnd, 16, cdStart);
    w.current += newEnd;
    f.close();
    w.Save(archive);
    // Parts of an earlier split with more parts would be taken for this archive's.
    for (int k = last;; ++k) {
        // With last = 2 the new parts are z01, z02 and the archive itself, so the search starts at
        // z03 and stops at the first missing number.
        const QString stale = SpanPartName(archive, k, k + 2);
        if (!QFile::exists(stale)) break;
        WinDeleteFile(stale);
    }
    return last + 1;
}

// Goes by the part number in the end record: a split that fit into one part has 0 and gives false,
// as does a file that cannot be read.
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

namespace {

// The parts read as one archive: every byte from its part file, read when asked for, except the
// central directory and the end record, which are kept rewritten for offsets from the start.
class TSpannedArchiveStream final : public TStream {
public:
    std::vector<QString> names;
    // Parts of 1000 and 600 bytes give 0, 1000, 1600. With shift 4 the stream has 1596 bytes, and
    // position 996 is byte 0 of the second part.
    std::vector<int64_t> starts;  // of each part in the parts' bytes, then their total
    int shift = 0;                // the spanning signature left out at the start
    struct TOverlay {
        int64_t pos;
        QByteArray bytes;
    };
    std::vector<TOverlay> overlays;  // in the order of their positions, not overlapping

    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<char*>(buffer);
        int64_t done = 0;
        while (done < count && fPos < Size()) {
            int64_t n = std::min(count - done, Size() - fPos);
            const TOverlay* over = nullptr;
            // An overlay further on limits the piece, so that raw bytes are not returned in its
            // place. The early break relies on the sorted order.
            for (const TOverlay& o : overlays) {
                if (fPos >= o.pos && fPos < o.pos + o.bytes.size()) {
                    over = &o;
                    break;
                }
                if (o.pos > fPos) {
                    n = std::min(n, o.pos - fPos);
                    break;
                }
            }
            if (over) {
                n = std::min<int64_t>(n, over->pos + over->bytes.size() - fPos);
                std::memcpy(out + done, over->bytes.constData() + (fPos - over->pos), size_t(n));
            } else {
                n = ReadParts(fPos, out + done, n);
                // An unreadable part ends the call with the bytes obtained so far, without an
                // exception.
                if (n <= 0) break;
            }
            done += n;
            fPos += n;
        }
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                             : origin == TSeekOrigin::soCurrent ? fPos
                                                                : Size();
        fPos = std::max<int64_t>(0, base + offset);
        return fPos;
    }
    int64_t Size() override { return starts.back() - shift; }

    // Bytes of the parts from pos on (positions without the signature), at most up to the end
    // of the part holding pos; 0 when that part cannot be read.
    int64_t ReadParts(int64_t pos, char* out, int64_t count) {
        const int64_t at = pos + shift;
        const int k = PartAt(at);
        if (k < 0 || k >= int(names.size())) return 0;
        // One part is open at a time and stays open between calls. After a failed open fOpenPart
        // is -1, so the next call tries again.
        if (k != fOpenPart) {
            fFile.close();
            fFile.setFileName(names[size_t(k)]);
            fOpenPart = fFile.open(QIODevice::ReadOnly) ? k : -1;
            if (fOpenPart < 0) return 0;
        }
        count = std::min(count, starts[size_t(k) + 1] - at);
        if (!fFile.seek(at - starts[size_t(k)])) return 0;
        return std::max<int64_t>(0, fFile.read(out, count));
    }
    // Exactly length bytes at pos, across parts; EQuorZipError naming the archive otherwise.
    QByteArray ReadAt(int64_t pos, int64_t length, const QString& archive) {
        // Neither moves fPos nor looks at the overlays, which are added only after
        // OpenSpannedArchive has checked the parts.
        QByteArray b(qsizetype(std::max<int64_t>(0, length)), Qt::Uninitialized);
        int64_t done = 0;
        while (done < length) {
            const int64_t n = ReadParts(pos + done, b.data() + done, length - done);
            if (n <= 0) Fail(QStringLiteral("Cannot read %1").arg(archive));
            done += n;
        }
        return b;
    }
    int PartAt(int64_t at) const {
        // With starts 0, 1000, 1000, 1600, position 1000 gives 2 and so passes over the empty part
        // 1. Positions before the start give -1, those from the total on names.size(); ReadParts
        // rejects both.
        return int(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    }

private:
    int64_t fPos = 0;
    QFile fFile;
    int fOpenPart = -1;
};

}  // namespace

std::unique_ptr<TStream> OpenSpannedArchive(const QString& archive) {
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
    auto s = std::make_unique<TSpannedArchiveStream>();
    s->names.resize(size_t(count));
    s->starts.assign(size_t(count) + 1, int64_t(0));
    for (int k = 0; k < count; ++k) {
        s->names[size_t(k)] = SpanPartName(archive, k, count);
        const QFileInfo fi(s->names[size_t(k)]);
        if (!fi.isFile())
            Fail(QStringLiteral("Part of the split archive is missing: %1")
                     .arg(s->names[size_t(k)]));
        s->starts[size_t(k) + 1] = s->starts[size_t(k)] + fi.size();
    }
    const auto& names = s->names;
    const auto& starts = s->starts;
    const auto readAt = [&](int64_t pos, int64_t length) {
        return s->ReadAt(pos, length, archive);
    };
    // The spanning signature goes: offsets in the archive read count from its first header.
    if (starts.back() >= 4) {
        // Has to be read while shift is still 0, since afterwards position 0 lies behind the
        // signature.
        const QByteArray sig = readAt(0, 4);
        if (U32(sig, 0) == kSpanSig || U32(sig, 0) == kSingleSpanSig) s->shift = 4;
    }
    const int shift = s->shift;
    // Turns an offset within a part into a stream position: a part starting at 1000, offset 50 and
    // shift 4 give 1046. disk must not exceed last, which is tested before each call.
    const auto at = [&](int disk, uint32_t offset) {
        return starts[size_t(disk)] + offset - shift;
    };
    const auto partAt = [&](int64_t pos) { return s->PartAt(pos + shift); };
    // Throws in every case. disk may come from a damaged record, so it is clamped before it
    // selects a name.
    const auto cutShort = [&](int disk) {
        Fail(QStringLiteral("Part of the split archive is cut short or damaged: %1")
                 .arg(names[size_t(std::clamp(disk, 0, last))]));
    };

    const int64_t endPos = at(last, 0) + int64_t(lastFile.size() - tail.size()) + endInTail;
    const int64_t cdPos = at(cdDisk, cdOffset);
    if (cdPos < 0 || cdPos + cdSize > endPos) cutShort(cdDisk);
    QByteArray cd = readAt(cdPos, cdSize);
    struct TEntry {
        int64_t pos;
        int64_t expectedEnd;
    };
    std::vector<TEntry> entries;
    uint16_t total = 0;
    for (qsizetype r = 0; r < cd.size(); ++total) {
        if (r + kCentralSize > cd.size() || U32(cd, r) != kCentralSig) cutShort(partAt(cdPos + r));
        const int disk = U16(cd, r + 34);
        const uint32_t local = U32(cd, r + 42);
        const uint32_t compressed = U32(cd, r + 20);
        if (disk > last || compressed == 0xFFFFFFFF || local == 0xFFFFFFFF) cutShort(disk);
        const int64_t pos = at(disk, local);
        if (pos < 0 || pos + kLocalSize > cdPos) cutShort(disk);
        const QByteArray header = readAt(pos, kLocalSize);
        if (U32(header, 0) != kLocalSig) cutShort(disk);
        // The compressed size comes from the central directory, because the local header may hold
        // zero when a data descriptor follows.
        int64_t end = pos + kLocalSize + U16(header, 26) + U16(header, 28) + compressed;
        if (U16(header, 6) & 8) {  // a data descriptor follows, with or without signature
            // A CRC and two sizes take 12 bytes, with the signature 16: data ending at 500 puts
            // the entry's end at 512 or 516.
            end += (end + 4 <= cdPos && U32(readAt(end, 4), 0) == kSpanSig) ? 16 : 12;
        }
        entries.push_back({pos, end});
        // The entry now lies on disk 0 at its offset in the joined stream. The length fields used
        // to step on are not touched.
        Put16(cd, r + 34, 0);
        Put32(cd, r + 42, uint32_t(pos));
        r += kCentralSize + U16(cd, r + 28) + U16(cd, r + 30) + U16(cd, r + 32);
    }
    // Each entry must end where the next begins: a part cut short moves every later byte.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.pos < b.pos; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t next = i + 1 < entries.size() ? entries[i + 1].pos : cdPos;
        // A gap before the next entry is accepted, an overlap is not: an entry expected to end at
        // 900 with the next one found at 850 means that bytes are missing.
        if (entries[i].expectedEnd <= next) continue;
        // The shortest part that ends inside the entry is the one cut.
        int cut = partAt(entries[i].pos);
        // The last part is not compared, since it is normally shorter than the others anyway.
        for (int k = partAt(entries[i].pos); k < partAt(next) && k < last; ++k)
            if (starts[size_t(k) + 1] - starts[size_t(k)] <
                starts[size_t(cut) + 1] - starts[size_t(cut)])
                cut = k;
        cutShort(cut);
    }
    QByteArray end = tail.mid(endInTail);
    // Describes a single-part archive from here on. The directory size at 12 stays, as the
    // rewritten directory is equally long.
    Put16(end, 4, 0);
    Put16(end, 6, 0);
    Put16(end, 8, total);
    Put16(end, 10, total);
    Put32(end, 16, uint32_t(cdPos));
    // Added in ascending order, as Read needs. Both are as long as the bytes they hide, so no
    // other position shifts.
    s->overlays.push_back({cdPos, std::move(cd)});
    s->overlays.push_back({endPos, std::move(end)});
    return s;
}

}  // namespace detail
