#include "cad/paint/PictureBlobs.h"

#include <QBuffer>
#include <QImageReader>

#include "cad/paint/Metafile.h"
#include "cad/paint/quorwicimage.h"

void CheckPictureBlobSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
}

std::unique_ptr<TGraphic> LoadPictureBlob(TPictureKind kind, TStream& stream) {
    stream.SetPosition(0);
    std::unique_ptr<TGraphic> graphic;
    switch (kind) {
        case TPictureKind::Bitmap: {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetPixelFormat(pf32bit);
            graphic = std::move(bitmap);
            break;
        }
        case TPictureKind::Metafile:
            graphic = std::make_unique<TMetafile>();
            break;
        case TPictureKind::Jpeg:
            graphic = std::make_unique<TQuorWICImage>(pf24bit);
            break;
        case TPictureKind::Png:
            graphic = std::make_unique<TPngImage>();
            break;
    }
    if (kind != TPictureKind::Metafile) {
        QByteArray bytes(int(stream.Size()), Qt::Uninitialized);
        stream.SetPosition(0);
        if (!bytes.isEmpty()) stream.ReadBuffer(bytes.data(), bytes.size());
        CheckPictureBlobSize(bytes);
        stream.SetPosition(0);
    }
    graphic->LoadFromStream(stream);
    return graphic;
}
