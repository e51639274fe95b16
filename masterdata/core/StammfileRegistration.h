#pragma once
// The registry of master-data XML files that live for the whole run, each with the kind of
// folder it belongs in, so that all of them can be moved to new folders at once, closed
// together, or written in older formats for older program versions. A second table lists
// binary master-data files for the version-control log (nothing fills it).

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "masterdata/core/StammXmlIF.h"

class tStammFile;

class TStammfileRegistration {
public:
    using TEntry = std::pair<IStammXmlFile*, uint8_t>;

    // Creates the list (the module start calls it); Done frees it.
    static void Init();
    static void Done();
    static void RegisterStammXml(IStammXmlFile* file, uint8_t kind);
    static void UnRegisterStammXml(IStammXmlFile* file);
    static const std::vector<TEntry>& GetStammXmlList();
    // The folder of a kind; empty for kinds without one.
    static QString FolderOfKind(uint8_t kind);
    static void Reinit();
    static void Close();
    // Flushes every registered file that holds changes; errors are logged, not raised
    // (used on the way out of the program).
    static void FlushAll();
    // Downgrades run on private instances of the files (made by the registered factory of
    // each file), so the shared files are never pointed elsewhere.
    static bool CreatePrevFormatStamm_Her(const QString& folder);
    static bool DowngradeFormatStamm_Her(int16_t major, int16_t minor, int16_t release,
                                         int16_t build, const QString& folder);
};

// Makes a private instance of a registered file's kind over another file name, for the
// downgrades; a file without one is downgraded in place, under its lock, and pointed back.
using TStammXmlInstanceFactory = std::function<std::unique_ptr<IStammXmlFile>(const QString&)>;
void SetStammXmlInstanceFactory(IStammXmlFile* file, TStammXmlInstanceFactory factory);

#pragma pack(push, 1)
struct TRegisteredStammFile {
    uint32_t file;  // handle of the tStammFile, 0 = none
    uint8_t kind;
};
#pragma pack(pop)
static_assert(sizeof(TRegisteredStammFile) == 5);

int32_t GetRegisteredStammFileCount();
// i from 1 to 200; ERangeError otherwise.
const TRegisteredStammFile& GetRegisteredStammFile(int32_t i);
