#include "masterdata/core/st_base.h"

#include <unistd.h>

#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "foundation/winlog.h"
#include "platform/rtl/FirstFailure.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/RecordJournal.h"

bool UseMMF = true;
bool RequireLocalShadowFiles = false;
bool DeveloperChecksEnabled = false;
bool ComWrapperModificationForbidden = false;
bool FollowLinksAlways = false;
int32_t StEntColorDeleted = 0xC0C0C0;
int32_t StEntColorNichtAnzeigen = 0x808080;
int32_t StEntColorEntwicklung = 0x0000FF;
int32_t StEntColorSystem = 0x808000;
std::function<void()> OnFlushStammFilesBeforeShutDown;

namespace detail {

// The calling thread's handle and cursor of one file, cached so that a search needs no lock.
struct TStammFileLife {
    std::mutex m;
    tStammFile* file;
};

struct TStammThreadSlot {
    std::shared_ptr<TStammFileLife> life;
    uint64_t dictionaryGeneration;
    TMappedFile* handle;
    tStammObjectFCB* fcb;
    TThreadFindEnt* cursor;
};

}  // namespace detail

namespace {

uint32_t ThisThreadId() { return static_cast<uint32_t>(gettid()); }

// Files alive, for the shut-down.
std::mutex gLiveMutex;
std::unordered_map<uint64_t, tStammFile*> gLive;
std::atomic<uint64_t> gNextSerial{1};

// Set when the thread's slots are gone: a file destroyed later on this thread (a static, after
// the main thread's thread-locals) looks its handle and cursor up without caching them.
thread_local bool tSlotsGone = false;

// A thread that ends frees its handles and cursors of the files still alive.
struct ThreadSlots {
    std::vector<detail::TStammThreadSlot> slots;
    ~ThreadSlots() {
        tSlotsGone = true;
        const uint32_t tid = ThisThreadId();
        for (const auto& s : slots) {
            std::lock_guard<std::mutex> lock(s.life->m);
            if (!s.life->file) continue;
            try {
                s.life->file->ClearDictionary(tid);
            } catch (...) {
                // A thread's end cannot report; the file frees the rest when it goes.
            }
        }
    }
};
thread_local ThreadSlots tSlots;

}  // namespace

// ---- shut-down -----------------------------------------------------------------------------

void ShutDownWithError(const QString& text) {
    SetRaiseOnFatalError(false);
    try {
        ReportError(text + QStringLiteral("\r\nShutting down."), QString());
    } catch (const std::exception&) {
        // The process ends whatever the report did.
    }
    try {
        if (OnFlushStammFilesBeforeShutDown) OnFlushStammFilesBeforeShutDown();
    } catch (const std::exception&) {
    }
    // Each file is closed whatever another's close raises.
    std::lock_guard<std::mutex> lock(gLiveMutex);
    for (auto& [serial, file] : gLive) file->CloseBeforeDestroy();
    std::exit(1);
}

// ---- construction --------------------------------------------------------------------------

tStammFile::tStammFile(const QString& path, const QString& stammName, int32_t recordSize)
    : RSize(recordSize),
      fModificationInComWrapperForbidden(ComWrapperModificationForbidden),
      fUseMMF(UseMMF),
      fSerial(gNextSerial.fetch_add(1)),
      fLife(std::make_shared<detail::TStammFileLife>()) {
    fLife->file = this;
    // The subclass is not built yet: its kind is asked when the archive is made.
    fQCZBaseFileHandler =
        std::make_unique<TQCZBaseFileHandler>([this] { return int(GetStammFileType()); });
    fStammName = stammName;
    fQCZBaseFileHandler->SetQCZStammName(stammName);
    const QString folder = path.isEmpty() ? GetPathStamm() : IncludeBackslash(path);
    MyPath = TShortString(folder.toUtf8());
    const QString full = FullName(path.isEmpty() ? folder : path);
    XYname = full;
    SetCurrentFilename(full);
    fMMFToThreadDict = std::make_unique<TThreadClassList>(uint32_t(recordSize), full);
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        gLive.emplace(fSerial, this);
    }
    GetThreadHandle();
}

void tStammFile::DetachFromEndingThreads() {
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        gLive.erase(fSerial);
    }
    std::lock_guard<std::mutex> lock(fLife->m);
    fLife->file = nullptr;
}

tStammFile::~tStammFile() {
    DetachFromEndingThreads();
    CloseBeforeDestroy();
}

