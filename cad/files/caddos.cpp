/*
 * Keeps a DOS-like tree of directories and files in numbered disk files: a directory is a contents
 * file of fixed-size entries, and an entry's number names the file behind it. A path is resolved
 * from the root, number 0, into a stack of directory numbers, with the help of a name index that
 * objects on the same library and kind share under one lock. The operations then open the parent's
 * contents file, change its entries and return a code, 0 for success. One directory is open at a
 * time per object, and resolving a path may close it, so resolve first and open afterwards. A
 * change to the subdirectories must also drop the parent's index rows.
 */
#include "cad/files/caddos.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/ProgramHooks.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "storage/files/BufferedFileStream.h"

namespace {

// Must be recursive: SearchPath holds it while FindVerz and IndexReadVerz take it again on the
// same thread.
std::recursive_mutex gIndexLock;
// Slot n, counted from 1, sits at index n - 1. The arrays are held by pointer, so a pointer got
// from Get stays valid when the vector grows.
std::vector<std::unique_ptr<tExIndexArr>> gIndexArrays;

struct TIndexLock {
    TIndexLock() { TIndexArr::Enter(); }
    ~TIndexLock() { TIndexArr::Leave(); }
};

struct TSpecialDir {
    int32_t number;
    const char* text;
    int id;
};
// The order matters: SpecialEnt takes the first row for kind 2 and counts on from the second row
// for the rest. The negative numbers lead GetContentsFileName to the S files, so -5 belongs to
// S5.DAT.
constexpr TSpecialDir kSpecials[] = {{-7, "Schriftfelder", 8079}, {-1, "Angebot", 8080},
                                     {-2, "Bestätigung", 8081},   {-3, "Lieferschein", 8082},
                                     {-4, "LVZ", 8083},           {-5, "Rechnung", 8084}};

QString Norm(const QString& s) { return s.trimmed().toUpper(); }

// The cut counts UTF-8 bytes, not characters. Stored and wanted names must both come through here,
// or a long name would not compare equal to its own index row.
QByteArray IndexName(const QString& name) {
    QByteArray b = Norm(name).toUtf8();
    b.truncate(40);
    return b;
}

bool IsDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// An entry's name as searches compare it (":" read as ".", trimmed, upper-cased, UTF-8);
// ASCII names, nearly all of them, without building a text.
QByteArray ComparableName(const tCadDirEnt& e) {
    // A name that fills the whole field has no terminating zero, hence the fallback to the field
    // size.
    const char* end = static_cast<const char*>(std::memchr(e.name, 0, sizeof e.name));
    const qsizetype n = end ? qsizetype(end - e.name) : qsizetype(sizeof e.name);
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, which have to be upper-cased as
    // text and not byte by byte.
    for (qsizetype i = 0; i < n; ++i)
        if (uchar(e.name[i]) >= 0x80) return Norm(CadDirEntName(e)).toUtf8();
    QByteArray b(e.name, n);
    b.replace(':', '.');
    return b.trimmed().toUpper();
}

// True guarantees at least two characters, which callers rely on when they cut the drive off with
// mid(2).
bool HasDrive(const QString& path) {
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter();
}

}  // namespace

QString CadDirEntName(const tCadDirEnt& e) {
    const char* end = static_cast<const char*>(std::memchr(e.name, 0, sizeof e.name));
    QByteArray bytes(e.name, end ? int(end - e.name) : int(sizeof e.name));
    bytes.replace(':', '.');
    return QString::fromUtf8(bytes);
}

// The field is zeroed first so that a shorter name ends in a zero and nothing of the former name
// stays behind it. The limit of 36 counts UTF-8 bytes, so a name with umlauts holds fewer
// characters.
void SetCadDirEntName(tCadDirEnt& e, const QString& name) {
    std::memset(e.name, 0, sizeof e.name);
    QByteArray bytes = name.toUtf8();
    std::memcpy(e.name, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 36)));
}

// ---- TIndexArr -------------------------------------------------------------------------------

void TIndexArr::Enter() { gIndexLock.lock(); }
void TIndexArr::Leave() { gIndexLock.unlock(); }

// Returns the slot of the array with this name, ignoring case, or makes a new one. The loop runs
// on past an empty slot because the name may still come later: with slots A, empty, B, a request
// for B gives 3 and a request for C fills slot 2.
int32_t TIndexArr::ReceiveIndexArr(const QString& aPath) {
    TIndexLock lock;
    const QString name = aPath.toUpper();
    int32_t freeSlot = 0;
    for (size_t i = 0; i < gIndexArrays.size(); ++i) {
        if (!gIndexArrays[i]) {
            if (!freeSlot) freeSlot = int32_t(i + 1);
        } else if (gIndexArrays[i]->name == name) {
            return int32_t(i + 1);
        }
    }
    auto a = std::make_unique<tExIndexArr>();
    a->name = name;
    if (freeSlot) {
        gIndexArrays[size_t(freeSlot - 1)] = std::move(a);
        return freeSlot;
    }
    gIndexArrays.push_back(std::move(a));
    return int32_t(gIndexArrays.size());
}

// Null for a slot out of range or an emptied one. The lock here covers just the lookup; a caller
// that goes on to use the array must hold a TIndexLock of its own for that time.
tExIndexArr* TIndexArr::Get(int32_t slot) {
    TIndexLock lock;
    if (slot < 1 || size_t(slot) > gIndexArrays.size()) return nullptr;
    return gIndexArrays[size_t(slot - 1)].get();
}

// ---- tGlbDos ---------------------------------------------------------------------------------

tGlbDos::~tGlbDos() {
    // A report handler may raise; a destructor must not pass that on.
    try {
        // Both modes last until they are switched off: COPYMODE lets operations leave a directory
        // open, FASTMODE skips the check of index rows against the disk. One still on at this
        // point means a switch without its counterpart.
        if (COPYMODE)
            ReportError(QStringLiteral("TGLBDOS:DONE"),
                        QStringLiteral("COPYMODE wurde nicht wieder deaktiviert."));
        if (FASTMODE)
            ReportError(QStringLiteral("TGLBDOS:DONE"),
                        QStringLiteral("FASTMODE wurde nicht wieder deaktiviert."));
    } catch (...) {
    }
}

// ---- tCadDos: set-up and names ---------------------------------------------------------------

tCadDos::tCadDos(const QString& rootPath, const QString& altRootPath, bool singleFile, uint8_t kind,
                 const QString& fileExt, bool skipSpecialOnRemovable)
    : tGlbDos(kind), fInhBuf(sizeof(tCadDirEnt), QStringLiteral("INHBUF")) {
    // A path without a drive is made absolute against the current directory at construction. An
    // empty path stays empty.
    auto expand = [](const QString& p) {
        if (p.isEmpty() || HasDrive(p)) return p;
        return QFileInfo(WinSlashes(p)).absoluteFilePath();
    };
    const QString root = expand(rootPath);
    const QString alt = expand(altRootPath);
    // Kinds 5, 8 and 9 keep the case of names as given; the others store and show them in upper
    // case. Comparisons ignore case either way.
    fUpperNames = !(kind == 5 || kind == 8 || kind == 9);
    fSingleFile = singleFile;
    fFileExt = fileExt;
    fSkipSpecialOnRemovable = skipSpecialOnRemovable;
    // The root is split here and joined again by DrivePrefix: "D:\LIB" gives Drive 'D' and
    // fRootPath "\LIB". The same root path can thus be tried on another drive letter.
    Drive = HasDrive(root) ? root[0].toUpper().unicode() : 0;
    fRootPath = HasDrive(root) ? root.mid(2) : root;
    fAltRootPath = HasDrive(alt) ? alt.mid(2) : alt;
    tLfwRec* d = nullptr;
    // The result is ignored on purpose of later retries: a failed GetDrive stores nothing, so the
    // next path search tries again, then with the fallback roots too.
    GetDrive(Drive, d, true);
}

