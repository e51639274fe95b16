// Answers of the CAD-archive web service: the envelope reader over every answer type
// (missing, repeated and unknown elements, huge base64, faults). The first byte picks the
// operation.
// karvell-libs: cad_files
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cad/files/QCZServiceStub.h"

namespace {

// The case numbers are row indexes of kQczOperations, because the caller uses the same op for
// both; reordering that table means renumbering here. The caller owns the result, which is null
// for op 0.
std::unique_ptr<TRemotable> ResponseFor(int op) {
    switch (op) {
        case 1:
            return std::make_unique<GetZipSizeResponse2>();
        case 5:
            return std::make_unique<GetDrawingResponse2>();
        case 6:
            return std::make_unique<GetDrawingGuidResponse2>();
        case 7:
            return std::make_unique<GetDrawingRefCountResponse2>();
        case 8:
            return std::make_unique<GetDrawingForGuidResponse2>();
        case 9:
            return std::make_unique<GetEntryTimestampResponse2>();
        case 10:
            return std::make_unique<GetEntryListResponse2>();
        case 12:
            return std::make_unique<DoesSupplierSupportQCZResponse2>();
        case 0:
            return nullptr;
        // Reached by 2, 3, 4, 11 and 13, which share the plain answer type.
        default:
            return std::make_unique<QCZResponse2>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Indexes kQczOperations below, so the divisor must not exceed its row count. A first byte of
    // 15 gives op 1, read as GetZipSizeResponse2.
    const int op = data[0] % 14;
    TQczServiceSettings settings;
    settings.ServiceNamespace = QStringLiteral("http://tempuri.org/");
    settings.MaxAnswerBytes = 1 << 20;
    // 64 KiB against 1 MiB for the whole answer, so a byte array can exceed its own limit inside
    // an answer of permitted size.
    settings.MaxByteArrayBytes = 1 << 16;
    const QByteArray answer(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Stays owned here, so a half-filled answer is also freed when parsing raises.
    auto response = ResponseFor(op);
    try {
        QczParseResponse(settings, kQczOperations[op].Name, answer, response.get());
    } catch (const Exception&) {
    }
    return 0;
}
