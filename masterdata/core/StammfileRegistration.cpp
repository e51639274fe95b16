/*
 * Keeps a process-wide list of master-data files, each with a kind that decides its folder, and
 * runs operations over them. Reinit points files at the current folders, FlushAll writes them out,
 * and the downgrade functions create older formats in a given folder through RunInFolder. The
 * loops run over a copy of the list taken under gMutex and call the files without holding the
 * lock. The registry does not own the files, so each must be unregistered before it is destroyed.
 */
#include "masterdata/core/StammfileRegistration.h"

#include <map>
#include <mutex>

#include "foundation/PATHES.h"
#include "foundation/winlog.h"
#include "masterdata/core/StammXmlBaseFile.h"
#include "platform/win/FileRoutines.h"

namespace {

// Recursive, so that a thread already holding it can enter another registry function without
// blocking itself.
std::recursive_mutex gMutex;
std::unique_ptr<std::vector<TStammfileRegistration::TEntry>> gList;
std::map<IStammXmlFile*, TStammXmlInstanceFactory> gFactories;
// Gives GetStammXmlList something to refer to while no list exists.
const std::vector<TStammfileRegistration::TEntry> kEmpty;

TRegisteredStammFile gRegisteredStammFiles[200] = {};
int32_t gRegisteredStammFileCount = 0;

QString FileNameOnly(const QString& path) {
    QString dir, name, ext;
    SplitFileName(path, dir, name, ext);
    return name + ext;
}

// A copy of the list, so that a file may register or leave while the others are visited.
std::vector<TStammfileRegistration::TEntry> Snapshot() {
    // Only pointers are copied, so a file destroyed during the visit would still be called.
    // Without a list the result is empty.
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    return gList ? *gList : std::vector<TStammfileRegistration::TEntry>();
}

}  // namespace

void TStammfileRegistration::Init() {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // An existing list is kept, since files may have registered before Init and created it.
    if (!gList) gList = std::make_unique<std::vector<TEntry>>();
    OnFlushStammFilesBeforeShutDown = [] { FlushAll(); };
}

void TStammfileRegistration::Done() {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    gList.reset();
    gFactories.clear();
    OnFlushStammFilesBeforeShutDown = nullptr;
}

void TStammfileRegistration::RegisterStammXml(IStammXmlFile* file, uint8_t kind) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (!gList) gList = std::make_unique<std::vector<TEntry>>();
    gList->emplace_back(file, kind);
}

void TStammfileRegistration::UnRegisterStammXml(IStammXmlFile* file) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // The factory goes first, even without a list, so that a later object at the same address
    // cannot inherit it.
    gFactories.erase(file);
    if (!gList) return;
    for (auto it = gList->begin(); it != gList->end(); ++it)
        if (it->first == file) {
            // Erasing invalidates the iterator, so the loop ends here; a file registered twice
            // loses one entry per call.
            gList->erase(it);
            return;
        }
}

const std::vector<TStammfileRegistration::TEntry>& TStammfileRegistration::GetStammXmlList() {
    // This is the live list, read without the lock: iterators do not survive a registration, nor
    // the reference a call of Done.
    return gList ? *gList : kEmpty;
}

void SetStammXmlInstanceFactory(IStammXmlFile* file, TStammXmlInstanceFactory factory) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // An empty factory removes the entry, after which RunInFolder works on the file itself again.
    if (factory)
        gFactories[file] = std::move(factory);
    else
        gFactories.erase(file);
}

QString TStammfileRegistration::FolderOfKind(uint8_t kind) {
    // An empty result means that the kind has no folder, and Reinit then leaves the file where it
    // is. A missing company behaviour is treated the same way instead of stopping the loop over
    // the other files.
    try {
        switch (kind) {
            case 1:
                return GetPathStammGlobal();
            case 2:
                return GetPathStamm();
            case 3:
                return GetPathCompanyFolderD(GetCompanyNumber());
            case 4:
                return GetPathKonstant();
            case 6:
                return GetPathKndStammOfCompany(0);
            case 7:
                return QString();
            case 8:
                return GetPathKndStamm(GetCompanyNumber());
            case 9:
                return GetPathStammOfCompany(0);
            case 11:
                return GetPathCompanyFolderA(GetCompanyNumber());
            case 12:
                return GetPathCompanyFolderB(GetCompanyNumber());
            case 13:
                return GetPathCompanyFolderC(GetCompanyNumber());
            default:
                return QString();
        }
    } catch (const ECompanyBehaviourMissing&) {
        return QString();
    }
}

