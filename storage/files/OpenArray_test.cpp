/*
 * Checks the array class from the outside: 1-based access, what is reported and what is thrown,
 * copying, sorting, the typed variants, release across threads, and the search-key comparison.
 * Most array tests fill an array with Pair records through Fill and read the resulting order back
 * with ArrayKeys. Where a call is expected to report, a TErrorReports set up beforehand collects
 * the report, and its procs and texts are compared afterwards. The threaded test works on arrays
 * made together with their records and depends on each thread being joined before the next step
 * touches the shared vector.
 */
#include "storage/files/OpenArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"

namespace {

// Fill and ArrayKeys cast records to this type, so the arrays given to them need 8-byte records;
// some tests write that size as a plain 8.
struct Pair {
    int32_t key;
    int32_t payload;
};

// Strict: equal keys answer false both ways round, as tCompareProc requires.
bool KeyBefore(const void* a, const void* b) {
    return static_cast<const Pair*>(a)->key < static_cast<const Pair*>(b)->key;
}

// Orders descending. The context must point to an int, which counts the calls and so shows that
// the context reaches the comparison.
bool KeyAfterCtx(const void* a, const void* b, void* ctx) {
    ++*static_cast<int*>(ctx);
    return static_cast<const Pair*>(a)->key > static_cast<const Pair*>(b)->key;
}

// The payload is ten times the key, so a record whose halves were parted by a sort can be
// recognised.
void Fill(tOpenArray& a, std::initializer_list<int> keys) {
    for (int k : keys) {
        Pair p{k, k * 10};
        a.AddEnt(&p);
    }
}

std::vector<int> ArrayKeys(const tOpenArray& a) {
    std::vector<int> keys;
    for (int n = 1; n <= a.GetSize(); ++n)
        keys.push_back(static_cast<const Pair*>(a.GetEntPtr(n))->key);
    return keys;
}

}  // namespace

TEST(OpenArray, OneBasedAccessOverTheStore) {
    tOpenArray a(sizeof(Pair), QStringLiteral("Paare"));
    EXPECT_TRUE(a.IsEmpty());
    Fill(a, {1, 2, 3});
    EXPECT_EQ(a.GetSize(), 3);
    Pair p{};
    a.GetEnt(1, &p);
    EXPECT_EQ(p.key, 1);
    // Record 3 of the array is index 2 of the store.
    EXPECT_EQ(a.GetEntPtr(3), a.Store().GetPointer(2));
    p.key = 9;
    // Record 2 becomes 9, giving 1, 9, 3; deleting record 1 then moves the rest down to 9, 3.
    a.PutEnt(2, &p);
    a.DeleteEnt(1);
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{9, 3}));
    EXPECT_THROW(a.GetEnt(0, &p), EListError);
    // Two records are left, so 3 lies just past the end.
    EXPECT_THROW(a.DeleteEnt(3), EListError);
    EXPECT_EQ(a.GetName(), "Paare");
    // Names read back as the ANSI code page keeps them; a prefix comes before the name.
    EXPECT_EQ(tOpenArray(4, QString::fromUtf16(u"Ma\u00DF\u0416\u20AC")).GetName(),
              QString::fromUtf16(u"Ma\u00DF?\u20AC"));
    EXPECT_EQ(tOpenArray(4, QLatin1StringView("EX"), QString::fromUtf16(u"\u0416a")).GetName(),
              "EX?a");
    a.Clear();
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(OpenArray, InsertEntReportsThenTheStoreRefuses) {
    TErrorReports reports;
    tOpenArray a(sizeof(Pair), QStringLiteral("Liste"));
    Fill(a, {1, 2});
    Pair p{5, 0};
    a.InsertEnt(3, &p);  // count + 1 appends
    a.InsertEnt(1, &p);
    // The first insert gave 1, 2, 5; the second, before record 1, pushed all of these up by one.
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{5, 1, 2, 5}));
    EXPECT_TRUE(reports.procs.isEmpty());
    EXPECT_THROW(a.InsertEnt(0, &p), EListError);
    ASSERT_EQ(reports.procs.size(), 1);
    // The report gives the count before the refused insert, and the array still holds 4 records
    // afterwards.
    EXPECT_EQ(reports.procs[0], "tOpenArray:InsertEnt RecNo 0, Getsize: 4");
    EXPECT_EQ(reports.texts[0], "Name: Liste");
    EXPECT_EQ(a.GetSize(), 4);
}

