/*
 * Gives block-wise reading and writing one interface over two carriers, a file handle (tFile) and
 * a stream (tStreamFile), with helpers for whole memory streams and length-prefixed UTF-16
 * strings. In tFile, a failing call stores its code in fError and then calls Report, which reads
 * it from there. tStreamFile keeps no code and answers only True or False.
 */
#include "storage/files/FileInterface.h"

#include <algorithm>

#include "foundation/Basics.h"
#include "storage/files/BufferedFileStream.h"

namespace {
// The largest length that the uint16_t parameter of BlockReadCount and BlockWrite can carry.
constexpr int kPiece = 65535;
constexpr int kCallerLength = 30;
}  // namespace

tFile::tFile(const QString& fileName, const QString& caller)
    : fName(fileName), fCaller(caller.left(kCallerLength)) {}

tFile::~tFile() {
    Close();
    fName.clear();
}

// Needs fError set beforehand, for at 0 nothing is reported. The first "#" becomes the quoted file
// name: "Kann#nicht öffnen." turns into "Kann "x.dat" nicht öffnen."
void tFile::Report(const QString& message) {
    if (!fReport || fError == 0) return;
    QString text = message;
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) text.replace(hash, 1, QStringLiteral(" \"") + fName + QStringLiteral("\" "));
    // Open and Rewrite narrow codes to 16 bits, so 40000 arrives as -25536; a negative code is
    // reported by number alone.
    const QString system = fError > 0 ? SysErrorMessage(uint32_t(fError)) : QString();
    ReportError(QStringLiteral("FILE: ") + text,
                QStringLiteral("Aufrufer: ") + fCaller + QStringLiteral(" Fehlercode:") +
                    QString::number(fError) + QLatin1Char(' ') + system);
}

bool tFile::Open(bool readOnly) {
    Close();
    fReadOnly = readOnly;
    const uint32_t access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    fHandle = WinCreateFile(fName, access, kShareAll, OPEN_EXISTING);
    // The code is fetched before any other system call can replace it.
    fError = fHandle == INVALID_HANDLE_VALUE ? int16_t(GetLastError()) : 0;
    fOpen = fError == 0;
    if (!fOpen) Report(QStringLiteral("Kann#nicht öffnen."));
    return fOpen;
}

bool tFile::Rewrite() {
    fReadOnly = false;
    Close();
    // CREATE_ALWAYS empties an existing file.
    fHandle = WinCreateFile(fName, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_ALWAYS);
    fError = fHandle == INVALID_HANDLE_VALUE ? int16_t(GetLastError()) : 0;
    fOpen = fError == 0;
    if (!fOpen) Report(QStringLiteral("Kann#nicht erzeugen."));
    return fOpen;
}

