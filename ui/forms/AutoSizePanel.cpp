/*
 * Lays out two panes around a spacer or draggable splitter, keeps the split in the autosave XML
 * and mirrors it across panels that share a sync id. UpdateAlign assigns the alignments, then
 * Resize turns the percentage into a pane size. A drag runs from the splitter's mouse handlers
 * through CanResize and ends in SplitterMoved, which works the percentage back out of the pane.
 * Resize and SplitterMoved both set fChanged, which AutoSave requires, and hand the split to the
 * group. Group state lives in two static maps, so a panel must leave its group before it is
 * destroyed.
 */
#include "ui/forms/AutoSizePanel.h"

#include <QChildEvent>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Screen.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/QuorForm.h"

namespace {

// These names are the storage format: SaveToXML writes them and ReadFromXML looks them up, so a
// renamed one no longer finds splits that are already stored.
const QString kPercent = QStringLiteral("PERCENTTL");
const QString kTopLeft = QStringLiteral("TOPLEFTPANEL");
const QString kBottomRight = QStringLiteral("BOTTOMRIGHTPANEL");
const QString kWidth = QStringLiteral("WIDTH");
const QString kHeight = QStringLiteral("HEIGHT");
const QString kVersion = QStringLiteral("version");
const QString kSyncPrefix = QStringLiteral("AUTOSIZEPANEL-");

// A plain gap between the panes.
class TSpacer : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// Leaves value untouched when the attribute is missing or no integer, so the caller's initial
// value serves as the default. Element relies on this: an element without a version counts as
// version 0.
bool ReadInt(TQuorXMLNode* node, const QString& name, int& value) {
    QString text;
    if (!node->GetAttributeExact(name, text)) return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

// A stored percentage inside (0, 100]; 0 otherwise.
double ReadPercent(TQuorXMLNode* node) {
    QString text;
    if (!node->GetAttributeExact(kPercent, text)) return 0;
    bool ok = false;
    const double p = text.trimmed().toDouble(&ok);
    return ok && p > 1e-5 && p <= 100 ? p : 0;
}

// A percentage this close to 0 means that none is set yet; Resize then derives one from the
// current pane sizes.
bool IsZero(double v) { return std::abs(v) < 1e-5; }

// State of one sync id, kept while at least one registered panel carries it. LoadedFromXML is set
// by the first panel that reads the stored split and vanishes with the entry, so a group formed
// again later reads the document anew.
struct TGroupInfo {
    bool LoadedFromXML = false;
    uint16_t NumPanels = 0;
};

// Used as a set; the mapped number is never read. The keys are plain pointers ordered by address,
// so iteration does not follow the order of registration, and the destructor has to remove its
// panel.
std::map<TQUORAutoSizePanel*, uint8_t>& Registered() {
    static std::map<TQUORAutoSizePanel*, uint8_t> panels;
    return panels;
}

std::map<QString, TGroupInfo>& Groups() {
    static std::map<QString, TGroupInfo> groups;
    return groups;
}

}  // namespace

// ---- Splitter ------------------------------------------------------------------------------

TQuorSplitter::TQuorSplitter(TComponent* owner) : TCustomControl(owner) {
    // Without a focus policy, pressing the splitter does not take the keyboard focus from the
    // control the user is working in.
    setFocusPolicy(Qt::NoFocus);
}

void TQuorSplitter::SetSplitterColourWhite(bool v) {
    fSplitterColourWhite = v;
    update();
}

void TQuorSplitter::SetRemoveSplitterLine(bool v) {
    fRemoveSplitterLine = v;
    update();
}

// Looks among the visible siblings with the same alignment for the closest one on the splitter's
// own side. For a top-aligned splitter at 200 with top-aligned controls at 0 and 100, that is the
// one at 100. Returns null without a parent, with alNone or alClient, or when no sibling fits, and
// callers must check for it.
TControl* TQuorSplitter::Neighbour() const {
    QWidget* p = Parent();
    if (!p || Align() == alNone || Align() == alClient) return nullptr;
    TControl* best = nullptr;
    for (QObject* o : p->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        TControl* c = w ? ControlOf(w) : nullptr;
        if (!c || c == this || !c->Visible() || c->Align() != Align()) continue;
        // The nearest one on the side the splitter is aligned to.
        switch (Align()) {
            case alTop:
                if (c->Top() < Top() && (!best || c->Top() > best->Top())) best = c;
                break;
            case alBottom:
                if (c->Top() > Top() && (!best || c->Top() < best->Top())) best = c;
                break;
            case alLeft:
                if (c->Left() < Left() && (!best || c->Left() > best->Left())) best = c;
                break;
            case alRight:
                if (c->Left() > Left() && (!best || c->Left() < best->Left())) best = c;
                break;
            default:
                break;
        }
    }
    return best;
}

void TQuorSplitter::ResizeNeighbourTo(int newSize) {
    TControl* n = Neighbour();
    if (!n) return;
    bool accept = true;
    if (OnCanResize) OnCanResize(this, newSize, accept);
    if (!accept) return;
    // The clamp comes after the handler because CanResize can itself produce a negative size, for
    // instance when the client area is smaller than the minimum of the opposite pane.
    newSize = std::max(0, newSize);
    if (Align() == alTop || Align() == alBottom)
        n->SetBounds(n->Left(), n->Top(), n->Width(), newSize);
    else
        n->SetBounds(n->Left(), n->Top(), newSize, n->Height());
}

void TQuorSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    TControl* n = Neighbour();
    if (button != mbLeft || !n) return;
    fDragging = true;
    // Kept in the parent's coordinates, since the splitter moves along with the pane it resizes
    // and its own coordinates would shift under the mouse during the drag.
    fDownAt = mapToParent(QPoint(x, y));
    fDownSize = (Align() == alTop || Align() == alBottom) ? n->Height() : n->Width();
}

