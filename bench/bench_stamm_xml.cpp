// Reading a master-data XML document of about 28 MB (300 entries with 150 child elements
// each, stored as UTF-16 like the real files) into entries, beside libxml2 parsing the same
// bytes with empty callbacks, and beside libxml2 keeping the same values in plain containers.
// MB/s is bytes_per_second; the ratio is ours over the peer.
// karvell-libs: masterdata_core foundation_text foundation platform_rtl PkgConfig::LIBXML2
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <utility>
#include <vector>

#include "BenchSize.h"
#include "bench/LibxmlSaxPeer.h"
#include "masterdata/core/test_StammXmlFixture.h"

namespace {

const QByteArray& Document() {
    static const QByteArray bytes = [] {
        QString text = QStringLiteral("<Root Version=\"1\">\r\n");
        for (int e = 0; e < benchsize::Size(300, 5); ++e) {
            text +=
                QStringLiteral("  <Entry Name=\"S%1\" Value=\"Lieferant %1 \u00e4\">\r\n").arg(e);
            for (int c = 0; c < 150; ++c)
                text += QStringLiteral(
                            "    <Color ColorNumber=\"%1\" Name=\"Farbe %1 des Lieferanten %2\" "
                            "Group=\"%3\" Price1=\"12.5\" Price2=\"13.75\" Price3=\"0\" "
                            "Remark=\"Oberfl\u00e4che glatt, Struktur fein, Lieferzeit 3 Wochen, "
                            "Mindestmenge 12 St\u00fcck\" "
                            "Guid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
                            "Active=\"1\" Sort=\"%1\" Code=\"C%1-%2\" Extra=\"x\"/>\r\n")
                            .arg(c)
                            .arg(e)
                            .arg(c % 7);
            text += QStringLiteral("  </Entry>\r\n");
        }
        text += QStringLiteral("</Root>\r\n");
        return StoredForm(text);
    }();
    return bytes;
}

void BM_ReadStammXml(benchmark::State& state) {
    const QByteArray& bytes = Document();
    for (auto _ : state) {
        TMemoryStream stream(bytes);
        TTestXmlFile file(&stream);
        benchmark::DoNotOptimize(file.GetSize());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_RawLibxml2Sax(benchmark::State& state) {
    const QByteArray& bytes = Document();
    for (auto _ : state) benchpeer::LibxmlSaxPass(bytes, XML_PARSE_NONET | XML_PARSE_NOENT);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The peer that keeps what ours keeps: libxml2's callbacks filling plain containers, an entry
// per top element with its attributes, and a node with its attributes per element inside it,
// every name and value a QString (the program's texts).
struct TPeerNode {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
};
struct TPeerEntry {
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<TPeerNode> nodes;
};
struct TPeerDocument {
    std::vector<TPeerEntry> entries;
    int depth = 0;
};

void KeepAttributes(std::vector<std::pair<QString, QString>>& to, int count,
                    const xmlChar** attributes) {
    to.reserve(size_t(count));
    for (int i = 0; i < count; ++i, attributes += 5) {
        const char* value = reinterpret_cast<const char*>(attributes[3]);
        to.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(attributes[0])),
                        QString::fromUtf8(value, attributes[4] - attributes[3]));
    }
}

void PeerStart(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int,
               const xmlChar**, int count, int, const xmlChar** attributes) {
    auto* doc = static_cast<TPeerDocument*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    if (doc->depth == 1) {
        KeepAttributes(doc->entries.emplace_back().attributes, count, attributes);
    } else if (doc->depth >= 2 && !doc->entries.empty()) {
        TPeerNode& node = doc->entries.back().nodes.emplace_back();
        node.name = QString::fromUtf8(reinterpret_cast<const char*>(local));
        KeepAttributes(node.attributes, count, attributes);
    }
    ++doc->depth;
}

void PeerEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    --static_cast<TPeerDocument*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->depth;
}

void BM_LibxmlSaxKeepingValues(benchmark::State& state) {
    const QByteArray& bytes = Document();
    for (auto _ : state) {
        TPeerDocument doc;
        xmlSAXHandler sax{};
        xmlSAXVersion(&sax, 2);
        sax.startElementNs = PeerStart;
        sax.endElementNs = PeerEnd;
        benchpeer::LibxmlSaxParse(bytes, XML_PARSE_NONET | XML_PARSE_NOENT, sax, &doc);
        benchmark::DoNotOptimize(doc.entries.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BM_ReadStammXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibxml2Sax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlSaxKeepingValues)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    // Freed memory stays with the process, as in the XML benchmark. With glibc's default the
    // way one side happens to free its entries decides whether the heap is given back after
    // every iteration and faulted in again (some 15,000 faults a read here), and that cost
    // swamps the reading being compared.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
