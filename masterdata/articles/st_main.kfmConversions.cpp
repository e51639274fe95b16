/*
 * Converts packed article records between the 1307, 707, 732 and 708 byte layouts and rescues what
 * a target layout has no room for. KfmConverterFor picks a converter by record sizes, and its
 * Convert handles one record at a time. From 732 up, ConvertStart, Convert for the records and
 * ConvertEnd must run in that order, because ConvertEnd evaluates what Convert gathered and merges
 * it into the customer file. Colours and auxiliary profiles of the 1307 layout are read by
 * SubEntriesOfKfm71 and put back by TKfm80_71Converter from an article that a callback finds.
 * CheckConvertedRecs compares 732 and 708 byte records field by field and throws at the first
 * difference.
 */
#include "masterdata/articles/st_main.kfmConversions.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "masterdata/articles/st_main.kfmEntry.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/settings/fkxml.h"

namespace detail {
// Writes ten decimals without regard to the locale, so 12.5 becomes "12.5000000000".
QString FloatText10(double value) {
    // The largest double has 309 digits before the point; with sign, point and ten decimals that
    // is 321 characters, so 400 hold any value and the result of to_chars needs no error branch.
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
    // to_chars writes no terminating zero, so the length has to come from the returned end
    // pointer.
    return QString::fromLatin1(buffer, int(r.ptr - buffer));
}
}  // namespace detail

