/*
 * Converts the colours of a tStKfm71 article between a list of 100 and the 600-byte area cols,
 * which holds either ten fixed slots or a stream of entries of varying length. PackColours picks
 * the form and writes it, and UnpackColours reads either form back; the two must agree on field
 * order, flags and the rule for numbers left out. Both ask a TOldSupplierColourExt about supplier
 * colours, so a stream has to be read with the supplier data it was written with. tStPackedKfm
 * keeps a record beside its unpacked list and packs again only after a change.
 */
#include "masterdata/articles/st_main.oldTypes.h"

#include <cmath>
#include <cstring>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"

TOldSupplierColourExt DefaultOldSupplierColourExt;

// True means the supplier was found, even if the extension is empty. Callers take false as an
// unknown supplier, not as a colour without an extension.
TOldSupplierColourExt OldSupplierColourExtOf(tFileHersteller& file) {
    return [&file](const QByteArray& supplierKey, int colourNumber, QByteArray& ext) {
        const tStHersteller* h = file.FindEntBuf(QString::fromLatin1(supplierKey), false);
        if (!h) return false;
        ext = GetHerstCol(*h, colourNumber).ext.Bytes();
        return true;
    };
}

TOldSupplierColourExt OldSupplierColourExtOf(TSupplierXMLFile& file) {
    return [&file](const QByteArray& supplierKey, int colourNumber, QByteArray& ext) {
        const ISupplierPtr s = file.GetSupplier(tStHerstKey(supplierKey), false);
        if (!s) return false;
        const ISupplierColorPtr c = s->GetColors().GetColor(colourNumber + 100);
        ext = c ? c->GetExtension().toUtf8() : QByteArray();
        return true;
    };
}

namespace {

constexpr float kEps = 1e-5f;
bool NearZero(float v) { return std::fabs(v) < kEps; }

// Flag bits of a stream entry. The optional fields follow the price in the order packing unit,
// minimum, key, number, class, which is not the bit order. kfNoStock is itself the value,
// kfRelative only says what the number text is joined to, and kfClassAsBefore has no text.
enum : uint8_t {
    kfKey = 0x01,
    kfNumber = 0x02,
    kfRelative = 0x04,
    kfClass = 0x08,
    kfNoStock = 0x10,
    kfPackingUnit = 0x20,
    kfMinimum = 0x40,
    kfClassAsBefore = 0x80
};
// Tags that replace a one-byte kind: 98 precedes a one-byte kind and options, 99 a two-byte kind
// (high byte first) and options, 100 a two-byte kind alone.
enum : uint8_t { kHeadB = 98, kHeadC = 99, kHeadD = 100 };

// Below 10000 a supplier colour's kind is its number plus 100, so kind 105 asks for colour 5; from
// 10000 on the kind is passed unchanged.
int ColourNumberOfKind(int kind) { return kind < 10000 ? kind - 100 : kind; }

QByteArray SupplierKey(const tStKfm71& k) {
    return SupplierKeyOfNumber(TShortString(k.Nummer.View())).Bytes();
}

// The number part of a stored text: characters 4 on, trimmed, with the supplier's rules.
QByteArray WithoutSupplierKey(QByteArrayView text) {
    return StripSupplierKeyAnsi(TShortString(text), true, true).Bytes();
}

// Tells whether a class must be stored: it has text after the four characters of the supplier part
// and differs from the article's. Other classes are left out of the stream and read back empty.
bool PackedKeyLonger(const tStKey& cls, const tStKfm71& k) {
    return cls.Length() > 4 && !(cls == k.b.PreisKlasse);
}

bool PackingUnitWritten(const TColTyp100& c, const tStKfm71& k) {
    return std::fabs(c.ve - k.b.GrundVE) >= kEps && !NearZero(c.ve);
}

// Appends to the area and checks the space before each field. A field that does not fit is not
// begun, but the earlier fields of its entry are already written, so the caller has to give up the
// stream.
class Writer {
public:
    explicit Writer(uint8_t* area) : fArea(area) {}
    bool Byte(uint8_t b) {
        if (fPos + 1 > kColsAreaSize) return false;
        fArea[fPos++] = b;
        return true;
    }
    bool Float(float f) {
        if (fPos + 4 > kColsAreaSize) return false;
        std::memcpy(fArea + fPos, &f, 4);
        fPos += 4;
        return true;
    }
    bool Text(QByteArrayView s) {
        const int n = int(std::min<qsizetype>(s.size(), 255));
        if (fPos + 1 + n > kColsAreaSize) return false;
        fArea[fPos++] = uint8_t(n);
        if (n > 0) std::memcpy(fArea + fPos, s.data(), size_t(n));  // an empty view may be null
        fPos += n;
        return true;
    }
    int Pos() const { return fPos; }
    int Left() const { return kColsAreaSize - fPos; }
    uint8_t& At(int i) { return fArea[i]; }

private:
    uint8_t* fArea;
    int fPos = 0;
};

// Counterpart of Writer: a damaged length gives false instead of a read past the area. Peek does
// not check and needs Left() above 0.
class Reader {
public:
    explicit Reader(const uint8_t* area) : fArea(area) {}
    bool Byte(uint8_t& b) {
        if (fPos + 1 > kColsAreaSize) return false;
        b = fArea[fPos++];
        return true;
    }
    bool Float(float& f) {
        if (fPos + 4 > kColsAreaSize) return false;
        std::memcpy(&f, fArea + fPos, 4);
        fPos += 4;
        return true;
    }
    bool Text(QByteArray& s, int maxLength) {
        uint8_t n;
        if (!Byte(n) || n > maxLength || fPos + n > kColsAreaSize) return false;
        s = QByteArray(reinterpret_cast<const char*>(fArea + fPos), n);
        fPos += n;
        return true;
    }
    int Left() const { return kColsAreaSize - fPos; }
    uint8_t Peek() const { return fArea[fPos]; }

private:
    const uint8_t* fArea;
    int fPos = 0;
};

// A slot has no field for customer stock or for a price class of the colour's own, and there is no
// eleventh slot, so any of these forces the stream.
bool ChoosePacked(const tStKfm71& k, const TColourList100& list) {
    int size = 0, count = 0;
    for (const TColTyp100& c : list) {
        if (!IsUsedColour(c)) continue;
        size += 6;
        if (PackingUnitWritten(c, k)) size += 4;
        if (!NearZero(c.abmenge)) size += 4;
        const ShortString<16> key = c.o.Bez();
        if (!key.IsEmpty()) size += 1 + key.Length();
        ++count;
        if (PackedKeyLonger(c.preisklasse, k) || size > kColsAreaSize || count >= 11 ||
            c.lagerKunde)
            return true;
    }
    return false;
}

}  // namespace

