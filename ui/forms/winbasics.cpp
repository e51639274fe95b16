/*
 * Tests, walks, reveals and measures Qt widgets that may also be TControls; ControlOf gives the
 * TControl behind a widget, or null for a plain one. The visibility and enabled tests climb from a
 * control to its window, and ShowAndFocusControl builds on them to turn to the right page before
 * it sets the focus. GetContentExtent and ForEachControl go the other way, down through the
 * children. The busy cursor rests on one counter shared by its Begin and End calls. WinBasicsStart
 * hands some of these routines to the foundation as hooks.
 */
#include "ui/forms/winbasics.h"

#include <cxxabi.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <cstdlib>
#include <typeinfo>

#include "foundation/Basics.h"
#include "foundation/ControlHooks.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

namespace {
// The number of Begin calls not yet ended. It has no lock, so the busy cursor belongs to the GUI
// thread.
int gBusyCount = 0;

// Looks at the widget alone: isHidden, unlike isVisible, does not turn true because a parent is
// hidden. IsControlVisibleDeep does the climb over the parents.
bool Shown(QWidget* w) {
    const TControl* c = ControlOf(w);
    return c ? c->Visible() : !w->isHidden();
}

// The control's own class ("TPanel"), which Qt's meta-object does not know of.
QString ClassNameOf(QWidget* w) {
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below, which also accepts the
    // null of a failure.
    char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    QString result = status == 0 && name ? QString::fromLatin1(name) : QString();
    std::free(name);
    // Cuts template arguments and scopes: "ui::TBox<int>" becomes "ui::TBox", then ":TBox" from
    // the second colon on, then "TBox". Without "<" the index is -1 and left keeps the whole text.
    result = result.left(result.indexOf(QLatin1Char('<')));
    return result.mid(result.lastIndexOf(QLatin1String("::")) + 1).remove(QLatin1Char(':'));
}
}  // namespace

bool ForceForegroundWindow(QWidget* window) {
    if (!window) return false;
    window = window->window();
    if (window->isMinimized()) window->showNormal();
    if (QApplication::activeWindow() == window) return true;
    // Activation is a request to the window system and may take effect later, so the answer below
    // can be false for a window that becomes active a moment afterwards.
    window->raise();
    window->activateWindow();
    return QApplication::activeWindow() == window;
}

void BringApplicationToFront() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w && Application && Application->MainForm()) w = Application->MainForm();
    if (!w || !w->isVisible() || !w->isEnabled()) return;
    w->raise();
    w->show();
}

// SubstituteFontName changes name and size in place; when it answers false the control's font is
// not set at all.
void SubstituteComponentFont(TControl* control) {
    if (!control) return;
    TFont font = control->Font();
    QString name = font.Name;
    int size = font.Size();
    if (!SubstituteFontName(name, size)) return;
    font.Name = name;
    font.SetSize(size);
    control->SetFont(font);
}

// For "&Open" the key "o" matches. A caption without "&", or with its first one at the very end,
// has no hotkey.
bool IsCaptionHotkey(const QString& caption, QChar key) {
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0 || at + 1 >= caption.size()) return false;
    return caption.at(at + 1).toUpper() == key.toUpper();
}

// A repeated walk calls proc again for the control and its children, so proc must bear being
// called twice for one control. It must also stop changing the number of children at some point,
// or the loop does not end, and it must not delete the control it is given.
void ForEachControl(QWidget* control, const TControlProc& proc, void* data) {
    if (!control) return;
    auto countOf = [](QWidget* w) {
        int n = 0;
        for (QObject* o : w->children())
            if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) ++n;
        return n;
    };
    int before, after;
    do {
        proc(control, data);
        // Counted after proc, so children that proc adds to or removes from the control itself are
        // already included and cause no second walk.
        before = countOf(control);
        const QObjectList children = control->children();
        for (QObject* o : children) {
            if (!o->isWidgetType() || static_cast<QWidget*>(o)->isWindow()) continue;
            ForEachControl(static_cast<QWidget*>(o), proc, data);
            // The list is a snapshot and may now hold deleted children, so it is left at once; the
            // changed count then starts a new walk with a fresh list.
            if (countOf(control) != before) break;
        }
        after = countOf(control);
    } while (after != before);
}

