/*
 * Keeps an index from drawing keys to file GUIDs in memory and reads and writes it as XML.
 * WriteKey turns a number and its attributes into the key text, a hash table of cells leads from
 * that text to a slot, and the slots own the entries. The parser feeds Add, where a later entry
 * with the same key replaces the earlier one. Slots, cells, GUID counts and counters describe the
 * same entries and must change together. Growth and removal recompute keys from stored entries, so
 * their key fields must not change after Add.
 */
#include "cad/files/QuorCadZip.IndexXml.h"

#include <QStringEncoder>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/SBasics.h"
#include "platform/win/WinFile.h"
#include "storage/xml/XmlValueText.h"

// ---- entry ----------------------------------------------------------------------------------

namespace {

QByteArrayView NumberOf(const TIndexXmlDbEntry& e) { return e.nummer.View(); }
QByteArrayView NumberOf(const TIndexKeyProbe& p) { return p.number; }

// Writes the dictionary key of E (an entry or a look-up's probe: the key fields under the
// entry's names) to out: the number as text and a suffix per attribute that is set. False
// where out cannot take a part.
template <class Out, class E>
bool WriteKey(Out& out, const E& e) {
    // The order of the parts is fixed, since keys are compared as whole texts. An unset value adds
    // nothing; for subIndex that is -1, so a subIndex of 0 does write "_SI0". Number 4711 with
    // subIndex 2 and EnEV group 1 gives "4711_SI2_ENEV1". The chain stops at the first part that
    // out refuses.
    return out.Number(NumberOf(e)) && (e.subIndex == -1 || out.Tagged("_SI", e.subIndex)) &&
           (TDoubleTools::IsZero(e.system_MaterialGroup) ||
            out.MaterialGroup(e.system_MaterialGroup)) &&
           (e.system_EnEVGroup == 0 || out.Tagged("_ENEV", e.system_EnEVGroup)) &&
           (e.system_GllVar == 0 || out.Tagged("_GLL", e.system_GllVar)) &&
           (e.system_SubSystem == 0 || out.Tagged("_SUBSYS", e.system_SubSystem)) &&
           (e.system_FasTVerbArt == 0 || out.Tagged("_FASTVERBART", e.system_FasTVerbArt)) &&
           (e.system_FasTVerbNr == 0 || out.Tagged("_FASTVERBNR", e.system_FasTVerbNr)) &&
           (e.system_VariableIndex == 0 || out.Tagged("_VARIDX", e.system_VariableIndex)) &&
           (e.system_VariableValueIndex == 0 ||
            out.Tagged("_VARVALUEIDX", e.system_VariableValueIndex)) &&
           (e.system_weatherBarIndex <= 0 ||
            out.Tagged("_WEATHERBARIDX", e.system_weatherBarIndex));
}

// A tag and a number in decimal digits, in single bytes; the end of what was written.
template <size_t N>
char* TaggedDigits(char* out, const char (&tag)[N], int32_t v) {
    std::memcpy(out, tag, N - 1);
    // N counts the tag's closing zero, so the digits start where that zero would stand. Eleven
    // characters hold the longest int32_t, "-2147483648". No zero is written at the end, so
    // callers go by the returned pointer.
    return std::to_chars(out + N - 1, out + N - 1 + 11, v).ptr;
}

// An entry's dictionary key, built on the stack.
class TLookupKey {
public:
    template <class E>
    explicit TLookupKey(const E& e) {
        WriteKey(*this, e);
    }

    QStringView View() const { return QStringView(fText.constData(), fText.size()); }

    bool Number(QByteArrayView n) {
        // Plain ASCII numbers, nearly all of them, read as they stand.
        if (!AppendAscii(n.data(), n.size())) Append(DosHashShortStringToText(n));
        return true;
    }
    template <size_t N>
    bool Tagged(const char (&tag)[N], int32_t v) {
        char text[N + 11];
        // Tag and digits are ASCII, so AppendAscii cannot refuse them and its result is not
        // needed.
        AppendAscii(text, TaggedDigits(text, tag, v) - text);
        return true;
    }
    bool MaterialGroup(float group) {
        Append(u"_RMG");
        Append(FloatToTextWidth(0, 6, double(group)));
        return true;
    }

private:
    void Append(QStringView s) { fText.append(s.utf16(), s.size()); }
    // Bytes below 0x80 widened in one pass; false, with nothing added, for any other byte.
    bool AppendAscii(const char* s, qsizetype n) {
        const qsizetype at = fText.size();
        fText.resize(at + n);
        char16_t* d = fText.data() + at;
        // The bytes are or-ed together and judged once after the loop. A single byte of 0x80 or
        // more leaves the top bit set; the text is then cut back to its old length, so that Number
        // can append the converted form instead.
        uchar high = 0;
        for (qsizetype i = 0; i < n; ++i) {
            high |= uchar(s[i]);
            d[i] = char16_t(uchar(s[i]));
        }
        if (high < 0x80) return true;
        fText.resize(at);
        return false;
    }

