#pragma once
// ICrashReportProvider: a crash-report service the container may hold. Nothing in the
// framework implements it; callers skip the report when none is registered.

#include <QString>

#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

struct TCrashReportCreationResult {
    bool Success = false;
    TGUID GUID{};
};

class ICrashReportProvider {
public:
    static constexpr TGUID IID{
        0x90A0C861, 0x2734, 0x446E, {0xA6, 0xFF, 0x4E, 0x9C, 0x94, 0x86, 0xA1, 0xC0}};
    virtual ~ICrashReportProvider() = default;
    // Files a report with the given text.
    virtual TCrashReportCreationResult CreateCrashReport(const QString& reportText) = 0;
};