// Each move computes the size afresh from the one at mouse down, so limits or rounding along the
// way do not add up. With a top neighbour 120 high, pressing at y 125 and moving to 145 gives 140.
// For bottom and right the sign is reversed, as moving towards the pane shrinks it: the same move
// gives 100.
void TQuorSplitter::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!fDragging) return;
    const QPoint at = mapToParent(QPoint(x, y));
    int delta = 0;
    switch (Align()) {
        case alTop:
            delta = at.y() - fDownAt.y();
            break;
        case alBottom:
            delta = fDownAt.y() - at.y();
            break;
        case alLeft:
            delta = at.x() - fDownAt.x();
            break;
        case alRight:
            delta = fDownAt.x() - at.x();
            break;
        default:
            break;
    }
    ResizeNeighbourTo(fDownSize + delta);
}

void TQuorSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    fDragging = false;
    if (OnMoved) OnMoved(this);
}

// Draws only in the flat colour styles. The line runs along the longer side through the middle, on
// a white ground; without it the splitter is filled with the panel colour and blends in. lround
// rounds halves up here, so a splitter 5 high has its line at y 3.
void TQuorSplitter::Paint() {
    TCanvas& c = Canvas();
    if (!IsFlatColorStyle()) return;
    const bool line = !fRemoveSplitterLine &&
                      (TMerovanColors::ColorStyle() == cs_2016_white || fSplitterColourWhite);
    c.Brush.Color = line ? clWhite : TMerovanColors::PanelColor();
    c.FillRect(QRect(0, 0, Width(), Height()));
    if (!line) return;
    c.Pen.Color = TMerovanColors::FrameColor();
    if (Width() >= Height()) {
        const int y = int(std::lround(Height() / 2.0));
        c.MoveTo(0, y);
        c.LineTo(Width(), y);
    } else {
        const int x = int(std::lround(Width() / 2.0));
        c.MoveTo(x, 2);
        c.LineTo(x, Height() - 2);
    }
}

// ---- Auto-size panel -----------------------------------------------------------------------

TQUORAutoSizePanel::TQUORAutoSizePanel(TComponent* owner) : TQuorCustomPanel(owner) {
    SetBevelOuter(bvNone);
    SetSplitter(false);
}

// The order matters. Child panes are deleted by the base destructor, after this class's members
// are gone, so their destroyed handlers must be disconnected first. AutoSave comes before the sync
// id is cleared because Element builds the storage name from that id. Clearing the id last takes
// the pointer out of the static map.
TQUORAutoSizePanel::~TQUORAutoSizePanel() {
    for (auto& c : fPaneWatch) QObject::disconnect(c);
    if (!fSyncID.isEmpty() || fAutosaveSettings) AutoSave();
    SetSyncID(QString());
}

// Thickness of the gap, decided in this order: 0 for a plain spacer in a flat style, an explicit
// splitter height, 5 DPI-scaled pixels for a splitter when the border width is 0 or less, and
// otherwise the border width. The layout, the percentage and the drag limits all take it from
// here, so they stay consistent.
int TQUORAutoSizePanel::GetSplitterSize() const {
    if (IsFlatColorStyle() && !fSplitter) return 0;
    if (fSplitterHeight > 0) return fSplitterHeight;
    if (fBorderWidth <= 0 && fSplitter) return ScaleDpi(5);
    return fBorderWidth;
}

