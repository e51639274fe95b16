#pragma once
// Block files: old binary formats read and written as blocks of at most 65535 bytes.
// tFileInterface is the interface; tFile implements it on a file handle with German error
// texts that name the file and the calling routine; tStreamFile on a stream the caller owns.

#include <QString>
#include <cstdint>

#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinFile.h"

class tFileInterface {
public:
    virtual ~tFileInterface() = default;
    // Reads up to length bytes; count receives the bytes read.
    virtual bool BlockReadCount(void* buffer, uint16_t length, int32_t& count) = 0;
    virtual bool BlockRead(void* buffer, uint16_t length) = 0;
    virtual bool Eof() = 0;
    // Writes length bytes.
    virtual bool BlockWrite(const void* buffer, uint16_t length) = 0;
    // The bytes from the position to the end, where the reader holds them in memory (size is
    // then what is left); null elsewhere. SkipInPlace(n) moves the position past n of them.
    struct tInPlace {
        const char* data = nullptr;
        int64_t size = 0;
    };
    virtual tInPlace InPlace() { return {}; }
    virtual void SkipInPlace(int64_t n) { (void)n; }
};

// A block file on a handle. Failures answer False and, with report on, go to ReportError
// as "FILE: " + the message (the quoted file name in place of "#") with the detail
// "Aufrufer: <caller> Fehlercode:<error> <system text>". An error sticks until the next
// Open or Rewrite: block operations refuse while it is set.
class tFile : public tFileInterface {
public:
    // Stores the name and the caller name (cut to 30 characters); not open; report on.
    tFile(const QString& fileName, const QString& caller);
    ~tFile() override;
    tFile(const tFile&) = delete;
    tFile& operator=(const tFile&) = delete;

    void SetReportErrors(bool on) { fReport = on; }
    bool IsOpen() const { return fOpen; }
    // Opens for reading (readOnly) or reading and writing, shared with everybody:
    // "Kann#nicht öffnen.".
    bool Open(bool readOnly);
    // Creates or truncates the file (reading and writing, shared): "Kann#nicht erzeugen.".
    bool Rewrite();
    void Close();

    // "Kann in#nicht lesen. Error: <error>" on a failed read; a short read at the end of the
    // file is no error.
    bool BlockReadCount(void* buffer, uint16_t length, int32_t& count) override;
    bool BlockRead(void* buffer, uint16_t length) override;
    // True also when the file is not usable.
    bool Eof() override;
    // "Kann in#nicht schreiben."
    bool BlockWrite(const void* buffer, uint16_t length) override;

    int16_t Error() const { return fError; }
    const QString& Name() const { return fName; }

private:
    bool Usable() const { return fOpen && fError == 0; }
    void Report(const QString& message);
    void SetError(uint32_t code) { fError = int16_t(code); }

    int16_t fError = 0;
    QString fName;
    THandle fHandle = INVALID_HANDLE_VALUE;
    bool fReport = true;
    bool fReadOnly = false;
    bool fOpen = false;
    QString fCaller;
};

// A block file on a stream that stays the caller's; its position is set to 0.
class tStreamFile : public tFileInterface {
public:
    explicit tStreamFile(TStream& stream);
    bool BlockReadCount(void* buffer, uint16_t length, int32_t& count) override;
    bool BlockRead(void* buffer, uint16_t length) override;
    bool Eof() override;
    bool BlockWrite(const void* buffer, uint16_t length) override;
    // On a memory stream.
    tInPlace InPlace() override;
    void SkipInPlace(int64_t n) override;

private:
    TStream& fStream;
    TMemoryStream* fMemory;
};

// Writes the whole stream through BlockWrite in pieces of 65535 bytes; every piece is tried;
// True when all succeeded.
bool WriteStreamBlocks(tFileInterface& file, TMemoryStream& stream);
// Sets the stream's size, then fills it from the start through BlockReadCount in pieces of
// 65535 bytes; every piece is tried; True when all succeeded.
bool ReadStreamBlocks(tFileInterface& file, TMemoryStream& stream, int64_t size);

// Wide short strings: element 0 holds the number of 16-bit characters that follow.
void StrToWideShortString(const QString& text, char16_t* target, int capacity);
// The count (at most 255) and the low byte of each character.
void WideShortStringToShortString(const char16_t* source, ShortString<255>& target);
void CopyWideShortString(const char16_t* source, char16_t* target, int capacity);
