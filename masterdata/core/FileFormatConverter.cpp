/*
 * Keeps a list of older file formats and moves a file or a single record along it, one
 * neighbouring format per step. Position 1 is the oldest format, 0 the current one and -1 none, so
 * position k sits at fOldFormats[k - 1], and formats must be added from oldest to newest. Which
 * format is present is judged by file name alone. Run brackets the whole-file conversions and sets
 * the flags that RequestUpgrade, Downgrade and RenameOldFileToBackup read; the record conversions
 * walk the list without it.
 */
#include "masterdata/core/FileFormatConverter.h"

#include "platform/win/FileRoutines.h"
#include "storage/files/NetDialogTriggeringTask.h"

TFileFormatConverter::TFileFormatConverter(IFileFormatConvertable* aStmFormatConvertable)
    : fStmFile(aStmFormatConvertable) {}

void TFileFormatConverter::AddOldFormat(const QString& aFilename, int32_t aRsize,
                                        const QString& aRecname, int16_t aMajor, int16_t aMinor,
                                        int16_t aRelease, int16_t aBuild) {
    TFileOldFormat f;
    f.filename = aFilename;
    f.rsize = aRsize;
    f.recname = aRecname;
    f.bisversion = {aMajor, aMinor, aRelease, aBuild};
    fOldFormats.push_back(f);
    // Each call overwrites the flag, so the format added last decides it.
    fDowngradeable = aMajor > 0;
}

void TFileFormatConverter::AddOldFormat(const QString& aFilename, int32_t aRsize,
                                        const QString& aRecname) {
    AddOldFormat(aFilename, aRsize, aRecname, 0, -1, -1, -1);
}

TFileOldFormat TFileFormatConverter::CurrentFormat() {
    TFileOldFormat f;
    f.filename = fStmFile->GetFileNameOnly();
    f.rsize = fStmFile->GetRecordSize();
    f.recname = QStringLiteral("CURRENT");
    f.isCurrentVersion = true;
    return f;
}

bool TFileFormatConverter::FormatPresent(const TFileOldFormat& format) {
    return FileExistsEx(CombinePath(fStmFile->GetPath(), format.filename));
}

int32_t TFileFormatConverter::LocatePresentFormat() {
    if (FormatPresent(CurrentFormat())) return 0;
    // Going from newest to oldest makes the newest old file win when several lie in the folder.
    for (int32_t k = GetOldFormatCount(); k >= 1; --k)
        if (FormatPresent(fOldFormats[size_t(k - 1)])) return k;
    return -1;
}

bool TFileFormatConverter::VersionCovered(const TFileFormatVersion& v,
                                          const TFileFormatVersion& f) {
    const int16_t vs[4] = {v.hauptversion, v.nebenversion, v.Ausgabe, v.Compilierung};
    const int16_t fs[4] = {f.hauptversion, f.nebenversion, f.Ausgabe, f.Compilierung};
    for (int i = 0; i < 4; ++i) {
        if (fs[i] < 0) continue;
        if (vs[i] != fs[i]) return vs[i] < fs[i];
    }
    return true;
}

// The flags are set before ConvertStart and reset after ConvertEnd, so the file's own callbacks
// see them for the whole run. A body that throws counts as not converted: ConvertEnd gets false
// and the exception goes on to the caller.
template <typename Body>
bool TFileFormatConverter::Run(bool renameSource, Body body) {
    fConvertInProgress = true;
    fRenameSourcefile = renameSource;
    bool converted = false;
    fStmFile->ConvertStart();
    try {
        converted = body();
    } catch (...) {
        fConvertInProgress = false;
        fRenameSourcefile = true;
        fStmFile->ConvertEnd(false);
        throw;
    }
    fStmFile->ConvertEnd(converted);
    fConvertInProgress = false;
    fRenameSourcefile = true;
    return converted;
}

void TFileFormatConverter::RequestUpgrade() {
    // The in-progress test keeps a call made from inside a conversion from starting a second one.
    if (fConvertInProgress || fOldFormats.empty() || FormatPresent(CurrentFormat())) return;
    fStmFile->Lock();
    try {
        fConvertedFormats.clear();
        // Looked up again under the lock, because the file may have been converted since the test
        // above; 0 and -1 both leave nothing to do.
        const int32_t k = LocatePresentFormat();
        if (k > 0) {
            Run(true, [&] {
                bool any = false;
                // With three old formats and k = 2 the steps are 2 to 3, then 3 to current. A step
                // that converts nothing does not stop the later ones.
                for (int32_t step = k; step <= GetOldFormatCount(); ++step) {
                    const TFileOldFormat from = fOldFormats[size_t(step - 1)];
                    const TFileOldFormat to =
                        step < GetOldFormatCount() ? fOldFormats[size_t(step)] : CurrentFormat();
                    if (fStmFile->DoConvertFormat(from, to)) {
                        fConvertedFormats.push_back(from);
                        any = true;
                    }
                }
                return any;
            });
        }
    } catch (...) {
        fStmFile->Unlock();
        throw;
    }
    fStmFile->Unlock();
}

