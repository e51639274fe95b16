/*
 * Exercises the preview panel from the request to the pixels shown. A setter such as SetCadName
 * becomes a job, a loader turns the job into an IPreviewDrawing, its Render fills an image, and
 * Shown gives the result. This happens either in the calling thread or on the panel's render
 * thread, whose results reach the panel through the event loop, so threaded tests call Drain
 * before they look. PreviewTest replaces the loader with drawings whose colour encodes a number
 * and which a global gate can hold in mid-render, while PreviewDrawingTest feeds real drawing
 * bytes through the real loader. Loader, hooks and gate are process-wide, so fixtures and tests
 * put them back before the next test runs.
 */
#include "ui/lists/QuorPreview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include "cad/files/QuorCadZip.Hooks.h"
#include "cad/files/ReadCAD.h"
#include "cad/files/st_prn.types.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "cad/paint/CAD.Callbacks.h"
#include "cad/paint/quorcad.h"
#include "foundation/SystemHooks.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/test_TempDir.h"
#include "storage/zip/ZipUnit.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/OGLStub.h"
#include "ui/lists/PreviewDrawings.h"

namespace {

// The buffer writes straight into bytes, so no temporary file is needed and a test can cut the
// result to make a broken picture. JPEG is lossy: compare its pixels by brightness, not by exact
// colour.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A new QImage has undefined pixels until it is filled. The format has no alpha, so a pixel read
// back compares equal to the opaque colour passed in.
QImage Filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Holds renders until opened; a render gives up when its job is no longer wanted.
struct TGate {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock, like entered. While it is false, renders stay inside Enter.
    bool open = true;
    // Counts up over the whole process and is not reset between tests. To wait for one particular
    // render, read it beforehand and wait for that value plus one, as the resize test does.
    int entered = 0;
    // Counts the arrival before blocking, so WaitEntered can return while the render is still
    // held. The wait is cut into steps of 1 ms because a cancellation does not signal the
    // condition variable; without the polling, a cancelled render would sleep until the gate
    // opens.
    void Enter(const TPreviewCancelled& cancelled) {
        std::unique_lock<std::mutex> guard(lock);
        ++entered;
        changed.notify_all();
        while (!open && !cancelled()) changed.wait_for(guard, std::chrono::milliseconds(1));
    }
    // Has no timeout: call it just when a render is certain to arrive, or the test hangs. n is the
    // total since the process started, not the number of new arrivals.
    void WaitEntered(int n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered >= n; });
    }
    // Closing the gate holds renders that enter from now on; opening it wakes those already held.
    // The change is made under the lock so that a waiting render cannot miss it.
    void Set(bool value) {
        std::lock_guard<std::mutex> guard(lock);
        open = value;
        changed.notify_all();
    }
};

TGate gGate;

// A drawing whose colour tells its number; "throw" raises, "short" cannot be read.
class TNumberDrawing : public IPreviewDrawing {
public:
    explicit TNumberDrawing(int n) : fN(n) {}
    // Red takes the low byte of the number, green the next one, and blue is the fixed mark 7. For
    // 1000 that is red 232 and green 3, which NumberOf turns back into 232 + 3 * 256 = 1000.
    // Numbers above 65535 would lose their upper bits. A cancelled render leaves the gate and
    // still fills its target, so it is the panel that has to drop the result.
    void Render(QImage& target, const TPreviewCancelled& cancelled) override {
        gGate.Enter(cancelled);
        target.fill(QColor(fN & 0xFF, (fN >> 8) & 0xFF, 7));
    }
    // The number is the whole state. Copies pass the same global gate, so their renders are
    // counted and held as well.
    std::unique_ptr<IPreviewDrawing> Clone() const override {
        return std::make_unique<TNumberDrawing>(fN);
    }

private:
    int fN;
};

// Reads the middle pixel, away from any margin. A blue part other than 7, as in the white
// background, means no numbered drawing is shown and gives -1.
int NumberOf(const QImage& image) {
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.blue() == 7 ? c.red() + (c.green() << 8) : -1;
}

// A panel on a form, its message on; the drawing loader is the real one unless a test sets it.
class PreviewPanel : public ::testing::Test {
protected:
    // The panel is created with the form as its owner and parent, so the form destroys it and
    // preview stays a plain pointer. The size of 200 by 160 matters: many tests probe fixed pixels
    // such as (100, 80), the middle.
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->resize(300, 300);
        preview = new TQUORPreview(form.get());
        preview->SetParent(form.get());
        preview->SetBounds(0, 0, 200, 160);
        preview->SetPreviewMsg(true);
    }
    // The panel goes first, so that it no longer asks for drawings when the loader is put back. A
    // test may already have reset the form; resetting it again does nothing.
    void TearDown() override {
        form.reset();
        SetPreviewDrawingLoader(nullptr);
    }
    // Lets the thread finish (however loaded the machine) and its results arrive.
    void Drain() {
        // Without a render thread there is nothing to wait for. With one, being idle means just
        // that the results are posted; processEvents then delivers them to the panel in this
        // thread. A delivery may itself start another render, which then needs a second Drain. The
        // assertion leaves this helper alone, not the test that called it.
        if (preview->Thread()) {
            ASSERT_TRUE(preview->Thread()->WaitIdle(60000));
        }
        QCoreApplication::processEvents();
    }
    // Uses isVisibleTo because most tests do not show the form, and isVisible would then be false
    // for the label whatever the panel did.
    bool ShowsNoPreview() const {
        return preview->Empty() && preview->Label()->isVisibleTo(preview) &&
               preview->Label()->Caption() == QStringLiteral("Keine Vorschau");
    }
    std::unique_ptr<TForm> form;
    // Owned by form and dangling as soon as form is reset, so tests that reset the form must not
    // use it afterwards.
    TQUORPreview* preview = nullptr;
};

// Drawings that name their number, held at the gate.
class PreviewTest : public PreviewPanel {
protected:
    // The gate is opened and the loader set before the base class builds the panel, so that no job
    // can meet the real loader or a gate left closed by an earlier test.
    void SetUp() override {
        gGate.Set(true);
        SetPreviewDrawingLoader(
            [](const TQUORPreviewThreadToDo& job) -> std::unique_ptr<IPreviewDrawing> {
                // Streams and names share one vocabulary: the bytes of a stream are read as text,
                // so SetCadStream("short") fails the same way as SetCadName("short"). Text that is
                // no number gives drawing 0.
                const QString name =
                    job.todo == doSetCadStream ? QString::fromLatin1(job.Stream) : job.Name;
                if (name == QLatin1String("throw")) throw Exception(QStringLiteral("kaputt"));
                if (name == QLatin1String("short")) return nullptr;
                return std::make_unique<TNumberDrawing>(name.toInt());
            });
        PreviewPanel::SetUp();
    }
    // Opens the gate before the panel is destroyed, so that a render still held, for instance
    // after a failed assertion, can end.
    void TearDown() override {
        gGate.Set(true);
        PreviewPanel::TearDown();
    }
};

