#pragma once
// TFileFormatConverter: the older formats of one master-data file, oldest first. It finds
// which format lies in the file's folder and drives the conversion step by step — up to the
// current format, down to the format of an older program version, or into a copy in the
// previous format. Each step is the file's DoConvertFormat. A run always ends its
// ConvertStart with ConvertEnd and clears its in-progress flag, also when a step raises.

#include <QString>
#include <vector>

#include "masterdata/core/StammXmlIF.h"

class TFileFormatConverter {
public:
    explicit TFileFormatConverter(IFileFormatConvertable* aStmFormatConvertable);

    void AddOldFormat(const QString& aFilename, int32_t aRsize, const QString& aRecname,
                      int16_t aMajor, int16_t aMinor, int16_t aRelease, int16_t aBuild);
    // Version 0 with minor, release and build -1 (no version).
    void AddOldFormat(const QString& aFilename, int32_t aRsize, const QString& aRecname);
    int32_t GetOldFormatCount() const { return int32_t(fOldFormats.size()); }
    const TFileOldFormat& OldFormat(int32_t position) const {
        return fOldFormats.at(size_t(position - 1));
    }
    bool MustBeUpgraded();
    void RequestUpgrade();
    void RenameOldFileToBackup(const QString& sourceFileName, const QString& sourceRecName);
    bool Downgrade(int16_t aMajor, int16_t aMinor, int16_t aRelease, int16_t aBuild);
    bool CreatePrevStmfileFormat();
    // True when any step converted the record.
    bool UpgradeRecord(const QString& aSourceFilename, void*& aRecordPointer);
    bool DowngradeRecord(const QString& aTargetFilename, void*& aRecordPointer);

    bool IsDowngradeable() const { return fDowngradeable; }
    bool ConvertInProgress() const { return fConvertInProgress; }
    const std::vector<TFileOldFormat>& ConvertedFormats() const { return fConvertedFormats; }
    TFileOldFormat CurrentFormat();
    // V <= F.bisversion, component by component, negative components of F skipped.
    static bool VersionCovered(const TFileFormatVersion& v, const TFileFormatVersion& f);

private:
    // 0: the current file; k: older format k; -1: nothing present.
    int32_t LocatePresentFormat();
    bool FormatPresent(const TFileOldFormat& format);
    int32_t PositionOfName(const QString& fileName);
    // Runs body between ConvertStart and ConvertEnd with the in-progress flag set.
    template <typename Body>
    bool Run(bool renameSource, Body body);

    IFileFormatConvertable* fStmFile;
    std::vector<TFileOldFormat> fOldFormats;
    std::vector<TFileOldFormat> fConvertedFormats;
    bool fDowngradeable = false;
    bool fConvertInProgress = false;
    bool fRenameSourcefile = true;
};
