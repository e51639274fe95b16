/*
 * Keeps suppliers as entries of "supplier.xml", in a folder or in a caller's stream, and brings
 * the two older record files into that format. Lookups turn a packed key into text and go through
 * the base class's entry search; writing reuses that search to choose between replacing and
 * inserting. Conversion runs one format step at a time through a replaceable set of functions. One
 * shared instance can be created, registered and destroyed together with the customer colour
 * file's; until it is created, and after it is destroyed, the global accessor returns null.
 */
#include "masterdata/suppliers/st_main.supplierfile.h"

#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.suppliers.converter.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/XmlFileIO.h"

// While this is empty, FindSystemAttributeCAD returns null even if the archive is there.
std::function<std::unique_ptr<TStream>(tQuorCadZipFile*, const QString&)>
    SupplierArchiveEntryStreamHook;
// Called, if set, after AddIndependentSupplierIfNotExists has really added a supplier, not when it
// finds one already present.
std::function<void()> StandaloneSuppliersChangedHook;

// Filled from SupplierConverterHooks() on the first call. The reference lets callers replace
// single functions, and DoConvertFormat sees the change on its next run.
TSupplierFileConversion& SupplierFileConversion() {
    static TSupplierFileConversion c = SupplierConverterHooks();
    return c;
}

namespace {
std::unique_ptr<TSupplierXMLFile>& DefaultSupplierFile() {
    static std::unique_ptr<TSupplierXMLFile> instance;
    return instance;
}
QString SupplierFileIn(const QString& folder) {
    return CombinePath(folder, QStringLiteral("supplier.xml"));
}
}  // namespace

// The pointer stays owned by this unit and becomes invalid with DestroyDefaultInstance.
TSupplierXMLFile* GetSupplierXMLFile() { return DefaultSupplierFile().get(); }

TSupplierXMLFile::TSupplierXMLFile() : TSupplierXMLFile(GetPathStammGlobal()) {}

TSupplierXMLFile::TSupplierXMLFile(const QString& folder)
    : TStammXmlBaseFile(SupplierFileIn(folder)) {
    SetEnableLastFilterApply(true);
    SetIsSynchronized(true);
}

TSupplierXMLFile::TSupplierXMLFile(TMemoryStream* buffer) : TStammXmlBaseFile(buffer) {
    SetEnableLastFilterApply(true);
    SetIsSynchronized(true);
}

// Closing has to happen here, while the object is still a TSupplierXMLFile: once the base
// destructor runs, virtual calls no longer reach this class's overrides.
TSupplierXMLFile::~TSupplierXMLFile() { CloseBeforeDestroy(); }

QString TSupplierXMLFile::GetItemName() {
    return TranslateText(QStringLiteral("Hersteller "), 99, 202975);
}

// DoConvertFormat picks its branch by comparing the record names given here, so a name must change
// in both places.
void TSupplierXMLFile::AddOldFormats() {
    FormatConverter().AddOldFormat(QStringLiteral("HERST60.DAT"), 31963,
                                   QStringLiteral("tStHersteller60"), 7, 1, -1, -1);
    FormatConverter().AddOldFormat(QStringLiteral("HERST80.DAT"), 51031,
                                   QStringLiteral("tStHersteller"), 8, 2, -1, -1);
}

// Handles one step per call: "HERST60.DAT" to "HERST80.DAT", that to "supplier.xml", or the XML
// file back to main version 8. Any other pair leaves ok false and renames nothing.
bool TSupplierXMLFile::DoConvertFormat(const TFileOldFormat& from, const TFileOldFormat& to) {
    TSupplierFileConversion& conv = SupplierFileConversion();
    const QString folder = GetPath();
    bool ok = false;
    QString source;
    if (from.recname == QLatin1String("tStHersteller60") &&
        to.recname == QLatin1String("tStHersteller")) {
        // Asking the old file whether it exists runs its own chain up to "HERST80.DAT".
        ok = conv.ApplyPreviousUpgrades ? conv.ApplyPreviousUpgrades(folder)
                                        : tFileHersteller(folder).Exist();
        source = from.filename;
    } else if (from.recname == QLatin1String("tStHersteller") && to.isCurrentVersion) {
        // Never over an existing file; the new one is built in memory, then saved under a
        // temporary name and renamed, so a broken conversion leaves no half-written file.
        if (FileExistsEx(GetFilename()) || !conv.ConvertStammFileToXml) return false;
        TMemoryStream buffer;
        {
            // The inner block ends this object before the buffer's bytes are saved; the buffer is
            // declared outside because it must outlive the file working on it.
            TSupplierXMLFile memory(&buffer);
            ok = conv.ConvertStammFileToXml(memory, folder);
            memory.Close();
        }
        if (ok)
            xmlfileio::SaveWholeFileNet(GetFilename(), buffer.Bytes(), false, true,
                                        xmlfileio::SaveTimeOutText::Writing);
        source = from.filename;
    } else if (from.isCurrentVersion && to.bisversion.hauptversion == 8) {
        // Without a converter function the result is false and "supplier.xml" keeps its name; it
        // becomes a backup only after a successful conversion.
        ok = conv.ConvertXmlToStammFile && conv.ConvertXmlToStammFile(*this);
        source = GetFileNameOnly();
        if (ok) FormatConverter().RenameOldFileToBackup(source, from.recname);
        return ok;
    }
    // The old file's own chain may have kept its source under the backup name already.
    if (ok && FileExistsEx(CombinePath(folder, source)))
        FormatConverter().RenameOldFileToBackup(source, from.recname);
    return ok;
}

