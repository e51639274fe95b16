#pragma once
// TQueryResult: the one cursor type the database layer hands out. It owns one dataset, reads
// fields by name or position, executes with parameters, and reports field kinds in its own
// small enumeration. The caller owns every result it receives.

#include <QString>
#include <functional>
#include <memory>

#include "platform/rtl/Streams.h"
#include "storage/db/DataSet.h"

enum TFieldDataType { dtUnknown, dtString, dtBoolean, dtDouble, dtSingle, dtInteger, dtBlob };

enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TCursorLocation { clUseServer, clUseClient };

// The kind of a data-access field type, as GetFieldType answers it.
TFieldDataType FieldTypeToDataType(TFieldType t);

class TQueryResult : public TObject {
public:
    explicit TQueryResult(std::unique_ptr<TDbDataSet> ds = nullptr) : fDS(std::move(ds)) {}
    TQueryResult(const TQueryResult&) = delete;
    TQueryResult& operator=(const TQueryResult&) = delete;
    ~TQueryResult() override = default;

    virtual bool GetPrepared();
    virtual void SetPrepared(bool value);
    bool Prepared() { return GetPrepared(); }

    virtual void First();
    virtual bool EOF_();
    bool Eof() { return EOF_(); }
    virtual TFieldDataType GetFieldType(const QString& aFieldname);
    virtual QString GetFieldAsString(const QString& aFieldname);
    virtual int GetFieldAsInteger(const QString& aFieldname);
    virtual int GetFieldAsIntegerViaIndex(int anIdx);
    virtual bool GetFieldAsBoolean(const QString& aFieldname);
    virtual double GetFieldAsFloat(const QString& aFieldname);
    virtual float GetFieldAsSingle(const QString& aFieldname);
    virtual TDateTime GetFieldAsDateTime(const QString& aFieldname);
    virtual void SaveBlobToStream(const QString& aFieldname, TStream& aTargetStream);
    virtual bool IsFieldNull(const QString& aFieldname);
    virtual bool IsFieldBlob(const QString& aFieldname);
    virtual bool HasField(const QString& aFieldname);
    virtual int GetColCount();
    virtual QString GetColNameForIndex(int anIndex);
    virtual void Next();
    virtual int RecordCount();
    virtual int ExecSql(bool executeDirect);
    virtual TDbDataSet* AsDataset();
    virtual bool SupportsCursorType() { return true; }
    virtual bool SupportsCursorLocation() { return true; }
    virtual void SetCursorType(TCursorType aType);
    virtual void SetCursorLocation(TCursorLocation aLocation);
    virtual bool SetParameterType(const QString& aParamaterName, TFieldType aType);
    virtual bool SetParameterValue(const QString& aParamaterName, const Variant& aValue);

protected:
    TDbDataSet& DS();
    const Variant& FieldValue(const QString& aFieldname);
    // The parameter's type or value; False when there is none of that name.
    bool SetParamType(const QString& name, TFieldType t);
    bool SetParamValue(const QString& name, const Variant& v);
    std::unique_ptr<TDbDataSet> fDS;
};
