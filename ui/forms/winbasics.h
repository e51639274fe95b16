#pragma once
// winbasics: routines the forms, panels, combos and edits share: bringing windows forward,
// walking and testing controls, showing a hidden control, measuring text, the extent of a
// container's content, colour names, the monitor of a rectangle, the busy cursor, and named
// resource graphics.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "platform/gfx/GraphicTools.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Screen.h"

// The direction of a value exchange between an input control and a caller's variable.
enum tUpdateDir { ud_get, ud_set, ud_clear };

// Raises, shows and activates the window; answers whether it is the active window now.
bool ForceForegroundWindow(QWidget* window);
// Brings the application's active (or main) window forward.
void BringApplicationToFront();
// True when the character behind the caption's first "&" is the key (without regard to case).
bool IsCaptionHotkey(const QString& caption, QChar key);

using TControlProc = std::function<void(QWidget* control, void* data)>;
// Calls proc with the control, then walks its children (windowed ones with their own
// children); a walk whose number of children changed on the way is made again.
void ForEachControl(QWidget* control, const TControlProc& proc, void* data = nullptr);

// A control that is one page of a container of pages (a framework notebook page) shows itself
// on request; its container says which of its children are pages.
class IQuorPage {
public:
    static constexpr const char* kGuid = "{6EC5E734-C486-446C-B0EB-30686D023C8F}";
    virtual ~IQuorPage() = default;
    virtual void ShowPage() = 0;
};
class IQuorPageContainer {
public:
    static constexpr const char* kGuid = "{57B37EF3-F082-44EF-B6CD-DF28F3A1ED0A}";
    virtual ~IQuorPageContainer() = default;
};

// Brings a hidden control into view by walking up its parents: the first tab sheet found
// becomes its page control's active page, a page (IQuorPage) shows itself; the walk stops
// there or at the form. With focus the control is focused when it can be. Answers whether it
// has the focus or is (inside) the active control of its form.
bool ShowAndFocusControl(QWidget* control, bool focus);
// Visible with all its parents; a hidden control of one of the class names counts as visible.
bool IsControlVisibleDeep(QWidget* control, const QStringList& classNames = {});
bool IsControlEnabledDeep(QWidget* control);
bool IsControlOnForm(QWidget* control);
// The container is one of the control's parents (not the control itself).
bool IsControlInside(QWidget* control, QWidget* container);

// The size of the text in the font (the control font when none) within the width: word wrap
// unless oneLine, tabs expanded. An empty text gives 0 x 0.
void CalcTextSize(const QString& text, int width, const TFont* font, QSize& size, bool oneLine);

// The extent of the visible children (messages 2030 and 2031 may report more), the summed
// width of right-aligned and height of bottom-aligned children.
void GetContentExtent(QWidget* container, QPoint& extent, int& rightWidth, int& bottomHeight);

// A name for the colours of the table, translated; "RGB(r, g, b)" for others with withRGB,
// else empty.
void ColorToName(TColor color, bool withRGB, QString& text);
// The first monitor whose bounds hold the rectangle's top-left corner, else the first.
TMonitor MonitorOfRect(const QRect& rect);
TColor GetInactiveCaptionColor();
// Always True without a kind on the systems the program runs on.
bool DetectXPColorScheme(int& kind);
// A new bitmap of the program's bitmap resource of that name, empty when there is none.
std::unique_ptr<TBitmap> LoadBitmapResource(const QString& name);

// The hourglass while any caller is busy: the first Begin shows it, the last End restores it.
void BeginBusyCursor();
void EndBusyCursor();
int BusyCursorCount();
// Begin at construction, End when it goes, also when an exception passes.
class TBusyCursorScope {
public:
    TBusyCursorScope() { BeginBusyCursor(); }
    ~TBusyCursorScope() { EndBusyCursor(); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;
};

// A list of named graphics.
class TGraphicList : public TComponent {
public:
    explicit TGraphicList(TComponent* owner = nullptr) : TComponent(owner) {}
    virtual TGraphic* GetGraphic(const QString& name) = 0;
};

// The program's bitmap resources by name, loaded once and kept.
class TResourceGraphicList : public TGraphicList {
public:
    explicit TResourceGraphicList(TComponent* owner = nullptr) : TGraphicList(owner) {}
    // The cached graphic, else the resource loaded, else none.
    TGraphic* GetGraphic(const QString& name) override;

private:
    std::map<QString, std::unique_ptr<TGraphic>> fGraphics;
};

// The program's control font on the control's font (SYMBOL and Wingdings kept).
void SubstituteComponentFont(TControl* control);

// The module start: the foundation's hooks that make a control visible (ShowAndFocusControl),
// tell whether one is shown (IsControlVisibleDeep) and whether one of the program's windows
// is the active one.
void WinBasicsStart();
