#pragma once
// Shared item fonts: the items root keeps one entry per distinct font description with a
// reference count, and every item holds one reference. Changing an item's font swaps its
// reference to the entry with the new description (created when missing); an entry goes with
// its last reference.

#include <QFont>
#include <QString>
#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"
#include "ui/lists/TreeListTypes.h"

struct TFontListItemData {
    bool CustomFont = false;  // false: the control's font; the other fields are not painted
    TColor Color = 0;
    QString Name;
    int Size = 0;  // points
    TFontStyles Styles;

    bool operator==(const TFontListItemData& o) const {
        return CustomFont == o.CustomFont && Color == o.Color && Size == o.Size &&
               Styles == o.Styles && Name == o.Name;
    }
};

class TFontList;

class TFontListItem : public TObject {
public:
    int RefCount = 0;
    TFontListItemData Data;
    TFontList* List = nullptr;
};

class TFontList : public TObject {
public:
    TFontList() = default;
    TFontList(const TFontList&) = delete;
    TFontList& operator=(const TFontList&) = delete;
    ~TFontList() override;

    int Count() const { return int(fItems.size()); }
    TFontListItemData GetItem(int index) const { return fItems.at(size_t(index))->Data; }
    static TFontListItemData DefaultFontData() { return {}; }

    // The entry with an equal description (created when missing), with one more reference.
    TFontListItem* NewItemByData(const TFontListItemData& value);
    // One reference less; the entry goes with its last one.
    void ReleaseItem(TFontListItem* item);

    // Each swaps aItem to the entry with that one field changed, when it differs.
    void SetItemColor(TColor color, TFontListItem*& item);
    void SetItemCustomFont(bool customFont, TFontListItem*& item);
    void SetItemName(const QString& name, TFontListItem*& item);
    void SetItemSize(int size, TFontListItem*& item);
    void SetItemStyles(TFontStyles styles, TFontListItem*& item);

    // Applies a custom description to a font and its colour; a plain one changes nothing.
    static void AssignTo(QFont& font, TColor& color, const TFontListItemData& data);
    void AssignTo(QFont& font, TColor& color, int index) const;

    // Called when an entry is created or freed.
    void SetOnChange(TNotifyEvent handler) { fOnChange = std::move(handler); }
    // Called when a description that paints differently was taken.
    const TNotifyEvent& OnVisualChange() const { return fOnVisualChange; }
    void SetOnVisualChange(TNotifyEvent handler) { fOnVisualChange = std::move(handler); }

private:
    void Swap(const TFontListItemData& changed, TFontListItem*& item, bool visual);

    std::vector<std::unique_ptr<TFontListItem>> fItems;
    TNotifyEvent fOnChange;
    TNotifyEvent fOnVisualChange;
};

// One holder's reference to a shared font entry.
struct TFontAccess {
    TFontListItem* fItem = nullptr;

    void Init(TFontList* list);
    void Done();
    bool CustomFont() const { return fItem && fItem->Data.CustomFont; }
    void SetCustomFont(bool value);
    void SetColor(TColor value);
    void SetStyles(TFontStyles value);
    void SetName(const QString& value);
    void SetSize(int value);
    const TFontListItemData& Data() const { return fItem->Data; }
    void AssignTo(QFont& font, TColor& color) const;
};
