/*
 * Keeps one process-wide copy each of two fixed-size binary records, reads them on demand and
 * builds their defaults; it also maps two kinds of numbers to XML tag names. Callers enter through
 * the Get and Read functions, which take the lock, consult the flags in TPresetsState and leave
 * disk access to the two Locked helpers. Both records share that state: switching the folder of
 * the global file also invalidates the company file. A failed read normally blocks further tries,
 * except where the global file throws, which leaves the next call free to retry.
 */
#include "storage/settings/fktypes.h"

#include <cstring>
#include <mutex>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/win/WinError.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/settings/QczServiceSwitch.h"
#include "storage/settings/SettingsResourceProvider.h"

// While true, an unreadable global file gives defaults instead of an exception. It is atomic
// because it is read here without being covered by the state's lock on the writing side.
std::atomic<bool> QczServiceSwitch{false};

namespace {

// For each record, Read means that the copy holds file contents, and MayRead that a disk access is
// still allowed. Both false means that the try failed and the copy holds defaults.
struct TPresetsState {
    std::mutex lock;
    TTechVor techVor{};
    TTechVorGlb techVorGlb{};
    bool techVorRead = false;
    bool techVorMayRead = true;
    bool techVorGlbRead = false;
    bool techVorGlbMayRead = true;
    QString lastGlbPath;
};

// A function-local static is built on the first call, and the language makes that safe between
// threads and independent of the order of global initialisers.
TPresetsState& State() {
    static TPresetsState state;
    return state;
}

// The columns of the tables at 499, 947 and 1011 take these codes; columns 12..16 have none.
constexpr int kColumnCodes[11] = {24, 26, 28, 30, 25, 27, 29, 31, 33, 34, 35};

// Takes a zero-based column: 0 gives 24, 10 gives 35, and 11 or more gives 0.
int ColumnCode(int column) { return column < 11 ? kColumnCodes[column] : 0; }

// The caller must hold the lock. A copy already read is not read again, but the company number is
// checked on each call.
void ReadTechVorLocked(TPresetsState& s, bool report) {
    // Without a company even a copy read earlier is given up and replaced by the defaults below.
    if (GetCompanyNumber() == 0) {
        s.techVorRead = false;
    } else if (!s.techVorRead) {
        const QString fileName = GetPathPrefOfCompany() + QStringLiteral("TECHVOR.DAT");
        // Read aside so that a torn read never shows in the shared copy.
        TTechVor buffer;
        s.techVorRead = ReadFileOfSize(fileName, TechVorSize, &buffer, report);
        if (s.techVorRead) s.techVor = buffer;
    }
    if (!s.techVorRead) SetTechVorDefaults(s.techVor);
    // After a failure this bars further tries until a folder change in one of the global functions
    // sets the flag again.
    s.techVorMayRead = s.techVorRead;
}

// The caller must hold the lock. An empty path means the preferences folder.
void ReadTechVorGlbLocked(TPresetsState& s, const QString& path) {
    if (!s.techVorGlbRead) {
        const QString folder = path.isEmpty() ? GetPathPref(0) : path;
        const QString fileName = CombinePath(folder, QStringLiteral("TVORGLB.DAT"));
        // Filled aside: a failed read leaves the shared copy as it was.
        TTechVorGlb buffer;
        // Zeroed first because the file may be short: with 1000 bytes, the remaining 1382 stay 0.
        std::memset(static_cast<void*>(&buffer), 0, sizeof(buffer));
        // Starts as an error so that an unresolved provider counts as a failed read.
        int32_t errorCode = 1;
        if (auto provider = TQuorDIContainer::GetInstance()->Resolve<ISettingsResourceProvider>()) {
            errorCode = 0;
            auto stream =
                provider->GetResource(fileName,
                                      TGetResourceOption::AllowFileNotFound |
                                          TGetResourceOption::SupportNetworkDriveReconnect,
                                      errorCode);
            // The provider may report no error for a missing file, as AllowFileNotFound is passed;
            // no stream must still count as failure.
            if (!stream && errorCode == 0) errorCode = ERROR_FILE_NOT_FOUND;
            if (stream && errorCode == 0) {
                const QByteArray& bytes = stream->Bytes();
                std::memcpy(&buffer, bytes.constData(),
                            size_t(std::min<qsizetype>(bytes.size(), TechVorGlbSize)));
            }
        }
        // Throws before the flags below change, so MayRead stays true and the next call tries
        // again. In the setup program or with the switch on, control goes on to the defaults and
        // the failure is remembered.
        if (!IsStartedAsSetupExe() && !QczServiceSwitch.load() && errorCode != 0)
            throw EFileAccessError(QStringLiteral("ReadTechVorGlb: Error in ReadFile of ") +
                                       fileName + QStringLiteral(", last error was :") +
                                       SysErrorMessage(uint32_t(errorCode)),
                                   errorCode);
        s.techVorGlbRead = errorCode == 0;
        if (s.techVorGlbRead) s.techVorGlb = buffer;
    }
    if (!s.techVorGlbRead) SetTechVorGlbDefaults(s.techVorGlb);
    s.techVorGlbMayRead = s.techVorGlbRead;
}

}  // namespace