namespace {

// Record sizes in bytes. 1307 less the 600 bytes of the colour area gives 707, which is why the
// step between these two is a pure cut or insertion.
constexpr int kKfm71Size = 1307, kKfm81Size = 707, kKfm90Size = 732, kKfm110Size = 708;

// One field between packed records, by offset (no reference to an unaligned member).
void Field(void* dst, size_t dstOffset, const void* src, size_t srcOffset, size_t dstSize,
           size_t srcSize) {
    // Copies the smaller of the two sizes, so neither record is overrun where a field changed its
    // width. The rest of a wider target field is not touched, so the callers zero the whole target
    // record first.
    std::memcpy(static_cast<char*>(dst) + dstOffset, static_cast<const char*>(src) + srcOffset,
                std::min(dstSize, srcSize));
}

// A key cut to 16 bytes when its length byte says more.
void CopyKey(tStKey& dst, const tStKey& src) { dst = tStKey(src.View()); }

// The fields both layouts have under one name: F(110 field, 90 field).
// clang-format off
#define KARVELL_KFM90_110_FIELDS(F) \
    F(Nummer, Nummer) \
    F(Waehr, Waehr) \
    F(Gewicht, b.Gewicht) \
    F(KfmKlasse, b.KfmKlasse) \
    F(NummerAlias, b.NummerAlias) \
    F(BezeichnungLang, b.BezeichnungLang) \
    F(Teilart, b.Teilart) \
    F(PreisKlasse, b.PreisKlasse) \
    F(GrundVE, b.GrundVE) \
    F(Abwicklung, b.Abwicklung) \
    F(Sichtflaeche, b.Sichtflaeche) \
    F(EndAbzugGes, b.opti.EndAbzugGes) \
    F(optiStablaenge, b.opti.Stablaenge) \
    F(IxWert, b.IxWert) \
    F(CADNR, b.CADNR) \
    F(ChgFlag, b.ChgFlag) \
    F(UsedFlag, b.UsedFlag) \
    F(Ober, b.Ober) \
    F(zweifarbigaufteilung, b.zweifarbigaufteilung) \
    F(Zeit, b.Zeit) \
    F(geloescht, b.geloescht) \
    F(Profilhoehe, b.Profilhoehe) \
    F(PBZP, b.PBZP) \
    F(KeineLagerware, b.KeineLagerware) \
    F(keineOberfl, b.keineOberfl) \
    F(ObjektProfilNr, b.ObjektProfilNr) \
    F(SwapAnlageAI, b.SwapAnlageAI) \
    F(SwapAnlageOU, b.SwapAnlageOU) \
    F(nurKundenverbund, b.nurKundenverbund) \
    F(kleinB, b.kleinB) \
    F(kleinBgueltig, b.kleinBgueltig) \
    F(UWert, b.UWert) \
    F(ImmerStabKomplett, b.ImmerStabKomplett) \
    F(VKArtikel, b.VKArtikel) \
    F(SwapNeigenSchw, b.SwapNeigenSchw) \
    F(KurzFixlaengen, b.KurzFixlaengen) \
    F(GeloeschtInVar, b.GeloeschtInVar) \
    F(ProfilStueckelbar, b.ProfilStueckelbar) \
    F(IyWert, b.IyWert) \
    F(DichtungMitZuschnitt, b.DichtungMitZuschnitt) \
    F(ZuschlagDichtungPz, b.ZuschlagDichtungPz) \
    F(AbwicklungEloxal, b.AbwicklungEloxal) \
    F(OptiEndAbzugGesEloxal, b.OptiEndAbzugGesEloxal) \
    F(NettoZuschlagVerbinden, b.NettoZuschlagVerbinden) \
    F(NettoZuschlagMaterial, b.NettoZuschlagMaterial) \
    F(PBZPManuell, b.PBZPManuell) \
    F(HolzB, b.HolzB) \
    F(HolzH, b.HolzH) \
    F(ArtAusdruck, b.ArtAusdruck) \
    F(GruppeKGVerbund, b.GruppeKGVerbund) \
    F(GruppeKGBearb, b.GruppeKGBearb) \
    F(GruppeKGAufschlag, b.GruppeKGAufschlag) \
    F(KalkGewicht, b.KalkGewicht) \
    F(InternGewicht, b.InternGewicht) \
    F(InternCADTime, b.InternCADTime) \
    F(LaengenBestellen, b.LaengenBestellen) \
    F(HolzRand, b.HolzRand) \
    F(HolzArt, b.HolzArt) \
    F(AbwicklungKasten, b.AbwicklungKasten) \
    F(dreh, b.dreh) \
    F(spiegeln, b.spiegeln) \
    F(AufFluegelliste, b.AufFluegelliste) \
    F(IsolierungGeschlossen, b.IsolierungGeschlossen) \
    F(Material, b.Material) \
    F(IxWert15, b.IxWert15) \
    F(IxWert20, b.IxWert20) \
    F(IxWert25, b.IxWert25) \
    F(IxWert30, b.IxWert30) \
    F(IAinPBZLageMarkieren, b.IAinPBZLageMarkieren) \
    F(UnterAnzahl, b.UnterAnzahl) \
    F(IxWert35, b.IxWert35) \
    F(isPaar, b.isPaar) \
    F(isUTF8, b.isUTF8) \
    F(WxWert, b.WxWert) \
    F(WyWert, b.WyWert) \
    F(VCS, b.VCS) \
    F(VCScad, b.VCScad) \
    F(aa_me, b.aa_me) \
    F(ArtikelKennzeichnung, b.ArtikelKennzeichnung) \
    F(IstLeerprofil, b.IstLeerprofil) \
    F(schaleM, b.schaleM) \
    F(AussenImmerEloxal, b.AussenImmerEloxal) \
    F(SchalenAnzahl, b.SchalenAnzahl) \
    F(SchaleMAnzahl, b.SchaleMAnzahl) \
    F(StegAnzahl, b.StegAnzahl) \
    F(Flag, b                                                                                                                                                     .Flag) \
    F(Bereiche, Bereiche) \
    F(HinweisInEE, HinweisInEE) \
    F(CableType, CableType) \
    F(CableNoOfWires, CableNoOfWires) \
    F(CableShieldingType, CableShieldingType) \
    F(CableDiameter, CableDiameter) \
    F(AbwicklungAnod, AbwicklungAnod) \
    F(GehrungMitEinkantAussen, GehrungMitEinkantAussen) \
    F(TechDrehpunktOben, TechDrehpunktOben) \
    F(TechDrehpunktUnten, TechDrehpunktUnten) \
    F(UnitOfMeasure, UnitOfMeasure)
// clang-format on

// The colour entries of the 90 format marked customer stock in their options; the mark
// moved into the customer data.
constexpr uint8_t kCustomerStockOption = 4;

// Ends the check by an exception and never returns, so callers need no return or else behind it.
[[noreturn]] void Mismatch(const QString& field) {
    throw Exception(QStringLiteral("CheckConvertedRecs: ") + field +
                    QStringLiteral(" does not match"));
}

// Serves the text of the error message only; the comparison itself works on the raw bytes.
QString StKeyText(const tStKey& k) { return QString::fromLatin1(k.Bytes()); }

// Compares two keys by at most their first 16 bytes. CopyKey cuts a key whose length byte says
// more, so comparing the full views would reject such a record although it was copied as intended.
void KeyPair(const char* message, const char* item, int index, const tStKey& a, const tStKey& b) {
    const QByteArrayView va = a.View(), vb = b.View();
    if (va.first(std::min<qsizetype>(16, va.size())) ==
        vb.first(std::min<qsizetype>(16, vb.size())))
        return;
    // Names both keys in quotes, so that trailing blanks or an empty key can be seen in the
    // message.
    throw Exception(QStringLiteral("CheckConvertedRecs: ") + QLatin1String(message) +
                    QStringLiteral(" does not match: ") + QLatin1String(item) +
                    QString::number(index) + QStringLiteral(": \"") + StKeyText(a) +
                    QStringLiteral("\" and \"") + StKeyText(b) + QStringLiteral("\"."));
}

// Equal by their ten-decimal text; equal bits give equal texts, so most fields need none.
bool SameSingle(float a, float b) {
    // The bit comparison is the fast way and also lets a NaN match itself when its bits are
    // unchanged, which == would deny.
    if (std::memcmp(&a, &b, sizeof a) == 0) return true;
    // A float has at most 39 digits before the point, so 400 characters hold it with ten decimals.
    char ta[400], tb[400];
    const auto ra = std::to_chars(ta, ta + sizeof ta, double(a), std::chars_format::fixed, 10);
    const auto rb = std::to_chars(tb, tb + sizeof tb, double(b), std::chars_format::fixed, 10);
    // Values that differ only behind the tenth decimal count as equal: 1e-12 and 2e-12 both give
    // "0.0000000000". Zero and minus zero do not, as the sign is part of the text.
    return ra.ptr - ta == rb.ptr - tb && std::memcmp(ta, tb, size_t(ra.ptr - ta)) == 0;
}

// Compares two length-prefixed texts by at most N bytes. Different lengths below N make them
// unequal, and bytes stored behind the text's length play no part.
template <int N, class A, class B>
bool SameText(const A& a, const B& b) {
    // Each side is cut by its own length, because first() must not be asked for more bytes than
    // the view has.
    const QByteArrayView va = a.View(), vb = b.View();
    return va.first(std::min<qsizetype>(N, va.size())) ==
           vb.first(std::min<qsizetype>(N, vb.size()));
}

// Compares member by member, which leaves any other bytes of the record out of the decision.
bool SameVcs(const tVCSRec& a, const tVCSRec& b) {
    return a.revisionserver == b.revisionserver && a.revisionlocal == b.revisionlocal &&
           a.status == b.status;
}

// Coordinates are compared by their decimal text as other floats are, the valid mark exactly. The
// coordinates count even when valid is not set.
bool SamePivot(const tStKfmDrehpunktKoord& a, const tStKfmDrehpunktKoord& b) {
    return SameSingle(a.x, b.x) && SameSingle(a.y, b.y) && a.valid == b.valid;
}

}  // namespace

// ---- 1307 <-> 707 --------------------------------------------------------------------------

