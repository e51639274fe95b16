/*
 * Builds the master data for a run and takes it down again, with the article file owned here and
 * lent to the rest of the program as a plain pointer. The summary reads through the same global
 * getters, so it gives counts only between start and stop.
 */
#include "app/MasterDataStartup.h"

#include <QDir>
#include <memory>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/winlog.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_vars.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

namespace {
std::unique_ptr<tFileKfm>& ArticleFile() {
    static std::unique_ptr<tFileKfm> file;
    return file;
}

// A missing file and one whose reading throws both count as 0; only the second is logged.
int32_t SizeOrZero(IStammXmlFile* f) {
    if (!f) return 0;
    try {
        return f->GetSize();
    } catch (const Exception& e) {
        SendLogLine(QStringLiteral("master data not read: ") + e.Message(), 1);
        return 0;
    }
}
}  // namespace

void StartMasterData() {
    TStammfileRegistration::Init();
    CreateSupplierDefaultInstances();
    ArticleFile() = std::make_unique<tFileKfm>(GetPathStamm());
    SetKfmFile(ArticleFile().get());
    InitVariants();
}

void StopMasterData() {
    DoneVariants();
    // The shared pointer is cleared before the file is closed and freed, so GetKfmFile() does not
    // hand out a dead object.
    SetKfmFile(nullptr);
    if (ArticleFile()) ArticleFile()->Close();
    ArticleFile().reset();
    DestroySupplierDefaultInstances();
    TStammfileRegistration::Done();
}

QString MasterDataSummary() {
    const QString folder = QDir(GetPathStamm()).absolutePath();
    const int32_t suppliers = SizeOrZero(GetSupplierXMLFile());
    int32_t articles = 0;
    if (tFileKfm* f = GetKfmFile()) {
        try {
            articles = f->Exist() ? f->GetSize() : 0;
        } catch (const Exception& e) {
            SendLogLine(QStringLiteral("articles not read: ") + e.Message(), 1);
        }
    }
    return QStringLiteral("Master data: %1 \u2014 %2 suppliers, %3 articles")
        .arg(folder)
        .arg(suppliers)
        .arg(articles);
}
