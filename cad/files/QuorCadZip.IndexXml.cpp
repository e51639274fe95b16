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

// An entry's dictionary key, built on the stack: the number as text and a suffix per attribute
// that is set. E is an entry or a look-up's probe (the key fields under the entry's names).
class TLookupKey {
public:
    template <class E>
    explicit TLookupKey(const E& e) {
        const QByteArrayView n = NumberOf(e);
        // Plain ASCII numbers, nearly all of them, read as they stand.
        if (!AppendAscii(n.data(), n.size())) Append(DosHashShortStringToText(n));
        if (e.subIndex != -1) Append("_SI", e.subIndex);
        if (!TDoubleTools::IsZero(e.system_MaterialGroup)) {
            Append(u"_RMG");
            Append(FloatToTextWidth(0, 6, double(e.system_MaterialGroup)));
        }
        if (e.system_EnEVGroup != 0) Append("_ENEV", e.system_EnEVGroup);
        if (e.system_GllVar != 0) Append("_GLL", e.system_GllVar);
        if (e.system_SubSystem != 0) Append("_SUBSYS", e.system_SubSystem);
        if (e.system_FasTVerbArt != 0) Append("_FASTVERBART", e.system_FasTVerbArt);
        if (e.system_FasTVerbNr != 0) Append("_FASTVERBNR", e.system_FasTVerbNr);
        if (e.system_VariableIndex != 0) Append("_VARIDX", e.system_VariableIndex);
        if (e.system_VariableValueIndex != 0) Append("_VARVALUEIDX", e.system_VariableValueIndex);
        if (e.system_weatherBarIndex > 0) Append("_WEATHERBARIDX", e.system_weatherBarIndex);
    }

    QStringView View() const { return QStringView(fText.constData(), fText.size()); }

private:
    static QByteArrayView NumberOf(const TIndexXmlDbEntry& e) { return e.nummer.View(); }
    static QByteArrayView NumberOf(const TIndexKeyProbe& p) { return p.number; }
    void Append(QStringView s) { fText.append(s.utf16(), s.size()); }
    // Bytes below 0x80 widened in one pass; false, with nothing added, for any other byte.
    bool AppendAscii(const char* s, qsizetype n) {
        const qsizetype at = fText.size();
        fText.resize(at + n);
        char16_t* d = fText.data() + at;
        uchar high = 0;
        for (qsizetype i = 0; i < n; ++i) {
            high |= uchar(s[i]);
            d[i] = char16_t(uchar(s[i]));
        }
        if (high < 0x80) return true;
        fText.resize(at);
        return false;
    }
    // A tag and a number in decimal digits.
    template <size_t N>
    void Append(const char (&tag)[N], int32_t v) {
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        const qsizetype at = fText.size();
        fText.resize(at + qsizetype(N - 1 + size_t(end - digits)));
        char16_t* d = fText.data() + at;
        for (size_t i = 0; i + 1 < N; ++i) *d++ = char16_t(tag[i]);
        for (const char* p = digits; p != end; ++p) *d++ = char16_t(*p);
    }

    QVarLengthArray<char16_t, 160> fText;
};

}  // namespace

QString TIndexXmlDbEntry::GetLookupKey() const { return TLookupKey(*this).View().toString(); }

bool TIndexXmlDbEntry::isMainSystemVariant() const {
    return system_EnEVGroup == 0 && system_GllVar == 0 && system_SubSystem == 0 &&
           std::fabs(system_MaterialGroup) < 0.00001;
}

QString TIndexXmlDbEntry::GenerateMime(const TShortString& aNummer) {
    return MimeEncodeShortString(aNummer);
}