TEST(PreviewStreamTyp, ByExtension) {
    // The extension decides, whatever its case. The match is exact, so "jpeg" is not taken for
    // "jpg"; PNG and names without an extension have no stream type either.
    const std::pair<const char*, TQuorPreviewStreamTyp> cases[] = {
        {"a.jpg", pstJPG}, {"A.JPG", pstJPG},  {"b.bmp", pstBMP}, {"c.CAD", pstCAD},
        {"d.qcd", pstCAD}, {"e.png", pstNone}, {"f", pstNone},    {"g.jpeg", pstNone}};
    for (const auto& [name, typ] : cases)
        EXPECT_EQ(GetPreviewStreamTyp(QLatin1String(name)), typ) << name;
}

TEST_F(PreviewTest, PicturesFilesAndNoPreview) {
    EXPECT_TRUE(ShowsNoPreview());
    preview->SetGraphic(Filled(40, 20, Qt::red));
    EXPECT_FALSE(preview->Empty());
    EXPECT_EQ(preview->Shown().size(), preview->ClientRect().size());
    // Keeping its ratio of 2 to 1, the picture of 40 by 20 becomes 200 by 100 at the panel's full
    // width. That leaves rows of the 160 uncovered, so row 5 is white here and red once
    // proportions are ignored.
    EXPECT_EQ(preview->Shown().pixelColor(100, 80), QColor(Qt::red));
    EXPECT_EQ(preview->Shown().pixelColor(100, 5), QColor(Qt::white)) << "aspect kept";
    preview->SetProportional(false);
    preview->SetGraphic(Filled(40, 20, Qt::red));
    EXPECT_EQ(preview->Shown().pixelColor(100, 5), QColor(Qt::red));
    preview->SetProportional(true);
    EXPECT_FALSE(preview->Label()->isVisibleTo(preview));

    TTestFolder dir;
    const QString png = dir.File(QStringLiteral("bild.png"));
    WriteTestFile(png, Encoded(Filled(10, 10, Qt::blue), "png"));
    preview->SetFilename(png);
    EXPECT_EQ(preview->Shown().pixelColor(5, 5), QColor(Qt::blue));
    // The stream path knows only JPEG, bitmaps and drawings.
    preview->LoadFromFileOrZip(png);
    EXPECT_TRUE(ShowsNoPreview());
    const QString broken = dir.File(QStringLiteral("kaputt.jpg"));
    // The extension passes the type check and the first 40 bytes do not make a whole JPEG, so this
    // tests the failure in decoding rather than the refusal by name.
    WriteTestFile(broken, Encoded(Filled(50, 50, Qt::green), "jpg").left(40));
    preview->LoadFromFileOrZip(broken);
    EXPECT_TRUE(ShowsNoPreview());
    preview->SetFilename(broken);
    EXPECT_TRUE(ShowsNoPreview());
    preview->SetFilename(QString());
    EXPECT_TRUE(ShowsNoPreview());
    // A JPEG wider than high keeps its aspect: white above and below.
    const QString jpg = dir.File(QStringLiteral("breit.JPG"));
    WriteTestFile(jpg, Encoded(Filled(400, 100, Qt::black), "jpg"));
    preview->LoadFromFileOrZip(jpg);
    ASSERT_FALSE(preview->Shown().isNull());
    EXPECT_EQ(preview->Shown().pixelColor(100, 2), QColor(Qt::white));
    // 400 by 100 shrinks to 200 by 50, which covers the middle row but not row 2. Compression may
    // shift the black a little, hence a limit on lightness instead of an exact colour.
    EXPECT_LT(preview->Shown().pixelColor(100, 80).lightness(), 40);
    // Pictures beyond 16384 pixels are refused.
    EXPECT_TRUE(ReadPreviewPicture(Encoded(Filled(16385, 1, Qt::red), "png")).isNull());
    // The limit itself is still accepted: 16384 pixels pass, 16385 do not.
    EXPECT_FALSE(ReadPreviewPicture(Encoded(Filled(16384, 1, Qt::red), "png")).isNull());
    // Without the message the empty panel shows an empty picture control.
    preview->SetPreviewMsg(false);
    EXPECT_FALSE(preview->Label()->isVisibleTo(preview));
    EXPECT_TRUE(preview->Image()->isVisibleTo(preview));
}

TEST_F(PreviewTest, BrokenDrawingsShowNoPreviewWithAndWithoutThread) {
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        preview->SetUseThread(thread);
        for (const char* name : {"throw", "short"}) {
            // Shows a good drawing first. Otherwise the empty panel expected below could simply be
            // left over from the step before, and the test would prove nothing.
            preview->SetCadName(QStringLiteral("5"));
            Drain();
            EXPECT_EQ(NumberOf(preview->Shown()), 5);
            preview->SetCadName(QLatin1String(name));
            Drain();
            EXPECT_TRUE(ShowsNoPreview()) << name;
        }
        preview->SetCadStream(QByteArray("short"));
        Drain();
        EXPECT_TRUE(ShowsNoPreview());
    }
    // A drawing with text leaves the memo's height free.
    preview->SetUseThread(false);
    preview->SetCadNameAndText(QStringLiteral("9"), QStringLiteral("Fenster 1-flg."), 40);
    // The client area is 160 high and the text asks for 40, so the drawing is rendered 120 high.
    EXPECT_EQ(preview->Shown().height(), preview->ClientHeight() - 40);
    EXPECT_TRUE(preview->Memo()->isVisibleTo(preview));
    EXPECT_EQ(preview->Memo()->toPlainText(), QStringLiteral("Fenster 1-flg."));
}

TEST_F(PreviewTest, OnlyTheNewestRequestIsRendered) {
    preview->SetUseThread(true);
    TQUORPreviewThread* t = preview->Thread();
    gGate.Set(false);
    preview->SetCadName(QStringLiteral("1"));
    gGate.WaitEntered(1);
    // Render 1 is held at the gate while 999 more requests come in. The queue must stay within its
    // limit instead of growing with them.
    for (int i = 2; i <= 1000; ++i) preview->SetCadName(QString::number(i));
    EXPECT_LE(t->PendingCount(), TQUORPreviewThread::kQueueSize);
    gGate.Set(true);
    Drain();
    EXPECT_EQ(NumberOf(preview->Shown()), 1000);
    // Of the thousand requests one reaches the panel. At most two are rendered: number 1,
    // overtaken while it was held, and number 1000. This is what the limit of Shown plus one
    // allows.
    EXPECT_EQ(t->Shown(), 1);
    EXPECT_LE(t->Renders(), t->Shown() + 1);
    // A picture does not stop the drawing being rendered; it follows it.
    gGate.Set(false);
    // Read after Drain, when no render is under way, so that entered + 1 and entered + 2 below
    // stand for drawings 77 and 78.
    const int entered = gGate.entered;
    preview->SetCadName(QStringLiteral("77"));
    gGate.WaitEntered(entered + 1);
    preview->SetGraphic(Filled(10, 10, Qt::red));
    gGate.Set(true);
    Drain();
    // One result from the first part, then drawing 77, then the red picture. The picture goes
    // through the same order of results, which is why it ends up on top.
    EXPECT_EQ(t->Shown(), 3);
    EXPECT_EQ(preview->Shown().pixelColor(5, 5), QColor(Qt::red));
    // Emptying the panel drops the result of the job in work.
    gGate.Set(false);
    preview->SetCadName(QStringLiteral("78"));
    gGate.WaitEntered(entered + 2);
    preview->SetNoPreview();
    gGate.Set(true);
    Drain();
    EXPECT_TRUE(ShowsNoPreview());
    // Still 3: the render of 78 may finish, but its result must not be counted or shown once the
    // panel has been emptied.
    EXPECT_EQ(t->Shown(), 3);
}

