/*
 * Runs the current gtest test a second time in a child process, against an X server started just
 * for it, and judges it by the child's exit code and output. RunUnderXvfb brings things up in a
 * fixed order: server, display name, optional window manager, child; each step needs the ones
 * before it. In the child the platform is xcb, so OnX11 answers true and the test goes on with its
 * body instead of starting another child. There TXDisplay talks to the same server over a second
 * connection, and WaitFor lets the Qt side catch up.
 */
#include "ui/forms/test_Xvfb.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <cstdlib>
#include <cstring>

#include "testsupport/RequireTool.h"

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Asks done() before looking at the clock, so a condition that already holds succeeds even with ms
// = 0, and a timeout is reported only right after done() said no.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

namespace {
// Waits until a window manager holds the root window's structure requests.
bool WaitForWindowManager(const QByteArray& display, int ms) {
    // xcb_connect returns an object even when it fails; the loop below then does not run, and the
    // answer is false.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool managed = false;
    QElapsedTimer timer;
    timer.start();
    while (!xcb_connection_has_error(c) && !managed && timer.elapsed() < ms) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
        // Only one client may ask for them: a refusal means the manager has them.
        managed = error != nullptr;
        free(error);
        if (!managed) {
            // Our own request was granted, so give the mask back at once: while this connection
            // held it, the manager would be refused. The flush sends this before the sleep.
            const uint32_t none = 0;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &none);
            xcb_flush(c);
            QThread::msleep(50);
        }
    }
    xcb_disconnect(c);
    return managed;
}
}  // namespace

void RunUnderXvfb(bool windowManager) {
    REQUIRE_TOOL(xvfb, "Xvfb");
    QString twm;
    if (windowManager) {
        // The macro's variable lives only in this block, so the path is copied out.
        REQUIRE_TOOL(found, "twm");
        twm = found;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite "A" with test "B" gives --gtest_filter=A.B, so the child runs this one test.
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    QProcess server;
    // With -displayfd the server picks a free display number itself and writes it to standard
    // output, so parallel runs do not collide.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray display;
    QElapsedTimer timer;
    timer.start();
    // The number can arrive in pieces; only the newline proves it complete. "99\n" becomes ":99"
    // below.
    while (!display.contains('\n') && timer.elapsed() < 20000) {
        server.waitForReadyRead(500);
        display += server.readAllStandardOutput();
    }
    ASSERT_TRUE(display.contains('\n')) << "Xvfb named no display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QByteArray displayName = ':' + display.trimmed();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
    // The manager places each window where the program put it, and leaves the server alone.
    QTemporaryFile twmrc;
    QProcess manager;
    if (windowManager) {
        ASSERT_TRUE(twmrc.open());
        // Xvfb has the built-in font "fixed" only; twm ends without its fonts.
        twmrc.write("UsePPosition \"on\"\nRandomPlacement\nNoGrabServer\n");
        for (const char* font :
             {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
            twmrc.write(QByteArray(font) + " \"fixed\"\n");
        // twm opens the file by its name, so the buffered text must be written out first.
        twmrc.flush();
        QProcessEnvironment managerEnv = env;
        managerEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        manager.setProcessEnvironment(managerEnv);
        manager.setStandardOutputFile(QProcess::nullDevice());
        manager.start(twm, {QStringLiteral("-f"), twmrc.fileName()});
        ASSERT_TRUE(manager.waitForStarted(10000));
        // A started process does not manage windows yet; a child started now could map its windows
        // unframed.
        ASSERT_TRUE(WaitForWindowManager(displayName, 20000)) << "twm took no charge";
    }
    // The child's exit code is its own: the leak check on, with only the suppressions built
    // into the program.
    env.remove(QStringLiteral("LSAN_OPTIONS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    const bool ended = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    // Both helpers are stopped before the checks, because a failing ASSERT returns from this
    // function at once. On the earlier returns the QProcess destructors end them.
    if (windowManager) {
        manager.terminate();
        manager.waitForFinished(5000);
    }
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // gtest also exits with 0 when the filter matches nothing or the test is skipped, so the count
    // must be there too.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TXDisplay::TXDisplay() : fConnection(xcb_connect(std::getenv("DISPLAY"), nullptr)) {}

TXDisplay::~TXDisplay() { xcb_disconnect(fConnection); }

// Reads the pixels from the root window, so whatever covers the rectangle is included. A refused
// request, such as a rectangle reaching off the screen, gives a null image.
QImage TXDisplay::Grab(QRect r) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
    auto* reply = xcb_get_image_reply(
        fConnection,
        xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(r.x()),
                      int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image(r.size(), QImage::Format_RGB32);
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
    // Reads one 32-bit word per pixel and rows without padding, as at depth 24 with 32 bits per
    // pixel: at width 10, pixel (3, 2) is word 23. The top byte carries no colour and is set to
    // opaque.
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | data[y * r.width() + x]);
    free(reply);
    return image;
}

// A round trip to the server: an unknown window yields an error instead of a reply, and so false.
bool TXDisplay::Exists(uint32_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        fConnection, xcb_get_window_attributes(fConnection, window), nullptr);
    free(reply);
    return reply != nullptr;
}

namespace {
// The 0 asks the server to create the atom if it is new; a failed request gives 0, which is no
// atom.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}
}  // namespace

// Sends the message to the window's own client, which decides what to do; the window is not
// destroyed here, so a test has to wait for the effect.
void TXDisplay::RequestClose(uint32_t window) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = Atom(fConnection, "WM_PROTOCOLS");
    e.data.data32[0] = Atom(fConnection, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(fConnection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&e));
    xcb_flush(fConnection);
}

void TXDisplay::Resize(uint32_t window, int width, int height) {
    // The values must stand in the order of the mask's bits, width before height. The request is
    // only sent here, not awaited.
    const uint32_t size[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(fConnection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    xcb_flush(fConnection);
}

void TXDisplay::Focus(uint32_t window) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
    xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_POINTER_ROOT, window ? window : screen->root,
                        XCB_CURRENT_TIME);
    xcb_flush(fConnection);
}
