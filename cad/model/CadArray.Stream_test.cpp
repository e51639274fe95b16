/*
 * Checks that drawings survive the way into a byte stream and back, and that cut or corrupt
 * streams end with a defined result. Helpers build small drawings, save and load them through
 * memory streams, and turn a loaded drawing into lines of text. In those lines handles shrink to 0
 * or 1 and long contents to a size and a hash, so two loads compare equal although their objects
 * sit under different handles. Fixtures come as pairs, a .cad stream and a .dump text with the
 * expected lines. Other tests compare raw bytes at fixed offsets: 26 for the head, 52 for an
 * entity, 384 for an extra record.
 */
#include "cad/model/CadArray.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/model/CadHandleTable.h"
#include "cad/model/CadLoader.h"
#include "cad/model/cadtext.h"
#include "foundation/test_ErrorReports.h"
#include "platform/rtl/AnsiCodePage.h"
#include "testsupport/TestPaths.h"

namespace {

// A file that cannot be opened fails the expectation but does not stop the test: the caller goes
// on with an empty array and fails again where it compares.
QByteArray ReadFixture(const QString& name) {
    QFile f(TestData() + QStringLiteral("/streams/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

QString Sha(const void* data, qsizetype size) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data), size),
                                 QCryptographicHash::Sha1)
            .toHex());
}

// A handle without a list gives size 0 and the hash of no bytes, the same line an empty list
// gives. The dump therefore cannot tell a missing list from an empty one.
QString ListLine(const char* name, uint32_t h) {
    const tOpenArray* list = CadHandles::Get<tOpenArray>(h);
    QByteArray bytes;
    // Records count from 1. They are joined without separators, so the hash covers their order as
    // well as their contents.
    for (int i = 1; list && i <= list->GetSize(); ++i)
        bytes.append(static_cast<const char*>(list->GetEntPtr(i)), list->GetRecSize());
    return QStringLiteral("LIST %1 %2 %3")
        .arg(QLatin1String(name))
        .arg(list ? list->GetSize() : 0)
        .arg(Sha(bytes.constData(), bytes.size()));
}

