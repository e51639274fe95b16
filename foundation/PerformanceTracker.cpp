/*
 * Times named pieces of work and appends the recorded rows to a CSV log when one is stopped. Calls
 * on a running tracker find it by name in one shared state, so an unknown name or an inactive
 * state makes them do nothing. StartUp creates the map and Activate sets the folder; StartTracking
 * needs both. Entries collect in memory, with a stack of open scopes supplying parent ids, until
 * StopTracking writes them out.
 */
#include "foundation/PerformanceTracker.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>

#include "foundation/MemConsumption.h"
#include "foundation/PATHES.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Format.h"
#include "platform/win/FileRoutines.h"

namespace {

struct TrackerState {
    bool active = false;
    QString logFolder;
    // Null until StartUp and again after Shutdown. It owns the trackers, so a pointer from Find
    // dies with erase or reset.
    std::unique_ptr<std::map<QString, std::unique_ptr<TPerformanceTracker>>> trackers;
    int32_t pauseDepth = 0;
    TPerformanceTracker::TEnvironment env = TPerformanceTracker::TEnvironment::System();
};

// Built on first use, so it is ready whichever static call comes first. No lock guards it; callers
// have to serialise their calls.
TrackerState& State() {
    static TrackerState s;
    return s;
}

// Folds three cases into null: not active, no map, unknown name. Callers test just for null.
TPerformanceTracker* Find(const QString& name) {
    TrackerState& s = State();
    if (!s.active || !s.trackers) return nullptr;
    auto it = s.trackers->find(name);
    return it == s.trackers->end() ? nullptr : it->second.get();
}

bool AnyRunning() {
    const TrackerState& s = State();
    return s.active && s.trackers && !s.trackers->empty();
}

const char* TypeName(TLogEntryType t) {
    switch (t) {
        case ScopeStart:
            return "SCOPE_START";
        case ScopeEnd:
            return "SCOPE_END";
        default:
            return "SNAPSHOT";
    }
}

// A text field may not split its row.
QString CsvText(QString text) {
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    // The pair goes first so that one CR LF becomes one blank; replacing the single characters
    // first would give two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString JoinNonEmpty(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + QLatin1Char('_') + b;
}

}  // namespace

