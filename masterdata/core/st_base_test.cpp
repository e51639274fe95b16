#include "masterdata/core/st_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/rtl/ShortString.h"
#include "platform/win/WinSeams.h"
#include "storage/files/OpenArray.h"

namespace {

// A record: key (a length byte and 7 bytes), a generation and a check of key and generation.
#pragma pack(push, 1)
struct Rec {
    ShortString<7> key;
    uint32_t generation;
    uint32_t check;
};
#pragma pack(pop)
static_assert(sizeof(Rec) == 16);

uint32_t RecCheckOf(const Rec& r) {
    uint32_t h = 2166136261u ^ r.generation;
    for (int i = 0; i < r.key.Length(); ++i) h = (h ^ r.key[i]) * 16777619u;
    return h;
}

Rec MakeRec(const QByteArray& key, uint32_t generation = 0) {
    Rec r{};
    r.key = key;
    r.generation = generation;
    r.check = RecCheckOf(r);
    return r;
}

class TestFile : public tStammFile {
public:
    TestFile(const QString& path, int32_t rs = sizeof(Rec)) : tStammFile(path, "TEST.DAT", rs) {}
    // Keys compare by their part before "->".
    int32_t Gleich(const void* a, const void* b) override {
        return CompareSearchKey(Own(a), Own(b));
    }
    void GetPrimary(const void* record, TShortString& key) override {
        key = static_cast<const Rec*>(record)->key.Bytes();
    }
    // Records link to the record named after "->" in their key.
    bool GetLinkName(const void* record, void* link) override {
        const QByteArray k = static_cast<const Rec*>(record)->key.Bytes();
        const qsizetype at = k.indexOf("->");
        if (at < 0) return false;
        *static_cast<Rec*>(link) = MakeRec(k.mid(at + 2));
        return true;
    }
    // Chains: the target's own link is followed by a find while this link is followed.
    void GetLinkRec(void* record, const void* target) override {
        Rec t = *static_cast<const Rec*>(target);
        if (const Rec* p = static_cast<const Rec*>(FindEnt(&t, false))) t = *p;
        static_cast<Rec*>(record)->generation = t.generation;
    }

private:
    static QByteArray Own(const void* r) {
        const QByteArray k = static_cast<const Rec*>(r)->key.Bytes();
        const qsizetype at = k.indexOf("->");
        return at < 0 ? k : k.left(at);
    }
};

// The same records with their key named: searches compare it in place.
class KeyedFile : public tStammFile {
public:
    explicit KeyedFile(const QString& path) : tStammFile(path, "TEST.DAT", sizeof(Rec)) {}
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(Rec::key)>(offsetof(Rec, key));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
};

void WriteRecs(const QString& path, const std::vector<Rec>& recs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(recs.data()), qsizetype(recs.size() * sizeof(Rec)));
}

// Each case runs with mapped handles and with record-file objects.
class StammFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseMMF = GetParam(); }
    void TearDown() override { UseMMF = true; }
    QString Dir() { return fDir.path() + QLatin1Char('/'); }
    QString Path() { return Dir() + QStringLiteral("TEST.DAT"); }
    QTemporaryDir fDir;
};

const Rec* Found(void* p) { return static_cast<const Rec*>(p); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, StammFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "RecordFile"; });