tCadDos::~tCadDos() { CloseDir(); }

// Gives 0 to 25 for A to Z in either case, and 26 for no letter or another character, so 'c' gives
// 2. The result is used directly as an index into fDrives.
int tCadDos::DriveSlot(char16_t letter) const {
    const QChar c = QChar(letter).toUpper();
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return c.unicode() - 'A';
    return 26;
}

QString tCadDos::DrivePrefix(const tLfwRec& d) const {
    return d.lfw ? QString(QChar(d.lfw)) + QLatin1Char(':') : QString();
}

// Negative numbers are special directories and lie directly in the root, whatever the extension or
// the single-file setting. In a single-file library the root path is itself the contents file of
// directory 0, and the other files lie beside it.
QString tCadDos::GetContentsFileName(const tLfwRec& d, int32_t n, const QString& ext) {
    const QString root = DrivePrefix(d) + QString::fromUtf8(d.dospath.View());
    if (n < 0)
        return CombinePath(root,
                           QStringLiteral("S") + QString::number(-n) + QStringLiteral(".DAT"));
    const QString file = QStringLiteral("INH") + IntToTextZeroPadded(n, 4) + QLatin1Char('.') + ext;
    if (!fSingleFile) return CombinePath(CombinePath(root, QStringLiteral("INHALT")), file);
    if (n == 0) return WinSlashes(root);
    return CombinePath(ExtractParentPath(root), file);
}

// Data files are numbered apart from directories, so directory 12 and file 12 can exist side by
// side. Here too a single-file library puts them next to its root file.
QString tCadDos::GetDataFileName(const tLfwRec& d, int32_t n, const QString& ext) {
    const QString root = DrivePrefix(d) + QString::fromUtf8(d.dospath.View());
    const QString file = IntToTextZeroPadded(n, 6) + QLatin1Char('.') + ext;
    if (!fSingleFile) return CombinePath(CombinePath(root, QStringLiteral("DATEIEN")), file);
    return CombinePath(ExtractParentPath(root), file);
}

QString tCadDos::GetDirFileName(const tLfwRec& d, int32_t n) {
    return GetContentsFileName(d, n, QString::fromUtf8(d.dirext.View()));
}

QString tCadDos::GetFileFileName(const tLfwRec& d, int32_t n) {
    return GetDataFileName(d, n, QString::fromUtf8(d.fileext.View()));
}

// Hands out the cached record of the drive, or builds one if a root with a contents file 0 is
// found. With noFallback only fRootPath is tried. The code is 15, and d null, when there is no
// library; the record stays owned by fDrives.
int32_t tCadDos::GetDrive(char16_t letter, tLfwRec*& d, bool noFallback) {
    const int slot = DriveSlot(letter);
    if (fDrives[size_t(slot)]) {
        d = fDrives[size_t(slot)].get();
        return 0;
    }
    d = nullptr;
    auto rec = std::make_unique<tLfwRec>();
    std::memset(rec.get(), 0, sizeof(tLfwRec));
    rec->lfw = slot < 26 ? char16_t('A' + slot) : 0;
    // In a stack, v[0] holds the depth and v[1] onwards the directory numbers. Depth 1 with the
    // zeroed v[1] is the root.
    rec->stack.v[0] = 1;
    // -1 means that the highest file number is not known yet, which makes NextFreeNumber search
    // for it.
    rec->highfil_nr = -1;
    rec->fileext = fFileExt.left(3).toUtf8();
    rec->dirext = fDirExt.left(3).toUtf8();
    // Has a side effect: dospath keeps the root tried last, so after a success the record already
    // carries the right one.
    auto holds = [&](const QString& root) {
        rec->dospath = root.toUtf8();
        return FileExistsEx(GetDirFileName(*rec, 0));
    };
    if (!holds(fRootPath)) {
        if (noFallback) return 15;
        if (!holds(fAltRootPath) && !holds(QStringLiteral("\\AD"))) return 15;
    }
    // Objects of another kind list other special directories in the root: their index is
    // kept apart.
    rec->indexes = TIndexArr::ReceiveIndexArr(GetDirFileName(*rec, 0).toUpper() +
                                              QStringLiteral("|") + QString::number(Kind));
    fDrives[size_t(slot)] = std::move(rec);
    d = fDrives[size_t(slot)].get();
    return 0;
}

// ---- The index -------------------------------------------------------------------------------

bool tCadDos::ContentsInfo(tLfwRec& d, int32_t n, int32_t& time, int32_t& size) {
    // Time and size form the stamp by which FindVerz sees that a listing in the index is out of
    // date. Both are preset to 0, so a file that cannot be read yields a defined stamp.
    const QString name = GetDirFileName(d, n);
    time = 0;
    size = 0;
    const bool known = GetFileAgeEx(name, time);
    GetFileSizeByName(name, size, false);
    return known;
}

// Removes the rows of the directories that lie directly in parent; the row of parent itself
// belongs to the level above. The loop runs backwards so that a deletion does not shift rows still
// to be visited.
void tCadDos::DropIndex(tLfwRec& d, int32_t parent) {
    TIndexLock lock;
    tExIndexArr* a = TIndexArr::Get(d.indexes);
    if (!a) return;
    for (int i = a->recs.GetSize(); i >= 1; --i) {
        tCadIndexRec r;
        a->recs.GetEnt(i, &r);
        if (r.parent == parent) a->recs.DeleteEnt(i);
    }
}

// Reads the directory list of parent into the index and returns the number of the first entry with
// that name, or kNoVerz. It only appends rows, which is why FindVerz drops an outdated listing
// before calling it. It uses the object's one open directory and closes it at the end, so a caller
// cannot keep a directory open across this call.
int32_t tCadDos::IndexReadVerz(tLfwRec& d, int32_t parent, const QString& name, int32_t* code) {
    TIndexLock lock;
    if (code) *code = 0;
    if (!OpenDir(d, parent, false, true) || !IsDirOpen()) {
        CloseDir();
        if (code) *code = 152;
        return kNoVerz;
    }
    tExIndexArr* a = TIndexArr::Get(d.indexes);
    int32_t time = 0, size = 0;
    ContentsInfo(d, parent, time, size);
    const QByteArray wanted = IndexName(name);
    int32_t result = kNoVerz;
    const int32_t count = GetDirEntCount();
    for (int32_t i = 1; i <= count; ++i) {
        tCadDirEnt e;
        ReadDirEnt(i, e);
        if (!IsCadDirEntDir(e)) continue;
        tCadIndexRec r;
        std::memset(&r, 0, sizeof r);
        r.parent = parent;
        r.dir = e.number;
        r.time = time;
        r.size = size;
        r.name = IndexName(EntryText(e));
        if (a) a->recs.AddEnt(&r);
        // The loop goes on after a hit, because the index must hold the complete listing: FindVerz
        // takes a name missing from existing rows as proof that the directory does not exist.
        if (result == kNoVerz && r.name.View() == QByteArrayView(wanted)) result = e.number;
    }
    CloseDir();
    return result;
}

