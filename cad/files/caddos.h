#pragma once
// The old drawing library: a DOS-like file system with long names over short numbered files,
// kept readable and writable for older installations.
//
// On disk, below the library's root folder: "INHALT/INH<n, 4 digits>.DAT" lists directory n
// (0 is the root) in 42-byte entries, "DATEIEN/<n, 6 digits>.<ext>" is the data file of file
// number n, "S<k>.DAT" lists special directory -k. In single-file mode the root names the
// contents file of directory 0, and everything else lies beside it.
//
// Operations take library paths ("X:" optional, names separated by "\") and answer DOS-style
// codes: 0 success, 2 entry not found, 3 path not found, 15 no library on the drive, 18 no
// more entries, 100 open/read/create failure, 106 directory not empty, 107 empty name,
// 108/109 not allowed for a special entry, 110 empty file name, 152 directory cannot be read
// into the index, 250 an entry of that name exists.
//
// The directory index is shared by all library objects of the program and guarded by one
// lock, so render threads may resolve names while the UI thread works on the library; one
// library object is used by one thread at a time.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "cad/model/CAD.Definitions.h"
#include "storage/files/FileInterface.h"
#include "storage/files/ObjectFCB.h"
#include "storage/files/OpenArray.h"

#pragma pack(push, 1)
// One entry of a contents file (42 bytes).
struct tCadDirEnt {
    char name[36];  // UTF-8, zero-padded; a stored ":" stands for "."
    uint8_t unused;
    uint8_t attr;  // mask 6: directory; 16: hidden; 4: also the library marker directory
    int32_t number;
};
// One index record (57 bytes): a directory-type entry of a directory read so far.
struct tCadIndexRec {
    int32_t parent;
    int32_t dir;
    int32_t time;              // DOS date and time of the parent's contents file
    int32_t size;              // size of that contents file
    tRecShortString<40> name;  // upper-cased, UTF-8
};
struct tStack {
    int32_t v[16];
};
enum tArcExist : uint8_t { aeUnknown, aeNo, aeYes };
// One drive of a library object (404 bytes).
struct tLfwRec {
    char16_t lfw;  // drive letter; 0 for a root folder without one
    tStack lastindexes;
    tStack stack;     // [0] depth (1 = root), [1] 0, [2 .. depth] the directories of the path
    int32_t indexes;  // slot of the shared index array, 1-based
    tRecShortString<255> dospath;  // root folder without drive letter and colon, UTF-8
    int32_t highfil_nr;            // next free file number once known; -1 unknown
    tRecShortString<3> dirext;
    tRecShortString<3> fileext;
    tArcExist ArcExist;
    ByteBool ArcDeleted;
};
#pragma pack(pop)
static_assert(sizeof(tCadDirEnt) == 42 && offsetof(tCadDirEnt, attr) == 37 &&
              offsetof(tCadDirEnt, number) == 38);
static_assert(sizeof(tCadIndexRec) == 57 && offsetof(tCadIndexRec, name) == 16);
static_assert(sizeof(tLfwRec) == 404);

constexpr int32_t kCadDosMaxDepth = 15;
constexpr int32_t kNoVerz = -255;

// The name of an entry as text: up to the first 0, ":" read as ".".
QString CadDirEntName(const tCadDirEnt& e);
// Stores the name as UTF-8, cut at 36 bytes and zero-padded.
void SetCadDirEntName(tCadDirEnt& e, const QString& name);
inline bool IsCadDirEntDir(const tCadDirEnt& e) { return (e.attr & 6) != 0; }

// The index arrays of all library roots, one per contents file of a root directory.
struct tExIndexArr {
    tExIndexArr() : recs(sizeof(tCadIndexRec), QStringLiteral("INDEX")) {}
    tOpenArray recs;
    QString name;
};
class TIndexArr {
public:
    static void Enter();
    static void Leave();
    // The slot (1-based) of the index array of that contents file, made when missing.
    static int32_t ReceiveIndexArr(const QString& aPath);
    static tExIndexArr* Get(int32_t slot);
};

// The search record of exFindFirst / exFindNext.
struct tExSearchRec {
    int32_t attr = 0;
    int32_t flags = 0;
    int32_t sattr = 0;
    int32_t time = 0;
    int32_t size = 0;
    int32_t fil_nr = 0;
    QString Name8;
    QString srch8;
    int32_t initial = 0;
    std::unique_ptr<tOpenArray> Vram;  // "RESULT:exGetFilelIst"
    int32_t sp = 0;
    int32_t index = 0;
    tLfwRec* drv = nullptr;
};
constexpr int32_t kSearchStarted = 1234567890;
constexpr int32_t kPatternPrefix = 1;
constexpr int32_t kPatternWildcards = 2;
constexpr int32_t kPatternAnywhere = 4;

class tGlbDos {
public:
    explicit tGlbDos(uint8_t kind) : Kind(kind) {}
    // Warns when COPYMODE or FASTMODE is still on.
    virtual ~tGlbDos();
    tGlbDos(const tGlbDos&) = delete;
    tGlbDos& operator=(const tGlbDos&) = delete;

    uint8_t Kind;  // 2 drawings, 3 texts
    char16_t Drive = 0;
    bool COPYMODE = false;
    bool FASTMODE = false;
};

class tCadDos : public tGlbDos {
public:
    tCadDos(const QString& rootPath, const QString& altRootPath, bool singleFile, uint8_t kind,
            const QString& fileExt, bool skipSpecialOnRemovable);
    ~tCadDos() override;

