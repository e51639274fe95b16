#pragma once
// Program-wide switches and hooks that no part of this program sets; the code that reads them
// keeps its default behaviour while they are unset.

#include <QString>
#include <atomic>
#include <functional>

// Answers true and the old archive file that holds a drawing-library path.
using TOldArchiveHook = std::function<bool(const QString& libraryPath, QString& archiveFile)>;
inline TOldArchiveHook OldArchiveHook;

// The character set given to every font the drawing graphic creates; 1 at start.
inline std::atomic<int> FontCharset{1};
