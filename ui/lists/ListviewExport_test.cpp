// The text export of a list: bytes as the file holds them.
#include "ui/lists/ListviewExport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/lists/QUORBaseListItems.h"

TEST(ListviewExport, CaptionsThenRowsInAnsiWithCrLf) {
    TQUORBaseListItems items(nullptr, 0, 0);
    TQUORBaseListItem* row = items.Add();
    row->SetText(QStringLiteral("x"));
    row->SubItems().Assign({QStringLiteral("y"), QStringLiteral("z")});
    TQUORBaseListItem* second = items.Add();
    second->SetTextDos(QStringLiteral("Tür €"));
    second->SubItems().Assign({QStringLiteral("Ω")});
    EXPECT_EQ(ListviewExportBytes({"A", "B", "C"}, items),
              QByteArray("A\tB\tC\r\nx\ty\tz\r\nT\xFCr \x80\t?\t\r\n"));
    // An empty caption adds no tab to the header; the rows keep one per column.
    EXPECT_EQ(ListviewExportBytes({"A", "", "C"}, items).left(5), QByteArray("A\tC\r\n"));

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("list.txt"));
    ListviewExportToFile(name, {"A", "B", "C"}, items);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ListviewExportBytes({"A", "B", "C"}, items));
    EXPECT_ANY_THROW(ListviewExportToFile(dir.filePath("missing/list.txt"), {"A"}, items));
}
