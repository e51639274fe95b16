// Older layouts of a master-data file and their conversion, file by file and record by record.
// A file step writes the new file under a temporary name, flushes it and renames it to the
// target before the source is renamed: a run that dies leaves the old file whole and no
// target, or the whole target.

#include "masterdata/core/st_base.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "masterdata/core/MasterDataUIHooks.h"
#include "storage/files/BufferedFileStream.h"

namespace {

// Finds which layout of a master-data file lies in the folder and converts it: up to the current
// layout, down to an older one, or for a single record in memory. Positions in fOldFormats count
// from 1 at the oldest, with 0 for the current format and -1 for none. Conversions walk that list
// one neighbour at a time, through DoConvertFormat for files and DoConvertRecordFormat for
// records; both call ConvertStart, ConvertAltNeu and ConvertEnd in that order. A marker file
// beside the current file lets CheckOldFormats finish a run that was killed.
QString OldText(const ShortString<30>& s) { return ShortStringToText(s, false, false); }
QString OldText(const ShortString<100>& s) { return ShortStringToText(s, false, false); }

// On Linux the id of the main thread equals the process id.
bool IsMainThread() { return gettid() == getpid(); }

// A dot counts only behind the last separator: data/x.stm becomes data/x.CNV, while in a.b/x the
// dot belongs to the folder and the result is a.b/x.CNV.
QString ReplaceExtension(const QString& name, const QString& ext) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf('\\'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? name.left(dot) : name) + ext;
}

// The name of an archive beside a master-data file.
QString ArchiveOf(const QString& name) { return ReplaceExtension(name, QStringLiteral(".qcz")); }

// Restores the thread's IgnoreVCS and the raise mode of the error report on every exit.
class TConvertScope {
public:
    TConvertScope() : fIgnoreVCS(IgnoreVCS), fRaise(EnableRaiseOnFatalError()) {}
    ~TConvertScope() {
        IgnoreVCS = fIgnoreVCS;
        SetRaiseOnFatalError(fRaise);
    }
    TConvertScope(const TConvertScope&) = delete;
    TConvertScope& operator=(const TConvertScope&) = delete;

private:
    bool fIgnoreVCS;
    bool fRaise;
};

// Renames from to to, erasing an existing to first.
void RenameReplacing(const QString& from, const QString& to) {
    if (FileExistsEx(to)) EraseFileNet(to);
    RenameFileNet(from, to, true);
}

}  // namespace

// Registers a format without an end version. Major 0 keeps DowngradeFormat from choosing it as a
// target.
void tStammFile::AddOldFormat(const QString& filename, int32_t rsize, const QString& recname) {
    AddOldFormat(filename, rsize, recname, 0, -1, -1, -1);
}

// Formats have to be added from oldest to newest, because the position in the list is the order of
// conversion. The four numbers give the last program version that used the format; a negative part
// after major leaves that part open.
void tStammFile::AddOldFormat(const QString& filename, int32_t rsize, const QString& recname,
                              int16_t major, int16_t minor, int16_t release, int16_t build) {
    tStOldFormat f;
    f.filename = ShortString<30>(filename.left(30).toUtf8());
    f.recname = ShortString<100>(recname.left(100).toUtf8());
    f.rsize = rsize;
    f.bisversion = {major, minor, release, build};
    fOldFormats.push_back(f);
    // Each call overwrites the flag, so the format added last decides it.
    fDowngradeable = major > 0;
}

void tStammFile::GetCurrentFormat(tStOldFormat& format) {
    format = tStOldFormat();
    format.filename = ShortString<30>(fStammName.left(30).toUtf8());
    format.recname = ShortString<100>("CURRENT");
    format.rsize = RSize;
}

