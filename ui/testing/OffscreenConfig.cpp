#include "ui/testing/OffscreenConfig.h"

#include <cstdlib>

QString OffscreenConfigPath(const QString& name) {
    return QStringLiteral(KARVELL_OFFSCREEN_CONFIGS "/") + name + QStringLiteral(".json");
}

void UseOffscreenConfig(const QString& name) {
    const QByteArray value = "offscreen:configfile=" + OffscreenConfigPath(name).toUtf8();
    setenv("QT_QPA_PLATFORM", value.constData(), 0);
}
