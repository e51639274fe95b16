/*
 * Opens a stored or in-memory drawing and hands out its entities one at a time. The source setters
 * record where the data comes from, InitNewCad validates the head and attaches a loader to stored
 * sources, and GetNextEnt then pulls records until the head's count is used up. Records that are
 * not passed through whole are taken apart: a split hook or the block solver turns them into
 * simpler ones, which wait inside the reader and are handed out before the source is read further.
 * Block definitions met on the way are collected for the references that follow them. Close
 * releases the source according to its kind, so it has to run before the kind is changed.
 */
#include "cad/files/ReadCAD.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "cad/files/caddos.h"
#include "cad/model/CAD.PolyInfo.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/SBasics.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileRoutines.h"
#include "storage/zip/ZipUnit.h"

namespace {

// This default is copied into a reader when it is constructed, so a later change leaves existing
// readers as they are.
std::atomic<bool> gDefaultReportReadErrors{true};
std::atomic<tReadCadSplitHook> gSplitHook{nullptr};

std::mutex gPakLock;
tReadCadPakFactory gPakFactory;

std::mutex gProviderLock;
tReadCadStreamProvider gProvider;

constexpr int kStringRecSize = 256;
// Texture data is read in pieces of this size, which stays under the limit of 65536 bytes that
// GetBufCallback enforces.
constexpr int kPiece = 65000;

// Decides between a dialog and a log line in ReportOnce. Without an application object the caller
// counts as the UI thread.
bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool HasCommonBit(int32_t a, int32_t b) { return (a & b) != 0; }

// The drawing's entity a record of the splitter's extra buffer stands for.
void EntOfExtra(tCadRealEnt& ent, const tCadExtraEnt& extra) {
    // Colour, pattern and mark come from the extra record itself, which is why ReadEnt copies them
    // there before it has a record split.
    InitCadRealEnt(ent, CAD_EXTRA, extra.pat, extra.col);
    ent.mark = extra.mark;
}

}  // namespace

void SetReadCadPakFactory(tReadCadPakFactory factory) {
    std::lock_guard<std::mutex> lock(gPakLock);
    gPakFactory = std::move(factory);
}

void SetReadCadSplitHook(tReadCadSplitHook hook) { gSplitHook.store(hook); }

bool DefaultReportReadErrors() { return gDefaultReportReadErrors.load(); }
void SetDefaultReportReadErrors(bool on) { gDefaultReportReadErrors.store(on); }

void SetReadCadStreamProvider(tReadCadStreamProvider provider) {
    std::lock_guard<std::mutex> lock(gProviderLock);
    gProvider = std::move(provider);
}

// The provider runs while the lock is held and the mutex is not recursive, so a provider must not
// call this function or SetReadCadStreamProvider. Without a provider the result is null.
std::unique_ptr<TStream> CallReadCadStreamProvider(const QString& name) {
    std::lock_guard<std::mutex> lock(gProviderLock);
    return gProvider ? gProvider(name) : nullptr;
}

bool IsQczArchiveName(const QString& fileName) {
    QString path, name, extension;
    SplitFileName(fileName, path, name, extension);
    // The comparison ignores case, so "Plan.QCZ" counts as an archive too.
    return extension.toLower() == QLatin1String(".qcz");
}

// ---- tBlockVarReader -------------------------------------------------------------------------

tBlockVarReader::tBlockVarReader(const tCadExtraEnt& extra) {
    std::memcpy(&fExtra, &extra, sizeof extra);
}

namespace {

// The length of the typed list a block variable points into; -1 for an unknown type.
int TypedListSize(const tCadExtraEnt& extra, uint8_t type) {
    switch (type) {
        case 0: {
            auto* l = CadHandles::Get<tStringArray>(extra.xdatastrings);
            // A missing list has length 0, so no index into it passes the range check in FindVar
            // and GetVar can use the list without a null test.
            return l ? l->GetSize() : 0;
        }
        case 1: {
            auto* l = CadHandles::Get<tBoolArray>(extra.xdatabools);
            return l ? l->GetSize() : 0;
        }
        case 2: {
            auto* l = CadHandles::Get<tDoubArray>(extra.xdatadoubs);
            return l ? l->GetSize() : 0;
        }
        case 3: {
            auto* l = CadHandles::Get<tLongArray>(extra.xdatalongs);
            return l ? l->GetSize() : 0;
        }
        case 4: {
            auto* l = CadHandles::Get<tCadStreamList>(extra.xdatastreams);
            return l ? l->Count() : 0;
        }
        default:
            return -1;
    }
}

bool BlockVarAt(const tCadExtraEnt& extra, int32_t pos, tBlockVarRec& rec) {
    auto* list = CadHandles::Get<tOpenArray>(extra.xdata);
    // Positions are 1-based. The record size has to match because GetEnt fills rec with a whole
    // record of the list.
    if (!list || pos < 1 || pos > list->GetSize() || list->GetRecSize() != int(sizeof rec))
        return false;
    list->GetEnt(pos, &rec);
    return true;
}

}  // namespace

