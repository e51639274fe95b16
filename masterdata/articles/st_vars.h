#pragma once
// The variants of a master-data folder: one main variant and any number of price variants,
// each a per-variant article file (st_main.psfiles.h), listed in "VARIANTS.INI" ("VARS" /
// "PREISVAR" the current price variant, "COMMON" one line per variant: "P<n>=name"). Article
// entries read through TVariants show the values of the current variants; an article added or
// deleted through it lands in (or leaves) the article file and every variant file together, or
// none of them: a transaction undoes what was done when a step fails.

#include <functional>
#include <memory>
#include <vector>

#include "masterdata/articles/st_main.kfmEntry.h"
#include "masterdata/articles/st_main.psfiles.h"

class TSupplierXMLFile;
class ISupplier;
using ISupplierPtr = std::shared_ptr<ISupplier>;

enum TVariantTyp : uint8_t { vtUndefined, vtMain, vtPreise };

class TVariants;

class TKfmVariant {
public:
    TKfmVariant(TVariants* owner, TVariantTyp typ);
    virtual ~TKfmVariant();
    TKfmVariant(const TKfmVariant&) = delete;
    TKfmVariant& operator=(const TKfmVariant&) = delete;

    // "" for the main variant, "_P" + number for a price variant.
    virtual QString FileNamePart() const { return QString(); }
    // Re-points the file at the owner's folder, creates it and marks it changed.
    virtual void CreateFiles();
    virtual void initFiles(const QString& path);
    virtual IKfmVariantEntryPtr readPSEntry(int32_t index);
    virtual void addPSEntry(const IKfmVariantEntryPtr& psEntry);
    virtual int32_t sortInPSEntry(const IKfmVariantEntryPtr& psEntry);
    virtual void updatePSEntry(const IKfmVariantEntryPtr& psEntry,
                               TKFMDatachangeStates states = KfmStates({KfmWriteAll}));
    virtual void MergeVariantToKfmRec(TKfmEntry& kfm, const IKfmVariantEntryPtr& ps,
                                      bool takeInactiveFlagFromPriceVariant) = 0;
    // Into ps (a new entry when none) from the article; answers the entry.
    virtual IKfmVariantEntryPtr FillVariantFromKfmRec(TKfmEntry& kfm, IKfmVariantEntryPtr ps) = 0;
    virtual QString toString() const = 0;

    bool Exist();
    void close();
    QString fileName() const;
    void ReAssign(const QString& path);
    // Local: the variant file and its colour and discount-group files are copied from the
    // global master-data folder to the local one ("stm" in the local temporary folder) where
    // their date or size differ, and worked on there; not local: copied back the same way and
    // worked on in the global folder again.
    void MakeLocal(bool local);
    tFileKfmPS* File() const { return fFile.get(); }
    const QString& VarName() const { return fVarName; }
    TVariantTyp VarType() const { return fVarType; }
    int32_t VarNumber() const { return fVarNumber; }
    void SetVarName(const QString& v) { fVarName = v; }
    void SetVarNumber(int32_t v) { fVarNumber = v; }

protected:
    virtual bool WithColorFile() const { return false; }

    std::unique_ptr<tFileKfmPS> fFile;
    QString fVarName;
    TVariantTyp fVarType;
    int32_t fVarNumber = 0;
    TVariants* fOwner;
};

class TKFmMainVariant : public TKfmVariant {
public:
    explicit TKFmMainVariant(TVariants* owner) : TKfmVariant(owner, vtMain) {}
    void MergeVariantToKfmRec(TKfmEntry& kfm, const IKfmVariantEntryPtr& ps,
                              bool takeInactiveFlagFromPriceVariant) override;
    IKfmVariantEntryPtr FillVariantFromKfmRec(TKfmEntry& kfm, IKfmVariantEntryPtr ps) override;
    QString toString() const override { return QString(); }
};

class TKfmPriceVariant : public TKfmVariant {
public:
    explicit TKfmPriceVariant(TVariants* owner) : TKfmVariant(owner, vtPreise) {}
    QString FileNamePart() const override {
        return QStringLiteral("_P") + QString::number(fVarNumber);
    }
    void initFiles(const QString& path) override;
    void MergeVariantToKfmRec(TKfmEntry& kfm, const IKfmVariantEntryPtr& ps,
                              bool takeInactiveFlagFromPriceVariant) override;
    IKfmVariantEntryPtr FillVariantFromKfmRec(TKfmEntry& kfm, IKfmVariantEntryPtr ps) override;
    QString toString() const override { return QStringLiteral("P") + QString::number(fVarNumber); }
    IKfmVariantEntryPtr findPsEntry(const tStKey& nummer, bool fatalErrorIfNotFound);

protected:
    bool WithColorFile() const override { return true; }
};

enum tVariantTransactionType : uint8_t { vtInsertion, vtDeletion };

// What one step of an insertion or deletion did, and how to undo it.
class tVariantTransactionEntry {
public:
    explicit tVariantTransactionEntry(tStammFile* file) : fStammFile(file) {}
    virtual ~tVariantTransactionEntry() = default;
    virtual void rollbackInsertion() = 0;
    virtual void rollbackDeletion() = 0;

protected:
    tStammFile* fStammFile;
};

