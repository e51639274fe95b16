#pragma once
// TEnvironmentPathModifier: points the process's library search folder at a folder while it
// lives and restores the previous one after. SQLite is linked into the program here, so the
// folder serves only libraries that the process loads by name meanwhile.

#include <QString>

#include "platform/rtl/SysUtils.h"

// The process-wide library search folder ("" when none is set).
QString GetDllDirectory();
void SetDllDirectory(const QString& path);

class TEnvironmentPathModifier : public TObject {
public:
    explicit TEnvironmentPathModifier(const QString& aPathVariable);
    ~TEnvironmentPathModifier() override;

private:
    void SetPathVariable(const QString& path);
    QString fPathVariableToSet;
    QString fPathToRestore;
};
