#pragma once
// Pictures kept as file bytes in drawings (area pictures, textures): the size check made before
// any decoder runs, and the graphic of a picture kind.

#include <QByteArray>
#include <QImage>
#include <memory>

#include "platform/gfx/Graphics.h"

// Larger sides are refused before decoding: a corrupt or hostile header cannot make the
// decoder allocate gigabytes.
constexpr int kMaxPictureSide = 16384;

// Raises EInvalidGraphic ("Ungültiges Bild") when the header names a side above the limit.
void CheckPictureBlobSize(const QByteArray& bytes);

// The picture kinds of stored pictures.
enum class TPictureKind { Bitmap, Metafile, Jpeg, Png };

// A new graphic of the kind, loaded from the stream's bytes (from position 0) after the size
// check; load errors propagate (EInvalidGraphic).
std::unique_ptr<TGraphic> LoadPictureBlob(TPictureKind kind, TStream& stream);
