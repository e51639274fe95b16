#pragma once
// The process-wide switch of the CAD-archive web service. Nothing in the program sets it;
// while it is on, a missing global presets file means defaults (fktypes.h).

#include <atomic>

extern std::atomic<bool> QczServiceSwitch;
