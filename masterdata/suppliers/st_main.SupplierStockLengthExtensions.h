#pragma once
// Stock-length extensions: the suffix a supplier's order number gets for one stock length,
// kept by stock length (compared exactly) and stored under "StockLengthExtensions".

#include <QString>
#include <map>
#include <memory>

#include "masterdata/core/StammXmlIF.h"

class TSupplierStockLengthExtension;
// Shared between suppliers after an assign.
using ISupplierStockLengthExtension = TSupplierStockLengthExtension;
using ISupplierStockLengthExtensionPtr = std::shared_ptr<TSupplierStockLengthExtension>;

class TSupplierStockLengthExtension {
public:
    void SetStockLength(float value) { fStockLength = value; }
    float GetStockLength() const { return fStockLength; }
    void SetExtension(const QString& value) { fExtension = value; }
    const QString& GetExtension() const { return fExtension; }
    bool Equals(const ISupplierStockLengthExtensionPtr& other) const;
    ISupplierStockLengthExtensionPtr Clone() const;
    void Assign(const ISupplierStockLengthExtensionPtr& other);
    // "StockLength" and "Extension", names compared exactly; others ignored.
    void ReadAttributes(const TStringDictionary& attributes);
    void WriteToXML(TQuorEventWriter& writer) const;

private:
    float fStockLength = 0;
    QString fExtension;
};

class TSupplierStockLengthExtensionDict {
public:
    int Count() const { return int(fItems.size()); }
    bool TryGetValue(float length, ISupplierStockLengthExtensionPtr& out) const;
    bool ContainsKey(float length) const { return fItems.count(length) != 0; }
    // EListError "Duplicates not allowed" for a length already there.
    void Add(float length, const ISupplierStockLengthExtensionPtr& ext);
    void AddOrSetValue(float length, const ISupplierStockLengthExtensionPtr& ext);
    void Clear() { fItems.clear(); }
    // Shares the other's extension objects.
    void Assign(const TSupplierStockLengthExtensionDict& other);
    bool Equals(const TSupplierStockLengthExtensionDict& other) const;
    // The container, also when empty, and a line break after its end tag.
    void WriteToXML(TQuorEventWriter& writer) const;
    const std::map<float, ISupplierStockLengthExtensionPtr>& Items() const { return fItems; }

private:
    std::map<float, ISupplierStockLengthExtensionPtr> fItems;
};
