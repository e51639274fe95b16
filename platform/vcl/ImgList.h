#pragma once
// ImgList: a list of equally sized images, drawn by index, greyed when disabled.

#include <QImage>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/vcl/Classes.h"

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return int(fImages.size()); }

    // Adds the bitmap, cut into images of the list's width when wider; the mask's black
    // pixels show, the others are transparent. Answers the index of the first one, -1 for an
    // empty bitmap.
    int Add(const TBitmap& image, const TBitmap* mask = nullptr);
    // As Add, with the colour transparent.
    int AddMasked(const TBitmap& image, TColor maskColor);
    int AddImage(const QImage& image);
    void Replace(int index, const TBitmap& image, const TBitmap* mask = nullptr);
    void Delete(int index);
    void Clear() { fImages.clear(); }
    // Draws the image; a disabled one greyed. An index outside the list draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;
    // The image with its transparency; a null image for an index outside the list.
    QImage Image(int index) const;
    void GetBitmap(int index, TBitmap& bitmap) const;

    TNotifyEvent OnChange;

private:
    std::vector<QImage> Cut(const QImage& image) const;
    void Changed();
    int fWidth;
    int fHeight;
    std::vector<QImage> fImages;
};
