#pragma once
// ControlHooks: what the foundation asks of controls it only knows by address; the UI library
// installs the answers at its start.

#include <functional>

// Brings a control into view (and focuses it with focus); answers whether it is now shown
// (and focused). False while the UI library has installed nothing.
using TMakeControlVisibleHook = std::function<bool(void* control, bool focus)>;
TMakeControlVisibleHook SetMakeControlVisibleHook(TMakeControlVisibleHook hook);
bool MakeControlVisible(void* control, bool focus);
