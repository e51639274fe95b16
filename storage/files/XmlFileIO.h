#pragma once
// Whole-file reads and saves through the network task: a locked or briefly unreachable
// file costs a wait, not an error. Used by the XML document and the settings resources.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace xmlfileio {

bool FileExists(const QString& fileName);
// Renames a file that does not parse to "<name>.err" (replacing an older one).
bool MoveAside(const QString& fileName);

// The whole file, opened for reading with other readers allowed, retried until the network
// task's time-out: EFileTimeOutError "Timeout while opening file "<name>", last error
// was :<system text>". With allowNotFound a missing file or folder answers False at once with
// errorCode 2 or 3. A read that a share stopped answering mid-way is made again; another
// failed read raises EReadError naming the file.
bool ReadWholeFileNet(const QString& fileName, bool allowNotFound, QByteArray& bytes,
                      uint32_t& errorCode);
QByteArray ReadWholeFileNet(const QString& fileName);
// One attempt without retries; EFOpenError when the file cannot be opened.
QByteArray ReadWholeFileOnce(const QString& fileName);

// The bytes of a text file as text: UTF-16 or UTF-8 by their byte-order mark, else UTF-8
// when valid, else the ANSI code page.
QString DecodeTextFile(const QByteArray& bytes);

enum class SaveTimeOutText { Opening, Writing };
// Writes a temporary file beside the target and renames it over the target, retried while
// the target is locked, so a crash or a lost connection leaves the old file or the new one.
// rotateBackups moves the former file into the ".bak" chain once, before the first attempt.
// failOnMissingFolder raises the system text of code 3 at once instead of retrying. The
// time-out raises EFileTimeOutError with the opening or the writing text.
void SaveWholeFileNet(const QString& fileName, const QByteArray& bytes, bool rotateBackups,
                      bool failOnMissingFolder, SaveTimeOutText timeOutText);

}  // namespace xmlfileio
