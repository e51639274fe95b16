// The service tool's INI file on outside bytes: the bytes are "SERVICE.INI" of the program
// folder. Its title and file name are read (sections and keys without regard to case); what
// comes back is one trimmed line's value each.
// karvell-libs: foundation platform_win platform_rtl
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "foundation/PATHES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program folder is the working folder.
    static QTemporaryDir dir;
    static const bool entered = QDir::setCurrent(dir.path());
    if (!entered) return 0;
    {
        QFile f(QStringLiteral("SERVICE.INI"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QString title, fileName;
    const bool found = ReadServiceTool(title, fileName);
    if (found != (!title.isEmpty() && !fileName.isEmpty())) __builtin_trap();
    for (const QString& v : {title, fileName})
        if (v.contains(QLatin1Char('\n')) || v != v.trimmed()) __builtin_trap();
    return 0;
}