// Returns the 1-based position of the variable, 0 if there is none, or -2 if it exists but its
// index lies outside its typed list. With three strings, index 3 is accepted while 0 and 4 give
// -2; an unknown type has length -1, so its index fails as well. The first record with the name
// decides, and later duplicates are not looked at.
int32_t tBlockVarReader::FindVar(const tCadExtraEnt& extra, const QString& name) {
    if (extra.typ != EXTRA_BLOCK || extra.xdata == 0) return 0;
    auto* list = CadHandles::Get<tOpenArray>(extra.xdata);
    if (!list || list->GetRecSize() != int(sizeof(tBlockVarRec))) return 0;
    // The records hold their names as ANSI bytes, so the wanted name is converted once and
    // compared bytewise, with case respected.
    const QByteArray wanted = TextToAnsiBytes(name);
    for (int i = 1; i <= list->GetSize(); ++i) {
        tBlockVarRec rec;
        list->GetEnt(i, &rec);
        if (rec.VarName.View() != QByteArrayView(wanted)) continue;
        const int32_t index = rec.VarIndex;
        const int size = TypedListSize(extra, rec.VarType);
        return index < 1 || index > size ? -2 : i;
    }
    return 0;
}

// Clears the five outputs first, so a failed look-up leaves neutral values in them, and then fills
// the one that belongs to the variable's type. A variable of another type than wanted gives -1;
// the failure codes of FindVar are passed on unchanged.
int32_t tBlockVarReader::GetVar(const tCadExtraEnt& extra, const QString& name, uint8_t wantedType,
                                TMemoryStream*& stream, QString& text, double& number,
                                int32_t& integer, bool& boolean) {
    stream = nullptr;
    text.clear();
    number = 0;
    integer = 0;
    boolean = false;
    const int32_t r = FindVar(extra, name);
    tBlockVarRec rec;
    if (r <= 0 || !BlockVarAt(extra, r, rec)) return r;
    if (rec.VarType != wantedType) return -1;
    const int32_t i = rec.VarIndex;
    switch (rec.VarType) {
        case 0:
            // FindVar has already checked the index against this list, so neither the handle nor
            // the range is tested again.
            text = CadHandles::Get<tStringArray>(extra.xdatastrings)->GetVal(i);
            break;
        case 1:
            boolean = CadHandles::Get<tBoolArray>(extra.xdatabools)->GetVal(i);
            break;
        case 2:
            number = CadHandles::Get<tDoubArray>(extra.xdatadoubs)->GetVal(i);
            break;
        case 3:
            integer = CadHandles::Get<tLongArray>(extra.xdatalongs)->GetVal(i);
            break;
        case 4:
            // The stream is handed out as a plain pointer from the record's list; the caller gets
            // no ownership from this call.
            stream = CadHandles::Get<tCadStreamList>(extra.xdatastreams)->Get(i);
            break;
    }
    return r;
}

int32_t tBlockVarReader::GetLong(const tCadExtraEnt& extra, const QString& name, bool& notFound) {
    TMemoryStream* stream;
    QString text;
    double number;
    int32_t integer;
    bool boolean;
    // Missing name, wrong type and bad index all end up as notFound. The returned value is then 0,
    // since GetVar resets it before searching.
    notFound = GetVar(extra, name, 3, stream, text, number, integer, boolean) <= 0;
    return integer;
}

int32_t tBlockVarReader::GetLongWithPrefix(const QString& name) {
    return GetLong(fExtra, Prefix + name, NotFound);
}

// ---- tReadCAD: sources -----------------------------------------------------------------------

tReadCAD::tReadCAD()
    : tVecCAD(QStringLiteral("ReadCad")),
      ReportReadErrors(DefaultReportReadErrors()),
      Textures(std::make_unique<TCADTextureContainer>()),
      Strings(std::make_unique<tStringArray>(QStringLiteral("STRINGS"))),
      BlockBuffer(std::make_unique<tCompCad>(QStringLiteral("BLOCKBUFFER"))),
      VBlocks(std::make_unique<tCompCad>(QStringLiteral("V_BLOCKS"))) {
    // A kind whose flag is set reaches the caller as a whole record; the others are offered to the
    // splitter or, for block references, solved into their entities.
    PassThrough[EXTRA_LABEL] = true;
    PassThrough[EXTRA_SIMPLIFICATION] = true;
    SetOptions(true, false, false, false, true, true);
}

tReadCAD::~tReadCAD() {
    Close();
    BlockBuffer->Clear();
}

// Keeps the name as UTF-8 of at most 255 bytes. If a two-byte character occupies bytes 254 and 255
// of a longer name, counted from 0, the cut moves back from 255 to 254 and drops the character
// whole.
void tReadCAD::SetName(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 255) {
        // Cut at a character boundary so the name still decodes.
        qsizetype n = 255;
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80) --n;
        utf8.truncate(n);
    }
    Src.name = utf8;
}

void tReadCAD::SetFileSource(const QString& name) {
    // Close frees resources by the old source kind, so it must come before cadtype is overwritten.
    // The other source setters follow the same order.
    Close();
    SetName(name);
    Src.cadtype = _file;
}