void tStammFile::CloseBeforeDestroy() noexcept {
    // Nothing of a session that was not closed has been answered saved: what its close could
    // not write goes to the log, and the handles and the session go all the same.
    auto log = [this](const QString& why) {
        SendLogLine(
            QStringLiteral("Changes of \"%1\" may not be saved: %2").arg(fCurrentFilename, why),
            22);
    };
    TFirstFailure failure;
    failure.Run([&] { Close(); });
    if (fWriteSessionOwner.load() == std::this_thread::get_id())
        failure.Run([&] { EndWriteSession(); });
    try {
        failure.Raise();
    } catch (const Exception& e) {
        log(e.Message());
    } catch (const std::exception& e) {
        log(QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("unknown error"));
    }
}

QString tStammFile::FullName(const QString& path) const {
    const qsizetype hash = path.indexOf(QChar(1));
    if (hash >= 0) return path.left(hash);
    const QString folder =
        path.isEmpty() ? ShortStringToText(MyPath, false, false) : IncludeBackslash(path);
    return folder + fStammName;
}

void tStammFile::SetCurrentFilename(const QString& name) {
    fCurrentFilename = name;
    fQCZBaseFileHandler->SetQCZName(name);
}

void tStammFile::SetInProjectDatabase(bool value) {
    fInProjectDatabase = value;
    SetIsVCSActive(!value);
}

// ---- per-thread storage --------------------------------------------------------------------

namespace {

// A file's first slot on this thread, out of line: the look-up of a slot there saves no
// registers for it.
[[gnu::noinline]] detail::TStammThreadSlot* NewSlot(
    const std::shared_ptr<detail::TStammFileLife>& life, uint64_t gen) {
    // Slots of files that went away are reused.
    for (auto& s : tSlots.slots) {
        bool dead;
        {
            std::lock_guard<std::mutex> lock(s.life->m);
            dead = !s.life->file;
        }
        if (dead) {
            s = {life, gen, nullptr, nullptr, nullptr};
            return &s;
        }
    }
    tSlots.slots.push_back({life, gen, nullptr, nullptr, nullptr});
    return &tSlots.slots.back();
}

}  // namespace

detail::TStammThreadSlot* tStammFile::Slot() {
    if (tSlotsGone) return nullptr;
    const uint64_t gen = fDictionaryGeneration.load();
    for (auto& s : tSlots.slots)
        if (s.life == fLife) {
            if (s.dictionaryGeneration != gen) {
                s.handle = nullptr;
                s.fcb = nullptr;
                s.cursor = nullptr;
                s.dictionaryGeneration = gen;
            }
            return &s;
        }
    return NewSlot(fLife, gen);
}

TMappedFile* tStammFile::GetThreadMappedFile() {
    if (!fUseMMF) return nullptr;
    detail::TStammThreadSlot* s = Slot();
    if (s && s->handle) return s->handle;
    const uint32_t tid = ThisThreadId();
    TMappedFile* h = fMMFToThreadDict->GetEntry(tid);
    if (!h) {
        h = fMMFToThreadDict->AddEntry(tid, fCurrentFilename);
        h->SetFillMMFInstancesEvent([this](QList<tMMFInfoRec>& list) { FillMMFInstances(list); });
    }
    if (s) s->handle = h;
    return h;
}

tStammObjectFCB* tStammFile::GetThreadFCB() {
    if (fUseMMF) return nullptr;
    detail::TStammThreadSlot* s = Slot();
    if (s && s->fcb) return s->fcb;
    auto barrier = GetSyncBarrier();
    auto& fcb = Objectfcbs[ThisThreadId()];
    if (!fcb) fcb = std::make_unique<tStammObjectFCB>(fCurrentFilename, RSize);
    if (s) s->fcb = fcb.get();
    return fcb.get();
}

TStammFileHandle tStammFile::GetThreadHandle() {
    return fUseMMF ? TStammFileHandle(GetThreadMappedFile(), nullptr)
                   : TStammFileHandle(nullptr, GetThreadFCB());
}

bool tStammFile::IsDB() {
    auto barrier = GetSyncBarrier();
    return !fUseMMF && GetThreadFCB()->IsDB();
}

