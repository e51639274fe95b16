/*
 * Derives two article properties from the part kind, and keeps the file and the in-memory list of
 * restrictions on articles and colours. A list is loaded for a supplier, or for one article of it,
 * and remembers that scope; Save later replaces the stored records of the same scope by the list's
 * items. IsArticleAllowed answers from the loaded items alone, without reading the file.
 */
#include "masterdata/articles/KfmRecord.h"

#include <cmath>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/StammWrite.h"
#include "storage/files/OpenArray.h"

bool IsCutOptimizedArticle(const tStKfm& r) {
    switch (r.Teilart) {
        case tTeilart::taIsoProfil:
        case tTeilart::taProfil:
        case tTeilart::taSchale:
        case tTeilart::taVerbinderProfil:
        case tTeilart::taHilfsprofil:
        case tTeilart::taHolzprofil:
        case tTeilart::taRiegelstange: {
            // Only the first of the three bar lengths decides. Values within 1e-5 of zero count as
            // no length: 0 gives false, 6000 gives true.
            const float bar = r.optiStablaenge[0];
            return std::fabs(bar) >= 1e-5;
        }
        case tTeilart::taDichtung:
        case tTeilart::taZubehoerMeter:
            return r.DichtungMitZuschnitt != tDichtungZuschnitt::Ohne;
        default:
            return false;
    }
}

tKfmArtAusdruck GetEffectiveArtAusdruck(const tStKfm& r) {
    if (r.ArtAusdruck != 0) return r.ArtAusdruck;
    switch (r.Teilart) {
        case tTeilart::__taBeschlagFensSys:
        case tTeilart::taKabel:
        case tTeilart::taKonfektioniertesKabel:
        case tTeilart::__taBeschlagTuerSys:
        case tTeilart::taBeschlag:
        case tTeilart::__taBeschlagHstSys:
        case tTeilart::taBeschlagSet:
            return kaa_beschlag;
        default:
            return kaa_zubehoer;
    }
}

// ---- Article restrictions ------------------------------------------------------------------

tFileKfmRestrictions* KfmRestrictionsFile = nullptr;

tFileKfmRestrictions::tFileKfmRestrictions(const QString& path, const QString& fileName)
    : tStammFile(path, fileName.isEmpty() ? QStringLiteral("KFMRESTR.DAT") : fileName,
                 int32_t(sizeof(tStKfmRestrictions))) {}

void tFileKfmRestrictions::GetPrimary(const void* record, TShortString& key) {
    const auto* r = static_cast<const tStKfmRestrictions*>(record);
    key = r->Hersteller.Bytes() + r->Nummer.Bytes();
}

QString tFileKfmRestrictions::GetEntStr(const void* record) {
    const auto* r = static_cast<const tStKfmRestrictions*>(record);
    return DosHashShortStringToText(r->Hersteller) + QStringLiteral(", ") +
           DosHashShortStringToText(r->Nummer);
}

void tFileKfmRestrictions::GetHersteller(const void* record, tStHerstKey& supplierKey) {
    supplierKey = static_cast<const tStKfmRestrictions*>(record)->Hersteller;
}

namespace {
QByteArray ArticleScope(const tStKey& k) { return UpperTrimDos(k.View()).left(16); }

bool InScope(const tStKfmRestrictions& r, const tStHerstKey& herst, const QByteArray& nummer) {
    if (!(r.Hersteller == herst)) return false;
    // An empty nummer selects the whole supplier; otherwise case is ignored on both sides, so ab12
    // matches AB12.
    return nummer.isEmpty() || UpperTrimDos(r.Nummer.View()) == nummer;
}
}  // namespace

void tStKfmRestrictionsList::Load(const tStHerstKey& aHerst, const tStKey& aNummer) {
    fHerst = aHerst;
    fNummer = aNummer;
    // The scope is set and the list emptied before the file is checked, so a missing file gives an
    // empty list that Save can still use.
    clear();
    tFileKfmRestrictions* f = KfmRestrictionsFile;
    if (!f || !f->Exist()) return;
    const QByteArray nummer = ArticleScope(aNummer);
    tStKfmRestrictions r;
    const int32_t n = f->GetSize();
    for (int32_t i = 1; i <= n; ++i) {
        f->ReadEnt(i, &r);
        if (InScope(r, fHerst, nummer)) append(r);
    }
}

void tStKfmRestrictionsList::Save() {
    if (fHerst.IsEmpty() && !isEmpty()) fHerst = first().Hersteller;
    tFileKfmRestrictions* f = KfmRestrictionsFile;
    if (!f) return;
    f->CreateIfNotExists();
    f->OpenRW();
    try {
        const QByteArray nummer = ArticleScope(fNummer);
        tStKfmRestrictions r;
        // Runs backwards so that a deletion leaves the indexes still to be visited valid. It must
        // finish before the items are added, as those in scope would be deleted too.
        for (int32_t i = f->GetSize(); i >= 1; --i) {
            f->ReadEnt(i, &r);
            if (InScope(r, fHerst, nummer)) kfmwrite::DeleteEnt(*f, i);
        }
        for (const tStKfmRestrictions& item : *this) kfmwrite::AddEnt(*f, &item);
        // One appended item also leaves the file unsorted.
        if (!isEmpty() && f->GetSize() > 1) kfmwrite::SortFile(*f);
    } catch (...) {
        f->Close();
        throw;
    }
    f->Close();
}

// An entry for the exact colour decides at once. An entry for the same article and art but another
// colour sets the opposite as the provisional answer: one Include for colour X makes colour Y
// false, one Exclude for X makes Y true. With several such entries the last one counts, and with
// no matching entry the article is allowed.
bool tStKfmRestrictionsList::IsArticleAllowed(const tStKey& aKfm, const t1Oberfl& aOberfl) const {
    bool result = true;
    if (aKfm.IsEmpty() || aOberfl.body[0] == 0) return result;
    const int16_t code = aOberfl.art;
    for (const tStKfmRestrictions& item : *this) {
        const int16_t itemCode = item.Farbe.art;
        if (!(item.Nummer == aKfm) || itemCode != code) continue;
        const bool include = item.Einschraenkung == tKfmEinschraenkung::Include;
        if (CompareOberfl(item.Farbe, aOberfl) == 0) return include;
        result = !include;
    }
    return result;
}
