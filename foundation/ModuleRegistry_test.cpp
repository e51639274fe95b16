/*
 * Checks the registry's order, its handling of steps that raise and the trace lines it writes. The
 * first two tests use registries of their own and record the steps in a string list. The last one
 * runs the real foundation modules through the process-wide registry and compares the lines the
 * log receiver collected.
 */
#include "foundation/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/test_LogReceiver.h"
#include "platform/rtl/SysUtils.h"

TEST(ModuleRegistry, StartsInTheProgramsOrderAndFinalizesInReverse) {
    TModuleRegistry registry;
    QStringList log;
    // Builds a module whose two steps append "start <name>" and "end <name>" to the log. The steps
    // copy the name, since n ends with this call, but refer to the log, which must therefore
    // outlive them.
    auto module = [&](const char* name, const char* trace = "") {
        const QString n = QLatin1String(name);
        return TModuleDescriptor{n, [&log, n] { log << QStringLiteral("start ") + n; },
                                 [&log, n] { log << QStringLiteral("end ") + n; },
                                 QLatin1String(trace), 0};
    };
    // Registered out of order, as libraries may; unknown names go before the last module.
    registry.Register(module("TranslationResources"));
    registry.Register(module("someUnlistedModule"));
    // The only module here with a trace name; the others must finalize without log lines.
    registry.Register(module("kBasics", "kbasics"));
    registry.Register(module("winlog"));
    registry.Register(module("Quor.Dependency.Container"));
    registry.Register(module("winlog"));  // a second registration is ignored

    TestLogReceiver window;
    registry.StartAll();
    registry.StartAll();  // each start runs once
    EXPECT_EQ(log, QStringList({"start winlog", "start Quor.Dependency.Container", "start kBasics",
                                "start someUnlistedModule", "start TranslationResources"}));
    EXPECT_TRUE(window.Lines().empty());  // module starts send nothing
    // Drops the start entries so that the next comparison sees finalization alone.
    log.clear();
    registry.FinalizeAll();
    EXPECT_EQ(log, QStringList({"end TranslationResources", "end someUnlistedModule", "end kBasics",
                                "end Quor.Dependency.Container", "end winlog"}));
    // Five modules were finalized but only two lines appear, and they carry the trace name
    // "kbasics", not the module name.
    EXPECT_EQ(window.Lines(), (std::vector<QString>{
                                  QStringLiteral("Finalization (Unit) of kbasics - Start"),
                                  QStringLiteral("Finalization of kbasics - End"),
                              }));
}

TEST(ModuleRegistry, AFailingStartStopsTheSequenceAndAFailingEndDoesNot) {
    TModuleRegistry registry;
    QStringList log;
    registry.Register({QStringLiteral("winlog"), [] {}, [&] { log << "end winlog"; }, {}, 0});
    // Raises between its neighbours in the table: "winlog" has started by then, and "kBasics" is
    // not reached.
    registry.Register({QStringLiteral("Basics"),
                       [] { throw EAbort(QStringLiteral("start")); },
                       [&] { log << "end Basics"; },
                       {},
                       0});
    registry.Register({QStringLiteral("kBasics"), [&] { log << "start kBasics"; }, {}, {}, 0});
    EXPECT_THROW(registry.StartAll(), EAbort);
    EXPECT_TRUE(registry.IsStarted(QStringLiteral("winlog")));
    EXPECT_FALSE(registry.IsStarted(QStringLiteral("kBasics")));
    registry.FinalizeAll();
    // "end Basics" is missing because a module whose start raised does not count as started, and
    // "start kBasics" because the sequence stopped.
    EXPECT_EQ(log, QStringList({"end winlog"}));

    TModuleRegistry second;
    second.Register({QStringLiteral("winlog"), {}, [&] { log << "end winlog"; }, {}, 0});
    // Started last and so finalized first; its exception must not keep "winlog" from its own
    // finalization.
    second.Register(
        {QStringLiteral("Basics"), {}, [] { throw EAbort(QStringLiteral("end")); }, {}, 0});
    second.StartAll();
    // The log is shared with the first half and still holds that half's "end winlog", which would
    // hide a failure here.
    log.clear();
    second.FinalizeAll();
    EXPECT_EQ(log, QStringList({"end winlog"}));
}

TEST(ModuleRegistry, FoundationModulesWriteTheirFinalizationLines) {
    TestLogReceiver window;
    // This is the process-wide registry, because RegisterFoundationModules registers there and
    // nowhere else.
    TModuleRegistry& registry = ModuleRegistry();
    RegisterFoundationModules();
    registry.StartAll();
    // winlog's own start found the test's window again; its end comes last and sends nothing.
    window.Records();
    registry.FinalizeAll();
    // The container has no trace name in its registration, so its "Class Destructor" lines come
    // from its own finalization step. TErrorHandler, finalized before kBasics, has no trace name
    // either and adds no line.
    EXPECT_EQ(window.Lines(),
              (std::vector<QString>{
                  QStringLiteral("Finalization (Unit) of kbasics - Start"),
                  QStringLiteral("Finalization of kbasics - End"),
                  QStringLiteral(
                      "Finalization (Class Destructor) of TSingleton<TQuorDIContainer> - Start"),
                  QStringLiteral("Finalization of TSingleton<TQuorDIContainer> - End"),
                  QStringLiteral("Finalization (Unit) of Rtti.Reflection - Start"),
                  QStringLiteral("Finalization of Rtti.Reflection - End"),
              }));
}