// The current file wins over any old one. Among the old ones the list is searched from its end, so
// a leftover older file does not hide a newer one. With three formats and files of the first and
// second on disk, the result is 2.
int32_t tStammFile::GetActualFormat(tStOldFormat& format) {
    if (GetThreadHandle().FileExists()) {
        GetCurrentFormat(format);
        return 0;
    }
    const QString folder = ShortStringToText(MyPath, false, false);
    for (int32_t k = int32_t(fOldFormats.size()); k >= 1; --k)
        if (FileExistsEx(folder + OldText(fOldFormats[size_t(k - 1)].filename))) {
            format = fOldFormats[size_t(k - 1)];
            return k;
        }
    format = tStOldFormat();
    return -1;
}

// Yields the endings that MoveConvertedSourceAside appends to converted sources. CURRENT is left
// out because it stands for the present layout, not for an old one.
void tStammFile::FillOldFormatExtensionsIntoList(QStringList& list) {
    for (const tStOldFormat& f : fOldFormats) {
        const QString r = OldText(f.recname);
        if (!r.isEmpty() && r.compare(QStringLiteral("CURRENT"), Qt::CaseInsensitive) != 0)
            list << QLatin1Char('.') + r;
    }
}

// Searches the file names of the formats converted so far; CheckOldFormats empties that list when
// it starts a new conversion.
bool tStammFile::HasConverted(const QString& text) {
    for (const tStOldFormat& f : fConvertedFormats)
        if (OldText(f.filename).contains(text, Qt::CaseInsensitive)) return true;
    return false;
}

// Without old formats the question is whether the current file is missing. With them, one old file
// in the folder is enough, even beside a current one.
bool tStammFile::mustBeupgraded() {
    const QString folder = ShortStringToText(MyPath, false, false);
    if (fOldFormats.empty()) return !FileExistsEx(folder + fStammName);
    for (auto it = fOldFormats.rbegin(); it != fOldFormats.rend(); ++it)
        if (FileExistsEx(folder + OldText(it->filename))) return true;
    return false;
}

// The comparison is case-sensitive and expects the bare file name as registered, without a folder.
int32_t tStammFile::GetOldFormatIndex(const QString& name) {
    if (name == fStammName) return 0;
    for (size_t k = 0; k < fOldFormats.size(); ++k)
        if (name == OldText(fOldFormats[k].filename)) return int32_t(k) + 1;
    return -1;
}

// Present files are appended to list even if there is only one and the answer is false; earlier
// contents of the list stay.
bool tStammFile::AmbiguousStammformatFound(QStringList* list) {
    if (fOldFormats.empty()) return false;
    const QString folder = ShortStringToText(MyPath, false, false);
    int found = 0;
    QStringList names{fStammName};
    for (const tStOldFormat& f : fOldFormats) names << OldText(f.filename);
    for (const QString& n : names)
        if (FileExistsEx(folder + n)) {
            ++found;
            if (list) *list << folder + n;
        }
    return found > 1;
}

// Uses the same ending that DoConvertFormat gives to its temporary file.
void tStammFile::SetTempForConvert() {
    SetStammName(ReplaceExtension(fStammName, QStringLiteral(".CNV")));
}

// ---- the hooks -----------------------------------------------------------------------------

void tStammFile::ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    (void)source, (void)target, (void)info;
    // One member keeps the earlier value, so a second start on the same object before the matching
    // end would lose it.
    fIgnoreVcsBeforeConvert = IgnoreVCS;
    IgnoreVCS = true;
}

// The plain byte copy fits only layouts that share their beginning. From 100 to 120 bytes it
// copies 100 and leaves 20 zero; from 120 to 100 it drops the last 20. indexInFile counts from 1
// in a file conversion and is -1 for a single record.
void tStammFile::ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                               void* neu, void*& info, int32_t indexInFile) {
    (void)info, (void)indexInFile;
    std::memset(neu, 0, size_t(neuF.rsize));
    std::memcpy(neu, alt, size_t(std::min(altF.rsize, neuF.rsize)));
}

void tStammFile::ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    (void)source, (void)target, (void)info;
    IgnoreVCS = fIgnoreVcsBeforeConvert;
}

// Runs when the temporary file is complete and flushed but does not yet have the target's name. An
// exception thrown here discards that file and leaves the source in place.
void tStammFile::ConvertBeforeCommit(const tStOldFormat& source, const tStOldFormat& target,
                                     void*& info) {
    (void)source, (void)target, (void)info;
}

