#pragma once
// The CAD-archive web-service resource. For now only its process-wide switch: nothing in the
// program sets it; while it is on, a missing global presets file means defaults.

#include <atomic>

extern std::atomic<bool> QczServiceSwitch;
