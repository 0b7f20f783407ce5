// Times the core's count of a population's joined text alone: the individuals of a file read
// as parvex-measure reads them, joined by the separator byte, then counted once. Prints the
// count and the seconds it took, for bench/measure_scale.sh to set beside a full run. With
// --baseline, the count is the plain suffix array with Phi-LCP (bench/baselines.h) instead.

#include "baselines.h"
#include "readers/PopulationReader.h"
#include "diversity/diversity.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string_view>

int main(int argc, char* argv[]) {
    const bool baseline = argc == 3 && std::string_view(argv[1]) == "--baseline";
    if (argc != 2 && !baseline) {
        std::fprintf(stderr, "usage: joined_count [--baseline] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    try {
        // The population is freed once joined, as the count alone would hold only the text.
        const diversity::Individual joined =
            diversity::joinWithSeparators(readers::readPopulation(file, {}).individuals);
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        const long double count =
            baseline ? static_cast<long double>(
                           bench::countWithSuffixArray(joined, diversity::SEPARATOR_BYTE))
                     : diversity::countDistinctSubstrings(joined, diversity::SEPARATOR_BYTE);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        // Processor time as well: on a busy machine it shows how much of a core the count had.
        const double processorSeconds =
            static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
        std::printf("%.0Lf distinct substrings of %zu bytes in %.3f s (%.3f s of processor time)\n",
                    count, joined.size(), seconds.count(), processorSeconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "joined_count: %s: %s\n", file, error.what());
        return 2;
    }
}
