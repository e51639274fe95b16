#include <QCoreApplication>

#include "foundation/ModuleRegistry.h"

int main(int argc, char** argv) {
    // Every module starts before the main block and shuts down, in reverse, after it.
    RegisterFoundationModules();
    StartModules();
    int result = 0;
    { QCoreApplication app(argc, argv); }
    FinalizeModules();
    return result;
}
