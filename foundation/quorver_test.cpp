/*
 * Checks comparing, printing and parsing of version records, reading the version block from files,
 * and looking up a type's constructor. The reading test uses the test executable itself as the
 * good file and expects the values of karvell_version.h, which also fill the embedded block; files
 * without a readable block are the counterexamples.
 */
#include "foundation/quorver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "karvell_version.h"

namespace {

tFileVersionRec V(uint16_t a, uint16_t b, uint16_t c, uint16_t d, bool beta = false) {
    tFileVersionRec r = tFileVersionRec::CreateValue(a, b, c, d);
    r.BetaVersion = beta;
    return r;
}

TEST(FileVersion, ComparesNumbersNotText) {
    const tFileVersionRec v = V(5, 2, 0, 117);
    EXPECT_TRUE(v > V(5, 1, 9, 999));
    // As text "5.10" would sort before "5.2"; as numbers 10 is greater than 2.
    EXPECT_TRUE(v < V(5, 10, 0, 0));
    EXPECT_TRUE(V(5, 2, 0, 118) > v);
    // Read as signed 16-bit, 65535 would be -1 and the order would turn round.
    EXPECT_TRUE(V(65535, 0, 0, 0) > V(1, 65535, 65535, 65535));  // unsigned
    EXPECT_TRUE(v <= V(5, 2, 0, 117));
    EXPECT_TRUE(v >= V(5, 2, 0, 117));
    // BetaVersion makes records unequal without ordering them.
    const tFileVersionRec beta = V(5, 2, 0, 117, true);
    EXPECT_NE(v, beta);
    EXPECT_FALSE(v < beta);
    EXPECT_FALSE(beta < v);
    EXPECT_EQ(v, V(5, 2, 0, 117));
    EXPECT_EQ(v.ToString(), "5.2.0.117");
}

TEST(FileVersion, SetByStringNeedsFourValidNumbers) {
    const struct {
        const char* text;
        bool ok;
        tFileVersionRec rec;
    } cases[] = {
        {"5.2.0.117", true, V(5, 2, 0, 117)},  {"5.2", false, V(5, 2, 0, 0)},
        {"5.x.0.117", false, V(5, 0, 0, 117)}, {"5.2.0.65536", false, V(5, 2, 0, 0)},
        {"5.2.0.-1", false, V(5, 2, 0, 0)},    {"", false, V(0, 0, 0, 0)},
        {"1.2.3.4.5", true, V(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        // Starts with every field set, so a value that SetByString failed to reset would show up
        // in the comparison below.
        tFileVersionRec r = V(9, 9, 9, 9, true);
        EXPECT_EQ(r.SetByString(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(r, c.rec) << c.text;
    }
}

TEST(FileVersion, ReadsTheBlockOfTheProgramAndNoneElsewhere) {
    tFileVersionRec rec;
    ASSERT_TRUE(TMyVersionInfo::GetInfo(rec));
    EXPECT_EQ(rec, V(KARVELL_VERSION_MAJOR, KARVELL_VERSION_MINOR, KARVELL_VERSION_RELEASE,
                     KARVELL_VERSION_BUILD, KARVELL_VERSION_PRERELEASE != 0));
    tFileVersionRec viaFree;
    EXPECT_TRUE(GetProgramVersion(viaFree));
    EXPECT_EQ(viaFree, rec);
    EXPECT_EQ(TMyVersionInfo::isSpecialBuild(), KARVELL_VERSION_SPECIAL_BUILD != 0);

    // A program without the block, a text file, a cut ELF header and a missing file.
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("no version here");
    // Closing flushes the buffered text, so the later read by name sees it on disk.
    t.close();
    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath("cut");
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // 100 bytes hold the complete 64-byte ELF header, so the identification checks pass and the
    // read fails only at the section table, which lies beyond the cut.
    c.write(self.read(100));
    c.close();
    for (const QString& file : {QStringLiteral("/bin/true"), text, cut, dir.filePath("missing")}) {
        // Nonzero beforehand, to prove that a failed read clears the record rather than leaving it
        // alone.
        tFileVersionRec r = V(1, 1, 1, 1, true);
        EXPECT_FALSE(ReadFileVersion(file, r)) << file.toStdString();
        EXPECT_EQ(r, tFileVersionRec()) << file.toStdString();
    }
}

}  // namespace

namespace {
class TVersionedService : public TObject {
public:
    explicit TVersionedService(const QVariantList& args) : Args(args) {}
    QVariantList Args;
};
// Its only declared constructor takes an int instead of an argument list; the lookup is expected
// to come back empty for it.
class TWithoutConstructor : public TObject {
public:
    explicit TWithoutConstructor(int) {}
};
}  // namespace

TEST(FileVersion, GetConstructorIsTheContainersFirstConstructor) {
    const TQuorConstructor make = TMyVersionInfo::GetConstructor(TypeInfoOf<TVersionedService>());
    ASSERT_TRUE(make);
    // The constructor returns a base pointer; the cast gives null if an object of another type was
    // made.
    const auto made = std::dynamic_pointer_cast<TVersionedService>(make({1, "x"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Args, (QVariantList{1, "x"}));
    EXPECT_FALSE(TMyVersionInfo::GetConstructor(TypeInfoOf<TWithoutConstructor>()));
    EXPECT_FALSE(TMyVersionInfo::GetConstructor(nullptr));
}