// The drawing as the fixture writer describes it (see testdata/streams/make_streams.py).
void DumpEnts(const tCadArray& d, const QString& prefix, QStringList& out) {
    tCadRealEnt e;
    tCadExtraEnt x;
    for (int i = 1; i <= d.GetSize(); ++i) {
        d.GetEnt(i, e, x);
        // The whole record goes out as hex, including the index of its extra record. Two drawings
        // with the same shapes but differently numbered extras therefore give different dumps.
        out << prefix + QStringLiteral("ENT ") +
                   QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&e), 52).toHex());
        if (e.typ != CAD_EXTRA) continue;
        // Handle values depend on what else the process has registered. Working on a copy keeps x
        // intact, whose real handles are still needed below to reach the objects.
        tCadExtraEnt flags = x;
        std::vector<int> offsets = ExtraHandleOffsets(x);
        if (x.typ == EXTRA_TEXT || x.typ == EXTRA_MULTITEXT)
            offsets.push_back(offsetof(tCadExtraEnt, bigtext));
        // Presence is read from x and written to flags, so an offset that occurs twice in the list
        // gives the same result as one that occurs once.
        for (int o : offsets) SetExtraHandle(flags, o, GetExtraHandle(x, o) ? 1 : 0);
        out << prefix + QStringLiteral("EXTRA ") +
                   QString::fromLatin1(
                       QByteArray(reinterpret_cast<const char*>(&flags), 384).toHex());
        switch (x.typ) {
            case EXTRA_POLY:
            case EXTRA_OUTLINE:
                out << prefix + ListLine("POLY", x.poly);
                // Untextured polygons have no reference and simply get no TEXREF line, which makes
                // the number of lines part of what is compared.
                if (const auto* ref = CadHandles::Get<TCADTextureReference>(x.TextureReference)) {
                    const TCADTextureReferenceRec rec = ref->ToRecord();
                    out << prefix + QStringLiteral("TEXREF ") +
                               QString::fromLatin1(
                                   QByteArray(reinterpret_cast<const char*>(&rec), 381).toHex());
                }
                break;
            case EXTRA_FOIL:
                out << prefix + ListLine("FOLIE", x.finfo);
                break;
            case EXTRA_BIGTEXT: {
                const tcadtext* t = CadHandles::Get<tcadtext>(x.bigtext);
                QByteArray pages;
                for (int p = 1; p <= t->Pages().GetSize(); ++p)
                    pages.append(static_cast<const char*>(t->Pages().GetEntPtr(p)), 1024);
                out << prefix + QStringLiteral("TEXT %1 %2 %3")
                                    .arg(t->GetPageCount())
                                    .arg(t->NameFlag() ? 1 : 0)
                                    .arg(Sha(pages.constData(), pages.size()));
                break;
            }
            case EXTRA_AREA:
                if (const auto* blob = CadHandles::Get<TMemoryStream>(x.berblob))
                    out << prefix + QStringLiteral("BLOB %1 %2")
                                        .arg(blob->Bytes().size())
                                        .arg(Sha(blob->Bytes().constData(), blob->Bytes().size()));
                break;
            case EXTRA_BLOCK:
                // The nested drawing goes through the same function with a longer prefix, so an
                // entity two levels down starts with "> > ". The XDATA lists are printed only when
                // there is a nested drawing.
                if (const tCadArray* nested = tCadArray::FromHandle(x.xdataents)) {
                    DumpEnts(*nested, prefix + QStringLiteral("> "), out);
                    out << prefix + ListLine("XDATALONGS", x.xdatalongs);
                    out << prefix + ListLine("XDATADOUBS", x.xdatadoubs);
                    out << prefix + ListLine("XDATABOOLS", x.xdatabools);
                    const auto* strings = CadHandles::Get<tStringArray>(x.xdatastrings);
                    for (int s = 1; strings && s <= strings->GetSize(); ++s)
                        out << prefix + QStringLiteral("XSTR ") + strings->GetVal(s);
                    out << prefix + ListLine("XDATA", x.xdata);
                }
                break;
            default:
                break;
        }
    }
}

// The order of the sections is part of the comparison with the .dump files: block definitions
// first, each followed by its own entities, then the drawing's entities, the strings and the
// textures. Moving a section breaks the line by line match.
QStringList Dump(const tCadArray& d) {
    QStringList out;
    for (int i = 1; i <= d.Blocks().GetSize(); ++i) {
        tCadBlockRec rec;
        d.Blocks().GetEnt(i, &rec);
        out << QStringLiteral("BLOCK ") + AnsiBytesToText(rec.name.View()) + QLatin1Char(' ') +
                   QString::fromLatin1(
                       QByteArray(reinterpret_cast<const char*>(&rec.basePoint), 16).toHex());
        // A definition without a composite keeps its BLOCK line and has no indented lines under
        // it.
        if (const tCadArray* c = tCadArray::FromHandle(rec.composite))
            DumpEnts(*c, QStringLiteral("> "), out);
    }
    DumpEnts(d, QString(), out);
    for (int i = 1; i <= d.Strings().GetSize(); ++i)
        out << QStringLiteral("STRING ") + d.Strings().GetVal(i);
    for (const ICADTexturePtr& t : d.Textures().Textures()) {
        const QByteArray& bytes = t->GetTextureStream()->Bytes();
        out << QStringLiteral("TEXTURE %1 %2 %3 %4 %5")
                   .arg(AnsiBytesToText(t->GetId().View()))
                   .arg(t->GetFiletype())
                   .arg(t->GetDpi())
                   .arg(bytes.size())
                   .arg(Sha(bytes.constData(), bytes.size()));
    }
    return out;
}