// ---- file steps ----------------------------------------------------------------------------

QString tStammFile::ConversionMarkerName() const {
    return ShortStringToText(MyPath, false, false) + fStammName + QStringLiteral(".$cv");
}

// A conversion that was killed after the converted file took its name: its marker is still
// there, or (left by a program without markers) a file of the group is missing while a
// converted source lies under its backup name.
bool tStammFile::ConversionLeftUnfinished() {
    if (FileExistsEx(ConversionMarkerName())) return true;
    if (!RelatedFilesMissing()) return false;
    const QString folder = ShortStringToText(MyPath, false, false);
    for (const tStOldFormat& f : fOldFormats)
        if (FileExistsEx(folder + OldText(f.filename) + QLatin1Char('.') + OldText(f.recname)))
            return true;
    return false;
}

void tStammFile::CheckOldFormats() {
    // fConverting turns away calls that come from the conversion's own work, such as the opening
    // of the file by the sort.
    if (fOldFormats.empty() || fConverting) return;
    bool converted = false;
    {
        auto barrier = GetSyncBarrier();
        // A current file normally means there is nothing to do; only traces of a killed run lead
        // further.
        const bool finishing = GetThreadHandle().FileExists();
        if (finishing && !ConversionLeftUnfinished()) return;
        fConverting = true;
        try {
            const QString folder = ShortStringToText(MyPath, false, false);
            const QString current = folder + fStammName;
            if (finishing) {
                // What the killed run left: its sources not yet moved aside, then the rest.
                if (FileExistsEx(ConversionMarkerName()))
                    for (const tStOldFormat& f : fOldFormats)
                        if (FileExistsEx(folder + OldText(f.filename)))
                            MoveConvertedSourceAside(f, current);
                // Set although no record is converted in this pass, so that the related files and
                // the sort are still made up.
                converted = true;
            } else {
                fConvertedFormats.clear();
                tStOldFormat actual;
                const int32_t k = GetActualFormat(actual);
                if (k >= 1) {
                    // The marker must exist before the first step. Without it, a run killed after
                    // the last rename could leave a current file that looks finished but was never
                    // sorted.
                    if (!WinSaveFileAtomic(ConversionMarkerName(), QByteArray()))
                        throw EMappedFileException(QStringLiteral("Cannot create ") +
                                                   ConversionMarkerName() + QStringLiteral(": ") +
                                                   SysErrorMessage(GetLastError()));
                    std::unique_ptr<TMasterDataStatus> window;
                    // On other threads the pointer stays null, and DoConvertFormat then works
                    // without showing progress.
                    if (IsMainThread()) window = CreateConvertDatabaseStatus();
                    const auto last = int32_t(fOldFormats.size());
                    // With three formats and the second on disk, the steps are 2 to 3 and then 3
                    // to current.
                    for (int32_t j = k; j <= last; ++j) {
                        const tStOldFormat source = fOldFormats[size_t(j - 1)];
                        tStOldFormat target;
                        if (j < last) {
                            target = fOldFormats[size_t(j)];
                        } else {
                            target.filename = ShortString<30>(fStammName.left(30).toUtf8());
                            target.rsize = RSize;
                        }
                        if (DoConvertFormat(source, target, window.get(), true)) {
                            fConvertedFormats.push_back(source);
                            converted = true;
                        }
                    }
                }
            }
            fDoesExist = 0;
            if (converted) EnsureRelatedFiles();
        } catch (...) {
            // The marker stays behind after an error. The next call then either starts from the
            // newest old file or, if the current file already exists, only finishes the rest.
            fConverting = false;
            throw;
        }
        fConverting = false;
    }
    // Outside the lock: sorting takes the file alone and waits for readers that wait for it.
    // Still converting: the sort's own opening must not take the marker for a killed run.
    if (converted) {
        fConverting = true;
        try {
            Sort();
            Close();
        } catch (...) {
            fConverting = false;
            throw;
        }
        fConverting = false;
    }
    // Only a whole, sorted group ends the conversion.
    if (FileExistsEx(ConversionMarkerName()) && GetThreadHandle().FileExists())
        WinDeleteFile(ConversionMarkerName());
}

