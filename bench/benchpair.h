// Runs a benchmark program with repetitions in random interleaved order (the machine is noisy, and one
// slow phase then hurts both sides alike) and prints, after the usual table, each of the project's
// figures beside its anchor (the library a user would otherwise pick) with the ratio of their medians.
//
// A pair names two benchmark functions; every argument set they share is compared. Command-line flags
// given by the caller override the defaults (7 repetitions, random interleaving).
//
// Usage: BENCH_MAIN_PAIRS({"BM_Sha256", "BM_Evp_Sha256"}, ...)
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

struct BenchPair {
    const char *ours;
    const char *anchor;
};

class BenchPairReporter : public benchmark::ConsoleReporter {
public:
    explicit BenchPairReporter(std::vector<BenchPair> pairs)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                if (!run.error_occurred) {
                    m_times[{run.run_name.function_name, run.run_name.args}].push_back(Nanoseconds(run));
                }
                if (run.repetitions <= 1) shown.push_back(run);
            } else if (run.aggregate_name == "median" || run.aggregate_name == "cv") {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out, "\n%-36s %-36s %12s %12s %8s\n", "project", "anchor", "project ns", "anchor ns",
                     "ratio");
        // Numeric arguments in increasing order: shorter text first.
        std::vector<const Key *> keys;
        for (const auto &entry : m_times) keys.push_back(&entry.first);
        std::sort(keys.begin(), keys.end(), [](const Key *a, const Key *b) {
            return std::make_tuple(a->first, a->second.size(), a->second) <
                   std::make_tuple(b->first, b->second.size(), b->second);
        });
        for (const BenchPair &pair : m_pairs) {
            for (const Key *keyPtr : keys) {
                const Key &key = *keyPtr;
                const std::vector<double> &times = m_times[key];
                if (key.first != pair.ours) continue;
                auto anchor = m_times.find({pair.anchor, key.second});
                if (anchor == m_times.end()) continue;
                double ours = Median(times), theirs = Median(anchor->second);
                std::string oursName = key.first + (key.second.empty() ? "" : "/" + key.second);
                std::string anchorName = pair.anchor + (key.second.empty() ? "" : "/" + key.second);
                std::fprintf(out, "%-36s %-36s %12.0f %12.0f %7.2fx\n", oursName.c_str(), anchorName.c_str(),
                             ours, theirs, theirs > 0 ? ours / theirs : 0.0);
            }
        }
        std::fprintf(
            out,
            "(ratio = project time / anchor time: medians of the repetitions, CPU time unless the benchmark\n"
            " measures real time; below 1 the project is faster)\n");
        std::fflush(out);
    }

private:
    // CPU time, which other processes on a busy machine disturb less; real time for benchmarks that
    // ask for it (those that wait on other threads).
    static double Nanoseconds(const Run &run) {
        double scale = run.time_unit == benchmark::kSecond        ? 1e9
                       : run.time_unit == benchmark::kMillisecond ? 1e6
                       : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                  : 1.0;
        bool real = run.run_name.time_type == "real_time";
        return (real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) * scale;
    }
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    using Key = std::pair<std::string, std::string>; // function name, arguments
    std::vector<BenchPair> m_pairs;
    std::map<Key, std::vector<double>> m_times;
};

inline int BenchRunPairs(int argc, char **argv, std::initializer_list<BenchPair> pairs) {
    std::vector<char *> args(argv, argv + argc);
    auto given = [&](const char *flag) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](const char *arg) { return !strncmp(arg, flag, strlen(flag)); });
    };
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    int count = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    BenchPairReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#define BENCH_MAIN_PAIRS(...)                                                                                \
    int main(int argc, char **argv) {                                                                        \
        return BenchRunPairs(argc, argv, {__VA_ARGS__});                                                     \
    }
