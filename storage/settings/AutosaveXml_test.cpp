/*
 * Checks TAutosaveXml on real files in a temporary folder, where "pref" plays the shared side and
 * "loc" the local working copy. The tests change the state through SaveValue, which puts one
 * number into a "form" element and saves, and then look at the files themselves with ValueIn or
 * Read. An object reads the files only on its first access to the document, so a test that wants
 * them read again makes a new object. Locks and failed copies come from injected file faults, and
 * the last fixture test checks the state that each simulated power cut leaves.
 */
#include "storage/settings/AutosaveXml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/win/WinSeams.h"
#include "platform/win/test_PowerCut.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/SettingsResourceProvider.h"

namespace {

class AutosaveTest : public ::testing::Test {
protected:
    TTestFolder dir;
    QString shared, local;

    // The provider has to be registered before a document loads or saves, since TAutosaveXml
    // resolves it from the container and throws without it. "loc" has to exist too: Load makes the
    // local folder only when the shared file is good.
    void SetUp() override {
        TDefaultSettingsResourceProvider::InitializeDIContainer();
        QDir(dir.Path()).mkdir(QStringLiteral("pref"));
        QDir(dir.Path()).mkdir(QStringLiteral("loc"));
        shared = dir.File(QStringLiteral("pref/AUTOSAVE.XML"));
        local = dir.File(QStringLiteral("loc/AUTOSAVE.XML"));
    }
    // TearDown also runs after a failed ASSERT, so a fault set by one test cannot reach the next.
    void TearDown() override { ClearWinFileFaults(); }

    // The object returned has loaded nothing yet. The explicit local folder keeps the tests out of
    // the program's own working folder.
    std::unique_ptr<TAutosaveXml> Make() {
        return std::make_unique<TAutosaveXml>(shared, dir.File(QStringLiteral("loc")));
    }
    // A file that cannot be opened gives the same result as an empty one, so two equal reads prove
    // something only beside a check that one of them has contents.
    static QByteArray Read(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // ASSERT_TRUE returns only from this helper, and it needs a void function to do so; the
    // calling test goes on.
    static void Write(const QString& name, const QByteArray& bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The "v" attribute of the "form" element of a file, -1 when there is none.
    static int ValueIn(const QString& name) {
        TQuorXMLNeu x(name, QStringLiteral("none"), QStringLiteral("UTF-16"));
        TQuorXMLNode* form = x.DocumentNode()->GetElementByTagName(QStringLiteral("form"));
        return form ? form->GetIntAttribute(QStringLiteral("v")) : -1;
    }
    // DocumentNode loads on first use, so the Save here is never the one that does nothing for
    // want of a document. Repeating the last value leads to the path that writes no file.
    void SaveValue(TAutosaveXml& a, int v) {
        a.DocumentNode()
            ->GetElementByTagNameorCreate(QStringLiteral("form"))
            ->SetIntAttribute(QStringLiteral("v"), v);
        a.Save();
    }
};

TEST_F(AutosaveTest, StartsBareAndCreatesTheSharedFileOnSave) {
    auto a = Make();
    EXPECT_EQ(a->RemoteFileName(), shared);
    EXPECT_EQ(a->LocalFilename(), local);
    a->Save();  // never loaded: nothing written
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_FALSE(a->Loaded());
    EXPECT_EQ(a->DocumentNode()->TagName(), QStringLiteral("AUTOSAVE"));
    EXPECT_EQ(a->DocumentNode()->GetChildCount(), 0);
    SaveValue(*a, 1);
    EXPECT_EQ(ValueIn(shared), 1);
    EXPECT_EQ(Read(shared), Read(local));
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_TRUE(Read(shared).startsWith("\xFF\xFE"));

    // Values of different lengths: the backup rotation copies only files that changed in date
    // or size, and two saves may fall into one file-date step.
    SaveValue(*a, 22);
    // Each changed save moves the older states one step on: 1 goes to ".bak" when 22 is saved and
    // to ".bk1" when 333 is saved.
    SaveValue(*a, 333);
    EXPECT_EQ(ValueIn(shared), 333);
    EXPECT_EQ(ValueIn(shared + QStringLiteral(".bak")), 22);
    EXPECT_EQ(ValueIn(shared + QStringLiteral(".bk1")), 1);

    auto b = Make();
    EXPECT_EQ(b->DocumentNode()
                  ->GetElementByTagName(QStringLiteral("form"))
                  ->GetIntAttribute(QStringLiteral("v")),
              333);
}

TEST_F(AutosaveTest, TheSharedStateIsReadWhereTheLocalCopyHasNoFolderYet) {
    SaveValue(*Make(), 5);
    // The new object must create the folder before it copies the shared file. Otherwise the copy
    // fails, the document stays bare and the element is not found.
    ASSERT_TRUE(QDir(dir.File(QStringLiteral("loc"))).removeRecursively());
    auto a = Make();
    TQuorXMLNode* form = a->DocumentNode()->GetElementByTagName(QStringLiteral("form"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetIntAttribute(QStringLiteral("v")), 5);
    EXPECT_EQ(ValueIn(local), 5);
}

TEST_F(AutosaveTest, DamagedSharedFileIsReplacedByItsNewestBackup) {
    SaveValue(*Make(), 1);
    SaveValue(*Make(), 2);  // .bak holds 1
    const QByteArray whole = Read(shared);
    // Half the file lacks the closing root tag, so the parse fails and the file counts as damaged,
    // not as unreadable.
    Write(shared, whole.left(whole.size() / 2));
    // With the local copy gone, the 1 loaded below can have come only from the backup.
    QFile::remove(local);
    auto a = Make();
    EXPECT_EQ(a->DocumentNode()
                  ->GetElementByTagName(QStringLiteral("form"))
                  ->GetIntAttribute(QStringLiteral("v")),
              1);
    EXPECT_EQ(ValueIn(shared), 1);
    EXPECT_EQ(Read(shared + QStringLiteral(".err")), whole.left(whole.size() / 2));
}

TEST_F(AutosaveTest, UnreadableSharedFileIsLeftAloneAndTheLocalCopyUsed) {
    SaveValue(*Make(), 1);
    const QByteArray before = Read(shared);
    {
        auto a = Make();
        SaveValue(*a, 5);
    }
    Write(shared, before);  // another workstation wrote state 1 meanwhile
    // An unreadable shared file is neither moved aside nor replaced nor copied, so Load falls back
    // on the local copy, which holds 5.
    FailWinFileOperation(1, 32, TWinFileOp::Open, 1000, QStringLiteral("pref/AUTOSAVE.XML"));
    auto b = Make();
    EXPECT_EQ(b->DocumentNode()
                  ->GetElementByTagName(QStringLiteral("form"))
                  ->GetIntAttribute(QStringLiteral("v")),
              5);
    ClearWinFileFaults();
    EXPECT_EQ(Read(shared), before);
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral(".err")));
}

TEST_F(AutosaveTest, FailedCopyBackKeepsTheSharedFileUntilTheNextSave) {
    auto a = Make();
    SaveValue(*a, 1);
    // The file named is the source of the copy back: the local copy still takes the 2 while the
    // shared file keeps the 1.
    FailWinFileOperation(1, 32, TWinFileOp::Copy, 1, QStringLiteral("loc/AUTOSAVE.XML"));
    SaveValue(*a, 2);
    EXPECT_EQ(ValueIn(shared), 1);
    ClearWinFileFaults();
    SaveValue(*a, 3);
    EXPECT_EQ(ValueIn(shared), 3);
}

TEST_F(AutosaveTest, AnUnchangedStateWritesNothingYetReachesASharedFileThatLacksIt) {
    auto a = Make();
    SaveValue(*a, 1);
    SaveValue(*a, 22);
    const QString bak = shared + QStringLiteral(".bak");
    // This save and the next meet a state both files hold. A rotation here would put 22 into
    // ".bak" and push 1 on to ".bk1".
    a->Save();
    SaveValue(*a, 22);
    EXPECT_EQ(ValueIn(shared), 22);
    EXPECT_EQ(ValueIn(bak), 1) << "the backups hold copies of an unchanged state";
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral(".bk1")));

