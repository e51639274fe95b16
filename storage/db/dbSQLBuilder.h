#pragma once
// TDBSQLBuilder: one SELECT, INSERT or UPDATE built from a table, named values (literal text or
// named parameters), streams bound as parameters, WHERE terms, joins and orderings.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "storage/db/DataSet.h"

enum TDBSQLExecuteType { sql_insert, sql_update, sql_select };
enum TDBSQLOperation { op_and, op_or };

// How a database reads names and texts in SQL text.
enum class TSqlDialect { Access, SqlServer, SQLite };

// SQL literal forms shared by the builder and the connections' value interface.
namespace detail {
// 'text' with every single quote doubled.
QString SqlQuotedStr(const QString& value);
// 8 decimals rounded half away from zero, a point, trailing zeros cut; NULL when not finite.
QString SqlRealText(double value);
// 'yyyy-mm-dd' and, when the value has a time of day, ' hh:nn:ss' inside the quotes.
QString SqlDateTimeText(TDateTime value);
QString SqlDateText(TDateTime value);  // 'yyyy-mm-dd'
QString SqlTimeText(TDateTime value);  // 'hh:nn:ss'
// A plain name (letters, digits, "_", dotted parts) as it stands; any other name quoted so
// that the database reads it as one identifier: Access in brackets with "]" doubled, SQL
// Server and SQLite in double quotes with '"' doubled.
QString SqlIdentifier(const QString& name, TSqlDialect dialect);
// The SQL text with each U+0000 inside a quoted text written as the database's character
// function joined to the text around it: every driver reads SQL text only to its first NUL.
QString SqlTextWithoutNul(const QString& sql, TSqlDialect dialect);
bool IsPlainSqlName(const QString& name);
}  // namespace detail

class TQuorSqlVariantValue;

class tQuorSqlValue : public TObject {
public:
    tQuorSqlValue(QString tag, QString value, TFieldType fieldType = ftUnknown,
                  bool valueInStreams = false)
        : Tag(std::move(tag)),
          Value(std::move(value)),
          FieldType(fieldType),
          ValueInStreams(valueInStreams) {}
    QString Tag;
    QString Value;
    TFieldType FieldType;
    bool ValueInStreams;
    virtual std::unique_ptr<tQuorSqlValue> Clone() const {
        return std::make_unique<tQuorSqlValue>(*this);
    }
    // The variant value this is, or null: asked for every value of every row.
    virtual const TQuorSqlVariantValue* AsVariant() const { return nullptr; }
};

// Always bound as a parameter; Value is the variant's text form.
class TQuorSqlVariantValue : public tQuorSqlValue {
public:
    TQuorSqlVariantValue(QString tag, Variant value, TFieldType fieldType,
                         bool valueInStreams = false)
        : tQuorSqlValue(std::move(tag), value.toString(), fieldType, valueInStreams),
          VariantValue(std::move(value)) {}
    Variant VariantValue;
    std::unique_ptr<tQuorSqlValue> Clone() const override {
        return std::make_unique<TQuorSqlVariantValue>(*this);
    }
    const TQuorSqlVariantValue* AsVariant() const override { return this; }
};

class tQuorSqlStream : public TObject {
public:
    tQuorSqlStream(QString tag, TStream* stream, TFieldType fieldType, bool ownsStream = true)
        : Tag(std::move(tag)), Stream(stream), FieldType(fieldType), ownsStream(ownsStream) {}
    tQuorSqlStream(const tQuorSqlStream&) = delete;
    tQuorSqlStream& operator=(const tQuorSqlStream&) = delete;
    ~tQuorSqlStream() override;

    QString Tag;
    TStream* Stream = nullptr;
    TFieldType FieldType = ftBlob;
    QString valuew;
    QString value;
    bool ownsStream = true;

    // Same tag, type, texts and ownership; a stream is copied whole into a new memory stream
    // that the copy owns, and both streams keep the source's position.
    std::unique_ptr<tQuorSqlStream> Clone() const;
    // The content to bind: the stream's bytes from its start, or null without content.
    bool HasContent() const;
    QByteArray Content() const;
};

class TDBSQLTerms;

class TDBSQLTerm : public TObject {
public:
    TDBSQLTerm();
    ~TDBSQLTerm() override;
    QString Value;
    TDBSQLOperation Operation = op_and;
    TDBSQLTerms& Terms() { return *fTerms; }
    const TDBSQLTerms& Terms() const { return *fTerms; }
    bool HasValue() const;

private:
    std::unique_ptr<TDBSQLTerms> fTerms;
};

class TDBSQLTerms : public TObject {
public:
    TDBSQLTerm* Add();
    TDBSQLTerm* Add(const QString& AValue);
    TDBSQLTerm* Add(const QString& AValue, TDBSQLOperation AOperation);
    int Count() const { return int(fItems.size()); }
    TDBSQLTerm* GetItem(int index) const { return fItems.at(size_t(index)).get(); }
    TDBSQLOperation Operation = op_and;

private:
    std::vector<std::unique_ptr<TDBSQLTerm>> fItems;
};

