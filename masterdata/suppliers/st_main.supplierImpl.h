/*
 * Holds the master data of one supplier in memory behind the ISupplier interface, between being
 * read from XML elements and being written back as such. ReadElement takes in one element per call
 * with its nesting level, so context that has to last from one call to the next lives in fields of
 * the object. Plain values go through inline getters and setters that neither check nor notify,
 * while dictionaries and lists are handed out by reference, so callers change the supplier's own
 * content. Copying goes through clone, assign or CloneForEditing, which differ in how much they
 * carry over.
 */
#pragma once
// TSupplier: one supplier, one "Supplier" element of "supplier.xml" with its attributes and
// child lists. Reading keeps what it does not know (attributes and child elements) and
// writes it back; a supplier handed out for editing is a clone of the file's entry.

#include <QStringList>
#include <memory>

#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/st_main.supplierIF.h"

// Objects of this class belong in a std::shared_ptr: shared_from_this throws std::bad_weak_ptr on
// one that no shared_ptr owns, and it cannot be used inside the constructor. The class holds no
// lock, so access from several threads has to be ordered by the caller.
class TSupplier : public ISupplier, public std::enable_shared_from_this<TSupplier> {
public:
    TSupplier();
    ~TSupplier() override;

    // False for an empty key and for CON, PRN, AUX, NUL and HUD (byte for byte).
    static bool IsSupplierKeyValid(const tStHerstKey& key) { return ::IsSupplierKeyValid(key); }

    // ---- IStammXmlEntry ----
    void ReadElement(QString& strQName, QString& text, const TStringDictionary& oAttributes,
                     int32_t aEbene) override;
    void WriteElement(TQuorEventWriter& writer) override;
    QString GetPrimary() override;
    // The alias, the manufacturer name and the entry text below all forward to GetPrimary, so a
    // change to GetPrimary changes all four answers at once.
    QString GetPrimaryAlias() override { return GetPrimary(); }
    QString GetHersteller() override { return GetPrimary(); }
    bool GetVCSRec(tVCSRec& VCS) override;
    void SetVCSRec(const tVCSRec& VCS) override { fVCS.Assign(VCS); }
    QString GetEntStr() override { return GetPrimary(); }
    void GetEntInfo(TStEntInfo& info) override;
    // Accepts the call and leaves the supplier unchanged. Values obtained from GetEntInfo and then
    // modified have to be stored through the individual setters.
    void SetEntInfo(const TStEntInfo&) override {}
    // Meant for copies that are not written back to the file: content unknown to the program and
    // the independent state are missing from the result. Use CloneForEditing when the copy will
    // replace the file's entry.
    IStammXmlEntryPtr clone() override;
    void assign(const IStammXmlEntryPtr& srcEntry) override;

