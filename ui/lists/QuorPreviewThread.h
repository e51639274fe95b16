#pragma once
// QuorPreviewThread: the render thread of a preview panel. The panel appends a job per
// request; the thread takes only the newest pending job, drops the older ones, loads the
// picture or drawing at idle priority and renders it into an image of the size captured with
// the job. The image is posted to the panel, which shows it unless a newer request (or an
// abort) came in meanwhile. Jobs own what they carry; the thread never touches the panel: it
// holds only the shared job state, and the panel's side is reached through a stop flag checked
// under the state's lock. A thread runs only while there are jobs: it ends once none is left,
// and the next job starts another, so an idle panel leaves no thread to wait for. A stopped
// thread is never waited for where it stops: it reads in short steps, ends at the next one,
// and is joined at the program's end.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Basics.h"

class QObject;
class TQuorIMG;
class tCadArray;
class tReadCAD;

enum TQUORPreviewThreadToDoType {
    doNone,
    doSetGraphic,
    doSetCadImg,
    doSetCadName,
    doSetCadArr,
    doSetCadRC,
    doSetCadNummer,
    doSetStream,
    doSetCadNameAndText,
    doSetCadStream,
    doSetCadStreamAndText
};

enum TQuorPreviewStreamTyp { pstNone, pstJPG, pstBMP, pstCAD };
// By the lower-cased extension: ".jpg", ".bmp", ".cad" and ".qcd"; else pstNone.
TQuorPreviewStreamTyp GetPreviewStreamTyp(const QString& fileName);

// Asked now and then during long work: True when the result is no longer wanted.
using TPreviewCancelled = std::function<bool()>;

// A drawing that can render itself; owned by the job that carries it.
class IPreviewDrawing {
public:
    virtual ~IPreviewDrawing() = default;
    // Draws into the image (already filled white), stretched over all of it.
    virtual void Render(QImage& target, const TPreviewCancelled& cancelled) = 0;
    // A copy of its own for rendering at another size elsewhere; none when it cannot.
    virtual std::unique_ptr<IPreviewDrawing> Clone() const { return nullptr; }
    // The drawing graphic behind it, if any.
    virtual TQuorIMG* QuorImg() { return nullptr; }
};

struct TQUORPreviewThreadToDo {
    TQUORPreviewThreadToDoType todo = doNone;
    QImage Graphic;
    std::unique_ptr<IPreviewDrawing> Img;
    QString text;
    QString Name;
    QString Nummer;
    QByteArray Stream;
    int height = 0;
    TQuorPreviewStreamTyp Typ = pstNone;
    // A picture keeps its aspect (JPEG streams always do).
    bool KeepAspect = false;
    // The size of the picture control when the job was made, less the memo for kinds with
    // text.
    QSize Target;
    // The panel's settings for the drawings the job loads: one layer only (>= 0), every
    // entity, anonymous user blocks, entities of banned layers.
    int Layer = -1;
    bool ShowAllEnts = false;
    bool ShowAnonymousBlocks = false;
    bool DontBanEntLayer = false;
    // How the result is shown when not as its kind says (a drawing rendered anew for a new
    // size keeps the kind it was first shown as).
    TQUORPreviewThreadToDoType ShowAs = doNone;
    // The drawing held in memory (the job's own copy) and the open reader, with what the
    // drawing made of them takes: its colours, the material colours of an uncoloured one, and
    // whether polygons are filled.
    std::shared_ptr<tCadArray> CadArr;
    std::shared_ptr<tReadCAD> RC;
    bool Coloured = false;
    bool DrawPolys = false;
    std::shared_ptr<const std::map<int, TColor>> MaterialColorMap;
    // Asked by a loader between its reads (set by RenderPreviewJob): True once the job is no
    // longer wanted.
    TPreviewCancelled Cancelled;
};

// Opens the drawing a job names (by file name, number or stream); none when it cannot. The
// drawing reader and graphic of the drawing libraries load them (LoadPreviewDrawing, see
// PreviewDrawings.h); another loader can take their place, an empty one restores them.
using TPreviewDrawingLoader =
    std::function<std::unique_ptr<IPreviewDrawing>(const TQUORPreviewThreadToDo& job)>;
