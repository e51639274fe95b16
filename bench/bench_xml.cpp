// SAX reading and DOM loading of a 100 MB document: our reader and document beside raw
// libxml2 on the same file.
// karvell-libs: storage_xml storage_files platform_win foundation_text foundation platform_rtl
// PkgConfig::LIBXML2
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <QFile>
#include <QFileInfo>

#include "storage/xml/QuorXmlSax.h"
#include "storage/xml/quorxmlneu.h"

namespace {

const char* kFile = "/tmp/karvell_bench_100mb.xml";

// Written once per run: articles with attributes, text and some nesting, about 100 MB.
void EnsureDocument() {
    static bool done = false;
    if (done) return;
    done = true;
    if (QFileInfo(QString::fromLatin1(kFile)).size() > 100'000'000) return;
    QFile f(QString::fromLatin1(kFile));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n");
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block +=
            "  <article nr=\"" + QByteArray::number(i) +
            "\" price=\"12.50\" name=\"Fensterfl\xC3\xBCgel &amp; Rahmen\" active=\"1\">\n"
            "    <text>Dreh-Kipp-Beschlag, wei\xC3\x9F</text>\n    <size w=\"1230\" h=\"1480\"/>\n"
            "  </article>\n";
    while (f.size() < 100'000'000) f.write(block);
    f.write("</catalog>\n");
}

int64_t FileSize() { return QFileInfo(QString::fromLatin1(kFile)).size(); }

class CountingReader : public TQuorBaseSaxReader {
public:
    using TQuorBaseSaxReader::TQuorBaseSaxReader;
    int64_t elements = 0;
    int startElement(const QString&, const QString&, const QString&,
                     const TSaxAttributes& a) override {
        elements += 1 + a.length();
        return 0;
    }
};

void BM_SaxReader(benchmark::State& state) {
    EnsureDocument();
    for (auto _ : state) {
        CountingReader r(QString::fromLatin1(kFile));
        r.Parse();
        benchmark::DoNotOptimize(r.elements);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}

void CountStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                int nbAttributes, int, const xmlChar**) {
    *static_cast<int64_t*>(static_cast<xmlParserCtxtPtr>(ctx)->_private) += 1 + nbAttributes;
}

void BM_SaxRawLibxml2(benchmark::State& state) {
    EnsureDocument();
    for (auto _ : state) {
        xmlSAXHandler sax{};
        xmlSAXVersion(&sax, 2);
        sax.startElementNs = CountStart;
        int64_t elements = 0;
        xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, kFile);
        ctxt->_private = &elements;
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        ctxt->_private = &elements;
        QFile f(QString::fromLatin1(kFile));
        f.open(QIODevice::ReadOnly);
        for (QByteArray chunk = f.read(256 * 1024); !chunk.isEmpty(); chunk = f.read(256 * 1024))
            xmlParseChunk(ctxt, chunk.constData(), int(chunk.size()), 0);
        xmlParseChunk(ctxt, nullptr, 0, 1);
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}

void BM_DomLoad(benchmark::State& state) {
    EnsureDocument();
    for (auto _ : state) {
        TQuorXMLNeu x(QString::fromLatin1(kFile), QStringLiteral("catalog"),
                      QStringLiteral("UTF-16"));
        benchmark::DoNotOptimize(x.DocumentNode()->GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}

void BM_DomRawLibxml2(benchmark::State& state) {
    EnsureDocument();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(kFile, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(xmlChildElementCount(xmlDocGetRootElement(doc)));
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}

BENCHMARK(BM_SaxReader)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaxRawLibxml2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DomLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DomRawLibxml2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
