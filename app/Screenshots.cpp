#include "app/Screenshots.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/WorkbenchLists.h"
#include "app/WorkbenchTexts.h"
#include "app/fmMain.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/unStatus.h"
#include "ui/lists/QuorTreeListview.h"

QString ScreenshotDir() { return qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); }

namespace {

void Save(const QPixmap& picture, const QString& name) {
    const QString dir = ScreenshotDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path)) std::fprintf(stderr, "Could not save %s\n", qPrintable(path));
}

// The keys go where the focus is, as the window system would send them.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // An open menu holds the keyboard.
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

void SaveScreen(const QString& name) {
    Save(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

void CloseMenus() {
    while (QWidget* menu = QApplication::activePopupWidget()) menu->close();
}

// Opens the entry of the open menu with the caption (the bar's menu when none is open).
void OpenMenuEntry(QWidget* window, const QString& caption) {
    const auto same = [&](QAction* a) {
        return QString(a->text()).remove('&') == QString(caption).remove('&');
    };
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions())
            if (same(a)) menu->setActiveAction(a);  // a submenu opens at once
        return;
    }
    if (auto* bar = window->findChild<QMenuBar*>())
        for (QAction* a : bar->actions())
            if (same(a)) bar->setActiveAction(a);
}

void Type(const QString& text) {
    for (QChar c : text) Press(c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// Steps run one after the other, each after its pause (ms) from the one before.
struct TStep {
    int pause;
    std::function<void()> run;
};

void RunSteps(std::shared_ptr<std::vector<TStep>> steps, size_t at) {
    if (at >= steps->size()) return;
    QTimer::singleShot((*steps)[at].pause, [steps, at] {
        (*steps)[at].run();
        RunSteps(steps, at + 1);
    });
}

}  // namespace

void ScheduleScreenshot(QWidget* window, const QString& name, std::function<void()> then) {
    const QString dir = ScreenshotDir();
    if (dir.isEmpty()) return;
    // Give the window system time to map and paint the window.
    QTimer::singleShot(500, window, [window, name, then] {
        Save(window->grab(), name);
        if (then) then();
    });
}

void ScheduleWorkbenchScreenshots(TfmMain* form) {
    if (ScreenshotDir().isEmpty()) return;
    auto steps = std::make_shared<std::vector<TStep>>();
    auto focusTree = [form] {
        form->activateWindow();
        form->tvSuppliers->SetFocus();
    };
    const QString phase = qEnvironmentVariable("KARVELL_SCREENSHOT_PHASE");
    if (phase == QLatin1String("small") || phase == QLatin1String("first")) {
        // On a small screen: the window left at 1024x600 on a larger one, or a first start.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QString name = (phase == QLatin1String("first") ? QStringLiteral("first-start-")
                                                               : QStringLiteral("main-")) +
                             QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        *steps = {{1500, [form, name] { Save(form->grab(), name); }},
                  {100, [form] { form->Close(); }}};
        RunSteps(steps, 0);
        return;
    }
    if (phase == QLatin1String("damaged")) {
        // A folder whose drawing archive is cut short, started on an article of the archive.
        *steps = {{1500, [form] { Save(form->grab(), QStringLiteral("damaged-archive")); }},
                  {100, [form] { form->Close(); }}};
        RunSteps(steps, 0);
        return;
    }
    if (phase == QLatin1String("prepare")) {
        // The second supplier and its fourth article, by keys; closing stores them.
        *steps = {{800, focusTree},
                  {100, [] { Press(Qt::Key_Down); }},
                  {600, [] { Press(Qt::Key_F6); }},
                  {100, [] { Press(Qt::Key_F6); }},
                  {100, [] { Press(Qt::Key_Down); }},
                  {100, [] { Press(Qt::Key_Down); }},
                  {100, [] { Press(Qt::Key_Down); }},
                  {600, [form] { form->Close(); }}};
        RunSteps(steps, 0);
        return;
    }
    *steps = {
        // The start: the supplier and article of the last run are back.
        {1200, [form] { Save(form->grab(), QStringLiteral("main-window")); }},
        // F6 from the tree to the search edit, a number with its supplier key, Enter.
        {100, focusTree},
        {100, [] { Press(Qt::Key_F6); }},
        {100, [] { Type(QStringLiteral("ALV 100000")); }},
        {100, [] { Press(Qt::Key_Return); }},
        {1200, [form] { Save(form->grab(), QStringLiteral("search")); }},
        // On into the list and down to the next profile; its drawing shows at the right.
        {100, [] { Press(Qt::Key_F6); }},
        {100, [] { Press(Qt::Key_Down); }},
        {1500, [form] { Save(form->grab(), QStringLiteral("profile-drawing")); }},
        // The list's menu, opened by the menu key under the chosen row.
        {100,
         [form] {
             QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(),
                                       form->lvArticles->mapToGlobal(QPoint()));
             QApplication::sendEvent(form->lvArticles, &menuKey);
         }},
        {800, [] { SaveScreen(QStringLiteral("article-menu")); }},
        {100, [] { Press(Qt::Key_Escape); }},
        // The View menu's sort of the articles.
        {300, [form] { OpenMenuEntry(form, WbText(wbMenuView)); }},
        {300, [form] { OpenMenuEntry(form, WbText(wbMenuSortArticles)); }},
        {800, [] { SaveScreen(QStringLiteral("sort-menu")); }},
        {100, [] { CloseMenus(); }},
        {100, [form] { form->resize(1024, 600); }},
        {1200, [form] { Save(form->grab(), QStringLiteral("window-1024x600")); }},
        // A sort by price reads every article's colours: the status window of a long load,
        // shown at once here so that the small demo set still shows it.
        {100,
         [form] {
             WbStatusWaitTime = 0;
             OnWbLongLoad = [](TWinStatus& status) {
                 status.Show();
                 // The window system maps and paints the status window meanwhile.
                 QEventLoop wait;
                 QTimer::singleShot(600, &wait, &QEventLoop::quit);
                 wait.exec();
                 SaveScreen(QStringLiteral("status-window"));
                 OnWbLongLoad = nullptr;
             };
             form->lvArticles->ColClick(wbcPrice);
             WbStatusWaitTime = 1500;
         }},
        // Sorted so, the sort submenu checks the price and its direction.
        {800, [form] { OpenMenuEntry(form, WbText(wbMenuView)); }},
        {300, [form] { OpenMenuEntry(form, WbText(wbMenuSortArticles)); }},
        {800, [] { SaveScreen(QStringLiteral("sort-menu-sorted")); }},
        {100, [] { CloseMenus(); }},
        {300, [form] { form->Close(); }},
    };
    RunSteps(steps, 0);
}