TEST(OpenArray, AddVramAndClones) {
    TErrorReports reports;
    tOpenArray a(8, QStringLiteral("A"));
    Fill(a, {1, 2, 3});
    a.SetTag(42);
    tOpenArray b(8, QStringLiteral("B"));
    b.AddVramReverse(a);
    b.AddVram(a);
    EXPECT_EQ(ArrayKeys(b), (std::vector<int>{3, 2, 1, 1, 2, 3}));

    tOpenArray wide(16, QStringLiteral("W"));
    // Differing record sizes (16 against 8) are reported, not thrown, and nothing is appended.
    wide.AddVram(a);
    EXPECT_EQ(wide.GetSize(), 0);
    ASSERT_EQ(reports.procs.size(), 1);
    EXPECT_EQ(reports.procs[0], "AddVram A --> W");
    EXPECT_EQ(reports.texts[0], "recsizes differ!");

    auto c1 = tOpenArray::InitClone(a);
    EXPECT_EQ(c1->GetName(), "A, 1xcloned");
    EXPECT_EQ(c1->Tag(), 42);
    EXPECT_EQ(ArrayKeys(*c1), ArrayKeys(a));
    EXPECT_NE(c1->GetEntPtr(1), a.GetEntPtr(1));
    // Cloning a clone raises the number in the name instead of adding a second suffix.
    auto c2 = tOpenArray::InitClone(*c1);
    EXPECT_EQ(c2->GetName(), "A, 2xcloned");
}

TEST(OpenArray, SortRange) {
    TErrorReports reports;
    tOpenArray a(sizeof(Pair), QStringLiteral("S"));
    Fill(a, {5, 3, 9, 1, 7, 3, 8, 2});
    // The partner holds key * 100 in 4-byte records beside the 8-byte pairs, so swapping in step
    // has to use each array's own record size.
    tLongArray partner(QStringLiteral("P"));
    for (int n = 1; n <= a.GetSize(); ++n)
        partner.AddVal(static_cast<const Pair*>(a.GetEntPtr(n))->key * 100);
    void* firstAddress = a.GetEntPtr(1);

    a.SortRange(KeyBefore, nullptr, &partner, 1, nullptr, -1);
    // Key 3 occurs twice with equal payload and partner value, so these checks hold whichever of
    // the two comes first.
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{1, 2, 3, 3, 5, 7, 8, 9}));
    for (int n = 1; n <= a.GetSize(); ++n) {
        const auto* p = static_cast<const Pair*>(a.GetEntPtr(n));
        EXPECT_EQ(p->payload, p->key * 10) << n;
        EXPECT_EQ(partner.GetVal(n), p->key * 100) << n;
    }
    EXPECT_EQ(a.GetEntPtr(1), firstAddress);  // contents move, blocks stay

    int calls = 0;
    a.Sort(KeyAfterCtx, &calls);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{9, 8, 7, 5, 3, 3, 2, 1}));

    // Both bounds are 1-based and inclusive: records 3 to 6 hold 7, 5, 3, 3 and become 3, 3, 5, 7,
    // while 9, 8 and 2, 1 stay put.
    a.SortRange(KeyBefore, nullptr, nullptr, 3, nullptr, 6);
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{9, 8, 3, 3, 5, 7, 2, 1}));

    // A first at or above the count sorts nothing.
    a.SortRange(KeyBefore, nullptr, nullptr, a.GetSize(), nullptr, -1);
    EXPECT_EQ(ArrayKeys(a), (std::vector<int>{9, 8, 3, 3, 5, 7, 2, 1}));
    tOpenArray one(sizeof(Pair), QStringLiteral("1"));
    Fill(one, {4});
    one.SortRange(KeyBefore, nullptr, nullptr, 1, nullptr, -1);
    EXPECT_EQ(ArrayKeys(one), (std::vector<int>{4}));

    EXPECT_TRUE(reports.procs.isEmpty());
    // With neither kind of comparison given, the sort reports and returns without throwing.
    a.SortRange(nullptr, nullptr, nullptr, 1, nullptr, -1);
    ASSERT_EQ(reports.procs.size(), 1);
    EXPECT_EQ(reports.procs[0], "OPENARR:SORT");
    EXPECT_EQ(reports.texts[0], QStringLiteral("Keine Vergleichproc ") + QChar(0x81) + "bergeben!");
}

