#pragma once
// Barcodes as CAD geometry: the barcode object with its defaults. The encoders come with
// the rest of the CAD model.

#include <QByteArray>
#include <cstdint>
#include <functional>

#include "foundation/Basics.h"

// The barcode-ratio hook: answers the wide-to-narrow ratio of new barcodes. Empty until
// InstallCadSettingsHooks (CadSettingsHooks.h) installs the global settings' ratio.
using TBarcodeRatio = std::function<double()>;
void SetBarcodeRatioHook(TBarcodeRatio hook);
TBarcodeRatio GetBarcodeRatioHook();

enum TBarcodeType : uint8_t {
    bcCode_2_5_interleaved,
    bcCode_2_5_industrial,
    bcCode_2_5_matrix,
    bcCode39,
    bcCode39Extended,
    bcCode128A,
    bcCode128B,
    bcCode128C,
    bcCode93,
    bcCode93Extended,
    bcCodeMSI,
    bcCodePostNet,
    bcCodeCodabar,
    bcCodeEAN8,
    bcCodeEAN13,
    bcCodeUPC_A,
    bcCodeUPC_E0,
    bcCodeUPC_E1,
    bcCodeUPC_Supp2,
    bcCodeUPC_Supp5,
    bcCodeEAN128A,
    bcCodeEAN128B,
    bcCodeEAN128C
};
enum TBarcodeOption : uint8_t { bcoNone, bcoCode, bcoTyp, bcoBoth };
enum TBarcodeCheckSumMethod : uint8_t { csmNone, csmModulo10 };

class TBarcode {
public:
    TBarcode();

    double FHeight = 0;
    double FWidth = 0;
    double FWin = 0;
    tKoord FPos{};
    QByteArray FText;
    QByteArray FCheckSumStr;
    int32_t FModul = 1;
    double FRatio = 2.0;
    TBarcodeType FTyp = bcCodeEAN13;
    bool FCheckSum = true;
    TBarcodeOption FShowText = bcoBoth;
    double FAngle = 0;
    uint8_t FColor = 22;
    uint8_t FColorBar = 16;
    TBarcodeCheckSumMethod FCheckSumMethod = csmModulo10;
    int8_t modules[4] = {0, 0, 0, 0};
};