TEST_F(PreviewTest, AResizeDuringARenderIsRenderedWhenItIsShown) {
    preview->SetUseThread(true);
    preview->SetCadName(QStringLiteral("5"));
    Drain();
    ASSERT_EQ(preview->Shown().size(), preview->ClientRect().size());
    // The render for the first new size is under way when the second one comes.
    gGate.Set(false);
    const int entered = gGate.entered;
    preview->SetBounds(0, 0, 240, 200);
    gGate.WaitEntered(entered + 1);
    preview->SetBounds(0, 0, 180, 120);
    gGate.Set(true);
    // Drained twice: the first pass delivers the render begun for an earlier size, and that
    // delivery may request one for the current size, which the second pass finishes.
    Drain();
    Drain();
    EXPECT_EQ(preview->Shown().size(), preview->ClientRect().size());
    EXPECT_EQ(NumberOf(preview->Shown()), 5);
}

// The panel may go at any moment: while a render runs, with a result on its way, with a full
// queue. Nothing may touch it afterwards (ASan and TSan watch).
TEST_F(PreviewTest, PanelGoesWhileItsThreadWorks) {
    // Round 0 deletes the panel while its render is held, round 1 while a finished result waits in
    // the event queue, and round 2 while 150 further requests have followed the held one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* p = new TQUORPreview(form.get());
        p->SetParent(form.get());
        p->SetBounds(0, 0, 120, 80);
        p->SetUseThread(true);
        TQUORPreviewThread* t = p->Thread();
        const int entered = gGate.entered;
        if (round == 1) {
            p->SetCadName(QStringLiteral("3"));
            // Waits for the thread but does not process events, unlike Drain, so the result stays
            // posted when the panel is deleted.
            ASSERT_TRUE(t->WaitIdle(60000));
            ASSERT_EQ(t->Renders(), 1);  // the result is posted, not yet shown
        } else {
            gGate.Set(false);
            p->SetCadName(QStringLiteral("3"));
            gGate.WaitEntered(entered + 1);
            if (round == 2)
                for (int i = 0; i < 150; ++i) p->SetCadName(QString::number(i));
        }
        // The gate is still closed here. The held render can leave it just because its job is
        // cancelled, so deleting the panel must cancel the job and not wait for the gate to open.
        delete p;
        gGate.Set(true);
        // Runs whatever was posted for the deleted panel, so that a late access happens inside
        // this test, where the sanitizers can report it.
        QCoreApplication::processEvents();
    }
}

// A drawing still being read when its panel goes: the panel's end waits only so long, the
// reader is left to finish on its own and touches nothing of the panel afterwards (ASan
// watches).
TEST_F(PreviewPanel, ItsEndDoesNotWaitForADrawingStillBeingRead) {
    // The first latch tells the test that the loader is running, the second holds it there. Unlike
    // the gate, the loader ignores cancellation, as a blocked read would. Both latches are locals
    // captured by reference, so the thread has to be joined before the test returns.
    std::latch loading(1), release(1);
    SetPreviewDrawingLoader([&](const TQUORPreviewThreadToDo&) -> std::unique_ptr<IPreviewDrawing> {
        loading.count_down();
        release.wait();
        return std::make_unique<TNumberDrawing>(4);
    });
    preview->SetUseThread(true);
    preview->SetCadName(QStringLiteral("4"));
    loading.wait();
    // Must return although the loader is still blocked. If the panel waited without limit for its
    // reader, the test would hang here, because release is counted down further below.
    form.reset();
    EXPECT_FALSE(TQUORPreviewThread::JoinStoppedThreads(0)) << "the reader was waited for";
    release.count_down();
    ASSERT_TRUE(TQUORPreviewThread::JoinStoppedThreads(60000));
    QCoreApplication::processEvents();
}

// The process's threads, by their ids.
std::set<int> ThreadsOfProcess() {
    // Linux lists the threads of a process as folders named by their ids. Where that folder does
    // not exist, the set stays empty.
    std::set<int> ids;
    for (const QString& id :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(id.toInt());
    return ids;
}

// A panel whose drawing is shown keeps no thread waiting for the next one: the program's end
// has nothing to wake (a thread at idle priority is slow to wake on a busy machine), and the
// next drawing starts a thread again.
TEST_F(PreviewTest, AnIdlePanelLeavesNoThreadForTheEndToWaitFor) {
    // Taken before the render thread is switched on, as the baseline for the comparison in the
    // loop.
    const std::set<int> before = ThreadsOfProcess();
    preview->SetUseThread(true);
    for (const int n : {4, 5}) {
        preview->SetCadName(QString::number(n));
        Drain();
        EXPECT_EQ(NumberOf(preview->Shown()), n);
        // An idle thread may still be on its way out. Joining it first keeps it from appearing in
        // the list read next.
        ASSERT_TRUE(TQUORPreviewThread::JoinStoppedThreads(60000));
        const std::set<int> after = ThreadsOfProcess();
        // Asks whether the threads now are a subset of those before, not whether the sets are
        // equal: an unrelated thread may have ended meanwhile, but no new one may remain.
        // std::includes needs sorted ranges, which std::set provides.
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
            << "a thread waits for the next drawing";
    }
    // Both drawings are counted by the same TQUORPreviewThread object, so its counter outlives the
    // system thread that ended between them.
    EXPECT_EQ(preview->Thread()->Renders(), 2);
}

TEST_F(PreviewTest, DrawingWithItsTableAndTextLines) {
    const QFontMetrics fm(preview->font());
    // Three rows, one text line each, so the expected table height is 3 * fm.height().
    preview->SetCadTable({{QStringLiteral("Breite"), QStringLiteral("1250 mm")},
                          {QStringLiteral("Höhe"), QStringLiteral("1480 mm")},
                          {QStringLiteral("Glas"), QStringLiteral("4/16/4")}});
    EXPECT_EQ(preview->CadTableHeight(), 3 * fm.height());
    preview->CheckVisible(false, false, false, true);
    EXPECT_EQ(preview->Cad()->height(), 3 * fm.height()) << "no drawing: the table alone";
    preview->SetCadName(QStringLiteral("12"));
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    EXPECT_FALSE(preview->Image()->isVisibleTo(preview));
    // By default the drawing gets half of the client height, 80 of 160, and the table is added
    // below. SetCadTableOffset(30) further down replaces the 80 by 30. No Drain is needed, since
    // this panel renders without a thread.
    EXPECT_EQ(preview->Cad()->height(), preview->ClientHeight() / 2 + 3 * fm.height());
    const QImage shot = preview->Cad()->grab().toImage();
    // The drawing fills the upper half, the table stands below it.
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(12, 0, 7));
    EXPECT_NE(shot.pixelColor(100, preview->ClientHeight() / 2 + 4), QColor(12, 0, 7));
    preview->SetCadTableOffset(30);
    EXPECT_EQ(preview->Cad()->height(), 30 + 3 * fm.height());
    // Text lines without a table share the area too.
    preview->SetCadTable({});
    preview->SetCadAndTextlines(QStringLiteral("13"), QStringLiteral("Fenster 1-flügelig"));
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    EXPECT_EQ(preview->TextLines().size(), 1);
}

