/*
 * Counts suppliers and articles through the global file getters and puts both numbers behind the
 * absolute folder path. A file that is missing or raises an Exception counts as 0, so the line
 * still appears.
 */
#include "app/MasterDataSummary.h"

#include <QDir>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/winlog.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

namespace {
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

QString MasterDataSummary() {
    const QString folder = QDir(GetPathStamm()).absolutePath();
    const int32_t suppliers = SizeOrZero(GetSupplierXMLFile());
    int32_t articles = 0;
    if (tFileKfm* f = GetKfmFile()) {
        // Caught apart from the suppliers, so one failure does not hide the other count:
        // unreadable suppliers and 120 articles give "0 suppliers, 120 articles".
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