// Replaces the spacer control outright. Not to be called from SplitterResize, because it deletes
// the splitter whose mouse handler is still running at that point.
void TQUORAutoSizePanel::SetSplitter(bool v) {
    if (v == fSplitter && fSpacer) return;
    fSplitter = v;
    delete fSpacer;
    if (v) {
        auto* s = new TQuorSplitter(this);
        s->OnMoved = [this](TObject*) { SplitterMoved(); };
        // The accept flag is left alone: a drag past a minimum is corrected to the nearest allowed
        // size and not refused.
        s->OnCanResize = [this](TObject*, int& n, bool&) { CanResize(n); };
        s->SetRemoveSplitterLine(fRemoveSplitterLine);
        s->SetSplitterColourWhite(fSplitterColourWhite);
        s->SetCursor(fVertical ? crVSplit : crHSplit);
        fSpacer = s;
    } else {
        fSpacer = new TSpacer(this);
    }
    // Hidden and empty until UpdateAlign finds both panes present and places it.
    fSpacer->SetVisible(false);
    fSpacer->SetParent(this);
    fSpacer->SetBounds(0, 0, 0, 0);
    UpdateAlign();
}

void TQUORAutoSizePanel::SetTopLeftPanel(TPanel* p) {
    if (p == fTopLeftPanel) return;
    // One panel cannot fill both places, so it is first taken out of the other. The two setters
    // call each other here, but only with null, which skips this step and ends the recursion.
    if (p && p == fBottomRightPanel) SetBottomRightPanel(nullptr);
    // The old pane's handler has to go before the new pane is stored; otherwise destroying the old
    // pane later would clear the pointer to the new one.
    QObject::disconnect(fPaneWatch[0]);
    fTopLeftPanel = p;
    if (p)
        fPaneWatch[0] =
            QObject::connect(p, &QObject::destroyed, this, [this] { fTopLeftPanel = nullptr; });
    // A replaced pane brings its own size, so the group's split is applied to it again before the
    // layout.
    if (!fSyncID.isEmpty()) TAutoSizePanelSync::PanelApplySettings(this);
    UpdateAlign();
}

void TQUORAutoSizePanel::SetBottomRightPanel(TPanel* p) {
    if (p == fBottomRightPanel) return;
    if (p && p == fTopLeftPanel) SetTopLeftPanel(nullptr);
    QObject::disconnect(fPaneWatch[1]);
    fBottomRightPanel = p;
    if (p)
        fPaneWatch[1] =
            QObject::connect(p, &QObject::destroyed, this, [this] { fBottomRightPanel = nullptr; });
    if (!fSyncID.isEmpty()) TAutoSizePanelSync::PanelApplySettings(this);
    UpdateAlign();
}

// The child may already be partly destroyed when this event arrives, so its address is compared as
// a plain QObject and nothing is called on it.
void TQUORAutoSizePanel::childEvent(QChildEvent* e) {
    TQuorCustomPanel::childEvent(e);
    if (e->type() != QEvent::ChildRemoved) return;
    // A pane taken off the panel is no pane any more.
    if (e->child() == static_cast<QObject*>(fTopLeftPanel)) fTopLeftPanel = nullptr;
    if (e->child() == static_cast<QObject*>(fBottomRightPanel)) fBottomRightPanel = nullptr;
}

void TQUORAutoSizePanel::SetVertical(bool v) {
    if (v == fVertical) return;
    fVertical = v;
    if (fSpacer) fSpacer->SetCursor(v ? crVSplit : crHSplit);
    UpdateAlign();
}

void TQUORAutoSizePanel::SetFixed(TPanelFixed v) {
    if (v == fFixed) return;
    fFixed = v;
    UpdateAlign();
}

// Resize sets the percentage to 50 while this is on. Turning it off does not restore an earlier
// percentage.
void TQUORAutoSizePanel::SetAutoSameSize(bool v) {
    fAutoSameSize = v;
    Resize();
}

// The exact comparison also ends the round trip within a sync group: when a partner sends back the
// very value this panel gave it, nothing more happens.
void TQUORAutoSizePanel::SetProzentTL(double v) {
    if (v == fProzentTL) return;
    fProzentTL = v;
    Resize();
}