inline void tStammFile::BindGleich(TThreadFindEnt& c) {
    // Bound anew on every fetch: the object's dynamic type, and so its Gleich and key, are
    // only final once constructed.
#if defined(__GNUC__) && !defined(__clang__)
    // GCC answers the function a virtual call on this object reaches: a search calls the file's
    // Gleich straight, not through the virtual table in each probe.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using TBound = int32_t (*)(tStammFile*, const void*, const void*);
    const auto gleich =
        reinterpret_cast<TThreadFindEnt::TGleichFunction>((TBound)(this->*(&tStammFile::Gleich)));
#pragma GCC diagnostic pop
    // The Gleich of the last search: the same class, whose key is named with its Gleich.
    if (c.ComparesWith(gleich, this)) return;
    c.SetGleich(gleich, this);
#else
    c.SetGleich([](void* file, const void* a,
                   const void* b) { return static_cast<tStammFile*>(file)->Gleich(a, b); },
                this);
#endif
    c.SetSearchKey(SearchKey());
}

TThreadFindEnt* tStammFile::GetThreadFindEnt() {
    detail::TStammThreadSlot* s = Slot();
    TThreadFindEnt* c = s ? s->cursor : nullptr;
    if (!c) {
        const QString name = GetFileName();  // before the monitor: it takes the file's lock
        std::lock_guard<std::mutex> lock(fFindEntMonitor);
        auto& cursor = fThreadFindEntDict[ThisThreadId()];
        if (!cursor) {
            cursor = std::make_unique<TThreadFindEnt>(name, fUseMMF, RSize);
            cursor->SetReadEntTrigger([this](int32_t n, void* b) { ReadEntInternal(n, b); });
            cursor->SetCloneEntTrigger([this](const void* a, void* b) { CloneEnt(a, b); });
            cursor->SetGetLinkRecTrigger([this](void* r, const void* t) { GetLinkRec(r, t); });
            cursor->SetGeneration(fWriteGeneration.load());
        }
        c = cursor.get();
        if (s) s->cursor = c;
    }
    if (c->UseZeroIndex() != UseMMF)
        ReportError(
            QStringLiteral("tStammFile: UseZeroIndex() and UseMMF() must not be different."),
            QString());
    c->SetSearchfirst(SearchFirst);
    BindGleich(*c);
    return c;
}

void tStammFile::FillMMFInstances(QList<tMMFInfoRec>& list) {
    auto barrier = GetSyncBarrier();
    fMMFToThreadDict->ForEach([&](uint32_t tid, TMappedFile& h) {
        list.append({tid, h.Filename(), h.IsOpen()});
    });
}

void tStammFile::ClearDictionary(uint32_t threadId) {
    auto barrier = GetSyncBarrier();
    {
        std::lock_guard<std::mutex> lock(fFindEntMonitor);
        fThreadFindEntDict.erase(threadId);
    }
    fMMFToThreadDict->ClearByThreadId(threadId);
    Objectfcbs.erase(threadId);
    fDictionaryGeneration.fetch_add(1);
}

// ---- opening and closing -------------------------------------------------------------------

void tStammFile::ResetCursor() {
    TThreadFindEnt* c = GetThreadFindEnt();
    c->ResetPages();
    c->SetLastEnt(0);
    c->SetGeneration(fWriteGeneration.load());
}

void tStammFile::ArchiveOpen() {
    // No archive object exists while archives are not read; nothing to open.
    (void)GetQuorCadZipFile(false);
}

void tStammFile::OpenReadOnlyIfClosed(TStammFileHandle h) {
    if (h.IsOpen()) return;
    h.SetIsReadOnly(true);
    h.Open();
    // The folder as the data set found it: a write never goes to another one under its name.
    NoteMasterFileFolder(h.Filename());
}

void tStammFile::EnsureOpen() {
    if (!GetThreadHandle().IsOpen()) Open();
}

void tStammFile::CloseAllHandles() {
    // Every handle closes whatever another's close raises; the first failure is raised.
    TFirstFailure failure;
    failure.Run([&] { fMMFToThreadDict->Close(); });
    for (auto& [tid, fcb] : Objectfcbs)
        failure.Run([&] { TStammFileHandle(nullptr, fcb.get()).Close(); });
    failure.Raise();
}

void tStammFile::ReAssignAllHandles(const QString& name) {
    fMMFToThreadDict->ReAssign(name);
    for (auto& [tid, fcb] : Objectfcbs) fcb->ReAssign(name);
}

