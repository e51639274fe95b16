#pragma once
// AutoSizePanel: a panel that splits its client area between two caller-supplied panes, one
// above the other or side by side, separated by a spacer or a draggable splitter. The split is
// a percentage of the client size for the top/left pane, or a fixed size of one pane; it is
// remembered in the autosave document and kept equal across every panel (on any form) that
// carries the same sync id.

#include <functional>
#include <map>

#include "ui/forms/QuorPanel.h"

class TQuorXMLNode;

// A splitter that resizes the neighbour it is aligned against, as the class library's does.
// The moved event fires once on every release of the mouse.
class TQuorSplitter : public TCustomControl {
public:
    explicit TQuorSplitter(TComponent* owner);
    bool SplitterColourWhite() const { return fSplitterColourWhite; }
    void SetSplitterColourWhite(bool v);
    bool RemoveSplitterLine() const { return fRemoveSplitterLine; }
    void SetRemoveSplitterLine(bool v);
    // The sibling the splitter resizes: the one aligned to the same side just before it.
    TControl* Neighbour() const;
    // Sets the neighbour's size (height for top and bottom, width for left and right) as a
    // drag would, after the can-resize check.
    void ResizeNeighbourTo(int newSize);

    // The proposed size may be changed; accept False refuses it.
    std::function<void(TObject* sender, int& newSize, bool& accept)> OnCanResize;
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool fSplitterColourWhite = false;
    bool fRemoveSplitterLine = false;
    bool fDragging = false;
    QPoint fDownAt;
    int fDownSize = 0;
};

enum TPanelFixed { pfNone, pfTopLeft, pfBottomRight };

class TQUORAutoSizePanel : public TQuorCustomPanel {
public:
    explicit TQUORAutoSizePanel(TComponent* owner);
    ~TQUORAutoSizePanel() override;

    TPanel* TopLeftPanel() const { return fTopLeftPanel; }
    TPanel* BottomRightPanel() const { return fBottomRightPanel; }
    void SetTopLeftPanel(TPanel* p);
    void SetBottomRightPanel(TPanel* p);
    bool Vertical() const { return fVertical; }
    void SetVertical(bool v);
    TPanelFixed Fixed() const { return fFixed; }
    void SetFixed(TPanelFixed v);
    bool AutoSameSize() const { return fAutoSameSize; }
    void SetAutoSameSize(bool v);
    double ProzentTL() const { return fProzentTL; }
    // Re-lays out when the value differs.
    void SetProzentTL(double v);
    bool Splitter() const { return fSplitter; }
    void SetSplitter(bool v);
    TControl* Spacer() const { return fSpacer; }
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int v);
    int BorderWidthTop() const { return fBorderWidthEdge[0]; }
    int BorderWidthBottom() const { return fBorderWidthEdge[1]; }
    int BorderWidthLeft() const { return fBorderWidthEdge[2]; }
    int BorderWidthRight() const { return fBorderWidthEdge[3]; }
    void SetBorderWidthTop(int v) { SetEdgeBorder(0, v); }
    void SetBorderWidthBottom(int v) { SetEdgeBorder(1, v); }
    void SetBorderWidthLeft(int v) { SetEdgeBorder(2, v); }
    void SetBorderWidthRight(int v) { SetEdgeBorder(3, v); }
    bool NoBorder() const { return fNoBorder; }
    void SetNoBorder(bool v);
    int SplitterHeight() const { return fSplitterHeight; }
    void SetSplitterHeight(int v);
    int MinHeightTopLeft() const { return fMinHeightTopLeft; }
    int MinHeightBottomRight() const { return fMinHeightBottomRight; }
    void SetMinHeightTopLeft(int v) { fMinHeightTopLeft = v; }
    void SetMinHeightBottomRight(int v) { fMinHeightBottomRight = v; }
    void SetMinTopLeft(int v);
    void SetMinBottomRight(int v);
    bool AutosaveSettings() const { return fAutosaveSettings; }
    // On (outside a form designer) reads the stored split at once.
    void SetAutosaveSettings(bool v);
    bool Changed() const { return fChanged; }
    QString SyncID() const { return fSyncID; }
    // Joins the sync group of that id (leaves the old one).
    void SetSyncID(const QString& id);
    bool RemoveSplitterLine() const { return fRemoveSplitterLine; }
    void SetRemoveSplitterLine(bool v);
    bool SplitterColourWhite() const { return fSplitterColourWhite; }
    void SetSplitterColourWhite(bool v);
    TNotifyEvent SplitterResize;

    virtual int GetSplitterSize() const;
    virtual void UpdateAlign();
    void ResizeNeeded() { Resize(); }
    // Uses the percentage (no pane, or auto same size) rather than a fixed pane.
    bool UsesPercent() const { return fFixed == pfNone || fAutoSameSize; }
    // The pane that keeps its size.
    TPanel* FixedPanel() const;

    void AutoLoad();
    void AutoSave();
    // True when pane sizes were read.
    bool ReadFromXML(TQuorXMLNode* root);
    void SaveToXML(TQuorXMLNode* root);
    QRect ClientRect() const override;
    void Loaded() override;

