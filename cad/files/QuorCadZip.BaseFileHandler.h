#pragma once
// TQCZBaseFileHandler: the handler of the zipped CAD archive (".QCZ") that lies beside every
// master-data file. It knows the archive's name, caches whether the archive exists, creates
// the archive object on first need, opens, re-points and closes it, and records that the
// archive changed.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/ShortString.h"

class tQuorCadZipFile;

class TQCZBaseFileHandler {
public:
    // kind: the master-data file kind (its ordinal).
    explicit TQCZBaseFileHandler(int kind);
    // The kind asked when it is needed: a file's handler is made before the file knows its
    // kind.
    explicit TQCZBaseFileHandler(std::function<int()> kind);
    ~TQCZBaseFileHandler();
    TQCZBaseFileHandler(const TQCZBaseFileHandler&) = delete;
    TQCZBaseFileHandler& operator=(const TQCZBaseFileHandler&) = delete;

    // Both store the name with the extension ".QCZ".
    const QString& QCZName() const { return fQCZName; }
    void SetQCZName(const QString& fileName);
    const QString& QCZStammName() const { return fQCZStammName; }
    void SetQCZStammName(const QString& fileName);

    // Takes a new master-data file name: an existing archive object is opened on the archive
    // beside it, or freed when there is none; the existence is asked again.
    void ReInit(const QString& fileName);
    // Opens an existing archive object on the archive beside fileName when that exists;
    // QCZName stays.
    void ReAssign(const QString& fileName);
    // Closes the archive object when it is open; true when it did.
    bool Close();

    // Cached; asks the file system when unknown. True in service mode for a handler that
    // supports the service.
    bool QczExists();
    void SetQczExists(bool exists);
    void ResetQczExistsCacheValue() { fQczExists = 0; }
    bool Changed() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }
    bool SupportsQCZService() const { return fSupportsQCZService; }
    void SetSupportsQCZService(bool value) { fSupportsQCZService = value; }

    // The archive object, created when asked or when the archive exists, and opened when it
    // exists and is not open; null when there is none.
    tQuorCadZipFile* GetQuorCadZipFile(bool createIfNotExists);
    // Whether the supplier's drawings live in an archive (the first 3 characters of the key).
    bool DoesSupplierSupportQcz(const TShortString& aSupplier);
    int Kind() const { return fKind(); }
    int Stammfiletype() const { return Kind(); }

private:
    std::function<int()> fKind;
    QString fQCZName;
    QString fQCZStammName;
    int fQczExists = 0;  // 0 unknown, 1 exists, -1 missing
    bool fChanged = false;
    bool fSupportsQCZService = true;
    std::unique_ptr<tQuorCadZipFile> fQuorCadZipFile;
};
