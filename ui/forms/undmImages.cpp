/*
 * Paints image lists from a fixed table of names, sizes and counts and hands them out by name,
 * screen resolution, colour style or background brightness. The constructor draws each list once
 * as a horizontal strip, and the choosing methods build or pick a name and look it up without
 * regard to case. The instance, the cut combo-button bitmaps and the resource graphics sit in
 * function-local statics filled on first request. DmImagesEnd empties them, so pointers handed out
 * earlier are dead after it, while a later request builds everything anew.
 */
#include "ui/forms/undmImages.h"

#include <QPainter>
#include <algorithm>

#include "foundation/Basics.h"
#include "platform/gfx/GraphicTools.h"
#include "platform/vcl/Screen.h"
#include "ui/forms/winbasics.h"

// DmImagesEnd deletes whatever a slot holds, so a list stored here must come from new and have no
// other owner.
TImageList* GlobalImageLists[5] = {};

namespace {

// Width and height measure one picture, not the strip: 16 by 16 with a count of 6 gives a strip of
// 96 by 16.
struct TListSpec {
    const char* name;
    int width, height, count;
    bool transparent;
};

// The names are lookup keys. ComboButtons assembles its names from parts, so a renamed or removed
// row makes that lookup return null. Names starting with "OtherIcons" also get the panel pictures.
const TListSpec kLists[] = {
    {"ArticleWarnings", 16, 16, 6, true},
    {"NavigatorIcons", 24, 24, 7, true},
    {"InfoButtonImages", 20, 20, 4, true},
    {"filesrcObjSmall", 16, 16, 7, true},
    {"ComboButtons96dpiNormal", 15, 17, 9, true},
    {"ComboButtons96dpiSmall", 12, 11, 9, false},
    {"ComboButtons120dpiNormal", 19, 22, 9, true},
    {"ComboButtons120dpiSmall", 16, 15, 9, false},
    {"OtherIcons16x16", 16, 16, 4, true},
    {"OtherIcons96dpi24x24", 24, 24, 25, true},
    {"NavigatorIconsSmall", 13, 13, 8, true},
    {"ComboButtons144dpiSmall", 19, 19, 9, false},
    {"ComboButtons144dpiNormal", 24, 28, 9, true},
    {"OtherIcons120dpi24x24", 30, 30, 25, true},
    {"OtherIcons144dpi24x24", 36, 36, 25, true},
    {"TuerbeschListIcons", 13, 13, 2, true},
    {"ilAnschlUmlauf", 140, 140, 5, false},
    {"ilViewStyles", 16, 16, 5, true},
    {"FileSrcObjLarge", 80, 80, 7, true},
    {"ilViewStyleSelected", 24, 24, 5, true},
    {"NavigatorIconsSmallDisabled", 13, 13, 8, true},
    {"FeedbackButtonIcons", 24, 24, 6, true},
    {"ComboButtons96DpiSmallOffice2016", 12, 11, 9, false},
    {"ComboButtons120DpiSmallOffice2016", 16, 15, 9, false},
    {"ComboButtons144DpiSmallOffice2016", 19, 19, 9, false},
    {"ComboButtons96DpiNormalOffice2016", 15, 17, 9, true},
    {"ComboButtons120DpiNormalOffice2016", 19, 22, 9, true},
    {"ComboButtons144DpiNormalOffice2016", 24, 28, 9, true},
    {"ArticleWarningsDarkBackground", 16, 16, 4, true},
    {"HardwareTreeListIcons", 13, 13, 8, true},
    {"WingsFittingIcons", 16, 16, 6, true},
    {"UiBasicIcons20x20", 32, 32, 34, true},
};

// One strip of count pictures: each a framed square with its number's share of a hue, on a
// transparent ground where the list draws transparently.
// The panels' pictures among the other icons: 0 and 2 open a minimized panel (pointing
// down), 1 and 3 minimize it, 2 and 3 marked; 18 opens its configuration.
bool DrawPanelIcon(QPainter& p, const QRect& cell, int index) {
    const int w = cell.width(), h = cell.height();
    // Odd indexes point up, and 2 and 3 take the orange colour. The return value tells Strip
    // whether the cell is already painted.
    if (index < 4) {
        const bool up = index == 1 || index == 3;
        const bool marked = index >= 2;
        // In a 24 by 24 cell at the origin the triangle spans x 6 to 17 and y 9 to 15, with its
        // tip at x 11.
        const int x0 = cell.left() + w / 4, x1 = cell.left() + w - w / 4 - 1;
        const int y0 = cell.top() + h * 3 / 8, y1 = cell.top() + h - h * 3 / 8;
        const QPoint down[] = {{x0, y0}, {(x0 + x1) / 2, y1}, {x1, y0}};
        const QPoint upward[] = {{x0, y1}, {(x0 + x1) / 2, y0}, {x1, y1}};
        const QColor colour = marked ? QColor(0xD0, 0x60, 0x00) : QColor(0x30, 0x30, 0x30);
        p.setPen(colour);
        p.setBrush(colour);
        p.drawPolygon(up ? upward : down, 3);
        return true;
    }
    // Reached in the lists of 25 pictures; the 16 by 16 list ends at index 3.
    if (index == 18) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x30));
        // Three square dots with gaps as wide as a dot: a 24-pixel cell has dots of 3 pixels
        // starting at x 5, 11 and 17. The minimum of 2 keeps them visible in small cells.
        const int d = std::max(2, w / 8), y = cell.top() + (h - d) / 2;
        for (int k = -1; k <= 1; ++k) p.drawRect(cell.left() + w / 2 - d / 2 + k * 2 * d, y, d, d);
        return true;
    }
    return false;
}

