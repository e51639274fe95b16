// The SAX reader over arbitrary bytes, with text collection on.
// karvell-libs: storage_xml foundation_text foundation platform_rtl
#include <cstddef>
#include <cstdint>

#include "storage/xml/QuorXmlSax.h"

namespace {
// Runs the SAX parser over the input with a reader that tries every attribute value as a double
// and as an unsigned integer, whatever the attribute is called, before the base class handles the
// element. The options are set in the constructor and so hold from the first event on.
class Reader : public TQuorBaseSaxReader {
public:
    explicit Reader(TStream* s) : TQuorBaseSaxReader(s) {
        fDoTextOnEndElement = true;
        fTextLineBreakStyle = TTextLineBreakStyle::tlbsCRLF;
    }
    int startElement(const QString& uri, const QString& local, const QString& qName,
                     const TSaxAttributes& attrs) override {
        for (int i = 0; i < attrs.length(); ++i) {
            tAttributeReaderTools::ReadDouble(attrs.getValue(i));
            tAttributeReaderTools::ReadUnsignedInteger(attrs.getValue(i));
            attrs.getQName(i);
        }
        return TQuorBaseSaxReader::startElement(uri, local, qName, attrs);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    Reader reader(&stream);
    // Malformed input may end the parse with an Exception; other exception types escape.
    try {
        reader.Parse();
    } catch (const Exception&) {
    }
    return 0;
}
