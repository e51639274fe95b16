// The list view's stored layout, printing, text export and array exchange.
#include <QFileDialog>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/Screen.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/quorxmlneu.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/lists/QUORBaseListView.h"
#include "ui/lists/TreeListLayout.h"

namespace {

// These names are the format of the stored layout, shared by DoAutoSave and DoAutoLoad. After a
// rename, layouts saved earlier are no longer found.
const QString kColumns = QStringLiteral("COLUMNS");
const QString kCount = QStringLiteral("COUNT");
const QString kDpi = QStringLiteral("DPI");
const QString kColumn = QStringLiteral("COLUMN");
const QString kWidth = QStringLiteral("WIDTH");
const QString kItems = QStringLiteral("ITEMS");
const QString kSortColumn = QStringLiteral("SORTCOLUMN");
const QString kSortUp = QStringLiteral("SORTUP");

// A result of 0 means the width is unknown, and DoAutoLoad then leaves out its upper limit for
// stored widths.
int DesktopWidth() {
    if (!Screen) return 0;
    return Screen->DesktopRect().width();
}

}  // namespace

// Switching it on loads the stored layout at once. Widths are taken when the stored count equals
// the present one, so the columns should exist by then.
void TQUORBaseListView::SetAutoSave(bool v) {
    if (v == FAutoSave) return;
    FAutoSave = v;
    if (v) DoAutoLoad();
}

TQuorXMLNode* TQUORBaseListView::LayoutElement(TQuorXMLNode* root, bool create) const {
    return ControlLayoutElement(const_cast<TQUORBaseListView*>(this), root, create);
}

// Reads the widths first and the sorting second. A layout without a COLUMNS element changes
// nothing, not even the sorting.
void TQUORBaseListView::DoAutoLoad(TAutosaveXml* xml) {
    TQuorXMLNode* node = LayoutElement(AutosaveLayoutRoot(xml), false);
    TQuorXMLNode* cols = node ? node->GetElementByTagName(kColumns) : nullptr;
    if (!cols) return;
    int dpi = 0, count = 0;
    ReadLayoutInt(cols, kDpi, dpi);
    ReadLayoutInt(cols, kCount, count);
    // With another number of columns the stored widths could belong to different columns, so none
    // is used; the sorting below is still read.
    if (count == ColumnCount()) {
        const int desktop = DesktopWidth();
        for (int i = 0; i < ColumnCount(); ++i) {
            TQuorXMLNode* e = cols->GetElementByTagName(kColumn + QString::number(i));
            int w = 0;
            // A missing or unreadable width keeps the column as it is.
            if (!e || !ReadLayoutInt(e, kWidth, w)) continue;
            // An absurd width is skipped and the column keeps its own: on a desktop 1920 wide the
            // limit is 7680.
            if (desktop > 0 && w >= 4 * desktop) continue;
            // Brings the width from the resolution it was saved at to 96 dpi and then to the
            // present one: 150 saved at 144 dpi becomes 100, which ScaleDpi then adapts. A missing
            // DPI leaves it unscaled.
            if (dpi > 0) w = ScaleDpi(MulDiv(w, 96, dpi));
            w = std::max(w, -2);
            ColumnSetWidth(i, w);
        }
    }
    // Before sorting: the collection's change report puts the stored sizes back.
    StoreColumnSizes();
    if (TQuorXMLNode* items = node->GetElementByTagName(kItems); items && FSortColumnClick) {
        int sortColumn = -1;
        bool sortUp = true;
        ReadLayoutInt(items, kSortColumn, sortColumn);
        ReadLayoutBool(items, kSortUp, sortUp);
        // A sort column beyond the present ones turns into -1, which means unsorted. The same
        // value stands when nothing readable is stored.
        if (sortColumn >= ColumnCount()) sortColumn = -1;
        ApplySort(SortColumn(), sortColumn, sortUp);
    }
    StoreColumnSizes();
}

