// Polygon info, hatching and clipping of polygons made from bytes: fill type, distance and angle,
// then outline records (kind, x, y, angle) whose doubles may be NaN, infinite or huge. Nothing may
// hang, crash or leak.
// karvell-libs: cad_model
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cad/model/CAD.Hatch.h"
#include "cad/model/CAD.PolyInfo.h"
#include "cad/model/CadHandleTable.h"
#include "storage/files/OpenArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + 16 + 16) return 0;
    tCadExtraEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = 4;
    e.filltype = int16_t(int8_t(data[0]));
    std::memcpy(&e.filldist, data + 1, 8);
    std::memcpy(&e.fillwin, data + 9, 8);
    double start[2];
    std::memcpy(start, data + 17, 16);
    e.startp = tKoord{start[0], start[1]};
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("POLY"));
    for (size_t off = 33; off + sizeof(tPolyPoint) <= size && list->GetSize() < 64;
         off += sizeof(tPolyPoint)) {
        tPolyPoint p;
        std::memcpy(&p, data + off, sizeof p);
        p.kind %= 16;
        list->AddEnt(&p);
    }
    e.anzp = list->GetSize();
    e.poly = CadHandles::Add(std::move(list));
    // Odd fill types hatch with the zones of the polygon info, even ones without.
    if (data[0] & 1) BuildPolyInfo(e, true);
    tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
    tHatchLog log;
    HatchPolyExtra(e, out, &log);
    const tOpenArray* poly = CadHandles::Get<tOpenArray>(e.poly);
    ClipSegmentToPoly(poly, e.startp, e.startp, {e.filldist, e.fillwin}, out, true, 0, 1, 3,
                      e.fillwin);
    EmitCircleIfUncrossed(poly, e.startp, e.startp, out, 0, 1, 3, 0, e.filldist);
    ReleaseExtraHandles(e);
    return 0;
}
