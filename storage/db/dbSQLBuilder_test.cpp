/*
 * Checks the SQL text layer from the bottom up: literal and identifier formatting first, then the
 * statements TDBSQLBuilder assembles, then how TExecuteSqlCommand divides a wide row over several
 * statements, and last the parsing of named parameters and stored dates. The command tests replace
 * the database with a callback that records each statement and can refuse one of them. Expected
 * texts are compared literally, spacing included, so a harmless-looking change of blanks in the
 * builder fails here.
 */
#include "storage/db/dbSQLBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "storage/db/quordsadminbase.baseDbExecutor.h"
#include "test_DbFixtures.h"

// Values are rounded, not cut, at the eighth decimal: 0.123456789 ends in 79, and 0.000000005 goes
// up to 0.00000001. Trailing zeros go together with a bare decimal point, so 2.0 becomes "2". A
// negative value that rounds to nothing loses its sign, large values are written without an
// exponent, and infinity and NaN become NULL.
TEST(SqlLiterals, RealTextRoundsToEightDecimalsAndCutsZeros) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{1.5, "1.5"},
                 {2.0, "2"},
                 {-0.125, "-0.125"},
                 {0.123456789, "0.12345679"},
                 {0.000000005, "0.00000001"},
                 {-0.000000001, "0"},
                 {1e20, "100000000000000000000"},
                 {std::numeric_limits<double>::infinity(), "NULL"},
                 {std::nan(""), "NULL"}};
    for (const auto& c : cases)
        EXPECT_EQ(detail::SqlRealText(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(SqlLiterals, DateTimeAndQuotingAreIndependentOfTheLocale) {
    const TDateTime day = EncodeDate(2024, 3, 7);
    // A value without a time fraction is written as a date alone; the next check adds 10:05:03 and
    // gets both parts.
    EXPECT_EQ(detail::SqlDateTimeText(day), QStringLiteral("'2024-03-07'"));
    EXPECT_EQ(detail::SqlDateTimeText(day + EncodeTime(10, 5, 3, 0)),
              QStringLiteral("'2024-03-07 10:05:03'"));
    // The extra 0.5 is noon: the date form must drop the fraction, as the time form below drops
    // the day.
    EXPECT_EQ(detail::SqlDateText(day + 0.5), QStringLiteral("'2024-03-07'"));
    EXPECT_EQ(detail::SqlTimeText(day + EncodeTime(23, 59, 58, 0)), QStringLiteral("'23:59:58'"));
    EXPECT_EQ(detail::SqlQuotedStr(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    for (TSqlDialect d : {TSqlDialect::Access, TSqlDialect::SqlServer, TSqlDialect::SQLite}) {
        EXPECT_EQ(detail::SqlIdentifier(QStringLiteral("Name_"), d), QStringLiteral("Name_"));
        EXPECT_EQ(detail::SqlIdentifier(QStringLiteral("T.Col"), d), QStringLiteral("T.Col"));
    }
    // Only the closing character of the quoting style in use is doubled. Access brackets double
    // the "]" and leave the double quotes alone; SQLite does the reverse with the same name.
    EXPECT_EQ(detail::SqlIdentifier(QStringLiteral("x]; DROP \"t\" --"), TSqlDialect::Access),
              QStringLiteral("[x]]; DROP \"t\" --]"));
    EXPECT_EQ(detail::SqlIdentifier(QStringLiteral("x]; DROP \"t\" --"), TSqlDialect::SQLite),
              QStringLiteral("\"x]; DROP \"\"t\"\" --\""));
}

// Only a NUL inside a text is rewritten; quotes inside names and comments are no texts.
TEST(SqlLiterals, NulsInTextsBecomeTheCharacterFunction) {
    const QChar nul(0);
    const QString sql = QStringLiteral("INSERT INTO \"it's\" VALUES ('a") + nul +
                        QStringLiteral("b''c', [o'k]) -- it's\n/* 'x' */ ('") + nul +
                        QStringLiteral("')");
    // The apostrophes in the quoted name, the bracketed name and both comments must not open a
    // text. If one did, the scanner would take inside for outside from there on and miss or
    // misplace the replacements. The doubled quote in b''c likewise does not end its text.
    EXPECT_EQ(detail::SqlTextWithoutNul(sql, TSqlDialect::SQLite),
              QStringLiteral("INSERT INTO \"it's\" VALUES ('a'||char(0)||'b''c', [o'k]) -- it's\n"
                             "/* 'x' */ (''||char(0)||'')"));
    // A text that is nothing but a NUL leaves an empty literal on both sides of the function call,
    // joined by the operator of the dialect.
    EXPECT_TRUE(detail::SqlTextWithoutNul(QStringLiteral("'") + nul + QStringLiteral("'"),
                                          TSqlDialect::Access) == QStringLiteral("''&Chr(0)&''"));
    EXPECT_EQ(detail::SqlTextWithoutNul(QStringLiteral("'") + nul + QStringLiteral("'"),
                                        TSqlDialect::SqlServer),
              QStringLiteral("''+NCHAR(0)+''"));
}

// Every dotted part must start with a letter or underscore, so "a.9" fails just as "9a" does, and
// empty parts fail too. One trailing newline is accepted but two are not, and a newline alone is
// no name. Letters outside ASCII are refused.
TEST(SqlLiterals, PlainNamesAreDottedIdentifierParts) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {{"A", true},      {"_x9", true},   {"T.Col", true},     {"a.b.c", true},
                 {"Name\n", true}, {"", false},     {"9a", false},       {"a.", false},
                 {".a", false},    {"a..b", false}, {"a b", false},      {"a\n\n", false},
                 {"\n", false},    {"a-b", false},  {"\xC3\xA4", false}, {"a.9", false}};
    for (const auto& c : cases)
        EXPECT_EQ(detail::IsPlainSqlName(QString::fromUtf8(c.name)), c.plain) << c.name;
}

TEST(DBSQLBuilder, InsertUpdateAndSelectTexts) {
    TDBSQLBuilder ins(QStringLiteral("T"));
    ins.StartInsert();
    ins.AddInteger(QStringLiteral("A"), 1);
    ins.AddStr(QStringLiteral("B"), QStringLiteral("It's"));
    ins.AddNull(QStringLiteral("C"));
    EXPECT_EQ(ins.Statement(), QStringLiteral("INSERT INTO T (A, B, C) values (1, 'It''s', NULL)"));
    // The text follows the current setting: switching to parameters after the values were added,
    // and after a first Statement call, still changes the result.
    ins.SetValuesAsParams(true);
    EXPECT_EQ(ins.Statement(), QStringLiteral("INSERT INTO T (A, B, C) values (:A, :B, :C)"));

    TDBSQLBuilder upd(QStringLiteral("T"));
    // The integer passed to StartUpdate becomes the condition on ID, here ID=5, without a term
    // being added by hand.
    upd.StartUpdate(5);
    upd.AddBoolean(QStringLiteral("F"), true);
    EXPECT_EQ(upd.Statement(), QStringLiteral("UPDATE T set F=1 WHERE  (ID=5) "));

    TDBSQLBuilder sel(QStringLiteral("T"));
    sel.AddSelect(QStringLiteral("A"));
    sel.AddSelect(QStringLiteral("B"));
    sel.AddOrder(QStringLiteral("A"));
    EXPECT_EQ(sel.Statement(), QStringLiteral("SELECT A, B FROM T    ORDER BY A"));
}

// The operation given with a term joins it to the term after it, not to the one before. In the
// second case op_or on A=1 therefore produces the OR in front of B=2. GetTerms(true) puts WHERE in
// front, GetTerms(false) returns the bare condition.
TEST(DBSQLBuilder, TermsJoinWithTheirOperations) {
    TDBSQLBuilder one;
    one.Terms().Add(QStringLiteral("A=1"));
    EXPECT_EQ(one.GetTerms(true), QStringLiteral("WHERE  (A=1) "));

    TDBSQLBuilder two;
    two.Terms().Add(QStringLiteral("A=1"), op_or);
    two.Terms().Add(QStringLiteral("B=2"));
    EXPECT_EQ(two.GetTerms(true), QStringLiteral("WHERE  (A=1)  OR  (B=2) "));

    // An empty last term leaves no dangling operator.
    TDBSQLBuilder trailing;
    trailing.Terms().Add(QStringLiteral("A=1"));
    trailing.Terms().Add(QString());
    EXPECT_EQ(trailing.GetTerms(false), QStringLiteral(" (A=1) "));

    TDBSQLBuilder nested;
    // Add without a text returns a term that holds terms of its own; they are joined by the same
    // rule and wrapped in one more pair of parentheses.
    TDBSQLTerm* t = nested.Terms().Add();
    t->Terms().Add(QStringLiteral("X=1"), op_or);
    t->Terms().Add(QStringLiteral("Y=2"));
    EXPECT_EQ(nested.GetTerms(false), QStringLiteral("( (X=1)  OR  (Y=2) )"));
}

TEST(DBSQLBuilder, MisuseRaisesItsTexts) {
    TDBSQLBuilder b(QStringLiteral("T"));
    try {
        b.AddInteger(QStringLiteral("A"), 1);
        // FAIL returns from the test function instead of throwing, so the catch below cannot
        // swallow it when the expected exception does not come.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TDBSQLBuilder.AddValue: fValues=NIL."));
    }
    b.StartInsert();
    try {
        b.StartInsert();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TDBSQLBuilder.StartInsert: fValues already initialized."));
    }
    // Insert and update share one value list, so the StartInsert that succeeded above blocks
    // StartUpdate as well.
    try {
        b.StartUpdate(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TDBSQLBuilder.StartUpdate: fValues already initialized."));
    }
    // A select needs neither StartInsert nor StartUpdate; a table and one selected column are
    // enough for Statement.
    TDBSQLBuilder notStarted(QStringLiteral("T"));
    notStarted.SetTable(QStringLiteral("T"));
    notStarted.AddSelect(QStringLiteral("*"));
    EXPECT_NO_THROW(notStarted.Statement());
}

// One row after the other, as the value interface builds them: a text kept from the row
// before must not serve a row of another table, dialect or field list.
TEST(DBSQLBuilder, InsertsOfSuccessiveRowsFollowTheirFieldsAndValues) {
    const struct {
        const char* table;
        TSqlDialect dialect;
        std::vector<const char*> tags;
        bool params;
        const char* text;
    } rows[] = {
        {"T", TSqlDialect::SQLite, {"A", "B"}, true, "INSERT INTO T (A, B) values (:A, :B)"},
        {"T", TSqlDialect::SQLite, {"A", "B"}, true, "INSERT INTO T (A, B) values (:A, :B)"},
        {"T", TSqlDialect::SQLite, {"A", "B"}, false, "INSERT INTO T (A, B) values (1, 2)"},
        {"T", TSqlDialect::SQLite, {"A", "B"}, true, "INSERT INTO T (A, B) values (:A, :B)"},
        {"T", TSqlDialect::SQLite, {"A", "C"}, false, "INSERT INTO T (A, C) values (1, 2)"},
        {"U", TSqlDialect::SQLite, {"A", "B"}, true, "INSERT INTO U (A, B) values (:A, :B)"},
        {"U", TSqlDialect::SQLite, {"B", "A"}, true, "INSERT INTO U (B, A) values (:B, :A)"},
        {"U", TSqlDialect::SQLite, {"B"}, true, "INSERT INTO U (B) values (:B)"},
        {"U", TSqlDialect::SQLite, {"b"}, true, "INSERT INTO U (b) values (:b)"},
        {"U U", TSqlDialect::SQLite, {"b"}, true, "INSERT INTO \"U U\" (b) values (:b)"},
        {"U U", TSqlDialect::Access, {"b"}, true, "INSERT INTO [U U] (b) values (:b)"},
        {"U U", TSqlDialect::Access, {"b b"}, false, "INSERT INTO [U U] ([b b]) values (1)"},
        {"U U", TSqlDialect::SQLite, {"b b"}, false, "INSERT INTO \"U U\" (\"b b\") values (1)"},
    };
    for (const auto& r : rows) {
        // Each row gets a fresh builder, so a wrong text can only come from something that
        // outlives the builder. Neighbouring rows mostly differ in a single respect, such as
        // table, dialect, field order, letter case or parameter use, to show which one was
        // overlooked.
        TDBSQLBuilder b(QString::fromLatin1(r.table));
        b.SetDialect(r.dialect);
        b.SetValuesAsParams(r.params);
        b.StartInsert();
        int value = 0;
        // Values count from 1 in tag order, so a literal row with two tags must read (1, 2)
        // whatever the tags are called.
        for (const char* tag : r.tags) b.AddInteger(QString::fromLatin1(tag), ++value);
        EXPECT_EQ(b.Statement(), QString::fromLatin1(r.text)) << r.text;
    }
}

TEST(DBSQLBuilder, StreamsAreFoundByExactTagAndBoundAsGiven) {
    TDBSQLBuilder b(QStringLiteral("T"));
    b.StartInsert();
    // A stream value is bound, not written into the text. Its quote therefore stays single in the
    // content, and the statement shows :Memo although SetValuesAsParams was not called.
    b.AddStrStream(QStringLiteral("Memo"), QStringLiteral("It's"));
    EXPECT_NE(b.GetStream(QStringLiteral("Memo")), nullptr);
    EXPECT_EQ(b.GetStream(QStringLiteral("memo")), nullptr);
    EXPECT_EQ(b.GetStreamEntry(QStringLiteral("Memo"))->Content(), QByteArray("It's"));
    EXPECT_EQ(b.Statement(), QStringLiteral("INSERT INTO T (Memo) values (:Memo)"));

    tQuorSqlStream src(QStringLiteral("S"), new TMemoryStream(QByteArray("abcdef")), ftBlob);
    // With the position at 2, a clone that copied from there would hold only "cdef". The copy must
    // hold all six bytes, stand at position 2 itself and leave the source where it was.
    src.Stream->SetPosition(2);
    std::unique_ptr<tQuorSqlStream> copy = src.Clone();
    EXPECT_EQ(copy->Content(), QByteArray("abcdef"));
    EXPECT_EQ(copy->Stream->Position(), 2);
    EXPECT_EQ(src.Stream->Position(), 2);
}

// ---- passes of a command at the column limit ----------------------------------------------

namespace {
// Stands in for the database: keeps the statements in the order they arrive and reports failure
// for the one whose zero-based index equals failAt. The default of -1 matches no index, so every
// pass succeeds.
struct Recorder {
    std::vector<QString> statements;
    int failAt = -1;
    tExecuteSql callback() {
        // The lambda holds a pointer to this Recorder, so the Recorder must neither move nor die
        // before the command that calls it. The tests declare it ahead of the command for that
        // reason to hold.
        return [this](const QString& s, TDBSQLBuilder*, TExecuteSqlCommand*) {
            statements.push_back(s);
            // The size is converted to int before the subtraction so that it compares properly
            // with a failAt of -1.
            return int(statements.size()) - 1 != failAt;
        };
    }
};

// Adds C0 to C(n-1), each with its own index as value, so the first column of a statement tells
// where its pass began: C127=127 is the 128th value.
void Fill(TExecuteSqlCommand& c, int n) {
    for (int i = 0; i < n; ++i)
        c.AddValue(
            std::make_unique<tQuorSqlValue>(QStringLiteral("C%1").arg(i), QString::number(i)));
}
}  // namespace

// One statement carries at most 127 columns. 128 values give passes of 127 and 1, and 255 give
// 127, 127 and 1. An insert writes only its first pass as INSERT; the rest are updates that find
// the new row through the condition given to ExecuteStatement. An update keeps the condition from
// its start, so ID=9 appears there and K=1 does not.
TEST(ExecuteSqlCommand, SplitsAtTheColumnLimit) {
    const struct {
        bool insert;
        int values;
        std::vector<const char*> starts;
    } cases[] = {
        {false, 127, {"UPDATE T set C0=0,"}},
        {false, 128, {"UPDATE T set C0=0,", "UPDATE T set C127=127 WHERE  (ID=9) "}},
        {true, 127, {"INSERT INTO T (C0,"}},
        {true, 254, {"INSERT INTO T (C0,", "UPDATE T set C127=127,"}},
        {true,
         255,
         {"INSERT INTO T (C0,", "UPDATE T set C127=127,", "UPDATE T set C254=254 WHERE  (K=1) "}},
    };
    for (const auto& c : cases) {
        Recorder r;
        TExecuteSqlCommand cmd(false);
        cmd.OnExecuteSQL = r.callback();
        if (c.insert)
            cmd.StartInsert();
        else
            cmd.StartUpdate(9);
        Fill(cmd, c.values);
        EXPECT_TRUE(cmd.ExecuteStatement(QStringLiteral("T"), QStringLiteral("where K=1")));
        // This has to be an ASSERT: with fewer statements than expected, the loop below would
        // index past the end.
        ASSERT_EQ(r.statements.size(), c.starts.size()) << c.values;
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_TRUE(r.statements[i].startsWith(QString::fromLatin1(c.starts[i])))
                << r.statements[i].left(60).toStdString();
        // After a successful run the command is back in its unset state with no values left.
        EXPECT_EQ(cmd.State(), notSet);
        EXPECT_TRUE(cmd.Values().empty());
    }
}

TEST(ExecuteSqlCommand, FailedPassEndsTheCommandAndResets) {
    Recorder r;
    // 300 values would need three passes (127, 127 and 46). Refusing the first must prevent the
    // other two, return false and still clear the values.
    r.failAt = 0;
    TExecuteSqlCommand cmd(false);
    cmd.OnExecuteSQL = r.callback();
    cmd.StartUpdate(QStringLiteral("WHERE ID=1"));
    Fill(cmd, 300);
    EXPECT_FALSE(cmd.ExecuteSQLBuilder(QStringLiteral("T"), QString(), false));
    EXPECT_EQ(r.statements.size(), 1u);
    EXPECT_TRUE(cmd.Values().empty());
}

TEST(ExecuteSqlCommand, SplitInsertWithoutConditionIsRefusedBeforeWriting) {
    Recorder r;
    TExecuteSqlCommand cmd(false);
    cmd.OnExecuteSQL = r.callback();
    cmd.StartInsert();
    Fill(cmd, 128);
    // 128 values need a second pass, and a blank condition gives that update nothing to find the
    // row by. The exception must come before the INSERT is sent, or a row with only its first 127
    // columns would remain.
    EXPECT_THROW(cmd.ExecuteStatement(QStringLiteral("T"), QStringLiteral("  ")), Exception);
    EXPECT_TRUE(r.statements.empty());
}

TEST(ExecuteSqlCommand, ConditionWordIsRemovedInAnyCase) {
    // The builder writes its own WHERE, so a word left in the condition would appear twice.
    // Leading blanks must not hide it.
    for (const char* cond : {"WHERE ID=3", "where ID=3", "  Where ID=3"}) {
        Recorder r;
        TExecuteSqlCommand cmd(false);
        cmd.OnExecuteSQL = r.callback();
        cmd.StartUpdate(QString::fromLatin1(cond));
        Fill(cmd, 1);
        cmd.ExecuteStatement(QStringLiteral("T"), QString());
        EXPECT_EQ(r.statements.at(0), QStringLiteral("UPDATE T set C0=0 WHERE  (ID=3) ")) << cond;
    }
}

TEST(ExecuteSqlCommand, SameTagReplacesInPlaceAndPreparedPassesBindEverything) {
    Recorder r;
    TExecuteSqlCommand cmd(false);
    cmd.OnExecuteSQL = r.callback();
    cmd.StartInsert();
    cmd.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QStringLiteral("1")));
    cmd.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("B"), QStringLiteral("2")));
    // The second A takes over the place of the first, so the column order stays A, B while the
    // value becomes 3.
    cmd.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QStringLiteral("3")));
    EXPECT_EQ(cmd.GetStatement(QStringLiteral("T"), 0),
              QStringLiteral("INSERT INTO T (A, B) values (3, 2)"));
    // GetStatement above has not used up the values, so they can still be executed. The last
    // argument turns the same row into parameters instead of literals.
    cmd.ExecuteSQLBuilder(QStringLiteral("T"), QString(), true);
    EXPECT_EQ(r.statements.at(0), QStringLiteral("INSERT INTO T (A, B) values (:A, :B)"));
}

