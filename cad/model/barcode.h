#pragma once
// Barcodes as CAD geometry. A barcode text "type:code:option" becomes a composite drawing
// holding one filled rectangle per bar and the human-readable line. The encoders write a
// module string, one character per bar or gap naming its width class:
//   "0".."3" gap, "5".."8" bar of full height, "A".."D" short bar (2/5 of the height),
// of the widths w0..w3 (modules[0..3]).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "cad/model/DrawingReports.h"
#include "foundation/Basics.h"

class tCadArray;
class tCompCad;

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
    bcCodeEAN128C,
    bcNone
};
enum TBarcodeOption : uint8_t { bcoNone, bcoCode, bcoTyp, bcoBoth };
enum TBarcodeCheckSumMethod : uint8_t { csmNone, csmModulo10 };

// Raised by the encoders; GetBarcode reports it and gives no geometry.
KARVELL_DECLARE_EXCEPTION(EBarcodeError, Exception);

// The faults already reported while one drawing is painted: each text once.
using tBarcodeReports = tDrawingReports;

class TBarcode {
public:
    TBarcode();

    // "type:code:option" at (px, py), width br, height ho, angle w (radians); a negative
    // width or height mirrors. The caller owns the result (empty for a code without a digit
    // 1..9 or a bad code). Faults go to the dialog (UI thread) or the log, each once per
    // reports (without reports: once per process and text).
    static std::unique_ptr<tCompCad> GetBarcode(const QByteArray& nr, double px, double py,
                                                double br, double ho, double w,
                                                tBarcodeReports* reports = nullptr);
    // The type of a name (blanks and case ignored); an unknown name is reported and gives
    // bcCode_2_5_interleaved.
    static TBarcodeType GetBCTyp(const QString& typ, tBarcodeReports* reports = nullptr);
    static QString GetBCTyp(TBarcodeType typ);
    static bool IsNumericType(TBarcodeType typ);

    // Replaces the contents of ca with the geometry of the current settings.
    void CodeToArray(tCadArray& ca, bool waagerecht);
    // The module string of the current settings (rewrites FText and FCheckSumStr).
    QByteArray BuildModuleString();
    // Accepts 1..49 only.
    void SetModul(int32_t v) {
        if (v >= 1 && v <= 49) FModul = v;
    }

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

private:
    void SetModules();
    void BuildGeometry(const QByteArray& ms, tCadArray& ca);
    QByteArray Code_2_5_interleaved();
    QByteArray Code_2_5_industrial();
    QByteArray Code_2_5_matrix();
    QByteArray Code_39();
    QByteArray Code_39Extended();
    QByteArray Code_128();
    QByteArray Code_93();
    QByteArray Code_93Extended();
    QByteArray Code_MSI();
    QByteArray Code_PostNet();
    QByteArray Code_Codabar();
    QByteArray Code_EAN8();
    QByteArray Code_EAN13();
    QByteArray Code_UPC_A();
    QByteArray Code_UPC_E(bool system1);
    QByteArray Code_Supp2();
    QByteArray Code_Supp5();
    void AppendModulo10();
};
