#pragma once
// The version-control logs as the binary master-data files reach them: the logs of vcslog.h
// unless others are installed (tests record the calls this way). The base class does nothing
// and finds no record in a deletion log.

#include <QString>
#include <memory>

#include "masterdata/core/st_baseIF.h"

class IStammFileVcsLogs {
public:
    virtual ~IStammFileVcsLogs() = default;
    // Server mode: the record goes into the version-control log, which is saved.
    virtual void AddToLog(IStammFile& file, const void* record) { (void)file, (void)record; }
    // Client mode: the record goes into the change log, which is saved.
    virtual void AddToChangeLog(IStammFile& file, const void* record) { (void)file, (void)record; }
    // A record known on the server goes into the deletion log, which is saved.
    virtual void AddToDeleteLog(IStammFile& file, const void* record) { (void)file, (void)record; }
    // Every change-log entry of this file and key goes, and the change log is saved.
    virtual void RemoveFromChangeLog(IStammFile& file, const void* record) {
        (void)file, (void)record;
    }
    // The deletion log holds an entry of this file and the record's key.
    virtual bool IsInDeleteLog(IStammFile& file, const void* record) {
        (void)file, (void)record;
        return false;
    }
};

// Installs the logs (nullptr: the database logs again); answers the previous ones.
std::shared_ptr<IStammFileVcsLogs> SetStammFileVcsLogs(std::shared_ptr<IStammFileVcsLogs> logs);
std::shared_ptr<IStammFileVcsLogs> StammFileVcsLogs();
