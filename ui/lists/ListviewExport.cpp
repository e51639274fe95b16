/*
 * Turns list view rows into tab-separated text, exchanges them with a caller's key records, and
 * computes where each printed row goes. The export builds its bytes in memory, header line first
 * and then one line per item, and hands them to the file layer in one call. The two-array exchange
 * joins its arrays into one buffer, runs the single-array exchange on it and copies the result
 * back, so the record size check and the three directions are handled in one place.
 */
#include "ui/lists/ListviewExport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "storage/files/XmlFileIO.h"
#include "ui/lists/QUORBaseListItems.h"

QString ListviewRowText(const TQUORBaseListItem& item, int columns) {
    QString line = item.GetCol(0);
    // Column 0 is written before the loop, so 3 columns give two tabs, and a count of 0 or 1 gives
    // the caption alone.
    for (int i = 1; i < columns; ++i) line += QLatin1Char('\t') + item.GetCol(i);
    return line;
}

QByteArray ListviewExportBytes(const QStringList& captions, TQUORBaseListItems& items) {
    QString header;
    for (const QString& c : captions) header = JoinWithSeparator(header, c, QStringLiteral("\t"));
    QByteArray out = TextToAnsiBytes(header);
    out += "\r\n";
    const int n = items.count();
    for (int r = 0; r < n; ++r) {
        out += TextToAnsiBytes(ListviewRowText(*items.GetItem(r), int(captions.size())));
        out += "\r\n";
    }
    return out;
}

void ListviewExportToFile(const QString& fileName, const QStringList& captions,
                          TQUORBaseListItems& items) {
    xmlfileio::SaveWholeFileNet(fileName, ListviewExportBytes(captions, items), false, true,
                                xmlfileio::SaveTimeOutText::Writing);
}

void ListItemsUpdateArrayVar(TQUORBaseListItems& items, std::span<std::byte> values, int entSize,
                             int count, tUpdateDir dir, const TListArrayEntValidEvent& valid,
                             int& maxItems, TObject* sender) {
    const int keySize = items.KeyInfoSize();
    if (entSize != keySize || entSize <= 0 || count < 0 ||
        values.size() < size_t(entSize) * size_t(count)) {
        // Copying with a wrong record size would run over the caller's array.
        ReportError(QStringLiteral("TQUORBaseListview.UpdateArrayVar: entsize(%1)<>keyinfosize(%2)")
                        .arg(entSize)
                        .arg(keySize),
                    QString());
        return;
    }
    const size_t size = size_t(entSize);
    switch (dir) {
        case ud_get: {
            // Zeroing first leaves no stale data in records beyond the last row. Rows beyond count
            // are not copied.
            std::memset(values.data(), 0, size * size_t(count));
            const int n = std::min(count, items.count());
            for (int i = 0; i < n; ++i)
                items.GetItem(i)->GetKeyInfo(values.data() + size * size_t(i));
            break;
        }
        case ud_set: {
            items.BeginUpdate();
            items.Clear();
            for (int i = 0; i < count; ++i) {
                // The entry is a view into the caller's array, not a copy, so changes made by
                // valid reach both the new row and the caller.
                std::span<std::byte> entry = values.subspan(size * size_t(i), size);
                bool ok = true;
                if (valid) valid(sender, entry, ok);
                if (ok) items.Add()->SetkeyInfo(entry.data());
            }
            items.EndUpdate();
            // Rejected records still count here: 10 records with 3 refused give 7 rows but a
            // maxItems of 10.
            if (maxItems == 0) maxItems = count;
            break;
        }
        case ud_clear:
            std::memset(values.data(), 0, size * size_t(count));
            items.Clear();
            if (maxItems == 0) maxItems = count;
            break;
    }
}

void ListItemsUpdateArrayVar(TQUORBaseListItems& items, std::span<std::byte> v1,
                             std::span<std::byte> v2, int entSize, int count1, int count2,
                             tUpdateDir dir, const TListArrayEntValidEvent& valid, int& maxItems,
                             TObject* sender) {
    // A size of zero or less becomes 0, which passes the length checks below and is then reported
    // by the single-array overload.
    const size_t size = entSize > 0 ? size_t(entSize) : 0;
    if (count1 < 0 || count2 < 0 || v1.size() < size * size_t(count1) ||
        v2.size() < size * size_t(count2)) {
        ReportError(QStringLiteral("TQUORBaseListview.UpdateArrayVar: entsize(%1)<>keyinfosize(%2)")
                        .arg(entSize)
                        .arg(items.KeyInfoSize()),
                    QString());
        return;
    }
    std::vector<std::byte> all(size * size_t(count1 + count2));
    if (!all.empty()) {
        std::memcpy(all.data(), v1.data(), size * size_t(count1));
        std::memcpy(all.data() + size * size_t(count1), v2.data(), size * size_t(count2));
    }
    ListItemsUpdateArrayVar(items, all, entSize, count1 + count2, dir, valid, maxItems, sender);
    // After a refused size the buffer holds nothing new, so the copy back is skipped.
    if (size == 0 || entSize != items.KeyInfoSize()) return;
    std::memcpy(v1.data(), all.data(), size * size_t(count1));
    std::memcpy(v2.data(), all.data() + size * size_t(count1), size * size_t(count2));
}

std::vector<TListPrintPlace> ListPrintRowPlaces(int rows, int pageHeight, int lineHeight) {
    std::vector<TListPrintPlace> places;
    places.reserve(size_t(std::max(0, rows)));
    int page = 1, y = 350;
    for (int r = 0; r < rows; ++r) {
        // The test uses the previous baseline. With pageHeight 1000 and lineHeight 50 the limit is
        // 700: page 1 takes baselines 400 to 750, and the ninth row goes to page 2 at 300.
        if (pageHeight - 6 * lineHeight < y) {
            ++page;
            y = 250;
        }
        y += lineHeight;
        places.push_back({page, y});
    }
    return places;
}