bool IsFileGuidName(const QString& name) {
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

// The key text's hash, for this table only (never stored): eight bytes a step, one multiply each.
size_t KeyHash(QStringView key) {
    const auto* p = reinterpret_cast<const unsigned char*>(key.utf16());
    size_t n = size_t(key.size()) * 2;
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
uint32_t Tag(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }

// The key text in single bytes when it has at most capacity characters below 256: its length,
// else -1.
int NarrowKey(QStringView key, char* out, int capacity) {
    if (key.size() > capacity) return -1;
    char16_t high = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        high |= key.utf16()[i];
        out[i] = char(key.utf16()[i]);
    }
    return high < 0x100 ? int(key.size()) : -1;
}

}  // namespace

size_t TIndexXmlDb::FindCell(QStringView key, size_t hash, const TIndexKeyProbe* probe) const {
    // The length and the text as a cell holds them, to be compared in one piece.
    static_assert(offsetof(TCell, key) == offsetof(TCell, keyLength) + 1);
    char narrow[1 + kInlineKey] = {};
    const int length = NarrowKey(key, narrow + 1, kInlineKey);
    narrow[0] = char(length < 0 ? kLongKey : length);
    const uint32_t tag = Tag(hash);
    const size_t mask = fCells.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TCell& c = fCells[i];
        if (!c.entry) return i;
        if (c.tag != tag) continue;
        if (c.keyLength != kLongKey) {
            if (std::memcmp(&c.keyLength, narrow, sizeof narrow) == 0) return i;
        } else if (length < 0) {
            // Other fields may still make the same text: then the texts decide.
            if ((probe && SameKeyFields(*c.entry, *probe)) || TLookupKey(*c.entry).View() == key)
                return i;
        }
    }
}

void TIndexXmlDb::InsertCell(size_t hash, QStringView key, int slot) {
    if (size_t(fCount + 1) * 2 > fCells.size()) {
        fCells.assign(std::max<size_t>(16, fCells.size() * 2), TCell());
        fCount = 0;
        for (size_t k = 0; k < fSlots.size(); ++k)
            if (fSlots[k] && int(k) != slot) {
                const TLookupKey other(*fSlots[k]);
                InsertCell(KeyHash(other.View()), other.View(), int(k));
            }
    }
    const size_t mask = fCells.size() - 1;
    size_t i = hash & mask;
    while (fCells[i].entry) i = (i + 1) & mask;
    TCell& c = fCells[i];
    c.entry = fSlots[size_t(slot)].get();
    c.tag = Tag(hash);
    c.slot = slot;
    const int length = NarrowKey(key, c.key, kInlineKey);
    c.keyLength = length < 0 ? kLongKey : uint8_t(length);
    c.guid = c.entry->guidFileName;
    ++fCount;
}

