#pragma once
// Enumerations shared by the list view and the framework tree list view, and the interface
// through which they and the combos reach a preview panel.

#include <QString>

#include "platform/rtl/Guid.h"

class TQuorIMG;
class tCadArray;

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

// Four operations of the preview panel, in this order.
class IQuorPreview {
public:
    static constexpr TGUID IID{
        0x21EB38CF, 0x96A4, 0x4CF3, {0x84, 0x0B, 0x11, 0x24, 0xD1, 0xBB, 0x16, 0xB4}};
    virtual ~IQuorPreview() = default;
    virtual void SetCadArrayExt(const tCadArray& ca) = 0;
    virtual void SetNoPreview() = 0;
    virtual void SetFilename(const QString& fileName) = 0;
    // The drawing of that name, one layer when layer >= 0.
    virtual TQuorIMG* SetCad(const QString& name, int layer) = 0;
};