    // The local copy holds the state, the shared file not: a copy back that failed, another
    // workstation's save, a lost local copy.
    FailWinFileOperation(1, 32, TWinFileOp::Copy, 1, QStringLiteral("loc/AUTOSAVE.XML"));
    SaveValue(*a, 333);
    ClearWinFileFaults();
    ASSERT_EQ(ValueIn(shared), 22);
    // The local copy already holds 333, so this save skips the local write and only rotates and
    // copies back.
    a->Save();
    EXPECT_EQ(ValueIn(shared), 333);
    EXPECT_EQ(ValueIn(bak), 22);

    Write(shared, Read(bak));
    a->Save();
    EXPECT_EQ(ValueIn(shared), 333);

    QFile::remove(local);
    a->Save();
    EXPECT_EQ(ValueIn(local), 333);
    EXPECT_EQ(ValueIn(shared), 333);
}

// A power cut at any point of the saves: the next start loads the state of the last save that
// returned or of a later one, never a torn document or the defaults.
TEST_F(AutosaveTest, APowerCutLeavesTheLastSavedStateOrALaterOne) {
    // A save of an unchanged state writes nothing and is acknowledged all the same.
    const std::vector<int> values = {1, 22, 22, 333, 333, 4444};
    auto a = Make();
    SaveValue(*a, values[0]);
    // The recording begins after the first save, so a saved state exists at every cut and a
    // document without a "form" element is a fault.
    TPowerCut cut(dir.Path());
    for (size_t k = 1; k < values.size(); ++k) {
        SaveValue(*a, values[k]);
        cut.Acknowledge();
    }
    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            TAutosaveXml b(folder + QStringLiteral("/pref/AUTOSAVE.XML"),
                           folder + QStringLiteral("/loc"));
            TQuorXMLNode* form = b.DocumentNode()->GetElementByTagName(QStringLiteral("form"));
            const int v = form ? form->GetIntAttribute(QStringLiteral("v")) : -1;
            // The acknowledged count is also the index of the last value whose save returned. With
            // 2 acknowledged, 22, 333 and 4444 pass while 1 is reported as a lost save.
            if (std::find(values.begin() + acknowledged, values.end(), v) == values.end())
                return QStringLiteral("loads %1 after %2 saves").arg(v).arg(acknowledged);
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

// Neither creating the document nor asking for its name loads it, so no preferences file is read
// or written. The pointer belongs to the program-folders module and must not be deleted here.
TEST(AutosaveDocument, OneDocumentForTheRun) {
    TAutosaveXml* a = GetAutosaveXml();
    EXPECT_EQ(GetAutosaveXml(), a);
    EXPECT_TRUE(a->RemoteFileName().endsWith(QStringLiteral("/AUTOSAVE.XML")));
    EXPECT_FALSE(a->Loaded());
}

}  // namespace