// Looks the name up in the index and reads the disk only when the listing is absent or outdated.
// Outside FASTMODE the stamp is compared at the first row found for parent, which stands for the
// whole listing: a row with size 200 against a file that now has 300 bytes drops the listing and
// reads it again.
int32_t tCadDos::FindVerz(tLfwRec& d, int32_t parent, const QString& name) {
    TIndexLock lock;
    tExIndexArr* a = TIndexArr::Get(d.indexes);
    if (!a) return kNoVerz;
    const QByteArray wanted = IndexName(name);
    auto matches = [&](const tCadIndexRec& r) {
        return r.parent == parent && r.name.View() == QByteArrayView(wanted);
    };
    // The hint is a row position from an earlier search. Rows may have been deleted or added
    // since, so its range, parent and name are tested again before use.
    if (fHint >= 1 && fHint <= a->recs.GetSize()) {
        tCadIndexRec r;
        a->recs.GetEnt(fHint, &r);
        // A hint is trusted only when the parent's listing was validated in this search.
        if (matches(r) && FASTMODE) return r.dir;
    }
    bool found = false;
    for (int i = 1; i <= a->recs.GetSize(); ++i) {
        tCadIndexRec r;
        a->recs.GetEnt(i, &r);
        if (r.parent != parent) continue;
        if (!found) {
            found = true;
            if (!FASTMODE) {
                int32_t time = 0, size = 0;
                ContentsInfo(d, parent, time, size);
                if (time != r.time || size != r.size) {
                    DropIndex(d, parent);
                    return IndexReadVerz(d, parent, name, nullptr);
                }
            }
        }
        if (r.name.View() == QByteArrayView(wanted)) {
            fHint = i;
            return r.dir;
        }
    }
    // Rows without the name settle the matter without reading the disk. A directory that has no
    // subdirectories leaves no rows, so it does not get here and is read again at each search.
    if (found) return kNoVerz;
    return IndexReadVerz(d, parent, name, nullptr);
}

// Turns a path into the drive record and the stack of directory numbers: if A is number 4 and B
// below it number 9, "\A\B" gives depth 3 with 0, 4, 9. The last component must be a directory as
// well. After a failure the stack may be half filled and must not be used.
int32_t tCadDos::SearchPath(tLfwRec*& d, tStack& stack, const QString& path) {
    TIndexLock lock;
    QString p = path;
    char16_t letter = Drive;
    if (HasDrive(p)) {
        letter = p[0].toUpper().unicode();
        p = p.mid(2);
    }
    const int32_t code = GetDrive(letter, d, false);
    if (code != 0) return code;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (p.startsWith(QLatin1Char('\\'))) {
        std::memset(&stack, 0, sizeof stack);
        stack.v[0] = 1;
    } else {
        // A relative path starts from the current directory of its own drive, which need not be
        // the current drive.
        stack = d->stack;
    }
    stack.v[1] = 0;
    for (const QString& raw : p.split(QLatin1Char('\\'))) {
        const QString part = Norm(raw);
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        // A part made of dots goes up one level fewer than it has dots: ".." one level, "..." two.
        // From depth 3, "..." gives 3 - 2 = 1, the root, while "...." would give 0 and is refused.
        if (part.count(QLatin1Char('.')) == part.size()) {
            const int up = int(part.size()) - 1;
            if (stack.v[0] - up < 1) return 3;
            for (int k = 0; k < up; ++k) stack.v[stack.v[0]--] = 0;
            continue;
        }
        // The stack holds at most 15 levels, the root included.
        if (stack.v[0] >= kCadDosMaxDepth) return 3;
        const int32_t n = FindVerz(*d, stack.v[stack.v[0]], part);
        if (n == kNoVerz) {
            SendLogLine(QStringLiteral("tCadDos.SearchPath: Verz nicht gef.: ") + part, 2);
            return 3;
        }
        stack.v[++stack.v[0]] = n;
    }
    return 0;
}

// The reverse of SearchPath: finds the name for each number under its parent. Names come from the
// index, so the path is in upper case. If a row is missing, the parent is read once, which closes
// an open directory; a number still without a name is reported and left out of the path.
QString tCadDos::ExGetDirStack(tLfwRec& d, const tStack& stack) {
    TIndexLock lock;
    QString result = DrivePrefix(d) + QLatin1Char('\\');
    tExIndexArr* a = TIndexArr::Get(d.indexes);
    const int32_t top = stack.v[0];
    const int32_t depth = std::clamp(top, 1, kCadDosMaxDepth);
    for (int32_t level = 2; level <= depth; ++level) {
        const int32_t parent = stack.v[level - 1];
        const int32_t number = stack.v[level];
        auto lookup = [&](QString& name) {
            if (!a) return false;
            for (int i = 1; i <= a->recs.GetSize(); ++i) {
                tCadIndexRec r;
                a->recs.GetEnt(i, &r);
                if (r.parent == parent && r.dir == number) {
                    name = QString::fromUtf8(r.name.View());
                    return true;
                }
            }
            return false;
        };
        QString name;
        if (!lookup(name)) {
            IndexReadVerz(d, parent, QString(), nullptr);
            if (!lookup(name)) {
                ReportError(QStringLiteral("tCadDos.ExGetDirStack"),
                            QStringLiteral("Verzeichnisname für ") + QString::number(number) +
                                QStringLiteral(" nicht gefunden."));
                continue;
            }
        }
        // The root already ends in a backslash, so "C:\" becomes "C:\A" and only then "C:\A\B".
        if (!result.endsWith(QLatin1Char('\\'))) result += QLatin1Char('\\');
        result += name;
    }
    return result;
}

// ---- Directory access ------------------------------------------------------------------------

QString tCadDos::EntryText(const tCadDirEnt& e) const {
    const QString name = CadDirEntName(e);
    return fUpperNames ? name.toUpper() : name;
}

// n counts from 0 and must stay below fSpecialCount. For kind 3, n = 2 takes row 3 of the table,
// the directory with number -3. These entries are made up on reading and are not stored in the
// contents file.
void tCadDos::SpecialEnt(int32_t n, tCadDirEnt& e) const {
    std::memset(&e, 0, sizeof e);
    const TSpecialDir& s = Kind == 2 ? kSpecials[0] : kSpecials[size_t(1 + n)];
    SetCadDirEntName(e, TranslateText(QString::fromUtf8(s.text), 5, s.id).toUpper());
    e.attr = 5;
    e.number = s.number;
}

// Makes directory n the current one, closing another that is open. With intoBuffer and readOnly
// its entries are also copied to memory, where they stay until CloseDir. True does not guarantee
// an open file: a special directory not yet written gives true with fDir null in read-only mode,
// so callers that need the file ask IsDirOpen as well.
bool tCadDos::OpenDir(tLfwRec& d, int32_t n, bool intoBuffer, bool readOnly) {
    const QString name = GetDirFileName(d, n);
    if (intoBuffer) {
        if (fBufMode && fBufDrive == d.lfw && fBufDir == n) return true;
        CloseDir();
    }
    if (fDir) {
        // The same directory in the same mode is kept open. In COPYMODE this lets consecutive
        // operations in one directory go on without reopening it.
        if (fDir->FCB().name == name && fDirReadOnly == readOnly) return true;
        CloseDir();
    }
    fDir = std::make_unique<tObjectFCB>(name, int32_t(sizeof(tCadDirEnt)), readOnly);
    fDirReadOnly = readOnly;
    fSpecialCount = 0;
    // Error reports are switched on only after this attempt, since a missing file is a normal case
    // for special directories.
    if (!fDir->Open()) {
        if (n >= 0) {
            CloseDir();
            return false;
        }
        if (readOnly) {
            // A special directory that was never written lists nothing.
            fDir.reset();
            return true;
        }
        fDir->SetReportErrors(true);
        if (!fDir->Create()) {
            CloseDir();
            return false;
        }
    }
    fDir->SetReportErrors(true);
    // Directories are read whole: one read per page, not one per entry.
    if (readOnly) fDir->SetMaxBuf();
    // Special directories appear only in the root of a library that is not single-file. With the
    // skip flag set, drive kinds 3 and 5 get none; a library without a drive letter counts as kind
    // 4 and keeps them.
    if (n == 0 && !fSingleFile) {
        const uint8_t kind = d.lfw ? GetDriveKind(QChar(d.lfw)) : 4;
        if (!(fSkipSpecialOnRemovable && (kind == 3 || kind == 5)))
            fSpecialCount = Kind == 2 ? 1 : Kind == 3 ? 5 : 0;
    }
    if (intoBuffer && readOnly) {
        const int32_t count = GetDirEntCount();
        for (int32_t i = 1; i <= count; ++i) {
            tCadDirEnt e;
            ReadDirEnt(i, e);
            fInhBuf.AddEnt(&e);
        }
        // Set only after the loop: with fBufMode on, GetDirEntCount and ReadDirEnt would read from
        // the buffer that is still being filled.
        fBufMode = true;
        fBufDrive = d.lfw;
        fBufDir = n;
    }
    return true;
}

