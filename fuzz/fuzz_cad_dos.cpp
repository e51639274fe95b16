// The old drawing library on outside bytes: the input holds its contents files and then the
// paths to resolve. Byte 0: bits 0-1 the number of contents files less one, bit 2 a text
// library (kind 3) instead of drawings. Then per contents file a 16-bit length and its bytes
// (directory 0 first); the rest are lines of library paths and drawing references. Nothing
// may crash, hang or leave the library's directory open.
// karvell-libs: cad_files cad_model storage_zip storage_settings storage_xml storage_files
// foundation_text foundation platform_win platform_rtl
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/files/caddos.h"
#include "foundation/Basics.h"
#include "platform/win/WinPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QTemporaryDir* folder = [] {
        SetErrorReportHook([](const QString&, const QString&, const std::exception*) {});
        auto* dir = new QTemporaryDir();
        QDir(dir->path()).mkpath(QStringLiteral("LIB/INHALT"));
        QDir(dir->path()).mkpath(QStringLiteral("LIB/DATEIEN"));
        SetWinDriveRoot(QLatin1Char('X'), dir->path());
        return dir;
    }();
    const int files = (data[0] & 3) + 1;
    const uint8_t kind = (data[0] & 4) ? 3 : 2;
    size_t at = 1;
    for (int n = 0; n < 4; ++n) {
        const QString name =
            folder->path() +
            QStringLiteral("/LIB/INHALT/INH%1.DAT").arg(n, 4, 10, QLatin1Char('0'));
        QFile f(name);
        if (n >= files || at + 2 > size) {
            f.remove();
            continue;
        }
        const size_t len = std::min<size_t>(data[at] | (size_t(data[at + 1]) << 8), size - at - 2);
        at += 2;
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data + at), qint64(len));
        at += len;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    tCadDos lib(QStringLiteral("X:\\LIB"), QString(), false, kind, QStringLiteral("CAD"), false);
    for (const QString& path : text.split(QLatin1Char('\n'))) {
        QString file;
        lib.exGetDosName(path, file);
        QString longPath;
        lib.exExpandPath(path, longPath);
        tExSearchRec sr;
        for (int i = 0, code = lib.exFindFirst(path, 511, sr); code == 0 && i < 2000; ++i)
            code = lib.exFindNext(sr);
        lib.exFindClose(sr);
        if (lib.IsDirOpen()) std::abort();
        CadNameToPath(path);
        CadNameToPath(QStringLiteral("X:\\LIB;") + path);
    }
    return 0;
}
