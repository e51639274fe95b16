#pragma once
// TQCZBaseFileHandler: the handler of the zipped CAD archive (".QCZ") that lies beside every
// master-data file. It knows the archive's name, caches whether the archive exists and gives
// out the archive object. Until the archive reader is built it answers "no archive": the
// object is never created and nothing is opened.

#include <QString>
#include <cstdint>

class tQuorCadZipFile;  // the archive object

class TQCZBaseFileHandler {
public:
    // kind: the master-data file kind (its ordinal).
    explicit TQCZBaseFileHandler(int kind);
    ~TQCZBaseFileHandler();
    TQCZBaseFileHandler(const TQCZBaseFileHandler&) = delete;
    TQCZBaseFileHandler& operator=(const TQCZBaseFileHandler&) = delete;

    // Both store the name with the extension ".QCZ".
    const QString& QCZName() const { return fQCZName; }
    void SetQCZName(const QString& fileName);
    const QString& QCZStammName() const { return fQCZStammName; }
    void SetQCZStammName(const QString& fileName);

    // Points the handler at the archive of fileName and forgets whether it exists.
    void ReInit(const QString& fileName);
    void ReAssign(const QString& fileName);
    void Close();

    // Cached; asks the file system when unknown.
    bool QczExists();
    void SetQczExists(bool exists);
    void ResetQczExistsCacheValue() { fQczExists = 0; }
    bool Changed() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }

    // The archive object; none while archives are not read.
    tQuorCadZipFile* GetQuorCadZipFile(bool createIfNotExists);
    int Kind() const { return fKind; }

private:
    int fKind;
    QString fQCZName;
    QString fQCZStammName;
    int fQczExists = 0;  // 0 unknown, 1 exists, -1 missing
    bool fChanged = false;
};
