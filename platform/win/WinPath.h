#pragma once
// Windows names on a case-sensitive file system. Stored paths use "\"; every file operation
// of the layer passes its name through WinNativePath first, so callers may hand over either.

#include <QString>

// "\" becomes "/"; nothing else changes.
QString WinSlashes(const QString& path);

// The name the file system knows: separators made "/", and every leading part of the path
// that exists matched without regard to case when the exact spelling is missing
// ("KFM114.DAT" finds "kfm114.dat"). The first part that exists in no spelling and all
// after it keep the caller's spelling, so a new file gets the name it was given. An exact
// match wins over a case-insensitive one; among several case-insensitive matches the
// first in byte order wins.
QString WinNativePath(const QString& path);
