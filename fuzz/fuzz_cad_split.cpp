// Extra records made from bytes, split by the entity splitter: the first byte picks the kind
// (every value, unknown ones included) and the switches, the rest fills the record's fields as
// they come. Outline and foil points follow as 25-byte records. Handle fields are cleared:
// bytes never name live objects. Nothing may hang, crash or leak, and only simple kinds come out.
// karvell-libs: cad_model
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/VecCAD.h"
#include "foundation/Basics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Unknown font letters and blocks are reported; a raised report would end the run.
    static const bool quiet = [] {
        SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
        return true;
    }();
    (void)quiet;
    const size_t handles = CadHandles::Count();
    tCadExtraEnt x;
    std::memset(&x, 0, sizeof x);
    const size_t n = std::min(size - 2, sizeof x);
    std::memcpy(&x, data + 2, n);
    x.typ = data[0];
    for (const int off : ExtraHandleOffsets(x))
        std::memset(reinterpret_cast<uint8_t*>(&x) + off, 0, 4);
    if (x.typ == 0 || x.typ == 12) x.txtcharset = "NPS"[data[1] % 3];
    if (x.typ <= 3 || x.typ == 8) x.bemcharset = "NPS"[data[1] % 3];

    auto points = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("P"));
    for (size_t off = 2 + sizeof x; off + sizeof(tPolyPoint) <= size && points->GetSize() < 64;
         off += sizeof(tPolyPoint)) {
        tPolyPoint p;
        std::memcpy(&p, data + off, sizeof p);
        points->AddEnt(&p);
    }
    uint32_t list = 0;
    if (x.typ == 4 || x.typ == 13 || x.typ == 11) {
        list = CadHandles::Add(std::move(points));
        if (x.typ == 11)
            x.finfo = list;
        else
            x.poly = list;
    }

    tVecCAD v(QStringLiteral("FUZZ"));
    const uint8_t s = data[1];
    v.SetOptions(s & 1, s & 2, s & 4, s & 8, s & 16, s & 32);
    v.TextFrameMode = s & 64;
    v.OriginAtTop = s & 128;
    tCompCad empty(QStringLiteral("E"));
    v.Split(x, 0, 0, 0, &empty);
    tCadRealEnt e;
    while (v.GetNextEnt(e))
        if (!(e.typ == 0 || e.typ == 2 || e.typ == 3 || (e.typ >= 200 && e.typ <= 203))) abort();
    tCadExtraEnt back;
    while (v.PopExtraEnt(back)) ReleaseExtraHandles(back);
    CadHandles::Release(list);
    if (CadHandles::Count() != handles) abort();
    return 0;
}
