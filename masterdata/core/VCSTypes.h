#pragma once
// Version data of master-data records: the 16-byte block each versioned record carries, its
// status values, the process-wide version-control mode and switches, the rule that updates
// the block on a change, and its XML form (the element "VCS").

#include <QHash>
#include <QString>
#include <cstdint>

class TQuorEventWriterBase;

enum TVCSStatus : uint8_t {
    vs_invalid,
    vs_new,
    vs_locked,
    vs_changed,
    vs_changedonserver,
    vs_committed,
    vs_updated,
    vs_tobereverted,
};

#pragma pack(push, 1)
struct tVCSRec {
    bool __locked;
    bool __changed;
    int32_t revisionserver;
    int32_t revisionlocal;
    uint8_t status;  // TVCSStatus
    uint8_t res[5];
};
#pragma pack(pop)
static_assert(sizeof(tVCSRec) == 16);
static_assert(offsetof(tVCSRec, revisionserver) == 2);
static_assert(offsetof(tVCSRec, revisionlocal) == 6);
static_assert(offsetof(tVCSRec, status) == 10);

// 0 off, 1 client, 2 server. Nothing in the program sets it.
extern uint8_t VCSMode;
// While set on a thread, no file of that thread updates version data (conversions set it for
// their run and restore it).
extern thread_local bool IgnoreVCS;
// While set, the lock check of binary master-data files does nothing.
extern bool SkipVCSLockCheck;
// The log takes the Windows user name instead of asking for a comment.
extern bool VCSUseWindowsUser;
// The name under which the drawing data of the article file are versioned.
extern QString VCSNameKfmCad;

bool IsVCSClientMode();
bool IsVCSServerMode();
bool IsVCSModeActive();
// Client mode with the CAD-archive service switch off.
bool IsVCSClientWithoutService();

// The status's text in logs and messages; empty for a value beyond the known ones.
QString VCSStatusToStr(uint8_t status);

// Called before a changed record is stored.
void UpdateVCSRecForChange(tVCSRec& rec, bool newRecord);

// The "VCS" child element of a versioned XML entry.
class TVCSStammXmlHandler {
public:
    TVCSStammXmlHandler() = default;
    void Assign(const tVCSRec& aSrcValue) { fVCSRecord = aSrcValue; }
    tVCSRec& Data() { return fVCSRecord; }
    const tVCSRec& Data() const { return fVCSRecord; }
    // True for the element "VCS" (any letter case): the block is read from its attributes.
    bool Read(const QString& aStrQName, const QHash<QString, QString>& aAttributes);
    // The empty element "VCS" with STATUS, REVISIONSERVER and REVISIONLOCAL.
    void Write(TQuorEventWriterBase& aWriter) const;

private:
    tVCSRec fVCSRecord{};
};
