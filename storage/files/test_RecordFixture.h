#pragma once
// Record fixtures for the record-file tests: record k of rs bytes carries k in its first four
// bytes and a pattern of k after it, so a torn, shifted or duplicated record shows.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/test_TempDir.h"

namespace testrec {

inline QByteArray Record(uint32_t k, uint32_t rs) {
    QByteArray r(int(rs), '\0');
    for (uint32_t i = 0; i < rs; ++i) r[int(i)] = char((k * 7 + i * 13 + 1) & 0xFF);
    std::memcpy(r.data(), &k, std::min<uint32_t>(4, rs));
    return r;
}

// The key of a record, or -1 when its bytes are not those of any record k.
inline int64_t KeyOf(const char* data, uint32_t rs) {
    uint32_t k = 0;
    std::memcpy(&k, data, std::min<uint32_t>(4, rs));
    return Record(k, rs) == QByteArray(data, int(rs)) ? int64_t(k) : -1;
}

inline void WriteFile(const QString& path, const std::vector<uint32_t>& keys, uint32_t rs) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (uint32_t k : keys) f.write(Record(k, rs));
}

inline std::vector<uint32_t> Range(uint32_t from, uint32_t count) {
    std::vector<uint32_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = from + i;
    return v;
}

// The keys of the whole records of a file; -1 for a record that is no fixture record.
inline std::vector<int64_t> Keys(const QString& path, uint32_t rs) {
    const QByteArray bytes = ReadTestFile(path);
    std::vector<int64_t> keys;
    for (qsizetype at = 0; at + qsizetype(rs) <= bytes.size(); at += rs)
        keys.push_back(KeyOf(bytes.constData() + at, rs));
    return keys;
}

inline std::vector<int64_t> AsKeys(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

}  // namespace testrec
