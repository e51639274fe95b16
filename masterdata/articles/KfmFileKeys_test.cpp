// The article's sub-files that name their key of two fields: the named key answers what their
// compare answered before, on every pair of a table of records (equal, prefix, letter case,
// wildcards, each field deciding, a length byte beyond the capacity, noise beyond the key).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmSetArticles.h"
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