    // ---- ISupplier ----
    tStHerstKey GetKey() override { return fKey; }
    // Stores the key as given, without calling IsSupplierKeyValid, so a key that comes from user
    // input has to be checked first. GetKeyForDisplay follows the new key at once because it is
    // worked out from fKey on each call.
    void SetKey(QByteArrayView key) override { fKey = key; }
    QString GetShortName() override { return fShortName; }
    void SetShortName(const QString& v) override { fShortName = v; }
    QString GetDescription() override { return fDescription; }
    void SetDescription(const QString& v) override { fDescription = v; }
    int32_t GetVersion() override { return fVersion; }
    void SetVersion(int32_t v) override { fVersion = v; }
    TDateTime GetExpirationDate() override { return fExpirationDate; }
    void SetExpirationDate(TDateTime v) override { fExpirationDate = v; }
    tStWaehrKey GetCurrency() override { return fCurrency; }
    void SetCurrency(QByteArrayView v) override { fCurrency = v; }
    TIsIndependentState GetIsIndependent() override { return fIsIndependent; }
    void SetIsIndependent(TIsIndependentState v) override { fIsIndependent = v; }
    bool GetIsCustomSupplier() override { return fIsCustomSupplier; }
    // The bool setters of this class return the value just stored, not the former one.
    // SetIsCustomSupplier(true) gives true whether the field was true or false before, so the
    // result says nothing about a change or about success.
    bool SetIsCustomSupplier(bool v) override { return fIsCustomSupplier = v; }
    bool GetIsStandalone() override { return fIsStandalone; }
    bool SetIsStandalone(bool v) override { return fIsStandalone = v; }
    TShortString GetCadPath() override { return fCadPath; }
    void SetCadPath(QByteArrayView v) override { fCadPath = v; }
    // Returns the supplier's own dictionary, not a copy. Adding or removing entries through the
    // reference takes effect immediately, and the reference must not outlive the supplier.
    TSupplierColorDict& GetColors() override { return fColors; }
    ICustomerSupplierColorPtr GetColor(int32_t nr) override;
    bool GetHasAlternativeArticles() override { return fHasAlternativeArticles; }
    bool SetHasAlternativeArticles(bool v) override { return fHasAlternativeArticles = v; }
    QString GetNameInKKP() override { return fNameInKKP; }
    void SetNameInKKP(const QString& v) override { fNameInKKP = v; }
    int32_t GetDistributorId() override { return fDistributorId; }
    void SetDistributorId(int32_t v) override { fDistributorId = v; }
    int16_t GetMainLanguage() override { return fMainLanguage; }
    void SetMainLanguage(int16_t v) override { fMainLanguage = v; }
    bool GetNeedsHigherVersion() override { return fNeedsHigherVersion; }
    bool SetNeedsHigherVersion(bool v) override { return fNeedsHigherVersion = v; }
    int32_t GetProductId() override { return fProductId; }
    void SetProductId(int32_t v) override { fProductId = v; }
    bool GetStdClampOrientationsValid() override { return fStdClampOrientationsValid; }
    bool SetStdClampOrientationsValid(bool v) override { return fStdClampOrientationsValid = v; }
    bool GetIsUTF8() override { return fIsUTF8; }
    bool SetIsUTF8(bool v) override { return fIsUTF8 = v; }
    bool GetOnlyUseSupplierColors() override { return fOnlyUseSupplierColors; }
    bool SetOnlyUseSupplierColors(bool v) override { return fOnlyUseSupplierColors = v; }
    bool GetShowDefaultHardwareColors() override { return fShowDefaultHardwareColors; }
    bool SetShowDefaultHardwareColors(bool v) override { return fShowDefaultHardwareColors = v; }
    TShortString GetColorKey() override { return fColorKey; }
    void SetColorKey(QByteArrayView v) override { fColorKey = v; }
    bool GetDontUseHalfShells() override { return fDontUseHalfShells; }
    bool SetDontUseHalfShells(bool v) override { return fDontUseHalfShells = v; }
    bool GetIsHardwareSupplier() override { return fIsHardwareSupplier; }
    bool SetIsHardwareSupplier(bool v) override { return fIsHardwareSupplier = v; }
    bool GetIsGlassSupplier() override { return fIsGlassSupplier; }
    bool SetIsGlassSupplier(bool v) override { return fIsGlassSupplier = v; }
    bool GetUseFixedHardwareColorList() override { return fUseFixedHardwareColorList; }
    bool SetUseFixedHardwareColorList(bool v) override { return fUseFixedHardwareColorList = v; }
    TDateTime GetDateUntilProductIDIsValid() override { return fDateUntilProductIDIsValid; }
    void SetDateUntilProductIDIsValid(TDateTime v) override { fDateUntilProductIDIsValid = v; }
    // The backing field carries the suffix VIJ, which the interface name lacks; search for both
    // names when tracing this flag.
    bool GetEliminateLeadingZero() override { return fEliminateLeadingZeroVIJ; }
    bool SetEliminateLeadingZero(bool v) override { return fEliminateLeadingZeroVIJ = v; }
    bool GetIsHidden() override { return fIsHidden; }
    bool SetIsHidden(bool v) override { return fIsHidden = v; }
    bool GetOnlyUseDoorHardwareAsTechnicalLike() override {
        return fOnlyUseDoorHardwareAsTechnicalLike;
    }
    bool SetOnlyUseDoorHardwareAsTechnicalLike(bool v) override {
        return fOnlyUseDoorHardwareAsTechnicalLike = v;
    }
    bool GetShowOrderNumberWithColorName() override { return fShowOrderNumberWithColorName; }
    bool SetShowOrderNumberWithColorName(bool v) override {
        return fShowOrderNumberWithColorName = v;
    }
    TSupplierVariantDataDict& GetVariantDataDict() override { return fVariantDataDict; }
    // The pointer is borrowed: ownership stays with the dictionary, which received the object as a
    // unique_ptr through SetVariantData. Do not delete it, and fetch it again after variant data
    // has been set or reset, since the former object may be gone.
    TSupplierVariantData* GetVariantData(int32_t nr) override { return fVariantDataDict.Get(nr); }
    // Takes over ownership of the data, so the caller's unique_ptr is empty after being moved in
    // and must not be used to reach the object any more.
    void SetVariantData(int32_t nr, std::unique_ptr<TSupplierVariantData> data) override {
        fVariantDataDict.Set(nr, std::move(data));
    }
    int32_t GetVariantVersion(int32_t nr) override;
    TDateTime GetVariantPriceLevel(int32_t nr) override;
    TDateTime GetVariantArticleLevel(int32_t nr) override;
    TConnectionDict& GetConnections() override { return fConnections; }
    TSupplierVariablesDict& GetVariables() override { return fVariables; }
    TDualColorCombinationList& GetDualColorCombinations() override {
        return fDualColorCombinationList;
    }
    void SetDualColorDisplayOrder(tZweiFarbReihenfolge v) override { fDualColorDisplayOrder = v; }
    tZweiFarbReihenfolge GetDualColorDisplayOrder() override { return fDualColorDisplayOrder; }
    // Dereferences the pointer without a check, so fCustomerSupplierColorList must be set before
    // the first call and stay set. The same holds for the order number generation, the MS group
    // list and the diagram area list.
    TCustomerSupplierColorList& GetCustomerSupplierColorList() override {
        return *fCustomerSupplierColorList;
    }
    int32_t GetCurrentPriceVariant() override { return fCurrentPriceVariant; }
    QString GetCurrentPriceVariantName() override { return fCurrentPriceVariantName; }
    // Number and name of the current price variant are two independent fields. Setting the number
    // does not look up the name, so a caller that switches variants has to set both or the name
    // will still describe the former one.
    void SetCurrentPriceVariant(int32_t v) override { fCurrentPriceVariant = v; }
    void SetCurrentPriceVariantName(const QString& v) override { fCurrentPriceVariantName = v; }
    TArticleNumberDisplayOption GetArticleNumberDisplayOption() override {
        return fArticleNumberDisplayOption;
    }
    void SetArticleNumberDisplayOption(TArticleNumberDisplayOption v) override {
        fArticleNumberDisplayOption = v;
    }
    void SetUseOrderNumberReplacement(TUseOrderNumberReplacement v) override {
        fUseOrderNumberReplacement = v;
    }
    TUseOrderNumberReplacement GetUseOrderNumberReplacement() override {
        return fUseOrderNumberReplacement;
    }
    bool GetHerstellerFarbenRollen() override { return fHerstellerFarbenRollen; }
    bool SetHerstellerFarbenRollen(bool v) override { return fHerstellerFarbenRollen = v; }
    bool GetWaterRatingErforderlich() override { return fWaterRatingErforderlich; }
    bool SetWaterRatingErforderlich(bool v) override { return fWaterRatingErforderlich = v; }
    double GetTotalDeduction() override { return fTotalDeduction; }
    void SetTotalDeduction(double v) override { fTotalDeduction = v; }
    double GetTotalDeductionAnodised() override { return fTotalDeductionAnodised; }
    void SetTotalDeductionAnodised(double v) override { fTotalDeductionAnodised = v; }
    TSupplierSystemAttributeList& GetSupplierSystemAttributeList() override {
        return fSupplierSystemAttributeList;
    }
    // The class has no plain field for this value, unlike most of its properties. When changing
    // how it is stored, look at the bodies of this getter and its setter together.
    TNumberOfSelections GetNumberOfSelections(int16_t group) override;
    TNumberOfSelections SetNumberOfSelections(int16_t group, TNumberOfSelections v) override;
    void SetMaterialGroupsDescription(TMaterialGroupsDescription v) override {
        fMaterialGroupsDescription = v;
    }
    TMaterialGroupsDescription GetMaterialGroupsDescription() override {
        return fMaterialGroupsDescription;
    }
    TSupplierOrderNumberGeneration& GetOrderNumberGeneration() override {
        return *fOrderNumberGeneration;
    }
    bool GetColorsPerPriceVariant() override { return fColorsPerPriceVariant; }
    bool SetColorsPerPriceVariant(bool v) override { return fColorsPerPriceVariant = v; }
    TSupplierMSGroupList& GetMSGroupList() override { return *fMSGroupList; }
    TSupplierDiagramAreaList& GetDiagramAreaList() override { return *fDiagramAreaList; }
    // Replaces the whole list and takes ownership of the new one. GetMSGroupList dereferences the
    // stored pointer unchecked, so the field must not end up null, and references obtained from it
    // earlier should be fetched again.
    void SetMSGroupList(std::unique_ptr<TSupplierMSGroupList> list) override;
    void SetDiagramAreaList(std::unique_ptr<TSupplierDiagramAreaList> list) override;
    TSupplierStockLengthExtensionDict& GetStockLengthExtensions() override {
        return fStockLengthExtensionDict;
    }
    // The return value tells whether an extension was found; use out only when it is true. The
    // length is handed to the dictionary without rounding, so 6000 and 6000.5 are passed on as
    // different keys, and a lookup should use the very float given to SetStockLengthExtension.
    bool TryGetStockLengthExtension(float length, ISupplierStockLengthExtensionPtr& out) override {
        return fStockLengthExtensionDict.TryGetValue(length, out);
    }
    void SetStockLengthExtension(float length,
                                 const ISupplierStockLengthExtensionPtr& ext) override {
        fStockLengthExtensionDict.AddOrSetValue(length, ext);
    }
    TReinforcementProfileLengthReference GetLengthReferenceForReinforcementProfiles() override {
        return fLengthReferenceForReinforcementProfiles;
    }
    void SetLengthReferenceForReinforcementProfiles(
        TReinforcementProfileLengthReference v) override {
        fLengthReferenceForReinforcementProfiles = v;
    }
    bool Equals(ISupplier* other) override;
    // Worked out from the list on each call, so there is no flag to keep in step: an empty list
    // gives false, and the first added combination makes it true.
    bool HasDualColorCombinations() override { return fDualColorCombinationList.Count() > 0; }
    IDualColorCombinationPtr FindDualColorCombination(const t1Oberfl& inside,
                                                      const t1Oberfl& outside) override;
    ICustomerSupplierColorPtr GetSupplierColor(const t1Oberfl& color) override;
    void ResetVariantDataFrom(int32_t nr) override;
    void ClearFreeProfileColorsAvailable() override;
    ISupplierColorPtr FindSupplierColor(const TSupplierColorMatcherFunc& matcher) override;
    // Produces a text for display from fKey. Use GetKey for comparing and looking up, since the
    // display form need not equal the key.
    QString GetKeyForDisplay() override { return SupplierKeyForDisplay(fKey); }
    TShortString GetKeyForDisplayAsShortString() override;
    // The vector is built for the caller, so sorting it again or removing entries leaves fColors
    // as it is. It does not follow later additions to the supplier's colors.
    std::vector<ISupplierColorPtr> GetSortedListOfSupplierColors() override;
    std::vector<ICustomerSupplierColorPtr> GetSortedListOfAllColors() override;
    std::unique_ptr<TSupplierColorEnumerator> GetColorEnumerator() override;
    // Gives direct access to the member vector. Adding elements can reallocate it, which
    // invalidates iterators and element references that other code still holds.
    std::vector<IProfileCompoundInfoPtr>& GetProfileCompoundData() override {
        return fProfileCompoundData;
    }
    bool IsProfileCompoundExcludedInVariant(TVerbundKennzeichnung compound, int32_t nr) override;
    TDefaultGlobalSystems& GetDefaultGlobalSystems() override;
    TDefaultGlobalSystemAttributes& GetDefaultGlobalSystemAttributes() override;
    TSupplierSystemDict& GetSupplierSystemDict() override { return fSupplierSystemDict; }
    bool SetIsLaminatedSupplier(bool v) override { return fIsLaminatedSupplier = v; }
    bool GetIsLaminatedSupplier() override { return fIsLaminatedSupplier; }
    bool SetIncreaseUValueForPA(bool v) override { return fIncreaseUValueForPA = v; }
    bool GetIncreaseUValueForPA() override { return fIncreaseUValueForPA; }
    QString ResolveOrderNumberFully(const t1Oberfl& color, const QString& orderNumber,
                                    float stockLength,
                                    const IKfmPlaceholderReplacements* replacements) override;
    QString ResolveProfileCompoundName(TVerbundKennzeichnung compound) override;
    bool IsSystemInCategory(int16_t system, TSystemAttributeCategory category) override;
    // The flag states how index counts: the first group is 1 when oneBased is true and 0 when it
    // is false. Mixing the two shifts the result by one group.
    ISupplierMSGroupPtr GetMSGroup(int32_t index, bool oneBased) override;

