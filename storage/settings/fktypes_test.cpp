/*
 * Pins the byte layout, defaults and read rules of the two preset records, then checks a few
 * tag-name lookups. Expected images are assembled from bare offsets and compared as whole byte
 * arrays, while the read tests feed files into a temporary folder or bytes into a memory provider.
 * The fixture exists because the readers remember their last result process-wide: it switches
 * folder, company number and provider, and calls Forget so that a test starts without a remembered
 * record.
 */
#include "storage/settings/fktypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/QczServiceSwitch.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "storage/settings/test_MemoryResourceProvider.h"

namespace {

// The images built here from the tables of offsets and values, independently of the record
// layout, so that a shifted field shows.
class TImage {
public:
    explicit TImage(int size) : fBytes(size, '\0') {}
    void Byte(int offset, int value) { fBytes[offset] = char(value); }
    // Copied with memcpy because many offsets are odd, 21 and 23 for instance, where a direct
    // int16_t store would be misaligned.
    void Word(int offset, int16_t value) { std::memcpy(fBytes.data() + offset, &value, 2); }
    void Int(int offset, int32_t value) { std::memcpy(fBytes.data() + offset, &value, 4); }
    void Single(int offset, float value) { std::memcpy(fBytes.data() + offset, &value, 4); }
    // Writes a length byte followed by the characters and no terminator: "NORM" at 141 puts 4 into
    // byte 141 and the letters into 142 to 145.
    void Short(int offset, const char* text) {
        fBytes[offset] = char(std::strlen(text));
        std::memcpy(fBytes.data() + offset + 1, text, std::strlen(text));
    }
    const QByteArray& Bytes() const { return fBytes; }

private:
    QByteArray fBytes;
};

QByteArray ExpectedTechVor() {
    TImage i(1293);
    for (int o : {2, 3, 4, 5, 14, 16, 18, 20, 25, 26, 29, 30, 45, 93, 117, 586, 589, 842, 941})
        i.Byte(o, 1);
    i.Word(6, 25), i.Word(8, 50), i.Word(10, 100), i.Word(12, 2), i.Word(21, 25), i.Word(23, 25);
    // Two blocks of the same shape, 116 bytes apart. The first singles, for example, land at 139 +
    // 76 = 215 and 255 + 76 = 331.
    for (int e : {139, 255}) {
        i.Byte(e + 1, 1);
        i.Short(e + 2, "NORM");
        i.Short(e + 39, "SONDER");
        i.Single(e + 76, -1.0f), i.Single(e + 80, -1.0f), i.Word(e + 84, 4);
    }
    for (int k = 0; k < 32; ++k) i.Single(371 + 4 * k, 0.1f);
    const int16_t t499[8] = {60, 30, 100, 100, 100, 100, 30, 100};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) i.Word(499 + 16 * r + 2 * c, t499[c]);
    for (int k = 0; k < 4; ++k) i.Single(531 + 4 * k, 0.03f);
    i.Word(749, 3), i.Int(752, 600);
    const int b808[8] = {5, 1, 3, 7, 6, 40, 4, 24};
    for (int k = 0; k < 8; ++k) i.Byte(808 + k, b808[k]);
    const int b824[9] = {26, 30, 28, 29, 24, 25, 30, 31, 27};
    for (int k = 0; k < 9; ++k) i.Byte(824 + k, b824[k]);
    i.Byte(942, 2), i.Single(943, 0.05f);
    // Columns by code 24, 26, 28, 30, 25, 27, 29, 31, 33, 34, 35, then five without code.
    const float t947[16] = {0.08f, 0.08f, 0.08f, 0.35f, 0.08f, 0.08f, 0.08f, 0.15f,
                            0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f};
    const float t1011[16] = {0.95f, 0.85f, 0, 0, 0.9f, 0, 0.8f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Both tables hold 16 singles back to back: the last of the first starts at 947 + 60 = 1007
    // and ends at 1010, right before 1011.
    for (int c = 0; c < 16; ++c) i.Single(947 + 4 * c, t947[c]), i.Single(1011 + 4 * c, t1011[c]);
    for (int o = 1176; o <= 1183; ++o) i.Byte(o, 1);
    i.Byte(1184, 2), i.Single(1187, 3.0f);
    for (int o : {1191, 1205, 1219, 1228, 1278}) i.Byte(o, 1);
    i.Byte(1275, 2);
    return i.Bytes();
}

QByteArray ExpectedTechVorGlb() {
    TImage i(2382);
    i.Byte(115, 3), i.Byte(116, 3), i.Byte(117, 1);
    for (int o : {244, 374, 504}) i.Byte(o, 'A');  // no removable drive on this system
    for (int o : {2107, 2108, 2109}) i.Byte(o, 1);
    return i.Bytes();
}

template <class T>
QByteArray BytesOf(const T& record) {
    // Takes sizeof(T) raw bytes, so a comparison with an image also fails when the record's size
    // changes.
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof(T));
}

