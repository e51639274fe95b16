/*
 * Turns each old fixed-layout supplier record into a supplier object and such an object back into
 * a record, and runs both directions over whole files. The two record functions are static and
 * hold no state; the two file functions own the old-file objects for the length of a run and offer
 * each converted supplier to the optional handler before storing it. Colours, sub-colours and
 * two-colour combinations shift their numbers by 100 on the way. The downgrade reads all suppliers
 * twice: a dry run that only looks for values out of range, then the writing run into temporary
 * files that are renamed at the end.
 */
#include "masterdata/suppliers/st_main.suppliers.converter.h"

#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/winlog.h"
#include "masterdata/core/StammXmlBaseFile.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

// These bounds must match the lengths of the record's arrays, which are walked by plain index. The
// two combination arrays together give 1200 + 500 = 1700 places.
constexpr int kCombis1 = 1200;
constexpr int kCombis2 = 500;
constexpr int kVariables = 20;
constexpr int kConnections = 10;

// Old texts are decoded from the DOS character set and lose their control characters, so the bytes
// "M", 0x81, "ller", 0x07 become "Müller".
QString Dos(QByteArrayView v) { return RemoveControlChars(DosShortStringToText(v)); }
template <int N>
QString Dos(const ShortString<N>& s) {
    return Dos(s.View());
}
// The limit counts bytes of the UTF-8 form, not characters: a text of 16 umlauts needs 32 bytes
// and does not fit a 16-byte field. Longer text is cut without an error.
template <int N>
void PutUtf8(ShortString<N>& field, const QString& text, int maxBytes = N) {
    field = QByteArrayView(Utf8Cut(text, maxBytes));
}
// For values that are already bytes and need no encoding. The minimum is needed because first()
// must not be asked for more bytes than the view has; whatever exceeds maxBytes is dropped
// silently.
template <int N>
void PutBytes(ShortString<N>& field, QByteArrayView bytes, int maxBytes = N) {
    field = bytes.first(std::min<qsizetype>(bytes.size(), maxBytes));
}

// Both bounds are allowed values. The exception leaves a record that is being filled half done, so
// callers must not store it afterwards.
void CheckIndex(int32_t index, int32_t low, int32_t high, const char* what) {
    if (index < low || index > high)
        throw ERangeError(QStringLiteral("%1 %2 outside %3 to %4")
                              .arg(QLatin1String(what))
                              .arg(index)
                              .arg(low)
                              .arg(high));
}

// Walks every colour place of the record, but numbers the new colour by the colnr stored in the
// place, not by the place itself. Sub-colours are fetched by the record's untrimmed key and that
// same old number; with subcols nil the colours simply come without them.
void ColorsFromRecord(const tStHersteller& r, TSupplier& s, tFileHerstellerSubcols* subcols) {
    for (int32_t nr = 1; nr <= kHerstellerColorCount; ++nr) {
        const tHerstCol old = GetHerstCol(r, nr);
        // An empty description marks an unused place, so a colour that has only a short
        // description is passed over as well.
        if (old.bez.IsEmpty()) continue;
        auto c = std::make_shared<TSupplierColor>();
        c->SetSupplierKey(r.HKey);
        // Old number 5 becomes 105 and 333 becomes 433; ColorsToRecord subtracts the same 100.
        c->SetColorNumber(old.colnr + 100);
        c->SetShortDescription(Dos(old.bezkurz));
        c->SetDescription(Dos(old.bez));
        c->SetColorType(old.typ);
        c->SetCodeS(old.codeS);
        c->SetCodeI(old.codei);
        c->SetCodeI2(old.codei2);
        c->SetCodeA(old.codea);
        c->SetExtension(RemoveControlChars(StoredShortStringToText(old.ext)));
        c->SetRGB(old.colrgb);
        c->SetRGBValid(old.colrgbvalid);
        c->SetPriceType(old.preistyp);
        c->SetValidPriceVariants(old.preisvars);
        c->SetPrices(old.preise);
        if (subcols)
            for (const TStHerstellerSubCol& e :
                 subcols->GetSubColorListByMainColor(r.HKey, old.colnr)) {
                auto sc = std::make_shared<TSupplierSubColor>();
                sc->SetColor(e.o);
                sc->SetRgbValue(e.rgb);
                sc->SetIsRGBValueValid(e.rgbvalid != 0);
                c->GetSubColorList().Add(sc);
            }
        s.GetColors().SetColor(c->GetColorNumber(), c);
    }
}