    QVarLengthArray<char16_t, 160> fText;
};

// A key text of at most Capacity characters below 256 in single bytes, its length first and
// zeros after it, as a cell holds it: built straight from a probe whose number is ASCII and
// that has no material group (a float's text), or narrowed from the wide text.
template <int Capacity>
class TNarrowKey {
public:
    template <class E>
    bool Build(const E& e) {
        return WriteKey(*this, e);
    }
    bool Narrow(QStringView key) {
        // The length has to fit in one byte, and the bytes behind the text must stay zero, because
        // FindCell compares the whole array. After a refusal the array may hold part of the key
        // and must not be used.
        if (key.size() > Capacity) return false;
        char16_t high = 0;
        for (qsizetype i = 0; i < key.size(); ++i) {
            high |= key.utf16()[i];
            fText[1 + i] = char(key.utf16()[i]);
        }
        if (high >= 0x100) return false;
        fText[0] = char(key.size());
        return true;
    }
    // Once Build or Narrow succeeded.
    const char* Bytes() const { return fText; }
    QByteArrayView Text() const { return QByteArrayView(fText + 1, uchar(fText[0])); }

    bool Number(QByteArrayView n) {
        uchar high = 0;
        for (char c : n) high |= uchar(c);
        // Bytes from 0x80 on need DosHashShortStringToText to become text, so they are refused
        // here and the caller falls back to the wide key. The number has to be the first part
        // written, as it sets the length that Tagged appends to.
        if (high >= 0x80 || n.size() > Capacity) return false;
        std::memcpy(fText + 1, n.data(), size_t(n.size()));
        fText[0] = char(n.size());
        return true;
    }
    template <size_t N>
    bool Tagged(const char (&tag)[N], int32_t v) {
        char text[N + 11];
        const qsizetype n = TaggedDigits(text, tag, v) - text;
        const int at = uchar(fText[0]);
        // A key that does not fit is refused rather than cut, since two long keys could share the
        // cut text.
        if (at + n > Capacity) return false;
        std::memcpy(fText + 1 + at, text, size_t(n));
        fText[0] = char(at + n);
        return true;
    }
    // The text of a float comes from TLookupKey alone. Such a key can still end up in single bytes
    // when Narrow takes it from the wide text.
    bool MaterialGroup(float) { return false; }

private:
    char fText[1 + Capacity] = {};
};

}  // namespace

QString TIndexXmlDbEntry::GetLookupKey() const { return TLookupKey(*this).View().toString(); }

bool TIndexXmlDbEntry::isMainSystemVariant() const {
    // Only these four fields decide; an entry with a subIndex or a FasT number can still be a main
    // variant.
    return system_EnEVGroup == 0 && system_GllVar == 0 && system_SubSystem == 0 &&
           std::fabs(system_MaterialGroup) < 0.00001;
}

QString TIndexXmlDbEntry::GenerateMime(const TShortString& aNummer) {
    return MimeEncodeShortString(aNummer);
}