// A table wider than the panel is not cut at its edge: the user scrolls to its last cell.
TEST_F(PreviewTest, ATableWiderThanThePanelScrollsToItsEnd) {
    preview->SetCadTable({{QStringLiteral("Description: "),
                           QStringLiteral("Blendrahmen schmal (eigene Bezeichnung des Kunden)")}});
    preview->SetCadName(QStringLiteral("12"));
    // Scroll bars get their real range and visibility once the window is laid out, so this test
    // has to show the form, unlike those that rely on isVisibleTo.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* box = preview->findChild<QScrollArea*>();
    ASSERT_NE(box, nullptr);
    QScrollBar* bar = box->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    // Clicks in the groove right of the handle page on to the end.
    for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, bar->height() / 2));
    // The loop above stops after 100 clicks, so a bar that cannot reach its end fails here instead
    // of looping for ever.
    EXPECT_EQ(bar->value(), bar->maximum());
    const QWidget* viewport = box->viewport();
    // Maps the table's right edge into the viewport. An x no greater than the viewport's width
    // means that the last cell can be seen.
    EXPECT_GE(viewport->width(),
              preview->Cad()->mapTo(viewport, QPoint(preview->Cad()->width(), 0)).x())
        << "the table's right end is in view";
    // Makes sure the table really was wider than the panel; with a narrow one the checks above
    // would say little.
    EXPECT_GT(preview->Cad()->width(), preview->ClientWidth());
}

// ---- Real drawings, written by the drawing array's own writer ----------------------------------

// A frame 0..1000 on layer 0 and its diagonal on layer 5.
void FrameAndDiagonal(tCadArray& ca) {
    // Each row is x0, y0, x1, y1 and the layer. Five lines, one of them on layer 5, are the source
    // of the sizes 5 and 1 that later tests expect. The lines are appended, so calling this 4000
    // times on one array gives 20,000 entities.
    const double lines[][5] = {{0, 0, 1000, 0, 0},
                               {1000, 0, 1000, 1000, 0},
                               {1000, 1000, 0, 1000, 0},
                               {0, 1000, 0, 0, 0},
                               {0, 0, 1000, 1000, 5}};
    for (const auto& l : lines) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_LINE, 3, 0);
        e.p0 = tKoord{l[0], l[1]};
        e.p1 = tKoord{l[2], l[3]};
        e.layer = uint8_t(l[4]);
        ca.AddSimpleEnt(e);
    }
}

QByteArray Written(tCadArray& ca) {
    TMemoryStream s;
    ca.SaveToStream(s, true);
    return s.Bytes();
}

// Looks for a dark pixel in the square of 5 by 5 around the point, which allows for rounding and
// smoothed line edges. Points outside the image are skipped, so it may be called right at a
// border.
bool Ink(const QImage& im, int x, int y) {
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint p(x + dx, y + dy);
            if (im.rect().contains(p) && QColor(im.pixel(p)).lightness() < 128) return true;
        }
    return false;
}

// The first row from the top with ink in the middle column, or -1.
int FirstInkRow(const QImage& im) {
    // Ink reaches two rows down, so the answer can lie up to two rows above the line itself: a
    // line in row 10 is reported as row 8. Keep limits on this value loose.
    for (int y = 0; y < im.height(); ++y)
        if (Ink(im, im.width() / 2, y)) return y;
    return -1;
}

class PreviewDrawingTest : public PreviewPanel {
protected:
    void SetUp() override {
        // Counts message dialogs instead of opening them, which would stop the test run. The hook
        // found here is kept and put back in TearDown, after the panel has gone.
        fDialogs = SetShowMessageDlgHook([this](const QString&, int, const QString&, bool) {
            ++dialogs;
            return 1;
        });
        tCadArray ca(QStringLiteral("T"));
        FrameAndDiagonal(ca);
        bytes = Written(ca);
        file = dir.Put(QStringLiteral("plan.CAD"), bytes);
        PreviewPanel::SetUp();
    }
    void TearDown() override {
        PreviewPanel::TearDown();
        SetShowMessageDlgHook(fDialogs);
        SetReadCadStreamProvider(nullptr);
    }
    // Frame and diagonal: ink from the top edge down and in the middle.
    void ExpectWholeDrawing(const char* what) {
        SCOPED_TRACE(what);
        const QImage& im = preview->Shown();
        // Ends the helper before a null image is probed; the calling test goes on.
        ASSERT_FALSE(im.isNull());
        EXPECT_EQ(im.size(), preview->ClientRect().size());
        // The frame's top edge must lie in the upper quarter, rows 0 to 39 of 160. The middle is
        // empty except where the diagonal crosses it, so the last check proves that the diagonal
        // was drawn too.
        const int top = FirstInkRow(im);
        EXPECT_GE(top, 0);
        EXPECT_LT(top, im.height() / 4);
        EXPECT_TRUE(Ink(im, im.width() / 2, im.height() / 2));
    }
    TTestFolder dir;
    QByteArray bytes;
    QString file;
    int dialogs = 0;
    TShowMessageDlgHook fDialogs;
};

