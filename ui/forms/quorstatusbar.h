#pragma once
// quorstatusbar: the framework's status bar, which keeps the system font and its height when
// the screen's resolution changes.

#include "platform/vcl/ComCtrls.h"

class TQuorStatusBar : public TStatusBar {
public:
    explicit TQuorStatusBar(TComponent* owner);
    // Scales by m/d; a bar on the system font takes that font at the screen's resolution and
    // the height its text needs.
    void ChangeScale(int m, int d) override;
};
