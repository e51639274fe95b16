/*
 * Checks how a drawing names its block definitions and takes over definitions from another
 * drawing. Small drawings are built from the helpers below, then a block is imported by name, the
 * blocks behind references are imported, or whole entities are appended. The result is read back
 * through the block table and through the names the references carry. Names beginning with an
 * asterisk get a fresh number on import, while other names are kept and compared with what is
 * already there.
 */
#include "cad/model/CadArray.h"

#include <gtest/gtest.h>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CadHandleTable.h"

namespace {
// A drawing whose block definitions are plain copies, standing in for composites.
class tCopyingCad : public tCadArray {
public:
    using tCadArray::tCadArray;
    // A null source yields an empty drawing. Either way the result is a handle registered with
    // CadHandles, which FromHandle can resolve.
    uint32_t GetNewBlockEnts(const tCadArray* source) override {
        return CadHandles::Add(source ? tCadArray::InitClone(*source)
                                      : std::make_unique<tCadArray>(QStringLiteral("BLOCKCC")));
    }
};

// Builds one line per colour, so definitions made here differ in nothing but number and colours of
// their lines. That decides whether two of them count as the same block.
uint32_t Definition(std::initializer_list<uint8_t> colours) {
    auto d = std::make_unique<tCadArray>(QStringLiteral("DEF"));
    for (uint8_t c : colours) {
        tCadRealEnt e;
        InitDefaultLineEnt(e);
        e.col = c;
        e.p1 = tKoord{1, 1};
        tCadExtraEnt x{};
        x.typ = EXTRA_NONE;
        d->AddEnt(e, x);
    }
    return CadHandles::Add(std::move(d));
}

// Adds a reference by name alone. The name need not be in the block table, which the clash test
// relies on.
void AddRef(tCadArray& d, const char* name) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 0, 1);
    tCadExtraEnt x{};
    x.typ = EXTRA_BLOCK;
    x.blockbez = name;
    d.AddEnt(e, x);
}

// Entities count from 1, so RefName(d, 1) is the first reference added.
QString RefName(const tCadArray& d, int i) {
    tCadRealEnt e;
    tCadExtraEnt x;
    d.GetEnt(i, e, x);
    return QString::fromLatin1(x.blockbez.Bytes());
}
}  // namespace

TEST(CadBlocks, UniqueNames) {
    tCadArray d(QStringLiteral("N"));
    // In an empty table "*O" still gets a number, whereas "Door" is free and stays as it is.
    EXPECT_EQ(d.MakeUniqueBlockName(QStringLiteral("*O"), QString()), QStringLiteral("*O1"));
    EXPECT_EQ(d.MakeUniqueBlockName(QStringLiteral("Door"), QStringLiteral("_")),
              QStringLiteral("Door"));
    d.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, 0);
    d.AddBlock(QStringLiteral("*O7"), tKoord{0, 0}, 0);
    d.AddBlock(QStringLiteral("Door"), tKoord{0, 0}, 0);
    // The number follows the highest one in use, not the first gap: with 1 and 7 taken the answer
    // is 8.
    EXPECT_EQ(d.MakeUniqueBlockName(QStringLiteral("*O"), QString()), QStringLiteral("*O8"));
    EXPECT_EQ(d.MakeUniqueBlockName(QStringLiteral("Door"), QStringLiteral("_")),
              QStringLiteral("Door_2"));
    // With "Door" alone the suffix starts at 2; once "Door_5" exists it moves on to 6.
    d.AddBlock(QStringLiteral("Door_5"), tKoord{0, 0}, 0);
    EXPECT_EQ(d.MakeUniqueBlockName(QStringLiteral("Door"), QStringLiteral("_")),
              QStringLiteral("Door_6"));
}

TEST(CadBlocks, ImportByNameReportsClashes) {
    tCopyingCad mine(QStringLiteral("MINE"));
    tCadArray theirs(QStringLiteral("THEIRS"));
    theirs.AddBlock(QStringLiteral("Griff"), tKoord{1, 2}, Definition({1, 2}));
    theirs.AddBlock(QStringLiteral("Same"), tKoord{0, 0}, Definition({4}));
    // The base points differ by 0.000001 and the import below still reports no clash, so they are
    // compared with a tolerance.
    mine.AddBlock(QStringLiteral("Same"), tKoord{0.000001, 0}, Definition({4}));
    mine.AddBlock(QStringLiteral("Other"), tKoord{0, 0}, Definition({5}));
    // Same name but colour 6 against 5: this pair must be reported.
    theirs.AddBlock(QStringLiteral("Other"), tKoord{0, 0}, Definition({6}));

    QString clash;
    mine.ImportBlock(QStringLiteral("Griff"), theirs, clash);
    EXPECT_TRUE(clash.isEmpty());
    tKoord base{0, 0};
    const tCadArray* imported =
        tCadArray::FromHandle(mine.FindBlock(QStringLiteral("Griff"), base));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetSize(), 2);
    EXPECT_EQ(base.Y, 2.0);
    // An imported definition has to share the receiving drawing's block table.
    EXPECT_EQ(imported->BlockTable(), mine.BlockTable());

    mine.ImportBlock(QStringLiteral("Same"), theirs, clash);
    EXPECT_TRUE(clash.isEmpty());
    mine.ImportBlock(QStringLiteral("Other"), theirs, clash);
    EXPECT_EQ(clash, QStringLiteral("Other"));
    // A name the source does not define is reported through the same string as a clash.
    mine.ImportBlock(QStringLiteral("Nowhere"), theirs, clash);
    EXPECT_EQ(clash, QStringLiteral("Nowhere"));
}