// Drops the file and the buffer together, since both describe the same directory. It may be called
// with nothing open, as the error paths do.
void tCadDos::CloseDir() {
    if (fDir) fDir->Close();
    fDir.reset();
    fBufMode = false;
    fBufDir = -1;
    fInhBuf.Clear();
}

bool tCadDos::IsDirOpen() { return fDir != nullptr; }

// The buffer was filled through ReadDirEnt and already contains the special directories, so they
// are added only for the file. The result is -1 with nothing open, which lets loops that start at
// 1 end at once.
int32_t tCadDos::GetDirEntCount() {
    if (fBufMode) return fInhBuf.GetSize();
    if (!fDir) return -1;
    const int32_t n = fDir->GetSize();
    return n < 0 ? -1 : n + fSpecialCount;
}

// Positions 1 to fSpecialCount are the special directories and the stored records follow: with 5
// of them, position 6 is record 1 of the file. The entry is zeroed first, so a position that
// cannot be read gives an empty entry and not the previous one.
void tCadDos::ReadDirEnt(int32_t n, tCadDirEnt& e) {
    std::memset(&e, 0, sizeof e);
    if (fBufMode) {
        if (n >= 1 && n <= fInhBuf.GetSize()) fInhBuf.GetEnt(n, &e);
        return;
    }
    if (!fDir) {
        ReportError(QStringLiteral("tCadDos:ReadDirEnt"), QStringLiteral("Datei nicht geöffnet"));
        return;
    }
    if (n > fSpecialCount) {
        fDir->ReadEnt(n - fSpecialCount, &e);
        return;
    }
    if (n < 1) {
        ReportError(QStringLiteral("tCadDos:ReadDirEnt"), QStringLiteral("Cadsonder ist zu groß."));
        return;
    }
    SpecialEnt(n - 1, e);
}

void tCadDos::WriteDirEnt(int32_t n, const tCadDirEnt& e) {
    if (fBufMode)
        ReportError(QStringLiteral("CadDos:WriteDirEnt"), QStringLiteral("Bufmode aktiv"));
    if (!fDir) {
        ReportError(QStringLiteral("tCadDos:WriteDirEnt"), QStringLiteral("Datei nicht geöffnet"));
        return;
    }
    // Special directories have no record in the file, so a write to their positions has no effect.
    if (n > fSpecialCount) fDir->WriteEnt(n - fSpecialCount, &e);
}

void tCadDos::DeleteDirEnt(int32_t n) {
    if (fBufMode)
        ReportError(QStringLiteral("CadDos:WriteDirEnt"), QStringLiteral("Bufmode aktiv"));
    if (!fDir) {
        ReportError(QStringLiteral("tCadDos:DeleteDirEnt"), QStringLiteral("Datei nicht geöffnet"));
        return;
    }
    if (n > fSpecialCount)
        fDir->DeleteEnt(n - fSpecialCount);
    else
        ReportError(QStringLiteral("tCadDos:DeleteDirEnt"), QStringLiteral("SP-Cadsonder<1"));
}

int32_t tCadDos::AddDirEnt(const tCadDirEnt& e) { return SortInEnt(e); }

