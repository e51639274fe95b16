// karvell-libs: foundation platform_rtl
// The framework's list and queries beside std::vector and <algorithm>, the peer a C++
// programmer would pick for the same work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "foundation/QuorCollectionsLists.h"
#include "foundation/QuorDependencyContainer.h"

namespace {

// The list is made anew in each iteration, so its allocation, its growth from empty and its
// release at the end of the scope are all in the measured time, as they are for the vector.
void BM_TListAppend(benchmark::State& state) {
    for (auto _ : state) {
        auto list = std::make_shared<TList<int>>();
        for (int i = 0; i < state.range(0); ++i) list->Add(i);
        benchmark::DoNotOptimize(list->GetCount());
    }
    // Items are elements, not iterations: 10 iterations at Arg(1000) count as 10000, which keeps
    // the rates of both sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TListAppend)->Arg(1000)->Arg(100000);

void BM_VectorAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int> list;
        for (int i = 0; i < state.range(0); ++i) list.push_back(i);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorAppend)->Arg(1000)->Arg(100000);

void BM_TListWhereCount(benchmark::State& state) {
    // Filled once before the loop, so only the query and its count are timed. The predicate keeps
    // 0, 3, ... 999, which is 334 of 1000 elements.
    auto list = std::make_shared<TList<int>>();
    for (int i = 0; i < state.range(0); ++i) list->Add(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(list->Where([](const int& i) { return i % 3 == 0; })->GetCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TListWhereCount)->Arg(1000)->Arg(100000);

void BM_VectorCountIf(benchmark::State& state) {
    // This constructor already makes all the elements, as zeros, so the values are assigned by
    // index; push_back would double the length.
    std::vector<int> list(size_t(state.range(0)));
    for (int i = 0; i < state.range(0); ++i) list[size_t(i)] = i;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::count_if(list.begin(), list.end(), [](int i) { return i % 3 == 0; }));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorCountIf)->Arg(1000)->Arg(100000);

class IService {
public:
    static constexpr TGUID IID{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    virtual ~IService() = default;
};
class TService : public TObject, public IService {};

// A singleton resolution behind ten other registrations, as the program's few services are.
void BM_ContainerResolveSingleton(benchmark::State& state) {
    // Registration stays outside the loop; only Resolve is timed, on a container that no longer
    // changes.
    TQuorDIContainer container;
    for (int i = 0; i < 10; ++i) container.RegisterComponent<TObject>();
    container.RegisterComponent<TService>().Implements<IService>().AsSingleton();
    for (auto _ : state) benchmark::DoNotOptimize(container.Resolve<IService>());
}
BENCHMARK(BM_ContainerResolveSingleton);

}  // namespace

BENCHMARK_MAIN();
