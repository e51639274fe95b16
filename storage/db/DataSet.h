#pragma once
// The data-access layer the connections build on: field types, named parameters and a
// dataset that holds the rows of one select. The SQLite and ODBC drivers derive from it.

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/rtl/AbstractError.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

KARVELL_DECLARE_EXCEPTION(EDatabaseError, Exception);
[[noreturn]] inline void AbstractError() { AbstractErrorProc(); }

// The field types of the data-access layer, in its order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

// The BLOB kinds a stream may be loaded as (BLOB up to wide memo).
bool IsBlobFieldType(TFieldType t);

// A variant is a QVariant: null is an invalid or null QVariant, a date-time a QDateTime,
// a BLOB a QByteArray.
using Variant = QVariant;

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    bool Required = false;
};

struct TDbParam {
    QString Name;
    TFieldType DataType = ftUnknown;
    Variant Value;
    bool IsNull() const { return Value.isNull(); }
};

namespace detail {
// The named parameters (":name") of a statement text in order of appearance, skipping quoted
// literals, quoted identifiers and comments; "::" is no parameter. odbcText receives the text
// with every parameter replaced by "?".
std::vector<QString> ParseSqlParams(const QString& sql, QString* odbcText = nullptr);
// A date-time value read from the database: a QDateTime, a day number, or text in ISO form
// ("yyyy-mm-dd[ hh:nn:ss[.zzz]]") or the older stored forms ("dd.mm.yyyy[ hh:nn:ss]", the
// user's short date format). EConvertError otherwise.
TDateTime VariantToDateTime(const Variant& v);
// ISO text of a date-time, "yyyy-mm-dd hh:nn:ss" with ".zzz" only when there are milliseconds.
QString DateTimeToIsoText(TDateTime dt);
}  // namespace detail

// One statement and, after Open, the rows it answered. Rows are read at once (a static cursor).
class TDbDataSet {
public:
    TDbDataSet() = default;
    TDbDataSet(const TDbDataSet&) = delete;
    TDbDataSet& operator=(const TDbDataSet&) = delete;
    virtual ~TDbDataSet() = default;

    const QString& SQL() const { return fSQL; }
    // Sets the text and makes one parameter per distinct name in it (type unknown, null).
    void SetSQL(const QString& sql);
    std::vector<TDbParam>& Params() { return fParams; }
    TDbParam* FindParam(const QString& name);
    TDbParam& ParamByName(const QString& name);  // EDatabaseError "Parameter 'x' not found"
    void ClearParams() { fParams.clear(); }
    TDbParam& AddParam(const QString& name, TFieldType type);

    // Runs the text and reads its rows; the cursor is on the first row.
    virtual void Open() = 0;
    // Runs the text without rows; answers the rows affected (-1 when the driver cannot tell).
    virtual int ExecSQL(bool direct) = 0;
    virtual void Close();
    bool Active() const { return fActive; }
    virtual bool Prepared() const { return fPrepared; }
    virtual void SetPrepared(bool value) { fPrepared = value; }

    int FieldCount() const { return int(fFields.size()); }
    const TFieldDef& FieldDef(int index) const;
    int FieldIndex(const QString& name) const;   // -1 when missing, case-insensitive
    int FieldByName(const QString& name) const;  // EDatabaseError "Field 'x' not found"
    const Variant& Value(int field) const;       // EDatabaseError when no current row
    bool IsNull(int field) const { return Value(field).isNull(); }

    void First() { fRow = 0; }
    void Next() {
        if (fRow < int(fRows.size())) ++fRow;
    }
    bool Eof() const { return fRow >= int(fRows.size()); }
    int RecordCount() const { return int(fRows.size()); }

protected:
    void ResetRows();
    QString fSQL;
    std::vector<TDbParam> fParams;
    std::vector<TFieldDef> fFields;
    std::vector<std::vector<Variant>> fRows;
    int fRow = 0;
    bool fActive = false;
    bool fPrepared = false;
};