TEST_F(PreviewDrawingTest, DrawingsByNameArchiveNumberAndStream) {
    {
        // The inner block destroys the archive object after DoZip, so the preview opens a finished
        // file. The name of the entry is what follows the semicolon in the request below.
        TQuorAbbreviaZip zip;
        zip.SetFileName(dir.File(QStringLiteral("plans.qcz")));
        zip.SetPassword(FrameworkArchivePassword().toLatin1());
        TMemoryStream s(bytes);
        zip.AddFileFromStream(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), s);
        zip.DoZip();
    }
    // Serves numbered drawings from memory and knows "4711" alone. It captures the fixture, which
    // is why TearDown removes it.
    SetReadCadStreamProvider([this](const QString& name) -> std::unique_ptr<TStream> {
        if (name != QLatin1String("4711")) return nullptr;
        return std::make_unique<TMemoryStream>(bytes);
    });
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        preview->SetUseThread(thread);
        preview->SetCadName(file);
        Drain();
        ExpectWholeDrawing("name");
        ASSERT_NE(preview->QuorImg(), nullptr);
        EXPECT_EQ(preview->QuorImg()->Image()->CadArray().GetSize(), 5);
        preview->SetCadName(dir.File(QStringLiteral("plans.qcz;0123456789ABCDEF0123456789ABCDEF")));
        Drain();
        ExpectWholeDrawing("archive entry");
        preview->SetCadNummer(QStringLiteral("4711"));
        Drain();
        ExpectWholeDrawing("number");
        preview->SetCadStream(bytes);
        Drain();
        ExpectWholeDrawing("stream");
        preview->LoadFromFileOrZip(file);
        Drain();
        ExpectWholeDrawing("file by its extension");
        // One layer: the diagonal alone, no frame at the top.
        preview->SetCadName(file, 5);
        Drain();
        EXPECT_TRUE(Ink(preview->Shown(), 100, 80));
        // Without the frame the first ink in the middle column is the diagonal, near row 80. The
        // frame's top edge would give a value far below 60.
        EXPECT_GT(FirstInkRow(preview->Shown()), 60);
        // A new size renders the drawing anew for it.
        preview->SetCadName(file);
        Drain();
        preview->SetBounds(0, 0, 240, 200);
        Drain();
        ExpectWholeDrawing("resized");
        // Back to the usual size, because the pixel positions checked in the next round assume 200
        // by 160.
        preview->SetBounds(0, 0, 200, 160);
        Drain();
    }
    EXPECT_EQ(dialogs, 0);
}

// A panel that goes while its drawing is read: the reading stops at its next step, long before
// the drawing's end, and the thread is joined.
TEST_F(PreviewDrawingTest, ADrawingBeingReadWhenItsPanelGoesIsReadNoFurther) {
    tCadArray big(QStringLiteral("BIG"));
    for (int i = 0; i < 4000; ++i) FrameAndDiagonal(big);
    // Holds at its 100th read until released; counts every read.
    struct TCountingStream : TMemoryStream {
        TCountingStream(QByteArray bytes, std::atomic<int>& reads, std::latch& midway,
                        std::latch& release)
            : TMemoryStream(std::move(bytes)), reads(reads), midway(midway), release(release) {}
        int64_t Read(void* buffer, int64_t count) override {
            // Equality, not "at least", so that exactly one read blocks. The counter is atomic
            // because the render thread raises it.
            if (++reads == 100) {
                midway.count_down();
                release.wait();
            }
            return TMemoryStream::Read(buffer, count);
        }
        std::atomic<int>& reads;
        std::latch &midway, &release;
    };
    std::atomic<int> reads{0};
    std::latch midway(1), release(1);
    // The drawing is written once, when the lambda is made, and copied into each stream. Counter
    // and latches are captured by reference and are locals, so the thread must be joined before
    // they go.
    SetReadCadStreamProvider([&, bytes = Written(big)](const QString&) -> std::unique_ptr<TStream> {
        return std::make_unique<TCountingStream>(bytes, reads, midway, release);
    });
    preview->SetUseThread(true);
    preview->SetCadNummer(QStringLiteral("4711"));
    midway.wait();
    // The panel goes while the 100th read is held, so the cancellation is in place before the
    // reader continues.
    form.reset();
    EXPECT_FALSE(TQUORPreviewThread::JoinStoppedThreads(0)) << "the reader was waited for";
    release.count_down();
    ASSERT_TRUE(TQUORPreviewThread::JoinStoppedThreads(60000));
    // The held read completes, and one more may slip through before the cancellation is noticed.
    // Reading on to the end would take far more reads than 101.
    EXPECT_LE(reads.load(), 101) << "of a drawing of 20,000 entities";
    QCoreApplication::processEvents();
}

TEST_F(PreviewDrawingTest, BrokenDrawingsShowNoPreviewAndNoMessage) {
    tCadArray none(QStringLiteral("LEER"));
    const QByteArray empty = Written(none);
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        preview->SetUseThread(thread);
        // Three ways to fail: a head that ends after 20 bytes, a well-formed drawing without
        // entities, and bytes that are no drawing. All must leave the panel empty.
        const std::pair<const char*, QByteArray> cases[] = {{"cut in the head", bytes.left(20)},
                                                            {"no entities", empty},
                                                            {"garbage", QByteArray(300, 'x')}};
        for (const auto& [what, data] : cases) {
            preview->SetCadStream(bytes);
            Drain();
            ASSERT_FALSE(preview->Empty());
            preview->SetCadStream(data);
            Drain();
            EXPECT_TRUE(preview->Empty()) << what;
            EXPECT_TRUE(preview->Label()->isVisibleTo(preview)) << what;
        }
        preview->SetCadName(dir.File(QStringLiteral("fehlt.cad")));
        Drain();
        EXPECT_TRUE(preview->Empty());
        // Cut after the first entities: nothing of it is shown, as if it were whole.
        preview->SetCadStream(bytes.left(bytes.size() - 40));
        Drain();
        EXPECT_TRUE(preview->Empty());
    }
    // Failures show as an empty panel alone; one that opened a message box would have raised this
    // counter.
    EXPECT_EQ(dialogs, 0);
}

TEST_F(PreviewDrawingTest, DrawingsHeldInMemoryAndTheExportHook) {
    tCadArray ca(QStringLiteral("T"));
    FrameAndDiagonal(ca);
    // show puts the drawing on the panel and answers what it shows; check looks at what that
    // setter in particular must have set.
    struct Case {
        const char* what;
        std::function<TQuorIMG*()> show;
        std::function<void(TQuorIMG&)> check;
    };
    tStPrnVor pv;
    InitDefaultPrnVor(true, pv);
    const std::vector<Case> cases = {
        {"std", [&] { return preview->SetStdCad(ca); },
         [](TQuorIMG& img) {
             // The panel's settings win over the graphic's own.
             EXPECT_FALSE(img.vc.OriginAtTop);
             EXPECT_FALSE(img.ShowAllEnts());
             EXPECT_TRUE(img.IgnoreAnonymousUserBlocks);
         }},
        {"layers", [&] { return preview->SetLayerCad(ca, tLayerBits().set(5), true, clYellow); },
         [&](TQuorIMG& img) {
             // One of the five lines is on layer 5, so the filter leaves a single entity in the
             // copy shown.
             EXPECT_EQ(img.Image()->CadArray().GetSize(), 1);
             EXPECT_NE(img.PrnVorg, nullptr);
             // A corner pixel away from the diagonal's middle shows the background colour that was
             // passed in.
             EXPECT_EQ(QColorToColor(preview->Shown().pixelColor(1, 1)), clYellow);
         }},
        {"elevation", [&] { return preview->SetEECad(ca, false, QStringLiteral("Ansicht innen")); },
         [&](TQuorIMG& img) {
             EXPECT_FALSE(img.vc.OriginAtTop);
             EXPECT_EQ(preview->TextLines(), QStringList{QStringLiteral("Ansicht innen")});
             EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
         }},
        {"element", [&] { return preview->SetEluCad(ca, pv, true, clWhite); },
         [&](TQuorIMG& img) {
             EXPECT_TRUE(img.frame && img.DrawPolys && img.ShowColors);
             EXPECT_TRUE(Ink(preview->Shown(), 0, preview->Shown().height() / 2)) << "frame";
         }},
    };
    tCadArray* exported = nullptr;
    CadExportHook() = [&](tCadArray& drawing) { exported = &drawing; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Table and text lines outlive a change of drawing. The elevation case sets a line, which
        // would otherwise move the next case into the shared drawing and text area.
        preview->SetCadTable({});
        preview->SetTextLines({});
        TQuorIMG* img = c.show();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img, preview->QuorImg());
        EXPECT_FALSE(preview->Empty());
        c.check(*img);
        // Cleared before the call, so that a pointer left by the previous case cannot satisfy the
        // comparison.
        exported = nullptr;
        preview->ExportCad();
        // Compares addresses: the hook gets the very array that is shown, not a copy of it.
        EXPECT_EQ(exported, &img->Image()->CadArray());
    }
    EXPECT_EQ(ca.GetSize(), 5) << "the caller keeps its drawing";
    preview->SetNoPreview();
    exported = nullptr;
    preview->ExportCad();
    EXPECT_EQ(exported, nullptr);
    // The hook refers to a local variable and is global, so it has to be removed before the test
    // returns.
    CadExportHook() = nullptr;
}

