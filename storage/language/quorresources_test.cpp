/*
 * Tests the picture search on a real archive that the fixture packs with the framework password
 * into a temporary folder. One test goes through prefixes, the ".bmp" to ".jpg" fallback, the
 * kinds of graphics and undecodable data. The other checks that two objects share one local copy
 * and that a missing archive gives null results.
 */
#include "storage/language/quorresources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "foundation/PATHES.h"
#include "storage/zip/ZipUnit.h"

namespace {

// Encodes a 4 by 3 picture in one colour with Qt's own writers. The check is EXPECT because the
// fatal ASSERT macros work only in functions returning void.
QByteArray Picture(const char* format, QColor colour) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The inode number identifies the file itself, not its content, so an equal number shows that no
// new file took its place. A failed stat gives 0.
ino_t Inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class ResourcesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString konstant;
    void SetUp() override {
        konstant = dir.filePath("konstant");
        // The local folder must be set before the first search, which copies the archive into it.
        SetPathLocTmp(dir.filePath("local"));
        QDir().mkpath(konstant);
        TQuorAbbreviaZip w;
        w.SetFileName(konstant + "/foils.zbp");
        // The prefixes are spread on purpose: A is only under 00, B only under 01 and C only under
        // 03. J exists only as ".jpg", and the bytes of Bad do not fit its extension.
        const std::pair<const char*, QByteArray> entries[] = {
            {"00.Foil.A.png", Picture("PNG", Qt::red)},
            {"01.Foil.B.png", Picture("PNG", Qt::green)},
            {"03.Foil.C.png", Picture("PNG", Qt::blue)},
            {"00.Foil.J.jpg", Picture("JPG", Qt::white)},
            {"00.Foil.I.ico", Picture("ICO", Qt::black)},
            {"00.Foil.M.emf", QByteArray("\x01\0\0\0 not decodable here", 24)},
            {"00.Foil.N", QByteArray("no extension")},
            {"00.Foil.Bad.png", QByteArray("this is not a PNG")},
        };
        for (const auto& [name, bytes] : entries) {
            TMemoryStream s(bytes);
            w.AddFileFromStream(name, s);
        }
        // It must be the password that the resource class uses for opening, and it is set before
        // DoZip writes the archive.
        w.SetPassword(FrameworkArchivePassword().toLatin1());
        w.DoZip();
    }
    void TearDown() override { SetPathLocTmp(QString()); }
};

TEST_F(ResourcesTest, FindsPicturesByPrefixAndDecodesByKind) {
    TQuorResourceFileFoilsZbp foils(0, konstant);
    ASSERT_TRUE(foils.GetExist());
    // A given number tries only its own prefix.
    EXPECT_EQ(foils.FindGraphicMemStream("Foil.A.png", 3), nullptr);
    // C is stored only under 03, so the number 3 finds it, while the search with -1 below tries
    // just 00 and 01 and misses it.
    EXPECT_NE(foils.FindGraphicMemStream("Foil.C.png", 3), nullptr);
    // Below 0: the default prefix, then 00, then 01.
    auto b = foils.FindGraphic("Foil.B.png", -1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GraphicClassName(), "TPngImage");
    EXPECT_EQ(b->Image().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(foils.FindGraphic("Foil.C.png", -1), nullptr);
    // A ".bmp" stored only as ".jpg" comes back as a bitmap made from the JPEG picture.
    auto j = foils.FindGraphic("Foil.J.bmp", -1);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->Kind(), TQuorGraphic::gkBitmap);
    EXPECT_EQ(j->Image().size(), QSize(4, 3));
    EXPECT_EQ(foils.FindGraphic("Foil.I.ico", -1)->GraphicClassName(), "TIcon");
    // Metafiles, and names without extension, cannot be decoded here; they say so.
    for (const char* name : {"Foil.M.emf", "Foil.N"}) {
        auto m = foils.FindGraphic(name, -1);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->GraphicClassName(), "TMetafile");
        // This holds only while no metafile decoder is installed in the test program.
        EXPECT_FALSE(m->CanDecode());
        EXPECT_FALSE(m->Data().isEmpty());
    }
    // The entry exists but does not decode, which raises an error; null is kept for pictures that
    // are not found.
    EXPECT_THROW(foils.FindGraphic("Foil.Bad.png", -1), EInvalidGraphic);
    EXPECT_EQ(TQuorResourceFileBase::GetGraphicFromStream("x.png", nullptr), nullptr);
    auto s = foils.FindGraphicMemStream("Foil.A.png", -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Position(), 0);
}

TEST_F(ResourcesTest, LocalCopyIsSharedAndMissingArchiveFindsNothing) {
    TQuorResourceFileFoilsZbp first(0, konstant);
    // The search comes first because the local file name is empty until the archive has been
    // opened.
    ASSERT_NE(first.FindGraphicMemStream("Foil.A.png", 0), nullptr);
    const QString local = first.LocalFileName();
    ASSERT_TRUE(QFile::exists(local));
    const ino_t inode = Inode(local);
    // The first object still has the local copy open for reading, and this must not hinder the
    // second.
    TQuorResourceFileFoilsZbp second(0, konstant);
    ASSERT_NE(second.FindGraphicMemStream("Foil.A.png", 0), nullptr);
    EXPECT_EQ(Inode(local), inode);  // unchanged archive: not copied again

    // Constructing an object for a missing archive does not fail; each search simply returns null.
    TQuorResourceFileFoilsZbp missing(0, dir.filePath("nowhere"));
    EXPECT_FALSE(missing.GetExist());
    EXPECT_EQ(missing.FindGraphic("Foil.A.png", -1), nullptr);
    EXPECT_EQ(missing.FindGraphicMemStream("Foil.A.png", 0), nullptr);
}

}  // namespace
