#include "storage/files/OpenArray.h"

#include <QLocale>
#include <QRegularExpression>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Basics.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

QString CloneName(const QString& name) {
    static const QRegularExpression counted(QStringLiteral("^(.*), (\\d+)xcloned$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = counted.match(name);
    if (m.hasMatch())
        return m.captured(1) + QStringLiteral(", %1xcloned").arg(m.captured(2).toLongLong() + 1);
    if (name.endsWith(QLatin1String("cloned"))) return name + QStringLiteral(", 2xcloned");
    return name + QStringLiteral(", 1xcloned");
}

// Arrays made with their records (a drawing's polygons, by the ten thousand) are cut from
// chunks of 64 KiB, each block headed by its chunk: making one is a few instructions and
// freeing it one count. A chunk goes when its last block is freed and its thread has moved on
// to the next; a block of a chunk may be freed on any thread. Other arrays are blocks of
// their own, headed by null.
constexpr size_t kHead = 16;
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kLargest = kChunkBytes / 8;  // larger blocks are blocks of their own

struct Chunk {
    // Blocks not yet freed plus, while the thread cuts from the chunk, a credit of
    // kCredit - (blocks cut): the credit is given back when the thread moves on.
    std::atomic<uint64_t> live;
};
constexpr uint64_t kCredit = uint64_t(1) << 40;
constexpr size_t kChunkHead = (sizeof(Chunk) + kHead - 1) / kHead * kHead;

void Unref(Chunk* chunk, uint64_t n) {
    if (chunk->live.fetch_sub(n, std::memory_order_acq_rel) == n) {
        chunk->~Chunk();
        ::operator delete(chunk);
    }
}

// The blocks freed under a FreeRun whose count their chunk has not been given yet.
struct PendingFrees {
    Chunk* chunk = nullptr;
    uint64_t blocks = 0;
    int runs = 0;
    void Flush() {
        if (chunk) Unref(chunk, blocks);
        chunk = nullptr;
        blocks = 0;
    }
};
thread_local PendingFrees tPending;

thread_local bool tCutterGone = false;  // arrays made while the thread ends get blocks of their own

struct Cutter {
    Chunk* chunk = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    uint64_t cut = 0;
    ~Cutter() {
        tCutterGone = true;
        MoveOn();
    }
    void MoveOn() {
        if (chunk) Unref(chunk, kCredit - cut);
        chunk = nullptr;
        next = end = nullptr;
    }
    // A block of bytes (a multiple of kHead) after its head, or null when it is too large.
    void* Cut(size_t bytes) {
        if (bytes + kHead > kLargest) return nullptr;
        if (size_t(end - next) < bytes + kHead) {
            auto* fresh = ::new (::operator new(kChunkBytes)) Chunk{kCredit};
            MoveOn();
            chunk = fresh;
            cut = 0;
            next = reinterpret_cast<char*>(fresh) + kChunkHead;
            end = reinterpret_cast<char*>(fresh) + kChunkBytes;
        }
        char* block = next;
        next += bytes + kHead;
        ++cut;
        // The next block's place asked for ahead, to be written: arrays are made in runs (a
        // drawing's polygons), and a store into memory the caches do not hold waits.
        for (size_t k = 0; k < bytes + kHead; k += 64) __builtin_prefetch(next + k, 1, 3);
        *reinterpret_cast<Chunk**>(block) = chunk;
        return block + kHead;
    }
};
thread_local Cutter tCutter;

}  // namespace

void* tOpenArray::operator new(size_t size) {
    char* block = static_cast<char*>(::operator new(size + kHead));
    *reinterpret_cast<Chunk**>(block) = nullptr;
    return block + kHead;
}

void tOpenArray::operator delete(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHead;
    Chunk* chunk = *reinterpret_cast<Chunk**>(block);
    if (!chunk) {
        ::operator delete(block);
    } else if (tPending.runs > 0) {
        if (chunk != tPending.chunk) {
            tPending.Flush();
            tPending.chunk = chunk;
        }
        ++tPending.blocks;
    } else {
        Unref(chunk, 1);
    }
}

tOpenArray::FreeRun::FreeRun() { ++tPending.runs; }

tOpenArray::FreeRun::~FreeRun() {
    if (--tPending.runs == 0) tPending.Flush();
}

tOpenArray::tOpenArray(int recordSize, const QString& name)
    : fName(name), fStore(recordSize, QByteArray()) {}

tOpenArray::tOpenArray(int recordSize, const QString& name, bool packed)
    : fName(name), fStore(recordSize, QByteArray(), nullptr, 0, 0, packed) {}

tOpenArray::tOpenArray(int recordSize, QLatin1StringView prefix, const QString& name)
    : fName(name), fStore(recordSize, QByteArray()), fPrefix(prefix) {}

tOpenArray::tOpenArray(int recordSize, const QString& name, void* room, int records, bool packed)
    : fName(name),
      fStore(recordSize, QByteArray(), room, size_t(records), size_t(records), packed) {}

tOpenArray::~tOpenArray() = default;

std::unique_ptr<tOpenArray> tOpenArray::WithRecords(int recordSize, const QString& name,
                                                    int records, bool packed) {
    if (records <= 0 || recordSize < 0) return std::make_unique<tOpenArray>(recordSize, name);
    constexpr size_t object = (sizeof(tOpenArray) + kHead - 1) / kHead * kHead;
    const size_t bytes =
        object +
        (TQuorList::RoomBytes(recordSize, size_t(records), packed) + kHead - 1) / kHead * kHead;
    void* block = tCutterGone ? nullptr : tCutter.Cut(bytes);
    if (!block) {
        block = ::operator new(bytes + kHead);
        *static_cast<Chunk**>(block) = nullptr;
        block = static_cast<char*>(block) + kHead;
    }
    try {
        return std::unique_ptr<tOpenArray>(::new (block) tOpenArray(
            recordSize, name, static_cast<char*>(block) + object, records, packed));
    } catch (...) {
        operator delete(block);
        throw;
    }
}

std::unique_ptr<tOpenArray> tOpenArray::InitClone(const tOpenArray& source) {
    auto clone = std::make_unique<tOpenArray>(source.GetRecSize(), CloneName(source.GetName()));
    clone->AddVram(source);
    clone->fTag = source.fTag;
    return clone;
}

void tOpenArray::Clear() { fStore.Clear(); }

void tOpenArray::DeleteEnt(int n) { fStore.Delete(n - 1); }

QString tOpenArray::GetName() const {
    return AnsiBytesToText(TextToAnsiBytes(fPrefix.isEmpty() ? fName : fPrefix + fName));
}

QString tOpenArray::GetName(const tOpenArray* array) {
    if (array) return array->GetName();
    ReportError(QStringLiteral("tOpenArray = nil from ") +
                    LongToHexText(static_cast<uint32_t>(
                        reinterpret_cast<uintptr_t>(__builtin_return_address(0)))),
                QString());
    return QString();
}

void tOpenArray::InsertEnt(int n, const void* record) {
    if (n < 1 || n > GetSize() + 1)
        ReportError(
            QStringLiteral("tOpenArray:InsertEnt RecNo %1, Getsize: %2").arg(n).arg(GetSize()),
            QStringLiteral("Name: ") + GetName());
    fStore.Insert(n - 1, record);
}

void tOpenArray::AddVramImpl(const tOpenArray& source, bool reverse) {
    if (source.GetRecSize() != GetRecSize()) {
        ReportError(
            QStringLiteral("AddVram ") + source.GetName() + QStringLiteral(" --> ") + GetName(),
            QStringLiteral("recsizes differ!"));
        return;
    }
    // Counted before the loop, so adding an array to itself doubles it once.
    const int count = source.GetSize();
    fStore.Reserve(count);
    for (int k = 0; k < count; ++k)
        fStore.Add(source.fStore.GetPointer(reverse ? count - 1 - k : k));
}

void tOpenArray::AddVram(const tOpenArray& source) { AddVramImpl(source, false); }

void tOpenArray::AddVramReverse(const tOpenArray& source) { AddVramImpl(source, true); }

void tOpenArray::Sort(tCompareProcCtx compare, void* context) {
    SortRange(nullptr, compare, nullptr, 1, context, -1);
}

void tOpenArray::SortRange(tCompareProc compare, tCompareProcCtx compareCtx, tOpenArray* parallel,
                           int first, void* context, int last) {
    if (!compare && !compareCtx) {
        ReportError(QStringLiteral("OPENARR:SORT"), QStringLiteral("Keine Vergleichproc ") +
                                                        QChar(0x81) + QStringLiteral("bergeben!"));
        return;
    }
    if (first >= GetSize()) return;
    if (last == -1) last = GetSize();

    const int rs = GetRecSize();
    const int prs = parallel ? parallel->GetRecSize() : 0;
    const size_t scratch = static_cast<size_t>(std::max(rs, prs > 0 ? prs : rs));
    std::vector<unsigned char> buf(scratch * (parallel ? 4 : 3) + 1);
    unsigned char* pivot = buf.data();
    unsigned char* tmp = buf.data() + scratch;
    unsigned char* ptmp = buf.data() + 3 * scratch;

    auto before = [&](const void* a, const void* b) {
        return compare ? compare(a, b) : compareCtx(a, b, context);
    };
    auto swapRecords = [](TQuorList& store, int a, int b, unsigned char* t) {
        const int size = store.RecSize();
        void* pa = store.GetPointer(a - 1);
        void* pb = store.GetPointer(b - 1);
        std::memcpy(t, pa, size);
        std::memcpy(pa, pb, size);
        std::memcpy(pb, t, size);
    };

    auto sort = [&](auto& self, int low, int high) -> void {
        std::memcpy(pivot, GetEntPtr((low + high) / 2), rs);
        int i = low;
        int j = high;
        do {
            while (before(GetEntPtr(i), pivot)) ++i;
            while (before(pivot, GetEntPtr(j))) --j;
            if (j >= i) {
                if (i != j) {
                    swapRecords(fStore, i, j, tmp);
                    if (parallel) swapRecords(parallel->fStore, i, j, ptmp);
                }
                ++i;
                --j;
            }
        } while (j >= i);
        if (i < high) self(self, i, high);
        if (low < j) self(self, low, j);
    };
    sort(sort, first, last);
}

int32_t tLongArray::GetVal(int n) const {
    int32_t v;
    GetEnt(n, &v);
    return v;
}

double tDoubArray::GetVal(int n) const {
    double v;
    GetEnt(n, &v);
    return v;
}

bool tBoolArray::GetVal(int n) const {
    return *static_cast<const unsigned char*>(GetEntPtr(n)) != 0;
}

void tBoolArray::AddVal(bool value) {
    const unsigned char b = value ? 1 : 0;
    AddEnt(&b);
}

void* tPointerArray::GetVal(int n) const {
    void* p;
    GetEnt(n, &p);
    return p;
}

QString tStringArray::GetVal(int n) const {
    const auto* s = static_cast<const TShortString*>(GetEntPtr(n));
    return ShortStringToText(*s, false, false);
}

void tStringArray::AddVal(const QString& value) {
    const TShortString s(value.toUtf8());
    AddEnt(&s);
}

// ---- search keys -----------------------------------------------------------------------------

namespace {

QString TrimControls(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && static_cast<uint32_t>(s.at(b).unicode()) <= 0x20) ++b;
    while (e > b && static_cast<uint32_t>(s.at(e - 1).unicode()) <= 0x20) --e;
    return s.mid(b, e - b);
}

// The DOS code page's upper case of the bytes stored keys use: ASCII letters and ä, ö, ü.
struct TDosUpperTable {
    uint8_t map[256];
    constexpr TDosUpperTable() : map() {
        for (int b = 0; b < 256; ++b) map[b] = uint8_t(b);
        for (int b = 'a'; b <= 'z'; ++b) map[b] = uint8_t(b - 32);
        map[132] = 142;  // ä
        map[148] = 153;  // ö
        map[129] = 154;  // ü
    }
};
constexpr TDosUpperTable kDosUpper;

QByteArrayView TrimBytes(QByteArrayView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && static_cast<uint8_t>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<uint8_t>(s[e - 1]) <= 0x20) --e;
    return s.sliced(b, e - b);
}

