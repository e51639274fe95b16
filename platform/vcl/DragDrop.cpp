/*
 * Keeps one global drag session and lets drop targets look up its source object through a serial
 * number in the mime data. RunDragSession opens the session and blocks while the runner or Qt
 * carries the drag; DragSessionDropped records the target meanwhile.
 */
#include "platform/vcl/DragDrop.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace {

const char* const kSessionFormat = "application/x-karvell-drag-session";

struct TSession {
    TObject* Source = nullptr;
    quint64 Serial = 0;
    TDragResult Result;
};

TSession gSession;
quint64 gLastSerial = 0;
TDragSessionRunner gRunner;

}  // namespace

TDragResult RunDragSession(TObject* source, QWidget* widget) {
    if (gSession.Source || !source || !widget) return {};
    // A fresh serial per session makes data left from session 1 fail the match during session 2.
    gSession = TSession{source, ++gLastSerial, {}};
    auto* data = new QMimeData;
    data->setData(kSessionFormat, QByteArray::number(gSession.Serial));
    QDrag drag(widget);
    drag.setMimeData(data);
    try {
        if (gRunner)
            gRunner(drag);
        else
            drag.exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    } catch (...) {
        // Without this reset, a throwing runner would leave Source set and block later sessions.
        gSession = {};
        throw;
    }
    // Copied out first, because the reset clears it.
    const TDragResult result = gSession.Result;
    gSession = {};
    return result;
}

TObject* DragSessionSource(const QMimeData* data) {
    if (!data || !gSession.Source || !data->hasFormat(kSessionFormat)) return nullptr;
    bool ok = false;
    const quint64 serial = data->data(kSessionFormat).toULongLong(&ok);
    return ok && serial == gSession.Serial ? gSession.Source : nullptr;
}

bool DragSessionRunning() { return gSession.Source != nullptr; }

void DragSessionDropped(TObject* target, QPoint pos) {
    if (gSession.Source) gSession.Result = TDragResult{target, pos};
}

void SetDragSessionRunner(TDragSessionRunner runner) { gRunner = std::move(runner); }
