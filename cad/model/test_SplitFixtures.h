#pragma once
// Small fixtures for the splitter tests: polygon and foil records with their point lists (freed
// with the fixture) and the draining of a splitter.

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/VecCAD.h"

struct tTestPoint {
    uint8_t kind;
    double x, y, a;
};

inline uint32_t MakePointList(std::initializer_list<tTestPoint> points) {
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("TEST"));
    for (const tTestPoint& p : points) {
        tPolyPoint r{};
        r.kind = p.kind;
        r.X = p.x;
        r.Y = p.y;
        r.winkel = p.a;
        list->AddEnt(&r);
    }
    return CadHandles::Add(std::move(list));
}

// A record that frees the lists it names when it goes.
struct tOwnedExtra {
    tCadExtraEnt e;
    tOwnedExtra() { std::memset(&e, 0, sizeof(e)); }
    ~tOwnedExtra() {
        if (e.typ == EXTRA_POLY || e.typ == EXTRA_OUTLINE) CadHandles::Release(e.poly);
        if (e.typ == EXTRA_FOIL) CadHandles::Release(e.finfo);
    }
    tOwnedExtra(const tOwnedExtra&) = delete;
    tOwnedExtra& operator=(const tOwnedExtra&) = delete;
};

inline void MakePoly(tOwnedExtra& o, tKoord start, std::initializer_list<tTestPoint> points,
                     uint8_t kind = EXTRA_POLY) {
    o.e.typ = kind;
    o.e.col = 4;
    o.e.startp = start;
    o.e.poly = MakePointList(points);
    o.e.anzp = int32_t(points.size());
}

inline std::vector<tCadRealEnt> Drain(tVecCAD& v) {
    std::vector<tCadRealEnt> out;
    tCadRealEnt e;
    while (v.GetNextEnt(e)) out.push_back(e);
    return out;
}

inline std::vector<tCadExtraEnt> DrainExtras(tVecCAD& v) {
    std::vector<tCadExtraEnt> out;
    tCadExtraEnt x;
    while (v.PopExtraEnt(x)) out.push_back(x);
    return out;
}
