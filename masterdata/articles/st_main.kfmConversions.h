#pragma once
// The article record steps that a plain prefix copy cannot make: 1307 <-> 707 bytes ("KFM60"
// <-> "KFM80": the colour area leaves or comes back) and 732 <-> 708 bytes ("KFM90" <->
// "KFM110": fields move, some leave, a check compares the two records field by field). The
// 90 -> 110 upgrade also collects the residual lengths, from which one default and the
// per-article deviations follow.
//
// The 708-byte layout of "KFM110.DAT" is tStKfm's; its bytes after UnitOfMeasure are zero.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/st_main.oldTypes.h"
#include "masterdata/core/st_base.h"

// What the conversion run hands every record to.
class IStammfileConverter {
public:
    virtual ~IStammfileConverter() = default;
    virtual void ConvertStart(const tStOldFormat& AltF, const tStOldFormat& NeuF, void* Info) = 0;
    virtual void Convert(const tStOldFormat& AltF, const tStOldFormat& NeuF, const void* Alt,
                         void* Neu, void* Info, int32_t indexInFile) = 0;
    virtual void ConvertEnd(const tStOldFormat& AltF, const tStOldFormat& NeuF, void* Info) = 0;
};

// What the 80 -> 71 step needs of an article of the current file.
struct TKfm71Article {
    tTeilart Teilart = tTeilart(0);
    std::vector<TAuxProfileReferenceRec> auxProfileReferences;  // in stored order
    std::vector<TColTyp100> colours;                            // the colour entries, stored order
};
class TKfmEntry;
// What the 80 -> 71 step writes of an article entry: its part kind, its auxiliary-profile
// references and its colour entries, in stored order.
TKfm71Article Kfm71ArticleOf(TKfmEntry& entry);

// The other way: what the colour area of a 1307-byte record holds, as the sub-entry records
// of the article (auxiliary-profile references of an auxiliary profile, else colour entries;
// the old customer-stock mark stays in the options, the 90 -> 110 step moves it on).
struct TKfm71SubEntries {
    std::vector<TKfmColorEntryRec> colours;
    std::vector<TAuxProfileReferenceRec> auxProfileReferences;
};
TKfm71SubEntries SubEntriesOfKfm71(const tStKfm71& k, const TOldSupplierColourExt& ext);

// The article of that number; nullopt when there is none (FatalErrorIfNotFound: the finder
// raises itself).
using TFindStammEntryFunc = std::function<std::optional<TKfm71Article>(const TShortString& kfmKey,
                                                                       bool FatalErrorIfNotFound)>;

class TKfmBaseConverter : public IStammfileConverter {
public:
    explicit TKfmBaseConverter(TFindStammEntryFunc aFindStammEntryFunc = nullptr)
        : fFindStammEntryFunc(std::move(aFindStammEntryFunc)) {}
    void ConvertStart(const tStOldFormat&, const tStOldFormat&, void*) override {}
    void ConvertEnd(const tStOldFormat&, const tStOldFormat&, void*) override {}

protected:
    TFindStammEntryFunc fFindStammEntryFunc;
};

class TKfm71_80Converter : public TKfmBaseConverter {
public:
    using TKfmBaseConverter::TKfmBaseConverter;
    void Convert(const tStOldFormat& AltF, const tStOldFormat& NeuF, const void* Alt, void* Neu,
                 void* Info, int32_t indexInFile) override;
};

class TKfm80_71Converter : public TKfmBaseConverter {
public:
    TKfm80_71Converter(TFindStammEntryFunc aFindStammEntryFunc,
                       TOldSupplierColourExt ext = DefaultOldSupplierColourExt)
        : TKfmBaseConverter(std::move(aFindStammEntryFunc)), fExt(std::move(ext)) {}
    void Convert(const tStOldFormat& AltF, const tStOldFormat& NeuF, const void* Alt, void* Neu,
                 void* Info, int32_t indexInFile) override;

private:
    TOldSupplierColourExt fExt;
};