    virtual int32_t exFindFirst(const QString& pattern, int32_t attributes, tExSearchRec& sr);
    virtual int32_t exFindNext(tExSearchRec& sr);
    virtual void exFindClose(tExSearchRec& sr);
    virtual int32_t exChangeDir(const QString& path);
    virtual int32_t exRemoveDir(const QString& path);
    virtual int32_t exRemoveTree(const QString& path);
    virtual int32_t exMakeDir(const QString& path);
    virtual int32_t exMakeDirSub(const QString& path);
    virtual int32_t exGetDosName(const QString& path, QString& fileName);
    virtual int32_t exRename(const QString& path, const QString& newName);
    virtual int32_t exErase(const QString& path);
    virtual int32_t exExpandPath(const QString& path, QString& longPath);
    virtual int32_t exGetFileNumber(const QString& path, int32_t attributes);
    virtual int32_t exGetAttr(const QString& path, int32_t& attributes);
    virtual bool exCheckDrive(char16_t letter);
    virtual int32_t exCreateDrive(char16_t letter);
    virtual bool exCheckCurDir();
    virtual QString exGetCurDir();
    virtual QString exGetCurDosDir();
    virtual bool exHasMarkerDir();
    virtual QStringList exGetFileList(const QString& folder);
    virtual int32_t exRewrite(std::unique_ptr<tFile>& file, const QString& path);
    virtual int32_t exRewriteFlags(std::unique_ptr<tFile>& file, const QString& path, uint8_t attr);
    virtual int32_t exReset(std::unique_ptr<tFile>& file, const QString& path, bool readOnly);
    virtual int32_t exResetFlags(std::unique_ptr<tFile>& file, const QString& path, uint8_t& attr,
                                 bool readOnly);
    virtual int32_t exResetCheckFlags(std::unique_ptr<tFile>& file, const QString& path,
                                      uint8_t wanted, bool readOnly);
    virtual int32_t exCreateFile(const QString& path);
    virtual bool exIsSubDir(const QString& a, const QString& b, tCadDos& other);
    virtual void SetCopyMode(bool on);
    virtual void StripCadExt(QString& name);
    virtual bool IsKindExt(const QString& extension);
    virtual int32_t exSetCadFlags(const QString& path, uint8_t attr);
    virtual void ArchiveCheck(const QString& path, const QString& name);
    virtual QString GetDataFileName(const tLfwRec& d, int32_t n, const QString& ext);
    virtual QString GetContentsFileName(const tLfwRec& d, int32_t n, const QString& ext);
    virtual QString GetDirFileName(const tLfwRec& d, int32_t n);
    virtual QString GetFileFileName(const tLfwRec& d, int32_t n);
    virtual bool OpenDir(tLfwRec& d, int32_t n, bool intoBuffer, bool readOnly);
    virtual int32_t GetDirEntCount();
    virtual void ReadDirEnt(int32_t n, tCadDirEnt& e);
    virtual void WriteDirEnt(int32_t n, const tCadDirEnt& e);
    virtual void DeleteDirEnt(int32_t n);
    virtual int32_t AddDirEnt(const tCadDirEnt& e);
    virtual int32_t SortInEnt(const tCadDirEnt& e);
    virtual void CloseDir();
    virtual bool IsDirOpen();
    virtual int32_t GetDirEntDosName(const QString& path, tCadDirEnt& e, QString& fileName);

    bool exDirExists(const QString& path);
    int32_t GetDrive(char16_t letter, tLfwRec*& d, bool noFallback);
    int32_t SearchPath(tLfwRec*& d, tStack& stack, const QString& path);
    // Index in the open directory (specials counted), -1 when none; filter 255 any entry,
    // bits of mask 6 only directories, else only files.
    int32_t FindEntry(const QString& name, uint8_t filter, tCadDirEnt& e);
    QString ExGetDirStack(tLfwRec& d, const tStack& stack);
    int32_t NextFreeNumber(tLfwRec& d, bool directory);

    int32_t SpecialCount() const { return fSpecialCount; }
    bool UpperNames() const { return fUpperNames; }
    QString RootPath() const { return fRootPath; }

private:
    int32_t FindVerz(tLfwRec& d, int32_t parent, const QString& name);
    int32_t IndexReadVerz(tLfwRec& d, int32_t parent, const QString& name, int32_t* code);
    void DropIndex(tLfwRec& d, int32_t parent);
    bool SplitParent(const QString& path, QString& parent, QString& last) const;
    int32_t OpenParent(const QString& path, tLfwRec*& d, tStack& stack, QString& last,
                       bool readOnly);
    QString EntryText(const tCadDirEnt& e) const;
    void SpecialEnt(int32_t n, tCadDirEnt& e) const;
    QString DrivePrefix(const tLfwRec& d) const;
    int DriveSlot(char16_t letter) const;
    bool ContentsInfo(tLfwRec& d, int32_t n, int32_t& time, int32_t& size);

    int32_t fSpecialCount = 0;
    bool fUpperNames = true;
    QString fRootPath;
    QString fAltRootPath;
    QString fFileExt;
    QString fDirExt = QStringLiteral("DAT");
    std::array<std::unique_ptr<tLfwRec>, 27> fDrives;
    std::unique_ptr<tObjectFCB> fDir;
    bool fDirReadOnly = false;
    bool fSkipSpecialOnRemovable = false;
    bool fSingleFile = false;
    char16_t fBufDrive = 0;
    int32_t fBufDir = -1;
    bool fBufMode = false;
    tOpenArray fInhBuf;
    int32_t fHint = 0;
};

// A drawing reference ("CAD;123", "X:\LIB;\PLANS\PLAN.A", or a plain name) as a file path;
// empty when the reference names nothing.
QString CadNameToPath(const QString& name);
