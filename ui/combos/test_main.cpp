// The combos run on the offscreen platform with two screens.
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "ui/testing/OffscreenConfig.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform with two screens, whatever CTest's environment names.
    unsetenv("QT_QPA_PLATFORM");
    UseOffscreenConfig(QStringLiteral("two-screens"));
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
