#pragma once
// Local working folders and safe copy: files read often, or lying on slow or shared
// network folders, are worked on as local copies in named sub-folders of the local working
// folder (GetPathLocTmp). Every step that goes through a network operation retries and
// finally raises EFileTimeOutError.

#include <QString>
#include <cstdint>

// Kinds of local working folder; any other value stands for the local working folder itself.
// 1 "Language", 2 "STM", 3 "Jobhall", 4 "IOE", 5 "TMP", 6 "Projects", 7 "Pref".
QString GetLocalFolderName(uint8_t kind);
// The kind's folder below GetPathLocTmp, created with every missing level on each call (a
// failure to create it is left to the next file operation).
QString GetLocalFolder(uint8_t kind);
QString GetLocalFolderFile(uint8_t kind, const QString& name);

// Brings the local copy of source (under its file-name part) in the kind's folder up to
// date: copied when date or size differ, removed when the source is gone. Answers the local
// file name in every case.
QString CopyToLocalFolder(const QString& source, uint8_t kind);
// The same for a given local file; its folder is created only when the source exists.
void CopyToLocalFile(const QString& source, const QString& target);

// Copies through a temporary file beside the target and renames it over the target only
// when its size equals the source's; otherwise EFileTimeOutError "File <source name> and
// <temporary name> have different file sizes : <n> and <m>. Aborting"; the target is not
// touched and the temporary file is removed. The temporary name is unique per call:
// target + "." + a random part + ".TMP".
void CopyFileViaTmp(const QString& source, const QString& target);
