/*
 * Keeps images of one size and draws them by index. Additions become ARGB first, with transparency
 * from a mask, a colour or their own alpha, and are then cut into cells; Add and AddMasked meet in
 * AddImage for this. Changed reports to OnChange after the list was altered.
 */
#include "platform/vcl/ImgList.h"

#include <QPainter>

// Both sides are at least 1, as Cut divides by the width.
TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), fWidth(std::max(1, width)), fHeight(std::max(1, height)) {}

void TImageList::SetSize(int width, int height) {
    fWidth = std::max(1, width);
    fHeight = std::max(1, height);
    fImages.clear();
    Changed();
}

std::vector<QImage> TImageList::Cut(const QImage& image) const {
    std::vector<QImage> parts;
    if (image.isNull()) return parts;
    // With a width of 16, a 40 pixel wide image gives two cells and its last 8 columns are
    // dropped; a 10 pixel wide one gives a single cell, transparent on the right.
    const int count = std::max(1, image.width() / fWidth);
    for (int i = 0; i < count; ++i) {
        QImage part(fWidth, fHeight, QImage::Format_ARGB32);
        part.fill(Qt::transparent);
        QPainter p(&part);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, image, i * fWidth, 0, std::min(fWidth, image.width()), fHeight);
        p.end();
        parts.push_back(part);
    }
    return parts;
}

int TImageList::AddImage(const QImage& image) {
    std::vector<QImage> parts = Cut(image.convertToFormat(QImage::Format_ARGB32));
    if (parts.empty()) return -1;
    const int first = Count();
    fImages.insert(fImages.end(), parts.begin(), parts.end());
    Changed();
    return first;
}

namespace {
QImage Masked(const TBitmap& image, const TBitmap* mask) {
    QImage argb = image.ToImage().convertToFormat(QImage::Format_ARGB32);
    if (!mask) return argb;
    const QImage& m = mask->Image();
    // Image pixels outside a smaller mask stay as they are. The comparison leaves out the alpha
    // byte, so opaque black counts as black.
    for (int y = 0; y < argb.height() && y < m.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width() && x < m.width(); ++x)
            if ((m.pixel(x, y) & 0xFFFFFF) != 0) line[x] = 0;
    }
    return argb;
}
}  // namespace

int TImageList::Add(const TBitmap& image, const TBitmap* mask) {
    return AddImage(Masked(image, mask));
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    return AddImage(MakeColorTransparent(image.Image(), maskColor));
}

void TImageList::Replace(int index, const TBitmap& image, const TBitmap* mask) {
    if (index < 0 || index >= Count()) throw EListError(QStringLiteral("Invalid ImageList Index"));
    // Only the first cell of a wider bitmap is used; an empty bitmap leaves the old image in
    // place.
    std::vector<QImage> parts = Cut(Masked(image, mask));
    if (parts.empty()) return;
    fImages[size_t(index)] = parts.front();
    Changed();
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) throw EListError(QStringLiteral("Invalid ImageList Index"));
    // Later images move down by one index.
    fImages.erase(fImages.begin() + index);
    Changed();
}

QImage TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return QImage();
    return fImages[size_t(index)];
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    QImage img = Image(index);
    if (img.isNull()) return;
    if (!enabled) {
        // Greyed: the brightness of each pixel, lightened, its transparency kept.
        for (int row = 0; row < img.height(); ++row) {
            // scanLine detaches the local copy from the shared pixels, so the list's own image
            // keeps its colours.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(row));
            for (int col = 0; col < img.width(); ++col) {
                // Maps 0..255 to 128..255: black becomes 128, 100 becomes 178 and white stays 255.
                const int g = 128 + qGray(line[col]) / 2;
                line[col] = qRgba(g, g, g, qAlpha(line[col]));
            }
        }
    }
    canvas.DrawImage(QRect(x, y, fWidth, fHeight), img);
}

void TImageList::GetBitmap(int index, TBitmap& bitmap) const {
    const QImage img = Image(index);
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetImage(img);
}

void TImageList::Changed() {
    if (OnChange) OnChange(this);
}
