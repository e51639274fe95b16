#pragma once
// The peer of the XML reading benchmarks: libxml2 parsing a document with empty SAX callbacks,
// pushed in 256 KiB chunks the way our reader feeds it.
#include <libxml/parser.h>

#include <QByteArray>
#include <algorithm>

namespace benchpeer {

inline void Nothing(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                    int, int, const xmlChar**) {}
inline void NothingEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
inline void NothingText(void*, const xmlChar*, int) {}

// One push parse of bytes through sax; the callbacks find user in the context's _private.
inline void LibxmlSaxParse(const QByteArray& bytes, int options, xmlSAXHandler& sax,
                           void* user = nullptr) {
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, bytes.constData(), 4, nullptr);
    xmlCtxtUseOptions(ctxt, options);
    ctxt->_private = user;
    const qsizetype chunk = 256 * 1024;
    for (qsizetype at = 4; at < bytes.size(); at += chunk)
        xmlParseChunk(ctxt, bytes.constData() + at, int(std::min(chunk, bytes.size() - at)), 0);
    xmlParseChunk(ctxt, nullptr, 0, 1);
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
}

inline void LibxmlSaxPass(const QByteArray& bytes, int options) {
    xmlSAXHandler sax{};
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = Nothing;
    sax.endElementNs = NothingEnd;
    sax.characters = NothingText;
    sax.ignorableWhitespace = NothingText;
    LibxmlSaxParse(bytes, options, sax);
}

}  // namespace benchpeer
