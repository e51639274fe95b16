/*
 * Sets up an empty article file in a temporary folder, registers it as the process-wide one and
 * swaps the version-control logs for a neutral object, undoing both on destruction. Code that
 * reaches the article file globally therefore works on this one for the fixture's lifetime, so two
 * fixtures should not overlap. The static helpers build records and entries in memory; nothing is
 * stored until a caller adds them.
 */
#pragma once
// A temporary article file as the process-wide one, and articles with every sub-entry kind.

#include <QDir>
#include <cstring>

#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "platform/win/test_TempDir.h"

struct KfmFixture {
    TTestFolder dir;
    std::unique_ptr<tFileKfm> file;

    // The records are the point here, not their version-control logs.
    std::shared_ptr<IStammFileVcsLogs> logs =
        SetStammFileVcsLogs(std::make_shared<IStammFileVcsLogs>());

    KfmFixture() : file(std::make_unique<tFileKfm>(dir.Path())) {
        SetKfmFile(file.get());
        file->CreateFile();
        file->Close();
    }
    // The global pointer is cleared before the file is freed, so it never dangles; the logs go
    // back last.
    ~KfmFixture() {
        SetKfmFile(nullptr);
        file.reset();
        SetStammFileVcsLogs(logs);
    }

    static tStKfm Record(const QByteArray& key, tTeilart kind = tTeilart::taProfil) {
        tStKfm r;
        // Clears padding too, so a record written to disk holds no stray bytes.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = key;
        r.Teilart = kind;
        return r;
    }

    // Differs in D1 alone; 0 would give the null GUID, so FullEntry counts from 1.
    static TGUID Guid(uint32_t n) {
        TGUID g{};
        g.D1 = n;
        return g;
    }

    // n elements of each of the ten kinds (aux references and sub-articles filled by hand).
    static std::shared_ptr<TKfmEntry> FullEntry(const QByteArray& key, int n,
                                                const QString& remark = QString()) {
        auto e = TKfmEntry::Create(Record(key));
        for (int i = 0; i < n; ++i) {
            const QByteArray s = QByteArray::number(i + 1);
            auto c = e->AddColor();
            t1Oberfl o{};
            o.art = 4;
            o.SetBez(("RAL " + s).constData());
            c->SetColor(o);
            e->AddAdditionalDiscountGroup()->SetDiscountGroupKey(("DG" + s).constData());
            e->AddSetArticle()->SetKfmSetArticleKey(("SET " + s).constData());
            e->AddKfmReference()->SetKfmReferenceKey(("AUX " + s).constData());
            e->AddLabourHour()->SetTimeIndex(i + 1);
            e->AddKfmSubArticle()->SetKfmSubArticleKey(("SUB " + s).constData());
            e->AddBaseBodyReplacement()->SetIgnoredBaseBody(Guid(uint32_t(i + 1)));
            e->AddPlaceholderReplacement()->SetIgnoredPlaceholderGUID(Guid(uint32_t(i + 1)));
        }
        // Remark and PtPa info are set once, whatever n is, even for 0.
        e->SetRemark(remark.isEmpty() ? QString(120, QLatin1Char('r')) : remark);
        e->GetPtPaInfo()->SetSplitDualColoredProfile(true);
        return e;
    }

    // Records of the key in each of the ten sub-entry files, in creation order.
    QList<int> SubEntryCounts(const QByteArray& key) {
        QList<int> counts;
        for (tFileKfmSubEntry* f : file->SubEntryFiles()) {
            int c = 0;
            QByteArray buf(f->RSize, '\0');
            // A file that does not exist counts as 0, which keeps the positions in the list
            // aligned.
            if (f->Exist())
                for (int32_t i = 1; i <= f->GetSize(); ++i) {
                    f->ReadEnt(i, buf.data());
                    if (f->GetKfmKey(buf.constData()).Bytes() == key) ++c;
                }
            counts.append(c);
        }
        return counts;
    }
};