TKfm71SubEntries SubEntriesOfKfm71(const tStKfm71& k, const TOldSupplierColourExt& ext) {
    // The area k.cols has two meanings, told apart by Teilart: an array of profile slots for
    // taHilfsprofil, a packed colour stream otherwise. So only one of the two lists in the result
    // is ever filled.
    TKfm71SubEntries out;
    if (k.b.Teilart == uint8_t(tTeilart::taHilfsprofil)) {
        const auto* slots = reinterpret_cast<const tColTyp71Hilfsprofil*>(k.cols);
        for (int i = 0; i < kColSlots71; ++i) {
            const tColTyp71Hilfsprofil& s = slots[i];
            // An empty slot is a gap and not the end of the list, so the loop goes on to the last
            // slot.
            if (s.hpnummer.IsEmpty()) continue;
            TAuxProfileReferenceRec r{};
            r.kfmKey = k.Nummer;
            r.kfmReferenceKey = s.hpnummer;
            r.rotation = s.drehung;
            r.mirrored = s.spiegelung;
            r.xOffset = s.verschubx;
            r.yOffset = s.verschuby;
            r.lengthCorrection90 = s.lkorr90;
            r.lengthCorrection45 = s.lkorr45;
            r.lengthCorrectionTop = s.lkorro;
            r.lengthCorrectionBottom = s.lkorru;
            r.connectionLikeOutside = s.stosswiea;
            r.lengthCorrectionPassingProfile = s.lkorr90durch;
            r.offsetSplit = s.versatzteilung;
            r.dontShowNumberInEE = s.profnrNichtzeigenEE;
            // Numbered by the entries already taken and not by the slot, so the order has no gaps:
            // used slots 0, 2 and 5 get the indexes 1, 2 and 3.
            r.sortIndex = int16_t(out.auxProfileReferences.size() + 1);
            out.auxProfileReferences.push_back(r);
        }
        return out;
    }
    // Starts zeroed, so that places the stream does not fill hold no random bytes when
    // IsUsedColour looks at them.
    TColourList100 list{};
    UnpackColours(k, list, ext);  // a damaged stream gives what was read before
    for (const TColTyp100& c : list) {
        if (!IsUsedColour(c)) continue;
        TKfmColorEntryRec r{};
        r.kfmKey = k.Nummer;
        // A colour without a number of its own is kept under the number of its article, so the key
        // is not left empty for want of a colour number.
        r.key = c.nummer.IsEmpty() ? TKfmColorEntryKey(k.Nummer.View()) : c.nummer;
        r.color = c.o;
        r.price = c.preis;
        // Three flags are folded into one byte. The customer stock bit is the one CustomerEntryOf
        // later tests to decide which colours go into the customer data, so both places have to
        // use the same constant.
        r.options = uint8_t((c.PreisAufAnfrage ? kKfmColorOptionPriceOnRequest : 0) |
                            (c.KeineLagerware ? kKfmColorOptionNoStockItem : 0) |
                            (c.lagerKunde ? kCustomerStockOption : 0));
        r.packingUnit = c.ve;
        r.fromAmount = c.abmenge;
        r.discountGroup = c.preisklasse;
        // Tiers of one colour by their minimum amount, numbered in list order.
        int16_t tier = 0;
        // Counts the colours already taken with the same surface bytes; r itself is not in the
        // list yet, so the first one gets 0. Surfaces A, B, A give the tiers 0, 0, 1. The
        // comparison is bytewise, so surfaces must agree in the whole of the member to count as
        // one colour.
        for (const TKfmColorEntryRec& e : out.colours)
            if (std::memcmp(&e.color, &r.color, sizeof r.color) == 0) ++tier;
        r.fromAmountId = tier;
        out.colours.push_back(r);
    }
    return out;
}

// Gathers from an open entry what TKfm80_71Converter needs to refill the colour area of a 1307
// byte record. As in SubEntriesOfKfm71, an article of the kind taHilfsprofil yields references and
// no colours, any other kind colours and no references. Both lists of the entry are counted from
// 1.
TKfm71Article Kfm71ArticleOf(TKfmEntry& entry) {
    TKfm71Article a;
    a.Teilart = entry.GetTeilart();
    if (a.Teilart == tTeilart::taHilfsprofil) {
        for (int32_t i = 1; i <= entry.GetKfmReferenceCount(); ++i) {
            TAuxProfileReferenceRec r{};
            entry.GetKfmReference(i)->GetAuxProfileReferenceRecord(r);
            a.auxProfileReferences.push_back(r);
        }
        return a;
    }
    // All of them: the step puts the plain colour of kind 50 first and then cuts the list.
    for (int32_t i = 1, n = entry.Getcolscount(); i <= n; ++i) {
        const IKfmColorEntryPtr e = entry.GetColorEntry(i);
        TColTyp100 c{};
        c.o = e->GetColor();
        c.nummer = e->GetKey();
        // Price, packing unit and amount are narrowed to float, the type they have in the old
        // colour list, so digits beyond float precision are lost here.
        c.preis = float(e->GetPrice());
        c.PreisAufAnfrage = e->GetPriceOnRequest();
        // The meaning turns round: the entry says that a colour is a stock item, the old list that
        // it is not.
        c.KeineLagerware = !e->GetIsStockItem();
        c.ve = float(e->GetPackingUnit());
        c.abmenge = float(e->GetFromAmount());
        c.preisklasse = e->GetDiscountGroup();
        c.lagerKunde = e->GetIsCustomerStockItem();
        a.colours.push_back(c);
    }
    return a;
}

// Cuts the 600 bytes from offset 21 to 620 out of the record: 21 bytes in front and 1307 - 621 =
// 686 behind give 707. What stood in the gap is not kept here; whoever needs it has to read it
// from the old record through SubEntriesOfKfm71.
void TKfm71_80Converter::Convert(const tStOldFormat&, const tStOldFormat&, const void* Alt,
                                 void* Neu, void*, int32_t) {
    const auto* src = static_cast<const uint8_t*>(Alt);
    auto* dst = static_cast<uint8_t*>(Neu);
    std::memcpy(dst, src, 21);
    std::memcpy(dst + 21, src + 621, kKfm71Size - 621);
}

