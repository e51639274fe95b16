// Barcode texts over every type and option: the first byte picks the type (or an unknown
// name), the second the check prefix, the option, mirrors and an angle; the rest is the code.
// Nothing may throw, hang, crash or leak; a bad code gives an empty composite.
// karvell-libs: cad_model
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/barcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 400) return 0;
    const int type = data[0] % 25;
    const uint8_t flags = data[1];
    QByteArray text;
    if (flags & 1) text += "C-";
    text += type < 23 ? TBarcode::GetBCTyp(TBarcodeType(type)).toLatin1()
                      : QByteArray(type == 23 ? "Unknown" : "");
    text += ':';
    text += QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if (flags & 2) text += ":TK";
    const double w = flags & 4 ? -80 : 80;
    const double h = flags & 8 ? -20 : 20;
    const double angle = flags & 16 ? M_PI / 2 : (flags & 32 ? 0.3 : 0);
    tBarcodeReports reports;
    auto cc = TBarcode::GetBarcode(text, 5, -5, w, h, angle, &reports);
    TBarcode bc;
    bc.FTyp = TBarcodeType(type % 23);
    bc.FText = QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    bc.FRatio = 1 + (flags >> 6);
    try {
        bc.BuildModuleString();
    } catch (const Exception&) {
    }
    (void)cc;
    return 0;
}
