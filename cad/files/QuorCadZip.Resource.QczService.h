#pragma once
// The CAD-archive web-service resource. For now only its process-wide switch, which the
// presets reader below asks and so lives in the settings.

#include "storage/settings/QczServiceSwitch.h"
