/*
 * Gives four system colours, the inactive caption, the highlight and their texts, fixed RGB
 * values; any other colour is left to ColorToQColor.
 */
#include "ui/lists/TreeListTypes.h"

QColor TreeListColor(TColor color) {
    switch (uint32_t(color)) {
        case uint32_t(clInactiveCaption):
            return QColor(0xBF, 0xCD, 0xDB);
        case uint32_t(clInactiveCaptionText):
            return QColor(0, 0, 0);
        case uint32_t(clHighlight):
            return QColor(0, 0x78, 0xD7);
        case uint32_t(clHighlightText):
            return QColor(0xFF, 0xFF, 0xFF);
        default:
            return ColorToQColor(color);
    }
}
