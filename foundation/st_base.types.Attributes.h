#pragma once
// Attributes that mark fields of master-data records for the master-data code.

#include <cstdint>

#include "foundation/RttiReflection.h"

// Marks the field that is a record's primary key.
class PrimaryKeyAttribute : public TCustomAttribute {};

// Marks a range of bytes without field structure (reserved space).
class UnspecifiedByterangeAttribute : public TCustomAttribute {
public:
    explicit UnspecifiedByterangeAttribute(int64_t size) : fSize(size) {}
    int64_t Size() const { return fSize; }

private:
    int64_t fSize;
};