TPerformanceTracker::TEnvironment TPerformanceTracker::TEnvironment::System() {
    TEnvironment e;
    e.Milliseconds = [] {
        using namespace std::chrono;
        // A steady clock does not jump when the system time is set. Its absolute value means
        // nothing; just differences are used.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    e.LocalNow = [] { return QDateTime::currentDateTime(); };
    e.ComputerName = [] {
        char host[256] = {};
        // One byte less than the buffer keeps the final zero in place, so a cut-off name is still
        // terminated. On failure the log name starts with the underscore.
        if (gethostname(host, sizeof host - 1) != 0) return QString();
        return QString::fromLocal8Bit(host);
    };
    e.MemoryBytes = [] { return CurrentMemoryConsumption(); };
    return e;
}

// StartUp and Shutdown leave the environment alone, so a replacement stays until the next call.
// Swapping clocks while a stopwatch runs would mix two time bases.
void TPerformanceTracker::SetEnvironment(TEnvironment environment) {
    State().env = std::move(environment);
}

void TPerformanceTracker::TStopwatch::Start() {
    // A second Start must not move the start time, or the interval already running would be lost.
    if (fRunning) return;
    fStartedAt = State().env.Milliseconds();
    fRunning = true;
}

void TPerformanceTracker::TStopwatch::Stop() {
    if (!fRunning) return;
    // Adds to earlier intervals: running from 0 to 1000 and from 6000 to 7000 gives 2000.
    fElapsed += State().env.Milliseconds() - fStartedAt;
    fRunning = false;
}

int64_t TPerformanceTracker::TStopwatch::ElapsedMilliseconds() const {
    return fElapsed + (fRunning ? State().env.Milliseconds() - fStartedAt : 0);
}

void TPerformanceTracker::StartUp() {
    TrackerState& s = State();
    s.trackers = std::make_unique<std::map<QString, std::unique_ptr<TPerformanceTracker>>>();
    s.pauseDepth = 0;
}

void TPerformanceTracker::Shutdown() {
    TrackerState& s = State();
    s.trackers.reset();
    s.active = false;
    s.logFolder.clear();
}

void TPerformanceTracker::Activate(const QString& aOutputPath) {
    TrackerState& s = State();
    s.logFolder = aOutputPath.isEmpty()
                      ? CombinePath(GetPathPrefOfCompany(), QStringLiteral("LOGS"))
                      : aOutputPath;
    QDir().mkpath(s.logFolder);
    s.active = true;
}

bool TPerformanceTracker::Active() { return State().active; }

QString TPerformanceTracker::LogFolder() { return State().logFolder; }

TPerformanceTracker::TPerformanceTracker(const QString& name, TFilePartitioning partitioning)
    : fName(name), fFilePartitioning(partitioning) {
    fStopwatch.Start();
}

void TPerformanceTracker::StartTracking(const QString& aName, const TGUID& aGUID,
                                        TFilePartitioning aFilePartitioning) {
    TrackerState& s = State();
    if (!s.active || !s.trackers) return;
    if (s.trackers->count(aName)) throw Exception(QStringLiteral("StartTracker called twice"));
    auto tracker = std::make_unique<TPerformanceTracker>(aName, aFilePartitioning);
    // The outer scope takes the tracker's name as its text and the start time as its tag. It opens
    // before the tracker enters the map, so a failure here leaves nothing registered.
    tracker->DoBeginScope(aName, aGUID,
                          s.env.LocalNow().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    (*s.trackers)[aName] = std::move(tracker);
}

void TPerformanceTracker::StopTracking(const QString& aName, const TGUID& aGUID) {
    TPerformanceTracker* t = Find(aName);
    if (!t) return;
    // The end row has to be recorded before WriteLog, which prints what is in the entry list. If
    // writing throws, erase is not reached.
    t->DoEndScope(aGUID);
    t->WriteLog();
    State().trackers->erase(aName);
}

void TPerformanceTracker::BeginScope(const QString& aName, const QString& aDescription,
                                     const TGUID& aGUID, const QString& aTag) {
    if (TPerformanceTracker* t = Find(aName)) t->DoBeginScope(aDescription, aGUID, aTag);
}

void TPerformanceTracker::EndScope(const QString& aName, const TGUID& aGUID) {
    if (TPerformanceTracker* t = Find(aName)) t->DoEndScope(aGUID);
}

void TPerformanceTracker::Snapshot(const QString& aName, const QString& aDescription,
                                   const TGUID& aGUID, const QString& aTag) {
    // The leading colons pick the enum value; inside the class plain Snapshot names this method.
    if (TPerformanceTracker* t = Find(aName)) t->AddLogEntry(::Snapshot, aDescription, aTag, aGUID);
}

void TPerformanceTracker::Pause(const QString& aName) {
    if (TPerformanceTracker* t = Find(aName)) t->fStopwatch.Stop();
}

void TPerformanceTracker::Resume(const QString& aName) {
    if (TPerformanceTracker* t = Find(aName)) t->fStopwatch.Start();
}

void TPerformanceTracker::PauseAllTrackers() {
    if (!AnyRunning()) return;
    TrackerState& s = State();
    ++s.pauseDepth;
    for (auto& [name, t] : *s.trackers) t->fStopwatch.Stop();
}

void TPerformanceTracker::ResumeAllTrackers() {
    if (!AnyRunning()) return;
    TrackerState& s = State();
    // Two pauses bring the depth to 2; the first resume lowers it to 1 and leaves the clocks
    // stopped, the second reaches 0 and starts them.
    if (--s.pauseDepth == 0)
        for (auto& [name, t] : *s.trackers) t->fStopwatch.Start();
}

void TPerformanceTracker::AddLogEntry(TLogEntryType kind, const QString& description,
                                      const QString& tag, const TGUID& guid) {
    // The clock stands still while the entry is made, so the lookup and the memory query do not
    // count as measured time.
    fStopwatch.Stop();
    // Within a tracker a GUID stands for one text. A scope's start and end may share it, but a
    // different text under it is refused.
    auto known = fGUIDDictionary.find(guid);
    if (known == fGUIDDictionary.end()) {
        fGUIDDictionary.emplace(guid, description);
    } else if (known->second != description) {
        fStopwatch.Start();
        throw EInvalidOperation(
            QStringLiteral("TPerformanceTracker.AddLogEntry(): tried to add duplicate GUID"));
    }
    TLogEntry e;
    e.Id = ++fCurrentId;
    // Ids start at 1, so 0 is free to mean that no scope encloses the entry.
    e.ParentId = fScopeStack.empty() ? 0 : fScopeStack.back().Id;
    e.ElapsedMilliseconds = fStopwatch.ElapsedMilliseconds();
    e.Description = description;
    e.EntryType = kind;
    e.Tag = tag;
    // Shifting by 20 turns bytes into whole megabytes, rounding down: 314572800 becomes 300.
    e.Memory = int32_t(State().env.MemoryBytes() >> 20);
    e.GUID = guid;
    fLogEntries.push_back(e);
    fStopwatch.Start();
}

void TPerformanceTracker::DoBeginScope(const QString& description, const TGUID& guid,
                                       const QString& tag) {
    // The entry comes before the push, so the start row has the enclosing scope as parent and not
    // itself. fCurrentId is then that row's id, which entries inside the scope take as parent.
    AddLogEntry(ScopeStart, description, tag, guid);
    fScopeStack.push_back(TScope{fCurrentId, description, tag});
}

void TPerformanceTracker::DoEndScope(const TGUID& guid) {
    if (fScopeStack.empty()) throw EListError(QStringLiteral("Stack is empty"));
    // A copy, because pop_back destroys the element. Popping before the entry is added gives the
    // end row the same parent as its start row.
    const TScope top = fScopeStack.back();
    fScopeStack.pop_back();
    AddLogEntry(ScopeEnd, top.Description, top.Tag, guid);
}

QString TPerformanceTracker::LogFileName(const QString& trackerName,
                                         TFilePartitioning partitioning) {
    const TEnvironment& env = State().env;
    // WriteLog asks for the name when the tracker stops, so a run that crosses midnight goes into
    // the file of the day it ended.
    const QDateTime now = env.LocalNow();
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    QString part;
    switch (partitioning) {
        case PerDay:
            part = date;
            break;
        case PerTracker:
            part = trackerName;
            break;
        case PerDayAndTracker:
            part = JoinNonEmpty(trackerName, date);
            break;
        case OneFile:
            break;
        case PerRun:
            part = now.toString(QStringLiteral("yyyyMMddhhmmss")) +
                   QString::number(now.time().msec()).rightJustified(2, QLatin1Char('0'));
            break;
    }
    QString name = env.ComputerName() + QStringLiteral("_PerformanceLog");
    if (!part.isEmpty()) name += QLatin1Char('_') + part;
    return CombinePath(State().logFolder, name + QStringLiteral(".csv"));
}

void TPerformanceTracker::WriteLog() {
    fStopwatch.Stop();
    const double total = double(fStopwatch.ElapsedMilliseconds()) / 1000.0;
    QString text = QStringLiteral(
        "Id;ParentId;Type;Description;Tag;ElapsedSeconds;DeltaSeconds;DeltaPercentage;"
        "DeltaSecondsScope;ScopeDurationPercentage;MemoryUsage;GUID\r\n");
    // Replays the nesting from the entry order: a start pushes its time, an end pops it, and
    // deltaScope is the distance from the innermost open start.
    std::vector<double> scopeStarts;
    double previous = 0;
    bool first = true;
    for (const TLogEntry& e : fLogEntries) {
        const double elapsed = double(e.ElapsedMilliseconds) / 1000.0;
        double delta = 0, deltaPercent = 0, deltaScope = 0, scopePercent = 0;
        if (!first) {
            delta = elapsed - previous;
            // A tracker stopped within the same millisecond has a total of 0; the guard then gives
            // 0 percent.
            deltaPercent = total > 0 ? delta / total * 100.0 : 0;
        }
        switch (e.EntryType) {
            case ::Snapshot:
                if (!scopeStarts.empty()) deltaScope = elapsed - scopeStarts.back();
                break;
            case ScopeStart:
                // Measured against the enclosing scope, so it comes before this scope's own start
                // is pushed.
                if (!scopeStarts.empty()) deltaScope = elapsed - scopeStarts.back();
                scopeStarts.push_back(elapsed);
                break;
            case ScopeEnd:
                if (!scopeStarts.empty()) {
                    // Here deltaScope is the scope's whole duration: start at 1.00, end at 4.00
                    // and a total of 5.00 give 3.00 and 60 percent.
                    deltaScope = elapsed - scopeStarts.back();
                    scopeStarts.pop_back();
                }
                scopePercent = total > 0 ? deltaScope / total * 100.0 : 0;
                break;
        }
        text +=
            Format(QStringLiteral("%d;%d;%s;%s;%s;%.2f;%.2f;%.2f;%.2f;%.2f;%d;%s"),
                   {int64_t(e.Id), int64_t(e.ParentId), QString::fromLatin1(TypeName(e.EntryType)),
                    CsvText(e.Description), CsvText(e.Tag), elapsed, delta, deltaPercent,
                    deltaScope, scopePercent, int64_t(e.Memory), GUIDToString(e.GUID)}) +
            QStringLiteral("\r\n");
        previous = elapsed;
        first = false;
    }
    const QString fileName = LogFileName(fName, fFilePartitioning);
    QFile f(fileName);
    const QByteArray bytes = TextToAnsiBytes(text);
    // Append keeps earlier blocks in the file. A short write or a failed flush counts as an error
    // just like a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size() ||
        !f.flush()) {
        fStopwatch.Start();
        throw EInOutError(QStringLiteral("I/O error: %1").arg(fileName));
    }
}
