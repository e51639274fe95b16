#pragma once
// The calling thread's handle of a binary master-data file, as the file uses it: its own
// mapping (UseMMF on) or its own record-file object (off). Records count from 0 here.
//
// A record-file object answers failures with False (and reports them while its reporting is
// on); so that a failure never goes on as a success, every failed operation then raises
// ERecordFileError with the object's error code.

#include <QString>
#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "storage/files/ObjectFCB.h"

class TMappedFile;

KARVELL_DECLARE_EXCEPTION(ERecordFileError, Exception);

class TStammFileHandle {
public:
    // Exactly one of the two is given.
    TStammFileHandle(TMappedFile* mapped, tObjectFCB* fcb) : fMapped(mapped), fFCB(fcb) {}

    // The mapping, or none in record-file mode.
    TMappedFile* Mapped() const { return fMapped; }
    tObjectFCB* FCB() const { return fFCB; }

    bool IsOpen() const;
    bool IsReadOnly() const;
    void SetIsReadOnly(bool readOnly);
    // Opens unless open; raises on failure.
    void Open();
    // False instead of an error (a mapping raises nothing but EMappedFileException here).
    bool TryOpen();
    // Opens through the network task; overwrite empties the file.
    void NetOpen(bool overwrite);
    // Creates an empty file and opens it.
    void CreateFile();
    void Close();
    // Only while closed.
    void ReAssign(const QString& name);
    QString Filename() const;
    bool FileExists() const;
    uint32_t NumberOfRecords() const;
    int64_t FileSize() const;
    void ReadRecordData(uint32_t n, void* target);
    void WriteRecordData(uint32_t n, const void* source);
    void AppendRecordData(const void* source);
    // n from 0 to the count (the count appends).
    void InsertRecordData(uint32_t n, const void* source);
    void DeleteRecordData(uint32_t n);
    // The whole file mapped at once; never in record-file mode.
    bool CacheWholeFile() const;
    void SetCacheWholeFile(bool on);
    // The record-file object's buffer at its largest for a scan, and small again;
    // ERecordFileError when its pages cannot be written back first.
    void SetMaxBuf();
    void SetSmallBuf();

private:
    [[noreturn]] void Fail(const char* what) const;

    TMappedFile* fMapped;
    tObjectFCB* fFCB;
};

// The record-file object of one thread (record-file mode), read-only and reporting its
// errors when made. Its database flag is what the file's IsDB answers; nothing here makes a
// record file a database.
class tStammObjectFCB : public tObjectFCB {
public:
    tStammObjectFCB(const QString& fileName, int32_t recordSize)
        : tObjectFCB(fileName, recordSize, true) {
        SetReportErrors(true);
    }
    bool IsDB() const { return fIsDB; }

private:
    bool fIsDB = false;
};