// Keeps the order of the contents file: directories first, then files sorted by name. It works on
// record positions of the file, without the special directories. The result is 250 if an entry of
// the same sort, directory or file, has the name, and 100 if the write fails; a file and a
// directory may share a name here.
int32_t tCadDos::SortInEnt(const tCadDirEnt& e) {
    if (!fDir) {
        ReportError(QStringLiteral("tCadDos:SortInEnt"), QStringLiteral("Datei nicht geöffnet"));
        return 100;
    }
    const QString name = Norm(CadDirEntName(e));
    const bool isDir = IsCadDirEntDir(e);
    const int32_t count = fDir->GetSize();
    auto nameAt = [&](int32_t i, tCadDirEnt& r) {
        fDir->ReadEnt(i, &r);
        return Norm(CadDirEntName(r));
    };
    int32_t pos = 0;
    int32_t i = 1;
    tCadDirEnt r;
    for (; i <= count; ++i) {
        // nameAt also fills r, which the next tests read, so it has to run before them.
        const QString other = nameAt(i, r);
        if (!(r.number < 0 || IsCadDirEntDir(r))) break;
        if (isDir) {
            if (other == name && r.number >= 0) return 250;
            if (pos == 0 && r.number >= 0 && other > name) pos = i;
        }
    }
    const int32_t firstFile = i;
    if (isDir) {
        // A directory with no greater name after it goes directly before the first file. If there
        // are no files either, pos stays 0 and the entry is appended.
        if (pos == 0 && firstFile <= count) pos = firstFile;
    } else if (firstFile <= count) {
        // Binary search, which needs the files sorted by normalized name. With A, C, E at 3 to 5,
        // D meets C at 4, so lo = 5, then E at 5, so hi = 4; it is inserted at 5. F would end with
        // lo = 6, past the count, and be appended.
        int32_t lo = firstFile, hi = count;
        while (lo <= hi) {
            const int32_t mid = (lo + hi) / 2;
            const QString other = nameAt(mid, r);
            if (other == name) return 250;
            if (other < name)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        pos = lo;
    }
    const bool ok = pos >= 1 && pos <= count ? fDir->InsertEnt(pos, &e) : fDir->AddEnt(&e);
    return ok ? 0 : 100;
}

// Filter 255 accepts every entry, a filter with bit 2 or 4 only directories, and another one such
// as 0 only files. The position returned counts the special directories, as ReadDirEnt and
// DeleteDirEnt expect. Without a match the result is -1 and e is zeroed.
int32_t tCadDos::FindEntry(const QString& name, uint8_t filter, tCadDirEnt& e) {
    const QByteArray wanted = Norm(name).toUtf8();
    const int32_t count = GetDirEntCount();
    for (int32_t i = 1; i <= count; ++i) {
        ReadDirEnt(i, e);
        if (filter != 255 && ((filter & 6) != 0) != IsCadDirEntDir(e)) continue;
        if (ComparableName(e) == wanted) return i;
    }
    std::memset(&e, 0, sizeof e);
    return -1;
}

// "C:\A\B" gives "C:\A" and "B", and a plain "B" gives an empty parent, the current directory. For
// "C:\B" the backslash is kept in the parent, because "C:" alone would mean the current directory
// of that drive.
bool tCadDos::SplitParent(const QString& path, QString& parent, QString& last) const {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString drive = HasDrive(p) ? p.left(2) : QString();
    const QString rest = p.mid(drive.size());
    const qsizetype cut = rest.lastIndexOf(QLatin1Char('\\'));
    last = rest.mid(cut + 1);
    if (cut < 0)
        parent = drive;
    else
        parent = drive + (cut == 0 ? QStringLiteral("\\") : rest.left(cut));
    return true;
}

// Resolves the parent, finds the entry in a buffered copy of it and builds the disk name from the
// entry's number. For a directory this is its contents file, for a file its data file. The code is
// 2 if the parent exists but not the entry; fileName is then empty.
int32_t tCadDos::GetDirEntDosName(const QString& path, tCadDirEnt& e, QString& fileName) {
    fileName.clear();
    std::memset(&e, 0, sizeof e);
    QString parent, last;
    SplitParent(path, parent, last);
    tLfwRec* d = nullptr;
    tStack stack;
    const int32_t code = SearchPath(d, stack, parent);
    if (code != 0) return code;
    if (!OpenDir(*d, stack.v[stack.v[0]], true, true)) return 100;
    if (FindEntry(last, 255, e) < 0) {
        CloseDir();
        return 2;
    }
    fileName = IsCadDirEntDir(e) ? GetDirFileName(*d, e.number) : GetFileFileName(*d, e.number);
    CloseDir();
    return 0;
}

int32_t tCadDos::exGetDosName(const QString& path, QString& fileName) {
    tCadDirEnt e;
    return GetDirEntDosName(path, e, fileName);
}

// ---- Search ----------------------------------------------------------------------------------

namespace {

// Bit 32 is set for every entry, so a mask containing it matches everything. A directory gives 32
// + 16 = 48, plus 2 if its stored attribute has bit 16.
int32_t SearchAttr(const tCadDirEnt& e) {
    return 32 | (IsCadDirEntDir(e) ? 16 : 0) | ((e.attr & 16) ? 2 : 0);
}

// The flags are tested in this order and the first one set decides. An empty pattern with the
// prefix flag matches every name, which is how "*.*" works.
bool PatternMatches(const QString& name, const QString& pattern, int32_t flags) {
    if (flags & kPatternPrefix) return name.startsWith(pattern);
    if (flags & kPatternAnywhere) return name.contains(pattern);
    if (flags & kPatternWildcards) {
        if (name.size() != pattern.size()) return false;
        for (qsizetype i = 0; i < name.size(); ++i)
            if (pattern[i] != QLatin1Char('?') && pattern[i] != name[i]) return false;
        return true;
    }
    return name == pattern;
}

}  // namespace

// Collects all matches into sr.Vram and closes the directory before returning the first one, so a
// caller may change the directory between the calls of a search.
int32_t tCadDos::exFindFirst(const QString& pattern, int32_t attributes, tExSearchRec& sr) {
    sr = tExSearchRec();
    QString parent, last;
    SplitParent(pattern, parent, last);
    tLfwRec* d = nullptr;
    tStack stack;
    const int32_t code = SearchPath(d, stack, parent);
    if (code != 0) return code;
    sr.initial = kSearchStarted;
    sr.index = stack.v[stack.v[0]];
    sr.drv = d;
    sr.sattr = attributes;
    QString p = Norm(last);
    sr.Vram = std::make_unique<tOpenArray>(int(sizeof(tCadDirEnt)),
                                           QStringLiteral("RESULT:exGetFilelIst"));
    int32_t flags = 0;
    if (p == QLatin1String("*") || p == QLatin1String("*.*")) {
        p.clear();
        flags = kPatternPrefix;
    } else {
        // Only the first star counts. "AB*.CAD" has it at 2 and becomes the prefix "AB"; "*AB" has
        // it at 0 and becomes a search for "AB" anywhere in the name.
        const qsizetype star = p.indexOf(QLatin1Char('*'));
        if (star > 0) {
            flags |= kPatternPrefix;
            p = p.left(star);
        } else if (star == 0) {
            flags |= kPatternAnywhere;
            p = p.mid(1);
        }
        if (p.contains(QLatin1Char('?'))) flags |= kPatternWildcards;
    }
    sr.srch8 = p;
    sr.flags = flags;
    if (!OpenDir(*d, sr.index, false, true) || !IsDirOpen()) {
        CloseDir();
        sr.Vram.reset();
        return 2;
    }
    const int32_t count = GetDirEntCount();
    for (int32_t i = 1; i <= count; ++i) {
        tCadDirEnt e;
        ReadDirEnt(i, e);
        if (!((SearchAttr(e) & attributes) != 0 || attributes == 511)) continue;
        if (PatternMatches(Norm(CadDirEntName(e)), p, flags)) sr.Vram->AddEnt(&e);
    }
    CloseDir();
    return exFindNext(sr);
}

// Steps through the list that exFindFirst collected. At the end it returns 18 and frees the list;
// a further call is then reported as a missing exFindFirst.
int32_t tCadDos::exFindNext(tExSearchRec& sr) {
    if (sr.initial != kSearchStarted) {
        ReportError(QStringLiteral("tCadDos.exFindNext"),
                    QStringLiteral("FindFirst wurde nicht vorher aufgerufen."));
        return 18;
    }
    if (!sr.Vram) {
        ReportError(QStringLiteral("tCadDos.exFindNext"),
                    QStringLiteral("FindFirst wurde nicht vorher aufgerufen. (VRAM=NIL)"));
        return 18;
    }
    ++sr.sp;
    if (sr.sp > sr.Vram->GetSize()) {
        sr.Vram.reset();
        return 18;
    }
    tCadDirEnt e;
    sr.Vram->GetEnt(sr.sp, &e);
    sr.attr = SearchAttr(e);
    // From here on flags holds the entry's stored attribute. The pattern flags that were in it are
    // no longer needed, as exFindFirst has done the matching.
    sr.flags = e.attr;
    sr.fil_nr = e.number;
    sr.time = 0;
    sr.size = 0;
    // Time and size need a lookup on disk for each file; they stay 0 in FASTMODE, for directories
    // and for a missing data file. sr.drv points into this object's drive records, so the search
    // must not outlive the object.
    if (!IsCadDirEntDir(e) && !FASTMODE && sr.drv) {
        TSearchRec rec;
        if (FindFirst(GetFileFileName(*sr.drv, e.number), faArchive, rec) == 0) {
            sr.time = rec.Time;
            sr.size = int32_t(rec.Size);
        }
        FindClose(rec);
    }
    sr.Name8 = EntryText(e);
    return 0;
}

// Frees only the list. The fields of the last hit stay readable, which exRemoveTree and
// exGetFileNumber rely on.
void tCadDos::exFindClose(tExSearchRec& sr) { sr.Vram.reset(); }

// ---- Paths and directories -------------------------------------------------------------------

int32_t tCadDos::exChangeDir(const QString& path) {
    tLfwRec* d = nullptr;
    tStack stack;
    const int32_t code = SearchPath(d, stack, path);
    if (code != 0) return code;
    // Changes the current drive along with the directory. Both are set only after the path has
    // been resolved, so a failure leaves them as they were.
    Drive = d->lfw;
    d->stack = stack;
    return 0;
}

QString tCadDos::exGetCurDir() {
    tLfwRec* d = fDrives[size_t(DriveSlot(Drive))].get();
    return d ? ExGetDirStack(*d, d->stack) : QString();
}

// Returns the root of the library on disk, not the place of the current directory in the tree. It
// is empty while the drive has not been opened.
QString tCadDos::exGetCurDosDir() {
    tLfwRec* d = fDrives[size_t(DriveSlot(Drive))].get();
    if (!d) return QString();
    return CombinePath(DrivePrefix(*d), QString::fromUtf8(d->dospath.View()));
}

int32_t tCadDos::exExpandPath(const QString& path, QString& longPath) {
    longPath.clear();
    tLfwRec* d = nullptr;
    tStack stack;
    const int32_t code = SearchPath(d, stack, path);
    if (code == 0) longPath = ExGetDirStack(*d, stack);
    return code;
}

// Opens the drive as a side effect, fallback roots included, so a true result means its record is
// cached. Letter 0 tests the current drive.
bool tCadDos::exCheckDrive(char16_t letter) {
    tLfwRec* d = nullptr;
    tStack stack;
    const QString root =
        letter ? QString(QChar(letter)) + QStringLiteral(":\\") : QStringLiteral("\\");
    return SearchPath(d, stack, root) == 0;
}

// Checks against the rows in memory only and reads no directory. The root, depth 1, passes without
// a lookup.
bool tCadDos::exCheckCurDir() {
    tLfwRec* d = fDrives[size_t(DriveSlot(Drive))].get();
    if (!d) return false;
    TIndexLock lock;
    tExIndexArr* a = TIndexArr::Get(d->indexes);
    const int32_t top = d->stack.v[0];
    for (int32_t level = 2; level <= std::min(top, kCadDosMaxDepth); ++level) {
        bool found = false;
        for (int i = 1; a && i <= a->recs.GetSize() && !found; ++i) {
            tCadIndexRec r;
            a->recs.GetEnt(i, &r);
            found = r.dir == d->stack.v[level];
        }
        if (!found) return false;
    }
    return true;
}

bool tCadDos::exIsSubDir(const QString& a, const QString& b, tCadDos& other) {
    if (Kind != other.Kind) return false;
    tLfwRec *da = nullptr, *db = nullptr;
    tStack sa, sb;
    if (SearchPath(da, sa, a) != 0 || SearchPath(db, sb, b) != 0) return false;
    // An index slot is derived from the root contents file and the kind, so equal slots mean the
    // same library, and the two expanded paths can be compared as text.
    if (da->indexes != db->indexes) return false;
    return PathStartsWith(ExGetDirStack(*db, sb), ExGetDirStack(*da, sa));
}

bool tCadDos::exDirExists(const QString& path) {
    QString p = path;
    // "C:\" has three characters and keeps its backslash, since "C:" would mean the current
    // directory of that drive.
    if (p.size() > 3 && (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/')))) p.chop(1);
    // Changing into it and back leaves every current directory as it was.
    tLfwRec* d = nullptr;
    tStack stack;
    return SearchPath(d, stack, p) == 0;
}

// On success the parent stays open and the caller has to close it; on failure nothing is left
// open. The path is resolved before the directory is opened because SearchPath may read other
// directories through the same fDir.
int32_t tCadDos::OpenParent(const QString& path, tLfwRec*& d, tStack& stack, QString& last,
                            bool readOnly) {
    QString parent;
    SplitParent(path, parent, last);
    const int32_t code = SearchPath(d, stack, parent);
    if (code != 0) return code;
    if (!OpenDir(*d, stack.v[stack.v[0]], false, readOnly) || !IsDirOpen()) {
        CloseDir();
        return 100;
    }
    return 0;
}

// Finds a number whose file does not exist. Steps shrink by ten after each miss: with files 1 to
// 25 it meets 1, 2, 3 and 4 with steps 10000 to 10, goes on to 14 and 24, misses 34, then finds 25
// and returns 26. With gaps the result is free but not necessarily the lowest.
int32_t tCadDos::NextFreeNumber(tLfwRec& d, bool directory) {
    auto exists = [&](int32_t n) {
        return FileExistsEx(directory ? GetDirFileName(d, n) : GetFileFileName(d, n));
    };
    // After the first search the next file number is simply one higher. If that file exists
    // already, the stored value is dropped and the search starts anew.
    if (!directory && d.highfil_nr >= 0) {
        const int32_t n = d.highfil_nr + 1;
        if (!exists(n)) {
            d.highfil_nr = n;
            return n;
        }
        d.highfil_nr = -1;
    }
    int32_t step = directory ? 100 : 10000;
    int32_t n = 1;
    int32_t last = -1;
    for (;;) {
        if (exists(n)) {
            last = n;
            n += step;
        } else if (step < 2 || last <= 0) {
            break;
        } else {
            step /= 10;
            n = last + 1;
        }
    }
    if (!directory) d.highfil_nr = n;
    return n;
}

int32_t tCadDos::exMakeDir(const QString& path) {
    tLfwRec* d = nullptr;
    tStack stack;
    QString last;
    int32_t code = OpenParent(path, d, stack, last, false);
    if (code != 0) return code;
    if (stack.v[0] >= kCadDosMaxDepth) {
        // A directory below the deepest level could never be reached again.
        CloseDir();
        return 3;
    }
    const QString name = Norm(last);
    if (name.isEmpty()) {
        CloseDir();
        return 107;
    }
    tCadDirEnt e;
    std::memset(&e, 0, sizeof e);
    SetCadDirEntName(e, name);
    e.attr = 2;
    e.number = NextFreeNumber(*d, true);
    code = AddDirEnt(e);
    if (code == 0 && !CreateEmptyFile(GetDirFileName(*d, e.number))) code = 100;
    // The parent's listing has changed. FASTMODE does not compare stamps, so without this the new
    // directory would not be found there.
    DropIndex(*d, stack.v[stack.v[0]]);
    ArchiveCheck(path, name);
    CloseDir();
    return code;
}

// Creates the missing directories from the top down. "C:\A\B" splits into "", "A" and "B": the
// empty first part adds the backslash, then "C:\A" and "C:\A\B" are tested in turn. On a failure,
// the directories made before it remain.
int32_t tCadDos::exMakeDirSub(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString drive = HasDrive(p) ? p.left(2) : QString();
    QString done = drive;
    const QStringList parts = p.mid(drive.size()).split(QLatin1Char('\\'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty()) {
            if (i == 0) done += QLatin1Char('\\');
            continue;
        }
        if (!done.isEmpty() && !done.endsWith(QLatin1Char('\\'))) done += QLatin1Char('\\');
        done += parts[i];
        if (exDirExists(done)) continue;
        const int32_t code = exMakeDir(done);
        if (code != 0) return code;
    }
    return 0;
}

// Removes only an empty directory: its contents file must have size 0, otherwise the code is 106.
// The root, depth 1, and the special directories are refused with 100.
int32_t tCadDos::exRemoveDir(const QString& path) {
    tLfwRec* d = nullptr;
    tStack stack;
    int32_t code = SearchPath(d, stack, path);
    if (code != 0) return code;
    const int32_t depth = stack.v[0];
    if (depth < 2) return 100;
    const int32_t number = stack.v[depth];
    const int32_t parent = stack.v[depth - 1];
    int32_t size = 0;
    if (!GetFileSizeByName(GetDirFileName(*d, number), size, false)) return 100;
    if (size != 0) return 106;
    if (!OpenDir(*d, parent, false, false) || !IsDirOpen()) {
        CloseDir();
        return 100;
    }
    tCadDirEnt e;
    int32_t index = -1;
    for (int32_t i = 1; i <= GetDirEntCount(); ++i) {
        ReadDirEnt(i, e);
        if (IsCadDirEntDir(e) && e.number == number) {
            index = i;
            break;
        }
    }
    if (index < 0 || index <= fSpecialCount) {
        CloseDir();
        return 100;
    }
    DeleteDirEnt(index);
    EraseFileEx(GetDirFileName(*d, number));
    DropIndex(*d, parent);
    // Rows listed under the removed number must go too, because NextFreeNumber can give the number
    // to a new directory.
    DropIndex(*d, number);
    if (d->lfw == Drive || DriveSlot(d->lfw) == DriveSlot(Drive)) {
        // If the current directory was the removed one or lay below it, it moves up to the parent:
        // a stack of 0, 4, 9 loses number 9 at level 3 and is left with depth 2.
        for (int32_t level = 2; level <= d->stack.v[0]; ++level) {
            if (d->stack.v[level] == number) {
                d->stack.v[0] = level - 1;
                break;
            }
        }
    }
    ArchiveCheck(path, QString());
    if (!COPYMODE) CloseDir();
    return code;
}

// Starts a new search in each round and takes its first hit, since the entry just handled is gone
// by then. Subdirectories are emptied by recursion. The first failure ends the work, and what was
// deleted up to then stays deleted.
int32_t tCadDos::exRemoveTree(const QString& path) {
    const bool wasCopy = COPYMODE;
    SetCopyMode(true);
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('\\');
    int32_t code = 0;
    for (;;) {
        tExSearchRec sr;
        code = exFindFirst(folder + QStringLiteral("*.*"), 511, sr);
        if (code != 0) break;
        const QString hit = folder + sr.Name8;
        exFindClose(sr);
        code = (sr.attr & 16) ? exRemoveTree(hit) : exErase(hit);
        if (code != 0) break;
    }
    // The former mode is restored before exRemoveDir, which outside COPYMODE then closes the
    // directory. Nested calls find the mode already on and leave it on.
    SetCopyMode(wasCopy);
    // 18 is the normal end: the search found nothing more.
    if (code == 18) code = 0;
    if (code == 0) code = exRemoveDir(path);
    return code;
}

int32_t tCadDos::exRename(const QString& path, const QString& newName) {
    tLfwRec* d = nullptr;
    tStack stack;
    QString last;
    int32_t code = OpenParent(path, d, stack, last, false);
    if (code != 0) return code;
    tCadDirEnt e, other;
    const int32_t index = FindEntry(last, 255, e);
    if (index < 0)
        code = 2;
    else if (e.number < 0 || index <= fSpecialCount)
        code = 108;
    else if (FindEntry(newName, 255, other) >= 0)
        code = 250;
    if (code == 0) {
        SetCadDirEntName(e, fUpperNames ? Norm(newName) : newName);
        // The entry is deleted and sorted in again, because its place depends on the name and the
        // binary search in SortInEnt needs the order. Its number stays the same, so the file on
        // disk and the contents of a directory are not touched.
        DeleteDirEnt(index);
        code = AddDirEnt(e);
        DropIndex(*d, stack.v[stack.v[0]]);
        ArchiveCheck(path, last);
        ArchiveCheck(path, newName);
    }
    CloseDir();
    return code;
}

// The filter 0 finds files only; a directory of that name gives 2. In COPYMODE the parent stays
// open for the next call, and SetCopyMode(false) closes it.
int32_t tCadDos::exErase(const QString& path) {
    tLfwRec* d = nullptr;
    tStack stack;
    QString last;
    int32_t code = OpenParent(path, d, stack, last, false);
    if (code != 0) return code;
    tCadDirEnt e;
    const int32_t index = FindEntry(last, 0, e);
    if (index < 0) {
        code = 2;
    } else {
        DeleteDirEnt(index);
        if (!EraseFileEx(GetFileFileName(*d, e.number))) code = 100;
        ArchiveCheck(path, last);
    }
    if (!COPYMODE) CloseDir();
    return code;
}

int32_t tCadDos::exSetCadFlags(const QString& path, uint8_t attr) {
    tLfwRec* d = nullptr;
    tStack stack;
    QString last;
    int32_t code = OpenParent(path, d, stack, last, false);
    if (code != 0) return code;
    tCadDirEnt e;
    const int32_t index = FindEntry(last, 255, e);
    if (index < 0)
        code = 2;
    else if (e.number < 0 || index <= fSpecialCount)
        code = 109;
    else {
        e.attr = attr;
        // The entry is overwritten in place, as its name and so its sorted position do not change.
        WriteDirEnt(index, e);
        ArchiveCheck(path, last);
    }
    CloseDir();
    return code;
}

// Lists files and directories alike, special ones included, as full paths. A folder that cannot be
// searched gives an empty list, the same as an empty folder.
QStringList tCadDos::exGetFileList(const QString& folder) {
    QStringList result;
    tExSearchRec sr;
    const QString base = IncludeBackslash(folder);
    const QString sep = base.endsWith(QLatin1Char('\\')) || base.endsWith(QLatin1Char('/'))
                            ? QString()
                            : QStringLiteral("\\");
    for (int32_t code = exFindFirst(base + sep + QStringLiteral("*.*"), 511, sr); code == 0;
         code = exFindNext(sr))
        result << base + sep + sr.Name8;
    return result;
}

int32_t tCadDos::exGetFileNumber(const QString& path, int32_t attributes) {
    tExSearchRec sr;
    const int32_t code = exFindFirst(path, attributes, sr);
    exFindClose(sr);
    return code == 0 ? sr.fil_nr : 0;
}

int32_t tCadDos::exGetAttr(const QString& path, int32_t& attributes) {
    tExSearchRec sr;
    const int32_t code = exFindFirst(path, 511, sr);
    exFindClose(sr);
    // On failure attributes is 1, so the code has to be looked at before the value.
    attributes = code == 0 ? sr.attr : 1;
    return code;
}

// ---- Files -----------------------------------------------------------------------------------

int32_t tCadDos::exRewrite(std::unique_ptr<tFile>& file, const QString& path) {
    return exRewriteFlags(file, path, 0);
}

// Creates a new file and hands it over open. An existing name is not overwritten: SortInEnt
// answers 250 and file stays null. A name that is blank once the extension is removed gives 110.
int32_t tCadDos::exRewriteFlags(std::unique_ptr<tFile>& file, const QString& path, uint8_t attr) {
    file.reset();
    tLfwRec* d = nullptr;
    tStack stack;
    QString last;
    int32_t code = OpenParent(path, d, stack, last, false);
    if (code != 0) return code;
    QString name = last;
    StripCadExt(name);
    if (name.isEmpty()) {
        CloseDir();
        return 110;
    }
    tCadDirEnt e;
    std::memset(&e, 0, sizeof e);
    SetCadDirEntName(e, fUpperNames ? Norm(name) : name);
    e.attr = attr;
    e.number = NextFreeNumber(*d, false);
    code = SortInEnt(e);
    if (code == 0) {
        file = std::make_unique<tFile>(GetFileFileName(*d, e.number),
                                       QStringLiteral("tCadDos:ExRewrite"));
        // Reports are off for this one call, so a failure comes back as a code; 100 stands in when
        // the file gives no error number.
        file->SetReportErrors(false);
        if (!file->Rewrite()) {
            code = file->Error() ? file->Error() : 100;
            file.reset();
        } else {
            file->SetReportErrors(true);
        }
        ArchiveCheck(path, name);
    }
    if (!COPYMODE) CloseDir();
    return code;
}

int32_t tCadDos::exReset(std::unique_ptr<tFile>& file, const QString& path, bool readOnly) {
    uint8_t attr = 0;
    return exResetFlags(file, path, attr, readOnly);
}

int32_t tCadDos::exResetFlags(std::unique_ptr<tFile>& file, const QString& path, uint8_t& attr,
                              bool readOnly) {
    file.reset();
    attr = 0;
    tCadDirEnt e;
    QString fileName;
    const int32_t code = GetDirEntDosName(path, e, fileName);
    if (code != 0) return code;
    if (IsCadDirEntDir(e)) return 2;
    file = std::make_unique<tFile>(fileName, QStringLiteral("tCadDos:ExResetFlags"));
    file->SetReportErrors(false);
    if (!file->Open(readOnly)) {
        const int32_t error = file->Error() ? file->Error() : 100;
        file.reset();
        return error;
    }
    file->SetReportErrors(true);
    attr = e.attr;
    // Opening for writing counts as a change to the library, so it triggers the archive check like
    // the other changing operations.
    if (!readOnly) ArchiveCheck(path, QString());
    return 0;
}

int32_t tCadDos::exResetCheckFlags(std::unique_ptr<tFile>& file, const QString& path,
                                   uint8_t wanted, bool readOnly) {
    uint8_t attr = 0;
    const int32_t code = exResetFlags(file, path, attr, readOnly);
    // The file is already open here, and the result of setting the attribute does not affect the
    // code returned.
    if (code == 0 && attr != wanted) exSetCadFlags(path, wanted);
    return code;
}

int32_t tCadDos::exCreateFile(const QString& path) {
    std::unique_ptr<tFile> file;
    const int32_t code = exRewrite(file, path);
    if (file) file->Close();
    return code;
}

// ---- Library checks and modes ----------------------------------------------------------------

int32_t tCadDos::exCreateDrive(char16_t letter) {
    if (exCheckDrive(letter)) return 100;
    const int slot = DriveSlot(letter);
    fDrives[size_t(slot)].reset();
    tLfwRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.lfw = slot < 26 ? char16_t('A' + slot) : 0;
    rec.dospath = fAltRootPath.toUtf8();
    rec.dirext = fDirExt.left(3).toUtf8();
    rec.fileext = fFileExt.left(3).toUtf8();
    const QString contents = GetDirFileName(rec, 0);
    // Only the folder part of the two names is used, so the file number 1 is arbitrary. The
    // folders must exist before the empty contents file can be created.
    if (!ForceDirectoryPath(WinNativePath(ExtractDirPart(WinSlashes(contents)))) ||
        !ForceDirectoryPath(WinNativePath(ExtractDirPart(WinSlashes(GetFileFileName(rec, 1))))))
        return 100;
    if (!FileExistsEx(contents) && !CreateEmptyFile(contents)) return 100;
    // The new library lies on the alternative root.
    const QString formerRoot = fRootPath;
    // GetDrive is called with noFallback and tries fRootPath alone, so the alternative root takes
    // its place for this one call.
    fRootPath = fAltRootPath;
    tLfwRec* d = nullptr;
    const int32_t code = GetDrive(rec.lfw, d, true);
    fRootPath = formerRoot;
    return code == 0 ? 0 : 100;
}

bool tCadDos::exHasMarkerDir() {
    tLfwRec* d = fDrives[size_t(DriveSlot(Drive))].get();
    if (!d) return false;
    // Uses a file object of its own, so a directory this object has open stays as it is. Only the
    // root is looked at, for an entry with attribute bit 4 and the text in its name.
    tObjectFCB contents(GetDirFileName(*d, 0), int32_t(sizeof(tCadDirEnt)), true);
    if (!contents.Open()) return false;
    const int32_t count = contents.GetSize();
    for (int32_t i = 1; i <= count; ++i) {
        tCadDirEnt e;
        if (!contents.ReadEnt(i, &e)) break;
        if ((e.attr & 4) && CadDirEntName(e).toUpper().contains(QLatin1String("FENLOKT"))) {
            contents.Close();
            return true;
        }
    }
    contents.Close();
    return false;
}

void tCadDos::SetCopyMode(bool on) {
    if (COPYMODE == on) return;
    COPYMODE = on;
    // Closes the directory that operations left open in COPYMODE. The mode therefore has to be
    // ended through this method.
    if (!on) CloseDir();
}

// Cuts these extensions out in upper or lower case, so "Plan.cad" becomes "Plan". Kind 1 keeps
// them and is only trimmed.
void tCadDos::StripCadExt(QString& name) {
    if (Kind != 1) {
        for (const char* ext : {".CAD", ".QCD", ".QTX", ".TXT"}) {
            const qsizetype at = name.toUpper().indexOf(QLatin1String(ext));
            if (at >= 0) name.remove(at, 4);
        }
    }
    name = name.trimmed();
}

bool tCadDos::IsKindExt(const QString& extension) {
    const QString e = extension.toUpper();
    switch (Kind) {
        case 2:
            return e == QLatin1String(".CAD") || e == QLatin1String(".QCD");
        case 3:
            return e == QLatin1String(".QTX") || e == QLatin1String(".TXT");
        case 8:
            return e == QLatin1String(".QPN");
        case 9:
            return e == QLatin1String(".QRD");
        default:
            return false;
    }
}

// Clears the read-only mark of the matching .ARC files in the library's Archive folder, once per
// drive record: ArcDeleted then stops further runs. Without a hook, or if the hook declines the
// path, nothing happens. It does not touch the open directory, so callers may run it before
// CloseDir.
void tCadDos::ArchiveCheck(const QString& path, const QString& name) {
    Q_UNUSED(name);
    if (path.size() < 2 || !OldArchiveHook) return;
    tLfwRec* d = nullptr;
    const char16_t letter = HasDrive(path) ? path[0].toUpper().unicode() : Drive;
    if (GetDrive(letter, d, false) != 0 || !d) return;
    if (d->ArcExist == aeNo || d->ArcDeleted) return;
    QString archive;
    if (!OldArchiveHook(path, archive)) return;
    const QString folder = CombinePath(DrivePrefix(*d) + QString::fromUtf8(d->dospath.View()),
                                       QStringLiteral("Archive"));
    // Whether the folder exists is asked once and remembered; aeNo ends later calls before the
    // hook is reached.
    if (d->ArcExist == aeUnknown) {
        int code = 0;
        d->ArcExist = DirectoryExistsEx(folder, code) ? aeYes : aeNo;
    }
    if (d->ArcExist != aeYes) return;
    TSearchRec rec;
    const QString mask = CombinePath(folder, ExtractNamePart(archive) + QStringLiteral("*.ARC"));
    for (int r = FindFirst(mask, faAnyFile, rec); r == 0; r = FindNext(rec))
        SetFileReadOnly(CombinePath(folder, rec.Name), false);
    FindClose(rec);
    d->ArcDeleted = 1;
}

// ---- References ------------------------------------------------------------------------------

QString CadNameToPath(const QString& name) {
    QString prefix;
    QString rest = name;
    // A reference is either a plain path, returned unchanged, or a library root and a path in it,
    // parted by the first semicolon. The prefix "CAD" stands for the folder from GetPathCad.
    const qsizetype semi = name.indexOf(QLatin1Char(';'));
    const bool hasPrefix = semi >= 0;
    if (hasPrefix) {
        prefix = name.left(semi);
        rest = name.mid(semi + 1);
        if (prefix.trimmed().toUpper() == QLatin1String("CAD")) prefix = GetPathCad();
    }
    if (rest.trimmed().isEmpty()) return QString();
    // Digits name a data file directly and are used as written: "CAD;000123" gives
    // DATEIEN\000123.CAD in that folder. Neither the library nor the file is checked for
    // existence.
    if (IsDigits(rest)) {
        const QString folder = prefix.isEmpty() ? GetPathCad() : prefix;
        return IncludeBackslash(folder) + QStringLiteral("DATEIEN\\") + rest +
               QStringLiteral(".CAD");
    }
    if (!hasPrefix) return rest;
    // A name in the tree has to be looked up, so a library object is opened for this one call,
    // without an alternative root. If the lookup fails, the result is empty.
    tCadDos library(prefix, QString(), false, 2, QStringLiteral("CAD"), false);
    QString fileName;
    const int32_t code = library.exGetDosName(rest, fileName);
    return code <= 0 ? fileName : QString();
}
