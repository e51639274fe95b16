#include "ui/combos/QuorCombo.h"