// The minimum acts on splitter drags, through CanResize; the percentage layout in Resize does not
// consult it.
void TQUORAutoSizePanel::SetMinTopLeft(int v) {
    fMinHeightTopLeft = v;
    Resize();
}

void TQUORAutoSizePanel::SetMinBottomRight(int v) {
    fMinHeightBottomRight = v;
    Resize();
}

void TQUORAutoSizePanel::SetBorderWidth(int v) {
    fBorderWidth = v;
    Realign();
}

// Index order is top, bottom, left, right, as ClientRect reads it, and index must be 0 to 3. A
// value of 0 or less makes that edge use the common border width.
void TQUORAutoSizePanel::SetEdgeBorder(int index, int v) {
    fBorderWidthEdge[index] = v;
    Realign();
}

void TQUORAutoSizePanel::SetNoBorder(bool v) {
    fNoBorder = v;
    Realign();
}

void TQUORAutoSizePanel::SetSplitterHeight(int v) {
    fSplitterHeight = v;
    UpdateAlign();
}

// The panel keeps its own copy because the spacer may not be a splitter now; SetSplitter hands the
// value to one created later.
void TQUORAutoSizePanel::SetRemoveSplitterLine(bool v) {
    fRemoveSplitterLine = v;
    if (auto* s = dynamic_cast<TQuorSplitter*>(fSpacer)) s->SetRemoveSplitterLine(v);
}

void TQUORAutoSizePanel::SetSplitterColourWhite(bool v) {
    fSplitterColourWhite = v;
    if (auto* s = dynamic_cast<TQuorSplitter*>(fSpacer)) s->SetSplitterColourWhite(v);
}

TPanel* TQUORAutoSizePanel::FixedPanel() const {
    if (fFixed == pfTopLeft) return fTopLeftPanel;
    if (fFixed == pfBottomRight) return fBottomRightPanel;
    return nullptr;
}

// The area left for the panes after the border. A panel directly inside another one of this class
// gets no inset of its own, so nested borders do not add up. Otherwise each edge whose frame flag
// is set (1 top, 8 bottom, 4 left, 2 right) moves inwards by its own width or the common one.
// NoBorder resets just the top and left edges to 0; right and bottom stay as the base class gives
// them.
QRect TQUORAutoSizePanel::ClientRect() const {
    QRect r = TQuorCustomPanel::ClientRect();
    if (fOrigCr || dynamic_cast<TQUORAutoSizePanel*>(parentWidget())) return r;
    if (fNoBorder) {
        r.setTop(0);
        r.setLeft(0);
        return r;
    }
    const auto edge = [this](int i) {
        return fBorderWidthEdge[i] > 0 ? fBorderWidthEdge[i] : fBorderWidth;
    };
    const uint8_t flags = FrameFlags();
    if (flags & 1) r.setTop(r.top() + edge(0));
    if (flags & 8) r.setBottom(r.bottom() - edge(1));
    if (flags & 4) r.setLeft(r.left() + edge(2));
    if (flags & 2) r.setRight(r.right() - edge(3));
    return r;
}

// Aligns one pane to an edge and lets the other fill the rest. The edge pane is the bottom/right
// one when that is fixed, and the top/left one otherwise. A single pane fills the whole client
// area and the spacer is hidden. To be called after any change of panes, orientation, fixed side
// or splitter thickness.
void TQUORAutoSizePanel::UpdateAlign() {
    if (!fSpacer) return;
    TPanel* tl = fTopLeftPanel;
    TPanel* br = fBottomRightPanel;
    if (fFixed == pfBottomRight) {
        if (br) br->SetAlign(tl ? (fVertical ? alBottom : alRight) : alClient);
        if (tl) tl->SetAlign(alClient);
    } else {
        if (tl) tl->SetAlign(br ? (fVertical ? alTop : alLeft) : alClient);
        if (br) br->SetAlign(alClient);
    }
    if (tl && br) {
        const int s = GetSplitterSize();
        // The spacer is unaligned and moved just past the inner edge of the edge pane before it is
        // aligned to the same side. That puts it between the panes and on the side where Neighbour
        // searches, so a drag finds the right pane.
        fSpacer->SetAlign(alNone);
        if (fVertical) {
            if (fFixed == pfBottomRight)
                fSpacer->SetBounds(0, br->Top() - 2, Width(), 1);
            else
                fSpacer->SetBounds(0, tl->Top() + tl->Height() + 1, Width(), 1);
            fSpacer->SetAlign(fFixed == pfBottomRight ? alBottom : alTop);
            fSpacer->SetHeight(s);
        } else {
            if (fFixed == pfBottomRight)
                fSpacer->SetBounds(br->Left() - 2, 0, 1, Height());
            else
                fSpacer->SetBounds(tl->Left() + tl->Width() + 1, 0, 1, Height());
            fSpacer->SetAlign(fFixed == pfBottomRight ? alRight : alLeft);
            fSpacer->SetWidth(s);
        }
        fSpacer->SetVisible(true);
    } else {
        fSpacer->SetVisible(false);
        fSpacer->SetAlign(alNone);
        fSpacer->SetBounds(0, 0, 0, 0);
    }
    Realign();
    Resize();
}

