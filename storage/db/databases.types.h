#pragma once
// The kinds of local database and their file extensions.

#include <QString>

enum tSqlImplementation { Access, SQLLite };

QString GetSqlImplementationExtension(tSqlImplementation kind);  // ".MDB", ".sqlite3", "???"
QString GetSqlImplementationName(tSqlImplementation kind);       // "Access", "SQLite", "???"
