#include <gtest/gtest.h>

#include "masterdata/core/vcsmdb.types.h"

TEST(VCSEventTypes, StoredTextsReadBackToTheirValues) {
    for (int v = 0; v < kEventTypeCount; ++v)
        EXPECT_EQ(ActionTextToEnum(EventTypeText(TEventType(v))), TEventType(v)) << v;
    EXPECT_EQ(EventTypeText(EVT_ChangedOnServer), QStringLiteral("changedonserver"));
    EXPECT_EQ(EventTypeText(EVT_Changed), QStringLiteral("changed"));
    EXPECT_EQ(EventTypeText(EVT_Deleted), QStringLiteral("deleted"));
    EXPECT_EQ(+EVT_ChangedOnServer, 21);
    EXPECT_EQ(+EVT_Changed, 20);
    EXPECT_EQ(+EVT_Deleted, 23);
    // "cad-error" is found inside any text, but only after "error" itself.
    EXPECT_EQ(ActionTextToEnum(QStringLiteral("error")), EVT_Error);
    EXPECT_EQ(ActionTextToEnum(QStringLiteral("x cad-error: plan")), EVT_CadError);
    try {
        ActionTextToEnum(QStringLiteral("Done"));
        FAIL() << "case-sensitive";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not resolve EventType: Done"));
    }
}

TEST(VCSRecord, FieldNamesAreLowerCasedWithoutTheirTrailingUnderscore) {
    TVCSRecord r;
    EXPECT_FALSE(r.fChanged);
    r.ClearFields();
    EXPECT_FALSE(r.fChanged);
    r.SetField(QStringLiteral("Key_"), QStringLiteral("A1"));
    EXPECT_TRUE(r.fChanged);
    EXPECT_EQ(r.GetField(QStringLiteral("KEY")), QStringLiteral("A1"));
    EXPECT_TRUE(r.FieldnameExists(QStringLiteral("key_")));
    QString v = QStringLiteral("x");
    EXPECT_FALSE(r.TryGetField(QStringLiteral("Recno_"), v));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(r.Attrs().firstKey(), QStringLiteral("key"));
    r.fChanged = false;
    r.Clear();
    EXPECT_TRUE(r.fChanged);
    EXPECT_TRUE(r.Attrs().isEmpty());

    EXPECT_TRUE(IsVCSIntegerFieldname(QStringLiteral("stmver_")));
    EXPECT_FALSE(IsVCSIntegerFieldname(QStringLiteral("Stmver")));
    EXPECT_TRUE(IsVCSByteFieldname(QStringLiteral("STATUSENUM_")));
    EXPECT_FALSE(IsVCSByteFieldname(QStringLiteral("Recno_")));
}

TEST(VCSCommitInfo, DateAndTimeParts) {
    TVCSCommitInfo c;
    c.FDate = QStringLiteral("20240229");
    c.fTime = QStringLiteral("123000");
    EXPECT_DOUBLE_EQ(c.GetDateTime(), EncodeDate(2024, 2, 29) + 0.5 + 1.0 / 48);
    c.fTime = QStringLiteral("12300");
    EXPECT_DOUBLE_EQ(c.GetDateTime(), EncodeDate(2024, 2, 29));
    c.FDate = QStringLiteral("2024022");
    EXPECT_DOUBLE_EQ(c.GetDateTime(), 0.0);
    c.FDate = QStringLiteral("20230229");
    EXPECT_THROW(c.GetDateTime(), EConvertError);
}

TEST(VCSNames, ShownUserAndChangeInfo) {
    EXPECT_EQ(VCSChangeInfo(QStringLiteral("20240101"), QStringLiteral("080000"),
                            QStringLiteral("alice@x")),
              QStringLiteral("20240101 080000, alice"));
    EXPECT_EQ(VCSShownUserName(QStringLiteral("@x")), QStringLiteral("@x"));
    EXPECT_EQ(VCSShownUserName(QStringLiteral("bob")), QStringLiteral("bob"));
    EXPECT_LT(CompareVCSRecordKeys(QStringLiteral("kfm"), QStringLiteral("B"),
                                   QStringLiteral("KFM"), QStringLiteral("a")),
              0);
    EXPECT_GT(CompareVCSRecordKeys(QStringLiteral("lief"), QStringLiteral("A"),
                                   QStringLiteral("KFM"), QStringLiteral("A")),
              0);
}
