/*
 * Turns the values and streams of a SQL builder or a command into named dataset parameters.
 * DefineBuilderParams lays the parameters out in the builder's order, and FillBuilderParams then
 * walks that same order by index, checking each name, so defining must come before filling. Both
 * choose between values and streams by the same test, ByValues. Command streams are looked up by
 * tag instead and join whatever parameters the dataset already has.
 */
#include "storage/db/SqlParams.h"

#include <algorithm>

namespace detail {
bool BuilderNeedsParams(const TDBSQLBuilder* b) {
    return b && (b->HasStreams() || b->ValuesAsParams() || b->HasVariantValues());
}

bool CommandHasStreams(TExecuteSqlCommand* c) {
    return c && (c->Streams().Count() > 0 || c->StreamsNoFree().Count() > 0);
}

Variant StreamParamValue(const tQuorSqlStream& s) {
    const bool text = s.FieldType == ftString || s.FieldType == ftMemo ||
                      s.FieldType == ftWideString || s.FieldType == ftWideMemo ||
                      s.FieldType == ftFixedWideChar;
    if (s.HasContent()) {
        const QByteArray bytes = s.Content();
        // Content of the wide kinds is raw UTF-16, two bytes to a character, so 10 bytes give 5
        // characters. The remaining text kinds hold UTF-8.
        if (s.FieldType == ftWideString || s.FieldType == ftWideMemo)
            return QString(reinterpret_cast<const QChar*>(bytes.constData()),
                           int(bytes.size() / 2));
        if (text) return QString::fromUtf8(bytes);
        return bytes;
    }
    if (!s.valuew.isEmpty()) return s.valuew;
    // The QLatin1String makes an empty but non-null string, which keeps empty text distinct from
    // the null Variant of the other kinds.
    return text ? Variant(QString(QLatin1String(""))) : Variant();
}

namespace {
bool ByValues(const TDBSQLBuilder& b) { return b.ValuesAsParams() || b.HasVariantValues(); }

[[noreturn]] void Mismatch(const QString& expected, const QString& found) {
    throw EInvalidOperation(
        QStringLiteral("Parameter does not match, expected name is \"%1\", found name is \"%2\".")
            .arg(expected, found));
}

void CheckName(TDbDataSet& ds, size_t i, const QString& tag) {
    // The size is tested first so that a dataset with too few parameters raises the mismatch, with
    // an empty found name, instead of being indexed past its end.
    if (i >= ds.Params().size()) Mismatch(tag, QString());
    if (ds.Params()[i].Name != tag) Mismatch(tag, ds.Params()[i].Name);
}
}  // namespace

void DefineBuilderParams(TDbDataSet& ds, const TDBSQLBuilder& b) {
    if (ByValues(b)) {
        // A kept statement gets the same names row after row: they stay, emptied.
        std::vector<TDbParam>& params = ds.Params();
        const auto& values = *b.Values();
        // The lists match only with equal length, names and order. Emptying the values matters
        // because FillBuilderParams leaves some parameters untouched, and they would otherwise
        // carry the previous row's value.
        if (std::equal(params.begin(), params.end(), values.begin(), values.end(),
                       [](const TDbParam& p, const std::unique_ptr<tQuorSqlValue>& v) {
                           return p.Name == v->Tag;
                       })) {
            for (size_t i = 0; i < params.size(); ++i) {
                params[i].DataType = values[i]->FieldType;
                params[i].Value = Variant();
            }
            return;
        }
    }
    ds.ClearParams();
    if (ByValues(b)) {
        for (const auto& v : *b.Values()) ds.AddParam(v->Tag, v->FieldType);
    } else if (b.Streams()) {
        for (const auto& s : *b.Streams()) ds.AddParam(s->Tag, s->FieldType);
    }
}

void FillBuilderParams(TDbDataSet& ds, const TDBSQLBuilder& b, TExecuteSqlCommand* c) {
    if (ByValues(b)) {
        size_t i = 0;
        for (const auto& v : *b.Values()) {
            CheckName(ds, i, v->Tag);
            TDbParam& p = ds.Params()[i++];
            p.DataType = v->FieldType;
            if (v->ValueInStreams) {
                // The stream of a value sits in the builder or, for the value interface, in
                // the command that built this pass.
                const tQuorSqlStream* s = b.GetStreamEntry(v->Tag);
                if (!s && c) s = c->FindStream(v->Tag);
                p.Value = s ? StreamParamValue(*s) : Variant();
                // StreamParamValue answers empty text for a string entry without content; a value
                // bound through a stream becomes null instead.
                if (s && !s->HasContent() && s->valuew.isEmpty()) p.Value = Variant();
            } else if (const TQuorSqlVariantValue* vv = v->AsVariant()) {
                p.Value = vv->VariantValue;
            } else if (b.ValueAsParameter(*v)) {
                // A value that does not go as a parameter matches no branch and keeps what
                // DefineBuilderParams left.
                p.Value = v->Value;
            }
        }
        return;
    }
    if (!b.Streams()) return;
    size_t i = 0;
    for (const auto& s : *b.Streams()) {
        CheckName(ds, i, s->Tag);
        TDbParam& p = ds.Params()[i++];
        p.Value = StreamParamValue(*s);
    }
}

void DefineCommandStreamParams(TDbDataSet& ds, TExecuteSqlCommand& c) {
    for (TQuorSqlStreamList* list : {&c.Streams(), &c.StreamsNoFree()})
        for (int i = 0; i < list->Count(); ++i) {
            const tQuorSqlStream* s = list->Items(i);
            if (!s->Stream) continue;
            // A tag that already has a parameter reuses it, so when both lists hold the same tag
            // the entry from StreamsNoFree, visited last, supplies the bytes.
            TDbParam* p = ds.FindParam(s->Tag);
            if (!p) p = &ds.AddParam(s->Tag, ftBlob);
            p->DataType = ftBlob;
            p->Value = s->Content();
        }
}
}  // namespace detail
