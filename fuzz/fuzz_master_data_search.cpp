// Master-data searches on outside bytes: the first byte picks the record size (the key is a
// length byte and up to 7 bytes at the start of each record, the next byte names a linked
// record), the second the search key's length; then the search key and the file, searched with
// mappings and with record-file objects. The file need not be sorted: searches may miss, never
// crash.
// clang-format off
// karvell-libs: masterdata_core storage_files storage_xml cad_files foundation platform_win platform_rtl
// clang-format on
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "masterdata/core/st_base.h"

namespace {

class SearchFile : public tStammFile {
public:
    SearchFile(const QString& dir, int32_t rs) : tStammFile(dir, "FUZZ.DAT", rs) {}
    int32_t Gleich(const void* a, const void* b) override {
        return CompareSearchKey(Key(a), Key(b));
    }
    void GetPrimary(const void* record, TShortString& key) override { key = Key(record); }
    bool GetLinkName(const void* record, void* link) override {
        const auto* r = static_cast<const unsigned char*>(record);
        if (RSize < 10 || r[8] == 0) return false;
        std::memset(link, 0, size_t(RSize));
        auto* l = static_cast<unsigned char*>(link);
        l[0] = 1;
        l[1] = r[8];
        return true;
    }
    void GetLinkRec(void* record, const void* target) override {
        static_cast<unsigned char*>(record)[9] = static_cast<const unsigned char*>(target)[9];
    }

private:
    QByteArray Key(const void* r) const {
        const auto* p = static_cast<const char*>(r);
        const int n = std::min<int>(static_cast<unsigned char>(p[0]), std::min(7, RSize - 1));
        return QByteArray(p + 1, n);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static QTemporaryDir dir;
    const int32_t rs = 1 + data[0] % 40;
    const size_t keyLength = std::min<size_t>(data[1] % 8, size - 2);
    std::vector<unsigned char> search(size_t(rs), 0);
    search[0] = uint8_t(keyLength);
    std::memcpy(search.data() + 1, data + 2, std::min<size_t>(keyLength, size_t(rs - 1)));
    {
        QFile f(dir.filePath(QStringLiteral("FUZZ.DAT")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(data + 2 + keyLength),
                qsizetype(size - 2 - keyLength));
    }
    // Through mappings and through record-file objects.
    for (bool mapped : {true, false}) {
        UseMMF = mapped;
        SearchFile file(dir.path(), rs);
        for (bool first : {false, true}) {
            file.SearchFirst = first;
            if (void* p = file.FindEnt(search.data(), false)) {
                std::vector<unsigned char> rec(static_cast<const unsigned char*>(p),
                                               static_cast<const unsigned char*>(p) + rs);
                file.CheckLink(rec.data());
                file.FindLinkInPlace(rec.data());
            }
            for (int k = 0; k < 4 && file.FindNextEnt(); ++k) {
            }
            file.FindBlock(search.data(), false);
        }
        file.Close();
    }
    UseMMF = true;
    return 0;
}