// Takes the drawing as non-const because saving can change it: the modified flag may be set
// afterwards, as the test on hidden entities shows.
QByteArray Save(tCadArray& d, bool withHead) {
    TMemoryStream s;
    d.SaveToStream(s, withHead);
    return s.Bytes();
}

// The stream lives only inside this call, so a test that needs the position after loading has to
// build its own stream.
int Load(tCadArray& d, const QByteArray& bytes) {
    TMemoryStream s(bytes);
    return d.LoadFromStream(s);
}

tCadRealEnt StreamLine(double x0, double y0, double x1, double y1) {
    tCadRealEnt e;
    InitDefaultLineEnt(e);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    return e;
}

tCadExtraEnt StreamNoExtra() {
    tCadExtraEnt x{};
    x.typ = EXTRA_NONE;
    return x;
}

// Adds a polygon with the points (0,0), (1,1) and (2,4) and a reference to the texture by its id.
// The texture itself need not exist in the drawing. The list and the reference are handed to the
// handle table, and the drawing that takes the record is to free them.
void AddTexturedPolygon(tCadArray& d, const char* id) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 0, 1);
    tCadExtraEnt x{};
    x.typ = EXTRA_POLY;
    auto poly = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
    for (int i = 0; i < 3; ++i) {
        tPolyPoint p{0, double(i), double(i * i), 0};
        poly->AddEnt(&p);
    }
    x.poly = CadHandles::Add(std::move(poly));
    x.TextureReference = CadHandles::Add(std::make_unique<TCADTextureReference>(
        ShortString<255>(QByteArray(id)), kTextureTiled, 0.0, tKoord{0, 0}));
    d.AddEnt(e, x);
}

void AddTexture(tCadArray& d, const char* id, QByteArray bytes) {
    d.Textures().AddTexture(
        std::make_shared<TCADTexture>(ShortString<255>(QByteArray(id)), kTexturePng, int16_t(96),
                                      std::make_unique<TMemoryStream>(std::move(bytes))));
}

// A stream that shows no memory of its own: the loader reads it piece by piece, as a file.
class PieceStream : public TStream {
public:
    explicit PieceStream(QByteArray bytes) : fBytes(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override {
        // Limits the count to what is left: with 10 bytes and the position at 8, a request for 5
        // gives 2. A position behind the end makes the difference negative and gives 0, and so
        // does a negative count.
        const int64_t n = std::clamp<int64_t>(fBytes.size() - fAt, 0, std::max<int64_t>(count, 0));
        std::memcpy(buffer, fBytes.constData() + fAt, size_t(n));
        fAt += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // A target before the start stops at 0, while one behind the end is kept and makes later
        // reads return 0. Example: offset -3 from the end of 10 bytes gives 7.
        fAt = std::max<int64_t>(0, offset + (origin == TSeekOrigin::soBeginning ? 0
                                             : origin == TSeekOrigin::soCurrent ? fAt
                                                                                : fBytes.size()));
        return fAt;
    }
    int64_t Size() override { return fBytes.size(); }

private:
    QByteArray fBytes;
    int64_t fAt = 0;
};

}  // namespace

