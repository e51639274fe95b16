// The marquee bar: its own thread draws it under X11 while the UI thread does not process
// messages; elsewhere it is the style's plain bar.

#include "ui/forms/quormarqueebar.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/vcl/Forms.h"
#include "testsupport/RequireTool.h"
#include "ui/forms/unStatus.h"

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Waits while processing messages until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the display shows of the rectangle (in root coordinates), read through a connection of
// the test's own, so that nothing of the UI thread's loop runs.
class TScreenReader {
public:
    TScreenReader() : fConnection(xcb_connect(std::getenv("DISPLAY"), nullptr)) {}
    ~TScreenReader() { xcb_disconnect(fConnection); }
    QImage Grab(QRect r) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        auto* reply = xcb_get_image_reply(
            fConnection,
            xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(r.x()),
                          int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
            nullptr);
        if (!reply) return {};
        QImage image(r.size(), QImage::Format_RGB32);
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | data[y * r.width() + x]);
        free(reply);
        return image;
    }
    bool Exists(uint32_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            fConnection, xcb_get_window_attributes(fConnection, window), nullptr);
        free(reply);
        return reply != nullptr;
    }

private:
    xcb_connection_t* fConnection;
};

int BarColumns(const QImage& shot) {
    int n = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, shot.height() / 2) == QColor(232, 134, 7)) ++n;
    return n;
}

void SaveShot(const QImage& shot, const char* name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("KARVELL_SCREENSHOTS"));
    if (!dir.isEmpty()) shot.save(dir + QLatin1Char('/') + QLatin1String(name));
}

// Under X11: shots taken while the UI thread sleeps show the block moving; a bar freed before
// or after its windows exist leaves no window behind.
void CheckOnX11() {
    TScreenReader reader;
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(40, 40, 300, 80);
    auto* bar = new TQuorMarqueeBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(20, 30, 150, 17);
    // Widened after the thread has started: the animation follows.
    bar->SetBounds(20, 30, 260, 17);
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return bar->Ready() && form.isVisible(); }));
    ASSERT_NE(bar->Thread(), nullptr);
    EXPECT_EQ(bar->FallbackBar(), nullptr);
    const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    WaitFor([&] { return BarColumns(reader.Grab(r)) > 0; });
    std::vector<QImage> shots;
    for (int i = 0; i < 3; ++i) {
        // The UI thread sleeps: nothing of Qt's runs meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        shots.push_back(reader.Grab(r));
        SaveShot(shots.back(), ("marquee-" + std::to_string(i) + ".png").c_str());
    }
    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_GT(BarColumns(shots[i]), 0) << "shot " << i;
        if (i > 0) {
            EXPECT_NE(shots[i], shots[i - 1]) << "the bar stood still in shot " << i;
        }
    }
    // The animation covers the widened bar: the block reaches its far part.
    bool farPart = false;
    for (int i = 0; i < 200 && !farPart; ++i) {
        const QImage shot = reader.Grab(r);
        for (int x = 200; x < shot.width() - 2; ++x)
            if (shot.pixelColor(x, 8) == QColor(232, 134, 7)) farPart = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(farPart);

    // Stopped with the bar: its windows go, the thread ends.
    std::vector<uint32_t> hosts{bar->Thread()->MainWnd()};
    std::weak_ptr<TQuorMarqueeThread> thread = bar->Thread()->shared_from_this();
    delete bar;
    ASSERT_TRUE(WaitFor([&] { return thread.expired(); }));
    // Freed before or just after its thread made its windows.
    for (int i = 0; i < 5; ++i) {
        auto* early = new TQuorMarqueeBar(&form);
        early->SetParent(&form);
        ASSERT_NE(early->Thread(), nullptr);
        std::weak_ptr<TQuorMarqueeThread> t = early->Thread()->shared_from_this();
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (early->Thread()->MainWnd()) hosts.push_back(early->Thread()->MainWnd());
        delete early;
        ASSERT_TRUE(WaitFor([&] { return t.expired(); }));
    }
    for (uint32_t host : hosts) EXPECT_FALSE(reader.Exists(host)) << host;
}

// The status window's threaded bar keeps moving while the UI thread works.
void CheckStatusWindowOnX11() {
    TScreenReader reader;
    TWinStatus status(QStringLiteral("Daten werden geladen"), QString(), false, nullptr);
    status.SetWaitTime(0);
    status.SetMax(0);
    status.SetUseThread(true);
    status.SetMarquee(true);
    status.Show();
    ASSERT_TRUE(WaitFor([&] { return status.Form()->isVisible(); }));
    QElapsedTimer painted;
    painted.start();
    WaitFor([&] { return painted.elapsed() > 300; });
    const QRect r = status.Form()->frameGeometry();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QImage a = reader.Grab(r);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QImage b = reader.Grab(r);
    SaveShot(a, "status-marquee-0.png");
    SaveShot(b, "status-marquee-1.png");
    EXPECT_NE(a, b);
}

}  // namespace

TEST(MarqueeBar, PlainBarWhereThereIsNoX11) {
    if (OnX11()) GTEST_SKIP() << "runs on the platforms without X11 windows";
    TForm form(nullptr);
    auto* bar = new TQuorMarqueeBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(10, 10, 200, 17);
    EXPECT_TRUE(bar->Ready());
    EXPECT_EQ(bar->Thread(), nullptr);
    ASSERT_NE(bar->FallbackBar(), nullptr);
    EXPECT_TRUE(bar->FallbackBar()->Marquee());
    EXPECT_EQ(bar->FallbackBar()->geometry(), QRect(0, 0, 200, 17));
}

// Runs itself again on a display of its own (Xvfb) with the X11 platform.
TEST(MarqueeBar, MovesWhileTheUiThreadSleeps) {
    if (OnX11()) {
        CheckOnX11();
        CheckStatusWindowOnX11();
        return;
    }
    REQUIRE_TOOL(xvfb, "Xvfb");
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("800x600x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray display;
    QElapsedTimer timer;
    timer.start();
    while (!display.contains('\n') && timer.elapsed() < 20000) {
        server.waitForReadyRead(500);
        display += server.readAllStandardOutput();
    }
    ASSERT_TRUE(display.contains('\n')) << "Xvfb named no display";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The X11 platform's accessibility bus keeps a buffer of libdbus to the end.
    QTemporaryFile suppressions;
    ASSERT_TRUE(suppressions.open());
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.flush();
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=") + suppressions.fileName());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MarqueeBar.MovesWhileTheUiThreadSleeps")});
    const bool ended = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