void tReadCAD::SetPakSource(const QString& archive, const QString& entry) {
    Close();
    SetName(archive + QLatin1Char(';') + entry);
    Src.cadtype = _packedfile;
    std::lock_guard<std::mutex> lock(gPakLock);
    // Without a registered factory the pak file stays null, and InitNewCad then leaves the reader
    // closed. The factory is called under the lock and so must not register another one.
    Src.pakf = gPakFactory ? gPakFactory(archive, entry) : nullptr;
}

void tReadCAD::SetZipSource(const QString& archive, const QString& entry) {
    Close();
    SetName(archive + QLatin1Char(';') + entry);
    Src.cadtype = _qczCadFile;
    Src.qczEntryGuid = entry;
    // The archive's owner may be saving it right now; saves replace the file whole, so a
    // failed look-up is tried once more on the file as it is then.
    Src.qczEntryStream = UnzipFileEntryToStream(archive, entry, nullptr);
    // The second attempt is made just for an archive that exists; a wrong path fails at once.
    if (!Src.qczEntryStream && FileExistsEx(archive))
        Src.qczEntryStream = UnzipFileEntryToStream(archive, entry, nullptr);
}

bool tReadCAD::OpenFile(const QString& name) {
    SetFileSource(name);
    return Open();
}

bool tReadCAD::OpenPakEntry(const QString& archive, const QString& entry) {
    // A blank archive name means that the entry is itself the path of a plain file.
    if (CollapseBlanks(archive).isEmpty())
        SetFileSource(entry);
    else
        SetPakSource(archive, entry);
    return Open();
}

bool tReadCAD::OpenZipEntry(const QString& archive, const QString& entry) {
    if (CollapseBlanks(archive).isEmpty())
        SetFileSource(entry);
    else
        SetZipSource(archive, entry);
    return Open();
}

// With owns set, the reader deletes the stream in Close. This also holds when opening fails: the
// stream then stays with the reader until the next Close or the destructor.
bool tReadCAD::OpenStream(TStream* stream, bool owns) {
    Close();
    Src.st = stream;
    Src.ownst = owns;
    Src.cadtype = _stream;
    InitNewCad();
    if (!Src.open && ReportOpenErrors)
        ReportError(QStringLiteral("ReadCAD"),
                    QStringLiteral("ReadCAD: Kann Stream nicht öffnen."));
    return Src.open;
}

// Reads straight from a list in memory. With shared set, the records still belong to the list and
// are neither copied nor released here; otherwise the reader works on copies of its own.
bool tReadCAD::OpenVram(tCadArray* list, int32_t start, bool shared) {
    Close();
    Src.vram = list;
    Src.cadtype = _vram;
    Src.vramClone = !shared;
    SetName(QStringLiteral("VRAM:") + (list ? list->GetName() : QString()));
    InitNewCad();
    // PosIn counts the records already consumed and ReadEnt raises it before reading, so start 5
    // is stored as 4 and entity 5 comes first. InitNewCad sets PosIn to 0, hence this assignment
    // has to follow it.
    Src.PosIn = start > 1 ? start - 1 : 0;
    if (!Src.open && ReportOpenErrors)
        ReportError(QStringLiteral("ReadCAD"), QStringLiteral("ReadCAD: Kann \"") + Name() +
                                                   QStringLiteral("\" nicht öffnen."));
    return Src.open;
}

bool tReadCAD::OpenFromProvider(const QString& shortName) {
    std::unique_ptr<TStream> stream = CallReadCadStreamProvider(shortName);
    if (!stream) return false;
    // Ownership passes from the unique_ptr to the reader, which deletes the stream in Close.
    return OpenStream(stream.release(), true);
}

void tReadCAD::StartLoader() {
    // Version and compression are taken from the head, so the head must have been unpacked before
    // the loader is made.
    Src.cl = std::make_unique<tCadLoader>(Src.header.Version, Src.header.Compressed != 0);
}