// A memory stream is read where its bytes lie, any other stream piece by piece: both give the
// same drawing and result, and leave the stream at the same place, also when cut short.
TEST(CadStream, MemoryStreamsLoadAsOtherStreams) {
    for (const char* name : {"v0c", "v1", "v2", "v3", "v4", "v5"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadFixture(QStringLiteral("stream_%1.cad").arg(name));
        TErrorReports reports;
        // Runs up to and including the full size, so the last round loads the whole fixture and
        // the first one an empty stream.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            TMemoryStream memory(bytes.left(cut));
            PieceStream pieces(bytes.left(cut));
            tCadArray a(QStringLiteral("MEM")), b(QStringLiteral("PIECES"));
            const int ra = a.LoadFromStream(memory);
            const int rb = b.LoadFromStream(pieces);
            ASSERT_EQ(ra, rb) << cut;
            // Equal positions matter to a caller that goes on reading behind the drawing: reading
            // straight from memory must not leave the stream further on than reading in pieces.
            ASSERT_EQ(memory.Position(), pieces.Position()) << cut;
            ASSERT_EQ(Save(a, false), Save(b, false)) << cut;
            // Saved bytes are compared for each cut, the much longer dump only at 0, 211, 422 and
            // so on and for the whole stream.
            if (cut % 211 == 0 || cut == bytes.size()) {
                ASSERT_EQ(Dump(a), Dump(b)) << cut;
            }
        }
    }
}

