// The article's sub-files that name their key: the named key answers what their compare
// answered before, on every pair of a table of records (equal, prefix, letter case, wildcards,
// each field deciding, a length byte beyond the capacity, noise beyond the key, the colours'
// decoded texts and GUIDs, a search record that leaves a field out), and a search finds what
// the old compare's search found.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/KfmSetArticles.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "masterdata/articles/test_KfmOldCompares.h"
#include "storage/files/OpenArray.h"

namespace {

// The compares these files answered with before they named their key.
int32_t OldCompareKeys(const tStKey& a, const tStKey& b, QByteArrayView a2, QByteArrayView b2) {
    const int32_t c = CompareSearchKey(a.Bytes(), b.Bytes());
    return c != 0 ? c : CompareSearchKey(a2.toByteArray(), b2.toByteArray());
}

int32_t OldCompareKeyThenIndex(const tStKey& a, const tStKey& b, int32_t index,
                               int32_t searchIndex) {
    const int32_t c = CompareSearchKey(a.Bytes(), b.Bytes());
    if (c != 0) return c;
    if (index == searchIndex) return 0;
    if (searchIndex == 0) return 1;
    return index < searchIndex ? -2 : 2;
}

// Texts that meet every rule of CompareSearchKey; the last is a key whose length byte says
// more than it holds.
const std::vector<QByteArray> kTexts = {
    "", "A", "a", "AB", " A ", "A*", "*", "**", "B", "ab", "\x84", "\x8e", "ABCDEFGHIJKLMNOP"};
constexpr int kLongLength = 200;

// The text, the rest of its buffer noise that no compare reads.
void SetText(tStKey& key, const QByteArray& text, bool overlong) {
    key = text;
    for (int i = key.Length(); i < tStKey::kCapacity; ++i) key.data[i] = char('Z' - i);
    if (overlong) key.len = kLongLength;
}

// Records of type R over every pair of values, the bytes beyond the key noise.
template <typename R, typename TSecond>
std::vector<R> Table(const std::vector<TSecond>& seconds,
                     const std::function<void(R&, const QByteArray&, bool, TSecond)>& make) {
    std::vector<R> out;
    uint32_t seed = 3;
    for (size_t t = 0; t < kTexts.size(); ++t)
        for (const bool overlong : {false, true}) {
            if (overlong && t + 1 != kTexts.size()) continue;
            for (const TSecond& s : seconds) {
                R r;
                auto* bytes = reinterpret_cast<unsigned char*>(&r);
                for (size_t i = 0; i < sizeof r; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    bytes[i] = uint8_t(seed >> 16);
                }
                make(r, kTexts[t], overlong, s);
                out.push_back(r);
            }
        }
    return out;
}

// old(a, b) is the old compare, firstEqual whether the first field alone compares equal.
template <typename R, typename TOld, typename TFirstEqual>
void ExpectSameAnswers(tStammFile& file, const std::vector<R>& table, TOld old,
                       TFirstEqual firstEqual) {
    ASSERT_EQ(file.SearchKey().count, 2);
    int decidedBySecond = 0;
    for (const R& a : table)
        for (const R& b : table) {
            const int32_t want = old(a, b);
            ASSERT_EQ(file.Gleich(&a, &b), want) << &a - table.data() << " " << &b - table.data();
            decidedBySecond += want != 0 && firstEqual(a, b);
        }
    EXPECT_GT(decidedBySecond, 0);
}

bool TextsEqual(const tStKey& a, const tStKey& b) {
    return CompareSearchKey(a.Bytes(), b.Bytes()) == 0;
}

template <typename TFile, typename R>
void KeysThenKeysAgree(tStKey R::*first, tStKey R::*second) {
    QTemporaryDir dir;
    TFile file(dir.path() + QLatin1Char('/'));
    const std::vector<QByteArray> seconds = {"",   "A", "a",    "B",
                                             "A*", "*", "\x8e", "ABCDEFGHIJKLMNOP"};
    const auto table = Table<R, QByteArray>(
        seconds, [&](R& r, const QByteArray& text, bool overlong, QByteArray s) {
            SetText(r.*first, text, overlong);
            SetText(r.*second, s, false);
        });
    ExpectSameAnswers(
        file, table,
        [&](const R& a, const R& b) {
            return OldCompareKeys(a.*first, b.*first, (a.*second).View(), (b.*second).View());
        },
        [&](const R& a, const R& b) { return TextsEqual(a.*first, b.*first); });
}

// set(r, i) stores index i in r, get(r) reads it (packed fields: no pointer to them).
template <typename TFile, typename R, typename TIndex, typename TSet, typename TGet>
void KeysThenIndexAgree(TSet set, TGet get) {
    QTemporaryDir dir;
    TFile file(dir.path() + QLatin1Char('/'));
    const std::vector<TIndex> values = {0,
                                        1,
                                        -1,
                                        2,
                                        255,
                                        256,
                                        -256,
                                        std::numeric_limits<TIndex>::min(),
                                        std::numeric_limits<TIndex>::max()};
    const auto table =
        Table<R, TIndex>(values, [&](R& r, const QByteArray& text, bool overlong, TIndex i) {
            SetText(r.kfmKey, text, overlong);
            set(r, i);
        });
    ExpectSameAnswers(
        file, table,
        [&](const R& a, const R& b) {
            return OldCompareKeyThenIndex(a.kfmKey, b.kfmKey, get(a), get(b));
        },
        [&](const R& a, const R& b) { return TextsEqual(a.kfmKey, b.kfmKey); });
}

}  // namespace

