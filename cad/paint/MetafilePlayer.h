#pragma once
// The metafile player: plays enhanced (EMF) and old-style (WMF, with or without the placeable
// header) metafiles onto an ICanvas, mapping the picture's frame onto a target rectangle.
// It keeps a device context of its own (mapping mode, window and viewport, world transform,
// saved states, object table, current position, path, clip) and turns every record into
// canvas primitives in target pixels. EMF+ records in comments are skipped: the EMF records
// that follow them are the picture. Records it does not know are skipped and counted.
//
// Every record is checked against the bytes it claims before it is read: a size that lies ends
// the playing with an error in the result, never a read past the picture.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <set>

#include "cad/paint/Canvas.h"

struct TMetafilePlayResult {
    int records = 0;
    // Record types skipped because the player does not know them.
    std::set<int> unknown;
    // Empty when every record read; else what was wrong with the first bad one.
    QString error;
};

// The picture's frame: EMF by its header's frame (0.01 mm), WMF by the placeable header's box.
struct TMetafileHeaderInfo {
    bool enhanced = true;
    bool placeable = false;
    // Size in 0.01 mm.
    int widthHiMetric = 0;
    int heightHiMetric = 0;
};

// False when the bytes are no metafile or a record size or count does not hold; error says why.
bool CheckMetafile(const QByteArray& bytes, TMetafileHeaderInfo& info, QString& error);

// Plays the picture into target (right and bottom inside as QRect counts them), turned by
// turnDegrees counter-clockwise about the target's centre (at 90 and 270 the picture's width
// and height swap, so that the turned picture fills the target).
TMetafilePlayResult PlayMetafile(ICanvas& canvas, const QRect& target, const QByteArray& bytes,
                                 double turnDegrees = 0);