void SetPreviewDrawingLoader(TPreviewDrawingLoader loader);
TPreviewDrawingLoader PreviewDrawingLoader();

// Loads a picture through the image readers with their allocation limit; pictures wider or
// higher than 16384 pixels are refused. A null image when it cannot be read.
QImage ReadPreviewPicture(const QByteArray& bytes, const char* format = nullptr);

// Renders the job into an image of its target size (white, the picture stretched, a JPEG
// keeping its aspect); a null image when there is nothing to show. Runs on any thread. The
// drawing rendered (the job's own or the one loaded for it) goes to drawing. The job's loader
// is handed cancelled (the job's Cancelled).
QImage RenderPreviewJob(TQUORPreviewThreadToDo& job, const TPreviewCancelled& cancelled,
                        std::unique_ptr<IPreviewDrawing>* drawing = nullptr);

class TQUORPreviewThread {
public:
    // Shows a result on the UI thread: the image (null for no preview), the job's kind, text
    // and memo height, and the drawing rendered (from now on the receiver's). Called only while
    // the job is still the wanted one.
    using TShow = std::function<void(const QImage& image, TQUORPreviewThreadToDoType kind,
                                     const QString& text, int height,
                                     std::unique_ptr<IPreviewDrawing> drawing)>;
    // receiver: the object on the UI thread that results are posted to; it must outlive the
    // thread object (the panel owns both). show is called on the UI thread only. The thread
    // starts with the first job.
    TQUORPreviewThread(QObject* receiver, TShow show);
    // Stops the thread (see Stop) without waiting for it: one still reading a drawing ends at
    // its next step on its own (touching nothing of the panel) and is joined by the next
    // thread's start or JoinStoppedThreads.
    ~TQUORPreviewThread();
    TQUORPreviewThread(const TQUORPreviewThread&) = delete;
    TQUORPreviewThread& operator=(const TQUORPreviewThread&) = delete;

    // Every job but a picture stops the current one from being shown.
    void Append(TQUORPreviewThreadToDo job);
    // Neither the current job nor a pending one is shown.
    void abort();
    // Wakes the thread to end, drops pending jobs and results and takes no more; returns at
    // once. A job in work stops at its next step.
    void Stop();

    static constexpr int kQueueSize = 100;
    // The longest the program's end waits for its threads: one stopped while reading at idle
    // priority on a busy machine, or from a share that no longer answers, is not waited for.
    static constexpr int kEndWaitMs = 100;
    // Waits up to ms until every thread has ended (stopped, or out of jobs) and joins them;
    // False when some still run. The program's end calls it once its window has closed.
    static bool JoinStoppedThreads(int ms);
    bool Stopped() const { return fShared->stop; }
    int PendingCount() const;
    // Jobs rendered to the end without being abandoned, and results shown.
    int Renders() const { return fShared->renders.load(); }
    int Shown() const { return fShared->shown.load(); }
    bool Busy() const;
    // Waits until no job is pending or in work (its result is posted by then); False when the
    // time ran out first.
    bool WaitIdle(int ms) const;

private:
    struct TShared {
        mutable std::mutex lock;
        mutable std::condition_variable idle;
        std::deque<TQUORPreviewThreadToDo> queue;
        std::atomic<bool> stop{false};
        // A thread takes the jobs (it ends once it finds none), and one is in work.
        bool running = false;
        bool working = false;
        // Bumped by every request that makes the current job unwanted.
        std::atomic<int> abortGen{0};
        std::atomic<int> renders{0};
        std::atomic<int> shown{0};
        // Results are posted here only while stop is unset, under the lock: the owner sets stop
        // under it before the receiver can go.
        QObject* receiver = nullptr;
        // Used on the UI thread only; cleared when the owner goes.
        TShow show;
    };
    static void Start(const std::shared_ptr<TShared>& shared);
    static void* Work(void* shared);
    static void Run(const std::shared_ptr<TShared>& shared);

    std::shared_ptr<TShared> fShared;
};
