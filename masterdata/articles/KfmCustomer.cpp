#include "masterdata/articles/KfmCustomer.h"

#include "foundation/Basics.h"
#include "masterdata/articles/Oberfl.h"

bool TCustomerKfmEntry::IsEmpty() const {
    for (const auto& c : fColorEntries)
        if (c->GetIsStockItem()) return false;
    return true;
}

ICustomerKfmEntryPtr TCustomerKfmEntry::clone() const {
    auto e = std::make_shared<TCustomerKfmEntry>();
    e->fKey = fKey;
    for (const auto& c : fColorEntries)
        e->fColorEntries.push_back(std::make_unique<TCustomerKfmColorEntry>(*c));
    return e;
}

TCustomerKfmColorEntry* TCustomerKfmEntry::FindColorEntry(const QByteArray& colorKey,
                                                          const t1Oberfl& color,
                                                          int32_t fromAmountId, uint8_t composite) {
    for (const auto& c : fColorEntries)
        if (c->ColorKey == colorKey && CompareOberfl(c->Color, color) == 0 &&
            c->FromAmountId == fromAmountId && c->ProfileComposite == composite)
            return c.get();
    return nullptr;
}

ICustomerKfmEntryPtr TCustomerKfmXMLFile::FindEnt(const QString& key) const {
    auto it = fEntries.constFind(KeyOf(key));
    return it == fEntries.constEnd() ? nullptr : (*it)->clone();
}

void TCustomerKfmXMLFile::WriteEnt(const TCustomerKfmEntry& entry) {
    fEntries.insert(KeyOf(DosHashShortStringToText(entry.GetKey())), entry.clone());
}

void TCustomerKfmXMLFile::DeleteEnt(const QString& key) { fEntries.remove(KeyOf(key)); }
