/*
 * Looks up coater, colour-group, colour and price-class records in their master files. The three
 * coater files are searched by GUID text and the price classes by a short number, in both cases by
 * filling the key of a zeroed search record and handing it to the file's FindEnt.
 * CoaterMasterFilesOver wraps the GUID look-ups in callables that return copies, so its users need
 * not handle file objects or record pointers. Those callables hold plain pointers, so the file
 * objects must outlive them.
 */
#include "masterdata/articles/OberflMasterFiles.h"

#include <cstring>

#include "foundation/Basics.h"

tFileOberflBeschichter* OberflBeschichterFile = nullptr;
tFileOberflFarbgruppen* OberflFarbgruppenFile = nullptr;
tFileOberflFarben* OberflFarbenFile = nullptr;
tFilePreisklassen* PreisklassenFile = nullptr;

namespace {
// A null QString counts as empty too, so either form selects the standard name.
QString NameOr(const QString& fileName, const char* standard) {
    return fileName.isEmpty() ? QString::fromLatin1(standard) : fileName;
}

// A zeroed search record with the GUID text as its key; the record on a hit, else none or,
// with fatal, the not-found error "<kind><GUID>". A missing file holds no records.
template <typename R>
const R* FindByGuid(tStammFile& file, const TGUID& id, bool fatal, const QString& kindText) {
    R search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.GUID = GUIDToString(id).toLatin1();
    // A file that does not exist is not searched, but with fatal set it ends in the same error as
    // a key that is not found.
    const auto* found =
        file.Exist() ? static_cast<const R*>(file.FindEnt(&search, false)) : nullptr;
    if (!found && fatal) {
        // The key shown in the error comes from the file's own GetPrimary, so it has the form the
        // file uses and not a separate formatting of id.
        TShortString key;
        file.GetPrimary(&search, key);
        file.RaiseFindEntFatal(kindText + DosShortStringToText(key), &search);
    }
    return found;
}

template <typename R>
std::function<std::optional<R>(const TGUID&)> FinderOver(tStammFile* file) {
    // Without a file the result is an empty std::function. Callers must test it first, because
    // calling an empty one throws std::bad_function_call.
    if (!file) return nullptr;
    return [file](const TGUID& id) -> std::optional<R> {
        // The record is copied out, so the answer does not depend on how long the file keeps the
        // found record in place.
        if (const R* r = FindByGuid<R>(*file, id, false, QString())) return *r;
        return std::nullopt;
    };
}
}  // namespace

tFileOberflBeschichter::tFileOberflBeschichter(const QString& path, const QString& fileName)
    : tFileOberflMaster(path, NameOr(fileName, "OBERBESC.DAT")) {}

QString tFileOberflBeschichter::GetEntStr(const void* record) {
    return DosShortStringToText(static_cast<const tStOberflaechenBeschichter*>(record)->Kurzname);
}

tFileOberflFarbgruppen::tFileOberflFarbgruppen(const QString& path, const QString& fileName)
    : tFileOberflMaster(path, NameOr(fileName, "OBERFGRP.DAT")) {}

QString tFileOberflFarbgruppen::GetEntStr(const void* record) {
    return DosShortStringToText(static_cast<const tStOberflaechenFarbgruppe*>(record)->Name);
}

tFileOberflFarben::tFileOberflFarben(const QString& path, const QString& fileName)
    : tFileOberflMaster(path, NameOr(fileName, "OBERFARB.DAT")) {}

QString tFileOberflFarben::GetEntStr(const void* record) {
    return DosShortStringToText(static_cast<const tStOberflaechenFarbe*>(record)->Bezeichnung);
}

// The record size goes to the base class, so a change to the layout of tStPreisklasse also changes
// the size this file is opened with.
tFilePreisklassen::tFilePreisklassen(const QString& path, const QString& fileName)
    : tStammFile(path, NameOr(fileName, "PREISKL.DAT"), int32_t(sizeof(tStPreisklasse))) {}

void tFilePreisklassen::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStPreisklasse*>(record)->Nummer.Bytes();
}

// The parameter is the general file type and the result is cast unchecked, so the caller must pass
// a file that holds coater records.
const tStOberflaechenBeschichter* FindOberflBeschichter(tStammFile& file, const TGUID& id,
                                                        bool fatal) {
    return FindByGuid<tStOberflaechenBeschichter>(file, id, fatal,
                                                  QStringLiteral(" Oberflächen Beschichter "));
}

const tStOberflaechenFarbgruppe* FindOberflFarbgruppe(tStammFile& file, const TGUID& id,
                                                      bool fatal) {
    return FindByGuid<tStOberflaechenFarbgruppe>(file, id, fatal, QStringLiteral(" Farbgruppen "));
}

const tStOberflaechenFarbe* FindOberflFarbe(tStammFile& file, const TGUID& id, bool fatal) {
    return FindByGuid<tStOberflaechenFarbe>(file, id, fatal,
                                            QStringLiteral(" Oberflächen Farben "));
}

void ReadOberflFarbeEnt(tStammFile& file, int32_t n, void* record) { file.ReadEnt(n, record); }

const tStPreisklasse* FindPriceClass(tStammFile& file, const TShortString& key, bool fatal) {
    tStPreisklasse search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.Nummer = key.View();  // the first 16 bytes
    const auto* found =
        file.Exist() ? static_cast<const tStPreisklasse*>(file.FindEnt(&search, false)) : nullptr;
    if (!found && fatal) {
        const QString q(QLatin1Char('"'));
        // The message quotes the cut key that was searched: a 20-byte key appears with its first
        // 16 bytes.
        const TShortString k(search.Nummer.View());
        file.RaiseFindEntFatal(
            QStringLiteral("Preisklasse ") + q + file.FormatNumberForFatalError(k) + q, &search);
    }
    return found;
}

TCoaterMasterFiles CoaterMasterFilesOver(tFileOberflBeschichter* coaters,
                                         tFileOberflFarbgruppen* groups,
                                         tFileOberflFarben* colors) {
    TCoaterMasterFiles f;
    f.FindColor = FinderOver<tStOberflaechenFarbe>(colors);
    f.FindGroup = FinderOver<tStOberflaechenFarbgruppe>(groups);
    f.FindCoater = FinderOver<tStOberflaechenBeschichter>(coaters);
    // The colours by number, for lists of every coater colour.
    if (colors) {
        f.ColorCount = [colors] { return colors->Exist() ? int(colors->GetSize()) : 0; };
        f.ReadColor = [colors](int n) -> std::optional<tStOberflaechenFarbe> {
            // Record numbers start at 1: with three colours, 1 to 3 are read, while 0 and 4 give
            // nullopt. The size is asked again on each call.
            if (n < 1 || !colors->Exist() || n > colors->GetSize()) return std::nullopt;
            tStOberflaechenFarbe r;
            ReadOberflFarbeEnt(*colors, n, &r);
            return r;
        };
    }
    return f;
}
