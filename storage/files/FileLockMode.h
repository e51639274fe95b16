#pragma once
// How a record file keeps other programs out while it is open.

// FileShareFlag: the share modes alone; FileLock: in addition an exclusive lock over the
// whole file while it is open.
enum tEnumFileLockMode : unsigned char { FileShareFlag = 0, FileLock = 1 };