TEST(OpenArray, MissingArrayNameIsReported) {
    TErrorReports reports;
    EXPECT_EQ(tOpenArray::GetName(nullptr), QString());
    ASSERT_EQ(reports.procs.size(), 1);
    // The digits after the "$" vary from run to run, so only the fixed start and the total length,
    // with eight digits, are compared.
    EXPECT_TRUE(reports.procs[0].startsWith("tOpenArray = nil from $"))
        << reports.procs[0].toStdString();
    EXPECT_EQ(reports.procs[0].size(), QStringLiteral("tOpenArray = nil from $12345678").size());
}

TEST(OpenArray, TypedVariants) {
    tDoubArray d(QStringLiteral("d"));
    d.AddVal(2.5);
    EXPECT_EQ(d.GetVal(1), 2.5);
    tBoolArray b(QStringLiteral("b"));
    b.AddVal(true);
    b.AddVal(false);
    EXPECT_TRUE(b.GetVal(1));
    EXPECT_FALSE(b.GetVal(2));
    EXPECT_EQ(b.GetRecSize(), 1);
    tPointerArray p(QStringLiteral("p"));
    // The record is the pointer value itself, so AddEnt takes the address of the variable holding
    // it.
    void* self = &p;
    p.AddEnt(&self);
    EXPECT_EQ(p.GetVal(1), self);

    tStringArray s(QStringLiteral("s"));
    // One length byte and 255 bytes of text.
    EXPECT_EQ(s.GetRecSize(), 256);
    s.AddVal(QStringLiteral("Größe"));
    EXPECT_EQ(s.GetVal(1), QStringLiteral("Größe"));
    // Each x is one byte in UTF-8, so the cut at 255 bytes is also a cut at 255 characters.
    const QString longText(300, QLatin1Char('x'));
    s.AddVal(longText);
    const auto* stored = static_cast<const TShortString*>(s.GetEntPtr(2));
    EXPECT_EQ(stored->len, 255);
    EXPECT_EQ(s.GetVal(2), longText.left(255));
}

TEST(SearchKey, Comparisons) {
    // Blanks around a key and letter case do not count. A star need not be last: "A*C" against
    // "A*D" gives 1 although the letters after it differ.
    struct Case {
        QByteArray key, search;
        int result;
    } cases[] = {
        {"  ABC  ", "abc", 0}, {"ABCD", "AB*", 1},  {"XYZ", "*", 1},
        {"ABC", "**", 2},                         // a second star at once switches the wildcard off
        {"AB", "AC", -2},      {"A", "AB*", -2},  // a key shorter than the prefix does not match
        {"\x84", "\x8E", 0},                      // DOS ä upper-cases to Ä
        {"\x94X", "\x99*", 1}, {"\x81", "\x9A", 0}, {"\xE1", "A", 2},  // unsigned bytes
        {"AB", "ABC", -2},     {"ABC", "AB", 2},    {"abd", "ABC", 2},
        {"AB", "ab*", 1},      {"ABX", "AC*", -2},  {"AD", "AC*", 2},
        {"", "", 0},           {" ", "*", 1},       {"A*C", "A*D", 1},
        {"AX", "AB*", 2},      {"ABC", "A**", 1},  // stars after the first
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareSearchKey(c.key, c.search), c.result)
            << c.key.toStdString() << " / " << c.search.toStdString();

    // Upper-casing can lengthen a text: "straße" has six letters but must equal the seven of
    // "STRASSE".
    struct WCase {
        QString key, search;
        int result;
    } wcases[] = {
        {QStringLiteral(" straße "), QStringLiteral("STRASSE"), 0},
        {QStringLiteral("Äpfel"), QStringLiteral("äp*"), 1},
        {QStringLiteral("ABC"), QStringLiteral("**"), 2},
        {QStringLiteral("AB"), QStringLiteral("ac"), -2},
    };
    for (const auto& c : wcases)
        EXPECT_EQ(CompareSearchKeyW(c.key, c.search), c.result) << c.key.toStdString();
}

