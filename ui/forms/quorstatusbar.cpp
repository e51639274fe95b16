#include "ui/forms/quorstatusbar.h"

#include "platform/vcl/Screen.h"

TQuorStatusBar::TQuorStatusBar(TComponent* owner) : TStatusBar(owner) {}

void TQuorStatusBar::ChangeScale(int m, int d) {
    TStatusBar::ChangeScale(m, d);
    if (d == 0 || m == d || !UseSystemFont()) return;
    // Re-read the system font at the new resolution, as switching it off and on does.
    TFont font = Font();
    const int points = font.Size();
    font.PixelsPerInch = Screen->PixelsPerInch();
    font.SetSize(points);
    SetFont(font);
    TCanvas measure;
    measure.Font = font;
    SetHeight(measure.TextHeight(QStringLiteral("0")) + 6);
}
