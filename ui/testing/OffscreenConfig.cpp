/*
 * Turns a set-up name into a JSON path under the source tree for Qt's platform variable.
 */
#include "ui/testing/OffscreenConfig.h"

#include <cstdlib>

#include "testsupport/TestPaths.h"

QString OffscreenConfigPath(const QString& name) {
    return TestPath("KARVELL_SOURCE_DIR") + QStringLiteral("/ui/testing/") + name +
           QStringLiteral(".json");
}

void UseOffscreenConfig(const QString& name) {
    const QByteArray value = "offscreen:configfile=" + OffscreenConfigPath(name).toUtf8();
    // The 0 makes setenv keep an existing value.
    setenv("QT_QPA_PLATFORM", value.constData(), 0);
}
