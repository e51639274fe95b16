// Local working copies of a master-data file and its CAD archive in the local temporary
// folder. A copy counts as current when size and modification time are equal to the full
// resolution of the file system; only on file systems that keep two-second stamps may the
// stamps lie 2 apart.

#include "masterdata/core/st_base.h"

#include <sys/vfs.h>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/core/st_base.cacheIF.h"
#include "platform/win/WinPath.h"
#include "storage/files/BufferedFileStream.h"

namespace {

// Decides whether a master-data object works on the file in its own folder or on a copy in the
// local temporary folder, and makes or refreshes that copy. SetLocal gathers a TEntry for the
// master, the copy and both archives, either from the file system or from a stamp cache, and
// compares them with Same and ArchiveDiffers. A match points the object at the existing copy; a
// mismatch goes through CopyToLocal. IsLocal and the assigned file name change together under the
// sync barrier.
struct TEntry {
    bool exists = false;
    int32_t stamp = 0;
    int64_t size = 0;
    // Negative means that no nanosecond time is known; Same then falls back to the coarse stamps.
    int64_t ns = -1;
    bool twoSecond = false;
};

bool TwoSecondFileSystem(const QString& name) {
    struct statfs fs {};
    // A failed query counts as an ordinary file system, which keeps the comparison strict.
    if (statfs(WinNativePath(name).toLocal8Bit().constData(), &fs) != 0) return false;
    constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0;
    return long(fs.f_type) == kMsdos || long(fs.f_type) == kExfat;
}

TEntry Look(const QString& name) {
    TEntry e;
    TWinFileInfo info;
    if (!WinGetFileInfo(name, &info) || (info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return e;
    e.exists = true;
    e.size = info.size;
    e.ns = info.modifiedNs;
    GetFileAgeEx(name, e.stamp);
    e.twoSecond = TwoSecondFileSystem(name);
    return e;
}

TEntry FromCache(const std::shared_ptr<ILocalStammFileCacheEntry>& c) {
    TEntry e;
    if (!c) return e;
    e.exists = true;
    e.stamp = c->GetStampTime();
    e.size = c->GetStampSize();
    e.ns = c->ModifiedNs();
    return e;
}

bool Same(const TEntry& a, const TEntry& b) {
    if (a.size != b.size) return false;
    // Nanoseconds decide only if both sides have them and neither side is marked as two-second.
    if (a.ns >= 0 && b.ns >= 0 && !a.twoSecond && !b.twoSecond) return a.ns == b.ns;
    // Stamps 100 and 102 still match, 100 and 103 do not. The subtraction runs in 64 bits because
    // two distant 32-bit stamps could overflow.
    return std::abs(int64_t(a.stamp) - int64_t(b.stamp)) <= 2;
}

// Both missing count as the same archive.
bool ArchiveDiffers(const TEntry& local, const TEntry& remote) {
    if (!local.exists && !remote.exists) return false;
    return !(local.exists && remote.exists && Same(local, remote));
}

QString NamePart(const QString& name) {
    // Without any separator both searches give -1, and mid(0) returns the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf('\\'));
    return name.mid(slash + 1);
}

}  // namespace

void tStammFile::CheckMustBeLocalized() {
    if (RequireLocalShadowFiles && fShadowFileState == TShadowFileState::UsingRemoteFile && Exist())
        ShowMessageInMainThread(QStringLiteral("Stammfile ") + fStammName +
                                QStringLiteral(" must be localized."));
}

void tStammFile::UnLocal() {
    auto barrier = GetSyncBarrier();
    IsLocal = false;
    ReInit(ShortStringToText(MyPath, false, false));
}

// SetLocal calls this with the barrier already held, so the same thread must be able to take it
// again. A timeout sends the object back to the master and gives false; other errors pass through
// to the caller.
bool tStammFile::CopyToLocal(bool copyArchive) {
    auto barrier = GetSyncBarrier();
    const QString folder = ShortStringToText(MyPath, false, false);
    const QString local = IncludeBackslash(GetPathLocTmp());
    try {
        // The copy goes to a temporary name with the master's time and is renamed when whole.
        CopyFileNet(folder + fStammName, local + fStammName);
        if (copyArchive) CopyFileNet(folder + StammnameQCZ(), local + StammnameQCZ());
    } catch (const EFileTimeOutError&) {
        ReAssign(folder + fStammName);
        return false;
    }
    // Set only after the last copy has succeeded, so a failed archive copy never leaves the object
    // marked as local.
    IsLocal = true;
    ReAssign(local + fStammName);
    return true;
}

bool tStammFile::SetLocal(ILocalStammFileCache* cache) {
    if (cache) return SetLocalFromCache(*cache);
    auto barrier = GetSyncBarrier();
    const QString folder = ShortStringToText(MyPath, false, false);
    const QString local = IncludeBackslash(GetPathLocTmp());
    TEntry localArchive = Look(local + StammnameQCZ());
    const TEntry remoteArchive = Look(folder + StammnameQCZ());
    // An archive the master no longer has must go: ArchiveDiffers would otherwise report a
    // difference on each call, and copying could not settle it.
    if (localArchive.exists && !remoteArchive.exists) {
        EraseFileEx(local + StammnameQCZ());
        localArchive = TEntry();
    }
    const bool archiveDiffers = ArchiveDiffers(localArchive, remoteArchive);
    const TEntry remote = Look(folder + fStammName);
    if (!remote.exists) {
        Close();
        IsLocal = false;
        ReAssign(folder + fStammName);
        return false;
    }
    const TEntry copy = Look(local + fStammName);
    // If only the archive changed, the test fails as well, and CopyToLocal fetches both files. If
    // only the master changed, the archive is not copied again.
    if (copy.exists && Same(copy, remote) && !archiveDiffers) {
        // An object that already works on the copy is left open; otherwise it is closed and
        // pointed there.
        if (!(IsLocal &&
              NamePart(fCurrentFilename).compare(fStammName, Qt::CaseInsensitive) == 0)) {
            IsLocal = true;
            Close();
            ReAssign(local + fStammName);
        }
        return true;
    }
    Close();
    IsLocal = false;
    return CopyToLocal(remoteArchive.exists && archiveDiffers);
}

bool tStammFile::SetLocalFromCache(ILocalStammFileCache& cache) {
    auto barrier = GetSyncBarrier();
    const QString folder = ShortStringToText(MyPath, false, false);
    const QString local = IncludeBackslash(GetPathLocTmp());
    const TEntry remote = FromCache(cache.FindRemoteStamp(folder, fStammName));
    // A null cache entry arrives here as a missing master.
    if (!remote.exists) {
        Close();
        IsLocal = false;
        ReAssign(folder + fStammName);
        return false;
    }
    const TEntry remoteArchive = FromCache(cache.FindRemoteStamp(folder, StammnameQCZ()));
    const TEntry copy = FromCache(cache.FindLocalStamp(local, fStammName));
    TEntry localArchive = FromCache(cache.FindLocalStamp(local, StammnameQCZ()));
    if (localArchive.exists && !remoteArchive.exists) {
        EraseFileEx(local + StammnameQCZ());
        localArchive = TEntry();
    }
    const bool archiveDiffers = ArchiveDiffers(localArchive, remoteArchive);
    if (copy.exists && Same(copy, remote) && !archiveDiffers) {
        if (IsLocal) return true;
        IsLocal = true;
        Close();
        ReAssign(local + fStammName);
        return true;
    }
    Close();
    IsLocal = false;
    return CopyToLocal(remoteArchive.exists && archiveDiffers);
}
