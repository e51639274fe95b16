// The marquee bar: its own thread draws it under X11 while the UI thread does not process
// messages; elsewhere it is the style's plain bar.

#include "ui/forms/quormarqueebar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <chrono>
#include <thread>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/forms/test_Xvfb.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winlabel.h"

namespace {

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
    TXDisplay reader;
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

// A bar put on a container that reaches a form later starts when it is shown; asked whether it
// is ready, a bar whose window nothing has made yet makes it, wherever it stands, so a caller
// waiting for it never waits for ever. A bar moved to another form runs there.
void CheckBarOnAContainerOnX11() {
    TXDisplay reader;
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(40, 160, 300, 80);
    auto* panel = new TPanel(&form);
    auto* bar = new TQuorMarqueeBar(&form);
    bar->SetParent(panel);
    bar->SetBounds(10, 10, 200, 17);
    EXPECT_EQ(bar->Thread(), nullptr);
    panel->SetParent(&form);
    panel->SetBounds(10, 10, 260, 40);
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return bar->Thread() && bar->Ready() && form.isVisible(); }));
    const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(WaitFor([&] { return BarColumns(reader.Grab(r)) > 0; }));
    WaitFor([] { return false; }, 200);  // the form around it painted too
    SaveShot(reader.Grab(form.frameGeometry()), "marquee-on-panel.png");

    // Never shown: on a container that reached a hidden form, on one that reached none, alone.
    TForm hidden(nullptr);
    auto* later = new TPanel(&hidden);
    auto* onHidden = new TQuorMarqueeBar(&hidden);
    onHidden->SetParent(later);
    later->SetParent(&hidden);
    TPanel nowhere(nullptr);
    auto* onNowhere = new TQuorMarqueeBar(&nowhere);
    onNowhere->SetParent(&nowhere);
    TQuorMarqueeBar alone(nullptr);
    for (TQuorMarqueeBar* b : {onHidden, onNowhere, &alone}) {
        EXPECT_TRUE(WaitFor([&] { return b->Ready(); }));
        EXPECT_NE(b->Thread(), nullptr);
    }

    // Its container moved onto another form, the bar runs there.
    TForm other(nullptr);
    other.SetBorderStyle(bsSizeable);
    other.SetBounds(360, 160, 300, 80);
    other.Show();
    ASSERT_TRUE(WaitFor([&] { return other.isVisible(); }));
    panel->SetParent(&other);
    panel->SetBounds(10, 10, 260, 40);
    ASSERT_TRUE(WaitFor([&] { return bar->Ready() && bar->isVisible(); }));
    const QRect moved(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(WaitFor([&] { return BarColumns(reader.Grab(moved)) > 0; }));
    EXPECT_TRUE(WaitFor([&] { return BarColumns(reader.Grab(r)) == 0; })) << "left behind";
    WaitFor([] { return false; }, 200);
    SaveShot(reader.Grab(other.frameGeometry()), "marquee-moved.png");
}

// The status window's threaded bar keeps moving while the UI thread works.
void CheckStatusWindowOnX11() {
    TXDisplay reader;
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
    // The window Qt paints around the bar stays painted: the text above it shows.
    TQuorWinLabel* text = status.Form()->Label1;
    const QImage label = reader.Grab(QRect(text->mapToGlobal(QPoint(0, 0)), text->size()));
    int background = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            if (label.pixelColor(x, y) != QColor(Qt::black)) ++background;
    EXPECT_GT(background, label.width() * label.height() / 2) << "the label is not painted";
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

// Under X11 only: the offscreen run starts itself again on a display of its own.
TEST(MarqueeBar, MovesWhileTheUiThreadSleeps) {
    RUN_UNDER_XVFB();
    CheckOnX11();
    CheckBarOnAContainerOnX11();
    CheckStatusWindowOnX11();
}
