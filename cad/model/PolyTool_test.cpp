/*
 * Follows the registry through its whole life with tools that count themselves: empty, filled,
 * freed, freed again and filled anew. The counter proves that each tool is destroyed by the
 * registry, and the registry must be empty when the test starts.
 */
#include "cad/model/PolyTool.h"

#include <gtest/gtest.h>

namespace {

struct TCountedTool : TObject {
    explicit TCountedTool(int& alive) : fAlive(alive) { ++fAlive; }
    ~TCountedTool() override { --fAlive; }
    int& fAlive;
};

}  // namespace

TEST(PolyTool, TheRegistryOwnsItsToolsUntilShutdown) {
    EXPECT_EQ(PolyToolCount(), 0) << "nothing registers a tool";
    EXPECT_EQ(FindPolyTool(QStringLiteral("a")), nullptr);
    int alive = 0;
    RegisterPolyTool(QStringLiteral("Offset"), std::make_unique<TCountedTool>(alive));
    // The 300 characters are stored as 255, so the search for 255 succeeds and the one for the
    // uncut name fails.
    RegisterPolyTool(QString(300, u'x'), std::make_unique<TCountedTool>(alive));
    RegisterPolyTool(QStringLiteral("Offset"), std::make_unique<TCountedTool>(alive));
    EXPECT_EQ(PolyToolCount(), 3);
    EXPECT_EQ(alive, 3);
    TObject* first = FindPolyTool(QStringLiteral("Offset"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FindPolyTool(QStringLiteral("offset")), nullptr);
    EXPECT_NE(FindPolyTool(QString(255, u'x')), nullptr) << "the name is cut to 255";
    EXPECT_EQ(FindPolyTool(QString(300, u'x')), nullptr);

    FreePolyTools();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(PolyToolCount(), 0);
    FreePolyTools();
    RegisterPolyTool(QStringLiteral("again"), std::make_unique<TCountedTool>(alive));
    EXPECT_EQ(PolyToolCount(), 1);
    FreePolyTools();
    EXPECT_EQ(alive, 0);
}