// Opens the 600 byte gap again and fills it from the article the callback finds under the record's
// number. The record alone cannot supply these colours or profiles, as its layout has no place for
// them.
void TKfm80_71Converter::Convert(const tStOldFormat&, const tStOldFormat&, const void* Alt,
                                 void* Neu, void*, int32_t) {
    const auto* src = static_cast<const uint8_t*>(Alt);
    tStKfm71 k;
    // Zeroed as a whole, so the gap is empty if there is no callback or no article and in the
    // places the article does not fill.
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    std::memcpy(static_cast<void*>(&k), src, 21);
    // 707 - 21 = 686 bytes go behind the gap, the exact reverse of the cut in TKfm71_80Converter.
    std::memcpy(reinterpret_cast<uint8_t*>(&k) + 621, src + 21, kKfm81Size - 21);
    std::optional<TKfm71Article> article;
    // The number can be read from k at this point only because the first bytes were copied above.
    if (fFindStammEntryFunc) article = fFindStammEntryFunc(TShortString(k.Nummer.View()), true);
    if (article) {
        if (article->Teilart == tTeilart::taHilfsprofil) {
            int slot = 0;
            for (const TAuxProfileReferenceRec& r : article->auxProfileReferences) {
                // Nine references fit; from the tenth on they are left out without an error.
                if (slot == 9) break;  // slot 10 stays empty
                auto& s = reinterpret_cast<tColTyp71Hilfsprofil*>(k.cols)[slot++];
                s.hpnummer = r.kfmReferenceKey;
                s.drehung = r.rotation;
                s.spiegelung = r.mirrored;
                s.verschubx = r.xOffset;
                s.verschuby = r.yOffset;
                s.lkorr90 = r.lengthCorrection90;
                s.lkorr45 = r.lengthCorrection45;
                s.lkorro = r.lengthCorrectionTop;
                s.lkorru = r.lengthCorrectionBottom;
                s.stosswiea = r.connectionLikeOutside;
                s.lkorr90durch = r.lengthCorrectionPassingProfile;
                s.versatzteilung = r.offsetSplit;
                s.profnrNichtzeigenEE = r.dontShowNumberInEE;
            }
        } else {
            // The plain colour of kind 50 comes first, the others keep their order.
            std::vector<TColTyp100> ordered;
            // Kind 50 with an empty description; a colour of kind 50 that has a description is not
            // the plain one.
            auto plain50 = [](const TColTyp100& c) { return c.o.art == 50 && c.o.Bez().IsEmpty(); };
            bool has50 = false;
            for (const TColTyp100& c : article->colours)
                if (plain50(c)) {
                    ordered.push_back(c);
                    has50 = true;
                    break;
                }
            // Once a plain colour leads the list, no other of kind 50 follows, which also keeps
            // the leading one from appearing twice. Kinds 10, 50 plain, 20, 50 with a description
            // become 50 plain, 10, 20. Without a plain one the list is taken over as it is.
            for (const TColTyp100& c : article->colours)
                if (!has50 || c.o.art != 50) ordered.push_back(c);
            // Has to come before the copy below, which writes into an array of fixed size and
            // would run past its end with a longer list.
            if (ordered.size() > size_t(kColourListSize)) ordered.resize(kColourListSize);
            // Entries go from the end until the list fits.
            for (;;) {
                // Built anew in each round, so an entry dropped from the end leaves a zeroed place
                // and not its old content.
                TColourList100 list{};
                std::copy(ordered.begin(), ordered.end(), list.begin());
                // The packed size depends on the content, so fitting is found by trying. Each
                // failed round drops one entry, and the test for an empty list ends the loop even
                // if packing fails then too.
                if (PackColours(k, list, fExt) || ordered.empty()) break;
                ordered.pop_back();
            }
        }
    }
    // Neu is written in one go at the end, so it stays untouched if the lookup or the packing
    // throws.
    std::memcpy(Neu, &k, sizeof k);
}

// Answers a function that looks up an article's colours in a file of 1307 byte records. Nothing is
// opened until the first call; that call indexes the file by number, and later calls only seek to
// a record. The function returns false, with colours unchanged, when the file, the number or the
// record cannot be read.
std::function<bool(const tStKey& nummer, QList<t1Oberfl>& colours)> OldRecordColoursOf(
    const QString& backupFile) {
    // State that outlives this call and is shared by the returned function and its copies: the
    // open file, its index and the lock for both.
    struct TState {
        QString path;
        std::mutex lock;
        bool indexed = false;
        QFile file;
        QHash<QByteArray, qint64> offsets;  // upper-cased number -> record offset
    };
    // A std::function must be copyable, which a mutex and a QFile are not, so the state is held
    // through a shared pointer and lives as long as the last copy.
    auto state = std::make_shared<TState>();
    state->path = backupFile;
    return [state](const tStKey& nummer, QList<t1Oberfl>& colours) {
        // Held for the whole call: it covers building the index as well as seek and read, which
        // share one file position and must not be mixed between threads.
        std::lock_guard<std::mutex> guard(state->lock);
        QFile& f = state->file;
        if (!state->indexed) {
            // One pass over the numbers; the records are read when asked for.
            state->indexed = true;
            // The flag is already set here, so a file that cannot be opened is tried once. Later
            // calls find an empty index and also answer false.
            f.setFileName(state->path);
            if (!f.open(QIODevice::ReadOnly)) return false;
            tStKfm71 k;
            // Reads whole records only; a shorter rest at the end of the file stops the loop and
            // is not indexed. Of several records with one number the first is kept, since later
            // ones find the key taken.
            for (qint64 at = 0; f.read(reinterpret_cast<char*>(&k), sizeof k) == sizeof k;
                 at += qint64(sizeof k))
                if (const QByteArray key = k.Nummer.Bytes().toUpper();
                    !state->offsets.contains(key))
                    state->offsets.insert(key, at);
        }
        // Upper-cased like the keys of the index, so the lookup ignores the case of the number.
        const auto it = state->offsets.constFind(nummer.Bytes().toUpper());
        tStKfm71 k;
        // The position left by the indexing pass or an earlier call means nothing here, so each
        // lookup seeks first.
        if (it == state->offsets.constEnd() || !f.seek(it.value()) ||
            f.read(reinterpret_cast<char*>(&k), sizeof k) != qint64(sizeof k))
            return false;
        // Only the surfaces count here: a supplier colour with no known extension still
        // has its place in the list.
        const TOldSupplierColourExt ext = [](const QByteArray& key, int nr, QByteArray& e) {
            if (!DefaultOldSupplierColourExt || !DefaultOldSupplierColourExt(key, nr, e)) e.clear();
            return true;
        };
        TColourList100 list{};
        UnpackColours(k, list, ext);
        // Stays -1 if no place is used; the answer is then an empty list together with true, which
        // differs from a number that was not found.
        int last = -1;
        for (int i = 0; i < kColourListSize; ++i)
            if (IsUsedColour(list[size_t(i)])) last = i;
        colours.clear();
        // Unused places in front of the last used one are kept, so an index into the result is the
        // index in the old record. Used places 0 and 3 give four surfaces, the second and third of
        // them unused.
        for (int i = 0; i <= last; ++i) colours.append(list[size_t(i)].o);
        return true;
    };
}

// ---- 732 <-> 708 ---------------------------------------------------------------------------