// The drawing each of these answers is the one it made and stays readable for as long as the
// panel shows it, however its render thread is busy (ASan watches).
TEST_F(PreviewDrawingTest, AnsweredDrawingsStayValidWhileTheyAreShown) {
    tCadArray ca(QStringLiteral("T"));
    FrameAndDiagonal(ca);
    tStPrnVor pv;
    InitDefaultPrnVor(true, pv);
    const std::pair<const char*, std::function<TQuorIMG*()>> cases[] = {
        {"std", [&] { return preview->SetStdCad(ca); }},
        {"layers", [&] { return preview->SetLayerCad(ca, tLayerBits().set(5), false, clWhite); }},
        {"elevation", [&] { return preview->SetEECad(ca, false, QString()); }},
        {"element", [&] { return preview->SetEluCad(ca, pv, false, clWhite); }},
    };
    for (bool thread : {false, true}) {
        preview->SetUseThread(thread);
        TQuorIMG* before = nullptr;
        for (const auto& [what, show] : cases) {
            SCOPED_TRACE(std::string(what) + (thread ? " thread" : ""));
            TQuorIMG* img = show();
            ASSERT_NE(img, nullptr);
            // The former pointer is compared but not followed, since its drawing may be gone by
            // now.
            EXPECT_NE(img, before);
            const int size = img->Image()->CadArray().GetSize();
            EXPECT_GT(size, 0);
            Drain();
            EXPECT_EQ(preview->QuorImg(), img);
            // Reading the array again after Drain would touch freed memory if the render thread
            // had replaced or released the drawing that was answered.
            EXPECT_EQ(img->Image()->CadArray().GetSize(), size);
            // Drawn anew for another size, it stays the drawing shown.
            preview->SetBounds(0, 0, 180 + 10 * thread, 150);
            Drain();
            EXPECT_EQ(preview->QuorImg(), img);
            EXPECT_EQ(preview->Shown().size(), preview->ClientRect().size());
            preview->SetBounds(0, 0, 200, 160);
            Drain();
            before = img;
        }
    }
}

// Arrays and open readers are loaded where the panel renders: a reader handed to a panel with
// a render thread is read there, and the caller's array may go at once.
TEST_F(PreviewDrawingTest, ArraysReadersAndStreamsLoadWhereThePanelRenders) {
    // Builds a reader over its own copy of the drawing and notes the thread in which entities are
    // read. The variable behind readOn must live until the reading is done.
    const auto reader = [&](std::thread::id* readOn) {
        auto rc = std::make_unique<tReadCAD>();
        rc->OpenStream(new TMemoryStream(bytes), true);
        rc->OnEntRead = [readOn](tCadRealEnt&, tCadExtraEnt&) {
            *readOn = std::this_thread::get_id();
        };
        return rc;
    };
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        preview->SetUseThread(thread);
        std::thread::id readOn;
        preview->SetCad(reader(&readOn), true);
        Drain();
        ASSERT_NE(preview->QuorImg(), nullptr);
        EXPECT_TRUE(preview->QuorImg()->DrawPolys);
        EXPECT_TRUE(preview->QuorImg()->OnlyPinkBemass) << "set up for previews";
        // Without a render thread the ids must be equal; with one they must differ. In the first
        // round this also proves that entities were read, because a default id equals that of no
        // running thread.
        EXPECT_EQ(readOn == std::this_thread::get_id(), !thread);
        ExpectWholeDrawing("reader");

        // Empties the panel, so that the next assertions cannot be met by the drawing the reader
        // left behind.
        preview->SetNoPreview();
        {
            tCadArray ca(QStringLiteral("T"));
            FrameAndDiagonal(ca);
            preview->SetCad(ca, true, QStringLiteral("Zeile"));
        }
        Drain();
        ASSERT_NE(preview->QuorImg(), nullptr);
        EXPECT_EQ(preview->QuorImg()->Image()->CadArray().GetSize(), 5);
        EXPECT_TRUE(preview->QuorImg()->Coloured);
        EXPECT_TRUE(preview->QuorImg()->OnlyPinkBemass);
        EXPECT_EQ(preview->TextLines(), QStringList{QStringLiteral("Zeile")});
        preview->SetTextLines({});

        // Streams the caller frees at once; one layer only.
        {
            TMemoryStream stream(bytes);
            TQuorIMG* img = preview->LoadFromCadStream(stream, QStringLiteral("Zusatz"), 5);
            // Without a thread the drawing is loaded on return and can be answered. With one it is
            // not loaded yet, so the answer is null and the drawing has to be fetched through
            // QuorImg after Drain.
            EXPECT_EQ(img == nullptr, thread);
        }
        Drain();
        ASSERT_NE(preview->QuorImg(), nullptr);
        EXPECT_EQ(preview->QuorImg()->layers, tLayerBits().set(5));
        EXPECT_EQ(preview->TextLines(), QStringList{QStringLiteral("Zusatz")});
        preview->SetTextLines({});
        {
            TMemoryStream stream(bytes);
            preview->LoadFromCadStreamWithText(stream, QStringLiteral("Fenster 2-flg."), 0);
        }
        Drain();
        EXPECT_NE(preview->QuorImg(), nullptr);
        EXPECT_TRUE(preview->Memo()->isVisibleTo(preview));
        EXPECT_EQ(preview->Memo()->toPlainText(), QStringLiteral("Fenster 2-flg."));
        EXPECT_EQ(preview->Memo()->geometry().bottom(), preview->ClientRect().bottom());
        // The memo sits at the bottom and takes its height from the drawing, so both together fill
        // the client area.
        EXPECT_EQ(preview->Shown().height(), preview->ClientHeight() - preview->Memo()->height());
    }
    // An article's drawing from the program's article file; none: no preview.
    QStringList asked;
    // Records each number asked for, in order, and returns a drawing for one of them. The render
    // thread is switched off below, so the list is complete as soon as the calls return. The
    // lambda refers to locals, hence the reset at the end.
    SetFindArticleCadStreamHook([&](const TShortString& n) -> std::unique_ptr<TStream> {
        asked << QString::fromLatin1(n.Bytes());
        if (n.Bytes() != "4711") return nullptr;
        return std::make_unique<TMemoryStream>(bytes);
    });
    preview->SetUseThread(false);
    preview->LoadByProfileNumberDistilled(ShortString<16>("4711"), 0, 2,
                                          TSimplificationLevel::Original);
    ASSERT_NE(preview->QuorImg(), nullptr);
    EXPECT_EQ(preview->QuorImg()->Image()->CadArray().GetSize(), 5);
    preview->LoadByProfileNumberDistilled(ShortString<16>("0815"), 0, 2,
                                          TSimplificationLevel::Original);
    EXPECT_TRUE(ShowsNoPreview());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("4711"), QStringLiteral("0815")}));
    SetFindArticleCadStreamHook(nullptr);
}

