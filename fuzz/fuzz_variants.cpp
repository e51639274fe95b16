// The variants' outside bytes: "VARIANTS.INI" read as a profile file, written back and read
// again to the same values; and old variant records (150, 469 and 1165 bytes, chosen by the
// first byte) converted into the current variant file, which then holds one whole record per
// old one.
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core cad_files foundation_text
// foundation platform_win platform_rtl
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Basics.h"
#include "masterdata/articles/st_main.psfiles.h"
#include "platform/win/ProfileFile.h"
#include "platform/win/test_TempDir.h"

namespace {

void Profile(const QByteArray& bytes) {
    TTestFolder dir;
    const QString name = dir.Put(QStringLiteral("VARIANTS.INI"), bytes);
    TProfileFile ini(name);
    const auto lines = ini.ReadSectionValues(QStringLiteral("COMMON"));
    const int preisvar = ini.ReadInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), 0);
    ini.WriteInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), preisvar);
    if (!ini.Save()) return;
    TProfileFile again(name);
    if (again.ReadInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), -1) != preisvar)
        abort();
    if (again.ReadSectionValues(QStringLiteral("COMMON")).size() != lines.size()) abort();
}

void OldRecords(const QByteArray& bytes) {
    static const struct {
        const char* file;
        int size;
    } forms[] = {{"KFMPS_P1.DAT", 150}, {"PS42_P1.DAT", 469}, {"PS72_P1.DAT", 1165}};
    const auto& form = forms[uint8_t(bytes[0]) % 3];
    QByteArray records = bytes.mid(1);
    const int count = int((records.size() + form.size - 1) / form.size);
    records.resize(qsizetype(count) * form.size, '\0');
    TTestFolder dir;
    dir.Put(QString::fromLatin1(form.file), records);
    tFileKfmPS file(dir.Path(), true, QStringLiteral("_P1"));
    try {
        if (file.Exist() && file.GetSize() != count) abort();
    } catch (const Exception&) {
    }
    file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Profile(bytes);
    OldRecords(bytes);
    SetErrorReportHook(nullptr);
    return 0;
}