// Sets the top/left pane to its share of the client size less the splitter: 305 pixels with a
// 5-pixel splitter at 40 percent give 120. The other pane follows through its client alignment.
// Without auto same size, a layout with a fixed pane returns early, since the alignments alone
// handle it.
void TQUORAutoSizePanel::Resize() {
    TQuorCustomPanel::Resize();
    if (fInResize || !fTopLeftPanel || !fBottomRightPanel) return;
    if (!fAutoSameSize && fFixed != pfNone) return;
    // Changing the pane can lead back into Resize; the flag stops that, and TReset clears it on
    // every way out, including the early return below.
    fInResize = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{fInResize};
    const int s = GetSplitterSize();
    const int client = ClientSize();
    const int tl = PaneSize(fTopLeftPanel, fVertical), br = PaneSize(fBottomRightPanel, fVertical);
    if (fAutoSameSize) {
        fProzentTL = 50;
    } else if (IsZero(fProzentTL) || fProzentTL > 97) {
        if (client - tl - br == s)
            fProzentTL = client > 0 ? double(tl - s) / client * 100 : 0;
        else if (s + tl + br > 0)
            fProzentTL = double(tl) / (s + tl + br) * 100;
    }
    // The nudge keeps a size that a drag stored from being cut a pixel short by rounding.
    const int size = int(std::trunc((client - s) * fProzentTL / 100 + 1e-6));
    // An unchanged pane neither marks the split as changed nor notifies the group, which also
    // keeps synced panels from triggering each other without end.
    if (size == tl) return;
    if (fVertical)
        fTopLeftPanel->SetHeight(size);
    else
        fTopLeftPanel->SetWidth(size);
    fChanged = true;
    if (!fSyncID.isEmpty()) TAutoSizePanelSync::PanelChanged(this);
}

// Corrects a proposed drag size to the minimums. newSize belongs to the pane on the splitter's
// aligned side; the other pane gets what remains. With client size 300, splitter 5 and a top/left
// minimum of 10, dragging a bottom pane to 290 would leave 5, so it becomes 300 - 10 - 5 = 285. If
// both minimums are violated, the top/left one wins.
void TQUORAutoSizePanel::CanResize(int& newSize) {
    auto* splitter = dynamic_cast<TQuorSplitter*>(fSpacer);
    if (!splitter) return;
    const TAlign a = splitter->Align();
    bool ofTopLeft;
    if (a == alTop || a == alLeft)
        ofTopLeft = true;
    else if (a == alBottom || a == alRight)
        ofTopLeft = false;
    else
        return;
    const int s = GetSplitterSize();
    const int client = ClientSize();
    const int other = client - s - newSize;
    const int tlSize = ofTopLeft ? newSize : other;
    const int brSize = ofTopLeft ? other : newSize;
    if (fMinHeightTopLeft > 0 && fTopLeftPanel && tlSize <= fMinHeightTopLeft)
        newSize = ofTopLeft ? fMinHeightTopLeft : client - fMinHeightTopLeft - s;
    else if (fMinHeightBottomRight >= 1 && fBottomRightPanel && brSize <= fMinHeightBottomRight)
        newSize = ofTopLeft ? client - fMinHeightBottomRight - s : fMinHeightBottomRight;
}

