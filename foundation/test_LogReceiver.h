#pragma once
// A log window for tests: a datagram socket "TfmQuorLog" in a temporary runtime folder,
// looked up by the log client for the fixture's lifetime.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "foundation/winlog.h"

class TestLogReceiver {
public:
    TestLogReceiver();
    ~TestLogReceiver();
    // Every record received since the last call.
    std::vector<TLogRecord> Records();
    // Their texts.
    std::vector<QString> Lines();

private:
    QTemporaryDir fDir;
    QByteArray fOldRuntimeDir;
    bool fHadRuntimeDir;
    int fSocket = -1;
};

inline QString RecordText(const TLogRecord& r) { return QString::fromUtf8(r.s, r.sLength); }
