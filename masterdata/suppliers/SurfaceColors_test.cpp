// Surface colours by number, RAL colours built from the table, and foil picture names.
#include "masterdata/suppliers/SurfaceColors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "cad/model/ral.h"
#include "foundation/PATHES.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/test_TempDir.h"
#include "storage/language/quorresources.h"
#include "storage/zip/ZipUnit.h"

namespace {

class TFakeSurfaceColors : public TSurfaceColorFileBase {
public:
    std::optional<tStSurfaceColor> FindByNumber(int32_t number) override {
        // Counts the calls, so the tests can tell whether a look-up was answered before reaching
        // the file search.
        ++searched;
        if (number != 7) return std::nullopt;
        tStSurfaceColor r{};
        r.Nummer = 7;
        r.SurfaceType = TSurfaceType::Foil;
        r.Name = TShortString("Eiche");
        return r;
    }
    QString GetPrimary(const tStSurfaceColor& r) override {
        // Number 7 gets the different key 123, so a picture name built from the number instead of
        // the key would be noticed.
        return QString::number(r.Nummer == 7 ? 123 : r.Nummer);
    }
    int searched = 0;
};

TEST(SurfaceColors, RalColoursStoredColoursAndFoilNames) {
    TFakeSurfaceColors file;
    tStSurfaceColor r;
    ASSERT_TRUE(FindSurfaceColor(file, 9016, true, r));
    EXPECT_EQ(int32_t(r.Nummer), 9016);
    EXPECT_EQ(r.Name.Bytes(), QByteArray("RAL 9016"));
    EXPECT_EQ(r.SurfaceType, TSurfaceType::Paint);
    EXPECT_TRUE(bool(r.IsRALColor));
    tRalEnt ral;
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9016"), ral));
    EXPECT_EQ(TColor(r.Color), RalEntToColor(ral));
    EXPECT_FALSE(FindSurfaceColor(file, 1, true, r));  // no such RAL colour
    // The record still held 9016 from the first look-up; 0 shows that a failed look-up leaves a
    // cleared record, not the old one.
    EXPECT_EQ(int32_t(r.Nummer), 0);
    // 70000 is above the 16-bit maximum of 32767, so the range check throws before the RAL table
    // is asked.
    EXPECT_THROW(FindSurfaceColor(file, 70000, true, r), ERangeError);
    EXPECT_EQ(file.searched, 0);  // RAL colours are never stored

    EXPECT_FALSE(FindSurfaceColor(file, 0, false, r));
    EXPECT_EQ(file.searched, 0);  // 0 asks only the dictionary
    ASSERT_TRUE(FindSurfaceColor(file, 7, false, r));
    EXPECT_EQ(r.Name.Bytes(), QByteArray("Eiche"));
    EXPECT_EQ(file.searched, 1);
    tStSurfaceColor cached{};
    cached.Nummer = 8;
    // The fake's search knows only 7, so finding 8 with the counter still at 1 proves that the
    // dictionary answered.
    file.ColorDict().insert(8, cached);
    ASSERT_TRUE(FindSurfaceColor(file, 8, false, r));
    EXPECT_EQ(file.searched, 1);

    tStSurfaceColor foil{};
    foil.Nummer = 7;
    EXPECT_EQ(GetFoilImageName(file, foil), QStringLiteral("Foil.123.png"));
    tStSurfaceColor none{};
    EXPECT_TRUE(GetFoilImageName(file, none).isEmpty());
    // Number 0 returns before the archive object is made, so the folder set below still takes
    // effect.
    EXPECT_EQ(GetFoilGraphicStream(file, none), nullptr);

    // Without an archive no picture; the archive object is made once.
    TTestFolder dir;
    file.SetFoilsFolder(dir.Path());
    EXPECT_EQ(GetFoilGraphicStream(file, foil), nullptr);
    TQuorResourceFileFoilsZbp* first = &file.Foils();
    EXPECT_EQ(&file.Foils(), first);

    t1Oberfl o;
    InitT1Oberfl(6, QStringLiteral("Eiche rustikal gebürstet"), o);
    EXPECT_EQ(o.art, 6);
    // "Eiche", a space, "rustikal", a space and "g" are 5 + 1 + 8 + 1 + 1 = 16 bytes, so the cut
    // falls just before the umlaut.
    EXPECT_EQ(o.Bez().Bytes(), QByteArray("Eiche rustikal g"));
}

TEST(SurfaceColors, AFoilsPictureComesFromTheArchiveByItsColoursKey) {
    TTestFolder dir;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    {
        // The inner block destroys the zip writer before the archive is read.
        TQuorAbbreviaZip w;
        w.SetFileName(dir.File(QStringLiteral("foils.zbp")));
        TMemoryStream s(png);
        // The stored entry name starts with "00.", which the requested name "Foil.123.png" lacks;
        // the look-up is expected to find it all the same.
        w.AddFileFromStream(QStringLiteral("00.Foil.123.png"), s);
        w.SetPassword(FrameworkArchivePassword().toLatin1());
        w.DoZip();
    }
    SetPathLocTmp(dir.File(QStringLiteral("local")));
    TFakeSurfaceColors file;
    file.SetFoilsFolder(dir.Path());
    tStSurfaceColor foil{};
    foil.Nummer = 7;  // its key is 123
    auto graphic = GetFoilGraphic(file, foil);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Image().pixelColor(0, 0), QColor(Qt::darkGreen));
    auto stream = GetFoilGraphicStream(file, foil);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(QByteArray(stream->Memory(), int(stream->Size())), png);
    // Decoding has to start at the first byte of the picture, so the position is set explicitly
    // before the stream is handed on.
    stream->SetPosition(0);
    auto fromStream = GetFoilGraphicFromStream(file, foil, stream.get());
    ASSERT_NE(fromStream, nullptr);
    EXPECT_EQ(fromStream->Image().size(), QSize(4, 3));
    // A colour whose picture the archive lacks has none.
    tStSurfaceColor other{};
    // The fake returns the number itself as key here, giving a well-formed name that has no entry
    // in the archive.
    other.Nummer = 9;
    EXPECT_EQ(GetFoilImageName(file, other), QStringLiteral("Foil.9.png"));
    EXPECT_EQ(GetFoilGraphic(file, other), nullptr);
    EXPECT_EQ(GetFoilGraphicStream(file, other), nullptr);
    // Takes back the path set above so that it does not carry over into later tests.
    SetPathLocTmp(QString());
}

}  // namespace