class TDBSQLBuilder : public TObject {
public:
    TDBSQLBuilder() : TDBSQLBuilder(QString()) {}
    explicit TDBSQLBuilder(const QString& ATable);
    TDBSQLBuilder(const TDBSQLBuilder&) = delete;
    TDBSQLBuilder& operator=(const TDBSQLBuilder&) = delete;
    ~TDBSQLBuilder() override;

    void StartInsert();
    void StartUpdate(const QString& ATerm);
    void StartUpdate(int AID);

    void AddVal(const QString& tag, const QString& value, TFieldType AType = ftUnknown,
                bool aValueInStream = false);
    void AddVariantValue(const QString& aTag, const Variant& aValue, TFieldType aType,
                         bool aValueInStream = false);
    // A value as it stands, plain or variant.
    void AddValue(std::unique_ptr<tQuorSqlValue> aValue);
    void AddStr(const QString& tag, const QString& value);
    void AddNull(const QString& tag);
    void AddInteger(const QString& tag, int value);
    void AddReal(const QString& tag, double value);
    void AddFloat(const QString& tag, float value);
    void AddBoolean(const QString& tag, bool value);
    virtual void AddDateTime(const QString& tag, TDateTime value);
    virtual void AddDate(const QString& tag, TDateTime value);
    void AddTime(const QString& tag, TDateTime value);
    // The builder owns the stream.
    void AddStream(const QString& tag, TStream* value, TFieldType atype = ftBlob);
    void AddStrStream(const QString& tag, const QString& value);
    void AddUtf16StrStream(const QString& tag, const QString& value);
    void AddStrW(const QString& tag, const QString& value);
    TStream* GetStream(const QString& aTag) const;
    const tQuorSqlStream* GetStreamEntry(const QString& aTag) const;
    bool ValueAsParameter(const tQuorSqlValue& aValue) const;

    void AddSelect(const QString& AValue, const QString& ATable = QString());
    void AddJoin(const QString& AValue) { fJoins.append(AValue); }
    void AddOrder(const QString& AValue) { fOrders.append(AValue); }
    QString GetAttributes() const { return fSelects.join(QStringLiteral(", ")); }
    QString Attributes() const { return GetAttributes(); }
    QString GetJoin() const { return fJoins.join(QStringLiteral(" ")); }
    QString GetOrder(bool AContraint) const;
    QString GetTerms(bool AContraint) const;

    QString Statement() const;
    void SetStatement(const QString& s) { fStatement = s; }
    TDBSQLTerms& Terms() { return fTerms; }
    const QString& Table() const { return fTable; }
    void SetTable(const QString& t) { fTable = t; }
    bool IsNewWithID() const { return fIsNewWithID; }
    void SetIsNewWithID(bool v) { fIsNewWithID = v; }
    bool ReceiveInsertedID() const { return fReceiveInsertedID; }
    void SetReceiveInsertedID(bool v) { fReceiveInsertedID = v; }
    int InsertedAutoIncID() const { return fInsertedAutoIncID; }
    void SetInsertedAutoIncID(int v) { fInsertedAutoIncID = v; }
    // The quoting of names in Statement; the connection that runs the builder sets it.
    TSqlDialect Dialect() const { return fDialect; }
    void SetDialect(TSqlDialect d) { fDialect = d; }
    bool ValuesAsParams() const { return fValuesAsParams; }
    void SetValuesAsParams(bool v) { fValuesAsParams = v; }
    bool HasVariantValues() const { return fHasVariantValues; }
    bool AddVariantValues() const { return fAddVariantValues; }
    void SetAddVariantValues(bool v) { fAddVariantValues = v; }
    bool HasStreams() const { return fStreams && !fStreams->empty(); }
    bool Initialized() const { return fInitialized; }
    // Exist from StartInsert / StartUpdate on; null before.
    const std::vector<std::unique_ptr<tQuorSqlValue>>* Values() const { return fValues.get(); }
    const std::vector<std::unique_ptr<tQuorSqlStream>>* Streams() const { return fStreams.get(); }

private:
    void Start(TDBSQLExecuteType type, const char* who);
    void Append(std::unique_ptr<tQuorSqlValue> v, const char* who);
    void CheckInited() const;
    QString ParamRef(const QString& tag) const;

    QString fStatement;
    TDBSQLTerms fTerms;
    QStringList fOrders, fSelects, fJoins;
    bool fIsNewWithID = false;
    bool fReceiveInsertedID = false;
    int fInsertedAutoIncID = 0;
    std::unique_ptr<std::vector<std::unique_ptr<tQuorSqlValue>>> fValues;
    std::unique_ptr<std::vector<std::unique_ptr<tQuorSqlStream>>> fStreams;
    bool fInitialized = false;
    TDBSQLExecuteType fExecuteType = sql_select;
    QString fTable;
    bool fValuesAsParams = false;
    TSqlDialect fDialect = TSqlDialect::Access;
    bool fHasVariantValues = false;
    bool fAddVariantValues = false;
};
