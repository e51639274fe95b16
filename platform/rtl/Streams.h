#pragma once
// The stream family: an abstract byte stream with a position, and the memory stream.
// File streams live in platform/win, where files are opened with share modes.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    ~TStream() override = default;

    // Reads up to count bytes, answers how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes, answers how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position, answers the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // Read or write exactly count bytes, else EReadError "Stream read error" /
    // EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBytes(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }
    // Count 0 copies the whole source from its beginning; answers the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
    // The rest of the stream from the current position.
    QByteArray ReadAll();
};

// A stream over a growing block of memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray initial) : fData(std::move(initial)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fData.size(); }
    void SetSize(int64_t newSize) override;

    void Clear();
    char* Memory() { return fData.data(); }
    const QByteArray& Bytes() const { return fData; }
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);

private:
    QByteArray fData;
    int64_t fPosition = 0;
};
