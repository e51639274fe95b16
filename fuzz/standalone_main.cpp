// Feeds every file of the given folders (or the given files) once to the named fuzz target, so
// that a build without libFuzzer still runs the seed corpora: karvell_fuzz_seeds <target>
// <seeds>...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define KARVELL_FUZZ_TARGET(name, lsan)                                  \
    extern "C" int KarvellFuzz_##name(const uint8_t* data, size_t size); \
    extern "C" const char* KarvellFuzzLsan_##name();
#include "fuzz_targets.inc"
#undef KARVELL_FUZZ_TARGET

namespace {
using TEntry = int (*)(const uint8_t*, size_t);
struct TTarget {
    const char* name;
    TEntry entry;
    const char* (*lsan)();
};
const TTarget kTargets[] = {
#define KARVELL_FUZZ_TARGET(name, lsan) {#name, KarvellFuzz_##name, lsan},
#include "fuzz_targets.inc"
#undef KARVELL_FUZZ_TARGET
};
const TTarget* gChosen = nullptr;

void RunOne(TEntry entry, const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The suppressions of every program of the tree (in the sanitizer build), then the chosen
// target's; asked for by the leak check at exit, when the target is known.
const std::string* gSuppressions = nullptr;  // kept to the end: the leak check reads it last
void ChooseSuppressions() {
#if __has_include("lsan_suppressions.inc")
    std::string all =
#include "lsan_suppressions.inc"
        ;
#else
    std::string all;
#endif
    if (gChosen->lsan) all += std::string("\n") + gChosen->lsan();
    gSuppressions = new std::string(std::move(all));
}
}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return gSuppressions ? gSuppressions->c_str() : "";
}

int main(int argc, char** argv) {
    for (const TTarget& t : kTargets)
        if (argc > 1 && std::strcmp(argv[1], t.name) == 0) gChosen = &t;
    if (!gChosen) {
        std::fprintf(stderr, "usage: %s <target> <seed file or folder>...\ntargets:", argv[0]);
        for (const TTarget& t : kTargets) std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    ChooseSuppressions();
    int n = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) RunOne(gChosen->entry, e.path()), ++n;
        } else {
            RunOne(gChosen->entry, p), ++n;
        }
    }
    std::printf("%d inputs run\n", n);
    return 0;
}
