#pragma once
// IQuorCadZipStorage: where an archive resource keeps its entries ("Index.Xml" and the
// content entries named by FileGUID): directly in the zip, or in a private temporary folder
// written back on Close.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

class IQuorCadZipStorage {
public:
    virtual ~IQuorCadZipStorage() = default;
    // Stores the stream's whole content under the name.
    virtual void AddOrReplaceEntry(const QString& anEntry, TStream& aStream) = 0;
    // A new stream at position 0, or null when there is no such entry.
    virtual std::unique_ptr<TMemoryStream> GetEntryContents(const QString& anEntry) = 0;
    virtual void DeleteEntry(const QString& anEntry) = 0;
    // Packed DOS date and time of the entry.
    virtual int32_t GetTimestamp(const TShortString& aSupplier, const QString& anEntry) = 0;
    virtual bool IsOpen() = 0;
    virtual void Open() = 0;
    // Writes what is pending into the zip.
    virtual void Close() = 0;
    // The zip file's size, 0 when it does not exist.
    virtual int64_t GetZipSize(const TShortString& aSupplier) = 0;
    // Takes the name; nothing is reopened.
    virtual void SetZipFilename(const QString& aValue) = 0;
    virtual QString GetZipFilename() = 0;
};
using IQuorCadZipStoragePtr = std::shared_ptr<IQuorCadZipStorage>;

namespace qczlog {
// Reports an opened resource to the program's resource logger, when one is registered.
TGUID Opened(const QString& resourceName, const QString& label);
void Closed(const TGUID& id);
}  // namespace qczlog