// The fixtures come from an independent writer: the loader must hold exactly what it describes.
TEST(CadStream, FixturesOfEveryVersionLoadAsTheWriterDescribes) {
    for (const char* name : {"v0c", "v1", "v2", "v3", "v4", "v5"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadFixture(QStringLiteral("stream_%1.cad").arg(name));
        const QString expected =
            QString::fromUtf8(ReadFixture(QStringLiteral("stream_%1.dump").arg(name)));
        TErrorReports reports;  // block definitions in a plain drawing report their slot
        tCadArray d(QStringLiteral("FIX"));
        EXPECT_EQ(Load(d, bytes), 0);
        const QStringList got = Dump(d);
        // Without skipping empty parts the newline at the end of the text would count as one more
        // line and the sizes would differ.
        const QStringList want = expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Has to stop the test, since the loop below indexes both lists by the size of the first
        // one.
        ASSERT_EQ(got.size(), want.size()) << got.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    }
}

TEST(CadStream, VersionFiveReadAndWrittenAgainIsByteIdentical) {
    const QByteArray fixture = ReadFixture(QStringLiteral("stream_v5.cad"));
    TErrorReports reports;
    tCadArray d(QStringLiteral("RT"));
    ASSERT_EQ(Load(d, fixture), 0);
    const QByteArray written = Save(d, true);
    // The head carries the drawing's own bounds; everything after it is the fixture's.
    EXPECT_EQ(written.mid(26).toHex().toStdString(), fixture.mid(26).toHex().toStdString());
    tCadStoredHead head;
    std::memcpy(&head, written.constData(), 26);
    EXPECT_EQ(head.Version, kCadHeadVersion5);
    tCadArray again(QStringLiteral("RT2"));
    // The second round starts from bytes this writer made itself, so now the head must agree too,
    // not just the part behind byte 26.
    ASSERT_EQ(Load(again, written), 0);
    EXPECT_EQ(Save(again, true), written);
    // Saving without the head gives the same bytes minus the first 26, so nothing behind the head
    // may depend on its being there.
    EXPECT_EQ(Save(again, false), written.mid(26));
}

TEST(CadStream, CutAtEveryByteKeepsTheEntitiesBeforeTheCut) {
    for (const char* name : {"v0c", "v1", "v3", "v4", "v5"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadFixture(QStringLiteral("stream_%1.cad").arg(name));
        TErrorReports reports;
        tCadArray full(QStringLiteral("FULL"));
        Load(full, bytes);
        // Holds the entity count of the cut one byte shorter. A longer piece of the same stream
        // may add entities but must not lose one.
        int previous = 0;
        for (int cut = 0; cut < bytes.size(); ++cut) {
            tCadArray d(QStringLiteral("CUT"));
            const int result = Load(d, bytes.left(cut));
            // Both results are normal here: 0 when the cut falls right between two entities, -1
            // when it falls inside one.
            ASSERT_TRUE(result == -1 || result == 0) << cut;
            ASSERT_GE(d.GetSize(), previous) << cut;
            ASSERT_LE(d.GetSize(), full.GetSize()) << cut;
            previous = d.GetSize();
            tCadRealEnt a, b;
            tCadExtraEnt xa, xb;
            for (int i = 1; i <= d.GetSize(); ++i) {
                d.GetEnt(i, a, xa);
                full.GetEnt(i, b, xb);
                // Compares the 52 bytes of the entity, which include the index of its extra record
                // but not what that record holds.
                ASSERT_EQ(std::memcmp(&a, &b, 52), 0) << cut << " entity " << i;
            }
        }
    }
}

TEST(CadStream, WritingSkipsHiddenAndInvalidEntitiesAndRestoresKinds) {
    tCadArray d(QStringLiteral("W"));
    // An empty drawing: just the head, and nothing is marked modified.
    EXPECT_EQ(Save(d, true).size(), 26);
    // Saving an empty drawing leaves the flag alone, in contrast to the save with a hidden entity
    // below.
    EXPECT_FALSE(d.Modified());

    tCadRealEnt a = StreamLine(0, 0, 1, 1), hidden = StreamLine(5, 5, 6, 6);
    // Layer 255 is what makes this line hidden to the writer; its coordinates are as valid as
    // those of the first one.
    hidden.layer = 255;
    d.AddEnt(a, StreamNoExtra());
    d.AddEnt(hidden, StreamNoExtra());
    d.SetModified(false);
    // Two entities are in the drawing but the result is 52 bytes, the size of one: the hidden line
    // is left out of the stream.
    EXPECT_EQ(Save(d, false).size(), 52);
    // The skipped line must still be a line in memory after the save, so leaving it out may not
    // cost the drawing its kind.
    EXPECT_EQ(d.PeekEnt(2)->typ, CAD_LINE);
    EXPECT_TRUE(d.Modified());

    // A block reference whose nested lines include one with a NaN coordinate.
    auto nested = std::make_unique<tCadArray>(QStringLiteral("XDATAENTS"));
    // The middle one of the three lines has y = NaN. It is dropped in writing, which leaves two.
    for (double y : {1.0, std::nan(""), 3.0}) {
        tCadRealEnt l = StreamLine(0, y, 1, y);
        nested->AddEnt(l, StreamNoExtra());
    }
    tCadRealEnt ref;
    InitCadRealEnt(ref, CAD_EXTRA, 0, 1);
    tCadExtraEnt x{};
    x.typ = EXTRA_BLOCK;
    x.blockbez = "B";
    x.xdataents = CadHandles::Add(std::move(nested));
    tCadArray b(QStringLiteral("B"));
    b.AddEnt(ref, x);
    const QByteArray bytes = Save(b, false);
    // One block reference with its extra record and the two remaining nested lines: 52 + 384 + 104
    // = 540 bytes.
    ASSERT_EQ(bytes.size(), 52 + 384 + 2 * 52);
    uint32_t count;
    // In the stream the slot of the nested drawing holds the number of its entities, not a handle.
    // It must be the number written, 2, or a reader would take the following bytes for a third
    // entity.
    std::memcpy(&count, bytes.constData() + 52 + offsetof(tCadExtraEnt, xdataents), 4);
    EXPECT_EQ(count, 2u);
    TMemoryStream s(bytes);
    tStreamFile r(s);
    tCadArray back(QStringLiteral("BACK"));
    // The bytes were saved without a head, so they go to the entity reader directly and not
    // through LoadFromStream.
    EXPECT_EQ(back.ReadEnts(r, false), 0);
    tCadRealEnt e;
    tCadExtraEnt bx;
    back.GetEnt(1, e, bx);
    // After reading, the same slot is a handle again and leads to a nested drawing of its own.
    ASSERT_NE(tCadArray::FromHandle(bx.xdataents), nullptr);
    EXPECT_EQ(tCadArray::FromHandle(bx.xdataents)->GetSize(), 2);
}

TEST(CadStream, TexturesAreWrittenOnceAndOnlyWhenReferenced) {
    tCadArray d(QStringLiteral("T"));
    AddTexturedPolygon(d, "Holz");
    AddTexturedPolygon(d, "Holz");
    AddTexture(d, "Holz", QByteArray("abc"));
    AddTexture(d, "Stein", QByteArray("unused"));
    QByteArray bytes = Save(d, true);
    tCadStoredHead head;
    std::memcpy(&head, bytes.constData(), 26);
    EXPECT_EQ(head.Version, kCadHeadVersion5);
    // Counts back from the end: 3 bytes of content, a 367-byte texture record and the 52-byte
    // marker in front of it. That only hits the marker if a single texture was written, so a stray
    // "Stein" would show up here.
    const int section = int(bytes.size()) - 367 - 3 - 52;
    tCadRealEnt marker;
    std::memcpy(&marker, bytes.constData() + section, 52);
    EXPECT_EQ(marker.typ, CAD_TEXTURES);
    // Two polygons name "Holz" and one record is written.
    EXPECT_EQ(marker.TextureCount, 1);

    // A texture whose id the drawing already holds is read and dropped.
    tCadArray back(QStringLiteral("BACK"));
    AddTexture(back, "Holz", QByteArray("mine"));
    EXPECT_EQ(Load(back, bytes), 0);
    // Loading does not empty the texture container first: the entry from before the load is still
    // there with its own bytes, "mine" and not "abc".
    EXPECT_EQ(back.Textures().TextureCount(), 1);
    EXPECT_EQ(back.Textures()
                  .GetTexture(ShortString<255>(QByteArray("Holz")))
                  ->GetTextureStream()
                  ->Bytes(),
              QByteArray("mine"));

    // Held but unreferenced only: the section is there with count 0.
    tCadArray lone(QStringLiteral("L"));
    AddTexture(lone, "Stein", QByteArray("x"));
    bytes = Save(lone, false);
    ASSERT_EQ(bytes.size(), 52);
    std::memcpy(&marker, bytes.constData(), 52);
    EXPECT_EQ(marker.typ, CAD_TEXTURES);
    EXPECT_EQ(marker.TextureCount, 0);
}

TEST(CadStream, ReaderResultsAndCorruptCounts) {
    tCadArray d(QStringLiteral("R"));
    tCadRealEnt l = StreamLine(0, 0, 1, 1);
    d.AddEnt(l, StreamNoExtra());
    const QByteArray one = Save(d, false);
    // Reads bare entities without a head. Results are 0 at a clean end, -1 for a broken entity and
    // 1 when an end marker stops the reading.
    auto readRaw = [](const QByteArray& bytes, tCadArray& into) {
        TMemoryStream s(bytes);
        tStreamFile r(s);
        return into.ReadEnts(r, false);
    };
    tCadArray a(QStringLiteral("A"));
    EXPECT_EQ(readRaw(one, a), 0);                  // ends right after an entity
    EXPECT_EQ(readRaw(one + one.left(10), a), -1);  // ends inside one
    tCadRealEnt end{};
    end.typ = CAD_END;
    // The entity behind the end marker must stay unread. The three calls fill the same drawing
    // with one entity each, since the whole entity before the torn one is kept: 1 + 1 + 1 = 3.
    EXPECT_EQ(readRaw(one + QByteArray(reinterpret_cast<const char*>(&end), 52) + one, a), 1);
    EXPECT_EQ(a.GetSize(), 3);

    // Negative counts and sizes are corrupt drawings, not allocations.
    auto withExtra = [&](uint8_t typ, int offset, int32_t value) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_EXTRA, 0, 1);
        tCadExtraEnt x{};
        x.typ = typ;
        std::memcpy(reinterpret_cast<uint8_t*>(&x) + offset, &value, 4);
        if (typ == EXTRA_AREA) x.berblob = 1;
        return QByteArray(reinterpret_cast<const char*>(&e), 52) +
               QByteArray(reinterpret_cast<const char*>(&x), 384);
    };
    // The values are negative or far larger than the bytes that follow: 0x7FFFFFFF asks for
    // 2147483647 records. 0x8000 has just bit 15 set, which a signed 16-bit reader takes as
    // -32768.
    const struct {
        uint8_t typ;
        int offset;
        int32_t value;
    } corrupt[] = {
        {EXTRA_POLY, offsetof(tCadExtraEnt, anzp), -1},
        {EXTRA_POLY, offsetof(tCadExtraEnt, anzp), 0x7FFFFFFF},
        {EXTRA_BIGTEXT, offsetof(tCadExtraEnt, biglines), -5},
        {EXTRA_BIGTEXT, offsetof(tCadExtraEnt, biglines), 0x7FFFFFFF},
        {EXTRA_AREA, offsetof(tCadExtraEnt, berblobsize), -1},
        {EXTRA_AREA, offsetof(tCadExtraEnt, berblobsize), 0x7FFFFFFF},
        {EXTRA_BLOCK, offsetof(tCadExtraEnt, xdataents), -3},
        {EXTRA_BLOCK, offsetof(tCadExtraEnt, xdata), 0x7FFFFFFF},
        {EXTRA_FOIL, offsetof(tCadExtraEnt, anzf), 0x8000},
    };
    // Taken before the loop because each drawing in it is gone at the end of its round. A count
    // that grew would mean that a failed read left objects behind in the handle table.
    const size_t handlesBefore = CadHandles::Count();
    for (const auto& c : corrupt) {
        tCadArray b(QStringLiteral("B"));
        EXPECT_EQ(readRaw(one + withExtra(c.typ, c.offset, c.value), b), -1) << int(c.typ);
        // The sound entity in front is kept and the corrupt one is not added.
        EXPECT_EQ(b.GetSize(), 1);
    }
    EXPECT_EQ(CadHandles::Count(), handlesBefore);

    // Textures with a negative size or file type 0 end the reading with 0.
    for (auto [type, size] : {std::pair<int, int64_t>{4, -1}, {0, 3}, {9, -7}}) {
        // The pairs give file type and size: a negative size with type 4, type 0 with the fitting
        // size 3 for "abc", and a negative size with type 9.
        tCadRealEnt marker{};
        marker.typ = CAD_TEXTURES;
        marker.TextureCount = 1;
        TCADTextureRec rec{};
        rec.fId = "T";
        rec.fFiletype = uint8_t(type);
        rec.fTextureSize = size;
        const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(&marker), 52) +
                                 QByteArray(reinterpret_cast<const char*>(&rec), 367) + "abc";
        tCadArray t(QStringLiteral("T"));
        EXPECT_EQ(readRaw(bytes, t), 0);
        EXPECT_FALSE(t.Textures().ContainsTextures());
    }
}

