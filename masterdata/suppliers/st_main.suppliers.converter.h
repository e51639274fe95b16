#pragma once
// Builds "supplier.xml" from the old binary supplier files ("HERST80.DAT" with its sub-colour
// file) and writes them back from it for a downgrade. Old colour numbers are the kind codes
// minus 100; the old record holds 1700 two-colour combinations, price variants 0 to 30,
// 20 variables and 10 connections, and nothing else of a supplier's data beyond its fields.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierIF.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

class TStammXmlBaseFile;

using TSupplierConverterOnConverted =
    std::function<void(const tStHersteller& aOldSupplier, const ISupplierPtr& aNewSupplier,
                       tFileHersteller& aOldSupplierFile, tFileHerstellerSubcols& aOldSubColsFile,
                       bool& aBreakConversion)>;

class TSupplierConverter {
public:
    TSupplierConverterOnConverted fOnSupplierConverted;

    // Answers whether "HERST80.DAT" exists after its own chain (from "HERST60.DAT") ran.
    static bool ApplyPreviousUpgrades(const QString& folder);
    // Fills the empty supplier file from the folder's old files; always true.
    bool ConvertStammFileToXml(TStammXmlBaseFile& file, const QString& folder);
    // Writes the old files beside the supplier file; false when that file does not exist.
    // Values the old record cannot hold in range raise ERangeError. Colours the old record has
    // no place for are left out, each named in DroppedColors and in the log.
    bool ConvertXmlToStammFile(TStammXmlBaseFile& file);
    const QStringList& DroppedColors() const { return fDroppedColors; }

    // One record to a new supplier and back; the sub-colour file may be nil.
    static ISupplierPtr SupplierFromRecord(const tStHersteller& r, tFileHerstellerSubcols* subcols);
    // Each colour left out is added to droppedColors when given.
    static void RecordFromSupplier(ISupplier& s, tStHersteller& r, tFileHerstellerSubcols* subcols,
                                   QStringList* droppedColors = nullptr);

private:
    std::unique_ptr<tFileHersteller> fFileHersteller;
    std::unique_ptr<tFileHerstellerSubcols> fFileHerstellerSubCols;
    QStringList fDroppedColors;
};

// The converter as the supplier file's conversion of the old files (its default).
TSupplierFileConversion SupplierConverterHooks();
