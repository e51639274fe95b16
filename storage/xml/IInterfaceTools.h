#pragma once
// IInterfaceTools: base of objects that hand out interfaces without being reference-counted.
// Holding one of their interfaces keeps nothing alive; the owner frees the object.

#include "platform/rtl/SysUtils.h"

class TNoRefCountedObject : public TObject {
public:
    TNoRefCountedObject() = default;
    TNoRefCountedObject(const TNoRefCountedObject&) = delete;
    TNoRefCountedObject& operator=(const TNoRefCountedObject&) = delete;
    // The reference count calls of the interface base: never free the object.
    int _AddRef() { return -1; }
    int _Release() { return -1; }
};
