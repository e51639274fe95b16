#pragma once
// QuorPanel: the framework's panel; for now an ordinary panel without bevels.

#include "platform/vcl/ExtCtrls.h"

class TQuorPanel : public TPanel {
public:
    explicit TQuorPanel(TComponent* owner);
};