void TQUORBaseListView::DoAutoSave(TAutosaveXml* xml) {
    TQuorXMLNode* node = LayoutElement(AutosaveLayoutRoot(xml), true);
    if (!node) return;
    TQuorXMLNode* cols = node->GetElementByTagNameorCreate(kColumns);
    cols->SetIntAttribute(kCount, ColumnCount());
    // The resolution is saved beside the widths because they are screen pixels; DoAutoLoad needs
    // it to convert them.
    cols->SetIntAttribute(kDpi, ScreenPixelsPerInch() > 0 ? ScreenPixelsPerInch() : 96);
    for (int i = 0; i < ColumnCount(); ++i)
        cols->GetElementByTagNameorCreate(kColumn + QString::number(i))
            ->SetIntAttribute(kWidth, ColumnGetWidth(i));
    TQuorXMLNode* items = node->GetElementByTagNameorCreate(kItems);
    items->SetIntAttribute(kSortColumn, SortColumn());
    items->SetBoolAttribute(kSortUp, FListItems ? FListItems->SortUp() : true);
}

// ---- Printing
// ------------------------------------------------------------------------------------
void TQUORBaseListView::Print(const QString& head, bool msg, QPageLayout::Orientation orientation,
                              QPrinter* printer) {
    // A printer made here lives until the method ends. One passed in stays the caller's, but its
    // resolution, document name, copy count and orientation are changed.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    // Resolution and orientation are set before the painter begins, since the page size read below
    // follows from them.
    printer->setResolution(600);
    printer->setDocName(TranslateText(QStringLiteral("Druckauftrag"), 99, 15848));
    printer->setCopyCount(1);
    printer->setPageOrientation(orientation);
    QPainter painter;
    if (!printer->isValid() || !painter.begin(printer)) {
        MessageDlgEx(TranslateText(QStringLiteral("Der Druckauftrag konnte nicht gestartet werden. "
                                                  "Überprüfen Sie die Verfügbarkeit des Druckers!"),
                                   99, 203189),
                     mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    // All lengths are printer pixels; the page's own size places everything.
    const QRect page = painter.viewport();
    const int pageW = page.width(), pageH = page.height();
    const int m = int(pageW * 0.02);
    QFont listFont = Font().ToQFont();
    listFont.setPointSizeF(std::max(6, Font().Size()));
    QFont titleFont = listFont;
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    const int titleW = painter.fontMetrics().horizontalAdvance(head);
    painter.drawText(QPoint(int(pageW / 2.0 - titleW / 2.0), 100 + painter.fontMetrics().ascent()),
                     head);

    // Columns wider than the page are scaled down, narrower ones up: the table fills the width.
    double total = m;
    for (int i = 0; i < ColumnCount(); ++i) total += std::max(0, ColumnGetWidth(i));
    // The left margin counts into the total, and negative width codes count as 0. With a page of
    // 5000, a margin of 100 and three columns of 400 the factor is 5000 / 1300, about 3.85.
    const double s = total > 0 ? pageW / total : 1.0;
    std::vector<int> xs(size_t(std::min(ColumnCount(), kMaxColumns)) + 1, m);
    painter.setFont(listFont);
    const QString cap0 = ColumnCount() > 0 ? Column(0).Caption : QString();
    int h = painter.fontMetrics().height();
    if (cap0.isEmpty() || h <= 0) h = QFontMetrics(listFont).height();
    // The page label sits near the bottom edge, below the last row.
    const int labelY = pageH - 4 * h;
    // Takes the top edge of a line, while drawText wants the baseline; the ascent of the current
    // font makes up the difference.
    auto textAt = [&](int x, int y, const QString& t) {
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), t);
    };
    // Also computes the column positions in xs that the rows use, so it has to run before the
    // first row. With the numbers above the columns start at 100, 1538 and 3076. It leaves the
    // painter on the plain list font.
    auto printHeader = [&](int y, bool firstPage) {
        int sum = 0;
        xs[0] = m;
        for (int i = 0; i < ColumnCount() && i + 1 < int(xs.size()); ++i) {
            sum += std::max(0, ColumnGetWidth(i));
            xs[size_t(i + 1)] = int(sum * s);
        }
        painter.fillRect(QRect(QPoint(firstPage ? m : 100, y), QPoint(pageW, y + h)),
                         QColor(0xC0, 0xC0, 0xC0));
        QFont bold = listFont;
        bold.setBold(true);
        painter.setFont(bold);
        for (int i = 0; i < ColumnCount() && i < int(xs.size()); ++i)
            if (ColumnIsVisible(i)) textAt(xs[size_t(i)], y, Column(i).Caption);
        painter.setFont(listFont);
    };
    printHeader(350, true);
    int pageNo = 1;
    textAt(pageW - int(pageW * 0.53), labelY,
           TranslateText(QStringLiteral("Seite "), 99, 15849) + QString::number(pageNo));
    const int rows = PlatformCount();
    // Page and height of each row are worked out beforehand; the loop below merely turns pages
    // until it reaches the page of the row.
    const std::vector<TListPrintPlace> places = ListPrintRowPlaces(rows, pageH, h);
    for (int r = 0; r < rows; ++r) {
        while (pageNo < places[size_t(r)].page) {
            printer->newPage();
            ++pageNo;
            const QString label = TranslateText(QStringLiteral("Seite # zu #"), 99, 15850,
                                                QString::number(pageNo), head);
            textAt(int(pageW / 2.0 - painter.fontMetrics().horizontalAdvance(label) / 2.0), labelY,
                   label);
            printHeader(250, false);
        }
        TQUORBaseListItem* item = ItemAtRow(r);
        if (!item) continue;
        const int y = places[size_t(r)].y;
        // Rows may get their texts on demand, and one that was not painted yet can still be empty,
        // so the data is requested before the texts are read.
        ItemNeedData(item);
        painter.setPen(Qt::black);
        textAt(xs[0], y, item->Text());
        for (int j = 0; j < item->SubItems().Count() && j + 1 < int(xs.size()); ++j)
            textAt(xs[size_t(j + 1)], y, item->SubItems()[j]);
    }
    painter.end();
    if (msg)
        MessageDlgEx(TranslateText(QStringLiteral("Meldungen wurden auf \"#\" ausgedruckt."), 99,
                                   15851, printer->printerName()),
                     mtInformation, {mbOK}, 0, mbOK);
}