bool IsControlVisibleDeep(QWidget* control, const QStringList& classNames) {
    if (!control) return false;
    // The window itself is still tested, then the climb ends, so a hidden owner of a dialog does
    // not matter. A hidden control with a listed class name is passed over, but its parents must
    // still be shown.
    for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (Shown(w)) continue;
        const QString name = QString::fromLatin1(w->metaObject()->className());
        if (!classNames.contains(name, Qt::CaseInsensitive) &&
            !classNames.contains(ClassNameOf(w), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool IsControlEnabledDeep(QWidget* control) {
    for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!w->isEnabled()) return false;
    // The loop does not run for null, which therefore answers false here.
    return control != nullptr;
}

bool IsControlOnForm(QWidget* control) {
    return control && ControlOf(control->window()) &&
           dynamic_cast<TForm*>(control->window()) != nullptr;
}

// Unlike the visibility test, this climb goes on past window borders: a control in a dialog whose
// parent lies in the container counts as inside.
bool IsControlInside(QWidget* control, QWidget* container) {
    if (!control || !container) return false;
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

// A disabled control is refused before any page is turned. Without focus the pages are still
// turned, and the answer then tells where the focus already is.
bool ShowAndFocusControl(QWidget* control, bool focus) {
    if (!control || !control->isEnabled()) return false;
    if (!IsControlVisibleDeep(control)) {
        // Only the nearest page is turned. A tab sheet without a page control does not end the
        // climb.
        for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
            if (auto* sheet = dynamic_cast<TTabSheet*>(w); sheet && sheet->PageControl()) {
                sheet->PageControl()->SetActivePage(sheet);
                break;
            }
            if (auto* page = dynamic_cast<IQuorPage*>(w)) {
                page->ShowPage();
                break;
            }
            if (dynamic_cast<TForm*>(w) || w->isWindow()) break;
        }
    }
    // Tested anew, since the page just turned may itself lie on a hidden parent; the focus then
    // stays where it was.
    if (focus && IsControlEnabledDeep(control) && IsControlVisibleDeep(control))
        control->setFocus(Qt::OtherFocusReason);
    if (control->hasFocus()) return true;
    QWidget* active = QApplication::focusWidget();
    // The focus may sit in an inner widget of a composite control, which counts too. As
    // IsControlInside climbs past windows, comparing the windows keeps out the focus of a dialog
    // below the control.
    if (active && active->window() == control->window())
        return active == control || IsControlInside(active, control);
    return false;
}

void CalcTextSize(const QString& text, int width, const TFont* font, QSize& size, bool oneLine) {
    size = QSize(0, 0);
    if (text.isEmpty()) return;
    TFont f;
    if (font) f = *font;
    // The bitmap only lends its canvas. DT_CALCRECT draws nothing and writes the measured size
    // into r, so one pixel is enough.
    TBitmap scratch(1, 1);
    scratch.Canvas().Font = f;
    QRect r(0, 0, std::max(1, width), Screen->Height());
    const unsigned flags = DT_CALCRECT | DT_EXPANDTABS | (oneLine ? DT_SINGLELINE : DT_WORDBREAK);
    scratch.Canvas().DrawText(text, r, flags);
    size = r.size();
}

// Children that keep to the left or top count by their far edge in extent, while right and bottom
// aligned ones are summed apart because their position follows the container's size. A free child
// at x 10, 80 wide, beside a right-aligned one 30 wide gives extent x 90 and rightWidth 30; with a
// frame of 4 the extent becomes 94, and 124 is the width needed.
void GetContentExtent(QWidget* container, QPoint& extent, int& rightWidth, int& bottomHeight) {
    extent = QPoint(0, 0);
    rightWidth = 0;
    bottomHeight = 0;
    if (!container) return;
    TControl* owner = ControlOf(container);
    // Every page of a page container counts, shown or not, and fills it as if client-aligned.
    const bool pages = dynamic_cast<TPageControl*>(container) != nullptr ||
                       dynamic_cast<IQuorPageContainer*>(container) != nullptr;
    for (QObject* o : container->children()) {
        if (!o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        TControl* c = ControlOf(w);
        if (!c || w->isWindow()) continue;
        const bool page = pages && (dynamic_cast<TTabSheet*>(w) || dynamic_cast<IQuorPage*>(w));
        if (!c->Visible() && !page) continue;
        // A control may report more content than it now shows; a smaller answer leaves its actual
        // size in force.
        const int cw = std::max<int>(w->width(), int(c->Perform(QM_CONTENTWIDTH)));
        const int ch = std::max<int>(w->height(), int(c->Perform(QM_CONTENTHEIGHT)));
        QPoint inner;
        int innerRight = 0, innerBottom = 0;
        const bool windowed = !w->children().isEmpty();
        if (windowed) GetContentExtent(w, inner, innerRight, innerBottom);
        // An aligned child is stretched along its edge, so in that direction its present size says
        // nothing and its inner content is asked instead. A client-aligned child is stretched both
        // ways and counts by its content alone.
        switch (page ? alClient : c->Align()) {
            case alTop:
                extent.setY(std::max(extent.y(), w->y() + ch));
                if (windowed) extent.setX(std::max(extent.x(), inner.x() + innerRight));
                break;
            case alBottom:
                bottomHeight += ch;
                if (windowed) extent.setX(std::max(extent.x(), w->x() + inner.x() + innerRight));
                break;
            case alLeft:
                extent.setX(std::max(extent.x(), w->x() + cw));
                if (windowed) extent.setY(std::max(extent.y(), inner.y() + innerBottom));
                break;
            case alRight:
                rightWidth += cw;
                break;
            case alClient:
                if (windowed) {
                    extent.setX(std::max(extent.x(), w->x() + inner.x() + innerRight));
                    extent.setY(std::max(extent.y(), w->y() + inner.y() + innerBottom));
                }
                break;
            default:
                extent.setX(std::max(extent.x(), w->x() + cw));
                extent.setY(std::max(extent.y(), w->y() + ch));
        }
    }
    // Adds what frame and borders take, which turns the extent from client size into outer size.
    const QRect client = owner ? owner->ClientRect() : container->contentsRect();
    extent += QPoint(container->width() - client.width(), container->height() - client.height());
}

void ColorToName(TColor color, bool withRGB, QString& text) {
    struct TName {
        TColor color;
        const char* name;
        int group;
        int id;
    };
    static const TName names[] = {
        {0, "Schwarz", 99, 5626},          {128, "Nussbraun", 99, 5627},
        {32768, "Grün", 99, 5628},         {32896, "Oliv", 99, 5629},
        {8388608, "Marineblau", 99, 5630}, {8388736, "Purpur", 99, 5631},
        {8421376, "Seegrün", 99, 5632},    {8421504, "Grau", 99, 5633},
        {12632256, "Silber", 99, 5634},    {255, "Rot", 99, 5635},
        {65280, "Grasgrün", 99, 5636},     {65535, "Gelb", 99, 5637},
        {16711680, "Blau", 99, 5638},      {16711935, "Pink", 99, 5639},
        {16776960, "Hellblau", 99, 5640},  {16777215, "Weiß", 99, 5641},
        {13882323, "Hellgrau", 2, 193},    {536870911, "Ohne", 5, 46116},
    };
    // The raw value must match exactly. The names hold umlauts in UTF-8, so fromLatin1 would
    // garble them.
    for (const TName& n : names)
        if (n.color == color) {
            text = TranslateText(QString::fromUtf8(n.name), n.group, n.id);
            return;
        }
    if (!withRGB) {
        text.clear();
        return;
    }
    uint8_t r, g, b;
    ColorToRGBParts(color, r, g, b);
    text = QStringLiteral("RGB(%1, %2, %3)").arg(r).arg(g).arg(b);
}

// Only the top-left corner decides, even when most of the rectangle lies on another monitor. A
// corner outside all monitors gives the first in the list, and an empty list the screen's primary
// monitor.
TMonitor MonitorOfRect(const QRect& rect) {
    const std::vector<TMonitor> monitors = Screen->Monitors();
    for (const TMonitor& m : monitors)
        if (m.BoundsRect.contains(rect.topLeft())) return m;
    return monitors.empty() ? Screen->PrimaryMonitor() : monitors.front();
}

TColor GetInactiveCaptionColor() { return ColorToRGB(clInactiveCaption); }

bool DetectXPColorScheme(int& kind) {
    kind = 0;
    return true;
}

// The result is never null; callers test Empty(). A ".bmp" wins over a ".png" of the same name,
// and a file that cannot be decoded is passed over for the next candidate.
std::unique_ptr<TBitmap> LoadBitmapResource(const QString& name) {
    auto bitmap = std::make_unique<TBitmap>();
    for (const char* ext : {".bmp", ".png", ""}) {
        const QString path = QStringLiteral(":/bitmaps/") + name + QLatin1String(ext);
        if (!QFile::exists(path)) continue;
        QImage image(path);
        if (image.isNull()) continue;
        bitmap->SetImage(image);
        break;
    }
    return bitmap;
}

void BeginBusyCursor() {
    if (gBusyCount++ == 0) Screen->SetCursor(crHourGlass);
    // Lets the new cursor appear before the long work starts. Other pending events are handled
    // here too, so event handlers can run inside this call.
    QApplication::processEvents();
}

void EndBusyCursor() {
    // An End without a Begin leaves the counter at 0. The last End sets crDefault, not the cursor
    // that stood before the first Begin.
    if (gBusyCount > 0 && --gBusyCount == 0) Screen->SetCursor(crDefault);
    QApplication::processEvents();
}

int BusyCursorCount() { return gBusyCount; }

// The list owns the graphic, and the pointer stays valid as long as the list lives. A missing name
// is not remembered, so each call for it searches the resources again.
TGraphic* TResourceGraphicList::GetGraphic(const QString& name) {
    auto it = fGraphics.find(name);
    if (it != fGraphics.end()) return it->second.get();
    std::unique_ptr<TBitmap> bitmap = LoadBitmapResource(name);
    if (bitmap->Empty()) return nullptr;
    // Taken before the move, which leaves bitmap null.
    TGraphic* g = bitmap.get();
    fGraphics[name] = std::move(bitmap);
    return g;
}

namespace {
// The widget of a control, from whichever part its caller held.
QWidget* WidgetOf(TControlRef control) {
    if (auto* w = qobject_cast<QWidget*>(const_cast<QObject*>(control.Object))) return w;
    if (auto* c = dynamic_cast<const TControl*>(control.Control)) return c->Widget();
    return nullptr;
}
}  // namespace

void WinBasicsStart() {
    SetMakeControlVisibleHook([](TControlRef control, bool focus) {
        QWidget* w = WidgetOf(control);
        return w && ShowAndFocusControl(w, focus);
    });
    // The class names come as one text, separated by commas, semicolons or line breaks.
    SetControlShownHook([](TControlRef control, const QString& classNames) {
        // Blanks separate too, so "TPanel; TEdit" gives two names; empty parts are dropped. The
        // expression is static so that it is compiled once.
        static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
        QWidget* w = WidgetOf(control);
        return w && IsControlVisibleDeep(w, classNames.split(separators, Qt::SkipEmptyParts));
    });
    // Qt answers null here when the active window belongs to another program.
    SetApplicationActiveHook([] { return QApplication::activeWindow() != nullptr; });
}
