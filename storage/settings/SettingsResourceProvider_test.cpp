/*
 * Checks the default settings provider on real files in a temporary folder and its registration in
 * the container. A manual clock stands in for the system's, so the retries of a failing access run
 * to their time-out without real waiting, and the time slept shows whether a call retried at all.
 */
#include "storage/settings/SettingsResourceProvider.h"

#include <gtest/gtest.h>

#include <QFile>

#include "foundation/QuorDependencyContainer.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

class ProviderTest : public ::testing::Test {
protected:
    TTestFolder dir;
    // Has to stay above the scoped clock: members are initialised in the order of their
    // declaration, and that one takes this pointer.
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped{clock};
    TDefaultSettingsResourceProvider provider;

    QString Path(const QString& name) { return dir.File(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(ProviderTest, ReadsWholeFilesAndAnswersMissingOnesAtOnce) {
    Write(Path(QStringLiteral("empty.xml")), QByteArray());
    // The length is given because the text holds a zero byte, at which a plain literal would end
    // after "abc".
    Write(Path(QStringLiteral("data.xml")), QByteArray("abc\0def", 7));
    int32_t code = -1;
    // An empty file gives a stream of size 0, not null, so callers can tell it from a missing one.
    auto empty = provider.GetResource(Path(QStringLiteral("empty.xml")), {}, code);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size(), 0);
    EXPECT_EQ(code, 0);
    auto data = provider.GetResource(Path(QStringLiteral("data.xml")), {});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Position(), 0);
    EXPECT_EQ(data->Bytes(), QByteArray("abc\0def", 7));

    EXPECT_EQ(provider.GetResource(Path(QStringLiteral("none.xml")),
                                   TGetResourceOption::AllowFileNotFound, code),
              nullptr);
    // Windows reports 2 for a missing file and, further down, 3 for a missing folder; both count
    // as not found.
    EXPECT_EQ(code, 2);
    EXPECT_EQ(provider.GetResource(Path(QStringLiteral("no/none.xml")),
                                   TGetResourceOption::AllowFileNotFound |
                                       TGetResourceOption::SupportNetworkDriveReconnect,
                                   code),
              nullptr);
    EXPECT_EQ(code, 3);
    // No time has passed so far, so a missing file that the options allow is answered without a
    // retry.
    EXPECT_EQ(clock->Slept(), 0.0);

    const QString missing = Path(QStringLiteral("none.xml"));
    try {
        provider.GetResource(missing, {});
        FAIL();
    } catch (const EFileTimeOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Timeout while opening file \"") +
                                           missing + QStringLiteral("\", last error was :")));
    }
    // Without the option the same missing file is retried until the time-out.
    EXPECT_GE(clock->Slept(), 29.0);
}

TEST_F(ProviderTest, SaveWritesTheWholeStreamAndNothingElse) {
    const QString file = Path(QStringLiteral("s.xml"));
    Write(file, QByteArray(1000, 'x'));
    TMemoryStream s(QByteArray("short"));
    // The position at the end proves that the save rewinds, and the longer old contents prove that
    // no rest of them stays behind.
    s.SetPosition(s.Size());
    provider.SaveResource(file, s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));

    try {
        provider.SaveResource(Path(QStringLiteral("no/s.xml")), s);
        FAIL();
    } catch (const EFileTimeOutError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Timeout while trying to write data to \"")));
    }
}

class TOtherProvider : public TObject, public ISettingsResourceProvider {
public:
    std::unique_ptr<TMemoryStream> GetResource(const QString&, TGetResourceOptions,
                                               int32_t&) override {
        return nullptr;
    }
    void SaveResource(const QString&, TStream&) override {}
};

TEST(ProviderRegistration, DefaultReplacesAnEarlierRegistrationAsSingleton) {
    // Registrations left by other tests have to go first, since InitializeDIContainer removes only
    // one and an older one could still answer.
    TQuorDIContainer* c = TQuorDIContainer::GetInstance();
    while (c->Resolve<ISettingsResourceProvider>()) c->Unregister<ISettingsResourceProvider>();
    c->RegisterComponent<TOtherProvider>().Implements<ISettingsResourceProvider>();
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    auto a = c->Resolve<ISettingsResourceProvider>();
    auto b = c->Resolve<ISettingsResourceProvider>();
    EXPECT_NE(std::dynamic_pointer_cast<TDefaultSettingsResourceProvider>(a), nullptr);
    EXPECT_EQ(a, b);
}

}  // namespace
