/*
 * Keeps the process-wide logs behind a mutex and makes the default ones at the first request that
 * finds none.
 */
#include "masterdata/core/StammFileVcsLogs.h"

#include <mutex>

#include "masterdata/core/vcslog.h"

namespace {
std::mutex gLogsMutex;
std::shared_ptr<IStammFileVcsLogs> gLogs;
}  // namespace

std::shared_ptr<IStammFileVcsLogs> SetStammFileVcsLogs(std::shared_ptr<IStammFileVcsLogs> logs) {
    std::lock_guard<std::mutex> lock(gLogsMutex);
    // The parameter now holds the previous logs, ready to be returned.
    std::swap(gLogs, logs);
    return logs;
}

std::shared_ptr<IStammFileVcsLogs> StammFileVcsLogs() {
    std::lock_guard<std::mutex> lock(gLogsMutex);
    if (!gLogs) gLogs = std::make_shared<TVCSStammFileLogs>();
    return gLogs;
}