void tStammFile::Open() {
    // Before the shared side: a conversion sorts, which needs the file alone.
    if (!fOldFormats.empty() && !Exist()) CheckOldFormats();
    detail::TSharedAccess access(fAccess);
    auto barrier = GetSyncBarrier();
    TStammFileHandle h = GetThreadHandle();
    const bool wasOpen = h.IsOpen();
    if (!h.IsOpen() || !h.IsReadOnly()) {
        if (h.IsOpen() && fWriteSessionOwner.load() != std::this_thread::get_id()) h.Close();
        OpenReadOnlyIfClosed(h);
    }
    ResetCursor();
    fDoesExist = 1;
    ArchiveOpen();
    // A dead writer's marker stays while its move is still to be completed (the reader read
    // around it): the writer that completes it checks the file. On a share a marker's writer
    // may be at work on another workstation unseen: the next writer takes it under the lock.
    if (!wasOpen && !detail::RecordJournalLeft(fCurrentFilename) &&
        detail::ReaderMayCompleteJournal(fCurrentFilename) &&
        detail::TakeStaleWriteMarker(WriteMarkerName())) {
        RemoveStaleSortFile();
        CheckUncleanEnd();
    }
}

bool tStammFile::TryOpen() {
    if (!fOldFormats.empty() && !Exist()) CheckOldFormats();
    detail::TSharedAccess access(fAccess);
    auto barrier = GetSyncBarrier();
    TStammFileHandle h = GetThreadHandle();
    if (!h.IsOpen()) {
        h.SetIsReadOnly(true);
        if (!h.TryOpen()) return false;
        NoteMasterFileFolder(fCurrentFilename);
    }
    ResetCursor();
    ArchiveOpen();
    return true;
}

bool tStammFile::BeginWriteSession() {
    if (fWriteSessionOwner.load() == std::this_thread::get_id()) return false;
    fAccess.LockExclusive();
    // Other workstations are kept out by the folder's lock where the share's locks do not reach
    // them; the file is opened for writing under it, so their changes are read first.
    try {
        fShareLock = std::make_unique<TShareWriteLock>(fCurrentFilename);
    } catch (...) {
        fAccess.UnlockExclusive();
        throw;
    }
    fWriteSessionOwner.store(std::this_thread::get_id());
    fWriteGeneration.fetch_add(1);
    const QString marker = WriteMarkerName();
    const bool stale = detail::TakeStaleWriteMarker(marker);
    if (stale) RemoveStaleSortFile();
    // Without a marker (a folder that cannot take it) the session still runs. Until its share
    // mode is placed a new marker can be taken for a dead one's: it is made again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fWriteMarker = WinCreateFile(marker, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        if (fWriteMarker == INVALID_HANDLE_VALUE) break;
        bool stands = false;
        for (const TWinHandleInfo& open : WinOpenHandlesOnFile(marker))
            stands = stands || open.handle == fWriteMarker;
        if (stands) break;
        WinCloseHandle(fWriteMarker);
        fWriteMarker = INVALID_HANDLE_VALUE;
    }
    return stale;
}

void tStammFile::EndWriteSession() {
    if (fWriteSessionOwner.load() != std::this_thread::get_id()) return;
    // A flush that failed, or the report of a marker that stays, is raised once the session
    // has ended all the same.
    TFirstFailure failure;
    failure.Run([&] { FlushAfterWriteSession(); });
    if (fWriteMarker != INVALID_HANDLE_VALUE) {
        WinCloseHandle(fWriteMarker);
        fWriteMarker = INVALID_HANDLE_VALUE;
        failure.Run([&] {
            // Refused as in use: the next session, of this workstation or another, took the
            // marker the moment the file was let go. It is that session's marker now.
            const QString marker = WriteMarkerName();
            if (!WinDeleteFile(marker) && GetLastError() != ERROR_SHARING_VIOLATION &&
                GetLastError() != ERROR_BUSY)
                RemoveFileReported(marker, QStringLiteral("marker of a write session"));
        });
    }
    fWriteGeneration.fetch_add(1);
    fWriteSessionOwner.store(std::thread::id());
    fShareLock.reset();
    fAccess.UnlockExclusive();
    failure.Raise();
}

void tStammFile::EndSessionAfterFailure() noexcept {
    // The failure that ends the session is the one to report; what its end meets goes to the log.
    try {
        EndWriteSession();
    } catch (const Exception& e) {
        SendLogLine(e.Message(), 22);
    } catch (...) {
    }
}

void tStammFile::OpenForWriting(const std::function<void(TStammFileHandle&)>& open) {
    PrepareWriteOpen(true);
    const bool stale = BeginWriteSession();
    try {
        auto barrier = GetSyncBarrier();
        // The other threads' read handles deny writing: they reopen after the session.
        CloseAllHandles();
        BackupStammFile();
        TStammFileHandle h = GetThreadHandle();
        h.SetIsReadOnly(false);
        open(h);
        ResetCursor();
        SetChanged(true);
        ArchiveOpen();
        if (stale && h.FileExists()) CheckUncleanEnd();
    } catch (...) {
        EndSessionAfterFailure();
        throw;
    }
}