// Reverse of ColorsFromRecord. It files sub-colours under r.HKey, so the key has to be in the
// record before this is called. Only the list of left-out colours depends on dropped; with nil
// they are skipped without a trace.
void ColorsToRecord(ISupplier& s, tStHersteller& r, tFileHerstellerSubcols* subcols,
                    QStringList* dropped) {
    for (const auto& [nr, c] : s.GetColors().Items()) {
        // Colour 101 gives 1 and is left out, 102 gives 2 and is the first one written; the last
        // one written is kHerstellerColorCount + 100.
        const int32_t old = nr - 100;
        // Only the old numbers the record has places for.
        if (old < 2 || old > kHerstellerColorCount) {
            if (dropped)
                dropped->append(
                    QStringLiteral("Supplier %1: colour %2 not written, the old supplier file "
                                   "holds colours %3 to %4 only")
                        .arg(Dos(s.GetKey().View()))
                        .arg(nr)
                        .arg(102)
                        .arg(kHerstellerColorCount + 100));
            continue;
        }
        tHerstCol h;
        // Clears the padding and the unused tail of each string field too, so equal colours give
        // equal bytes in the file.
        std::memset(static_cast<void*>(&h), 0, sizeof h);
        h.colnr = old;
        PutUtf8(h.bezkurz, c->GetShortDescription(), 30);
        PutUtf8(h.bez, c->GetDescription(), 30);
        h.typ = c->GetColorType();
        h.codeS = c->GetCodeS();
        h.codei = c->GetCodeI();
        h.codei2 = c->GetCodeI2();
        h.codea = c->GetCodeA();
        PutUtf8(h.ext, c->GetExtension(), 15);
        h.colrgb = c->GetRGB();
        h.colrgbvalid = c->GetRGBValid();
        h.preistyp = c->GetPriceType();
        h.preisvars = c->GetValidPriceVariants();
        h.preise = c->GetPrices();
        if (subcols && c->HasSubColors()) {
            // The sub-colour file is opened and closed once for each colour that has sub-colours,
            // so the caller must have created it and must not hold it open.
            subcols->OpenRW();
            for (const ISupplierSubColorPtr& sc : c->GetSubColorList()) {
                TStHerstellerSubCol e{};
                e.o = sc->GetColor();
                e.rgb = sc->GetRgbValue();
                e.rgbvalid = sc->GetIsRGBValueValid();
                subcols->AddSubColor(e, r.HKey);
            }
            subcols->Close();
        }
        SetHerstCol(r, old, h);
    }
}

}  // namespace