// Resets the reading state and opens the source chosen by Src.cadtype. Stored sources must deliver
// a complete head that UnpackCadHead accepts before a loader is attached. Src.open tells the
// outcome, and reporting a failure is left to the callers.
void tReadCAD::InitNewCad() {
    Reset();
    CheckFpuState();
    CurrentEnt().typ = CAD_DELETED;
    fCurrentExtraKind = EXTRA_NONE;
    Src.PosIn = 0;
    Textures->Clear();
    Strings->Clear();
    ClearBlocks();
    BlockBuffer->Clear();
    fBlockBufferPos = 1;
    InBlock = false;
    fBlockDepth = 0;
    fReadErrorReported = false;
    fReadErrorShown = false;
    fIncomplete = false;
    // The budget is renewed per opening and not per reference, so the block references of one
    // drawing draw on it together.
    BlockBudget = tBlockSolveBudget{};
    VBlocks->BlockReports().Clear();
    Src.open = false;
    Src.cl.reset();
    tCadStoredHead stored;
    switch (Src.cadtype) {
        case _file: {
            if (Src.name.isEmpty()) break;
            Src.cadf = std::make_unique<tFile>(Name(), QStringLiteral("tReadCad.InitNewCad"));
            // Messages are off during this attempt, because a name such as "archive;entry" is
            // first tried as a plain file and Open may still resolve it another way.
            Src.cadf->SetReportErrors(false);
            Src.open = Src.cadf->Open(true);
            if (!Src.open) {
                Src.cadf.reset();
                break;
            }
            Src.cadf->SetReportErrors(ReportOpenErrors);
            if (!Src.cadf->BlockRead(&stored, sizeof stored) ||
                !UnpackCadHead(Src.header, stored)) {
                Src.cadf->Close();
                Src.cadf.reset();
                Src.open = false;
                break;
            }
            // Bytes left over from an earlier file must not be served as data of this one.
            fBufFill = 0;
            fBufPos = 0;
            StartLoader();
            Src.cl->SetCallback(&tReadCAD::GetBufCallback, this);
            break;
        }
        case _packedfile:
            if (!Src.pakf) break;
            Src.open = Src.pakf->Open();
            if (!Src.open) break;
            if (!Src.pakf->GetEnt(&stored) || !UnpackCadHead(Src.header, stored)) {
                Close();
                break;
            }
            StartLoader();
            Src.cl->SetPakFile(*Src.pakf);
            break;
        case _vram:
            if (!Src.vram) break;
            Src.open = true;
            if (Src.vram->GetSize() == 0) {
                Close();
                break;
            }
            Src.vram->GetHead(Src.header);
            // ReadEnt stops by Anzahl, so the list's present size replaces whatever number its
            // head carries.
            Src.header.Anzahl = Src.vram->GetSize();
            // References in a list in memory are solved against that list, not against the
            // definitions collected in VBlocks.
            BlockSource = Src.vram;
            break;
        case _error:
            break;
        case _seqfile:
            if (!Src.seqfile) break;
            // A file that was handed over already open is not opened again, and Close leaves it
            // open in turn.
            Src.open = Src.seqopened || Src.seqfile->Open();
            if (!Src.open) break;
            if (!Src.seqfile->Read(&stored, sizeof stored) || !UnpackCadHead(Src.header, stored)) {
                Close();
                break;
            }
            StartLoader();
            Src.cl->SetFile(*Src.seqfile);
            break;
        case _vramlist:
            if (!Src.vramlist) break;
            Src.open = true;
            if (Src.vramlist->Count() == 0) {
                Close();
                break;
            }
            Src.vramlist->First();
            Src.vramlist->CalcHead(Src.header);
            break;
        case _stream:
        case _qczCadFile: {
            TStream* s = Src.cadtype == _stream ? Src.st : Src.qczEntryStream.get();
            // A stream shorter than the head is turned away before its position is touched.
            if (!s || s->Size() < int64_t(sizeof stored)) break;
            s->SetPosition(0);
            if (s->Read(&stored, sizeof stored) != int64_t(sizeof stored) ||
                !UnpackCadHead(Src.header, stored))
                break;
            Src.open = true;
            StartLoader();
            Src.cl->SetStream(*s);
            break;
        }
    }
}

// Opens the source as set and, if a plain file fails, reads its name as "head;tail". The head
// "CAD" has the name translated to a path, a .qcz head leads to the zip source, and other heads
// lead to the pak source. So "plans.qcz;ab12" becomes entry "ab12" of the archive "plans.qcz".
bool tReadCAD::Open() {
    InitNewCad();
    CheckFpuState();
    bool result = Src.open;
    if (!result && Src.cadtype == _file) {
        const QString text = Name();
        const qsizetype semi = text.indexOf(QLatin1Char(';'));
        if (semi >= 0) {
            const QString head = text.left(semi);
            const QString tail = text.mid(semi + 1).left(255);
            if (head.toUpper() == QLatin1String("CAD")) {
                SetName(CadNameToPath(text));
                InitNewCad();
            } else {
                if (IsQczArchiveName(head))
                    SetZipSource(head, tail);
                else
                    SetPakSource(head, tail);
                // The source setters above just describe the new source; this second call does the
                // opening.
                InitNewCad();
            }
            result = Src.open;
        }
    }
    if (!Src.open && ReportOpenErrors)
        ReportError(QStringLiteral("ReadCAD"), QStringLiteral("ReadCAD: Kann Datei \"") + Name() +
                                                   QStringLiteral("\" nicht öffnen."));
    return result;
}

// Releases what belongs to the current source kind and empties the collected data. The name and
// the kind are kept. Pointers are cleared as they are released, so a repeated call does no harm to
// them.
void tReadCAD::Close() {
    switch (Src.cadtype) {
        case _file:
            if (Src.cadf) Src.cadf->Close();
            Src.cadf.reset();
            break;
        case _packedfile:
            if (Src.open && Src.pakf) Src.pakf->Close();
            Src.pakf.reset();
            break;
        case _seqfile:
            if (!Src.seqopened && Src.seqfile && Src.open) Src.seqfile->Close();
            break;
        case _stream:
            if (Src.ownst) delete Src.st;
            Src.ownst = false;
            break;
        case _qczCadFile:
            Src.qczEntryGuid.clear();
            Src.qczEntryStream.reset();
            break;
        default:
            break;
    }
    Src.open = false;
    // The loader refers to the source it was attached to, so it is dropped here together with it.
    Src.cl.reset();
    fBuf.reset();
    Src.st = nullptr;
    Textures->Clear();
    Strings->Clear();
    ClearBlocks();
    BlockBuffer->Clear();
    // Positions in the block buffer start at 1, so 1 together with an empty buffer means that
    // nothing is pending.
    fBlockBufferPos = 1;
}