TEST(KfmFileKeys, SetArticlesDiscountGroupsAndSubArticlesCompareTwoTextsAsBefore) {
    KeysThenKeysAgree<TFileKfmSetArticle>(&TKfmSetArticleRec::KfmSetKey,
                                          &TKfmSetArticleRec::KfmSetArticleKey);
    KeysThenKeysAgree<tFileKfmDiscountGroup>(&TKfmDiscountGroupRec::kfmKey,
                                             &TKfmDiscountGroupRec::discountGroupKey);
    KeysThenKeysAgree<tFileSubArticle>(&TKfmSubArticleRec::kfmKey,
                                       &TKfmSubArticleRec::kfmSubArticleKey);
}

TEST(KfmFileKeys, RemarkPartsLabourHoursAndAuxProfilesCompareTextThenIndexAsBefore) {
    KeysThenIndexAgree<tFileKfmRemarkPart, TKfmRemarkPartRec, int16_t>(
        [](TKfmRemarkPartRec& r, int16_t i) { r.partIndex = i; },
        [](const TKfmRemarkPartRec& r) { return int32_t(r.partIndex); });
    KeysThenIndexAgree<TFileKfmLabourHour, TKfmLabourHourRec, int32_t>(
        [](TKfmLabourHourRec& r, int32_t i) { r.timeIndex = i; },
        [](const TKfmLabourHourRec& r) { return int32_t(r.timeIndex); });
    KeysThenIndexAgree<tFileAuxProfileReference, TAuxProfileReferenceRec, int16_t>(
        [](TAuxProfileReferenceRec& r, int16_t i) { r.sortIndex = i; },
        [](const TAuxProfileReferenceRec& r) { return int32_t(r.sortIndex); });
}

