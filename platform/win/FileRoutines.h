#pragma once
// The framework's plain file, path and folder routines, which make no retries (the network
// operations in storage/files/NetDialogTriggeringTask.h retry on top of them) and report
// nothing.
//
// Paths may use "\\" or "/"; on this system the delimiter the routines add is "/". Codes are
// Windows error codes (WinError.h); "I/O results" use the same numbers for the cases that occur
// (2, 3, 5, 32).

#include <QString>
#include <cstdint>

#include "platform/win/WinFile.h"

// ---- Search and existence ------------------------------------------------------------------

// Clears the record and starts the search; 0 = found.
int FindFirstSafe(const QString& path, int attributes, TSearchRec& rec);
int FindNextSafe(TSearchRec& rec);
void FindCloseSafe(TSearchRec& rec);
// The path exists and is not a folder.
bool FindFileNoDir(const QString& path);
// The framework-wide existence test of a file.
bool FileExistsEx(const QString& name);
// The folder exists; code is the search result (0 when the folder answered).
bool DirectoryExistsEx(const QString& folder, int& code);

// ---- Files by name -------------------------------------------------------------------------

bool EraseFileEx(const QString& name, int& ioResult);
bool EraseFileEx(const QString& name);
// False when the file does not exist.
bool EraseFileIfExists(const QString& name);

// Opens for appending (creating when that fails), writes the line and CR LF in the ANSI
// code page, closes; answers the I/O result.
int AppendTextLine(const QString& fileName, const QString& line);
// Creates or truncates the file.
bool CreateEmptyFile(const QString& name);

// ---- Handles -------------------------------------------------------------------------------

// Reads / writes until n bytes moved or a call moved none; the byte count, or the negative
// Windows error of a failed call.
int32_t FileBlockRead(THandle handle, void* buffer, int32_t n);
int32_t FileBlockWrite(THandle handle, const void* buffer, int32_t n);

// ---- Folders -------------------------------------------------------------------------------

// Drops one trailing delimiter and creates the folder.
bool MakeDirectory(const QString& folder);
// Creates every missing level of path.
bool ForceDirectoryPath(const QString& path);
// Deletes the folder with everything in it / everything in it. A link is removed, never
// what it points to. EArgumentException for an empty folder name. failure: the first
// entry that could not be removed, empty on success.
void KillWholeDirSub(const QString& folder, QString& failure);
void KillDirContents(const QString& folder, QString& failure);

// The path with its trailing delimiter, the name without the extension, the extension with
// its dot.
void SplitFileName(const QString& fileName, QString& path, QString& name, QString& extension);

// ---- Paths ---------------------------------------------------------------------------------

// Empty gives "./"; a text with "*" or "?", or ending in ":", "/" or "\", stays; else "/"
// is appended.
QString IncludeBackslash(const QString& folder);
// Folder and name joined by one delimiter; "\" becomes "/" and doubled delimiters after
// the first character are reduced to one.
QString CombinePath(const QString& folder, const QString& name);
QString ExtractDirPart(const QString& path);
QString ExtractNamePart(const QString& path);
QString ExtractParentPath(const QString& path);
QString ExtractLastPathSegment(const QString& path);
// Both not empty and path begins with prefix, compared upper-cased.
bool PathStartsWith(const QString& prefix, const QString& path);

// The kind of drive: 0 unknown, 1 CD-ROM, 2 remote, 3 removable A/B, 4 fixed, 5 removable,
// 6 RAM disk; cached per letter for the process.
uint8_t GetDriveKind(QChar letter);
uint8_t GetDriveKind(char letter);
// The same for the file system that holds path (this system has no drive letters).
uint8_t GetDriveKindOfPath(const QString& path);

// ---- Environment and time ------------------------------------------------------------------

// At most the first 255 characters; empty when not set.
QString GetEnvironmentVar(const QString& name);
// yyyymmddhhnnsszzz of the local time, each part at least 2 digits.
QString GetTimestampText();
