#include "ui/lists/QuorPreviewThread.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "foundation/SBasics.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"
#include "ui/lists/PreviewDrawings.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

std::mutex gLoaderLock;
TPreviewDrawingLoader gLoader;

constexpr int kMaxPictureSide = 16384;

void LowerThisThreadsPriority() {
#if defined(__linux__)
    // Idle work: the lowest nice value of this thread only.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
#endif
}

// Every render thread started and not yet joined. A thread takes its panel's jobs until none
// is left (or the panel stopped it) and ends; the next job starts another. Joined once ended,
// by the next start or the program's end; never destroyed, as the end may find one still
// reading.
struct TWorkers {
    std::mutex lock;
    std::vector<pthread_t> started;
};

TWorkers& Workers() {
    static auto* workers = new TWorkers;
    return *workers;
}

// Joins the threads that have ended, waiting for the others until the deadline (none: no
// wait); answers how many still run.
size_t JoinWorkers(const timespec* deadline) {
    TWorkers& all = Workers();
    std::vector<pthread_t> workers;
    {
        std::lock_guard<std::mutex> guard(all.lock);
        workers.swap(all.started);
    }
    std::vector<pthread_t> running;
    for (pthread_t t : workers) {
        const int joined = deadline ? pthread_clockjoin_np(t, nullptr, CLOCK_MONOTONIC, deadline)
                                    : pthread_tryjoin_np(t, nullptr);
        if (joined != 0) running.push_back(t);
    }
    std::lock_guard<std::mutex> guard(all.lock);
    all.started.insert(all.started.end(), running.begin(), running.end());
    return all.started.size();
}

}  // namespace

TQuorPreviewStreamTyp GetPreviewStreamTyp(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg")) return pstJPG;
    if (ext == QLatin1String("bmp")) return pstBMP;
    if (ext == QLatin1String("cad") || ext == QLatin1String("qcd")) return pstCAD;
    return pstNone;
}

void SetPreviewDrawingLoader(TPreviewDrawingLoader loader) {
    std::lock_guard<std::mutex> guard(gLoaderLock);
    gLoader = std::move(loader);
}

TPreviewDrawingLoader PreviewDrawingLoader() {
    std::lock_guard<std::mutex> guard(gLoaderLock);
    if (gLoader) return gLoader;
    return LoadPreviewDrawing;
}

QImage ReadPreviewPicture(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

QImage RenderPreviewJob(TQUORPreviewThreadToDo& job, const TPreviewCancelled& cancelled,
                        std::unique_ptr<IPreviewDrawing>* rendered) {
    if (job.Target.isEmpty()) return {};
    job.Cancelled = cancelled;
    QImage picture;
    std::unique_ptr<IPreviewDrawing> loaded;
    IPreviewDrawing* drawing = job.Img.get();
    bool keepAspect = job.KeepAspect;
    switch (job.todo) {
        case doSetGraphic:
            picture = job.Graphic;
            break;
        case doSetStream:
            if (job.Typ == pstJPG) {
                picture = ReadPreviewPicture(job.Stream, "jpg");
                keepAspect = true;
            } else if (job.Typ == pstBMP) {
                picture = ReadPreviewPicture(job.Stream, "bmp");
            } else {
                return {};
            }
            if (picture.isNull()) return {};
            break;
        case doSetCadName:
        case doSetCadNummer:
        case doSetCadNameAndText:
        case doSetCadStream:
        case doSetCadStreamAndText: {
            const TPreviewDrawingLoader loader = PreviewDrawingLoader();
            if (!loader) return {};
            loaded = loader(job);
            drawing = loaded.get();
            if (!drawing) return {};
            break;
        }
        case doSetCadArr:
        case doSetCadRC:
            loaded = LoadHeldPreviewDrawing(job);
            drawing = loaded.get();
            if (!drawing) return {};
            break;
        default:
            break;
    }
    if (!drawing && picture.isNull()) return {};
    QImage target(job.Target, QImage::Format_RGB32);
    target.fill(Qt::white);
    if (drawing) {
        drawing->Render(target, cancelled);
        if (rendered) *rendered = loaded ? std::move(loaded) : std::move(job.Img);
        return target;
    }
    QRect into(QPoint(0, 0), job.Target);
    if (keepAspect && picture.width() != picture.height()) {
        const int w = job.Target.width(), h = job.Target.height();
        if (picture.width() < picture.height()) {
            const int w2 = int(double(picture.width()) / picture.height() * h);
            into = QRect((w - w2) / 2, 0, w2, h);
        } else {
            const int h2 = int(double(picture.height()) / picture.width() * w);
            into = QRect(0, (h - h2) / 2, w, h2);
        }
    }
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(into, picture);
    return target;
}

// ---------------------------------------------------------------------------------------------

TQUORPreviewThread::TQUORPreviewThread(QObject* receiver, TShow show)
    : fShared(std::make_shared<TShared>()) {
    fShared->receiver = receiver;
    fShared->show = std::move(show);
}

TQUORPreviewThread::~TQUORPreviewThread() {
    Stop();
    // Results still queued on the UI thread see stop and drop themselves; the panel's handler
    // goes now.
    fShared->show = nullptr;
}

void TQUORPreviewThread::Stop() {
    std::lock_guard<std::mutex> guard(fShared->lock);
    if (fShared->stop) return;
    fShared->stop = true;
    fShared->queue.clear();
    ++fShared->abortGen;
    fShared->receiver = nullptr;
    fShared->idle.notify_all();
}

bool TQUORPreviewThread::JoinStoppedThreads(int ms) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    const size_t running = JoinWorkers(&deadline);
    if (running > 0)
        SendLogLine(QStringLiteral("TQUORPreviewThread: %1 still reading at the end").arg(running),
                    9);
    return running == 0;
}