void TKfm90_110BaseConverter::Copy90To110(const tStKfm90& src, tStKfm& dst) {
    // Has to come first: Field writes only as many bytes as both sides have, and whatever the list
    // does not name must reach the file as zero and not as random bytes.
    std::memset(static_cast<void*>(&dst), 0, sizeof dst);
// Expanded once for each pair in the field list, with the 110 name first. Offsets and sizes are
// taken from the types, so no pointer to an unaligned member arises. Copy110To90 uses the same
// list with the roles swapped; a field added there is therefore copied both ways, but
// CheckConvertedRecs needs its own line for it.
#define KARVELL_COPY(to, from)                                                        \
    Field(&dst, offsetof(tStKfm, to), &src, offsetof(tStKfm90, from), sizeof(dst.to), \
          sizeof(src.from));
    KARVELL_KFM90_110_FIELDS(KARVELL_COPY)
#undef KARVELL_COPY
    for (int i = 0; i < 2; ++i) {
        // These keys are not in the field list because they must go through CopyKey, which repairs
        // an excessive length byte that a raw copy would carry on.
        CopyKey(dst.Schalen[i], src.b.Schalen[i]);
        CopyKey(dst.Steg[i], src.b.Steg[i]);
        CopyKey(dst.steg34[i], src.b.steg34[i]);
    }
}

// The reverse of Copy90To110 over the same list. Fields known only to the 90 layout, such as
// opti.restlaenge, NichtImAngebot or Reactivated, have no source and stay zero, so going up and
// down again does not restore them.
void TKfm90_110BaseConverter::Copy110To90(const tStKfm& src, tStKfm90& dst) {
    std::memset(static_cast<void*>(&dst), 0, sizeof dst);
#define KARVELL_COPY(to, from)                                                          \
    Field(&dst, offsetof(tStKfm90, from), &src, offsetof(tStKfm, to), sizeof(dst.from), \
          sizeof(src.to));
    KARVELL_KFM90_110_FIELDS(KARVELL_COPY)
#undef KARVELL_COPY
    for (int i = 0; i < 2; ++i) {
        CopyKey(dst.b.Schalen[i], src.Schalen[i]);
        CopyKey(dst.b.Steg[i], src.Steg[i]);
        CopyKey(dst.b.steg34[i], src.steg34[i]);
    }
}

