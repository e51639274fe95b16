#include "cad/files/QuorCadZip.Resource.QczService.h"
