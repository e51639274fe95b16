/*
 * Looks an article key up in the program's article file and lends that lookup to the tree lists
 * while it is installed.
 */
#include "app/ArticleInfo.h"

#include "foundation/Basics.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "ui/lists/QuorTreeListview.h"

std::optional<QString> ArticleDisplayNumber(const QString& key) {
    tFileKfm* file = GetKfmFile();
    const QByteArray bytes = TextToDosBytes(key, false);
    // The limit applies to the converted bytes: 16 are still searched for, 17 give no number.
    if (!file || bytes.isEmpty() || bytes.size() > 16) return std::nullopt;
    const tStKey k(bytes);
    if (!file->FindEnt(k, false)) return std::nullopt;
    return GetKfmRecordDisplayNumber(k);
}

void InstallTreeListArticleFinder() { SetTreeListArticleFinder(ArticleDisplayNumber); }

void RemoveTreeListArticleFinder() { SetTreeListArticleFinder(nullptr); }
