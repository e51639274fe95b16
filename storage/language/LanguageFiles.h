#pragma once
// Loading language files: a plain file, or a zip archive (framework password) with one entry
// named like the file itself; language translators read the local copy in the local working
// folder "Language". The text kernel (foundation/text) asks for both through its hooks, which
// InstallLanguageFileLoading fills.

#include <QString>

#include "platform/rtl/Streams.h"

// The whole file into content; the file's and the archive's errors are raised.
void ReadLanguageFile(const QString& fileName, TMemoryStream& content);
// The up-to-date local copy of the file (see CopyToLocalFolder).
QString LocalLanguageFileCopy(const QString& fileName);

// Installs / removes both hooks of the text kernel.
void InstallLanguageFileLoading();
void RemoveLanguageFileLoading();
// Registers the module "LanguageFiles", which installs the hooks at its start.
void RegisterLanguageFilesModule();
