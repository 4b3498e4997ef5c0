// The constant tables: what their start-up state would cost at run time (it is computed at compile time),
// the memory the tables take once every row has been read, and the tables' quicksort beside std::sort of
// the same keys.
#include "game/const/constattrib.h"
#include "game/const/constcredits.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
#include "game/const/constitempvp.h"
#include "game/const/constmanifest.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "game/const/programmer/constsort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Resident memory of the process in KiB.
long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4;
}

// Reads one word of every row of the large tables; returns a checksum so nothing is skipped.
u64 TouchTables() {
    u64 sum = 0;
    for (u32 i = 0; i < SKILLS; ++i) sum += ConstSkillGet(i)->nameText;
    for (u32 i = 0; i < MISSIONS; ++i) sum += ConstMissionGetClientData(i)->nameText;
    for (u32 i = 0; i < EFFECTS; ++i) sum += ConstEffectGet(i)->modelFile;
    for (u32 i = 0; i < ITEM_FORMULAS; ++i) sum += ConstItemGetFormula(i)->cost;
    for (u32 i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) sum += ConstItemPvpGetItem(i)->key;
    for (u32 i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) sum += ConstItemPvpGetUnlock(i)->unlock;
    for (u32 i = 0; i < STORE_ITEMS; ++i) sum += ConstStoreGet(i)->nameText;
    for (u32 m = 0; m < MANIFESTS; ++m) {
        u32 count = 0;
        const u32 *ids = ConstManifestGetFileIds(m, &count);
        for (u32 i = 0; i < count; ++i) sum += ids[i];
    }
    return sum;
}

// The bytes of the tables TouchTables reads.
u64 TableBytes() {
    u64 bytes = (u64)SKILLS * sizeof(ConstSkill) + (u64)MISSIONS * sizeof(ConstMissionClientData) +
                (u64)EFFECTS * sizeof(ConstEffect) + (u64)ITEM_FORMULAS * sizeof(ConstItemFormula) +
                (u64)ITEM_PVP_ITEM_COUNT * sizeof(ConstItemPvpItem) +
                (u64)ITEM_PVP_UNLOCK_COUNT * sizeof(ConstItemPvpUnlock) +
                (u64)STORE_ITEMS * sizeof(ConstStoreItem);
    for (u32 m = 0; m < MANIFESTS; ++m) {
        u32 count = 0;
        ConstManifestGetFileIds(m, &count);
        bytes += count * sizeof(u32);
    }
    return bytes;
}

// Runs first: the first pass pages the tables in, so the growth of resident memory is what they take.
// The benchmark library runs a function several times: the first run measures.
void BM_ConstTouchEveryRow(benchmark::State &state) {
    static const long before = ResidentKiB();
    static const u64 first = TouchTables();
    static const long after = ResidentKiB();
    benchmark::DoNotOptimize(first);
    for (auto _ : state) benchmark::DoNotOptimize(TouchTables());
    state.counters["table_KiB"] = (double)TableBytes() / 1024;
    state.counters["resident_growth_KiB"] = (double)(after - before);
    state.counters["resident_KiB"] = (double)after;
}
BENCHMARK(BM_ConstTouchEveryRow);

// The start-up state, were it computed at run time.
void BM_ConstStoreCategories(benchmark::State &state) {
    for (auto _ : state) {
        ConstStoreSorted sorted = ConstStoreSortRows(ConstStoreGet(0), STORE_ITEMS);
        benchmark::DoNotOptimize(ConstStoreBuildCategories(sorted).count);
    }
}
BENCHMARK(BM_ConstStoreCategories);

void BM_ConstAttribSort(benchmark::State &state) {
    ConstAttrib rows[CHAR_ATTRIBS];
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) rows[i] = {ConstAttribGetProfession(i), i, 0, 0, 0};
    for (auto _ : state) {
        const ConstAttrib *sorted[CHAR_ATTRIBS];
        for (u32 i = 0; i < CHAR_ATTRIBS; ++i) sorted[i] = &rows[i];
        ConstSortRows(sorted, CHAR_ATTRIBS, [](const ConstAttrib &row) { return row.profession; });
        benchmark::DoNotOptimize(sorted[0]);
    }
}
BENCHMARK(BM_ConstAttribSort);

void BM_ConstAttribEnumerateAll(benchmark::State &state) {
    for (auto _ : state) {
        for (u32 p = 1; p <= CHAR_PROFESSION_ANY; ++p) {
            u32 cursor = 0;
            while (ConstAttribEnumProfession(p, &cursor) != CHAR_ATTRIBS) {
            }
        }
    }
}
BENCHMARK(BM_ConstAttribEnumerateAll);

// The quicksort beside std::sort over the same keys: the store's and the attributes' own rows, then
// rows with few distinct keys (as the tables have) and with many.
struct Keyed {
    u32 key;
};

std::vector<Keyed> Keys(u32 count, u32 distinct) {
    std::mt19937 random(count * 31 + distinct);
    std::vector<Keyed> rows(count);
    for (Keyed &row : rows) row.key = random() % distinct;
    return rows;
}

void SortArgs(benchmark::internal::Benchmark *b) {
    for (long count : {51, 100, 3433})
        for (long distinct : {2, 11, 1 << 20}) b->Args({count, distinct});
}

void BM_ConstSortRows(benchmark::State &state) {
    std::vector<Keyed> rows = Keys((u32)state.range(0), (u32)state.range(1));
    std::vector<const Keyed *> sorted(rows.size());
    for (auto _ : state) {
        for (size_t i = 0; i < rows.size(); ++i) sorted[i] = &rows[i];
        ConstSortRows(sorted.data(), (u32)sorted.size(), [](const Keyed &row) { return row.key; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_ConstSortRows)->Apply(SortArgs);

void BM_StdSort(benchmark::State &state) {
    std::vector<Keyed> rows = Keys((u32)state.range(0), (u32)state.range(1));
    std::vector<const Keyed *> sorted(rows.size());
    for (auto _ : state) {
        for (size_t i = 0; i < rows.size(); ++i) sorted[i] = &rows[i];
        std::sort(sorted.begin(), sorted.end(),
                  [](const Keyed *a, const Keyed *b) { return a->key < b->key; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdSort)->Apply(SortArgs);

} // namespace

BENCHMARK_MAIN();
