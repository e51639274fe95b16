/*
 * Embeds a version record in the program's own ELF image and reads such records back from ELF
 * files. ReadFixedFileInfo finds the record by section name; ReadFileVersion and ReadFileFlags
 * each open the file through it and unpack different fields. For the running program the results
 * are kept in one process-wide ProgramVersion, loaded on first use, with the version and the
 * special-build flag loaded independently. The tFileVersionRec members and operators build, print,
 * parse and compare the values.
 */
#include "foundation/quorver.h"

#include <QFile>
#include <QStringList>
#include <cstring>
#include <mutex>

#include "karvell_version.h"

namespace {

struct tFixedFileInfo {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
// The struct is filled straight from file bytes, so it must have no padding: thirteen 32-bit
// fields make 52 bytes.
static_assert(sizeof(tFixedFileInfo) == 52);

constexpr uint32_t kSignature = 0xFEEF04BDu;
constexpr uint32_t kFlagPreRelease = 0x02;
constexpr uint32_t kFlagSpecialBuild = 0x20;
// Must stay equal to the literal in the section attribute of kVersionBlock, or the program no
// longer finds its own block.
constexpr const char* kSectionName = ".karvell_version";

constexpr uint32_t kBuildFlags = (KARVELL_VERSION_PRERELEASE ? kFlagPreRelease : 0) |
                                 (KARVELL_VERSION_SPECIAL_BUILD ? kFlagSpecialBuild : 0);

// This program's block.
[[gnu::used, gnu::section(".karvell_version")]] const tFixedFileInfo kVersionBlock = {
    kSignature,
    0x00010000,
    (uint32_t(KARVELL_VERSION_MAJOR) << 16) | KARVELL_VERSION_MINOR,
    (uint32_t(KARVELL_VERSION_RELEASE) << 16) | KARVELL_VERSION_BUILD,
    (uint32_t(KARVELL_VERSION_MAJOR) << 16) | KARVELL_VERSION_MINOR,
    (uint32_t(KARVELL_VERSION_RELEASE) << 16) | KARVELL_VERSION_BUILD,
    0x3F,
    kBuildFlags,
    0,
    1,  // application
    0,
    0,
    0,
};

// Copies raw bytes into out without swapping them, so T must be a plain type and the host
// little-endian. A short read returns false and may leave out partly overwritten.
template <class T>
bool ReadElfAt(QFile& f, uint64_t offset, T& out) {
    if (!f.seek(qint64(offset))) return false;
    return f.read(reinterpret_cast<char*>(&out), sizeof(T)) == qint64(sizeof(T));
}

// Finds the block section in a 64-bit little-endian ELF file.
bool ReadFixedFileInfo(const QString& fileName, tFixedFileInfo& info) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    unsigned char ident[16];
    if (f.read(reinterpret_cast<char*>(ident), 16) != 16) return false;
    // The literal is split because "\x7fELF" would take the E as a further hex digit. Byte 4 is
    // the class (2 is 64-bit), byte 5 the byte order (1 is little-endian); the offsets below hold
    // only for that combination.
    if (std::memcmp(ident,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        ident[4] != 2 || ident[5] != 1)
        return false;
    uint64_t shoff = 0;
    uint16_t shentsize = 0, shnum = 0, shstrndx = 0;
    if (!ReadElfAt(f, 0x28, shoff) || !ReadElfAt(f, 0x3A, shentsize) ||
        !ReadElfAt(f, 0x3C, shnum) || !ReadElfAt(f, 0x3E, shstrndx))
        return false;
    // An ELF64 section header takes 64 bytes. Larger entries are accepted, since the table is
    // walked in steps of shentsize.
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return false;
    struct Section {
        uint32_t name;
        uint64_t offset, size;
    };
    // Reads the three needed fields of entry i. With shoff 1000 and shentsize 64, entry 3 starts
    // at 1192, its file offset is at 1216 and its size at 1224.
    auto section = [&](uint16_t i, Section& s) {
        const uint64_t at = shoff + uint64_t(i) * shentsize;
        return ReadElfAt(f, at, s.name) && ReadElfAt(f, at + 0x18, s.offset) &&
               ReadElfAt(f, at + 0x20, s.size);
    };
    Section names{};
    if (!section(shstrndx, names)) return false;
    // Counts the terminating zero, so a section whose name merely begins with kSectionName does
    // not match.
    const size_t want = std::strlen(kSectionName) + 1;
    for (uint16_t i = 0; i < shnum; ++i) {
        Section s{};
        if (!section(i, s) || s.name >= names.size) continue;
        if (!f.seek(qint64(names.offset + s.name))) continue;
        const QByteArray name = f.read(qint64(want));
        if (name.size() != qint64(want) || std::memcmp(name.constData(), kSectionName, want) != 0)
            continue;
        // The first section with the right name decides; later ones are not tried. info may
        // already be filled when the signature check fails, so callers use it only on true.
        if (s.size < sizeof(tFixedFileInfo) || !ReadElfAt(f, s.offset, info)) return false;
        return info.dwSignature == kSignature;
    }
    return false;
}

struct ProgramVersion {
    std::once_flag once;
    tFileVersionRec rec;
    bool valid = false;
    std::once_flag specialOnce;
    bool special = false;
};

// A function-local static is constructed on the first call, thread-safely, so initializers in
// other source files can use it too.
ProgramVersion& Program() {
    static ProgramVersion p;
    return p;
}

QString ProgramFile() { return QStringLiteral("/proc/self/exe"); }

}  // namespace

tFileVersionRec tFileVersionRec::CreateValue(uint16_t aHauptversion, uint16_t aNebenversion,
                                             uint16_t aAusgabe, uint16_t Compilierung) {
    tFileVersionRec r;
    r.hauptversion = aHauptversion;
    r.nebenversion = aNebenversion;
    r.Ausgabe = aAusgabe;
    r.Compilierung = Compilierung;
    return r;
}

QString tFileVersionRec::ToString() const {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(hauptversion)
        .arg(nebenversion)
        .arg(Ausgabe)
        .arg(Compilierung);
}

bool tFileVersionRec::SetByString(const QString& aVersionString) {
    Reset();
    const QStringList parts = aVersionString.split(QLatin1Char('.'));
    uint16_t* fields[] = {&hauptversion, &nebenversion, &Ausgabe, &Compilierung};
    bool all = parts.size() >= 4;
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const uint v = parts[i].trimmed().toUInt(&ok);
        if (ok && v <= 0xFFFF)
            *fields[i] = uint16_t(v);
        else
            all = false;
    }
    return all;
}

