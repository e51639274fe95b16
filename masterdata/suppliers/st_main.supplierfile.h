#pragma once
// "supplier.xml": every supplier of the installation, keyed by the supplier key. Converts the
// older binary supplier files when the XML file is missing, looks suppliers up by key for the
// whole article side and has one process-wide default instance.

#include <QString>
#include <functional>
#include <memory>

#include "masterdata/core/StammXmlBaseFile.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "platform/rtl/Streams.h"

class TSupplierXMLFile : public TStammXmlBaseFile {
public:
    TSupplierXMLFile();
    explicit TSupplierXMLFile(const QString& folder);
    // A document held in a stream (conversions build the new file in memory).
    explicit TSupplierXMLFile(TMemoryStream* buffer);
    ~TSupplierXMLFile() override;

    void SetFilterForEntry(const IStammXmlEntryPtr&) override {}
    bool SupportsVCS() override { return true; }
    QString GetItemName() override;
    QString GetVCSName() override { return QStringLiteral("supplier.xml"); }
    QString GetRootElementName() override { return QStringLiteral("Suppliers"); }
    QString GetPrimaryElementName() override { return QStringLiteral("Supplier"); }
    QString GetPrimaryElementAttributeName() override { return QStringLiteral("Key"); }
    IStammXmlEntryPtr CreateEntry() override { return std::make_shared<TSupplier>(); }
    void AddOldFormats() override;
    bool DoConvertFormat(const TFileOldFormat& from, const TFileOldFormat& to) override;
    tStammFileTypeEnum GetStammFileType() override { return sft_Hersteller; }

    // The file's own entry (shared by every caller); nil when absent and not fatal.
    ISupplierPtr GetSupplier(const tStHerstKey& key, bool aThrowFatalErrorIfNotExists);
    // A copy of the entry to change and write back with WriteSupplier.
    ISupplierPtr GetSupplierForEditing(const tStHerstKey& key);
    // Replaces the entry of the same key (or adds it in key order); the file must be open for
    // writing.
    void WriteSupplier(const ISupplierPtr& supplier);
    bool hasHardwareSuppliers();
    QString GetSupplierKeyForDisplay(const tStHerstKey& key);
    TShortString GetSupplierKeyForDisplayAsShortString(const tStHerstKey& key);
    ISupplierPtr AddIndependentSupplierIfNotExists(const QString& description);
    // The drawing of a system in the file's CAD archive under "KEY,system"; nil without one.
    std::unique_ptr<TStream> FindSystemAttributeCAD(const tStHerstKey& key, int16_t system);

    static void CreateDefaultInstance();
    static void DestroyDefaultInstance();
};

TSupplierXMLFile* GetSupplierXMLFile();

// The process-wide files of this folder, for the program's start: the customer colours
// first (suppliers load theirs from it), then "supplier.xml"; the registry of master-data
// XML files must be initialised. Shutdown frees them in reverse. Both may be called again.
void CreateSupplierDefaultInstances();
void DestroySupplierDefaultInstances();

// The entry stream of an archive; installed with the archive reader. Unset: nothing found.
extern std::function<std::unique_ptr<TStream>(tQuorCadZipFile* archive, const QString& key)>
    SupplierArchiveEntryStreamHook;
// Called after a standalone supplier was added, so the supplier tools refill their set.
extern std::function<void()> StandaloneSuppliersChangedHook;

// The conversion of the old binary supplier files; the converter module's by default.
struct TSupplierFileConversion {
    // Replaces asking the folder's "HERST80.DAT" whether it exists (which first converts
    // "HERST60.DAT" into it); unset, the old file itself is asked.
    std::function<bool(const QString& folder)> ApplyPreviousUpgrades;
    // Fills the (empty, in-memory) supplier file from "HERST80.DAT" of the folder.
    std::function<bool(TStammXmlBaseFile& file, const QString& folder)> ConvertStammFileToXml;
    // Writes "HERST80.DAT" beside the supplier file.
    std::function<bool(TStammXmlBaseFile& file)> ConvertXmlToStammFile;
};
TSupplierFileConversion& SupplierFileConversion();