class tVariantTransaction {
public:
    explicit tVariantTransaction(tVariantTransactionType type) : fRollbackType(type) {}
    void Add(std::unique_ptr<tVariantTransactionEntry> entry) {
        fEntries.push_back(std::move(entry));
    }
    // Undoes every recorded step, in recording order; a step that fails does not stop the
    // others.
    void Rollback();

private:
    tVariantTransactionType fRollbackType;
    std::vector<std::unique_ptr<tVariantTransactionEntry>> fEntries;
};

class TVariants {
public:
    // Null files: the process-wide ones. Reads "VARIANTS.INI" when the folder has one, after
    // unpacking "variants.dat".
    TVariants(const QString& path, TSupplierXMLFile* supplierFile, tFileKfm* kfmFile);
    ~TVariants();
    TVariants(const TVariants&) = delete;
    TVariants& operator=(const TVariants&) = delete;

    int Count() const { return int(FItems.size()); }
    // 1-based.
    TKfmVariant* GetItem(int index) const;
    int PriceVariantCount() const;
    bool hasVariants() const { return Count() > 1; }
    int GetVarIndex(int32_t varNr, TVariantTyp typ) const;
    int GetVarIndex(const QString& varName, TVariantTyp typ) const;
    QString GetBezeichnung(TVariantTyp typ, int32_t nr) const;
    int32_t PreisVar() const { return FPreisVar; }
    void SetPreisVar(int32_t v) { FPreisVar = v; }
    void Setvars(int32_t aPreisVar);
    void WriteIni();
    QString PreisVarStr() const;
    void SetPreisVarStr(const QString& text);
    int32_t GetCurrentPriceVariant(const ISupplierPtr& supplier) const;
    bool GetColorsPerPriceVariant(const IKfmEntryPtr& kfmEntry);
    const QString& Path() const { return FPath; }
    tFileKfm* KfmFile() const { return FFilekfm; }

    void KfmOpenRW();
    void KfmOpen();
    void KfmClose();
    void KfmSort();
    void KfmCacheWholeFile(bool enabled);
    void KfmCheck();

    IKfmEntryPtr KfmReadEnt(int32_t snr, IKfmEntryPtr kfmEntry,
                            bool takeInactiveFlagFromPriceVariant);
    void MergeCurrentVariantsToKfm(const IKfmEntryPtr& kfmEntry,
                                   bool takeInactiveFlagFromPriceVariant);
    void MergeVariantToKfm(const IKfmEntryPtr& kfmEntry, int varIndex,
                           bool takeInactiveFlagFromPriceVariant);

    // The article in the article file and every variant file, or (on an error) in none.
    void KfmAddNewEntryToAllVariants(const IKfmEntryPtr& kfmEntry, bool updateMode);
    void KfmSortInEntToAllVariants(const IKfmEntryPtr& kfmEntry, bool updateMode);
    void AddEntryToCurrentVariants(const IKfmEntryPtr& kfmEntry, bool addToKfmFile,
                                   bool addToMainVariant, bool addToPriceVariant);
    void WriteEntryToCurrentVariants(int32_t index, const IKfmEntryPtr& kfmEntry,
                                     bool doOpenRW = true, bool writeKfm = true,
                                     bool writeMainVariant = true, bool writePriceVariant = true,
                                     TKFMDatachangeStates states = KfmStates({KfmWriteAll}));
    void WriteEntryToAllVariants(int32_t index, const IKfmEntryPtr& kfmEntry, bool doOpenRW);
    void WriteEntryToCurrentVariantsWithoutOpenRW(int32_t index, const IKfmEntryPtr& kfmEntry,
                                                  bool setInactiveInAllOtherPriceVariants);
    // The article leaves the article file and every variant file, or (on an error) none.
    void KfmDeleteEnt(int32_t snr);
    void KfmDeleteEntWithoutOpenRW(int32_t snr);
    bool KfmKomplettGeloescht(const IKfmEntryPtr& kfmEntry);
    // Writes the merged state of every article into the article file.
    void KfmCompleteKfmDat();
    void ReAssign(const QString& path);
    void MakeLocal(bool local);
    bool IsLocal() const { return fLocal; }

private:
    void UnpackVariantsDat();
    void ReadVariants();
    void InsertEverywhere(const IKfmEntryPtr& kfmEntry, bool updateMode, bool sortIn);
    TKfmEntry& Entry(const IKfmEntryPtr& e) const;
    QString IniName() const;

    int32_t FPreisVar = 0;
    std::vector<std::unique_ptr<TKfmVariant>> FItems;
    QString FPath;
    tFileKfm* FFilekfm;
    TSupplierXMLFile* fSupplierFile;
    ISupplierPtr fSupplier;
    bool fLocal = false;
};

// "Variante " + the name of the current price variant; empty without one.
QString CurrentVariantCaption();

// The process-wide variants, over the master-data folder (empty: the global one) with the
// process-wide article and supplier files; none until InitVariants. InitVariants also installs
// the variants re-initialisation hook; DoneVariants frees the object and removes the hook.
TVariants* GetVariants();
void InitVariants(const QString& folder = QString());
void DoneVariants();
