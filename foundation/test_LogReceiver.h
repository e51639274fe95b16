#pragma once
// A log window for tests: a datagram socket "TfmQuorLog" in a temporary runtime folder,
// looked up by the log client for the fixture's lifetime.

#include <QByteArray>
#include <QString>
#include <vector>

#include "foundation/winlog.h"
#include "platform/win/test_TempDir.h"

class TestLogReceiver {
public:
    TestLogReceiver();
    ~TestLogReceiver();
    // Every record received since the last call.
    std::vector<TLogRecord> Records();
    // Their texts.
    std::vector<QString> Lines();

private:
    TTestFolder fDir;
    QByteArray fOldRuntimeDir;
    bool fHadRuntimeDir;
    int fSocket = -1;
};

inline QString RecordText(const TLogRecord& r) { return QString::fromUtf8(r.s, r.sLength); }
