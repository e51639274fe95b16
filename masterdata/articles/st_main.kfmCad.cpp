// The drawings of articles: numbered drawing files of the drawing library and the entries of
// the CAD archive beside the article file.

#include <QFileInfo>
#include <QSaveFile>

#include "cad/files/QuorCadZip.h"
#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/st_main.kfm.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinPath.h"
#include "storage/settings/QczServiceSwitch.h"

// When set, this hook answers every CadArchive call before the file's own archive is looked at. It
// may return null, which the methods here treat as having no archive.
std::function<IKfmCadArchive*(tStammFile&, bool)> KfmCadArchiveHook;

namespace {
constexpr int kDlgError = 1;
constexpr int kDlgInformation = 2;

QString NumberedFile(int32_t cadnr) { return WinNativePath(GetNumberedCadFileName(cadnr)); }

QByteArray KeyBytes(const tStKfm& r) { return r.Nummer.Bytes(); }

// The article side's view of the archive object that the file's handler owns.
class TKfmQczArchive : public IKfmCadArchive {
public:
    explicit TKfmQczArchive(tQuorCadZipFile* archive, QString name)
        : fArchive(archive), fName(std::move(name)) {}
    // Points the existing adapter at the current archive object instead of building a new one, so
    // an IKfmCadArchive pointer handed out earlier stays usable.
    void Rebind(tQuorCadZipFile* archive, const QString& name) {
        fArchive = archive;
        fName = name;
    }
    QString Name() override { return fName; }
    QString GetEntryFileGuid(const QByteArray& key, int32_t subIndex) override {
        return fArchive->GetEntryFileGuid(TShortString(key), subIndex);
    }
    std::unique_ptr<TStream> GetEntryStream(const QByteArray& key, int32_t subIndex) override {
        return fArchive->GetEntryStream(TShortString(key), subIndex);
    }
    void RemoveEntry(const QByteArray& key, int32_t subIndex) override {
        fArchive->RemoveEntry(TShortString(key), subIndex);
    }
    void AddEntry(const QByteArray& key, int32_t subIndex, const QString& fileGuid,
                  TStream& stream) override {
        // An empty GUID makes a new one. ReplaceCadStream passes the GUID of the entry it has just
        // removed, so a redrawn article keeps its GUID.
        fArchive->AddEntry(TShortString(key), subIndex,
                           fileGuid.isEmpty() ? tQuorCadZipFile::GenerateFileGuid() : fileGuid,
                           &stream);
    }
    void Close() override { fArchive->Close(); }
    int64_t GetFileGuidTimestamp(const QString& fileGuid, const TShortString& supplier) override {
        // The two arguments change places here: the interface takes the GUID first, the archive
        // takes the supplier first.
        return fArchive->GetFileGuidTimestamp(supplier, fileGuid);
    }

private:
    // Not owned. CadArchive sets it again on each call that reaches the real archive, so it
    // follows the archive object the file has at that moment.
    tQuorCadZipFile* fArchive;
    QString fName;
};
}  // namespace

IKfmCadArchive* tFileKfm::CadArchive(bool createIfNotExists) {
    if (KfmCadArchiveHook) return KfmCadArchiveHook(*this, createIfNotExists);
    tQuorCadZipFile* archive = GetQuorCadZipFile(createIfNotExists);
    if (!archive) return nullptr;
    // The static cast relies on fQczArchive holding nothing but a TKfmQczArchive, the type created
    // in the branch below. A second kind of adapter stored there would break it.
    if (auto* own = static_cast<TKfmQczArchive*>(fQczArchive.get()))
        own->Rebind(archive, QCZName());
    else
        fQczArchive = std::make_unique<TKfmQczArchive>(archive, QCZName());
    return fQczArchive.get();
}

QString tFileKfm::FindCAD(const QByteArray& key) {
    const tStKfm* r =
        FindEnt(tStKey(QByteArrayView(key).first(std::min<qsizetype>(key.size(), 255))), false);
    if (!r) return QString();
    // Works on a copy, so that opening the archive further on cannot disturb the record that
    // FindEnt pointed to.
    const tStKfm copy = *r;
    return FindCAD(&copy);
}