bool IsUsedColour(const TColTyp100& c) { return !c.nummer.IsEmpty() || !NearZero(c.preis); }

// k.Nummer, PreisKlasse and GrundVE must be set before the call, because the stream leaves out
// what equals or follows from them. Changing them afterwards changes what the stored colours mean.
bool PackColours(tStKfm71& k, const TColourList100& list, const TOldSupplierColourExt& ext) {
    const bool packed = ChoosePacked(k, list);
    // Both forms rely on the zeros: unused slots must read as empty colours, and a head byte of 0
    // ends the stream.
    std::memset(k.cols, 0, sizeof k.cols);
    k.b.ColsPacked = packed ? 1 : 0;
    if (!packed) {
        int slot = 0;
        for (const TColTyp100& c : list) {
            if (!IsUsedColour(c)) continue;
            tColTyp71& s = k.Slot(slot++);
            s.o = c.o;
            s.nummer = c.nummer.View();  // cut to 25 bytes
            s.preis = c.preis;
            s.KeineLagerware = c.KeineLagerware;
            s.ve = c.ve;
            s.abmenge = c.abmenge;
        }
        return true;
    }
    Writer w(k.cols);
    const QByteArray article = k.Nummer.Bytes();
    // The reader copies a class "as before" from the entry read before, so the colour
    // compared with is the one written before, not a skipped one.
    const TColTyp100* previous = nullptr;
    for (const TColTyp100& c : list) {
        if (!IsUsedColour(c)) continue;
        // Six bytes are the smallest entry: head, flags and price. The reader stops when fewer are
        // left, so no entry may start there.
        if (w.Left() < 6) return false;
        const uint16_t kind = uint16_t(c.o.art);
        const uint8_t options = c.lagerKunde ? 1 : 0;
        bool ok;
        // A one-byte head of 0 would end the list and one of 98 to 100 would read as a tag:
        // those kinds take the tagged form.
        if (kind < 256 && options == 0 && kind != 0 && (kind < kHeadB || kind > kHeadD))
            ok = w.Byte(uint8_t(kind));
        else if (kind < 256)
            ok = w.Byte(kHeadB) && w.Byte(uint8_t(kind)) && w.Byte(options);
        else if (options != 0)
            ok = w.Byte(kHeadC) && w.Byte(uint8_t(kind >> 8)) && w.Byte(uint8_t(kind)) &&
                 w.Byte(options);
        else
            ok = w.Byte(kHeadD) && w.Byte(uint8_t(kind >> 8)) && w.Byte(uint8_t(kind));
        // The flags are known only once the optional fields have been looked at, so a 0 holds
        // their place until the end of the entry.
        const int flagsAt = w.Pos();
        if (!ok || !w.Byte(0) || !w.Float(c.preis)) return false;
        uint8_t flags = c.KeineLagerware ? kfNoStock : 0;
        if (PackingUnitWritten(c, k)) {
            flags |= kfPackingUnit;
            if (!w.Float(c.ve)) return false;
        }
        if (!NearZero(c.abmenge)) {
            flags |= kfMinimum;
            if (!w.Float(c.abmenge)) return false;
        }
        const ShortString<16> key = c.o.Bez();
        if (!key.IsEmpty()) {
            flags |= kfKey;
            if (!w.Text(key.View())) return false;
        }
        const QByteArray number = c.nummer.Bytes();
        // An entry without a number reads back as the article's number, for a supplier colour
        // with the supplier's extension; the number is left out only where that is what it is
        // (or it is empty) and the reader can build it.
        const bool supplierColour = kind > 101;
        QByteArray supplierExt;
        const bool supplierKnown =
            supplierColour && ext && ext(SupplierKey(k), ColourNumberOfKind(kind), supplierExt);
        // The cut to 31 bytes must stay the same as in UnpackColours, or a number left out would
        // come back different. Article "ABC 4711" with extension "-RAL" implies "ABC 4711-RAL".
        const QByteArray implied = supplierKnown ? article + supplierExt.left(31) : article;
        const bool readable = !supplierColour || supplierKnown;
        // When the reader could not find the supplier, a number is stored even if it is empty or
        // the article's own. The empty relative text then spares the reader the supplier lookup.
        if (!readable || (!number.isEmpty() && number != implied)) {
            // Such a number is stored without its supplier key, and the reader puts the article's
            // in front: "XYZ 0815" under article "ABC 4711" comes back as "ABC 0815".
            if (!number.isEmpty() && !number.startsWith(article)) {
                flags |= kfNumber;
                if (!w.Text(WithoutSupplierKey(number))) return false;
            } else {
                // Without its supplier the rest of a supplier colour's number cannot be told
                // from its extension.
                const QByteArray rest = number.mid(article.size());
                if (supplierColour && !supplierKnown && !rest.isEmpty()) return false;
                flags |= kfNumber | kfRelative;
                if (!w.Text(rest)) return false;
            }
        }
        if (PackedKeyLonger(c.preisklasse, k)) {
            if (previous && previous->preisklasse == c.preisklasse) {
                flags |= kfClassAsBefore;
            } else {
                flags |= kfClass;
                if (!w.Text(WithoutSupplierKey(c.preisklasse.View()))) return false;
            }
        }
        w.At(flagsAt) = flags;
        previous = &c;
    }
    if (w.Left() > 0) w.Byte(0);
    return true;
}

