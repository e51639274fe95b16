#include "foundation/Basics.h"

#include <atomic>
#include <mutex>

tLanguageEnum ProgramLanguage = lg_Deutsch;

namespace {
std::mutex gHookMutex;
TErrorReportHook& Hook() {
    static TErrorReportHook hook = DefaultErrorReportHook;
    return hook;
}
std::atomic<bool> gRaiseOnFatalError{false};
}  // namespace

void DefaultErrorReportHook(const QString& procName, const QString& text, const std::exception*) {
    throw TFatalException(procName + QLatin1Char(' ') + text);
}

void ReportError(const QString& procName, const QString& text, const std::exception* e) {
    TErrorReportHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = Hook();
    }
    if (hook) hook(procName, text, e);
}

TErrorReportHook SetErrorReportHook(TErrorReportHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    TErrorReportHook old = std::move(Hook());
    Hook() = hook ? std::move(hook) : TErrorReportHook(DefaultErrorReportHook);
    return old;
}

bool RaiseOnFatalError() { return gRaiseOnFatalError.load(); }
bool EnableRaiseOnFatalError() { return gRaiseOnFatalError.exchange(true); }
bool SetRaiseOnFatalError(bool value) {
    gRaiseOnFatalError.store(value);
    return value;
}
