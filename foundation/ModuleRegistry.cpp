/*
 * Keeps the registered modules in one list and the started ones as a stack of indexes into it.
 * StartAll sorts by the fixed table and pushes each module once its start has returned;
 * FinalizeAll pops from the end, which gives the reverse order. The free functions at the end do
 * the same on the one process-wide registry.
 */
#include "foundation/ModuleRegistry.h"

#include <algorithm>

#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The program's start order.
const char* const kModuleOrder[] = {
    // foundation
    "winlog",
    "Rtti.Reflection",
    "Quor.Dependency.Container",
    "TDoubleTools",
    "TVector3D",
    "Basics",
    "SBasics",
    // network-safe files and the modules that follow them
    "NetworkFiles",
    "st_translator.types",
    "TDLLInfo",
    "kBasics",
    "RecordFiles",
    "XML",
    "CompanyModel",
    "Version",
    "PATHES",
    "LanguageTr",
    // storage beyond the foundation's needs, CAD, then the UI
    "Settings",
    "TErrorHandler",
    "TFatalError",
    "winbasics",
    "QuorListView",
    // last
    "TranslationResources",
};
constexpr int kOrderCount = int(std::size(kModuleOrder));

// Unlisted modules go just before the last listed one.
double Rank(const QString& name) {
    // With 23 listed names an unlisted one gets 21.5, between "QuorListView" (21) and
    // "TranslationResources" (22).
    const int order = TModuleRegistry::OrderOf(name);
    return order >= 0 ? order : kOrderCount - 1.5;
}
}  // namespace

int TModuleRegistry::OrderOf(const QString& name) {
    for (int i = 0; i < kOrderCount; ++i)
        if (name == QLatin1String(kModuleOrder[i])) return i;
    return -1;
}

void TModuleRegistry::Register(TModuleDescriptor module) {
    for (const auto& known : fModules)
        if (known.Name == module.Name) return;
    // Modules are only ever appended, so the indexes kept in fStarted stay valid.
    fModules.push_back(std::move(module));
}

bool TModuleRegistry::IsStarted(const QString& name) const {
    return std::any_of(fStarted.begin(), fStarted.end(),
                       [&](size_t i) { return fModules[i].Name == name; });
}

void TModuleRegistry::StartAll() {
    std::vector<size_t> order(fModules.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort must be stable: unlisted modules share one rank and keep their order of
    // registration only that way.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return Rank(fModules[a].Name) < Rank(fModules[b].Name);
    });
    for (size_t i : order) {
        // Lets StartAll run again after later registrations; such a module starts then, whatever
        // its rank, and is finalized before the earlier ones.
        if (std::find(fStarted.begin(), fStarted.end(), i) != fStarted.end()) continue;
        const TModuleDescriptor& module = fModules[i];
        TraceInitializationStart(module.Name);
        if (module.Start) module.Start();
        TraceInitializationEnd();
        // Reached only when Start returned, so a module whose start raised is never finalized and
        // a further StartAll tries it again.
        fStarted.push_back(i);
    }
}

void TModuleRegistry::FinalizeAll() {
    while (!fStarted.empty()) {
        const TModuleDescriptor& module = fModules[fStarted.back()];
        // Taken off the stack before its step runs, so each module is finalized at most once even
        // if the step raises.
        fStarted.pop_back();
        if (!module.TraceName.isEmpty()) LogFinalizationStart(module.TraceName, module.TraceKind);
        try {
            if (module.Finalize) module.Finalize();
        } catch (const std::exception& e) {
            SendLogLine(QStringLiteral("Finalization of %1 failed: %2")
                            .arg(module.Name, ExceptionMessage(e)),
                        99);
        }
        // Written after a logged failure too, so the start line still gets its partner.
        if (!module.TraceName.isEmpty()) LogFinalizationEnd(module.TraceName);
    }
}

TModuleRegistry& ModuleRegistry() {
    static TModuleRegistry registry;
    return registry;
}
void RegisterModule(TModuleDescriptor module) { ModuleRegistry().Register(std::move(module)); }
void StartModules() { ModuleRegistry().StartAll(); }
void FinalizeModules() { ModuleRegistry().FinalizeAll(); }