// Entries carry no total length, so the fields must be read in exactly the order PackColours
// writes them; one field misread shifts everything after it.
bool UnpackColours(const tStKfm71& k, TColourList100& list, const TOldSupplierColourExt& ext) {
    list = TColourList100{};
    const bool dos = !k.b.isUTF8;
    // The conversion from DOS characters comes after the number is put together, because the
    // article's part is in the record's character set too.
    auto storeNumber = [dos](TColTyp100& c, const QByteArray& number) {
        c.nummer = dos ? DosBytesToText(number).toUtf8() : number;
    };
    if (!k.b.ColsPacked) {
        for (int i = 0; i < kColSlots71; ++i) {
            const tColTyp71& s = k.Slot(i);
            TColTyp100& c = list[size_t(i)];
            c.o = s.o;
            storeNumber(c, s.nummer.Bytes());
            c.preis = s.preis;
            c.KeineLagerware = s.KeineLagerware;
            c.ve = s.ve;
            c.abmenge = s.abmenge;
            // Slots store no class, so the ten entries get the article's, empty slots included;
            // IsUsedColour does not look at it.
            c.preisklasse = k.b.PreisKlasse;
        }
        return true;
    }
    Reader r(k.cols);
    const QByteArray article = k.Nummer.Bytes();
    // Padded to four characters so that a stored rest lands behind the supplier part: "ABC"
    // becomes "ABC ", and "0815" then gives "ABC 0815".
    QByteArray supplier = SupplierKey(k);
    while (supplier.size() < 4) supplier += ' ';
    for (int i = 0; i < kColourListSize; ++i) {
        // The space is tested first: a full area has no end byte, and Peek would then read past
        // it.
        if (r.Left() < 6 || r.Peek() == 0) break;
        TColTyp100& c = list[size_t(i)];
        uint8_t head, a = 0, b = 0, options = 0, flags;
        int kind;
        r.Byte(head);
        if (head == kHeadB) {
            if (!r.Byte(a) || !r.Byte(options)) return false;
            kind = a;
        } else if (head == kHeadC) {
            if (!r.Byte(a) || !r.Byte(b) || !r.Byte(options)) return false;
            kind = a << 8 | b;
        } else if (head == kHeadD) {
            if (!r.Byte(a) || !r.Byte(b)) return false;
            kind = a << 8 | b;
        } else {
            kind = head;
        }
        c.o.art = int16_t(uint16_t(kind));
        c.lagerKunde = options & 1;
        // Packed fields are read through locals: no reference to an unaligned float.
        float price = 0, unit = 0, minimum = 0;
        if (!r.Byte(flags) || !r.Float(price)) return false;
        c.preis = price;
        c.KeineLagerware = (flags & kfNoStock) ? 1 : 0;
        if ((flags & kfPackingUnit) && !r.Float(unit)) return false;
        c.ve = unit;
        if ((flags & kfMinimum) && !r.Float(minimum)) return false;
        c.abmenge = minimum;
        QByteArray text;
        if (flags & kfKey) {
            if (!r.Text(text, 16)) return false;
            c.o.SetBez(ShortString<16>(text));
        }
        QByteArray number = article;
        // A stored text is joined to the article's number or to the supplier key. Without one,
        // kinds up to 101 take the article's number, while higher kinds need the supplier's
        // extension and fail if the supplier is unknown.
        if (flags & kfNumber) {
            if (!r.Text(text, 255)) return false;
            number = (flags & kfRelative) ? article + text : supplier + text;
        } else if (kind > 101) {
            QByteArray supplierExt;
            if (!ext || !ext(SupplierKeyOfNumber(TShortString(article)).Bytes(),
                             ColourNumberOfKind(kind), supplierExt))
                return false;
            number = article + supplierExt.left(31);
        }
        storeNumber(c, number);
        if (flags & kfClass) {
            if (!r.Text(text, 255)) return false;
            c.preisklasse = supplier + text;
        } else if ((flags & kfClassAsBefore) && i > 0) {
            c.preisklasse = list[size_t(i - 1)].preisklasse;
        }
    }
    return true;
}