TEST(CadStream, NestedBlockReferencesStopAtTheDepthLimit) {
    // Each level: a block reference holding one nested entity, the next level.
    auto build = [](int levels) {
        QByteArray bytes;
        for (int i = 0; i < levels; ++i) {
            tCadRealEnt e;
            InitCadRealEnt(e, CAD_EXTRA, 0, 1);
            tCadExtraEnt x{};
            x.typ = EXTRA_BLOCK;
            // The handle slots carry counts here, as they do in a stream. Each level but the last
            // announces one nested entity, and the last one announces a single xdata record
            // instead.
            SetExtraHandle(x, offsetof(tCadExtraEnt, xdataents), i + 1 < levels ? 1 : 0);
            SetExtraHandle(x, offsetof(tCadExtraEnt, xdata), i + 1 < levels ? 0 : 1);
            bytes += QByteArray(reinterpret_cast<const char*>(&e), 52) +
                     QByteArray(reinterpret_cast<const char*>(&x), 384);
        }
        // These 66 bytes feed the xdata record of the innermost level. A clean end with result 0
        // needs them to be used up exactly.
        return bytes + QByteArray(66, 'x');
    };
    // 32 levels are read and 33 are refused. The 2000 levels show that the limit ends the descent
    // early however deep the stream claims to go.
    for (auto [levels, result] : {std::pair{32, 0}, {33, -1}, {2000, -1}}) {
        TMemoryStream s(build(levels));
        tStreamFile r(s);
        tCadArray d(QStringLiteral("D"));
        EXPECT_EQ(d.ReadEnts(r, false), result) << levels;
    }
}

