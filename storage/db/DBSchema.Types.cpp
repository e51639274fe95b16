/*
 * Compares index descriptions by what they define and turns their field names into comma-separated
 * text. Fieldlist joins names as they are, while CommaText quotes those that would be ambiguous.
 */
#include "storage/db/DBSchema.Types.h"

QString TDBSUIndexInfo::Fieldlist() const {
    QStringList names;
    for (const auto& f : Fields) names.append(f.Name);
    return names.join(QLatin1Char(','));
}

bool TDBSUIndexInfo::SameItem(const TDBSUIndexInfo& aToIndex) const {
    if (TableName.compare(aToIndex.TableName, Qt::CaseInsensitive) != 0) return false;
    // Equal field counts let the loop below use one subscript for both lists.
    if (ItemType != aToIndex.ItemType || Fields.size() != aToIndex.Fields.size()) return false;
    if (ItemType == ForeignKey &&
        ForeignTableName.compare(aToIndex.ForeignTableName, Qt::CaseInsensitive) != 0)
        return false;
    // Fields are compared by position, so an index on A,B differs from one on B,A.
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(aToIndex.Fields[i].Name, Qt::CaseInsensitive) != 0 ||
            Fields[i].Sorting != aToIndex.Fields[i].Sorting)
            return false;
    return true;
}

namespace detail {
QString CommaText(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) {
        if (n.contains(QLatin1Char(' ')) || n.contains(QLatin1Char(',')) ||
            n.contains(QLatin1Char('"'))) {
            QString q = n;
            // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out.append(QLatin1Char('"') + q + QLatin1Char('"'));
        } else {
            out.append(n);
        }
    }
    return out.join(QLatin1Char(','));
}
}  // namespace detail
