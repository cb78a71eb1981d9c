// The main of every benchmark program: Google Benchmark's own run and
// console output, then the ratios the program registered (BenchRatios.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "platform/PAL_Heap.h"

namespace BenchRatios {

namespace {

struct Ratio {
  std::string label, numerator, denominator, goal;
};

std::vector<Ratio>& Registered() {
  static std::vector<Ratio> ratios;
  return ratios;
}

// The console output, keeping each run's real time per iteration in
// seconds.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    bool header = false;
    for (const Ratio& r : Registered()) {
      const auto a = seconds_.find(r.numerator);
      const auto b = seconds_.find(r.denominator);
      if (a == seconds_.end() || b == seconds_.end() || b->second <= 0.0) continue;
      if (!header) {
        std::printf("\nRatios (real time of the first run over the second's):\n");
        header = true;
      }
      std::printf("  %-40s %8.3gx   (%s / %s)%s%s\n", r.label.c_str(), a->second / b->second, r.numerator.c_str(),
                  r.denominator.c_str(), r.goal.empty() ? "" : "   goal: ", r.goal.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int Add(const std::string& label, const std::string& numerator, const std::string& denominator,
        const std::string& goal) {
  Registered().push_back(Ratio{label, numerator, denominator, goal});
  return 0;
}

}  // namespace BenchRatios

int main(int argc, char** argv) {
  // Every benchmark measures the engine on the heap the game runs on, set
  // before any thread starts; its thresholds stay fixed for the whole run,
  // so no figure depends on what ran before it.
  const PAL::HeapPolicySettings heap = PAL::ApplyHeapPolicy();
  if (!heap.Whole()) {
    // The figures of a heap taken in part are nobody's: say which setting
    // the C library refused.
    std::fprintf(stderr, "Heap policy not in force (one heap %s, mapping threshold %s, no trim %s)\n",
                 heap.oneHeap ? "set" : "refused", heap.mappingThreshold ? "set" : "refused",
                 heap.noTrim ? "set" : "refused");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchRatios::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
