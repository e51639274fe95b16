/*
 * Keeps polygon tools in registration order in one list behind a mutex. A search walks the list
 * from its start, so an earlier tool hides a later one of the same name. The pointer a search
 * returns is valid until FreePolyTools runs.
 */
#include "cad/model/PolyTool.h"

#include <mutex>
#include <vector>

#include "foundation/ModuleRegistry.h"

namespace {

struct TPolyToolRec {
    QString name;
    std::unique_ptr<TObject> tool;
};

std::mutex gLock;
std::unique_ptr<std::vector<TPolyToolRec>> gTools;  // none until the first registration

}  // namespace

void RegisterPolyTool(const QString& name, std::unique_ptr<TObject> tool) {
    std::lock_guard lock(gLock);
    if (!gTools) gTools = std::make_unique<std::vector<TPolyToolRec>>();
    gTools->push_back({name.left(255), std::move(tool)});
}

TObject* FindPolyTool(const QString& name) {
    std::lock_guard lock(gLock);
    if (gTools)
        for (const TPolyToolRec& r : *gTools)
            if (r.name == name) return r.tool.get();
    return nullptr;
}

int PolyToolCount() {
    std::lock_guard lock(gLock);
    return gTools ? int(gTools->size()) : 0;
}

void FreePolyTools() {
    std::unique_ptr<std::vector<TPolyToolRec>> tools;
    {
        std::lock_guard lock(gLock);
        // Leaves gTools null, so a second call finds nothing to free and a later registration
        // starts a new list.
        tools = std::move(gTools);
    }
    // Released outside the lock: a tool's destructor may look at the registry.
    if (tools)
        for (TPolyToolRec& r : *tools) r.tool.reset();
}

void RegisterPolyToolModule() {
    RegisterModule({QStringLiteral("PolyTool"), {}, FreePolyTools, QStringLiteral("PolyTool"), 0});
}
