#pragma once
// Moving a list view's rows out: the array exchange with a caller's key records, and the text
// export. The text export of a list view: the column captions tab-separated (an empty caption adds
// no tab), then one line per visible row (its caption, then a tab and the sub text for each further
// column), in the ANSI code page ("?" outside it), each line ended by CR LF.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "ui/forms/winbasics.h"

class TQUORBaseListItem;
class TQUORBaseListItems;

// One row as the export writes it: its caption, then a tab and the sub text for each further
// column (the DOS fallbacks included).
QString ListviewRowText(const TQUORBaseListItem& item, int columns);
QByteArray ListviewExportBytes(const QStringList& captions, TQUORBaseListItems& items);
// Writes the export through a temporary file renamed over the target, so a failure leaves the
// old file; raises the file layer's error, which the list view reports to the user.
void ListviewExportToFile(const QString& fileName, const QStringList& captions,
                          TQUORBaseListItems& items);

// Where printing puts each row: its page (from 1) and its baseline y in printer pixels. Rows
// follow the header row (y 350 on the first page, 250 on later ones) a line apart; a new page
// starts before a row whose line would come within six lines of the page's bottom.
struct TListPrintPlace {
    int page;
    int y;
};
std::vector<TListPrintPlace> ListPrintRowPlaces(int rows, int pageHeight, int lineHeight);

using TListArrayEntValidEvent =
    std::function<void(TObject* sender, std::span<std::byte> entry, bool& valid)>;

// Exchanges the rows with count records of entSize bytes, each one row's KeyInfo block:
// ud_get fills the records from the rows (zeros after the last row), ud_set makes one row per
// record that valid accepts, ud_clear empties both. ud_set and ud_clear set maxItems to count
// when it is 0. A record size other than the KeyInfo size, or an array smaller than count
// records, is reported (ReportError) and nothing is copied.
void ListItemsUpdateArrayVar(TQUORBaseListItems& items, std::span<std::byte> values, int entSize,
                             int count, tUpdateDir dir, const TListArrayEntValidEvent& valid,
                             int& maxItems, TObject* sender = nullptr);
// The same over two arrays taken as one sequence, v1's records first.
void ListItemsUpdateArrayVar(TQUORBaseListItems& items, std::span<std::byte> v1,
                             std::span<std::byte> v2, int entSize, int count1, int count2,
                             tUpdateDir dir, const TListArrayEntValidEvent& valid, int& maxItems,
                             TObject* sender = nullptr);
