// The simplification status and the elevation records: versions, cutting lines, the two
// validity checks and the enumeration names.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/Enumerations.Tools.h"
#include "cad/model/test_Pascal.h"
#include "foundation/Basics.h"
#include "foundation/Vector3D.h"
#include "platform/rtl/FormatSettings.h"
#include "testsupport/RequireTool.h"

namespace {

// The defaults give a final Circulator version, so a test names just the part it wants to differ.
TSimplifierVersion Version(double v, bool preliminary = false,
                           TDrawingSimplifierEnum type = TDrawingSimplifierEnum::Circulator) {
    TSimplifierVersion s{};
    s.Version = v;
    s.IsPreliminary = preliminary;
    s.SimplifierType = type;
    return s;
}

// Fills the whole GUID with one byte, so different numbers give GUIDs that differ and a non-zero
// number gives one that is not empty.
tGuidRec Guid(uint8_t b) {
    tGuidRec g;
    std::memset(g.bytes, b, sizeof g.bytes);
    return g;
}

// The starting point for the elevation cases, valid as it stands. fGUID stays unset because the
// check does not ask for it; a window needs a system, so fSystem is filled.
TCADElevationEntity ValidElevation() {
    TCADElevationEntity e{};
    e.fElevationGUID = Guid(1);
    e.fVersionGUID = Guid(2);
    e.fProjectGUID = Guid(3);
    e.fName.Assign("Pos 1");
    e.fSystem.Assign("System A");
    e.fScale = 1;
    e.fSystemType = TElevationType::Window;
    return e;
}

// The starting point for the cross-section cases. The record is not marked as connected, so the
// missing fElevationEntityGUID is allowed, and the cutting line scale left at 0 passes as well.
TCADElevationCrossSectionEntity ValidCrossSection() {
    TCADElevationCrossSectionEntity e{};
    e.fGUID = Guid(1);
    e.fElevationGUID = Guid(2);
    e.fVersionGUID = Guid(3);
    e.fProjectGUID = Guid(4);
    e.fOrientation = TCADCrossSectionOrientation::Vertical;
    e.fViewInformation = TCADElevationViewInformation::InnerView;
    e.fCuttingLine = TCrossSectionCuttingLine::Create(0, 0, 10, 0);
    return e;
}

}  // namespace

// The version is written as the run-time writes a Double (Free Pascal's FloatToStr in Delphi
// mode is the oracle), with the user's decimal separator.
TEST(SimplifierVersion, ToStringWritesTheVersionAsTheRunTimeDoes) {
    REQUIRE_TOOL(compiler, "fpc");
    const char* const values[] = {"1.5",
                                  "2",
                                  "0",
                                  "0.00001",
                                  "0.000001",
                                  "0.0001234",
                                  "-2.5",
                                  "1.000001",
                                  "123456789012345",
                                  "1234567890123456",
                                  "1e20",
                                  "1.5e-7",
                                  "0.1",
                                  "100"};
    QTemporaryDir dir;
    // The program sets its own decimal separator, so its output does not depend on the separator
    // of the machine it runs on.
    QString source = QStringLiteral(
        "program f;\nuses SysUtils;\nvar fs: TFormatSettings;\nprocedure W(v: Double);\n"
        "begin WriteLn(FloatToStr(v, fs)); end;\nbegin\n"
        "fs := DefaultFormatSettings; fs.DecimalSeparator := ',';\n");
    // One call for each value, each writing one line, so line i of the output belongs to
    // values[i].
    for (const char* v : values) source += QStringLiteral("W(%1);\n").arg(QLatin1String(v));
    source += QStringLiteral("end.\n");
    const QString pas = dir.filePath(QStringLiteral("f.pas"));
    QFile file(pas);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(source.toUtf8());
    // Closing writes out what is still buffered; the compiler would otherwise read an incomplete
    // file.
    file.close();
    const QByteArrayList lines = RunPascal(compiler, pas);
    // This has to be an ASSERT, since the loop below indexes lines by the position in values and
    // would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), qsizetype(std::size(values)));

    TFormatSettings comma = FormatSettings();
    comma.DecimalSeparator = QLatin1Char(',');
    // The format settings outlive this test, so the former ones are kept and put back at the end.
    // The checks in between are EXPECTs, which do not leave the function, so a failed one still
    // gets to the restore.
    const TFormatSettings old = SetFormatSettings(comma);
    for (size_t i = 0; i < std::size(values); ++i) {
        const double v = QByteArray(values[i]).toDouble();
        EXPECT_EQ(Version(v, false, TDrawingSimplifierEnum::None).ToString(),
                  QString::fromLatin1(lines[qsizetype(i)]) + QStringLiteral(" :: None"))
            << values[i];
    }
    EXPECT_EQ(Version(1.5, true).ToString(), QStringLiteral("1,5 (preliminary) :: Circulator"));
    comma.DecimalSeparator = QLatin1Char('.');
    SetFormatSettings(comma);
    EXPECT_EQ(Version(1.5, true).ToString(), QStringLiteral("1.5 (preliminary) :: Circulator"));
    SetFormatSettings(old);
}

