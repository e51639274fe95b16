#include "ui/forms/quorstatusbar.h"

#include <QFontMetrics>

TQuorStatusBar::TQuorStatusBar(TComponent* owner) : TStatusBar(owner) {}

void TQuorStatusBar::ChangeScale(int m, int d, bool loading) {
    if (d == 0) return;
    if (loading || !UseSystemFont()) {
        SetHeight(MulDiv(Height(), m, d));
        return;
    }
    // Re-read the system font at the new resolution, as switching it off and on does.
    SetHeight(QFontMetrics(font()).height() + 6);
}
