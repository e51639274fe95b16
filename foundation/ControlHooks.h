#pragma once
// ControlHooks: what the foundation asks of controls it only knows by address; the UI library
// installs the answers at its start.

#include <cstddef>
#include <functional>
#include <type_traits>

class QObject;
class TObject;

// A control as its caller holds it: the Qt widget, the class library's control part, or an
// object that is both. The UI library finds the widget from whichever part is given, so no
// caller's pointer is ever read as another type.
struct TControlRef {
    TControlRef() = default;
    TControlRef(std::nullptr_t) {}
    template <class T>
    TControlRef(T* control) {
        static_assert(
            std::is_convertible_v<T*, const QObject*> || std::is_convertible_v<T*, const TObject*>,
            "a control is a QObject or a TObject");
        if constexpr (std::is_convertible_v<T*, const QObject*>) Object = control;
        if constexpr (std::is_convertible_v<T*, const TObject*>) Control = control;
    }
    explicit operator bool() const { return Object || Control; }

    const QObject* Object = nullptr;
    const TObject* Control = nullptr;
};

// Brings a control into view (and focuses it with focus); answers whether it is now shown
// (and focused). False while the UI library has installed nothing.
using TMakeControlVisibleHook = std::function<bool(TControlRef control, bool focus)>;
TMakeControlVisibleHook SetMakeControlVisibleHook(TMakeControlVisibleHook hook);
bool MakeControlVisible(TControlRef control, bool focus);
