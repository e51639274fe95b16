#pragma once
// Surface-colour references (t1Oberfl): what their codes mean, their display and key texts,
// their order, their screen colour and the supplier colours they name.

#include <QString>
#include <functional>
#include <memory>

#include "foundation/Basics.h"
#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/suppliers/st_main.supplierIF.h"
#include "masterdata/suppliers/st_main.suppliercolors.SubColors.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"

class ISupplier;
class TCustomerSuppliercolor;

// ---- classes of codes ----------------------------------------------------------------------

// The reference is identified by its text: codes 4, 6 to 9, 53, 74, 102 to 599, 1001 to
// 9999 and above 10000.
bool OberflHasBez(int32_t code);
// Codes 18 and 19 carry a GUID.
bool IsGuidOberfl(const t1Oberfl& o);
// A supplier colour: code above 101.
bool IsHerstOberfl(int32_t code);
// A customer's colour: code above 10000.
bool IsCustomerOberflCode(int32_t code);
// The colours 1000 to 1500 of a supplier are combinations of other colours.
inline bool IsColorCombination(int32_t colorNumber) {
    return colorNumber >= 1000 && colorNumber <= 1500;
}

// ---- order ---------------------------------------------------------------------------------

// -2, 0 or 2: the codes, then for text references the trimmed upper-cased texts; GUID
// references by their GUIDs (by the coater colours' order where that module is installed);
// other codes are equal.
int32_t CompareOberfl(const t1Oberfl& a, const t1Oberfl& b);
// The sort order of colour records: the code difference, then for GUID codes the GUID texts
// and otherwise the texts, both ignoring case.
int32_t CompareOberflKey(const t1Oberfl& a, const t1Oberfl& b);

// ---- texts ---------------------------------------------------------------------------------

// The reserved ids of the lamination pseudo-colours and of the key-form extra.
extern const TGUID kLaminationAsBaseElementId;
extern const TGUID kLaminationAsPositionId;

// What the coater-colour module answers for code 18 references; installed by that module.
// Unset: every coater colour is unknown.
struct TOberflCoaterLookup {
    // The colour's name (with ", " and its description when asked); false when unknown.
    std::function<bool(const TGUID& id, bool withDescription, QString& name)> Name;
    // The screen colour stored with the colour; false when unknown.
    std::function<bool(const TGUID& id, TColor& color)> Color;
    // The coater colours' order of two ids (negative, 0, positive).
    std::function<int(const TGUID& a, const TGUID& b)> Compare;
};
extern TOberflCoaterLookup OberflCoaterLookup;

// The base text of the code (showNone only matters for code 0, which is empty either way).
void GetOberflBaseText(const t1Oberfl& o, bool showNone, bool withCoaterDescription, QString& text);
QString GetOberflBaseText(const t1Oberfl& o);
// The display text of the reference for a supplier (supplier colours, lamination colours
// and the detail texts of codes 20 to 22 depend on it).
void GetOberflText(const QString& supplierKey, const t1Oberfl& o, bool showNone, QString& text,
                   bool withCoaterDescription = false, bool preferCustomerName = false,
                   bool withDetails = false);
// The supplier key is the first three characters of the text, trimmed and upper-cased.
void GetOberflTextForSupplier(const QString& numberText, const t1Oberfl& o, bool showNone,
                              QString& text);
// RAL 4/53: the RAL name in the program language; codes 10 to 13: the special colours'
// German names; empty otherwise.
void GetOberflColorName(const t1Oberfl& o, QString& name);
// The supplier of an article number shown by its short name: "HUD" for the independent
// supplier, else the supplier's short name, else its key. The last ten answers are kept (any
// thread may ask).
TShortString GetSupplierShortNameOfNumber(const TShortString& articleNumber);
QString GetSupplierShortNameOfNumberStr(const TShortString& articleNumber);
// Placeholders of the master texts replaced; mode is the caller's placeholder mode, passed
// on rather than set in shared state.
QString ReplaceMerovanPlaceholders(const QString& text, int mode);

// ---- text forms ----------------------------------------------------------------------------

// "H:<supplier>:<code>:<text>", "RAL <text>" (4), "NCS <text>" (9), "P:<text>" (7),
// "A:<text>" (8), any other text (6); texts cut to 16 characters. True when the code is not
// 0. An empty text gives no colour.
bool OberflFromDisplayString(const QString& text, QString& supplierKey, t1Oberfl& o);
// OberflFromDisplayString gives a supplier colour of an existing supplier.
bool IsSupplierOberflString(const QString& text);
// The key form "<code>;<text>": code 0 when the first part is not a number.
void ParseOberflKey(const QString& text, t1Oberfl& o);
QString OberflKeyText(const t1Oberfl& o);

// ---- screen colour -------------------------------------------------------------------------

// Codes 4 and 53, and supplier colours whose colour kind is 3, 4, 10, 12 or 13.
bool IsRalBasedOberfl(const QString& supplierKeyText, const t1Oberfl& o);
// False (color 0) when no rule gives a colour; later rules override earlier ones.
bool GetOberflRGB(const QString& supplierKeyText, const t1Oberfl& o, TColor& color);

// ---- supplier colours ----------------------------------------------------------------------

// The supplier's colour for the reference (its own look-up, lamination colours mapped first);
// a new empty colour when the supplier (or none) has no such colour.
ICustomerSupplierColorPtr GetSupplierColorOrDefault(const ISupplierPtr& supplier, const t1Oberfl& o);
// A supplier colour whose sub-colours are without class becomes the sub-colour named by the
// colour's short description and the reference's text (with or without a blank between);
// false, and the reference unchanged, when there is none.
bool ResolveSupplierSubColor(const QString& supplierKey, t1Oberfl& o);
// The supplier's sub-colour of a lamination colour: the combination whose decors, body and
// gasket are the colour's extras, else the first sub-colour of colour 1001. A missing
// supplier raises the fatal find error; an unknown lamination colour gives false.
bool FindSupplierColorForLaminationColor(const TGUID& id, const QString& supplierKey,
                                         ISupplierSubColorPtr& subColor);
// The colour code of that sub-colour; 0 and false when none is found.
bool GetSupplierColorNrForLaminationColor(const TGUID& id, const QString& supplierKey,
                                          int16_t& code);