namespace {

// ---- the files whose compare decodes colours, compares GUIDs or leaves fields out ----------

int32_t Sign2(int c) { return c < 0 ? -2 : (c > 0 ? 2 : 0); }

// GUIDs whose fields differ in their high and low bytes, and the empty one first.
std::vector<TGUID> Guids() {
    std::vector<TGUID> g(12);
    g[1].D1 = 1;
    g[2].D1 = 0x100;
    g[3].D1 = 0xFFFFFFFF;
    g[4].D2 = 1;
    g[5].D2 = 0xA000;
    g[6].D3 = 0x00FF;
    g[7].D4[0] = 0x0A;
    g[8].D4[7] = 0xFF;
    g[9].D4[1] = 0x10;
    g[10] = g[1];
    g[10].D4[2] = 0xBC;
    g[11].D1 = 0xABCDEF01, g[11].D2 = 0x2345, g[11].D3 = 0x6789;
    return g;
}

// Texts over the decoding: ASCII around the letters (which fold to lower case), DOS and UTF-8
// umlauts (equal once decoded), byte-order marks, the "HUD" mark, broken UTF-8; the last is
// stored with a length byte beyond the capacity.
const std::vector<QByteArray> kColourTexts = {"",
                                              "9016",
                                              "9016 ",
                                              "eiche",
                                              "Eiche",
                                              "EICHE2",
                                              "[",
                                              "a",
                                              "A",
                                              "_",
                                              "\x84",
                                              "\x8e",
                                              "\xc3\xa4",
                                              "\xc3\x84",
                                              "A\xef\xbb\xbf",
                                              "\xef\xbb\xbf"
                                              "a",
                                              "\xff\xff\xff",
                                              "HUD",
                                              "hud",
                                              "\xff\xff\xff"
                                              "a",
                                              "HUDA",
                                              "\xe1",
                                              "SS",
                                              "\xc3",
                                              "\xc3"
                                              "A",
                                              "ABCDEFGHIJKLMNOQ",
                                              "ABCDEFGHIJKLMNOP"};

// A colour; the bytes its compare does not read hold noise.
t1Oberfl TextColour(int16_t art, const QByteArray& text, bool overlong = false) {
    t1Oberfl o;
    o.art = art;
    for (int i = 0; i < 17; ++i) o.body[i] = uint8_t('z' - i);
    o.body[0] = uint8_t(overlong ? 200 : text.size());
    std::memcpy(o.body + 1, text.constData(), size_t(std::min<qsizetype>(text.size(), 16)));
    return o;
}
t1Oberfl GuidColour(int16_t art, const TGUID& g) {
    t1Oberfl o;
    o.art = art;
    std::memcpy(o.body, &g, 16);
    o.body[16] = uint8_t(art * 7);
    return o;
}

std::vector<t1Oberfl> Colours() {
    std::vector<t1Oberfl> out;
    for (const int16_t art : {4, 102})
        for (const QByteArray& t : kColourTexts)
            out.push_back(TextColour(art, t, &t == &kColourTexts.back()));
    for (const int16_t art : {-3, 0, 7}) {
        out.push_back(TextColour(art, ""));
        out.push_back(TextColour(art, "x"));
    }
    for (const int16_t art : {18, 19})
        for (const TGUID& g : Guids()) out.push_back(GuidColour(art, g));
    return out;
}

TEST(KfmFileKeys, ColoursCompareInPlaceAsTheirDecodedTextsAndGuids) {
    const std::vector<t1Oberfl> colours = Colours();
    int fullDecoding = 0;
    for (const t1Oberfl& a : colours)
        for (const t1Oberfl& b : colours) {
            const auto* x = reinterpret_cast<const unsigned char*>(&a);
            const auto* y = reinterpret_cast<const unsigned char*>(&b);
            ASSERT_EQ(TSearchField::CompareOberfl(x, y), Sign2(CompareOberflKey(a, b)))
                << &a - colours.data() << " " << &b - colours.data();
            fullDecoding += a.art == b.art && a.art != 18 && a.art != 19 &&
                            CompareOberflKey(a, b) == 0 && std::memcmp(x, y, 19) != 0;
        }
    EXPECT_GT(fullDecoding, 0);  // equal colours of other bytes: "\x84" and "\xc3\xa4", ...
    const std::vector<TGUID> guids = Guids();
    for (const TGUID& a : guids)
        for (const TGUID& b : guids)
            ASSERT_EQ(TSearchField::CompareGuid(reinterpret_cast<const unsigned char*>(&a),
                                                reinterpret_cast<const unsigned char*>(&b)),
                      OldGuidTexts(a, b));
}

// The same file's records searched the old way: each probe calls the old compare.
template <typename R>
class OldSearchFile : public tStammFile {
public:
    OldSearchFile(const QString& path, const QString& name, int32_t (*old)(const R&, const R&))
        : tStammFile(path, name, int32_t(sizeof(R))), fOld(old) {}
    int32_t Gleich(const void* a, const void* b) override {
        return fOld(*static_cast<const R*>(a), *static_cast<const R*>(b));
    }

private:
    int32_t (*fOld)(const R&, const R&);
};

// make(rng, stored) draws a record, stored: one a sorted file holds (no wildcard, no field left
// out). Every pair of drawn records compares as before, through Gleich and through the key the
// search takes for the search record; then over a sorted file of stored records, every probe
// (drawn, the stored records themselves, the first and last) finds the same record at the
// same place as the old compare's search, with and without SearchFirst, and FindNextEnt walks
// on alike.
template <typename TFile, typename R>
void ExpectSameAsOld(int32_t (*old)(const R&, const R&),
                     const std::function<R(std::mt19937&, bool)>& make) {
    std::mt19937 rng(11);
    std::vector<R> drawn;
    for (int i = 0; i < 300; ++i) drawn.push_back(make(rng, i % 3 == 0));
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    TFile file(path);
    ASSERT_TRUE(file.SearchKey().Named());
    int wildcards = 0, misses = 0;
    for (const R& a : drawn)
        for (const R& b : drawn) {
            const int32_t want = old(a, b);
            ASSERT_EQ(file.Gleich(&a, &b), want) << &a - drawn.data() << " " << &b - drawn.data();
            ASSERT_EQ(file.SearchKey().For(&b).Compare(&a, &b), want);
            wildcards += want == 1;
        }
    EXPECT_GT(wildcards, 0);

    std::vector<R> stored;
    for (int i = 0; i < 400; ++i) stored.push_back(make(rng, true));
    std::stable_sort(stored.begin(), stored.end(),
                     [&](const R& a, const R& b) { return old(a, b) < 0; });
    stored.erase(std::unique(stored.begin(), stored.end(),
                             [&](const R& a, const R& b) { return old(a, b) == 0; }),
                 stored.end());
    {
        QFile out(file.GetFileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reinterpret_cast<const char*>(stored.data()), qint64(stored.size() * sizeof(R)));
    }
    OldSearchFile<R> before(path, QFileInfo(file.GetFileName()).fileName(), old);
    std::vector<R> probes = drawn;
    probes.insert(probes.end(), stored.begin(), stored.end());
    for (const bool first : {false, true}) {
        file.SearchFirst = first;
        before.SearchFirst = first;
        for (const R& probe : probes) {
            const void* want = before.tStammFile::FindEnt(&probe, false);
            const void* got = file.tStammFile::FindEnt(&probe, false);
            ASSERT_EQ(got != nullptr, want != nullptr) << &probe - probes.data();
            misses += want == nullptr;
            if (!want) continue;
            ASSERT_EQ(file.LastEnt(), before.LastEnt()) << &probe - probes.data();
            ASSERT_EQ(std::memcmp(got, want, sizeof(R)), 0);
            for (int n = 0; n < 3; ++n) {
                const void* nextWant = before.FindNextEnt();
                const void* nextGot = file.FindNextEnt();
                ASSERT_EQ(nextGot != nullptr, nextWant != nullptr);
                if (!nextWant) break;
                ASSERT_EQ(std::memcmp(nextGot, nextWant, sizeof(R)), 0);
            }
        }
    }
    EXPECT_GT(misses, 0);
}

template <typename T>
const T& Pick(std::mt19937& rng, const std::vector<T>& from) {
    return from[rng() % from.size()];
}

// Texts of a key: a sorted file's, then a search's (wildcards, and one no record holds).
const std::vector<QByteArray> kStoredTexts = {"", "A1", "a1", "A1 ", "B", "\x8e"};
const std::vector<QByteArray> kSearchTexts = {"", "A1", "a1", "A1 ", "B", "\x8e", "*", "A*", "C"};

template <typename TKey>
void SetKey(TKey& key, std::mt19937& rng, bool stored) {
    key = Pick(rng, stored ? kStoredTexts : kSearchTexts);
}

}  // namespace

