/*
 * Routes each master-data file operation to one of two backends: the mapping when the handle has
 * one, otherwise the record-file object. The mapping raises its own exceptions, while a
 * record-file call that answers false goes to Fail, which builds the error from the code the
 * object holds at that moment. Record numbers are shifted by one on the way to the record-file
 * object, whose entries count from 1. The handle keeps no state beyond its two pointers and
 * deletes neither object.
 */
#include "masterdata/core/StammFileHandle.h"

#include <algorithm>

#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "storage/files/MappedFile.h"
#include "storage/files/NetDialogTriggeringTask.h"

void TStammFileHandle::Fail(const char* what) const {
    // Read the code before any other call on the object, which could replace it. Positive codes
    // have a text of their own; 0 means the call failed without leaving a code.
    const int32_t code = fFCB->FCB().error;
    const QString reason = code > 0   ? fFCB->ErrorText()
                           : code < 0 ? QStringLiteral("record number out of range")
                                      : QStringLiteral("failed");
    throw ERecordFileError(QString::fromLatin1(what) + QStringLiteral(" \"") + fFCB->FCB().name +
                           QStringLiteral("\": ") + reason);
}

bool TStammFileHandle::IsOpen() const { return fMapped ? fMapped->IsOpen() : fFCB->IsOpen(); }

bool TStammFileHandle::IsReadOnly() const {
    return fMapped ? fMapped->IsReadOnly() : fFCB->IsReadOnly();
}

void TStammFileHandle::SetIsReadOnly(bool readOnly) {
    if (fMapped) return fMapped->SetIsReadOnly(readOnly);
    // A writer holds the file's lock while it is open: a second writer waits for it, and
    // fails when it keeps it.
    if (!fFCB->IsOpen()) fFCB->SetFileLockMode(readOnly ? FileShareFlag : FileLock);
    if (!fFCB->SetRO(readOnly)) Fail("Cannot reopen");
}

void TStammFileHandle::Open() {
    if (fMapped) return fMapped->Open();
    // A second open would leak the first handle.
    if (fFCB->IsOpen()) return;
    // Said at once, as the mapping says it.
    RaiseIfFolder(fFCB->FCB().name);
    if (!fFCB->Open()) Fail("Cannot open");
}

bool TStammFileHandle::TryOpen() {
    if (fMapped) {
        try {
            fMapped->Open();
            return true;
        } catch (const EMappedFileException&) {
            return false;
        }
    }
    // An open file counts as success and is not opened a second time.
    if (fFCB->IsOpen()) return true;
    // Reporting is off just for this attempt, since failure is an expected answer here; the
    // caller's setting is put back afterwards.
    const bool report = fFCB->ReportErrors();
    fFCB->SetReportErrors(false);
    const bool ok = fFCB->Open();
    fFCB->SetReportErrors(report);
    return ok;
}

void TStammFileHandle::NetOpen(bool overwrite) {
    if (fMapped) return fMapped->NetOpen(overwrite);
    // Unlike Open, an open file is closed and opened anew. If that close fails it raises, so the
    // file is not opened or emptied.
    if (fFCB->IsOpen()) Close();
    RaiseIfFolder(fFCB->FCB().name);
    if (!fFCB->OpenFileNet(overwrite)) Fail("Cannot open");
}

void TStammFileHandle::CreateFile() {
    if (fMapped) return fMapped->CreateFile();
    if (fFCB->IsOpen()) Close();
    RaiseIfFolder(fFCB->FCB().name);
    if (!fFCB->Create()) Fail("Cannot create");
}

void TStammFileHandle::Close() {
    if (fMapped) return fMapped->Close();
    if (!fFCB->Close()) Fail("Cannot close");
}

void TStammFileHandle::ReAssign(const QString& name) {
    if (fMapped) return fMapped->ReAssign(name);
    fFCB->ReAssign(name);
}

QString TStammFileHandle::Filename() const {
    return fMapped ? fMapped->Filename() : fFCB->FCB().name;
}

bool TStammFileHandle::FileExists() const {
    return fMapped ? fMapped->FileExists() : fFCB->FileExists();
}

uint32_t TStammFileHandle::NumberOfRecords() const {
    if (fMapped) return fMapped->NumberOfRecords();
    // A negative count is taken as 0; cast directly, -1 would become 4294967295 records.
    return fFCB->IsOpen() ? uint32_t(std::max(fFCB->FCB().lanz, 0)) : 0;
}

int64_t TStammFileHandle::FileSize() const {
    if (fMapped) return fMapped->FileSize();
    TWinFileInfo info;
    // Asked by name, so the file need not be open; 0 also stands for a file whose information
    // cannot be had.
    return WinGetFileInfo(fFCB->FCB().name, &info) ? info.size : 0;
}

void TStammFileHandle::ReadRecordData(uint32_t n, void* target) {
    if (fMapped) return fMapped->ReadRecordData(n, target);
    // Record 0 here is entry 1 there.
    if (!fFCB->ReadEnt(int32_t(n) + 1, target)) Fail("Cannot read from");
}

void TStammFileHandle::WriteRecordData(uint32_t n, const void* source) {
    if (fMapped) return fMapped->WriteRecordData(n, source);
    if (!fFCB->WriteEnt(int32_t(n) + 1, source)) Fail("Cannot write to");
}

void TStammFileHandle::AppendRecordData(const void* source) {
    if (fMapped) return fMapped->AppendRecordData(source);
    if (!fFCB->AddEnt(source)) Fail("Cannot append to");
}

void TStammFileHandle::InsertRecordData(uint32_t n, const void* source) {
    if (fMapped) return fMapped->InsertRecordData(n, source);
    // With 100 records, n = 100 becomes entry 101, just past the last, which appends.
    if (!fFCB->InsertEnt(int32_t(n) + 1, source)) Fail("Cannot insert into");
}

void TStammFileHandle::DeleteRecordData(uint32_t n) {
    if (fMapped) return fMapped->DeleteRecordData(n);
    if (!fFCB->DeleteEnt(int32_t(n) + 1)) Fail("Cannot delete in");
}

bool TStammFileHandle::CacheWholeFile() const { return fMapped && fMapped->CacheWholeFile(); }

void TStammFileHandle::SetCacheWholeFile(bool on) {
    if (fMapped) fMapped->SetCacheWholeFile(on);
}

void TStammFileHandle::SetMaxBuf() {
    // Without a record-file object there is no buffer to change, so a mapped handle does nothing.
    if (fFCB && !fFCB->SetMaxBuf()) Fail("Cannot write to");
}

void TStammFileHandle::SetSmallBuf() {
    if (fFCB && !fFCB->SetSmallBuf()) Fail("Cannot write to");
}
