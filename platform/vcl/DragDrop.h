#pragma once
// Drag and drop between controls of this program: a drag session carries the dragged object
// (the source control) through Qt's drag machinery. The object itself never travels in the
// drag data: the data only names the running session, so a drop from another program or a
// stale session yields no source.

#include <QPoint>
#include <functional>

#include "platform/vcl/Classes.h"

class QDrag;
class QMimeData;
class QWidget;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TStartDragEvent = std::function<void(TObject* sender)>;
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y,
                                          TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
// The target is nullptr when the drag was cancelled or dropped where nothing accepted it.
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

struct TDragResult {
    TObject* Target = nullptr;  // the control that took the drop
    QPoint Pos{0, 0};           // the drop point in the target's client coordinates
};

// Runs one drag session of `source`, started from `widget`; returns when the object was dropped
// or the drag was cancelled. Sessions do not nest: a second one while one runs returns at once.
TDragResult RunDragSession(TObject* source, QWidget* widget);
// The object dragged, when `data` belongs to the running session of this program.
TObject* DragSessionSource(const QMimeData* data);
bool DragSessionRunning();
// Called by the control that took the drop, before its drop handling.
void DragSessionDropped(TObject* target, QPoint pos);

// What carries the QDrag until it is dropped or cancelled: QDrag::exec by default; tests
// install one that delivers the drag events the platform would send.
using TDragSessionRunner = std::function<void(QDrag& drag)>;
void SetDragSessionRunner(TDragSessionRunner runner);