// Both texts already normalised (trimmed, upper-cased).
template <typename Text, typename Less>
int CompareNormalised(const Text& key, const Text& search, Less less) {
    if (key == search) return 0;
    const qsizetype star = search.indexOf('*');
    const bool wildcardOff = star == 0 && search.size() > 1 && search.at(1) == '*';
    if (star >= 0 && !wildcardOff) {
        if (star == 0) return 1;
        if (key.size() >= star && key.left(star) == search.left(star)) return 1;
    }
    return less(key, search) ? -2 : 2;
}

}  // namespace

int8_t CompareSearchKey(QByteArrayView key, QByteArrayView search) {
    // The same answers as comparing the trimmed, upper-cased texts, without making them.
    key = TrimBytes(key);
    search = TrimBytes(search);
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const auto* s = reinterpret_cast<const uint8_t*>(search.data());
    const qsizetype n = std::min(key.size(), search.size());
    qsizetype m = 0;  // the first position where the upper-cased texts differ
    qsizetype star = -1;
    // Equal bytes are equal upper-cased: they are passed a word at a time, watching for a star.
    // (The lowest byte the star test flags is a star: its false hits lie above a true one.)
    static_assert(std::endian::native == std::endian::little);
    while (m + 8 <= n) {
        uint64_t a, b;
        std::memcpy(&a, k + m, 8);
        std::memcpy(&b, s + m, 8);
        const uint64_t stars = b ^ 0x2a2a2a2a2a2a2a2aull;
        const uint64_t stop =
            (a ^ b) | ((stars - 0x0101010101010101ull) & ~stars & 0x8080808080808080ull);
        if (stop) {
            m += __builtin_ctzll(stop) / 8;
            break;
        }
        m += 8;
    }
    // Only a star up to m can match: it is found on the way instead of by a search of its own.
    while (m < n && kDosUpper.map[k[m]] == kDosUpper.map[s[m]]) {
        if (s[m] == '*' && star < 0) star = m;
        ++m;
    }
    if (m == n && key.size() == search.size()) return 0;
    if (star < 0 && m < search.size() && s[m] == '*') star = m;
    const bool wildcardOff = star == 0 && search.size() > 1 && search[1] == '*';
    if (star >= 0 && !wildcardOff) {
        if (star == 0) return 1;
        if (key.size() >= star && m >= star) return 1;
    }
    const bool less =
        m < n ? kDosUpper.map[k[m]] < kDosUpper.map[s[m]] : key.size() < search.size();
    return less ? -2 : 2;
}

int CompareSearchKeyW(const QString& key, const QString& search) {
    const QLocale locale;
    return CompareNormalised(locale.toUpper(TrimControls(key)),
                             locale.toUpper(TrimControls(search)),
                             [](const QString& a, const QString& b) {
                                 return QString::compare(a, b, Qt::CaseSensitive) < 0;
                             });
}
