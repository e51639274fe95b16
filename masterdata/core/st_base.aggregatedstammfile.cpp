/*
 * Runs an operation on the base class and repeats it on the two owned lists, fFiles and fXmlFiles.
 * The base class calls its own virtual methods, so a base call made here can come back into this
 * class and reach the satellites before the loops do. The XML interface is narrower: downgrade,
 * missing-file and per-thread calls stop at the binary list. Nothing here locks the lists, so they
 * may change only while no other thread uses the group.
 */
#include "masterdata/core/st_base.aggregatedstammfile.h"

#include <algorithm>

#include "platform/rtl/FirstFailure.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/BufferedFileStream.h"

tAggregatedStammFile::tAggregatedStammFile(const QString& path, const QString& stammName,
                                           int32_t recordSize)
    : tStammFile(path, stammName, recordSize) {}

// Detaching comes first: a thread that ends calls ClearDictionary on files still attached, and
// that would walk the lists while they are being emptied. The base destructor closes the main file
// afterwards; by then its virtual calls no longer reach this class.
tAggregatedStammFile::~tAggregatedStammFile() {
    DetachFromEndingThreads();
    fFiles.clear();
    fXmlFiles.clear();
}

// The file is only listed: flags set or opens done on the group earlier are not replayed to it. It
// must not be null, since the loops dereference every entry.
void tAggregatedStammFile::AddAggregatedFile(std::unique_ptr<tStammFile> file) {
    fFiles.push_back(std::move(file));
}

std::unique_ptr<tStammFile> tAggregatedStammFile::RemoveAggregatedFile(tStammFile* file) {
    auto it = std::find_if(fFiles.begin(), fFiles.end(), [&](auto& f) { return f.get() == file; });
    if (it == fFiles.end()) return nullptr;
    // Ownership moves out before the erase, which would otherwise destroy the file.
    auto owned = std::move(*it);
    fFiles.erase(it);
    return owned;
}

void tAggregatedStammFile::AddAggregatedXmlFile(std::unique_ptr<IAggregatedXmlSatellite> file) {
    fXmlFiles.push_back(std::move(file));
}

std::unique_ptr<IAggregatedXmlSatellite> tAggregatedStammFile::RemoveAggregatedXmlFile(
    IAggregatedXmlSatellite* file) {
    auto it =
        std::find_if(fXmlFiles.begin(), fXmlFiles.end(), [&](auto& f) { return f.get() == file; });
    if (it == fXmlFiles.end()) return nullptr;
    auto owned = std::move(*it);
    fXmlFiles.erase(it);
    return owned;
}

void tAggregatedStammFile::SetIsVCSActive(bool value) {
    tStammFile::SetIsVCSActive(value);
    for (auto& f : fFiles) f->SetIsVCSActive(value);
}

// The base call already sends SetIsVCSActive(!value) through the override above, so true switches
// version control off for the binary satellites too.
void tAggregatedStammFile::SetInProjectDatabase(bool value) {
    tStammFile::SetInProjectDatabase(value);
    for (auto& f : fFiles) f->SetInProjectDatabase(value);
}

void tAggregatedStammFile::SetShadowFileState(TShadowFileState value) {
    tStammFile::SetShadowFileState(value);
    for (auto& f : fFiles) f->SetShadowFileState(value);
    for (auto& x : fXmlFiles) x->SetShadowFileState(value);
}

// One downgradeable file is enough for a yes, so DowngradeFormat has to ask each satellite again.
bool tAggregatedStammFile::GetIsDowngradeable() {
    if (tStammFile::GetIsDowngradeable()) return true;
    return std::any_of(fFiles.begin(), fFiles.end(),
                       [](auto& f) { return f->GetIsDowngradeable(); });
}

void tAggregatedStammFile::EnsureRelatedFiles() {
    for (auto& f : fFiles) f->CreateIfNotExists();
    for (auto& x : fXmlFiles) x->createIfNotExists();
}

bool tAggregatedStammFile::RelatedFilesMissing() {
    return std::any_of(fFiles.begin(), fFiles.end(), [](auto& f) {
        return !FileExistsEx(f->GetFileName()) || f->RelatedFilesMissing();
    });
}

void tAggregatedStammFile::ReInit(const QString& path) {
    // The base closes through the virtual Close, so the satellites are closed too before they get
    // the new path.
    tStammFile::ReInit(path);
    for (auto& f : fFiles) f->ReInit(path);
    for (auto& x : fXmlFiles) x->ReInit(GetAggregatedXmlPath(path, *x));
}

bool tAggregatedStammFile::DowngradeFormat(int16_t major, int16_t minor, int16_t release,
                                           int16_t build) {
    bool answer = tStammFile::DowngradeFormat(major, minor, release, build);
    for (auto& f : fFiles)
        if (f->GetIsDowngradeable() && f->DowngradeFormat(major, minor, release, build))
            answer = true;
    return answer;
}

bool tAggregatedStammFile::CreatePrevStmfileFormat() {
    bool answer = tStammFile::CreatePrevStmfileFormat();
    // No early exit: every satellite must be converted, even after one has answered true.
    for (auto& f : fFiles)
        if (f->CreatePrevStmfileFormat()) answer = true;
    return answer;
}