void TIndexXmlDb::EraseCell(size_t cell) {
    const size_t mask = fCells.size() - 1;
    size_t hole = cell;
    // Later cells of the run move up into the hole unless their home lies after it.
    for (size_t j = (hole + 1) & mask; fCells[j].entry; j = (j + 1) & mask) {
        const size_t home = KeyHash(TLookupKey(*fCells[j].entry).View()) & mask;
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
    const TLookupKey key(probe);
    const size_t hash = KeyHash(key.View());
    ++fGuidRefs[entry->guidFileName];
    if (!fCells.empty()) {
        TCell& c = fCells[FindCell(key.View(), hash, &probe)];
        if (c.entry) {
            auto& slot = fSlots[size_t(c.slot)];
            if (--fGuidRefs[slot->guidFileName] == 0) fGuidRefs.remove(slot->guidFileName);
            slot = std::move(entry);
            c.entry = slot.get();
            c.guid = c.entry->guidFileName;
            return;
        }
    }
    fSlots.push_back(std::move(entry));
    InsertCell(hash, key.View(), int(fSlots.size() - 1));
}

const TIndexXmlDb::TCell* TIndexXmlDb::CellOf(const TIndexKeyProbe& probe) const {
    if (probe.number.isEmpty() || fCells.empty()) return nullptr;
    const TLookupKey key(probe);
    const TCell& c = fCells[FindCell(key.View(), KeyHash(key.View()), &probe)];
    return c.entry ? &c : nullptr;
}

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

void TIndexXmlDb::Drop(int slot) {
    auto& e = fSlots[size_t(slot)];
    if (--fGuidRefs[e->guidFileName] == 0) fGuidRefs.remove(e->guidFileName);
    e.reset();
    ++fHoles;
}

bool TIndexXmlDb::Remove(const TIndexXmlDbEntry& entry) {
    if (fCells.empty()) return true;
    const TIndexKeyProbe probe(entry);
    const TLookupKey key(probe);
    const size_t cell = FindCell(key.View(), KeyHash(key.View()), &probe);
    if (!fCells[cell].entry) return true;
    Drop(fCells[cell].slot);
    EraseCell(cell);
    // Keep the slot list dense enough that walking it stays proportional to the entries.
    if (fHoles > 64 && fHoles > int(fSlots.size()) / 2) {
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

void TIndexXmlDb::Reindex() {
    std::fill(fCells.begin(), fCells.end(), TCell());
    fCount = 0;
    for (size_t k = 0; k < fSlots.size(); ++k) {
        const TLookupKey key(*fSlots[k]);
        InsertCell(KeyHash(key.View()), key.View(), int(k));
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
    fReadsText = false;
}

IndexDbXmlParser::IndexDbXmlParser(TIndexXmlDb& db, TStream* stream)
    : TQuorBaseSaxReader(stream), theDb(db) {
    fReadsText = false;
}

namespace {

int ReadInt(const QString& text, int32_t unreadable) {
    int32_t v = 0;
    return TryTextToInt(text, v) ? v : unreadable;
}

}  // namespace

int IndexDbXmlParser::startElement(const QString&, const QString&, const QString& qName,
                                   const TSaxAttributes& attributes) {
    if (qName.compare(QLatin1String("Entry"), Qt::CaseInsensitive) != 0) return 0;
    QString guid, mime;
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
    if (guid.isEmpty() || mime.isEmpty()) return 0;
    // The FileGUID names a zip entry and a file: anything else could reach outside.
    if (!IsFileGuidName(guid)) {
        ++fSkippedGuids;
        return 0;
    }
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
    w.WriteDeclaration(QStringLiteral("1.0"), QStringLiteral("UTF-16"));
    w.WriteStartElement(QStringLiteral("INDEX_DB"));
    w.WriteText(QStringLiteral("\r\n"));
    TAttributeNameValueList attrs;
    ForEach([&](const TIndexXmlDbEntry& e) {
        attrs.Clear();
        attrs.Add(QStringLiteral("Nummer"), DosShortStringToText(e.nummer));
        attrs.Add(QStringLiteral("FileGUID"), e.guidFileName);
        attrs.Add(QStringLiteral("Mime"), e.mime);
        if (e.subIndex != -1) attrs.Add(QStringLiteral("SubIndex"), QString::number(e.subIndex));
        if (!TDoubleTools::IsZero(e.system_MaterialGroup))
            attrs.Add(TAttributeNameValuePair(QStringLiteral("MaterialGroup"),
                                              double(e.system_MaterialGroup)));
        const auto num = [&](const char* name, int32_t v) {
            if (v != 0) attrs.Add(QLatin1String(name), QString::number(v));
        };
        num("EnEV", e.system_EnEVGroup);
        num("GllVar", e.system_GllVar);
        num("SubSystem", e.system_SubSystem);
        num("FasTVerbArt", e.system_FasTVerbArt);
        num("FasTVerbNr", e.system_FasTVerbNr);
        num("VariableIndex", e.system_VariableIndex);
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
    bytes.reserve((text.size() + 1) * 2);
    if (withBom) bytes.append("\xFF\xFE", 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

}  // namespace

void TIndexXmlDb::SaveToXml(TStream& stream) const {
    stream.WriteBytes(Utf16Bytes(ToXmlText(), stream.Position() == 0));
}

void TIndexXmlDb::SaveToXml(const QString& fileName) const {
    if (!WinSaveFileAtomic(fileName, Utf16Bytes(ToXmlText(), true)))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
}