// The pointer refers to the shared copy, so a later reread changes what it shows.
const TTechVor* GetTechVor() {
    TPresetsState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.techVorRead && s.techVorMayRead) ReadTechVorLocked(s, false);
    return &s.techVor;
}

const TTechVorGlb* GetTechVorGlb() {
    TPresetsState& s = State();
    std::lock_guard guard(s.lock);
    // A copy already read from another folder is served as it is. Only when none is held does a
    // remembered folder get dropped, so that the preferences folder is tried and the company file
    // is read afresh.
    if (!s.techVorGlbRead) {
        if (!s.lastGlbPath.isEmpty()) {
            s.lastGlbPath.clear();
            s.techVorRead = false;
            s.techVorMayRead = s.techVorGlbMayRead = true;
        }
        if (s.techVorGlbMayRead) ReadTechVorGlbLocked(s, QString());
    }
    return &s.techVorGlb;
}

bool ReadTechVor(TTechVor& record, bool reportErrors) {
    TPresetsState& s = State();
    std::lock_guard guard(s.lock);
    // Also entered when the record is already read: that costs no disk access but rechecks the
    // company number.
    if (s.techVorMayRead || s.techVorRead) {
        ReadTechVorLocked(s, reportErrors);
        record = s.techVor;
        return s.techVorRead;
    }
    SetTechVorDefaults(record);
    return false;
}

bool ReadTechVorGlb(TTechVorGlb& record, const QString& path) {
    TPresetsState& s = State();
    std::lock_guard guard(s.lock);
    // Folders are compared as plain strings, so a different spelling of the same folder also
    // causes a reread of both files.
    if (path != s.lastGlbPath) {
        s.lastGlbPath = path;
        s.techVorRead = s.techVorGlbRead = false;
        s.techVorMayRead = s.techVorGlbMayRead = true;
    }
    if (s.techVorGlbMayRead || s.techVorGlbRead) {
        ReadTechVorGlbLocked(s, path);
        // Not reached when the read throws; the caller's record then stays unchanged.
        record = s.techVorGlb;
        return s.techVorGlbRead;
    }
    SetTechVorGlbDefaults(record);
    return false;
}

void SetTechVorDefaults(TTechVor& r) {
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    // Multi-byte fields lie at odd offsets: written through bytes, never through references.
    char* const base = reinterpret_cast<char*>(&r);
    // The type of the value decides how many bytes are written, so the casts in the calls matter:
    // a plain 25 would write four bytes and overrun a two-byte field.
    const auto put = [base](size_t offset, auto value) {
        std::memcpy(base + offset, &value, sizeof(value));
    };
    for (size_t o : {2, 3, 4, 5, 14, 16, 18, 20, 25, 26, 29, 30, 45, 93, 117, 842, 941})
        put(o, uint8_t(1));
    put(6, int16_t(25)), put(8, int16_t(50)), put(10, int16_t(100)), put(12, int16_t(2));
    put(21, int16_t(25)), put(23, int16_t(25));
    // The entries start at 139 and 139 + 116 = 255.
    for (size_t entry : {offsetof(TTechVor, Entries), offsetof(TTechVor, Entries) + 116}) {
        TTechVorEntry e{};
        e.v1 = 1;
        e.Name1 = "NORM";
        e.Name2 = "SONDER";
        e.v76 = e.v80 = -1.0f;
        e.v84 = 4;
        std::memcpy(base + entry, &e, sizeof(e));
    }
    // Fills 4 rows of 8 floats as one run of 32.
    for (size_t k = 0; k < 32; ++k) put(offsetof(TTechVor, Table371) + 4 * k, 0.1f);
    for (size_t row = 0; row < 2; ++row)
        for (int c = 0; c < 8; ++c) {
            const int code = ColumnCode(c);
            // The eight columns become 60, 30, 100, 100, 100, 100, 30, 100, the same in both rows.
            const int16_t value = code == 24 ? 60 : (code == 26 || code == 29 ? 30 : 100);
            put(offsetof(TTechVor, Table499) + 16 * row + 2 * size_t(c), value);
        }
    for (size_t k = 0; k < 4; ++k) put(offsetof(TTechVor, v531) + 4 * k, 0.03f);
    put(586, uint8_t(1)), put(589, uint8_t(1));
    put(749, int16_t(3));
    put(752, int32_t(600));
    const uint8_t v808[8] = {5, 1, 3, 7, 6, 40, 4, 24};
    std::memcpy(base + 808, v808, sizeof(v808));
    const uint8_t v824[9] = {26, 30, 28, 29, 24, 25, 30, 31, 27};
    std::memcpy(base + 824, v824, sizeof(v824));
    put(942, uint8_t(2));
    put(943, 0.05f);
    for (int c = 0; c < 16; ++c) {
        const int code = ColumnCode(c);
        // Column 3 has code 30 and gets 0.35, column 7 has code 31 and gets 0.15; the others,
        // including those without a code, get 0.08.
        const float heat = code == 30 ? 0.35f : (code == 31 ? 0.15f : 0.08f);
        // Stays 0 except in columns 0, 4, 1 and 6, whose codes are 24, 25, 26 and 29.
        float factor = 0.0f;
        switch (code) {
            case 24:
                factor = 0.95f;
                break;
            case 25:
                factor = 0.9f;
                break;
            case 26:
                factor = 0.85f;
                break;
            case 29:
                factor = 0.8f;
                break;
            default:
                break;
        }
        put(offsetof(TTechVor, Table947) + 4 * size_t(c), heat);
        put(offsetof(TTechVor, Table1011) + 4 * size_t(c), factor);
    }
    for (size_t o = 1176; o <= 1183; ++o) put(o, uint8_t(1));
    put(1184, uint8_t(2));
    put(1187, 3.0f);
    for (size_t o : {1191, 1205, 1219, 1228, 1278}) put(o, uint8_t(1));
    put(1275, uint8_t(2));
}