// Runs on each release of the left button over the splitter. It turns the reached pane size into
// the percentage, so 120 of 305 pixels with a 5-pixel splitter become 40, and Resize gives 120
// again.
void TQUORAutoSizePanel::SplitterMoved() {
    const int s = GetSplitterSize();
    if (fTopLeftPanel && fSpacer) {
        // Puts the spacer back behind the start of the top/left pane if it has ended up in front
        // of it, since Neighbour needs that order.
        if (fVertical && fSpacer->Top() < fTopLeftPanel->Top())
            fSpacer->SetTop(fTopLeftPanel->Top() + 1);
        if (!fVertical && fSpacer->Left() < fTopLeftPanel->Left())
            fSpacer->SetLeft(fTopLeftPanel->Left() + 1);
    }
    if (SplitterResize) SplitterResize(fSpacer);
    fChanged = true;
    if (fTopLeftPanel) {
        // A hand-set split ends the equal split; otherwise the next Resize would return to 50
        // percent.
        fAutoSameSize = false;
        const int client = ClientSize();
        // The inverse of the layout's share of the client size less the splitter, so that
        // the pane comes back at the size it was dragged to.
        if (client > s)
            fProzentTL = double(PaneSize(fTopLeftPanel, fVertical)) / (client - s) * 100;
    }
    update();
    if (!fSyncID.isEmpty()) TAutoSizePanelSync::PanelChanged(this);
}

void TQUORAutoSizePanel::Paint(TCanvas& canvas) {
    // While set, ClientRect returns the rectangle without the border insets, so painting that asks
    // for the client area covers the border as well.
    fOrigCr = true;
    TQuorCustomPanel::Paint(canvas);
    fOrigCr = false;
}

// ---- Stored split --------------------------------------------------------------------------

TQuorXMLNode* TQUORAutoSizePanel::Element(TQuorXMLNode* root, bool create, bool& outdated) {
    outdated = false;
    if (!root) return nullptr;
    // Synced panels share one element directly below the root, independent of any form, so the
    // form's version check further down does not apply to them.
    if (!fSyncID.isEmpty()) {
        const QString name = kSyncPrefix + fSyncID;
        return create ? root->GetElementByTagNameorCreate(name) : root->GetElementByTagName(name);
    }
    // Other panels are stored under their owner's name, or that of the enclosing window when there
    // is no owner. Both names are needed; without them the split is neither stored nor read.
    TComponent* component = Owner();
    if (!component)
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (w->isWindow()) {
                component = ControlOf(w);
                break;
            }
    if (!component || component->Name().isEmpty() || Name().isEmpty()) return nullptr;
    TQuorXMLNode* owner = create ? root->GetElementByTagNameorCreate(component->Name())
                                 : root->GetElementByTagName(component->Name());
    if (!owner) return nullptr;
    if (auto* form = dynamic_cast<TQuorSizedForm*>(component)) {
        if (create) {
            owner->SetIntAttribute(kVersion, form->AutoSaveVersion());
        } else {
            // A split stored under a lower version than the form now declares is ignored, so
            // raising AutoSaveVersion discards old layouts.
            int stored = 0;
            ReadInt(owner, kVersion, stored);
            if (stored < form->AutoSaveVersion()) {
                outdated = true;
                return nullptr;
            }
        }
    }
    return create ? owner->GetElementByTagNameorCreate(Name()) : owner->GetElementByTagName(Name());
}

void TQUORAutoSizePanel::SaveToXML(TQuorXMLNode* root) {
    try {
        bool outdated = false;
        TQuorXMLNode* e = Element(root, true, outdated);
        if (!e) return;
        e->SetDoubAttribute(kPercent, fAutoSameSize ? 50.0 : fProzentTL);
        const std::pair<const QString*, TPanel*> panes[] = {{&kTopLeft, fTopLeftPanel},
                                                            {&kBottomRight, fBottomRightPanel}};
        for (const auto& [tag, pane] : panes) {
            // A missing pane is skipped, and sizes stored for it earlier stay in the document.
            if (!pane) continue;
            TQuorXMLNode* n = e->GetElementByTagNameorCreate(*tag);
            n->SetIntAttribute(kWidth, pane->Width());
            n->SetIntAttribute(kHeight, pane->Height());
        }
    } catch (const std::exception& ex) {
        // A sync id or name that is no XML name: the split is not kept.
        SendLogLine(
            QStringLiteral("Aufteilung von \"%1\" nicht gespeichert: %2")
                .arg(fSyncID.isEmpty() ? Name() : kSyncPrefix + fSyncID, ExceptionMessage(ex)),
            1);
    }
}