// ---- tStPackedKfm --------------------------------------------------------------------------

tStPackedKfm::tStPackedKfm(TOldSupplierColourExt AFileHersteller)
    : ffilehersteller(std::move(AFileHersteller)) {}

tStPackedKfm::tStPackedKfm(const tStKfm71& AKfm) : tStPackedKfm(DefaultOldSupplierColourExt) {
    SetRec(AKfm);
}

// The record is kept as received and counts as valid until the list is touched, even if unpacking
// failed. In that case the error is reported and the colours read so far stay in the list.
void tStPackedKfm::SetRec(const tStKfm71& Value) {
    fkfm = Value;
    fkfmvalid = true;
    if (!UnpackColours(fkfm, fc100, ffilehersteller))
        ReportError(QStringLiteral("tStPackedKfm.SetRec: Entpacken der Farben fehlgeschlagen:") +
                        NumberToDisplayString(TShortString(fkfm.Nummer.View())),
                    QString());
}

// Does nothing while the area matches the list. The flag is set whatever the result, so a failure
// is reported once and not again until the next change.
bool tStPackedKfm::Pack() {
    if (fkfmvalid) return true;
    const bool ok = PackColours(fkfm, fc100, ffilehersteller);
    fkfmvalid = true;
    return ok;
}

tStKfm71 tStPackedKfm::GetRec() {
    if (!Pack())
        ReportError(QStringLiteral("tStPackedKfm.GetRec: Packen der Farben fehlgeschlagen ") +
                        NumberToDisplayString(TShortString(fkfm.Nummer.View())).left(70),
                    QString());
    return fkfm;
}

