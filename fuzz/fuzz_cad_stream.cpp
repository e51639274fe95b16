// Drawing streams on outside bytes. The first byte picks the reader: 0-5 the loader of that
// version (bit 3: presence masks), 6 a stream with head, 7 one without. A drawing read from
// any bytes must write and read back to the same entity count, and nothing may leak.
// karvell-libs: cad_model storage_settings storage_xml storage_files foundation_text foundation
// platform_win platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/CadLoader.h"
#include "foundation/Basics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool quiet = [] {
        SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
        return true;
    }();
    (void)quiet;
    const uint8_t pick = data[0];
    TMemoryStream source(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const size_t handles = CadHandles::Count();
    {
        tCadArray d(QStringLiteral("FUZZ"));
        if ((pick & 7) < 6) {
            tCadLoader loader(pick & 7, (pick & 8) != 0);
            loader.SetStream(source);
            tCadRealEnt e;
            tCadExtraEnt x{};
            for (int i = 0; i < 10000 && loader.GetEnt(e, x); ++i) {
                if (e.typ != CAD_END && e.typ != CAD_TEXTURES && e.typ < CAD_BLOCKSTART)
                    d.AddEnt(e, x);
                else
                    ReleaseExtraHandles(x);
                x = tCadExtraEnt{};
            }
        } else {
            tStreamFile reader(source);
            const int result = d.ReadEnts(reader, (pick & 7) == 6);
            if (result < -1 || result > 1) std::abort();
        }
        TMemoryStream written;
        d.SaveToStream(written, false);
        tCadArray back(QStringLiteral("BACK"));
        tStreamFile reader(written);
        back.ReadEnts(reader, false);
        int kept = 0;
        for (int i = 1; i <= d.GetSize(); ++i) {
            const tCadRealEnt* e = d.PeekEnt(i);
            kept += e->typ != CAD_DELETED && e->layer != 255 ? 1 : 0;
        }
        if (kept > back.GetSize()) std::abort();
    }
    if (CadHandles::Count() != handles) std::abort();
    return 0;
}
