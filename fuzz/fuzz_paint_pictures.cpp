// Picture bytes of areas and textures through the decoders and painters: the first byte picks an
// area kind (bitmap, JPEG, PNG, bitmap, metafile) or a texture kind (1..5) and its mode and angle,
// the rest are the picture's bytes. Nothing may crash, hang, leak or allocate a giant image.
// karvell-libs: cad_paint
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cad/model/CadHandleTable.h"
#include "cad/paint/CAD.Textures.Renderer.h"
#include "cad/paint/quorcad.h"

namespace {
// The image plugins (JPEG) are found through the application.
QGuiApplication* PaintApp() {
    static int argc = 1;
    static char name[] = "fuzz_paint_pictures";
    static char* argv[] = {name, nullptr};
    // Ends with the process, so that the font caches are freed before the leak check.
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    return &app;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PaintApp();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QImage target(64, 48, QImage::Format_RGB32);
    target.fill(Qt::white);
    TQPainterCanvas canvas(target);
    if (selector < 128) {
        static const uint8_t kinds[] = {bereich_bmp, bereich_jpg, bereich_png, bereich_bmpogl,
                                        bereich_emf};
        tCadArray ca(QStringLiteral("FUZZ"));
        tCadExtraEnt ex{};
        ex.typ = EXTRA_AREA;
        ex.bertyp = TBereichTyp(kinds[selector % 5]);
        ex.berp = tKoord{0, 0};
        ex.ber_b = float(10 + selector % 7);
        ex.ber_h = float(selector & 8 ? -8 : 8);
        ex.berwinkel = (selector >> 4) * 0.7853981633974483;
        ex.berblob = CadHandles::Add(std::make_unique<TMemoryStream>(bytes));
        tCadRealEnt e{};
        e.typ = CAD_EXTRA;
        e.pat = 3;
        ca.AddEnt(e, ex);
        TQuorIMG img;
        img.LoadFromVram(&ca);
        img.Draw(canvas, QRect(0, 0, 64, 48));
        img.DrawCanvas = nullptr;
    } else {
        auto tex = std::make_shared<TCADTexture>(ShortString<255>("t"), uint8_t(1 + selector % 5),
                                                 int16_t(24 + selector % 200),
                                                 std::make_unique<TMemoryStream>(bytes));
        TCADTextureReference ref(ShortString<255>("t"), uint8_t(selector & 16 ? 2 : 1),
                                 (selector >> 5) * 30.0, tKoord{-1, -1});
        TCADTextureRenderer r;
        try {
            r.Draw(canvas, QRect(0, 0, 60, 40), QRect(QPoint(0, 0), QPoint(63, 47)),
                   TCADTextureRenderInfo::Init(&ref, tex, 0.25));
        } catch (const Exception&) {
        }
    }
    return 0;
}
