/*
 * Keeps one counted entry per distinct font description and moves holders between entries when a
 * field changes. A setter copies the holder's description, edits one field in the copy and hands
 * it to Swap, which drops the old reference, takes one on the matching entry and writes the new
 * pointer back into the holder. TFontAccess reaches the list through its entry's List pointer, so
 * Init has to come before its setters.
 */
#include "ui/lists/FontList.h"

#include <algorithm>

TFontList::~TFontList() = default;

TFontListItem* TFontList::NewItemByData(const TFontListItemData& value) {
    for (auto& e : fItems) {
        if (e->Data == value) {
            ++e->RefCount;
            return e.get();
        }
    }
    auto entry = std::make_unique<TFontListItem>();
    entry->Data = value;
    entry->List = this;
    TFontListItem* result = entry.get();
    fItems.push_back(std::move(entry));
    if (fOnChange) fOnChange(this);
    ++result->RefCount;
    return result;
}

void TFontList::ReleaseItem(TFontListItem* item) {
    if (!item) return;
    // Going from 2 to 1 keeps the entry; going from 1 to 0 erases it below, which destroys the
    // object because fItems owns it.
    if (--item->RefCount > 0) return;
    auto it = std::find_if(fItems.begin(), fItems.end(),
                           [item](const auto& e) { return e.get() == item; });
    if (it == fItems.end()) return;
    fItems.erase(it);
    if (fOnChange) fOnChange(this);
}

// The release may free the entry, so changed must be a copy and not a reference into item->Data. A
// sole holder moving to a new description triggers fOnChange twice: once for the freed entry, once
// for the created one.
void TFontList::Swap(const TFontListItemData& changed, TFontListItem*& item, bool visual) {
    ReleaseItem(item);
    item = NewItemByData(changed);
    if (visual && fOnVisualChange) fOnVisualChange(this);
}

void TFontList::SetItemColor(TColor color, TFontListItem*& item) {
    if (item->Data.Color == color) return;
    TFontListItemData d = item->Data;
    d.Color = color;
    Swap(d, item, d.CustomFont);
}

void TFontList::SetItemCustomFont(bool customFont, TFontListItem*& item) {
    if (item->Data.CustomFont == customFont) return;
    TFontListItemData d = item->Data;
    d.CustomFont = customFont;
    // Visual in both directions, since the flag decides whether the other fields are painted.
    Swap(d, item, true);
}

void TFontList::SetItemName(const QString& name, TFontListItem*& item) {
    if (item->Data.Name == name) return;
    TFontListItemData d = item->Data;
    d.Name = name;
    Swap(d, item, d.CustomFont);
}

void TFontList::SetItemSize(int size, TFontListItem*& item) {
    if (item->Data.Size == size) return;
    TFontListItemData d = item->Data;
    d.Size = size;
    Swap(d, item, d.CustomFont);
}

void TFontList::SetItemStyles(TFontStyles styles, TFontListItem*& item) {
    if (item->Data.Styles == styles) return;
    TFontListItemData d = item->Data;
    d.Styles = styles;
    Swap(d, item, d.CustomFont);
}

void TFontList::AssignTo(QFont& font, TColor& color, const TFontListItemData& data) {
    if (!data.CustomFont) return;
    // Size 0, like an empty name or clNone, keeps the caller's value. Styles have no such unset
    // value: an empty set clears bold and the rest.
    if (data.Size > 0) font.setPointSize(data.Size);
    font.setBold(data.Styles.Contains(TFontStyle::fsBold));
    font.setItalic(data.Styles.Contains(TFontStyle::fsItalic));
    font.setUnderline(data.Styles.Contains(TFontStyle::fsUnderline));
    font.setStrikeOut(data.Styles.Contains(TFontStyle::fsStrikeOut));
    if (!data.Name.isEmpty()) font.setFamily(data.Name);
    if (data.Color != clNone) color = data.Color;
}

void TFontList::AssignTo(QFont& font, TColor& color, int index) const {
    AssignTo(font, color, fItems.at(size_t(index))->Data);
}

void TFontAccess::Init(TFontList* list) {
    fItem = list->NewItemByData(TFontList::DefaultFontData());
}

void TFontAccess::Done() {
    if (fItem) fItem->List->ReleaseItem(fItem);
    fItem = nullptr;
}

void TFontAccess::SetCustomFont(bool value) { fItem->List->SetItemCustomFont(value, fItem); }
void TFontAccess::SetColor(TColor value) { fItem->List->SetItemColor(value, fItem); }
void TFontAccess::SetStyles(TFontStyles value) { fItem->List->SetItemStyles(value, fItem); }
void TFontAccess::SetName(const QString& value) { fItem->List->SetItemName(value, fItem); }
void TFontAccess::SetSize(int value) { fItem->List->SetItemSize(value, fItem); }

void TFontAccess::AssignTo(QFont& font, TColor& color) const {
    if (fItem) TFontList::AssignTo(font, color, fItem->Data);
}