// Builds a new supplier from the record alone; the record is not changed and nothing is stored
// here. Empty places for colours, variables, connections and combinations are left out, while
// price variants are always created in full number.
ISupplierPtr TSupplierConverter::SupplierFromRecord(const tStHersteller& r,
                                                    tFileHerstellerSubcols* subcols) {
    auto s = std::make_shared<TSupplier>();
    // Short keys are padded with blanks in the record; "D1 " becomes "D1", the form under which
    // the supplier is looked up.
    s->SetKey(r.HKey.View().toByteArray().trimmed());
    s->SetShortName(Dos(r.KurzName));
    s->SetDescription(Dos(r.Bezeichnung));
    s->SetVersion(r.StmVer);
    s->SetExpirationDate(r.Ablauf);
    // The field's first byte is its stored length. It is read raw because a damaged record can
    // hold more than the three characters of a currency there; such a currency, and that of the
    // independent supplier, stays unset.
    if (!IsIndependentSupplierKey(r.HKey) && r.Waehr.View().size() <= 3 &&
        reinterpret_cast<const uint8_t*>(&r.Waehr)[0] <= 3)
        s->SetCurrency(RemoveControlCharsShort(TShortString(r.Waehr.View())).View());
    // One old flag feeds two properties. On the way back only the standalone one is read, so a
    // custom supplier that is not standalone does not set the flag.
    s->SetIsStandalone(r.IstZusatz != 0);
    s->SetIsCustomSupplier(r.IstZusatz != 0);
    s->SetCadPath(r.cadpath.View());
    s->SetHasAlternativeArticles(r.Alternativ != 0);
    s->SetNameInKKP(Dos(r.HerstKKP));
    s->SetDistributorId(r.Lieferant);
    s->SetMainLanguage(r.MainLanguage);
    s->SetNeedsHigherVersion(r.needhigherversion != 0);
    s->SetDualColorDisplayOrder(tZweiFarbReihenfolge(r.zweifarbreihenfolge));
    s->SetProductId(r.productid);
    s->SetStdClampOrientationsValid(r.GrundspannlagenGueltig != 0);
    s->SetIsUTF8(r.IsUTF8 != 0);
    s->SetVCSRec(r.VCS);
    s->SetOnlyUseSupplierColors(r.NurHerstellerfarben != 0);
    s->SetShowDefaultHardwareColors(r.StdBeschlFarbenAnzeigen != 0);
    s->SetColorKey(r.Farbschluessel.View());
    s->SetDontUseHalfShells(r.KeineHalbschalen != 0);
    s->SetIsHardwareSupplier(r.IstBeschlaghersteller != 0);
    s->SetIsGlassSupplier(r.IstGlashersteller != 0);
    s->SetUseFixedHardwareColorList(r.UseFixedHardwareColorList != 0);
    s->SetDateUntilProductIDIsValid(r.DateProductIDValid);
    s->SetEliminateLeadingZero(r.EliminateLeadingZeroVIJ != 0);
    s->SetIsHidden(r.NichtAnzeigen != 0);
    s->SetOnlyUseDoorHardwareAsTechnicalLike(r.TuerbeschNurAlsTechnischWie != 0);
    s->SetShowOrderNumberWithColorName(r.BestellnummerMitFarbbez != 0);
    s->SetCurrentPriceVariant(r.preisvar);
    s->SetCurrentPriceVariantName(QString::fromLatin1(r.PreisVarBez.View()));

    ColorsFromRecord(r, *s, subcols);
    // All variants from 0 to 30 get an entry, even when the record holds only zeros for them. The
    // old record has no free-profile-colours value for variant 0, which therefore keeps the
    // default of its data object.
    for (int32_t v = 0; v <= kHerstellerLastPriceVariant; ++v) {
        auto d = std::make_unique<TSupplierVariantData>();
        d->fVersion = GetHerstPreisVer(r, v);
        d->fPriceLevel = GetHerstPreisstand(r, v);
        d->fDiscountGroupCategory = r.GruppPreisklassen[v];
        if (v > 0) d->fFreeProfileColorsAvailable = GetFreieProfilfarbenVerfuegbar(r, v);
        s->SetVariantData(v, std::move(d));
    }
    // Connections count from 1 in the supplier and from 0 in the record. One is skipped only when
    // both of its names are empty; a corner name alone still creates the entry, with an empty T
    // name.
    for (int32_t i = 1; i <= kConnections; ++i) {
        const auto& corner = r.EckverbVars[i - 1];
        const auto& tee = r.TVerbVars[i - 1];
        if (corner.IsEmpty() && tee.IsEmpty()) continue;
        s->GetConnections().SetCornerConnection(i, corner.View());
        s->GetConnections().SetTConnection(i, tee.View());
    }
    for (int32_t i = 1; i <= kVariables; ++i)
        if (const QString v = Dos(r.Herstellervariablen[i - 1]); !v.isEmpty())
            s->GetVariables().SetVariable(i, v);
    // An inside colour of 0 marks an unused place. Skipping it closes gaps, so a combination
    // behind a gap moves forward when the supplier is written back. The stored values {5, 6, 7}
    // become 105, 106 and 107.
    auto addCombis = [&](const tZweiFarbKombi* k, int n) {
        for (int i = 0; i < n; ++i) {
            if (k[i].innen == 0) continue;
            auto c = std::make_shared<TDualColorCombination>();
            c->SetColorTypeInside(k[i].innen + 100);
            c->SetColorTypeOutside(k[i].aussen + 100);
            c->SetTargetColorType(k[i].ziel + 100);
            s->GetDualColorCombinations().Add(c);
        }
    };
    addCombis(r.zweifarbkombis, kCombis1);
    addCombis(r.zweifarbkombis2, kCombis2);
    return s;
}

