/*
 * Implements tabbed pages, a progress bar, a painted status bar and a header on top of Qt widgets.
 * A sheet and its page control point at each other, and joining or leaving goes through
 * TTabSheet::SetPageControl, which keeps both sides in step. The tab bar is only a view: it is
 * rebuilt from the page list after changes. The header likewise keeps its sections itself and lets
 * Qt read them through a model. In both, a flag marks changes made by the code, so that the
 * signals Qt raises for them are not taken for the user's.
 */
#include "platform/vcl/ComCtrls.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {}

// Leaves the page control first, so that its page list does not keep a pointer to a destroyed
// sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetCaption(const QString& caption) {
    fCaption = caption;
    if (fPageControl) fPageControl->UpdateTabs();
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == fPageControl) return;
    if (fPageControl) fPageControl->RemovePage(this);
    // Must be set before InsertPage, which may activate the page: SetActivePage refuses a page
    // that does not point back at the control.
    fPageControl = pageControl;
    if (pageControl) pageControl->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool value) {
    fTabVisible = value;
    if (fPageControl) fPageControl->UpdateTabs();
}

int TTabSheet::PageIndex() const {
    if (!fPageControl) return -1;
    const auto& pages = fPageControl->fPages;
    // Counts pages with hidden tabs too, so this can differ from the tab's place in the bar.
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner), fTabs(new QTabBar(this)) {
    fTabs->setDrawBase(true);
    fTabs->setExpanding(false);
    QObject::connect(fTabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilding the bar also changes its current tab; those signals are ignored, and so is
        // -1, which means no tab is left.
        if (fUpdatingTabs || tab < 0) return;
        // The page comes from the tab's data because positions differ once a tab is hidden: of
        // three pages with the second hidden, the third is tab 1 but page 2.
        auto* page = static_cast<TTabSheet*>(fTabs->tabData(tab).value<void*>());
        if (page == fActivePage) return;
        SetActivePage(page);
        // OnChange is called from here and not from SetActivePage, so a page set by the program
        // does not raise it.
        if (OnChange) CallHandler([this] { OnChange(this); });
    });
}

TPageControl::~TPageControl() {
    // Pages still parented here go with the widget; they must not call back.
    for (TTabSheet* page : fPages) page->fPageControl = nullptr;
    fPages.clear();
}

void TPageControl::InsertPage(TTabSheet* page) {
    fPages.push_back(page);
    page->SetParent(this);
    // A page starts hidden; SetActivePage shows the one that is active. The first page inserted
    // becomes active at once.
    page->SetVisible(false);
    UpdateTabs();
    if (!fActivePage) SetActivePage(page);
    PlacePages();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(fPages.begin(), fPages.end(), page);
    if (it == fPages.end()) return;
    const size_t index = size_t(it - fPages.begin());
    fPages.erase(it);
    if (fActivePage == page) {
        // Cleared first, so that SetActivePage has no old page to hide: the one leaving may be in
        // its destructor.
        fActivePage = nullptr;
        // The page that moved into the gap takes over, or the last one if there was none after it:
        // removing index 2 of 3 leaves two pages and picks min(2, 1) = 1.
        if (!fPages.empty()) SetActivePage(fPages[std::min(index, fPages.size() - 1)]);
    }
    UpdateTabs();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Null is accepted and leaves no page active; a page of another control is ignored.
    if (page && page->fPageControl != this) return;
    if (page == fActivePage) return;
    TTabSheet* old = fActivePage;
    fActivePage = page;
    if (page) {
        page->SetBounds(ClientRect().x(), ClientRect().y(), ClientRect().width(),
                        ClientRect().height());
        page->SetVisible(true);
    }
    if (old) old->SetVisible(false);
    UpdateTabs();
}

int TPageControl::ActivePageIndex() const { return fActivePage ? fActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range clears the active page.
    SetActivePage(index >= 0 && index < PageCount() ? fPages[size_t(index)] : nullptr);
}

QRect TPageControl::ClientRect() const {
    const int top = fTabs->sizeHint().height();
    // The pages get what lies below the tabs; a control lower than its tab row gives height 0, not
    // a negative one.
    return QRect(0, top, width(), std::max(0, height() - top));
}

void TPageControl::UpdateTabs() {
    // Removing and adding tabs moves the bar's current tab, which would otherwise look like a
    // user's choice and switch pages midway.
    fUpdatingTabs = true;
    while (fTabs->count() > 0) fTabs->removeTab(0);
    for (TTabSheet* page : fPages) {
        if (!page->fTabVisible) continue;
        const int tab = fTabs->addTab(page->fCaption);
        fTabs->setTabData(tab, QVariant::fromValue(static_cast<void*>(page)));
        if (page == fActivePage) fTabs->setCurrentIndex(tab);
    }
    fTabs->setGeometry(0, 0, width(), fTabs->sizeHint().height());
    fUpdatingTabs = false;
}