TEST(KfmFileKeys, ColourEntriesCompareAndFindAsBefore) {
    const std::vector<t1Oberfl> colours = Colours();
    ExpectSameAsOld<tFileKfmColorEntry, TKfmColorEntryRec>(
        &OldColourEntry, [&](std::mt19937& rng, bool stored) {
            TKfmColorEntryRec r{};
            SetKey(r.kfmKey, rng, stored);
            r.key = Pick(rng, stored ? std::vector<QByteArray>{"", "K", "k", "L"}
                                     : std::vector<QByteArray>{"", "K", "k", "L", "*"});
            r.color = Pick(rng, colours);
            r.fromAmountId = Pick(rng, std::vector<int16_t>{0, -1, 1, 300});
            r.verbundKennzeichnung = Pick(rng, std::vector<uint8_t>{0, 1, 200});
            r.price = float(rng() % 100);  // beyond the key
            return r;
        });
}

TEST(KfmFileKeys, RestrictionsCompareAndFindAsBefore) {
    const std::vector<t1Oberfl> colours = Colours();
    ExpectSameAsOld<tFileKfmRestrictions, tStKfmRestrictions>(
        &OldRestriction, [&](std::mt19937& rng, bool stored) {
            tStKfmRestrictions r{};
            r.Hersteller =
                Pick(rng, stored ? std::vector<QByteArray>{"ABC", "abc", "ABD", ""}
                                 : std::vector<QByteArray>{"ABC", "abc", "ABD", "", "A*"});
            SetKey(r.Nummer, rng, stored);
            r.Farbe = Pick(rng, colours);
            r.Einschraenkung = tKfmEinschraenkung(rng() % 2);
            return r;
        });
}

