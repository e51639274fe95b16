#pragma once
// PerformanceTracker: named trackers that record snapshots and nested scopes with elapsed
// time and memory, and append them as CSV rows to a performance log when stopped.
//
// The log ("<computer>_PerformanceLog[_part].csv" in the log folder) is Windows-1252 text
// with CR LF lines. Each tracker's block starts with the header line
// "Id;ParentId;Type;Description;Tag;ElapsedSeconds;DeltaSeconds;DeltaPercentage;
// DeltaSecondsScope;ScopeDurationPercentage;MemoryUsage;GUID"; numbers carry the user's
// decimal separator. Texts have ";" replaced by "," and line breaks by blanks so that every
// row keeps its twelve fields.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

enum TFilePartitioning { PerDay, PerTracker, PerDayAndTracker, OneFile, PerRun };
enum TLogEntryType { Snapshot, ScopeStart, ScopeEnd };

struct TLogEntry {
    int32_t Id = 0;
    int32_t ParentId = 0;
    QString Description;
    TLogEntryType EntryType = Snapshot;
    QString Tag;
    int64_t ElapsedMilliseconds = 0;
    int32_t Memory = 0;  // megabytes
    TGUID GUID;
};

struct TScope {
    int32_t Id = 0;
    QString Description;
    QString Tag;
};

class TPerformanceTracker : public TObject {
public:
    // The seams the trackers read: a millisecond clock, the local time, the computer name
    // and the memory figure. Tests replace them; Reset restores the system's.
    struct TEnvironment {
        std::function<int64_t()> Milliseconds;
        std::function<QDateTime()> LocalNow;
        std::function<QString()> ComputerName;
        std::function<uint64_t()> MemoryBytes;
        static TEnvironment System();
    };
    static void SetEnvironment(TEnvironment environment);

    // Creates the tracker map; before it every other call does nothing.
    static void StartUp();
    // Frees the trackers without writing their logs.
    static void Shutdown();
    // Switches tracking on with the log folder (empty: "LOGS" in the company preferences
    // folder), creating every missing level. Until then the calls below do nothing.
    static void Activate(const QString& aOutputPath);
    static bool Active();
    static QString LogFolder();

    // A second start under a running name raises Exception "StartTracker called twice".
    static void StartTracking(const QString& aName, const TGUID& aGUID,
                              TFilePartitioning aFilePartitioning);
    // Ends the outer scope, writes the log, frees the tracker. A file error raises
    // EInOutError and keeps the tracker.
    static void StopTracking(const QString& aName, const TGUID& aGUID);
    static void BeginScope(const QString& aName, const QString& aDescription, const TGUID& aGUID,
                           const QString& aTag);
    // EListError "Stack is empty" when no scope is open.
    static void EndScope(const QString& aName, const TGUID& aGUID);
    static void Snapshot(const QString& aName, const QString& aDescription, const TGUID& aGUID,
                         const QString& aTag);
    static void Pause(const QString& aName);
    static void Resume(const QString& aName);
    // Nested pauses resume only at the outermost resume.
    static void PauseAllTrackers();
    static void ResumeAllTrackers();

    // The log file of a tracker of that name and partitioning, at the current time.
    static QString LogFileName(const QString& trackerName, TFilePartitioning partitioning);

    TPerformanceTracker(const QString& name, TFilePartitioning partitioning);
    const std::vector<TLogEntry>& LogEntries() const { return fLogEntries; }

private:
    class TStopwatch {
    public:
        void Start();
        void Stop();
        int64_t ElapsedMilliseconds() const;
        bool Running() const { return fRunning; }

    private:
        int64_t fStartedAt = 0;
        int64_t fElapsed = 0;
        bool fRunning = false;
    };

    void AddLogEntry(TLogEntryType kind, const QString& description, const QString& tag,
                     const TGUID& guid);
    void DoBeginScope(const QString& description, const TGUID& guid, const QString& tag);
    void DoEndScope(const TGUID& guid);
    void WriteLog();

    QString fName;
    int32_t fCurrentId = 0;
    std::vector<TScope> fScopeStack;
    TFilePartitioning fFilePartitioning;
    TStopwatch fStopwatch;
    std::vector<TLogEntry> fLogEntries;
    std::map<TGUID, QString> fGUIDDictionary;
};