void TPageControl::PlacePages() {
    fTabs->setGeometry(0, 0, width(), fTabs->sizeHint().height());
    const QRect r = ClientRect();
    // Hidden pages are sized along with the active one.
    for (TTabSheet* page : fPages) page->SetBounds(r.x(), r.y(), r.width(), r.height());
}

void TPageControl::resizeEvent(QResizeEvent* e) {
    TWinControl::resizeEvent(e);
    PlacePages();
}

void TTabSheet::GetTextProperties(TTextProperties& list) {
    TWinControl::GetTextProperties(list);
    list.push_back(TTextProperty::Text(
        QStringLiteral("Caption"), [this] { return Caption(); },
        [this](const QString& v) { SetCaption(v); }));
}

TProgressBar::TProgressBar(TComponent* owner) : TVclWidget<QProgressBar>(owner) {
    setTextVisible(false);
    setRange(0, 100);
}

// Out-of-range values are pulled to the nearest end: with the range 0 to 100, 150 becomes 100.
void TProgressBar::SetPosition(int v) { setValue(std::clamp(v, minimum(), maximum())); }

void TProgressBar::SetMarquee(bool on) {
    // A second call with true would otherwise save the marquee's own maximum of 0 and lose the
    // real one.
    if (on == fMarquee) return;
    fMarquee = on;
    if (on) {
        fSavedMax = maximum();
        // An empty range from 0 to 0 is how QProgressBar is told to show a busy indicator.
        setRange(0, 0);
    } else {
        setRange(0, fSavedMax);
    }
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
    SetAlign(alBottom);
    SetHeight(19);
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount()) return;
    fPanels[size_t(index)].Text = text;
    update();
}

void TStatusBar::SetPanelWidth(int index, int width) {
    // An unchanged width returns early and saves a repaint.
    if (index < 0 || index >= PanelCount() || fPanels[size_t(index)].Width == width) return;
    fPanels[size_t(index)].Width = std::max(0, width);
    update();
}

void TStatusBar::Paint() {
    TCanvas& c = Canvas();
    c.Brush.Color = Color();
    c.FillRect(QRect(0, 0, Width(), Height()));
    c.Pen.Color = clBtnShadow;
    c.MoveTo(0, 0);
    c.LineTo(Width(), 0);
    // Right to left the panels run from the right edge and their texts read from the right.
    const bool mirrored = UseRightToLeftAlignment();
    const QFont font = c.Font.ToQFont();
    const int textTop = (Height() - c.TextHeight(QStringLiteral("0"))) / 2;
    int x = 0;
    for (size_t i = 0; i < fPanels.size(); ++i) {
        const TPanel& p = fPanels[i];
        // A text stays inside its panel (the last one reaches to the bar's end), cut short
        // with an ellipsis.
        const int right = i + 1 == fPanels.size() ? std::max(x + p.Width, Width()) : x + p.Width;
        const QString text =
            QFontMetrics(font).elidedText(p.Text, Qt::ElideMiddle, std::max(0, right - x - 8));
        // Mirroring swaps the edges about the bar's width: the panel from 0 to 100 in a bar of 300
        // is drawn from 200 to 300.
        const int from = mirrored ? Width() - right : x, to = mirrored ? Width() - x : right;
        const QRect cell(from + 1, 1, std::max(0, to - from - 2), Height() - 2);
        if (mirrored) {
            QPainter& painter = c.Painter();
            // Clip, font and layout direction are set on the shared painter, so they are put back
            // before the next panel.
            painter.save();
            painter.setClipRect(cell, Qt::IntersectClip);
            painter.setFont(font);
            painter.setPen(ColorToQColor(c.Font.Color));
            painter.setLayoutDirection(Qt::RightToLeft);
            // AlignAbsolute keeps the text at the right edge; without it Qt would swap left and
            // right under a right-to-left direction. The 4 pixels taken off the width are the
            // margin there.
            painter.drawText(QRect(from, textTop, to - from - 4, cell.height()),
                             Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine,
                             text);
            painter.restore();
        } else {
            c.Brush.Style = bsClear;
            c.TextRect(cell, x + 4, textTop, text);
        }
        x += p.Width;
        // The separator stands at the panel's own width, as x has already moved on. Mirrored, a
        // first panel of 100 in a bar of 300 gets its line at 199.
        c.MoveTo(mirrored ? Width() - x - 1 : x, 2);
        c.LineTo(mirrored ? Width() - x - 1 : x, Height() - 2);
    }
}

