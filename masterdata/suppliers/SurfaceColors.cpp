/*
 * Turns a colour number into a filled record and a record into its foil picture. FindSurfaceColor
 * chooses between the RAL table and the master file, while the picture functions build an entry
 * name from the record's primary key and look it up in the foils archive held by the file. The
 * file installed for the whole program is an atomic pointer, but the look-ups work on the file
 * passed to them.
 */
#include "masterdata/suppliers/SurfaceColors.h"

#include <atomic>
#include <cstring>

#include "cad/model/ral.h"
#include "foundation/PATHES.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "storage/language/quorresources.h"

TSurfaceColorFileBase::~TSurfaceColorFileBase() = default;

namespace {
std::atomic<TSurfaceColorFileBase*> gSurfaceColorFile{nullptr};
}

TSurfaceColorFileBase* GetSurfaceColorFile() { return gSurfaceColorFile.load(); }
void SetSurfaceColorFile(TSurfaceColorFileBase* file) { gSurfaceColorFile.store(file); }

TQuorResourceFileFoilsZbp& TSurfaceColorFileBase::Foils() {
    // The lock makes test and creation one step, so two threads asking first still share one
    // archive object. The folder is read only at creation; a later SetFoilsFolder does not move an
    // existing archive.
    std::lock_guard<std::mutex> g(fFoilsLock);
    if (!fFoils)
        fFoils = std::make_unique<TQuorResourceFileFoilsZbp>(
            0, fFoilsFolder.isEmpty() ? GetPathKonstant() : fFoilsFolder);
    return *fFoils;
}

void InitT1Oberfl(int16_t kind, const QString& text, t1Oberfl& o) {
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.art = kind;
    // The cut follows the conversion because the limit of 16 counts ANSI bytes, not QString
    // characters.
    o.SetBez(ShortString<16>(TextToAnsiBytes(text).left(16)));
}

QString BuildFoilImageName(TSurfaceColorFileBase& file, const tStSurfaceColor& record) {
    return QStringLiteral("Foil.") + file.GetPrimary(record) + QStringLiteral(".png");
}

QString GetFoilImageName(TSurfaceColorFileBase& file, const tStSurfaceColor& record) {
    return record.Nummer == 0 ? QString() : BuildFoilImageName(file, record);
}

std::unique_ptr<TQuorGraphic> GetFoilGraphic(TSurfaceColorFileBase& file,
                                             const tStSurfaceColor& record) {
    // Testing the number before calling Foils() means that a record without a colour never causes
    // the archive to be created.
    if (record.Nummer == 0) return nullptr;
    return file.Foils().FindGraphic(BuildFoilImageName(file, record), -1);
}

std::unique_ptr<TMemoryStream> GetFoilGraphicStream(TSurfaceColorFileBase& file,
                                                    const tStSurfaceColor& record) {
    if (record.Nummer == 0) return nullptr;
    return file.Foils().FindGraphicMemStream(BuildFoilImageName(file, record), -1);
}

std::unique_ptr<TQuorGraphic> GetFoilGraphicFromStream(TSurfaceColorFileBase& file,
                                                       const tStSurfaceColor& record,
                                                       TStream* stream) {
    if (record.Nummer == 0) return nullptr;
    // The picture data comes from the caller's stream; the file serves only to supply the key for
    // the name, so its archive is not touched.
    return TQuorResourceFileBase::GetGraphicFromStream(BuildFoilImageName(file, record), stream);
}

bool BuildRalColorRecord(int32_t ralNumber, tStSurfaceColor& record) {
    tRalEnt e;
    if (!FindRalEnt(QString::number(ralNumber), e)) return false;
    record.Nummer = ralNumber;
    record.SurfaceType = TSurfaceType::Paint;
    record.IsRALColor = 1;
    record.Name = TShortString(QByteArray("RAL ") + QByteArray::number(e.nr));
    record.Color = RalEntToColor(e);
    return true;
}

bool FindSurfaceColor(TSurfaceColorFileBase& file, int32_t number, bool isRal,
                      tStSurfaceColor& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    if (isRal) {
        if (number < INT16_MIN || number > INT16_MAX)
            throw ERangeError(QStringLiteral("Range check error"));
        return BuildRalColorRecord(number, record);
    }
    auto it = file.ColorDict().constFind(number);
    if (it != file.ColorDict().constEnd()) {
        record = *it;
        return true;
    }
    // Zero and negative numbers can be found in the dictionary but never reach the file search. A
    // record found by that search is not added to the dictionary here.
    if (number <= 0) return false;
    if (auto found = file.FindByNumber(number)) {
        record = *found;
        return true;
    }
    return false;
}
