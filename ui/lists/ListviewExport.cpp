#include "ui/lists/ListviewExport.h"

#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "storage/files/XmlFileIO.h"
#include "ui/lists/QUORBaseListItems.h"

QByteArray ListviewExportBytes(const QStringList& captions, TQUORBaseListItems& items) {
    QString header;
    for (const QString& c : captions) header = JoinWithSeparator(header, c, QStringLiteral("\t"));
    QByteArray out = TextToAnsiBytes(header);
    out += "\r\n";
    const int n = items.count();
    for (int r = 0; r < n; ++r) {
        TQUORBaseListItem* item = items.GetItem(r);
        // The texts the view shows, DOS fallbacks included.
        QString line = item->GetCol(0);
        for (int i = 1; i < captions.size(); ++i) line += QLatin1Char('\t') + item->GetCol(i);
        out += TextToAnsiBytes(line);
        out += "\r\n";
    }
    return out;
}

void ListviewExportToFile(const QString& fileName, const QStringList& captions,
                          TQUORBaseListItems& items) {
    xmlfileio::SaveWholeFileNet(fileName, ListviewExportBytes(captions, items), false, true,
                                xmlfileio::SaveTimeOutText::Writing);
}
