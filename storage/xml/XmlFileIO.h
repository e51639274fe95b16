#pragma once
// The file accesses of the XML document: shared reading and whole-file saving with retries.

#include <QByteArray>
#include <QString>

namespace xmlfileio {

bool FileExists(const QString& fileName);
// Renames a file that does not parse to "<name>.err" (replacing an older one).
bool MoveAside(const QString& fileName);
// The whole file, opened for reading with other readers allowed; retried while locked or
// unreachable, then EFileTimeOutError.
QByteArray ReadFileShared(const QString& fileName);
// The bytes of a text file as text: UTF-16 or UTF-8 by their byte-order mark, else UTF-8 when
// valid, else the ANSI code page.
QString DecodeTextFile(const QByteArray& bytes);
// Writes a temporary file beside the target and renames it over the target, retried while
// locked; rotateBackups moves the former file into the ".bak" chain once, before the first
// attempt. A missing folder fails at once.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, bool rotateBackups);

}  // namespace xmlfileio
