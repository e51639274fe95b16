#pragma once
// The records that carry table, field and index information between the schema updater and
// the schema readers.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

enum TDBSUFieldType {
    suftText,
    suftLong,
    suftByte,
    suftAutoinc,
    suftDouble,
    suftSingle,
    suftDatetime,
    suftBlob
};
enum TDBSUIndexInfoFieldSorting { Asc, Desc };
enum TDBSUIndexInfoType { NonUniqueIndex, UniqueIndex, PrimaryKey, ForeignKey };

struct TDBSUTableFieldInfo {
    QString Name;
    TDBSUFieldType DataType = suftText;
    bool NotNull = false;
    int16_t PrimaryKey = 0;  // 0 = not in the key, n = position n in it
    QString DefaultValue;
    void Reset() { *this = TDBSUTableFieldInfo(); }
};

struct TDBSUForeignKeyInfo {
    QString Name;
    QString Fieldlist;  // own fields joined by ","
    QString ForeignTableName;
    QString ForeignTableKeyFieldlist;
};

struct TDBSUIndexInfoFieldInfo {
    QString Name;
    TDBSUIndexInfoFieldSorting Sorting = Asc;
};

class TDBSUTableInfo {
public:
    QString TableName;
    std::vector<TDBSUTableFieldInfo> Fields;
    std::vector<TDBSUForeignKeyInfo> ForeignKeys;
    QString ToBeDroppedFieldlist;
    void Reset() { *this = TDBSUTableInfo(); }
};

class TDBSUIndexInfo {
public:
    QString TableName;
    QString ItemName;
    TDBSUIndexInfoType ItemType = NonUniqueIndex;
    std::vector<TDBSUIndexInfoFieldInfo> Fields;
    QString ForeignTableName;
    QString ForeignTableKeyFieldlist;
    void Reset() { *this = TDBSUIndexInfo(); }
    QString Fieldlist() const;
    // Same table, type, fields and directions (and referenced table for foreign keys),
    // ignoring case; the item names are not compared.
    bool SameItem(const TDBSUIndexInfo& aToIndex) const;
};

using TDBSUIndexInfoList = std::vector<std::unique_ptr<TDBSUIndexInfo>>;

namespace detail {
// Names joined by ","; a name holding a blank, a comma or a double quote is put in double
// quotes, as comma texts write it.
QString CommaText(const QStringList& names);
}  // namespace detail
