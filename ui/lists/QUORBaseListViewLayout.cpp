// The list view's stored layout, printing, text export and array exchange.
#include "ui/lists/QUORBaseListView.h"

void TQUORBaseListView::SetAutoSave(bool v) {
    if (v == FAutoSave) return;
    FAutoSave = v;
    if (v) DoAutoLoad();
}

TQuorXMLNode* TQUORBaseListView::LayoutElement(TQuorXMLNode*, bool) const { return nullptr; }

void TQUORBaseListView::DoAutoLoad(TAutosaveXml*) {}

void TQUORBaseListView::DoAutoSave(TAutosaveXml*) {}

void TQUORBaseListView::Print(const QString&, bool, QPageLayout::Orientation, QPrinter*) {}

void TQUORBaseListView::ExportToFile(const QString&) {}

void TQUORBaseListView::UpdateArrayVar(std::span<std::byte> v, int entSize, int count,
                                       tUpdateDir dir, const TListArrayEntValidEvent& validEvent) {
    if (!Items()) return;
    ListItemsUpdateArrayVar(*Items(), v, entSize, count, dir, validEvent, fActionConfig.MaxItems, this);
}

void TQUORBaseListView::UpdateArrayVar(std::span<std::byte> v1, std::span<std::byte> v2,
                                       int entSize, int count1, int count2, tUpdateDir dir,
                                       const TListArrayEntValidEvent& validEvent) {
    if (!Items()) return;
    ListItemsUpdateArrayVar(*Items(), v1, v2, entSize, count1, count2, dir, validEvent, fActionConfig.MaxItems,
                            this);
}
