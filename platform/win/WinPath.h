#pragma once
// Windows names on a case-sensitive file system. Stored paths use "\"; every file operation
// of the layer passes its name through WinNativePath first, so callers may hand over either.

#include <QString>
#include <cstdint>

// "\" becomes "/"; nothing else changes.
QString WinSlashes(const QString& path);

// The name the file system knows: separators made "/", and every leading part of the path
// that exists matched without regard to case when the exact spelling is missing
// ("KFM114.DAT" finds "kfm114.dat"). The first part that exists in no spelling and all
// after it keep the caller's spelling, so a new file gets the name it was given. An exact
// match wins over a case-insensitive one; among several case-insensitive matches the
// first in byte order wins.
QString WinNativePath(const QString& path);

// Drive letters of stored paths ("X:\A\B"). A mapped letter names a root folder: WinNativePath
// resolves "X:\A" as root + "/A", and GetDriveKind answers the kind given with it (4, fixed,
// unless the setting says otherwise). The map is filled at start from a setting and is empty
// by default; a letter not in it stays as written, a path that does not exist.
void SetWinDriveRoot(QChar letter, const QString& root, uint8_t kind = 4);
void RemoveWinDriveRoot(QChar letter);
void ClearWinDriveMap();
// The root folder and kind of a mapped letter (either case); false when not mapped.
bool WinDriveRoot(QChar letter, QString* root = nullptr, uint8_t* kind = nullptr);
