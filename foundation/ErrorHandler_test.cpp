/*
 * Checks the error hook, the exception texts and the last-error exports. The exports are exercised
 * through a probe module loaded with dlopen, so the calls come from a separate binary as they
 * would in real use. LastErrorTest puts the raise mode and the error store into a known state
 * before and after each test, because both belong to the whole process.
 */
#include "foundation/ErrorHandler.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "foundation/Basics.h"
#include "testsupport/TestPaths.h"

namespace {

// The probe module, loaded into this process.
class Probe {
public:
    Probe() {
        fHandle = dlopen(QFile::encodeName(TestPath("KARVELL_LASTERROR_PROBE")).constData(),
                         RTLD_NOW | RTLD_LOCAL);
        // After a failed load the function pointers stay null, and Loaded then makes the fixture
        // stop the test before anything is called through them.
        if (!fHandle) return;
        enable = reinterpret_cast<bool (*)(int32_t)>(dlsym(fHandle, "probe_enable"));
        size = reinterpret_cast<int32_t (*)(int32_t*)>(dlsym(fHandle, "probe_size"));
        fetch = reinterpret_cast<int32_t (*)(int32_t*, char16_t*)>(dlsym(fHandle, "probe_fetch"));
    }
    ~Probe() {
        if (fHandle) dlclose(fHandle);
    }
    bool Loaded() const { return fHandle && enable && size && fetch; }
    bool (*enable)(int32_t) = nullptr;
    int32_t (*size)(int32_t*) = nullptr;
    int32_t (*fetch)(int32_t*, char16_t*) = nullptr;

private:
    void* fHandle = nullptr;
};

// The framework builds a new fixture object for each test, so the probe is opened and closed once
// per test.
class LastErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe.Loaded()) << dlerror();
        SetRaiseOnFatalError(false);
        // Besides emptying the store, this clears the saved raise mode, which TearDown's Reset
        // leaves alone.
        TErrorHandler::ClassCreate();
    }
    void TearDown() override {
        SetRaiseOnFatalError(false);
        TErrorHandler::Reset();
    }
    Probe probe;
};

}  // namespace

TEST(ErrorReport, DefaultHookRaisesWithProcedureAndText) {
    // A null hook selects the default one, which throws.
    SetErrorReportHook(nullptr);
    try {
        ReportError(QStringLiteral("TFoo.Bar"), QStringLiteral("kaputt"));
        FAIL();
    } catch (const TFatalException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TFoo.Bar kaputt"));
    }
}

TEST(ErrorReport, MathExceptionMessage) {
    EMathException e(QStringLiteral("TVector3D"),
                     QStringLiteral("ZeroVectors are not allowed as input."),
                     QStringLiteral("GetIsCollinearTo"));
    EXPECT_EQ(e.Message(),
              QStringLiteral("TVector3D.GetIsCollinearTo: ZeroVectors are not allowed as input."));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EMathException"));
}

TEST(ErrorReport, ExceptionMessageTextDescribesTheHandledException) {
    QString text;
    // No exception is being handled yet, so the text must come back empty.
    GetExceptionMessageText(text);
    EXPECT_TRUE(text.isEmpty());
    try {
        throw EInvalidOperation(QString(2000, QLatin1Char('x')));
    } catch (...) {
        GetExceptionMessageText(text);
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("Exception EInvalidOperation in module ")))
        << text.toStdString();
    // The 2000-character message alone exceeds the limit, so the result must be cut to exactly
    // 1024.
    EXPECT_EQ(text.size(), 1024);
}

TEST_F(LastErrorTest, EnableSwitchesTheRaiseModeAndGivesItBack) {
    // The answer is the mode before the call, hence false although the mode is on afterwards.
    EXPECT_FALSE(probe.enable(1));
    EXPECT_TRUE(RaiseOnFatalError());
    EXPECT_FALSE(probe.enable(0));
    EXPECT_FALSE(RaiseOnFatalError());

    SetRaiseOnFatalError(true);
    EXPECT_TRUE(probe.enable(-5));  // any non-zero flag; answers the earlier mode
    // Switching the mode off by hand shows that the zero call below really restores the saved true
    // instead of leaving things as they are.
    SetRaiseOnFatalError(false);
    EXPECT_TRUE(probe.enable(0));
    EXPECT_TRUE(RaiseOnFatalError());
}

TEST_F(LastErrorTest, SizeQueryThenFetchThenEmpty) {
    int32_t code = -1;
    EXPECT_EQ(probe.size(&code), 0);
    EXPECT_EQ(code, 0);

    TErrorHandler::SetFromException(EInvalidOperation(QStringLiteral("abc")));
    EXPECT_EQ(TErrorHandler::ErrorText(), QStringLiteral("EInvalidOperation: abc"));
    // "EInvalidOperation: abc" has 22 characters, so 2 * 22 + 2 = 46 bytes.
    EXPECT_EQ(probe.size(&code), 46);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(probe.size(&code), 46);  // a query keeps the text

    // Room for 22 characters and the terminator. The filler makes it visible that the last unit is
    // really overwritten with zero.
    std::vector<char16_t> buffer(23, u'#');
    EXPECT_EQ(probe.fetch(&code, buffer.data()), 46);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(QString::fromUtf16(buffer.data()), QStringLiteral("EInvalidOperation: abc"));
    EXPECT_EQ(buffer[22], u'\0');

    // The first fetch emptied the store, so flag and size are both 0 now.
    EXPECT_EQ(probe.fetch(&code, buffer.data()), 0);
    EXPECT_EQ(code, 0);
}

TEST_F(LastErrorTest, ATextChangedAfterTheQueryIsNotCopiedIntoTheOldBuffer) {
    int32_t code = 0;
    TErrorHandler::SetFromException(EAbort(QStringLiteral("x")));
    const int32_t small = probe.size(&code);
    ASSERT_EQ(small, 2 * 9 + 2);  // "EAbort: x"
    // Replaces the text after its size was queried, the situation in which a copy would overrun
    // the caller's buffer.
    TErrorHandler::SetFromException(EInvalidOperation(QStringLiteral("a much longer text")));

    // Guard bytes after the queried size must stay untouched.
    std::vector<char16_t> buffer(small / 2 + 16, u'#');
    // Must answer the new size and write nothing, although the buffer pointer is not null.
    const int32_t answer = probe.fetch(&code, buffer.data());
    EXPECT_EQ(answer, 2 * int32_t(TErrorHandler::ErrorText().size()) + 2);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_TRUE(TErrorHandler::HasError());  // nothing delivered, nothing reset

    std::vector<char16_t> bigger(answer / 2);
    // No separate query is needed: the refused fetch above already recorded the current text as
    // queried.
    EXPECT_EQ(probe.fetch(&code, bigger.data()), answer);
    EXPECT_EQ(QString::fromUtf16(bigger.data()),
              QStringLiteral("EInvalidOperation: a much longer text"));

    // A buffer handed over without any size query is not trusted either.
    TErrorHandler::SetFromException(EAbort(QStringLiteral("y")));
    // Setting a new text made the earlier query stale, so only the size comes back: 9 characters
    // and the terminator, 20 bytes.
    EXPECT_EQ(probe.fetch(&code, buffer.data()), 20);
    EXPECT_EQ(buffer[0], u'#');
}