void TQUORPreviewThread::Start(const std::shared_ptr<TShared>& shared) {
    // Threads that ended meanwhile are joined without a wait.
    JoinWorkers(nullptr);
    auto held = std::make_unique<std::shared_ptr<TShared>>(shared);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &TQUORPreviewThread::Work, held.get()) != 0) {
        // No thread to render: nothing is shown, the next job tries again.
        SendLogLine(QStringLiteral("TQUORPreviewThread: no thread started"), 9);
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->running = false;
        shared->queue.clear();
        shared->idle.notify_all();
        return;
    }
    held.release();
    TWorkers& all = Workers();
    std::lock_guard<std::mutex> guard(all.lock);
    all.started.push_back(thread);
}

void* TQUORPreviewThread::Work(void* shared) {
    const std::unique_ptr<std::shared_ptr<TShared>> held(
        static_cast<std::shared_ptr<TShared>*>(shared));
    Run(*held);
    return nullptr;
}

void TQUORPreviewThread::Append(TQUORPreviewThreadToDo job) {
    {
        std::lock_guard<std::mutex> guard(fShared->lock);
        if (fShared->stop) return;
        // Only the newest job is ever rendered: a full queue is dropped in one go.
        if (int(fShared->queue.size()) >= kQueueSize) fShared->queue.clear();
        if (job.todo != doSetGraphic) ++fShared->abortGen;
        fShared->queue.push_back(std::move(job));
        // A thread still taking jobs takes this one too.
        if (fShared->running) return;
        fShared->running = true;
    }
    Start(fShared);
}

void TQUORPreviewThread::abort() {
    // A job still waiting would be taken after the abort and shown: it goes with it.
    std::lock_guard<std::mutex> guard(fShared->lock);
    ++fShared->abortGen;
    fShared->queue.clear();
    if (!fShared->working) fShared->idle.notify_all();
}

int TQUORPreviewThread::PendingCount() const {
    std::lock_guard<std::mutex> guard(fShared->lock);
    return int(fShared->queue.size());
}

bool TQUORPreviewThread::WaitIdle(int ms) const {
    std::unique_lock<std::mutex> guard(fShared->lock);
    return fShared->idle.wait_for(guard, std::chrono::milliseconds(ms),
                                  [this] { return !fShared->working && fShared->queue.empty(); });
}

bool TQUORPreviewThread::Busy() const {
    std::lock_guard<std::mutex> guard(fShared->lock);
    return fShared->working || !fShared->queue.empty();
}

void TQUORPreviewThread::Run(const std::shared_ptr<TShared>& shared) {
    LowerThisThreadsPriority();
    SendLogLine(QStringLiteral("TQUORPreviewThread.execute"), 9);
    for (;;) {
        TQUORPreviewThreadToDo job;
        int gen;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->working = false;
            // Nothing left to do: the thread ends, and the next job starts another.
            if (shared->stop || shared->queue.empty()) {
                shared->running = false;
                shared->idle.notify_all();
                return;
            }
            job = std::move(shared->queue.back());
            shared->queue.clear();
            gen = shared->abortGen.load();
            shared->working = true;
        }
        const auto cancelled = [&shared, gen] {
            return shared->abortGen.load() != gen || shared->stop;
        };
        SendLogLine(
            QStringLiteral("TQUORPreviewThread.execute:todo/aborted:") + BoolToJaNein(cancelled()),
            9);
        if (cancelled()) continue;
        QImage image;
        std::unique_ptr<IPreviewDrawing> drawing;
        bool failed = false;
        try {
            image = RenderPreviewJob(job, cancelled, &drawing);
            failed = image.isNull();
        } catch (const std::exception& e) {
            // One broken picture or drawing shows no preview; the thread goes on.
            SendLogLine(QStringLiteral("TQUORPreviewThread.execute: ") + ExceptionMessage(e), 9);
            failed = true;
            image = QImage();
        }
        if (cancelled()) continue;
        ++shared->renders;
        const TQUORPreviewThreadToDoType kind = failed                 ? doNone
                                                : job.ShowAs != doNone ? job.ShowAs
                                                                       : job.todo;
        // The drawing rides with the result to the UI thread; a result dropped frees it there.
        auto held = std::make_shared<std::unique_ptr<IPreviewDrawing>>(std::move(drawing));
        // Posted under the lock while stop is unset, so the receiver is still there; a posted
        // call that arrives after the receiver is gone is dropped by Qt.
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->stop) {
            shared->working = false;
            shared->running = false;
            shared->idle.notify_all();
            return;
        }
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, gen, image, kind, text = job.text, height = job.height, held] {
                if (shared->abortGen.load() != gen || shared->stop || !shared->show) return;
                ++shared->shown;
                shared->show(image, kind, text, height, std::move(*held));
            },
            Qt::QueuedConnection);
    }
}