TEST(SimplifierVersion, ValidityAndEquality) {
    // A version is valid if it is above zero and not preliminary; zero itself is not enough.
    EXPECT_TRUE(Version(2.0).IsValid());
    EXPECT_FALSE(Version(0.0).IsValid());
    EXPECT_FALSE(Version(-1.0).IsValid());
    EXPECT_FALSE(Version(2.0, true).IsValid());

    // A difference of 0.000008 still counts as equal, one of 0.0001 does not. The flag and the
    // simplifier type must agree as well.
    EXPECT_TRUE(Version(1.000001).Equals(Version(1.000009)));
    EXPECT_FALSE(Version(1.0).Equals(Version(1.0001)));
    EXPECT_FALSE(Version(1.0).Equals(Version(1.0, true)));
    EXPECT_FALSE(Version(1.0).Equals(Version(1.0, false, TDrawingSimplifierEnum::None)));
    // Only the Boolean's truth counts, not its byte.
    TSimplifierVersion a = Version(1.0, true), b = Version(1.0, true);
    b.IsPreliminary = 0xFF;
    EXPECT_TRUE(a.Equals(b));
}

TEST(CrossSectionCuttingLine, LengthAndEqualityLeaveOutZ) {
    const TCrossSectionCuttingLine line =
        TCrossSectionCuttingLine::Create(TVector3D::Create(0, 0, 0), TVector3D::Create(3, 4, 5));
    // With Z the length would be the root of 9 + 16 + 25, about 7.07; without it, it is 5. The
    // next check shows that Z is stored all the same.
    EXPECT_DOUBLE_EQ(line.LineLength(), 5.0);
    EXPECT_DOUBLE_EQ(line.fEndPosition.Z, 5.0);
    const TCrossSectionCuttingLine flat = TCrossSectionCuttingLine::Create(0, 0, 3, 4);
    EXPECT_EQ(flat.fEndPosition.Z, 0.0);
    EXPECT_TRUE(line == flat);
    EXPECT_FALSE(line != flat);
    EXPECT_TRUE(line != TCrossSectionCuttingLine::Create(0, 0, 3, 4.1));
    EXPECT_TRUE(line != TCrossSectionCuttingLine::Create(1, 0, 3, 4));
    // Both points are zero in X and Y, so heights of 7 and -7 still make an empty line.
    EXPECT_TRUE(
        TCrossSectionCuttingLine::Empty() ==
        TCrossSectionCuttingLine::Create(TVector3D::Create(0, 0, 7), TVector3D::Create(0, 0, -7)));
    // Two points of three doubles: 6 times 8 bytes. The records that contain the line rely on this
    // size.
    EXPECT_EQ(TCrossSectionCuttingLine::GetSize(), 48);
}

TEST(ElevationRecords, ValidityWithAndWithoutTheException) {
    struct Case {
        const char* what;
        std::function<void(TCADElevationEntity&)> change;
        bool valid;
    };
    // Each case changes a valid record and gives the expected answer. The two scale cases fix the
    // lower bound: 0 is allowed, -0.5 is not. The cases without a system show that the type
    // decides whether one is needed.
    const Case elevations[] = {
        {"complete", [](TCADElevationEntity&) {}, true},
        {"no fGUID", [](TCADElevationEntity& e) { e.fGUID = TGUID{}; }, true},
        {"curtain wall without system",
         [](TCADElevationEntity& e) {
             e.fSystemType = TElevationType::CurtainWall;
             e.fSystem.Assign("");
         },
         true},
        {"framework without system",
         [](TCADElevationEntity& e) {
             e.fSystemType = TElevationType::Framework;
             e.fSystem.Assign("");
         },
         true},
        {"window without system", [](TCADElevationEntity& e) { e.fSystem.Assign(""); }, false},
        {"no name", [](TCADElevationEntity& e) { e.fName.Assign(""); }, false},
        {"no elevation", [](TCADElevationEntity& e) { e.fElevationGUID = TGUID{}; }, false},
        {"no version", [](TCADElevationEntity& e) { e.fVersionGUID = TGUID{}; }, false},
        {"no project", [](TCADElevationEntity& e) { e.fProjectGUID = TGUID{}; }, false},
        {"scale 0", [](TCADElevationEntity& e) { e.fScale = 0; }, true},
        {"negative scale", [](TCADElevationEntity& e) { e.fScale = -0.5f; }, false},
    };
    for (const Case& c : elevations) {
        // A fresh record for every case, so that changes do not add up.
        TCADElevationEntity e = ValidElevation();
        c.change(e);
        // Called with false, the check has to answer without throwing, even for a bad record.
        EXPECT_EQ(e.IsValid(false), c.valid) << c.what;
        if (c.valid) {
            // A valid record must not throw although exceptions are asked for.
            EXPECT_TRUE(e.IsValid(true)) << c.what;
            continue;
        }
        try {
            e.IsValid(true);
            // Reached when the call returns instead of throwing. An exception of another type is
            // not caught here and fails the test through the framework.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EInvalidElevationEntityError& x) {
            EXPECT_EQ(x.Message(), QStringLiteral("Ungültige Position")) << c.what;
        }
    }

    struct CrossCase {
        const char* what;
        std::function<void(TCADElevationCrossSectionEntity&)> change;
        bool valid;
    };
    // The three cases about the connection cover the rule that the elevation entity is required
    // once the record is marked as connected. The case without fGUID is invalid here, whereas the
    // same change leaves an elevation valid.
    const CrossCase sections[] = {
        {"not connected, no elevation entity", [](TCADElevationCrossSectionEntity&) {}, true},
        {"connected without elevation entity",
         [](TCADElevationCrossSectionEntity& e) { e.fIsConnectedWithElevationEntity = true; },
         false},
        {"connected with elevation entity",
         [](TCADElevationCrossSectionEntity& e) {
             e.fIsConnectedWithElevationEntity = true;
             e.fElevationEntityGUID = Guid(9);
         },
         true},
        {"cutting line of two zero points",
         [](TCADElevationCrossSectionEntity& e) {
             e.fCuttingLine = TCrossSectionCuttingLine::Create(TVector3D::Create(0, 0, 1),
                                                               TVector3D::Create(0, 0, 2));
         },
         false},
        {"no orientation",
         [](TCADElevationCrossSectionEntity& e) {
             e.fOrientation = TCADCrossSectionOrientation::Unknown;
         },
         false},
        {"no view",
         [](TCADElevationCrossSectionEntity& e) {
             e.fViewInformation = TCADElevationViewInformation::Unknown;
         },
         false},
        {"no fGUID", [](TCADElevationCrossSectionEntity& e) { e.fGUID = TGUID{}; }, false},
        {"no project", [](TCADElevationCrossSectionEntity& e) { e.fProjectGUID = TGUID{}; }, false},
        {"negative scale", [](TCADElevationCrossSectionEntity& e) { e.fCuttingLineScale = -1; },
         false},
    };
    for (const CrossCase& c : sections) {
        TCADElevationCrossSectionEntity e = ValidCrossSection();
        c.change(e);
        EXPECT_EQ(e.IsValid(false), c.valid) << c.what;
        if (c.valid) continue;
        try {
            e.IsValid(true);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EInvalidElevationEntityError& x) {
            EXPECT_EQ(x.Message(), QStringLiteral("Ungültiger Positionsschnitt")) << c.what;
        }
    }
}

