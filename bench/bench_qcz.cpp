// The zipped CAD archive, each measure beside the peer a user would pick instead:
// - 1M FileGUID lookups (number and sub item) through the archive object on a 100k-entry
//   index, beside std::unordered_map::find with the keys built beforehand and the answer read
//   in place, and beside the peer doing what the archive's callers ask: the key built from the
//   number and sub item per look-up, and the FileGUID handed out as a QString (a reference
//   count written per answer); the index alone, without the archive's lock and resource;
//   each with the query numbers read from 256-byte strings and from compact ones;
// - drawings read through the archive's stream cache, all hits (50 drawings) and all misses
//   (100 drawings in turn, so first-in-first-out always evicts), beside zlib inflating the
//   same entries' deflated bytes held in memory;
// - loading a 100k-entry "Index.Xml", beside libxml2's text reader over the same bytes doing
//   the same work per element (attributes, FileGUID checked, Mime decoded, lookup key, a map
//   entry keeping the texts as QStrings);
// - 1,000 adds each followed by a read of what was added, then Close, beside one
//   "zip -u -P" of the same 1,000 files into a copy of the same archive.
// karvell-libs: cad_files storage_zip storage_xml storage_files foundation platform_win
// platform_rtl PkgConfig::LIBXML2 ZLIB::ZLIB
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cctype>
#include <charconv>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSize.h"
#include "cad/files/QuorCadZip.IndexXml.h"
#include "cad/files/QuorCadZip.h"
#include "storage/zip/ZipUnit.h"

namespace {

const int kIndexEntries = benchsize::Size(100000, 1000);
const int kLookups = benchsize::Size(1000000, 1000);
constexpr int kCached = 50;
constexpr int kMissCycle = 100;
const int kAdds = benchsize::Size(1000, 10);

QString Guid(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(); }
QByteArray Number(int i) { return "A" + QByteArray::number(i / 4); }
int SubItem(int i) { return i % 4 == 0 ? -1 : i % 4; }

// A drawing-like block: repeated records with varying numbers, so deflate has work.
QByteArray Drawing(int seed) {
    QByteArray bytes;
    std::mt19937 rng{uint32_t(seed)};
    while (bytes.size() < 4000) {
        bytes.append("ENT\x01\x00", 5);
        const uint32_t v = rng();
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        bytes.append(QByteArray(12, char(seed % 7)));
    }
    return bytes;
}

struct TIndexFixture {
    QTemporaryDir dir;
    QString file;
    QByteArray indexXml;  // the saved index, UTF-16LE
    std::vector<TShortString> numbers;
    std::vector<ShortString<15>> shortNumbers;  // the same numbers in 16 bytes each
    std::vector<int> subItems;
    std::vector<int> queries;

