/*
 * Reads the current row of a dataset by field name and converts each value to the type asked for.
 * Navigation and field access go through DS(), which refuses to work without a dataset; the
 * getters then fetch the value through FieldValue and apply their own rules for null and for
 * values of another type. Operations without a usable base version raise an exception, so a
 * derived class has to override those it wants to offer.
 */
#include "storage/db/queryResult.h"

#include <cmath>

// Types not listed, date and time types among them, come out as dtUnknown. IsFieldBlob does not
// use this mapping but asks IsBlobFieldType, so a change here does not alter its answer.
TFieldDataType FieldTypeToDataType(TFieldType t) {
    switch (t) {
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftLongWord:
        case ftShortint:
            return dtInteger;
        case ftString:
        case ftWideString:
        case ftFixedWideChar:
            return dtString;
        case ftFloat:
            return dtDouble;
        case ftSingle:
            return dtSingle;
        case ftBlob:
            return dtBlob;
        case ftBoolean:
            return dtBoolean;
        default:
            return dtUnknown;
    }
}

namespace {
// Being marked noreturn lets the bool and pointer methods below consist of this call alone,
// without a return value.
[[noreturn]] void NotImplemented(const char* what) {
    throw ENotImplemented(
        QStringLiteral("TQueryResult: Please implement %1()").arg(QLatin1String(what)));
}

QString BlobText(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
}  // namespace

bool TQueryResult::GetPrepared() { NotImplemented("GetPrepared"); }
void TQueryResult::SetPrepared(bool) { NotImplemented("SetPrepared"); }
TDbDataSet* TQueryResult::AsDataset() { NotImplemented("AsDataset"); }
bool TQueryResult::SetParameterType(const QString&, TFieldType) {
    NotImplemented("SetParameterType");
}
bool TQueryResult::SetParameterValue(const QString&, const Variant&) {
    NotImplemented("SetParameterValue");
}

// The exception tells two cases apart. A class that claims support, as the base does, but has not
// overridden this method gets ENotImplemented; one whose SupportsCursorType returns false gets
// ENotSupportedException. SetCursorLocation follows the same pattern.
void TQueryResult::SetCursorType(TCursorType) {
    if (SupportsCursorType()) NotImplemented("SetCursorType");
    throw ENotSupportedException(QStringLiteral("TQueryResult.SetCursorType() is not supported"));
}

void TQueryResult::SetCursorLocation(TCursorLocation) {
    if (SupportsCursorLocation()) NotImplemented("SetCursorLocation");
    throw ENotSupportedException(
        QStringLiteral("TQueryResult.SetCursorLocation() is not supported"));
}

// These three have no base behaviour at all, so a concrete result must override them before anyone
// calls them.
int TQueryResult::GetFieldAsIntegerViaIndex(int) { AbstractError(); }
bool TQueryResult::IsFieldNull(const QString&) { AbstractError(); }
int TQueryResult::ExecSql(bool) { AbstractError(); }

// The constructor accepts a null dataset, so the check is made here, at each use, and turns a
// missing dataset into an EDatabaseError instead of a null access.
TDbDataSet& TQueryResult::DS() {
    if (!fDS) throw EDatabaseError(QStringLiteral("TQueryResult: no dataset"));
    return *fDS;
}

const Variant& TQueryResult::FieldValue(const QString& aFieldname) {
    TDbDataSet& ds = DS();
    return ds.Value(ds.FieldByName(aFieldname));
}

void TQueryResult::First() { DS().First(); }
bool TQueryResult::EOF_() { return DS().Eof(); }
void TQueryResult::Next() { DS().Next(); }
int TQueryResult::RecordCount() { return DS().RecordCount(); }
int TQueryResult::GetColCount() { return DS().FieldCount(); }
QString TQueryResult::GetColNameForIndex(int anIndex) { return DS().FieldDef(anIndex).Name; }
bool TQueryResult::HasField(const QString& aFieldname) { return DS().FieldIndex(aFieldname) >= 0; }

TFieldDataType TQueryResult::GetFieldType(const QString& aFieldname) {
    TDbDataSet& ds = DS();
    return FieldTypeToDataType(ds.FieldDef(ds.FieldByName(aFieldname)).DataType);
}

bool TQueryResult::IsFieldBlob(const QString& aFieldname) {
    TDbDataSet& ds = DS();
    return IsBlobFieldType(ds.FieldDef(ds.FieldByName(aFieldname)).DataType);
}

// Null gives a null string. Bytes are read as UTF-8 and date values take the ISO form of the
// detail helpers, so neither depends on the default conversion of the variant.
QString TQueryResult::GetFieldAsString(const QString& aFieldname) {
    const Variant& v = FieldValue(aFieldname);
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::QByteArray) return BlobText(v.toByteArray());
    if (v.typeId() == QMetaType::QDateTime)
        return detail::DateTimeToIsoText(detail::VariantToDateTime(v));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3". From 1e15 upwards this
    // format switches to an exponent.
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Null counts as 0. A stored double is rounded, halves away from zero, so 2.5 gives 3. Text is
// stricter: "3.0" is accepted as 3 through the second attempt, but "2.5" raises EConvertError.
int TQueryResult::GetFieldAsInteger(const QString& aFieldname) {
    const Variant& v = FieldValue(aFieldname);
    if (v.isNull()) return 0;
    bool ok = false;
    if (v.typeId() == QMetaType::Double) return int(std::llround(v.toDouble()));
    const qlonglong r = v.toLongLong(&ok);
    if (!ok) {
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && d == std::trunc(d)) return int(d);
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    }
    return int(r);
}