void tReadCAD::ClearBlocks() {
    VBlocks->ClearBlocks();
    BlockSource = nullptr;
}

bool tReadCAD::GetBufCallback(void* context, void* buffer, int count) {
    if (count < 0 || count >= 65536) throw ERangeError(QStringLiteral("Range check error"));
    return static_cast<tReadCAD*>(context)->GetBuf(buffer, count);
}

// Delivers exactly count bytes from the file buffer, or returns false. With 10 bytes left and 30
// wanted, it copies the 10, refills the buffer and takes the other 20 from its start.
bool tReadCAD::GetBuf(void* dest, int count) {
    if (!fBuf) {
        fBuf = std::make_unique<char[]>(BufSize);
        std::memset(fBuf.get(), 0, BufSize);
    }
    auto* out = static_cast<char*>(dest);
    int wanted = count;
    while (wanted > 0) {
        // A request that drains the buffer exactly also comes this way, so the refill happens at
        // once. If the file ends there, wanted is already 0 and the call still succeeds.
        if (fBufPos + wanted >= fBufFill) {
            const int rest = fBufFill - fBufPos;
            if (rest > 0) {
                std::memcpy(out, fBuf.get() + fBufPos, size_t(rest));
                out += rest;
                wanted -= rest;
            }
            fBufPos = 0;
            fBufFill = 0;
            if (!Src.cadf || !Src.cadf->IsOpen()) break;
            int32_t got = 0;
            if (!Src.cadf->BlockReadCount(fBuf.get(), BufSize, got)) {
                Src.cadf->Close();
                Src.open = false;
                return false;
            }
            fBufFill = got;
            if (got == 0) break;
        } else {
            std::memcpy(out, fBuf.get() + fBufPos, size_t(wanted));
            fBufPos += wanted;
            wanted = 0;
        }
    }
    if (wanted == 0) return true;
    ReportUnexpectedEnd();
    return false;
}

void tReadCAD::ReportUnexpectedEnd() {
    if (ReportReadErrors)
        ReportOnce(QStringLiteral("TReadCad::GetBuf: Unerwartetes Dateiende: ") + QChar(13) +
                       Name() + QChar(13) +
                       QStringLiteral("Die Zeichnung wird nur teilweise angezeigt!"),
                   true);
}

void tReadCAD::ReportOnce(const QString& text, bool warning) {
    // InitNewCad clears this flag, so at most one message is given per opening, however many reads
    // fail.
    if (fReadErrorReported) return;
    fReadErrorReported = true;
    if (IsUiThread()) {
        fReadErrorShown = true;
        // Dialogs belong to the UI thread; a reader on a worker thread writes to the log instead
        // and leaves fReadErrorShown unset.
        ShowMessageDlg(text, warning ? 0 : 1);
    } else
        SendLogLine(text, 1);
}

// ---- tReadCAD: entity loop -------------------------------------------------------------------

void tReadCAD::SetFilter(bool polygons, bool polyInfo, bool polyInfoOption, bool dimensions,
                         bool texts, bool keepStyleBit, bool blockRefs, bool foils,
                         bool anonymousBlocks, bool elevations, bool simplification) {
    PassThrough[EXTRA_POLY] = PassThrough[EXTRA_OUTLINE] = polygons;
    PassThrough[EXTRA_LINDIM] = PassThrough[EXTRA_RADDIM] = PassThrough[EXTRA_ANGDIM] =
        PassThrough[EXTRA_DIADIM] = dimensions;
    PassThrough[EXTRA_TEXT] = PassThrough[EXTRA_BIGTEXT] = PassThrough[EXTRA_MULTITEXT] = texts;
    PassThrough[EXTRA_BLOCK] = blockRefs;
    PassThrough[EXTRA_FOIL] = foils;
    PassThrough[EXTRA_ELEVATION] = PassThrough[EXTRA_CROSSSECTION] = elevations;
    PassThrough[EXTRA_SIMPLIFICATION] = simplification;
    // Areas are passed through whatever the caller asks for; ReadEnt still drops those the layer
    // mask hides.
    PassThrough[EXTRA_AREA] = true;
    // Polygon info is built for polygons handed out whole, so both options depend on the polygons
    // switch.
    MakePolyInfo = polygons && polyInfo;
    PolyInfoOption = polygons && polyInfoOption;
    KeepStyleBit = keepStyleBit;
    IncludeAnonymousUserBlocks = anonymousBlocks;
    SetOptions(!texts, false, false, false, true, true);
}

// False just for the two in-memory kinds read without cloning, whose records belong to the list
// they came from.
bool tReadCAD::OwnsRecords() const {
    return !((Src.cadtype == _vram || Src.cadtype == _vramlist) && !Src.vramClone);
}

