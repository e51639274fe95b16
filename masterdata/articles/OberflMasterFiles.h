#pragma once
// The master files behind coater colours and prices: coaters, coater colour groups and coater
// colours (each record keyed by its GUID in registry form, compared ignoring case), and the
// price classes (keyed by their 16-byte key), with the look-ups the colour and price rules
// use. The program's start makes one object of each on the master-data folder.

#include <QString>

#include "masterdata/articles/KfmRecord.h"
#include "masterdata/core/st_base.h"
#include "masterdata/suppliers/coatercolors.h"
#include "storage/files/OpenArray.h"

#pragma pack(push, 1)
// A price class (discount group) of articles; only its key is read here.
struct tStPreisklasse {
    tStKey Nummer;
    uint8_t data[2077];
};
#pragma pack(pop)
static_assert(sizeof(tStPreisklasse) == 2094);

// The three coater files: records keyed by the GUID text at their start; no supplier.
template <typename R, tStammFileTypeEnum Kind>
class tFileOberflMaster : public tStammFile {
public:
    tFileOberflMaster(const QString& path, const QString& fileName)
        : tStammFile(path, fileName, int32_t(sizeof(R))) {}
    // Records sort by their GUID text alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(R::GUID)>(offsetof(R, GUID));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override {
        key = static_cast<const R*>(record)->GUID.Bytes();
    }
    void GetHersteller(const void* record, tStHerstKey& supplierKey) override {
        (void)record;
        supplierKey.Clear();
    }
    tStammFileTypeEnum GetStammFileType() override { return Kind; }
};

class tFileOberflBeschichter
    : public tFileOberflMaster<tStOberflaechenBeschichter, sft_OberBeschichter> {
public:
    explicit tFileOberflBeschichter(const QString& path, const QString& fileName = QString());
    QString GetEntStr(const void* record) override;
};

class tFileOberflFarbgruppen
    : public tFileOberflMaster<tStOberflaechenFarbgruppe, sft_OberFarbgruppen> {
public:
    explicit tFileOberflFarbgruppen(const QString& path, const QString& fileName = QString());
    QString GetEntStr(const void* record) override;
};

class tFileOberflFarben : public tFileOberflMaster<tStOberflaechenFarbe, sft_OberFarben> {
public:
    explicit tFileOberflFarben(const QString& path, const QString& fileName = QString());
    QString GetEntStr(const void* record) override;
};

class tFilePreisklassen : public tStammFile {
public:
    explicit tFilePreisklassen(const QString& path, const QString& fileName = QString());
    // Records sort by the price-class key alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(tStPreisklasse::Nummer)>(offsetof(tStPreisklasse, Nummer));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
};

// Set by the program's start-up; none by default (no coater records, no price classes).
extern tFileOberflBeschichter* OberflBeschichterFile;
extern tFileOberflFarbgruppen* OberflFarbgruppenFile;
extern tFileOberflFarben* OberflFarbenFile;
extern tFilePreisklassen* PreisklassenFile;

// The record of the GUID (pointing into the calling thread's find buffer), or none; fatal:
// the not-found error naming the kind of record and the GUID.
const tStOberflaechenBeschichter* FindOberflBeschichter(tStammFile& file, const TGUID& id,
                                                        bool fatal);
const tStOberflaechenFarbgruppe* FindOberflFarbgruppe(tStammFile& file, const TGUID& id,
                                                      bool fatal);
const tStOberflaechenFarbe* FindOberflFarbe(tStammFile& file, const TGUID& id, bool fatal);
// Record n (1 to the file's size).
void ReadOberflFarbeEnt(tStammFile& file, int32_t n, void* record);
// The price class of the key (its first 16 bytes), or none; fatal: the not-found error
// "Preisklasse \"<key>\"" (the supplier-independent key shown as "HUD").
const tStPreisklasse* FindPriceClass(tStammFile& file, const TShortString& key, bool fatal);

// The coater registry's finds over the three coater files, and the colour file's records by
// number (a missing file has no records).
TCoaterMasterFiles CoaterMasterFilesOver(tFileOberflBeschichter* coaters,
                                         tFileOberflFarbgruppen* groups, tFileOberflFarben* colors);
