#pragma once
// tRecordStore: the store a drawing writes its lists into or reads them back from, list by
// list in a fixed order. tMemoryRecordStore keeps the lists in memory.

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "storage/files/OpenArray.h"

class tRecordStore {
public:
    virtual ~tRecordStore() = default;
    // Writing: stores the list's records. Reading: appends the next stored list's records to
    // the list; false when none is left or its record size differs.
    virtual bool ProcessList(tOpenArray& list) = 0;
    // The record count and record size of the next list held; false when none is left.
    virtual bool NextListInfo(uint16_t& count, uint16_t& recordSize) = 0;

    // The list counter: the number the next list gets, and advancing to it.
    int NextListNumber() const { return fListCounter + 1; }
    int AdvanceListNumber() { return ++fListCounter; }

private:
    int fListCounter = 0;
};

class tMemoryRecordStore : public tRecordStore {
public:
    // A store being written; Rewind turns it into one being read from the first list.
    tMemoryRecordStore() = default;
    void Rewind() {
        fWriting = false;
        fNext = 0;
    }
    bool IsWriting() const { return fWriting; }
    size_t ListCount() const { return fLists.size(); }

    bool ProcessList(tOpenArray& list) override {
        if (fWriting) {
            Stored s{list.GetRecSize(), {}};
            for (int i = 1; i <= list.GetSize(); ++i)
                s.bytes.append(static_cast<const char*>(list.GetEntPtr(i)), list.GetRecSize());
            fLists.push_back(std::move(s));
            return true;
        }
        if (fNext >= fLists.size() || fLists[fNext].recordSize != list.GetRecSize()) return false;
        const Stored& s = fLists[fNext++];
        for (qsizetype p = 0; s.recordSize > 0 && p + s.recordSize <= s.bytes.size();
             p += s.recordSize)
            list.AddEnt(s.bytes.constData() + p);
        return true;
    }
    bool NextListInfo(uint16_t& count, uint16_t& recordSize) override {
        if (fWriting || fNext >= fLists.size()) return false;
        const Stored& s = fLists[fNext];
        recordSize = uint16_t(s.recordSize);
        count = uint16_t(s.recordSize > 0 ? s.bytes.size() / s.recordSize : 0);
        return true;
    }

private:
    struct Stored {
        int recordSize;
        QByteArray bytes;
    };
    std::vector<Stored> fLists;
    size_t fNext = 0;
    bool fWriting = true;
};
