// The coater master files and the price classes on outside bytes: the input holds the coater,
// group, colour and price-class files in turn, each a 16-bit length and its bytes (a short
// input leaves the later files out). Every record is read; one whose key is a GUID is found again
// by it through the finds the colour rules use, and the coater registry follows each colour to its
// group and coater. Nothing crashes, and a find by GUID answers a record of that GUID or none.
// clang-format off
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/Basics.h"
#include "masterdata/articles/OberflMasterFiles.h"

namespace {

void Put(const QString& dir, const tStammFile& file, const QByteArray& bytes) {
    QFile out(dir + QLatin1Char('/') + file.StammName());
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(bytes);
}

// Reads every record of the file and finds each by its GUID again.
template <typename R, typename Find>
void ReadAndFind(tStammFile& file, Find find) {
    try {
        if (!file.Exist()) return;
        file.Open();
        std::vector<char> buffer(sizeof(R));
        const int32_t n = file.GetSize();
        for (int32_t i = 1; i <= n; ++i) {
            file.ReadEnt(i, buffer.data());
            const R& r = *reinterpret_cast<const R*>(buffer.data());
            TGUID id;
            if (!TryStringToGUID(QString::fromLatin1(r.GUID.Bytes()), id)) continue;
            if (const R* found = find(file, id, false)) {
                TGUID back;
                if (!TryStringToGUID(QString::fromLatin1(found->GUID.Bytes()), back) ||
                    !(back == id))
                    abort();
            }
        }
        file.Close();
    } catch (const std::exception&) {
        // A refused file is fine; a crash is not.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet =
        (SetErrorReportHook([](const QString&, const QString&, const std::exception*) {}), true);
    (void)quiet;
    StammBackupsDisabled = true;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    tFileOberflBeschichter coaters(dir);
    tFileOberflFarbgruppen groups(dir);
    tFileOberflFarben colours(dir);
    tFilePreisklassen classes(dir);
    size_t at = 0;
    for (const tStammFile* f :
         {static_cast<tStammFile*>(&coaters), static_cast<tStammFile*>(&groups),
          static_cast<tStammFile*>(&colours), static_cast<tStammFile*>(&classes)}) {
        if (at + 2 > size) break;
        const size_t len = std::min<size_t>(data[at] | size_t(data[at + 1]) << 8, size - at - 2);
        at += 2;
        Put(dir, *f, QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(len)));
        at += len;
    }
    ReadAndFind<tStOberflaechenBeschichter>(coaters, FindOberflBeschichter);
    ReadAndFind<tStOberflaechenFarbgruppe>(groups, FindOberflFarbgruppe);
    ReadAndFind<tStOberflaechenFarbe>(colours, FindOberflFarbe);
    try {
        if (classes.Exist()) {
            classes.Open();
            tStPreisklasse r;
            for (int32_t i = 1; i <= classes.GetSize(); ++i) {
                classes.ReadEnt(i, &r);
                (void)FindPriceClass(classes, TShortString(r.Nummer.View()), false);
            }
            classes.Close();
        }
    } catch (const std::exception&) {
    }
    // The registry's walk from each colour to its group and coater.
    try {
        const TCoaterMasterFiles registry = CoaterMasterFilesOver(&coaters, &groups, &colours);
        const int n = registry.ColorCount();
        for (int i = 1; i <= n; ++i)
            if (const auto colour = registry.ReadColor(i))
                if (const auto group = registry.FindGroup(colour->FGrpGUID))
                    (void)registry.FindCoater(group->BeschichterGUID);
    } catch (const std::exception&) {
    }
    return 0;
}
