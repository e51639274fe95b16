/*
 * Feeds the loader small byte arrays built in memory, mostly through a callback source that also
 * logs the size of each request. The tests cover chunked and short reads, unpacking of the old
 * entity record, the report for an unknown version and the conversion of old extra records.
 * Checking what is left in the source shows whether exactly the right number of bytes was
 * consumed.
 */
#include "cad/model/CadLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/test_ErrorReports.h"

namespace {

struct Chunks {
    QByteArray data;
    std::vector<int> reads;
};

// Delivers all of a request or nothing: a request larger than the rest is logged, then refused
// with the data left in place.
bool ReadChunk(void* context, void* buffer, int count) {
    auto* c = static_cast<Chunks*>(context);
    c->reads.push_back(count);
    if (c->data.size() < count) return false;
    std::memcpy(buffer, c->data.constData(), size_t(count));
    c->data.remove(0, count);
    return true;
}

QByteArray Packed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint16_t flags,
                  int32_t block) {
    tCadOldEnt e{x0, y0, x1, y1, w, flags, block};
    return QByteArray(reinterpret_cast<const char*>(&e), sizeof(e));
}

// Builds the flag word that UnpackOldEnt takes apart. Values are not masked, so pat must stay
// within 0..7 and col within 0..15 or they spill into the neighbouring field.
uint16_t Flags(int pat, int typ, int col, bool mark) {
    return uint16_t(pat | (typ << 3) | (col << 11) | (mark ? 0x8000 : 0));
}

}  // namespace

TEST(CadLoader, ReadsInChunksAndFailsOnShortSources) {
    Chunks c{QByteArray(70000, 'a'), {}};
    tCadLoader loader(5, false);
    loader.SetCallback(ReadChunk, &c);
    std::vector<char> buffer(70000);
    EXPECT_TRUE(loader.Read(buffer.data(), 70000));
    EXPECT_EQ(c.reads, (std::vector<int>{65000, 5000}));
    // The two chunks emptied the source, so even one more byte has to fail.
    EXPECT_FALSE(loader.Read(buffer.data(), 1));

    tCadLoader none(5, false);
    EXPECT_FALSE(none.Read(buffer.data(), 1));

    // A stream or block reader with fewer bytes than asked for fails the read.
    TMemoryStream s(QByteArray(10, 'x'));
    tCadLoader fromStream(5, false);
    fromStream.SetStream(s);
    EXPECT_FALSE(fromStream.Read(buffer.data(), 11));
    TMemoryStream s2(QByteArray(10, 'x'));
    tStreamFile file(s2);
    tCadLoader fromBlocks(5, false);
    fromBlocks.SetBlockReader(file);
    EXPECT_FALSE(fromBlocks.Read(buffer.data(), 11));
}

TEST(CadLoader, PackedEntitiesOfVersionsZeroAndOne) {
    struct Case {
        int version;
        bool compressed;
        QByteArray bytes;
        uint8_t typ, pat, col;
        bool mark;
        double x0, y1, winkel;
        int32_t block;
    };
    int32_t fullMask = 0;
    // Sets bits 26 down to 1, giving 0x07FFFFFE: all 26 bytes are absent and the mask alone is the
    // record.
    for (int k = 0; k < 26; ++k) fullMask |= 1 << (26 - k);
    // Used for both versions: the stored angle 0 must become pi/2 in version 0 and stay 0 in
    // version 1.
    const QByteArray arrow = Packed(10000, 20000, 25000, 0, 0, Flags(1, CAD_ARROW, 2, false), 3);
    const Case cases[] = {
        // A full presence mask: 4 bytes, a line at the origin.
        {1, true, QByteArray(reinterpret_cast<const char*>(&fullMask), 4), CAD_LINE, 0, 0, false, 0,
         0, 0, 0},
        {1, false, Packed(-15000, 0, 0, 70000, 500000, Flags(7, CAD_LINE, 15, true), -2), CAD_LINE,
         7, 15, true, -1.5, 7.0, 0.5, -2},
        // Version 0 arrows measure their angle from the other axis.
        {0, false, arrow, CAD_ARROW, 1, 2, false, 1.0, 0, 1.570796326794897, 3},
        {1, false, arrow, CAD_ARROW, 1, 2, false, 1.0, 0, 0.0, 3},
    };
    for (const Case& c : cases) {
        Chunks src{c.bytes, {}};
        tCadLoader loader(c.version, c.compressed);
        loader.SetCallback(ReadChunk, &src);
        tCadRealEnt e;
        ASSERT_TRUE(loader.GetNormEnt(e));
        // Nothing may be left over, which for the masked case means that only the 4 mask bytes
        // were read.
        EXPECT_TRUE(src.data.isEmpty());
        EXPECT_EQ(e.typ, c.typ);
        EXPECT_EQ(e.pat, c.pat);
        EXPECT_EQ(e.col, c.col);
        EXPECT_EQ(e.mark != 0, c.mark);
        EXPECT_DOUBLE_EQ(e.p0.X, c.x0);
        EXPECT_DOUBLE_EQ(e.p1.Y, c.y1);
        EXPECT_DOUBLE_EQ(e.winkel, c.winkel);
        EXPECT_EQ(e.block, c.block);
        // The packed record has no layer, and e starts uninitialised, so the 0 shows that
        // unpacking clears the whole entity.
        EXPECT_EQ(e.layer, 0);
    }
}

