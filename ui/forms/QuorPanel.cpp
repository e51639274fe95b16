#include "ui/forms/QuorPanel.h"

TQuorPanel::TQuorPanel(TComponent* owner) : TPanel(owner) { SetBevelOuter(bvNone); }
