// An article record of outside bytes in an article entry: set as the record, every kind loaded
// from an article file that holds an article with all ten kinds (the first byte may give the
// record that article's number), cloned and compared, and the number texts keyed.
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "masterdata/articles/st_main.kfm.h"

namespace {

constexpr char kStored[] = "ABC 1";

// The file outlives the run on purpose: its handles live in thread-local slots that are gone
// before static objects are destroyed. The folder goes at exit.
struct TArticleFile {
    QTemporaryDir dir;
    tFileKfm* file;

    TArticleFile() {
        StammBackupsDisabled = true;
        file = new tFileKfm(dir.path());
        SetKfmFile(file);
        file->CreateFile();
        tStKfm r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = kStored;
        auto e = TKfmEntry::Create(r);
        for (int i = 1; i <= 3; ++i) {
            const QByteArray s = QByteArray::number(i);
            t1Oberfl o{};
            o.art = 4;
            o.SetBez(("RAL " + s).constData());
            e->AddColor()->SetColor(o);
            e->AddAdditionalDiscountGroup()->SetDiscountGroupKey(("DG" + s).constData());
            e->AddSetArticle()->SetKfmSetArticleKey(("SET " + s).constData());
            e->AddKfmReference()->SetKfmReferenceKey(("AUX " + s).constData());
            e->AddLabourHour()->SetTimeIndex(i);
            e->AddKfmSubArticle()->SetKfmSubArticleKey(("SUB " + s).constData());
            TGUID g{};
            g.D1 = uint32_t(i);
            e->AddBaseBodyReplacement()->SetIgnoredBaseBody(g);
            e->AddPlaceholderReplacement()->SetIgnoredPlaceholderGUID(g);
        }
        e->SetRemark(QString(130, QLatin1Char('r')));
        e->GetPtPaInfo()->SetSplitDualColoredProfile(true);
        file->AddKfmEntry(e);
        file->Close();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TArticleFile articles;
    if (size < 1) return 0;
    tStKfm r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::memcpy(static_cast<void*>(&r), data + 1, std::min(size - 1, sizeof r));
    if (data[0] & 1) r.Nummer = kStored;
    try {
        auto e = TKfmEntry::Create();
        e->SetRecord(&r);
        e->LoadColors();
        e->LoadDiscountGroups();
        e->LoadSetArticles();
        e->LoadAuxProfileRefs();
        e->LoadSubArticles();
        e->LoadLabourHours();
        e->LoadRemarkParts();
        e->LoadPtPaInfo();
        e->LoadBaseBodyReplacements();
        e->LoadPlaceholderReplacements();
        e->EnsureSubEntriesAreLoaded();
        (void)e->GetRemark();
        (void)e->equals(e->clone());
        tStKfm back;
        e->GetRecord(&back);
        (void)TKfmEntry::GetRecordNumber(r);
        // The rest of the input as the supplier key and number texts.
        const QByteArray tail(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
        const QString text = QString::fromUtf8(tail);
        (void)articles.file->GetHash(text.left(3), text.mid(3));
        (void)articles.file->FindEntHash(text.left(3), tail.mid(3));
    } catch (const std::exception&) {
        // Refused bytes are fine; a crash is not.
    }
    return 0;
}