TEST_P(StammFileTest, SearchesOverEqualKeys) {
    WriteRecs(Path(), {MakeRec("A", 1), MakeRec("B", 2), MakeRec("B", 3), MakeRec("B", 4),
                       MakeRec("C", 5)});
    TestFile f(Dir());
    const Rec b = MakeRec("B");
    // The first probe is the middle.
    ASSERT_TRUE(f.FindEnt(&b, false));
    EXPECT_EQ(f.LastEnt(), 3);
    f.SearchFirst = true;
    const Rec* p = Found(f.FindEnt(&b, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->generation, 2u);
    EXPECT_EQ(f.LastEnt(), 2);
    EXPECT_EQ(Found(f.FindNextEnt())->generation, 3u);
    EXPECT_EQ(Found(f.FindNextEnt())->generation, 4u);
    EXPECT_EQ(f.FindNextEnt(), nullptr);
    f.SearchFirst = false;

    const Rec star = MakeRec("B*");
    p = Found(f.FindEnt(&star, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->generation, 2u);
    // The star is no wildcard with the search record as the first operand.
    EXPECT_EQ(f.FindBlock(&star, false)->GetSize(), 1);
    const auto block = f.FindBlock(&b, false);
    ASSERT_EQ(block->GetSize(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(static_cast<const Rec*>(block->GetEntPtr(i))->generation, uint32_t(i + 1));

    const Rec between = MakeRec("BA");
    EXPECT_EQ(f.FindEnt(&between, false), nullptr);
    EXPECT_EQ(f.LastEnt(), 0);
    EXPECT_EQ(f.FindNextEnt(), nullptr);
}

// A caller may change the record a search answered and search with it: the search record
// FindNextEnt goes on with is the changed one, not the next hit.
TEST_P(StammFileTest, SearchesWithTheLastHit) {
    WriteRecs(Path(), {MakeRec("BA", 1), MakeRec("BB", 2), MakeRec("C", 3)});
    TestFile f(Dir());
    f.SearchFirst = true;
    const Rec c = MakeRec("C");
    Rec* hit = static_cast<Rec*>(f.FindEnt(&c, false));
    ASSERT_TRUE(hit);
    hit->key = QByteArray("B*");
    const Rec* p = Found(f.FindEnt(hit, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->generation, 1u);
    const Rec* next = Found(f.FindNextEnt());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->generation, 2u);
}

// The search's rules probe by probe over count records, compare(n) answering Gleich's answer
// for record n: the record number answered, 0 none.
template <typename TCompare>
int32_t WalkedAnswer(int32_t count, TCompare compare, bool first) {
    int32_t lo = 1, hi = count;
    if (hi == 0) return 0;
    for (;;) {
        const int32_t mid = (lo + hi) / 2;
        int32_t d = compare(mid);
        if (d == 0 && first) d = 1;
        if (d == 0 || ((lo == hi || lo + 1 == hi) && d == 1)) return mid;
        if (lo == hi) return 0;
        if (lo + 1 == hi)
            lo = hi;
        else if (d < 0)
            lo = mid;
        else
            hi = mid;
    }
}

// Every size up to 40 records, with runs of equal keys: each key (hits, misses before, between
// and after the records, wildcards, letter case) with SearchFirst off and on answers the record
// the rules reach, and FindNextEnt goes on from it; through the file's Gleich and with its key
// named alike.
template <typename TFile>
void SearchesAnswerWhatTheRulesReach(const QString& dir) {
    const std::vector<QByteArray> searches = {"",  "0",  "A",  "AA", "B",  "B*", "BB", "b",
                                              "C", "C*", "c*", "D",  "DA", "E",  "F",  "*"};
    uint32_t seed = 5;
    for (int n = 1; n <= 40; ++n) {
        std::vector<QByteArray> keys;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            keys.push_back(QByteArray(1, char('A' + (seed >> 16) % 5)));
        }
        std::sort(keys.begin(), keys.end());
        std::vector<Rec> recs;
        for (int i = 0; i < n; ++i) recs.push_back(MakeRec(keys[size_t(i)], uint32_t(i + 1)));
        WriteRecs(dir + QStringLiteral("TEST.DAT"), recs);
        TFile f(dir);
        for (const bool first : {false, true}) {
            f.SearchFirst = first;
            for (const QByteArray& key : searches) {
                const auto compare = [&](int32_t r) {
                    return CompareSearchKey(keys[size_t(r - 1)], key);
                };
                const int32_t want = WalkedAnswer(n, compare, first);
                // What lies beyond the key is no part of the search.
                Rec search = MakeRec(key, 77);
                search.check = ~0u;
                const Rec* p = Found(f.FindEnt(&search, false));
                ASSERT_EQ(p ? int32_t(p->generation) : 0, want)
                    << n << " records, key " << key.constData() << ", first " << first;
                ASSERT_EQ(f.LastEnt(), want);
                if (want == 0) {
                    EXPECT_EQ(f.FindNextEnt(), nullptr);
                }
                if (want == 0 || want == n) continue;
                search = MakeRec("Z");  // the cursor's copy is the search record's, not this
                const Rec* next = Found(f.FindNextEnt());
                const int32_t d = compare(want + 1);
                ASSERT_EQ(next != nullptr, d == 0 || d == 1) << n << " " << key.constData();
                if (next) {
                    EXPECT_EQ(next->generation, uint32_t(want + 1));
                }
            }
        }
    }
}

TEST_P(StammFileTest, SearchesAnswerWhatTheRulesReach) {
    SearchesAnswerWhatTheRulesReach<TestFile>(Dir());
}

TEST_P(StammFileTest, SearchesByTheNamedKeyAnswerWhatTheRulesReach) {
    SearchesAnswerWhatTheRulesReach<KeyedFile>(Dir());
}

// A key of raw bytes (memcmp's order), of each size the compare reads in its own way: byte by
// byte below 8, whole words, and a last word overlapping the one before. Keys differ in their
// first byte or their last; the bytes after the key are noise.
TEST_P(StammFileTest, SearchesByAKeyOfBytesAnswerWhatTheRulesReach) {
#pragma pack(push, 1)
    struct BRec {
        unsigned char key[16];
        uint32_t generation;
    };
#pragma pack(pop)
    static size_t keySize;
    class BytesFile : public tStammFile {
    public:
        explicit BytesFile(const QString& path) : tStammFile(path, "TEST.DAT", sizeof(BRec)) {}
        TSearchKey SearchKey() const final { return TSearchKey::Bytes(0, keySize); }
        int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    };
    uint32_t seed = 11;
    const auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const size_t size : {5, 8, 12, 16}) {
        keySize = size;
        // Key v: first byte v / 3, last byte v % 3 (one byte for a single byte's key).
        const auto makeKey = [&](BRec& r, int v) {
            std::memset(r.key, 0x41, size);
            for (size_t i = size; i < sizeof r.key; ++i) r.key[i] = uint8_t(noise());
            r.key[0] = uint8_t(0x41 + v / 3);
            r.key[size - 1] = uint8_t(0x41 + v % 3);
        };
        for (int n = 1; n <= 40; n += 3) {
            std::vector<int> values;
            for (int i = 0; i < n; ++i) values.push_back(1 + int(noise() % 7));
            std::sort(values.begin(), values.end());
            std::vector<BRec> recs(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                makeKey(recs[size_t(i)], values[size_t(i)]);
                recs[size_t(i)].generation = uint32_t(i + 1);
            }
            QFile out(Path());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(reinterpret_cast<const char*>(recs.data()), qsizetype(n * sizeof(BRec)));
            out.close();
            BytesFile f(Dir());
            for (const bool first : {false, true}) {
                f.SearchFirst = first;
                for (int v = 0; v <= 9; ++v) {
                    BRec search{};
                    makeKey(search, v);
                    const auto compare = [&](int32_t r) {
                        const int c = std::memcmp(recs[size_t(r - 1)].key, search.key, size);
                        return c < 0 ? -2 : c > 0 ? 2 : 0;
                    };
                    const int32_t want = WalkedAnswer(n, compare, first);
                    const auto* p = static_cast<const BRec*>(f.FindEnt(&search, false));
                    ASSERT_EQ(p ? int32_t(p->generation) : 0, want)
                        << size << " bytes, " << n << " records, key " << v << ", first " << first;
                    ASSERT_EQ(f.LastEnt(), want);
                    if (want == 0 || want == n) continue;
                    const auto* next = static_cast<const BRec*>(f.FindNextEnt());
                    ASSERT_EQ(next != nullptr, compare(want + 1) == 0) << size << " " << v;
                }
            }
        }
    }
}

// A key of three fields (a text, a signed index whose 0 in the search matches every index,
// five raw bytes), compared in turn: every size up to 40 records, each search (hits, misses,
// wildcards and letter case in the text, a 0 index, each field deciding) with SearchFirst off
// and on answers the record the rules reach, and FindNextEnt goes on from it.
TEST_P(StammFileTest, SearchesByAKeyOfFieldsAnswerWhatTheRulesReach) {
#pragma pack(push, 1)
    struct CRec {
        uint8_t noise;
        ShortString<3> name;
        int16_t index;
        unsigned char tag[5];
        uint32_t generation;
    };
#pragma pack(pop)
    class FieldsFile : public tStammFile {
    public:
        explicit FieldsFile(const QString& path) : tStammFile(path, "TEST.DAT", sizeof(CRec)) {}
        TSearchKey SearchKey() const final {
            return {TSearchKey::Text<decltype(CRec::name)>(offsetof(CRec, name)),
                    TSearchKey::Int<int16_t>(offsetof(CRec, index), TSearchField::sfZeroMatches),
                    TSearchKey::Bytes(offsetof(CRec, tag), sizeof(CRec::tag))};
        }
        int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    };
    // The same compare written out, field by field.
    const auto old = [](const CRec& a, const CRec& b) {
        int32_t c = CompareSearchKey(a.name.View(), b.name.View());
        if (c != 0) return c;
        const int16_t i = a.index, j = b.index;
        if (i != j) return j == 0 ? 1 : i < j ? -2 : 2;
        c = std::memcmp(a.tag, b.tag, sizeof a.tag);
        return c < 0 ? -2 : c > 0 ? 2 : 0;
    };
    uint32_t seed = 17;
    const auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const std::vector<QByteArray> names = {"A", "a", "AB", "B"};
    const std::vector<int16_t> indexes = {-300, -1, 0, 1, 300};
    // Tag t: first byte 0x7f + t / 2 (0x80 and above read unsigned), last byte t % 2.
    const auto make = [&](const QByteArray& name, int16_t index, int t) {
        CRec r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.noise = uint8_t(noise());
        r.name = name;
        r.index = index;
        std::memset(r.tag, 0x41, sizeof r.tag);
        r.tag[0] = uint8_t(0x7f + t / 2);
        r.tag[4] = uint8_t(t % 2);
        return r;
    };
    const std::vector<QByteArray> searchNames = {"", "A", "a", "A*", "AB", "AC", "B", "C", "*"};
    const std::vector<int16_t> searchIndexes = {-301, -300, -1, 0, 1, 2, 300, 301};
    for (int n = 1; n <= 40; n += 3) {
        std::vector<CRec> recs;
        for (int i = 0; i < n; ++i)
            recs.push_back(make(names[noise() % names.size()], indexes[noise() % indexes.size()],
                                int(noise() % 4)));
        // Sorted as the file keeps them: a 0 index is an index like any other.
        std::sort(recs.begin(), recs.end(), [](const CRec& a, const CRec& b) {
            if (const int c = CompareSearchKey(a.name.View(), b.name.View())) return c < 0;
            const int16_t i = a.index, j = b.index;
            if (i != j) return i < j;
            return std::memcmp(a.tag, b.tag, sizeof a.tag) < 0;
        });
        for (int i = 0; i < n; ++i) recs[size_t(i)].generation = uint32_t(i + 1);
        QFile out(Path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reinterpret_cast<const char*>(recs.data()), qsizetype(n * sizeof(CRec)));
        out.close();
        FieldsFile f(Dir());
        for (const bool first : {false, true}) {
            f.SearchFirst = first;
            for (const QByteArray& name : searchNames)
                for (const int16_t index : searchIndexes)
                    for (int t = 0; t < 5; ++t) {
                        CRec search = make(name, index, t);
                        search.generation = 77;
                        const auto compare = [&](int32_t r) {
                            return old(recs[size_t(r - 1)], search);
                        };
                        const int32_t want = WalkedAnswer(n, compare, first);
                        const auto* p = static_cast<const CRec*>(f.FindEnt(&search, false));
                        ASSERT_EQ(p ? int32_t(p->generation) : 0, want)
                            << n << " records, " << name.constData() << " " << index << " " << t
                            << ", first " << first;
                        ASSERT_EQ(f.LastEnt(), want);
                        if (want == 0 || want == n) continue;
                        const auto* next = static_cast<const CRec*>(f.FindNextEnt());
                        const int32_t d = compare(want + 1);
                        ASSERT_EQ(next != nullptr, d == 0 || d == 1)
                            << n << " " << name.constData();
                    }
        }
    }
}

// Integers of each size compare by value, with their sign or without.
TEST(SearchKeyFields, IntegersCompareByValue) {
    const auto compare = [](TSearchField f, auto a, auto b) {
        return f.Compare(reinterpret_cast<const unsigned char*>(&a),
                         reinterpret_cast<const unsigned char*>(&b));
    };
    EXPECT_EQ(compare(TSearchKey::Int<int8_t>(0), int8_t(-1), int8_t(1)), -2);
    EXPECT_EQ(compare(TSearchKey::Int<uint8_t>(0), uint8_t(255), uint8_t(1)), 2);
    EXPECT_EQ(compare(TSearchKey::Int<int16_t>(0), int16_t(-256), int16_t(255)), -2);
    EXPECT_EQ(compare(TSearchKey::Int<uint16_t>(0), uint16_t(0xff00), uint16_t(0x00ff)), 2);
    EXPECT_EQ(compare(TSearchKey::Int<int32_t>(0), int32_t(-1), int32_t(0x7fffffff)), -2);
    EXPECT_EQ(compare(TSearchKey::Int<uint32_t>(0), uint32_t(0xffffffff), uint32_t(1)), 2);
    EXPECT_EQ(compare(TSearchKey::Int<int64_t>(0), std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max()),
              -2);
    EXPECT_EQ(compare(TSearchKey::Int<uint64_t>(0), ~uint64_t(0), uint64_t(1)), 2);
    EXPECT_EQ(compare(TSearchKey::Int<int32_t>(0), int32_t(5), int32_t(5)), 0);
    const TSearchField zero = TSearchKey::Int<int32_t>(0, TSearchField::sfZeroMatches);
    EXPECT_EQ(compare(zero, int32_t(-7), int32_t(0)), 1);
    EXPECT_EQ(compare(zero, int32_t(0), int32_t(-7)), 2);
    // Too many fields, or an integer of a size not read: no key, every probe calls Gleich.
    const TSearchField b = TSearchKey::Bytes(0, 1);
    EXPECT_FALSE((TSearchKey{b, b, b, b, b, b}).Named());
    EXPECT_FALSE((TSearchKey{b, {TSearchField::skInt, 0, 1, 3}}).Named());
    EXPECT_TRUE((TSearchKey{b, b, b, b, b}).Named());
}

TEST_P(StammFileTest, EachThreadReadsThroughAHandleOfItsOwnOfTheMode) {
    WriteRecs(Path(), {MakeRec("A", 1), MakeRec("B", 2), MakeRec("C", 3)});
    TestFile f(Dir());
    const Rec b = MakeRec("B");
    ASSERT_TRUE(f.FindEnt(&b, false));
    EXPECT_EQ(f.LastEnt(), 2);
    EXPECT_EQ(f.GetThreadMappedFile() != nullptr, GetParam());
    EXPECT_EQ(f.GetThreadFCB() != nullptr, !GetParam());
    EXPECT_EQ(f.GetThreadFindEnt()->UseZeroIndex(), GetParam());
    EXPECT_FALSE(f.IsDB());
    const auto Own = [&] {
        return GetParam() ? static_cast<const void*>(f.GetThreadMappedFile())
                          : static_cast<const void*>(f.GetThreadFCB());
    };
    const void* mine = Own();
    const void* theirs = nullptr;
    int32_t last = 0;
    std::thread other([&] {
        const Rec c = MakeRec("C");
        if (f.FindEnt(&c, false)) last = f.LastEnt();
        theirs = Own();
    });
    other.join();
    EXPECT_EQ(last, 3);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(f.LastEnt(), 2);  // this thread's cursor is its own
    // A write is read back through every thread's handle.
    f.OpenRW();
    Rec z = MakeRec("B", 9);
    f.WriteEnt(2, &z);
    f.Close();
    std::thread reader([&] {
        const Rec* p = Found(f.FindEnt(&b, false));
        last = p ? int32_t(p->generation) : -1;
    });
    reader.join();
    EXPECT_EQ(last, 9);
}

TEST(StammFileModes, ACursorOfAnotherModeIsReported) {
    QTemporaryDir dir;
    WriteRecs(dir.filePath("TEST.DAT"), {MakeRec("A")});
    TErrorReports reports;
    TestFile f(dir.path() + QLatin1Char('/'));
    UseMMF = false;
    const Rec a = MakeRec("A");
    EXPECT_TRUE(f.FindEnt(&a, false));
    UseMMF = true;
    EXPECT_EQ(reports.LastProc(),
              QStringLiteral("tStammFile: UseZeroIndex() and UseMMF() must not be different."));
}

TEST(StammFileModes, NoFileGoesWithARecordOfTheBase) {
    QTemporaryDir dir;
    TestFile f(dir.path() + QLatin1Char('/'));
    Rec r = MakeRec("A", 1);
    const Rec before = r;
    QString extension = QStringLiteral("DAT");
    EXPECT_EQ(f.GetEntAccordingFileNumber(&r, 1, extension), 0);
    EXPECT_TRUE(extension.isEmpty());
    f.SetEntAccordingFileNumber(&r, 1, 7);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST_P(StammFileTest, KeysSortAsUnsignedBytes) {
    std::vector<Rec> recs;
    for (const char* k : {"A", "Z", "\x8E", "\x99", "\x9A", "\xE1"}) recs.push_back(MakeRec(k));
    WriteRecs(Path(), recs);
    TestFile f(Dir());
    for (size_t i = 0; i < recs.size(); ++i) {
        ASSERT_TRUE(f.FindEnt(&recs[i], false)) << i;
        EXPECT_EQ(f.LastEnt(), int(i + 1));
    }
}

TEST_P(StammFileTest, EmptyOneRecordShortAndUnsortedFiles) {
    WriteRecs(Path(), {});
    {
        TestFile f(Dir());
        const Rec a = MakeRec("A");
        EXPECT_EQ(f.FindEnt(&a, false), nullptr);
        EXPECT_EQ(f.LastEnt(), 0);
        // An empty file is a sound one.
        EXPECT_EQ(f.FindDamage().kind, TStammFileDamage::sdNone);
    }
    WriteRecs(Path(), {MakeRec("M")});
    {
        TestFile f(Dir());
        const Rec m = MakeRec("M"), mStar = MakeRec("M*"), x = MakeRec("X");
        EXPECT_TRUE(f.FindEnt(&m, false));
        EXPECT_TRUE(f.FindEnt(&mStar, false));
        EXPECT_FALSE(f.FindEnt(&x, false));
    }
    std::vector<Rec> recs;
    for (int i = 0; i < 50; ++i) recs.push_back(MakeRec(QByteArray::number(1000 + i)));
    for (int cut : {1, 7, 15}) {
        WriteRecs(Path(), recs);
        ASSERT_TRUE(QFile::resize(Path(), qint64(recs.size() * sizeof(Rec)) - cut));
        TestFile f(Dir());
        EXPECT_EQ(f.GetSize(), 49) << cut;
        EXPECT_EQ(f.FindDamage().kind, TStammFileDamage::sdPartialRecord) << cut;
        EXPECT_TRUE(f.FindEnt(&recs[48], false));
        EXPECT_FALSE(f.FindEnt(&recs[49], false));
    }
    // Unsorted: a search may miss, never crashes.
    std::reverse(recs.begin(), recs.end());
    WriteRecs(Path(), recs);
    TestFile f(Dir());
    for (const Rec& r : recs) f.FindEnt(&r, false);
}

TEST(ThreadFindEnt, PageCacheSizeAndReplacement) {
    struct Case {
        int32_t rs;
        uint32_t bytes, entries;
    } cases[] = {{708, 131072, 182}, {84, 21000, 223}, {20, 16384, 546}, {51031, 131072, 2}};
    for (const Case& c : cases) {
        TThreadFindEnt cursor(QStringLiteral("x"), true, c.rs);
        EXPECT_EQ(cursor.BufferSize(), c.bytes) << c.rs;
        EXPECT_EQ(cursor.EntryCount(), c.entries) << c.rs;
    }
    TThreadFindEnt cursor(QStringLiteral("x"), true, 51031);
    int reads = 0;
    cursor.SetReadEntTrigger([&](int32_t, void*) { ++reads; });
    cursor.GetEntP(10, 1);  // weight 1
    cursor.GetEntP(20, 3);  // weight 3
    EXPECT_EQ(reads, 2);
    cursor.GetEntP(10, 1);
    EXPECT_EQ(reads, 2);  // served from the cache
    // Ages are 0 in one search: equal scores replace the later entry.
    cursor.GetEntP(30, 2);
    EXPECT_EQ(cursor.CachedRecord(0), 10);
    EXPECT_EQ(cursor.CachedRecord(1), 30);
}

TEST(ThreadFindEnt, VictimIsTheHighestAgeTimesWeight) {
    TThreadFindEnt cursor(QStringLiteral("x"), true, 51031);
    cursor.SetReadEntTrigger([](int32_t, void*) {});
    cursor.SetGleichTrigger([](const void*, const void*) { return 2; });
    std::vector<unsigned char> search(51031);
    cursor.GetEntP(1, 5);
    cursor.DoFindEnt(search.data(), false, 1);  // the clock moves on; record 1 probed again
    cursor.GetEntP(2, 1);
    cursor.DoFindEnt(search.data(), false, 0);  // an empty search leaves the clock
    // Record 1 holds weight 1 and age 0; record 2 weight 1 and age 0: the later one goes.
    cursor.GetEntP(3, 9);
    EXPECT_EQ(cursor.CachedRecord(0), 1);
    EXPECT_EQ(cursor.CachedRecord(1), 3);
}

// Long runs of probes, searches and resets choose the same entries as the plain walk over the
// entries: the holder, else the first free one, else the highest age x weight, the last of equals.
TEST(ThreadFindEnt, CacheChoicesMatchTheWalk) {
    struct E {
        int32_t n = 0;
        uint32_t clock = 0;
        uint8_t weight = 0;
        bool used = false;
    };
    const int32_t rs = 16374;  // 8 entries
    TThreadFindEnt cursor(QStringLiteral("x"), true, rs);
    ASSERT_EQ(cursor.EntryCount(), 8u);
    cursor.SetReadEntTrigger([](int32_t, void*) {});
    cursor.SetGleichTrigger([](const void*, const void*) { return 2; });
    std::vector<unsigned char> search(size_t(rs), 0);
    std::vector<E> ref(8);
    uint32_t now = 0;
    auto probe = [&](int32_t n, uint8_t step) {
        E* slot = nullptr;
        for (E& e : ref)
            if (e.used && e.n == n) slot = &e;
        for (E& e : ref)
            if (!slot && !e.used) slot = &e;
        if (!slot) {
            uint64_t best = 0;
            for (E& e : ref) {
                const uint64_t score = uint64_t(now - e.clock) * e.weight;
                if (score >= best) {
                    best = score;
                    slot = &e;
                }
            }
        }
        *slot = {n, now, step, true};
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    for (int k = 0; k < 4000; ++k) {
        const uint32_t op = next(100);
        if (op < 70) {
            const auto n = int32_t(1 + next(20));
            const auto step = uint8_t(1 + next(op < 10 ? 255 : 5));
            cursor.GetEntP(n, step);
            probe(n, step);
        } else if (op < 98) {  // a search of one record: the clock moves, record 1 is probed
            cursor.DoFindEnt(search.data(), false, 1);
            ++now;
            probe(1, 1);
        } else {
            cursor.ResetPages();
            for (E& e : ref) e.used = false;
        }
        for (uint32_t i = 0; i < 8; ++i)
            ASSERT_EQ(cursor.CachedRecord(i), ref[i].used ? ref[i].n : -1) << k << " entry " << i;
    }
}

// Whole binary searches over a cache of 129 entries, with misses, hits deep in the file and
// resets: after every search each entry holds what the walk over the entries chooses, and the
// answer is the record searched for, read through the cache.
TEST(ThreadFindEnt, SearchesKeepTheWalksChoices) {
    const int32_t rs = 1000;
    const int32_t count = 5000;
    TThreadFindEnt cursor(QStringLiteral("x"), true, rs);
    const uint32_t entries = cursor.EntryCount();
    ASSERT_EQ(entries, 129u);
    struct E {
        int32_t n = 0;
        uint32_t clock = 0;
        uint32_t weight = 0;
        bool used = false;
    };
    std::vector<E> ref(entries);
    uint32_t now = 0, step = 0;
    // Records hold their number; record k has key 2k, so odd keys are missing.
    cursor.SetReadEntTrigger([&](int32_t n, void* b) {
        std::memset(b, 0, size_t(rs));
        std::memcpy(b, &n, sizeof n);
    });
    cursor.SetGleichTrigger([&](const void* a, const void* b) {
        int32_t n, key;
        std::memcpy(&n, a, sizeof n);
        std::memcpy(&key, b, sizeof key);
        ++step;
        E* slot = nullptr;
        for (E& e : ref)
            if (e.used && e.n == n) slot = &e;
        for (E& e : ref)
            if (!slot && !e.used) slot = &e;
        if (!slot) {  // the last of the highest scores
            uint64_t best = 0;
            for (E& e : ref) best = std::max(best, uint64_t(now - e.clock) * e.weight);
            for (E& e : ref)
                if (uint64_t(now - e.clock) * e.weight == best) slot = &e;
        }
        *slot = {n, now, step, true};
        return 2 * n == key ? 0 : 2 * n < key ? -2 : 2;
    });
    std::vector<unsigned char> search(size_t(rs), 0);
    uint32_t seed = 99;
    auto next = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    for (int k = 0; k < 3000; ++k) {
        if (next(200) == 0) {
            cursor.ResetPages();
            for (E& e : ref) e.used = false;
        }
        // Keys near a few spots hit the same deep records again.
        const int32_t key =
            next(3) == 0 ? int32_t(next(2 * count + 2)) : int32_t(1000 * next(10) + next(40));
        std::memcpy(search.data(), &key, sizeof key);
        ++now;
        step = 0;
        const void* found = cursor.DoFindEnt(search.data(), false, count);
        if (key % 2 == 0 && key >= 2 && key <= 2 * count) {
            ASSERT_TRUE(found) << key;
            int32_t n;
            std::memcpy(&n, found, sizeof n);
            EXPECT_EQ(2 * n, key);
        }
        for (uint32_t i = 0; i < entries; ++i)
            ASSERT_EQ(cursor.CachedRecord(i), ref[i].used ? ref[i].n : -1) << k << " entry " << i;
    }
}

TEST_P(StammFileTest, NamesAndFatalTexts) {
    {
        TestFile f(Dir());
        EXPECT_EQ(f.XYname, Path());
        EXPECT_EQ(f.QCZName(), Dir() + "TEST.QCZ");
        EXPECT_EQ(f.StammnameQCZ(), QStringLiteral("TEST.QCZ"));
    }
    const QString other = Dir() + QStringLiteral("other.bin");
    TestFile g(other + QChar(1) + QStringLiteral("ignored"));
    EXPECT_EQ(g.XYname, other);
    EXPECT_EQ(g.GetFileName(), other);
    const Rec a = MakeRec("A1");
    try {
        g.RaiseFindEntFatal(QStringLiteral("Artikel A1"), &a);
        FAIL();
    } catch (const EFindEntNotFoundFatal& e) {
        EXPECT_EQ(e.Message(), "Datei: " + other + "\rArtikel A1 nicht gefunden.");
    }
    EXPECT_THROW(g.RaiseFindEntFatalForKey(QStringLiteral("x"), TShortString()),
                 EFindEntEmptyKeyFatal);
    EXPECT_EQ(g.FileTime(), -1);
    TestFile h(Dir());
    EXPECT_TRUE(h.CreateIfNotExists());
    EXPECT_TRUE(QFile::exists(Path()));
    EXPECT_NE(h.FileTime(), -1);
    EXPECT_FALSE(h.CreateIfNotExists());
    TestFile missingFolder(Dir() + QStringLiteral("none/"));
    EXPECT_FALSE(missingFolder.CreateIfNotExists());
}

TEST_P(StammFileTest, LinksAndRecursion) {
    WriteRecs(Path(),
              {MakeRec("A", 7), MakeRec("B->A", 1), MakeRec("C->C", 2), MakeRec("D->B", 3)});
    TestFile f(Dir());
    Rec b = MakeRec("B->A");
    const Rec* p = Found(f.FindLink(f.FindEnt(&b, false)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->generation, 7u);
    f.FindLinkInPlace(&b);
    EXPECT_EQ(b.generation, 7u);
    Rec d = MakeRec("D->B");
    d = *Found(f.FindEnt(&d, false));
    // D -> B -> A: D itself with what A holds.
    p = Found(f.FindLink(&d));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->key.Bytes(), "D->B");
    EXPECT_EQ(p->generation, 7u);
    f.FindLinkInPlace(&d);
    EXPECT_EQ(d.key.Bytes(), "D->B");
    EXPECT_EQ(d.generation, 7u);
    Rec c = MakeRec("C->C");
    ASSERT_TRUE(f.FindEnt(&c, false));
    EXPECT_FALSE(f.CheckLink(&c));
    Rec a = MakeRec("A");
    ASSERT_TRUE(f.FindEnt(&a, false));
    EXPECT_TRUE(f.CheckLink(&a));
}

// Eight searchers against a writer that rewrites every record with a new generation in
// write sessions: no torn record, no generation older than the writer's last finished one.
TEST_P(StammFileTest, SearchersAndAWriter) {
    constexpr int kRecords = 2000;
    std::vector<Rec> recs;
    std::map<QByteArray, int> keys;
    for (int i = 0; i < kRecords; ++i) {
        const QByteArray k = QByteArray::number(100000 + i * 2);
        recs.push_back(MakeRec(k, 0));
        keys[k] = i;
    }
    WriteRecs(Path(), recs);
    TestFile f(Dir());
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            uint32_t seed = uint32_t(t) * 7919u + 1;
            while (!stop.load()) {
                seed = seed * 1103515245u + 12345u;
                const int i = int(seed >> 8) % kRecords;
                const bool miss = (seed & 3) == 0;
                const Rec probe = MakeRec(QByteArray::number(100000 + i * 2 + (miss ? 1 : 0)));
                const uint32_t floor = finished.load();
                const Rec* p = Found(f.FindEnt(&probe, false));
                if (miss) {
                    if (p) ++faults;
                    continue;
                }
                if (!p || p->check != RecCheckOf(*p) || p->generation < floor ||
                    p->key.Bytes() != probe.key.Bytes())
                    ++faults;
            }
        });
    for (uint32_t g = 1; g <= 6; ++g) {
        f.OpenRW();
        TStammFileHandle h = f.GetThreadHandle();
        for (int i = 0; i < kRecords; ++i) {
            Rec r = recs[size_t(i)];
            r.generation = g;
            r.check = RecCheckOf(r);
            h.WriteRecordData(uint32_t(i), &r);
        }
        f.Close();
        finished.store(g);
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(faults.load(), 0);
    // The readers' handles went with their threads; the writer's stays.
    QList<tMMFInfoRec> instances;
    f.FillMMFInstances(instances);
    EXPECT_EQ(instances.size(), GetParam() ? 1 : 0);
}

TEST_P(StammFileTest, CloseMeetsBusyReaders) {
    std::vector<Rec> recs;
    for (int i = 0; i < 500; ++i) recs.push_back(MakeRec(QByteArray::number(1000 + i)));
    WriteRecs(Path(), recs);
    TestFile f(Dir());
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; !stop.load(); i = (i + 37) % 500)
                if (!f.FindEnt(&recs[size_t(i)], false)) ++misses;
        });
    for (int k = 0; k < 50; ++k) {
        f.Close();
        f.ReInit(Dir());
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(misses.load(), 0);
}

// A folder of the file's name is told at once as what it is, never waited on.
TEST_P(StammFileTest, AFolderInPlaceOfTheFileIsNotAFile) {
    ASSERT_TRUE(QDir().mkpath(Path()));
    TScopedWinClock clock(std::make_shared<TManualClock>());
    TestFile f(Dir());
    for (bool writing : {false, true}) {
        SCOPED_TRACE(writing);
        try {
            writing ? f.OpenRW() : f.Open();
            FAIL() << "opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), QStringLiteral("ENotAFile"));
            EXPECT_TRUE(e.Message().contains(QStringLiteral("not a file")))
                << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

// A file held in a static goes after the main thread's thread-locals; it still closes cleanly.
TEST_P(StammFileTest, FileInAStaticClosesAtExit) {
    WriteRecs(Path(), {MakeRec("A", 1), MakeRec("B", 2)});
    const QString dir = Dir();
    EXPECT_EXIT(
        {
            static TestFile f(dir);
            const Rec b = MakeRec("B");
            if (!f.FindEnt(&b, false)) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
