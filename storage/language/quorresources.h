#pragma once
// quorresources: pictures delivered in a zip archive of pictures ("foils.zbp"), found by
// name with a numbered prefix ("00.Foil.X.png") and decoded by their extension.
//
// The archive is read from a local copy in the local working folder, refreshed when the
// archive's date or size changed; it is looked at only on the first search of an object.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

class TQuorUnZipBase;

// Picture bytes that do not decode as their extension says raise EInvalidGraphic.

// A decoded picture in the class library's kinds. Windows metafiles cannot be decoded on
// Linux: such a graphic keeps the raw bytes, has no image, and says so through CanDecode().
// Decodes metafile bytes into a picture (a null image when they do not decode); the painting
// library installs it at its start. Without it metafiles stay undecoded bytes.
using TMetafileImageDecoder = std::function<QImage(const QByteArray& bytes)>;
void SetMetafileImageDecoder(TMetafileImageDecoder decoder);

class TQuorGraphic : public TObject {
public:
    enum TKind { gkBitmap, gkPngImage, gkIcon, gkMetafile };

    TKind Kind() const { return fKind; }
    // "TBitmap", "TPngImage", "TIcon" or "TMetafile".
    QString GraphicClassName() const;
    // A metafile decodes when the metafile decoder is installed and read its bytes.
    bool CanDecode() const { return fKind != gkMetafile || !fImage.isNull(); }
    const QImage& Image() const { return fImage; }
    const QByteArray& Data() const { return fData; }

private:
    friend class TQuorResourceFileBase;
    TKind fKind = gkBitmap;
    QImage fImage;
    QByteArray fData;
};

class TQuorResourceFileBase : public TObject {
public:
    TQuorResourceFileBase(uint8_t AProg, const QString& aName, const QString& APath);
    ~TQuorResourceFileBase() override;
    TQuorResourceFileBase(const TQuorResourceFileBase&) = delete;
    TQuorResourceFileBase& operator=(const TQuorResourceFileBase&) = delete;

    bool GetExist() const;
    // The picture's bytes at position 0, owned by the caller; null when the picture or the
    // archive is missing. AProg >= 0 tries only that prefix; below 0 the default prefix, "00"
    // and "01", and for ".bmp" names the same with ".jpg".
    std::unique_ptr<TMemoryStream> FindGraphicMemStream(const QString& Name, int AProg);
    // A new graphic from the stream's current position, chosen by aName's extension; null for
    // a null stream.
    static std::unique_ptr<TQuorGraphic> GetGraphicFromStream(const QString& aName,
                                                              TStream* aStream);
    // FindGraphicMemStream decoded by the name of the entry that was found.
    std::unique_ptr<TQuorGraphic> FindGraphic(const QString& Name, int AProg);

    const QString& FileName() const { return FFilename; }
    const QString& LocalFileName() const { return FLocalFilename; }

protected:
    // Called once by the constructor when the archive exists (the base's, as in any C++
    // constructor).
    virtual void ArchiveExists() {}

private:
    void OpenResourceFile();
    std::unique_ptr<TMemoryStream> FindEntry(const QString& Name, int AProg, QString& found);

    std::unique_ptr<TQuorUnZipBase> FZip;
    std::unique_ptr<TStream> FStream;
    QString fName;
    QString FFilename;
    QString FLocalFilename;
    uint8_t FProg;
    std::recursive_mutex fCriticalSection;
};

// The picture archive "foils.zbp" of the supplier master data.
class TQuorResourceFileFoilsZbp : public TQuorResourceFileBase {
public:
    TQuorResourceFileFoilsZbp(uint8_t aProg, const QString& aPath)
        : TQuorResourceFileBase(aProg, QStringLiteral("foils.zbp"), aPath) {}
};