// Compares a record pair after the copy, in either direction, always with the 90 record as the
// first argument. It throws at the first field that differs. Fields without a counterpart in the
// 110 layout are not looked at; CustomerEntryOf takes over several of them.
void TKfm90_110BaseConverter::CheckConvertedRecs(const tStKfm90& a, const tStKfm& n) {
    const tStKfm71Body& b = a.b;
    auto single = [](float x, float y, const char* name) {
        if (!SameSingle(x, y)) Mismatch(QLatin1String(name));
    };
    // The unary plus promotes small integers and bools to int, so a byte on one side compares by
    // number with a differently typed field on the other.
    auto value = [](auto x, auto y, const char* name) {
        if (+x != +y) Mismatch(QLatin1String(name));
    };
    // Reads the first byte of a field as a number, for 110 fields whose own type is not compared
    // directly with the plain value of the 90 side.
    auto byteOf = [](const auto& field) {
        uint8_t v;
        std::memcpy(&v, &field, 1);
        return v;
    };
    // The number passed to SameText is the most bytes that count for the field, so it has to fit
    // the field's capacity: too small a value would let a difference at the end pass.
    if (!SameText<16>(a.Nummer, n.Nummer)) Mismatch(QStringLiteral("Nummer"));
    if (!SameText<3>(a.Waehr, n.Waehr)) Mismatch(QStringLiteral("Waehr"));
    single(b.Gewicht, n.Gewicht, "Gewicht");
    value(b.KfmKlasse, byteOf(n.KfmKlasse), "KfmKlasse");
    if (!SameText<26>(b.NummerAlias, n.NummerAlias)) Mismatch(QStringLiteral("NummerAlias"));
    if (!SameText<60>(b.BezeichnungLang, n.BezeichnungLang))
        Mismatch(QStringLiteral("BezeichnungLang"));
    value(b.Teilart, byteOf(n.Teilart), "Teilart");
    if (!SameText<16>(b.PreisKlasse, n.PreisKlasse)) Mismatch(QStringLiteral("PreisKlasse"));
    single(b.GrundVE, n.GrundVE, "GrundVe");
    // The index in the message counts from 1, so a difference in the first key is reported as
    // "Schale 1".
    for (int i = 0; i < 2; ++i) KeyPair("Schalen", "Schale ", i + 1, b.Schalen[i], n.Schalen[i]);
    for (int i = 0; i < 2; ++i) KeyPair("Steg", "Steg ", i + 1, b.Steg[i], n.Steg[i]);
    value(b.Abwicklung, n.Abwicklung, "Abwicklung");
    value(b.Sichtflaeche, n.Sichtflaeche, "Sichtflaeche");
    single(b.opti.EndAbzugGes, n.EndAbzugGes, "EndAbzugGes");
    for (int i = 0; i < 3; ++i)
        single(b.opti.Stablaenge[i], n.optiStablaenge[i], "opti.Stablaenge");
    single(b.IxWert, n.IxWert, "IxWert");
    value(b.CADNR, n.CADNR, "cadnr");
    value(b.ChgFlag, n.ChgFlag, "ChgFlag");
    value(b.UsedFlag, n.UsedFlag, "UsedFlag");
    for (int i = 0; i < 2; ++i)
        if (b.Ober[i].abwicklung != n.Ober[i].abwicklung ||
            b.Ober[i].sichtflaeche != n.Ober[i].sichtflaeche)
            Mismatch(QStringLiteral("Ober"));
    value(b.zweifarbigaufteilung, n.zweifarbigaufteilung, "zweifarbigaufteilung");
    for (int i = 0; i < 10; ++i)
        if (b.Zeit[i].ZeitIndex != n.Zeit[i].ZeitIndex ||
            !SameSingle(b.Zeit[i].MinStk, n.Zeit[i].MinStk) ||
            !SameSingle(b.Zeit[i].MinM, n.Zeit[i].MinM))
            Mismatch(QStringLiteral("Zeit"));
    value(b.geloescht, n.geloescht, "geloescht");
    single(b.Profilhoehe, n.Profilhoehe, "Profilhoehe");
    for (int i = 0; i < 8; ++i)
        if (!SameSingle(b.PBZP.P[i].X, n.PBZP.P[i].X) || !SameSingle(b.PBZP.P[i].Y, n.PBZP.P[i].Y))
            Mismatch(QStringLiteral("PBZP"));
    value(b.KeineLagerware, n.KeineLagerware, "KeineLagerware");
    value(b.keineOberfl, n.keineOberfl, "keineOberfl");
    value(b.ObjektProfilNr, n.ObjektProfilNr, "ObjektProfilNr");
    value(b.SwapAnlageAI, n.SwapAnlageAI, "SwapAnlageAI");
    value(b.SwapAnlageOU, n.SwapAnlageOU, "SwapAnlageOU");
    value(b.nurKundenverbund, n.nurKundenverbund, "nurKundenverbund");
    single(b.kleinB, n.kleinB, "kleinB");
    value(b.kleinBgueltig, n.kleinBgueltig, "kleinBgueltig");
    single(b.UWert, n.UWert, "UWert");
    value(b.ImmerStabKomplett, n.ImmerStabKomplett, "ImmerStabKomplett");
    value(b.VKArtikel, n.VKArtikel, "VKArtikel");
    value(b.SwapNeigenSchw, n.SwapNeigenSchw, "SwapNeigenSchw");
    value(b.KurzFixlaengen, n.KurzFixlaengen, "KurzFixlaengen");
    value(b.GeloeschtInVar, n.GeloeschtInVar, "GeloeschtInVar");
    value(b.ProfilStueckelbar, n.ProfilStueckelbar, "ProfilStueckelbar");
    single(b.IyWert, n.IyWert, "IyWert");
    value(b.DichtungMitZuschnitt, byteOf(n.DichtungMitZuschnitt), "DichtungMitZuschnitt");
    single(b.ZuschlagDichtungPz, n.ZuschlagDichtungPz, "ZuschlagDichtungPz");
    value(b.AbwicklungEloxal, n.AbwicklungEloxal, "AbwicklungEloxal");
    single(b.OptiEndAbzugGesEloxal, n.OptiEndAbzugGesEloxal, "OptiEndAbzugGesEloxal");
    single(b.NettoZuschlagVerbinden, n.NettoZuschlagVerbinden, "NettoZuschlagVerbinden");
    single(b.NettoZuschlagMaterial, n.NettoZuschlagMaterial, "NettoZuschlagMaterial");
    value(b.PBZPManuell, n.PBZPManuell, "PBZPManuell");
    single(b.HolzB, n.HolzB, "HolzB");
    single(b.HolzH, n.HolzH, "HolzH");
    value(b.ArtAusdruck, byteOf(n.ArtAusdruck), "ArtAusdruck");
    if (!SameText<10>(b.GruppeKGVerbund, n.GruppeKGVerbund))
        Mismatch(QStringLiteral("GruppeKGVerbund"));
    if (!SameText<10>(b.GruppeKGBearb, n.GruppeKGBearb)) Mismatch(QStringLiteral("GruppeKGBearb"));
    if (!SameText<10>(b.GruppeKGAufschlag, n.GruppeKGAufschlag))
        Mismatch(QStringLiteral("GruppeKGAufschlag"));
    single(b.KalkGewicht, n.KalkGewicht, "KalkGewicht");
    single(b.InternGewicht, n.InternGewicht, "InternGewicht");
    value(b.InternCADTime, n.InternCADTime, "InternCADTime");
    value(b.LaengenBestellen, n.LaengenBestellen, "LaengenBestellen");
    single(b.HolzRand, n.HolzRand, "HolzRand");
    value(b.HolzArt, byteOf(n.HolzArt), "HolzArt");
    single(b.AbwicklungKasten, n.AbwicklungKasten, "AbwicklungKasten");
    value(b.dreh, n.dreh, "dreh");
    value(b.spiegeln, n.spiegeln, "spiegeln");
    value(b.AufFluegelliste, n.AufFluegelliste, "AufFluegelliste");
    value(b.IsolierungGeschlossen, n.IsolierungGeschlossen, "IsolierungGeschlossen");
    value(b.Material, byteOf(n.Material), "Material");
    single(b.IxWert15, n.IxWert15, "IxWert15");
    single(b.IxWert20, n.IxWert20, "IxWert20");
    single(b.IxWert25, n.IxWert25, "IxWert25");
    single(b.IxWert30, n.IxWert30, "IxWert30");
    value(b.IAinPBZLageMarkieren, n.IAinPBZLageMarkieren, "IAinPBZLageMarkieren");
    single(b.UnterAnzahl, n.UnterAnzahl, "UnterAnzahl");
    single(b.IxWert35, n.IxWert35, "IxWert35");
    value(b.isPaar, n.isPaar, "isPaar");
    value(b.isUTF8, n.isUTF8, "isUTF8");
    single(b.WxWert, n.WxWert, "WxWert");
    single(b.WyWert, n.WyWert, "WyWert");
    if (!SameVcs(b.VCS, n.VCS)) Mismatch(QStringLiteral("VCS"));
    if (!SameVcs(b.VCScad, n.VCScad)) Mismatch(QStringLiteral("VCScad"));
    value(b.aa_me, byteOf(n.aa_me), "aa_me");
    value(b.ArtikelKennzeichnung, byteOf(n.ArtikelKennzeichnung), "ArtikelKennzeichnung");
    value(b.IstLeerprofil, n.IstLeerprofil, "IstLeerprofil");
    if (!SameText<16>(b.schaleM, n.schaleM)) Mismatch(QStringLiteral("schaleM"));
    // The two keys are the third and fourth of their kind, hence i + 3: element 0 is reported as
    // "Steg34 3".
    for (int i = 0; i < 2; ++i) KeyPair("Steg34", "Steg34 ", i + 3, b.steg34[i], n.steg34[i]);
    value(b.AussenImmerEloxal, n.AussenImmerEloxal, "AussenImmerEloxal");
    for (int i = 0; i < 2; ++i) value(b.SchalenAnzahl[i], n.SchalenAnzahl[i], "SchaleNAnzahl");
    value(b.SchaleMAnzahl, n.SchaleMAnzahl, "SchaleMAnzahl");
    for (int i = 0; i < 4; ++i) value(b.StegAnzahl[i], n.StegAnzahl[i], "StegAnzahl");
    value(b.Flag, n.Flag, "Flag");
    value(a.Bereiche, n.Bereiche, "Bereiche");
    value(a.HinweisInEE, n.HinweisInEE, "HinweisInEE");
    value(a.CableType, n.CableType, "CableType");
    value(a.CableNoOfWires, n.CableNoOfWires, "CableNoOfWires");
    value(a.CableShieldingType, n.CableShieldingType, "CableShieldingType");
    single(a.CableDiameter, n.CableDiameter, "CableDiameter");
    for (int i = 0; i < 2; ++i)
        single(float(a.AbwicklungAnod[i]), float(n.AbwicklungAnod[i]), "AbwicklungAnod");
    value(a.GehrungMitEinkantAussen, n.GehrungMitEinkantAussen, "GehrungMitEinkantAussen");
    if (!SamePivot(a.TechDrehpunktOben, n.TechDrehpunktOben))
        Mismatch(QStringLiteral("TechDrehpunktOben"));
    if (!SamePivot(a.TechDrehpunktUnten, n.TechDrehpunktUnten))
        Mismatch(QStringLiteral("TechDrehpunktUnten"));
    value(a.UnitOfMeasure, byteOf(n.UnitOfMeasure), "UnitOfMeasure");
}

