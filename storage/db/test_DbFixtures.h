#pragma once
// Shared fixtures of the database tests: a fresh folder per test and small helpers.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "platform/win/test_TempDir.h"
#include "storage/db/quordsadminSQLite.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class DbFolderTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return fDir.Path() + QLatin1Char('/') + name; }
    // A connected SQLite connection on a new file of that name.
    std::unique_ptr<TQuorDSAdminSQLite> OpenSQLite(
        const QString& name = QStringLiteral("t.sqlite3")) {
        auto c = std::make_unique<TQuorDSAdminSQLite>();
        EXPECT_TRUE(c->SetDatabase(Path(name), true)) << c->Error().toStdString();
        return c;
    }
    // The first column of the first row of a select, as text.
    static QString Scalar(TQuorDSAdminADO& c, const QString& sql) {
        std::unique_ptr<TQueryResult> r = c.ExecuteSelect(sql);
        if (!r || r->Eof()) return QString();
        return r->GetFieldAsString(r->GetColNameForIndex(0));
    }
    TTestFolder fDir;
};
