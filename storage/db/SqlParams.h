#pragma once
// Binding a builder's values and a command's streams as named parameters; shared by the ODBC
// and the SQLite connections.

#include "storage/db/DataSet.h"
#include "storage/db/quordsadminbase.baseDbExecutor.h"

namespace detail {
// The builder needs a statement with parameters: it has streams, ValuesAsParams or variants.
bool BuilderNeedsParams(const TDBSQLBuilder* b);
bool CommandHasStreams(TExecuteSqlCommand* c);
// One parameter per value (ValuesAsParams or variants) or else per stream entry; a kept
// statement whose parameters differ raises EInvalidOperation.
void DefineBuilderParams(TDbDataSet& ds, const TDBSQLBuilder& b);
void FillBuilderParams(TDbDataSet& ds, const TDBSQLBuilder& b, TExecuteSqlCommand* c);
// Every command stream entry that has a stream, as a BLOB parameter named by its tag.
void DefineCommandStreamParams(TDbDataSet& ds, TExecuteSqlCommand& c);
// The value a stream entry binds: its bytes (text for the string kinds), the AddStrW text, or
// the empty text (string type) or null without content.
Variant StreamParamValue(const tQuorSqlStream& s);
}  // namespace detail