TEST(CadLoader, UnknownVersionIsReported) {
    TErrorReports reports;
    Chunks src{QByteArray(100, '\0'), {}};
    tCadLoader loader(6, false);
    loader.SetCallback(ReadChunk, &src);
    tCadRealEnt e;
    tCadExtraEnt x;
    EXPECT_FALSE(loader.GetNormEnt(e));
    EXPECT_EQ(reports.LastProc(), QStringLiteral("CadLoader:GetNormEnt"));
    EXPECT_EQ(reports.LastText(), QStringLiteral("Invalid header version: 6"));
    EXPECT_FALSE(loader.GetExtraEnt(x));
    // All 100 bytes remain: both calls refuse the version before they touch the source.
    EXPECT_EQ(src.data.size(), 100);
}

TEST(CadLoader, OldExtraLayoutsConvert) {
    // Version 0 dimension: the tolerance factor was a Double at 189.
    QByteArray old(300, '\0');
    // Byte 0 is the colour and byte 3 the type; the colour is checked below as a field that the
    // general conversion carries over.
    old[0] = 4;
    old[3] = EXTRA_LINDIM;
    const double tol = 2.5;
    std::memcpy(old.data() + 189, &tol, 8);
    old[245] = 1;  // swap56
    Chunks src{old, {}};
    tCadLoader v0(0, false);
    v0.SetCallback(ReadChunk, &src);
    tCadExtraEnt x;
    ASSERT_TRUE(v0.GetExtraEnt(x));
    // Copied into locals because EXPECT_EQ binds its arguments by reference, which unaligned
    // fields of a packed record do not allow.
    const float tolFaktor = x.info.tol_faktor, fRadius = x.info.f_radius;
    EXPECT_EQ(tolFaktor, 2.5f);
    // The old record holds only zeros here, so this value can come only from the constant set in
    // MoveOldDimension.
    EXPECT_EQ(fRadius, 0.16666667f);
    EXPECT_EQ(x.swap56, 1);
    EXPECT_EQ(x.col, 4);
    EXPECT_EQ(x.bemlage, 2);  // 0 is no orientation: lin1b.X = lin2b.X

    // Version 2 polygons end before the spacer type and the texture reference.
    QByteArray v2rec(306, '\x11');
    v2rec[3] = EXTRA_POLY;
    Chunks src2{v2rec, {}};
    tCadLoader v2(2, false);
    v2.SetCallback(ReadChunk, &src2);
    ASSERT_TRUE(v2.GetExtraEnt(x));
    // The 306 old bytes end at 306 + 40 = 346 in the current layout; the 38 bytes from there to
    // 384 must be cleared, although x still holds the previous record when the call starts.
    EXPECT_TRUE(IsBufferZero(reinterpret_cast<uint8_t*>(&x) + 346, 384 - 346));
    const double minx = x.minx;
    EXPECT_EQ(minx, 0.0);  // cached bounds are zeroed
}
