#pragma once
// The program's module registry. C++ static initialisation cannot carry the framework's
// start order, so each library registers its modules' start and finalization steps here
// (from a Register...Modules() function that main calls), and main starts them all in the
// program's fixed order and finalizes them in reverse.
//
// The order is the table in ModuleRegistry.cpp (the foundation's modules, then storage, the
// UI and, last, TranslationResources). A module whose name is not in the table starts after
// every listed module except the last one, in the order of registration.

#include <QString>
#include <functional>
#include <vector>

struct TModuleDescriptor {
    QString Name;
    std::function<void()> Start;     // may be empty
    std::function<void()> Finalize;  // may be empty
    // Modules that own process-wide objects name the finalization trace lines written around
    // Finalize ("Finalization (<kind>) of <TraceName> - Start" / "... - End", level 99).
    // Empty: no lines (a module that writes its own, or owns nothing).
    QString TraceName;
    int TraceKind = 0;  // 0 Unit, 1 Class Destructor
};

class TModuleRegistry {
public:
    // A second registration of a name already known is ignored.
    void Register(TModuleDescriptor module);
    // Starts every registered module not yet started, in the program's order; each start
    // runs once. A start that raises stops the sequence; what started stays started.
    void StartAll();
    // Finalizes the started modules in the reverse order of their start. A finalization
    // that raises is logged and the next one runs.
    void FinalizeAll();

    bool IsStarted(const QString& name) const;
    // The program's start position of a name (the table index), or -1 when not listed.
    static int OrderOf(const QString& name);

private:
    std::vector<TModuleDescriptor> fModules;
    std::vector<size_t> fStarted;  // indexes into fModules, in start order
};

// The program's registry.
TModuleRegistry& ModuleRegistry();
void RegisterModule(TModuleDescriptor module);
void StartModules();
void FinalizeModules();

// Registers the modules of the foundation library (log window, reflection, container,
// tolerances, error report, host information).
void RegisterFoundationModules();