void tStammFile::OpenRW() {
    OpenForWriting([this](TStammFileHandle& h) {
        // TryOpenRW's record-file object tries without its report.
        if (!fTryWritableOpen)
            h.Open();
        else if (!h.TryOpen())
            throw ERecordFileError(QStringLiteral("Cannot open for writing"));
    });
}

bool tStammFile::TryOpenRW() {
    try {
        fTryWritableOpen = true;
        OpenRW();
        fTryWritableOpen = false;
        return true;
    } catch (const EMappedFileException&) {
    } catch (const ERecordFileError&) {
    } catch (...) {
        fTryWritableOpen = false;
        throw;
    }
    fTryWritableOpen = false;
    try {
        OpenReadOnlyIfClosed(GetThreadHandle());
    } catch (const EMappedFileException&) {
        // The read-only open fails as the writable one did; the answer says so.
    } catch (const ERecordFileError&) {
    }
    return false;
}

void tStammFile::NetOpen(bool readOnly, bool overwriteMode) {
    CheckMustBeLocalized();
    if (IsLocal) UnLocal();
    if (!readOnly) BeginWriteSession();
    try {
        detail::TSharedAccess access(fAccess);
        auto barrier = GetSyncBarrier();
        if (!readOnly) CloseAllHandles();
        TStammFileHandle h = GetThreadHandle();
        if (!h.IsOpen() || h.IsReadOnly() != readOnly) {
            if (h.IsOpen()) h.Close();
            h.SetIsReadOnly(readOnly);
            h.NetOpen(overwriteMode);
        }
        ResetCursor();
        SetChanged(true);
        ArchiveOpen();
    } catch (...) {
        if (!readOnly) EndSessionAfterFailure();
        throw;
    }
}

void tStammFile::CreateFile() {
    if (fModificationInComWrapperForbidden)
        ShutDownWithError(QStringLiteral("File \"") + fCurrentFilename +
                          QStringLiteral("\" cannot be created using the COM wrapper."));
    OpenForWriting([this](TStammFileHandle& h) {
        h.CreateFile();
        fDoesExist = 1;
    });
}

bool tStammFile::CreateIfNotExists() {
    // Not under the file's lock: the write session waits for readers that may want it.
    if (Exist()) return false;
    int code = 0;
    if (!DirectoryExistsEx(ShortStringToText(MyPath, false, false), code)) return false;
    CreateFile();
    Close();
    return true;
}

void tStammFile::Close() {
    const bool writer = fWriteSessionOwner.load() == std::this_thread::get_id();
    // A write-back that failed is reported once every step is taken: the handles and the
    // archive close and the session ends all the same.
    TFirstFailure failure;
    {
        detail::TExclusiveAccess access(fAccess);
        auto barrier = GetSyncBarrier();
        fWriteGeneration.fetch_add(1);
        failure.Run([&] { CloseAllHandles(); });
        failure.Run([&] { fQCZBaseFileHandler->Close(); });
        fQCZBaseFileHandler->ResetQczExistsCacheValue();
        failure.Run([&] { ResetCursor(); });
    }
    if (writer) failure.Run([&] { EndWriteSession(); });
    failure.Raise();
}

void tStammFile::ReInit(const QString& path) {
    detail::TExclusiveAccess access(fAccess);
    auto barrier = GetSyncBarrier();
    if (IsLocal) {
        if (!path.isEmpty()) MyPath = TShortString(IncludeBackslash(path).toUtf8());
        Close();
        SetLocal(nullptr);
        fDoesExist = 0;
        fQCZBaseFileHandler->ResetQczExistsCacheValue();
        return;
    }
    Close();
    QString folder = ShortStringToText(MyPath, false, false);
    if (!path.isEmpty()) {
        folder = IncludeBackslash(path);
        MyPath = TShortString(folder.toUtf8());
    }
    const QString full = FullName(path.isEmpty() ? folder : path);
    ReAssignAllHandles(full);
    fQCZBaseFileHandler->ReInit(full);
    XYname = full;
    SetCurrentFilename(full);
    fDoesExist = 0;
    fQCZBaseFileHandler->ResetQczExistsCacheValue();
}

void tStammFile::SetStammName(const QString& name) {
    fStammName = QString::fromUtf8(name.toUtf8());
    fQCZBaseFileHandler->SetQCZStammName(fStammName);
    ReInit(ShortStringToText(MyPath, false, false));
}