// Fills a record that the caller may reuse for the next supplier. Range errors can be raised after
// ColorsToRecord has already added sub-colours to the file, which is why a caller that writes
// files should first run this with subcols nil, as ConvertXmlToStammFile does.
void TSupplierConverter::RecordFromSupplier(ISupplier& s, tStHersteller& r,
                                            tFileHerstellerSubcols* subcols,
                                            QStringList* droppedColors) {
    // Nothing of the previous supplier may stay behind in a reused record, and places not filled
    // below must read as empty: 0 or a string of length 0.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.HKey = s.GetKey().View();
    PutUtf8(r.KurzName, s.GetShortName(), 16);
    PutUtf8(r.Bezeichnung, s.GetDescription(), 26);
    r.StmVer = s.GetVersion();
    r.Ablauf = s.GetExpirationDate();
    r.Waehr = s.GetCurrency().View();
    r.IstZusatz = s.GetIsStandalone();
    PutBytes(r.cadpath, s.GetCadPath().View(), 200);
    r.Alternativ = s.GetHasAlternativeArticles();
    PutUtf8(r.HerstKKP, s.GetNameInKKP(), 60);
    r.Lieferant = s.GetDistributorId();
    r.MainLanguage = s.GetMainLanguage();
    r.needhigherversion = s.GetNeedsHigherVersion();
    r.zweifarbreihenfolge = uint8_t(s.GetDualColorDisplayOrder());
    r.productid = s.GetProductId();
    r.GrundspannlagenGueltig = s.GetStdClampOrientationsValid();
    r.IsUTF8 = s.GetIsUTF8();
    // The version-control record is reachable only through the implementing class, not through the
    // interface. Another implementation, or a supplier without such a record, leaves the zeros.
    if (auto* entry = dynamic_cast<TSupplier*>(&s)) {
        tVCSRec vcs{};
        if (entry->GetVCSRec(vcs)) r.VCS = vcs;
    }
    r.NurHerstellerfarben = s.GetOnlyUseSupplierColors();
    r.StdBeschlFarbenAnzeigen = s.GetShowDefaultHardwareColors();
    PutBytes(r.Farbschluessel, s.GetColorKey().View(), 20);
    r.KeineHalbschalen = s.GetDontUseHalfShells();
    r.IstBeschlaghersteller = s.GetIsHardwareSupplier();
    r.IstGlashersteller = s.GetIsGlassSupplier();
    r.UseFixedHardwareColorList = s.GetUseFixedHardwareColorList();
    r.DateProductIDValid = s.GetDateUntilProductIDIsValid();
    r.EliminateLeadingZeroVIJ = s.GetEliminateLeadingZero();
    r.NichtAnzeigen = s.GetIsHidden();
    r.TuerbeschNurAlsTechnischWie = s.GetOnlyUseDoorHardwareAsTechnicalLike();
    r.BestellnummerMitFarbbez = s.GetShowOrderNumberWithColorName();
    // The record keeps this number in one byte; without the check 256 would be stored as 0 and
    // select another variant.
    CheckIndex(s.GetCurrentPriceVariant(), 0, 255, "current price variant");
    r.preisvar = uint8_t(s.GetCurrentPriceVariant());
    PutBytes(r.PreisVarBez, s.GetCurrentPriceVariantName().toLatin1(), 5);

    ColorsToRecord(s, r, subcols, droppedColors);
    for (const auto& [v, d] : s.GetVariantDataDict().Items()) {
        // Variants beyond 30 are left out silently, unlike variables and connections, whose bad
        // index raises an error.
        if (v < 0 || v > kHerstellerLastPriceVariant || !d) continue;
        SetHerstPreisVer(r, v, d->fVersion);
        SetHerstPreisstand(r, v, d->fPriceLevel);
        // The target is a 16-bit field: 40000 would wrap to a negative category.
        CheckIndex(d->fDiscountGroupCategory, INT16_MIN, INT16_MAX, "discount group category");
        r.GruppPreisklassen[v] = int16_t(d->fDiscountGroupCategory);
        if (v > 0) SetFreieProfilfarbenVerfuegbar(r, v, d->fFreeProfileColorsAvailable);
    }
    const TDualColorCombinationList& combis = s.GetDualColorCombinations();
    // Index 1199 fills the last place of the first array, 1200 the first place of the second. From
    // index 1700 on, combinations are dropped without a message.
    for (int i = 0; i < combis.Count() && i < kCombis1 + kCombis2; ++i) {
        tZweiFarbKombi& k = i < kCombis1 ? r.zweifarbkombis[i] : r.zweifarbkombis2[i - kCombis1];
        k.innen = uint8_t(combis[i]->GetColorTypeInside() - 100);
        k.aussen = uint8_t(combis[i]->GetColorTypeOutside() - 100);
        k.ziel = uint8_t(combis[i]->GetTargetColorType() - 100);
    }
    for (const auto& [i, text] : s.GetVariables().Items()) {
        CheckIndex(i, 1, kVariables, "variable");
        PutUtf8(r.Herstellervariablen[i - 1], text, 25);
    }
    for (const auto& [i, d] : s.GetConnections().Items()) {
        CheckIndex(i, 1, kConnections, "connection");
        if (!d) continue;
        PutBytes(r.EckverbVars[i - 1], d->GetCornerConnection().View(), 25);
        PutBytes(r.TVerbVars[i - 1], d->GetTConnection().View(), 25);
    }
}

