/*
 * Reads and writes the two attributes that both families of entries share; the caller supplies the
 * element name.
 */
#include "masterdata/suppliers/st_main.SupplierSashDiagrams.h"

#include "storage/xml/QuorXmlSax.h"

// A missing attribute leaves its field as it was, so a reused item keeps the old text.
void TSupplierSashDiagramItem::ReadAttributes(const TStringDictionary& attributes) {
    for (const auto& [name, value] : attributes) {
        if (name == QLatin1String("Name"))
            fName = value;
        else if (name == QLatin1String("Info"))
            fInfo = value;
    }
}

void TSupplierSashDiagramItem::WriteToXML(TQuorEventWriter& writer, const QString& element) const {
    TAttributeNameValueList a;
    a.Add(QStringLiteral("Name"), fName);
    a.Add(QStringLiteral("Info"), fInfo);
    writer.WriteEmptyElement(element, a);
}
