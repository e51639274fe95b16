#include "ui/lists/QuorPreview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/vcl/Forms.h"
#include "platform/win/test_TempDir.h"
#include "ui/forms/winlabel.h"

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Holds renders until opened; a render gives up when its job is no longer wanted.
struct TGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int entered = 0;
    void Enter(const TPreviewCancelled& cancelled) {
        std::unique_lock<std::mutex> guard(lock);
        ++entered;
        changed.notify_all();
        while (!open && !cancelled()) changed.wait_for(guard, std::chrono::milliseconds(1));
    }
    void WaitEntered(int n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered >= n; });
    }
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
    void Render(QImage& target, const TPreviewCancelled& cancelled) override {
        gGate.Enter(cancelled);
        target.fill(QColor(fN & 0xFF, (fN >> 8) & 0xFF, 7));
    }

private:
    int fN;
};

int NumberOf(const QImage& image) {
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.blue() == 7 ? c.red() + (c.green() << 8) : -1;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        gGate.Set(true);
        SetPreviewDrawingLoader(
            [](const TQUORPreviewThreadToDo& job) -> std::unique_ptr<IPreviewDrawing> {
                const QString name =
                    job.todo == doSetCadStream ? QString::fromLatin1(job.Stream) : job.Name;
                if (name == QLatin1String("throw")) throw Exception(QStringLiteral("kaputt"));
                if (name == QLatin1String("short")) return nullptr;
                return std::make_unique<TNumberDrawing>(name.toInt());
            });
        form = std::make_unique<TForm>(nullptr);
        form->resize(300, 300);
        preview = new TQUORPreview(form.get());
        preview->SetParent(form.get());
        preview->SetBounds(0, 0, 200, 160);
        preview->SetPreviewMsg(true);
    }
    void TearDown() override {
        gGate.Set(true);
        form.reset();
        SetPreviewDrawingLoader(nullptr);
    }
    // Lets the thread finish and its results arrive.
    // Lets the thread finish (however loaded the machine) and its results arrive.
    void Drain() {
        if (preview->Thread()) {
            ASSERT_TRUE(preview->Thread()->WaitIdle(60000));
        }
        QCoreApplication::processEvents();
    }
    bool ShowsNoPreview() const {
        return preview->Empty() && preview->Label()->isVisibleTo(preview) &&
               preview->Label()->Caption() == QStringLiteral("Keine Vorschau");
    }
    std::unique_ptr<TForm> form;
    TQUORPreview* preview = nullptr;
};

TEST(PreviewStreamTyp, ByExtension) {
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
    EXPECT_LT(preview->Shown().pixelColor(100, 80).lightness(), 40);
    // Pictures beyond 16384 pixels are refused.
    EXPECT_TRUE(ReadPreviewPicture(Encoded(Filled(16385, 1, Qt::red), "png")).isNull());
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
    for (int i = 2; i <= 1000; ++i) preview->SetCadName(QString::number(i));
    EXPECT_LE(t->PendingCount(), TQUORPreviewThread::kQueueSize);
    gGate.Set(true);
    Drain();
    EXPECT_EQ(NumberOf(preview->Shown()), 1000);
    EXPECT_EQ(t->Shown(), 1);
    EXPECT_LE(t->Renders(), t->Shown() + 1);
    // A picture does not stop the drawing being rendered; it follows it.
    gGate.Set(false);
    const int entered = gGate.entered;
    preview->SetCadName(QStringLiteral("77"));
    gGate.WaitEntered(entered + 1);
    preview->SetGraphic(Filled(10, 10, Qt::red));
    gGate.Set(true);
    Drain();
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
    EXPECT_EQ(t->Shown(), 3);
}

// The panel may go at any moment: while a render runs, with a result on its way, with a full
// queue. Nothing may touch it afterwards (ASan and TSan watch).
TEST_F(PreviewTest, PanelGoesWhileItsThreadWorks) {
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
            ASSERT_TRUE(t->WaitIdle(60000));
            ASSERT_EQ(t->Renders(), 1);  // the result is posted, not yet shown
        } else {
            gGate.Set(false);
            p->SetCadName(QStringLiteral("3"));
            gGate.WaitEntered(entered + 1);
            if (round == 2)
                for (int i = 0; i < 150; ++i) p->SetCadName(QString::number(i));
        }
        delete p;
        gGate.Set(true);
        QCoreApplication::processEvents();
    }
}

TEST_F(PreviewTest, DrawingWithItsTableAndTextLines) {
    const QFontMetrics fm(preview->font());
    preview->SetCadTable({{QStringLiteral("Breite"), QStringLiteral("1250 mm")},
                          {QStringLiteral("Höhe"), QStringLiteral("1480 mm")},
                          {QStringLiteral("Glas"), QStringLiteral("4/16/4")}});
    EXPECT_EQ(preview->CadTableHeight(), 3 * fm.height());
    preview->CheckVisible(false, false, false, true);
    EXPECT_EQ(preview->Cad()->height(), 3 * fm.height()) << "no drawing: the table alone";
    preview->SetCadName(QStringLiteral("12"));
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    EXPECT_FALSE(preview->Image()->isVisibleTo(preview));
    EXPECT_EQ(preview->Cad()->height(), preview->ClientHeight() / 2 + 3 * fm.height());
    const QImage shot = preview->Cad()->grab().toImage();
    // The drawing fills the upper half, the table stands below it.
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(12, 0, 7));
    EXPECT_NE(shot.pixelColor(100, preview->ClientHeight() / 2 + 4), QColor(12, 0, 7));
    preview->SetCadTableOffset(30);
    EXPECT_EQ(preview->Cad()->height(), 30 + 3 * fm.height());
    // Text lines without a table share the area too.
    preview->SetCadTable({});
    preview->SetTextLines({QStringLiteral("Fenster 1-flügelig")});
    preview->SetCadName(QStringLiteral("13"));
    EXPECT_TRUE(preview->Cad()->isVisibleTo(preview));
    EXPECT_EQ(preview->TextLines().size(), 1);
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
    EXPECT_EQ(form.Preview()->geometry(),
              QRect(1, 1, form.ClientWidth() - 3, form.ClientHeight() - 3));
}

}  // namespace
