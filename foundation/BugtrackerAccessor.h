#pragma once
// IBugtrackerAccessor: a bug tracker the container may hold under the name "JIRAAccessor". With
// one registered, the service menu's report files an issue there instead of sending a status
// report; the program registers none.

#include "platform/rtl/Guid.h"

class IBugtrackerAccessor {
public:
    static constexpr TGUID IID{
        0x8E41C05B, 0x2F7A, 0x4B93, {0x86, 0x1C, 0xD5, 0x3A, 0x0E, 0x72, 0xB4, 0x19}};
    // The registration name the framework asks for.
    static constexpr const char* kRegistrationName = "JIRAAccessor";
    virtual ~IBugtrackerAccessor() = default;
};