// ---- Header control ----------------------------------------------------------------------------
// The header view takes its sections from a model: this one has columns and no rows.
class THeaderControl::TModel : public QAbstractTableModel {
public:
    // The control is the model's Qt parent and so frees it.
    explicit TModel(THeaderControl* owner) : QAbstractTableModel(owner), fOwner(owner) {}
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& parent) const override {
        // A table has no children, so a valid parent has no columns.
        return parent.isValid() ? 0 : fOwner->SectionCount();
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= fOwner->SectionCount())
            return {};
        const THeaderSection& s = fOwner->fSections[size_t(section)];
        if (role == Qt::DisplayRole) return s.Text;
        if (role == Qt::TextAlignmentRole) return int(s.Alignment | Qt::AlignVCenter);
        return {};
    }
    // The change must run between the two calls, since the view rereads the section count when the
    // reset ends.
    void Reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    void TextsChanged() {
        // With no sections the last index would be -1, which is no valid range.
        if (fOwner->SectionCount() > 0)
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, fOwner->SectionCount() - 1);
    }

private:
    THeaderControl* fOwner;
};

THeaderControl::THeaderControl(TComponent* owner)
    : TVclWidget<QHeaderView>(owner, Qt::Horizontal), fModel(new TModel(this)) {
    setModel(fModel);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    // Lets a section be as narrow as its stored width asks, without the style's minimum raising
    // it.
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Past this check the resize came from the user, so the new width is stored before the
        // handler hears of it.
        if (fSetting || section < 0 || section >= SectionCount()) return;
        fSections[size_t(section)].Width = size;
        if (OnSectionResize) CallHandler([&] { OnSectionResize(this, section); });
    });
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnSectionClick && section >= 0 && section < SectionCount())
            CallHandler([&] { OnSectionClick(this, section); });
    });
}

THeaderControl::~THeaderControl() {
    // The handlers are dropped before the members and the Qt base are destroyed, so nothing raised
    // from then on calls out.
    OnSectionClick = nullptr;
    OnSectionResize = nullptr;
    OnDrawSection = nullptr;
}

// An index out of range throws std::out_of_range, while the setters ignore one.
THeaderSection THeaderControl::Section(int index) const { return fSections.at(size_t(index)); }

void THeaderControl::SetSections(const std::vector<THeaderSection>& sections) {
    // Stays set until the widths are applied, so that resizing here neither overwrites the new
    // widths nor calls OnSectionResize.
    fSetting = true;
    // Another number of sections needs a model reset; with the same number it is enough to
    // announce the new texts.
    if (sections.size() != fSections.size())
        fModel->Reset([&] { fSections = sections; });
    else {
        fSections = sections;
        fModel->TextsChanged();
    }
    for (int i = 0; i < SectionCount(); ++i) ApplyWidth(i);
    fSetting = false;
    viewport()->update();
}

void THeaderControl::SetSectionWidth(int index, int width) {
    if (index < 0 || index >= SectionCount()) return;
    fSections[size_t(index)].Width = width;
    fSetting = true;
    ApplyWidth(index);
    fSetting = false;
}

// Called with fSetting on, since resizeSection emits the same signal as a drag by the user.
void THeaderControl::ApplyWidth(int index) {
    const int w = fSections[size_t(index)].Width;
    // A width of 0 or less hides the section, and a later positive one shows it again.
    setSectionHidden(index, w <= 0);
    if (w > 0 && sectionSize(index) != w) resizeSection(index, w);
}

void THeaderControl::GetTextProperties(TTextProperties& list) {
    TVclWidget<QHeaderView>::GetTextProperties(list);
    list.push_back(TTextProperty::Collection(
        QStringLiteral("SECTIONS"), QStringLiteral("TEXT"),
        [this] {
            QStringList texts;
            for (const THeaderSection& s : fSections) texts << s.Text;
            return texts;
        },
        [this](const QStringList& texts) {
            // The number of sections stays as it is: a shorter list changes the first ones, and
            // surplus texts are ignored.
            for (int i = 0; i < SectionCount() && i < texts.size(); ++i)
                fSections[size_t(i)].Text = texts[i];
            fModel->TextsChanged();
        }));
}

void THeaderControl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex < 0 || logicalIndex >= SectionCount()) return;
    if (!fSections[size_t(logicalIndex)].OwnerDraw) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // An owner-drawn section without a handler is left unpainted.
    if (!OnDrawSection) return;
    // Qt declares this method const, while the handler takes a sender it may change.
    auto* self = const_cast<THeaderControl*>(this);
    painter->save();
    CallHandler(
        [&] { OnDrawSection(self, logicalIndex, *painter, rect, fPressed == logicalIndex); });
    painter->restore();
}

void THeaderControl::mousePressEvent(QMouseEvent* e) {
    // Set before the base class acts, so that a repaint already sees the pressed section; a press
    // beside the sections gives -1.
    if (e->button() == Qt::LeftButton) fPressed = logicalIndexAt(e->position().toPoint());
    QHeaderView::mousePressEvent(e);
    viewport()->update();
}

void THeaderControl::mouseReleaseEvent(QMouseEvent* e) {
    QHeaderView::mouseReleaseEvent(e);
    // Cleared after the base class, which emits the click during the release.
    fPressed = -1;
    viewport()->update();
}
