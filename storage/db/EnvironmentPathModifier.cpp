/*
 * Keeps one library search folder for the whole process behind a mutex. A modifier reads the
 * current folder before it sets its own, and its destructor puts that one back, so nested
 * modifiers must end in reverse order.
 */
#include "storage/db/EnvironmentPathModifier.h"

#include <mutex>

namespace {
std::mutex gDllDirectoryLock;
QString gDllDirectory;
}  // namespace

QString GetDllDirectory() {
    std::lock_guard<std::mutex> lock(gDllDirectoryLock);
    return gDllDirectory;
}

void SetDllDirectory(const QString& path) {
    std::lock_guard<std::mutex> lock(gDllDirectoryLock);
    gDllDirectory = path;
}

TEnvironmentPathModifier::TEnvironmentPathModifier(const QString& aPathVariable)
    : fPathVariableToSet(aPathVariable), fPathToRestore(GetDllDirectory()) {
    SetPathVariable(aPathVariable);
}

TEnvironmentPathModifier::~TEnvironmentPathModifier() { SetPathVariable(fPathToRestore); }

void TEnvironmentPathModifier::SetPathVariable(const QString& path) { SetDllDirectory(path); }