bool TQUORAutoSizePanel::ReadFromXML(TQuorXMLNode* root) {
    TQuorXMLNode* e = nullptr;
    try {
        bool outdated = false;
        e = Element(root, false, outdated);
    } catch (const std::exception&) {
        e = nullptr;
    }
    if (!e) return false;
    // Asked only once the element exists, because the question itself marks the group as loaded.
    // Later panels of the group get their split from a partner instead.
    if (!fSyncID.isEmpty() && !TAutoSizePanelSync::NeedLoadFromXML(this)) return false;
    const double p = ReadPercent(e);
    // With no fixed pane a stored percentage is enough and the pane sizes are not read. The result
    // is still false, as it reports pane sizes only. The layout is not redone here; Loaded calls
    // UpdateAlign afterwards.
    if (fFixed == pfNone && !IsZero(p)) {
        fProzentTL = p;
        fAutoSameSize = std::abs(p - 50) < 1e-5;
        return false;
    }
    // Applies a stored pane size; answers the size used for the split, 0 when none is usable.
    const auto apply = [](TQuorXMLNode* n, TPanel* pane) {
        int w = 0, h = 0;
        const bool haveW = ReadInt(n, kWidth, w), haveH = ReadInt(n, kHeight, h);
        const TAlign a = pane->Align();
        // The 20-pixel floor holds for the split below too.
        if (haveH && h > 0 && h < Screen->Height()) {
            h = std::max(h, 20);
            if (a == alTop || a == alBottom) pane->SetHeight(h);
        } else {
            h = 0;
        }
        if (haveW && w > 0 && w < Screen->Width()) {
            w = std::max(w, 20);
            if (a == alLeft || a == alRight) pane->SetWidth(w);
        } else {
            w = 0;
        }
        return std::pair<int, int>(w, h);
    };
    bool result = false;
    if (fTopLeftPanel) {
        TQuorXMLNode* n = e->GetElementByTagName(kTopLeft);
        if (!n) return false;
        const auto tl = apply(n, fTopLeftPanel);
        result = true;
        if (fBottomRightPanel) {
            TQuorXMLNode* m = e->GetElementByTagName(kBottomRight);
            if (!m) return true;
            const auto br = apply(m, fBottomRightPanel);
            // Heights for panes above each other, widths for panes side by side.
            const int a = fVertical ? tl.second : tl.first;
            const int b = fVertical ? br.second : br.first;
            // Reached without a fixed pane only when no percentage was stored. The split is then
            // rebuilt from both sizes: 100 and 195 with a 5-pixel splitter give 100 / 300, about
            // 33.3 percent.
            if (a > 0 && b > 0 && fFixed == pfNone) {
                fProzentTL = double(a) / (GetSplitterSize() + b + a) * 100;
                if (ClientSize() >= a + b) {
                    if (fVertical) {
                        fTopLeftPanel->SetHeight(a);
                        fBottomRightPanel->SetHeight(b);
                    } else {
                        fTopLeftPanel->SetWidth(a);
                        fBottomRightPanel->SetWidth(b);
                    }
                }
            }
        }
    }
    if (fVertical || !IsRightToLeftForm(this)) UpdateAlign();
    return result;
}

// When no pane sizes are read, fChanged becomes true, so the current split is written at the next
// AutoSave. A missing document ends the same way, as Element accepts a null root.
void TQUORAutoSizePanel::AutoLoad() {
    TAutosaveXml* xml = GetAutosaveXml();
    fChanged = !ReadFromXML(xml ? xml->DocumentNode() : nullptr);
}

void TQUORAutoSizePanel::AutoSave() {
    if (!fChanged) return;
    TAutosaveXml* xml = GetAutosaveXml();
    // fChanged stays set when there is no document, so a later call can still store the split.
    if (!xml) return;
    SaveToXML(xml->DocumentNode());
    fChanged = false;
}

void TQUORAutoSizePanel::SetAutosaveSettings(bool v) {
    fAutosaveSettings = v;
    if (v) AutoLoad();
}

void TQUORAutoSizePanel::Loaded() {
    TQuorCustomPanel::Loaded();
    // Read once only, and not if SetAutosaveSettings has already done it; a second read would
    // overwrite a split changed since.
    if (!FLoadedCalled && !fAutosaveSettings) AutoLoad();
    FLoadedCalled = true;
    UpdateAlign();
}

// PanelUnregister finds the group by the panel's current id, so it must run before the id changes,
// and PanelRegister after it. An empty id means no group.
void TQUORAutoSizePanel::SetSyncID(const QString& id) {
    if (id == fSyncID) return;
    if (!fSyncID.isEmpty()) TAutoSizePanelSync::PanelUnregister(this);
    fSyncID = id;
    if (!id.isEmpty()) TAutoSizePanelSync::PanelRegister(this);
}

// ---- Sync groups ---------------------------------------------------------------------------

bool TAutoSizePanelSync::IsRegistered(const TQUORAutoSizePanel* panel) {
    return Registered().count(const_cast<TQUORAutoSizePanel*>(panel)) != 0;
}