    // Not part of ISupplier, so it is reachable only through a TSupplier. The reference is
    // mutable, and changes to it alter what this supplier keeps of the unknown content.
    tNotAssignableNodes& NotAssignableNodes() { return fNotAssignableNodes; }
    // A clone that also keeps what clone leaves out (content this program does not know and
    // the independent state), so that an edited copy written back loses nothing.
    std::shared_ptr<TSupplier> CloneForEditing();

private:
    void ReadSupplierAttributes(const TStringDictionary& attributes);
    void ReadChild(const QString& q, const QString& text, int32_t level,
                   const TStringDictionary& a);
    void WriteChildren(TQuorEventWriter& w);
    // The unique_ptr members rule out a compiler-made copy, so state has to be carried over
    // explicitly. A field added to the class is not copied by itself; decide for each new one
    // whether a plain clone should have it or only the editing copy.
    void AssignFrom(TSupplier& o);

    tStHerstKey fKey;
    QString fShortName;
    QString fDescription;
    int32_t fVersion = 0;
    TVCSStammXmlHandler fVCS;
    // Zero is the starting value and no separate flag records whether a date was set, so a stored
    // 0 and a date never assigned look the same to callers.
    TDateTime fExpirationDate = 0;
    tStWaehrKey fCurrency;
    TShortString fCadPath;
    TSupplierColorDict fColors;
    // Reading context: nested elements arrive in later ReadElement calls than their parent, so the
    // object they belong to has to be remembered here. These pointers are working state, not
    // supplier data.
    ISupplierColorPtr fLastReadColor;
    ISupplierSubColorPtr fLastReadSubColor;
    TSupplierVariablesDict fVariables;
    bool fHasAlternativeArticles = false;
    QString fNameInKKP;
    int32_t fDistributorId = 0;
    int16_t fMainLanguage = 0;
    bool fNeedsHigherVersion = false;
    int32_t fProductId = 0;
    bool fStdClampOrientationsValid = false;
    bool fIsUTF8 = false;
    bool fOnlyUseSupplierColors = false;
    bool fShowDefaultHardwareColors = false;
    TShortString fColorKey;
    bool fDontUseHalfShells = false;
    bool fIsHardwareSupplier = false;
    bool fIsGlassSupplier = false;
    bool fUseFixedHardwareColorList = false;
    TDateTime fDateUntilProductIDIsValid = 0;
    bool fEliminateLeadingZeroVIJ = false;
    bool fIsHidden = false;
    bool fOnlyUseDoorHardwareAsTechnicalLike = false;
    bool fShowOrderNumberWithColorName = false;
    bool fHerstellerFarbenRollen = false;
    TSupplierVariantDataDict fVariantDataDict;
    TConnectionDict fConnections;
    TDualColorCombinationList fDualColorCombinationList;
    tZweiFarbReihenfolge fDualColorDisplayOrder = zfr_ia;
    std::unique_ptr<TCustomerSupplierColorList> fCustomerSupplierColorList;
    int32_t fCurrentPriceVariant = 0;
    QString fCurrentPriceVariantName;
    TArticleNumberDisplayOption fArticleNumberDisplayOption =
        TArticleNumberDisplayOption::AccessoriesWithColorNumber;
    TUseOrderNumberReplacement fUseOrderNumberReplacement = TUseOrderNumberReplacement::em_none;
    double fTotalDeduction = 0;
    double fTotalDeductionAnodised = 0;
    bool fWaterRatingErforderlich = false;
    std::vector<IProfileCompoundInfoPtr> fProfileCompoundData;
    IProfileCompoundInfoPtr fTempCompoundInfo;
    std::unique_ptr<TDefaultGlobalSystems> fDefaultGlobalSystems;
    std::unique_ptr<TDefaultGlobalSystemAttributes> fDefaultGlobalSystemAttributes;
    TSupplierSystemAttributeList fSupplierSystemAttributeList;
    ISupplierSystemAttributePtr fTempSupplierSystemAttribute;
    TSupplierSystemDict fSupplierSystemDict;
    TMaterialGroupsDescription fMaterialGroupsDescription = TMaterialGroupsDescription::Material;
    ISupplierOrderNumberGenerationPtr fOrderNumberGeneration;
    bool fIsLaminatedSupplier = false;
    bool fIncreaseUValueForPA = false;
    bool fColorsPerPriceVariant = false;
    tNotAssignableNodes fNotAssignableNodes{QStringLiteral("Supplier")};
    // Working state for reading, like the last-read and temporary pointers above. It has to match
    // the nesting of the elements, so an element must not be skipped halfway through.
    QStringList fNodeStack;
    std::unique_ptr<TSupplierDiagramAreaList> fDiagramAreaList;
    std::unique_ptr<TSupplierMSGroupList> fMSGroupList;
    bool fIsCustomSupplier = false;
    bool fIsStandalone = false;
    // An enum rather than a bool, so that notFound stays distinct from an explicit answer. It
    // remains the value until reading or a setter supplies another one.
    TIsIndependentState fIsIndependent = TIsIndependentState::notFound;
    TSupplierStockLengthExtensionDict fStockLengthExtensionDict;
    TReinforcementProfileLengthReference fLengthReferenceForReinforcementProfiles =
        TReinforcementProfileLengthReference::OutsideView;
};
using TSupplierPtr = std::shared_ptr<TSupplier>;