void tAggregatedStammFile::CreateFile() {
    tStammFile::CreateFile();
    for (auto& f : fFiles) f->CreateFile();
    for (auto& x : fXmlFiles) x->CreateFile();
}

// The answer speaks for the main file only; satellites created here do not make it true.
bool tAggregatedStammFile::CreateIfNotExists() {
    EnsureRelatedFiles();
    return tStammFile::CreateIfNotExists();
}

void tAggregatedStammFile::Close() {
    // A satellite whose close fails leaves none of the others, nor the main file's write
    // session, open: every one is closed, then the first failure is raised.
    TFirstFailure failure;
    // The main file comes last because its Close ends its write session; the satellites write back
    // while that session still stands.
    for (auto& f : fFiles) failure.Run([&] { f->Close(); });
    for (auto& x : fXmlFiles) failure.Run([&] { x->Close(); });
    failure.Run([&] { tStammFile::Close(); });
    failure.Raise();
}

void tAggregatedStammFile::CopyTo(const QString& folder, uint32_t& errorCode, QString& info) {
    tStammFile::CopyTo(folder, errorCode, info);
    for (auto& f : fFiles) f->CopyTo(folder, errorCode, info);
    for (auto& x : fXmlFiles) x->CopyTo(folder, errorCode, info);
}

void tAggregatedStammFile::CopyToNet(const QString& folder) {
    tStammFile::CopyToNet(folder);
    for (auto& f : fFiles) f->CopyToNet(folder);
    for (auto& x : fXmlFiles) x->CopyToNet(folder);
}

void tAggregatedStammFile::Open() {
    tStammFile::Open();
    // IsOpen and IsRO ask the calling thread's handle. A satellite already open read-only is
    // skipped, which spares its cursor the reset that Open makes.
    for (auto& f : fFiles)
        if (!(f->IsOpen() && f->IsRO())) f->Open();
    for (auto& x : fXmlFiles) x->Open();
}

// Stops at the first refusal; files opened before it stay open until Close.
bool tAggregatedStammFile::TryOpen() {
    if (!tStammFile::TryOpen()) return false;
    for (auto& f : fFiles)
        if (!f->TryOpen()) return false;
    for (auto& x : fXmlFiles)
        if (!x->TryOpen()) return false;
    return true;
}

// A second writer waits at the main file before it holds any satellite, because the main file's
// session is taken first.
void tAggregatedStammFile::OpenRW() {
    tStammFile::OpenRW();
    for (auto& f : fFiles) f->OpenRW();
    for (auto& x : fXmlFiles) x->OpenRw();
}

bool tAggregatedStammFile::TryOpenRW() {
    // The base method calls the virtual OpenRW, so satellites are opened within it, and a
    // mapped-file or record-file exception from one of them also ends in false here.
    if (!tStammFile::TryOpenRW()) return false;
    for (auto& f : fFiles)
        if (!f->TryOpenRW()) return false;
    for (auto& x : fXmlFiles)
        if (!x->TryOpenRW()) return false;
    return true;
}

void tAggregatedStammFile::ClearDictionary(uint32_t threadId) {
    tStammFile::ClearDictionary(threadId);
    for (auto& f : fFiles) f->ClearDictionary(threadId);
}

// The cache may be null: the base ReInit passes null for a local file.
bool tAggregatedStammFile::SetLocal(ILocalStammFileCache* cache) {
    if (!tStammFile::SetLocal(cache)) return false;
    for (auto& f : fFiles)
        if (!f->SetLocal(cache)) return false;
    for (auto& x : fXmlFiles)
        if (!x->SetLocal(cache)) return false;
    return true;
}

void tAggregatedStammFile::UnLocal() {
    tStammFile::UnLocal();
    for (auto& f : fFiles) f->UnLocal();
    for (auto& x : fXmlFiles) x->UnLocal();
}

void tAggregatedStammFile::Sort() {
    tStammFile::Sort();
    for (auto& f : fFiles) f->Sort();
    for (auto& x : fXmlFiles) x->Sort();
}

void tAggregatedStammFile::ReAssign(const QString& fileName) {
    tStammFile::ReAssign(fileName);
    const QString folder = ExtractDirPart(fileName);
    // Binary satellites go back to their StammName in the new folder, while XML ones keep the name
    // they currently have.
    for (auto& f : fFiles) f->ReAssign(CombinePath(folder, f->StammName()));
    for (auto& x : fXmlFiles) {
        const QString cur = x->GetCurrentFilename();
        // Either separator may come last. "C:\a/b.xml" gives 4, so mid(5) is "b.xml"; without a
        // separator the result is -1 and mid(0) keeps the whole name.
        const qsizetype slash = std::max(cur.lastIndexOf(QLatin1Char('/')), cur.lastIndexOf('\\'));
        x->ReAssign(CombinePath(folder, cur.mid(slash + 1)));
    }
}

// Names are appended, so entries already in the list stay; XML satellites are not listed.
void tAggregatedStammFile::RelatedFilenames(bool withOld, QStringList& list) {
    tStammFile::RelatedFilenames(withOld, list);
    for (auto& f : fFiles) f->RelatedFilenames(withOld, list);
}
