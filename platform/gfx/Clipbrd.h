#pragma once
// The Windows clipboard formats over the platform's clipboard (QClipboard). A format's data is
// the bytes its global memory held: CF_DIB and CF_BITMAP a packed device-independent bitmap (a
// BITMAPINFOHEADER, its masks and colour table, the rows bottom-up). Pictures that other
// programs put on the clipboard are offered in that form, and a bitmap put there here is also
// offered to them as a picture. Palettes are not carried (a DIB holds its own colour table).
// On the UI thread only, like QClipboard.

#include <QByteArray>
#include <QImage>
#include <cstdint>

using TClipboardFormat = uint16_t;
using HPALETTE = uintptr_t;

constexpr TClipboardFormat CF_BITMAP = 2;
constexpr TClipboardFormat CF_DIB = 8;
constexpr TClipboardFormat CF_PALETTE = 9;

// Empties the clipboard and puts data on it under format (EmptyClipboard, SetClipboardData).
void SetClipboardData(TClipboardFormat format, const QByteArray& data);
// The data of format; empty when the clipboard holds none.
QByteArray GetClipboardData(TClipboardFormat format);
bool IsClipboardFormatAvailable(TClipboardFormat format);

// A packed DIB of the image (32 bits a pixel with alpha, else 24); empty for a null image.
QByteArray ImageToPackedDib(const QImage& image);
// The image of a packed DIB; null when its header, sizes (at most 16384 pixels a side) or rows
// do not hold together.
QImage PackedDibToImage(const QByteArray& dib);