    TIndexFixture() {
        file = dir.path() + QStringLiteral("/index.QCZ");
        tQuorCadZipFile qcz(1, file, false, nullptr);
        TMemoryStream s(Drawing(0));
        qcz.AddEntry(TShortString("SHARED"), Guid(0), &s);
        for (int i = 0; i < kIndexEntries; ++i)
            qcz.AddEntryRef(TShortString(Number(i)), SubItem(i), Guid(i % 1000));
        qcz.Close();
        TIndexXmlDb db;
        for (int i = 0; i < kIndexEntries; ++i) {
            auto e = std::make_unique<TIndexXmlDbEntry>(
                TShortString(Number(i)), Guid(i % 1000),
                TIndexXmlDbEntry::GenerateMime(TShortString(Number(i))));
            e->subIndex = SubItem(i);
            db.Add(std::move(e));
        }
        TMemoryStream x;
        db.SaveToXml(x);
        indexXml = x.Bytes();
        for (int i = 0; i < kIndexEntries; ++i) {
            numbers.emplace_back(Number(i));
            shortNumbers.emplace_back(Number(i));
            subItems.push_back(SubItem(i));
        }
        std::mt19937 rng(42);
        for (int i = 0; i < kLookups; ++i) queries.push_back(int(rng() % kIndexEntries));
    }
};

TIndexFixture& IndexFixture() {
    static TIndexFixture f;
    return f;
}

// The number of a query as a look-up gets it: straight from the 256-byte strings (25.6 MB
// read at random, a miss of their own per look-up), or, compact, copied from 16-byte ones into
// one string in cache, as a caller with the article at hand passes it.
class TQueryNumbers {
public:
    TQueryNumbers(const TIndexFixture& f, bool compact) : f(f), compact(compact) {}
    const TShortString& operator[](int q) {
        if (!compact) return f.numbers[size_t(q)];
        scratch = f.shortNumbers[size_t(q)].View();
        return scratch;
    }

private:
    const TIndexFixture& f;
    const bool compact;
    TShortString scratch;
};

void BM_GetEntryFileGuid(benchmark::State& state, bool compact) {
    TIndexFixture& f = IndexFixture();
    TQueryNumbers numbers(f, compact);
    tQuorCadZipFile qcz(1, f.file, false, nullptr);
    if (qcz.GetEntryFileGuid(f.numbers[0], f.subItems[0]).isEmpty())
        state.SkipWithError("index not read");
    for (auto _ : state) {
        int64_t found = 0;
        for (int q : f.queries) found += qcz.GetEntryFileGuid(numbers[q], f.subItems[q]).size();
        if (found != int64_t(kLookups) * 32) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_UnorderedMapFind(benchmark::State& state) {
    TIndexFixture& f = IndexFixture();
    std::unordered_map<std::string, std::string> map;
    std::vector<std::string> keys;
    for (int i = 0; i < kIndexEntries; ++i) {
        std::string key = Number(i).toStdString();
        if (SubItem(i) != -1) key += "_SI" + std::to_string(SubItem(i));
        map.emplace(key, Guid(i % 1000).toStdString());
        keys.push_back(std::move(key));
    }
    for (auto _ : state) {
        int64_t found = 0;
        for (int q : f.queries) {
            const auto it = map.find(keys[size_t(q)]);
            if (it != map.end()) found += int64_t(it->second.size());
        }
        if (found != int64_t(kLookups) * 32) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The key text as the index builds it for a number and a sub item.
void PlainKey(std::string& key, const TShortString& number, int subItem) {
    key.assign(number.View().data(), size_t(number.View().size()));
    if (subItem != -1) {
        char digits[16];
        key += "_SI";
        key.append(digits,
                   size_t(std::to_chars(digits, digits + sizeof digits, subItem).ptr - digits));
    }
}

void BM_UnorderedMapFindQString(benchmark::State& state, bool compact) {
    TIndexFixture& f = IndexFixture();
    TQueryNumbers numbers(f, compact);
    std::unordered_map<std::string, QString> map;
    std::string key;
    for (int i = 0; i < kIndexEntries; ++i) {
        PlainKey(key, f.numbers[size_t(i)], f.subItems[size_t(i)]);
        map.emplace(key, Guid(i % 1000));
    }
    const auto find = [&](const TShortString& number, int subItem) {
        PlainKey(key, number, subItem);
        const auto it = map.find(key);
        return it == map.end() ? QString() : it->second;
    };
    for (auto _ : state) {
        int64_t found = 0;
        for (int q : f.queries) found += find(numbers[q], f.subItems[q]).size();
        if (found != int64_t(kLookups) * 32) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_IndexFileGuid(benchmark::State& state, bool compact) {
    TIndexFixture& f = IndexFixture();
    TQueryNumbers numbers(f, compact);
    TMemoryStream s(f.indexXml);
    TIndexXmlDb db;
    db.LoadFromXml(s);
    for (auto _ : state) {
        int64_t found = 0;
        for (int q : f.queries)
            found += db.FileGuid(TIndexXmlDb::Key(numbers[q], f.subItems[q])).size();
        if (found != int64_t(kLookups) * 32) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

struct TCacheFixture {
    QTemporaryDir dir;
    QString file;
    std::vector<QByteArray> deflated;  // raw deflate of each drawing, as the zip holds it
    std::vector<uLong> sizes;

    TCacheFixture() {
        file = dir.path() + QStringLiteral("/cache.QCZ");
        tQuorCadZipFile qcz(1, file, false, nullptr);
        for (int i = 0; i < kMissCycle; ++i) {
            const QByteArray d = Drawing(i);
            TMemoryStream s(d);
            qcz.AddEntry(TShortString(Number(i * 4)), Guid(i), &s);
            z_stream z{};
            deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            QByteArray out(int(deflateBound(&z, uLong(d.size()))), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
            z.avail_in = uInt(d.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, Z_FINISH);
            out.resize(qsizetype(z.total_out));
            deflateEnd(&z);
            deflated.push_back(out);
            sizes.push_back(uLong(d.size()));
        }
        qcz.Close();
    }
};

TCacheFixture& CacheFixture() {
    static TCacheFixture f;
    return f;
}

void ArchiveReads(benchmark::State& state, int distinct) {
    TCacheFixture& f = CacheFixture();
    tQuorCadZipFile qcz(1, f.file, false, nullptr);
    std::vector<QString> guids;
    for (int i = 0; i < distinct; ++i) guids.push_back(Guid(i));
    for (const QString& g : guids) (void)qcz.GetEntryStreamForGuid(TShortString(), g);
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const QString& g : guids)
            if (auto s = qcz.GetEntryStreamForGuid(TShortString(), g)) bytes += s->Size();
        if (bytes == 0) state.SkipWithError("drawings missing");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * distinct);
}

void BM_CacheHits(benchmark::State& state) { ArchiveReads(state, kCached); }
void BM_CacheMisses(benchmark::State& state) { ArchiveReads(state, kMissCycle); }

void Inflate(benchmark::State& state, int distinct) {
    TCacheFixture& f = CacheFixture();
    std::vector<char> out;
    for (auto _ : state) {
        int64_t bytes = 0;
        for (int i = 0; i < distinct; ++i) {
            out.resize(f.sizes[size_t(i)]);
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.deflated[size_t(i)].data()));
            z.avail_in = uInt(f.deflated[size_t(i)].size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            if (inflate(&z, Z_FINISH) == Z_STREAM_END) bytes += int64_t(z.total_out);
            inflateEnd(&z);
        }
        if (bytes == 0) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * distinct);
}

void BM_InflateHitSet(benchmark::State& state) { Inflate(state, kCached); }
void BM_InflateMissSet(benchmark::State& state) { Inflate(state, kMissCycle); }

void BM_LoadIndex(benchmark::State& state) {
    TIndexFixture& f = IndexFixture();
    for (auto _ : state) {
        TMemoryStream s(f.indexXml);
        TIndexXmlDb db;
        db.LoadFromXml(s);
        if (db.Count() != kIndexEntries) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(db.Count());
    }
    state.SetItemsProcessed(state.iterations() * kIndexEntries);
}

std::string DecodeBase64(const char* text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char* p = text; *p; ++p) {
        const size_t v = alphabet.find(*p);
        if (v == std::string::npos) continue;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// What ours keeps of an entry: its number (the decoded bytes), FileGUID and Mime as the
// program's texts, and the sub index.
struct TPlainEntry {
    std::string number;
    QString guid, mime;
    int subIndex = -1;
};

// A FileGUID names a zip entry and a file: 32 hexadecimal digits, as ours checks.
bool IsHexName(const char* text) {
    int n = 0;
    for (; text[n]; ++n)
        if (!std::isxdigit(static_cast<unsigned char>(text[n]))) return false;
    return n == 32;
}

void BM_LibXml2Reader(benchmark::State& state) {
    TIndexFixture& f = IndexFixture();
    for (auto _ : state) {
        std::unordered_map<std::string, TPlainEntry> map;
        xmlTextReaderPtr reader = xmlReaderForMemory(f.indexXml.constData(), int(f.indexXml.size()),
                                                     nullptr, nullptr, XML_PARSE_NONET);
        while (xmlTextReaderRead(reader) == 1) {
            if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
            if (xmlStrcasecmp(xmlTextReaderConstLocalName(reader), BAD_CAST "Entry") != 0) continue;
            TPlainEntry e;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                const xmlChar* name = xmlTextReaderConstName(reader);
                const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
                if (xmlStrcasecmp(name, BAD_CAST "FileGUID") == 0) {
                    if (!IsHexName(value)) break;
                    e.guid = QString::fromUtf8(value);
                } else if (xmlStrcasecmp(name, BAD_CAST "Mime") == 0) {
                    e.mime = QString::fromUtf8(value);
                    e.number = DecodeBase64(value);
                } else if (xmlStrcasecmp(name, BAD_CAST "SubIndex") == 0) {
                    e.subIndex = std::atoi(value);
                }
            }
            if (e.guid.isEmpty() || e.mime.isEmpty()) continue;
            std::string key = e.number;
            if (e.subIndex != -1) key += "_SI" + std::to_string(e.subIndex);
            map.insert_or_assign(std::move(key), std::move(e));
        }
        xmlFreeTextReader(reader);
        if (map.size() != size_t(kIndexEntries)) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kIndexEntries);
}

struct TAddFixture {
    QTemporaryDir dir;
    QString base;
    QString filesDir;
    QStringList names;

    TAddFixture() {
        base = dir.path() + QStringLiteral("/base.QCZ");
        tQuorCadZipFile qcz(1, base, false, nullptr);
        for (int i = 0; i < kAdds; ++i) {
            TMemoryStream s(Drawing(i));
            qcz.AddEntry(TShortString(Number(i * 4)), Guid(i), &s);
        }
        qcz.Close();
        filesDir = dir.path() + QStringLiteral("/files");
        QDir().mkpath(filesDir);
        for (int i = 0; i < kAdds; ++i) {
            names << Guid(kAdds + i);
            QFile out(filesDir + u'/' + names.last());
            out.open(QIODevice::WriteOnly);
            out.write(Drawing(kAdds + i));
        }
    }
};

TAddFixture& AddFixture() {
    static TAddFixture f;
    return f;
}

void BM_InterleavedAddsAndReads(benchmark::State& state) {
    TAddFixture& f = AddFixture();
    const QString target = f.dir.path() + QStringLiteral("/ours.QCZ");
    std::vector<QByteArray> drawings;
    for (int i = 0; i < kAdds; ++i) drawings.push_back(Drawing(kAdds + i));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::copy(f.base, target);
        state.ResumeTiming();
        tQuorCadZipFile qcz(1, target, false, nullptr);
        int64_t read = 0;
        for (int i = 0; i < kAdds; ++i) {
            const TShortString number(Number((kAdds + i) * 4));
            TMemoryStream s(drawings[size_t(i)]);
            qcz.AddEntry(number, Guid(kAdds + i), &s);
            if (auto back = qcz.GetEntryStream(number)) read += back->Size();
        }
        qcz.Close();
        if (read == 0) state.SkipWithError("reads failed");
    }
    state.SetItemsProcessed(state.iterations() * kAdds);
}

void BM_InfoZipUpdate(benchmark::State& state) {
    TAddFixture& f = AddFixture();
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip missing");
        return;
    }
    const QString target = f.dir.path() + QStringLiteral("/peer.QCZ");
    QStringList args{QStringLiteral("-u"), QStringLiteral("-q"), QStringLiteral("-P"),
                     FrameworkArchivePassword(), target};
    args << f.names;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::copy(f.base, target);
        state.ResumeTiming();
        QProcess p;
        p.setWorkingDirectory(f.filesDir);
        p.start(zip, args);
        p.waitForFinished(-1);
        if (p.exitCode() != 0) state.SkipWithError("zip failed");
    }
    state.SetItemsProcessed(state.iterations() * kAdds);
}

}  // namespace

BENCHMARK_CAPTURE(BM_GetEntryFileGuid, numbers, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GetEntryFileGuid, compact, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnorderedMapFindQString, numbers, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnorderedMapFindQString, compact, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexFileGuid, numbers, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexFileGuid, compact, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheHits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateHitSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMisses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateMissSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterleavedAddsAndReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoZipUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
