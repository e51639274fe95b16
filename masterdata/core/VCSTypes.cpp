/*
 * Keeps the process-wide version-control settings and applies them to the version block of a
 * record. The mode decides how UpdateVCSRecForChange advances revisions and status, and the XML
 * handler carries the status and both revisions to and from the file.
 */
#include "masterdata/core/VCSTypes.h"

#include <cstring>

#include "cad/files/QuorCadZip.Resource.QczService.h"
#include "foundation/LenientInt.h"
#include "foundation/SBasics.h"
#include "storage/xml/QuorXmlSax.h"

uint8_t VCSMode = 0;
// Each thread starts with false, so setting it does not reach worker threads.
thread_local bool IgnoreVCS = false;
bool SkipVCSLockCheck = false;
bool VCSUseWindowsUser = false;
QString VCSNameKfmCad = QStringLiteral("KFMCAD.DAT");

bool IsVCSClientMode() { return VCSMode == 1; }
bool IsVCSServerMode() { return VCSMode == 2; }
bool IsVCSModeActive() { return VCSMode != 0; }
bool IsVCSClientWithoutService() { return IsVCSClientMode() && !QczServiceSwitch.load(); }

// The texts are indexed by the status value, so their order must follow TVCSStatus.
QString VCSStatusToStr(uint8_t status) {
    static const char* const kTexts[] = {"invalid",         "new",       "locked",  "changed",
                                         "changedonserver", "committed", "updated", "tobereverted"};
    if (status >= std::size(kTexts)) return QString();
    return QString::fromLatin1(kTexts[status]);
}

// With server revision 4, server mode sets both revisions to 5. Client mode sets only the local
// one to 5, and a repeated change stays at 5 because it counts from the server revision. With the
// mode off, only the reset for new records happens.
void UpdateVCSRecForChange(tVCSRec& rec, bool newRecord) {
    if (newRecord) rec.revisionserver = 0;
    if (IsVCSServerMode()) {
        // Computed before the server revision is raised; afterwards it would be one too high.
        rec.revisionlocal = rec.revisionserver + 1;
        rec.revisionserver = rec.revisionserver + 1;
        rec.status = vs_changedonserver;
    } else if (IsVCSClientMode()) {
        rec.revisionlocal = rec.revisionserver + 1;
        rec.status = newRecord ? vs_new : vs_changed;
    }
}

bool TVCSStammXmlHandler::Read(const QString& aStrQName,
                               const QHash<QString, QString>& aAttributes) {
    if (aStrQName.compare(QLatin1String("VCS"), Qt::CaseInsensitive) != 0) return false;
    // Attributes that are absent or empty thus read as 0 rather than keeping values of an earlier
    // entry.
    std::memset(&fVCSRecord, 0, sizeof fVCSRecord);
    for (auto it = aAttributes.cbegin(); it != aAttributes.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        const QString& name = it.key();
        if (name.compare(QLatin1String("STATUS"), Qt::CaseInsensitive) == 0)
            fVCSRecord.status = static_cast<uint8_t>(LenientInt(it.value()));
        else if (name.compare(QLatin1String("REVISIONSERVER"), Qt::CaseInsensitive) == 0)
            fVCSRecord.revisionserver = LenientInt(it.value());
        else if (name.compare(QLatin1String("REVISIONLOCAL"), Qt::CaseInsensitive) == 0)
            fVCSRecord.revisionlocal = LenientInt(it.value());
    }
    return true;
}

// The lock and change flags are not written, so they are false after reading back.
void TVCSStammXmlHandler::Write(TQuorEventWriterBase& aWriter) const {
    TAttributeNameValueList attributes;
    attributes.Add(QStringLiteral("STATUS"), QString::number(fVCSRecord.status));
    attributes.Add(QStringLiteral("REVISIONSERVER"), QString::number(fVCSRecord.revisionserver));
    attributes.Add(QStringLiteral("REVISIONLOCAL"), QString::number(fVCSRecord.revisionlocal));
    aWriter.WriteEmptyElement(QStringLiteral("VCS"), attributes);
}
