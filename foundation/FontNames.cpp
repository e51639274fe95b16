#include "foundation/FontNames.h"

const std::vector<std::pair<QString, QString>>& PlatformFontSubstitutions() {
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Verdana"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Calibri"), QStringLiteral("Carlito")},
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Segoe UI Light"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Segoe UI Semilight"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
    };
    return table;
}

QString PlatformFontFamily(const QString& face) {
    // The whole name must match: "arial" gives "Liberation Sans", while "Segoe UI Light" needs its
    // own row beside "Segoe UI".
    for (const auto& [named, installed] : PlatformFontSubstitutions())
        if (named.compare(face, Qt::CaseInsensitive) == 0) return installed;
    return face;
}
