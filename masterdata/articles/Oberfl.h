#pragma once
// Classes and orders of surface-colour references (t1Oberfl).

#include "masterdata/core/MasterDataTypes.h"

// The reference is identified by its text: codes 4, 6 to 9, 53, 74, 102 to 599, 1001 to
// 9999 and above 10000.
bool OberflHasBez(int32_t code);
// Codes 18 and 19 carry a GUID.
bool IsGuidOberfl(const t1Oberfl& o);
// -2, 0 or 2: the codes, then for text references the trimmed upper-cased texts; GUID
// references by their GUIDs; other codes are equal.
int32_t CompareOberfl(const t1Oberfl& a, const t1Oberfl& b);
// The sort order of colour records: the code difference, then for GUID codes the GUID texts
// and otherwise the texts, both ignoring case.
int32_t CompareOberflKey(const t1Oberfl& a, const t1Oberfl& b);