// CADNR decides where the drawing is: 0 means none, a positive value a numbered file, -1 an entry
// of the archive under the article number. Other negative values give an empty string. The
// taHilfsprofil test comes before the number, so such an article with CADNR 12 yields "#H" and not
// a file name.
QString tFileKfm::FindCAD(const tStKfm* r) {
    if (!r || r->CADNR == 0) return QString();
    if (r->Teilart == tTeilart::taHilfsprofil) return QStringLiteral("#H");
    if (r->CADNR > 0) return GetNumberedCadFileName(r->CADNR);
    if (r->CADNR == -1)
        if (IKfmCadArchive* a = CadArchive()) {
            return a->Name() + QLatin1Char(';') + a->GetEntryFileGuid(KeyBytes(*r), -1);
        }
    return QString();
}

std::unique_ptr<TStream> tFileKfm::FindCadStream(const QByteArray& key) {
    const tStKfm* r =
        FindEnt(tStKey(QByteArrayView(key).first(std::min<qsizetype>(key.size(), 255))), false);
    if (!r) return nullptr;
    const tStKfm copy = *r;
    return FindCadStream(&copy);
}

std::unique_ptr<TStream> tFileKfm::FindCadStream(const IKfmEntryReadonlyPtr& entry) {
    if (!entry) return nullptr;
    const tStKfm r = entry->kfmRecord();
    return FindCadStream(&r);
}

// Tries the numbered file first. If it cannot be opened, the archive is asked only while
// QczServiceSwitch is on, whereas CADNR -1 goes straight to the archive. Null means that no
// drawing was found, and the caller owns a returned stream.
std::unique_ptr<TStream> tFileKfm::FindCadStream(const tStKfm* r) {
    if (!r) return nullptr;
    bool archive = r->CADNR == -1;
    if (r->CADNR > 0) {
        QFile file(NumberedFile(r->CADNR));
        if (file.open(QIODevice::ReadOnly)) return std::make_unique<TMemoryStream>(file.readAll());
        archive = QczServiceSwitch.load();
    }
    if (!archive) return nullptr;
    IKfmCadArchive* a = CadArchive();
    return a ? a->GetEntryStream(KeyBytes(*r), -1) : nullptr;
}

std::unique_ptr<TStream> tFileKfm::SearchCadStream(const ICadSearchInfoPtr& info) {
    if (!info) return nullptr;
    const tCadSearchRecType t = info->GetSearchType();
    if (t != csrst_Kfm && t != csrst_KfmWithTechData) return nullptr;
    return FindCadStream(info->GetNummer());
}

void tFileKfm::UpdateCadStream(const ICadSearchInfoPtr& info, TMemoryStream* stream) {
    if (!info || !stream) return;
    const tCadSearchRecType t = info->GetSearchType();
    // Search types other than the two article types are ignored without an error, as in
    // SearchCadStream.
    if (t != csrst_Kfm && t != csrst_KfmWithTechData) return;
    const tStKfm* r = FindEnt(tStKey(info->GetNummer().left(255)), false);
    if (!r) return;
    const tStKfm copy = *r;
    ReplaceCadStream(copy, *stream);
}

bool tFileKfm::ReplaceCadStream(const IKfmEntryReadonlyPtr& entry, TStream& stream) {
    return entry && ReplaceCadStream(entry->kfmRecord(), stream);
}

