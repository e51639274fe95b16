// Preview jobs: 1,000 requests at 50 per second for a drawing of 50,000 lines, rendered by the
// preview thread (only the newest request) beside the peer that paints every request on the
// UI thread. Counters: UI-thread milliseconds per shown job, renders, shown jobs, and the
// latency of the last request in milliseconds.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <random>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "ui/lists/QuorPreviewThread.h"

namespace {

const int kRequests = benchsize::Size(1000, 10);
const int kEntities = benchsize::Size(50000, 500);
constexpr int kIntervalMs = 20;
const QSize kTarget(400, 300);

// A drawing of many lines in model coordinates, fitted into the target.
class TLinesDrawing : public IPreviewDrawing {
public:
    explicit TLinesDrawing(std::shared_ptr<const std::vector<QLineF>> lines)
        : fLines(std::move(lines)) {}
    void Render(QImage& target, const TPreviewCancelled& cancelled) override {
        QPainter p(&target);
        p.setPen(QPen(Qt::black, 0));
        p.scale(target.width() / 1000.0, target.height() / 1000.0);
        for (size_t i = 0; i < fLines->size(); ++i) {
            if ((i & 4095) == 0 && cancelled()) return;
            p.drawLine((*fLines)[i]);
        }
    }

private:
    std::shared_ptr<const std::vector<QLineF>> fLines;
};

std::shared_ptr<const std::vector<QLineF>> MakeLines() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(0, 1000);
    auto lines = std::make_shared<std::vector<QLineF>>();
    lines->reserve(kEntities);
    for (int i = 0; i < kEntities; ++i) lines->emplace_back(d(rng), d(rng), d(rng), d(rng));
    return lines;
}

// Runs events until the time has come (the UI thread stays responsive meanwhile).
void RunEventsUntil(const QElapsedTimer& clock, qint64 ms) {
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_PreviewJobs(benchmark::State& state) {
    const auto lines = MakeLines();
    for (auto _ : state) {
        QLabel picture;
        double uiMs = 0, showMs = 0;
        qint64 lastRequestAt = 0, lastShownAt = -1;
        QElapsedTimer clock;
        clock.start();
        int lastShown = -1;
        int requestNo = 0;
        TQUORPreviewThread thread(
            &picture, [&](const QImage& image, TQUORPreviewThreadToDoType, const QString& text, int,
                          std::unique_ptr<IPreviewDrawing>) {
                QElapsedTimer t;
                t.start();
                picture.setPixmap(QPixmap::fromImage(image));
                showMs += t.nsecsElapsed() / 1e6;
                lastShown = text.toInt();
                if (lastShown == kRequests - 1) lastShownAt = clock.elapsed();
            });
        for (requestNo = 0; requestNo < kRequests; ++requestNo) {
            QElapsedTimer t;
            t.start();
            TQUORPreviewThreadToDo job;
            job.todo = doSetCadImg;
            job.Img = std::make_unique<TLinesDrawing>(lines);
            job.text = QString::number(requestNo);
            job.Target = kTarget;
            thread.Append(std::move(job));
            uiMs += t.nsecsElapsed() / 1e6;
            lastRequestAt = clock.elapsed();
            RunEventsUntil(clock, qint64(requestNo + 1) * kIntervalMs);
        }
        while (lastShownAt < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.counters["ui_ms_per_shown"] = (uiMs + showMs) / std::max(1, thread.Shown());
        // What the UI thread spends on making a request, and on showing a result.
        state.counters["ui_ms_per_request"] = uiMs / kRequests;
        state.counters["ui_ms_showing"] = showMs / std::max(1, thread.Shown());
        state.counters["renders"] = thread.Renders();
        state.counters["shown"] = thread.Shown();
        state.counters["last_latency_ms"] = double(lastShownAt - lastRequestAt);
    }
}
BENCHMARK(BM_PreviewJobs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1))
    ->UseRealTime();

// The UI thread's cost of one request alone, while the thread renders.
void BM_PreviewAppend(benchmark::State& state) {
    const auto lines = MakeLines();
    QLabel picture;
    TQUORPreviewThread thread(&picture,
                              [](const QImage&, TQUORPreviewThreadToDoType, const QString&, int,
                                 std::unique_ptr<IPreviewDrawing>) {});
    int n = 0;
    for (auto _ : state) {
        TQUORPreviewThreadToDo job;
        job.todo = doSetCadImg;
        job.Img = std::make_unique<TLinesDrawing>(lines);
        job.text = QString::number(n++);
        job.Target = kTarget;
        thread.Append(std::move(job));
    }
}
BENCHMARK(BM_PreviewAppend)->Unit(benchmark::kMicrosecond);

// The peer: every request painted on the UI thread as it comes.
void BM_PreviewJobs_PeerUiThread(benchmark::State& state) {
    const auto lines = MakeLines();
    for (auto _ : state) {
        QLabel picture;
        double uiMs = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 lastRequestAt = 0, lastShownAt = 0;
        for (int i = 0; i < kRequests; ++i) {
            lastRequestAt = clock.elapsed();
            QElapsedTimer t;
            t.start();
            QImage image(kTarget, QImage::Format_RGB32);
            image.fill(Qt::white);
            TLinesDrawing(lines).Render(image, [] { return false; });
            picture.setPixmap(QPixmap::fromImage(image));
            uiMs += t.nsecsElapsed() / 1e6;
            lastShownAt = clock.elapsed();
            RunEventsUntil(clock, qint64(i + 1) * kIntervalMs);
        }
        state.counters["ui_ms_per_shown"] = uiMs / kRequests;
        state.counters["renders"] = kRequests;
        state.counters["shown"] = kRequests;
        state.counters["last_latency_ms"] = double(lastShownAt - lastRequestAt);
    }
}
BENCHMARK(BM_PreviewJobs_PeerUiThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1))
    ->UseRealTime();

}  // namespace

KARVELL_QT_BENCHMARK_MAIN()