TEST(KfmFileKeys, AuxiliarySystemsCompareAndFindAsBeforeWithAndWithoutASystem) {
    ExpectSameAsOld<tFileAuxiliarySystems, tStAuxiliarySystem>(
        &OldAuxiliarySystem, [&](std::mt19937& rng, bool stored) {
            tStAuxiliarySystem r{};
            SetKey(r.kfmKey, rng, stored);
            SetKey(r.kfmArticleKey, rng, stored);
            r.system =
                Pick(rng, stored ? std::vector<QByteArray>{"SYS", "sys", "SYT", "T"}
                                 : std::vector<QByteArray>{"", "SYS", "sys", "SYT", "T", "S*"});
            // A system left out of the search with bytes behind its length byte.
            if (r.system.IsEmpty()) r.system.data[0] = 'Q';
            return r;
        });
}

TEST(KfmFileKeys, BaseBodyReplacementsCompareAndFindAsBeforeWithAndWithoutABaseBody) {
    const std::vector<TGUID> guids = Guids();
    ExpectSameAsOld<TFileKfmBaseBodyReplacement, TKfmBaseBodyReplacementRec>(
        &OldBaseBody, [&](std::mt19937& rng, bool stored) {
            TKfmBaseBodyReplacementRec r{};
            SetKey(r.KfmKey, rng, stored);
            r.IgnoredBaseBody =
                guids[stored ? 1 + rng() % (guids.size() - 1) : rng() % guids.size()];
            r.BaseBodyReplacement = Pick(rng, guids);
            return r;
        });
}

TEST(KfmFileKeys, PlaceholderReplacementsCompareAndFindAsBeforeWithAndWithoutAGuid) {
    const std::vector<TGUID> guids = Guids();
    ExpectSameAsOld<TFileKfmPlaceholderReplacement, TKfmPlaceholderReplacementRec>(
        &OldPlaceholder, [&](std::mt19937& rng, bool stored) {
            TKfmPlaceholderReplacementRec r{};
            SetKey(r.KfmKey, rng, stored);
            r.IgnoredPlaceholder = Pick(
                rng, stored ? std::vector<uint8_t>{1, 2, 255} : std::vector<uint8_t>{0, 1, 2, 255});
            r.IgnoredPlaceholderGUID =
                guids[stored ? 1 + rng() % (guids.size() - 1) : rng() % guids.size()];
            return r;
        });
}