bool TSupplierConverter::ApplyPreviousUpgrades(const QString& folder) {
    // The existence question is not a plain look at the disk: asking it is what starts the older
    // upgrade, so the answer is valid only after that has run.
    return tFileHersteller(folder).Exist();
}

// The old-file objects are members only while the loop runs, for the handler's use, and are
// released before the new file is closed. The folder's files are just read here.
bool TSupplierConverter::ConvertStammFileToXml(TStammXmlBaseFile& file, const QString& folder) {
    file.CreateFile();
    fFileHersteller = std::make_unique<tFileHersteller>(folder);
    fFileHerstellerSubCols = std::make_unique<tFileHerstellerSubcols>(folder);
    // A folder without the sub-colour file still converts, only without sub-colours. The handler
    // gets the file object in either case.
    tFileHerstellerSubcols* subcols =
        fFileHerstellerSubCols->Exist() ? fFileHerstellerSubCols.get() : nullptr;
    auto record = std::make_unique<tStHersteller>();
    const int32_t n = fFileHersteller->GetSize();
    for (int32_t i = 1; i <= n; ++i) {
        // Entries count from 1 in the old file as well as in the supplier file.
        fFileHersteller->ReadEnt(i, *record);
        ISupplierPtr s = SupplierFromRecord(*record, subcols);
        bool stop = false;
        if (fOnSupplierConverted)
            fOnSupplierConverted(*record, s, *fFileHersteller, *fFileHerstellerSubCols, stop);
        // Checked before the supplier is stored: the one for which the handler sets stop is left
        // out together with all that follow, and the result is still true.
        if (stop) break;
        file.SortInEnt(std::dynamic_pointer_cast<IStammXmlEntry>(s));
    }
    fFileHerstellerSubCols.reset();
    fFileHersteller.reset();
    file.Close();
    return true;
}