bool IsFileGuidName(const QString& name) {
    // The digits stand without braces or hyphens: a GUID written with both has 38 characters and
    // already fails here.
    if (name.size() != 32) return false;
    for (QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// ---- index ----------------------------------------------------------------------------------

namespace {

// Entries equal in every field the key is made of have the same key (a weather bar index
// up to 0 and a material group of about 0 add nothing to it).
bool SameKeyFields(const TIndexXmlDbEntry& a, const TIndexKeyProbe& b) {
    // Equal fields first: the epsilon tests only decide between unequal ones.
    return a.nummer.View() == b.number && a.subIndex == b.subIndex &&
           a.system_EnEVGroup == b.system_EnEVGroup && a.system_GllVar == b.system_GllVar &&
           a.system_SubSystem == b.system_SubSystem &&
           a.system_FasTVerbArt == b.system_FasTVerbArt &&
           a.system_FasTVerbNr == b.system_FasTVerbNr &&
           a.system_VariableIndex == b.system_VariableIndex &&
           a.system_VariableValueIndex == b.system_VariableValueIndex &&
           (a.system_weatherBarIndex == b.system_weatherBarIndex ||
            (a.system_weatherBarIndex <= 0 && b.system_weatherBarIndex <= 0)) &&
           (a.system_MaterialGroup == b.system_MaterialGroup ||
            (TDoubleTools::IsZero(a.system_MaterialGroup) &&
             TDoubleTools::IsZero(b.system_MaterialGroup)));
}

// A key's hash, for this table only (never stored): eight bytes a step, one multiply each.
size_t BytesHash(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The length goes into the start value because the tail is padded with zeros; without it a key
    // and the same key with a zero byte added would hash alike. A key of 19 bytes takes two steps
    // of eight and leaves three bytes for the tail.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return size_t(h ^ (h >> 29));
}
template <int Capacity>
size_t NarrowHash(const TNarrowKey<Capacity>& key) {
    return BytesHash(key.Text().data(), size_t(key.Text().size()));
}
// The upper half of the hash. The home cell comes from the lowest bits, so the tag can still tell
// apart keys that share a home.
uint32_t Tag(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }

// An entry's or probe's key as the table uses it: the text, its single bytes where it has
// them, and the hash (over the single bytes where there are, so that a look-up that builds
// only those finds the same cells).
template <int Capacity>
struct TTableKey {
    // The wide text is made first and then narrowed where possible. For "4711_SI2" the single
    // bytes are the length 8 and the eight characters, just what Build makes straight from a
    // probe, so both ways give the same hash. A text that is too long, or has a character from
    // 0x100 on, is hashed over its UTF-16 bytes.
    template <class E>
    explicit TTableKey(const E& e) : text(e) {
        const QStringView t = text.View();
        isNarrow = narrow.Narrow(t);
        hash = isNarrow ? NarrowHash(narrow)
                        : BytesHash(t.utf16(), size_t(t.size()) * sizeof(char16_t));
    }
    const char* Narrow() const { return isNarrow ? narrow.Bytes() : nullptr; }

    TLookupKey text;
    TNarrowKey<Capacity> narrow;
    bool isNarrow = false;
    size_t hash = 0;
};

}  // namespace

// Returns the cell with the key or, if it is absent, the empty cell that ends the search; callers
// tell the two apart by the cell's entry. The table must have cells, since the mask comes from its
// size.
size_t TIndexXmlDb::FindCell(const char* narrow, QStringView key, size_t hash,
                             const TIndexKeyProbe* probe) const {
    // The length and the text as a cell holds them, to be compared in one piece; a key with
    // single bytes only matches cells holding theirs, any other only the others.
    static_assert(offsetof(TCell, key) == offsetof(TCell, keyLength) + 1);
    const uint32_t tag = Tag(hash);
    const size_t mask = fCells.size() - 1;
    // The cell count is a power of two, so the mask wraps the index: with 16 cells, cell 15 is
    // followed by cell 0. The loop ends because InsertCell keeps at least half of the cells empty.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TCell& c = fCells[i];
        if (!c.entry) return i;
        // Differing tags prove differing keys, which spares the comparison of the texts; equal
        // tags prove nothing yet.
        if (c.tag != tag) continue;
        // For long keys, equal fields settle a match without building a text, but unequal fields
        // do not rule one out: number "1_SI2" without a subIndex and number "1" with subIndex 2
        // both make "1_SI2".
        if (narrow) {
            if (std::memcmp(&c.keyLength, narrow, 1 + kInlineKey) == 0) return i;
        } else if (c.keyLength == kLongKey) {
            // Other fields may still make the same text: then the texts decide.
            if ((probe && SameKeyFields(*c.entry, *probe)) || TLookupKey(*c.entry).View() == key)
                return i;
        }
    }
}

// The key must not be in the table yet, as this does not look for it.
void TIndexXmlDb::InsertCell(const char* narrow, size_t hash, int slot) {
    // The table grows before it would be more than half full: 16 cells take eight entries, and for
    // the ninth (8 + 1) * 2 = 18 exceeds 16, so it becomes 32.
    if (size_t(fCount + 1) * 2 > fCells.size()) {
        fCells.assign(std::max<size_t>(16, fCells.size() * 2), TCell());
        fCount = 0;
        // The new entry already stands in its slot, so the rebuild passes over it; otherwise it
        // would get two cells. Null slots are removed entries. The inner calls cannot grow the
        // table again, because the doubled size has room for the entries that were there.
        for (size_t k = 0; k < fSlots.size(); ++k)
            if (fSlots[k] && int(k) != slot) {
                const TTableKey<kInlineKey> other(*fSlots[k]);
                InsertCell(other.Narrow(), other.hash, int(k));
            }
    }
    const size_t mask = fCells.size() - 1;
    size_t i = hash & mask;
    while (fCells[i].entry) i = (i + 1) & mask;
    TCell& c = fCells[i];
    c.entry = fSlots[size_t(slot)].get();
    c.tag = Tag(hash);
    c.slot = slot;
    if (narrow) std::memcpy(&c.keyLength, narrow, 1 + kInlineKey);
    // The cell has its own GUID, so that FileGuid answers without touching the entry; Add renews
    // it when it replaces the entry.
    c.guid = c.entry->guidFileName;
    ++fCount;
}

// The gap is closed rather than left, because FindCell takes an empty cell as the end of its
// search and would miss keys stored behind it.
void TIndexXmlDb::EraseCell(size_t cell) {
    const size_t mask = fCells.size() - 1;
    size_t hole = cell;
    // Later cells of the run move up into the hole unless their home lies after it.
    for (size_t j = (hole + 1) & mask; fCells[j].entry; j = (j + 1) & mask) {
        const size_t home = TTableKey<kInlineKey>(*fCells[j].entry).hash & mask;
        // Both distances count back from j around the table. With mask 15, hole 14 and j 1 the
        // hole is 3 away. A home of 14 is 3 away too, so that cell moves; a home of 15 is 2 away,
        // so it stays, because a search from 15 would not come past cell 14 first.
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            fCells[hole] = std::move(fCells[j]);
            hole = j;
        }
    }
    fCells[hole] = TCell();
    --fCount;
}

