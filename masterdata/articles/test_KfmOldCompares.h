/*
 * Orders two records field by field: a later field counts only while the earlier ones are equal,
 * so the first difference gives the result. Text goes through CompareSearchKey, colours and
 * numbers through Sign2, GUIDs through OldGuidTexts. In the auxiliary-system and both replacement
 * compares the second argument acts as the search key: an empty last part in it matches whatever
 * the first argument holds, so the two must not be swapped.
 */
#pragma once
// The compares of the colour-entry, restriction, auxiliary-system and replacement files as they
// were before the files named their keys: each text copied out, a GUID written as text, a colour
// decoded. Tests check the named keys against them; the benchmark times them as "before".

#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "platform/rtl/Guid.h"
#include "storage/files/OpenArray.h"

namespace kfm_old_compares {

// Only the sign survives: -7 becomes -2 and 40 becomes 2, so the size of an id difference never
// reaches the result.
inline int32_t Sign2(int c) { return c < 0 ? -2 : (c > 0 ? 2 : 0); }

inline int32_t OldGuidTexts(const TGUID& a, const TGUID& b) {
    return CompareSearchKey(GUIDToString(a).toLatin1(), GUIDToString(b).toLatin1());
}

inline int32_t OldColourEntry(const TKfmColorEntryRec& x, const TKfmColorEntryRec& y) {
    int32_t c = CompareSearchKey(x.kfmKey.Bytes(), y.kfmKey.Bytes());
    if (c == 0) c = CompareSearchKey(x.key.Bytes(), y.key.Bytes());
    if (c == 0) c = Sign2(CompareOberflKey(x.color, y.color));
    if (c == 0) c = Sign2(int32_t(x.fromAmountId) - int32_t(y.fromAmountId));
    if (c == 0) c = Sign2(int32_t(x.verbundKennzeichnung) - int32_t(y.verbundKennzeichnung));
    return c;
}

inline int32_t OldRestriction(const tStKfmRestrictions& x, const tStKfmRestrictions& y) {
    int32_t c = CompareSearchKey(x.Hersteller.Bytes(), y.Hersteller.Bytes());
    if (c == 0) c = CompareSearchKey(x.Nummer.Bytes(), y.Nummer.Bytes());
    if (c == 0) c = Sign2(CompareOberflKey(x.Farbe, y.Farbe));
    return c;
}

inline int32_t OldAuxiliarySystem(const tStAuxiliarySystem& x, const tStAuxiliarySystem& y) {
    int32_t c = CompareSearchKey(x.kfmKey.Bytes(), y.kfmKey.Bytes());
    if (c == 0) c = CompareSearchKey(x.kfmArticleKey.Bytes(), y.kfmArticleKey.Bytes());
    // An empty y.system leaves c at 0, so a search by the first two keys alone matches any system
    // under them.
    if (c == 0 && !y.system.IsEmpty()) c = CompareSearchKey(x.system.Bytes(), y.system.Bytes());
    return c;
}

inline int32_t OldBaseBody(const TKfmBaseBodyReplacementRec& x,
                           const TKfmBaseBodyReplacementRec& y) {
    const int32_t r = CompareSearchKey(x.KfmKey.Bytes(), y.KfmKey.Bytes());
    if (r != 0) return r;
    const TGUID search = y.IgnoredBaseBody;
    if (search.IsEmpty()) return 0;
    return OldGuidTexts(x.IgnoredBaseBody, search);
}

// The search GUID is tested before the kind, so when it is empty the key alone decides and the
// kind is ignored. Otherwise the kind ranks before the GUID: kind 1 against 2 gives -2, 3 against
// 2 gives 2, and a nonzero kind against a searched 0 gives 1 instead of 2.
inline int32_t OldPlaceholder(const TKfmPlaceholderReplacementRec& x,
                              const TKfmPlaceholderReplacementRec& y) {
    const int32_t r = CompareSearchKey(x.KfmKey.Bytes(), y.KfmKey.Bytes());
    const TGUID search = y.IgnoredPlaceholderGUID;
    if (search.IsEmpty()) return r;
    if (r != 0) return r;
    const uint8_t kind = x.IgnoredPlaceholder, searchKind = y.IgnoredPlaceholder;
    if (kind != searchKind) {
        if (searchKind == 0) return 1;
        return kind < searchKind ? -2 : 2;
    }
    return OldGuidTexts(x.IgnoredPlaceholderGUID, search);
}

}  // namespace kfm_old_compares

using kfm_old_compares::OldAuxiliarySystem;
using kfm_old_compares::OldBaseBody;
using kfm_old_compares::OldColourEntry;
using kfm_old_compares::OldGuidTexts;
using kfm_old_compares::OldPlaceholder;
using kfm_old_compares::OldRestriction;