class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the switch so that TearDown can go back; the relative paths such as
        // pref/1/TECHVOR.DAT then resolve inside the temporary folder.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.Path()));
        provider = TMemoryResourceProvider::Install();
        SetCompanyNumber(1);
        Forget();
    }
    void TearDown() override {
        // Provider, switch, company number and current folder belong to the process, not to the
        // fixture, and would otherwise leak into the next test.
        TQuorDIContainer::GetInstance()->Unregister<ISettingsResourceProvider>();
        QczServiceSwitch = false;
        SetCompanyNumber(0);
        QDir::setCurrent(previousFolder);
    }
    // Another folder makes both files be read again on their next use.
    void Forget() {
        // Static, so that the path differs on each call across tests too: /nowhere/1, then
        // /nowhere/2. A repeated path would count as already read and forget nothing.
        static int n = 0;
        QczServiceSwitch = true;
        TTechVorGlb scratch;
        ReadTechVorGlb(scratch, QStringLiteral("/nowhere/%1").arg(++n));
        QczServiceSwitch = false;
        provider->requests = 0;
    }

    TTestFolder folder;
    QString previousFolder;
    std::shared_ptr<TMemoryResourceProvider> provider;
};

TEST(PresetsDefaults, AreTheFileImagesByteForByte) {
    TTechVor techVor;
    // The fill pattern makes a byte that the defaults fail to set show up as 0xEE instead of
    // passing as an accidental 0.
    std::memset(static_cast<void*>(&techVor), 0xEE, sizeof(techVor));
    SetTechVorDefaults(techVor);
    EXPECT_EQ(BytesOf(techVor), ExpectedTechVor());
    EXPECT_EQ(techVor.TouchOptimizedLists, 0);

    TTechVorGlb glb;
    std::memset(&glb, 0xEE, sizeof(glb));
    SetTechVorGlbDefaults(glb);
    EXPECT_EQ(BytesOf(glb), ExpectedTechVorGlb());
}

TEST_F(PresetsTest, TechVorIsReadOnlyAtExactlyItsSize) {
    QByteArray good(1293, '\x07');
    for (int size : {1292, 1293, 1294}) {
        SCOPED_TRACE(size);
        Forget();
        // Gives 1292 bytes cut from the good image, the image itself, or the image plus one 'x' at
        // 1294.
        folder.Put(QStringLiteral("pref/1/TECHVOR.DAT"), good.left(size).leftJustified(size, 'x'));
        TTechVor record;
        const bool read = ReadTechVor(record, false);
        EXPECT_EQ(read, size == 1293);
        EXPECT_EQ(BytesOf(record), size == 1293 ? good : ExpectedTechVor());
        // The getter has to agree with the direct read, also after a wrong size, where both give
        // the defaults.
        EXPECT_EQ(BytesOf(*GetTechVor()), BytesOf(record));
    }
}

TEST_F(PresetsTest, TechVorWithoutCompanyOrAfterAFailureGivesDefaultsWithoutReading) {
    const QByteArray marked(1293, '\x09');
    // The file has the right size and lies where company 0 would look, so getting defaults shows
    // that it was not used.
    folder.Put(QStringLiteral("pref/0/TECHVOR.DAT"), marked);
    SetCompanyNumber(0);
    EXPECT_EQ(BytesOf(*GetTechVor()), ExpectedTechVor());

    // A failed read is tried once: the file appearing later is not seen ...
    Forget();
    SetCompanyNumber(1);
    TTechVor record;
    EXPECT_FALSE(ReadTechVor(record, false));
    folder.Put(QStringLiteral("pref/1/TECHVOR.DAT"), marked);
    EXPECT_FALSE(ReadTechVor(record, false));
    // The default here is 1; the file that appeared meanwhile would give 9.
    EXPECT_EQ(GetTechVor()->v1278, 1);
    // ... until another global folder is given.
    Forget();
    EXPECT_EQ(BytesOf(*GetTechVor()), marked);
}

