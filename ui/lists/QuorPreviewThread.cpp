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

// Threads stopped by their owners, each with its thread once the owner has gone, joined once
// ended; never destroyed, as the program's end may find one still reading.
struct TStoppedThreads {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::pair<std::shared_ptr<void>, std::thread>> threads;
};

TStoppedThreads& StoppedThreads() {
    static auto* stopped = new TStoppedThreads;
    return *stopped;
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
    fThread = std::thread([shared = fShared] {
        Run(shared);
        TStoppedThreads& all = StoppedThreads();
        std::lock_guard<std::mutex> guard(all.lock);
        shared->finished = true;
        all.ended.notify_all();
    });
}

TQUORPreviewThread::~TQUORPreviewThread() {
    Stop();
    // Results still queued on the UI thread see stop and drop themselves; the panel's handler
    // goes now.
    fShared->show = nullptr;
    if (!fThread.joinable()) return;
    TStoppedThreads& all = StoppedThreads();
    std::unique_lock<std::mutex> guard(all.lock);
    if (fShared->finished) {
        guard.unlock();
        fThread.join();
        return;
    }
    const auto own = std::find_if(all.threads.begin(), all.threads.end(),
                                  [this](const auto& t) { return t.first == fShared; });
    if (own != all.threads.end())
        own->second = std::move(fThread);
    else
        all.threads.emplace_back(fShared, std::move(fThread));
}

void TQUORPreviewThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(fShared->lock);
        if (fShared->stop) return;
        fShared->stop = true;
        fShared->queue.clear();
        ++fShared->abortGen;
        fShared->receiver = nullptr;
        fShared->wake.notify_all();
        fShared->idle.notify_all();
    }
    // Waited for by JoinStoppedThreads while its owner still stands.
    TStoppedThreads& all = StoppedThreads();
    std::lock_guard<std::mutex> guard(all.lock);
    if (!fShared->finished) all.threads.emplace_back(fShared, std::thread());
}

bool TQUORPreviewThread::JoinStoppedThreads(int ms) {
    TStoppedThreads& all = StoppedThreads();
    std::unique_lock<std::mutex> guard(all.lock);
    auto ended = [](const auto& t) {
        return static_cast<const TShared*>(t.first.get())->finished;
    };
    all.ended.wait_for(guard, std::chrono::milliseconds(ms),
                       [&] { return std::all_of(all.threads.begin(), all.threads.end(), ended); });
    // An ended thread has let go of the lock for good: joining under it cannot wait on it. One
    // whose owner still stands is joined by the owner.
    for (auto& t : all.threads)
        if (ended(t) && t.second.joinable()) t.second.join();
    std::erase_if(all.threads, [&](const auto& t) { return ended(t); });
    if (!all.threads.empty())
        SendLogLine(QStringLiteral("TQUORPreviewThread: %1 still reading at the end")
                        .arg(all.threads.size()),
                    9);
    return all.threads.empty();
}

void TQUORPreviewThread::Append(TQUORPreviewThreadToDo job) {
    {
        std::lock_guard<std::mutex> guard(fShared->lock);
        if (fShared->stop) return;
        // Only the newest job is ever rendered: a full queue is dropped in one go.
        if (int(fShared->queue.size()) >= kQueueSize) fShared->queue.clear();
        if (job.todo != doSetGraphic) ++fShared->abortGen;
        fShared->queue.push_back(std::move(job));
    }
    fShared->wake.notify_one();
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
            std::unique_lock<std::mutex> guard(shared->lock);
            shared->working = false;
            if (shared->queue.empty()) shared->idle.notify_all();
            shared->wake.wait(guard, [&] { return shared->stop || !shared->queue.empty(); });
            if (shared->stop) {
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
        if (shared->stop) return;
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