// Arrays made with their records come in one block each, from chunks shared by many; they may
// be freed on any thread and in any order, also after the thread that made them has ended.
TEST(OpenArray, ArraysMadeWithTheirRecordsAreFreedAnywhere) {
    // Packed to 9 bytes, which puts x at offset 1, unaligned; records are therefore copied whole
    // with memcpy or GetEnt, not read through a double pointer.
    struct Point {
        unsigned char kind;
        double x;
    } __attribute__((packed));
    static_assert(sizeof(Point) == 9);
    std::vector<std::unique_ptr<tOpenArray>> made;
    std::thread maker([&] {
        for (int i = 0; i < 3000; ++i) {
            // Sizes run from 1 to 50 and repeat; arrays with an odd i are asked to lie packed.
            const int n = 1 + i % 50;
            auto a = tOpenArray::WithRecords(int(sizeof(Point)), QStringLiteral("P"), n, i % 2);
            ASSERT_EQ(a->GetSize(), n);
            for (int k = 1; k <= n; ++k) {
                const Point p{uint8_t(k), double(i)};
                std::memcpy(a->GetEntPtr(k), &p, sizeof p);
            }
            made.push_back(std::move(a));
        }
        // Added last because its records stay unfilled: the checking loops stop one short of the
        // end and only its count is looked at.
        made.push_back(tOpenArray::WithRecords(8, QStringLiteral("BIG"), 100000, false));
    });
    maker.join();
    const Point more{0, -1};
    made[7]->AddEnt(&more);  // grows past its block
    for (size_t i = 0; i + 1 < made.size(); ++i) {
        const int n = made[i]->GetSize();
        ASSERT_EQ(n, 1 + int(i) % 50 + (i == 7 ? 1 : 0));
        Point p;
        // The record read varies with i: array 60 has 11 records, and 60 % 11 + 1 reads number 6.
        made[i]->GetEnt(1 + int(i) % n, &p);
        ASSERT_EQ(p.x, i == 7 && 1 + int(i) % n == n ? -1.0 : double(i)) << i;
    }
    EXPECT_EQ(made.back()->GetSize(), 100000);
    std::thread freer([&] {
        // In runs, nested as freeing a drawing frees the drawings it holds: the chunks get their
        // counts when the outer run ends, and the arrays freed beside them must stay.
        const tOpenArray::FreeRun run;
        // Freeing every second array leaves live neighbours between the freed ones. The big array,
        // at index 3000, goes here too.
        for (size_t i = 0; i < made.size(); i += 2) {
            const tOpenArray::FreeRun inner;
            made[i].reset();
        }
    });
    freer.join();
    // Only odd slots still own an array; the even ones are null after the reset and must not be
    // dereferenced.
    for (size_t i = 1; i + 1 < made.size(); i += 2) {
        Point p;
        made[i]->GetEnt(1, &p);
        ASSERT_EQ(p.x, double(i)) << i;
    }
    while (!made.empty()) made.pop_back();
    // Asking for no records still yields a usable, empty array.
    EXPECT_EQ(tOpenArray::WithRecords(4, QStringLiteral("NONE"), 0, false)->GetSize(), 0);
}
