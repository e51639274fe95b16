/*
 * Turns a preview job that carries an article number into the bytes of its drawing and hands them
 * on to be painted. The bytes first go to the previously installed loader as a stream job; when it
 * gives nothing back, they are checked for completeness and painted here through TQuorIMG. A read
 * that throws, or a drawing that stops early, becomes a damage record that is queued to the
 * application's thread, logged and passed to the handler. gPrevious and gInstalled hold the chain
 * that removal undoes.
 */
#include "app/ArticleDrawings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "cad/files/ReadCAD.h"
#include "cad/paint/quorcad.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/winlog.h"
#include "masterdata/articles/st_main.kfm.h"
#include "platform/rtl/Streams.h"
#include "ui/lists/PreviewDrawings.h"
#include "ui/lists/QuorPreviewThread.h"

namespace {

TPreviewDrawingLoader gPrevious;
bool gInstalled = false;
// Set and called on the UI thread only.
TArticleDrawingDamageHandler gDamageHandler;

// A drawing stream painted by the drawing graphic, made on the render thread.
class TArticleDrawing : public IPreviewDrawing {
public:
    explicit TArticleDrawing(QByteArray stream) : fStream(std::move(stream)) {}
    void Render(QImage& target, const TPreviewCancelled& cancelled) override {
        TQuorIMG image;
        TPreviewStopStream s(std::make_unique<TMemoryStream>(fStream), cancelled);
        image.LoadFromStream(s);
        // The canvas is made only after this test, so an empty image or a cancelled job leaves the
        // target untouched. The callback may be unset and is tested before it is called.
        if (image.Empty() || (cancelled && cancelled())) return;
        TCanvas canvas(&target);
        image.Draw(canvas, target.rect());
    }

private:
    QByteArray fStream;
};

// An empty result stands for no article file, no stream for the key, or a stream without bytes.
// Exceptions pass through to the loader, which turns them into damage.
QByteArray ReadFromProgramFile(const QByteArray& key) {
    tFileKfm* file = GetKfmFile();
    if (!file) return QByteArray();
    std::unique_ptr<TStream> s = file->FindCadStream(key);
    if (!s) return QByteArray();
    s->SetPosition(0);
    return s->ReadAll();
}

// Where the article's drawing lies: its numbered file, or the archive beside the article file.
TArticleDrawingDamage DamageOf(const QByteArray& key) {
    TArticleDrawingDamage d;
    d.articleKey = key;
    try {
        if (tFileKfm* file = GetKfmFile()) {
            // The key is cut to 255 bytes here, so a longer one is looked up by its first 255.
            const tStKfm* r = file->FindEnt(
                tStKey(QByteArrayView(key).first(std::min<qsizetype>(key.size(), 255))), false);
            // A CADNR of 12 names the file numbered 12, and -1 names the archive. With any other
            // value, or no record, fileName stays empty and the damage still carries the key.
            if (r && r->CADNR > 0) {
                d.fileName = QFileInfo(GetNumberedCadFileName(r->CADNR)).fileName();
            } else if (r && r->CADNR == -1) {
                d.fileName = QFileInfo(file->QCZName()).fileName();
                d.inArchive = true;
            }
        }
    } catch (const std::exception&) {
        // The article file is told of by the window itself.
    }
    return d;
}

}  // namespace

// Reads entity after entity until the end mark or until the reader has no more, then lets
// Incomplete() decide. Bytes that cannot be opened count as not whole.
bool IsWholeDrawing(const QByteArray& bytes) {
    TMemoryStream stream(bytes);
    tReadCAD rc;
    rc.SetReportOpenErrors(false);
    rc.ReportReadErrors = false;
    if (!rc.OpenStream(&stream, false)) return false;
    tCadRealEnt e;
    tCadExtraEnt x;
    while (rc.GetNextEnt(e, x)) {
        // The type is noted before the release hook gets the entity, and the hook runs before the
        // break so that the end entity passes through it too.
        const bool end = e.typ == CAD_END;
        CallCadEntReleaseHook(e, x);
        if (end) break;
    }
    return !rc.Incomplete();
}

void SetArticleDrawingDamageHandler(TArticleDrawingDamageHandler handler) {
    gDamageHandler = std::move(handler);
}

void TellArticleDrawingDamage(TArticleDrawingDamage damage) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The damage is copied into the queued call, because that runs after the caller has returned.
    // The handler is looked up when the call runs, so one set in the meantime receives it. Without
    // an application object nothing is queued or logged.
    QMetaObject::invokeMethod(
        app,
        [damage] {
            SendLogLine(QStringLiteral("Zeichnung nicht lesbar: %1 %2")
                            .arg(damage.fileName, damage.reason),
                        1);
            if (gDamageHandler) gDamageHandler(damage);
        },
        Qt::QueuedConnection);
}

void InstallArticleDrawingLoader(TArticleDrawingReader reader) {
    // Only the first install records the loader. On a second one the current loader is the lambda
    // set below, and recording it would make removal restore that instead of the original.
    if (!gInstalled) gPrevious = PreviewDrawingLoader();
    gInstalled = true;
    if (!reader) reader = ReadFromProgramFile;
    // The lambda keeps its own copies of the earlier loader and the reader, so the render thread
    // does not touch the globals that install and removal change.
    SetPreviewDrawingLoader(
        [previous = gPrevious,
         reader](const TQUORPreviewThreadToDo& job) -> std::unique_ptr<IPreviewDrawing> {
            if (job.todo != doSetCadNummer) return previous ? previous(job) : nullptr;
            const QByteArray key = job.Nummer.toLatin1();
            QByteArray bytes;
            try {
                bytes = reader(key);
            } catch (const std::exception& e) {
                // The drawing's file (or its archive) cannot be read.
                TArticleDrawingDamage d = DamageOf(key);
                // Set only when the read itself threw: an archive entry that is merely cut short
                // reaches the other branch and keeps archive false.
                d.archive = d.inArchive;
                d.reason = ExceptionMessage(e);
                TellArticleDrawingDamage(std::move(d));
                return nullptr;
            }
            // No bytes means the article has no drawing, which is not reported as damage.
            if (bytes.isEmpty()) return nullptr;
            if (previous) {
                TQUORPreviewThreadToDo stream;
                stream.todo = doSetCadStream;
                stream.Stream = bytes;
                stream.Target = job.Target;
                stream.Cancelled = job.Cancelled;
                if (auto drawing = previous(stream)) return drawing;
            }
            // Nothing to paint: a drawing that stops before its end is damaged, not empty.
            if (!IsWholeDrawing(bytes)) {
                TArticleDrawingDamage d = DamageOf(key);
                d.reason = QStringLiteral("cut short");
                TellArticleDrawingDamage(std::move(d));
                return nullptr;
            }
            return std::make_unique<TArticleDrawing>(std::move(bytes));
        });
}

void RemoveArticleDrawingLoader() {
    if (!gInstalled) return;
    SetPreviewDrawingLoader(gPrevious);
    // Clearing both lets a later install record whatever loader is current then.
    gPrevious = nullptr;
    gInstalled = false;
}
