/*
 * Checks the row types and helpers without a database: event texts, field names, dates, key order,
 * the process-wide semaphore and ISO times. Rows are built in memory with default constructors, so
 * no owning database object is involved. The semaphore test is the one that starts a second
 * thread, and it relies on the order in which its guards are released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "masterdata/core/vcsmdb.types.h"

TEST(VCSEventTypes, StoredTextsReadBackToTheirValues) {
    // The round trip includes EVT_None, whose text is empty, and EVT_CadError, which is read back
    // through the containment test and not by equality.
    for (int v = 0; v < kEventTypeCount; ++v)
        EXPECT_EQ(ActionTextToEnum(EventTypeText(TEventType(v))), TEventType(v)) << v;
    EXPECT_EQ(EventTypeText(EVT_ChangedOnServer), QStringLiteral("changedonserver"));
    EXPECT_EQ(EventTypeText(EVT_Changed), QStringLiteral("changed"));
    EXPECT_EQ(EventTypeText(EVT_Deleted), QStringLiteral("deleted"));
    // The numbers are pinned because inserting or moving an enumerator would shift them. The unary
    // plus promotes the value to int for the comparison.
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
    // Clearing a row that has no fields must not mark it as changed.
    r.ClearFields();
    EXPECT_FALSE(r.fChanged);
    r.SetField(QStringLiteral("Key_"), QStringLiteral("A1"));
    EXPECT_TRUE(r.fChanged);
    EXPECT_EQ(r.GetField(QStringLiteral("KEY")), QStringLiteral("A1"));
    EXPECT_TRUE(r.FieldnameExists(QStringLiteral("key_")));
    // Starts non-empty so that the check below proves the failed lookup emptied it.
    QString v = QStringLiteral("x");
    EXPECT_FALSE(r.TryGetField(QStringLiteral("Recno_"), v));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(r.Attrs().firstKey(), QStringLiteral("key"));
    r.fChanged = false;
    r.Clear();
    EXPECT_TRUE(r.fChanged);
    EXPECT_TRUE(r.Attrs().isEmpty());
    // Covers each path of FieldKey: names already in stored form, ASCII capitals, and non-ASCII
    // names that need Unicode lowering. Only one underscore is removed, so "x__" keeps the other.
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"key", u"key"},     {u"key_", u"key"}, {u"KeyAlias_", u"keyalias"},
        {u"a_b_", u"a_b"},    {u"_", u""},       {u"KÄSE_", u"käse"},
        {u"ärger", u"ärger"}, {u"x__", u"x_"},   {u"", u""}};
    for (const auto& [name, key] : keys)
        EXPECT_EQ(TVCSRecord::FieldKey(QString::fromUtf16(name)), QString::fromUtf16(key));

    EXPECT_TRUE(IsVCSIntegerFieldname(QStringLiteral("stmver_")));
    EXPECT_FALSE(IsVCSIntegerFieldname(QStringLiteral("Stmver")));
    EXPECT_TRUE(IsVCSByteFieldname(QStringLiteral("STATUSENUM_")));
    EXPECT_FALSE(IsVCSByteFieldname(QStringLiteral("Recno_")));
}

TEST(VCSCommitInfo, DateAndTimeParts) {
    TVCSCommitInfo c;
    c.FDate = QStringLiteral("20240229");
    c.fTime = QStringLiteral("123000");
    // 12:30 is half a day plus 30 of 1440 minutes, which is 1/48.
    EXPECT_DOUBLE_EQ(c.GetDateTime(), EncodeDate(2024, 2, 29) + 0.5 + 1.0 / 48);
    // Five digits are not a time, so only the date part remains.
    c.fTime = QStringLiteral("12300");
    EXPECT_DOUBLE_EQ(c.GetDateTime(), EncodeDate(2024, 2, 29));
    // Seven digits are not a date either; with the short time still set, both parts drop out and
    // the sum is 0.
    c.FDate = QStringLiteral("2024022");
    EXPECT_DOUBLE_EQ(c.GetDateTime(), 0.0);
    // Eight digits pass the length check, but 2023 has no 29 February, so the error comes from
    // encoding the date.
    c.FDate = QStringLiteral("20230229");
    EXPECT_THROW(c.GetDateTime(), EConvertError);
}

TEST(VCSNames, ShownUserAndChangeInfo) {
    EXPECT_EQ(VCSChangeInfo(QStringLiteral("20240101"), QStringLiteral("080000"),
                            QStringLiteral("alice@x")),
              QStringLiteral("20240101 080000, alice"));
    EXPECT_EQ(VCSShownUserName(QStringLiteral("@x")), QStringLiteral("@x"));
    EXPECT_EQ(VCSShownUserName(QStringLiteral("bob")), QStringLiteral("bob"));
    // The file names are equal apart from case, so the keys decide: "B" (66) sorts before "a" (97)
    // by character code.
    EXPECT_LT(CompareVCSRecordKeys(QStringLiteral("kfm"), QStringLiteral("B"),
                                   QStringLiteral("KFM"), QStringLiteral("a")),
              0);
    // The file names differ here and decide alone, although the keys are equal.
    EXPECT_GT(CompareVCSRecordKeys(QStringLiteral("lief"), QStringLiteral("A"),
                                   QStringLiteral("KFM"), QStringLiteral("A")),
              0);
}

TEST(VCSMDBSemaphore, OneHolderAndNoWaitForItself) {
    {
        // An optional lets the outer guard be released in mid-scope while the inner one is still
        // alive.
        std::optional<TVCSMDBSemaphore> outer;
        outer.emplace(QStringLiteral("Create"), QStringLiteral("VCSLOG.sqlite3"));
        EXPECT_TRUE(outer->Entered());
        TVCSMDBSemaphore inner(QStringLiteral("SaveRootRec"), QStringLiteral("VCSLOG.sqlite3"));
        EXPECT_FALSE(inner.Entered());
        std::atomic<bool> otherEntered{false};
        std::thread other([&] {
            TVCSMDBSemaphore s(QStringLiteral("SaveRecordRec"), QStringLiteral("VCSLOG.sqlite3"));
            otherEntered = s.Entered();
        });
        // Gives the other thread time to reach the lock. If it starts later the check still holds,
        // because the outer guard keeps it out in either case.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(otherEntered.load());
        // Leaving frees it for the other thread (the inner guard leaves nothing).
        outer.reset();
        // Joining before the next check ensures that the thread has entered, stored its result and
        // left again.
        other.join();
        EXPECT_TRUE(otherEntered.load());
    }
    // This would block if one of the earlier guards had left the mutex locked.
    TVCSMDBSemaphore again(QStringLiteral("UpdateModified"), QStringLiteral("VCSLOG.sqlite3"));
    EXPECT_TRUE(again.Entered());
}

TEST(VCSIso8601, WrittenTimesReadBackInUtc) {
    const QString now = VCSIso8601Now();
    // An offset such as "+01:00" is six characters long, so its sign stands at size() - 6.
    EXPECT_TRUE(now.endsWith(QLatin1Char('Z')) || now.at(now.size() - 6) == QLatin1Char('+') ||
                now.at(now.size() - 6) == QLatin1Char('-'))
        << now.toStdString();
    // Date, "T" and time to the second take 19 characters, which puts the point before the
    // milliseconds at index 19.
    EXPECT_EQ(now.indexOf(QLatin1Char('.')), 19);
    EXPECT_DOUBLE_EQ(VCSIso8601ToUtc(QStringLiteral("2024-03-01T10:00:00.000+02:00")),
                     EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
    EXPECT_DOUBLE_EQ(VCSIso8601ToUtc(QStringLiteral("2024-03-01T10:00:00.250Z")),
                     EncodeDateTime(2024, 3, 1, 10, 0, 0, 250));
    EXPECT_EQ(VCSIso8601ToUtc(QStringLiteral("gestern")), 0.0);
    EXPECT_GT(VCSIso8601ToUtc(now), 0.0);
}

TEST(VCSRecordRec, KeysReadBackThroughTheirCodedBytes) {
    TVCSRecordRec r;
    r.SetKey(QStringLiteral("Tür 12"));
    // The coded text stands for the bytes 54 FC 72 20 31 32, with "ü" as the single byte FC. The
    // expectation therefore depends on the system code page encoding it that way.
    EXPECT_EQ(r.GetField(QStringLiteral("KeyMime_")), QStringLiteral("VPxyIDEy"));
    EXPECT_EQ(r.Key(), QStringLiteral("Tür 12"));
    // A row of an older program without the coded key.
    TVCSRecordRec old;
    old.SetField(QStringLiteral("Key_"), QStringLiteral("A"));
    EXPECT_EQ(old.Key(), QStringLiteral("A"));
}

TEST(VCSRecordRecBuffer, FindsKeysExactly) {
    // This vector owns the rows and the second one only lists them; both live until the buffer is
    // done with them.
    std::vector<std::unique_ptr<TVCSRecordRec>> rows;
    std::vector<TVCSRecordRec*> view;
    for (const char* k : {"b", "A", "a", "C", "Tür"}) {
        rows.push_back(std::make_unique<TVCSRecordRec>());
        rows.back()->SetKey(QString::fromUtf8(k));
        view.push_back(rows.back().get());
    }
    TVCSRecordRecBuffer buffer(QStringLiteral("KFM"));
    EXPECT_FALSE(buffer.fValid);
    buffer.Fill(view);
    EXPECT_TRUE(buffer.fValid);
    for (const char* k : {"b", "A", "a", "C", "Tür"}) {
        const int i = buffer.FindKey(QString::fromUtf8(k));
        ASSERT_GE(i, 0) << k;
        EXPECT_EQ(buffer.Row(i)->Key(), QString::fromUtf8(k));
    }
    // A key differing only in case is another key.
    EXPECT_EQ(buffer.FindKey(QStringLiteral("c")), -1);
    // "B" is absent although "b" is present, so the search must not ignore case in keys as it does
    // in file names.
    EXPECT_EQ(buffer.FindKey(QStringLiteral("B")), -1);
}
