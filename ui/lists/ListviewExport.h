#pragma once
// The text export of a list view: the column captions tab-separated (an empty caption adds no
// tab), then one line per visible row (its caption, then a tab and the sub text for each further
// column), in the ANSI code page ("?" outside it), each line ended by CR LF.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TQUORBaseListItems;

QByteArray ListviewExportBytes(const QStringList& captions, TQUORBaseListItems& items);
// Writes the export through a temporary file renamed over the target, so a failure leaves the
// old file; raises the file layer's error, which the list view reports to the user.
void ListviewExportToFile(const QString& fileName, const QStringList& captions,
                          TQUORBaseListItems& items);
