// All ten kinds of an article's sub-entries loaded from outside bytes: the same bytes stand as
// each kind's file; the first byte picks the article (as the key of the first record or of a
// later one). Loading, sorting, cloning and comparing the entries must not crash.
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/KfmSetArticles.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "masterdata/articles/st_main.kfmEntryWithColorList.h"

namespace {

class Main : public TEntryWithColorList {
public:
    explicit Main(const tStKey& key) : TEntryWithColorList(nullptr, nullptr), fKey(key) {}
    tStKey Getnummer() override { return fKey; }
    void Setnummer(const tStKey& key) override { fKey = key; }
    void GetRecord(void*) override {}
    IStammEntryPtr clone() override { return nullptr; }
    tStKey fKey;
};

template <typename File, typename Handler, typename List>
void Load(const QString& dir, const QByteArray& bytes, const tStKey& key) {
    QFile out(dir + QLatin1Char('/') + File(dir).StammName());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    out.write(bytes);
    out.close();
    try {
        File file(dir);
        Handler handler(&file);
        List list;
        handler.FillSubEntryList(std::make_shared<Main>(key), list);
        list.SortEntries();
        const auto copy = list.clone(key);
        (void)list.equals(copy.get());
        for (const auto& e : list) (void)e->equals(e->clone());
    } catch (const std::exception&) {
        // A refused file is fine; a crash is not.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The key of the record the first byte points at, read as a length-prefixed string.
    tStKey key("ABC 1");
    const qsizetype at = qsizetype(data[0]) * 4;
    if (at < bytes.size()) {
        const int len = std::min<int>(uint8_t(bytes[at]), 16);
        key = tStKey(bytes.mid(at + 1, len).constData());
    }
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    StammBackupsDisabled = true;
    Load<tFileKfmColorEntry, TKfmColorEntryHandler, TKfmColorList>(dir, bytes, key);
    Load<tFileAuxProfileReference, TAuxProfileRefHandler, TAuxProfileRefList>(dir, bytes, key);
    Load<tFileKfmDiscountGroup, TKfmDiscountGroupHandler, TKfmDiscountGroupList>(dir, bytes, key);
    Load<tFileSubArticle, TKfmSubArticlesHandler, TKfmSubArticleList>(dir, bytes, key);
    Load<TFileKfmLabourHour, TKfmLabourHoursHandler, TKfmLabourHourList>(dir, bytes, key);
    Load<tFileKfmRemarkPart, TKfmRemarkPartsHandler, TKfmRemarkPartsList>(dir, bytes, key);
    Load<TFileKfmPtPaInfo, TKfmPtPaInfoHandler, TKfmPtPaInfoList>(dir, bytes, key);
    Load<TFileKfmSetArticle, TKfmSetArticlesHandler, TKfmSetArticleList>(dir, bytes, key);
    Load<TFileKfmBaseBodyReplacement, TKfmBaseBodyReplacementHandler, TKfmBaseBodyReplacementList>(
        dir, bytes, key);
    Load<TFileKfmPlaceholderReplacement, TKfmPlaceholderReplacementHandler,
         TKfmPlaceholderReplacementList>(dir, bytes, key);
    return 0;
}
