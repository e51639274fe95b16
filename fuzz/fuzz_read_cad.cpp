// The drawing reader on outside bytes. The first two bytes are the filter switches (one bit
// each), the third picks the layer mask and the label and block-reference switches; the rest
// is a drawing stream with its head. Every entity handed out is released by this caller and
// the block variables of block references are read; nothing may leak or crash.
// karvell-libs: cad_files cad_model storage_zip storage_settings storage_xml storage_files
// foundation_text foundation platform_win platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/files/ReadCAD.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/Basics.h"
#include "foundation/SystemHooks.h"

namespace {

// One line per extra record, so the reader's pending paths run too.
bool LineSplit(tVecCAD& splitter, const tCadRealEnt&, const tCadExtraEnt& extra) {
    splitter.BeginPiece();
    splitter.AddSimple(CAD_LINE, extra.pat, extra.col, false, tKoord{0, 0}, tKoord{1, 1});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const bool quiet = [] {
        SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
        SetShowMessageDlgHook([](const QString&, int, const QString&, bool) { return 1; });
        return true;
    }();
    (void)quiet;
    const unsigned bits = data[0] | (unsigned(data[1]) << 8);
    const uint8_t mode = data[2];
    SetReadCadSplitHook((mode & 64) ? &LineSplit : nullptr);
    TMemoryStream source(QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3)));
    const size_t handles = CadHandles::Count();
    {
        tReadCAD r;
        r.ReportReadErrors = (mode & 128) != 0;
        auto on = [&](int bit) { return (bits >> bit & 1) != 0; };
        r.SetFilter(on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8), on(9), on(10));
        static const int32_t masks[] = {-1, 0, 1, 2, 6, 0x7FFFFFFF, int32_t(0x80000000), 4};
        r.LayerMask = masks[mode & 7];
        r.OnlyStoreyLabels = (mode & 8) != 0;
        r.HideBlockRefs = (mode & 16) != 0;
        if (r.OpenStream(&source, false)) {
            tCadRealEnt e;
            tCadExtraEnt x;
            for (int i = 0; i < 20000 && r.GetNextEnt(e, x); ++i) {
                if (e.typ == CAD_EXTRA && x.typ == EXTRA_BLOCK) {
                    TMemoryStream* stream;
                    QString text;
                    double number;
                    int32_t integer;
                    bool boolean;
                    for (uint8_t type = 0; type <= 5; ++type)
                        tBlockVarReader::GetVar(x, QStringLiteral("NAMEANZEIGEN"), type, stream,
                                                text, number, integer, boolean);
                    tBlockVarReader vars(x);
                    vars.GetLongWithPrefix(QStringLiteral("NAMEANZEIGEN"));
                }
                if (e.typ == CAD_EXTRA) CallCadEntReleaseHook(e, x);
            }
        }
        r.Close();
    }
    SetReadCadSplitHook(nullptr);
    if (CadHandles::Count() != handles) std::abort();
    return 0;
}
