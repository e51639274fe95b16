#pragma once
// Shared types of the binary master-data files: their kinds, the display information of a
// record and its style.

#include <QString>
#include <cstdint>

#include "platform/rtl/ShortString.h"

// Ordinals 0 to 34 as stored and handed to the archive handler.
enum tStammFileTypeEnum : uint8_t {
    sft_unsupported,
    sft_Kfm,
    sft_TuerbeschON,
    sft_TuerbeschNF,
    sft_Tuerschliesser,
    sft_Tuerband,
    sft_Wandanschluss,
    sft_StmUebersetzung,
    sft_GllGrunddaten,
    sft_GllAbdeckbereich,
    sft_Positionsbibliothek,
    sft_MaterialPaket,
    sft_KettenAntrieb,
    sft_TuerbeschPaket,
    sft_KfmCad,
    sft_Serie,
    sft_Febesch,
    sft_PBZMakro,
    sft_TechUnterK,
    sft_TechHolz,
    sft_Tuerfuell,
    sft_Shutter,
    sft_Glasluefter,
    sft_ProfilHSTIx,
    sft_BeschlagsFavoriten,
    sft_GlasTeil,
    sft_PBZBearb,
    sft_RollladenKasten,
    sft_RegelPaket,
    sft_PBZLagertypen,
    sft_OberBeschichter,
    sft_OberFarbgruppen,
    sft_OberFarben,
    sft_StammXmlAdapter,
    sft_Hersteller,
};
static_assert(sft_Hersteller == 34);

// A supplier key: a length byte and up to three bytes; 0xFF 0xFF 0xFF is "HUD".
using tStHerstKey = ShortString<3>;

struct tStSystem {
    bool NichtUpdaten = false;
    bool NichtAnzeigen = false;
    bool geloescht = false;
    bool system = false;
    bool entwicklung = false;
};

// Which fields of TStEntInfo are filled (bits of TStEntInfo::fields).
enum : uint16_t {
    kEntInfoNichtAnzeigen = 1u << 2,
    kEntInfoGeloescht = 1u << 3,
    kEntInfoSystem = 1u << 4,
    kEntInfoEntwicklung = 1u << 5,
    kEntInfoDescription = 1u << 6,
};

// Display information of one record, in memory only.
struct TStEntInfo {
    tStSystem sys;
    uint16_t fields = 0;
    TShortString nummer;
    tStHerstKey herst;
    int32_t lengthnummer = 0;
    uint8_t typ = 0;
    QString description;
    TShortString serie;
};

struct TEntStyle {
    int32_t Color = 0;
    uint8_t FontStyle = 0;  // a set of font styles
};