class TKfm90_110BaseConverter : public TKfmBaseConverter {
public:
    using TKfmBaseConverter::TKfmBaseConverter;
    // The 90 record first; raises with the message of the first field that differs.
    static void CheckConvertedRecs(const tStKfm90& k90, const tStKfm& k110);
    // Field by field, keys cut to 16 bytes; the fields the other layout lacks stay zero.
    static void Copy90To110(const tStKfm90& src, tStKfm& dst);
    static void Copy110To90(const tStKfm& src, tStKfm90& dst);
};

class TKfm90_110ConverterUpgrade : public TKfm90_110BaseConverter {
public:
    // Whether the supplier of that key is in the supplier file.
    using TSupplierExists = std::function<bool(const QByteArray& supplierKey)>;
    // The colour entries of a converted article as stored.
    using TColourEntriesOf = std::function<std::vector<TKfmColorEntryRec>(const tStKfm& article)>;
    // customers: the customer article file of the article file; the settings that leave the
    // record go there (none: they are dropped). colours: where the customer stock colours
    // come from (none: no colour is looked at).
    explicit TKfm90_110ConverterUpgrade(TSupplierExists supplierExists = nullptr,
                                        TCustomerKfmXMLFile* customers = nullptr,
                                        TColourEntriesOf colours = nullptr)
        : fSupplierExists(std::move(supplierExists)),
          fCustomers(customers),
          fColoursOf(std::move(colours)) {}
    // The customer settings a 90 record holds (an empty entry when it holds none), with the
    // colour entries marked as customer stock among the article's colours.
    static std::shared_ptr<TCustomerKfmEntry> CustomerEntryOf(
        const tStKfm90& src, const std::vector<TKfmColorEntryRec>& colours = {});
    void ConvertStart(const tStOldFormat& AltF, const tStOldFormat& NeuF, void* Info) override;
    void Convert(const tStOldFormat& AltF, const tStOldFormat& NeuF, const void* Alt, void* Neu,
                 void* Info, int32_t indexInFile) override;
    void ConvertEnd(const tStOldFormat& AltF, const tStOldFormat& NeuF, void* Info) override;

    // After ConvertEnd: the default residual length (1/100 mm; 100000 when none was found,
    // stored in mm as the global DefaultResidualLength) and every article whose length
    // differs from it (in the customer file with its own usable residual length). An existing
    // customer file keeps its entries (its backup ".BK1" is made when it is opened for
    // writing); the new ones are merged in.
    uint32_t DefaultRestlaenge() const { return fDefault; }
    const QMap<QByteArray, uint32_t>& Deviations() const { return fDeviations; }

private:
    TSupplierExists fSupplierExists;
    TCustomerKfmXMLFile* fCustomers;
    TColourEntriesOf fColoursOf;
    std::vector<std::shared_ptr<TCustomerKfmEntry>> fCustomerEntries;
    QMap<uint32_t, uint32_t> fDefaultRestlaengeInMMDict;  // length -> count
    QMap<QByteArray, uint32_t> fNumberToLengthDict;       // number -> length
    uint32_t fDefault = 0;
    QMap<QByteArray, uint32_t> fDeviations;
};

class TKfm110_90ConverterDownGrade : public TKfm90_110BaseConverter {
public:
    using TKfm90_110BaseConverter::TKfm90_110BaseConverter;
    void Convert(const tStOldFormat& AltF, const tStOldFormat& NeuF, const void* Alt, void* Neu,
                 void* Info, int32_t indexInFile) override;
};

// The colours of the old 1307-byte records kept under the backup name of their file: the
// record of a number (compared ignoring case) gives the colour list of its colour area up
// to its last colour; false when the file has no such record. Safe across threads.
std::function<bool(const tStKey& nummer, QList<t1Oberfl>& colours)> OldRecordColoursOf(
    const QString& backupFile);

// The converter of a step (nullptr: the plain copy does it).
std::unique_ptr<IStammfileConverter> KfmConverterFor(
    const tStOldFormat& AltF, const tStOldFormat& NeuF, TFindStammEntryFunc find,
    TKfm90_110ConverterUpgrade::TSupplierExists supplierExists,
    TCustomerKfmXMLFile* customers = nullptr,
    TKfm90_110ConverterUpgrade::TColourEntriesOf colours = nullptr);

namespace detail {
// A number with ten decimals and ".", whatever the process locale.
QString FloatText10(double value);
}  // namespace detail
