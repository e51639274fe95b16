// Enhanced and old-style metafiles from bytes: the first byte picks EMF (a valid header is put in
// front, so the records are reached) or raw bytes (WMF with or without the placeable header),
// then the picture is checked and played onto the recording canvas and onto an image. Nothing may
// crash, read past a record, hang or allocate beyond the picture's own sizes.
// karvell-libs: cad_paint
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cad/paint/MetafilePlayer.h"

// Qt's font database keeps its fontconfig patterns to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace {
QGuiApplication* App() {
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char* argv[] = {name, nullptr};
    // Ends with the process, so that the font caches are freed before the leak check.
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    return &app;
}

QByteArray EmfHeader(int32_t total) {
    int32_t h[27] = {1,     108,        0,       0,     100, 100, 0, 0,      10000,
                     10000, 0x464D4520, 0x10000, total, 100, 16,  0, 0,      0,
                     100,   100,        100,     100,   0,   0,   0, 100000, 100000};
    h[14] = 16;  // handles (16 bits) and the reserved word
    return QByteArray(reinterpret_cast<const char*>(h), sizeof h);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    if (size < 1 || size > 1 << 20) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] & 1) {
        while (bytes.size() % 4) bytes.append('\0');
        bytes = EmfHeader(int32_t(108 + bytes.size())) + bytes;
    }
    TMetafileHeaderInfo info;
    QString error;
    CheckMetafile(bytes, info, error);
    TRecordingCanvas rec;
    PlayMetafile(rec, QRect(0, 0, 64, 48), bytes, (data[0] >> 1) % 4 * 90.0);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    TQPainterCanvas canvas(image);
    PlayMetafile(canvas, QRect(0, 0, 64, 48), bytes);
    return 0;
}