TEST(SqlParams, NamedParametersOutsideLiteralsAndComments) {
    QString odbc;
    // The list has one name per occurrence, not per distinct name: P0 is used twice and comes back
    // twice, because the "?" marks are matched by position. Colons in texts, bracketed names and
    // comments, and the double colon of a cast, are left as they are.
    const auto names = detail::ParseSqlParams(
        QStringLiteral(
            "UPDATE t SET a=:P0, b=':x', [c:d]=:P1 -- :no\nWHERE k=:P0 AND t::int /* :z */"),
        &odbc);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], QStringLiteral("P0"));
    EXPECT_EQ(names[1], QStringLiteral("P1"));
    EXPECT_EQ(names[2], QStringLiteral("P0"));
    EXPECT_EQ(odbc, QStringLiteral(
                        "UPDATE t SET a=?, b=':x', [c:d]=? -- :no\nWHERE k=? AND t::int /* :z */"));
}

TEST(SqlParams, StoredDateFormsAreRead) {
    const TDateTime expect = EncodeDate(2023, 12, 31) + EncodeTime(8, 9, 10, 0);
    // All three forms must give the same moment: ISO with a blank, ISO with a T, and day first
    // with dots. The tolerance of 1e-9 days is less than a tenth of a millisecond.
    for (const char* s : {"2023-12-31 08:09:10", "2023-12-31T08:09:10", "31.12.2023 08:09:10"})
        EXPECT_NEAR(detail::VariantToDateTime(QString::fromLatin1(s)), expect, 1e-9) << s;
    EXPECT_THROW(detail::VariantToDateTime(QStringLiteral("yesterday")), EConvertError);
}