int TAutoSizePanelSync::GroupSize(const QString& syncId) {
    auto it = Groups().find(syncId);
    return it == Groups().end() ? 0 : it->second.NumPanels;
}

// With several candidates the lowest address decides, which is enough because members of a group
// are kept at the same split.
TQUORAutoSizePanel* TAutoSizePanelSync::Partner(const TQUORAutoSizePanel* panel) {
    for (const auto& [p, unused] : Registered())
        if (p != panel && p->fSyncID == panel->fSyncID) return p;
    return nullptr;
}

// A newcomer takes over the split of a panel already in the group, never the reverse. Registering
// twice has no effect, so NumPanels matches the registered panels of that id.
void TAutoSizePanelSync::PanelRegister(TQUORAutoSizePanel* panel) {
    if (IsRegistered(panel)) return;
    TGroupInfo& group = Groups()[panel->fSyncID];
    ++group.NumPanels;
    if (TQUORAutoSizePanel* partner = Partner(panel)) ApplySettings(partner, panel, -1, -1);
    Registered()[panel] = 1;
}

// The last panel to leave removes the group entry and with it the loaded mark.
void TAutoSizePanelSync::PanelUnregister(TQUORAutoSizePanel* panel) {
    if (!IsRegistered(panel)) return;
    auto it = Groups().find(panel->fSyncID);
    if (it != Groups().end()) {
        if (it->second.NumPanels < 2)
            Groups().erase(it);
        else
            --it->second.NumPanels;
    }
    Registered().erase(panel);
}

void TAutoSizePanelSync::PanelApplySettings(TQUORAutoSizePanel* panel) {
    if (TQUORAutoSizePanel* partner = Partner(panel)) ApplySettings(partner, panel, -1, -1);
}

// Yields either a percentage or a fixed size, with the other at -1. Both stay -1 when the fixed
// pane is not assigned, and callers then transfer nothing.
void TAutoSizePanelSync::GetSizeInfo(const TQUORAutoSizePanel* from, double& percent,
                                     int& fixedSize) {
    percent = -1;
    fixedSize = -1;
    if (from->UsesPercent()) {
        percent = from->fProzentTL;
        return;
    }
    if (const TPanel* pane = from->FixedPanel())
        fixedSize = TQUORAutoSizePanel::PaneSize(pane, from->fVertical);
}

// With both values at -1 they are fetched from the source panel. A percentage is not converted to
// a fixed size or back: panels working in different modes leave each other alone. A fixed size is
// applied along the target's own orientation, so a height of 200 becomes a width of 200 in a
// side-by-side panel.
void TAutoSizePanelSync::ApplySettings(const TQUORAutoSizePanel* from, TQUORAutoSizePanel* to,
                                       double percent, int fixedSize) {
    if (percent < 0 && fixedSize < 0) GetSizeInfo(from, percent, fixedSize);
    const bool isPercent = percent > -1 + 1e-5;
    if (!isPercent && fixedSize < 0) return;
    if (to->UsesPercent() != isPercent) return;
    if (isPercent) {
        to->SetProzentTL(percent);
    } else if (TPanel* pane = to->FixedPanel()) {
        if (to->fVertical)
            pane->SetHeight(fixedSize);
        else
            pane->SetWidth(fixedSize);
    }
}

// Reads the split once and lists the partners before changing any. Applying it runs their Resize,
// which can call back into this class, and neither the values nor the iteration over the map
// should depend on what happens there.
void TAutoSizePanelSync::PanelChanged(TQUORAutoSizePanel* panel) {
    double percent;
    int fixedSize;
    GetSizeInfo(panel, percent, fixedSize);
    if (percent <= -1 + 1e-5 && fixedSize < 0) return;
    std::vector<TQUORAutoSizePanel*> others;
    for (const auto& [p, unused] : Registered())
        if (p != panel && p->fSyncID == panel->fSyncID) others.push_back(p);
    for (TQUORAutoSizePanel* p : others) ApplySettings(panel, p, percent, fixedSize);
}

// Not a pure query: the first call for a registered group answers true and sets the mark, and
// later calls answer false. An id without a group entry gets true and leaves no mark.
bool TAutoSizePanelSync::NeedLoadFromXML(TQUORAutoSizePanel* panel) {
    auto it = Groups().find(panel->fSyncID);
    if (it == Groups().end()) return true;
    if (it->second.LoadedFromXML) return false;
    it->second.LoadedFromXML = true;
    return true;
}