// The key goes through UpperTrimDos first, so spelling variants which that evens out find the same
// entry. Null also results when the entry found is not an ISupplier.
ISupplierPtr TSupplierXMLFile::GetSupplier(const tStHerstKey& key, bool fatal) {
    const QByteArray cut = UpperTrimDos(key.View());
    const QString text = StoredShortStringToText(tStHerstKey(cut));
    return std::dynamic_pointer_cast<ISupplier>(FindEnt(text, fatal));
}

// The caller gets a clone, so edits reach the file only through WriteSupplier. Null if the key is
// not found.
ISupplierPtr TSupplierXMLFile::GetSupplierForEditing(const tStHerstKey& key) {
    const ISupplierPtr s = GetSupplier(key, false);
    auto* impl = dynamic_cast<TSupplier*>(s.get());
    return impl ? impl->CloneForEditing() : nullptr;
}

// GetLastEnt refers to the entry FindEnt has just found, so search and write must stay under one
// lock; another search in between could redirect the write.
void TSupplierXMLFile::WriteSupplier(const ISupplierPtr& supplier) {
    if (!supplier) return;
    Lock();
    try {
        if (FindEnt(supplier->GetPrimary(), false))
            WriteEnt(GetLastEnt(), supplier);
        else
            SortInEnt(supplier);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

// Entries count from 1, and reading stops at the first match.
bool TSupplierXMLFile::hasHardwareSuppliers() {
    const int32_t n = GetSize();
    for (int32_t i = 1; i <= n; ++i)
        if (auto s = std::dynamic_pointer_cast<ISupplier>(ReadEnt(i));
            s && s->GetIsHardwareSupplier())
            return true;
    return false;
}

// Only the key VIJ costs a lookup; other keys, and VIJ without an entry, are shown as stored.
QString TSupplierXMLFile::GetSupplierKeyForDisplay(const tStHerstKey& key) {
    if (key == QByteArrayView("VIJ"))
        if (const ISupplierPtr s = GetSupplier(key, false)) return s->GetKeyForDisplay();
    return StoredShortStringToText(key);
}

// A short string holds at most 255 bytes, hence the cut on the UTF-8 form beforehand.
TShortString TSupplierXMLFile::GetSupplierKeyForDisplayAsShortString(const tStHerstKey& key) {
    return TShortString(Utf8Cut(GetSupplierKeyForDisplay(key), 255));
}

// Returns null without touching the file when StammFilesExist() or VCS client mode applies. An
// existing entry is returned unchanged, so the description counts only for a new one.
ISupplierPtr TSupplierXMLFile::AddIndependentSupplierIfNotExists(const QString& description) {
    if (StammFilesExist() || IsVCSClientMode()) return nullptr;
    Lock();
    try {
        if (ISupplierPtr s = GetSupplier(IndependentSupplierKey(), false)) {
            Unlock();
            return s;
        }
        auto s = std::make_shared<TSupplier>();
        s->SetKey(IndependentSupplierKey().View());
        s->SetDescription(description);
        s->SetIsStandalone(true);
        s->SetCadPath(QByteArrayView());
        OpenRw();
        SortInEnt(s);
        Close();
        Unlock();
        if (StandaloneSuppliersChangedHook) StandaloneSuppliersChangedHook();
        return s;
    } catch (...) {
        Unlock();
        throw;
    }
}

// The archive entry is looked up by key, comma and system number: key ABC with system 7 gives
// "ABC,7". The caller owns the returned stream.
std::unique_ptr<TStream> TSupplierXMLFile::FindSystemAttributeCAD(const tStHerstKey& key,
                                                                  int16_t system) {
    if (!GetQczExists()) return nullptr;
    tQuorCadZipFile* archive = GetQuorCadZipFile(false);
    if (!archive || !SupplierArchiveEntryStreamHook) return nullptr;
    const QString lookup = QString::fromUtf8(
        Utf8Cut(StoredShortStringToText(key) + QLatin1Char(',') + IntToText(system), 255));
    return SupplierArchiveEntryStreamHook(archive, lookup);
}

// Further calls do nothing while an instance exists. The factory reduces the file name to its
// directory because the constructor expects a folder and appends "supplier.xml" itself.
void TSupplierXMLFile::CreateDefaultInstance() {
    auto& d = DefaultSupplierFile();
    if (d) return;
    d = std::make_unique<TSupplierXMLFile>();
    TStammfileRegistration::RegisterStammXml(d.get(), 1);
    SetStammXmlInstanceFactory(d.get(), [](const QString& name) -> std::unique_ptr<IStammXmlFile> {
        return std::make_unique<TSupplierXMLFile>(ExtractDirPart(name));
    });
}

void CreateSupplierDefaultInstances() {
    TXmlFileCustomerSupplierColor::CreateDefaultInstance();
    TSupplierXMLFile::CreateDefaultInstance();
}

// Tears down in the reverse order of creation.
void DestroySupplierDefaultInstances() {
    TSupplierXMLFile::DestroyDefaultInstance();
    TXmlFileCustomerSupplierColor::DestroyDefaultInstance();
}

// The registration holds a plain pointer to the instance, so it must be removed before reset()
// frees the object. Afterwards CreateDefaultInstance can build a new one.
void TSupplierXMLFile::DestroyDefaultInstance() {
    auto& d = DefaultSupplierFile();
    if (!d) return;
    SendLogLine(QStringLiteral("TSupplierXMLFile"), 99);
    TStammfileRegistration::UnRegisterStammXml(d.get());
    d.reset();
}
