// The old binary supplier files on outside bytes, brought forward as a start does: the first
// byte picks the file ("HERST30.DAT", "HERST50.DAT", "HERST60.DAT" or "HERST80.DAT") and how
// much of the rest is "HERSBCOL.DAT" (the sub-colours); the rest is the file. The old file
// runs its chain up to "HERST80.DAT", every record is read and looked up by its key, and the
// upgrade builds "supplier.xml", whose suppliers then read.
// clang-format off
// karvell-libs: masterdata_suppliers masterdata_core cad_files storage_settings storage_files storage_xml foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/Basics.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/rtl/AnsiCodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"HERST30.DAT", "HERST50.DAT", "HERST60.DAT",
                                         "HERST80.DAT"};
    static QTemporaryDir dir;
    static const bool registered = (TStammfileRegistration::Init(), true);
    (void)registered;
    SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
    StammBackupsDisabled = true;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    // The low two bits pick the file; the others give the sub-colours 2917 bytes per step.
    const size_t subcols = std::min(size - 1, size_t(data[0] >> 2) * 2917);
    auto put = [&](const char* name, const uint8_t* bytes, size_t count) {
        QFile f(folder.filePath(QLatin1String(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(bytes), qint64(count));
    };
    put(kNames[data[0] & 3], data + 1 + subcols, size - 1 - subcols);
    if (subcols) put("HERSBCOL.DAT", data + 1, subcols);
    try {
        {
            tFileHersteller f(dir.path());
            if (f.Exist()) {
                auto r = std::make_unique<tStHersteller>();
                for (int32_t i = 1, n = f.GetSize(); i <= n && i <= 16; ++i) {
                    f.ReadEnt(i, *r);
                    const QString key = AnsiBytesToText(r->HKey.Bytes());
                    if (!key.isEmpty()) (void)f.FindEnt(key, false);
                    QByteArray ext;
                    (void)f.GetColourExt(key + QStringLiteral(" 1"), 5, ext);
                }
                f.Close();
            }
        }
        TSupplierXMLFile xml(dir.path());
        TFileOldFormat from, to;
        from.recname = QStringLiteral("tStHersteller");
        from.filename = QStringLiteral("HERST80.DAT");
        to.isCurrentVersion = true;
        if (xml.DoConvertFormat(from, to)) {
            TSupplierXMLFile converted(dir.path());
            for (int32_t i = 1, n = converted.GetSize(); i <= n && i <= 16; ++i)
                (void)converted.ReadEnt(i);
        }
    } catch (const Exception&) {
    }
    SetErrorReportHook(nullptr);
    return 0;
}
