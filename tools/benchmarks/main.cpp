// The benchmark harness: every group registered, then Google Benchmark's
// own command line (--benchmark_filter chooses what runs).

#include "computations.h"
#include "growth.h"

int main(int argc, char** argv)
{
    register_computations();
    register_growth();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
