#pragma once
// TMetafile: a Windows or enhanced metafile kept as its bytes. Its size comes from the header;
// it paints through the installed metafile player, and paints nothing while none is installed
// (the bytes are kept and saved unchanged either way).

#include <QByteArray>
#include <QImage>
#include <functional>

#include "platform/gfx/Graphics.h"

// Plays the metafile bytes into the rectangle of the canvas.
using TMetafilePlayer =
    std::function<void(TCanvas& canvas, const QRect& rect, const QByteArray& bytes)>;
// Installs the player; answers the previous one.
TMetafilePlayer SetMetafilePlayer(TMetafilePlayer player);
TMetafilePlayer GetMetafilePlayer();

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
    // Played into a transparent image of the metafile's size; null without a player.
    QImage ToImage() const override;

    bool Enhanced() const { return fEnhanced; }
    const QByteArray& Bytes() const { return fData; }
    void SetBytes(const QByteArray& bytes);

private:
    QByteArray fData;
    int fWidth = 0;
    int fHeight = 0;
    bool fEnhanced = true;
};