void TIndexXmlDb::Add(std::unique_ptr<TIndexXmlDbEntry> entry) {
    if (!entry) return;
    const TIndexKeyProbe probe(*entry);
    const TTableKey<kInlineKey> key(probe);
    // The new GUID is counted before the old one is released: if both are the same, the count goes
    // from 1 to 2 and back to 1 and the GUID is not dropped in between.
    ++fGuidRefs[entry->guidFileName];
    if (!fCells.empty()) {
        TCell& c = fCells[FindCell(key.Narrow(), key.text.View(), key.hash, &probe)];
        if (c.entry) {
            // The new entry takes over the slot and so keeps the old one's place in the list. The
            // cell's tag and key bytes stay valid, since the key text is the same. The old entry
            // is freed here, and pointers to it that Find returned end with it.
            auto& slot = fSlots[size_t(c.slot)];
            if (--fGuidRefs[slot->guidFileName] == 0) fGuidRefs.remove(slot->guidFileName);
            slot = std::move(entry);
            c.entry = slot.get();
            c.guid = c.entry->guidFileName;
            return;
        }
    }
    // The slot is filled first, because InsertCell takes the entry from it.
    fSlots.push_back(std::move(entry));
    InsertCell(key.Narrow(), key.hash, int(fSlots.size() - 1));
}

const TIndexXmlDb::TCell* TIndexXmlDb::CellOf(const TIndexKeyProbe& probe) const {
    // An empty number finds nothing, and a table without cells must not reach FindCell.
    if (probe.number.isEmpty() || fCells.empty()) return nullptr;
    size_t cell;
    // Nearly every key is a short ASCII number with integer suffixes: its bytes straight away.
    if (TNarrowKey<kInlineKey> narrow; narrow.Build(probe)) {
        cell = FindCell(narrow.Bytes(), QStringView(), NarrowHash(narrow), &probe);
    } else {
        // Reached by numbers with bytes from 0x80 on, by material groups and by texts too long for
        // a cell. Narrow may still succeed, as for a short key with a material group, and then the
        // single bytes are compared after all.
        const TTableKey<kInlineKey> key(probe);
        cell = FindCell(key.Narrow(), key.text.View(), key.hash, &probe);
    }
    return fCells[cell].entry ? &fCells[cell] : nullptr;
}

