/*
 * Keeps order-number extensions in a map by stock length and converts single entries from and to
 * XML attributes. The map key is passed separately from the length inside the entry, and only the
 * entry's length is written, so callers must keep the two equal. After a dictionary is assigned,
 * both hold the same entry objects and an edit shows in both; Clone of an entry gives an
 * independent one.
 */
#include "masterdata/suppliers/st_main.SupplierStockLengthExtensions.h"

#include "masterdata/suppliers/SupplierXmlValues.h"
#include "platform/rtl/SysUtils.h"
#include "storage/xml/QuorXmlSax.h"

bool TSupplierStockLengthExtension::Equals(const ISupplierStockLengthExtensionPtr& other) const {
    return other && fStockLength == other->fStockLength && fExtension == other->fExtension;
}

ISupplierStockLengthExtensionPtr TSupplierStockLengthExtension::Clone() const {
    return std::make_shared<TSupplierStockLengthExtension>(*this);
}

void TSupplierStockLengthExtension::Assign(const ISupplierStockLengthExtensionPtr& other) {
    // A null source leaves this entry unchanged.
    if (other) *this = *other;
}

void TSupplierStockLengthExtension::ReadAttributes(const TStringDictionary& attributes) {
    // Fields whose attribute is missing keep their value.
    for (const auto& [name, value] : attributes) {
        if (name == QLatin1String("StockLength"))
            fStockLength = float(supplierxml::ReadDecimal(value));
        else if (name == QLatin1String("Extension"))
            fExtension = value;
    }
}

void TSupplierStockLengthExtension::WriteToXML(TQuorEventWriter& writer) const {
    TAttributeNameValueList a;
    a.Add(QStringLiteral("StockLength"), supplierxml::DecimalText(double(fStockLength), 6));
    a.Add(QStringLiteral("Extension"), fExtension);
    writer.WriteEmptyElement(QStringLiteral("StockLengthExtension"), a);
}

bool TSupplierStockLengthExtensionDict::TryGetValue(float length,
                                                    ISupplierStockLengthExtensionPtr& out) const {
    auto it = fItems.find(length);
    // A null pointer stored under the length counts as not found here, although ContainsKey
    // reports the key.
    out = it == fItems.end() ? nullptr : it->second;
    return out != nullptr;
}

void TSupplierStockLengthExtensionDict::Add(float length,
                                            const ISupplierStockLengthExtensionPtr& ext) {
    // When the length is taken, emplace leaves the existing entry alone, so the dictionary is
    // unchanged when the exception is thrown.
    if (!fItems.emplace(length, ext).second)
        throw EListError(QStringLiteral("Duplicates not allowed (stock length %1)")
                             .arg(supplierxml::DecimalText(double(length), 6)));
}

void TSupplierStockLengthExtensionDict::AddOrSetValue(float length,
                                                      const ISupplierStockLengthExtensionPtr& ext) {
    fItems[length] = ext;
}

void TSupplierStockLengthExtensionDict::Assign(const TSupplierStockLengthExtensionDict& other) {
    fItems = other.fItems;
}

bool TSupplierStockLengthExtensionDict::Equals(
    const TSupplierStockLengthExtensionDict& other) const {
    if (Count() != other.Count()) return false;
    // With equal counts, finding each key of this map in the other proves that the key sets match.
    // A null entry on either side makes the result false.
    for (const auto& [len, ext] : fItems) {
        ISupplierStockLengthExtensionPtr o;
        if (!other.TryGetValue(len, o) || !ext || !ext->Equals(o)) return false;
    }
    return true;
}

void TSupplierStockLengthExtensionDict::WriteToXML(TQuorEventWriter& writer) const {
    writer.WriteStartElement(QStringLiteral("StockLengthExtensions"));
    // The map is sorted, so entries are written by ascending length, whatever order they were
    // added in.
    for (const auto& item : fItems)
        if (item.second) item.second->WriteToXML(writer);
    writer.WriteEndElement(true);
}
