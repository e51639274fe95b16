/*
 * Checks reading and writing of profile files by saving known bytes in a temporary folder,
 * changing them through TProfileFile and comparing the saved file byte by byte.
 */
#include "platform/win/ProfileFile.h"

#include <gtest/gtest.h>

#include "platform/win/test_TempDir.h"

namespace {

// One input covers replacing a key, adding a key and adding a section, because the final
// comparison shows every byte that moved.
TEST(ProfileFile, ReadsWithoutRegardToCaseAndKeepsWhatItDoesNotChange) {
    TTestFolder dir;
    const QByteArray text =
        "; comment\r\n[vars]\r\npreisvar=2x\r\n\r\n[COMMON]\r\nP1= Gr\xFC"
        "n\r\nS1=x\r\n"
        "junk line\r\n[Other]\r\nK=V\r\n";
    const QString name = dir.Put(QStringLiteral("VARIANTS.INI"), text);
    TProfileFile ini(name);
    ASSERT_TRUE(ini.Exists());
    // The stored value is "2x"; only its leading integer 2 counts.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VARS"), QStringLiteral("MISSING"), 7), 7);
    const auto lines = ini.ReadSectionValues(QStringLiteral("common"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, QStringLiteral("P1"));
    EXPECT_EQ(lines[0].second, QStringLiteral(" Grün"));
    EXPECT_EQ(lines[2].first, QStringLiteral("junk line"));

    // The whole key line is rewritten, so "preisvar=2x" becomes "PreisVar=3" with the caller's
    // spelling, while the header stays "[vars]".
    ini.WriteInteger(QStringLiteral("VARS"), QStringLiteral("PreisVar"), 3);
    // P2 lands after the junk line, still before "[Other]".
    ini.WriteInteger(QStringLiteral("Common"), QStringLiteral("P2"), 5);
    ini.WriteInteger(QStringLiteral("New"), QStringLiteral("A"), 1);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadTestFile(name),
              QByteArray("; comment\r\n[vars]\r\nPreisVar=3\r\n\r\n[COMMON]\r\nP1= Gr\xFC"
                         "n\r\nS1=x\r\njunk line\r\nP2=5\r\n[Other]\r\nK=V\r\n[New]\r\nA=1\r\n"));
}

TEST(ProfileFile, MissingFileIsAnEmptyProfile) {
    TTestFolder dir;
    TProfileFile ini(dir.File(QStringLiteral("none.ini")));
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.ReadSectionValues(QStringLiteral("COMMON")).empty());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
              QStringLiteral("d"));
}

}  // namespace
