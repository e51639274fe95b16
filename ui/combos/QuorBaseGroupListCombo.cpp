#include "ui/combos/QuorBaseGroupListCombo.h"