void TStammfileRegistration::Reinit() {
    for (const TEntry& e : Snapshot()) {
        const QString folder = FolderOfKind(e.second);
        // Only the folder changes: a/r.xml of kind 4 becomes r.xml in the constants folder.
        if (!folder.isEmpty())
            e.first->ReInit(CombinePath(folder, FileNameOnly(e.first->GetFilename())));
    }
}

void TStammfileRegistration::Close() {
    for (const TEntry& e : Snapshot()) e.first->Close();
}

void TStammfileRegistration::FlushAll() {
    for (const TEntry& e : Snapshot()) {
        auto* file = dynamic_cast<TStammXmlBaseFile*>(e.first);
        if (file == nullptr) continue;
        // Caught per file, so that one failed flush is logged and the remaining files still get
        // their turn.
        try {
            file->Flush();
        } catch (const Exception& ex) {
            SendLogLine(ex.Message(), 22);
        }
    }
}

namespace {

// Runs a format operation for one registered file in the given folder: on a private
// instance when the file has a factory, else on the file itself, pointed back afterwards.
template <typename Op>
bool RunInFolder(IStammXmlFile* file, const QString& folder, Op op) {
    // Copied under the lock and called outside it, so the factory may itself use the registry, and
    // unregistering the file meanwhile does not destroy it.
    TStammXmlInstanceFactory factory;
    {
        std::lock_guard<std::recursive_mutex> lock(gMutex);
        const auto it = gFactories.find(file);
        if (it != gFactories.end()) factory = it->second;
    }
    const QString target = CombinePath(folder, FileNameOnly(file->GetFilename()));
    if (factory) {
        std::unique_ptr<IStammXmlFile> instance = factory(target);
        // No instance counts as failure; otherwise it lives until op has finished.
        return instance && op(*instance);
    }
    // Must be read before ReInit changes the name. The lock spans the whole detour, and both exits
    // point the file back before unlocking.
    const QString remembered = file->GetStammFilename();
    auto* convertable = dynamic_cast<IFileFormatConvertable*>(file);
    if (convertable) convertable->Lock();
    bool result = false;
    try {
        file->ReInit(target);
        result = op(*file);
    } catch (...) {
        file->ReInit(remembered);
        if (convertable) convertable->Unlock();
        throw;
    }
    file->ReInit(remembered);
    if (convertable) convertable->Unlock();
    return result;
}

}  // namespace

bool TStammfileRegistration::CreatePrevFormatStamm_Her(const QString& folder) {
    bool any = false;
    for (const TEntry& e : Snapshot()) {
        // Only kinds 1 and 9 are downgraded, the global folder and the master-data folder of
        // company 0.
        if ((e.second != 1 && e.second != 9) || !e.first->IsDowngradeable()) continue;
        if (RunInFolder(e.first, folder,
                        [](IStammXmlFile& f) { return f.CreatePrevStmfileFormat(); }))
            any = true;
    }
    return any;
}

bool TStammfileRegistration::DowngradeFormatStamm_Her(int16_t major, int16_t minor, int16_t release,
                                                      int16_t build, const QString& folder) {
    // True as soon as one file succeeded; the loop still goes on through the others.
    bool any = false;
    for (const TEntry& e : Snapshot()) {
        if ((e.second != 1 && e.second != 9) || !e.first->IsDowngradeable()) continue;
        if (RunInFolder(e.first, folder, [&](IStammXmlFile& f) {
                return f.Downgrade(major, minor, release, build);
            }))
            any = true;
    }
    return any;
}

int32_t GetRegisteredStammFileCount() { return gRegisteredStammFileCount; }

const TRegisteredStammFile& GetRegisteredStammFile(int32_t i) {
    // Numbers start at 1, so entry 1 lies at index 0 and 200 is the last one allowed.
    if (i < 1 || i > 200) throw ERangeError(QStringLiteral("Range check error"));
    return gRegisteredStammFiles[i - 1];
}