QImage Strip(const TListSpec& spec) {
    QImage strip(spec.width * spec.count, spec.height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the fill is needed for both kinds of ground.
    strip.fill(spec.transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter p(&strip);
    const bool otherIcons = QByteArray(spec.name).startsWith("OtherIcons");
    for (int i = 0; i < spec.count; ++i) {
        const QRect cell(i * spec.width, 0, spec.width, spec.height);
        if (otherIcons && DrawPanelIcon(p, cell, i)) continue;
        // Hues are spread evenly round the colour circle: with 6 pictures they are 60 degrees
        // apart.
        const QColor hue = QColor::fromHsv((i * 360 / spec.count) % 360, 160, 200);
        // Pen and brush are set for each square because DrawPanelIcon leaves its own in the
        // painter.
        p.setPen(hue.darker(150));
        p.setBrush(hue);
        // The one-pixel pen draws past the rectangle's right and bottom edge, so taking off 2
        // there leaves the same one-pixel border as on the left and top.
        p.drawRect(cell.adjusted(1, 1, -2, -2));
    }
    return strip;
}

// Returned by reference so that GetDmImages can fill the pointer and DmImagesEnd can reset it.
std::unique_ptr<TdmImages>& Instance() {
    static std::unique_ptr<TdmImages> instance;
    return instance;
}

std::map<QString, std::unique_ptr<TBitmap>>& Cache() {
    static std::map<QString, std::unique_ptr<TBitmap>> cache;
    return cache;
}

std::unique_ptr<TResourceGraphicList>& Resources() {
    static std::unique_ptr<TResourceGraphicList> list;
    return list;
}

}  // namespace

TdmImages::TdmImages() {
    SetName(QStringLiteral("dmImages"));
    SetTag(kTag);
    for (const TListSpec& spec : kLists) {
        // The data module is passed as owner; fLists keeps plain pointers in table order.
        auto* list = new TImageList(this, spec.width, spec.height);
        list->SetName(QString::fromLatin1(spec.name));
        list->AddImage(Strip(spec));
        fLists.push_back(list);
    }
}

TdmImages::~TdmImages() = default;

TImageList* TdmImages::List(const QString& name) const {
    for (TImageList* list : fLists)
        if (list->Name().compare(name, Qt::CaseInsensitive) == 0) return list;
    return nullptr;
}

// A small button at 192 ppi in an Office style asks for "ComboButtons144dpiSmallOffice2016". The
// table has a row for each of the twelve combinations.
TImageList* TdmImages::ComboButtons(bool small) const {
    const int ppi = Screen->PixelsPerInch();
    const char* dpi = ppi == 120 ? "120" : (ppi == 144 || ppi == 192) ? "144" : "96";
    const bool office = IsOffice2016ColorStyle();
    // The Office lists spell "Dpi", the plain ones "dpi"; names compare without case.
    return List(QStringLiteral("ComboButtons%1dpi%2%3")
                    .arg(QLatin1String(dpi),
                         small ? QStringLiteral("Small") : QStringLiteral("Normal"),
                         office ? QStringLiteral("Office2016") : QString()));
}

TImageList* TdmImages::OtherIcons24x24() const {
    const int ppi = Screen->PixelsPerInch();
    if (ppi == 120) return List(QStringLiteral("OtherIcons120dpi24x24"));
    if (ppi == 144) return List(QStringLiteral("OtherIcons144dpi24x24"));
    return List(QStringLiteral("OtherIcons96dpi24x24"));
}

// A brightness of exactly 126 counts as dark. The dark list has 4 pictures against 6 in the light
// one, so indexes 4 and 5 exist just for light backgrounds.
TImageList* TdmImages::GetArticleWarnings(TColor background) const {
    return TGraphicTools::GetColorBrightness(background) > 126
               ? List(QStringLiteral("ArticleWarnings"))
               : List(QStringLiteral("ArticleWarningsDarkBackground"));
}

TdmImages* GetDmImages() {
    if (!Instance()) Instance() = std::make_unique<TdmImages>();
    return Instance().get();
}

TBitmap* GetComboButtonBitmap(bool small, int index) {
    const QString key =
        (small ? QStringLiteral("Small_") : QStringLiteral("Big_")) + QString::number(index);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    auto bitmap = std::make_unique<TBitmap>();
    GetDmImages()->ComboButtons(small)->GetBitmap(index, *bitmap);
    // The map holds pointers, so a returned bitmap keeps its address while further entries are
    // added.
    return (cache[key] = std::move(bitmap)).get();
}

TResourceGraphicList* DmImagesResourceGraphics() {
    if (!Resources()) Resources() = std::make_unique<TResourceGraphicList>();
    return Resources().get();
}

void DmImagesEnd() {
    Resources().reset();
    Cache().clear();
    Instance().reset();
    // Taking each slot by reference lets the loop null it, so a second call deletes nothing twice.
    for (TImageList*& slot : GlobalImageLists) {
        delete slot;
        slot = nullptr;
    }
}