bool operator==(const tFileVersionRec& a, const tFileVersionRec& b) {
    return a.hauptversion == b.hauptversion && a.nebenversion == b.nebenversion &&
           a.Ausgabe == b.Ausgabe && a.Compilierung == b.Compilierung &&
           a.BetaVersion == b.BetaVersion;
}

bool operator<(const tFileVersionRec& a, const tFileVersionRec& b) {
    if (a.hauptversion != b.hauptversion) return a.hauptversion < b.hauptversion;
    if (a.nebenversion != b.nebenversion) return a.nebenversion < b.nebenversion;
    if (a.Ausgabe != b.Ausgabe) return a.Ausgabe < b.Ausgabe;
    return a.Compilierung < b.Compilierung;
}

bool ReadFileVersion(const QString& fileName, tFileVersionRec& rec) {
    rec.Reset();
    tFixedFileInfo info{};
    if (!ReadFixedFileInfo(fileName, info)) return false;
    // Each 32-bit word holds two numbers: 0x00050002 gives 5 and 2.
    rec.hauptversion = uint16_t(info.dwFileVersionMS >> 16);
    rec.nebenversion = uint16_t(info.dwFileVersionMS & 0xFFFF);
    rec.Ausgabe = uint16_t(info.dwFileVersionLS >> 16);
    rec.Compilierung = uint16_t(info.dwFileVersionLS & 0xFFFF);
    rec.BetaVersion = (info.dwFileFlags & kFlagPreRelease) != 0;
    return true;
}

bool ReadFileFlags(const QString& fileName, uint32_t& flags) {
    flags = 0;
    tFixedFileInfo info{};
    if (!ReadFixedFileInfo(fileName, info)) return false;
    flags = info.dwFileFlags;
    return true;
}

void quorverStart() {
    ProgramVersion& p = Program();
    // Concurrent first callers wait here until the record is complete. A failed read counts as
    // done too and is not repeated.
    std::call_once(p.once, [&p] { p.valid = ReadFileVersion(ProgramFile(), p.rec); });
}

bool TMyVersionInfo::GetInfo(tFileVersionRec& rec) {
    quorverStart();
    // No lock is needed: after the call_once nothing writes the record again. If the read failed,
    // this copies the zero record.
    rec = Program().rec;
    return Program().valid;
}

bool TMyVersionInfo::isSpecialBuild() {
    ProgramVersion& p = Program();
    std::call_once(p.specialOnce, [&p] {
        uint32_t flags = 0;
        p.special = ReadFileFlags(ProgramFile(), flags) && (flags & kFlagSpecialBuild) != 0;
    });
    return p.special;
}

bool GetProgramVersion(tFileVersionRec& rec) { return TMyVersionInfo::GetInfo(rec); }
