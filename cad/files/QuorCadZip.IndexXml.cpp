#include "cad/files/QuorCadZip.IndexXml.h"

#include <QStringEncoder>
#include <cmath>

#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/SBasics.h"
#include "platform/win/WinFile.h"
#include "storage/xml/XmlValueText.h"

// ---- entry ----------------------------------------------------------------------------------

QString TIndexXmlDbEntry::GetLookupKey() const {
    QString key = DosHashShortStringToText(nummer);
    if (subIndex != -1) key += QLatin1String("_SI") + QString::number(subIndex);
    if (!TDoubleTools::IsZero(system_MaterialGroup))
        key += QLatin1String("_RMG") + FloatToTextWidth(0, 6, double(system_MaterialGroup));
    if (system_EnEVGroup != 0) key += QLatin1String("_ENEV") + QString::number(system_EnEVGroup);
    if (system_GllVar != 0) key += QLatin1String("_GLL") + QString::number(system_GllVar);
    if (system_SubSystem != 0) key += QLatin1String("_SUBSYS") + QString::number(system_SubSystem);
    if (system_FasTVerbArt != 0)
        key += QLatin1String("_FASTVERBART") + QString::number(system_FasTVerbArt);
    if (system_FasTVerbNr != 0)
        key += QLatin1String("_FASTVERBNR") + QString::number(system_FasTVerbNr);
    if (system_VariableIndex != 0)
        key += QLatin1String("_VARIDX") + QString::number(system_VariableIndex);
    if (system_VariableValueIndex != 0)
        key += QLatin1String("_VARVALUEIDX") + QString::number(system_VariableValueIndex);
    if (system_weatherBarIndex > 0)
        key += QLatin1String("_WEATHERBARIDX") + QString::number(system_weatherBarIndex);
    return key;
}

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

void TIndexXmlDb::Add(std::unique_ptr<TIndexXmlDbEntry> entry) {
    if (!entry) return;
    const QString key = entry->GetLookupKey();
    ++fGuidRefs[entry->guidFileName];
    const auto it = fByKey.constFind(key);
    if (it != fByKey.constEnd()) {
        auto& slot = fSlots[size_t(*it)];
        if (--fGuidRefs[slot->guidFileName] == 0) fGuidRefs.remove(slot->guidFileName);
        slot = std::move(entry);
        return;
    }
    fByKey.insert(key, int(fSlots.size()));
    fSlots.push_back(std::move(entry));
}

const TIndexXmlDbEntry* TIndexXmlDb::FindEntry(const TIndexXmlDbEntry& entry) const {
    if (entry.nummer.IsEmpty()) return nullptr;
    const auto it = fByKey.constFind(entry.GetLookupKey());
    return it == fByKey.constEnd() ? nullptr : fSlots[size_t(*it)].get();
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer) const {
    TIndexXmlDbEntry probe;
    probe.nummer = nummer;
    return FindEntry(probe);
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer, int32_t subIndex) const {
    TIndexXmlDbEntry probe;
    probe.nummer = nummer;
    probe.subIndex = subIndex;
    return FindEntry(probe);
}

const TIndexXmlDbEntry* TIndexXmlDb::Get(const TShortString& nummer, float FrameMaterialGroup,
                                         int32_t EnEVGroup, int32_t GllVar,
                                         int32_t SubSystem) const {
    TIndexXmlDbEntry probe;
    probe.nummer = nummer;
    probe.system_MaterialGroup = FrameMaterialGroup;
    probe.system_EnEVGroup = EnEVGroup;
    probe.system_GllVar = GllVar;
    probe.system_SubSystem = SubSystem;
    return FindEntry(probe);
}

const TIndexXmlDbEntry* TIndexXmlDb::GetFasT(const TShortString& nummer, int32_t fasTVerbArt,
                                             int32_t fasTVerbNr) const {
    TIndexXmlDbEntry probe;
    probe.nummer = nummer;
    probe.system_FasTVerbArt = fasTVerbArt;
    probe.system_FasTVerbNr = fasTVerbNr;
    return FindEntry(probe);
}

void TIndexXmlDb::Drop(int slot) {
    auto& e = fSlots[size_t(slot)];
    if (--fGuidRefs[e->guidFileName] == 0) fGuidRefs.remove(e->guidFileName);
    e.reset();
    ++fHoles;
}

bool TIndexXmlDb::Remove(const TIndexXmlDbEntry& entry) {
    const auto it = fByKey.constFind(entry.GetLookupKey());
    if (it == fByKey.constEnd()) return true;
    Drop(*it);
    fByKey.erase(it);
    // Keep the slot list dense enough that walking it stays proportional to the entries.
    if (fHoles > 64 && fHoles > int(fSlots.size()) / 2) {
        std::vector<std::unique_ptr<TIndexXmlDbEntry>> dense;
        dense.reserve(fByKey.size());
        for (auto& e : fSlots)
            if (e) {
                fByKey[e->GetLookupKey()] = int(dense.size());
                dense.push_back(std::move(e));
            }
        fSlots = std::move(dense);
        fHoles = 0;
    }
    return true;
}

void TIndexXmlDb::Clear() {
    fSlots.clear();
    fByKey.clear();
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
