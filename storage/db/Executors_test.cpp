/*
 * Drives the two executors and the command object against a fake connection, so no database is
 * needed. The callbacks of the fake append each statement to a log, and the tests compare that
 * log, the stream content or the error raised. The asynchronous executor runs its queue on a
 * worker, so a test first makes a synchronising call or destroys the executor and only then looks
 * at what was recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "storage/db/queryResult.h"
#include "storage/db/quordsadminbase.AsyncDbExecutor.h"
#include "storage/db/quordsadminbase.SyncDbExecutor.h"

namespace {
// A fake connection: records statements; a select answers how many were recorded before it.
struct FakeDb {
    std::mutex lock;
    std::vector<QString> log;
    // Atomic because the test changes it while the worker may be reading it.
    std::atomic<int> failWith{0};  // 1: answer False, 2: throw
    // Written outside the lock, so a test reads it only after a synchronising call.
    QString content;

    tExecuteSql sql() {
        return [this](const QString& s, TDBSQLBuilder*, TExecuteSqlCommand* c) {
            QString text = s;
            // Only the first stream is kept, and one from the list without ownership comes before
            // an owned one.
            if (c && c->Streams().Count() + c->StreamsNoFree().Count() > 0) {
                const tQuorSqlStream* st = c->StreamsNoFree().Count() ? c->StreamsNoFree().Items(0)
                                                                      : c->Streams().Items(0);
                content = QString::fromLatin1(st->Content());
            }
            std::lock_guard<std::mutex> g(lock);
            // Logged before the failure is produced, so failed statements are in the log as well.
            log.push_back(text);
            if (failWith == 2) throw Exception(QStringLiteral("disk gone"));
            return failWith != 1;
        };
    }
    // Hands back a null result: the tests look at when a select ran, not at rows.
    tExecuteSelect select() {
        return [this](const QString& s, bool, bool) {
            std::lock_guard<std::mutex> g(lock);
            log.push_back(s);
            return std::unique_ptr<TQueryResult>();
        };
    }
    // The callbacks hold a pointer to this object, so the fake must outlive the executor. The
    // tests declare it first for that reason.
    std::unique_ptr<TAsyncDBExecutor> async() {
        auto e = std::make_unique<TAsyncDBExecutor>(
            TDbCallbacks{sql(), select(), [this] { Note("BEGIN"); }, [this] { Note("COMMIT"); },
                         [this] { Note("ROLLBACK"); }, nullptr});
        e->SetMaxColCount(127);
        return e;
    }
    void Note(const char* s) {
        std::lock_guard<std::mutex> g(lock);
        log.push_back(QString::fromLatin1(s));
    }
};

// One whole command: start, value, execute. With the asynchronous executor a true answer means no
// more than that the insert was accepted; it also comes back for inserts that fail later in the
// queue.
void Insert(IDbExecutor& e, int v) {
    e.StartInsert();
    e.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QString::number(v)));
    EXPECT_TRUE(e.ExecuteStatement(QStringLiteral("T"), QString()));
}
}  // namespace

TEST(AsyncDBExecutor, RunsInOrderAndSynchronisesReadsAndTransactions) {
    FakeDb db;
    auto e = db.async();
    e->BeginTransaction();
    for (int i = 1; i <= 3; ++i) Insert(*e, i);
    // Follows three queued inserts and must not overtake them, nor may the select and the commit
    // after it.
    e->ExecuteSql(QStringLiteral("DELETE FROM T"), nullptr);
    e->ExecuteSelect(QStringLiteral("SELECT"), true, true);
    e->CommitTransaction();
    std::lock_guard<std::mutex> g(db.lock);
    const std::vector<QString> expect{QStringLiteral("BEGIN"),
                                      QStringLiteral("INSERT INTO T (A) values (1)"),
                                      QStringLiteral("INSERT INTO T (A) values (2)"),
                                      QStringLiteral("INSERT INTO T (A) values (3)"),
                                      QStringLiteral("DELETE FROM T"),
                                      QStringLiteral("SELECT"),
                                      QStringLiteral("COMMIT")};
    EXPECT_EQ(db.log, expect);
}

// The refused second start leaves the first insert pending, so it can still be completed.
// Executing it frees the place for an update, which then blocks the next insert in the same way.
TEST(AsyncDBExecutor, OneCommandMayBePending) {
    FakeDb db;
    auto e = db.async();
    e->StartInsert();
    try {
        e->StartInsert();
        FAIL();
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), QStringLiteral("Cannot add command, currently doing an insert"));
    }
    e->AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QStringLiteral("1")));
    e->ExecuteStatement(QStringLiteral("T"), QString());
    EXPECT_NO_THROW(e->StartUpdate(3));
    EXPECT_THROW(e->StartInsert(), Exception);
}

// Leaving the inner block destroys the executor, which has to run all 50 inserts first. After that
// no worker is left, so the log is read without the lock.
TEST(AsyncDBExecutor, ReleaseDrainsTheQueue) {
    FakeDb db;
    {
        auto e = db.async();
        for (int i = 0; i < 50; ++i) Insert(*e, i);
    }
    EXPECT_EQ(db.log.size(), 50u);
}

TEST(AsyncDBExecutor, StreamWithoutFreeIsCopied) {
    FakeDb db;
    auto e = db.async();
    auto* stream = new TMemoryStream(QByteArray("payload"));
    e->StartInsert();
    // The value is a placeholder; the content comes from the stream added under the same name B.
    e->AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("B"), QStringLiteral(":B")));
    e->AddStreamNoFree(
        std::make_unique<tQuorSqlStream>(QStringLiteral("B"), stream, ftBlob, false));
    delete stream;  // the caller may free it at once
    e->ExecuteStatement(QStringLiteral("T"), QString());
    // Waits until the insert has run, which makes content ready to be read.
    e->ExecuteSelect(QStringLiteral("SELECT"), true, true);
    EXPECT_EQ(db.content, QStringLiteral("payload"));
}

TEST(AsyncDBExecutor, QueuedFailureIsRaisedAtTheNextSynchronisation) {
    FakeDb db;
    auto e = db.async();
    // A callback that answers false carries no message, so the executor takes the text from here.
    e->SetErrorTextSource([] { return QStringLiteral("UNIQUE constraint failed"); });
    db.failWith = 1;
    Insert(*e, 1);
    Insert(*e, 2);
    try {
        // Both inserts were accepted without complaint; the commit is the first call that waits
        // for them and so the one that raises.
        e->CommitTransaction();
        FAIL() << "failure was lost";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), QStringLiteral("UNIQUE constraint failed"));
    }
    db.failWith = 0;
    EXPECT_NO_THROW(e->CommitTransaction()) << "raised once";
}

// A callback that throws ends the worker, unlike one that answers false. The error then stays:
// each later call is refused, and Error() keeps the text of the exception.
TEST(AsyncDBExecutor, DeadWorkerWakesWaitersAndRefusesCommands) {
    FakeDb db;
    auto e = db.async();
    db.failWith = 2;
    Insert(*e, 1);
    // The worker may die between any two calls: whichever call sees it first raises.
    for (int i = 0; i < 20; ++i) {
        try {
            e->StartInsert();
            e->AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QStringLiteral("1")));
            e->ExecuteStatement(QStringLiteral("T"), QString());
        } catch (const Exception&) {
            break;
        }
    }
    // Holds even if all 20 rounds were accepted: the select has to wait for the worker, and must
    // be woken with an exception instead of waiting for ever.
    EXPECT_THROW(e->ExecuteSelect(QStringLiteral("SELECT"), true, true), Exception);
    EXPECT_EQ(e->Error(), QStringLiteral("disk gone"));
    EXPECT_THROW(e->ExecuteSql(QStringLiteral("X"), nullptr), Exception);
}

// Here a new start replaces the pending command without an exception, where the asynchronous
// executor refuses it. Only the update with B reaches the log; neither the insert nor its value A
// leaves a trace.
TEST(SyncDBExecutor, StartDiscardsAnUnexecutedCommand) {
    FakeDb db;
    TSyncDBExecutor e(TDbCallbacks{db.sql(), db.select(), [] {}, [] {}, [] {}, nullptr});
    e.StartInsert();
    e.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("A"), QStringLiteral("1")));
    e.StartUpdate(4);
    e.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("B"), QStringLiteral("2")));
    EXPECT_TRUE(e.ExecuteSQLBuilder(QStringLiteral("T"), QString()));
    ASSERT_EQ(db.log.size(), 1u);
    EXPECT_EQ(db.log[0], QStringLiteral("UPDATE T set B=2 WHERE  (ID=4) "));
}

// A value whose tag is present already takes that value's place, in narrow and wide rows.
TEST(ExecuteSqlCommand, RepeatedTagReplacesItsValueInPlace) {
    // Width 3 holds C0 to C2: C1 becomes x, C2 becomes y and the size stays 3. Width 40 does the
    // same with C1 and C39. A width below 3 would make both replacements hit the same value or
    // miss.
    for (int width : {3, 40}) {
        TExecuteSqlCommand c(false);
        c.StartInsert();
        for (int i = 0; i < width; ++i)
            c.AddValue(
                std::make_unique<tQuorSqlValue>(QStringLiteral("C%1").arg(i), QString::number(i)));
        c.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("C1"), QStringLiteral("x")));
        c.AddValue(std::make_unique<tQuorSqlValue>(QStringLiteral("C%1").arg(width - 1),
                                                   QStringLiteral("y")));
        ASSERT_EQ(c.Values().size(), size_t(width));
        EXPECT_EQ(c.Values()[1]->Value, QStringLiteral("x"));
        EXPECT_EQ(c.Values()[size_t(width - 1)]->Value, QStringLiteral("y"));
        EXPECT_EQ(c.Values()[0]->Value, QStringLiteral("0"));
    }
}
