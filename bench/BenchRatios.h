// Ratios between benchmarks of one run. A benchmark file names pairs of
// its runs (by the names the run prints); after the run the shared main
// prints, for each pair whose two runs both ran, the first's real time per
// iteration over the second's, with the goal it is measured against.
#pragma once
#include <string>

namespace BenchRatios {

// Registers one ratio; returns 0 so that a namespace-scope constant can
// hold the registrations of a file.
int Add(const std::string& label, const std::string& numerator, const std::string& denominator,
        const std::string& goal = "");

}  // namespace BenchRatios
