// A core's speed on the kind of code the reports time: built as the
// programs are (no optimisation, no inlining, every call a real call), it
// times a call-heavy probe (a doubly recursive function) and a loop-heavy
// one (passes of compare-and-exchange over an array), each as the fastest
// of a few short repetitions of CPU time, and prints them as JSON:
//
//   {"calls": <seconds>, "loop": <seconds>}
//
// The report starts one on every core at once, pinned, and compares them.

#include <cstdio>
#include <ctime>

namespace {

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int calls(int n)
{
    if (n < 2) {
        return n;
    }
    return calls(n - 1) + calls(n - 2);
}

int values[2048];

int loop(int passes)
{
    int exchanges = 0;
    for (int pass = 0; pass < passes; pass++) {
        for (int i = 1; i < 2048; i++) {
            if (values[i - 1] > values[i]) {
                int kept = values[i];
                values[i] = values[i - 1];
                values[i - 1] = kept;
                exchanges++;
            } else {
                values[i] += i & 7;
            }
        }
    }
    return exchanges;
}

// The fastest of the repetitions: a passing load only slows one down.
template <typename Probe> double fastest(Probe probe, int repetitions)
{
    double best = 1e9;
    for (int k = 0; k < repetitions; k++) {
        const double start = cpu_seconds();
        probe();
        const double took = cpu_seconds() - start;
        best = took < best ? took : best;
    }
    return best;
}

volatile int sink;

}  // namespace

int main()
{
    // About 4 ms each on a fast core.
    const double call_seconds = fastest([] { sink = calls(29); }, 5);
    const double loop_seconds = fastest([] { sink = loop(600); }, 5);
    std::printf("{\"calls\": %.6f, \"loop\": %.6f}\n", call_seconds, loop_seconds);
    return 0;
}