// Null counts as false. The words true and false are accepted in any case; anything else must be a
// number, where every value but zero is true. So "2" is true, "0.0" is false, and an empty text or
// "yes" raises EConvertError.
bool TQueryResult::GetFieldAsBoolean(const QString& aFieldname) {
    const Variant& v = FieldValue(aFieldname);
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString s = v.toString().trimmed();
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    if (s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return d != 0;
}

double TQueryResult::GetFieldAsFloat(const QString& aFieldname) {
    const Variant& v = FieldValue(aFieldname);
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok) return d;
    // Second attempt for text with a decimal comma: "1,5" becomes 1.5. With a thousands point as
    // well, "1.234,5" turns into "1.234.5" and is refused.
    const double t =
        v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return t;
}

float TQueryResult::GetFieldAsSingle(const QString& aFieldname) {
    return float(GetFieldAsFloat(aFieldname));
}

// Unlike its neighbours this has no null check of its own; null and every accepted date form are
// decided by VariantToDateTime.
TDateTime TQueryResult::GetFieldAsDateTime(const QString& aFieldname) {
    return detail::VariantToDateTime(FieldValue(aFieldname));
}

// Null writes nothing and raises nothing, so the caller cannot tell it from an empty value by the
// stream. Bytes pass through unchanged, while any other type is written as the UTF-8 form of its
// text.
void TQueryResult::SaveBlobToStream(const QString& aFieldname, TStream& aTargetStream) {
    const Variant& v = FieldValue(aFieldname);
    if (v.isNull()) return;
    const QByteArray bytes =
        v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    aTargetStream.WriteBuffer(bytes.constData(), bytes.size());
}

// Helper for derived classes: the public SetParameterType of this class only throws, and an
// override can pass on the result of this lookup.
bool TQueryResult::SetParamType(const QString& name, TFieldType t) {
    TDbParam* p = DS().FindParam(name);
    if (p) p->DataType = t;
    return p != nullptr;
}

bool TQueryResult::SetParamValue(const QString& name, const Variant& v) {
    TDbParam* p = DS().FindParam(name);
    if (p) p->Value = v;
    return p != nullptr;
}
