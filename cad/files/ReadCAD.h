#pragma once
// tReadCAD: the one reader through which drawings are loaded for display and previews. It
// reads a drawing record by record from one of eight kinds of source and hands out entities
// one at a time (GetNextEnt): block definitions are collected, block references resolved,
// the layer mask applied, and every extra kind that is not passed through broken into simple
// entities by the splitter the reader descends from.
//
// A reader is used by one thread at a time; several readers may run on several threads.
// Read errors are reported once per drawing: as a dialog on the UI thread, to the log on
// any other thread.

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.Textures.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadLoader.h"
#include "cad/model/VecCAD.h"
#include "platform/rtl/Streams.h"
#include "storage/files/FileInterface.h"
#include "storage/files/OpenArray.h"

// Source kinds.
enum tReadCadSourceKind : uint8_t {
    _file = 0,
    _packedfile = 1,
    _vram = 2,
    _error = 3,
    _seqfile = 4,
    _vramlist = 5,
    _stream = 6,
    _qczCadFile = 7
};

// The sequential record file of a _seqfile source.
class tReadCadSeqFile : public tCadRecordFile {
public:
    virtual bool Open() = 0;
    virtual void Close() = 0;
};

// An entry of a pack archive: the reader of the pack-archive module implements it.
class tReadCadPakEntry : public tCadByteSource {
public:
    virtual bool Open() = 0;
    // The next record of the entry's record size (26 bytes: the drawing head).
    virtual bool GetEnt(void* record) = 0;
    virtual void Close() = 0;
};
// Made by the pack-archive module for an archive file and entry (record size 26, no fatal
// break); without it pack entries do not open.
using tReadCadPakFactory =
    std::function<std::unique_ptr<tReadCadPakEntry>(const QString& archive, const QString& entry)>;
void SetReadCadPakFactory(tReadCadPakFactory factory);

// Breaks an extra record into simple entities in the splitter (with the entity's ms, block and
// layer); installed by the module that splits records. Without it every extra record is
// handed out whole, as if passed through.
using tReadCadSplitHook = bool (*)(tVecCAD& splitter, const tCadRealEnt& ent,
                                   const tCadExtraEnt& extra);
void SetReadCadSplitHook(tReadCadSplitHook hook);

// Copied into ReportReadErrors by every reader made; true at start.
bool DefaultReportReadErrors();
void SetDefaultReportReadErrors(bool on);

// A stream holding the drawing of a short name, or null; nothing assigns it by default. Set
// and called under one lock, so render threads may use it while the UI thread changes it.
using tReadCadStreamProvider = std::function<std::unique_ptr<TStream>(const QString& name)>;
void SetReadCadStreamProvider(tReadCadStreamProvider provider);
std::unique_ptr<TStream> CallReadCadStreamProvider(const QString& name);

// True when the extension of the name, lower-cased, is ".qcz".
bool IsQczArchiveName(const QString& fileName);

#pragma pack(push, 1)
// One block variable of a block reference (66 bytes, list xdata).
struct tBlockVarRec {
    tRecShortString<50> VarName;
    uint8_t VarType;  // 0 string, 1 Boolean, 2 Double, 3 Int32, 4 stream
    int32_t VarIndex;
    uint8_t reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(tBlockVarRec) == 66 && offsetof(tBlockVarRec, VarType) == 51 &&
              offsetof(tBlockVarRec, VarIndex) == 52);

// Reads the block variables of one block reference.
class tBlockVarReader {
public:
    explicit tBlockVarReader(const tCadExtraEnt& extra);

    // 0: not a block reference with variables, or no variable of that name (exact case);
    // else its 1-based position; -2 when its index lies outside its typed list.
    static int32_t FindVar(const tCadExtraEnt& extra, const QString& name);
    // All outputs cleared; -1 when the variable has another type than wanted; else as FindVar,
    // with the value in the output of its type.
    static int32_t GetVar(const tCadExtraEnt& extra, const QString& name, uint8_t wantedType,
                          TMemoryStream*& stream, QString& text, double& number, int32_t& integer,
                          bool& boolean);
    static int32_t GetLong(const tCadExtraEnt& extra, const QString& name, bool& notFound);
    int32_t GetLongWithPrefix(const QString& name);

    QString Prefix;
    bool NotFound = false;

private:
    tCadExtraEnt fExtra;
};

// The source record.
struct tReadCadSource {
    std::unique_ptr<tFile> cadf;
    std::unique_ptr<tReadCadPakEntry> pakf;
    QByteArray name;  // UTF-8, at most 255 bytes
    bool open = false;
    tCADRealHead header{};
    bool ownst = false;
    TStream* st = nullptr;
    tReadCadSourceKind cadtype = _error;
    bool vramClone = false;
    tCadArray* vram = nullptr;
    tCompCadList* vramlist = nullptr;
    int32_t PosIn = 0;
    bool seqopened = false;
    tReadCadSeqFile* seqfile = nullptr;
    std::unique_ptr<tCadLoader> cl;
    QString qczEntryGuid;
    std::unique_ptr<TMemoryStream> qczEntryStream;
};

