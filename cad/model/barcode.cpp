#include "cad/model/barcode.h"

#include <mutex>

namespace {
std::mutex gRatioLock;
TBarcodeRatio gRatioHook;
}  // namespace

void SetBarcodeRatioHook(TBarcodeRatio hook) {
    std::lock_guard<std::mutex> lock(gRatioLock);
    gRatioHook = std::move(hook);
}

TBarcodeRatio GetBarcodeRatioHook() {
    std::lock_guard<std::mutex> lock(gRatioLock);
    return gRatioHook;
}

TBarcode::TBarcode() {
    if (auto hook = GetBarcodeRatioHook()) FRatio = hook();
}
