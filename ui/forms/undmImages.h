#pragma once
// undmImages: the framework's small pictures as image lists in several sizes (one per screen
// resolution of 96, 120 and 144 dpi; the combo buttons also for the Office 2016 styles).
// Callers ask for the list that fits the screen and colour style, or for one combo-button
// bitmap, cut out once and kept. The pictures are strips of our own drawn at start; only the
// names, sizes and counts are fixed.

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "platform/vcl/ImgList.h"

class TResourceGraphicList;

class TdmImages : public TComponent {
public:
    TdmImages();
    ~TdmImages() override;
    // The list of that name, or none.
    TImageList* List(const QString& name) const;
    const std::vector<TImageList*>& Lists() const { return fLists; }

    // By colour style (Office 2016 or not), pixels per inch (120; 144 and 192; else 96) and
    // size.
    TImageList* ComboButtons(bool small) const;
    // 120 and 144 dpi have their own; every other resolution (192 too) takes the 96 dpi list.
    TImageList* OtherIcons24x24() const;
    // The warnings for a light background (brightness above 126), else the dark ones.
    TImageList* GetArticleWarnings(TColor background) const;

    static constexpr int kTag = 9382;

private:
    std::vector<TImageList*> fLists;
};

// The module's instance, made on first use.
TdmImages* GetDmImages();
// The combo-button image cut into a bitmap and cached under "Small_<n>" / "Big_<n>"; the cache
// owns it. The key holds neither resolution nor style: the first one cut stays for the run.
TBitmap* GetComboButtonBitmap(bool small, int index);
// The module's resource graphics.
TResourceGraphicList* DmImagesResourceGraphics();
// Module end: the resource list, the cache, the data module, in this order.
void DmImagesEnd();

// Five process-wide image-list slots, empty; nothing fills them.
extern TImageList* GlobalImageLists[5];