TEST(CadStream, RecordStoreKeepsListsAndConvertsOldExtras) {
    tCadArray d(QStringLiteral("S"));
    tCadRealEnt l = StreamLine(1, 2, 3, 4);
    d.AddEnt(l, StreamNoExtra());
    AddTexturedPolygon(d, "Holz");
    d.Strings().AddVal(QStringLiteral("Maß"));
    tMemoryRecordStore store;
    d.Store(store);
    // Three lists go into the store: the entities, the extra records and the strings, in the order
    // in which the second half of this test feeds them by hand.
    EXPECT_EQ(store.ListCount(), 3u);
    store.Rewind();
    tCadArray back(QStringLiteral("BACK"));
    back.Read(store);
    ASSERT_EQ(back.GetSize(), 2);
    ASSERT_EQ(back.Extras().GetSize(), 1);
    tCadRealEnt e;
    tCadExtraEnt x;
    back.GetEnt(2, e, x);
    EXPECT_EQ(x.typ, EXTRA_POLY);
    EXPECT_EQ(x.poly, 0u);  // objects are not in the store
    EXPECT_EQ(back.Strings().GetVal(1), QStringLiteral("Maß"));
    EXPECT_FALSE(back.Modified());
    // Bounds are not restored either, so the first request for them after reading works them out
    // from the entities.
    EXPECT_FALSE(back.IsHeadValid());

    // A 334-byte extra list converts; an unknown size is reported and leaves no extras.
    for (int size : {334, 100}) {
        tMemoryRecordStore old;
        tOpenArray ents(52, QStringLiteral("E")), extras(size, QStringLiteral("X")),
            strings(256, QStringLiteral("S"));
        tCadRealEnt k;
        InitCadRealEnt(k, CAD_EXTRA, 0, 1);
        // Set by hand because the plain list does not number extras the way the drawing's AddEnt
        // does; 1 names the first record of the extras list.
        k.extraent = 1;
        ents.AddEnt(&k);
        QByteArray rec(size, '\0');
        rec[0] = 5;   // col
        rec[3] = 11;  // foil
        rec[4] = 3;   // anzf
        extras.AddEnt(rec.constData());
        old.ProcessList(ents);
        old.ProcessList(extras);
        old.ProcessList(strings);
        old.Rewind();
        TErrorReports reports;
        tCadArray r(QStringLiteral("R"));
        r.Read(old);
        EXPECT_EQ(r.GetSize(), 1);
        if (size == 334) {
            ASSERT_EQ(r.Extras().GetSize(), 1);
            r.GetEnt(1, e, x);
            EXPECT_EQ(x.typ, EXTRA_FOIL);
            EXPECT_EQ(x.col, 5);
            EXPECT_EQ(x.anzf, 3);
            EXPECT_EQ(reports.Count(), 0);
        } else {
            EXPECT_EQ(r.Extras().GetSize(), 0);
            EXPECT_EQ(reports.LastProc(), QStringLiteral("CADARRAY::Read:RecSize nicht erkannt"));
            // The entity still names extra 1, but the list is empty, so the index is out of range
            // and GetEnt answers with a cleared record of kind EXTRA_NONE.
            r.GetEnt(1, e, x);
            EXPECT_EQ(x.typ, EXTRA_NONE);
        }
    }
}