TEST(CadBlocks, AnonymousDefinitionsAreImportedUnderNewNames) {
    tCadArray theirs(QStringLiteral("THEIRS"));
    theirs.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, Definition({1}));
    tCopyingCad mine(QStringLiteral("MINE"));
    mine.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, Definition({9}));
    AddRef(mine, "*O1");
    AddRef(mine, "*O1");
    QString clash;
    mine.ImportBlocksOfEnts(theirs, 1, clash);
    EXPECT_TRUE(clash.isEmpty());
    EXPECT_EQ(RefName(mine, 1), QStringLiteral("*O2"));
    EXPECT_EQ(RefName(mine, 2), QStringLiteral("*O3"));
    // Both references named the same block, yet each got a copy of its own: the drawing's "*O1"
    // plus "*O2" and "*O3" make 3.
    EXPECT_EQ(mine.Blocks().GetSize(), 3);

    AddRef(mine, "*Missing");
    // Index 3 is the reference just added.
    mine.ImportBlocksOfEnts(theirs, 3, clash);
    EXPECT_EQ(clash, QStringLiteral("*Missing"));
}

TEST(CadBlocks, AppendEntsBringsDefinitionsOver) {
    tCompCad source(QStringLiteral("SRC"));
    source.AddBlock(QStringLiteral("Griff"), tKoord{1, 2}, Definition({1, 2}));
    source.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, Definition({3}));
    AddRef(source, "Griff");
    AddRef(source, "*O1");

    // The receiving drawing's own reference before the appended ones is left alone.
    tCompCad target(QStringLiteral("DST"));
    // This occupies "*O1", so the appended definition of that name has to become "*O2".
    target.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, Definition({9}));
    AddRef(target, "*O1");
    target.AppendEnts(source, -1, nullptr, false, -1);
    ASSERT_EQ(target.GetSize(), 3);
    EXPECT_EQ(RefName(target, 1), QStringLiteral("*O1"));
    EXPECT_EQ(RefName(target, 2), QStringLiteral("Griff"));
    EXPECT_EQ(RefName(target, 3), QStringLiteral("*O2"));
    tKoord base{0, 0};
    const uint32_t griff = target.FindBlock(QStringLiteral("Griff"), base);
    ASSERT_NE(GetCompCad(griff), nullptr);
    EXPECT_EQ(GetCompCad(griff)->GetSize(), 2);
    EXPECT_EQ(GetCompCad(griff)->BlockTable(), target.BlockTable());
    EXPECT_EQ(base.Y, 2.0);
    ASSERT_NE(GetCompCad(target.FindBlock(QStringLiteral("*O2"), base)), nullptr);

    tCompCad bare(QStringLiteral("BARE"));
    // With these arguments one of the two entities arrives and no definition comes along.
    bare.AppendEnts(source, 1, nullptr, true, 1);
    EXPECT_EQ(bare.GetSize(), 1);
    EXPECT_EQ(bare.Blocks().GetSize(), 0);

    // With a block target the definitions go there and renamed references stay here.
    tCompCad owner(QStringLiteral("OWNER"));
    owner.AddBlock(QStringLiteral("*O1"), tKoord{0, 0}, Definition({9}));
    tCompCad piece(QStringLiteral("PIECE"));
    piece.AppendEnts(source, -1, &owner, false, -1);
    EXPECT_EQ(piece.Blocks().GetSize(), 0);
    // The owner's own "*O1" plus "Griff" and "*O2" make 3, while the piece keeps none.
    EXPECT_EQ(owner.Blocks().GetSize(), 3);
    EXPECT_EQ(RefName(piece, 1), QStringLiteral("Griff"));
    EXPECT_EQ(RefName(piece, 2), QStringLiteral("*O2"));
    EXPECT_NE(owner.FindBlock(QStringLiteral("Griff"), base), 0u);
}