void tStammFile::SetExt(const QString& ext) {
    const QFileInfo info(fStammName);
    const QString dir = fStammName.left(fStammName.size() - info.fileName().size());
    fStammName = dir + info.completeBaseName() + QLatin1Char('.') + ext;
    fQCZBaseFileHandler->SetQCZStammName(fStammName);
    ReInit(ShortStringToText(MyPath, false, false));
}

void tStammFile::ReAssign(const QString& fileName) {
    detail::TExclusiveAccess access(fAccess);
    auto barrier = GetSyncBarrier();
    fWriteGeneration.fetch_add(1);
    SetCurrentFilename(fileName);
    ReAssignAllHandles(fileName);
    fQCZBaseFileHandler->ReAssign(fileName);
}

bool tStammFile::Exist() {
    if (fDoesExist == 0 && !fOldFormats.empty()) CheckOldFormats();
    auto barrier = GetSyncBarrier();
    if (fDoesExist != 0) return fDoesExist > 0;
    if (GetThreadHandle().FileExists()) {
        fDoesExist = 1;
        return true;
    }
    // A share that does not answer now may come back with the file: its "no" is not kept.
    int code = 0;
    DirectoryExistsEx(QFileInfo(fCurrentFilename).path(), code);
    if (!IsNetworkError(uint32_t(code))) fDoesExist = -1;
    return false;
}

bool tStammFile::IsOpen() {
    auto barrier = GetSyncBarrier();
    return GetThreadHandle().IsOpen();
}

bool tStammFile::IsRO() {
    auto barrier = GetSyncBarrier();
    return GetThreadHandle().IsReadOnly();
}

QString tStammFile::GetFileName() {
    auto barrier = GetSyncBarrier();
    return GetThreadHandle().Filename();
}

bool tStammFile::GetChanged() { return fChanged || fQCZBaseFileHandler->Changed(); }

void tStammFile::SetChanged(bool value) {
    fChanged = value;
    fQCZBaseFileHandler->SetChanged(value);
}

bool tStammFile::CacheWholeFile() { return GetThreadHandle().CacheWholeFile(); }

void tStammFile::SetCacheWholeFile(bool on) { GetThreadHandle().SetCacheWholeFile(on); }

// ---- reading -------------------------------------------------------------------------------

int32_t tStammFile::GetSize() {
    detail::TSharedAccess access(fAccess);
    EnsureOpen();
    return int32_t(GetThreadHandle().NumberOfRecords());
}

int64_t tStammFile::getFileSize() {
    const int64_t size = int64_t(GetSize()) * RSize;
    if (size > INT32_MAX) throw EIntOverflow(QStringLiteral("Arithmetic overflow"));
    return size;
}

TStammFileDamage tStammFile::FindDamage() {
    TStammFileDamage d;
    d.fileName = QFileInfo(GetFileName()).fileName();
    d.recordSize = RSize;
    if (!Exist()) return d;
    {
        detail::TSharedAccess access(fAccess);
        EnsureOpen();
        d.size = GetThreadHandle().FileSize();
    }
    if (RSize > 0 && d.size % RSize != 0) {
        d.kind = TStammFileDamage::sdPartialRecord;
        return d;
    }
    const int32_t n = GetSize();
    std::vector<char> record(size_t(std::max(RSize, 1)));
    for (const int32_t r : {1, (n + 1) / 2, n}) {
        if (r < 1 || r > n) continue;
        ReadEnt(r, record.data());
        if (!RecordPlausible(record.data())) {
            d.kind = TStammFileDamage::sdBadRecord;
            d.record = r;
            return d;
        }
    }
    return d;
}

void tStammFile::ReadEntInternal(int32_t n, void* buffer) {
    EnsureOpen();
    GetThreadHandle().ReadRecordData(uint32_t(n - 1), buffer);
}

void tStammFile::ReadEnt(int32_t n, void* buffer) {
    // The thread's own handle: the shared side of the protocol keeps file operations out.
    detail::TSharedAccess access(fAccess);
    ReadEntInternal(n, buffer);
}

void tStammFile::CloneEnt(const void* source, void* target) {
    std::memmove(target, source, size_t(RSize));
}

