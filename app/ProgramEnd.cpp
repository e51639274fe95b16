#include "app/ProgramEnd.h"

#include <cstdlib>

#include "ui/lists/QuorPreviewThread.h"

void JoinThreadsOrEnd(int waitMs) {
    if (TQUORPreviewThread::JoinStoppedThreads(waitMs)) return;
    // No destructor, module end or static's end runs while the reader may still reach into
    // what they free; the reader writes nothing, so ending it loses nothing.
    std::_Exit(0);
}