TEST_F(PreviewDrawingTest, WhatIsShownSavesToAStream) {
    TMemoryStream none;
    // With nothing shown, saving reports failure and leaves the stream untouched.
    EXPECT_FALSE(preview->SaveToStream(none, QStringLiteral("png")));
    EXPECT_EQ(none.Size(), 0);
    preview->SetCadName(file);
    // The extension may come with or without its dot; both forms are used below.
    const auto saved = [&](const char* ext) {
        TMemoryStream s;
        EXPECT_TRUE(preview->SaveToStream(s, QLatin1String(ext)));
        return s.Bytes();
    };
    // The picture shown in the format the extension names, the drawing as a drawing stream.
    QImage png;
    ASSERT_TRUE(png.loadFromData(saved(".png"), "PNG"));
    EXPECT_EQ(png.size(), preview->Shown().size());
    EXPECT_TRUE(saved("bmp").startsWith("BM"));
    TMemoryStream again(saved("cad"));
    tCadArray read(QStringLiteral("R"));
    read.LoadFromStream(again);
    EXPECT_EQ(read.GetSize(), 5);
    // A resampled picture, for a name no picture format knows, as a bitmap.
    preview->SetUseResamplingForBitmapScaling(true);
    preview->SetGraphic(Filled(300, 100, Qt::red));
    const QByteArray bitmap = saved("xyz");
    QImage back;
    ASSERT_TRUE(back.loadFromData(bitmap, "BMP"));
    // The resampled copy is saved, not the original: 300 by 100 in this panel, 200 wide, becomes
    // 192 by 64.
    EXPECT_EQ(back.size(), preview->Graph().size());
}

// A 3-D view that takes every drawing over.
class TTakingStub : public TOGLDummyStub {
public:
    bool IsShowingCad() override { return fShowing != nullptr; }
    // Keeps the pointer without owning it; it is good for as long as the panel holds that drawing.
    void ShowCad(QWidget*, QWidget*, bool&, bool, TQuorIMG* drawing) override {
        fShowing = drawing;
    }
    void SetVisible(bool v) override { visible = v; }
    TQuorIMG* fShowing = nullptr;
    bool visible = false;
};

class TTakingFactory : public TObject, public IOGLStubFactory {
public:
    std::shared_ptr<IOGLStub> CreateStub() override { return stub; }
    // The container creates the factory itself, so the test reaches the view through this static
    // member. It must be set before a panel asks for its view and reset afterwards.
    static inline std::shared_ptr<TTakingStub> stub;
};

TEST_F(PreviewDrawingTest, TheThreeDViewIsAskedAndTheNoOpOneAnswersFalse) {
    TOGLDummyStubFactory::InitializeDIContainer();
    IOGLStub* ogl = preview->OGL();
    ASSERT_NE(dynamic_cast<TOGLDummyStub*>(ogl), nullptr);
    EXPECT_FALSE(ogl->IsShowingCad() || ogl->OwnsImage() || ogl->GetBlocksAsHints());
    preview->SetCadName(file);
    EXPECT_TRUE(preview->Image()->isVisibleTo(preview)) << "drawn by the panel itself";

    TTakingFactory::stub = std::make_shared<TTakingStub>();
    TQuorDIContainer* container = TQuorDIContainer::GetInstance();
    container->Unregister<IOGLStubFactory>();
    container->RegisterComponent<TTakingFactory>().Implements<IOGLStubFactory>();
    // A second panel is needed because the first one has already fetched its view from the earlier
    // registration.
    auto* taken = new TQUORPreview(form.get());
    taken->SetParent(form.get());
    taken->SetBounds(0, 0, 200, 160);
    taken->SetCadName(file);
    EXPECT_NE(TTakingFactory::stub->fShowing, nullptr);
    EXPECT_EQ(TTakingFactory::stub->fShowing, taken->QuorImg());
    EXPECT_TRUE(TTakingFactory::stub->visible);
    EXPECT_FALSE(taken->Image()->isVisibleTo(taken));
    delete taken;
    TTakingFactory::stub.reset();
    // The container is shared by the whole process, so the no-op factory is registered again for
    // the tests that follow.
    TOGLDummyStubFactory::InitializeDIContainer();
}

TEST(PreviewResampling, CopiesFitThePanelAndNeverGrow) {
    struct Case {
        QSize picture, panel, expected;
    };
    // Eight pixels come off each side of the panel first: 208 by 108 leaves 200 by 100. The
    // picture of 400 by 100 is then halved to 200 by 50, and the one of 100 by 400 is quartered to
    // 25 by 100.
    const Case cases[] = {
        {{400, 100}, {208, 108}, {200, 50}},   // landscape: the width decides
        {{100, 400}, {208, 108}, {25, 100}},   // portrait: the height decides
        {{300, 300}, {108, 208}, {200, 200}},  // square counts as portrait
        {{50, 20}, {208, 108}, {50, 20}},      // smaller than the panel: unchanged
    };
    for (const Case& c : cases) {
        const QImage copy =
            ResampledPreviewCopy(Filled(c.picture.width(), c.picture.height(), Qt::red), c.panel);
        EXPECT_EQ(copy.size(), c.expected) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(copy.format(), QImage::Format_RGB888);
    }
}

TEST_F(PreviewTest, ResampledPicturesAndTheAutoPopup) {
    preview->SetUseResamplingForBitmapScaling(true);
    preview->SetGraphic(Filled(800, 400, Qt::blue));
    // The picture becomes 192 by 96 in a panel of 200 by 160, so the middle is blue and row 2
    // stays white.
    EXPECT_EQ(preview->Graph().width(), preview->width() - 8);
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    const QImage shot = preview->Cad()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 80), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(100, 2), QColor(Qt::white));

    // The memo leaves its context menu to the panel, whose auto menu shows what is filled in.
    int asked = 0;
    preview->OnAutoPopup = [&](TObject* sender, TPopupMenu* menu) {
        ++asked;
        EXPECT_EQ(sender, preview);
        // Fills the menu at the second request alone, so the first right click tests that an empty
        // menu is not opened.
        if (asked == 2) {
            auto* item = new TMenuItem(menu);
            item->SetCaption(QStringLiteral("Vergrößern"));
            menu->Items()->Add(item);
        }
    };
    // Sends the event directly to the memo. sendEvent returns after it has been handled, so asked
    // and the menu can be checked at once.
    const auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QCoreApplication::sendEvent(preview->Memo(), &e);
    };
    rightClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(preview->AutoPopup()->ShownMenu(), nullptr) << "nothing filled in";
    rightClick();
    ASSERT_NE(preview->AutoPopup()->ShownMenu(), nullptr);
    EXPECT_EQ(preview->AutoPopup()->Items()->Count(), 1);
    preview->AutoPopup()->ShownMenu()->close();
}