void tReadCAD::Release(tCadRealEnt& ent, tCadExtraEnt& extra) const {
    if (OwnsRecords()) CallCadEntReleaseHook(ent, extra);
}

// Has the hook write simpler entities into this reader, where NextPendingEnt finds them. Returns
// false without a hook, and the record is then handed out unsplit.
bool tReadCAD::SplitExtra(const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    const tReadCadSplitHook hook = gSplitHook.load();
    if (!hook) return false;
    // Block number and layer are set before the hook runs, because it writes into this same
    // reader.
    SetBlockNr(ent.block);
    SetLayer(ent.layer);
    hook(*this, ent, extra);
    return true;
}

// Hands out pending material in a fixed order: simple entities, then extra records of the
// splitter, then the solved block buffer. After a split the loop starts over, so the pieces of one
// block entity come out before the next one is taken from the buffer.
bool tReadCAD::NextPendingEnt(tCadRealEnt& ent, tCadExtraEnt& extra) {
    for (;;) {
        // Simple entities bring no extra record, so the kind from the previous call has to be
        // wiped.
        extra.typ = EXTRA_NONE;
        if (tVecCAD::GetNextEnt(ent)) return true;
        if (PopExtraEnt(extra)) {
            EntOfExtra(ent, extra);
            // The splitter's own records (texts of dimensions, ...) belong to the reader.
            if (!IsPassedThrough(extra.typ) && SplitExtra(ent, extra)) {
                CallCadEntReleaseHook(ent, extra);
                continue;
            }
            return true;
        }
        if (fBlockBufferPos <= BlockBuffer->GetSize()) {
            BlockBuffer->GetEnt(fBlockBufferPos++, ent, extra);
            // The copy hook has to run before the buffer is cleared below, since the record handed
            // out outlives the buffer's contents.
            CallCadEntCopyHook(ent, extra, false);
            if (fBlockBufferPos > BlockBuffer->GetSize()) {
                BlockBuffer->Clear();
                fBlockBufferPos = 1;
            }
            if (ent.typ == CAD_EXTRA && !IsPassedThrough(extra.typ) && SplitExtra(ent, extra)) {
                CallCadEntReleaseHook(ent, extra);
                continue;
            }
            return true;
        }
        return false;
    }
}

// A string record is a length byte followed by up to 255 ANSI bytes. If the first byte is 5, bytes
// 1 to 5 are the text, but the full 256 bytes are consumed to reach the next record.
bool tReadCAD::ReadStrings(int32_t count) {
    uint8_t rec[kStringRecSize];
    for (int32_t i = 0; i < count; ++i) {
        if (!Src.cl->Read(rec, sizeof rec)) return false;
        Strings->AddVal(AnsiBytesToText(
            QByteArrayView(reinterpret_cast<const char*>(rec) + 1, qsizetype(rec[0]))));
    }
    return true;
}

bool tReadCAD::ReadTextures(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TCADTextureRec rec;
        if (!Src.cl->Read(&rec, sizeof rec)) return false;
        const int64_t size = rec.fTextureSize;
        if (size < 0) return false;
        auto data = std::make_unique<TMemoryStream>();
        QByteArray chunk;
        for (int64_t left = size; left > 0;) {
            // A texture of 150000 bytes is read as 65000, 65000 and 20000.
            const int len = int(std::min<int64_t>(left, kPiece));
            chunk.resize(len);
            if (!Src.cl->Read(chunk.data(), len)) return false;
            data->WriteBuffer(chunk.constData(), len);
            left -= len;
        }
        data->SetPosition(0);
        ICADTexturePtr t = TCADTexture::FromRecord(std::move(data), rec);
        // The data has been read in full by now even for a duplicate id, because the loader must
        // stand at the next record before the texture can be discarded.
        if (t && !Textures->ContainsTexture(t->GetId())) Textures->AddTexture(t);
    }
    return true;
}

// Fetches one raw record, with no filtering. String and texture records are followed by data that
// is read here as well, so the source stands at the next record afterwards. blockHead is filled
// just for a block start from a stored source.
bool tReadCAD::ReadEntData(tCadRealEnt& ent, tCadExtraEnt& extra, tCadBlockRec& blockHead) {
    std::memset(&extra, 0, sizeof extra);
    extra.typ = EXTRA_NONE;
    switch (Src.cadtype) {
        case _vram:
            if (!Src.vram || Src.PosIn < 1 || Src.PosIn > Src.vram->GetSize()) return false;
            Src.vram->GetEnt(Src.PosIn, ent, extra);
            if (Src.vramClone) CallCadEntCopyHook(ent, extra, true);
            break;
        case _vramlist:
            Src.open = Src.vramlist->Next(ent, extra);
            if (!Src.open) return false;
            // The list may change from one record to the next, and block references must be solved
            // against the list they came from.
            BlockSource = Src.vramlist->Current();
            if (Src.vramClone) CallCadEntCopyHook(ent, extra, true);
            break;
        case _error:
            return false;
        default: {
            if (!Src.cl || !Src.cl->GetEnt(ent, extra)) return false;
            switch (ent.typ) {
                case CAD_STRINGS:
                    if (!ReadStrings(ent.anzstrings)) return false;
                    break;
                case CAD_TEXTURES:
                    if (!ReadTextures(ent.TextureCount)) return false;
                    break;
                case CAD_BLOCKSTART:
                    if (!Src.cl->Read(&blockHead, sizeof blockHead)) return false;
                    // The stored value is discarded; ReadBlockDefinition creates a new composite
                    // from the records that follow.
                    blockHead.composite = 0;
                    break;
                default:
                    break;
            }
        }
    }
    if (OnEntRead) OnEntRead(ent, extra);
    return true;
}