// Can be repeated: the handle and flag are reset, so the destructor closes nothing twice. fError
// is kept.
void tFile::Close() {
    if (fOpen && fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
    fOpen = false;
}

// FileBlockRead answers a failure as the negated code, so -5 means error 5. A short read, even of
// 0 bytes at the end, is True here; tStreamFile answers False for 0 bytes.
bool tFile::BlockReadCount(void* buffer, uint16_t length, int32_t& count) {
    count = 0;
    if (!Usable()) return false;
    const int32_t read = FileBlockRead(fHandle, buffer, length);
    if (read < 0) {
        SetError(uint32_t(-read));
        Report(QStringLiteral("Kann in#nicht lesen. Error: ") + QString::number(fError));
        return false;
    }
    count = read;
    return true;
}

bool tFile::BlockRead(void* buffer, uint16_t length) {
    int32_t count;
    return BlockReadCount(buffer, length, count);
}

// Finds the end by moving the file pointer there, then puts it back, so the next read continues
// where it was. A failure answers True, which ends a caller's read loop.
bool tFile::Eof() {
    if (!Usable()) return true;
    int64_t position = 0, end = 0;
    if (!WinSetFilePointerEx(fHandle, 0, &position, FILE_CURRENT) ||
        !WinSetFilePointerEx(fHandle, 0, &end, FILE_END) ||
        !WinSetFilePointerEx(fHandle, position, nullptr, FILE_BEGIN)) {
        SetError(GetLastError());
        Report(QStringLiteral("Kann in#nicht lesen. Error: ") + QString::number(fError));
        return true;
    }
    return position == end;
}

bool tFile::BlockWrite(const void* buffer, uint16_t length) {
    if (!Usable()) return false;
    const int32_t written = FileBlockWrite(fHandle, buffer, length);
    if (written != length) {
        // A partial write brings no code of its own, so it is recorded as a full disk.
        SetError(written < 0 ? uint32_t(-written) : ERROR_HANDLE_DISK_FULL);
        Report(QStringLiteral("Kann in#nicht schreiben."));
        return false;
    }
    return true;
}

tStreamFile::tStreamFile(TStream& stream)
    : fStream(stream), fMemory(dynamic_cast<TMemoryStream*>(&stream)) {
    fStream.SetPosition(0);
}

// Offers the unread rest of a memory stream: at position 10 of 100, 90 bytes. The position stays
// put until SkipInPlace advances it. Other streams give an empty result.
tFileInterface::tInPlace tStreamFile::InPlace() {
    if (!fMemory) return {};
    const int64_t at = fMemory->Position(), size = fMemory->Size();
    if (at > size) return {};
    return {fMemory->Bytes().constData() + at, size - at};
}

void tStreamFile::SkipInPlace(int64_t n) {
    if (fMemory) fMemory->SetPosition(fMemory->Position() + n);
}

bool tStreamFile::BlockReadCount(void* buffer, uint16_t length, int32_t& count) {
    const int64_t read = fStream.Read(buffer, length);
    count = int32_t(std::max<int64_t>(read, 0));
    return count > 0;
}

bool tStreamFile::BlockRead(void* buffer, uint16_t length) {
    int32_t count;
    return BlockReadCount(buffer, length, count);
}

bool tStreamFile::Eof() { return fStream.Position() == fStream.Size(); }

bool tStreamFile::BlockWrite(const void* buffer, uint16_t length) {
    return fStream.Write(buffer, length) == length;
}

bool WriteStreamBlocks(tFileInterface& file, TMemoryStream& stream) {
    const char* data = stream.Memory();
    const int64_t size = stream.Size();
    bool ok = true;
    // 150000 bytes go out as 65535, 65535 and 18930. The call stands before "&& ok", so later
    // pieces are still written after a failure.
    for (int64_t at = 0; at < size; at += kPiece)
        ok = file.BlockWrite(data + at, uint16_t(std::min<int64_t>(kPiece, size - at))) && ok;
    return ok;
}

bool ReadStreamBlocks(tFileInterface& file, TMemoryStream& stream, int64_t size) {
    // Sizing comes before Memory(), since it may move the bytes. The stream keeps this size even
    // when less is read.
    stream.SetSize(size);
    char* data = stream.Memory();
    bool ok = true;
    for (int64_t at = 0; at < size; at += kPiece) {
        int32_t count = 0;
        ok =
            file.BlockReadCount(data + at, uint16_t(std::min<int64_t>(kPiece, size - at)), count) &&
            ok;
    }
    return ok;
}

// Element 0 holds the length, so target needs capacity + 1 elements; no terminator is written.
// "abc" with capacity 2 gives 2, 'a', 'b'.
void StrToWideShortString(const QString& text, char16_t* target, int capacity) {
    const int n = int(std::min<qsizetype>(capacity, text.size()));
    for (int i = 0; i < n; ++i) target[i + 1] = text[i].unicode();
    target[0] = char16_t(n);
}

void WideShortStringToShortString(const char16_t* source, ShortString<255>& target) {
    const int n = std::min<int>(source[0], 255);
    QByteArray bytes(n, Qt::Uninitialized);
    // Keeps only the low byte: U+00FC stays FC, U+0416 becomes 16.
    for (int i = 0; i < n; ++i) bytes[i] = char(source[i + 1] & 0xFF);
    target.Assign(bytes);
}

// A source longer than capacity is cut, and the stored length is the cut one.
void CopyWideShortString(const char16_t* source, char16_t* target, int capacity) {
    const int n = std::min<int>(source[0], capacity);
    for (int i = 0; i < n; ++i) target[i + 1] = source[i + 1];
    target[0] = char16_t(n);
}