// Reads the suppliers from file and leaves that file as it is; setting it aside is not done here.
bool TSupplierConverter::ConvertXmlToStammFile(TStammXmlBaseFile& file) {
    if (!FileExistsEx(file.GetFilename())) return false;
    const QString folder = file.GetPath();
    auto record = std::make_unique<tStHersteller>();
    const int32_t n = file.GetSize();
    // A value out of range ends the downgrade before any old file is touched.
    for (int32_t i = 1; i <= n; ++i)
        if (const ISupplierPtr s = std::dynamic_pointer_cast<ISupplier>(file.ReadEnt(i)))
            RecordFromSupplier(*s, *record, nullptr);
    // Both old files are written under temporary names and take their own only when whole,
    // the supplier file last: an old program never finds a half-written one.
    fFileHersteller = std::make_unique<tFileHersteller>(folder);
    fFileHerstellerSubCols = std::make_unique<tFileHerstellerSubcols>(folder);
    // The final names have to be taken before SetTempForConvert, because afterwards GetFileName
    // gives the temporary ones.
    const QString herst = fFileHersteller->GetFileName();
    const QString subcols = fFileHerstellerSubCols->GetFileName();
    fFileHersteller->SetTempForConvert();
    fFileHerstellerSubCols->SetTempForConvert();
    // The list covers the last run only. The dry run above passes no list, so a colour is not
    // named twice.
    fDroppedColors.clear();
    const QString herstTemp = fFileHersteller->GetFileName();
    const QString subcolsTemp = fFileHerstellerSubCols->GetFileName();
    try {
        fFileHersteller->CreateFile();
        fFileHerstellerSubCols->CreateFile();
        // Closed again at once because ColorsToRecord opens this file itself for each colour; the
        // supplier file, in contrast, stays open for the whole loop.
        fFileHerstellerSubCols->Close();
        fFileHersteller->OpenRW();
        for (int32_t i = 1; i <= n; ++i) {
            const ISupplierPtr s = std::dynamic_pointer_cast<ISupplier>(file.ReadEnt(i));
            if (!s) continue;
            RecordFromSupplier(*s, *record, fFileHerstellerSubCols.get(), &fDroppedColors);
            bool stop = false;
            if (fOnSupplierConverted)
                fOnSupplierConverted(*record, s, *fFileHersteller, *fFileHerstellerSubCols, stop);
            // Stopping ends the loop but not the downgrade: the suppliers added so far are still
            // put in place under the final names.
            if (stop) break;
            fFileHersteller->AddEnt(record.get());
        }
        // Closing the write session puts the data on the disk.
        fFileHersteller->Close();
        // Both objects are released first so that they no longer hold the temporary files when
        // these are renamed.
        fFileHerstellerSubCols.reset();
        fFileHersteller.reset();
        RenameFileNet(subcolsTemp, subcols, true);
        RenameFileNet(herstTemp, herst, true);
        // Logged only after both renames, so a downgrade that fails reports no left-out colours in
        // the log.
        for (const QString& line : fDroppedColors) SendLogLine(line, 1);
    } catch (...) {
        // The same order as on success: release the files, then erase them. The exception goes on
        // to the caller, who thereby learns that the downgrade did not finish.
        fFileHerstellerSubCols.reset();
        fFileHersteller.reset();
        EraseFileIfExists(herstTemp);
        EraseFileIfExists(subcolsTemp);
        throw;
    }
    return true;
}

// Each call works with a converter of its own, so no handler is set and no state passes between
// calls. The list of dropped colours goes with that converter; through this path the colours are
// named in the log only.
TSupplierFileConversion SupplierConverterHooks() {
    TSupplierFileConversion c;
    c.ApplyPreviousUpgrades = &TSupplierConverter::ApplyPreviousUpgrades;
    c.ConvertStammFileToXml = [](TStammXmlBaseFile& file, const QString& folder) {
        return TSupplierConverter().ConvertStammFileToXml(file, folder);
    };
    c.ConvertXmlToStammFile = [](TStammXmlBaseFile& file) {
        return TSupplierConverter().ConvertXmlToStammFile(file);
    };
    return c;
}