// Builds the customer entry from the fields of the 90 record that the 110 record no longer has.
// The colours come from the caller because the record does not hold them. The entry may turn out
// empty; Convert tests that and drops it.
std::shared_ptr<TCustomerKfmEntry> TKfm90_110ConverterUpgrade::CustomerEntryOf(
    const tStKfm90& src, const std::vector<TKfmColorEntryRec>& colours) {
    auto e = std::make_shared<TCustomerKfmEntry>();
    const tStKfm71Body& b = src.b;
    e->SetKey(src.Nummer);
    e->SetInactive(b.KundenGeloescht != 0);
    e->SetOverrideDescription(b.BezNichtUpdaten != 0);
    // The description goes into the entry only when the record marks it as the customer's own;
    // otherwise the article's text stays the one that counts.
    if (b.BezNichtUpdaten) {
        // The bytes carry no sign of their encoding, only the isUTF8 mark of the record tells it,
        // so the wrong branch would garble umlauts.
        QString text = b.isUTF8 ? QString::fromUtf8(b.BezeichnungLang.Bytes())
                                : DosBytesToText(b.BezeichnungLang.View());
        // XML 1.0 allows no characters below 32 except tab, line feed and carriage return, so the
        // others are taken out before the text gets into an XML entry.
        text.removeIf([](QChar c) {
            return c.unicode() < 32 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                   c != QLatin1Char('\r');
        });
        e->SetDescription(text);
    }
    e->SetUseProfileComposite(b.ProfilNieTeilen != 0);
    e->SetProfileComposite(0);
    // One bit for each of the three bar lengths, the lowest for the first: the value 5 sets the
    // mark for lengths 1 and 3 and clears it for 2.
    for (int i = 1; i <= 3; ++i)
        e->SetIgnoreBarLength(i, (b.StablaengeNichtVerw & (1 << (i - 1))) != 0);
    e->SetIgnoreInOffer(b.NichtImAngebot != 0);
    e->SetProductGroup(DosBytesToText(b.Produktgruppe.View()));
    e->SetPriceType(b.PreisArt);
    e->SetReactivated(src.Reactivated != 0);
    e->SetProcessingSite(b.VerarbeitungsOrt);
    e->SetIgnoreFoil(b.IgnoreFolierung != 0);
    e->SetPBZSawing(b.PBZ_Sawing);
    e->SetPBZMachining(b.PBZ_Machining);
    for (const TKfmColorEntryRec& r : colours) {
        // Colours without the customer stock mark belong to the article alone and leave no trace
        // in the customer entry.
        if (!(r.options & kCustomerStockOption)) continue;
        auto c = std::make_unique<TCustomerKfmColorEntry>();
        c->ColorKey = r.key.Bytes();
        c->Color = r.color;
        c->FromAmountId = r.fromAmountId;
        c->ProfileComposite = r.verbundKennzeichnung;
        c->SetIsStockItem(true);
        e->ColorEntries().push_back(std::move(c));
    }
    return e;
}

// Empties what Convert gathers, so that a converter used again does not count the lengths or merge
// the entries of an earlier run.
void TKfm90_110ConverterUpgrade::ConvertStart(const tStOldFormat&, const tStOldFormat&, void*) {
    fCustomerEntries.clear();
    fDefaultRestlaengeInMMDict.clear();
    fNumberToLengthDict.clear();
    fDeviations.clear();
    fDefault = 0;
}

// Copies and checks one record and gathers two things for ConvertEnd: the residual lengths with
// their frequency, and the customer entries. Nothing is written to the customer file here, since
// the default length is known only after the last record.
void TKfm90_110ConverterUpgrade::Convert(const tStOldFormat&, const tStOldFormat&, const void* Alt,
                                         void* Neu, void*, int32_t) {
    tStKfm90 src;
    std::memcpy(static_cast<void*>(&src), Alt, sizeof src);
    tStKfm dst;
    Copy90To110(src, dst);
    const uint8_t kind = src.b.Teilart;
    const float rest = src.b.opti.restlaenge;
    // Only these kinds have their residual length counted; for others the value is dropped without
    // a trace.
    const bool lengthKind =
        kind == 1 || kind == 2 || kind == 3 || kind == 22 || kind == 28 || kind == 29 || kind == 31;
    // Lengths this close to zero count as not set.
    if (lengthKind && std::fabs(rest) >= 1e-5f) {
        // Whole hundredths make an exact key for counting, which a float would not be: 12.5
        // becomes 1250. A length under 0.01 becomes 0 and is left out by the test for hundredths >
        // 0.
        const double hundredths = std::trunc(double(rest) * 100.0);
        const QByteArray supplier = SupplierKeyOfNumber(TShortString(src.Nummer.View())).Bytes();
        // A negative length means nothing and counts as none.
        if (hundredths > 0 && fSupplierExists && fSupplierExists(supplier)) {
            const uint32_t length = uint32_t(hundredths);
            // Two views of the same length: how often it occurs, from which ConvertEnd takes the
            // default, and which number has it, from which it takes the deviations.
            ++fDefaultRestlaengeInMMDict[length];
            fNumberToLengthDict.insert(src.Nummer.Bytes(), length);
        }
    }
    // Stands before the write to Neu, so a record that fails the check is not handed on.
    CheckConvertedRecs(src, dst);
    // Articles whose supplier is unknown get no customer entry, and without a customer file or a
    // supplier test none are gathered at all.
    if (fCustomers && fSupplierExists &&
        fSupplierExists(SupplierKeyOfNumber(TShortString(src.Nummer.View())).Bytes())) {
        // The colour callback is given the converted record, not the old one; without a callback
        // the entry is built with no colours.
        std::shared_ptr<TCustomerKfmEntry> e =
            CustomerEntryOf(src, fColoursOf ? fColoursOf(dst) : std::vector<TKfmColorEntryRec>());
        if (!e->IsEmpty()) fCustomerEntries.push_back(std::move(e));
    }
    std::memcpy(Neu, &dst, sizeof dst);
}

