/*
 * Connects the language loading of the text kernel to the zip and local-folder routines.
 * Installing fills two function hooks, one that reads a plain or zipped file into a memory stream
 * and one that returns the path of a local copy. Removing sets both back to null.
 */
#include "storage/language/LanguageFiles.h"

#include "foundation/ModuleRegistry.h"
#include "foundation/text/trtext.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/FileStream.h"
#include "storage/files/LocalFolders.h"
#include "storage/zip/ZipUnit.h"

namespace {
constexpr uint8_t kLanguageFolder = 1;
}  // namespace

void ReadLanguageFile(const QString& fileName, TMemoryStream& content) {
    if (IsZipFile(fileName)) {
        UnzipEntryIntoStream(fileName, ExtractLastPathSegment(fileName), nullptr, &content);
    } else {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        // A count of 0 stands for the whole source here, not for nothing.
        content.CopyFrom(file, 0);
    }
}

QString LocalLanguageFileCopy(const QString& fileName) {
    return CopyToLocalFolder(fileName, kLanguageFolder);
}

// The kernel gets plain function pointers, so the loading keeps no state between files.
void InstallLanguageFileLoading() {
    SetLanguageFileReader(&ReadLanguageFile);
    SetLanguageFileLocalCopy(&LocalLanguageFileCopy);
}

void RemoveLanguageFileLoading() {
    SetLanguageFileReader(nullptr);
    SetLanguageFileLocalCopy(nullptr);
}

void RegisterLanguageFilesModule() {
    RegisterModule({QStringLiteral("LanguageFiles"),
                    InstallLanguageFileLoading,
                    RemoveLanguageFileLoading,
                    {},
                    0});
}