// The entry stays owned by the index; the pointer holds until that entry is replaced, removed or
// cleared, but outlives growth of the table and moving of the slots.
const TIndexXmlDbEntry* TIndexXmlDb::Find(const TIndexKeyProbe& probe) const {
    const TCell* c = CellOf(probe);
    return c ? c->entry : nullptr;
}

QString TIndexXmlDb::FileGuid(const TIndexKeyProbe& probe) const {
    const TCell* c = CellOf(probe);
    return c ? c->guid : QString();
}

const TIndexXmlDbEntry* TIndexXmlDb::FindEntry(const TIndexXmlDbEntry& entry) const {
    return Find(TIndexKeyProbe(entry));
}

// Look-ups have no fallback to a more general key: an entry stored as "4711_SI2" is not found by a
// probe whose key is "4711".
TIndexKeyProbe TIndexXmlDb::Key(const TShortString& nummer, int32_t subIndex) {
    TIndexKeyProbe probe(nummer.View());
    probe.subIndex = subIndex;
    return probe;
}

TIndexKeyProbe TIndexXmlDb::Key(const TShortString& nummer, float FrameMaterialGroup,
                                int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) {
    TIndexKeyProbe probe(nummer.View());
    probe.system_MaterialGroup = FrameMaterialGroup;
    probe.system_EnEVGroup = EnEVGroup;
    probe.system_GllVar = GllVar;
    probe.system_SubSystem = SubSystem;
    return probe;
}

TIndexKeyProbe TIndexXmlDb::FasTKey(const TShortString& nummer, int32_t fasTVerbArt,
                                    int32_t fasTVerbNr) {
    TIndexKeyProbe probe(nummer.View());
    probe.system_FasTVerbArt = fasTVerbArt;
    probe.system_FasTVerbNr = fasTVerbNr;
    return probe;
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer) const {
    return Find(Key(nummer));
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer, int32_t subIndex) const {
    return Find(Key(nummer, subIndex));
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer, float FrameMaterialGroup,
                                         int32_t EnEVGroup, int32_t GllVar,
                                         int32_t SubSystem) const {
    return Find(Key(nummer, FrameMaterialGroup, EnEVGroup, GllVar, SubSystem));
}

const TIndexXmlDbEntry* TIndexXmlDb::GetFasT(const TShortString& nummer, int32_t fasTVerbArt,
                                             int32_t fasTVerbNr) const {
    return Find(FasTKey(nummer, fasTVerbArt, fasTVerbNr));
}

// Frees the entry but leaves its cell in place, so EraseCell has to follow. The slot stays as a
// null hole, which keeps the slot numbers in the other cells right.
void TIndexXmlDb::Drop(int slot) {
    auto& e = fSlots[size_t(slot)];
    if (--fGuidRefs[e->guidFileName] == 0) fGuidRefs.remove(e->guidFileName);
    e.reset();
    ++fHoles;
}

// The entry passed in only supplies the key and need not be the stored object. The result is true
// whether or not something was removed.
bool TIndexXmlDb::Remove(const TIndexXmlDbEntry& entry) {
    if (fCells.empty()) return true;
    const TIndexKeyProbe probe(entry);
    const TTableKey<kInlineKey> key(probe);
    const size_t cell = FindCell(key.Narrow(), key.text.View(), key.hash, &probe);
    if (!fCells[cell].entry) return true;
    Drop(fCells[cell].slot);
    // This recomputes the keys of the cells after this one, not of this one, whose entry is
    // already freed.
    EraseCell(cell);
    // Keep the slot list dense enough that walking it stays proportional to the entries.
    if (fHoles > 64 && fHoles > int(fSlots.size()) / 2) {
        // With 100 slots this starts at the 65th hole, with 200 at the 101st. The order and the
        // addresses of the entries stay, but the slot numbers change, so the cells have to be
        // rebuilt.
        std::vector<std::unique_ptr<TIndexXmlDbEntry>> dense;
        dense.reserve(size_t(fCount));
        for (auto& e : fSlots)
            if (e) dense.push_back(std::move(e));
        fSlots = std::move(dense);
        fHoles = 0;
        Reindex();
    }
    return true;
}