class tReadCAD : public tVecCAD {
public:
    static constexpr int BufSize = 40000;
    static constexpr int kMaxBlockNesting = 32;

    // Init.
    tReadCAD();
    // Done.
    ~tReadCAD() override;

    void SetReportOpenErrors(bool on) { ReportOpenErrors = on; }
    void SetFileSource(const QString& name);
    void SetPakSource(const QString& archive, const QString& entry);
    void SetZipSource(const QString& archive, const QString& entry);
    bool OpenFile(const QString& name);
    bool OpenPakEntry(const QString& archive, const QString& entry);
    bool OpenZipEntry(const QString& archive, const QString& entry);
    bool OpenStream(TStream* stream, bool owns);
    bool OpenVram(tCadArray* list, int32_t start, bool shared);
    bool OpenFromProvider(const QString& shortName);
    // Opens the current source; a file name that does not open is resolved as a reference.
    bool Open();
    // (Re)opens the current source by its kind and reads the head.
    void InitNewCad();
    void Close();
    void ClearBlocks();
    // The loader's read function of a file source.
    bool GetBuf(void* dest, int count);

    bool GetNextEnt(tCadRealEnt& ent, tCadExtraEnt& extra);
    void SetFilter(bool polygons, bool polyInfo, bool polyInfoOption, bool dimensions, bool texts,
                   bool keepStyleBit, bool blockRefs, bool foils, bool anonymousBlocks,
                   bool elevations, bool simplification);
    // True when records of this extra kind are handed out unchanged; kinds the table does not
    // know are always handed out unchanged (nothing could split them).
    bool IsPassedThrough(uint8_t extraKind) const {
        return extraKind >= PassThrough.size() || PassThrough[extraKind];
    }
    QString Name() const { return QString::fromUtf8(Src.name); }
    bool IsOpen() const { return Src.open; }
    // True once the stored drawing ended before its records did, or a record could not be
    // read: what was handed out is only a part of the drawing.
    bool Incomplete() const { return fIncomplete; }
    // The read error was put to the user in a dialog (on the UI thread with reports on), who
    // then knows that what is shown is a part; elsewhere it went to the log only.
    bool ReadErrorShown() const { return fReadErrorShown; }

    bool ReportReadErrors;
    bool OnlyStoreyLabels = true;
    bool HideBlockRefs = false;
    int32_t LayerMask = -1;
    std::function<void(tCadRealEnt& ent, tCadExtraEnt& extra)> OnEntRead;
    std::unique_ptr<TCADTextureContainer> Textures;
    std::unique_ptr<tStringArray> Strings;
    tCadArray* BlockSource = nullptr;
    std::unique_ptr<tCompCad> BlockBuffer;
    std::unique_ptr<tCompCad> VBlocks;
    std::array<bool, 17> PassThrough{};
    bool InBlock = false;
    bool PolyInfoOption = false;
    bool MakePolyInfo = false;
    bool KeepStyleBit = false;
    bool IncludeAnonymousUserBlocks = false;
    bool ReportOpenErrors = false;
    tReadCadSource Src;

private:
    static bool GetBufCallback(void* context, void* buffer, int count);
    bool ReadEnt(tCadRealEnt& ent, tCadExtraEnt& extra);
    bool NextPendingEnt(tCadRealEnt& ent, tCadExtraEnt& extra);
    bool ReadEntData(tCadRealEnt& ent, tCadExtraEnt& extra, tCadBlockRec& blockHead);
    bool ReadStrings(int32_t count);
    bool ReadTextures(int32_t count);
    void ReadBlockDefinition(const tCadBlockRec& blockHead);
    bool SplitExtra(const tCadRealEnt& ent, const tCadExtraEnt& extra);
    bool IsShownByMask(const tCadRealEnt& ent, const tCadExtraEnt& extra) const;
    void Release(tCadRealEnt& ent, tCadExtraEnt& extra) const;
    bool OwnsRecords() const;
    void StartLoader();
    void SetName(const QString& text);
    void ReportOnce(const QString& text, bool warning);
    // The warning of a drawing whose data ends before its records do, when reports are on.
    void ReportUnexpectedEnd();

    std::unique_ptr<char[]> fBuf;
    int32_t fBufFill = 0;
    int32_t fBufPos = 0;
    int fBlockDepth = 0;
    int fBlockBufferPos = 1;
    bool fReadErrorReported = false;
    bool fReadErrorShown = false;
    bool fIncomplete = false;
    uint8_t fCurrentExtraKind = EXTRA_NONE;
};
