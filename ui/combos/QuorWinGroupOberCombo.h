#pragma once
// QuorWinGroupOberCombo: the tree-list combo for choosing a surface colour. Its list is the
// surface-colour list of SurfaceColorItems for one list type; it paints a swatch or a foil
// texture beside each entry and the selection, previews the highlighted colour (foil picture,
// RAL colour with its German name, NCS colour, any other known colour), and lets the user type
// the text of entries whose kind carries one (RAL number, NCS notation, free text) with the
// kind's prefix shown before the edit. Changes of the list's switches only request a reload;
// the list is built when it is first needed or the drop-down opens.

#include <QHash>
#include <QImage>

#include "ui/combos/QuorBaseGroupListCombo.h"
#include "ui/combos/SurfaceColorItems.h"

class TQuorPanel;
class TQuorEdit;

class TQuorWinGroupOberCombo : public TQuorBaseGroupListCombo, public TSurfaceColorItems {
public:
    explicit TQuorWinGroupOberCombo(TComponent* AOwner);
    ~TQuorWinGroupOberCombo() override;

    void SetTypOberList(tTypOberList value);
    void SetAlleRal(bool value);
    void SetHersteller(const QString& value) override;
    void SetArtNummer(const tStKey& value);
    void SetShowHerstellerFarben(bool value) override;
    void SetShowHerstellerSubFarben(bool value);
    void SetOhneVorgabe(bool value);
    void SetWieProjekt(bool value);
    void SetOhneText(const QString& value);
    void SetImmer(bool value);
    void SetRoh(bool value);

    // A group entry stands for the first entry.
    void SetSelected(TTreeListItemBase* item) override;
    void SetFilterList(bool value) override;
    bool HasItemImages() const override { return true; }
    void BeginUpdate() override;
    void EndUpdate() override;
    void DropDown() override;
    void EditKeyDown(int& Key, TShiftState Shift) override;
    void Loaded() override;

    TQuorPanel* FilterPanel() const { return fCtrlFilterPanel; }
    TQuorEdit* FilterEdit() const { return fCtrlFilterEdit; }
    // The swatch of an entry in the rectangle's top-left corner; the rectangle's left moves
    // past it. Without a painter only the rectangle moves.
    void DrawColorSwatch(QPainter* c, TTreeListItemBase* item, QRect& r);
    // The preview picture of an entry (null when the entry has none) and whether it keeps the
    // picture's proportions.
    QImage PreviewImage(TTreeListItemBase* item, QSize size, bool& proportional);

protected:
    void LoadItems() override;
    void TreeDeletion(TTreeListItemBase* aItem) override;
    void TreeSetSelected(TTreeListItemBase* aItem) override;
    bool CanFilter() const override;
    bool AcceptFilterItem(TTreeListItemBase* item) const override;
    void DoNeedPreview(TTreeListItemBase* aItem, TQUORPreview* aPreview, bool& aHandled) override;
    void CreateDropDownWnd() override;
    void DoUpdateText() override;
    void Change() override;
    void paintEvent(QPaintEvent* e) override;

    void SelectColorItem(TTreeListItemBase* item) override { SelectItem(item, true); }
    void RequestColorReload() override { ReLoadNeeded(); }
    bool ColumnsMeasurable() const override { return parentWidget() != nullptr; }
    QFont MeasureFont() const override { return font(); }

private:
    // The swatch colour of an entry; false when it gets none. framed: drawn with a frame.
    bool SwatchColor(const TOberComboKeyInfo& info, TColor& color, bool& framed) const;
    const QImage* TextureSwatch(const TOberComboKeyInfo& info);
    void ReloadLater();
    bool fLoading = false;
    TQuorPanel* fCtrlFilterPanel = nullptr;
    TQuorEdit* fCtrlFilterEdit = nullptr;
    bool fFilterStripIn = false;
    // 12 x 12 texture swatches by surface GUID; a null image when the surface has no picture.
    QHash<QByteArray, QImage> fSmallImages;
};
