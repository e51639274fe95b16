#pragma once
// The five callback slots through which a host application that embeds the framework as a
// library hooks into a few UI moments. All empty at start; only the host assigns them. Slot 2
// is asked for extra context-menu items (it gets the item's hint), slot 5 is called when the
// main frame closes. Set and read under one lock.

#include <QString>
#include <cstdint>
#include <functional>

struct TPraxDLLCallbacks {
    std::function<void()> Slot1;
    // The hint of a context-menu item (at most 255 characters); answers the host's result.
    std::function<int32_t(const QString& hint)> ContextMenu;
    std::function<void()> Slot3;
    std::function<void()> Slot4;
    std::function<void()> Close;
};

// A copy of the slots.
TPraxDLLCallbacks PraxDLLCallbacks();
void SetPraxDLLCallbacks(const TPraxDLLCallbacks& callbacks);
// Empties all five (the module start, logged as "TPraxDLLCallbacks.ClassCreate").
void ClearPraxDLLCallbacks();
// Calls slot 2 with the hint cut to 255 characters; 0 when it is empty.
int32_t CallPraxContextMenu(const QString& hint);
// Calls slot 5 when it is set.
void CallPraxClose();