void* tStammFile::FindEntInternal(const void* searchRecord, bool fatal) {
    detail::TSharedAccess access(fAccess);
    // The thread's slot is looked up once: its open handle and cursor serve the whole search.
    TThreadFindEnt* c;
    TMappedFile* mapped;
    int32_t count;
    detail::TStammThreadSlot* s = fUseMMF ? Slot() : nullptr;
    if (s && s->handle && s->cursor && s->handle->IsOpen() && s->cursor->UseZeroIndex()) {
        mapped = s->handle;
        count = int32_t(mapped->NumberOfRecords());
        c = s->cursor;
        c->SetSearchfirst(SearchFirst);
        BindGleich(*c);
    } else {
        EnsureOpen();
        const TStammFileHandle h = GetThreadHandle();
        mapped = h.Mapped();
        count = int32_t(h.NumberOfRecords());
        c = GetThreadFindEnt();
    }
    const uint64_t gen = fWriteGeneration.load();
    if (c->Generation() != gen) [[unlikely]] {
        c->ResetPages();
        c->SetGeneration(gen);
    }
    c->SetMappedSource(mapped);
    void* p = c->DoFindEnt(searchRecord, fatal, count);
    if (p && (c->HasLinkEnts() || FollowLinksAlways)) p = FindLink(p);
    return p;
}

void* tStammFile::FindEnt(const void* searchRecord, bool fatal) {
    return FindEntInternal(searchRecord, fatal);
}

void* tStammFile::FindNextEnt() {
    detail::TSharedAccess access(fAccess);
    const int32_t count = GetSize();
    TThreadFindEnt* c = GetThreadFindEnt();
    c->SetMappedSource(nullptr);
    return c->DoFindNextEnt(count);
}

std::unique_ptr<tOpenArray> tStammFile::FindBlock(const void* searchRecord, bool fatal) {
    detail::TSharedAccess access(fAccess);
    auto list = std::make_unique<tOpenArray>(RSize, QStringLiteral("FillInBlock"));
    // The search record may be the cursor's own buffer; the walk compares against a copy.
    const std::vector<unsigned char> search(
        static_cast<const unsigned char*>(searchRecord),
        static_cast<const unsigned char*>(searchRecord) + RSize);
    void* p = FindEnt(search.data(), fatal);
    if (!p) return list;
    const int32_t n = LastEnt();
    list->AddEnt(p);
    std::vector<unsigned char> rec(static_cast<size_t>(RSize));
    for (int32_t k = n - 1; k >= 1; --k) {
        ReadEnt(k, rec.data());
        if (Gleich(search.data(), rec.data()) != 0) break;
        list->InsertEnt(1, rec.data());
    }
    const int32_t count = GetSize();
    for (int32_t k = n + 1; k <= count; ++k) {
        ReadEnt(k, rec.data());
        if (Gleich(search.data(), rec.data()) != 0) break;
        list->AddEnt(rec.data());
    }
    return list;
}

int32_t tStammFile::LastEnt() { return GetThreadFindEnt()->LastEnt(); }

void tStammFile::SetLastEnt(int32_t n) { GetThreadFindEnt()->SetLastEnt(n); }

void tStammFile::ResetPages() { GetThreadFindEnt()->ResetPages(); }

void* tStammFile::FindLink(void* record) {
    TThreadFindEnt* c = GetThreadFindEnt();
    if (!GetLinkName(record, c->LinkName())) return record;
    const QString alias = GetPrimaryAlias(record);
    const int32_t count = GetSize();
    c->SetMappedSource(GetThreadHandle().Mapped());
    return c->DoFindLink(record, count, alias);
}

void tStammFile::FindLinkInPlace(void* record) {
    void* p = FindLink(record);
    if (p != record) CloneEnt(p, record);
}

bool tStammFile::CheckLink(void* record) {
    TThreadFindEnt* c = GetThreadFindEnt();
    c->SetCheckLinkMode(clm_ok);
    FindLink(record);
    const bool ok = c->CheckLinkMode() == clm_ok;
    c->SetCheckLinkMode(clm_no);
    return ok;
}

// ---- records -------------------------------------------------------------------------------

void tStammFile::GetEntInfo(const void* record, TStEntInfo& info) {
    (void)record;
    info = TStEntInfo();
}

bool tStammFile::GetEntGeloescht(const void* record) {
    TStEntInfo info;
    GetEntInfo(record, info);
    return (info.fields & kEntInfoGeloescht) && info.sys.geloescht;
}

bool tStammFile::GetVCSRec(const void* record, tVCSRec& vcs) {
    (void)record;
    std::memset(&vcs, 0, sizeof vcs);
    return false;
}

bool tStammFile::SupportsVCS() {
    std::vector<unsigned char> zero(static_cast<size_t>(GetRSize()));
    tVCSRec vcs;
    return GetVCSRec(zero.data(), vcs);
}

