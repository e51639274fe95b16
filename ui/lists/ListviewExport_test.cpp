// The text export of a list: bytes as the file holds them.
#include "ui/lists/ListviewExport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/Basics.h"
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

TEST(ListviewArrayExchange, GetSetClearAndWrongSizes) {
    TQUORBaseListItems items(nullptr, 0, 2);
    std::vector<std::byte> records(2 * 25);
    for (size_t i = 0; i < records.size(); ++i) records[i] = std::byte(i);
    int maxItems = 0;
    ListItemsUpdateArrayVar(
        items, records, 2, 25, ud_set,
        [](TObject*, std::span<std::byte> e, bool& ok) {
            ok = e[0] != std::byte(4);  // refuses the third record
        },
        maxItems);
    EXPECT_EQ(items.count(), 24);
    EXPECT_EQ(maxItems, 25);
    std::vector<std::byte> four(2 * 4, std::byte(0xFF));
    ListItemsUpdateArrayVar(items, four, 2, 4, ud_get, nullptr, maxItems);
    EXPECT_EQ(four[4], std::byte(6));  // the first four rows, the refused one missing
    // Two arrays as one sequence.
    std::vector<std::byte> a(2 * 1), b(2 * 2);
    ListItemsUpdateArrayVar(items, a, b, 2, 1, 2, ud_get, nullptr, maxItems);
    EXPECT_EQ(a[0], std::byte(0));
    EXPECT_EQ(b[0], std::byte(2));
    EXPECT_EQ(b[2], std::byte(6));
    // A wrong record size is reported and nothing is copied.
    std::vector<std::byte> small(3, std::byte(0x55));
    EXPECT_THROW(ListItemsUpdateArrayVar(items, small, 3, 1, ud_get, nullptr, maxItems),
                 TFatalException);
    EXPECT_EQ(small[0], std::byte(0x55));
    ListItemsUpdateArrayVar(items, records, 2, 25, ud_clear, nullptr, maxItems);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(records[7], std::byte(0));
}