// ---- Export
// ----------------------------------------------------------------------------------------
void TQUORBaseListView::ExportToFile(const QString& fileName) {
    // Writes the rows to the given file, or asks for a name when none is given. Leaving that
    // dialog without a choice ends the export with no message.
    if (!FListItems) return;
    QString name = fileName;
    if (name.isEmpty()) {
        QFileDialog dialog(this,
                           TranslateText(QStringLiteral("Als Textdatei exportieren"), 99, 15852));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("TXT"));
        // "Name|pattern|Name|pattern" as the file dialog writes its filters.
        const QStringList parts =
            TranslateText(QStringLiteral("Textdatei|*.txt|Alle Dateien|*.*"), 99, 15853)
                .split(QLatin1Char('|'));
        QStringList filters;
        // Takes the parts in pairs: the four parts of the default text become \"Textdatei
        // (*.txt)\" and \"Alle Dateien (*.*)\". A last part without a partner is ignored.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
        dialog.setNameFilters(filters);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        name = dialog.selectedFiles().front();
    }
    QStringList captions;
    for (int i = 0; i < ColumnCount(); ++i) captions << Column(i).Caption;
    // The return in the handler keeps the success message away from a failed export.
    try {
        ListviewExportToFile(name, captions, *FListItems);
    } catch (const std::exception&) {
        MessageDlgEx(
            TranslateText(QStringLiteral("Fehler beim Anlegen von \"#\"."), 99, 15855, name),
            mtError, {mbOK}, 0, mbOK);
        return;
    }
    MessageDlgEx(TranslateText(QStringLiteral("\"#\" erfolgreich angelegt."), 99, 15854, name),
                 mtInformation, {mbOK}, 0, mbOK);
}

// ---- Array exchange
// ----------------------------------------------------------------------------------
void TQUORBaseListView::UpdateArrayVar(std::span<std::byte> v, int entSize, int count,
                                       tUpdateDir dir, const TListArrayEntValidEvent& validEvent) {
    // Without a collection the array stays untouched. Otherwise the work is passed on with this
    // view's own limit for the number of items.
    if (!FListItems) return;
    ListItemsUpdateArrayVar(*FListItems, v, entSize, count, dir, validEvent, fActionConfig.MaxItems,
                            this);
}

void TQUORBaseListView::UpdateArrayVar(std::span<std::byte> v1, std::span<std::byte> v2,
                                       int entSize, int count1, int count2, tUpdateDir dir,
                                       const TListArrayEntValidEvent& validEvent) {
    if (!FListItems) return;
    ListItemsUpdateArrayVar(*FListItems, v1, v2, entSize, count1, count2, dir, validEvent,
                            fActionConfig.MaxItems, this);
}
