#pragma once
// Enumerations shared by the list view and the framework tree list view.

enum TBaseListviewActions {
    lva_Insert,
    lva_Edit,
    lva_Delete,
    lva_Copy,
    lva_CutClipboard,
    lva_CopyClipboard,
    lva_PasteClipboard
};
constexpr int kListviewActionCount = 7;
// Which row a delete handler sees while several are deleted.
enum TQuorListViewMultiDeleteInfo { lmvd_none, lmvd_first, lmvd_remaining };
enum TItemsFiltertyp { ift_filter, ift_alle, ift_keine };