TEST_F(PreviewTest, TextsShowInTheMemo) {
    QPlainTextEdit* memo = preview->Memo();
    // A picture, then a text: the memo alone, the picture gone.
    preview->SetGraphic(Filled(40, 20, Qt::red));
    preview->SetText(QStringList{QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")});
    EXPECT_TRUE(memo->isVisibleTo(preview));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_EQ(memo->geometry(), preview->ClientRect());
    EXPECT_FALSE(preview->Image()->isVisibleTo(preview));
    EXPECT_TRUE(preview->Shown().isNull());
    // Text counts as content, although no picture is shown.
    EXPECT_FALSE(preview->Empty());
    preview->SetBounds(0, 0, 150, 90);
    EXPECT_EQ(memo->geometry(), preview->ClientRect()) << "it follows the panel";
    preview->SetBounds(0, 0, 200, 160);

    // A drawing still being rendered is not shown over the text.
    preview->SetUseThread(true);
    gGate.Set(false);
    const int entered = gGate.entered;
    preview->SetCadName(QStringLiteral("5"));
    gGate.WaitEntered(entered + 1);
    preview->SetText(QStringLiteral("nur Text"));
    gGate.Set(true);
    Drain();
    // The render of 5 ends after the text was set. Its late result must neither cover the memo nor
    // bring the drawing back.
    EXPECT_TRUE(preview->Shown().isNull());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("nur Text"));
    EXPECT_EQ(preview->Drawing(), nullptr);

    // The form that keeps the drawing: with aHasImage beside it, else the memo alone.
    preview->SetCadName(QStringLiteral("6"));
    Drain();
    IPreviewDrawing* drawing = preview->Drawing();
    ASSERT_NE(drawing, nullptr);
    preview->SetText(QStringLiteral("unter der Zeichnung"), true);
    EXPECT_EQ(preview->Drawing(), drawing);
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    // Drawing and text share the panel in halves: 80 rows above for the drawing, 80 below for the
    // memo.
    EXPECT_EQ(memo->geometry(), QRect(0, 80, 200, 80));
    EXPECT_EQ(preview->Cad()->grab().toImage().pixelColor(100, 20), QColor(6, 0, 7));
    preview->SetText(QStringLiteral("allein"), false);
    // Hiding the drawing does not release it; the same object is still held.
    EXPECT_EQ(preview->Drawing(), drawing);
    EXPECT_FALSE(preview->Cad()->isVisibleTo(preview));
    EXPECT_EQ(memo->geometry(), preview->ClientRect());
    // A picture does not stay.
    preview->SetGraphic(Filled(40, 20, Qt::red));
    Drain();
    preview->SetText(QStringLiteral("nach dem Bild"), true);
    EXPECT_TRUE(preview->Shown().isNull());
    EXPECT_EQ(preview->Drawing(), nullptr);

    // Rich text shows as its text.
    TMemoryStream rtf(
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Fenster \\'e4\\par T\\u252?r}"));
    preview->SetRichText(rtf);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Fenster ä\nTür"));
    EXPECT_TRUE(memo->isVisibleTo(preview));

    // The four operations others reach the panel by.
    IQuorPreview* asked = preview;
    asked->SetCad(QStringLiteral("8"), -1);
    Drain();
    EXPECT_EQ(NumberOf(preview->Shown()), 8);
    asked->SetNoPreview();
    EXPECT_TRUE(ShowsNoPreview());
}

TEST(PreviewRichText, PlainTextOfDocuments) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({\rtf1 Hallo {\b Welt}\par zwei})", "Hallo Welt\nzwei"},
        {R"({\rtf1{\*\generator Writer;}{\colortbl;\red0\green0\blue0;}A\tab B})", "A\tB"},
        {R"({\rtf1\uc2 \u8364 xy\'80!})", "\u20ac\u20ac!"},
        {R"({\rtf1 a\{b\}c\\d\~e\line f})", "a{b}c\\d\u00a0e\nf"},
        {R"({\rtf1{\pict\pngblip 89504e47}Bild})", "Bild"},
        {"kein rtf", "kein rtf"},
        {R"({\rtf1 \u-4064?)", "\uf020"},
        {R"(}}}{{{\'z\)", ""},
    };
    for (const auto& [rtf, text] : cases)
        EXPECT_EQ(RichTextToPlainText(QByteArray(rtf)), QString::fromUtf8(text)) << rtf;
    // Nesting without end is cut, not followed.
    EXPECT_EQ(RichTextToPlainText(QByteArray(100000, '{') + "x"), QStringLiteral("x"));
}

TEST_F(PreviewTest, StretchAndTheStoredSettings) {
    EXPECT_TRUE(preview->Stretch());
    EXPECT_TRUE(preview->AllowFullScreen());
    EXPECT_TRUE(preview->PreviewShow());
    EXPECT_EQ(preview->AnzTextlines(), 0);
    preview->SetUseResamplingForBitmapScaling(true);
    EXPECT_FALSE(preview->Stretch()) << "resampled copies are drawn at their size";
    // A small picture is not enlarged by the copy: only Stretch fills its box.
    preview->SetGraphic(Filled(100, 50, Qt::blue));
    // Near the left edge: a copy of 100 by 50 at its own size does not reach this point in a panel
    // of 200 by 160, a stretched one does.
    const QPoint nearEdge(10, 80);
    EXPECT_EQ(preview->Cad()->grab().toImage().pixelColor(nearEdge), QColor(Qt::white));
    preview->SetStretch(true);
    // Changing Stretch is enough; the picture is not set again, so the next painting must already
    // use the new value.
    EXPECT_EQ(preview->Cad()->grab().toImage().pixelColor(nearEdge), QColor(Qt::blue));
}

TEST(PreviewForm, ShowsWithoutTakingTheFocus) {
    TForm main(nullptr);
    main.resize(300, 200);
    main.Show();
    main.activateWindow();
    (void)QTest::qWaitForWindowActive(&main, 2000);
    TQuorPreviewForm form(nullptr);
    form.resize(200, 150);
    form.ShowNoActivate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    // The offscreen platform activates every window it shows; the flags ask the others not to.
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // One pixel stays free at the left and top, two at the right and bottom: a client area of 200
    // by 150 gives a panel of 197 by 147 at (1, 1).
    EXPECT_EQ(form.Preview()->geometry(),
              QRect(1, 1, form.ClientWidth() - 3, form.ClientHeight() - 3));
}

}  // namespace
