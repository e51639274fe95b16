#pragma once
// Kill points of a kill loop, chosen from the file operations of one whole run. A process
// killed just before an operation leaves what the operations before it did; killed before a
// read, a seek, a size, a find or a lock, it leaves the same files as killed just after that
// operation, so such a kill shows nothing the kill before the next operation does not.
// Of the others, each kind of operation on each file is killed at (its first and its last
// time), and the rest are spread evenly up to the count asked for; when there are fewer than
// that, all are killed at and the skipped ones are added evenly.
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/win/WinSeams.h"

struct TFileOperation {
    TWinFileOp op;
    QString file;  // the name without its folder
};

inline TFileOperation RecordedFileOperation(TWinFileOp op, const QString& path) {
    return {op, QFileInfo(path).fileName()};
}

inline bool LeavesTheFilesAsTheyWere(TWinFileOp op) {
    return op == TWinFileOp::Read || op == TWinFileOp::Seek || op == TWinFileOp::Size ||
           op == TWinFileOp::Find || op == TWinFileOp::Lock;
}

// A count of a kill loop, larger for a thorough run (KARVELL_KILL_POINTS=500 ctest -R Crash).
inline int KillSetting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The operations to kill at, numbered from 1 as the fault hook counts them, in order.
inline std::vector<int> ChooseKillPoints(const std::vector<TFileOperation>& ops, int count) {
    std::vector<int> distinct, repeated;
    for (size_t i = 0; i < ops.size(); ++i) {
        const bool sameAsNext = i + 1 < ops.size() && LeavesTheFilesAsTheyWere(ops[i].op);
        (sameAsNext ? repeated : distinct).push_back(int(i) + 1);
    }
    auto spread = [](const std::vector<int>& from, size_t n) {
        std::set<int> picked;
        for (size_t k = 0; k < n && !from.empty(); ++k) picked.insert(from[k * from.size() / n]);
        return picked;
    };
    std::set<int> points;
    if (distinct.size() <= size_t(count)) {
        points.insert(distinct.begin(), distinct.end());
        const std::set<int> added = spread(repeated, size_t(count) - distinct.size());
        points.insert(added.begin(), added.end());
    } else {
        std::set<std::pair<int, QString>> first;
        for (int at : distinct) {
            const TFileOperation& o = ops[size_t(at) - 1];
            if (first.insert({int(o.op), o.file}).second) points.insert(at);
        }
        first.clear();
        for (auto it = distinct.rbegin(); it != distinct.rend(); ++it) {
            const TFileOperation& o = ops[size_t(*it) - 1];
            if (first.insert({int(o.op), o.file}).second) points.insert(*it);
        }
        // Evenly over the rest until the count is reached.
        const std::set<int> classes = points;
        for (size_t n = size_t(count) - std::min(size_t(count), classes.size());
             points.size() < size_t(count);) {
            points = classes;
            const std::set<int> added = spread(distinct, n);
            points.insert(added.begin(), added.end());
            n = std::min(distinct.size(),
                         n + size_t(count) - std::min(size_t(count), points.size()));
        }
    }
    return {points.begin(), points.end()};
}