bool tStammFile::GetEntStyle(const void* record, TEntStyle& style) {
    TStEntInfo info;
    GetEntInfo(record, info);
    if (GetEntGeloescht(record)) {
        style.Color = StEntColorDeleted;
        return true;
    }
    if ((info.fields & kEntInfoNichtAnzeigen) && info.sys.NichtAnzeigen) {
        style.Color = StEntColorNichtAnzeigen;
        return true;
    }
    if ((info.fields & kEntInfoEntwicklung) && info.sys.entwicklung) {
        style.Color = StEntColorEntwicklung;
        return true;
    }
    if ((info.fields & kEntInfoSystem) && info.sys.system) {
        style.Color = StEntColorSystem;
        return true;
    }
    return false;
}

int32_t tStammFile::GetEntTypeInfo() {
    if (DeveloperChecksEnabled)
        ReportError(QStringLiteral("Method tStammFile.GetEntTypeInfo has not been overwritten!"),
                    QString());
    return 0;
}

void tStammFile::GetPrimary(const void* record, TShortString& key) {
    (void)record;
    key = TShortString();
    if (DeveloperChecksEnabled || StammFilesExist())
        ReportError(QStringLiteral("tStammFile.GetPrimary: Methode nicht überladen!"),
                    ShortStringToText(MyPath, false, false) + fStammName);
}

QString tStammFile::GetPrimaryAlias(const void* record) {
    TShortString key;
    GetPrimary(record, key);
    return DosBytesToText(key.View());
}

QString tStammFile::GetPrimaryMime(const void* record) {
    TShortString key;
    GetPrimary(record, key);
    return MimeEncodeShortString(key);
}

void tStammFile::GetHersteller(const void* record, tStHerstKey& supplierKey) {
    TShortString key;
    GetPrimary(record, key);
    supplierKey = tStHerstKey(SupplierKeyOfNumber(key).View());
}

QString tStammFile::GetEntName(const void* record) {
    TStEntInfo info;
    GetEntInfo(record, info);
    if (!(info.fields & kEntInfoDescription)) {
        TShortString key;
        GetPrimary(record, key);
        return fStammName + QLatin1Char(',') + DosHashShortStringToText(key);
    }
    QString name = GetItemName();
    if (!name.isEmpty() && !name.endsWith(QLatin1Char(' '))) name += QLatin1Char(' ');
    return name + info.description;
}

QString tStammFile::FormatNumberForFatalError(const TShortString& number) {
    if (SupplierKeyOfNumber(number).View() == QByteArrayView("\xFF\xFF\xFF", 3))
        return DosHashShortStringToText(
            ComposeArticleNumber(TShortString("HUD"), StripSupplierKey(number, true, true)));
    return DosHashShortStringToText(number);
}

void tStammFile::RaiseFindEntFatal(const QString& text, const void* record) {
    TShortString key;
    GetPrimary(record, key);
    RaiseFindEntFatalForKey(text, key);
}

void tStammFile::RaiseFindEntFatalForKey(const QString& text, const TShortString& key) {
    const QString message =
        (QStringLiteral("Datei: ") + GetFileName() + QLatin1Char('\r') + text).trimmed();
    if (key.IsEmpty()) throw EFindEntEmptyKeyFatal(message + QStringLiteral(" leerer Schlüssel."));
    throw EFindEntNotFoundFatal(message + QStringLiteral(" nicht gefunden."));
}

// ---- files ---------------------------------------------------------------------------------

bool tStammFile::DoesSupplierSupportQcz(const QString& supplierKey) {
    (void)supplierKey.left(3);
    return false;  // there is no archive object to ask
}

int32_t tStammFile::FileTime() {
    auto barrier = GetSyncBarrier();
    int32_t age = 0;
    return GetFileAgeEx(GetFileName(), age) ? age : -1;
}

void tStammFile::RelatedFilenames(bool withOld, QStringList& list) {
    list << fStammName << StammnameQCZ();
    if (withOld)
        for (const tStOldFormat& f : fOldFormats)
            list << ShortStringToText(f.filename, false, false);
}

void tStammFile::CopyTo(const QString& folder, uint32_t& errorCode, QString& info) {
    CopyFilePlain(GetFileName(), CombinePath(folder, fStammName), errorCode, info);
    if (FileExistsEx(QCZName())) {
        info.clear();
        CopyFilePlain(QCZName(), CombinePath(folder, StammnameQCZ()), errorCode, info);
    }
}

void tStammFile::CopyToNet(const QString& folder) {
    CopyFileNet(GetFileName(), CombinePath(folder, fStammName));
    if (FileExistsEx(QCZName())) CopyFileNet(QCZName(), CombinePath(folder, StammnameQCZ()));
}
