#pragma once
// TMetafile: a Windows or enhanced metafile kept as its bytes (saved back unchanged). Its size
// comes from the header; it paints through the metafile player (MetafilePlayer.h). Record types
// the player does not know are skipped and logged once per picture.

#include <QByteArray>
#include <QImage>
#include <functional>

#include "platform/gfx/Graphics.h"

class ICanvas;

class TMetafile : public TGraphic {
public:
    TMetafile() = default;

    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }
    // The header's frame at the screen's pixels per inch.
    void SetSize(int width, int height) override;
    void Draw(TCanvas& canvas, const QRect& rect) override;
    // The bytes from the position to the end; EInvalidGraphic when no metafile header is found.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    // Played into a transparent image of the metafile's size.
    QImage ToImage() const override;
    // Plays into the rectangle, turned counter-clockwise by a multiple of 90 degrees.
    void PlayTo(ICanvas& canvas, const QRect& rect, double turnDegrees = 0) const;

    bool Enhanced() const { return fEnhanced; }
    const QByteArray& Bytes() const { return fData; }
    void SetBytes(const QByteArray& bytes);

private:
    QByteArray fData;
    int fWidth = 0;
    int fHeight = 0;
    bool fEnhanced = true;
    mutable bool fUnknownLogged = false;
};