// Plain member access works here, unlike in SetTechVorDefaults, because the fields are single
// bytes and cannot be misaligned.
void SetTechVorGlbDefaults(TTechVorGlb& r) {
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.v115[0] = r.v115[1] = 3;
    r.v117 = 1;
    // This system has no drive letters: every letter answers "no removable drive", so the
    // default is "A" unless the file layer one day knows better.
    char drive = 'A';
    // The first matching letter from C on wins.
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (GetDriveKind(letter) == 5) {
            drive = letter;
            break;
        }
    r.Drive244 = r.Drive374 = r.Drive504 = drive;
    r.v2107[0] = r.v2107[1] = r.v2107[2] = 1;
}

// The kind is the index, so the order of the names is part of the mapping. Kind 0 yields
// "unbekannt" without a report.
void Pbzkl_GetXmlTagname(uint8_t kind, QString& name) {
    static const char* const kNames[16] = {"unbekannt",
                                           "saw",
                                           "baz",
                                           "rahmenfluegelmontage",
                                           "info",
                                           "schweiss",
                                           "dicht",
                                           "riegel",
                                           "logistik",
                                           "verklebestation",
                                           "riegelstangenzuschnitt",
                                           "glasleistenzuschnitt",
                                           "verglasungsstation",
                                           "endkontrolle",
                                           "verpackung",
                                           "hochzeit"};
    if (kind < 16) {
        name = QString::fromLatin1(kNames[kind]);
        return;
    }
    ReportError(QStringLiteral("Pbzkl_GetXmlTagname"),
                QStringLiteral("nicht definiert für ") + QString::number(kind));
}

// The order follows TPoslistType, from pt_adress at 0 to pt_wallconnections at 19; a new panel
// needs its tag at the same place. An unknown type is passed over silently, unlike in
// Pbzkl_GetXmlTagname.
void GetPosListTypeTagName(uint8_t type, QString& name) {
    static const char* const kTags[20] = {
        "Address",        "Documents",       "CNCCOnfig",         "Residuallength",
        "Position",       "Apportioncosts",  "PosPreview",        "ProjectText",
        "Recyclebin",     "ProjectGlas",     "ProjectPan",        "ProjectProfile",
        "PositionInfo",   "GlasMacros",      "ProjectImage",      "ProjectEntries",
        "FillingColours", "ProcessingPoint", "InstallationPlace", "ProjectWallconnections"};
    if (type < 20) name = QString::fromLatin1(kTags[type]);
}

void FkTypesEnd() {
    TPresetsState& s = State();
    std::lock_guard guard(s.lock);
    // The flags and copies stay, so a record already read is still served. A later ReadTechVorGlb
    // with a non-empty folder counts as a change and rereads; with an empty one it does not.
    s.lastGlbPath.clear();
}
