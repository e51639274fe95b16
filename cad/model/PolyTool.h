#pragma once
// PolyTool: the process-wide registry of polygon tools, each a name of at most 255
// characters and an object the registry owns. The list is made by the first registration;
// at shutdown every object is released and the list freed. Safe from any thread.

#include <QString>
#include <memory>

#include "platform/rtl/SysUtils.h"

// Takes the tool; a longer name is cut to 255 characters.
void RegisterPolyTool(const QString& name, std::unique_ptr<TObject> tool);
// The first tool of that name (compared exactly), or null; the registry keeps it.
TObject* FindPolyTool(const QString& name);
int PolyToolCount();
// Releases every tool and frees the list (the module's finalization).
void FreePolyTools();
void RegisterPolyToolModule();