TEST_F(PresetsTest, TechVorGlbIsReadOncePerFolder) {
    provider->contents = QByteArray(2382, '\x01');
    TTechVorGlb record;
    EXPECT_TRUE(ReadTechVorGlb(record, QStringLiteral("/shared/a")));
    EXPECT_EQ(provider->lastName, QStringLiteral("/shared/a/TVORGLB.DAT"));
    EXPECT_TRUE(ReadTechVorGlb(record, QStringLiteral("/shared/a")));
    // The getter hands out the record of the folder read last, so the request count below stays at
    // 1.
    EXPECT_EQ(GetTechVorGlb()->InchMode, 1);
    EXPECT_EQ(provider->requests, 1);

    // Another folder reads again; a short file leaves the rest 0, a long one is cut.
    provider->contents = QByteArray(200, '\x02');
    EXPECT_TRUE(ReadTechVorGlb(record, QStringLiteral("/shared/b")));
    EXPECT_EQ(provider->requests, 2);
    EXPECT_EQ(record.ServiceMenuShiftF11, 2);
    EXPECT_EQ(record.InchMode, 0);
    provider->contents = QByteArray(3000, '\x03');
    EXPECT_TRUE(ReadTechVorGlb(record, QStringLiteral("/shared/c")));
    EXPECT_EQ(BytesOf(record), QByteArray(2382, '\x03'));
}

TEST_F(PresetsTest, MissingTechVorGlbRaisesAndIsTriedAgain) {
    provider->code = 2;
    Forget();
    try {
        GetTechVorGlb();
        FAIL() << "no exception";
    } catch (const EFileAccessError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("ReadTechVorGlb: Error in ReadFile of ./pref/TVORGLB.DAT, last error "
                           "was :")))
            << e.Message().toStdString();
        EXPECT_EQ(e.ErrorCode(), 2);
    }
    provider->code = 0;
    provider->contents = QByteArray(2382, '\x05');
    EXPECT_EQ(GetTechVorGlb()->InchMode, 5);
    // One request failed and one succeeded: unlike TECHVOR.DAT, a failure here is not remembered.
    EXPECT_EQ(provider->requests, 2);
}

TEST_F(PresetsTest, TechVorGlbWithoutProviderOrWithTheServiceSwitch) {
    TQuorDIContainer::GetInstance()->Unregister<ISettingsResourceProvider>();
    TTechVorGlb record;
    try {
        ReadTechVorGlb(record, QStringLiteral("/x"));
        FAIL() << "no exception";
    } catch (const EFileAccessError& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
    }
    // The provider is still unregistered, which shows that the switch is looked at before a
    // provider is needed.
    QczServiceSwitch = true;
    std::memset(&record, 0xEE, sizeof(record));
    EXPECT_FALSE(ReadTechVorGlb(record, QStringLiteral("/x")));
    EXPECT_EQ(BytesOf(record), ExpectedTechVorGlb());
}

TEST(PresetsTags, StationKindsAndPanels) {
    QString name = QStringLiteral("keep");
    Pbzkl_GetXmlTagname(0, name);
    EXPECT_EQ(name, QStringLiteral("unbekannt"));
    Pbzkl_GetXmlTagname(15, name);
    EXPECT_EQ(name, QStringLiteral("hochzeit"));
    GetPosListTypeTagName(pt_cncconfig, name);
    EXPECT_EQ(name, QStringLiteral("CNCCOnfig"));
    GetPosListTypeTagName(pt_wallconnections, name);
    EXPECT_EQ(name, QStringLiteral("ProjectWallconnections"));
    // 20 gives the same tag as pt_wallconnections in the check before.
    GetPosListTypeTagName(20, name);
    EXPECT_EQ(name, QStringLiteral("ProjectWallconnections"));

    QString reported;
    auto previous =
        SetErrorReportHook([&](const QString& proc, const QString& text, const std::exception*) {
            reported = proc + QLatin1Char('|') + text;
        });
    Pbzkl_GetXmlTagname(16, name);
    // Restored at once because the hook refers to the local variable reported.
    SetErrorReportHook(previous);
    EXPECT_EQ(reported, QStringLiteral("Pbzkl_GetXmlTagname|nicht definiert für 16"));
    // An undefined number is reported and leaves the caller's string as it was.
    EXPECT_EQ(name, QStringLiteral("ProjectWallconnections"));
}

}  // namespace