// Makes the most frequent residual length the general default and stores only the differing ones
// per article. With 10.00 for three articles and 12.00 for one, the default is 1000 hundredths and
// a single customer entry gets 12.00.
void TKfm90_110ConverterUpgrade::ConvertEnd(const tStOldFormat&, const tStOldFormat&, void*) {
    uint32_t best = 0, bestCount = 0;
    for (auto it = fDefaultRestlaengeInMMDict.constBegin();
         it != fDefaultRestlaengeInMMDict.constEnd(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    // Counted lengths are at least 1, so best is 0 only when none were counted; the default is
    // then 100000 hundredths, which is 1000.
    fDefault = best == 0 ? 100000 : best;
    fDeviations.clear();
    for (auto it = fNumberToLengthDict.constBegin(); it != fNumberToLengthDict.constEnd(); ++it)
        if (it.value() != fDefault) fDeviations.insert(it.key(), it.value());
    fDefaultRestlaengeInMMDict.clear();
    fNumberToLengthDict.clear();
    // Stored before the return below, so the default is set even when there is no customer file to
    // write.
    if (TTechvorGlbXML* glb = GetTechvorGlbXML())
        glb->ausdrucke.DefaultResidualLength.store(float(fDefault) / 100.0f);
    if (!fCustomers) return;
    // The customer's file as it was stays beside it; the new entries are merged in.
    const QString file = fCustomers->GetFilename();
    // Copied before the file is created or opened for writing; a file that does not exist yet gets
    // no copy.
    if (const QFileInfo fi(file); fi.exists())
        CopyFileNet(file,
                    fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".BK1"));
    fCustomers->createIfNotExists();
    fCustomers->OpenRw();
    try {
        fCustomers->FilterAllEntries();
        // What the customer file already holds wins over the old record. This also means that a
        // repeated conversion adds no second entry for a number that is already there.
        for (const auto& e : fCustomerEntries)
            if (!fCustomers->FindEnt(e->GetPrimary(), false)) fCustomers->SortInEnt(e);
        // Runs after the entries above are in, so an article that has both customer settings and a
        // differing length gets one entry with both.
        for (auto it = fDeviations.constBegin(); it != fDeviations.constEnd(); ++it) {
            auto fresh = std::make_shared<TCustomerKfmEntry>();
            fresh->SetKey(tStKey(it.key()));
            const IStammXmlEntryPtr stored = fCustomers->FindEnt(fresh->GetPrimary(), false);
            // An entry found under this key but of another class gives null and is passed over,
            // not overwritten.
            auto* entry = stored ? dynamic_cast<TCustomerKfmEntry*>(stored.get()) : fresh.get();
            if (!entry) continue;
            entry->SetOverrideUsableResidualLength(true);
            // Back from hundredths to the unit of the record: 1200 becomes 12.
            entry->SetUsableResidualLength(float(it.value()) / 100.0f);
            if (stored)
                fCustomers->WriteEnt(fCustomers->GetLastEnt(), stored);
            else
                fCustomers->SortInEnt(fresh);
        }
        fCustomers->Sort();
    } catch (...) {
        // The file must not stay open when the error goes up to the caller, and the entries
        // gathered for this run are given up with it.
        fCustomers->Close();
        fCustomerEntries.clear();
        throw;
    }
    fCustomers->Close();
    fCustomerEntries.clear();
}

// The way back to 732 bytes, record by record and with no state to gather. The check takes the new
// record first, because CheckConvertedRecs expects the 90 layout there whichever way the copy
// went.
void TKfm110_90ConverterDownGrade::Convert(const tStOldFormat&, const tStOldFormat&,
                                           const void* Alt, void* Neu, void*, int32_t) {
    tStKfm src;
    std::memcpy(static_cast<void*>(&src), Alt, kKfm110Size);
    tStKfm90 dst;
    Copy110To90(src, dst);
    CheckConvertedRecs(dst, src);
    std::memcpy(Neu, &dst, sizeof dst);
}

// Chooses by the record sizes alone. The callbacks are moved into the converter, which is harmless
// to the later branches because a branch that moves also returns.
std::unique_ptr<IStammfileConverter> KfmConverterFor(
    const tStOldFormat& AltF, const tStOldFormat& NeuF, TFindStammEntryFunc find,
    TKfm90_110ConverterUpgrade::TSupplierExists supplierExists, TCustomerKfmXMLFile* customers,
    TKfm90_110ConverterUpgrade::TColourEntriesOf colours) {
    // Tested first and without regard to the target, so any step that starts from 1307 bytes gets
    // the converter that cuts the gap out.
    if (AltF.rsize == kKfm71Size) return std::make_unique<TKfm71_80Converter>(std::move(find));
    // Takes any smaller source; the converter reads the first 707 bytes of the record and refills
    // the gap through find.
    if (NeuF.rsize == kKfm71Size && AltF.rsize < kKfm71Size)
        return std::make_unique<TKfm80_71Converter>(std::move(find));
    // Only up: the 732-byte records also go down to 707 bytes, by the plain copy.
    if (AltF.rsize == kKfm90Size && NeuF.rsize == kKfm110Size)
        return std::make_unique<TKfm90_110ConverterUpgrade>(std::move(supplierExists), customers,
                                                            std::move(colours));
    // Unlike the upgrade, this way needs neither suppliers nor customer data, as it does not bring
    // the customer settings back into the record.
    if (AltF.rsize == kKfm110Size && NeuF.rsize == kKfm90Size)
        return std::make_unique<TKfm110_90ConverterDownGrade>(std::move(find));
    // A pair with no converter here, 732 to 707 among them, gives null, so the caller has to allow
    // for it.
    return nullptr;
}
