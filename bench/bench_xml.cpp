// SAX reading and DOM loading of a catalogue document of 1 MB and 100 MB: our reader and
// document beside libxml2 used directly on the same file, doing the same work.
// karvell-libs: storage_xml storage_files platform_win foundation_text foundation platform_rtl
// PkgConfig::LIBXML2
//
// Peers:
// - SAX: a push parser fed from the same 256 KiB file chunks, with start-element, end-element
//   and characters callbacks that count what ours counts (elements, attributes, text units),
//   each text run made a QString as our reader hands it on.
// - DOM: the file read into memory, xmlReadMemory without blank text nodes (ours makes none
//   either), then a walk over every node and attribute.
// BM_SaxInTurn runs ours and the SAX peer in turn within one benchmark.
// Run with --benchmark_repetitions=N to see the spread.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BenchSize.h"
#include "InTurn.h"
#include "storage/xml/QuorXmlSax.h"
#include "storage/xml/quorxmlneu.h"

namespace {

QString FileFor(int64_t megabytes) {
    if (benchsize::Smoke()) {
        // A smoke run writes its own document, gone with it.
        static const QTemporaryDir own;
        return own.filePath(QStringLiteral("bench_%1mb.xml").arg(megabytes));
    }
    return QStringLiteral("/tmp/karvell_bench_%1mb.xml").arg(megabytes);
}

// Written once per run and size: articles with attributes, text and some nesting.
QString EnsureDocument(int64_t megabytes) {
    const QString name = FileFor(megabytes);
    const int64_t size = megabytes * 1'000'000;
    if (QFileInfo(name).size() > size) return name;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return name;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n");
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block +=
            "  <article nr=\"" + QByteArray::number(i) +
            "\" price=\"12.50\" name=\"Fensterfl\xC3\xBCgel &amp; Rahmen\" active=\"1\">\n"
            "    <text>Dreh-Kipp-Beschlag, wei\xC3\x9F</text>\n    <size w=\"1230\" h=\"1480\"/>\n"
            "  </article>\n";
    while (f.size() < size) f.write(block);
    f.write("</catalog>\n");
    return name;
}

struct Counts {
    int64_t elements = 0;
    int64_t attributes = 0;
    int64_t text = 0;
};

// Ours: the three events, counting.
class CountingReader : public TQuorBaseSaxReader {
public:
    using TQuorBaseSaxReader::TQuorBaseSaxReader;
    Counts counts;
    int startElement(const QString&, const QString&, const QString&,
                     const TSaxAttributes& a) override {
        ++counts.elements;
        counts.attributes += a.length();
        return 0;
    }
    int endElement(const QString&, const QString&, const QString&) override {
        --counts.elements;
        return 0;
    }
    int characters(const QString& text) override {
        counts.text += text.size();
        return 0;
    }
};

// Ours as readers of catalogues are written: every attribute value is read.
class ValueReader : public CountingReader {
public:
    using CountingReader::CountingReader;
    int startElement(const QString& u, const QString& l, const QString& q,
                     const TSaxAttributes& a) override {
        for (int i = 0; i < a.length(); ++i) counts.text += a.getValue(i).size();
        return CountingReader::startElement(u, l, q, a);
    }
};

// Ours for a reader that reads no text and says so.
class ElementReader : public CountingReader {
public:
    explicit ElementReader(const QString& file) : CountingReader(file) { fReadsText = false; }
};

template <typename Reader>
void OursParse(const QString& file) {
    Reader r(file);
    r.Parse();
    benchmark::DoNotOptimize(r.counts);
}

template <typename Reader>
void SaxOurs(benchmark::State& state) {
    const QString file = EnsureDocument(state.range(0));
    for (auto _ : state) OursParse<Reader>(file);
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}

void RawStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
              int nbAttributes, int, const xmlChar**) {
    auto* c = static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    ++c->elements;
    c->attributes += nbAttributes;
}

// The same with every attribute value made a QString, as a Qt program needs it.
void RawStartValues(void* ctx, const xmlChar* l, const xmlChar* p, const xmlChar* u, int nn,
                    const xmlChar** ns, int nbAttributes, int nd, const xmlChar** attrs) {
    auto* c = static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    for (int i = 0; i < nbAttributes; ++i) {
        const char* b = reinterpret_cast<const char*>(attrs[5 * i + 3]);
        const char* e = reinterpret_cast<const char*>(attrs[5 * i + 4]);
        c->text += QString::fromUtf8(b, e - b).size();
    }
    RawStart(ctx, l, p, u, nn, ns, nbAttributes, nd, attrs);
}

void RawEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    --static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->elements;
}

// Each run made the text our reader hands on (a Qt program's text), and counted there.
void RawCharacters(void* ctx, const xmlChar* ch, int len) {
    auto* c = static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    c->text += QString::fromUtf8(reinterpret_cast<const char*>(ch), len).size();
}

