#include "cad/files/QuorCadZip.Resource.QczService.h"

std::atomic<bool> QczServiceSwitch{false};
