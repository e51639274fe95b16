#pragma once
// TGUID: the 16-byte GUID with the Windows field layout and "{XXXXXXXX-XXXX-…}" text form.

#include <QString>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};

    bool IsEmpty() const;
    friend bool operator==(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, 16) == 0; }
    friend bool operator<(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, 16) < 0; }
};
#pragma pack(pop)
static_assert(sizeof(TGUID) == 16);

const TGUID GUID_NULL{};

// Upper-case "{8-4-4-4-12}".
QString GUIDToString(const TGUID& g);
// Accepts the braced form; EConvertError "'<text>' is not a valid GUID value" otherwise.
TGUID StringToGUID(const QString& text);
bool TryStringToGUID(const QString& text, TGUID& result);
// A new random (version 4) GUID.
TGUID CreateGUID();
