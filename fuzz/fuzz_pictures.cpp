// Pictures on outside bytes, as the picture archives and the class library read them: the first
// byte picks the name's extension (".jpg", ".png", ".bmp", ".ico", a metafile) or a graphic
// class (bitmap, icon, the format sniffed from the bytes); the rest is the picture. A picture
// decodes or raises EInvalidGraphic; a decoded one saves and reads back.
// clang-format off
// karvell-libs: storage_language storage_zip storage_files foundation_text foundation platform_gfx platform_win platform_rtl
// clang-format on
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzGuiApp.h"
#include "platform/gfx/Graphics.h"
#include "storage/language/quorresources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGuiApp();
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static const char* const kNames[] = {"00.Foil.jpg", "00.Foil.png", "00.Foil.bmp", "00.Foil.ico",
                                         "00.Foil.wmf"};
    const int pick = data[0] % 8;
    try {
        if (pick < 5) {
            TMemoryStream s(bytes);
            auto g = TQuorResourceFileBase::GetGraphicFromStream(QLatin1String(kNames[pick]), &s);
            if (!g) __builtin_trap();
            if (g->Kind() != TQuorGraphic::gkMetafile && g->Image().isNull()) __builtin_trap();
            return 0;
        }
        std::unique_ptr<TGraphic> g;
        if (pick == 5) {
            g = std::make_unique<TBitmap>();
        } else if (pick == 6) {
            g = std::make_unique<TIcon>();
        } else {
            TPicture p;
            TMemoryStream s(bytes);
            p.LoadFromStream(s);
            if (!p.Graphic()) __builtin_trap();
            return 0;
        }
        TMemoryStream s(bytes);
        g->LoadFromStream(s);
        TMemoryStream saved;
        g->SaveToStream(saved);
        saved.SetPosition(0);
        auto again = g->Clone();
        again->LoadFromStream(saved);
        // A bitmap keeps its size through its own format (an icon may be scaled on saving).
        if (pick == 5 && (again->Width() != g->Width() || again->Height() != g->Height()))
            __builtin_trap();
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