// Returns the record itself, not a copy. Changes made to its cols do not reach the colour list.
tStKfm71& tStPackedKfm::recP() {
    if (!Pack())
        ReportError(QStringLiteral("tStPackedKfm.GetRec: Packen der Farben fehlgeschlagen"),
                    QString());
    return fkfm;
}

// Numbers are compared without regard to case. A mismatch is only reported; the colours are copied
// all the same.
void tStPackedKfm::GetCols(tStKfm71& k) {
    const tStKfm71& own = recP();
    if (NumberToDisplayString(TShortString(k.Nummer.View())).toUpper() !=
        NumberToDisplayString(TShortString(own.Nummer.View())).toUpper())
        ReportError(QStringLiteral("tStPackedKfm.GetCols: k.nummer<>fkfm.nummer"), QString());
    std::memcpy(k.cols, own.cols, sizeof k.cols);
    k.b.ColsPacked = own.b.ColsPacked;
}

// The caller may write through the reference, so even a mere read drops the validity. Do not keep
// the reference past GetRec or recP: a later write through it would not clear the flag and would
// not be packed. An index out of range is reported and gives the first colour.
TColTyp100& tStPackedKfm::GetCol(int index) {
    fkfmvalid = false;
    if (index < 1 || index > kColourListSize) {
        ReportError(QStringLiteral("tStPackedKfm.GetRec: Index außerhalb des Bereichs"), QString());
        return fc100[0];
    }
    return fc100[size_t(index - 1)];
}

// Gives the position of the last filled entry among the first 80, not how many are filled: with
// only entries 1 and 3 filled it returns 3.
int tStPackedKfm::GetCount() const {
    for (int i = Colscount(); i >= 1; --i) {
        const TColTyp100& c = fc100[size_t(i - 1)];
        if (!c.nummer.IsEmpty() || c.o.art != 0) return i;
    }
    return 0;
}

int tStPackedKfm::IndexOfCol(const TColTyp100& col) const {
    const QString key = QString::fromLatin1(col.o.Bez().Bytes()).toUpper();
    for (int i = 1; i <= Colscount(); ++i) {
        const TColTyp100& c = fc100[size_t(i - 1)];
        if (c.o.art == col.o.art && QString::fromLatin1(c.o.Bez().Bytes()).toUpper() == key)
            return i;
    }
    return -1;
}

// Updates the colour with the same kind and key, or else takes the first place of kind 0. Only
// kind, key, number and price are copied; the place's other fields keep their values. With no free
// place nothing changes.
void tStPackedKfm::setCol(const TColTyp100& col) {
    int i = IndexOfCol(col);
    if (i < 0)
        for (int j = 1; j <= Colscount() && i < 0; ++j)
            if (fc100[size_t(j - 1)].o.art == 0) i = j;
    if (i < 0) return;
    TColTyp100& c = fc100[size_t(i - 1)];
    c.o.art = col.o.art;
    c.o.SetBez(col.o.Bez());
    c.nummer = col.nummer;
    c.preis = col.preis;
    fkfmvalid = false;
}

// Later colours move up by one, so indexes held by the caller no longer fit. An index out of range
// is ignored.
void tStPackedKfm::DeleteCol(int index) {
    if (index < 1 || index > kColourListSize) return;
    for (int i = index - 1; i + 1 < kColourListSize; ++i) fc100[size_t(i)] = fc100[size_t(i + 1)];
    fc100[kColourListSize - 1] = TColTyp100{};
    fkfmvalid = false;
}

void tStPackedKfm::clear() {
    fkfm = tStKfm71{};
    fc100 = TColourList100{};
    fkfmvalid = true;
}
