#pragma once
// Record types that master-data records of several kinds share.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"

#pragma pack(push, 1)
// A surface-colour reference: its kind, then a text or a GUID. 19 zero bytes mean no colour.
struct t1Oberfl {
    int16_t art;
    uint8_t body[17];  // bez (a length byte and 16 bytes) or id (a GUID and an unused byte)

    ShortString<16> Bez() const {
        ShortString<16> s;
        std::memcpy(&s, body, sizeof body);
        return s;
    }
    void SetBez(const ShortString<16>& s) { std::memcpy(body, &s, sizeof body); }
    TGUID Id() const {
        TGUID g;
        std::memcpy(&g, body, sizeof g);
        return g;
    }
    void SetId(const TGUID& g) {
        std::memcpy(body, &g, sizeof g);
        body[16] = 0;
    }
};
// Inside, then outside.
struct tOberfl {
    t1Oberfl innen;
    t1Oberfl aussen;
};
#pragma pack(pop)
static_assert(sizeof(t1Oberfl) == 19);
static_assert(offsetof(t1Oberfl, body) == 2);
static_assert(sizeof(tOberfl) == 38);

// The order of two colours.
enum tZweiFarbReihenfolge : uint8_t { zfr_ia, zfr_ai };

// The kind of a profile compound or material, stored as one byte.
enum TVerbundKennzeichnung : uint8_t {
    ohne,
    velmorVerbundPT,
    velmorVerbundPA,
    werksverbund,
    kundenVerbundPT,
    kundenVerbundPA,
    __zinkstahl,
    __edelstahl,
    __messing,
    aluminium,
    vk_CorTen,
    vk_CorTen_oxidiert,
    vk_ES_143,
    vk_ES_143_gK220_240,
    vk_ES_143_gK320_400,
    vk_ES_144,
    vk_ES_144_gK220_240,
    vk_ES_144_gK320_400,
    vk_ES_poliert_144,
    vk_ES_satiniert_143,
    vk_ES_ScotchBrite_144,
    vk_Mg_brueniert,
    vk_Mg_natur,
    vk_S_bandverzinkt,
    vk_S_blank,
    vk_S_feuerverzinkt,
    vk_S_GalvanischVerzinkt_GelbChromatisiert,
    vk_S_ZinkMagnesium,
    vk_G_Weiß,
    vk_G_Creme,
    vk_G_Braun,
    vk_G_OckerLehm,
    vk_G_Beige,
    vk_G_Karamell,
    vk_G_Grau,
    vk_G_Recyclat,
    vk_G_Bunt_beliebig,
    vk_G_Schwarz,
    vk_G_Sonderrezeptur,
    vk_VerbundPTOhneSchaum,
    vk_VerbundPAOhneSchaum,
    vk_VerbundPTMitSchaum,
    vk_VerbundPAMitSchaum,
};
static_assert(vk_VerbundPAMitSchaum == 42 && vk_G_Weiß == 28);

// Frees and re-creates the program's variants; installed by the variants module. Empty: no
// variants are loaded.
extern std::function<void()> ReInitVariantsHook;
// Calls the hook when one is installed.
void ReInitVariants();