bool TFileFormatConverter::MustBeUpgraded() {
    if (FormatPresent(CurrentFormat())) return false;
    for (int32_t k = GetOldFormatCount(); k >= 1; --k)
        if (FormatPresent(fOldFormats[size_t(k - 1)])) return true;
    return false;
}

void TFileFormatConverter::RenameOldFileToBackup(const QString& sourceFileName,
                                                 const QString& sourceRecName) {
    // False only during the run of CreatePrevStmfileFormat, which makes a copy and so must leave
    // the current file under its name.
    if (!fRenameSourcefile) return;
    const QString backup =
        CombinePath(fStmFile->GetPath(), sourceFileName + QLatin1Char('.') + sourceRecName);
    // An earlier backup of the same name is removed first to free the name for the rename.
    if (FileExistsEx(backup)) EraseFileNet(backup);
    RenameFileNet(CombinePath(fStmFile->GetPath(), sourceFileName), backup, false);
}

bool TFileFormatConverter::Downgrade(int16_t aMajor, int16_t aMinor, int16_t aRelease,
                                     int16_t aBuild) {
    if (fConvertInProgress) return false;
    const int32_t p = LocatePresentFormat();
    if (p < 0) return false;
    // Only formats no newer than the present one can be a target; from the current file that is
    // all of them.
    const int32_t s = p == 0 ? GetOldFormatCount() : p;
    const TFileFormatVersion v{aMajor, aMinor, aRelease, aBuild};
    int32_t t = 0;
    // Stops at the oldest format whose version covers v. Formats added without a version have
    // hauptversion 0 and are never chosen.
    for (int32_t i = 1; i <= s && t == 0; ++i) {
        const TFileOldFormat& f = fOldFormats[size_t(i - 1)];
        if (f.bisversion.hauptversion > 0 && VersionCovered(v, f.bisversion)) t = i;
    }
    if (t <= 0 || t == p) return false;
    Run(true, [&] {
        bool any = false;
        TFileOldFormat from = p == 0 ? CurrentFormat() : fOldFormats[size_t(p - 1)];
        // From the current file with three old formats and t = 2, the steps are current to 3, then
        // 3 to 2.
        for (int32_t pos = (p == 0 ? GetOldFormatCount() : p - 1); pos >= t; --pos) {
            const TFileOldFormat to = fOldFormats[size_t(pos - 1)];
            if (fStmFile->DoConvertFormat(from, to)) any = true;
            from = to;
        }
        return any;
    });
    // Reports that a run took place, not that a step converted something.
    return true;
}

bool TFileFormatConverter::CreatePrevStmfileFormat() {
    if (fOldFormats.empty() || LocatePresentFormat() != 0) return false;
    Run(false, [&] { return fStmFile->DoConvertFormat(CurrentFormat(), fOldFormats.back()); });
    return true;
}

int32_t TFileFormatConverter::PositionOfName(const QString& fileName) {
    if (fileName == fStmFile->GetFileNameOnly()) return 0;
    for (int32_t k = 1; k <= GetOldFormatCount(); ++k)
        if (fOldFormats[size_t(k - 1)].filename == fileName) return k;
    return -1;
}

// The name only selects the starting position; no file is looked for. The current name and an
// unknown one both return false with the pointer untouched. The pointer moves on only when a step
// succeeds, so after a failed step the next one receives the same record.
bool TFileFormatConverter::UpgradeRecord(const QString& aSourceFilename, void*& aRecordPointer) {
    if (aRecordPointer == nullptr) return false;
    const int32_t k = PositionOfName(aSourceFilename);
    if (k <= 0) return false;
    bool any = false;
    for (int32_t step = k; step <= GetOldFormatCount(); ++step) {
        const TFileOldFormat from = fOldFormats[size_t(step - 1)];
        const TFileOldFormat to =
            step < GetOldFormatCount() ? fOldFormats[size_t(step)] : CurrentFormat();
        void* next = nullptr;
        if (fStmFile->ConvertRecord(from, to, next, aRecordPointer)) {
            aRecordPointer = next;
            any = true;
        }
    }
    return any;
}

bool TFileFormatConverter::DowngradeRecord(const QString& aTargetFilename, void*& aRecordPointer) {
    if (aRecordPointer == nullptr) return false;
    const int32_t t = PositionOfName(aTargetFilename);
    if (t <= 0) return false;
    bool any = false;
    TFileOldFormat from = CurrentFormat();
    // The reverse walk of UpgradeRecord: it begins at the newest old format and ends with the step
    // into position t.
    for (int32_t pos = GetOldFormatCount(); pos >= t; --pos) {
        const TFileOldFormat to = fOldFormats[size_t(pos - 1)];
        void* next = nullptr;
        if (fStmFile->ConvertRecord(from, to, next, aRecordPointer)) {
            aRecordPointer = next;
            any = true;
        }
        from = to;
    }
    return any;
}