void RawParse(const QString& file, startElementNsSAX2Func start, bool text) {
    xmlSAXHandler sax{};
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = start;
    sax.endElementNs = RawEnd;
    sax.characters = text ? RawCharacters : nullptr;
    sax.ignorableWhitespace = text ? RawCharacters : nullptr;
    Counts counts;
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QByteArray chunk = f.read(256 * 1024);
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, chunk.constData(), 4, nullptr);
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT);
    ctxt->_private = &counts;
    xmlParseChunk(ctxt, chunk.constData() + 4, int(chunk.size() - 4), 0);
    for (chunk = f.read(256 * 1024); !chunk.isEmpty(); chunk = f.read(256 * 1024))
        xmlParseChunk(ctxt, chunk.constData(), int(chunk.size()), 0);
    xmlParseChunk(ctxt, nullptr, 0, 1);
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    benchmark::DoNotOptimize(counts);
}

void SaxRaw(benchmark::State& state, startElementNsSAX2Func start, bool text = true) {
    const QString file = EnsureDocument(state.range(0));
    for (auto _ : state) RawParse(file, start, text);
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}

void BM_SaxOurs(benchmark::State& s) { SaxOurs<CountingReader>(s); }
void BM_SaxRaw(benchmark::State& s) { SaxRaw(s, RawStart); }
void BM_SaxOursNoText(benchmark::State& s) { SaxOurs<ElementReader>(s); }
void BM_SaxRawNoText(benchmark::State& s) { SaxRaw(s, RawStart, false); }
void BM_SaxOursValues(benchmark::State& s) { SaxOurs<ValueReader>(s); }
void BM_SaxRawValues(benchmark::State& s) { SaxRaw(s, RawStartValues); }

// Ours and the peer in turn, one parse each a round. Argument 0: with text, without, with every
// attribute value read.
void BM_SaxInTurn(benchmark::State& state) {
    const QString file = EnsureDocument(state.range(1));
    const int64_t kind = state.range(0);
    const auto ours = [&] {
        if (kind == 0)
            OursParse<CountingReader>(file);
        else if (kind == 1)
            OursParse<ElementReader>(file);
        else
            OursParse<ValueReader>(file);
    };
    const auto peer = [&] { RawParse(file, kind == 2 ? RawStartValues : RawStart, kind != 1); };
    inturn::Run(state, ours, peer, 1e6, "ms");
}

int64_t Walk(const xmlNode* node) {
    int64_t n = 0;
    for (const xmlNode* c = node; c != nullptr; c = c->next) {
        ++n;
        if (c->type == XML_ELEMENT_NODE) {
            for (const xmlAttr* a = c->properties; a != nullptr; a = a->next) ++n;
            n += Walk(c->children);
        }
    }
    return n;
}

void BM_DomOurs(benchmark::State& state) {
    const QString file = EnsureDocument(state.range(0));
    for (auto _ : state) {
        TQuorXMLNeu x(file, QStringLiteral("catalog"), QStringLiteral("UTF-16"));
        benchmark::DoNotOptimize(x.DocumentNode()->GetChildCount());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}

void BM_DomRaw(benchmark::State& state) {
    const QString file = EnsureDocument(state.range(0));
    for (auto _ : state) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        benchmark::DoNotOptimize(Walk(xmlDocGetRootElement(doc)));
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}

// 1 MB documents run often enough for a stable figure; 100 MB ones twice per repetition.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Arg(1)->MinTime(benchsize::Seconds(0.5));
    if (!benchsize::Smoke()) b->Arg(100);
}

BENCHMARK(BM_SaxOurs)->Apply(Sizes);
BENCHMARK(BM_SaxRaw)->Apply(Sizes);
BENCHMARK(BM_SaxOursNoText)->Apply(Sizes);
BENCHMARK(BM_SaxRawNoText)->Apply(Sizes);
BENCHMARK(BM_SaxOursValues)->Apply(Sizes);
BENCHMARK(BM_SaxRawValues)->Apply(Sizes);
BENCHMARK(BM_DomOurs)->Apply(Sizes);
BENCHMARK(BM_DomRaw)->Apply(Sizes);
// A round of 100 MB takes seconds: a fixed number of rounds, so that who goes first alternates.
BENCHMARK(BM_SaxInTurn)->Apply([](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int64_t kind : {0, 1, 2}) b->Args({kind, 1});
    b->MinTime(benchsize::Seconds(3));
});
BENCHMARK(BM_SaxInTurn)->Apply([](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (benchsize::Smoke())
        b->Args({1, 1});
    else
        for (int64_t kind : {0, 1, 2}) b->Args({kind, 100});
    b->Iterations(benchsize::Iterations(6));
});

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process: otherwise each iteration faults its pages in
    // again, and on a busy machine that cost swamps the parsing being compared.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Written before the first measurement, so that no repetition pays for it.
    EnsureDocument(1);
    if (!benchsize::Smoke()) EnsureDocument(100);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
