// Service descriptions of the CAD-archive web service: the WSDL reader that takes the SOAP
// address of the service's port (not well-formed text, document types, missing elements).
// karvell-libs: cad_files
#include <cstddef>
#include <cstdint>

#include "cad/files/QCZServiceStub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)QczServiceAddressFromDescription(text, QStringLiteral("QCZService"),
                                               QStringLiteral("baseHttp_IQCZService"));
    } catch (const Exception&) {
    }
    return 0;
}