// Collects the records up to the block end into a new definition. ReadEnt calls this method for a
// nested start, so the two recurse into each other. If the source ends early, the definition is
// still stored with what was read so far.
void tReadCAD::ReadBlockDefinition(const tCadBlockRec& blockHead) {
    // Limits the recursion for drawings that nest too deeply; GetNextEnt catches the exception and
    // ends the reading.
    if (fBlockDepth >= kMaxBlockNesting) throw Exception(QStringLiteral("Ungültige Zeichnung!"));
    std::unique_ptr<tCompCad> definition = VBlocks->NewBlockEnts();
    // The former value is restored at the end, so that closing a nested definition does not end
    // the outer one.
    const bool outer = InBlock;
    InBlock = true;
    ++fBlockDepth;
    tCadRealEnt ent;
    tCadExtraEnt extra;
    while (ReadEnt(ent, extra) && ent.typ != CAD_BLOCKEND) {
        const bool skip =
            ent.typ == CAD_DELETED || (ent.typ == CAD_EXTRA && extra.typ == EXTRA_NONE) ||
            (!IncludeAnonymousUserBlocks && ent.typ == CAD_EXTRA && IsObjectBlockRef(extra));
        if (skip)
            Release(ent, extra);
        else
            definition->AddEnt(ent, extra);
    }
    --fBlockDepth;
    InBlock = outer;
    // The test comes after the loop because the records of an unwanted definition must still be
    // consumed.
    if (!IncludeAnonymousUserBlocks && IsObjectBlockName(blockHead.name.View())) return;
    tKoord base = blockHead.basePoint;
    VBlocks->AddBlock(AnsiBytesToText(blockHead.name.View()), base,
                      AddCompCadHandle(std::move(definition)));
}

// Compares the visibility bits of a record with the layer mask. With mask 6, a value of 4 shares a
// bit and is shown, while 1 is hidden. A mask of -1 switches the test off.
bool tReadCAD::IsShownByMask(const tCadRealEnt& ent, const tCadExtraEnt& extra) const {
    if (LayerMask == -1 || ent.typ != CAD_EXTRA) return true;
    switch (extra.typ) {
        case EXTRA_LINDIM:
            return !extra.considerbemanzeigen || HasCommonBit(extra.bemanzeigen, LayerMask);
        case EXTRA_AREA:
            return extra.bertyp != bereich_emfrtf || HasCommonBit(extra.BerNameAnzeigen, LayerMask);
        case EXTRA_BLOCK:
            if (extra.xdata != 0) {
                tBlockVarReader vars(extra);
                // A reference with variables but without this one yields 0, which shares no bit
                // with the mask, so it is hidden.
                return HasCommonBit(vars.GetLongWithPrefix(QStringLiteral("NAMEANZEIGEN")),
                                    LayerMask) &&
                       !HideBlockRefs;
            }
            return !HideBlockRefs;
        case EXTRA_MULTITEXT:
            return HasCommonBit(extra.NameAnzeigen, LayerMask);
        default:
            return true;
    }
}