protected:
    void Resize() override;
    void Paint(TCanvas& canvas) override;
    void childEvent(QChildEvent* e) override;

private:
    friend class TAutoSizePanelSync;
    void SetEdgeBorder(int index, int v);
    void CanResize(int& newSize);
    void SplitterMoved();
    // The element of the panel; created when asked to (and allowed by its name).
    TQuorXMLNode* Element(TQuorXMLNode* root, bool create, bool& outdated);
    int ClientSize() const { return fVertical ? ClientHeight() : ClientWidth(); }
    static int PaneSize(const TPanel* p, bool vertical) {
        return vertical ? p->Height() : p->Width();
    }

    bool InDataValid = false;
    double fProzentTL = 0;
    bool fVertical = false;
    TPanel* fTopLeftPanel = nullptr;
    TPanel* fBottomRightPanel = nullptr;
    QMetaObject::Connection fPaneWatch[2];
    bool fOrigCr = false;
    TPanelFixed fFixed = pfNone;
    int fBorderWidth = 5;
    bool fAutoSameSize = false;
    bool fSplitter = true;
    TControl* fSpacer = nullptr;
    int fBorderWidthEdge[4] = {0, 0, 0, 0};
    bool fNoBorder = false;
    bool fChanged = false;
    int fSplitterHeight = 0;
    int fMinHeightTopLeft = 10, fMinHeightBottomRight = 10;
    bool fAutosaveSettings = false;
    bool FLoadedCalled = false;
    bool fRemoveSplitterLine = false, fSplitterColourWhite = false;
    QString fSyncID;
    bool fInResize = false;
};

// Keeps the split of the panels with the same sync id equal. A percentage or fixed size of -1
// means that no value is given.
class TAutoSizePanelSync {
public:
    TAutoSizePanelSync() = delete;
    static void PanelRegister(TQUORAutoSizePanel* panel);
    static void PanelUnregister(TQUORAutoSizePanel* panel);
    static void PanelApplySettings(TQUORAutoSizePanel* panel);
    static void PanelChanged(TQUORAutoSizePanel* panel);
    // Only the first panel of a group reads the autosave document.
    static bool NeedLoadFromXML(TQUORAutoSizePanel* panel);
    static void GetSizeInfo(const TQUORAutoSizePanel* from, double& percent, int& fixedSize);
    static void ApplySettings(const TQUORAutoSizePanel* from, TQUORAutoSizePanel* to,
                              double percent, int fixedSize);
    // The first other registered panel of the same group.
    static TQUORAutoSizePanel* Partner(const TQUORAutoSizePanel* panel);
    static int GroupSize(const QString& syncId);
    static bool IsRegistered(const TQUORAutoSizePanel* panel);
};
