#pragma once
// Our renderings beside another program's, pixel for pixel at full size.

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <vector>

// The share of our pixels inside the areas that no pixel of Inkscape's rendering within reach
// pixels matches (each channel within the tolerance): Inkscape smooths edges, the player paints
// them aliased as GDI does, so an edge may move by a pixel (a stretched picture's by the half of
// one of its pixels) but no shape, colour or place may.
inline double Unmatched(const QImage& ours, const QImage& theirs, const std::vector<QRect>& areas,
                        int tolerance, int reach = 1) {
    int n = 0, bad = 0;
    for (const QRect& area : areas)
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                ++n;
                const QRgb p = ours.pixel(x, y);
                bool found = false;
                for (int dy = -reach; dy <= reach && !found; ++dy)
                    for (int dx = -reach; dx <= reach && !found; ++dx) {
                        const QPoint q(x + dx, y + dy);
                        if (!theirs.rect().contains(q)) continue;
                        const QRgb t = theirs.pixel(q);
                        found = std::abs(qRed(p) - qRed(t)) <= tolerance &&
                                std::abs(qGreen(p) - qGreen(t)) <= tolerance &&
                                std::abs(qBlue(p) - qBlue(t)) <= tolerance;
                    }
                if (!found) ++bad;
            }
    return n ? double(bad) / n : 0;
}
