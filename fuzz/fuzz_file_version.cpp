// The version block of a program file on outside bytes: the bytes are the file. Reading the
// version and reading the flags agree on whether the block is there.
// karvell-libs: foundation platform_win platform_rtl
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

#include "foundation/quorver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString file =
        QDir::tempPath() + QStringLiteral("/fuzz-version-%1.elf").arg(getpid());
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    tFileVersionRec rec;
    uint32_t flags = 0;
    const bool version = ReadFileVersion(file, rec);
    const bool flagged = ReadFileFlags(file, flags);
    if (version != flagged) __builtin_trap();
    if (version && rec.BetaVersion != ((flags & 2) != 0)) __builtin_trap();
    QFile::remove(file);
    return 0;
}
