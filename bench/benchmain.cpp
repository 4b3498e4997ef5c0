// The benchmark programs' one executable: runs the program its own name names (bench/NAME links to it), or
// the one its first argument names ("tn_bench NAME [flags]"); without either it lists them.
//
// Each program's file is compiled with its `main` renamed to tn_bench_main_NAME and its registrations of
// benchmarks sent to TnBenchDefer_NAME (bench/CMakeLists.txt): those made while the process starts wait
// here, and only the chosen program's are registered; the others are deleted unrun. Registrations its main
// makes later go through at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Waiting {
    const char *program;
    benchmark::internal::Benchmark *bench;
};

std::vector<Waiting> &WaitingList() {
    static std::vector<Waiting> s_waiting;
    return s_waiting;
}

const char *s_running; // the chosen program, once main has chosen

benchmark::internal::Benchmark *Defer(const char *program, benchmark::internal::Benchmark *bench) {
    if (!s_running) {
        WaitingList().push_back({program, bench});
        return bench;
    }
    return benchmark::internal::RegisterBenchmarkInternal(bench);
}

struct Program {
    const char *name;
    int (*main)(int argc, char **argv);
};

} // namespace

#define TN_BENCH_PROGRAM(name) int tn_bench_main_##name(int argc, char **argv);
#include "benchprograms.inc"
#undef TN_BENCH_PROGRAM

namespace benchmark::internal {
#define TN_BENCH_PROGRAM(name)                                                                               \
    Benchmark *TnBenchDefer_##name(Benchmark *bench) {                                                       \
        return Defer(#name, bench);                                                                          \
    }
#include "benchprograms.inc"
#undef TN_BENCH_PROGRAM
} // namespace benchmark::internal

namespace {

const Program s_programs[] = {
#define TN_BENCH_PROGRAM(name) {#name, tn_bench_main_##name},
#include "benchprograms.inc"
#undef TN_BENCH_PROGRAM
};

} // namespace

int main(int argc, char **argv) {
    const char *self = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
    const Program *chosen = nullptr;
    for (const Program &program : s_programs)
        if (!strcmp(program.name, self)) chosen = &program;
    std::vector<char *> args(argv, argv + argc);
    if (!chosen && argc > 1) {
        for (const Program &program : s_programs)
            if (!strcmp(program.name, argv[1])) chosen = &program;
        if (chosen) args.erase(args.begin() + 1);
    }
    if (!chosen) {
        fprintf(stderr, "usage: %s PROGRAM [benchmark flags], or bench/PROGRAM; the programs:\n", self);
        for (const Program &program : s_programs) fprintf(stderr, "  %s\n", program.name);
        for (const Waiting &waiting : WaitingList()) delete waiting.bench;
        return 2;
    }
    s_running = chosen->name;
    for (const Waiting &waiting : WaitingList()) {
        if (!strcmp(waiting.program, chosen->name)) {
            benchmark::internal::RegisterBenchmarkInternal(waiting.bench);
        } else {
            delete waiting.bench;
        }
    }
    WaitingList().clear();
    WaitingList().shrink_to_fit();
    int count = (int)args.size();
    args.push_back(nullptr);
    return chosen->main(count, args.data());
}
