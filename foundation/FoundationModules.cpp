/*
 * Hands the foundation's start and finalization steps to the program's registry; none of them runs
 * before the registry starts its modules. The registry's table, not the order of these calls,
 * decides the start order. A repeated call changes nothing, because the registry ignores names it
 * already knows.
 */
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/ErrorHandler.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/Vector3D.h"
#include "foundation/kBasics.h"
#include "foundation/winlog.h"

void RegisterFoundationModules() {
    RegisterModule({QStringLiteral("winlog"), WinlogStart, WinlogEnd, {}, 0});
    // The reflection context lives in the type descriptors; only the trace lines remain.
    RegisterModule(
        {QStringLiteral("Rtti.Reflection"), {}, {}, QStringLiteral("Rtti.Reflection"), 0});
    // The container's reference starts empty; the container comes with the first request.
    RegisterModule(
        {QStringLiteral("Quor.Dependency.Container"), {}, TQuorDIContainer::ClassDestroy, {}, 0});
    RegisterModule({QStringLiteral("TDoubleTools"), TDoubleTools::ClassCreate, {}, {}, 0});
    RegisterModule({QStringLiteral("TVector3D"), TVector3D::ClassCreate, {}, {}, 0});
    // The hook is set when the module starts, not here at registration, and no finalization step
    // takes it back.
    RegisterModule(
        {QStringLiteral("Basics"), [] { SetErrorReportHook(DefaultErrorReportHook); }, {}, {}, 0});
    RegisterModule({QStringLiteral("TDLLInfo"), TDLLInfo::ClassCreate, {}, {}, 0});
    // The order table is searched with regard to case, so the name must stay "kBasics"; "kbasics"
    // appears only in the trace lines.
    RegisterModule({QStringLiteral("kBasics"), kBasicsStart, {}, QStringLiteral("kbasics"), 0});
    RegisterModule({QStringLiteral("TErrorHandler"),
                    TErrorHandler::ClassCreate,
                    TErrorHandler::ClassDestroy,
                    {},
                    0});
}
