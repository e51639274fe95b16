#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    // Test discovery runs the binary outside CTest's environment: never ask for a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