bool tFileKfm::ReplaceCadStream(const tStKfm& record, TStream& stream) {
    // The revision step runs before anything is written, so a drawing locked by the VCS or an
    // article missing from the file leaves the stored drawing untouched.
    if (!UpdateCADREvision(record.Nummer, false)) return false;
    if (record.CADNR > 0) {
        // A temporary file renamed over the drawing: a failed write keeps the old one.
        const QString name = NumberedFile(record.CADNR);
        ForceDirectoryPath(QFileInfo(name).absolutePath());
        QSaveFile file(name);
        stream.SetPosition(0);
        const QByteArray bytes = stream.ReadAll();
        // The conditions run from left to right, so commit is reached only when all bytes were
        // accepted. If 900 of 1000 bytes are written, the exception is thrown and the old drawing
        // remains.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EInOutError(QStringLiteral("Error writing file ") + name + QStringLiteral(": ") +
                              file.errorString());
        return true;
    }
    if (record.CADNR == -1)
        if (IKfmCadArchive* a = CadArchive(true)) {
            const QByteArray key = KeyBytes(record);
            // The GUID has to be read before RemoveEntry, because afterwards there is no entry to
            // ask.
            const QString g = a->GetEntryFileGuid(key, -1);
            a->RemoveEntry(key, -1);
            stream.SetPosition(0);
            a->AddEntry(key, -1, g, stream);
            a->Close();
            return true;
        }
    return false;
}

// Returns a point in time, not an elapsed age: for a numbered file its last change in seconds
// since the epoch, for CADNR -1 the timestamp the archive keeps for the GUID. A null entry, a
// missing file, a missing archive or CADNR 0 gives -1.
int64_t tFileKfm::GetCadFileAge(const IKfmEntryReadonlyPtr& entry) {
    if (!entry) return -1;
    const tStKfm& r = entry->kfmRecord();
    const int32_t cadnr = r.CADNR;
    int64_t age = -1;
    if (cadnr >= 1) {
        const QFileInfo fi(NumberedFile(cadnr));
        if (fi.exists()) age = fi.lastModified().toSecsSinceEpoch();
    }
    if (cadnr != -1) return age;
    IKfmCadArchive* a = CadArchive();
    if (!a) return -1;
    const QString g = a->GetEntryFileGuid(KeyBytes(r), -1);
    return a->GetFileGuidTimestamp(g, SupplierKeyOfNumber(TShortString(r.Nummer.View())));
}

bool tFileKfm::UpdateCADREvision(const tStKey& stammprof, bool newrec) {
    if (!IsVCSModeActive()) return true;
    const tStKfm* found = FindEnt(stammprof, false);
    if (!found) {
        ShowMessageDlg(TranslateText(QStringLiteral("VCS-Eintrag nicht gefunden!"), 5, 47789),
                       kDlgError);
        return false;
    }
    tStKfm copy = *found;
    // Taken directly after FindEnt, while the file still stands on the found record; the write
    // below needs this index.
    const int32_t index = LastEnt();
    if (!UpdateCADREvision(copy, newrec)) return false;
    OpenRW();
    const bool oldIgnore = IgnoreVCS;
    // Set only around the write and put back on both ways out, since a flag left on would affect
    // later writes through this object. The qualified call goes to the base class's WriteEnt, past
    // any override.
    IgnoreVCS = true;
    try {
        tStammFile::WriteEnt(index, &copy);
    } catch (...) {
        IgnoreVCS = oldIgnore;
        Close();
        throw;
    }
    IgnoreVCS = oldIgnore;
    Close();
    return true;
}

// Changes only the record passed in; storing it is up to the caller, as the overload taking a key
// does. False means the drawing is locked and the record is unchanged.
bool tFileKfm::UpdateCADREvision(tStKfm& kfmRec, bool newrec) {
    if (!IsVCSModeActive()) return true;
    const tVCSRec vcs = kfmRec.VCScad;
    if (vcs.status == vs_locked) {
        ShowMessageDlg(TranslateText(QStringLiteral("Die Zeichnung ist durch das VCS gesperrt und "
                                                    "kann nicht gespeichert werden!"),
                                     2, 17060),
                       kDlgInformation);
        return false;
    }
    const bool old = fIsVCSCad;
    // Tells UpdateRevision that the drawing's revision is meant. The previous value returns even
    // when it throws.
    fIsVCSCad = true;
    try {
        UpdateRevision(&kfmRec, newrec);
    } catch (...) {
        fIsVCSCad = old;
        throw;
    }
    fIsVCSCad = old;
    return true;
}
