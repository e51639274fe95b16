/*
 * Builds in memory the table layout of the log database: tables, columns, foreign keys and
 * indexes, with no SQL run here. The constructor describes the current layout, adding a table
 * before those that refer to it, because a foreign key needs the pointer to its target. The two
 * downgrade methods then edit that same description in place into an older layout. They touch
 * different columns, so either can be applied alone or both in either order.
 */
#include "masterdata/core/vcsmdb.tabledefs.h"

namespace {

TDBSUFieldAttribute* Id(TDBSUTableDef* t) {
    return t->AddAttribute(QStringLiteral("ID"), suftAutoinc, true);
}

// The key names the table it refers to and holds a pointer to the referring column, so the column
// must already belong to the table; callers add it in the argument itself.
void AddFk(TDBSUTableDef* t, TDBSUTableDef* of, TDBSUFieldAttribute* field) {
    t->AddForeignKey(of)->FkFields.push_back(field);
}

}  // namespace

TVCSLogMDBTableDefs::TVCSLogMDBTableDefs() {
    TDBSUTableDef* root = AddNew(QStringLiteral("Kestrune"));
    Id(root);
    root->AddAttribute(QStringLiteral("Path_"), suftText);

    TDBSUTableDef* file = AddNew(QStringLiteral("File"));
    Id(file);
    AddFk(file, root, file->AddAttribute(QStringLiteral("KestruneID"), suftLong));
    TDBSUFieldAttribute* name = file->AddAttribute(QStringLiteral("Name_"), suftText);
    file->AddAttribute(QStringLiteral("Recsize_"), suftLong);
    file->AddAttribute(QStringLiteral("Info_"), suftText);
    // The index covers the name alone, without KestruneID, so a file name can occur once in the
    // whole table.
    TDBSUIndexDef* unique = file->AddIndex();
    unique->Unique = true;
    unique->Add(name, false);

    TDBSUTableDef* comments = AddNew(QStringLiteral("Comments"));
    Id(comments);
    comments->AddAttribute(QStringLiteral("Comment_"), suftText, true);

    TDBSUTableDef* history = AddNew(QStringLiteral("History"));
    Id(history);
    // FileID and CommentID lack the trailing underscore that marks columns filled from a row's own
    // fields; they have to be written by name.
    TDBSUFieldAttribute* fileId = history->AddAttribute(QStringLiteral("FileID"), suftLong);
    AddFk(history, file, fileId);
    AddFk(history, comments, history->AddAttribute(QStringLiteral("CommentID"), suftLong));
    TDBSUFieldAttribute* key = history->AddAttribute(QStringLiteral("Key_"), suftText);
    for (const char* f : {"KeyAlias_", "KeyMime_"})
        history->AddAttribute(QString::fromLatin1(f), suftText);
    for (const char* f : {"Recno_", "LocalRev_", "ServerRev_"})
        history->AddAttribute(QString::fromLatin1(f), suftLong);
    for (const char* f : {"StatusEnum_", "ActionEnum_"})
        history->AddAttribute(QString::fromLatin1(f), suftByte);
    for (const char* f : {"Error_", "ChangeInfo_", "Cad_"})
        history->AddAttribute(QString::fromLatin1(f), suftText);
    for (const char* f : {"Stmver_", "ServerLocalRev_"})
        history->AddAttribute(QString::fromLatin1(f), suftLong);
    for (const char* f :
         {"User_", "Date_", "Time_", "Used_", "ServerComment_", "ServerChangeInfo_"})
        history->AddAttribute(QString::fromLatin1(f), suftText);
    history->AddAttribute(QStringLiteral("ChangeType_"), suftByte);
    history->AddAttribute(QStringLiteral("ProgramVersion_"), suftText);
    // Two indexes over the same pair, FileID then Key_: the first pass adds the key with false,
    // the second with true.
    for (bool desc : {false, true}) {
        TDBSUIndexDef* i = history->AddIndex();
        i->Add(fileId, false);
        i->Add(key, desc);
    }

    TDBSUTableDef* change = AddNew(QStringLiteral("ChangeHistory"));
    Id(change);
    AddFk(change, history, change->AddAttribute(QStringLiteral("HistoryID"), suftLong, true));
    // History and ChangeHistory both refer to Comments, so a comment is unused only when neither
    // table points to it.
    AddFk(change, comments, change->AddAttribute(QStringLiteral("CommentID"), suftLong));
    change->AddAttribute(QStringLiteral("StatusEnum_"), suftByte);
    for (const char* f : {"ChangeInfo_", "User_", "Date_", "Time_", "ProgramVersion_"})
        change->AddAttribute(QString::fromLatin1(f), suftText);

    // Has no ID of its own: a row is just a pointer to the History row that is current.
    TDBSUTableDef* current = AddNew(QStringLiteral("CurrentRec"));
    AddFk(current, history,
               current->AddAttribute(QStringLiteral("HistoryID"), suftLong, true, QString(), 1));

    TDBSUTableDef* info = AddNew(QStringLiteral("Info"));
    info->DontCreate = true;
    info->AddAttribute(QStringLiteral("LastModified"), suftDatetime, true);

    TDBSUTableDef* metadata = AddNew(QStringLiteral("Metadata"));
    metadata->AddAttribute(QStringLiteral("LastModifiedISO8601"), suftText);
}

// Ignores case, so "history" finds "History". The result stays owned by the definitions, and is
// null for an unknown name or a table already removed.
TDBSUTableDef* TVCSLogMDBTableDefs::Table(const QString& name) const {
    for (const auto& t : TableDefs())
        if (t->Tablename.compare(name, Qt::CaseInsensitive) == 0) return t.get();
    return nullptr;
}

void TVCSLogMDBTableDefs::DowngradeToNoActionAndStatusEnums() {
    TDBSUTableDef* history = Table(QStringLiteral("History"));
    TDBSUTableDef* change = Table(QStringLiteral("ChangeHistory"));
    // Error_ goes together with the enums and gets no text column in its place.
    for (const char* f : {"StatusEnum_", "ActionEnum_", "Error_"})
        history->RemoveAttribute(QString::fromLatin1(f));
    history->AddAttribute(QStringLiteral("Status_"), suftText);
    history->AddAttribute(QStringLiteral("Action_"), suftText);
    change->RemoveAttribute(QStringLiteral("StatusEnum_"));
    change->AddAttribute(QStringLiteral("Status_"), suftText);
}

void TVCSLogMDBTableDefs::DowngradeToNoCommentTable() {
    TDBSUTableDef* comments = Table(QStringLiteral("Comments"));
    // With the table already gone there is nothing left to convert, so a second call changes
    // nothing.
    if (!comments) return;
    for (const char* t : {"History", "ChangeHistory"}) {
        TDBSUTableDef* table = Table(QString::fromLatin1(t));
        // The key goes before its column, since it holds a pointer to it, and the Comments
        // definition goes last because this call still needs it.
        table->RemoveForeignKey(comments);
        table->RemoveAttribute(QStringLiteral("CommentID"));
        table->AddAttribute(QStringLiteral("Comment_"), suftText);
    }
    // The older layout never had the table: nothing to drop.
    RemoveTableDef(comments);
}
