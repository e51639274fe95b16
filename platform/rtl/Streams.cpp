/*
 * Builds the exact-count and whole-stream operations of TStream on the virtual Read, Write and
 * Seek, and implements these three over a QByteArray for the memory stream. ReadBuffer and
 * WriteBuffer turn partial transfers into all-or-exception, and CopyFrom, ReadAll and SaveToStream
 * rely on them. The position is shared state: each transfer continues where the last one stopped.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstring>

int64_t TStream::Size() {
    // The size is found by seeking to the end, so the old position is noted first and restored
    // afterwards.
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) { throw EStreamError(QStringLiteral("Stream size cannot be changed")); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t n = Read(p + done, count - done);
        // A zero or negative result means no progress; without the throw the loop would not end.
        // Bytes already transferred stay transferred.
        if (n <= 0) throw EReadError(QStringLiteral("Stream read error"));
        done += n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t n = Write(p + done, count - done);
        if (n <= 0) throw EWriteError(QStringLiteral("Stream write error"));
        done += n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        // Size() puts the position back, so copying still starts at 0; an empty source leaves
        // count at 0 and nothing is copied.
        count = source.Size();
    }
    constexpr int64_t kChunk = 1 << 16;
    QByteArray buffer(int(std::min(count, kChunk)), Qt::Uninitialized);
    int64_t left = count;
    while (left > 0) {
        // Copying 150000 bytes takes chunks of 65536, 65536 and 18928.
        const int64_t n = std::min(left, kChunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        left -= n;
    }
    return count;
}

QByteArray TStream::ReadAll() {
    const int64_t left = Size() - Position();
    QByteArray bytes;
    if (left <= 0) return bytes;
    bytes.resize(left);
    ReadBuffer(bytes.data(), left);
    return bytes;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // The position may lie beyond the data after a Seek; that reads as the end of the stream.
    if (count <= 0 || fPosition >= fData.size()) return 0;
    const int64_t n = std::min<int64_t>(count, fData.size() - fPosition);
    std::memcpy(buffer, fData.constData() + fPosition, size_t(n));
    fPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = fPosition + count;
    if (end > fData.size()) fData.resize(end);
    std::memcpy(fData.data() + fPosition, buffer, size_t(count));
    fPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning: fPosition = offset; break;
        case TSeekOrigin::soCurrent: fPosition += offset; break;
        case TSeekOrigin::soEnd: fPosition = fData.size() + offset; break;
    }
    // Positions before the start are clamped to 0, while positions past the end are kept.
    if (fPosition < 0) fPosition = 0;
    return fPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    fData.resize(std::max<int64_t>(0, newSize));
    // After shrinking, the position is pulled back to the new end.
    if (fPosition > fData.size()) fPosition = fData.size();
}

void TMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    fData = source.ReadAll();
    fPosition = 0;
}

// Writes the whole block whatever the current position, and leaves that position alone.
void TMemoryStream::SaveToStream(TStream& target) { target.WriteBuffer(fData.constData(), fData.size()); }
