#pragma once
// The customer's own data of articles ("CustKfm.xml"): per article, the customer's colour
// entries. The store keeps the entries in memory for the session; the entries the article
// entry hands out are its own copies until it writes them back.

#include <QMap>
#include <QString>
#include <memory>
#include <vector>

#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/st_main.kfmColorEntriesIF.h"

class TCustomerKfmEntry;
using ICustomerKfmEntryPtr = std::shared_ptr<TCustomerKfmEntry>;

class TCustomerKfmEntry {
public:
    tStKey GetKey() const { return fKey; }
    void SetKey(const tStKey& key) { fKey = key; }
    // No customer data: nothing worth storing.
    bool IsEmpty() const;
    ICustomerKfmEntryPtr clone() const;
    std::vector<std::unique_ptr<TCustomerKfmColorEntry>>& ColorEntries() { return fColorEntries; }
    // The colour entry with equal colour key, colour, from-amount id and composite, or none.
    TCustomerKfmColorEntry* FindColorEntry(const QByteArray& colorKey, const t1Oberfl& color,
                                           int32_t fromAmountId, uint8_t composite);

private:
    tStKey fKey;
    std::vector<std::unique_ptr<TCustomerKfmColorEntry>> fColorEntries;
};

class TCustomerKfmXMLFile {
public:
    explicit TCustomerKfmXMLFile(const QString& path) : fPath(path) {}
    const QString& Path() const { return fPath; }
    QString FileName() const { return fPath + QStringLiteral("CustKfm.xml"); }
    // A copy of the stored entry, or none.
    ICustomerKfmEntryPtr FindEnt(const QString& key) const;
    void WriteEnt(const TCustomerKfmEntry& entry);
    void SortInEnt(const TCustomerKfmEntry& entry) { WriteEnt(entry); }
    void AddEnt(const TCustomerKfmEntry& entry) { WriteEnt(entry); }
    void DeleteEnt(const QString& key);
    int32_t Count() const { return int32_t(fEntries.size()); }

private:
    static QString KeyOf(const QString& key) { return key.toUpper(); }
    QString fPath;
    QMap<QString, ICustomerKfmEntryPtr> fEntries;
};
