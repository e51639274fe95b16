/*
 * Keeps the process-wide hooks of the CAD model, along with helpers that merge drawing headers and
 * upgrade stored extra records. A setter affects later calls only; a hook already running finishes
 * even if it is replaced meanwhile. The Call functions pass the caller's records by reference, so
 * a hook can change them in place.
 */
#include "cad/model/CAD.Definitions.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "cad/model/CadHandleTable.h"

namespace {
// Guards only the fill provider, since a std::function cannot be copied while another thread
// assigns it; the plain function pointers below are atomics.
std::mutex gHookLock;
TSystemFillProvider gSystemFillProvider;
std::atomic<TCadEntCopyHook> gCopyHook{&DefaultCadEntCopyHook};
std::atomic<TCadEntReleaseHook> gReleaseHook{&DefaultCadEntReleaseHook};
}  // namespace

void SetSystemFillProvider(TSystemFillProvider provider) {
    std::lock_guard<std::mutex> lock(gHookLock);
    gSystemFillProvider = std::move(provider);
}

TSystemFillProvider GetSystemFillProvider() {
    std::lock_guard<std::mutex> lock(gHookLock);
    // Returns a copy, so the caller runs the provider without holding the lock.
    return gSystemFillProvider;
}

void SetCadEntCopyHook(TCadEntCopyHook hook) { gCopyHook = hook; }
void SetCadEntReleaseHook(TCadEntReleaseHook hook) { gReleaseHook = hook; }
TCadEntCopyHook GetCadEntCopyHook() { return gCopyHook; }
TCadEntReleaseHook GetCadEntReleaseHook() { return gReleaseHook; }

void CallCadEntCopyHook(tCadRealEnt& ent, tCadExtraEnt& extra, bool deep) {
    // One load serves both the null test and the call, so a concurrent reset cannot slip in
    // between.
    if (auto hook = gCopyHook.load()) hook(ent, extra, deep);
}

void CallCadEntReleaseHook(tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (auto hook = gReleaseHook.load()) hook(ent, extra);
}

void UnionCadRealHead(const tCADRealHead& a, const tCADRealHead& b, tCADRealHead& result) {
    const tCADRealHead bb = b;  // result may be a or b
    const tCADRealHead aa = a;
    result = bb;
    // The negated test also holds when b's minimum is NaN, so a's value replaces it; a NaN maximum
    // in b stays.
    if (!(aa.Min_X >= bb.Min_X)) result.Min_X = aa.Min_X;
    if (!(aa.Min_Y >= bb.Min_Y)) result.Min_Y = aa.Min_Y;
    if (aa.Max_X > bb.Max_X) result.Max_X = aa.Max_X;
    if (aa.Max_Y > bb.Max_Y) result.Max_Y = aa.Max_Y;
}

double CadRealHeadWidth(const tCADRealHead& h) { return std::abs(h.Max_X - h.Min_X); }
double CadRealHeadHeight(const tCADRealHead& h) { return std::abs(h.Max_Y - h.Min_Y); }

void ConvertExtraRecord(tCadExtraEnt& dst, const void* src, int version) {
    if (version >= 4) {
        std::memcpy(&dst, src, sizeof(tCadExtraEnt));
        return;
    }
    const auto* old = static_cast<const uint8_t*>(src);
    // Clearing comes before copying, so src must not overlap dst.
    std::memset(&dst, 0, sizeof(tCadExtraEnt));
    // Old bytes 4..333 land at 44..373; 374..383 stay zero.
    std::memcpy(reinterpret_cast<uint8_t*>(&dst) + 44, old + 4, 330);
    dst.col = old[0];
    dst.pat = old[1];
    dst.mark = old[2];
    dst.typ = old[3];
}
