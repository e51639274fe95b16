#pragma once
// quorver: the program's own version, read once from the version block of the program file.
//
// The version block is a fixed file information record (the layout Windows gives its
// VS_FIXEDFILEINFO: signature 0xFEEF04BD, structure version, file version as two 32-bit
// words, product version, flag mask, flags, ...) that the build places in the ELF section
// ".karvell_version" of every program linking this module, filled with the project version
// that CMake configures.

#include <QString>
#include <cstdint>

#include "foundation/RttiReflection.h"

#pragma pack(push, 1)
struct tFileVersionRec {
    uint16_t hauptversion = 0;  // high word of the file version's most significant word
    uint16_t nebenversion = 0;  // low word of the same
    uint16_t Ausgabe = 0;       // high word of the least significant word
    uint16_t Compilierung = 0;  // low word of the same
    bool BetaVersion = false;   // the file is flagged as a pre-release

    void Reset() { *this = tFileVersionRec(); }
    static tFileVersionRec CreateValue(uint16_t aHauptversion, uint16_t aNebenversion,
                                       uint16_t aAusgabe, uint16_t Compilierung);
    // "1.2.3.4".
    QString ToString() const;
    // Resets, then reads the first four "."-separated parts; True only when all four exist
    // and are 16-bit numbers (a part that fails stays 0).
    bool SetByString(const QString& aVersionString);

    // Equal when the numbers and BetaVersion are; the order compares the numbers only.
    friend bool operator==(const tFileVersionRec& a, const tFileVersionRec& b);
    friend bool operator!=(const tFileVersionRec& a, const tFileVersionRec& b) { return !(a == b); }
    friend bool operator<(const tFileVersionRec& a, const tFileVersionRec& b);
    friend bool operator>(const tFileVersionRec& a, const tFileVersionRec& b) { return b < a; }
    friend bool operator<=(const tFileVersionRec& a, const tFileVersionRec& b) { return !(b < a); }
    friend bool operator>=(const tFileVersionRec& a, const tFileVersionRec& b) { return !(a < b); }
};
#pragma pack(pop)
static_assert(sizeof(tFileVersionRec) == 9);

// Reads the version block of a program file. False with a zero record when the file is
// missing or carries no (or a damaged) block.
bool ReadFileVersion(const QString& fileName, tFileVersionRec& rec);
// The file flags of that block (bit 1 pre-release, bit 5 special build); False without one.
bool ReadFileFlags(const QString& fileName, uint32_t& flags);

class TMyVersionInfo {
public:
    TMyVersionInfo() = delete;
    // Copies the program's version record; answers whether it could be read.
    static bool GetInfo(tFileVersionRec& rec);
    // The program file carries the special-build flag (read on the first call, then kept).
    static bool isSpecialBuild();
    // The first constructor the type information lists, as the container finds it; empty
    // for a type without one.
    static TQuorConstructor GetConstructor(const TQuorTypeInfo* typeInfo) {
        return GetFirstConstructor(typeInfo);
    }
};

bool GetProgramVersion(tFileVersionRec& rec);

// The product name for texts that name the program.
inline const QString kProductName = QStringLiteral("Merovan");

// The module start: reads the program file's block into the process-wide record. Runs by
// itself on the first request when the module registry did not start it.
void quorverStart();