// Reads through each slot, so there must be no holes left. The number of cells stays, and the
// remaining entries fit without growth.
void TIndexXmlDb::Reindex() {
    std::fill(fCells.begin(), fCells.end(), TCell());
    fCount = 0;
    for (size_t k = 0; k < fSlots.size(); ++k) {
        const TTableKey<kInlineKey> key(*fSlots[k]);
        InsertCell(key.Narrow(), key.hash, int(k));
    }
}

void TIndexXmlDb::Clear() {
    fSlots.clear();
    fCells.clear();
    fCount = 0;
    fGuidRefs.clear();
    fHoles = 0;
}

// ---- reading --------------------------------------------------------------------------------

IndexDbXmlParser::IndexDbXmlParser(TIndexXmlDb& db, const QString& fileName)
    : TQuorBaseSaxReader(fileName), theDb(db) {
    // An entry's data stand in its attributes, so this parser has no use for element text.
    fReadsText = false;
}

IndexDbXmlParser::IndexDbXmlParser(TIndexXmlDb& db, TStream* stream)
    : TQuorBaseSaxReader(stream), theDb(db) {
    fReadsText = false;
}

namespace {

// The fallback is chosen by the caller so that an unreadable attribute counts like a missing one.
int ReadInt(const QString& text, int32_t unreadable) {
    int32_t v = 0;
    return TryTextToInt(text, v) ? v : unreadable;
}

}  // namespace

int IndexDbXmlParser::startElement(const QString&, const QString&, const QString& qName,
                                   const TSaxAttributes& attributes) {
    // Other elements, the root among them, are passed over and parsing goes on.
    if (qName.compare(QLatin1String("Entry"), Qt::CaseInsensitive) != 0) return 0;
    QString guid, mime;
    // These values mean that the attribute is not set. The weather bar starts at -1 but falls back
    // to 0 when unreadable; both are dropped by the test for values above 0 below.
    int32_t subIndex = -1, enev = 0, gll = 0, subSystem = 0, fastArt = 0, fastNr = 0, varIdx = 0,
            varValueIdx = 0, weatherBar = -1;
    double materialGroup = 0;
    auto is = [](const QString& name, QLatin1String what) {
        return name.compare(what, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < attributes.length(); ++i) {
        const QString& name = attributes.getQName(i);
        if (is(name, QLatin1String("FileGUID")))
            guid = attributes.getValue(i);
        else if (is(name, QLatin1String("Mime")))
            mime = attributes.getValue(i);
        else if (is(name, QLatin1String("SubIndex")))
            subIndex = ReadInt(attributes.getValue(i), -1);
        else if (is(name, QLatin1String("MaterialGroup"))) {
            if (!TryTextToDouble(attributes.getValue(i), materialGroup)) materialGroup = 0;
        } else if (is(name, QLatin1String("EnEV")))
            enev = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("GllVar")))
            gll = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("SubSystem")))
            subSystem = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("FasTVerbArt")))
            fastArt = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("FasTVerbNr")))
            fastNr = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("VariableIndex")))
            varIdx = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("VariableSubIndex")))
            varValueIdx = ReadInt(attributes.getValue(i), 0);
        else if (is(name, QLatin1String("WeatherBarIndex")))
            weatherBar = ReadInt(attributes.getValue(i), 0);
    }
    // An entry lacking one of the two is passed over without being counted, unlike one with a
    // malformed GUID.
    if (guid.isEmpty() || mime.isEmpty()) return 0;
    // The FileGUID names a zip entry and a file: anything else could reach outside.
    if (!IsFileGuidName(guid)) {
        ++fSkippedGuids;
        return 0;
    }
    // The number is taken from the Mime attribute; "Nummer", which ToXmlText writes as well, is
    // not read back.
    TShortString number;
    MimeDecodeToShortString(mime, number);
    auto entry = std::make_unique<TIndexXmlDbEntry>(number, guid, mime);
    if (subIndex != -1) entry->subIndex = subIndex;
    // A value beyond the float range would become an infinity in the key.
    if (!TDoubleTools::IsZero(materialGroup) && std::isfinite(float(materialGroup)))
        entry->system_MaterialGroup = float(materialGroup);
    if (enev != 0) entry->system_EnEVGroup = enev;
    if (gll != 0) entry->system_GllVar = gll;
    if (subSystem != 0) entry->system_SubSystem = subSystem;
    if (fastArt != 0) entry->system_FasTVerbArt = fastArt;
    if (fastNr != 0) entry->system_FasTVerbNr = fastNr;
    if (varIdx != 0) entry->system_VariableIndex = varIdx;
    if (varValueIdx != 0) entry->system_VariableValueIndex = varValueIdx;
    if (weatherBar > 0) entry->system_weatherBarIndex = weatherBar;
    theDb.Add(std::move(entry));
    return 0;
}

