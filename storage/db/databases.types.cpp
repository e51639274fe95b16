#include "storage/db/databases.types.h"

QString GetSqlImplementationExtension(tSqlImplementation kind) {
    switch (kind) {
        case Access:
            return QStringLiteral(".MDB");
        case SQLLite:
            return QStringLiteral(".sqlite3");
    }
    return QStringLiteral("???");
}

QString GetSqlImplementationName(tSqlImplementation kind) {
    switch (kind) {
        case Access:
            return QStringLiteral("Access");
        case SQLLite:
            return QStringLiteral("SQLite");
    }
    return QStringLiteral("???");
}
