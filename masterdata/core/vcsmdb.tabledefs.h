#pragma once
// The tables of a version-control log database, for the schema updater: the current layout and
// the two older ones that databases may still have.

#include "storage/db/DBSchemaUpdater.h"

class TVCSLogMDBTableDefs : public TDBSchemaUpdater {
public:
    // The current layout. "Info" is read when present and never created.
    TVCSLogMDBTableDefs();
    // "Status_" and "Action_" texts in place of the enumerations, no "Error_".
    void DowngradeToNoActionAndStatusEnums();
    // "Comment_" texts in place of "CommentID", no "Comments" table.
    void DowngradeToNoCommentTable();

    TDBSUTableDef* Table(const QString& name) const;
};
