// Loading the suppliers of an installation: a "supplier.xml" of 300 suppliers with 150
// colours each (prices, set-up costs, sub-colours), read into supplier entries, and a
// "custcols.xml" of 2,000 customer colours grouped by supplier, read into the per-supplier
// lists; beside libxml2 parsing the same bytes with empty SAX callbacks. Both documents are
// written by the project's own writers. The ratio is ours over the peer.
// karvell-libs: masterdata_suppliers masterdata_core foundation_text foundation platform_rtl
// PkgConfig::LIBXML2
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "BenchSize.h"
#include "bench/LibxmlSaxPeer.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/FileRoutines.h"

namespace {

// The writers below and the check in the timed loop share these counts, so the expected totals
// follow when one is changed: 300 suppliers of 150 colours make 45,000.
const int kSuppliers = benchsize::Size(300, 10);
constexpr int kColours = 150;
constexpr int kCustomerColours = 2000;
// Must divide kCustomerColours evenly. 2,000 / 100 gives each supplier 20 colours; with 2,050 the
// integer division would still write 20 each, and the load would be reported as short.
constexpr int kCustomerSuppliers = 100;

// Pads with zeros to three digits, 7 becoming "007". Writing and looking up both go through here,
// so the keys match.
QByteArray Key(int i) { return QByteArray::number(i).rightJustified(3, '0'); }

// Builds both documents once, outside the timing. The supplier document is kept in memory, the
// customer colours as a file in dir, which must live as long as the benchmarks since each
// iteration opens that file again by its path.
struct TDocuments {
    QTemporaryDir dir;
    QByteArray suppliers;
    QString custcols;
    QByteArray custcolsBytes;

    TDocuments() {
        TStammfileRegistration::Init();
        TMemoryStream buffer(StoredForm(QStringLiteral("<Suppliers>\r\n</Suppliers>\r\n")));
        {
            // The file works on buffer through a pointer, so it gets a scope of its own and is
            // gone before the bytes are taken.
            TSupplierXMLFile file(&buffer);
            file.OpenRw();
            for (int s = 0; s < kSuppliers; ++s) {
                auto supplier = std::make_shared<TSupplier>();
                supplier->SetKey(Key(s));
                supplier->SetDescription(QStringLiteral("Lieferant %1 \u00e4").arg(s));
                supplier->SetCurrency("EUR");
                for (int c = 0; c < kColours; ++c) {
                    auto colour = std::make_shared<TSupplierColor>();
                    colour->SetDescription(QStringLiteral("Farbe %1 gr\u00fcn").arg(c));
                    colour->SetShortDescription(QStringLiteral("F%1").arg(c));
                    colour->SetExtension(QStringLiteral("-%1").arg(c));
                    // A different colour per entry: c ends at 149, so the low byte runs from 0x30
                    // to 0xC5 and never carries into the next one.
                    colour->SetRGB(0x102030 + c);
                    colour->SetRGBValid(true);
                    colour->SetValidPriceVariants(0x7);
                    TStHerstColPreis prices{};
                    prices.MinBestellpreis = 12.5f;
                    prices.Ruestkosten[0] = {40.f, 2};
                    colour->SetPrices(prices);
                    supplier->GetColors().SetColor(102 + c, colour);
                }
                file.SortInEnt(supplier);
            }
            file.Close();
        }
        // Copies the bytes, since buffer ends with this constructor.
        suppliers = QByteArray(buffer.Memory(), qsizetype(buffer.Size()));

        custcols = CombinePath(dir.path(), QStringLiteral("custcols.xml"));
        TXmlFileCustomerSupplierColor file(custcols);
        for (int s = 0; s < kCustomerSuppliers; ++s) {
            std::vector<ICustomerSupplierColorPtr> colours;
            for (int c = 0; c < kCustomerColours / kCustomerSuppliers; ++c) {
                auto colour = std::make_shared<TCustomerSuppliercolor>();
                colour->SetColorNumber(10001 + c);
                colour->SetDescription(QStringLiteral("Kundenfarbe %1").arg(c));
                colour->SetRGB(0x405060 + c);
                colour->SetRGBValid(true);
                colours.push_back(colour);
            }
            // Every third key, "000" to "297", so the customer colours are spread over the range
            // of 300 suppliers. The timed loop has to ask with the same s * 3.
            file.SaveColorsOfSupplier(Key(s * 3), colours);
        }
        file.Close();
        // The closed file is read back raw, for the peer to parse and for the byte count of both
        // benchmarks.
        QFile f(custcols);
        f.open(QIODevice::ReadOnly);
        custcolsBytes = f.readAll();
    }
};

// Built on the first call and shared by both benchmarks. They call it ahead of their loops, which
// keeps the writing out of the measured time.
const TDocuments& Documents() {
    static const TDocuments docs;
    return docs;
}

// Both readers are constructed anew in each iteration, so opening the documents is part of the
// time, as is walking through every supplier and every customer list.
void BM_LoadSuppliersAndCustomerColours(benchmark::State& state) {
    const TDocuments& d = Documents();
    for (auto _ : state) {
        TMemoryStream stream(d.suppliers);
        TSupplierXMLFile suppliers(&stream);
        int32_t colours = 0;
        const int32_t n = suppliers.GetSize();
        // Entries count from 1 to n inclusive. One that is not a supplier adds nothing and shows
        // up in the total checked below.
        for (int32_t i = 1; i <= n; ++i)
            if (auto s = std::dynamic_pointer_cast<ISupplier>(suppliers.ReadEnt(i)))
                colours += s->GetColors().GetCount();
        TXmlFileCustomerSupplierColor custcols(d.custcols);
        size_t customer = 0;
        for (int s = 0; s < kCustomerSuppliers; ++s)
            customer += custcols.ColorsOfSupplier(Key(s * 3)).size();
        // A load that lost entries would look fast, so it is reported as an error instead of a
        // time.
        if (colours != kSuppliers * kColours || customer != size_t(kCustomerColours))
            state.SkipWithError("documents read short");
        benchmark::DoNotOptimize(colours);
    }
    state.SetBytesProcessed(state.iterations() * (d.suppliers.size() + d.custcolsBytes.size()));
    state.counters["MB"] = double(d.suppliers.size() + d.custcolsBytes.size()) / 1e6;
}

// Parses both documents from memory, while the benchmark above is given the path of the customer
// colours. Both divide by the same byte total, so their MB/s compare directly.
void BM_RawLibxml2SaxSameBytes(benchmark::State& state) {
    const TDocuments& d = Documents();
    for (auto _ : state) {
        benchpeer::LibxmlSaxPass(d.suppliers, XML_PARSE_NONET);
        benchpeer::LibxmlSaxPass(d.custcolsBytes, XML_PARSE_NONET);
    }
    state.SetBytesProcessed(state.iterations() * (d.suppliers.size() + d.custcolsBytes.size()));
}

}  // namespace

BENCHMARK(BM_LoadSuppliersAndCustomerColours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibxml2SaxSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