// The entries are added to those already in the index; to hold the stream's content alone, the
// index has to be cleared first.
void TIndexXmlDb::LoadFromXml(TStream& stream) {
    IndexDbXmlParser parser(*this, &stream);
    parser.Parse();
}

void TIndexXmlDb::LoadFromXml(const QString& fileName) {
    IndexDbXmlParser parser(*this, fileName);
    parser.Parse();
}

// ---- writing --------------------------------------------------------------------------------

QString TIndexXmlDb::ToXmlText() const {
    TQuorEventWriter w;
    // The declared encoding holds because SaveToXml passes this text through Utf16Bytes; a caller
    // that stores it otherwise has to keep to UTF-16.
    w.WriteDeclaration(QStringLiteral("1.0"), QStringLiteral("UTF-16"));
    w.WriteStartElement(QStringLiteral("INDEX_DB"));
    w.WriteText(QStringLiteral("\r\n"));
    TAttributeNameValueList attrs;
    ForEach([&](const TIndexXmlDbEntry& e) {
        // The list is shared by the entries, so it must be emptied or attributes of the previous
        // one would be written again.
        attrs.Clear();
        attrs.Add(QStringLiteral("Nummer"), DosShortStringToText(e.nummer));
        attrs.Add(QStringLiteral("FileGUID"), e.guidFileName);
        attrs.Add(QStringLiteral("Mime"), e.mime);
        if (e.subIndex != -1) attrs.Add(QStringLiteral("SubIndex"), QString::number(e.subIndex));
        if (!TDoubleTools::IsZero(e.system_MaterialGroup))
            attrs.Add(TAttributeNameValuePair(QStringLiteral("MaterialGroup"),
                                              double(e.system_MaterialGroup)));
        // A 0 is left out, as the reader starts from 0. A negative weather bar index is written,
        // but the reader drops it and WriteKey adds nothing for it, so the key is the same after
        // reading back.
        const auto num = [&](const char* name, int32_t v) {
            if (v != 0) attrs.Add(QLatin1String(name), QString::number(v));
        };
        num("EnEV", e.system_EnEVGroup);
        num("GllVar", e.system_GllVar);
        num("SubSystem", e.system_SubSystem);
        num("FasTVerbArt", e.system_FasTVerbArt);
        num("FasTVerbNr", e.system_FasTVerbNr);
        num("VariableIndex", e.system_VariableIndex);
        // The XML name differs from the field and from the key's "_VARVALUEIDX"; startElement
        // reads the same field back from "VariableSubIndex".
        num("VariableSubIndex", e.system_VariableValueIndex);
        num("WeatherBarIndex", e.system_weatherBarIndex);
        w.WriteText(QStringLiteral("  "));
        w.WriteEmptyElement(QStringLiteral("Entry"), attrs);
        w.WriteText(QStringLiteral("\r\n"));
    });
    w.WriteEndElement(true);
    return w.Buffer();
}

namespace {

QByteArray Utf16Bytes(const QString& text, bool withBom) {
    QByteArray bytes;
    // Two bytes a character, and one pair more for the byte order mark.
    bytes.reserve((text.size() + 1) * 2);
    if (withBom) bytes.append("\xFF\xFE", 2);
    for (QChar c : text) {
        // The low byte goes first whatever the machine's own order, to fit the mark FF FE: "A",
        // 0x0041, becomes the bytes 41 00.
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

}  // namespace

void TIndexXmlDb::SaveToXml(TStream& stream) const {
    // The byte order mark belongs at the very start, so it is left out when the stream already
    // stands behind other content.
    stream.WriteBytes(Utf16Bytes(ToXmlText(), stream.Position() == 0));
}

void TIndexXmlDb::SaveToXml(const QString& fileName) const {
    // The complete bytes are made before the file is written, and a failed write reaches the
    // caller as an exception rather than a result.
    if (!WinSaveFileAtomic(fileName, Utf16Bytes(ToXmlText(), true)))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
}
