/*
 * Walks the slots through one life: empty, assigned, called and emptied again.
 */
#include "cad/files/PraxDLLCallbacks.h"

#include <gtest/gtest.h>

TEST(PraxDLLCallbacks, EmptyUntilTheHostAssignsThem) {
    ClearPraxDLLCallbacks();
    EXPECT_EQ(CallPraxContextMenu(QStringLiteral("x")), 0);
    CallPraxClose();
    TPraxDLLCallbacks slots;
    QString got;
    bool closed = false;
    slots.ContextMenu = [&](const QString& hint) {
        got = hint;
        return 7;
    };
    slots.Close = [&] { closed = true; };
    SetPraxDLLCallbacks(slots);
    // 300 characters go in and 255 must arrive; the 7 shows that the host's result is passed
    // through.
    EXPECT_EQ(CallPraxContextMenu(QString(300, QLatin1Char('a'))), 7);
    EXPECT_EQ(got.size(), 255);
    CallPraxClose();
    EXPECT_TRUE(closed);
    ClearPraxDLLCallbacks();
    EXPECT_FALSE(PraxDLLCallbacks().Close);
}
