#pragma once
// Stands in for the crash-report service while it lives: the reports handed to the service
// are collected in `reports`. At its end no service is registered.

#include <QString>
#include <QStringList>

#include "foundation/CrashReportProvider.h"
#include "foundation/QuorDependencyContainer.h"

class TCrashReports {
public:
    TCrashReports() {
        reports.clear();
        TQuorDIContainer::GetInstance()
            ->RegisterComponent<TRecordingProvider>()
            .Implements<ICrashReportProvider>();
    }
    ~TCrashReports() { TQuorDIContainer::GetInstance()->Unregister<ICrashReportProvider>(); }
    TCrashReports(const TCrashReports&) = delete;
    TCrashReports& operator=(const TCrashReports&) = delete;

    static inline QStringList reports;

private:
    class TRecordingProvider : public TObject, public ICrashReportProvider {
    public:
        TCrashReportCreationResult CreateCrashReport(const QString& text) override {
            reports << text;
            return {true, {}};
        }
    };
};
