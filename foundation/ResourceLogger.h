#pragma once
// IResourceLogger: records the opening and closing of resources (archives and the like). The
// container may hold one; the program registers none, and callers skip the log without it.

#include <QString>

#include "platform/rtl/Guid.h"

class IResourceLogger {
public:
    static constexpr TGUID IID{
        0x5C3E8A21, 0x7B4D, 0x4F19, {0x9A, 0x62, 0x1D, 0xE4, 0x37, 0xB0, 0x8C, 0x55}};
    virtual ~IResourceLogger() = default;
    // A resource was opened: answers the id of this opening.
    virtual TGUID LogOpen(const QString& resourceName, const QString& label) = 0;
    // The opening of that id was closed.
    virtual void LogClose(const TGUID& id) = 0;
    virtual void LogMessage(const TGUID& id, const QString& text) = 0;
};
