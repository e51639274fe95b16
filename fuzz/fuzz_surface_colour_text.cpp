// Surface-colour texts of outside bytes: the display form and the key form parsed, the
// reference named, compared and coloured; the key form of a parsed key reads back the same.
// clang-format off
// karvell-libs: masterdata_articles masterdata_suppliers masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "masterdata/articles/Oberfl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString key, shown;
    t1Oberfl a, b;
    OberflFromDisplayString(text, key, a);
    GetOberflText(key, a, false, shown, true, true, true);
    ParseOberflKey(text, b);
    GetOberflBaseText(b, true, true, shown);
    TColor c;
    GetOberflRGB(key, a, c);
    if (CompareOberfl(a, a) != 0 || CompareOberfl(b, b) != 0) abort();
    const int ab = CompareOberfl(a, b);
    if (ab != -2 && ab != 0 && ab != 2) abort();
    if (ab != -CompareOberfl(b, a)) abort();
    t1Oberfl again;
    ParseOberflKey(OberflKeyText(b), again);
    if (again.art != b.art) abort();
    return 0;
}
