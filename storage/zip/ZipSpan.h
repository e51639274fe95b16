#pragma once
// Spanned (split) zip archives, as the zip format defines them and Info-ZIP writes them:
// the parts name.z01, name.z02, ... and, last, name.zip. The first part begins with the
// spanning signature "PK\7\8"; every local-header offset in the central directory counts
// from the start of the part named by the entry's disk number; the end record names the last
// part's disk, the disk where the central directory starts, its offset there and the number
// of entries on the last disk. Our writer never splits a header or a record across two parts
// (entry data may cross); the reader accepts headers split anywhere.
// Archives beyond the classic limits (4 GiB, 65,535 entries) are not split.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TStream;

namespace detail {

// The name of part `index` (0-based) of `count` parts: the last keeps the archive's name.
QString SpanPartName(const QString& archive, int index, int count);

// Splits the whole archive saved at `archive` into parts of at most `splitSize` bytes, each
// saved whole; parts left from an earlier, longer split are removed. An archive that fits
// into one part stays as it is. Returns the number of parts.
int SplitArchive(const QString& archive, int64_t splitSize);

// True when the file is the last part of a spanned archive (its end record names a disk
// above the first).
bool IsSpannedArchive(const QString& archive);

// The parts read as one archive whose offsets count from its start and whose disk numbers
// are 0, each byte read from its part when asked for: only the central directory and the end
// record are held in memory. EQuorZipError names a missing part or one cut short; nothing is
// read from the entries before every part has been checked.
std::unique_ptr<TStream> OpenSpannedArchive(const QString& archive);

}  // namespace detail