TEST(ElevationRecords, ARecordLargerThanTheExtraRecordIsReported) {
    QStringList told;
    // The hook collects the reports in told, which it holds by reference; the former hook must be
    // back before told goes out of scope.
    const TErrorReportHook old =
        SetErrorReportHook([&](const QString& proc, const QString& text, const std::exception*) {
            told << proc + u'|' + text;
        });
    EXPECT_TRUE(CheckElevationRecordSize(QStringLiteral("TCADElevationEntity too large!"),
                                         TCADElevationEntity::GetSize()));
    // The limit itself is still accepted.
    EXPECT_TRUE(CheckElevationRecordSize(QStringLiteral("x"), kCadExtraEntSize));
    EXPECT_FALSE(CheckElevationRecordSize(QStringLiteral("TCADElevationEntity too large!"), 385));
    SetErrorReportHook(old);
    // Comparing the whole list also proves that the two accepted sizes reported nothing.
    EXPECT_EQ(told, QStringList{QStringLiteral("TCADElevationEntity too large!|385")});
}

TEST(EnumGen, NamesIntegersAndSetsOfTheSimplifierKinds) {
    using G = TEnumGen<TDrawingSimplifierEnum>;
    // Case does not matter, but the whole name must match: one letter too many gives -1.
    EXPECT_EQ(G::FromString(QStringLiteral("CIRCULATOR")), 1);
    EXPECT_EQ(G::FromString(QStringLiteral("none")), 0);
    EXPECT_EQ(G::FromString(QStringLiteral("Circulators")), -1);
    EXPECT_EQ(G::FromString(QString()), -1);
    EXPECT_EQ(G::ToString(1), QStringLiteral("Circulator"));
    EXPECT_EQ(G::ToString(TDrawingSimplifierEnum::None), QStringLiteral("None"));
    // 2 is one past the last member, and -1 is what FromString returns for an unknown name, so
    // passing that result on unchecked ends in the exception.
    for (const int bad : {2, -1}) {
        try {
            G::ToString(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TEnumGen: Index not in Enum-range!"));
        }
    }
    // 0xA0 has bits 5 and 7 set, neither of which belongs to a member, so anything left over from
    // it would show in the result.
    uint8_t set = 0xA0;
    G::ToSet(3, &set);
    EXPECT_EQ(set, 3) << "both members, and nothing of what the byte held";
    EXPECT_EQ(G::ToInteger(&set), 3);
    // Bit n stands for the member with number n: 2 is bit 1, Circulator alone.
    G::ToSet(2, &set);
    EXPECT_EQ(set, 2);
    EXPECT_EQ(G::ToInteger(&set), 2);
    G::ToSet(0xFC, &set);  // bits beyond the members are not members
    EXPECT_EQ(set, 0);
}