// A source x.stm with record name V3 becomes x.stm.V3, replacing an earlier backup of that name.
// The archive is copied to the target's name first and moved aside only when the copy succeeded.
void tStammFile::MoveConvertedSourceAside(const tStOldFormat& source, const QString& target) {
    const QString folder = ShortStringToText(MyPath, false, false);
    const QString s = folder + OldText(source.filename);
    RenameReplacing(s, s + QLatin1Char('.') + OldText(source.recname));
    const QString sa = ArchiveOf(s);
    if (!FileExistsEx(sa)) return;
    // The handler must let go of the archive before it is copied and renamed.
    fQCZBaseFileHandler->Close();
    const QString ta = ArchiveOf(target);
    uint32_t code = 0;
    QString message;
    CopyFilePlain(sa, ta, code, message);
    if (code != 0) {
        ReportError(QStringLiteral("Error copying file ") + sa + QStringLiteral(" to ") + ta +
                        QLatin1Char('.'),
                    message);
        return;  // the drawings stay where the next start finds them
    }
    RenameReplacing(sa, sa + QLatin1Char('.') + OldText(source.recname));
}

// Returns false and changes nothing if the source is missing or the target already exists, so an
// existing target is not overwritten. With aRenameSource false the source and its archive keep
// their names, and the target gets a copy of the archive.
bool tStammFile::DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                                 TMasterDataStatus* statusWin, bool aRenameSource) {
    const QString folder = ShortStringToText(MyPath, false, false);
    const QString s = folder + OldText(source.filename);
    const QString t = folder + OldText(target.filename);
    if (!FileExistsEx(s) || FileExistsEx(t)) return false;
    const QString temp = ReplaceExtension(t, QStringLiteral(".CNV"));
    void* info = nullptr;
    {
        // Puts IgnoreVCS back even if a hook or a file operation throws before ConvertEnd is
        // reached.
        TConvertScope scope;
        // A name of 30 characters plus the separator makes 33, and a second name of 30 makes 63,
        // so the cuts spare names of the registered length.
        if (statusWin)
            statusWin->SetText2(
                ((OldText(source.filename) + QStringLiteral(" > ")).left(33) + OldText(target.filename))
                    .left(63));
        try {
            ConvertStart(source, target, info);
            if (FileExistsEx(temp)) EraseFileNet(temp);
            TMappedFile src(s, true, uint32_t(source.rsize));
            src.Open();
            TMappedFile dst(temp, false, uint32_t(target.rsize));
            dst.CreateFile();
            const uint32_t n = src.NumberOfRecords();
            // A source without records still gives a target: the empty temporary file is flushed
            // and renamed like any other.
            if (n > 0) {
                dst.ResizeFile(int64_t(n) * target.rsize);
                if (statusWin) {
                    // The window appears only for targets above 10 MiB (10485760 bytes): 100000
                    // records of 200 bytes show it, 50000 do not.
                    if (int64_t(n) * target.rsize >= 10485761) statusWin->Show();
                    statusWin->SetMin(0);
                    statusWin->SetMax(int(n) - 1);
                }
                std::vector<unsigned char> alt(size_t(source.rsize)), neu(size_t(target.rsize));
                for (uint32_t i = 0; i < n; ++i) {
                    if (statusWin) statusWin->SetPosition(int(i));
                    src.ReadRecordData(i, alt.data());
                    ConvertAltNeu(source, target, alt.data(), neu.data(), info, int32_t(i) + 1);
                    dst.WriteRecordData(i, neu.data());
                }
            }
            dst.Close();
            src.Close();
            // The file is opened again just to flush it. Its data must reach the disk before the
            // rename, or a power failure could leave the target's name on incomplete contents.
            const THandle h = WinCreateFile(temp, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
            const bool flushed = h != INVALID_HANDLE_VALUE && WinFlushFileBuffers(h);
            // Read before WinCloseHandle, which could replace the error code.
            const uint32_t flushError = flushed ? 0 : GetLastError();
            if (h != INVALID_HANDLE_VALUE) WinCloseHandle(h);
            if (!flushed)
                throw EMappedFileException(QStringLiteral("Cannot flush ") + temp +
                                           QStringLiteral(": ") + SysErrorMessage(flushError));
            Close();
            ConvertBeforeCommit(source, target, info);
            RenameFileNet(temp, t, false);
        } catch (...) {
            try {
                Close();
            } catch (const std::exception&) {
                // The conversion's error is the one to pass on.
            }
            // The source still has its own name at this point, so dropping the temporary file
            // loses no data.
            EraseFileEx(temp);
            throw;
        }
    }
    if (aRenameSource) {
        MoveConvertedSourceAside(source, t);
    } else if (const QString sa = ArchiveOf(s); FileExistsEx(sa)) {
        fQCZBaseFileHandler->Close();
        const QString ta = ArchiveOf(t);
        uint32_t code = 0;
        QString message;
        CopyFilePlain(sa, ta, code, message);
        if (code != 0)
            ReportError(QStringLiteral("Error copying file ") + sa + QStringLiteral(" to ") + ta +
                            QLatin1Char('.'),
                        message);
    }
    {
        TConvertScope scope;  // a converter's end hook cannot leave IgnoreVCS set
        // The first scope has already restored IgnoreVCS, so it is set again for the end hook.
        IgnoreVCS = true;
        ConvertEnd(source, target, info);
    }
    if (statusWin) statusWin->idle();
    return true;
}

namespace {
// d <= 0: the format was current up to the requested version.
bool Covers(const tStFormatVersion& v, int16_t major, int16_t minor, int16_t release,
            int16_t build) {
    // A later part counts only while all earlier ones are equal. For a format valid up to 11.5, a
    // request for 11.2 gives -3 and is covered, while 11.6 gives 1 and is not. If the minor part
    // is -1, each 11.x is covered.
    int d = major - v.hauptversion;
    if (d == 0 && v.nebenversion >= 0) d = minor - v.nebenversion;
    if (d == 0 && v.Ausgabe >= 0) d = release - v.Ausgabe;
    if (d == 0 && v.Compilierung >= 0) d = build - v.Compilierung;
    return d <= 0;
}
}  // namespace

// Returns false if no file is found, no format covers the requested version, or the file already
// has the right format.
bool tStammFile::DowngradeFormat(int16_t major, int16_t minor, int16_t release, int16_t build) {
    if (fOldFormats.empty()) return false;
    tStOldFormat actual;
    const int32_t a = GetActualFormat(actual);
    if (a < 0) return false;
    const int32_t start = a == 0 ? int32_t(fOldFormats.size()) : a;
    int32_t t = 0;
    // The walk goes on to the oldest format, so the oldest one that covers the version wins. With
    // formats valid up to 9, 10 and 11, a request for 10 matches the third and the second, and t
    // ends as 2.
    for (int32_t k = start; k >= 1; --k) {
        const tStOldFormat& f = fOldFormats[size_t(k - 1)];
        if (f.bisversion.hauptversion > 0 && Covers(f.bisversion, major, minor, release, build))
            t = k;
    }
    if (t <= 0 || t == a) return false;
    auto window = CreateConvertDatabaseStatus();
    for (int32_t k = start; k >= t; --k) {
        // From the current file with three formats and t = 2, the steps are current to 3 and 3 to
        // 2. If the file already has format 3, the first step has the same source and target name,
        // and DoConvertFormat declines it because the target exists.
        const tStOldFormat source = k == start ? actual : fOldFormats[size_t(k)];
        DoConvertFormat(source, fOldFormats[size_t(k - 1)], window.get(), true);
    }
    return true;
}

// Writes older layouts beside the current file, which stays in place. It works only when the
// current file exists.
bool tStammFile::CreatePrevStmfileFormat() {
    if (fOldFormats.empty()) return false;
    tStOldFormat source;
    if (GetActualFormat(source) != 0) return false;
    bool answer = false;
    for (int32_t k = int32_t(fOldFormats.size()); k >= 1; --k) {
        answer = true;
        const tStOldFormat& f = fOldFormats[size_t(k - 1)];
        // The walk towards older formats ends at the first one whose last major version lies below
        // 10.
        if (f.bisversion.hauptversion < 10) break;
        auto window = CreateConvertDatabaseStatus();
        DoConvertFormat(source, f, window.get(), false);
        // Each older file is made from the one just before it in the walk, because converters know
        // only neighbouring layouts.
        source = f;
    }
    return answer;
}

// ---- single records ------------------------------------------------------------------------

bool tStammFile::DoConvertRecordFormat(const tStOldFormat& sourceFm, const tStOldFormat& targetFm,
                                       void*& aSourceRec, void*& aTargetRec,
                                       bool aFreeSourcePointer) {
    SendLogLine(QStringLiteral("DoConvertRecordFormat ") + fStammName +
                    QStringLiteral(": SrcFormat:") + OldText(sourceFm.recname) +
                    QStringLiteral(", TarFormat:") + OldText(targetFm.recname) +
                    QStringLiteral(", FreeSourcePointer:") +
                    (aFreeSourcePointer ? QStringLiteral("JA  ") : QStringLiteral("NEIN")),
                45);
    TConvertScope scope;
    void* info = nullptr;
    ConvertStart(sourceFm, targetFm, info);
    // At least one byte is requested, since calloc may return null for size zero and that would be
    // taken for lack of memory. The new record belongs to the caller and has to be released with
    // std::free.
    aTargetRec = std::calloc(1, size_t(std::max(targetFm.rsize, 1)));
    if (!aTargetRec) throw std::bad_alloc();
    ConvertAltNeu(sourceFm, targetFm, aSourceRec, aTargetRec, info, -1);
    if (aFreeSourcePointer) {
        // A source record that is to be released must come from malloc or calloc.
        std::free(aSourceRec);
        aSourceRec = nullptr;
    }
    ConvertEnd(sourceFm, targetFm, info);
    return true;
}

// An unknown name, the current name or a null record gives false and leaves record untouched.
// Otherwise record ends up pointing to a new block in the current layout.
bool tStammFile::UpgradeRecord(const QString& sourceFileName, void*& record, bool freeOld) {
    const int32_t k = GetOldFormatIndex(sourceFileName);
    if (!record || k <= 0) return false;
    tStOldFormat current;
    GetCurrentFormat(current);
    const auto last = int32_t(fOldFormats.size());
    for (int32_t j = k; j <= last; ++j) {
        const tStOldFormat& source = fOldFormats[size_t(j - 1)];
        const tStOldFormat& target = j < last ? fOldFormats[size_t(j)] : current;
        void* neu = nullptr;
        // freeOld concerns only the caller's own record, the source of the first step. Records
        // made in between are always released, as nobody else holds them.
        DoConvertRecordFormat(source, target, record, neu, j > k || freeOld);
        record = neu;
    }
    return true;
}

// The mirror of UpgradeRecord: with three formats and the second as target, the steps are current
// to 3 and 3 to 2. The caller's record is released only if freeOld is set.
bool tStammFile::DowngradeRecord(const QString& targetFileName, void*& record, bool freeOld) {
    if (fOldFormats.empty()) return false;
    const int32_t k = GetOldFormatIndex(targetFileName);
    if (!record || k <= 0) return false;
    tStOldFormat source;
    GetCurrentFormat(source);
    const auto last = int32_t(fOldFormats.size());
    for (int32_t j = last; j >= k; --j) {
        // The first step starts from the current format; later ones start from the format the
        // previous step produced.
        if (j != last) source = fOldFormats[size_t(j)];
        void* neu = nullptr;
        DoConvertRecordFormat(source, fOldFormats[size_t(j - 1)], record, neu, j < last || freeOld);
        record = neu;
    }
    return true;
}