// Loops until a record is fit for the caller or the source ends. Inside a block definition,
// records are returned raw right after the deleted check; masks, filters and splitting apply to
// the top level, and a definition's contents meet them when a reference is solved.
bool tReadCAD::ReadEnt(tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (!Src.open) return false;
    for (;;) {
        // A: what the splitter and the block buffer still hold.
        if (NextPendingEnt(ent, extra)) return true;
        // B: the next record of the source.
        if (!InBlock) {
            if (!Src.open) return false;
            if (Src.PosIn >= Src.header.Anzahl && IsEmpty()) return false;
            ++Src.PosIn;
        }
        tCadBlockRec blockHead;
        if (!ReadEntData(ent, extra, blockHead)) {
            // A stored drawing owes the records its head counts, and a definition its end.
            const bool stored = Src.cadtype != _vram && Src.cadtype != _vramlist;
            // PosIn has already been raised for the record that failed. With 10 entities in the
            // head, a failure at number 8 therefore means a truncated drawing.
            if (stored && (InBlock || Src.PosIn <= Src.header.Anzahl)) {
                // Streams and archive entries end short as files do: told the same way.
                fIncomplete = true;
                ReportUnexpectedEnd();
            }
            return false;
        }
        if (ent.typ == CAD_BLOCKSTART) {
            // Definitions are not entities of the drawing: they do not count against the head's
            // number, which the writer makes of the entities alone.
            if (!InBlock) --Src.PosIn;
            ReadBlockDefinition(blockHead);
            continue;
        }
        if (ent.typ == CAD_DELETED || ent.typ == 39) continue;
        if (InBlock) return true;
        if (ent.typ == CAD_EXTRA && !IncludeAnonymousUserBlocks && IsObjectBlockRef(extra)) {
            Release(ent, extra);
            continue;
        }
        if (!IsShownByMask(ent, extra)) {
            Release(ent, extra);
            continue;
        }
        if (ent.typ == CAD_EXTRA && extra.typ == EXTRA_POLY) {
            if (Src.cadtype != _vram && Src.cadtype != _vramlist) {
                // References to polygon info and fill entities mean nothing once loaded from
                // storage, so they are cleared. This must happen before BuildPolyInfo, whose
                // result would otherwise be lost.
                extra.pinfo = 0;
                extra.fillents = 0;
            }
            if (IsPassedThrough(EXTRA_POLY) && MakePolyInfo) BuildPolyInfo(extra, PolyInfoOption);
            const int16_t ft = extra.filltype;
            const double fd = extra.filldist;
            // These fill types get a usable distance when theirs is practically zero: type 43 with
            // 0.000001 becomes 1.0, while type 41 keeps its value.
            if (((ft >= 30 && ft <= 40) || ft == 43 || (ft >= 50 && ft <= 67)) &&
                std::fabs(fd) < 0.00001)
                extra.filldist = 1.0;
        }
        CurrentEnt().typ = ent.typ;
        fCurrentExtraKind = extra.typ;
        if (ent.typ == CAD_TEXTURES) continue;
        if (ent.typ == CAD_STRINGS || ent.typ == CAD_BLOCKEND) {
            // These control records are not counted as entities, so the count raised above is
            // taken back.
            --Src.PosIn;
            continue;
        }
        if (ent.typ != CAD_EXTRA) return true;
        if (extra.typ == EXTRA_FOIL) {
            auto* points = CadHandles::Get<tOpenArray>(extra.finfo);
            if (!points || points->GetSize() == 0) {
                Release(ent, extra);
                continue;
            }
        }
        // Dropped records are released like every other record the reader drops, so the
        // lists of a label or a blank text do not outlive it.
        if (extra.typ == EXTRA_LABEL && OnlyStoreyLabels && extra.labelart != label_Geschoss) {
            Release(ent, extra);
            continue;
        }
        if (extra.typ == EXTRA_LINDIM) {
            extra.info.not_p1 = 0;
            extra.info.not_p3 = 0;
        }
        if (extra.typ == EXTRA_TEXT &&
            CollapseBlanks(AnsiBytesToText(extra.txtstr.View())).isEmpty()) {
            Release(ent, extra);
            continue;
        }
        // Past this point the record is prepared for splitting; those handed out whole keep their
        // own colour, pattern, mark and style bits.
        if (IsPassedThrough(extra.typ)) return true;
        extra.col = ent.col;
        extra.pat = ent.pat;
        extra.mark = ent.mark;
        if (!KeepStyleBit) {
            if (extra.typ == EXTRA_TEXT)
                extra.txtstyle = uint8_t(extra.txtstyle & ~1u);
            else if (extra.typ == EXTRA_LINDIM || extra.typ == EXTRA_RADDIM ||
                     extra.typ == EXTRA_DIADIM)
                extra.bemstyle = uint8_t(extra.bemstyle & ~1u);
        }
        if (extra.typ == EXTRA_BLOCK) {
            // For stored drawings the table holds the definitions read so far, so a definition has
            // to precede the references to it.
            tCadArray* table = BlockSource ? BlockSource : VBlocks.get();
            const uint32_t h = table->SolveBlockEnts(ent, extra, true, &BlockBudget);
            // Step A handed out everything pending, so the buffer is empty here.
            if (tCadArray* solved = tCadArray::FromHandle(h)) BlockBuffer->AddCadArray(*solved);
            // The solved array is given back only after its records have been added to the buffer,
            // from where NextPendingEnt hands them out.
            CadHandles::Release(h);
            if (BlockRefHasXData(extra)) Release(ent, extra);
            continue;
        }
        // The pieces now wait inside the reader and the next pass of the loop returns them; the
        // original record is no longer needed.
        if (!SplitExtra(ent, extra)) return true;
        Release(ent, extra);
    }
}

// The entry point for callers. False means the end as well as a failure, and fIncomplete records
// that the drawing was cut short or invalid.
bool tReadCAD::GetNextEnt(tCadRealEnt& ent, tCadExtraEnt& extra) {
    try {
        return ReadEnt(ent, extra);
    } catch (const Exception&) {
        if (ReportReadErrors)
            ReportOnce(TranslateText(QStringLiteral("Ungültige Zeichnung!"), 5, 49268), false);
        fIncomplete = true;
        // Further calls return false at once. The block state is reset by hand because an
        // exception thrown inside ReadBlockDefinition skips the lines that restore it.
        Src.open = false;
        InBlock = false;
        fBlockDepth = 0;
        return false;
    }
}
